#pragma once
#include <memory>
#include <optional>
#include <string>

#include "engine/Event.hpp"
#include "services/Messaging.hpp"
#include "engine/Object.hpp"

namespace skewer {

// Connects to push messaging: receives the device's registration token, keeps it in the encrypted
// store under "fcm_token" and announces it. The sign-in requests send the kept token to the game
// server so that it can push messages to the device.
class FirebaseController : public Component {
public:
    // The last token received in this run; empty until one arrives.
    static std::string FCMToken;
    // Raised with every token received.
    static StaticEvent<const std::string&> OnFCMTokenReceived;

    // Asks the messaging service to check its dependencies; on "available" it subscribes to the
    // service's events, otherwise it logs why messaging stays off. Runs when the component is
    // created.
    void InitFirebase();
    void SetEventHandlers();
    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const MessagingMessage& e);

    static void SetFCMToken(const std::string& token);
    static bool HasFCMToken();
    // The kept token, or absent when none is kept (or it cannot be read).
    static std::optional<std::string> GetFCMToken();
    static void DeleteFCMToken();

    static constexpr const char* FCM_TOKEN_KEY = "fcm_token";

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    std::weak_ptr<MessagingService> service_;
    Event<const std::string&>::Subscription tokenSubscription_;
    Event<const MessagingMessage&>::Subscription messageSubscription_;
};

} // namespace skewer
