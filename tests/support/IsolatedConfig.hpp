#pragma once
#include <string>

namespace skewer::testing {

// Points the "config_dir" setting at a fresh temporary folder for the life of the guard (removed
// with everything in it afterwards), so that no settings file or pass phrase of the user's own
// reaches a test.
class IsolatedConfig {
public:
    IsolatedConfig();
    ~IsolatedConfig();
    IsolatedConfig(const IsolatedConfig&) = delete;
    IsolatedConfig& operator=(const IsolatedConfig&) = delete;
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

} // namespace skewer::testing
