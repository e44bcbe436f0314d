/*
 * Checks the layer that turns records into JSON text and back. A record names its fields once, in
 * a template that runs with either a JsonObjectWriter or a JsonObjectReader; to_json and from_json
 * pick which, so both directions share the same keys. Parsed numbers keep the text they were
 * written with and are converted when a declared field reads them. A declared field that cannot
 * take its value makes the whole record unreadable, while unknown keys are passed over.
 */
#include <gtest/gtest.h>

#include "types/Json.hpp"

namespace skewer {
namespace {

// The gap between the values shows that an enum is written as its underlying number: Blue appears
// as 2, not as its position 1.
enum class Color { Red = 0, Blue = 2 };

struct Inner {
    int Count = 0;
};

// Plain fields carry defaults that survive a missing key, and the optional ones stand for null.
// Number starts at 7 so that an untouched field can be told from one that was read as zero.
struct Sample {
    int Number = 7;
    std::int64_t Big = 0;
    bool Flag = false;
    double Share = 0;
    Decimal Money;
    DateTime When;
    std::optional<std::string> Name;
    std::optional<Inner> Child;
    std::optional<std::vector<int>> List;
    Color Tint = Color::Red;
};

// R is const Inner when writing and Inner when reading, which is how one field list serves both.
// The string is the JSON key, so renaming it changes the format in both directions.
template <class Io, class R> bool InnerFields(Io& io, R& v) {
    io("Count", v.Count);
    return io.Ok();
}
void to_json(Json& j, const Inner& v) {
    JsonObjectWriter out(j);
    InnerFields(out, v);
}
// The result of Ok is what reports a bad field. The writing side has no such result to give and
// drops it.
bool from_json(const Json& j, Inner& v) {
    JsonObjectReader in(j);
    return InnerFields(in, v);
}

// The order of these calls is the order of the keys in the output, and the exact strings expected
// below depend on it.
template <class Io, class R> bool SampleFields(Io& io, R& v) {
    io("Number", v.Number);
    io("Big", v.Big);
    io("Flag", v.Flag);
    io("Share", v.Share);
    io("Money", v.Money);
    io("When", v.When);
    io("Name", v.Name);
    io("Child", v.Child);
    io("List", v.List);
    io("Tint", v.Tint);
    return io.Ok();
}
void to_json(Json& j, const Sample& v) {
    JsonObjectWriter out(j);
    SampleFields(out, v);
}
bool from_json(const Json& j, Sample& v) {
    JsonObjectReader in(j);
    return SampleFields(in, v);
}

// Zero looks different by type: the double writes 0.0, but the Decimal writes its own text, 0. A
// default DateTime is the first moment of year 1 without a zone mark, while a Utc one ends in Z.
TEST(JsonTest, WritesEveryPropertyInDeclaredOrderIncludingNulls) {
    EXPECT_EQ(ToJson(Sample{}),
              R"({"Number":7,"Big":0,"Flag":false,"Share":0.0,"Money":0,)"
              R"("When":"0001-01-01T00:00:00","Name":null,"Child":null,"List":null,"Tint":0})");
    Sample s;
    s.Money = *Decimal::Parse("0.0700");
    s.Share = 0.4;
    // The two bytes after Zo are one UTF-8 letter. The output keeps them as they are and escapes
    // just the quotes.
    s.Name = "Zo\xC3\xAB \"q\"";
    s.Child = Inner{3};
    s.List = std::vector<int>{3, 1};
    s.Tint = Color::Blue;
    s.When = DateTime(2024, 1, 2, 3, 4, 5, DateTimeKind::Utc);
    EXPECT_EQ(ToJson(s), "{\"Number\":7,\"Big\":0,\"Flag\":false,\"Share\":0.4,\"Money\":0.0700,"
                         "\"When\":\"2024-01-02T03:04:05Z\",\"Name\":\"Zo\xC3\xAB \\\"q\\\"\","
                         "\"Child\":{\"Count\":3},\"List\":[3,1],\"Tint\":2}");
}

TEST(JsonTest, ReadsKeysWithoutRegardToCaseAndIgnoresUnknownOnes) {
    std::optional<Sample> s = ParseJson<Sample>(
        R"({"number":-5,"BIG":9007199254740993,"flag":true,"sHaRe":0.25,"money":12.3400,)"
        R"("when":"2024-01-02T05:04:05+02:00","name":"x","child":{"COUNT":4},"list":[1,2],)"
        R"("unknown":{"deep":[1,{"x":null}]},"Tint":2})");
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->Number, -5);
    // The value is 2^53 + 1; passing through a double would turn it into 9007199254740992.
    EXPECT_EQ(s->Big, 9007199254740993);  // beyond double precision, kept exactly
    EXPECT_TRUE(s->Flag);
    EXPECT_DOUBLE_EQ(s->Share, 0.25);
    EXPECT_EQ(s->Money.ToString(), "12.3400");
    // The offset has been taken off: 05:04:05 at +02:00 is 03:04:05 in UTC.
    EXPECT_EQ(s->When, DateTime(2024, 1, 2, 3, 4, 5));
    EXPECT_EQ(s->Name, "x");
    ASSERT_TRUE(s->Child.has_value());
    EXPECT_EQ(s->Child->Count, 4);
    EXPECT_EQ(s->List, (std::vector<int>{1, 2}));
    EXPECT_EQ(s->Tint, Color::Blue);
}

// Whatever an undeclared key holds, the record reads; declared fields stay strict.
TEST(JsonTest, AnUnknownKeyIsSkippedWhateverItHolds) {
    // A double ends near 1.8e308, so converting these numbers while parsing would fail. The last
    // one has an exponent within range, but its 60 digits push it to about 1.2e359. The quoted
    // text with an escaped quote checks that number-like characters inside a string are not taken
    // for a number.
    for (const char* json : {
             R"({"Number":3,"x":1e400})",
             R"({"x":-1e400,"Number":3})",
             R"({"x":[1e999,{"y":"1e400 in a string \" 2e400"},-5e308],"Number":3,"z":12e400})",
             R"({"x":123456789012345678901234567890123456789012345678901234567890e300,"Number":3})",
         }) {
        SCOPED_TRACE(json);
        std::optional<Sample> s = ParseJson<Sample>(json);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->Number, 3);
    }
    // A huge number keeps its own text, and a declared field refuses it.
    EXPECT_EQ(DumpJson(*ParseJsonValue(R"({"a":[1,-2e400,3.5]})")), R"({"a":[1,-2e400,3.5]})");
    EXPECT_FALSE(ParseJson<Sample>(R"({"Number":1e400})").has_value());
    EXPECT_FALSE(ParseJson<Sample>(R"({"Money":1e400,"x":1e400})").has_value());
    EXPECT_FALSE(ParseJsonValue(R"({"x":1e400,})").has_value()) << "still JSON only";
}

