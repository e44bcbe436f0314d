// A preference store file of any content opens (a damaged one is set aside and a fresh store
// used) or is refused with a message, never a crash; an opened store can be read and written.
// Seeds are damaged SQLite files (fuzz/seeds/store_open).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzFolder.hpp"
#include "prefs/Prefs.hpp"
#include "types/Log.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    skewer::Log::SetSink([](skewer::Log::Level, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fuzzing = skewer::fuzzing;
    using skewer::Prefs;
    fuzzing::EmptyFolder();
    const auto file = fuzzing::Folder() / "prefs.sqlite";
    fuzzing::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const Prefs::OpenResult opened = Prefs::Open(file.string());
    if (opened) {
        for (const Prefs::Entry& entry : Prefs::Entries()) (void)Prefs::GetString(entry.key);
        Prefs::SetString("written", "after");
        if (Prefs::GetString("written") != "after") std::abort();
    } else if (opened.message.empty()) {
        std::abort();
    }
    Prefs::Close();
    return 0;
}
