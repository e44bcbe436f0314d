/*
 * Sends withdraw requests and queries to the server and hands the caller a typed response even
 * when the reply is unusable. Queries go straight to Get; RequestWithdraw posts only once SaveGate
 * runs its action. Text that is absent, empty, unreadable or equal to NETWORK_ERROR turns into an
 * ErrorResponse. The reply handlers capture the caller's callback but not the service.
 */
#include "withdraw/WithdrawHTTPService.hpp"

#include <utility>

#include "storage/SaveGate.hpp"

namespace skewer {

namespace {
const std::string UNKNOWN_ERROR = "UNKNOWN_ERROR";

// Common route of the queries whose caller needs only a response: every failure becomes
// R::ErrorResponse(), with no reason passed along. The callback may be empty; the reply is then
// dropped.
template <class R> void Query(WithdrawHTTPService& service, const std::string& endpoint,
                              std::function<void(R)> callback) {
    service.Get(
        endpoint,
        [callback = std::move(callback)](std::optional<std::string> text) {
            std::optional<R> reply = WithdrawHTTPService::ReadQueryReply<R>(text);
            if (callback) callback(reply ? std::move(*reply) : R::ErrorResponse());
        },
        true);
}
} // namespace

template <class R> std::optional<R> WithdrawHTTPService::ReadQueryReply(const std::optional<std::string>& text) {
    // NETWORK_ERROR arrives in place of the reply text, so it is sorted out before parsing.
    if (!text || text->empty() || *text == NETWORK_ERROR) return std::nullopt;
    return ParseJson<R>(*text);
}

// The template body is defined in this source file, so callers elsewhere link against these
// instantiations. A new reply type used from outside needs its own line.
template std::optional<WithdrawPriceResponse> WithdrawHTTPService::ReadQueryReply(const std::optional<std::string>&);
template std::optional<PendingWithdrawResponse> WithdrawHTTPService::ReadQueryReply(const std::optional<std::string>&);
template std::optional<WithdrawHistoryResponse> WithdrawHTTPService::ReadQueryReply(const std::optional<std::string>&);

RequestWithdrawResponse WithdrawHTTPService::ReadRequestReply(const std::optional<std::string>& text) {
    // A network error keeps its own code, while absent, empty or unreadable text ends as
    // UNKNOWN_ERROR.
    if (text && *text == NETWORK_ERROR) return RequestWithdrawResponse::ErrorResponse(NETWORK_ERROR);
    if (text && !text->empty())
        if (std::optional<RequestWithdrawResponse> reply = ParseJson<RequestWithdrawResponse>(*text))
            return std::move(*reply);
    return RequestWithdrawResponse::ErrorResponse(UNKNOWN_ERROR);
}

void WithdrawHTTPService::RequestWithdraw(Currency currency, const std::string& walletOrEmail,
                                          WithdrawType withdrawMethod,
                                          std::function<void(RequestWithdrawResponse)> resultHandler) {
    // Filled and turned into JSON text before the wait, so what is sent later is exactly what was
    // asked for at the call.
    RequestWithdrawData body;
    body.Currency = std::string(ToString(currency));
    body.WalletAddressOrEmail = walletOrEmail;
    body.WithdrawType = std::string(ToString(withdrawMethod));
    // A cash-out this device could not write down (its points cleared, the request shown) is not
    // asked for yet: it waits for saves to work. A service gone meanwhile sends nothing.
    SaveGate::WhenSaved([self = Ref<WithdrawHTTPService>(this), body = ToJson(body),
                         resultHandler = std::move(resultHandler)] {
        // The wait may outlast the service, so the action holds a Ref and looks it up only now.
        // When the service is gone, resultHandler is not called at all.
        WithdrawHTTPService* service = self.get();
        if (!service) return;
        service->Post(
            service->requestWithdrawEndpoint, body,
            [resultHandler](std::optional<std::string> text) {
                if (resultHandler) resultHandler(ReadRequestReply(text));
            },
            true, true);
    });
}

void WithdrawHTTPService::GetWithdrawPriceQuotes(std::function<void(WithdrawPriceResponse)> completionCallback) {
    Query(*this, getWithdrawPriceQuotesEndpoint, std::move(completionCallback));
}

void WithdrawHTTPService::GetUserPendingWithdraw(
    std::function<void(PendingWithdrawResponse, bool reached)> completionCallback) {
    // Does not use Query, because the caller has to tell a server's answer from a failure:
    // `reached` is false for a network error and equally for text that does not parse.
    Get(
        getUserPendingWithdrawEndpoint,
        [callback = std::move(completionCallback)](std::optional<std::string> text) {
            std::optional<PendingWithdrawResponse> reply = ReadQueryReply<PendingWithdrawResponse>(text);
            if (!callback) return;
            if (reply) callback(std::move(*reply), true);
            else callback(PendingWithdrawResponse::ErrorResponse(), false);
        },
        true);
}

void WithdrawHTTPService::getWithdrawHistory(std::function<void(WithdrawHistoryResponse)> completionCallback) {
    Query(*this, getWithdrawHistoryEndpoint, std::move(completionCallback));
}

void WithdrawHTTPService::getWithdrawHistoryPage(int page, int pageSize,
                                                 std::function<void(WithdrawHistoryResponse)> completionCallback) {
    // Page 2 of size 20 adds "?page=2&pageSize=20" to the endpoint; neither number is
    // range-checked here.
    Query(*this, getWithdrawHistoryEndpoint + "?page=" + std::to_string(page) + "&pageSize=" + std::to_string(pageSize),
          std::move(completionCallback));
}

// The count arrives in the same record type as the history itself, from an endpoint of its own.
void WithdrawHTTPService::getWithdrawHistoryCount(std::function<void(WithdrawHistoryResponse)> completionCallback) {
    Query(*this, getWithdrawHistoryCountEndpoint, std::move(completionCallback));
}

} // namespace skewer
