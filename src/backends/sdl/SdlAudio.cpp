/*
 * Plays mono float clips through SDL2_mixer and hands out int voice numbers by which callers stop,
 * fade or query them. Play has the clip converted once to the device's format, finds an idle mixer
 * channel, starts it and records which voice that channel now carries; the later calls search that
 * record to get from voice back to channel. Everything lives in a State that exists only between a
 * successful Open and Close, so without a device the other calls do nothing and Play returns 0.
 */
#include "backends/sdl/SdlAudio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "types/Log.hpp"

namespace skewer {
namespace {

constexpr int FIRST_CHANNELS = 16;
// Far more voices than the game ever sounds at once; past this an effect is dropped rather than
// letting a runaway loop grow the mixer without bound.
constexpr int MAX_CHANNELS = 256;

// Maps 0..1 to 0..MIX_MAX_VOLUME (128), so 0.5 gives 64. NaN passes through clamp unchanged and
// lround has no defined result for it, so non-finite values become silence first.
int MixVolume(float volume) {
    if (!std::isfinite(volume)) return 0;
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

// A clip is known by its name, its length and a sample of its samples, so that a clip rebuilt under
// the same name with other content is converted anew, without hashing every sample on each play.
std::string ClipKey(const AudioClip& clip) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::uint32_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(static_cast<std::uint32_t>(clip.sampleRate));
    const std::size_t n = clip.samples.size();
    constexpr std::size_t PROBES = 64;
    // The probes spread evenly from the first sample to the last: with n = 6400, i = 1 reads
    // sample 6399 / 63 = 101 and i = 63 reads 6399. Up to 64 samples every one is read, some
    // repeatedly; an empty clip skips the loop, as n - 1 would wrap around.
    for (std::size_t i = 0; i < PROBES && n > 0; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &clip.samples[i * (n - 1) / (PROBES - 1)], sizeof bits);
        mix(bits);
    }
    return clip.name + '\n' + std::to_string(n) + '\n' + std::to_string(h);
}

} // namespace

struct SdlAudio::State {
    // The chunk does not own its audio, so pcm must outlive it and must not be resized once the
    // chunk exists.
    struct Sound {
        std::vector<Uint8> pcm;  // in the device's format; the chunk points into it
        Mix_Chunk* chunk = nullptr;
    };
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    std::unordered_map<std::string, Sound> sounds;
    std::vector<int> channelVoice;  // the voice each mixer channel plays (or last played); 0: none
    int nextVoice = 1;

    // Returns the cached chunk or converts the clip and keeps it until Close. Failures return null
    // and are not cached, so the next Play of that clip tries again.
    Mix_Chunk* ChunkFor(const AudioClip& clip) {
        const std::string key = ClipKey(clip);
        if (auto it = sounds.find(key); it != sounds.end()) return it->second.chunk;
        if (clip.sampleRate <= 0) return nullptr;
        SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, 1, clip.sampleRate, format, static_cast<Uint8>(channels), frequency);
        if (!stream) {
            Log::Error(std::string("Audio: cannot convert the clip ") + clip.name + ": " + SDL_GetError());
            return nullptr;
        }
        std::vector<float> in(clip.samples.size());
        std::transform(clip.samples.begin(), clip.samples.end(), in.begin(),
                       [](float s) { return std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f; });
        Sound sound;
        // The flush pushes out the tail that the resampler holds back while waiting for more
        // input; without it the end of the clip would be cut.
        const bool put = SDL_AudioStreamPut(stream, in.data(), static_cast<int>(in.size() * sizeof(float))) == 0 &&
                         SDL_AudioStreamFlush(stream) == 0;
        if (put) {
            sound.pcm.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
            const int got = SDL_AudioStreamGet(stream, sound.pcm.data(), static_cast<int>(sound.pcm.size()));
            // A failed read gives -1 and leaves the buffer empty, which the check below treats as
            // a failed conversion.
            sound.pcm.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        SDL_FreeAudioStream(stream);
        if (!put || sound.pcm.empty()) {
            Log::Error(std::string("Audio: cannot convert the clip ") + clip.name);
            return nullptr;
        }
        sound.chunk = Mix_QuickLoad_RAW(sound.pcm.data(), static_cast<Uint32>(sound.pcm.size()));
        if (!sound.chunk) return nullptr;
        // The vector's buffer does not move when the vector itself is moved into the map.
        return sounds.emplace(key, std::move(sound)).first->second.chunk;
    }

