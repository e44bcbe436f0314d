#include "types/Log.hpp"

#include <cstdio>

namespace skewer {
namespace {
Log::Sink& CurrentSink() {
    static Log::Sink sink;
    return sink;
}
void Write(Log::Level level, std::string_view line) {
    if (auto& sink = CurrentSink()) {
        sink(level, line);
        return;
    }
    std::fprintf(stderr, "%s%.*s\n", level == Log::Level::Error ? "error: " : "", static_cast<int>(line.size()),
                 line.data());
}
} // namespace

void Log::Info(std::string_view line) { Write(Level::Info, line); }
void Log::Error(std::string_view line) { Write(Level::Error, line); }
void Log::SetSink(Sink sink) { CurrentSink() = std::move(sink); }

} // namespace skewer
