/*
 * Fills one history row from a withdrawal record and serves its copy button. SetForWithdraw keeps
 * its own copy of the record, and CopyTransactionId later reads the identifier from that copy, so
 * the row must be filled before a tap has any effect.
 */
#include "withdraw/WithdrawHistoryItemUIController.hpp"

#include "game/SettingUI.hpp"
#include "game/Toast.hpp"
#include "engine/App.hpp"
#include "engine/Device.hpp"
#include "engine/ui/Ui.hpp"
#include "withdraw/Payouts.hpp"

namespace skewer {

namespace {
void Show(const Ref<Object>& o, bool shown) {
    if (Object* p = o.get()) p->SetActive(shown);
}
} // namespace

// The way is tested before the coin: a Coinbase record reads as BTC whatever its Type says. Of the
// rest, only "ETH" gets the ETH form, so a record with no Type reads as USDT.
std::string WithdrawHistoryItemUIController::PayoutText(const WithdrawData& data) {
    const std::string way = data.WithdrawType.value_or("");
    if (way == "Coinbase") return FormatPayout(data.Payout, 8, true) + " BTC";
    if (way == "PayPal") return FormatPayout(data.Payout, 2, false) + " USD";
    if (data.Type.value_or("") == "ETH") return FormatPayout(data.Payout, 6, true) + " ETH";
    return FormatPayout(data.Payout, 2, false) + " USDT";
}

void WithdrawHistoryItemUIController::SetForWithdraw(const WithdrawData& data) {
    withdrawData = data;
    if (Text* t = date.get()) t->SetText(data.Date.value_or(""));
    Show(typeCoinbase, false);
    Show(typeBlockchain, false);
    Show(typePaypal, false);
    const std::string way = data.WithdrawType.value_or("");
    // A missing or unknown way gets the blockchain mark, matching the fallback in PayoutText.
    Show(way == "Coinbase" ? typeCoinbase : way == "PayPal" ? typePaypal : typeBlockchain, true);
    if (Text* t = amountText.get()) t->SetText(PayoutText(data));
    Show(statusCompleted, data.isSucceded);
    Show(statusFailed, !data.isSucceded);
    Show(copyTransactionButton, !data.TransactionID.value_or("").empty());
    effectsController = app().FindComponent<HapticAndSoundController>();
}

void WithdrawHistoryItemUIController::CopyTransactionId() {
    if (!withdrawData) return;
    if (HapticAndSoundController* effects = effectsController.get()) effects->PerformSoundAndHaptic();
    Device::SetClipboard(withdrawData->TransactionID.value_or(""));
    Toast::ShowMessage("Transaction ID copied", 1.5f);
}

} // namespace skewer
