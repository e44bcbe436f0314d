#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace skewer {

// The program's log: plain lines at two levels. Never hand it a pass phrase, password or token.
class Log {
public:
    enum class Level { Info, Error };
    using Sink = std::function<void(Level, std::string_view)>;

    static void Info(std::string_view line);
    static void Error(std::string_view line);

    // Replaces where lines go (standard error by default); an empty sink restores the default.
    static void SetSink(Sink sink);
};

} // namespace skewer
