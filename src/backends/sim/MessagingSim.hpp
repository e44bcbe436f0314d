#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/Messaging.hpp"
#include "engine/Tasks.hpp"

namespace skewer {

// The push-messaging service's stand-in. The device's registration token is made once and stays
// the same across runs until it rotates: the sim keeps no file of its own, but starts from the
// token that the app kept from an earlier run (in its encrypted store), which `keptToken` reads. After the dependency check has
// answered Available (on the next frame), the token is delivered `tokenDelaySeconds` of real time
// later, on the main thread. Tests script the rest: another answer of the check, a rotation, a
// pushed message. Make it with std::make_shared: deliveries that are still due when it is gone
// are dropped.
class MessagingSim : public MessagingService, public std::enable_shared_from_this<MessagingSim> {
public:
    // `keptToken` gives the token the app kept from an earlier run, or nothing; empty: a new token
    // every run.
    using KeptToken = std::function<std::optional<std::string>()>;
    explicit MessagingSim(KeptToken keptToken = {});

    void CheckAndFixDependenciesAsync(std::function<void(MessagingDependencyStatus)> done) override;

    // What the dependency check answers.
    MessagingDependencyStatus dependencyStatus = MessagingDependencyStatus::Available;
    double tokenDelaySeconds = 0.5;

    // The device's token: the kept one, or a new one when there is none (or it is damaged).
    const std::string& token();
    // The service has answered Available and delivers tokens.
    bool registered() const { return registered_; }
    // A new token, delivered at once once registered.
    void RotateToken();
    // Delivers a pushed message at once.
    void Receive(const MessagingMessage& message);

private:
    static Task Register(std::weak_ptr<MessagingSim> weak, std::function<void(MessagingDependencyStatus)> done,
                         MessagingDependencyStatus status, double delay);
    KeptToken keptToken_;
    std::string token_;
    bool registered_ = false;
};

} // namespace skewer
