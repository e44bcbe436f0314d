/*
 * Filters log lines by level and passes the rest to the installed sink, or to standard error when
 * there is none. The level is an atomic checked before any lock, so a dropped line never waits;
 * the sink sits behind a mutex that Write holds for the whole call.
 */
#include "types/Log.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace skewer {
namespace {
std::atomic<int> threshold{static_cast<int>(Log::Level::Info)};
struct Current {
    std::mutex mutex;
    Log::Sink sink;
};
Current& TheSink() {
    static Current current;
    return current;
}
void Write(Log::Level level, std::string_view line) {
    if (static_cast<int>(level) < threshold.load(std::memory_order_relaxed)) return;
    Current& current = TheSink();
    // Still held while the sink runs, which is what makes SetSink wait for a call in progress. A
    // sink that logged would try to lock this same mutex again.
    std::lock_guard lock(current.mutex);
    if (current.sink) {
        current.sink(level, line);
        return;
    }
    std::fprintf(stderr, "%s%.*s\n", level == Log::Level::Error ? "error: " : "", static_cast<int>(line.size()),
                 line.data());
}
} // namespace

void Log::Debug(std::string_view line) { Write(Level::Debug, line); }
void Log::Info(std::string_view line) { Write(Level::Info, line); }
void Log::Error(std::string_view line) { Write(Level::Error, line); }
void Log::SetSink(Sink sink) {
    Current& current = TheSink();
    std::lock_guard lock(current.mutex);
    current.sink = std::move(sink);
}
void Log::SetLevel(Level level) { threshold = static_cast<int>(level); }

std::optional<Log::Level> Log::ParseLevel(std::string_view name) {
    if (name == "debug") return Level::Debug;
    if (name == "info") return Level::Info;
    if (name == "error") return Level::Error;
    return std::nullopt;
}

} // namespace skewer
