#pragma once
#include <deque>
#include <string>
#include <vector>

#include "engine/Backend.hpp"

namespace skewer {

// No window: a manual clock at a fixed 1/60 s, scripted input, and a record of everything the
// game asked of the device, so tests can check "no sound played" or "the URL was opened".
class HeadlessBackend : public Backend {
public:
    HeadlessBackend(int width = 720, int height = 1280);

    std::string PlatformName() const override { return "headless"; }
    bool WallClockFollowsFrames() const override { return true; }
    bool Draws() const override { return false; }
    void Poll(std::vector<InputEvent>& input, AppEvents& events) override;
    int ScreenWidth() const override { return width_; }
    int ScreenHeight() const override { return height_; }
    void SetScreenSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    void Present(App&) override { ++framesPresented; }
    bool Screenshot(App&, const std::string&) override { return false; }

    int PlayVoice(const AudioClip& clip, float volume, bool loop) override;
    void StopVoice(int voice) override;
    void SetVoiceVolume(int voice, float volume) override;
    bool IsVoicePlaying(int voice) const override;

    void SetClipboard(const std::string& text) override {
        clipboard = text;
        Record(clipboardWrites, text);
    }
    std::string GetClipboard() const override { return clipboard; }
    bool OpenURL(const std::string& url) override {
        Record(urlsOpened, url);
        return openUrlResult;
    }
    void Vibrate(int milliseconds) override { Record(vibrations, milliseconds); }
    void Quit() override { ++quitRequests; }
    double WaitForNextFrame() override { return 1.0 / 60.0; }

    // Input, shorthands for App::Inject: everything given before a frame arrives in that frame,
    // in order (so a tap presses and releases in one frame).
    void PointerDown(Vec2 screen);
    void PointerUp(Vec2 screen);
    // Moves the pointer (held or not) without a press or release.
    void PointerMove(Vec2 screen);
    void Tap(Vec2 screen);
    // A tap at a fraction of the screen (0..1 from the bottom-left).
    void TapAt(float fx, float fy) { Tap({fx * static_cast<float>(width_), fy * static_cast<float>(height_)}); }
    void ReleaseBackKey();
    void Type(const std::string& text);
    void PressBackspace();
    // Application events, one per frame in order.
    void Pause(bool paused);
    void Focus(bool focused);

    // Records, the latest RECORD_LIMIT of each at most (the older half goes when one is full), so
    // that hours of headless play keep no more than that; tests read and clear them.
    static constexpr std::size_t RECORD_LIMIT = 4096;
    struct PlayedSound {
        std::string clip;
        float volume;
        bool loop;
    };
    std::vector<PlayedSound> soundsPlayed;
    std::vector<int> vibrations;  // -1 for the default pattern
    std::vector<std::string> urlsOpened;
    std::vector<std::string> clipboardWrites;
    std::string clipboard;
    int quitRequests = 0;
    bool openUrlResult = true;
    long long framesPresented = 0;

private:
    template <class T> static void Record(std::vector<T>& record, T value) {
        if (record.size() >= RECORD_LIMIT)
            record.erase(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(RECORD_LIMIT / 2));
        record.push_back(std::move(value));
    }
    void Inject(InputEvent event);
    enum class AppEvent { Pause, Resume, FocusGained, FocusLost };
    struct Voice {
        int id;
        std::string clip;
        double endsAt;  // seconds of playing time; negative for loops
        float volume;
    };
    std::deque<AppEvent> appEvents_;
    std::vector<Voice> voices_;
    int nextVoice_ = 1;
    double clock_ = 0;
    int width_;
    int height_;
};

} // namespace skewer
