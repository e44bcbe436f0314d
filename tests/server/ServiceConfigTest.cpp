// The server as an operator installs and runs it: its configuration file and the precedence of
// its sources, the admin commands' refusals, reloads, and its database's schema and backups.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ServerTestBase.hpp"
#include <httplib.h>

#include "server/ServerOptions.hpp"
#include "server/storage/Sql.hpp"
#include "types/Config.hpp"

extern char** environ;

namespace skewer::testing {
namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

// skewer-server with `args`, the environment cleared of SKEWER_ settings but for `env`; waits
// for it unless `keep` is set (then `pid` is the running process and `out` its first lines).
Outcome RunServer(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> all = {SKEWER_SERVER_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("SKEWER_", 0) != 0) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, SKEWER_SERVER_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) throw std::runtime_error("cannot start skewer-server");
    Outcome run;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class ServiceConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("skewer-service-" + std::to_string(getpid()) + "-" +
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "config");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string Path(const std::string& name) const { return (root / name).string(); }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(Path(name)) << text; }
    std::vector<std::string> Env() const { return {"SKEWER_CONFIG_DIR=" + Path("config")}; }
    std::filesystem::path root;
    IsolatedConfig isolated;
};

TEST_F(ServiceConfigTest, SettingsComeFromTheFileThenTheEnvironmentThenTheCommandLine) {
    Write("server.conf", "listen = 127.0.0.1:1111\nconsole_listen = 127.0.0.1:2222\nworkers = 3\ndata_dir = " + Path("from-file") +
                             "\ntrusted_proxies = 10.0.0.1, 10.0.0.2\naccess_log = 1\nlog_level = error\n");
    std::string error;
    auto serve = backend::ParseServeArgs({"--config", Path("server.conf")}, error);
    ASSERT_TRUE(serve) << error;
    EXPECT_EQ(serve->configFile, Path("server.conf"));
    EXPECT_EQ(serve->config.port, 1111);
    EXPECT_EQ(serve->console.port, 2222);
    EXPECT_EQ(serve->config.workers, 3);
    EXPECT_EQ(serve->config.database, Path("from-file") + "/server.sqlite");
    EXPECT_EQ(serve->config.trustedProxies, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_TRUE(serve->config.accessLog);
    EXPECT_EQ(serve->logLevel, Log::Level::Error);

    setenv("SKEWER_WORKERS", "5", 1);
    setenv("SKEWER_LISTEN", "127.0.0.1:3333", 1);
    serve = backend::ParseServeArgs({"--config=" + Path("server.conf"), "--listen", "127.0.0.1:4444", "--console-listen", "off"}, error);
    unsetenv("SKEWER_WORKERS");
    unsetenv("SKEWER_LISTEN");
    ASSERT_TRUE(serve) << error;
    EXPECT_EQ(serve->config.workers, 5) << "the environment over the file";
    EXPECT_EQ(serve->config.port, 4444) << "the command line over both";
    EXPECT_FALSE(serve->consoleOn);

    Write("bad.conf", "workers = many\n");
    EXPECT_FALSE(backend::ParseServeArgs({"--config", Path("bad.conf")}, error));
    EXPECT_NE(error.find("not \"many\""), std::string::npos) << error;
    EXPECT_FALSE(backend::ParseServeArgs({"--config", Path("missing.conf")}, error));
    EXPECT_NE(error.find("no configuration file"), std::string::npos) << error;
    Write("level.conf", "log_level = loud\n");
    EXPECT_FALSE(backend::ParseServeArgs({"--config", Path("level.conf")}, error));
    EXPECT_NE(error.find("debug, info or error"), std::string::npos) << error;
    Config::Clear("settings_file");
    Config::Reload();
}

TEST_F(ServiceConfigTest, TheDatabasePasswordNeverGoesOnTheCommandLine) {
    std::string error;
    EXPECT_FALSE(backend::ParseServeArgs({"--database", "postgresql://skewer:secret@db.example/skewer"}, error));
    EXPECT_NE(error.find("process list"), std::string::npos) << error;
    EXPECT_FALSE(backend::ParseServeArgs({"--database", "postgresql://db.example/skewer?password=secret"}, error));
    auto serve = backend::ParseServeArgs({"--database", "postgresql://skewer@db.example/skewer"}, error);
    ASSERT_TRUE(serve) << error;
    // The URL with its password may come from a file of its own.
    Write("database_url", "postgresql://skewer:secret@db.example/skewer\n");
    Write("server.conf", "database_url_file = " + Path("database_url") + "\n");
    serve = backend::ParseServeArgs({"--config", Path("server.conf")}, error);
    ASSERT_TRUE(serve) << error;
    EXPECT_EQ(serve->config.database, "postgresql://skewer:secret@db.example/skewer");
    Config::Clear("settings_file");
    Config::Reload();
}

TEST_F(ServiceConfigTest, AServerRunByAConfigurationFileWantsItsPassPhrase) {
    Write("server.conf", "data_dir = " + Path("data") + "\nconsole_listen = off\n");
    Outcome run = RunServer({"serve", "--config", Path("server.conf")}, Env());
    EXPECT_EQ(run.status, 2) << "a configuration fault: the unit does not restart it";
    EXPECT_FALSE(std::filesystem::exists(Path("config/pass_phrase"))) << "no phrase of its own that no client shares";
    EXPECT_FALSE(std::filesystem::exists(Path("data"))) << "nor a database";
    run = RunServer({"--version"}, Env());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("skewer-server ", 0), 0u) << run.out;
}

