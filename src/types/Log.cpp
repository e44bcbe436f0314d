#include "types/Log.hpp"

#include <cstdio>
#include <mutex>

namespace skewer {
namespace {
struct Current {
    std::mutex mutex;
    Log::Sink sink;
};
Current& TheSink() {
    static Current current;
    return current;
}
void Write(Log::Level level, std::string_view line) {
    Current& current = TheSink();
    std::lock_guard lock(current.mutex);
    if (current.sink) {
        current.sink(level, line);
        return;
    }
    std::fprintf(stderr, "%s%.*s\n", level == Log::Level::Error ? "error: " : "", static_cast<int>(line.size()),
                 line.data());
}
} // namespace

void Log::Info(std::string_view line) { Write(Level::Info, line); }
void Log::Error(std::string_view line) { Write(Level::Error, line); }
void Log::SetSink(Sink sink) {
    Current& current = TheSink();
    std::lock_guard lock(current.mutex);
    current.sink = std::move(sink);
}

} // namespace skewer
