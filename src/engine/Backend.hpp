#pragma once
#include <string>
#include <vector>

#include "engine/Input.hpp"

namespace skewer {

class App;
struct AudioClip;

// What happened to the application since the last frame.
struct AppEvents {
    bool quitRequested = false;
    int pauseChange = 0;  // +1 paused (minimised), -1 resumed
    int focusChange = 0;  // +1 focus gained, -1 focus lost
};

// The machine under the engine: a window (SDL) or nothing (headless). The app owns one.
class Backend {
public:
    virtual ~Backend() = default;

    virtual std::string PlatformName() const = 0;
    // True when the wall clock moves with the frames instead of the machine's clock (a manual
    // clock), so that hours of refills pass in a test or a headless run.
    virtual bool WallClockFollowsFrames() const { return false; }
    // False when nothing drawn reaches a screen: services may skip what only a player would see.
    virtual bool Draws() const { return true; }

    // Appends the device's input since the last call, in order, and notes application events.
    // Text comes while a field has focus.
    virtual void Poll(std::vector<InputEvent>& input, AppEvents& events) = 0;
    virtual void StartTextInput() {}
    virtual void StopTextInput() {}

    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;

    // Draws the current frame; headless draws nothing.
    virtual void Present(App& app) = 0;
    // Writes the last drawn frame as PNG; false when there is nothing to capture.
    virtual bool Screenshot(App& app, const std::string& path) = 0;

    // Audio: a voice plays a clip until it ends or is stopped. Returns a voice id, or 0.
    virtual int PlayVoice(const AudioClip& clip, float volume, bool loop) = 0;
    virtual void StopVoice(int voice) = 0;
    virtual void SetVoiceVolume(int voice, float volume) = 0;
    virtual bool IsVoicePlaying(int voice) const = 0;

    // Device services.
    virtual void SetClipboard(const std::string& text) = 0;
    virtual std::string GetClipboard() const = 0;
    virtual bool OpenURL(const std::string& url) = 0;
    virtual void Vibrate(int milliseconds) = 0;  // -1: the default pattern
    virtual void Quit() = 0;

    // Seconds of real time for the next frame (the headless clock gives its fixed step).
    virtual double WaitForNextFrame() = 0;

protected:
    // The app that owns this backend; null until an app takes it.
    App* app() const { return app_; }

private:
    friend class App;
    App* app_ = nullptr;
};

} // namespace skewer
