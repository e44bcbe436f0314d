/*
 * Keeps the latest price quotes in one shared slot and judges their age. Each reply becomes a new
 * object, so a holder of the previous pointer keeps a consistent set.
 */
#include "withdraw/WithdrawPriceQuotesCache.hpp"

#include "types/Statics.hpp"
#include "types/WallClock.hpp"

namespace skewer {

std::shared_ptr<const WithdrawPriceQuotesCache>& WithdrawPriceQuotesCache::instance() {
    static std::shared_ptr<const WithdrawPriceQuotesCache>* slot = [] {
        static std::shared_ptr<const WithdrawPriceQuotesCache> s;
        Statics::Register([] { s.reset(); });
        return &s;
    }();
    return *slot;
}

WithdrawPriceQuotesCache::WithdrawPriceQuotesCache(const WithdrawPriceResponse& reply) {
    // Leaving here keeps HasData false and the minimum 0.
    if (!reply.Succeeded) return;
    CreditsToBTC = reply.CreditsToBTC;
    CreditsToETH = reply.CreditsToETH;
    CreditsToUSDT = reply.CreditsToUSDT;
    CreditsToUSDPaypal = reply.CreditsToUSDPaypal;
    isBlockchainAvailable = reply.isBlockchainAvailable;
    isPaypalAvailable = reply.isPaypalAvailable;
    isCoinbaseAvailable = reply.isCoinbaseAvailable;
    MinWithdrawPoints = reply.MinWithdrawPoints;
    cacheTimestamp = WallClock::UtcNow();
    HasData = true;
}

bool WithdrawPriceQuotesCache::IsExpired() const {
    // Quotes stamped 10:00:00 still count at exactly 10:05:00 and expire just after it.
    return !HasData || WallClock::UtcNow() > cacheTimestamp + TimeSpan::FromMinutes(CACHE_MINUTES);
}

} // namespace skewer
