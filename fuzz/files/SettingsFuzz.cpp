// A settings file or a pass phrase file of any content gives settings (unknown lines logged) or a
// pass phrase or a clear refusal, never a crash; a phrase file that exists is never replaced.
// First byte: bit 0 chooses the pass phrase file over the settings file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzFolder.hpp"
#include "types/Config.hpp"
#include "types/Log.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    skewer::Log::SetSink([](skewer::Log::Level, std::string_view) {});
    skewer::Config::Set("config_dir", skewer::fuzzing::Folder().string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    namespace fuzzing = skewer::fuzzing;
    using skewer::Config;
    fuzzing::EmptyFolder();
    const std::string_view content(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool phraseFile = data[0] & 1;
    const auto phrasePath = fuzzing::Folder() / "pass_phrase";
    fuzzing::WriteFile(fuzzing::Folder() / (phraseFile ? "pass_phrase" : "settings.ini"), content);
    Config::Reload();
    for (const std::string& key : Config::Keys()) (void)Config::Get(key);
    (void)Config::GetPositiveInt("request_timeout", 10);
    const Config::PassPhrase phrase = Config::LoadPassPhrase();
    if (phrase.ok() == phrase.phrase.empty()) std::abort();  // a phrase or a reason, never both
    if (phraseFile) {
        // The file was there: it is read or refused, never replaced.
        if (std::filesystem::file_size(phrasePath) != content.size()) std::abort();
    }
    return 0;
}
