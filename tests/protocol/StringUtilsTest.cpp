/*
 * Checks the validators for what a player types: email, wallet address, password, verification
 * code and username. Tables pair accepted texts with near misses, often one character away, and
 * show that the whole text must match, since a stray space or line end is enough to refuse it.
 */
#include <gtest/gtest.h>

#include "protocol/StringUtils.hpp"

namespace skewer {
namespace {

// Dots may not lead, end or double in a plain local part, yet a quoted one may double them. The
// length cases sit on both sides of two limits: 64 characters before the at sign, and 254 overall,
// as 2 + 244 + 8.
TEST(StringUtilsTest, Email) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"player@example.com", true},
        {"first.last+tag@sub.example.co.uk", true},
        {"o'brien@example.ie", true},
        {"x@localhost", true},
        {"!#$%&'*+-/=?^_`{|}~@example.com", true},
        {"\"john..doe\"@example.com", true},
        {"\"a b\\\"c\"@example.com", true},
        {"user@[192.0.2.1]", true},
        {"", false},
        {"plainaddress", false},
        {"@example.com", false},
        {"user@", false},
        {"user@@example.com", false},
        {"a@b@c.com", false},
        {".user@example.com", false},
        {"user.@example.com", false},
        {"us..er@example.com", false},
        {"user@example..com", false},
        {"user@.example.com", false},
        {"user@example.com.", false},
        {"us er@example.com", false},
        {" user@example.com", false},
        {"user@example.com ", false},
        {"user@example.com\n", false},
        {"Jo <jo@example.com>", false},
        {"jo@example.com, al@example.com", false},
        {"user@exa mple.com", false},
        {"\"unclosed@example.com", false},
        {"\"a\"b@example.com", false},
        {"user@[1.2.3.4", false},
        {"us\xC3\xA9r@example.com", false},
        {std::string(64, 'a') + "@example.com", true},
        {std::string(65, 'a') + "@example.com", false},
        {"a@" + std::string(244, 'b') + ".example", true},  // 254 in all
        {"a@" + std::string(245, 'b') + ".example", false},
        {std::string(3000, 'a') + "@example.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(StringUtils::IsValidEmail(c.text), c.valid) << c.text;
    // An absent value is a different input from an empty string, and it is refused without being
    // read.
    EXPECT_FALSE(StringUtils::IsValidEmail(std::optional<std::string>()));
}

TEST(StringUtilsTest, Erc20Wallet) {
    // Forty digits; substr(1) leaves 39, so adding a g restores the length and the bad digit alone
    // is what fails.
    const std::string hex40 = "52908400098527886E0F7030069857D2E4169EE7";
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"0x" + hex40, true},
        {"0x52908400098527886e0f7030069857d2e4169ee7", true},
        {"0X" + hex40, true},  // wholly in capitals
        {"", false},
        {hex40, false},
        {"0x" + hex40.substr(1), false},
        {"0x" + hex40 + "0", false},
        {"0x" + hex40.substr(1) + "g", false},
        {"0x" + hex40 + "\n", false},
        {" 0x" + hex40, false},
        {"1x" + hex40, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtils::IsValidERC20Wallet(c.text), c.valid) << c.text;
    EXPECT_FALSE(StringUtils::IsValidERC20Wallet(std::optional<std::string>()));
}

TEST(StringUtilsTest, PasswordCodeAndUsername) {
    EXPECT_TRUE(StringUtils::isValidPassword("0123456789"));
    EXPECT_FALSE(StringUtils::isValidPassword("012345678"));
    EXPECT_FALSE(StringUtils::isValidPassword(""));
    EXPECT_FALSE(StringUtils::isValidPassword(std::optional<std::string>()));
    // Characters, not bytes: nine accented letters are nine characters.
    EXPECT_FALSE(StringUtils::isValidPassword("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                              "\xC3\xA9\xC3\xA9\xC3\xA9"));

    // A code is text, not a number: leading zeros count.
    for (const char* code : {"000000", "123456", "987650"})
        EXPECT_TRUE(StringUtils::IsValidVerificationCode(code)) << code;
    // The last three are six characters long, so a length check alone would let them through.
    for (const char* code : {"", "12345", "1234567", "12a456", " 12345", "12345\n", "-12345"})
        EXPECT_FALSE(StringUtils::IsValidVerificationCode(code)) << code;

    // Lengths run from 6 to 12: both ends are accepted here, while the 5 and 13 characters below
    // are refused. Dots, hyphens and underscores are allowed, even without a letter.
    for (const char* name : {"knifer", "Knife_Master", "a.b-c_d", "123456", "......"})
        EXPECT_TRUE(StringUtils::IsValidUsername(name)) << name;
    for (const char* name : {"", "short", "thirteen_char", "with space", "emoji\xF0\x9F\x98\x80",
                             "name!!", "abcdef\n"})
        EXPECT_FALSE(StringUtils::IsValidUsername(name)) << name;
    EXPECT_FALSE(StringUtils::IsValidUsername(std::optional<std::string>()));
}

} // namespace
} // namespace skewer
