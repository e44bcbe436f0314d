/*
 * Pins down how command lines are parsed against a CommandSpec, and how numbers and host:port
 * pairs are read from text. A parse gives either a line, whose options are looked up by name and
 * whose operands keep their order, or nothing and a message in the caller's error string. The
 * messages are compared word for word in places, so rewording one in the parser means changing it
 * here too. The number readers report failure through an empty optional alone.
 */
#include <gtest/gtest.h>

#include "types/CommandLine.hpp"

namespace skewer {
namespace {

// An option with a second string takes a value, and a third field of true lets it be repeated. The
// two flags after the list are stopping at the first operand, off here, and knowing --version, on
// here.
const CommandSpec SPEC{{{"headless"}, {"seed", "N"}, {"data-dir", "DIR"}, {"proxy", "ADDRESS", true}}, false, true};

TEST(CommandLineTest, ValuesReadJoinedOrSeparateAndOperandsKeepTheirPlace) {
    // "seed-is" begins with another option's name: each is told apart by its whole name.
    const CommandSpec spec{{{"headless"}, {"seed", "N"}, {"data-dir", "DIR"}, {"proxy", "A", true}, {"seed-is"}}};
    std::string error;
    const auto line = ParseCommandLine({"a", "--seed=7", "b", "--data-dir", "/tmp/x", "--proxy", "p1", "--headless",
                                        "--proxy=p2", "--seed-is", "--", "--headless", "-"},
                                       spec, error);
    // The assertion has to come first, because the checks below dereference the result.
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(*line->Value("seed"), "7");
    EXPECT_EQ(*line->Value("data-dir"), "/tmp/x");
    EXPECT_TRUE(line->Has("headless"));
    EXPECT_TRUE(line->Has("seed-is"));
    EXPECT_EQ(line->Values("proxy"), (std::vector<std::string>{"p1", "p2"}));
    // After "--" everything is an operand, also what looks like an option.
    EXPECT_EQ(line->operands, (std::vector<std::string>{"a", "b", "--headless", "-"}));
    EXPECT_FALSE(line->help);
    // An option that was not given yields a null pointer, so Value may be dereferenced only where
    // the option is known to be present.
    EXPECT_EQ(line->Value("proxy-less"), nullptr);
}

TEST(CommandLineTest, FaultyLinesAreNamedInTheMessage) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--seed"}, "--seed needs a value"},
        {{"--seed="}, "--seed needs a value"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--fly"}, "unknown option \"--fly\""},
        {{"--fly=1"}, "unknown option \"--fly\""},
        {{"-x"}, "unknown option \"-x\" (an operand that begins with - goes after --)"},
        // A prefix is not the option, even where only one option begins with it.
        {{"--head"}, "unknown option \"--head\" (did you mean --headless?)"},
        {{"--see", "3"}, "unknown option \"--see\" (did you mean --seed?)"},
        {{"--seed", "1", "--seed", "2"}, "--seed is given more than once"},
        // The first fault is the one reported.
        {{"--fly", "--seed"}, "unknown option \"--fly\""},
    };
    // The expected message is printed on failure, since it tells which row of the table broke.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, SPEC, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(CommandLineTest, HelpIsAnsweredEvenBesideFaultsAndVersionOnlyWhereKnown) {
    std::string error;
    // In the last row --fly alone would be a fault, yet the --help after it still yields a usable
    // line.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"--fly", "--help"}}) {
        const auto line = ParseCommandLine(args, SPEC, error);
        ASSERT_TRUE(line) << error;
        EXPECT_TRUE(line->help);
    }
    const auto version = ParseCommandLine({"--version"}, SPEC, error);
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->version);
    // Copying only the options leaves the version flag at its default, so --version becomes an
    // unknown option like any other.
    EXPECT_FALSE(ParseCommandLine({"--version"}, CommandSpec{SPEC.options}, error));
    EXPECT_EQ(error, "unknown option \"--version\"");
    // rfind with position 0 can match only at the very start, so this checks the prefix and leaves
    // the version text open.
    EXPECT_EQ(VersionLine("skewer-tool").rfind("skewer-tool ", 0), 0u);
}

