#pragma once
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "types/Json.hpp"

namespace skewer::testing {

// The game program under --headless --drive, with its own data and configuration folders:
// Send writes one command line and reads the one answer line.
class DriveProcess {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;
    explicit DriveProcess(const std::vector<std::string>& extraArgs = {}, const Environment& environment = {})
        : extraArgs_(extraArgs), environment_(environment) {
        namespace fs = std::filesystem;
        root_ = fs::temp_directory_path() / ("skewer-drive-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
        fs::remove_all(root_);
        fs::create_directories(root_ / "data");
        fs::create_directories(root_ / "config");
        Launch();
    }

    // The program is killed (SIGKILL, as a player's phone or a crash would end it) and started
    // again on the same data and configuration folders.
    void KillAndStartAgain() {
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        in_ = out_ = nullptr;
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        exited_ = false;
        Launch();
    }

private:
    void Launch() {
        const auto& extraArgs = extraArgs_;
        const auto& environment = environment_;
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            const std::string log = (root_ / "stderr.txt").string();
            if (std::FILE* err = std::fopen(log.c_str(), "w")) ::dup2(::fileno(err), 2);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::setenv("SKEWER_DATA_DIR", (root_ / "data").c_str(), 1);
            ::setenv("SKEWER_CONFIG_DIR", (root_ / "config").c_str(), 1);
            ::unsetenv("DISPLAY");
            for (const auto& [key, value] : environment) ::setenv(key.c_str(), value.c_str(), 1);
            std::vector<std::string> args{SKEWER_DASH_BINARY, "--headless", "--drive"};
            args.insert(args.end(), extraArgs.begin(), extraArgs.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = ::fdopen(toChild[1], "w");
        out_ = ::fdopen(fromChild[0], "r");
    }

public:
    ~DriveProcess() {
        if (in_) std::fclose(in_);
        if (pid_ > 0 && !exited_) {
            // Closing its input ends the drive; a hung program is stopped.
            for (int i = 0; i < 200 && !Exited(); ++i) ::usleep(50 * 1000);
            if (!exited_) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        if (out_) std::fclose(out_);
        // A sanitizer's report in the game fails the test that drove it.
        const std::string log = Log();
        for (const char* report : {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            if (log.find(report) != std::string::npos) ADD_FAILURE() << "the game reported a fault:\n" << log;
        std::filesystem::remove_all(root_);
    }
    DriveProcess(const DriveProcess&) = delete;
    DriveProcess& operator=(const DriveProcess&) = delete;

    bool ok() const { return in_ && out_; }
    // The player's data folder (where the local server keeps its database) and configuration folder.
    std::filesystem::path dataDir() const { return root_ / "data"; }
    std::filesystem::path configDir() const { return root_ / "config"; }

    // The raw answer line; empty when the program gave none.
    std::string SendLine(const std::string& line) {
        std::fputs((line + "\n").c_str(), in_);
        std::fflush(in_);
        std::string answer;
        char buffer[65536];
        while (std::fgets(buffer, sizeof buffer, out_)) {
            answer += buffer;
            if (!answer.empty() && answer.back() == '\n') break;
        }
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }
    Json Send(const Json& command) {
        const std::string line = SendLine(DumpJson(command));
        std::optional<Json> answer = ParseJsonValue(line);
        return answer ? *answer : Json{{"ok", false}, {"error", "no answer: " + line}};
    }

    // Waits for the program to end and gives its exit status (-1 when it did not end).
    int Wait(double seconds = 10) {
        for (int i = 0; i < static_cast<int>(seconds * 20) && !Exited(); ++i) ::usleep(50 * 1000);
        return exited_ ? status_ : -1;
    }
    std::string Log() const {
        std::string text;
        if (std::FILE* f = std::fopen((root_ / "stderr.txt").c_str(), "r")) {
            char buffer[4096];
            while (std::fgets(buffer, sizeof buffer, f)) text += buffer;
            std::fclose(f);
        }
        return text;
    }

private:
    bool Exited() {
        if (exited_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return exited_;
    }
    static inline int count_ = 0;
    std::vector<std::string> extraArgs_;
    Environment environment_;
    std::filesystem::path root_;
    pid_t pid_ = -1;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    bool exited_ = false;
    int status_ = -1;
};

} // namespace skewer::testing
