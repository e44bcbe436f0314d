#pragma once
#include <iosfwd>
#include <memory>
#include <string>

#include "types/Json.hpp"

namespace skewer {

class App;
class AdsSim;
class SurveySim;
class GoogleSignInSim;
class FacebookSim;
class MessagingSim;
class NotificationsSim;

// The stand-in services the drive can script.
struct DriveStandIns {
    std::shared_ptr<AdsSim> ads;
    std::shared_ptr<SurveySim> surveys;
    std::shared_ptr<GoogleSignInSim> google;
    std::shared_ptr<FacebookSim> facebook;
    std::shared_ptr<MessagingSim> push;
    std::shared_ptr<NotificationsSim> notifications;
};

// Plays the whole app through its real UI, for tests and support: one JSON command per line in,
// one JSON answer per line out ({"ok": true, ...} or {"ok": false, "error": "..."}). Taps and keys
// go through App::Inject, the same input path as a player's. Positions are fractions of the
// window's width and height from its top left. The commands are documented in docs/drive.md.
class Drive {
public:
    Drive(App& app, DriveStandIns standIns);

    // Reads lines until "quit", the end of the input or the app quitting; returns 0.
    int Run(std::istream& in, std::ostream& out);
    // One command line; the answer as one line of JSON (without the line break).
    std::string Handle(const std::string& line);
    bool quit() const { return quit_; }

    // The visible UI, front to back.
    Json Elements() const;
    Json State() const;

private:
    Json Command(const Json& command);
    Json Tap(const Json& command);
    Json Type(const Json& command);
    Json Key(const Json& command);
    Json Wait(const Json& command);
    Json Until(const Json& command);
    Json Clock(const Json& command);
    Json Network(const Json& command);
    Json StandIn(const Json& command);
    Json Screenshot(const Json& command);
    void Frames(long long count);

    App& app_;
    DriveStandIns standIns_;
    bool quit_ = false;
};

} // namespace skewer
