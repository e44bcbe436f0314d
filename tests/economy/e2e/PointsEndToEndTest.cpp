#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "accounts/AuthController.hpp"
#include "economy/PointsFixture.hpp"
#include "crypto/Crypto.hpp"
#include "api_client/AuthenticationHTTPService.hpp"
#include "types/WallClock.hpp"
#include "support/LocalGameServer.hpp"

namespace skewer {
namespace {

using testing::LocalGameServer;
using testing::RunFramesUntil;

// The points controller of the home screen against the real game server on loopback, with the
// client's real HTTP client (which keeps the session cookie). The sign-in steps that the account
// screens take are done here with the client's authentication service.
class PointsEndToEndTest : public testing::PointsFixture {
protected:
    void SetUp() override {
        PointsFixture::SetUp();
        // The server keeps real time; so does the device here (a second ahead, so that the server's
        // fresh recharge times never lie more than the recharge period ahead).
        WallClock::SetUtcNow(DateTime::FromUnixSeconds(std::time(nullptr) + 1));
        local = std::make_unique<LocalGameServer>();
        local->UseAsGameServer();
        MakeScreen();
        authHost = app->CreateObject("SignIn");
        app->KeepAcrossLoads(authHost);
        auth = authHost->AddComponent<AuthenticationHTTPService>();
    }
    void TearDown() override {
        app.reset();
        local.reset();
        PointsFixture::TearDown();
    }

    AuthenticationResponse EmailSignIn(const std::string& email, bool isSignUp) {
        const std::string password = Crypto::Base64Encode(AsBytes(std::string("a long password of ") + email));
        std::optional<AuthenticationResponse> got;
        auth->SignInWithEmail(email, password, isSignUp, [&](AuthenticationResponse r) { got = std::move(r); });
        EXPECT_TRUE(RunFramesUntil(*app, [&] { return got.has_value(); }));
        return got.value_or(AuthenticationResponse());
    }
    // A guest signs up: the account is stored and announced, as the sign-in screen does.
    void SignUp(const std::string& email) {
        const AuthenticationResponse r = EmailSignIn(email, true);
        ASSERT_TRUE(r.Succeeded) << r.ErrorMessage.value_or("");
        AccountManager::SetAccount(r.User, "email", r.GameUserData);
        AuthController::OnNewAccountConnected.Invoke();
    }
    // The next start of the game: the screen again, a silent sign-in, its event.
    void RestartSignedIn(const std::string& email) {
        AccountManager::hasActiveSignIn = false;
        MakeScreen();
        const AuthenticationResponse r = EmailSignIn(email, false);
        ASSERT_TRUE(r.Succeeded) << r.ErrorMessage.value_or("");
        // As the start-up does: the device keeps its own game data while pending points wait.
        AccountManager::UpdateAccount(r.User, StoredPending() > 0 ? std::nullopt : r.GameUserData);
        AuthController::callSilentSignInCompleted();
    }
    void SetName(bool referral, const std::string& name, bool expectOk) {
        std::optional<bool> ok;
        auto cb = [&](bool success, std::optional<User>) { ok = success; };
        if (referral) controller->setReferral(name, cb);
        else controller->setUsername(name, cb);
        ASSERT_TRUE(RunFramesUntil(*app, [&] { return ok.has_value(); }));
        EXPECT_EQ(*ok, expectOk) << name << ": " << PopupTitle() << " / " << PopupBody();
    }

