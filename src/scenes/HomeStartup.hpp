#pragma once
#include "engine/Object.hpp"

namespace skewer {

// Reports the start-up sequence of the home screen, which runs on every start, in order:
//  1. the screen's components start on their own (launch counter, push client, come-back
//     reminder, connectivity watch);
//  2. the sign-in controller (`AuthController`, started last) decides: a guest fetches the
//     server's status and settings, a stored account signs in silently;
//  3. the answer installs the settings (the built-in or saved ones when the server cannot be
//     reached), which raises the early and the full settings events: the version gate, the ads
//     controller and the survey offer;
//  4. the start-up event reaches the points controller.
// Each step writes one "start-up:" line to the log. It must start after the screen's other
// components and before the sign-in controller.
class HomeStartup : public Component {
public:
    static constexpr const char* LOG_PREFIX = "start-up: ";
    // The start-up event of this start has been raised.
    bool done() const { return done_; }

protected:
    void OnCreate() override;
    void Start() override;

private:
    bool done_ = false;
};

} // namespace skewer
