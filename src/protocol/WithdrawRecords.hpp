#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/DateTime.hpp"
#include "types/Decimal.hpp"
#include "types/Json.hpp"

namespace skewer {

// The records of the withdraw endpoints, shared by the client and the game server. The currency
// and the way travel as the names of their members ("ETH", "Coinbase"), not as numbers.
enum class Currency { USDT = 0, USD = 1, ETH = 2, BTC = 3 };
enum class WithdrawType { Blockchain = 0, Coinbase = 1, PayPal = 2 };

std::string_view ToString(Currency currency);
std::string_view ToString(WithdrawType type);
// Exact member names only.
std::optional<Currency> ParseCurrency(std::string_view name);
std::optional<WithdrawType> ParseWithdrawType(std::string_view name);

// The body of a withdraw request.
struct RequestWithdrawData {
    std::optional<std::string> Currency;
    std::optional<std::string> WalletAddressOrEmail;
    std::optional<std::string> WithdrawType;
};

// A request that the server has accepted and not yet finished.
struct WithdrawPendingDTO {
    int TotalCredits = 0;
    std::optional<std::string> WithdrawType;
    bool isFlagged = false;
    bool isSent = false;
    bool isVerified = false;
    std::optional<std::string> FlagMessage;
    std::optional<std::string> ErrorMessage;
    std::optional<std::string> WalletAddressOrEmail;
    std::optional<std::string> TransactionID;
    std::optional<std::string> Date;
    std::optional<std::string> Type;
    Decimal EstimatedCost;
};

// One finished withdrawal of the history.
struct WithdrawData {
    int AmountCredits = 0;
    std::optional<std::string> WithdrawType;
    bool isSucceded = false;
    std::optional<std::string> WalletAddressOrEmail;
    std::optional<std::string> TransactionID;
    std::optional<std::string> Date;
    std::optional<std::string> Type;
    double Cost = 0;
    Decimal Payout;
};

struct RequestWithdrawResponse {
    bool Succeeded = false;
    std::optional<std::string> ErrorMessage;
    std::optional<WithdrawPendingDTO> withdrawData;

    static RequestWithdrawResponse ErrorResponse(std::string error);
};

struct WithdrawPriceResponse {
    bool Succeeded = false;
    Decimal CreditsToETH;
    Decimal CreditsToUSDT;
    Decimal CreditsToBTC;
    Decimal CreditsToUSDPaypal;
    bool isBlockchainAvailable = false;
    bool isPaypalAvailable = false;
    bool isCoinbaseAvailable = false;
    // The fewest points a cash-out may be of (the server's setting); 0 when the server sends none.
    int MinWithdrawPoints = 0;

    static WithdrawPriceResponse ErrorResponse();
};

// `Succeeded` is true exactly when the account has a pending request.
struct PendingWithdrawResponse {
    bool Succeeded = false;
    std::optional<WithdrawPendingDTO> pendingWithdraw;

    static PendingWithdrawResponse ErrorResponse();
};

struct WithdrawHistoryResponse {
    bool Succeeded = false;
    std::optional<std::vector<WithdrawData>> Withdraws;
    int TotalWithdraws = 0;

    // Not succeeded, no list, TotalWithdraws -1.
    static WithdrawHistoryResponse ErrorResponse();
};

void to_json(Json& j, const RequestWithdrawData& v);
bool from_json(const Json& j, RequestWithdrawData& v);
void to_json(Json& j, const WithdrawPendingDTO& v);
bool from_json(const Json& j, WithdrawPendingDTO& v);
void to_json(Json& j, const WithdrawData& v);
bool from_json(const Json& j, WithdrawData& v);
void to_json(Json& j, const RequestWithdrawResponse& v);
bool from_json(const Json& j, RequestWithdrawResponse& v);
void to_json(Json& j, const WithdrawPriceResponse& v);
bool from_json(const Json& j, WithdrawPriceResponse& v);
void to_json(Json& j, const PendingWithdrawResponse& v);
bool from_json(const Json& j, PendingWithdrawResponse& v);
void to_json(Json& j, const WithdrawHistoryResponse& v);
bool from_json(const Json& j, WithdrawHistoryResponse& v);

} // namespace skewer
