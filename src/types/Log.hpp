#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace skewer {

// The program's log: plain lines at two levels. Never hand it a pass phrase, password or token.
// Any thread may log: the game's own server and its database run on threads beside the engine.
class Log {
public:
    enum class Level { Info, Error };
    using Sink = std::function<void(Level, std::string_view)>;

    static void Info(std::string_view line);
    static void Error(std::string_view line);

    // Replaces where lines go (standard error by default); an empty sink restores the default.
    // Lines are handed to the sink one at a time, and SetSink returns only once no thread is still
    // inside the sink it replaces, so a sink may capture what its owner destroys after resetting
    // it. A sink must not log itself.
    static void SetSink(Sink sink);
};

} // namespace skewer
