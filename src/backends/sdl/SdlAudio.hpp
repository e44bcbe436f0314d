#pragma once
// Voices over SDL2_mixer. The window backend owns one and forwards its audio calls here.
#include "engine/audio/Audio.hpp"

namespace skewer {

class SdlAudio {
public:
    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // False (and a log line) when there is no audio device; the game then plays silently.
    bool Open();
    void Close();
    int Play(const AudioClip& clip, float volume, bool loop);
    void Stop(int voice);
    void SetVolume(int voice, float volume);
    bool IsPlaying(int voice) const;
    // Holds every voice where it is (the window is hidden or not in front), and lets them go on.
    void Pause(bool paused);

private:
    struct State;
    State* state_ = nullptr;
};

} // namespace skewer
