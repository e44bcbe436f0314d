#pragma once
#include <memory>
#include <string>

#include "platform/Messaging.hpp"
#include "platform/Tasks.hpp"

namespace skewer {

// The push-messaging service's stand-in. The device's registration token is made once and kept in
// a file, so it stays the same across runs until it rotates. After the dependency check has
// answered Available (on the next frame), the token is delivered `tokenDelaySeconds` of real time
// later, on the main thread. Tests script the rest: another answer of the check, a rotation, a
// pushed message. Make it with std::make_shared: deliveries that are still due when it is gone
// are dropped.
class MessagingSim : public MessagingService, public std::enable_shared_from_this<MessagingSim> {
public:
    // `folder` holds the token file; empty: the player's data folder.
    explicit MessagingSim(std::string folder = {});

    void CheckAndFixDependenciesAsync(std::function<void(MessagingDependencyStatus)> done) override;

    // What the dependency check answers.
    MessagingDependencyStatus dependencyStatus = MessagingDependencyStatus::Available;
    double tokenDelaySeconds = 0.5;

    // The device's token: the kept one, or a new one (kept at once) when there is none.
    const std::string& token();
    // The service has answered Available and delivers tokens.
    bool registered() const { return registered_; }
    // A new token, kept and, once registered, delivered at once.
    void RotateToken();
    // Delivers a pushed message at once.
    void Receive(const MessagingMessage& message);

    std::string TokenFile() const;

private:
    static Task Register(std::weak_ptr<MessagingSim> weak, std::function<void(MessagingDependencyStatus)> done,
                         MessagingDependencyStatus status, double delay);
    void Keep(const std::string& token);
    std::string folder_;
    std::string token_;
    bool registered_ = false;
};

} // namespace skewer
