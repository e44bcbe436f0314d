/*
 * Fills a panel from one pending withdraw record and copies that record's destination or
 * transaction identifier to the clipboard. SetPendingWithdrawUIData drives the display: it hides
 * the panel when there is no request, or else shows it, sets the texts and keeps the record for
 * the copy methods. The labels setTypeData chooses also name the copied item in the toast.
 */
#include "withdraw/PendingWithdrawUIController.hpp"

#include "engine/Device.hpp"
#include "game/Toast.hpp"
#include "engine/ui/Ui.hpp"
#include "types/Decimal.hpp"

namespace skewer {

namespace {
// A reference that yields no object is skipped, so the panel may lack some of its elements.
void Show(const Ref<Object>& o, bool shown) {
    if (Object* p = o.get()) p->SetActive(shown);
}
void SetText(const Ref<Text>& t, const std::string& text) {
    if (Text* p = t.get()) p->SetText(text);
}
// The toast names what went to the clipboard, as its button does: "Email copied".
std::string CopiedText(const Ref<Text>& what) {
    const std::string name = what ? what->text : std::string();
    return name.empty() ? "Copied" : name + " copied";
}
} // namespace

void PendingWithdrawUIController::SetPendingWithdrawUIData(const std::optional<WithdrawPendingDTO>& p) {
    // A record without a withdraw type counts as no request.
    if (!p || p->WithdrawType.value_or("").empty()) {
        setEmpty();
        return;
    }
    object().SetActive(true);
    setTypeData(*p->WithdrawType);
    setDate(p->Date.value_or(""));
    SetText(amountText, FormatCount(p->TotalCredits) + " points");
    currentWithdraw = p;
    // Without a transaction identifier there is nothing to copy, so its button is hidden.
    Show(transactionButton, !p->TransactionID.value_or("").empty());
}

void PendingWithdrawUIController::setTypeData(const std::string& withdrawType) {
    // All three go off first, since the panel may still show the gradient of an earlier record.
    Show(gradientBlockchain, false);
    Show(gradientPayPal, false);
    Show(gradientCoinbase, false);
    if (withdrawType == "Coinbase") {
        Show(gradientCoinbase, true);
        SetText(typeText, "Coinbase");
        SetText(copyReceiverText, "Email");
        SetText(copyTransactionText, "Transaction ID");
    } else if (withdrawType == "PayPal") {
        Show(gradientPayPal, true);
        SetText(typeText, "PayPal");
        SetText(copyReceiverText, "Email");
        SetText(copyTransactionText, "Transaction ID");
    } else {
        // Any type but the two exact, case-sensitive names above lands here.
        Show(gradientBlockchain, true);
        SetText(typeText, "Blockchain");
        SetText(copyReceiverText, "Wallet");
        SetText(copyTransactionText, "Transaction Hash");
    }
}

void PendingWithdrawUIController::setDate(const std::string& withdrawDate) { SetText(dateText, withdrawDate); }

void PendingWithdrawUIController::setEmpty() { object().SetActive(false); }

void PendingWithdrawUIController::CopyReceiver() {
    // No record has been shown yet, so neither the clipboard nor the toast is touched.
    if (!currentWithdraw) return;
    Device::SetClipboard(currentWithdraw->WalletAddressOrEmail.value_or(""));
    Toast::ShowMessage(CopiedText(copyReceiverText), 1.5f);
}

void PendingWithdrawUIController::CopyTransaction() {
    if (!currentWithdraw) return;
    Device::SetClipboard(currentWithdraw->TransactionID.value_or(""));
    Toast::ShowMessage(CopiedText(copyTransactionText), 1.5f);
}

} // namespace skewer
