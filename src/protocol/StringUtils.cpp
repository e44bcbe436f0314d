/*
 * Decides whether typed texts have the form of a password, e-mail address, wallet address,
 * verification code or user name. Each public method turns an absent optional into false and
 * passes the text to a static function that does the real check. The checks share small character
 * classes, and the e-mail check adds parsers for the dot-atom, quoted and bracketed forms. Nothing
 * here keeps state or looks anything up: a pass speaks for the form only.
 */
#include "protocol/StringUtils.hpp"

#include "protocol/GameRules.hpp"

namespace skewer {
namespace {

// Plain range tests, unlike the <cctype> functions, do not depend on the locale and are defined
// for negative char values, which UTF-8 bytes above 127 are where char is signed.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// atext of RFC 5322: letters, digits and !#$%&'*+-/=?^_`{|}~
bool IsAtext(char c) {
    if (IsAlpha(c) || IsDigit(c)) return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '/': case '=': case '?': case '^': case '_': case '`': case '{': case '|': case '}':
    case '~':
        return true;
    default:
        return false;
    }
}

bool IsVchar(char c) { return c >= 33 && c <= 126; }
bool IsWsp(char c) { return c == ' ' || c == '\t'; }

// One or more runs of atext separated by single dots, no dot at either end.
bool IsDotAtom(std::string_view s) {
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    // Holds the character before the current one, so that two dots in a row are caught: "a..b"
    // fails at its second dot.
    char previous = '.';
    for (char c : s) {
        if (c == '.') {
            if (previous == '.') return false;
        } else if (!IsAtext(c)) {
            return false;
        }
        previous = c;
    }
    return true;
}

// "..." holding qtext, white space and backslash pairs; `s` starts with the opening quote.
// Returns the length of the quoted string, or 0 when it is not well formed.
std::size_t QuotedStringLength(std::string_view s) {
    // Index 0 is the opening quote. For "a b"@x.org, quotes included, the closing quote is at
    // index 4 and the result is 5, which is also the index of the @.
    for (std::size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') return i + 1;
        if (c == '\\') {
            if (i + 1 >= s.size() || !(IsVchar(s[i + 1]) || IsWsp(s[i + 1]))) return 0;
            // Steps over the escaped character, so that an escaped quote does not end the string.
            ++i;
        } else if (!(IsVchar(c) || IsWsp(c))) {
            return 0;
        }
    }
    return 0;
}

// "[" dtext and white space "]": dtext is any printable character but "[", "]" and "\".
bool IsDomainLiteral(std::string_view s) {
    if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
    // The bounds leave out both brackets, so a bracket met inside is an error. "[]" has nothing to
    // check and passes.
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        char c = s[i];
        if (IsWsp(c)) continue;
        if (!IsVchar(c) || c == '[' || c == ']' || c == '\\') return false;
    }
    return true;
}

// Counts the bytes that start a character: "é" is C3 A9 in UTF-8, and only C3 counts. The text is
// not checked for being well formed.
std::size_t CharacterCount(std::string_view s) {
    std::size_t count = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;  // not a continuation byte
    return count;
}

} // namespace

static bool isValidPasswordText(std::string_view password) {
    // Length goes by characters, not bytes: five "é" take 10 bytes but count as 5.
    return !password.empty() && CharacterCount(password) >= static_cast<std::size_t>(GameRules::PASSWORD_MIN_LENGTH);
}
bool StringUtils::isValidPassword(const std::optional<std::string>& password) {
    return password && isValidPasswordText(*password);
}

// An address longer than mail can carry (254 characters, 64 before the @) is refused too.
constexpr std::size_t MAX_EMAIL_LENGTH = 254;
constexpr std::size_t MAX_LOCAL_PART_LENGTH = 64;

static bool IsValidEmailText(std::string_view emailaddress) {
    if (emailaddress.empty() || emailaddress.size() > MAX_EMAIL_LENGTH) return false;
    // Both branches leave here the length of the local part, which is the index where the @ has to
    // be.
    std::size_t at = 0;
    if (emailaddress.front() == '"') {
        at = QuotedStringLength(emailaddress);
        if (at == 0) return false;
    } else {
        // A dot-atom cannot contain an @, so the first one must be the separator. A quoted local
        // part may hold one, which is why it is measured by its quotes instead.
        at = emailaddress.find('@');
        if (at == std::string_view::npos || !IsDotAtom(emailaddress.substr(0, at))) return false;
    }
    // A quoted string may be the whole text, making `at` equal to the size; that test must precede
    // the indexing. The limit on the local part counts the quotes too.
    if (at >= emailaddress.size() || emailaddress[at] != '@' || at > MAX_LOCAL_PART_LENGTH) return false;
    std::string_view domain = emailaddress.substr(at + 1);
    return IsDotAtom(domain) || IsDomainLiteral(domain);
}
bool StringUtils::IsValidEmail(const std::optional<std::string>& emailaddress) {
    return emailaddress && IsValidEmailText(*emailaddress);
}

static bool IsValidERC20WalletText(std::string_view walletAddress) {
    // The size test comes first and makes the indexing valid: 2 characters of prefix and 40 digits
    // make 42.
    if (walletAddress.size() != 42 || walletAddress[0] != '0' ||
        (walletAddress[1] != 'x' && walletAddress[1] != 'X'))
        return false;
    for (std::size_t i = 2; i < walletAddress.size(); ++i)
        if (!IsHex(walletAddress[i])) return false;
    return true;
}
bool StringUtils::IsValidERC20Wallet(const std::optional<std::string>& walletAddress) {
    return walletAddress && IsValidERC20WalletText(*walletAddress);
}

static bool IsValidVerificationCodeText(std::string_view code) {
    if (code.size() != GameRules::VERIFICATION_CODE_LENGTH) return false;
    for (char c : code)
        if (!IsDigit(c)) return false;
    return true;
}
bool StringUtils::IsValidVerificationCode(const std::optional<std::string>& code) {
    return code && IsValidVerificationCodeText(*code);
}

static bool IsValidUsernameText(std::string_view username) {
    // size() counts bytes, which equals characters for every name that passes, since the loop
    // refuses anything outside ASCII.
    if (username.size() < GameRules::USERNAME_MIN_LENGTH || username.size() > GameRules::USERNAME_MAX_LENGTH) return false;
    for (char c : username)
        if (!(IsAlpha(c) || IsDigit(c) || c == '_' || c == '.' || c == '-')) return false;
    return true;
}
bool StringUtils::IsValidUsername(const std::optional<std::string>& username) {
    return username && IsValidUsernameText(*username);
}

} // namespace skewer
