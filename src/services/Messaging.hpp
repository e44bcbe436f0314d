#pragma once
// Push messaging, as the game uses it: a check that the service can run on this device, the
// device's registration token (delivered a moment after the service starts and again whenever it
// rotates), and the messages pushed to the device. On this platform a stand-in (backends/sim)
// takes the service's place.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/Event.hpp"
#include "types/Statics.hpp"

namespace skewer {

// The answer of the dependency check.
enum class MessagingDependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdaterequired,
    UnavailableUpdating,
    UnavailableOther,
};

// The status's name, as the log shows it ("Available", "UnavailableMissing", ...).
inline std::string_view MessagingDependencyStatusName(MessagingDependencyStatus status) {
    switch (status) {
        case MessagingDependencyStatus::Available: return "Available";
        case MessagingDependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case MessagingDependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case MessagingDependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case MessagingDependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case MessagingDependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
        case MessagingDependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
        case MessagingDependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    return "UnavailableOther";
}

// One message pushed to the device.
struct MessagingMessage {
    std::string From;       // the sender
    std::string MessageId;
    std::map<std::string, std::string> Data;
};

class MessagingService {
public:
    virtual ~MessagingService() = default;

    // Checks (and where it can, fixes) what the service needs on this device. The answer comes
    // later, between frames, on the main thread. Once it is Available the service registers and
    // raises TokenReceived a moment later.
    virtual void CheckAndFixDependenciesAsync(std::function<void(MessagingDependencyStatus)> done) = 0;

    // Raised on the main thread: the registration token (after the start, and again when it
    // rotates), and every message received.
    Event<const std::string&> TokenReceived;
    Event<const MessagingMessage&> MessageReceived;
};

class Messaging {
public:
    // The service in use until the app is torn down.
    static void SetService(std::shared_ptr<MessagingService> service) { Slot() = std::move(service); }
    static MessagingService* Service() { return Slot().get(); }
    static std::shared_ptr<MessagingService> SharedService() { return Slot(); }

private:
    static std::shared_ptr<MessagingService>& Slot() {
        static std::shared_ptr<MessagingService>* slot = [] {
            static std::shared_ptr<MessagingService> s;
            Statics::Register([] { s.reset(); });
            return &s;
        }();
        return *slot;
    }
};

} // namespace skewer
