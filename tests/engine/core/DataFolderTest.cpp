/*
 * Checks which folder Device::DataFolder returns for a relative and for an absolute XDG_DATA_HOME,
 * while guards swap the environment variables and put the old values back when their scope ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/Device.hpp"
#include "types/Config.hpp"

namespace skewer {
namespace {

// Sets an environment variable for the life of the guard (tests run one at a time here).
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into a string before the change, since setenv and unsetenv may
        // invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataFolderTest, ARelativeXdgDataHomeIsIgnored) {
    namespace fs = std::filesystem;
    // The process id keeps runs in parallel processes out of each other's folder.
    const fs::path home = fs::temp_directory_path() / ("skewer-datafolder-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ScopedEnv dataDir("SKEWER_DATA_DIR", std::nullopt);
    ScopedEnv homeVar("HOME", home.string());
    Config::Set("data_dir", "");
    {
        ScopedEnv xdg("XDG_DATA_HOME", "relative/share");
        EXPECT_EQ(Device::DataFolder(), (home / ".local/share/skewer-dash").string());
        EXPECT_FALSE(fs::exists("relative")) << "a folder was made under the working folder";
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", (home / "xdg").string());
        EXPECT_EQ(Device::DataFolder(), (home / "xdg" / "skewer-dash").string());
    }
    Config::Clear("data_dir");
    fs::remove_all(home);
}

} // namespace
} // namespace skewer
