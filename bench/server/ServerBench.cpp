// RegisterPoints over loopback against the real server at 1, 8, 64 and 512 keep-alive clients,
// beside the ceiling that the cipher sets: a decryption and an encryption, each with its own key
// derivation (the server itself derives one key per call: it answers under the request's). The
// server runs on its cores and the clients on theirs (SKEWER_BENCH_CORES; threads inherit the
// affinity of the thread that starts them), and the ceiling is measured on the server's cores in
// the same run. A call that fails is counted and reported, never a reason to stop. SignUps
// measures the server's resident size across 512 sign-ups at the real password cost.
// SKEWER_BENCH_WORKERS overrides the server's worker count; SKEWER_BENCH_AWARDS the awards a run.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/transport/GameServer.hpp"
#include "server/Secrets.hpp"
#include "crypto/Crypto.hpp"
#include "types/Guid.hpp"
#include "protocol/AccountRecords.hpp"
#include "protocol/WireEnvelope.hpp"
#include "protocol/StringCipher.hpp"

using namespace skewer;
using namespace skewer::backend;

namespace {

constexpr const char* PASS = "Bn3Kd8Qw1Zr6Tx0Lm4Hv9Ys2Fc7Jp5Gu1Ea3Io8Wk6Nb0Rq4Mt2Vz9Xl5Cy7S";
constexpr int AWARDS_PER_ACCOUNT = 20;  // a full pool of energy
// Awards per client: about 8000 calls a run (SKEWER_BENCH_AWARDS, for a longer one under a
// profiler) at any number of clients, at least one account's worth.
int AwardsPerClient(int clients) {
    const int total = std::getenv("SKEWER_BENCH_AWARDS") ? std::atoi(std::getenv("SKEWER_BENCH_AWARDS")) : 8000;
    return std::max(AWARDS_PER_ACCOUNT, total / clients / AWARDS_PER_ACCOUNT * AWARDS_PER_ACCOUNT);
}

// A list of cores such as "10-14" or "2,3,8-9".
std::vector<int> ParseCores(const char* spec) {
    std::vector<int> out;
    for (const char* p = spec; *p && *p != '/';) {
        char* end = nullptr;
        const long first = std::strtol(p, &end, 10);
        if (end == p) break;
        long last = first;
        if (*end == '-') last = std::strtol(end + 1, &end, 10);
        for (long c = first; c <= last; ++c) out.push_back(static_cast<int>(c));
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

// The cores of the server and of the clients: SKEWER_BENCH_CORES names them as "SERVER/CLIENTS"
// ("10-12/13-14"), or one list that is split in two halves (the server's the larger one), else
// the cores this process may use are split so.
struct CoreSets {
    std::vector<int> server, clients;
};
const CoreSets& BenchCores() {
    static const CoreSets sets = [] {
        CoreSets out;
        const char* spec = std::getenv("SKEWER_BENCH_CORES");
        if (spec && std::strchr(spec, '/')) {
            out.server = ParseCores(spec);
            out.clients = ParseCores(std::strchr(spec, '/') + 1);
        } else {
            std::vector<int> all = spec ? ParseCores(spec) : std::vector<int>{};
            if (all.empty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                sched_getaffinity(0, sizeof set, &set);
                for (int c = 0; c < CPU_SETSIZE; ++c)
                    if (CPU_ISSET(c, &set)) all.push_back(c);
            }
            const auto half = static_cast<std::ptrdiff_t>((all.size() + 1) / 2);
            out.server.assign(all.begin(), all.begin() + half);
            out.clients.assign(all.begin() + half, all.end());
        }
        if (out.server.empty()) out.server.push_back(0);
        if (out.clients.empty()) out.clients = out.server;
        return out;
    }();
    return sets;
}
int ServerCores() { return static_cast<int>(BenchCores().server.size()); }
cpu_set_t Cores(bool server) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : server ? BenchCores().server : BenchCores().clients) CPU_SET(c, &set);
    return set;
}
void PinTo(bool server) {
    const cpu_set_t set = Cores(server);
    sched_setaffinity(0, sizeof set, &set);
}

// The kernel gives VmRSS in kB. atof skips the blanks after the six-character label and stops at
// the unit, so a line with 204800 kB gives 200. Without such a line the result is 0.
double ResidentMiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Counts the calling thread alone, so a difference means something only when both readings are
// taken on the same thread.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Server and clients live in one process, so this covers both, and the clients' share has to be
// subtracted later.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Filled in by the first call of CipherCeiling, which must therefore come before any read of it.
double cipherCpuPerCall = 0;  // seconds of CPU for one call's decryption and encryption

// What one call of RegisterPoints costs the server in cipher work, per second over the server's
// cores.
double CipherCeiling() {
    static const double ceiling = [] {
        PointsSyncDTO p;
        p.GameId = "skewerdash";
        p.Points = 200;
        p.SyncGUID = Guid::NewGuid().ToString();
        p.UserEmail = "bench@example.com";
        const std::string request = ToJson(p);
        const std::string reply(700, 'x');  // a UserResponse is about this long
        const std::string cipher = StringCipher::Encrypt(request, PASS);
        std::atomic<long> calls{0};
        std::mutex cpuMutex;
        double cpu = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        std::vector<std::thread> threads;
        for (int t = 0; t < ServerCores(); ++t)
            threads.emplace_back([&] {
                PinTo(true);
                const double start = ThreadCpuSeconds();
                while (std::chrono::steady_clock::now() < until) {
                    benchmark::DoNotOptimize(StringCipher::Decrypt(cipher, PASS));
                    benchmark::DoNotOptimize(StringCipher::Encrypt(reply, PASS));
                    ++calls;
                }
                std::lock_guard lock(cpuMutex);
                cpu += ThreadCpuSeconds() - start;
            });
        for (std::thread& t : threads) t.join();
        cipherCpuPerCall = cpu / static_cast<double>(calls.load());
        return static_cast<double>(calls.load()) / 1.5;
    }();
    return ceiling;
}

// A fresh database on the cluster of `adminUrl`, so that every run starts empty.
std::string FreshPostgresDatabase(const std::string& adminUrl, std::string& name) {
    // The name also goes back through the reference, because the destructor of Bench needs it to
    // drop the database.
    name = "skewer_bench_" + Secrets::RandomHex(6);
    OpenPostgres(adminUrl)->ExecuteScript("CREATE DATABASE " + name);
    // The search for the last slash starts at the question mark, so a slash inside the query part
    // is not mistaken for the one before the database name. Without a query, find gives npos and
    // rfind searches from the end. A tail of /admin?opt=1 thus becomes the slash, the new name and
    // ?opt=1.
    const std::size_t query = adminUrl.find('?');
    const std::size_t slash = adminUrl.rfind('/', query);
    return adminUrl.substr(0, slash + 1) + name + (query == std::string::npos ? "" : adminUrl.substr(query));
}

struct Bench {
    std::string dir;
    std::string adminUrl, postgresName;
    std::unique_ptr<GameServer> server;
    std::vector<std::vector<std::pair<std::string, std::string>>> accounts;  // per client: (email, cookie)
    std::vector<std::vector<std::string>> bodies;                            // per client, sealed ahead
    std::mutex mutex;
    std::vector<double> latenciesMs;
    // The extreme starting values let the first real time win the min and the max.
    std::chrono::steady_clock::time_point firstStart = std::chrono::steady_clock::time_point::max();
    std::chrono::steady_clock::time_point lastEnd = std::chrono::steady_clock::time_point::min();
    // A negative value means that no client has taken the reading yet.
    double processCpuAtStart = -1;
    double clientCpu = 0;

