/*
 * Runs the app without a window or sound device. Calls such as Tap or Type only queue events; Poll
 * then takes one event per frame, turns it into input or app events and moves a simulated clock
 * on. Sounds are records that expire by that same clock, so a run depends on the number of Polls
 * and not on real time.
 */
#include "platform/headless/HeadlessBackend.hpp"

#include <algorithm>

#include "platform/App.hpp"
#include "platform/Audio.hpp"
#include "platform/ttf/TtfFonts.hpp"

namespace skewer {

// Text measures the same as in the window, so layouts are tested as players see them.
HeadlessBackend::HeadlessBackend(int width, int height) : width_(width), height_(height) { TtfFonts::Install(); }

// Null when the app runs on another kind of backend, so callers have to check.
HeadlessBackend* App::headless() { return dynamic_cast<HeadlessBackend*>(&backend()); }

// Flags are set and text is appended here but never cleared, so the caller must pass a state
// already reset for the new frame.
void HeadlessBackend::Poll(InputState& input, AppEvents& events) {
    clock_ += 1.0 / 60.0;
    // Looping voices have endsAt -1 and stay until StopVoice. A clip of 0.04 s started at clock 0
    // goes on the third Poll, when the clock reaches 0.05.
    std::erase_if(voices_, [&](const Voice& v) { return v.endsAt >= 0 && v.endsAt <= clock_; });
    // One scripted event per frame, so that a down and an up land in different frames.
    while (!script_.empty()) {
        Scripted s = std::move(script_.front());
        script_.pop_front();
        switch (s.kind) {
            case Kind::Down:
                pointer_ = s.position;
                held_ = true;
                input.pointerDown = true;
                break;
            case Kind::Up:
                pointer_ = s.position;
                held_ = false;
                input.pointerUp = true;
                break;
            case Kind::Move: pointer_ = s.position; break;
            case Kind::Enter: input.submit = true; break;
            case Kind::Back: input.backKeyUp = true; break;
            case Kind::Text: input.text += s.text; break;
            case Kind::Backspace: input.backspace = true; break;
            case Kind::Pause: events.pauseChange = 1; break;
            case Kind::Resume: events.pauseChange = -1; break;
            case Kind::FocusGained: events.focusChange = 1; break;
            case Kind::FocusLost: events.focusChange = -1; break;
            // Uses up a frame without any input.
            case Kind::Gap: break;
        }
        // Leaves the while loop after one event; the breaks above only leave the switch.
        break;
    }
    // Written on every Poll from the kept state, so a press stays held through frames without
    // events. A Tap gives down and held in one frame, then up and not held in the next.
    input.pointerHeld = held_;
    input.pointerPosition = pointer_;
}

void HeadlessBackend::PointerDown(Vec2 screen) { script_.push_back({Kind::Down, screen, {}}); }
void HeadlessBackend::PointerUp(Vec2 screen) { script_.push_back({Kind::Up, screen, {}}); }
void HeadlessBackend::Tap(Vec2 screen) {
    PointerDown(screen);
    PointerUp(screen);
}
void HeadlessBackend::PointerMove(Vec2 screen) { script_.push_back({Kind::Move, screen, {}}); }
void HeadlessBackend::PressEnter() { script_.push_back({Kind::Enter, {}, {}}); }
void HeadlessBackend::ReleaseBackKey() { script_.push_back({Kind::Back, {}, {}}); }
// The whole text arrives in a single frame, not one character at a time.
void HeadlessBackend::Type(const std::string& text) { script_.push_back({Kind::Text, {}, text}); }
void HeadlessBackend::PressBackspace() { script_.push_back({Kind::Backspace, {}, {}}); }
void HeadlessBackend::Pause(bool paused) { script_.push_back({paused ? Kind::Pause : Kind::Resume, {}, {}}); }
void HeadlessBackend::Focus(bool focused) { script_.push_back({focused ? Kind::FocusGained : Kind::FocusLost, {}, {}}); }

// soundsPlayed keeps its entry after the voice has ended. Ids are counted up and not reused, so a
// stale id matches no later voice.
int HeadlessBackend::PlayVoice(const AudioClip& clip, float volume, bool loop) {
    soundsPlayed.push_back({clip.name, volume, loop});
    const int id = nextVoice_++;
    voices_.push_back({id, clip.name, loop ? -1.0 : clock_ + clip.length(), volume});
    return id;
}

void HeadlessBackend::StopVoice(int voice) {
    std::erase_if(voices_, [&](const Voice& v) { return v.id == voice; });
}

void HeadlessBackend::SetVoiceVolume(int voice, float volume) {
    for (auto& v : voices_)
        if (v.id == voice) v.volume = volume;
}

bool HeadlessBackend::IsVoicePlaying(int voice) const {
    return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == voice; });
}

} // namespace skewer
