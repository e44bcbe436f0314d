/*
 * Converts the withdraw records to and from JSON, and the currency and withdraw type to and from
 * their names. Each record has one field template, which to_json runs with a writer and from_json
 * with a reader, so a field added there is handled in both directions. The responses nest the
 * pending and history records. The ErrorResponse factories build the failed form of each response.
 */
#include "protocol/WithdrawRecords.hpp"

#include <utility>

namespace skewer {

namespace {
// Indexed by the enumerators' values, so the order must follow the enum: ETH is 2 and names[2] is
// "ETH". The same holds for the withdraw types below.
constexpr std::string_view CURRENCY_NAMES[] = {"USDT", "USD", "ETH", "BTC"};
constexpr std::string_view WITHDRAW_TYPE_NAMES[] = {"Blockchain", "Coinbase", "PayPal"};
} // namespace

// The index is not checked, so the value must be one of the declared enumerators; a number cast
// from outside has to be checked first.
std::string_view ToString(Currency currency) { return CURRENCY_NAMES[static_cast<int>(currency)]; }
std::string_view ToString(WithdrawType type) { return WITHDRAW_TYPE_NAMES[static_cast<int>(type)]; }

std::optional<Currency> ParseCurrency(std::string_view name) {
    // The bound is the length of the name table and has to grow with it. "BTC" matches at 3 and
    // gives Currency::BTC; "btc" matches nothing and gives std::nullopt.
    for (int i = 0; i < 4; ++i)
        if (CURRENCY_NAMES[i] == name) return static_cast<Currency>(i);
    return std::nullopt;
}

std::optional<WithdrawType> ParseWithdrawType(std::string_view name) {
    for (int i = 0; i < 3; ++i)
        if (WITHDRAW_TYPE_NAMES[i] == name) return static_cast<WithdrawType>(i);
    return std::nullopt;
}

// `Succeeded` stays false and `withdrawData` empty by their defaults; only the message is set.
RequestWithdrawResponse RequestWithdrawResponse::ErrorResponse(std::string error) {
    RequestWithdrawResponse r;
    r.ErrorMessage = std::move(error);
    return r;
}

// The member defaults already describe a failure: not succeeded and no way of payment available.
WithdrawPriceResponse WithdrawPriceResponse::ErrorResponse() { return {}; }

PendingWithdrawResponse PendingWithdrawResponse::ErrorResponse() { return {}; }

WithdrawHistoryResponse WithdrawHistoryResponse::ErrorResponse() {
    WithdrawHistoryResponse r;
    // A count that no real history can have, so a failure differs from an account with no
    // withdrawals, whose total is 0.
    r.TotalWithdraws = -1;
    return r;
}

// Each record's field list serves both directions, so that the key order and spelling live in
// one place.

template <class Io, class R> static bool RequestWithdrawDataFields(Io& io, R& v) {
    // The currency and the type are plain optional strings here, so reading the record does not
    // check that they are known names; ParseCurrency and ParseWithdrawType do that as a separate
    // step.
    io("Currency", v.Currency);
    io("WalletAddressOrEmail", v.WalletAddressOrEmail);
    io("WithdrawType", v.WithdrawType);
    return io.Ok();
}

// R is deduced as a const record here and as a mutable one in from_json, which lets one template
// serve both. The writer's Ok() result is dropped.
void to_json(Json& j, const RequestWithdrawData& v) {
    JsonObjectWriter out(j);
    RequestWithdrawDataFields(out, v);
}

// Every field is offered to the reader before Ok() is asked, so on false `v` may already be partly
// filled and should not be used.
bool from_json(const Json& j, RequestWithdrawData& v) {
    JsonObjectReader in(j);
    return RequestWithdrawDataFields(in, v);
}

template <class Io, class R> static bool WithdrawPendingDTOFields(Io& io, R& v) {
    // The strings name the keys on the wire: renaming a C++ member is harmless, but changing a
    // string breaks the exchange with a peer that still uses the old one.
    io("TotalCredits", v.TotalCredits);
    io("WithdrawType", v.WithdrawType);
    io("isFlagged", v.isFlagged);
    io("isSent", v.isSent);
    io("isVerified", v.isVerified);
    io("FlagMessage", v.FlagMessage);
    io("ErrorMessage", v.ErrorMessage);
    io("WalletAddressOrEmail", v.WalletAddressOrEmail);
    io("TransactionID", v.TransactionID);
    io("Date", v.Date);
    io("Type", v.Type);
    io("EstimatedCost", v.EstimatedCost);
    return io.Ok();
}

void to_json(Json& j, const WithdrawPendingDTO& v) {
    JsonObjectWriter out(j);
    WithdrawPendingDTOFields(out, v);
}

bool from_json(const Json& j, WithdrawPendingDTO& v) {
    JsonObjectReader in(j);
    return WithdrawPendingDTOFields(in, v);
}

template <class Io, class R> static bool WithdrawDataFields(Io& io, R& v) {
    // The finished record has its own keys: AmountCredits and Cost stand where the pending one has
    // TotalCredits and EstimatedCost, so the two lists cannot be swapped.
    io("AmountCredits", v.AmountCredits);
    io("WithdrawType", v.WithdrawType);
    // This spelling is the key that both sides exchange, so it has to stay the same on both.
    io("isSucceded", v.isSucceded);
    io("WalletAddressOrEmail", v.WalletAddressOrEmail);
    io("TransactionID", v.TransactionID);
    io("Date", v.Date);
    io("Type", v.Type);
    io("Cost", v.Cost);
    io("Payout", v.Payout);
    return io.Ok();
}

void to_json(Json& j, const WithdrawData& v) {
    JsonObjectWriter out(j);
    WithdrawDataFields(out, v);
}

bool from_json(const Json& j, WithdrawData& v) {
    JsonObjectReader in(j);
    return WithdrawDataFields(in, v);
}

template <class Io, class R> static bool RequestWithdrawResponseFields(Io& io, R& v) {
    io("Succeeded", v.Succeeded);
    io("ErrorMessage", v.ErrorMessage);
    // A nested record, with the keys listed in WithdrawPendingDTOFields; a change there alters
    // this response and PendingWithdrawResponse alike.
    io("withdrawData", v.withdrawData);
    return io.Ok();
}

void to_json(Json& j, const RequestWithdrawResponse& v) {
    JsonObjectWriter out(j);
    RequestWithdrawResponseFields(out, v);
}

bool from_json(const Json& j, RequestWithdrawResponse& v) {
    JsonObjectReader in(j);
    return RequestWithdrawResponseFields(in, v);
}

template <class Io, class R> static bool WithdrawPriceResponseFields(Io& io, R& v) {
    io("Succeeded", v.Succeeded);
    io("CreditsToETH", v.CreditsToETH);
    io("CreditsToUSDT", v.CreditsToUSDT);
    io("CreditsToBTC", v.CreditsToBTC);
    io("CreditsToUSDPaypal", v.CreditsToUSDPaypal);
    io("isBlockchainAvailable", v.isBlockchainAvailable);
    io("isPaypalAvailable", v.isPaypalAvailable);
    io("isCoinbaseAvailable", v.isCoinbaseAvailable);
    // Starts at 0 in a new record, the value that stands for no minimum sent.
    io("MinWithdrawPoints", v.MinWithdrawPoints);
    return io.Ok();
}

void to_json(Json& j, const WithdrawPriceResponse& v) {
    JsonObjectWriter out(j);
    WithdrawPriceResponseFields(out, v);
}

bool from_json(const Json& j, WithdrawPriceResponse& v) {
    JsonObjectReader in(j);
    return WithdrawPriceResponseFields(in, v);
}

template <class Io, class R> static bool PendingWithdrawResponseFields(Io& io, R& v) {
    io("Succeeded", v.Succeeded);
    io("pendingWithdraw", v.pendingWithdraw);
    return io.Ok();
}

void to_json(Json& j, const PendingWithdrawResponse& v) {
    JsonObjectWriter out(j);
    PendingWithdrawResponseFields(out, v);
}

bool from_json(const Json& j, PendingWithdrawResponse& v) {
    JsonObjectReader in(j);
    return PendingWithdrawResponseFields(in, v);
}

template <class Io, class R> static bool WithdrawHistoryResponseFields(Io& io, R& v) {
    io("Succeeded", v.Succeeded);
    io("Withdraws", v.Withdraws);
    // Carried as a number of its own, not computed from the length of `Withdraws`; -1 from
    // ErrorResponse passes through here unchanged.
    io("TotalWithdraws", v.TotalWithdraws);
    return io.Ok();
}

void to_json(Json& j, const WithdrawHistoryResponse& v) {
    JsonObjectWriter out(j);
    WithdrawHistoryResponseFields(out, v);
}

bool from_json(const Json& j, WithdrawHistoryResponse& v) {
    JsonObjectReader in(j);
    return WithdrawHistoryResponseFields(in, v);
}

} // namespace skewer
