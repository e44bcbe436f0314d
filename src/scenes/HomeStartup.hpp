#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Object.hpp"

namespace skewer {

// The start-up sequence, run on every start of the home screen, in order:
//  1. the screen's components start on their own (launch counter, push client, come-back
//     reminder, connectivity watch);
//  2. the session is decided: the sign-in controller's seat (`decideSession`), which for a guest
//     installs the server's settings (here the built-in or saved ones until the status endpoint
//     lands);
//  3. installing settings raises the early and the full settings events (version gate; ads and
//     surveys when they land);
//  4. the points controller answers the start-up (`answerStartup`).
// Each step writes one "start-up:" line to the log.
class HomeStartup : public Component {
public:
    std::function<void()> decideSession;
    std::function<void()> answerStartup;

    static constexpr const char* LOG_PREFIX = "start-up: ";

protected:
    void Start() override;

private:
    Task Run();
};

} // namespace skewer