TEST(CommandLineTest, AValueMayBeginWithADashButAnOperandMayNot) {
    std::string error;
    // An option that needs a value takes the next argument whatever it looks like, so -1 is not
    // mistaken for an option.
    const auto line = ParseCommandLine({"--seed", "-1"}, SPEC, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(*line->Value("seed"), "-1");
    EXPECT_FALSE(ParseCommandLine({"-5"}, SPEC, error));
    const auto afterDashes = ParseCommandLine({"--", "-5"}, SPEC, error);
    ASSERT_TRUE(afterDashes);
    EXPECT_EQ(afterDashes->operands, std::vector<std::string>{"-5"});
}

TEST(CommandLineTest, ASubcommandLineStopsAtItsFirstOperand) {
    // With the second field true, parsing ends at "games". The --store after it is not in this
    // spec and would otherwise be an unknown option.
    const CommandSpec top{{{"data-dir", "DIR"}}, true};
    std::string error;
    const auto line = ParseCommandLine({"--data-dir", "d", "games", "set", "x", "--store", "s", "--help"}, top, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(*line->Value("data-dir"), "d");
    EXPECT_FALSE(line->help) << "the subcommand's --help belongs to the subcommand";
    EXPECT_EQ(line->operands, (std::vector<std::string>{"games", "set", "x", "--store", "s", "--help"}));
}

TEST(CommandLineTest, NumbersAreStrict) {
    const struct {
        const char* text;
        std::optional<std::int64_t> whole;  // within 0..65535
    } wholes[] = {
        {"0", 0}, {"65535", 65535}, {"007", 7}, {"65536", std::nullopt}, {"-1", std::nullopt}, {"+5", std::nullopt},
        {" 5", std::nullopt}, {"5 ", std::nullopt}, {"12x", std::nullopt}, {"zz", std::nullopt}, {"0x10", std::nullopt},
        {"", std::nullopt}, {"99999999999999999999999", std::nullopt}, {"1e3", std::nullopt},
    };
    // Leading zeros do not mean octal, so "007" is 7. Signs, blanks and trailing characters are
    // refused where a lenient reader would skip them or stop early, and 65536 fails only by the
    // range.
    for (const auto& c : wholes) EXPECT_EQ(ParseWholeNumber(c.text, 0, 65535), c.whole) << c.text;
    EXPECT_EQ(ParseWholeNumber("-3", -5, 5), -3);
    // This is the largest 64-bit unsigned value; one more must be refused, not wrapped to 0.
    EXPECT_EQ(ParseUnsignedNumber("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(ParseUnsignedNumber("18446744073709551616"), std::nullopt);
    // The sign itself is refused, even though the value would be zero.
    EXPECT_EQ(ParseUnsignedNumber("-0"), std::nullopt);

    const struct {
        const char* text;
        std::optional<double> decimal;  // within -10..1e6
    } decimals[] = {
        {"12.5", 12.5}, {"-0.5", -0.5}, {"1e3", 1000}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"1e400", std::nullopt}, {"0x1p3", std::nullopt}, {"2e6", std::nullopt}, {"1,5", std::nullopt},
        {"", std::nullopt},
    };
    // 1e400 does not fit a double at all, while 2e6 fits but lies above the limit of 1e6.
    for (const auto& c : decimals) EXPECT_EQ(ParseDecimalNumber(c.text, -10, 1e6), c.decimal) << c.text;
}

TEST(CommandLineTest, HostAndPortSplitAtTheLastColon) {
    std::string error;
    // The address has colons of its own, so splitting at the first one would leave "[" as the
    // host. The brackets stay part of the host.
    const auto v6 = ParseHostPort("[::1]:8080", error);
    ASSERT_TRUE(v6) << error;
    EXPECT_EQ(v6->host, "[::1]");
    EXPECT_EQ(v6->port, 8080);
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"127.0.0.1:abc", "wants a port from 0 to 65535 after the colon, not \"abc\""},
        {"127.0.0.1:", "wants a port from 0 to 65535 after the colon, not \"\""},
        {"127.0.0.1:65536", "not \"65536\""},
        {"127.0.0.1", "wants HOST:PORT, not \"127.0.0.1\""},
        {":80", "wants HOST:PORT"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(ParseHostPort(c.text, error)) << c.text;
        // Some rows hold only a part of the message, hence a search and not a comparison.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

} // namespace
} // namespace skewer