    // Voice 0 is refused because it marks channels without a voice and would otherwise match one
    // of them. A voice whose channel has since been reused is no longer found, so an old number
    // cannot touch a newer sound.
    int ChannelOf(int voice) const {
        if (voice <= 0) return -1;
        for (std::size_t c = 0; c < channelVoice.size(); ++c)
            if (channelVoice[c] == voice) return static_cast<int>(c);
        return -1;
    }

    // Reuses the first idle channel, else grows the mixer by doubling (16, 32, 64, 128, 256) and
    // returns the first new index, which equals the old count. A paused channel still counts as
    // playing, so it is not taken over.
    int FreeChannel() {
        for (std::size_t c = 0; c < channelVoice.size(); ++c)
            if (!Mix_Playing(static_cast<int>(c))) return static_cast<int>(c);
        const int have = static_cast<int>(channelVoice.size());
        if (have >= MAX_CHANNELS) return -1;
        const int now = Mix_AllocateChannels(std::min(MAX_CHANNELS, std::max(FIRST_CHANNELS, have * 2)));
        if (now <= have) return -1;
        channelVoice.resize(static_cast<std::size_t>(now), 0);
        return have;
    }
};

SdlAudio::~SdlAudio() { Close(); }

bool SdlAudio::Open() {
    if (state_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        Log::Error(std::string("Audio: no sound device (") + SDL_GetError() + "); the game plays silently");
        return false;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) < 0) {
        Log::Error(std::string("Audio: the sound device does not open (") + Mix_GetError() + "); the game plays silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    auto* s = new State;
    // Clips are converted to the format the mixer really runs at, which can differ from the one
    // requested above.
    if (!Mix_QuerySpec(&s->frequency, &s->format, &s->channels)) {
        Log::Error(std::string("Audio: the sound device reports no format (") + Mix_GetError() + "); the game plays silently");
        delete s;
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    s->channelVoice.assign(static_cast<std::size_t>(std::max(0, Mix_AllocateChannels(FIRST_CHANNELS))), 0);
    state_ = s;
    const char* driver = SDL_GetCurrentAudioDriver();
    Log::Info(std::string("Audio: ") + (driver ? driver : "?") + " at " + std::to_string(s->frequency) + " Hz, " +
              std::to_string(s->channels) + " channels");
    return true;
}

void SdlAudio::Pause(bool paused) {
    if (!state_) return;
    if (paused)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
}

void SdlAudio::Close() {
    if (!state_) return;
    // Channels are halted before anything is freed, since the mixer reads straight from the pcm
    // buffers that go away with the state.
    Mix_HaltChannel(-1);
    for (auto& [key, sound] : state_->sounds) Mix_FreeChunk(sound.chunk);
    delete state_;
    state_ = nullptr;
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlAudio::Play(const AudioClip& clip, float volume, bool loop) {
    if (!state_ || clip.samples.empty()) return 0;
    Mix_Chunk* chunk = state_->ChunkFor(clip);
    if (!chunk) return 0;
    const int channel = state_->FreeChannel();
    if (channel < 0) {
        Log::Error("Audio: every voice is busy; " + clip.name + " is dropped");
        return 0;
    }
    // The volume is set before the channel starts, so nothing sounds at the previous voice's level.
    Mix_Volume(channel, MixVolume(volume));
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
        Log::Error(std::string("Audio: ") + clip.name + " does not play (" + Mix_GetError() + ")");
        return 0;
    }
    const int voice = state_->nextVoice;
    // Wraps from INT_MAX to 1, which avoids signed overflow and keeps 0 free to mean no voice.
    state_->nextVoice = voice == INT_MAX ? 1 : voice + 1;
    state_->channelVoice[static_cast<std::size_t>(channel)] = voice;
    return voice;
}

void SdlAudio::Stop(int voice) {
    if (!state_) return;
    const int channel = state_->ChannelOf(voice);
    if (channel < 0) return;
    Mix_HaltChannel(channel);
    state_->channelVoice[static_cast<std::size_t>(channel)] = 0;
}

void SdlAudio::SetVolume(int voice, float volume) {
    if (!state_) return;
    const int channel = state_->ChannelOf(voice);
    if (channel >= 0) Mix_Volume(channel, MixVolume(volume));
}

// A finished voice keeps its number on the channel until the next Play there, so finding the
// channel is not enough and the mixer is asked too.
bool SdlAudio::IsPlaying(int voice) const {
    if (!state_) return false;
    const int channel = state_->ChannelOf(voice);
    return channel >= 0 && Mix_Playing(channel) != 0;
}

} // namespace skewer
