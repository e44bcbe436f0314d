#pragma once
// Google Sign-In and the Facebook platform, as the game uses them: obtain an identity token to hand
// to the game server. Both are outside the program; on this platform stand-ins (backends/sim) or a
// desktop sign-in through the system browser take their place. Every callback comes on the main
// thread, between frames.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "types/Statics.hpp"

namespace skewer {

struct GoogleSignInConfiguration {
    std::string WebClientId;
    bool RequestEmail = false;
    bool RequestIdToken = false;
    bool UseGameSignIn = false;
};

struct GoogleSignInUser {
    std::string IdToken;
    std::string Email;
    std::string DisplayName;
    std::string UserId;
};

// How a Google sign-in task ended: completed with a user, faulted, or cancelled.
struct GoogleSignInTask {
    enum class Status { RanToCompletion, Faulted, Canceled } status = Status::Faulted;
    GoogleSignInUser Result;
    std::string Error;  // for the log when faulted
    bool IsFaulted() const { return status == Status::Faulted; }
    bool IsCanceled() const { return status == Status::Canceled; }
};

class GoogleSignInService {
public:
    virtual ~GoogleSignInService() = default;
    // The configuration of the default instance; the active one may be changed in place.
    virtual void SetConfiguration(const GoogleSignInConfiguration& configuration) = 0;
    virtual GoogleSignInConfiguration& Configuration() = 0;
    // Signs in (an account chooser may show); `done` runs once.
    virtual void SignIn(std::function<void(const GoogleSignInTask&)> done) = 0;
    // The start-up sign-in: shows nothing where the platform can sign in on its own (the
    // desktop's browser sign-in renews a stored grant, or fails); by default the same as SignIn.
    virtual void SignInSilently(std::function<void(const GoogleSignInTask&)> done) { SignIn(std::move(done)); }
    virtual void SignOut() = 0;
};

// The Facebook login's result; the game looks only at the platform's logged-in flag afterwards.
struct FacebookLoginResult {
    bool Cancelled = false;
    std::string Error;
};

// The login-status query's result (no login screen is shown).
struct FacebookLoginStatusResult {
    std::string Error;
    bool Failed = false;
    std::string AccessToken;
};

class FacebookService {
public:
    virtual ~FacebookService() = default;
    virtual bool IsInitialized() const = 0;
    // `initComplete` once the platform is ready; `hideGame(isGameShown)` whenever its own screens
    // cover (false) or uncover (true) the game.
    virtual void Init(std::function<void()> initComplete, std::function<void(bool isGameShown)> hideGame) = 0;
    // Records the app launch; may throw.
    virtual void ActivateApp() = 0;
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                          std::function<void(const FacebookLoginResult&)> done) = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual std::string CurrentAccessToken() const = 0;
    virtual void RetrieveLoginStatus(std::function<void(const FacebookLoginStatusResult&)> done) = 0;
    virtual void LogOut() = 0;
};

// The services in use until the app is torn down.
class SignIn {
public:
    static void SetGoogle(std::shared_ptr<GoogleSignInService> service) { GoogleSlot() = std::move(service); }
    static GoogleSignInService* Google() { return GoogleSlot().get(); }
    static void SetFacebook(std::shared_ptr<FacebookService> service) { FacebookSlot() = std::move(service); }
    static FacebookService* Facebook() { return FacebookSlot().get(); }

private:
    static std::shared_ptr<GoogleSignInService>& GoogleSlot() {
        static std::shared_ptr<GoogleSignInService>* slot = [] {
            static std::shared_ptr<GoogleSignInService> s;
            Statics::Register([] { s.reset(); });
            return &s;
        }();
        return *slot;
    }
    static std::shared_ptr<FacebookService>& FacebookSlot() {
        static std::shared_ptr<FacebookService>* slot = [] {
            static std::shared_ptr<FacebookService> s;
            Statics::Register([] { s.reset(); });
            return &s;
        }();
        return *slot;
    }
};

} // namespace skewer
