#include "app/SignInServices.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "prefs/Prefs.hpp"
#include "services/SignIn.hpp"
#include "backends/oauth/BrowserSignIn.hpp"
#include "backends/sim/SignInSim.hpp"
#include "types/Config.hpp"
#include "types/Statics.hpp"
#include "support/IsolatedConfig.hpp"

namespace skewer {
namespace {

// The stand-ins serve unless a provider's browser sign-in is configured: its client id and
// both endpoints.
TEST(SignInServicesTest, StandInsByDefaultAndTheBrowserWhereConfigured) {
    testing::IsolatedConfig config;
    ASSERT_TRUE(Prefs::Open(config.dir() + "/prefs.db"));
    SignInStandIns standIns = SetSignInServices();
    ASSERT_TRUE(standIns.google && standIns.facebook);
    EXPECT_EQ(SignIn::Google(), standIns.google.get());
    EXPECT_EQ(SignIn::Facebook(), standIns.facebook.get());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(Config::ConfigDir()) / SignInKey::PRIVATE_KEY_FILE))
        << "the stand-ins' key is made at their first sign-in, not at start";

    Config::Set("google_authorization_endpoint", "https://accounts.example.com/o/oauth2/v2/auth");
    standIns = SetSignInServices();
    EXPECT_TRUE(standIns.google) << "one endpoint is not enough";
    Config::Set("google_token_endpoint", "https://oauth2.example.com/token");
    standIns = SetSignInServices();
    EXPECT_FALSE(standIns.google);
    EXPECT_NE(dynamic_cast<BrowserGoogleSignIn*>(SignIn::Google()), nullptr);
    EXPECT_EQ(SignIn::Facebook(), standIns.facebook.get()) << "Facebook keeps its stand-in";

    Config::Set("facebook_authorization_endpoint", "http://example.com/dialog/oauth");
    Config::Set("facebook_token_endpoint", "https://graph.example.com/oauth/access_token");
    standIns = SetSignInServices();
    EXPECT_TRUE(standIns.facebook) << "plain http is refused away from loopback";
    Config::Set("facebook_authorization_endpoint", "https://www.example.com/dialog/oauth");
    standIns = SetSignInServices();
    EXPECT_NE(dynamic_cast<BrowserFacebook*>(SignIn::Facebook()), nullptr);
    Prefs::Close();
    Statics::ResetAll();
}

} // namespace
} // namespace skewer