    int clients;
    int awardsPerClient;
    std::atomic<long> failed{0};

    Bench(const std::string& database, int clientCount) : clients(clientCount), awardsPerClient(AwardsPerClient(clientCount)) {
        ServerConfig config;
        std::string pattern = (std::filesystem::temp_directory_path() / "skewer-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        adminUrl = database;
        config.database = database.empty() ? dir + "/server.sqlite" : FreshPostgresDatabase(database, postgresName);
        config.passPhrase = PASS;
        config.service.passwordCost = PasswordCost{1, 1024, 1};
        config.service.signInsPerAddressPerMinute = 1 << 20;  // every client comes from loopback
        // The server's own choice for its cores, unless SKEWER_BENCH_WORKERS names a number.
        config.workers = std::getenv("SKEWER_BENCH_WORKERS") ? std::atoi(std::getenv("SKEWER_BENCH_WORKERS")) : 0;
        PinTo(true);  // the server's threads start from here
        server = std::make_unique<GameServer>(std::move(config));
        server->Start();
        PinTo(false);
        const int perClient = (awardsPerClient + AWARDS_PER_ACCOUNT - 1) / AWARDS_PER_ACCOUNT;
        accounts.resize(static_cast<std::size_t>(clients));
        bodies.resize(static_cast<std::size_t>(clients));
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([this, c, perClient] {
                for (int a = 0; a < perClient; ++a) {
                    httplib::Client http("127.0.0.1", server->port());
                    EmailLoginData login;
                    login.email = "c" + std::to_string(c) + "a" + std::to_string(a) + "@example.com";
                    login.password = Crypto::Base64Encode(AsBytes(std::string("bench password")));
                    login.gameId = "skewerdash";
                    auto res = http.Post("/api/auth/createAccountWithEmail", WireEnvelope::Seal(ToJson(login), PASS),
                                         "application/json");
                    const std::string cookie = res ? res->get_header_value("Set-Cookie") : "";
                    accounts[static_cast<std::size_t>(c)].emplace_back(*login.email, cookie.substr(0, cookie.find(';')));
                }
                // Bodies are sealed before the clock runs: the client's cipher work is not what is
                // measured.
                for (int i = 0; i < awardsPerClient; ++i) {
                    PointsSyncDTO p;
                    p.GameId = "skewerdash";
                    p.Points = 200;
                    p.PointsHeight = 1;
                    p.eCPM = *Decimal::Parse("0.5");
                    p.AdsProvider = "AppLovin";
                    p.SyncGUID = Guid::NewGuid().ToString();
                    p.UserEmail = accounts[static_cast<std::size_t>(c)][static_cast<std::size_t>(i / AWARDS_PER_ACCOUNT)].first;
                    bodies[static_cast<std::size_t>(c)].push_back(WireEnvelope::Seal(ToJson(p), PASS));
                }
            });
        for (std::thread& t : threads) t.join();
    }
    ~Bench() {
        server.reset();
        std::filesystem::remove_all(dir);
        if (!postgresName.empty()) OpenPostgres(adminUrl)->ExecuteScript("DROP DATABASE IF EXISTS " + postgresName + " WITH (FORCE)");
    }
};

// Thread 0 creates this before its loop and deletes it after. The other threads may use it only
// inside the loop, between the opening and closing barriers.
Bench* current = nullptr;

void RegisterPoints(benchmark::State& state, const char* engine) {
    const char* postgresUrl = std::getenv("SKEWER_TEST_POSTGRES_URL");
    const std::string database = std::string(engine) == "postgres" && postgresUrl ? postgresUrl : "";
    if (std::string(engine) == "postgres" && database.empty()) {
        state.SkipWithError("no PostgreSQL: set SKEWER_TEST_POSTGRES_URL (tools/pg-test-cluster.sh)");
        return;
    }
    if (state.thread_index() == 0) {
        StringCipher::passPhrase = PASS;
        CipherCeiling();
        current = new Bench(database, state.threads());
    }
    PinTo(false);
    // The barrier of the first iteration keeps the other clients waiting for the setup above.
    const auto client = static_cast<std::size_t>(state.thread_index());
    double clientCpuStart = 0;
    std::vector<double> mine;
    mine.reserve(static_cast<std::size_t>(AwardsPerClient(state.threads())));
    std::unique_ptr<httplib::Client> http;
    std::size_t n = 0;
    for (auto _ : state) {
        if (!http) {
            http = std::make_unique<httplib::Client>("127.0.0.1", current->server->port());
            http->set_keep_alive(true);
            http->set_tcp_nodelay(true);
            // The connection is made before the clock runs: what is measured is keep-alive calls,
            // not 512 connects at once.
            if (n == 0) http->Get("/health");
        }
        const std::vector<std::string>& bodies = current->bodies[client];
        const auto& cookie = current->accounts[client][n / AWARDS_PER_ACCOUNT].second;
        const auto start = std::chrono::steady_clock::now();
        if (n == 0) {
            std::lock_guard lock(current->mutex);
            current->firstStart = std::min(current->firstStart, start);
            if (current->processCpuAtStart < 0) current->processCpuAtStart = ProcessCpuSeconds();
            clientCpuStart = ThreadCpuSeconds();
        }
        auto res = http->Post("/api/user/RegisterPoints", httplib::Headers{{"Cookie", cookie}}, bodies[n], "application/json");
        mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!res || res->status != 200) {
            // Counted, and the connection made anew: a transient failure is a figure, not the end.
            if (current->failed++ < 3)
                std::fprintf(stderr, "a call failed: %s\n",
                             res ? ("status " + std::to_string(res->status) + " " + WireEnvelope::Open(res->body, PASS).value_or("")).c_str()
                                 : ("transport error " + httplib::to_string(res.error())).c_str());
            http.reset();
        } else if (n == 0 || n + 1 == bodies.size()) {
            const std::optional<std::string> reply = WireEnvelope::Open(res->body, PASS);
            const std::optional<UserResponse> r = reply ? ParseJson<UserResponse>(*reply) : std::nullopt;
            if (!r || !r->Succeeded) ++current->failed;
        }
        if (++n == bodies.size()) {
            // Handed over before the loop's closing barrier, after which thread 0 reads them.
            std::lock_guard lock(current->mutex);
            current->latenciesMs.insert(current->latenciesMs.end(), mine.begin(), mine.end());
            current->lastEnd = std::max(current->lastEnd, std::chrono::steady_clock::now());
            current->clientCpu += ThreadCpuSeconds() - clientCpuStart;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
    if (state.thread_index() == 0) {
        // Thread 0 leaves the loop last (the loop's end is a barrier), so every latency is in.
        std::vector<double>& all = current->latenciesMs;
        std::sort(all.begin(), all.end());
        if (!all.empty()) {
            state.counters["p50_ms"] = all[all.size() / 2];
            state.counters["p99_ms"] = all[all.size() * 99 / 100];
        }
        state.counters["rss_MiB"] = ResidentMiB();
        state.counters["ceiling_per_s"] = CipherCeiling();
        // The share of the cipher-bound ceiling: calls per second over all clients.
        const double seconds = std::chrono::duration<double>(current->lastEnd - current->firstStart).count();
        const double perSecond = static_cast<double>(all.size()) / seconds;
        state.counters["calls_per_s"] = perSecond;
        state.counters["of_ceiling"] = perSecond / CipherCeiling();
        // The same share by CPU time, which other load on the machine does not distort: the
        // cipher's CPU per call over the server's CPU per call (the process less its clients).
        const double serverCpu = ProcessCpuSeconds() - current->processCpuAtStart - current->clientCpu;
        state.counters["cpu_of_ceiling"] = cipherCpuPerCall / (serverCpu / static_cast<double>(all.size()));
        state.counters["server_cpu_us"] = serverCpu / static_cast<double>(all.size()) * 1e6;
        state.counters["cipher_cpu_us"] = cipherCpuPerCall * 1e6;
        state.counters["failed"] = static_cast<double>(current->failed.load());
        delete current;
        current = nullptr;
    }
}

// One registration per engine and number of clients, each with its own count of awards.
const bool registered = [] {
    for (const char* engine : {"sqlite", "postgres"})
        for (int clients : {1, 8, 64, 512})
            benchmark::RegisterBenchmark(("RegisterPoints/" + std::string(engine)).c_str(),
                                         [engine](benchmark::State& state) { RegisterPoints(state, engine); })
                ->Threads(clients)
                ->Iterations(AwardsPerClient(clients))
                ->UseRealTime();
    return true;
}();

// The server's resident size before and after 512 sign-ups from 8 clients at the real password
// cost (argon2id in 19 MiB each).
void SignUps(benchmark::State& state) {
    StringCipher::passPhrase = PASS;
    std::string pattern = (std::filesystem::temp_directory_path() / "skewer-bench-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    ServerConfig config;
    config.database = dir + "/server.sqlite";
    config.passPhrase = PASS;
    config.service.signInsPerAddressPerMinute = 1 << 20;
    config.workers = ServerCores();
    PinTo(true);
    auto server = std::make_unique<GameServer>(std::move(config));
    server->Start();
    PinTo(false);
    const double atStart = ResidentMiB();
    std::atomic<long> failed{0};
    for (auto _ : state) {
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c)
            clients.emplace_back([&, c] {
                httplib::Client http("127.0.0.1", server->port());
                for (int i = 0; i < 64; ++i) {
                    EmailLoginData login;
                    login.email = "s" + std::to_string(c) + "n" + std::to_string(i) + "@example.com";
                    login.password = Crypto::Base64Encode(AsBytes(std::string("bench password")));
                    login.gameId = "skewerdash";
                    auto res = http.Post("/api/auth/createAccountWithEmail", WireEnvelope::Seal(ToJson(login), PASS),
                                         "application/json");
                    if (!res || res->status != 200) ++failed;
                }
            });
        for (std::thread& t : clients) t.join();
    }
    state.counters["rss_start_MiB"] = atStart;
    state.counters["rss_after_MiB"] = ResidentMiB();
    state.counters["rss_ratio"] = ResidentMiB() / atStart;
    state.counters["failed"] = static_cast<double>(failed.load());
    server.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(SignUps)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
