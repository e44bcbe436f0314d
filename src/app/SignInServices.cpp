#include "app/SignInServices.hpp"

#include <memory>

#include "services/SignIn.hpp"
#include "backends/oauth/BrowserSignIn.hpp"
#include "backends/sim/SignInKey.hpp"
#include "backends/sim/SignInSim.hpp"
#include "types/Config.hpp"
#include "types/Log.hpp"
#include "storage/EncryptedSave.hpp"
#include "api_client/BrimoGamesConstants.hpp"

namespace skewer {

namespace {
// Load, save and erase must all use this one name; changing it would leave grants already stored
// under it unread.
constexpr const char* GOOGLE_GRANT_KEY = "googleRefreshGrant";
} // namespace

SignInStandIns SetSignInServices() {
    SignInStandIns standIns;
    OAuthProvider google;
    google.clientId = BrimoGamesConstants::GOOGLE_WEB_CLIENT_ID();
    google.authorizationEndpoint = Config::Get("google_authorization_endpoint");
    google.tokenEndpoint = Config::Get("google_token_endpoint");
    google.scope = "openid email profile";
    google.tokenField = "id_token";
    // A nonce ties the returned ID token to the request that asked for it.
    google.nonce = true;
    // Offline access asks Google for a refresh token, and forcing the consent prompt makes it
    // issue one again on a repeated sign-in.
    google.extraParameters = "access_type=offline&prompt=consent";

    OAuthProvider facebook;
    facebook.clientId = Config::Get("facebook_app_id");
    facebook.authorizationEndpoint = Config::Get("facebook_authorization_endpoint");
    facebook.tokenEndpoint = Config::Get("facebook_token_endpoint");
    facebook.scope = "openid email public_profile";
    facebook.tokenField = "id_token";
    facebook.nonce = true;

    // The stand-ins' key is read or made at their first sign-in, not on the way to the first frame.
    std::shared_ptr<SignInKey> key;
    if (!google.Configured() || !facebook.Configured()) key = SignInKey::WhenFirstUsed("");
    if (google.Configured()) {
        Log::Info("Google sign-in goes through the browser");
        // The refresh grant is a secret of the player's: kept encrypted, as the account is.
        RefreshGrantStore grants;
        // No stored grant reads as an empty string. The type must match the optional string that
        // save writes.
        grants.load = [] { return EncryptedSave::secureFetchOrDefault<std::optional<std::string>>(GOOGLE_GRANT_KEY).value_or(""); };
        grants.save = [](const std::string& grant) { EncryptedSave::secureSave(GOOGLE_GRANT_KEY, std::optional<std::string>(grant)); };
        grants.erase = [] { EncryptedSave::deleteKey(GOOGLE_GRANT_KEY); };
        SignIn::SetGoogle(std::make_shared<BrowserGoogleSignIn>(google, std::move(grants)));
    } else if (key) {
        standIns.google = std::make_shared<GoogleSignInSim>(key);
        SignIn::SetGoogle(standIns.google);
    }
    if (facebook.Configured()) {
        Log::Info("Facebook login goes through the browser");
        SignIn::SetFacebook(std::make_shared<BrowserFacebook>(facebook));
    } else if (key) {
        // The client id may be empty here, since a missing id alone leads to this branch.
        standIns.facebook = std::make_shared<FacebookSim>(key, facebook.clientId);
        SignIn::SetFacebook(standIns.facebook);
    }
    return standIns;
}

} // namespace skewer