TEST_F(ServiceConfigTest, AdminNeverMakesADatabaseAndEveryFailureIsAnErrorLine) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"admin", "users", "list"}, "no database at"},
        {{"admin", "--data-dir", "typo", "withdrawals", "list", "--pending"}, "no database at"},
        {{"admin", "--dat-dir", "x", "users", "list"}, "unknown option"},
        {{"admin"}, "admin wants a command"},
        {{"admin", "--data-dir", "x", "--database", "y", "users", "list"}, "two databases"},
        {{"admin", "--database", "postgresql://u:pw@h/db", "users", "list"}, "process list"},
        {{"admin", "--data-dir", "typo", "backup", "copy.sqlite"}, "no database at"},
    };
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(root);
    for (const auto& c : cases) {
        const Outcome run = RunServer(c.args, Env());
        EXPECT_EQ(run.status, 1) << c.error;
        const std::optional<Json> line = ParseJsonValue(run.out.substr(0, run.out.find('\n')));
        ASSERT_TRUE(line && line->contains("error")) << run.out;
        EXPECT_NE((*line)["error"].get<std::string>().find(c.error), std::string::npos) << run.out;
    }
    EXPECT_EQ(RunServer({"admin", "--help"}, Env()).status, 0);
    EXPECT_EQ(RunServer({"admin", "users", "list", "--help"}, Env()).status, 0);
    EXPECT_TRUE(std::filesystem::is_empty(root / "config"));
    EXPECT_FALSE(std::filesystem::exists(root / "server.sqlite")) << "no command made a database";
    EXPECT_FALSE(std::filesystem::exists(root / "typo"));

    // init makes it; then the commands find it, and a backup is a database of its own.
    const Outcome init = RunServer({"admin", "--data-dir", Path("data"), "init"}, Env());
    ASSERT_EQ(init.status, 0) << init.out;
    EXPECT_NE(init.out.find("\"schemaVersion\""), std::string::npos);
    const Outcome add = RunServer({"admin", "--data-dir", Path("data"), "operators", "add", "olga@example.com", "--role", "viewer"}, Env());
    ASSERT_EQ(add.status, 0) << add.out;
    EXPECT_NE(add.out.find("\"password\""), std::string::npos);
    EXPECT_EQ(RunServer({"admin", "--data-dir", Path("data"), "operators", "add", "x@example.com", "--role", "root"}, Env()).status, 1);
    const Outcome backup = RunServer({"admin", "--data-dir", Path("data"), "backup", Path("copy.sqlite")}, Env());
    ASSERT_EQ(backup.status, 0) << backup.out;
    EXPECT_EQ(RunServer({"admin", "--data-dir", Path("data"), "backup", Path("copy.sqlite")}, Env()).status, 1) << "never over a file";
    std::unique_ptr<backend::Database> copy = backend::Database::OpenExisting(Path("copy.sqlite"));
    EXPECT_EQ(copy->WithConnection([](backend::SqlConnection& c) { return c.QueryOne("SELECT email FROM operators")->Text(0); }),
              "olga@example.com");
    std::filesystem::current_path(cwd);
}

