#include <map>
#include <stdexcept>

#include "protocol/FailureCodes.hpp"
#include "protocol/GameRules.hpp"
#include "protocol/StringUtils.hpp"
#include "protocol/WithdrawRecords.hpp"
#include "server/handlers/Handlers.hpp"
#include "server/storage/AccountStore.hpp"
#include "server/storage/ServerStore.hpp"
#include "server/storage/WithdrawStore.hpp"

namespace skewer::backend {

namespace {

using WithdrawConfig = std::map<std::string, std::string>;

// Withdrawal rates and rules, kept as decimal text in server_config.
const std::pair<const char*, std::string> WITHDRAW_DEFAULTS[] = {
    {"Withdraw.PointsPerUSD", "1000000"},
    {"Withdraw.USDPerETH", "3000"},
    {"Withdraw.USDPerBTC", "60000"},
    {"Withdraw.USDPerUSDT", "1"},
    {"Withdraw.MinPoints", std::to_string(GameRules::MIN_WITHDRAW_POINTS)},
    {"Withdraw.BlockchainAvailable", "true"},
    {"Withdraw.PaypalAvailable", "true"},
    {"Withdraw.CoinbaseAvailable", "true"},
};

WithdrawConfig ReadConfig(SqlConnection& c) { return ServerStore::ConfigStartingWith(c, "Withdraw."); }

Decimal ConfigDecimal(const WithdrawConfig& config, const std::string& name) {
    auto it = config.find(name);
    std::optional<Decimal> v = it == config.end() ? std::nullopt : Decimal::Parse(it->second);
    if (!v || !(*v > Decimal(0))) throw std::runtime_error("the withdrawal setting " + name + " is not a positive number");
    return *v;
}

bool ConfigFlag(const WithdrawConfig& config, const std::string& name) {
    auto it = config.find(name);
    return it != config.end() && it->second == "true";
}

Decimal TruncateTo(const Decimal& v, int places) {
    Decimal scale = 1;
    for (int i = 0; i < places; ++i) scale *= 10;
    return (v * scale).Truncate() / scale;
}

// What `points` pay in `currency`, rounded down to the currency's smallest unit.
Decimal Payout(const WithdrawConfig& config, std::int64_t points, Currency currency) {
    const Decimal usd = Decimal(points) / ConfigDecimal(config, "Withdraw.PointsPerUSD");
    switch (currency) {
    case Currency::ETH: return TruncateTo(usd / ConfigDecimal(config, "Withdraw.USDPerETH"), 8);
    case Currency::BTC: return TruncateTo(usd / ConfigDecimal(config, "Withdraw.USDPerBTC"), 8);
    case Currency::USDT: return TruncateTo(usd / ConfigDecimal(config, "Withdraw.USDPerUSDT"), 6);
    case Currency::USD: return TruncateTo(usd, 2);
    }
    return Decimal();
}

WithdrawPendingDTO PendingOf(const WithdrawStore::Withdrawal& w) {
    WithdrawPendingDTO p;
    p.TotalCredits = ClampInt(w.points);
    p.Type = w.currency;
    p.WithdrawType = w.withdrawType;
    p.WalletAddressOrEmail = w.destination;
    p.EstimatedCost = Decimal::Parse(w.estimated).value_or(Decimal());
    p.TransactionID = w.transactionId;
    p.Date = FormatDate(w.createdMs);
    p.isVerified = true;
    p.FlagMessage = "";
    p.ErrorMessage = "";
    return p;
}

bool Pairs(WithdrawType type, Currency currency) {
    return (type == WithdrawType::Blockchain && (currency == Currency::ETH || currency == Currency::USDT)) ||
           (type == WithdrawType::Coinbase && currency == Currency::BTC) ||
           (type == WithdrawType::PayPal && currency == Currency::USD);
}

const char* AvailabilityFlag(WithdrawType type) {
    switch (type) {
    case WithdrawType::Blockchain: return "Withdraw.BlockchainAvailable";
    case WithdrawType::Coinbase: return "Withdraw.CoinbaseAvailable";
    case WithdrawType::PayPal: break;
    }
    return "Withdraw.PaypalAvailable";
}

} // namespace

void SeedWithdrawSettings(SqlConnection& c) {
    for (const auto& [name, value] : WITHDRAW_DEFAULTS) ServerStore::AddConfigIfMissing(c, name, value);
}

ServiceReply WithdrawPriceQuotes(HandlerContext& h, const ServiceCall& call) {
    return h.db.WithConnection([&](SqlConnection& c) {
        const Account a = h.SessionAccount(c, call, false);
        const WithdrawConfig config = ReadConfig(c);
        WithdrawPriceResponse r;
        r.Succeeded = true;
        r.CreditsToETH = Payout(config, a.points, Currency::ETH);
        r.CreditsToUSDT = Payout(config, a.points, Currency::USDT);
        r.CreditsToBTC = Payout(config, a.points, Currency::BTC);
        r.CreditsToUSDPaypal = Payout(config, a.points, Currency::USD);
        r.isBlockchainAvailable = ConfigFlag(config, "Withdraw.BlockchainAvailable");
        r.isPaypalAvailable = ConfigFlag(config, "Withdraw.PaypalAvailable");
        r.isCoinbaseAvailable = ConfigFlag(config, "Withdraw.CoinbaseAvailable");
        // The page shows the minimum the request is checked against.
        r.MinWithdrawPoints = ClampInt(ConfigDecimal(config, "Withdraw.MinPoints").ToInt64().value_or(0));
        return ServiceReply{ToJson(r)};
    });
}

// Always the whole balance: the request names no amount.
ServiceReply RequestWithdraw(HandlerContext& h, const ServiceCall& call) {
    std::optional<RequestWithdrawData> data = ParseJson<RequestWithdrawData>(call.body);
    if (!data) throw Refusal{failure::INVALID_REQUEST};
    const std::optional<Currency> currency = ParseCurrency(data->Currency.value_or(""));
    const std::optional<WithdrawType> type = ParseWithdrawType(data->WithdrawType.value_or(""));
    if (!currency || !type || !Pairs(*type, *currency)) throw Refusal{failure::INVALID_REQUEST};
    const std::string destination = data->WalletAddressOrEmail.value_or("");
    const bool destinationOk = *type == WithdrawType::Blockchain ? StringUtils::IsValidERC20Wallet(destination)
                                                                  : StringUtils::IsValidEmail(destination);
    if (!destinationOk) throw Refusal{failure::WITHDRAW_ERROR_INVALIDDESTINATION};
    try {
        return h.db.Transaction([&](SqlConnection& c) {
            const Account a = h.SessionAccount(c, call);
            const WithdrawConfig config = ReadConfig(c);
            if (!ConfigFlag(config, AvailabilityFlag(*type))) throw Refusal{failure::WITHDRAW_ERROR_UNAVAILABLE};
            const bool linked = (a.googleId && !a.googleId->empty()) || (a.facebookId && !a.facebookId->empty());
            if (!a.emailConfirmed && !(a.provider == "email" && linked)) throw Refusal{failure::WITHDRAW_ACCOUNT_NOTVERIFIED};
            if (WithdrawStore::PendingOfAccountOrDestination(c, a.id, destination))
                throw Refusal{failure::WITHDRAW_ERROR_ALREADYTOTHATWALLET};
            const std::int64_t minimum = ConfigDecimal(config, "Withdraw.MinPoints").ToInt64().value_or(0);
            if (a.points <= 0 || a.points < minimum) throw Refusal{failure::WITHDRAW_ERROR_NOFUNDS};
            const Decimal payout = Payout(config, a.points, *currency);
            WithdrawStore::AddPending(c, a.id, a.points, std::string(ToString(*currency)), std::string(ToString(*type)),
                                      destination, payout.ToString(), h.Now());
            AccountStore::SpendAllPoints(c, a.id);
            RequestWithdrawResponse r;
            r.Succeeded = true;
            r.ErrorMessage = "";
            r.withdrawData = PendingOf(*WithdrawStore::Pending(c, a.id));
            return ServiceReply{ToJson(r)};
        });
    } catch (const SqlError& e) {
        if (e.kind() == SqlError::Kind::UniqueViolation) throw Refusal{failure::WITHDRAW_ERROR_ALREADYTOTHATWALLET};
        throw;
    }
}

ServiceReply UserPendingWithdraw(HandlerContext& h, const ServiceCall& call) {
    return h.db.WithConnection([&](SqlConnection& c) {
        const Account a = h.SessionAccount(c, call, false);
        PendingWithdrawResponse r;
        if (const std::optional<WithdrawStore::Withdrawal> w = WithdrawStore::Pending(c, a.id)) {
            r.Succeeded = true;
            r.pendingWithdraw = PendingOf(*w);
        }
        return ServiceReply{ToJson(r)};
    });
}

ServiceReply WithdrawHistoryCount(HandlerContext& h, const ServiceCall& call) {
    return h.db.WithConnection([&](SqlConnection& c) {
        const Account a = h.SessionAccount(c, call, false);
        WithdrawHistoryResponse r;
        r.Succeeded = true;
        r.TotalWithdraws = ClampInt(WithdrawStore::ClosedCount(c, a.id));
        return ServiceReply{ToJson(r)};
    });
}

// Newest first; `page` (from 0) and `pageSize` (1 to 100, default 100) page through it.
ServiceReply WithdrawHistory(HandlerContext& h, const ServiceCall& call) {
    return h.db.WithConnection([&](SqlConnection& c) {
        const Account a = h.SessionAccount(c, call, false);
        WithdrawHistoryResponse r;
        r.Succeeded = true;
        r.TotalWithdraws = ClampInt(WithdrawStore::ClosedCount(c, a.id));
        std::int64_t page = 0, size = 100;
        if (!ParseInt(call.Param("page"), page) || page < 0) page = 0;
        if (!ParseInt(call.Param("pageSize"), size) || size < 1 || size > 100) size = 100;
        std::vector<WithdrawData> list;
        // A page past the end is an empty page (and page * size never leaves the range).
        const std::int64_t total = WithdrawStore::ClosedCount(c, a.id);
        const bool past = page > total / size;
        for (const WithdrawStore::Withdrawal& w :
             past ? std::vector<WithdrawStore::Withdrawal>{} : WithdrawStore::Closed(c, a.id, size, page * size)) {
            WithdrawData d;
            d.AmountCredits = ClampInt(w.points);
            d.WithdrawType = w.withdrawType;
            d.isSucceded = w.status == "completed";
            d.WalletAddressOrEmail = w.destination;
            d.TransactionID = w.transactionId;
            d.Date = FormatDate(w.createdMs);
            d.Type = w.currency;
            d.Payout = Decimal::Parse(w.payout.value_or(w.estimated)).value_or(Decimal());
            list.push_back(std::move(d));
        }
        r.Withdraws = std::move(list);
        return ServiceReply{ToJson(r)};
    });
}

} // namespace skewer::backend
