/*
 * Links the component to push messaging and looks after the registration token. On creation it
 * asks the service to check its dependencies, and the answer leads either to event subscriptions
 * or to a log entry. A received token is put in the static field, announced, then written to the
 * encrypted store, from which the static accessors read it in later runs too.
 */
#include "shell/FirebaseController.hpp"

#include "types/Log.hpp"
#include "types/Statics.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {

std::string FirebaseController::FCMToken;
StaticEvent<const std::string&> FirebaseController::OnFCMTokenReceived;

namespace {
const bool FCM_TOKEN_RESET = (Statics::Register([] { FirebaseController::FCMToken.clear(); }), true);
} // namespace

void FirebaseController::OnCreate() { InitFirebase(); }

void FirebaseController::OnDestroy() {
    // The service is held weakly, so it may be gone already; then there is nothing to unsubscribe
    // from.
    if (auto service = service_.lock()) {
        service->TokenReceived -= tokenSubscription_;
        service->MessageReceived -= messageSubscription_;
    }
    service_.reset();
}

void FirebaseController::InitFirebase() {
    (void)FCM_TOKEN_RESET;
    MessagingService* service = Messaging::Service();
    if (!service) {
        Log::Error("Could not resolve all Firebase dependencies: " +
                   std::string(MessagingDependencyStatusName(MessagingDependencyStatus::UnavailableMissing)));
        return;
    }
    // The answer may come after this component is gone; it then does nothing.
    Ref<FirebaseController> self(this);
    // The callback holds a Ref instead of a raw this, and checks it before use.
    service->CheckAndFixDependenciesAsync([self](MessagingDependencyStatus status) {
        FirebaseController* controller = self.get();
        if (!controller) return;
        if (status == MessagingDependencyStatus::Available) {
            controller->SetEventHandlers();
        } else {
            Log::Error("Could not resolve all Firebase dependencies: " + std::string(MessagingDependencyStatusName(status)));
        }
    });
}

void FirebaseController::SetEventHandlers() {
    // Fetched anew because the dependency answer can arrive later, when the service may have been
    // taken down.
    std::shared_ptr<MessagingService> service = Messaging::SharedService();
    if (!service) return;
    // Drops the subscriptions of an earlier call, so that a second one does not deliver each token
    // and message twice.
    if (auto previous = service_.lock()) {
        previous->TokenReceived -= tokenSubscription_;
        previous->MessageReceived -= messageSubscription_;
    }
    // Remembered before subscribing, so that OnDestroy removes the subscriptions from the same
    // service they were made on.
    service_ = service;
    Ref<FirebaseController> self(this);
    tokenSubscription_ = service->TokenReceived += [self](const std::string& token) {
        if (FirebaseController* controller = self.get()) controller->OnTokenReceived(token);
    };
    messageSubscription_ = service->MessageReceived += [self](const MessagingMessage& e) {
        if (FirebaseController* controller = self.get()) controller->OnMessageReceived(e);
    };
}

void FirebaseController::OnTokenReceived(const std::string& token) {
    // Set before the event, so handlers can also read the static field. The store is written last:
    // a handler that calls GetFCMToken during the event still gets the previously kept token.
    FCMToken = token;
    OnFCMTokenReceived.Invoke(FCMToken);
    SetFCMToken(FCMToken);
}

void FirebaseController::OnMessageReceived(const MessagingMessage& e) {
    // Messages are logged by sender and otherwise left alone; the payload is not used.
    Log::Info("Received a new message from: " + e.From);
}

void FirebaseController::SetFCMToken(const std::string& token) {
    // Wrapped in an optional so that the stored type matches the one GetFCMToken reads.
    EncryptedSave::secureSave(FCM_TOKEN_KEY, std::optional<std::string>(token));
}

bool FirebaseController::HasFCMToken() { return EncryptedSave::hasKey(FCM_TOKEN_KEY); }

std::optional<std::string> FirebaseController::GetFCMToken() {
    // Answers absent for a missing key without going through decryption.
    if (!HasFCMToken()) return std::nullopt;
    return EncryptedSave::secureFetchOrDefault<std::optional<std::string>>(FCM_TOKEN_KEY);
}

void FirebaseController::DeleteFCMToken() { EncryptedSave::deleteKey(FCM_TOKEN_KEY); }

} // namespace skewer