TEST_F(ServiceConfigTest, MigrationsRecordWhenAndAnOlderServerRefusesANewerSchema) {
    const std::string file = Path("server.sqlite");
    int version = 0;
    {
        std::unique_ptr<backend::Database> db = backend::Database::Open(file);
        version = db->SchemaVersion();
        const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        db->WithConnection([&](backend::SqlConnection& c) {
            for (const backend::SqlRow& r : c.Query("SELECT applied_ms FROM schema_migrations"))
                EXPECT_NEAR(static_cast<double>(r.Int(0)), static_cast<double>(now), 60'000.0);
            c.Execute("INSERT INTO schema_migrations (version, applied_ms) VALUES (?, ?)", {std::int64_t{version + 1}, now});
        });
    }
    try {
        backend::Database::Open(file);
        ADD_FAILURE() << "a newer schema was used";
    } catch (const backend::SqlError& e) {
        const std::string why = e.what();
        EXPECT_NE(why.find("version " + std::to_string(version + 1)), std::string::npos) << why;
        EXPECT_NE(why.find("this server's " + std::to_string(version)), std::string::npos) << why;
    }
}

TEST_F(ServiceConfigTest, AReloadTakesTheRenewedCertificateAndKeepsTheOldOneWhenTheNewDoesNotLoad) {
    // Two self-signed certificates for 127.0.0.1, made by the openssl program.
    for (const char* name : {"a", "b"}) {
        const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 "
                                 "-addext subjectAltName=IP:127.0.0.1 -keyout " + Path(std::string(name) + ".key") + " -out " +
                                 Path(std::string(name) + ".pem") + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make a certificate";
    }
    const auto install = [&](const std::string& name) {
        std::filesystem::copy_file(Path(name + ".pem"), Path("live.pem"), std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(Path(name + ".key"), Path("live.key"), std::filesystem::copy_options::overwrite_existing);
    };
    install("a");
    backend::ServerConfig config;
    config.database = Path("server.sqlite");
    config.passPhrase = TEST_PASS_PHRASE;
    config.workers = 2;
    config.tlsCert = Path("live.pem");
    config.tlsKey = Path("live.key");
    backend::GameServer server(std::move(config));
    server.Start();
    const auto trusts = [&](const std::string& name) {
        httplib::SSLClient client("127.0.0.1", server.port());
        client.set_ca_cert_path(Path(name + ".pem").c_str());
        client.enable_server_certificate_verification(true);
        const httplib::Result r = client.Get("/health");
        return r && r->status == 200;
    };
    EXPECT_TRUE(trusts("a"));
    EXPECT_FALSE(trusts("b"));
    install("b");
    EXPECT_EQ(server.ReloadCertificate(), "");
    EXPECT_TRUE(trusts("b")) << "new connections get the renewed certificate";
    EXPECT_FALSE(trusts("a"));
    std::ofstream(Path("live.pem")) << "not a certificate\n";
    EXPECT_NE(server.ReloadCertificate().find("the old one stays"), std::string::npos);
    EXPECT_TRUE(trusts("b"));
    server.Stop();
}

} // namespace
} // namespace skewer::testing
