#include "backends/sim/ShareFolder.hpp"

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <system_error>

#include "engine/App.hpp"
#include "engine/Device.hpp"
#include "types/WallClock.hpp"

namespace skewer {

namespace fs = std::filesystem;

std::string ShareFolder::Folder() const {
    return folder_.empty() ? (fs::path(Device::DataFolder()) / "shares").string() : folder_;
}

void ShareFolder::ShareScreenshot(const std::string& fileName, const std::string& subject, const std::string& message) {
    App* app = App::current();
    if (!app) {
        Log::Error("no app is running; the screenshot is not shared");
        return;
    }
    const fs::path dir = Folder();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        Log::Error("the shares folder " + dir.string() + " cannot be made (" + ec.message() + "); nothing is shared");
        return;
    }
    // One file per share, named by the moment, so earlier shares are kept.
    const DateTime now = WallClock::UtcNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-%03d", now.Year(), now.Month(), now.Day(), now.Hour(),
                  now.Minute(), now.Second(), now.Millisecond());
    fs::path path = dir / (fileName + "-" + stamp + ".png");
    for (int n = 2; fs::exists(path); ++n) path = dir / (fileName + "-" + stamp + "-" + std::to_string(n) + ".png");
    if (!app->backend().Screenshot(*app, path.string())) {
        Log::Error("the screenshot could not be taken; nothing is shared");
        return;
    }
    saved_.push_back(path.string());
    std::string line = "shared a screenshot: saved to " + path.string();
    if (!subject.empty()) line += " (subject \"" + subject + "\")";
    if (!message.empty()) line += " (message \"" + message + "\")";
    Log::Info(line);
}

void ShareFolder::ShareText(const std::string& title, const std::string& text) {
    const fs::path dir = Folder();
    std::error_code ec;
    fs::create_directories(dir, ec);
    const DateTime now = WallClock::UtcNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-%03d", now.Year(), now.Month(), now.Day(), now.Hour(),
                  now.Minute(), now.Second(), now.Millisecond());
    fs::path path = dir / (std::string("text-") + stamp + ".txt");
    for (int n = 2; fs::exists(path); ++n) path = dir / (std::string("text-") + stamp + "-" + std::to_string(n) + ".txt");
    std::ofstream out(path);
    out << title << "\n" << text << "\n";
    if (ec || !out) {
        Log::Error("the shared text could not be saved in " + dir.string());
        return;
    }
    saved_.push_back(path.string());
    Log::Info("shared a text: saved to " + path.string());
}

} // namespace skewer
