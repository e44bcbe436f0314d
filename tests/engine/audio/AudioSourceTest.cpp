/*
 * Runs audio sources inside an App on the headless backend and checks what reaches the device. A
 * test builds a source through the fixture, starts it, steps the app by seconds or frames, and
 * then reads the record of sounds played, the voice numbers handed out and the volume last set on
 * a voice. Time moves only when a test advances the app, so clip ends and volume updates have to
 * be stepped to before they are checked. The last test runs without the fixture because it needs
 * no app to exist.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "engine/App.hpp"
#include "engine/audio/Audio.hpp"
#include "backends/headless/HeadlessBackend.hpp"

namespace skewer {
namespace {

// The headless backend, also noting the voices it handed out and the volume last set on each.
class Watch : public HeadlessBackend {
public:
    // Notes each voice in the order it was started, so tests can tell a source's main voice from
    // its one-shots by index. The starting volume is not noted in the volume map, which holds
    // later changes only; it is found in the backend's own soundsPlayed.
    int PlayVoice(const AudioClip& clip, float volume, bool loop) override {
        const int v = HeadlessBackend::PlayVoice(clip, volume, loop);
        voices.push_back(v);
        return v;
    }
    void SetVoiceVolume(int voice, float volume) override {
        volumes[voice] = volume;
        HeadlessBackend::SetVoiceVolume(voice, volume);
    }
    std::vector<int> voices;
    std::map<int, float> volumes;
};

class AudioSourceTest : public ::testing::Test {
protected:
    AudioSourceTest() {
        auto b = std::make_unique<Watch>();
        // The raw pointer has to be taken before the move, which leaves b empty. The app owns the
        // backend from then on, and this pointer is valid for as long as the app is.
        backend = b.get();
        app = std::make_unique<App>(std::move(b));
    }
    // Puts the source on an object of its own and fills its fields after AddComponent has
    // returned. Code that must act on these fields at creation therefore needs a BuildScope around
    // this call, as the playOnAwake test has.
    AudioSource* MakeSource(ClipRef c, bool looping = false, float vol = 1) {
        Object* o = app->CreateObject("speaker");
        auto* s = o->AddComponent<AudioSource>();
        s->clip = std::move(c);
        s->loop = looping;
        s->volume = vol;
        return s;
    }
    const std::vector<HeadlessBackend::PlayedSound>& played() const { return backend->soundsPlayed; }

    ClipRef beep = Synth::Tone("beep", 440, 0.1f);
    ClipRef hum = Synth::Tone("hum", 110, 0.25f);
    Watch* backend = nullptr;
    std::unique_ptr<App> app;
};

TEST_F(AudioSourceTest, PlayRecordsClipVolumeAndLoopAndEndsWithTheClip) {
    AudioSource* s = MakeSource(beep, false, 0.5f);
    s->Play();
    ASSERT_EQ(played().size(), 1u);
    EXPECT_EQ(played()[0].clip, "beep");
    EXPECT_FLOAT_EQ(played()[0].volume, 0.5f);
    EXPECT_FALSE(played()[0].loop);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NE(s->voice(), 0);
    // The beep lasts 0.1 s, so 0.2 s is well past its end, and the source must then read as
    // stopped with voice 0.
    app->Advance(0.2);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->voice(), 0);
}

TEST_F(AudioSourceTest, PlayAgainRestartsAndVolumeIsClamped) {
    AudioSource* s = MakeSource(hum, true, 3.0f);
    s->Play();
    // Kept before the second Play, which gives the source another voice; the old one must be
    // stopped and not left looping underneath.
    const int first = s->voice();
    s->Play();
    ASSERT_EQ(played().size(), 2u);
    EXPECT_FLOAT_EQ(played()[1].volume, 1.0f);
    EXPECT_FALSE(app->backend().IsVoicePlaying(first));
    EXPECT_TRUE(app->backend().IsVoicePlaying(s->voice()));
}

TEST_F(AudioSourceTest, LoopKeepsPlayingUntilStopped) {
    AudioSource* s = MakeSource(beep, true);
    s->Play();
    ASSERT_EQ(played().size(), 1u);
    EXPECT_TRUE(played()[0].loop);
    // Ten seconds is a hundred lengths of the 0.1 s beep, so only looping can keep it playing.
    app->Advance(10);
    EXPECT_TRUE(s->isPlaying());
    const int v = s->voice();
    EXPECT_TRUE(app->backend().IsVoicePlaying(v));
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FALSE(app->backend().IsVoicePlaying(v));
    EXPECT_EQ(played().size(), 1u);
}

TEST_F(AudioSourceTest, MutedSourceSendsNothingToTheDevice) {
    AudioSource* s = MakeSource(beep);
    s->mute = true;
    // Neither the clip nor the one-shot may open a voice while muted, yet the source still counts
    // as playing until the clip's length has passed.
    s->Play();
    s->PlayOneShot(hum);
    EXPECT_TRUE(played().empty());
    // The silent play still runs its course.
    EXPECT_TRUE(s->isPlaying());
    app->Advance(0.2);
    EXPECT_FALSE(s->isPlaying());
    // Unmuting after a one-time clip was played silently brings nothing back.
    s->mute = false;
    app->AdvanceFrames(2);
    EXPECT_TRUE(played().empty());
}

TEST_F(AudioSourceTest, MutedLoopStartsSoundingWhenUnmuted) {
    AudioSource* s = MakeSource(beep, true);
    s->mute = true;
    s->Play();
    app->Advance(3);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_TRUE(played().empty());
    s->mute = false;
    // Unlike the one-time clip above, a loop has no end to miss, so the first frame after unmuting
    // has to open the voice that the muted Play did not.
    app->AdvanceFrames(1);
    ASSERT_EQ(played().size(), 1u);
    EXPECT_TRUE(played()[0].loop);
    EXPECT_TRUE(app->backend().IsVoicePlaying(s->voice()));
}

TEST_F(AudioSourceTest, VolumeAndMuteApplyToPlayingVoices) {
    AudioSource* s = MakeSource(hum, true, 0.8f);
    s->Play();
    s->PlayOneShot(beep, 0.5f);
    app->AdvanceFrames(1);
    ASSERT_EQ(backend->voices.size(), 2u);
    const int main = backend->voices[0], shot = backend->voices[1];
    // A one-shot's volume is its own scale times the source's: 0.5 * 0.8 = 0.4. The scale must be
    // remembered, because lowering the source to 0.6 later has to bring the same voice to 0.3.
    EXPECT_FLOAT_EQ(played()[1].volume, 0.4f);

    s->volume = 0.6f;
    // A changed field reaches the device on the next frame, so each change here is followed by
    // one.
    app->AdvanceFrames(1);
    EXPECT_FLOAT_EQ(backend->volumes[main], 0.6f);
    EXPECT_FLOAT_EQ(backend->volumes[shot], 0.3f);

    s->mute = true;
    app->AdvanceFrames(1);
    EXPECT_FLOAT_EQ(backend->volumes[main], 0.0f);
    EXPECT_TRUE(s->isPlaying());  // a muted voice keeps its place in the loop

    s->mute = false;
    app->AdvanceFrames(1);
    EXPECT_FLOAT_EQ(backend->volumes[main], 0.6f);
    EXPECT_EQ(played().size(), 2u);  // no new voice for volume or mute
}

TEST_F(AudioSourceTest, OneShotPlaysOverTheClipAndStopEndsBoth) {
    AudioSource* s = MakeSource(hum, true);
    s->Play();
    s->PlayOneShot(beep);
    s->PlayOneShot(nullptr);
    ASSERT_EQ(backend->voices.size(), 2u);
    EXPECT_TRUE(app->backend().IsVoicePlaying(backend->voices[0]));
    EXPECT_TRUE(app->backend().IsVoicePlaying(backend->voices[1]));
    EXPECT_EQ(s->voice(), backend->voices[0]);  // the one-shot is not the source's clip
    s->Stop();
    EXPECT_FALSE(app->backend().IsVoicePlaying(backend->voices[0]));
    EXPECT_FALSE(app->backend().IsVoicePlaying(backend->voices[1]));
}

// Goes through six ways a source can stop being live, each with a looping clip and a one-shot
// running, and expects both voices to be silent one frame later.
TEST_F(AudioSourceTest, VoicesStopWhenTheSourceGoesAway) {
    enum class Way { HideObject, HideParent, DestroyObject, DestroyParent, DisableSource, DestroySource };
    for (Way way : {Way::HideObject, Way::HideParent, Way::DestroyObject, Way::DestroyParent, Way::DisableSource,
                    Way::DestroySource}) {
        SCOPED_TRACE(static_cast<int>(way));
        Object* parent = app->CreateObject("parent");
        // Empties itself once the parent is destroyed, which is how the end of the round knows
        // whether there is still something to clear.
        const Ref<Object> keep(parent);
        AudioSource* s = MakeSource(hum, true);
        Object& o = s->object();
        o.transform().SetParent(parent);
        s->Play();
        s->PlayOneShot(beep);
        // Copied and then cleared so that each round sees just its own two voices.
        const std::vector<int> voices = backend->voices;
        backend->voices.clear();
        ASSERT_EQ(voices.size(), 2u);
        switch (way) {
            case Way::HideObject: o.SetActive(false); break;
            case Way::HideParent: parent->SetActive(false); break;
            case Way::DestroyObject: app->Destroy(&o); break;
            case Way::DestroyParent: app->Destroy(parent); break;
            case Way::DisableSource: s->SetEnabled(false); break;
            case Way::DestroySource: app->Destroy(s); break;
        }
        app->AdvanceFrames(1);
        for (int v : voices) EXPECT_FALSE(app->backend().IsVoicePlaying(v));
        // Clears the round's objects, unless the round destroyed them.
        if (Object* p = keep.get()) app->Destroy(p);
        app->AdvanceFrames(1);
    }
}

TEST_F(AudioSourceTest, HiddenSourcePlaysNothingAndShowingItDoesNotResume) {
    AudioSource* s = MakeSource(hum, true);
    s->Play();
    s->object().SetActive(false);
    // Play and PlayOneShot on a hidden source are dropped, not saved for later: the record still
    // holds just the first Play after the object is shown again.
    s->Play();
    s->PlayOneShot(beep);
    EXPECT_FALSE(s->isPlaying());
    s->object().SetActive(true);
    app->AdvanceFrames(1);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(played().size(), 1u);

    AudioSource* silent = MakeSource(nullptr);
    silent->Play();
    EXPECT_FALSE(silent->isPlaying());
    EXPECT_EQ(played().size(), 1u);
}

TEST_F(AudioSourceTest, PlayOnAwakePlaysWhenTheSourceIsShown) {
    AudioSource* awake;
    AudioSource* quiet;
    {
        // Holds back the components' creation until the scope closes, so that clip and playOnAwake
        // are already set when the source wakes. The sound is then expected at once, with no frame
        // advanced.
        App::BuildScope scope(*app);
        awake = MakeSource(hum, true);
        awake->playOnAwake = true;
        quiet = MakeSource(beep);  // playOnAwake is off unless asked for
    }
    ASSERT_EQ(played().size(), 1u);
    EXPECT_EQ(played()[0].clip, "hum");
    EXPECT_TRUE(awake->isPlaying());
    EXPECT_FALSE(quiet->isPlaying());

    // Shown again, it plays again.
    awake->object().SetActive(false);
    awake->object().SetActive(true);
    EXPECT_EQ(played().size(), 2u);
    EXPECT_TRUE(awake->isPlaying());
}

TEST_F(AudioSourceTest, PlayClipAtPointIsAOneShotWithItsPositionKept) {
    // The position is only remembered: the volume reaches the device as the 0.7 given, whatever
    // the point.
    const int v = Audio::PlayClipAtPoint(beep, {1.5f, -2}, 0.7f);
    ASSERT_EQ(played().size(), 1u);
    EXPECT_EQ(played()[0].clip, "beep");
    EXPECT_FLOAT_EQ(played()[0].volume, 0.7f);
    EXPECT_FALSE(played()[0].loop);
    EXPECT_TRUE(app->backend().IsVoicePlaying(v));
    EXPECT_FLOAT_EQ(Audio::lastPointPosition().x, 1.5f);
    EXPECT_FLOAT_EQ(Audio::lastPointPosition().y, -2);
    app->Advance(0.2);
    EXPECT_FALSE(app->backend().IsVoicePlaying(v));
    // A null clip gives voice 0 and leaves no entry in the record.
    EXPECT_EQ(Audio::PlayClipAtPoint(nullptr, {0, 0}), 0);
    EXPECT_EQ(played().size(), 1u);
}

TEST(AudioWithoutApp, PlayClipAtPointWithoutAnAppPlaysNothing) {
    // A precondition, not the thing tested: an App left alive by another test would make the next
    // check meaningless.
    ASSERT_EQ(App::current(), nullptr);
    EXPECT_EQ(Audio::PlayClipAtPoint(Synth::ButtonClick(), {0, 0}), 0);
}

} // namespace
} // namespace skewer
