#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/App.hpp"
#include "engine/Event.hpp"
#include "engine/Object.hpp"
#include "types/DateTime.hpp"
#include "protocol/WithdrawRecords.hpp"
#include "protocol/GameRules.hpp"

namespace skewer {

class InputField;
class PendingWithdrawUIController;
class Slider;
class Text;
class UiImage;
class WithdrawHTTPService;
class WithdrawPriceQuotesCache;

// The "Cash Out" screen: who may open it, the one pending withdraw request or the open withdraw
// ways with their estimates, the checks of the destination, the request, and the history of
// finished withdrawals below.
//
// Every answer of the server belongs to the player who was signed in when it was asked for: a
// sign-out clears the pending request, the quotes and the history, and answers to requests sent
// before it are dropped. The screen offers a way to cash out only once it knows that no request is
// pending: when that is in doubt (the query did not reach the server, a request ended without a
// verdict) it asks the server again first.
class WithdrawUIController : public Component {
public:
    // Raised after a successful withdraw request (the stored balance is then zero).
    static inline StaticEvent<> OnWithdrawRequested;

    // The threshold when the server names none: the ways are offered from this many points on.
    static constexpr int MIN_WITHDRAW_POINTS = static_cast<int>(GameRules::MIN_WITHDRAW_POINTS);
    // Rows asked for at a time.
    static constexpr int HISTORY_PAGE_SIZE = 20;
    // The pending request and the history are asked for again at an opening this long after the
    // last time.
    static constexpr int REFRESH_SECONDS = 60;

    // ---- screen elements, set in the layout ----
    Ref<Object> entireWithdrawPage;
    Ref<Object> withdrawRootContentPanel;
    Ref<Object> loader;
    Ref<Object> withdrawHeader;
    Ref<Object> withdrawNotAvailable;
    Ref<Object> feesToHighWarning;
    Ref<Object> coinbaseSection, coinbaseSectionExpanded;
    Ref<Object> paypalSection, paypalSectionExpanded;
    Ref<Object> blockchainSection, blockchainSectionExpanded;
    Ref<Object> feesToHigh_Coinbase, feesToHigh_PayPal, feesToHigh_Blockchain;
    Ref<Object> pendingSection;
    Ref<Object> historySectionHeader, historyNoWithdraws;
    Ref<Object> withdrawItemListRoot;
    Ref<Text> withdrawNotAvailableText;  // names the server's minimum
    Ref<Text> balanceText;               // the account's points, "28,650 points"
    Ref<Text> toMinimumText;             // how many points are still missing, or that a cash out is open
    Ref<UiImage> toMinimumBar;           // filled as far as the balance is on its way to the minimum
    Ref<Text> historyTotalText;          // how many cash-outs the history holds
    Ref<Object> historyMoreButton;       // shown while older rows are still to come
    Template withdrawHistoryDataTemplate;  // a row carrying a WithdrawHistoryItemUIController
    Ref<InputField> coinbaseEmail, paypalEmail, blockchainWallet;
    Ref<Text> coinbaseEstimate, paypalEstimate, blockchainETHEstimate, blockchainUSDTEstimate;
    Ref<Object> blockchainETHEstimatePanel, blockchainUSDTEstimatePanel;
    Ref<Slider> ethToUsdtSlider;
    Ref<PendingWithdrawUIController> pendingWithdrawUIController;

    // ---- state ----
    Ref<WithdrawHTTPService> withdrawHTTPService;  // found on this object when created
    std::optional<WithdrawPendingDTO> userPendingWithdraw;
    bool hasRequestedPendingWithdraw = false;
    std::vector<Ref<Object>> withdrawHistoryObjects;
    bool hasRequestedWithdrawHistory = false;
    int withdrawHistoryTotal = 0;  // as the server counts them

    // Bound to controls of the layout.
    void checkAndOpenWithdrawPanel();
    void toggleEthUsdt();
    void RequestCoinbaseWithdraw();
    void RequestPayPalWithdraw();
    void RequestBlockchainWithdraw();

    void OpenWithdrawPanel();
    void SetLoading(bool isLoading);
    // `onCompletion` hears whether a request is pending; it is not called when the query did not
    // reach the server (the screen then says so and offers nothing).
    void FetchPendingWithdrawData(std::function<void(bool)> onCompletion);
    void FetchWithdrawPriceQuotes(std::function<void(std::shared_ptr<const WithdrawPriceQuotesCache>)> onCompletion);
    void FetchWithdrawHistory(std::function<void(WithdrawHistoryResponse)> onCompletion);
    void LoadWithdrawHistory();
    // The next page of the history (the history's MORE button); nothing while one is out or when
    // every row is shown.
    void LoadMoreWithdrawHistory();
    // Adds the rows of one page of the history (`page` counted from 0) with its total, or says
    // that there is no cash out yet.
    void ShowHistoryPage(int page, const WithdrawHistoryResponse& reply);
    // The fewest points a cash-out may be of: the server's figure from the quotes, else the default.
    static int MinimumPoints();
    static std::string NotAvailableText(int minimum);
    // "28,650 points" ("1 point").
    static std::string PointsText(int points);
    // The way to the minimum: how many points are missing, or that the ways are open.
    static std::string ToMinimumText(int points, int minimum);
    // The balance, the way to the minimum and its bar, from the stored account.
    void ShowBalance();
    // A way's bar: opens its expanded form and closes the others, or closes it when it is open.
    void ToggleWaySection(const Ref<Object>& expanded);
    void RemoveWithdrawHistoryData();
    void ShowPendingWithdraw();
    void ShowWithdrawOptions();
    void RequestWithdrawResponseHandler(const RequestWithdrawResponse& resp);
    void clearUserPoints();
    void clearUI();

    // The estimate of a quote: "≈ 1,234.57 USD"; empty for a missing or zero quote. A crypto
    // estimate keeps its significant digits ("≈ 0.00000955 ETH").
    static std::string EstimateText(const std::optional<Decimal>& quote, int decimals, const std::string& unit,
                                    bool crypto = false);

protected:
    void OnCreate() override;
    // While the page shows: the balance follows an award or a cash-out, and the ways follow the
    // balance across the minimum.
    void LateUpdate() override;

private:
    void ShowQuotes(const WithdrawPriceQuotesCache& prices);
    void OnSignedOut();
    // Sends the request once the quote of its way is fresh; otherwise refreshes the estimates.
    void Send(Currency currency, const std::string& destination, WithdrawType way);
    // The way's quote from fresh quotes, or nothing.
    static std::optional<Decimal> UsableQuote(WithdrawType way, Currency currency);
    void ShowInfo(const std::string& title, const std::string& body);
    // Wraps a server answer so that it is dropped when a sign-out came after it was asked for.
    template <class F> auto ForThisPlayer(F handler);

    void LoadHistoryPage(int page);
    // "No cash outs yet" shows for an empty history, but never under a pending request.
    void ShowHistoryNotice();
    // Older than REFRESH_SECONDS: what the server said is asked for again.
    void RefreshIfStale();

    int signOuts_ = 0;
    int historyPagesLoaded_ = 0;
    bool historyPageOut_ = false;
    bool historyEmpty_ = false;  // the server counted no cash out
    int shownPoints_ = -1;       // the balance the page shows
    std::optional<DateTime> lastAsked_;
};

} // namespace skewer
