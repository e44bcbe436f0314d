#pragma once
#include <functional>
#include <optional>
#include <string>

#include "api_client/BaseHTTPService.hpp"
#include "protocol/Routes.hpp"
#include "protocol/WithdrawRecords.hpp"

namespace skewer {

// The withdraw endpoints, all acting on the account that the server recognises from the sign-in.
// No request names an amount: a withdrawal is always of the whole balance that the server holds.
// Every reply becomes its record; a transport failure becomes the record's failure value. Each
// callback runs exactly once, on the main thread, unless the service is destroyed first.
class WithdrawHTTPService : public BaseHTTPService {
public:
    std::string requestWithdrawEndpoint = routes::RequestWithdraw.Endpoint();
    std::string getWithdrawPriceQuotesEndpoint = routes::WithdrawPriceQuotes.Endpoint();
    std::string getUserPendingWithdrawEndpoint = routes::UserPendingWithdraw.Endpoint();
    std::string getWithdrawHistoryEndpoint = routes::WithdrawHistory.Endpoint();
    std::string getWithdrawHistoryCountEndpoint = routes::WithdrawHistoryCount.Endpoint();

    void RequestWithdraw(Currency currency, const std::string& walletOrEmail, WithdrawType withdrawMethod,
                         std::function<void(RequestWithdrawResponse)> resultHandler);
    void GetWithdrawPriceQuotes(std::function<void(WithdrawPriceResponse)> completionCallback);
    // `reached` is false when the server could not be reached or gave no usable reply: the reply
    // is then the failure value, which reads like "no pending request" and must not be taken as one.
    void GetUserPendingWithdraw(std::function<void(PendingWithdrawResponse, bool reached)> completionCallback);
    void getWithdrawHistory(std::function<void(WithdrawHistoryResponse)> completionCallback);
    // One page of the history, newest first: `page` from 0, `pageSize` rows at most.
    void getWithdrawHistoryPage(int page, int pageSize, std::function<void(WithdrawHistoryResponse)> completionCallback);
    void getWithdrawHistoryCount(std::function<void(WithdrawHistoryResponse)> completionCallback);

    // The reply records for a transport result.
    static RequestWithdrawResponse ReadRequestReply(const std::optional<std::string>& text);
    // The parsed reply, or std::nullopt for a transport failure or an unusable reply.
    template <class R> static std::optional<R> ReadQueryReply(const std::optional<std::string>& text);
};

} // namespace skewer
