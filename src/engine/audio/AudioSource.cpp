/*
 * Plays one main clip and any number of one-shots on the backend's voices; a muted main play has
 * no voice and is timed on the unscaled clock instead. Play replaces the main clip, LateUpdate
 * drops finished voices and passes on changes of volume and mute, and Stop ends everything, also
 * when the source is disabled or destroyed.
 */
#include <algorithm>

#include "engine/App.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/Time.hpp"

namespace skewer {

float AudioSource::Loudness(float scale) const {
    if (mute) return 0;
    // Each factor is clamped before multiplying, so scale 2 at volume 0.5 gives 0.5, not 1.
    return std::clamp(volume, 0.0f, 1.0f) * std::clamp(scale, 0.0f, 1.0f);
}

double AudioSource::Now() const { return Time::unscaledTimeAsDouble(); }

void AudioSource::StartVoice() {
    voice_ = app().backend().PlayVoice(*playing_, Loudness(1), playingLoop_);
    appliedVolume_ = volume;
    appliedMute_ = mute;
}

void AudioSource::Play() {
    // The old clip stops even when the check below then refuses to start a new one.
    StopMain();
    if (!clip || !isActiveAndEnabled()) return;
    playing_ = clip;
    playingLoop_ = loop;
    if (mute) {
        // Nothing reaches the device; the play only runs its course on the clock.
        silentPlay_ = true;
        silentUntil_ = Now() + static_cast<double>(clip->length());
        return;
    }
    StartVoice();
}

void AudioSource::StopMain() {
    if (voice_) app().backend().StopVoice(voice_);
    voice_ = 0;
    silentPlay_ = false;
    playing_.reset();
}

void AudioSource::Stop() {
    StopMain();
    for (const Shot& s : shots_) app().backend().StopVoice(s.voice);
    shots_.clear();
}

bool AudioSource::isPlaying() const {
    if (voice_ && app().backend().IsVoicePlaying(voice_)) return true;
    return silentPlay_ && (playingLoop_ || Now() < silentUntil_);
}

void AudioSource::PlayOneShot(const ClipRef& shot, float volumeScale) {
    if (!shot || mute || !isActiveAndEnabled()) return;
    Backend& backend = app().backend();
    std::erase_if(shots_, [&](const Shot& s) { return !backend.IsVoicePlaying(s.voice); });
    const int v = backend.PlayVoice(*shot, Loudness(volumeScale), false);
    // Voice 0 means nothing started, so there is nothing to track.
    if (v) shots_.push_back({v, volumeScale});
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::LateUpdate() {
    Backend& backend = app().backend();
    std::erase_if(shots_, [&](const Shot& s) { return !backend.IsVoicePlaying(s.voice); });
    if (voice_ && !backend.IsVoicePlaying(voice_)) {
        voice_ = 0;
        playing_.reset();
    }
    if (silentPlay_) {
        if (!playingLoop_ && Now() >= silentUntil_) {
            silentPlay_ = false;
            playing_.reset();
        } else if (!mute && playingLoop_) {
            // A loop cannot be joined in the middle; it starts over once it may be heard.
            silentPlay_ = false;
            // Plays the clip kept in `playing_`, as `clip` may have changed during the silence.
            StartVoice();
        }
    }
    if (volume != appliedVolume_ || mute != appliedMute_) {
        appliedVolume_ = volume;
        appliedMute_ = mute;
        // Muting a voice that already plays sets its loudness to 0 and keeps the voice.
        if (voice_) backend.SetVoiceVolume(voice_, Loudness(1));
        for (const Shot& s : shots_) backend.SetVoiceVolume(s.voice, Loudness(s.scale));
    }
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

} // namespace skewer
