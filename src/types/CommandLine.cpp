/*
 * Turns argument lists into operands and named values with getopt_long, and reads numbers and
 * HOST:PORT pairs strictly. ParseCommandLine copies the arguments, builds the option table from
 * the spec, and runs the loop under a mutex because getopt works on globals. Each result code
 * leads to an operand, a stored value or an error, and the first error decides the outcome unless
 * help was asked for. The number parsers stand alone and report bad input as std::nullopt.
 */
#include "types/CommandLine.hpp"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#ifndef SKEWER_VERSION
// A build that does not define the version still compiles, and VersionLine then ends in "unknown".
#define SKEWER_VERSION "unknown"
#endif

namespace skewer {

namespace {

// getopt_long keeps its state in globals (optind, optarg, optopt); one parse at a time.
std::mutex gGetoptMutex;

// Long options are numbered from here in spec order: with three options they get 256 to 258,
// --help gets 259 and --version 260. None can collide with a character or with code 1 for an
// operand.
constexpr int FIRST_OPTION = 256;  // above every short option character

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The option as written, without an attached "=value".
std::string_view WrittenName(const char* argument) {
    std::string_view text(argument);
    return text.substr(0, text.find('='));
}

} // namespace

const std::string* CommandLine::Value(std::string_view name) const {
    const auto found = values.find(std::string(name));
    // The empty check is needed because ParseCommandLine makes the map entry before it checks the
    // value: `--name= --help` returns a line whose entry for `name` holds no values.
    return found == values.end() || found->second.empty() ? nullptr : &found->second.back();
}

std::vector<std::string> CommandLine::Values(std::string_view name) const {
    const auto found = values.find(std::string(name));
    return found == values.end() ? std::vector<std::string>() : found->second;
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, const CommandSpec& spec,
                                            std::string& error) {
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    // getopt_long starts reading at index 1, so index 0 needs a filler.
    storage.emplace_back("program");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `storage`, which must not grow or change from here on.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    const int count = static_cast<int>(spec.options.size());
    const int helpCode = FIRST_OPTION + count;
    const int versionCode = helpCode + 1;
    std::vector<option> table;
    for (int i = 0; i < count; ++i)
        table.push_back({spec.options[static_cast<std::size_t>(i)].name,
                         spec.options[static_cast<std::size_t>(i)].value ? required_argument : no_argument, nullptr,
                         FIRST_OPTION + i});
    table.push_back({"help", no_argument, nullptr, helpCode});
    if (spec.version) table.push_back({"version", no_argument, nullptr, versionCode});
    table.push_back({nullptr, 0, nullptr, 0});
    const auto nameOf = [&](int code) -> std::string {
        if (code == helpCode) return "--help";
        if (code == versionCode) return "--version";
        return std::string("--") + spec.options[static_cast<std::size_t>(code - FIRST_OPTION)].name;
    };

    // "-": operands come back in place (code 1), whatever POSIXLY_CORRECT says; "+": the first
    // operand ends the options. ":": a missing value is told apart from an unknown option.
    const char* shortOptions = spec.stopAtFirstOperand ? "+:h" : "-:h";
    CommandLine line;
    std::string firstError;
    // Only the first message is kept, but the loop goes on after an error so that a later --help
    // is still found.
    const auto fail = [&](std::string message) {
        if (firstError.empty()) firstError = std::move(message);
    };

    const std::lock_guard lock(gGetoptMutex);
    optind = 0;  // glibc: start afresh, also the permutation state
    opterr = 0;  // the messages are ours
    const int argc = static_cast<int>(storage.size());
    for (int code; (code = getopt_long(argc, argv.data(), shortOptions, table.data(), nullptr)) != -1;) {
        if (code == 1) {
            line.operands.emplace_back(optarg);
        } else if (code == 'h') {
            line.help = true;
        } else if (code == ':') {
            fail((optopt >= FIRST_OPTION ? nameOf(optopt) : std::string("-") + static_cast<char>(optopt)) +
                 " needs a value");
        } else if (code == '?') {
            // optopt tells three cases apart. `--help=x` leaves the option's own code, `-x` leaves
            // the character, and an unknown long name leaves 0; getopt has then already moved past
            // that argument, so it sits at optind - 1.
            if (optopt >= FIRST_OPTION)
                fail(nameOf(optopt) + " takes no value");
            else if (optopt != 0)
                fail("unknown option " + Quoted(std::string("-") + static_cast<char>(optopt)) +
                     " (an operand that begins with - goes after --)");
            else
                fail("unknown option " + Quoted(WrittenName(argv[static_cast<std::size_t>(optind - 1)])));
        } else {
            // The option as written: before its value when the value was a separate argument.
            const bool separateValue = optarg && optind >= 2 && optarg == argv[static_cast<std::size_t>(optind - 1)];
            const char* written = argv[static_cast<std::size_t>(optind - (separateValue ? 2 : 1))];
            // getopt_long accepts a unique prefix, so `--po` arrives here with the code of
            // `--port`; comparing the written name refuses it.
            if (WrittenName(written) != nameOf(code)) {
                fail("unknown option " + Quoted(WrittenName(written)) + " (did you mean " + nameOf(code) + "?)");
                continue;
            }
            if (code == helpCode) {
                line.help = true;
                continue;
            }
            if (code == versionCode) {
                line.version = true;
                continue;
            }
            const CommandOption& o = spec.options[static_cast<std::size_t>(code - FIRST_OPTION)];
            std::vector<std::string>& given = line.values[o.name];
            if (!given.empty() && !o.repeatable) {
                fail(nameOf(code) + " is given more than once");
                continue;
            }
            // `--name=` and `--name ""` both get past getopt with an empty value and are refused
            // here.
            if (o.value && (!optarg || !*optarg)) {
                fail(nameOf(code) + " needs a value");
                continue;
            }
            // A flag stores one empty string, which lets the check above notice when it is given
            // twice.
            given.emplace_back(o.value ? optarg : "");
        }
    }
    // What remains is everything after `--`, or everything from the first operand on when the spec
    // stops there.
    for (int i = optind; i < argc; ++i) line.operands.emplace_back(storage[static_cast<std::size_t>(i)]);
    // --help is answered even when something else on the line is wrong.
    if (!firstError.empty() && !line.help) {
        error = firstError;
        return std::nullopt;
    }
    return line;
}

std::string VersionLine(std::string_view program) { return std::string(program) + " " + SKEWER_VERSION; }

std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t min, std::int64_t max) {
    // The early minus test refuses "-0", which would otherwise read as 0 and pass a range that
    // starts at 0.
    if (text.empty() || (text[0] == '-' && min >= 0)) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end must be compared: "12x"
    // reads 12 but leaves the x. A number too large for 64 bits is reported through `ec`.
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> ParseUnsignedNumber(std::string_view text, std::uint64_t max) {
    if (text.empty() || text[0] == '-') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

std::optional<double> ParseDecimalNumber(std::string_view text, double min, double max) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts "inf" and "nan", hence the isfinite test. "0x10" stops at the x and fails
    // the end test, while "1e3" reads as 1000.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<HostPort> ParseHostPort(std::string_view text, std::string& error) {
    const std::size_t colon = text.rfind(':');
    // A colon at position 0 would mean an empty host.
    if (colon == std::string_view::npos || colon == 0) {
        error = "wants HOST:PORT, not " + Quoted(text);
        return std::nullopt;
    }
    // "[::1]:8080" splits into "[::1]", brackets kept, and 8080. "localhost:" leaves an empty
    // port, which ParseWholeNumber refuses.
    const std::optional<std::int64_t> port = ParseWholeNumber(text.substr(colon + 1), 0, 65535);
    if (!port) {
        error = "wants a port from 0 to 65535 after the colon, not " + Quoted(text.substr(colon + 1));
        return std::nullopt;
    }
    return HostPort{std::string(text.substr(0, colon)), static_cast<int>(*port)};
}

} // namespace skewer
