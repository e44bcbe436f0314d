#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace skewer {

// The program's log: plain lines at three levels. Never hand it a pass phrase, password or token.
// Any thread may log: the game's own server and its database run on threads beside the engine.
class Log {
public:
    enum class Level { Debug, Info, Error };
    using Sink = std::function<void(Level, std::string_view)>;

    static void Debug(std::string_view line);
    static void Info(std::string_view line);
    static void Error(std::string_view line);

    // Lines below `level` are dropped (the default keeps Info and Error).
    static void SetLevel(Level level);
    // "debug", "info" or "error".
    static std::optional<Level> ParseLevel(std::string_view name);

    // Replaces where lines go (standard error by default); an empty sink restores the default.
    // Lines are handed to the sink one at a time, and SetSink returns only once no thread is still
    // inside the sink it replaces, so a sink may capture what its owner destroys after resetting
    // it. A sink must not log itself.
    static void SetSink(Sink sink);
};

} // namespace skewer