    std::unique_ptr<LocalGameServer> local;
    Object* authHost = nullptr;
    AuthenticationHTTPService* auth = nullptr;
};

TEST_F(PointsEndToEndTest, AGuestsPointsMoveToTheNewAccountOnceAndLaterAwardsAreRegistered) {
    bool configured = false;
    auth->FetchServerConfig([&] { configured = true; });
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return configured; }));
    AuthController::callInitializeGuestWithConfig();

    EXPECT_EQ(Award(200), true);
    EXPECT_EQ(Award(50, true, Decimal(0), ""), true);
    EXPECT_EQ(balance->text, "250");
    EXPECT_EQ(AccountManager::GetEnergy(), 18);

    SignUp("ann@example.com");
    ASSERT_TRUE(WaitForSyncs(1));
    EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::LOCAL_POINTS_KEY));
    EXPECT_EQ(StoredGamePoints(), 250);
    EXPECT_EQ(balance->text, "250");

    // A second announcement has nothing left to upload.
    AuthController::OnNewAccountConnected.Invoke();
    testing::RunFramesFor(*app, 0.3);
    EXPECT_EQ(StoredGamePoints(), 250);

    // Signed in and online: registered at once; the device takes the server's energy and height.
    const int heightBefore = UserController::GetPointsHeight();
    EXPECT_EQ(Award(300, false, Decimal(2)), true);
    EXPECT_EQ(StoredGamePoints(), 550);
    EXPECT_EQ(balance->text, "550");
    EXPECT_EQ(StoredPending(), 0);
    EXPECT_EQ(UserController::GetPointsHeight(), heightBefore + 1);
}

TEST_F(PointsEndToEndTest, PendingPointsReachTheServerAtTheNextStart) {
    SignUp("bob@example.com");
    testing::RunFramesFor(*app, 0.2);
    const int energy = AccountManager::GetEnergy();

    // The server out of reach: a port where nothing listens.
    Config::Set("server_url", "http://127.0.0.1:9/");
    EXPECT_EQ(Award(200), false);
    EXPECT_EQ(Award(100), true);  // joins the pending points without a request
    EXPECT_EQ(Waiting(), 300);
    EXPECT_EQ(AccountManager::GetEnergy(), energy - 2);

    // The next start sends the registration that got no answer again, exactly as it was sent
    // (the server might have counted it), then the award that joined the pending points under a
    // SyncGUID of its own.
    local->UseAsGameServer();
    RestartSignedIn("bob@example.com");
    ASSERT_TRUE(WaitForSyncs(1));
    EXPECT_EQ(StoredGamePoints(), 300);
    EXPECT_EQ(Waiting(), 0);
    EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::PENDING_POINTS_KEY));
    EXPECT_EQ(balance->text, "300");
    // The device's lower energy travelled with the points (the server never gives more back).
    EXPECT_EQ(AccountManager::GetEnergy(), energy - 2);

    // Nothing is sent twice at the start after.
    RestartSignedIn("bob@example.com");
    testing::RunFramesFor(*app, 0.3);
    EXPECT_EQ(StoredGamePoints(), 300);
    EXPECT_EQ(balance->text, "300");
}

TEST_F(PointsEndToEndTest, UsernamesAndReferralsAreSetAtTheServer) {
    SignUp("ann@example.com");
    testing::RunFramesFor(*app, 0.2);
    SetName(false, "abc12", false);  // refused on the device
    SetName(false, "ann_the_1st", true);
    EXPECT_EQ(AccountManager::GetAccount()->Username, "ann_the_1st");
    SetName(true, "ANN_THE_1ST", false);  // one's own name, refused on the device
    EXPECT_EQ(PopupBody(), "You cannot use your own username as your referral.");

    std::optional<AuthenticationResponse> out;
    auth->SignOut([&](AuthenticationResponse r) { out = std::move(r); });
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return out.has_value(); }));
    ASSERT_TRUE(out->Succeeded);
    AccountManager::RemoveAccount();

    SignUp("bob@example.com");
    testing::RunFramesFor(*app, 0.2);
    SetName(true, "nobody_here", false);
    EXPECT_EQ(PopupTitle(), "User not found");
    SetName(true, "Ann_The_1st", true);
    EXPECT_EQ(AccountManager::GetAccount()->InvitedBy, "ann_the_1st");
    SetName(true, "ann_the_1st", false);
    EXPECT_EQ(PopupTitle(), "Referral already set");
    SetName(false, "ann_the_1st", false);
    EXPECT_EQ(PopupTitle(), "Username already taken");
}

} // namespace
} // namespace skewer
