/*
 * Turns the program's arguments into a checked Options value, and holds the usage text printed for
 * help or after an error. ParseCommandLine first splits the arguments according to a fixed table.
 * ParseOptions then converts and range-checks the values one by one, and the first bad one ends
 * parsing with a message and no Options.
 */
#include "app/Options.hpp"

#include "types/CommandLine.hpp"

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
           "                   or, with none configured, a local game server started in the program\n"
           "  --help           this text\n"
           "  --version        the program's version\n"
           "Options take their value as --name VALUE or --name=VALUE.\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    // An entry with a second string takes a value, read below through Value; one without is a
    // flag, read through Has. A new option needs an entry here, a read below and a line in
    // UsageText.
    static const CommandSpec SPEC{{{"headless"},
                                   {"autoplay"},
                                   {"drive"},
                                   {"seed", "N"},
                                   {"max-seconds", "S"},
                                   {"data-dir", "DIR"},
                                   {"scene", "NAME"},
                                   {"server-url", "URL"}},
                                  false,
                                  true};
    const std::optional<CommandLine> line = ParseCommandLine(args, SPEC, error);
    if (!line) return std::nullopt;
    Options o;
    o.help = line->help;
    o.version = line->version;
    // Returns before operands and values are checked, so --help together with --seed abc still
    // gives the help rather than the seed error.
    if (o.help || o.version) return o;
    if (!line->operands.empty()) {
        error = "skewer-dash takes no operands, not \"" + line->operands[0] + "\"";
        return std::nullopt;
    }
    o.headless = line->Has("headless");
    o.autoplay = line->Has("autoplay");
    o.drive = line->Has("drive");
    if (const std::string* v = line->Value("seed")) {
        // The value stays text until here. The upper bound in the message is the largest 64-bit
        // unsigned number, 2^64 - 1.
        const std::optional<std::uint64_t> seed = ParseUnsignedNumber(*v);
        if (!seed) {
            error = "--seed needs a whole number from 0 to 18446744073709551615, not \"" + *v + "\"";
            return std::nullopt;
        }
        o.seed = *seed;
        // Tells an explicit --seed 0 from no seed at all, since `seed` is 0 in both cases; without
        // a given seed, autoplay uses 1.
        o.seedGiven = true;
    }
    if (const std::string* v = line->Value("max-seconds")) {
        // Up to a day of game time: beyond it a headless run would take hours and its frame count
        // would no longer read as a whole number in the summary.
        const std::optional<double> seconds = ParseDecimalNumber(*v, 0, 86400);
        // Zero passes the parser's lower bound but is refused here, because maxSeconds == 0
        // already means that no limit was given. So 0.5 and 86400 are accepted, while 0 and 86401
        // are not.
        if (!seconds || *seconds <= 0) {
            error = "--max-seconds needs a number of seconds above 0 and at most 86400, not \"" + *v + "\"";
            return std::nullopt;
        }
        o.maxSeconds = *seconds;
    }
    if (const std::string* v = line->Value("data-dir")) o.dataDir = *v;
    // The name is not checked here; an unknown scene is reported when the game tries to load it.
    if (const std::string* v = line->Value("scene")) o.scene = *v;
    if (const std::string* v = line->Value("server-url")) {
        // rfind with position 0 matches only at the very start, so it acts as a prefix test. An
        // empty value fails that test first, so back() is never called on an empty string.
        if ((v->rfind("https://", 0) != 0 && v->rfind("http://", 0) != 0) || v->back() != '/') {
            error = "--server-url needs an http:// or https:// address ending with /, not \"" + *v + "\"";
            return std::nullopt;
        }
        o.serverUrl = *v;
    }
    return o;
}

} // namespace skewer
