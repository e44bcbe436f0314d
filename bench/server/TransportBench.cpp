// The listener under slow, many and idle clients: a fresh call while ten times the workers sit
// in slow connections, 2000 calls arriving at once, and the latency at 512 keep-alive clients
// that call now and then. Every call is a status call (an enveloped reply from the database).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/transport/GameServer.hpp"

using namespace skewer;
using namespace skewer::backend;

namespace {

constexpr const char* PASS = "Wq7Lz2Nx5Kc9Vb3Hd6Js1Fg8Tr4Ym0Pe2Ua7Io5Xn9Cl3Dk6Ht1Rb8Sg4Mv0Z";
constexpr const char* STATUS = "/api/ServerStatus/status?gameId=skewerdash&gameSettingsVersion=1";

// Enough descriptors for both ends of every connection in one process.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 16384);
    setrlimit(RLIMIT_NOFILE, &limit);
}

struct Server {
    std::string dir;
    std::unique_ptr<GameServer> game;
    explicit Server(int workers) {
        std::string pattern = (std::filesystem::temp_directory_path() / "skewer-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        ServerConfig config;
        config.database = dir + "/server.sqlite";
        config.passPhrase = PASS;
        config.workers = workers;
        game = std::make_unique<GameServer>(std::move(config));
        game->Start();
    }
    ~Server() {
        game.reset();
        std::filesystem::remove_all(dir);
    }
    int port() const { return game->port(); }
};

int Connect(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return s;
    if (s >= 0) close(s);
    return -1;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

// Ten times the workers in connections that send a header line every second and never finish;
// the figure is the slowest of the fresh calls made meanwhile (the goal: under 1 s).
void SlowClients(benchmark::State& state) {
    RaiseDescriptorLimit();
    constexpr int WORKERS = 4;
    Server server(WORKERS);
    std::vector<int> slow;
    for (int i = 0; i < 10 * WORKERS; ++i) {
        const int s = Connect(server.port());
        if (s < 0) return state.SkipWithError("cannot connect");
        const char start[] = "POST /api/user/RegisterPoints HTTP/1.1\r\nHost: x\r\n";
        if (write(s, start, sizeof start - 1) < 0) return state.SkipWithError("cannot write");
        slow.push_back(s);
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        while (trickling) {
            for (int s : slow) send(s, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    std::vector<double> ms;
    int failed = 0;
    for (auto _ : state) {
        httplib::Client fresh("127.0.0.1", server.port());
        fresh.set_read_timeout(5, 0);
        const auto t0 = std::chrono::steady_clock::now();
        auto res = fresh.Get(STATUS);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (!res || res->status != 200) ++failed;
    }
    trickling = false;
    trickle.join();
    for (int s : slow) close(s);
    state.counters["slow_connections"] = static_cast<double>(slow.size());
    state.counters["fresh_max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["fresh_p50_ms"] = Percentile(ms, 0.5);
    state.counters["failed"] = failed;
}

// 2000 connections opened at once, each sending one call before any is answered; every one
// must be answered (the backlog is the system's, so none is reset).
void Burst(benchmark::State& state) {
    RaiseDescriptorLimit();
    constexpr int CALLS = 2000;
    Server server(0);
    const std::string request = std::string("GET ") + STATUS + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    int answered = 0, refused = 0;
    double wallMs = 0;
    for (auto _ : state) {
        answered = refused = 0;
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<pollfd> fds;
        for (int i = 0; i < CALLS; ++i) {
            const int s = Connect(server.port());
            if (s < 0 || write(s, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
                ++refused;
                if (s >= 0) close(s);
                continue;
            }
            fds.push_back({s, POLLIN, 0});
        }
        std::vector<std::string> got(fds.size());
        std::size_t open = fds.size();
        const auto until = t0 + std::chrono::seconds(60);  // the bound of the run, not a goal
        while (open > 0 && std::chrono::steady_clock::now() < until) {
            if (poll(fds.data(), fds.size(), 1000) <= 0) continue;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    got[i].append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                // The server closes after the answer (Connection: close).
                if (got[i].rfind("HTTP/1.1 200", 0) == 0) ++answered;
                else ++refused;
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
        for (pollfd& p : fds)
            if (p.fd >= 0) {
                ++refused;
                close(p.fd);
            }
        wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["calls"] = CALLS;
    state.counters["answered"] = answered;
    state.counters["not_answered"] = refused;
    state.counters["all_in_ms"] = wallMs;
}

// 512 clients, each on one keep-alive connection, calling at random moments (a quarter of a
// second apart on average, about 2000 calls a second in all); the figure is the p99 of a call
// (the goal: under 50 ms).
void KeepAliveClients(benchmark::State& state) {
    RaiseDescriptorLimit();
    constexpr int CLIENTS = 512;
    constexpr int CALLS_EACH = 24;
    Server server(0);
    std::mutex mutex;
    std::vector<double> all;
    std::atomic<int> failed{0};
    for (auto _ : state) {
        all.clear();
        std::vector<std::thread> clients;
        for (int c = 0; c < CLIENTS; ++c)
            clients.emplace_back([&, c] {
                httplib::Client http("127.0.0.1", server.port());
                http.set_keep_alive(true);
                http.set_tcp_nodelay(true);
                http.set_read_timeout(30, 0);
                std::mt19937 random(static_cast<unsigned>(c));
                std::uniform_int_distribution<int> think(0, 500);
                std::vector<double> mine;
                for (int i = 0; i < CALLS_EACH; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(think(random)));
                    const auto t0 = std::chrono::steady_clock::now();
                    auto res = http.Get(STATUS);
                    mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                    if (!res || res->status != 200) ++failed;
                }
                std::lock_guard lock(mutex);
                all.insert(all.end(), mine.begin(), mine.end());
            });
        for (std::thread& t : clients) t.join();
    }
    state.counters["clients"] = CLIENTS;
    state.counters["p50_ms"] = Percentile(all, 0.5);
    state.counters["p99_ms"] = Percentile(all, 0.99);
    state.counters["failed"] = failed.load();
}

BENCHMARK(SlowClients)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Burst)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(KeepAliveClients)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