// Null and absence are different things: an absent key leaves the field as it was constructed,
// while null empties an optional. For plain fields such as Number or Money null is refused, as a
// later test shows.
TEST(JsonTest, MissingKeysKeepDefaultsAndNullClearsOptionals) {
    std::optional<Sample> s = ParseJson<Sample>(R"({"Name":null,"Child":null})");
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->Number, 7);
    EXPECT_FALSE(s->Name.has_value());
    EXPECT_FALSE(s->Child.has_value());
    EXPECT_EQ(s->When, DateTime::MinValue());
    // The later of two keys that differ only in case wins.
    EXPECT_EQ(ParseJson<Sample>(R"({"number":1,"Number":2,"NUMBER":3})")->Number, 3);
}

// The 27-digit integer exceeds 64 bits and would lose digits as a double. When writing back, the
// search text includes the comma that follows Money, so 20 cannot be found inside a longer number
// such as 200.
TEST(JsonTest, DecimalsReadTheNumbersOwnText) {
    struct Case {
        const char* json;
        const char* money;
    } cases[] = {
        {R"({"Money":0.07})", "0.07"},
        {R"({"Money":7.25})", "7.25"},
        {R"({"Money":20})", "20"},
        {R"({"Money":-3})", "-3"},
        {R"({"Money":1E-2})", "0.01"},
        {R"({"Money":0.1234567890123456789012345678})", "0.1234567890123456789012345678"},
        {R"({"Money":18446744073709551615})", "18446744073709551615"},
        {R"({"Money":123456789012345678901234567})", "123456789012345678901234567"},
    };
    for (const Case& c : cases) {
        std::optional<Sample> s = ParseJson<Sample>(c.json);
        ASSERT_TRUE(s.has_value()) << c.json;
        EXPECT_EQ(s->Money.ToString(), c.money);
        // and writes them back digit for digit
        EXPECT_NE(ToJson(*s).find(std::string("\"Money\":") + c.money + ","), std::string::npos);
    }
}

