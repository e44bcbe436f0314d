#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace skewer::testing {

// Runs `check` in a child process under an unprivileged user ("nobody") when the tests run as
// root, whom file permissions do not bind; otherwise in a child as the current user. Returns what
// `check` returned (empty for success), or a text saying that the child failed. Give the folders
// that the check walks through search permission for others.
inline std::string AsAnotherUser(const std::function<std::string()>& check) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid < 0) return "no child";
    if (pid == 0) {
        close(fds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const std::string result = check();
        if (!result.empty() && write(fds[1], result.data(), result.size()) < 0) _exit(4);
        _exit(0);
    }
    close(fds[1]);
    std::string result;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed (" + std::to_string(status) + ")";
    return result;
}

} // namespace skewer::testing
