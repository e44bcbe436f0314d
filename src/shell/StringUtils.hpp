#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace skewer {

// Validators of what the player types. An absent text (null) fails every check.
class StringUtils {
public:
    // Not empty and at least 10 characters (code points of the UTF-8 text).
    static bool isValidPassword(std::string_view password);
    static bool isValidPassword(const std::optional<std::string>& password);

    // True exactly when the whole text is one mail address (addr-spec), see StringUtils.cpp.
    static bool IsValidEmail(std::string_view emailaddress);
    static bool IsValidEmail(const std::optional<std::string>& emailaddress);

    // "0x" and 40 hexadecimal digits, matched without regard to case ("0X" and capitals pass).
    static bool IsValidERC20Wallet(std::string_view walletAddress);
    static bool IsValidERC20Wallet(const std::optional<std::string>& walletAddress);

    // Exactly 6 characters, all decimal digits 0-9.
    static bool IsValidVerificationCode(std::string_view code);
    static bool IsValidVerificationCode(const std::optional<std::string>& code);

    // 6 to 12 characters, each a letter a-z or A-Z, a digit, '_', '.' or '-'.
    static bool IsValidUsername(std::string_view username);
    static bool IsValidUsername(const std::optional<std::string>& username);
};

} // namespace skewer
