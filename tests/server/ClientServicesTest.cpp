/*
 * Checks that the game client's own HTTP services and the server understand each other, from
 * fetching settings to withdrawing points. The services answer through callbacks that arrive while
 * the app runs frames, so the helpers start a call, pump frames until the result is there and hand
 * it back as a plain value. One long test uses a single account, and each step relies on the
 * balance, energy and session left by the steps before it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/App.hpp"
#include "crypto/Crypto.hpp"
#include "prefs/Prefs.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "types/Guid.hpp"
#include "types/Statics.hpp"
#include "api_client/AuthenticationHTTPService.hpp"
#include "api_client/GeneralHTTPService.hpp"
#include "api_client/UserHTTPService.hpp"
#include "protocol/WithdrawRecords.hpp"
#include "settings/GameSettings.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/TestSupport.hpp"
#include "support/Frames.hpp"
#include "support/IsolatedConfig.hpp"
#include "support/LocalGameServer.hpp"

namespace skewer::testing {
namespace {

// The client's own services, in a headless app with its real HTTP client (which keeps the
// session cookie), against the real server on loopback.
class ClientServicesTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the app and its services exist before
    // the preferences open and before the server's address is installed. The first request must
    // therefore come after construction.
    ClientServicesTest() {
        if (!Prefs::Open(dir.File("prefs.db"))) std::abort();
        server.UseAsGameServer();
    }
    ~ClientServicesTest() override {
        // The app goes first, while the server, the temporary directory and the pass phrase still
        // exist; the shared statics are reset after it, so that the next test starts fresh.
        app.reset();
        Statics::ResetAll();
    }

    template <class T> T Wait(std::optional<T>& got) {
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. If the wait runs out, the caller gets a default-made T.
        EXPECT_TRUE(RunFramesUntil(*app, [&] { return got.has_value(); }));
        T value = got.value_or(T{});
        got.reset();
        return value;
    }
    AuthenticationResponse Auth(const std::function<void(AuthenticationHTTPService::ResultHandler)>& call) {
        std::optional<AuthenticationResponse> got;
        call([&](AuthenticationResponse r) { got = std::move(r); });
        return Wait(got);
    }
    UserResponse UserCall(const std::function<void(UserHTTPService::ResultHandler)>& call) {
        std::optional<UserResponse> got;
        call([&](UserResponse r) { got = std::move(r); });
        return Wait(got);
    }

    // Declared before the other members, so the phrase is set before the server and the app are
    // built and is cleared after they are gone.
    struct PassPhrase {
        PassPhrase() { StringCipher::passPhrase = "Ck2Xr1Fc5Oa2Zd6Ug4In1Bq9Bm3Pi5Ve9Ar1Da7Oa1Rr5Vt8Dk2Me6Wl3Qi5Hj"; }
        ~PassPhrase() { StringCipher::passPhrase.clear(); }
    } passPhrase;
    IsolatedConfig config;
    TempDir dir;
    LocalGameServer server;
    // The members below are initialised from this one, so their order of declaration must stay as
    // it is.
    std::unique_ptr<App> app = std::make_unique<App>(std::make_unique<HeadlessBackend>());
    Object* host = app->CreateObject("services");
    AuthenticationHTTPService* auth = host->AddComponent<AuthenticationHTTPService>();
    UserHTTPService* user = host->AddComponent<UserHTTPService>();
    GeneralHTTPService* general = host->AddComponent<GeneralHTTPService>();
};

TEST_F(ClientServicesTest, APlayersWholeRoadThroughTheServer) {
    bool configured = false;
    auth->FetchServerConfig([&] { configured = true; });
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return configured; }));
    ASSERT_TRUE(GameSettings::Instance);
    EXPECT_EQ(GameSettings::Instance->Version, 1) << "the server's settings are installed";

    const std::string email = "ann@example.com";
    // The service takes the password already encoded in Base64.
    const std::string password = Crypto::Base64Encode(AsBytes(std::string("ann's long password")));
    // The third argument chooses between creating the account (true) and signing in to an existing
    // one (false, as near the end).
    const AuthenticationResponse signUp = Auth([&](auto h) { auth->SignInWithEmail(email, password, true, h); });
    ASSERT_TRUE(signUp.Succeeded) << signUp.ErrorMessage.value_or("");

    ASSERT_TRUE(Auth([&](auto h) { auth->RequestEmailVerification(email, h); }).Succeeded);
    const AuthenticationResponse verified =
        Auth([&](auto h) { auth->VerifyEmailAccount(email, server.VerificationCode(email), h); });
    ASSERT_TRUE(verified.Succeeded) << verified.ErrorMessage.value_or("");
    EXPECT_TRUE(verified.User->EmailConfirmed);

    // One award takes one energy: a new account's 20 becomes 19, and the height goes from 0 to 1.
    const UserResponse award = UserCall([&](auto h) { user->RegisterPoints(200, false, email, 1, "AppLovin", Decimal::Parse("0.5").value(), h); });
    ASSERT_TRUE(award.Succeeded) << award.ErrorMessage.value_or("");
    EXPECT_EQ(award.User->GamePoints, 200);
    EXPECT_EQ(award.GameUserData->PointsHeight, 1);
    EXPECT_EQ(award.GameUserData->EnergyCount, 19);

    // Points earned offline. The sync takes one energy like an award (19 to 18) and then lowers
    // the count to the 15 the device reports. The balance becomes 200 + 25000 = 25200.
    PointsSyncDTO pending;
    pending.Points = 25000;
    pending.SyncGUID = Guid::NewGuid().ToString();
    pending.UserEmail = email;
    pending.PointsHeight = 2;
    pending.EnergyToSync = 15;
    const UserResponse synced = UserCall([&](auto h) { user->SyncOfflinePoints(pending, h); });
    ASSERT_TRUE(synced.Succeeded) << synced.ErrorMessage.value_or("");
    EXPECT_EQ(synced.User->GamePoints, 25200);
    EXPECT_EQ(synced.GameUserData->EnergyCount, 15);
    // The same record with the same SyncGUID, which is how the server can tell a replay.
    EXPECT_EQ(UserCall([&](auto h) { user->SyncOfflinePoints(pending, h); }).User->GamePoints, 25200) << "a replay changes nothing";

    EXPECT_TRUE(UserCall([&](auto h) { user->SetUsername("ann_the_1st", h); }).Succeeded);
    // Other capitals than the name set just before: names are compared without case, so this is
    // still the player's own.
    EXPECT_EQ(UserCall([&](auto h) { user->SetReferral("ANN_the_1st", h); }).ErrorMessage, "SELF_REFERRAL_ERROR");

    // A withdrawal through the client's transport and the shared records.
    RequestWithdrawData request;
    request.Currency = std::string(ToString(Currency::ETH));
    request.WithdrawType = std::string(ToString(WithdrawType::Blockchain));
    request.WalletAddressOrEmail = "0x52908400098527886E0F7030069857D2E4169EE7";
    // Two layers: the outer one says that the callback has run, the inner one whether it brought a
    // reply. Waiting on a single layer could not tell a failed call from one still under way.
    std::optional<std::optional<std::string>> withdrawn;
    user->Post("api/withdraw/requestWithdraw", ToJson(request), [&](std::optional<std::string> t) { withdrawn = std::move(t); }, true, true);
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return withdrawn.has_value(); }));
    ASSERT_TRUE(*withdrawn);
    const std::optional<RequestWithdrawResponse> accepted = ParseJson<RequestWithdrawResponse>(**withdrawn);
    ASSERT_TRUE(accepted && accepted->Succeeded) << **withdrawn;
    // The request names no amount; the whole balance is withdrawn.
    EXPECT_EQ(accepted->withdrawData->TotalCredits, 25200);

    std::optional<std::optional<std::vector<GameItem>>> games;
    general->FetchAllGames([&](std::optional<std::vector<GameItem>> list) { games = std::move(list); });
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return games.has_value(); }));
    ASSERT_TRUE(*games);
    EXPECT_EQ((**games)[0].GameId, "skewerdash");

    EXPECT_TRUE(Auth([&](auto h) { auth->SignOut(h); }).Succeeded);
    // The client's stored cookie no longer opens a session, so the award is refused before it can
    // touch the account.
    EXPECT_EQ(UserCall([&](auto h) { user->RegisterPoints(10, false, email, 3, "", Decimal(0), h); }).ErrorMessage,
              "USER_NOT_SIGNED_IN");
    const AuthenticationResponse back = Auth([&](auto h) { auth->SignInWithEmail(email, password, false, h); });
    ASSERT_TRUE(back.Succeeded);
    EXPECT_EQ(back.User->GamePoints, 0) << "the withdrawal took the balance";
    EXPECT_EQ(back.User->Username, "ann_the_1st");
}

} // namespace
} // namespace skewer::testing
