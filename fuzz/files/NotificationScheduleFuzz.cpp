// A kept notification schedule of any content is read, or refused and logged as damaged (the
// schedule then starts empty), never a crash; what is read has ids and times the stand-in uses.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzFolder.hpp"
#include "backends/sim/NotificationsSim.hpp"
#include "types/Log.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    skewer::Log::SetSink([](skewer::Log::Level, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fuzzing = skewer::fuzzing;
    fuzzing::EmptyFolder();
    const auto file = fuzzing::Folder() / "notifications.json";
    fuzzing::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    skewer::NotificationsSim sim(file.string());
    for (const skewer::NotificationsSim::Pending& p : sim.pending()) {
        if (p.id < 1 || p.period.Ticks() < 0) std::abort();
        if (sim.Find(p.id) == nullptr) std::abort();
    }
    return 0;
}
