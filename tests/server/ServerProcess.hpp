#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace skewer::testing {

// The skewer-server program as a child process: `serve` on a free loopback port, its address
// read from the first line of its standard output.
class ServerProcess {
public:
    // `withConsole`: the operators' console on a free port too (consolePort()).
    // `errorFile`: where its standard error goes (else it shares the test's).
    ServerProcess(const std::string& database, const std::string& configDir, const std::string& passPhrase, bool withConsole = false,
                  const std::vector<std::string>& extraArgs = {}, const std::string& errorFile = "") {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (!errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The database in the environment, as its password never goes on a command line.
        std::vector<std::string> args = {SKEWER_SERVER_BINARY, "serve", "--listen", "127.0.0.1:0", "--console-listen",
                                         withConsole ? "127.0.0.1:0" : "off"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"SKEWER_PASS_PHRASE=" + passPhrase, "SKEWER_CONFIG_DIR=" + configDir, "SKEWER_DATABASE=" + database};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("SKEWER_", 0) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int rc = posix_spawn(&pid_, SKEWER_SERVER_BINARY, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start skewer-server");
        }
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        const std::size_t lines = withConsole ? 2 : 1;
        const auto complete = [&] { return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\n')) >= lines; };
        while (!complete() && poll(&p, 1, 30000) > 0) {
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
        const std::string first = line.substr(0, line.find('\n'));
        const std::size_t colon = first.rfind(':');
        if (first.rfind("http://127.0.0.1:", 0) != 0 || colon == std::string::npos) {
            Kill(SIGKILL);
            throw std::runtime_error("skewer-server printed no address: " + line);
        }
        port_ = std::stoi(first.substr(colon + 1));
        if (withConsole) {
            const std::string second = line.substr(first.size() + 1);
            if (second.rfind("console: http://127.0.0.1:", 0) != 0) {
                Kill(SIGKILL);
                throw std::runtime_error("skewer-server printed no console address: " + line);
            }
            consolePort_ = std::stoi(second.substr(second.rfind(':') + 1));
        }
    }
    ~ServerProcess() { Kill(SIGKILL); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    int consolePort() const { return consolePort_; }
    pid_t pid() const { return pid_; }

    // Sends `signal` and waits for the process; the exit status, or -1 when it was not running.
    int Kill(int signal) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int consolePort_ = 0;
};

} // namespace skewer::testing
