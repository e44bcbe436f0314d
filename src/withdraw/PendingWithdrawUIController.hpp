#pragma once
#include <optional>
#include <string>

#include "engine/Object.hpp"
#include "protocol/WithdrawRecords.hpp"

namespace skewer {

class Text;

// The panel of the pending withdraw request: its way, amount and date, and copy buttons for the
// destination and the transaction identifier.
class PendingWithdrawUIController : public Component {
public:
    Ref<Object> gradientBlockchain;
    Ref<Object> gradientPayPal;
    Ref<Object> gradientCoinbase;
    Ref<Object> transactionButton;
    Ref<Text> typeText;
    Ref<Text> amountText;
    Ref<Text> dateText;
    Ref<Text> copyReceiverText;
    Ref<Text> copyTransactionText;
    std::optional<WithdrawPendingDTO> currentWithdraw;

    void SetPendingWithdrawUIData(const std::optional<WithdrawPendingDTO>& pendingWithdraw);
    void setTypeData(const std::string& withdrawType);
    void setDate(const std::string& withdrawDate);
    void setEmpty();
    void CopyReceiver();
    void CopyTransaction();
};

} // namespace skewer
