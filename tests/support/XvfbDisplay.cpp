/*
 * Makes an X display available through the process-wide DISPLAY variable, starting Xvfb as a child
 * process if the variable is unset or empty. The constructor blocks until the server has sent its
 * display number down a pipe, and only then sets DISPLAY. Each failure leaves a text in error_ and
 * no child behind, so a positive pid_ afterwards means a server is owned, which is what the
 * destructor goes by.
 */
#include "XvfbDisplay.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace skewer::testing {
namespace {
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}
} // namespace

XvfbDisplay::XvfbDisplay() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return;
    if (!OnPath("Xvfb")) {
        error_ = "Xvfb is not installed and DISPLAY is not set: install the xvfb package to run the window tests";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "no pipe for Xvfb";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        // The write end stays open across the exec, so Xvfb inherits it and is told its number.
        const std::string fd = std::to_string(fds[1]);
        // -noreset: by default the server resets when its last client leaves and refuses the
        // connections that come during the reset, and the tests close their window and open the
        // next one at once.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        // Reached only when the exec fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While this copy is open, the read below gets no end of file when the child dies, and a
    // failed exec would use up the whole timeout.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        error_ = "Xvfb could not be started (fork failed)";
        return;
    }
    // Xvfb writes the display number it took once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The number may come in pieces, so reading goes on to the newline, with up to 15 seconds for
    // each wait.
    while (number.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    if (number.empty()) {
        error_ = "Xvfb started but reported no display";
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
}

XvfbDisplay::~XvfbDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    unsetenv("DISPLAY");
}

} // namespace skewer::testing
