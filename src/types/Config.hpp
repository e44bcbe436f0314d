#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skewer {

// The program's settings: server URLs, sign-in client ids, external URLs, the cipher pass phrase
// and the like, by key. None of them is written in the source.
//
// Where a value comes from, the first that has it wins:
//   1. Set() (tests);
//   2. SetForProcess() (the program's own choices: --server-url, the local server's address);
//   3. the environment: SKEWER_ followed by the key in upper case (SKEWER_SERVER_URL);
//   4. the settings file: key=value lines, '#' starts a comment line, blanks around key and value
//      are dropped. Its path is the setting "settings_file", by default settings.ini in the
//      configuration folder. Unknown keys are logged and ignored;
//   5. the build configuration (cmake/Settings.cmake, cache variables SKEWER_<KEY>).
// An empty value counts as unset. Any thread may read and set them. The file is read on first use and again after Reload() and
// between apps, when the values set by Set() are dropped as well.
class Config {
public:
    // The value, or the empty text when no source has it.
    static std::string Get(std::string_view key);
    static std::optional<std::string> Find(std::string_view key);
    // A whole number > 0; `fallback` when unset, and (logged) when the value is not one.
    static int GetPositiveInt(std::string_view key, int fallback);

    // Overrides every other source until Clear() or the end of the app; an empty value hides the
    // others.
    static void Set(std::string_view key, std::string value);
    static void Clear(std::string_view key);
    // Outranks the environment and every source below it for the rest of the process, also across
    // apps (Set() still wins). Unlike setenv, safe while other threads read settings.
    static void SetForProcess(std::string_view key, std::string value);
    static void ClearForProcess(std::string_view key);
    static void Reload();

    // Keys that the build configuration declares.
    static std::vector<std::string> Keys();
    static bool IsKnown(std::string_view key);

    // The user's configuration folder: the setting "config_dir", else $XDG_CONFIG_HOME/skewer-dash,
    // else ~/.config/skewer-dash.
    static std::string ConfigDir();

    // Why the settings file cannot be used (it exists but is not a readable regular file of at
    // most SETTINGS_FILE_MAX_BYTES); empty when it was read or is not there.
    static std::string SettingsFileError();
    static constexpr std::size_t SETTINGS_FILE_MAX_BYTES = 1024 * 1024;

    // The application's cipher pass phrase: the setting "pass_phrase" when one is configured;
    // otherwise the file "pass_phrase" in the configuration folder, which is made when it does not
    // exist, with PASS_PHRASE_LENGTH letters and digits from the secure generator, readable by the
    // user alone, and kept from then on so that stored secrets stay readable. A phrase file that
    // exists but cannot be read (permissions, a folder, a link to nothing, a special file, empty,
    // over PASS_PHRASE_FILE_MAX_BYTES), a configuration folder that is not a folder, a settings
    // file that cannot be read, or a new file that cannot be written give `error` (naming the
    // file and the fault) and no phrase; nothing is written then.
    // With `mayMake` false a phrase file that does not exist is not made: `missing` says so, for
    // a caller that first looks whether secrets without a phrase are already stored.
    struct PassPhrase {
        std::string phrase;
        std::string error;
        bool missing = false;
        std::string file;  // the phrase file, when the phrase comes from one
        bool ok() const { return error.empty() && !missing; }
    };
    static PassPhrase LoadPassPhrase(bool mayMake = true);
    static constexpr std::size_t PASS_PHRASE_FILE_MAX_BYTES = 4 * 1024;
    static constexpr int PASS_PHRASE_LENGTH = 60;
    static bool IsWellFormedPassPhrase(std::string_view phrase);
};

} // namespace skewer
