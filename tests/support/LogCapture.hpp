#pragma once
#include <string>
#include <vector>

#include "types/Log.hpp"

namespace skewer::testing {

// Collects the log's lines while it lives, so a test can check what was reported.
class LogCapture {
public:
    LogCapture() {
        Log::SetSink([this](Log::Level level, std::string_view line) {
            (level == Log::Level::Error ? errors : infos).emplace_back(line);
        });
    }
    ~LogCapture() { Log::SetSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool HasError(std::string_view part) const { return Contains(errors, part); }
    bool HasInfo(std::string_view part) const { return Contains(infos, part); }

    std::vector<std::string> infos;
    std::vector<std::string> errors;

private:
    static bool Contains(const std::vector<std::string>& lines, std::string_view part) {
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

} // namespace skewer::testing