// An integer field goes by spelling as well as value: 5.0 and 1e3 are whole numbers but are
// refused for their point or exponent. Strings are not converted to numbers or bools. A failure
// deep inside, such as the Count of Child or one element of List, rejects the outer record too.
TEST(JsonTest, ValuesThatDoNotFitMakeTheRecordUnreadable) {
    for (const char* json : {
             R"({"Number":2147483648})",   // overflows 32 bits
             R"({"Number":-2147483649})",
             R"({"Number":1.5})",          // a fraction
             R"({"Number":5.0})",
             R"({"Number":1e3})",
             R"({"Number":"5"})",          // a string
             R"({"Number":null})",
             R"({"Big":9223372036854775808})",
             R"({"Flag":1})",              // bools are strict
             R"({"Flag":"true"})",
             R"({"Flag":null})",
             R"({"Share":"0.4"})",
             R"({"Share":1e400})",
             R"({"Money":"1.5"})",
             R"({"Money":1e40})",
             R"({"Money":null})",
             R"({"When":12345})",
             R"({"When":"yesterday"})",
             R"({"When":null})",
             R"({"Name":5})",
             R"({"Child":[]})",
             R"({"Child":{"Count":true}})",
             R"({"List":{}})",
             R"({"List":[1,"2"]})",
             R"({"Tint":99999999999})",
             "[]",
             "null",
             "5",
             R"("text")",
         }) {
        EXPECT_FALSE(ParseJson<Sample>(json).has_value()) << json;
    }
    // The two ends of the 32-bit range are still accepted; the first two cases above lie one step
    // beyond them.
    EXPECT_TRUE(ParseJson<Sample>(R"({"Number":-2147483648})").has_value());
    EXPECT_TRUE(ParseJson<Sample>(R"({"Number":2147483647})").has_value());
}

TEST(JsonTest, InvalidTextIsNoValue) {
    for (const char* text : {"", " ", "{", "{\"a\":}", "{\"a\":1,}", "[1 2]", "{} {}", "01",
                             "'a'", "{\"a\":1}x", "nul", "\"\\x\""}) {
        EXPECT_FALSE(ParseJsonValue(text).has_value()) << text;
    }
    // The depth limit is inclusive: JSON_MAX_DEPTH nested arrays parse, and one more gives no
    // value. Both texts are well formed, so depth alone decides.
    std::string deep(JSON_MAX_DEPTH + 1, '[');
    deep += std::string(JSON_MAX_DEPTH + 1, ']');
    EXPECT_FALSE(ParseJsonValue(deep).has_value());
    std::string fine(JSON_MAX_DEPTH, '[');
    fine += std::string(JSON_MAX_DEPTH, ']');
    EXPECT_TRUE(ParseJsonValue(fine).has_value());
}

TEST(JsonTest, ScalarsListsAndBrokenUtf8) {
    // The top level need not be an object; bare numbers, strings and lists go through the same
    // calls.
    EXPECT_EQ(ParseJson<int>("42"), 42);
    EXPECT_EQ(ParseJson<std::vector<std::string>>(R"(["a","b"])"),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ToJson(std::vector<Inner>{{1}, {2}}), R"([{"Count":1},{"Count":2}])");
    const std::string escaped = "a\"\\\n\t\x01/\xC3\xA9\xF0\x9F\x98\x80";
    EXPECT_EQ(ToJson(escaped), "\"a\\\"\\\\\\n\\t\\u0001/\xC3\xA9\xF0\x9F\x98\x80\"");
    EXPECT_EQ(ParseJson<std::string>(ToJson(escaped)), escaped);
    // Ill-formed UTF-8 (a surrogate, a cut sequence, beyond U+10FFFF) becomes U+FFFD per byte.
    const std::string R = "\xEF\xBF\xBD";
    // The bars separate the cases. The surrogate's three bytes give three replacement characters,
    // the cut sequence one, the four bytes beyond the range four, and the stray FF one.
    EXPECT_EQ(ToJson(std::string("\xED\xA0\x80|\xC3|\xF4\x90\x80\x80|\xFF")),
              "\"" + R + R + R + "|" + R + "|" + R + R + R + R + "|" + R + "\"");
    // Raw numbers round-trip through a parsed document untouched.
    std::optional<Json> doc = ParseJsonValue(R"({"a":[1.50,-0.0,3e+2],"b":"\u00e9"})");
    ASSERT_TRUE(doc.has_value());
    // Strings are decoded, unlike numbers: the escape for U+00E9 comes out as its two UTF-8 bytes.
    EXPECT_EQ(DumpJson(*doc), "{\"a\":[1.50,-0.0,3e+2],\"b\":\"\xC3\xA9\"}");
}

} // namespace
} // namespace skewer
