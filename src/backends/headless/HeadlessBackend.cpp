/*
 * Drives the engine without a window by keeping a simulated clock, queued application events and a
 * list of sounding voices. Poll advances the clock one frame, drops finished voices and hands over
 * at most one queued event. Pointer, key and text input skips Poll and goes straight to the App
 * through Inject. The voice methods share one list, in which presence means playing.
 */
#include "backends/headless/HeadlessBackend.hpp"

#include <algorithm>

#include "engine/App.hpp"
#include "engine/audio/Audio.hpp"
#include "backends/ttf/TtfFonts.hpp"

namespace skewer {

// Text measures the same as in the window, so layouts are tested as players see them.
HeadlessBackend::HeadlessBackend(int width, int height) : width_(width), height_(height) { TtfFonts::Install(); }

void HeadlessBackend::Poll(std::vector<InputEvent>&, AppEvents& events) {
    // Only Poll moves the clock, so without further polls a voice never ends, however much real
    // time passes.
    clock_ += 1.0 / 60.0;
    // Loops carry a negative end and survive this sweep; only StopVoice removes them.
    std::erase_if(voices_, [&](const Voice& v) { return v.endsAt >= 0 && v.endsAt <= clock_; });
    // One application event per frame, so that a pause and a resume land in different frames.
    if (appEvents_.empty()) return;
    switch (appEvents_.front()) {
        case AppEvent::Pause: events.pauseChange = 1; break;
        case AppEvent::Resume: events.pauseChange = -1; break;
        case AppEvent::FocusGained: events.focusChange = 1; break;
        case AppEvent::FocusLost: events.focusChange = -1; break;
    }
    appEvents_.pop_front();
}

// Without an attached App the event is dropped, not kept for later.
void HeadlessBackend::Inject(InputEvent event) {
    if (App* owner = app()) owner->Inject(std::move(event));
}

void HeadlessBackend::PointerDown(Vec2 screen) { Inject(InputEvent::Down(screen)); }
void HeadlessBackend::PointerUp(Vec2 screen) { Inject(InputEvent::Up(screen)); }
void HeadlessBackend::Tap(Vec2 screen) {
    PointerDown(screen);
    PointerUp(screen);
}
void HeadlessBackend::PointerMove(Vec2 screen) { Inject(InputEvent::Move(screen)); }
void HeadlessBackend::ReleaseBackKey() { Inject(InputEvent::Press(Key::Back)); }
void HeadlessBackend::Type(const std::string& text) { Inject(InputEvent::Typed(text)); }
void HeadlessBackend::PressBackspace() { Inject(InputEvent::Press(Key::Backspace)); }
void HeadlessBackend::Pause(bool paused) { appEvents_.push_back(paused ? AppEvent::Pause : AppEvent::Resume); }
void HeadlessBackend::Focus(bool focused) { appEvents_.push_back(focused ? AppEvent::FocusGained : AppEvent::FocusLost); }

int HeadlessBackend::PlayVoice(const AudioClip& clip, float volume, bool loop) {
    // The record outlives the voice, so a test can still see a sound that has ended or was
    // stopped.
    Record(soundsPlayed, PlayedSound{clip.name, volume, loop});
    const int id = nextVoice_++;
    // A 0.5 s clip started at clock 2.0 gets the end 2.5 and leaves the list about 30 polls later.
    voices_.push_back({id, clip.name, loop ? -1.0 : clock_ + clip.length(), volume});
    return id;
}

void HeadlessBackend::StopVoice(int voice) {
    std::erase_if(voices_, [&](const Voice& v) { return v.id == voice; });
}

// An unknown or finished id matches nothing and is ignored. The record in soundsPlayed keeps the
// starting volume.
void HeadlessBackend::SetVoiceVolume(int voice, float volume) {
    for (auto& v : voices_)
        if (v.id == voice) v.volume = volume;
}

bool HeadlessBackend::IsVoicePlaying(int voice) const {
    return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == voice; });
}

} // namespace skewer
