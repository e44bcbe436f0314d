#pragma once
#include <optional>
#include <string>

#include "engine/Object.hpp"
#include "protocol/WithdrawRecords.hpp"

namespace skewer {

class HapticAndSoundController;
class Text;

// One row of the withdraw history: date, payout with its unit, the way's mark, the outcome, and a
// button that copies the transaction identifier.
class WithdrawHistoryItemUIController : public Component {
public:
    Ref<Text> amountText;
    Ref<Text> date;
    Ref<Object> statusCompleted;
    Ref<Object> statusFailed;
    Ref<Object> typeCoinbase;
    Ref<Object> typeBlockchain;
    Ref<Object> typePaypal;
    Ref<Object> copyTransactionButton;  // shown when the cash-out has a transaction identifier
    std::optional<WithdrawData> withdrawData;
    // The scene's sound-and-haptics component, looked up when the row is filled; may be absent.
    Ref<HapticAndSoundController> effectsController;

    void SetForWithdraw(const WithdrawData& data);
    void CopyTransactionId();

    // The payout text of a finished withdrawal: "0.00012346 BTC", "1,234.50 USD".
    static std::string PayoutText(const WithdrawData& data);
};

} // namespace skewer
