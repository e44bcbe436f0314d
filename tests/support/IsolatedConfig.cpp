/*
 * Points config_dir at a folder made by mkdtemp; the destructor clears the setting before deleting
 * the folder, and deletion errors are dropped rather than thrown.
 */
#include "support/IsolatedConfig.hpp"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "types/Config.hpp"

namespace skewer::testing {

IsolatedConfig::IsolatedConfig() {
    char pattern[] = "/tmp/skewer-test-config-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder for the settings");
    dir_ = pattern;
    Config::Set("config_dir", dir_);
}

IsolatedConfig::~IsolatedConfig() {
    Config::Clear("config_dir");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

} // namespace skewer::testing
