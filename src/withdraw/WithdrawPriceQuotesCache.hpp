#pragma once
#include <memory>

#include "types/DateTime.hpp"
#include "types/Decimal.hpp"
#include "protocol/WithdrawRecords.hpp"

namespace skewer {

// The last price quotes, for five minutes. A failed fetch is kept too, without data, so that it
// counts as expired at once.
class WithdrawPriceQuotesCache {
public:
    static constexpr int CACHE_MINUTES = 5;

    // The process-wide quotes: absent until the first fetch, replaced whole by each; cleared at
    // sign-out and with the app.
    static std::shared_ptr<const WithdrawPriceQuotesCache>& instance();

    Decimal CreditsToBTC;
    Decimal CreditsToETH;
    Decimal CreditsToUSDT;
    Decimal CreditsToUSDPaypal;
    bool isBlockchainAvailable = false;
    bool isPaypalAvailable = false;
    bool isCoinbaseAvailable = false;
    int MinWithdrawPoints = 0;  // the server's; 0 when it sent none
    DateTime cacheTimestamp;  // UTC
    bool HasData = false;

    WithdrawPriceQuotesCache() = default;
    explicit WithdrawPriceQuotesCache(const WithdrawPriceResponse& reply);

    // Later than five minutes after the quotes came, or without data.
    bool IsExpired() const;
};

} // namespace skewer
