/*
 * Turns the command line into an Options value in one pass from left to right, and holds the
 * matching usage text. Each argument either sets a flag or takes the next argument as its value;
 * the first bad one ends the parse with a message in `error` and no options. A repeated option
 * overwrites the earlier value, so the last one wins.
 */
#include "app/Options.hpp"

#include <charconv>
#include <cmath>

namespace skewer {

const char* UsageText() {
    return "usage: skewer-dash [--headless] [--autoplay] [--seed N] [--max-seconds S]\n"
           "                   [--data-dir DIR] [--scene NAME] [--drive] [--server-url URL]\n"
           "  --headless       run without a window (the manual 1/60 s clock, as fast as possible)\n"
           "  --autoplay       the built-in player plays (also in the window, as a demonstration)\n"
           "  --seed N         seed of the game's random generator\n"
           "  --max-seconds S  stop after S seconds of game time and print the run's summary\n"
           "  --data-dir DIR   keep the player's data in DIR\n"
           "  --scene NAME     open this scene first\n"
           "  --drive          read one JSON command per line on standard input and answer each with\n"
           "                   one JSON line on standard output (see docs/drive.md)\n"
           "  --server-url URL the game server's base URL, ending with /; without it the configured one,\n"
           "                   or, with none configured, a local game server started in the program\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves `i` onto the value, so the loop's own increment then steps past it. The next
        // argument is taken whatever it looks like: "--data-dir --drive" names a folder "--drive"
        // and does not turn the drive on. Null means the arguments ran out, with `error` already
        // set.
        auto value = [&](const char* name) -> const std::string* {
            if (i + 1 >= args.size()) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return &args[++i];
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--help" || a == "-h") {
            // Parsing goes on after this, so a bad argument later in the line still gives an error
            // instead of the help.
            o.help = true;
        } else if (a == "--seed") {
            const std::string* v = value("--seed");
            if (!v) return std::nullopt;
            const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), o.seed);
            // from_chars stops at the first character it cannot use without reporting an error, so
            // "12x" gives 12 with `end` at the x; comparing `end` refuses it. An empty value, a
            // sign or a number above the range sets `ec`.
            if (ec != std::errc() || end != v->data() + v->size()) {
                error = "--seed needs a whole number from 0 to 18446744073709551615, not \"" + *v + "\"";
                return std::nullopt;
            }
            // Tells "--seed 0" from no seed at all, since both leave `seed` at 0.
            o.seedGiven = true;
        } else if (a == "--max-seconds") {
            const std::string* v = value("--max-seconds");
            if (!v) return std::nullopt;
            double s = 0;
            const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), s);
            // from_chars also reads "inf" and "nan" as numbers. The finite test is needed for nan
            // above all, because `nan <= 0` is false and would let it through. Zero is refused
            // because `maxSeconds` uses it for "no limit given"; "1e3" is accepted as 1000.
            if (ec != std::errc() || end != v->data() + v->size() || !std::isfinite(s) || s <= 0) {
                error = "--max-seconds needs a number of seconds above 0, not \"" + *v + "\"";
                return std::nullopt;
            }
            o.maxSeconds = s;
        } else if (a == "--data-dir") {
            const std::string* v = value("--data-dir");
            if (!v) return std::nullopt;
            o.dataDir = *v;
        } else if (a == "--drive") {
            o.drive = true;
        } else if (a == "--server-url") {
            const std::string* v = value("--server-url");
            if (!v) return std::nullopt;
            // rfind from position 0 matches only at the start, and is case-sensitive. An empty
            // value fails both scheme tests, so the || ends before back(), which must not be
            // called on an empty string.
            if ((v->rfind("https://", 0) != 0 && v->rfind("http://", 0) != 0) || v->back() != '/') {
                error = "--server-url needs an http:// or https:// address ending with /, not \"" + *v + "\"";
                return std::nullopt;
            }
            o.serverUrl = *v;
        } else if (a == "--scene") {
            const std::string* v = value("--scene");
            if (!v) return std::nullopt;
            o.scene = *v;
        } else {
            error = "unknown option \"" + a + "\"";
            return std::nullopt;
        }
    }
    return o;
}

} // namespace skewer
