#pragma once
#include <string>

#include <sys/types.h>

namespace skewer::testing {

// A virtual X display for window tests on machines without one. When DISPLAY is set it is used
// as it is; otherwise Xvfb is started on a free display number (it picks one itself and reports
// it), DISPLAY points at it, and the server is stopped again when this goes away.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string error_;
};

} // namespace skewer::testing
