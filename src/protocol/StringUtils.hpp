#pragma once
#include <optional>
#include <string>

namespace skewer {

// Validators of what the player types. An absent text (null) fails every check. Texts are
// UTF-8.
class StringUtils {
public:
    // Not empty and at least 10 characters (code points of the UTF-8 text).
    static bool isValidPassword(const std::optional<std::string>& password);

    // True exactly when the whole text is one addr-spec of RFC 5322, local-part "@" domain, where
    // - the local part is a dot-atom (atext runs joined by single dots: letters, digits and
    //   !#$%&'*+-/=?^_`{|}~) or a quoted string ("john..doe", "a b", backslash pairs allowed),
    // - the domain is a dot-atom ("example.com", "localhost") or a bracketed literal ("[192.0.2.1]").
    // Not accepted: display names ("Jo <jo@x.org>"), comments and white space outside quotes, the
    // obsolete forms, line breaks, and characters outside printable ASCII.
    static bool IsValidEmail(const std::optional<std::string>& emailaddress);

    // "0x" and 40 hexadecimal digits, matched without regard to case ("0X" and capitals pass).
    static bool IsValidERC20Wallet(const std::optional<std::string>& walletAddress);

    // Exactly 6 characters, all decimal digits 0-9.
    static bool IsValidVerificationCode(const std::optional<std::string>& code);

    // 6 to 12 characters, each a letter a-z or A-Z, a digit, '_', '.' or '-'.
    static bool IsValidUsername(const std::optional<std::string>& username);
};

} // namespace skewer
