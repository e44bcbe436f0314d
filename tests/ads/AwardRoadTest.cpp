#include <optional>
#include <string>

#include "economy/AccountManager.hpp"
#include "services/Ads.hpp"
#include "crypto/Crypto.hpp"
#include "backends/sim/AdsSim.hpp"
#include "types/Json.hpp"
#include "scenes/SceneFixture.hpp"
#include "api_client/AuthenticationHTTPService.hpp"
#include "settings/GameSettings.hpp"
#include "protocol/StringCipher.hpp"
#include "support/Frames.hpp"
#include "support/IsolatedConfig.hpp"
#include "support/LocalGameServer.hpp"

namespace skewer::testing {
namespace {

// The game's scenes and the ads controller over the mediation stand-in, against the real game
// server on loopback.
class AwardRoadTest : public SceneTest {
protected:
    AwardRoadTest() { server.UseAsGameServer(); }
    ~AwardRoadTest() override { StringCipher::passPhrase.clear(); }

    AuthenticationResponse Auth(const std::function<void(AuthenticationHTTPService::ResultHandler)>& call) {
        std::optional<AuthenticationResponse> got;
        call([&](AuthenticationResponse r) { got = std::move(r); });
        EXPECT_TRUE(RunFramesUntil(app, [&] { return got.has_value(); }));
        return got.value_or(AuthenticationResponse{});
    }
    // Fails a knife on a standing wheel of seven: the fourth knife meets the third.
    void FailAKnife() {
        LoadGame();
        UseWheels(Wheel(7));
        app.AdvanceFrames(1);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(Throw());
            Turn(45);
        }
        Turn(-45);
        ASSERT_FALSE(Throw());
        ASSERT_TRUE(RunUntil([&] { return Shown(gpm().adsShowView); }, 1));
    }

    struct PassPhrase {
        PassPhrase() { StringCipher::passPhrase = "Road0test1phrase2ffffffffffffffffffffffffffffffffffffffffffff"; }
    } passPhrase;
    IsolatedConfig config;
    LocalGameServer server;
};

// The road of one award: Continue on the offer, a watched video from a named network, the points
// from the eCPM of the server's settings, registered at the server and shown on the offer.
TEST_F(AwardRoadTest, ContinueOnTheOfferPaysAWatchedVideoRegisteredAtTheServer) {
    server.Admin({"settings", "set", "DefaultECPM", "1.25"});
    AuthenticationHTTPService* auth = nullptr;
    {
        App::BuildScope scope(app);
        Object* host = app.CreateObject("services");
        app.KeepAcrossLoads(host);
        auth = host->AddComponent<AuthenticationHTTPService>();
    }
    bool configured = false;
    auth->FetchServerConfig([&] { configured = true; });
    ASSERT_TRUE(RunFramesUntil(app, [&] { return configured; }));
    ASSERT_TRUE(GameSettings::Instance);
    ASSERT_EQ(GameSettings::Instance->DEFAULT_eCPM, *Decimal::Parse("1.25"));

    const std::string email = "ann@example.com";
    const std::string password = Crypto::Base64Encode(AsBytes(std::string("ann's long password")));
    const AuthenticationResponse signUp = Auth([&](auto h) { auth->SignInWithEmail(email, password, true, h); });
    ASSERT_TRUE(signUp.Succeeded) << signUp.ErrorMessage.value_or("");
    AccountManager::SetAccount(signUp.User, "email", signUp.GameUserData);
    ASSERT_TRUE(AccountManager::HasActiveSessionSignIn());

    FailAKnife();
    auto* ads = dynamic_cast<AdsSim*>(Ads::Service());
    ASSERT_NE(ads, nullptr);
    ASSERT_TRUE(ads->initialized());
    ads->ScriptNext({AdsSim::Outcome::Watched, SupportedAdTypes::Rewarded, 9});
    Tap(gpm().continueButton);
    ASSERT_TRUE(RunUntil([&] { return ads->isShowing(); }, 0.5));
    ASSERT_TRUE(RunFramesUntil(app, [&] { return Shown(gpm().okButton); }));
    ASSERT_EQ(ads->shown().size(), 1u);
    EXPECT_EQ(ads->shown()[0].network, "IronSource");
    // trunc(0.4 x trunc(1000000 x 1.25 / 1000)) = 500 points, registered at the server.
    EXPECT_TRUE(Shown(gpm().pointsViewItem));
    EXPECT_EQ(gpm().pointsItem->GetComponent<Text>()->text, "500");
    EXPECT_EQ(AccountManager::GetAccount()->GamePoints, 500);
    EXPECT_EQ(AccountManager::GetPendingPoints().GetTotalPoints(), 0);
    const std::vector<Json> user = server.Admin({"user", "show", email});
    ASSERT_FALSE(user.empty());
    EXPECT_EQ(user[0].value("points", -1), 500) << DumpJson(user[0]);
}

} // namespace
} // namespace skewer::testing
