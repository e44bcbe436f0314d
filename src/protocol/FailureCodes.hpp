/*
 * Holds the failure codes as constant texts that replies carry in `ErrorMessage`. A code gets
 * there as a plain string, through the ErrorResponse functions or FailureReply, and neither checks
 * that it is one of these. Being inline, the constants can be included in many source files
 * without clashing definitions. They are `const char*`, so == between two of them compares
 * addresses; compare through std::string or std::string_view to compare the text.
 */
#pragma once

namespace skewer::failure {

// The codes the game server answers in `ErrorMessage`. The client reads them to pick what to show,
// so both sides name them from here.
inline constexpr const char* ACCOUNT_EXISTS_WITH_PROVIDER = "ACCOUNT_EXISTS_WITH_PROVIDER";
inline constexpr const char* ALREADY_SYNCED = "ALREADY_SYNCED";
inline constexpr const char* CANNOT_REQUEST_RESET_YET = "CANNOT_REQUEST_RESET_YET";
inline constexpr const char* CANNOT_REQUEST_VERIFICATION_IN_NON_EMAIL_ACCOUNTS = "CANNOT_REQUEST_VERIFICATION_IN_NON_EMAIL_ACCOUNTS";
inline constexpr const char* CANNOT_REQUEST_VERIFICATION_YET = "CANNOT_REQUEST_VERIFICATION_YET";
inline constexpr const char* CANNOT_RESET_PASSWORD_IN_NON_EMAIL_ACCOUNTS = "CANNOT_RESET_PASSWORD_IN_NON_EMAIL_ACCOUNTS";
inline constexpr const char* FB_NO_EMAIL = "FB_NO_EMAIL";
inline constexpr const char* EMAIL_ALREADY_VERIFIED = "EMAIL_ALREADY_VERIFIED";
inline constexpr const char* GAME_DISABLED = "GAME_DISABLED";
inline constexpr const char* INCORRECT_ACCOUNT = "INCORRECT_ACCOUNT";
// INCORRECT_CODE and INVALID_CODE are separate codes despite the close wording, so code that
// handles one does not cover the other.
inline constexpr const char* INCORRECT_CODE = "INCORRECT_CODE";
inline constexpr const char* INVALID_CODE = "INVALID_CODE";
inline constexpr const char* INVALID_EMAIL = "INVALID_EMAIL";
inline constexpr const char* INVALID_PASSWORD = "INVALID_PASSWORD";
inline constexpr const char* INVALID_REFERRAL = "INVALID_REFERRAL";
// This text begins with the whole of INVALID_REFERRAL, so codes have to be matched in full; a
// prefix test for the shorter one would accept this one as well.
inline constexpr const char* INVALID_REFERRAL_REQUESTED = "INVALID_REFERRAL_REQUESTED";
inline constexpr const char* INVALID_REQUEST = "INVALID_REQUEST";
inline constexpr const char* INVALID_TOKEN = "INVALID_TOKEN";
inline constexpr const char* INVALID_USERNAME = "INVALID_USERNAME";
inline constexpr const char* LINK_PROVIDER_FAILED = "LINK_PROVIDER_FAILED";
inline constexpr const char* NON_LINKED_PROVIDER = "NON_LINKED_PROVIDER";
inline constexpr const char* NOT_NEW_ACCOUNT = "NOT_NEW_ACCOUNT";
inline constexpr const char* NO_ENERGY = "NO_ENERGY";
inline constexpr const char* PROVIDER_ALREADY_LINKED = "PROVIDER_ALREADY_LINKED";
inline constexpr const char* PROVIDER_USED_FOR_SIGNUP = "PROVIDER_USED_FOR_SIGNUP";
inline constexpr const char* REFERRAL_ALREADY_SET = "REFERRAL_ALREADY_SET";
inline constexpr const char* SELF_REFERRAL_ERROR = "SELF_REFERRAL_ERROR";
inline constexpr const char* TOO_MANY_ATTEMPTS = "TOO_MANY_ATTEMPTS";
inline constexpr const char* UNKNOWN_GAME = "UNKNOWN_GAME";
inline constexpr const char* USERNAME_ALREADY_SET = "USERNAME_ALREADY_SET";
inline constexpr const char* USERNAME_TAKEN = "USERNAME_TAKEN";
inline constexpr const char* USER_ALREADY_REGISTERED = "USER_ALREADY_REGISTERED";
inline constexpr const char* USER_BANNED = "USER_BANNED";
inline constexpr const char* USER_DOES_NOT_EXIST = "USER_DOES_NOT_EXIST";
inline constexpr const char* USER_NOT_SIGNED_IN = "USER_NOT_SIGNED_IN";
// The five WITHDRAW codes have dots in their text where the constant's name has underscores, since
// a C++ name cannot contain a dot. For the other codes, name and text are the same. Text must
// therefore not be derived from the name, and a search through replies or logs needs the dotted
// form.
inline constexpr const char* WITHDRAW_ACCOUNT_NOTVERIFIED = "WITHDRAW.ACCOUNT.NOTVERIFIED";
inline constexpr const char* WITHDRAW_ERROR_ALREADYTOTHATWALLET = "WITHDRAW.ERROR.ALREADYTOTHATWALLET";
inline constexpr const char* WITHDRAW_ERROR_INVALIDDESTINATION = "WITHDRAW.ERROR.INVALIDDESTINATION";
inline constexpr const char* WITHDRAW_ERROR_NOFUNDS = "WITHDRAW.ERROR.NOFUNDS";
inline constexpr const char* WITHDRAW_ERROR_UNAVAILABLE = "WITHDRAW.ERROR.UNAVAILABLE";
inline constexpr const char* WRONG_PASSWORD = "WRONG_PASSWORD";
inline constexpr const char* WRONG_PROVIDER = "WRONG_PROVIDER";
inline constexpr const char* NOT_FOUND = "NOT_FOUND";
inline constexpr const char* REQUEST_TOO_LARGE = "REQUEST_TOO_LARGE";
inline constexpr const char* BAD_REQUEST = "BAD_REQUEST";
inline constexpr const char* SERVER_ERROR = "SERVER_ERROR";

} // namespace skewer::failure
