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
    std::string error;
    SignInStandIns standIns = SetSignInServices(error);
    EXPECT_TRUE(error.empty()) << error;
    ASSERT_TRUE(standIns.google && standIns.facebook);
    EXPECT_EQ(SignIn::Google(), standIns.google.get());
    EXPECT_EQ(SignIn::Facebook(), standIns.facebook.get());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(Config::ConfigDir()) / SignInKey::JWKS_FILE))
        << "the key the local server trusts is made with them";

    Config::Set("google_authorization_endpoint", "https://accounts.example.com/o/oauth2/v2/auth");
    standIns = SetSignInServices(error);
    EXPECT_TRUE(standIns.google) << "one endpoint is not enough";
    Config::Set("google_token_endpoint", "https://oauth2.example.com/token");
    standIns = SetSignInServices(error);
    EXPECT_FALSE(standIns.google);
    EXPECT_NE(dynamic_cast<BrowserGoogleSignIn*>(SignIn::Google()), nullptr);
    EXPECT_EQ(SignIn::Facebook(), standIns.facebook.get()) << "Facebook keeps its stand-in";

    Config::Set("facebook_authorization_endpoint", "http://example.com/dialog/oauth");
    Config::Set("facebook_token_endpoint", "https://graph.example.com/oauth/access_token");
    standIns = SetSignInServices(error);
    EXPECT_TRUE(standIns.facebook) << "plain http is refused away from loopback";
    Config::Set("facebook_authorization_endpoint", "https://www.example.com/dialog/oauth");
    standIns = SetSignInServices(error);
    EXPECT_NE(dynamic_cast<BrowserFacebook*>(SignIn::Facebook()), nullptr);
    Prefs::Close();
    Statics::ResetAll();
}

} // namespace
} // namespace skewer
