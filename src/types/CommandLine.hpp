#pragma once
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skewer {

// The command lines of the three programs, read one way: GNU long options (getopt_long), each
// given as `--name value` or `--name=value`, operands anywhere unless the command stops at its
// first one (a program whose operand names a subcommand with options of its own). Every command
// knows --help (and -h); a program's top level also knows --version. Names must be written out in
// full: a prefix that happens to be unique today would change meaning when an option is added.
struct CommandOption {
    const char* name;               // without the dashes
    const char* value = nullptr;    // the value's placeholder in messages; nullptr: a flag
    bool repeatable = false;        // may be given more than once (each value is kept)
};

struct CommandLine {
    std::vector<std::string> operands;  // in the order given
    bool help = false;
    bool version = false;

    bool Has(std::string_view name) const { return values.count(std::string(name)) != 0; }
    // The option's value; nullptr when it was not given.
    const std::string* Value(std::string_view name) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> Values(std::string_view name) const;

    std::map<std::string, std::vector<std::string>> values;  // flags hold one empty value
};

struct CommandSpec {
    std::vector<CommandOption> options;
    bool stopAtFirstOperand = false;  // the rest (from the first operand on) is left as operands
    bool version = false;             // accepts --version
};

// std::nullopt with `error` set (one line for a person: which argument and why) when the line
// does not read. `args` are the arguments after the program (or subcommand) name.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, const CommandSpec& spec,
                                            std::string& error);

// "<program> <version>", the answer to --version.
std::string VersionLine(std::string_view program);

// Strict whole numbers: decimal digits only (a minus sign where `min` is below zero), nothing
// before or after, within [min, max]. No leading plus, no spaces, no hexadecimal.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t min, std::int64_t max);
std::optional<std::uint64_t> ParseUnsignedNumber(std::string_view text,
                                                 std::uint64_t max = std::numeric_limits<std::uint64_t>::max());
// A finite decimal number (no "inf", "nan" or hexadecimal), within [min, max].
std::optional<double> ParseDecimalNumber(std::string_view text, double min, double max);

// HOST:PORT with a port from 0 to 65535 (the last colon splits, so a bracketed IPv6 host reads);
// std::nullopt with `error` saying what is wrong.
struct HostPort {
    std::string host;
    int port = 0;
};
std::optional<HostPort> ParseHostPort(std::string_view text, std::string& error);

} // namespace skewer
