#pragma once
#include "platform/Event.hpp"
#include "platform/Object.hpp"

namespace skewer {

// The start-up decision between a guest start and a silent sign-in, and the account events that
// the rest of the game listens to. So far this holds the events and their raising; the sign-in
// flows join it.
class AuthController : public Component {
public:
    // When a silent sign-in ends, in success or failure; each subscriber is called at most once.
    static inline StaticEvent<> OnSilentSignInCompleted;
    // When a guest start has its game settings; each subscriber is called at most once.
    static inline StaticEvent<> OnInitializedGuestWithConfig;
    // When an account is stored on the device for the first time (a guest signed in or up).
    static inline StaticEvent<> OnNewAccountConnected;
    // After a completed sign-out.
    static inline StaticEvent<> OnAccountSignedOut;
    static inline StaticEvent<> OnAccountVerifiedOrLinked;

    // Raise the start-up event, then drop its subscribers: each start of the home screen
    // subscribes anew.
    static void callSilentSignInCompleted() {
        OnSilentSignInCompleted.Invoke();
        OnSilentSignInCompleted.Reset();
    }
    static void callInitializeGuestWithConfig() {
        OnInitializedGuestWithConfig.Invoke();
        OnInitializedGuestWithConfig.Reset();
    }
};

} // namespace skewer
