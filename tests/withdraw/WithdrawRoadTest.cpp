/*
 * Drives one cash-out from end to end: a new player signs up, verifies the email, earns points,
 * asks for a payment, and an operator completes it. The fixture runs the client headless against a
 * local game server. Direct service calls go through Wait, which turns a callback into a return
 * value, while the page's own requests are waited for with Settle. The server's admin commands
 * serve both as an outside check on what was stored and as the operator's hand. Later steps build
 * on earlier ones, so the preconditions use ASSERT and stop the test where they fail.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "accounts/AuthController.hpp"
#include "economy/AccountManager.hpp"
#include "engine/App.hpp"
#include "crypto/Crypto.hpp"
#include "engine/Device.hpp"
#include "http/Http.hpp"
#include "prefs/Prefs.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "types/Guid.hpp"
#include "types/Statics.hpp"
#include "api_client/AuthenticationHTTPService.hpp"
#include "api_client/UserHTTPService.hpp"
#include "shell/PopupManager.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/TestSupport.hpp"
#include "support/Frames.hpp"
#include "support/IsolatedConfig.hpp"
#include "support/LocalGameServer.hpp"
#include "withdraw/PendingWithdrawUIController.hpp"
#include "withdraw/WithdrawHistoryItemUIController.hpp"
#include "withdraw/WithdrawScreen.hpp"
#include "withdraw/WithdrawUIController.hpp"

namespace skewer::testing {
namespace {

const std::string WALLET = "0x52908400098527886E0F7030069857D2E4169EE7";

// The Cash Out page of a signed-in player, against the real game server on loopback.
class WithdrawRoadTest : public ::testing::Test {
protected:
    // Fatal gtest assertions cannot be used in a constructor, so a database that fails to open
    // ends the process. The build scope covers the services, the canvas and the popup, and closes
    // with the constructor.
    WithdrawRoadTest() {
        if (!Prefs::Open(dir.File("prefs.db"))) std::abort();
        server.UseAsGameServer();
        App::BuildScope scope(*app);
        Object* host = app->CreateObject("services");
        auth = host->AddComponent<AuthenticationHTTPService>();
        user = host->AddComponent<UserHTTPService>();
        canvas = &Ui::CreateCanvas(*app, "Canvas")->object();
        popup = PopupManager::Build(*app, canvas);
    }
    // The app goes first, while the statics and the preferences still exist for its teardown. The
    // raw pointers held by the fixture dangle from that line on.
    ~WithdrawRoadTest() override {
        app.reset();
        Statics::ResetAll();
        Prefs::Close();
        StringCipher::passPhrase.clear();
    }

    // Runs frames until the callback has filled the local result. On a timeout the failure is
    // recorded but the test goes on with a default R, so callers still check Succeeded.
    template <class R, class Call> R Wait(Call call) {
        std::optional<R> got;
        call([&](R r) { got = std::move(r); });
        EXPECT_TRUE(RunFramesUntil(*app, [&] { return got.has_value(); }));
        return got.value_or(R{});
    }
    // A home start: a new Cash Out page.
    WithdrawUIController* NewPage() {
        // On the first call the reference is empty and nothing is destroyed. On later calls a
        // frame runs between the destruction and the new build, and controllers from earlier calls
        // must not be used again.
        if (Object* old = page.get()) app->Destroy(old);
        app->AdvanceFrames(1);
        WithdrawUIController* c = WithdrawScreen::Build(*app, canvas);
        page = &c->object();
        app->AdvanceFrames(1);
        return c;
    }
    // The history comes apart from the loader's requests: the page has settled once no transfer is out.
    void Settle(WithdrawUIController& c) {
        RunFramesUntil(*app, [&] { return !c.loader->activeSelf() && HttpClient::Instance().Pending() == 0; });
        app->AdvanceFrames(3);
    }
    static bool Shown(const Ref<Object>& o) { return o && o->activeInHierarchy(); }

    // Members are built in declaration order, so the pass phrase is in place before the
    // configuration, the server and the app are constructed.
    struct PassPhrase {
        PassPhrase() { StringCipher::passPhrase = "Road1test2phrase3gggggggggggggggggggggggggggggggggggggggggggg"; }
    } passPhrase;
    IsolatedConfig config;
    TempDir dir;
    LocalGameServer server;
    std::unique_ptr<App> app = std::make_unique<App>(std::make_unique<HeadlessBackend>(1080, 1920));
    AuthenticationHTTPService* auth = nullptr;
    UserHTTPService* user = nullptr;
    Object* canvas = nullptr;
    PopupManager* popup = nullptr;
    Ref<Object> page;
};

// The road of one withdrawal: validation, the request, the balance at zero, the pending request,
// its completion by the operator, and the history.
TEST_F(WithdrawRoadTest, AVerifiedPlayerCashesOutAndSeesItInTheHistory) {
    const std::string email = "ann@example.com";
    const std::string password = Crypto::Base64Encode(AsBytes(std::string("ann's long password")));
    const auto signUp = Wait<AuthenticationResponse>([&](auto h) { auth->SignInWithEmail(email, password, true, h); });
    ASSERT_TRUE(signUp.Succeeded) << signUp.ErrorMessage.value_or("");
    ASSERT_TRUE(Wait<AuthenticationResponse>([&](auto h) { auth->RequestEmailVerification(email, h); }).Succeeded);
    const auto verified = Wait<AuthenticationResponse>(
        [&](auto h) { auth->VerifyEmailAccount(email, server.VerificationCode(email), h); });
    ASSERT_TRUE(verified.Succeeded);
    AccountManager::SetAccount(verified.User, "email", verified.GameUserData);
    // The points are earned through the server's own sync, not just set on the client, because the
    // server has to know the balance that the withdrawal will take.
    PointsSyncDTO earned;
    earned.Points = 25000;
    earned.SyncGUID = Guid::NewGuid().ToString();
    earned.UserEmail = email;
    earned.PointsHeight = 1;
    earned.EnergyToSync = 20;
    const auto synced = Wait<UserResponse>([&](auto h) { user->SyncOfflinePoints(earned, h); });
    ASSERT_TRUE(synced.Succeeded) << synced.ErrorMessage.value_or("");
    AccountManager::UpdateAccount(synced.User, synced.GameUserData);
    ASSERT_EQ(AccountManager::GetAccount()->GamePoints, 25000);

    WithdrawUIController& screen = *NewPage();
    screen.checkAndOpenWithdrawPanel();
    Settle(screen);
    ASSERT_TRUE(Shown(screen.blockchainSection));
    EXPECT_TRUE(Shown(screen.historyNoWithdraws));
    // 25000 points are 0.025 US dollars at the server's rate: a half cent rounds away from zero.
    EXPECT_EQ(screen.blockchainUSDTEstimate->text, "\xE2\x89\x88 0.03 USDT");

    screen.blockchainSectionExpanded->SetActive(true);
    // The prefix and 39 digits, one short of a full address. The empty admin list below shows that
    // the refusal happened before anything was stored.
    screen.blockchainWallet->SetText(WALLET.substr(0, 41));
    screen.RequestBlockchainWithdraw();
    EXPECT_EQ(popup->POPUP_TITLE->text, "Invalid data");
    popup->Action_OK();
    EXPECT_TRUE(server.Admin({"withdrawals", "list"}).empty());

    // Zero is the ETH end of the slider, which the stored currency confirms further down.
    screen.ethToUsdtSlider->SetValue(0);
    screen.blockchainWallet->SetText(WALLET);
    screen.RequestBlockchainWithdraw();
    Settle(screen);
    EXPECT_EQ(AccountManager::GetAccount()->GamePoints, 0);
    ASSERT_TRUE(Shown(screen.pendingSection));
    EXPECT_EQ(screen.pendingWithdrawUIController->amountText->text, "25,000 points");
    EXPECT_EQ(screen.pendingWithdrawUIController->typeText->text, "Blockchain");
    const std::vector<Json> pending = server.Admin({"withdrawals", "list", "--pending"});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].value("currency", ""), "ETH");
    EXPECT_EQ(pending[0].value("destination", ""), WALLET);
    // The operator's step: the id comes from the listed record, and the transaction given here is
    // the one the history row must copy at the end.
    const std::vector<Json> done = server.Admin(
        {"withdrawals", "complete", std::to_string(pending[0].value("id", 0)), "--tx", "0xfeedbeef"});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].value("status", ""), "completed");

    // The next start of the game: no pending request any more, and the history has the payment.
    WithdrawUIController& later = *NewPage();
    later.checkAndOpenWithdrawPanel();
    Settle(later);
    // Settle watches the loader and the transfers, not the rows, so the row is waited for by
    // itself.
    RunFramesUntil(*app, [&] { return !later.withdrawHistoryObjects.empty(); });
    EXPECT_FALSE(Shown(later.pendingSection));
    EXPECT_TRUE(Shown(later.withdrawNotAvailable));
    ASSERT_EQ(later.withdrawHistoryObjects.size(), 1u);
    auto* row = later.withdrawHistoryObjects[0]->GetComponent<WithdrawHistoryItemUIController>();
    EXPECT_TRUE(row->statusCompleted->activeSelf());
    EXPECT_TRUE(row->typeBlockchain->activeSelf());
    EXPECT_EQ(row->amountText->text, "0.00000833 ETH");  // its significant digits, not "0.000008"
    row->CopyTransactionId();
    EXPECT_EQ(Device::GetClipboard(), "0xfeedbeef");
}

} // namespace
} // namespace skewer::testing
