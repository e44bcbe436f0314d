/*
 * Checks that Guid produces distinct random identifiers in the usual 36-character text and reads
 * the accepted spellings back to the same value. The parse cases are derived from one freshly made
 * Guid, so their text differs from run to run and the failure messages print it.
 */
#include <gtest/gtest.h>

#include <set>

#include "types/Guid.hpp"

namespace skewer {
namespace {

// Appends in place (GCC 12's -Wrestrict misfires on chains of operator+ at -O2).
std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out.append(p);
    return out;
}

TEST(GuidTest, NewGuidsAreVersionFourInLowerCaseForm) {
    // Collects the texts to find repeats. A version 4 identifier has 122 random bits, so a chance
    // repeat among 200 is out of the question in practice.
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string text = Guid::NewGuid().ToString();
        ASSERT_EQ(text.size(), 36u);
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                ASSERT_EQ(text[k], '-') << text;
            } else {
                ASSERT_TRUE((text[k] >= '0' && text[k] <= '9') || (text[k] >= 'a' && text[k] <= 'f'))
                    << text;
            }
        }
        EXPECT_EQ(text[14], '4') << text;
        // This digit holds the variant, whose top two bits are 1 and 0, which leaves 8, 9, a and
        // b.
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(GuidTest, ParseAcceptsTheCommonFormsOnly) {
    Guid g = Guid::NewGuid();
    std::string text = g.ToString();
    std::string upper = text;
    // The cast matters because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string bare;
    for (char c : text)
        if (c != '-') bare += c;
    for (const std::string& form : {text, upper, Cat({"{", text, "}"}), bare}) {
        std::optional<Guid> parsed = Guid::Parse(form);
        ASSERT_TRUE(parsed.has_value()) << form;
        EXPECT_EQ(*parsed, g);
    }
    // In turn: empty, one character short, one too long, a letter that is not hexadecimal, and a
    // hyphen replaced by x at the right length.
    for (const std::string& bad : {std::string(), text.substr(1), Cat({text, "0"}),
                                   Cat({"g", text.substr(1)}),
                                   Cat({text.substr(0, 8), "x", text.substr(9)})}) {
        EXPECT_FALSE(Guid::Parse(bad).has_value()) << bad;
    }
    EXPECT_TRUE(Guid().IsEmpty());
    EXPECT_EQ(Guid().ToString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(g.IsEmpty());
}

} // namespace
} // namespace skewer
