#include "app/SignInServices.hpp"

#include <memory>

#include "services/SignIn.hpp"
#include "backends/oauth/BrowserSignIn.hpp"
#include "backends/sim/SignInKey.hpp"
#include "backends/sim/SignInSim.hpp"
#include "types/Config.hpp"
#include "types/Log.hpp"
#include "api_client/BrimoGamesConstants.hpp"

namespace skewer {

SignInStandIns SetSignInServices(std::string& error) {
    SignInStandIns standIns;
    OAuthProvider google;
    google.clientId = BrimoGamesConstants::GOOGLE_WEB_CLIENT_ID();
    google.authorizationEndpoint = Config::Get("google_authorization_endpoint");
    google.tokenEndpoint = Config::Get("google_token_endpoint");
    google.scope = "openid email profile";
    google.tokenField = "id_token";
    google.nonce = true;

    OAuthProvider facebook;
    facebook.clientId = Config::Get("facebook_app_id");
    facebook.authorizationEndpoint = Config::Get("facebook_authorization_endpoint");
    facebook.tokenEndpoint = Config::Get("facebook_token_endpoint");
    facebook.scope = "openid email public_profile";
    facebook.tokenField = "id_token";
    facebook.nonce = true;

    std::shared_ptr<SignInKey> key;
    if (!google.Configured() || !facebook.Configured()) {
        key = SignInKey::LoadOrCreate("", error);
    }
    if (google.Configured()) {
        Log::Info("Google sign-in goes through the browser");
        SignIn::SetGoogle(std::make_shared<BrowserGoogleSignIn>(google));
    } else if (key) {
        standIns.google = std::make_shared<GoogleSignInSim>(key);
        SignIn::SetGoogle(standIns.google);
    }
    if (facebook.Configured()) {
        Log::Info("Facebook login goes through the browser");
        SignIn::SetFacebook(std::make_shared<BrowserFacebook>(facebook));
    } else if (key) {
        standIns.facebook = std::make_shared<FacebookSim>(key, facebook.clientId);
        SignIn::SetFacebook(standIns.facebook);
    }
    return standIns;
}

} // namespace skewer
