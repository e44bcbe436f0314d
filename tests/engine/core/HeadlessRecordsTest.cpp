#include <gtest/gtest.h>

#include <string>

#include "backends/headless/HeadlessBackend.hpp"
#include "engine/audio/Audio.hpp"

namespace skewer {
namespace {

// Hours of headless play record sounds, vibrations and URLs without end; the records keep the
// latest ones only.
TEST(HeadlessRecordsTest, RecordsKeepTheLatestAndStayBounded) {
    HeadlessBackend backend;
    AudioClip clip;
    clip.name = "knife_hit";
    const std::size_t many = HeadlessBackend::RECORD_LIMIT * 3 + 7;
    for (std::size_t i = 0; i < many; ++i) {
        clip.name = "clip" + std::to_string(i);
        backend.StopVoice(backend.PlayVoice(clip, 1, false));
        backend.Vibrate(static_cast<int>(i));
        backend.OpenURL("https://example.org/" + std::to_string(i));
    }
    EXPECT_LE(backend.soundsPlayed.size(), HeadlessBackend::RECORD_LIMIT);
    EXPECT_GE(backend.soundsPlayed.size(), HeadlessBackend::RECORD_LIMIT / 2);
    EXPECT_EQ(backend.soundsPlayed.back().clip, "clip" + std::to_string(many - 1));
    EXPECT_LE(backend.vibrations.size(), HeadlessBackend::RECORD_LIMIT);
    EXPECT_EQ(backend.vibrations.back(), static_cast<int>(many - 1));
    // In order, without gaps, up to the latest.
    for (std::size_t i = 1; i < backend.vibrations.size(); ++i) EXPECT_EQ(backend.vibrations[i], backend.vibrations[i - 1] + 1);
    EXPECT_LE(backend.urlsOpened.size(), HeadlessBackend::RECORD_LIMIT);
    EXPECT_EQ(backend.urlsOpened.back(), "https://example.org/" + std::to_string(many - 1));
}

} // namespace
} // namespace skewer
