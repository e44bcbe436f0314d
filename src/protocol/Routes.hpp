#pragma once
#include <span>
#include <string>
#include <string_view>

namespace skewer {

// The one table of the game server's API: every endpoint's method, path, the records it reads and
// answers with, and the record its failures are written as. The client's services take their
// paths from here and the server builds its routing from it, so a path exists once.
enum class RouteMethod { Get, Post, Any };

// The record a failure of an endpoint is written as: its reply record with `Succeeded` false and
// the code in `ErrorMessage` (the withdraw queries' records carry no code), or, for endpoints whose
// reply has no failure form, a bare {"Succeeded": false, "ErrorMessage": code}.
enum class FailureRecord {
    Authentication,
    User,
    RequestWithdraw,
    WithdrawPrice,
    PendingWithdraw,
    WithdrawHistory,
    Plain,
};

struct Route {
    RouteMethod method;
    std::string_view path;     // from the server's root: "/api/user/RegisterPoints"
    std::string_view request;  // the body's record, "query" for a query string only, "text" for a bare text body
    std::string_view reply;
    FailureRecord failure;

    // The path relative to the server's base URL, as the client's transport takes it.
    std::string Endpoint() const { return std::string(path.substr(1)); }
    bool Accepts(std::string_view httpMethod) const {
        return method == RouteMethod::Any || (method == RouteMethod::Get) == (httpMethod == "GET");
    }
};

namespace routes {
inline constexpr Route ServerStatus{RouteMethod::Get, "/api/ServerStatus/status", "query", "AuthenticationResponse",
                                    FailureRecord::Authentication};
inline constexpr Route AllGames{RouteMethod::Get, "/api/serverstatus/allgames", "query", "MoreGamesResponse",
                                FailureRecord::Plain};
inline constexpr Route CreateAccountWithEmail{RouteMethod::Post, "/api/auth/createAccountWithEmail", "EmailLoginData",
                                              "AuthenticationResponse", FailureRecord::Authentication};
inline constexpr Route LoginEmail{RouteMethod::Post, "/api/auth/loginEmail", "EmailLoginData", "AuthenticationResponse",
                                  FailureRecord::Authentication};
inline constexpr Route Login{RouteMethod::Get, "/api/auth/login", "query", "AuthenticationResponse",
                             FailureRecord::Authentication};
inline constexpr Route LinkProvider{RouteMethod::Get, "/api/auth/linkProvider", "query", "AuthenticationResponse",
                                    FailureRecord::Authentication};
inline constexpr Route RequestPasswordReset{RouteMethod::Post, "/api/auth/requestPasswordReset", "EmailData",
                                            "AuthenticationResponse", FailureRecord::Authentication};
inline constexpr Route RequestEmailVerification{RouteMethod::Post, "/api/auth/requestEmailVerification", "EmailData",
                                                "AuthenticationResponse", FailureRecord::Authentication};
inline constexpr Route VerifyAccount{RouteMethod::Post, "/api/auth/verifyAccount", "VerifyEmailAccountData",
                                     "AuthenticationResponse", FailureRecord::Authentication};
inline constexpr Route SignOut{RouteMethod::Any, "/api/auth/signout", "query", "AuthenticationResponse",
                               FailureRecord::Authentication};
inline constexpr Route SetUsername{RouteMethod::Post, "/api/user/setUsername", "text", "UserResponse", FailureRecord::User};
inline constexpr Route SetReferral{RouteMethod::Post, "/api/user/setReferral", "text", "UserResponse", FailureRecord::User};
inline constexpr Route RegisterPoints{RouteMethod::Post, "/api/user/RegisterPoints", "PointsSyncDTO", "UserResponse",
                                      FailureRecord::User};
inline constexpr Route SyncOfflinePoints{RouteMethod::Post, "/api/user/SyncOfflinePoints", "PointsSyncDTO", "UserResponse",
                                         FailureRecord::User};
inline constexpr Route RequestWithdraw{RouteMethod::Post, "/api/withdraw/requestWithdraw", "RequestWithdrawData",
                                       "RequestWithdrawResponse", FailureRecord::RequestWithdraw};
inline constexpr Route WithdrawPriceQuotes{RouteMethod::Get, "/api/withdraw/getWithdrawPriceQuotes", "query",
                                           "WithdrawPriceResponse", FailureRecord::WithdrawPrice};
inline constexpr Route UserPendingWithdraw{RouteMethod::Get, "/api/withdraw/getUserPendingWithdraw", "query",
                                           "PendingWithdrawResponse", FailureRecord::PendingWithdraw};
inline constexpr Route WithdrawHistory{RouteMethod::Get, "/api/withdraw/getWithdrawHistory", "query",
                                       "WithdrawHistoryResponse", FailureRecord::WithdrawHistory};
inline constexpr Route WithdrawHistoryCount{RouteMethod::Get, "/api/withdraw/getWithdrawHistoryCount", "query",
                                            "WithdrawHistoryResponse", FailureRecord::WithdrawHistory};

inline constexpr Route ALL[] = {
    ServerStatus, AllGames, CreateAccountWithEmail, LoginEmail, Login, LinkProvider, RequestPasswordReset,
    RequestEmailVerification, VerifyAccount, SignOut, SetUsername, SetReferral, RegisterPoints, SyncOfflinePoints,
    RequestWithdraw, WithdrawPriceQuotes, UserPendingWithdraw, WithdrawHistory, WithdrawHistoryCount,
};

// Everything under this prefix is the enveloped API.
inline constexpr std::string_view API_PREFIX = "/api/";
// The password reset page (HTML, not enveloped) that reset mails link to.
inline constexpr std::string_view RESET_PAGE = "/reset";
} // namespace routes

// The route of `path`, or nullptr.
const Route* FindRoute(std::string_view path);

// The failure record of `code` for a call to `path`, for a call the endpoint refused and for
// bodies that never reached one. A path that is no route answers in the record its folder's
// routes share ("/api/user/..." as a UserResponse), or plain when they differ.
std::string FailureReply(std::string_view path, const std::string& code);
std::string FailureReply(FailureRecord record, const std::string& code);

} // namespace skewer
