/*
 * Looks up API paths in the route table and writes failure replies in the record that the caller
 * of a path expects.
 */
#include "protocol/Routes.hpp"

#include <optional>

#include "protocol/AccountRecords.hpp"
#include "protocol/WithdrawRecords.hpp"
#include "types/Json.hpp"

namespace skewer {

const Route* FindRoute(std::string_view path) {
    // Iterates by reference because the address is returned; it points into the constant table and
    // stays valid. The match is exact, including case.
    for (const Route& r : routes::ALL)
        if (r.path == path) return &r;
    return nullptr;
}

std::string FailureReply(FailureRecord record, const std::string& code) {
    switch (record) {
    case FailureRecord::Authentication: return ToJson(AuthenticationResponse::ErrorResponse(code));
    case FailureRecord::User: return ToJson(UserResponse::ErrorResponse(code));
    case FailureRecord::RequestWithdraw: return ToJson(RequestWithdrawResponse::ErrorResponse(code));
    case FailureRecord::WithdrawPrice: return ToJson(WithdrawPriceResponse::ErrorResponse());
    case FailureRecord::PendingWithdraw: return ToJson(PendingWithdrawResponse::ErrorResponse());
    case FailureRecord::WithdrawHistory: return ToJson(WithdrawHistoryResponse::ErrorResponse());
    // Leaves the switch for the bare object built below.
    case FailureRecord::Plain: break;
    }
    Json j = Json::object();
    j["Succeeded"] = false;
    j["ErrorMessage"] = code;
    return DumpJson(j);
}

std::string FailureReply(std::string_view path, const std::string& code) {
    if (const Route* route = FindRoute(path)) return FailureReply(route->failure, code);
    // "/api/user/x" gives "/api/user/", whose routes all fail as User. Without a slash, rfind's
    // npos plus 1 wraps to 0 and the folder is empty; the loop then skips every route and the
    // reply is plain.
    const std::string_view folder = path.substr(0, path.rfind('/') + 1);
    std::optional<FailureRecord> shared;
    for (const Route& r : routes::ALL) {
        // Only routes directly in the folder count, not those deeper down.
        if (!r.path.starts_with(folder) || r.path.find('/', folder.size()) != std::string_view::npos) continue;
        if (shared && *shared != r.failure) return FailureReply(FailureRecord::Plain, code);
        shared = r.failure;
    }
    return FailureReply(shared.value_or(FailureRecord::Plain), code);
}

} // namespace skewer
