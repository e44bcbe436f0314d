#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "types/Log.hpp"

namespace skewer::testing {

// Collects the log's lines while it lives, so a test can check what was reported. Lines may come
// from any thread; while threads that log still run (a server), read them through Infos(),
// Errors() and the Has* checks, which take copies under the capture's lock. `infos` and `errors`
// themselves are for tests whose logging happens on their own thread.
class LogCapture {
public:
    LogCapture() {
        Log::SetSink([this](Log::Level level, std::string_view line) {
            std::lock_guard lock(mutex_);
            (level == Log::Level::Error ? errors : infos).emplace_back(line);
        });
    }
    ~LogCapture() { Log::SetSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool HasError(std::string_view part) const { return Contains(Errors(), part); }
    bool HasInfo(std::string_view part) const { return Contains(Infos(), part); }
    std::vector<std::string> Infos() const {
        std::lock_guard lock(mutex_);
        return infos;
    }
    std::vector<std::string> Errors() const {
        std::lock_guard lock(mutex_);
        return errors;
    }

    std::vector<std::string> infos;
    std::vector<std::string> errors;

private:
    static bool Contains(const std::vector<std::string>& lines, std::string_view part) {
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    mutable std::mutex mutex_;
};

} // namespace skewer::testing
