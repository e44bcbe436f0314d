// The operator's command lines: `serve` and `admin`, as the program reads them.
#include "ServerTestBase.hpp"
#include "server/ServerOptions.hpp"

namespace skewer::testing {
namespace {

// A good command line fills the configuration; a bad one gives an empty result and puts the reason
// in error.
TEST(ServeCommandLineTest, ReadsEveryOptionAndRefusesBadNumbersWithTheReason) {
    IsolatedConfig config;
    std::string error;
    // Mixes "--name=value" with "--name value" on purpose, since both must be read alike. An
    // option that may be repeated, such as --trusted-proxy, adds to its list in the order given.
    const auto serve = backend::ParseServeArgs({"--listen=0.0.0.0:8443", "--workers", "6", "--trusted-proxy", "10.0.0.1",
                                                "--trusted-proxy=10.0.0.2", "--access-log", "--database",
                                                "postgresql://u@h/db", "--public-url", "https://game.example/"},
                                               error);
    ASSERT_TRUE(serve) << error;
    EXPECT_EQ(serve->config.host, "0.0.0.0");
    EXPECT_EQ(serve->config.port, 8443);
    EXPECT_EQ(serve->config.workers, 6);
    EXPECT_EQ(serve->config.trustedProxies, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_TRUE(serve->config.accessLog);
    EXPECT_EQ(serve->config.database, "postgresql://u@h/db");
    EXPECT_EQ(serve->config.service.publicUrl, "https://game.example/");

    // The expected texts are searched for inside the message, so the short ones pin just the part
    // that differs. "4x" makes sure that a number with trailing letters is refused and not read as
    // 4.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--workers", "zz"}, "--workers wants a whole number from 1 to 256, not \"zz\""},
        {{"--workers", "4x"}, "not \"4x\""},
        {{"--workers", "0"}, "not \"0\""},
        {{"--workers=-2"}, "not \"-2\""},
        {{"--listen", "127.0.0.1:abc"}, "--listen wants a port from 0 to 65535 after the colon, not \"abc\""},
        {{"--listen", "127.0.0.1:70000"}, "not \"70000\""},
        {{"--listen", "localhost"}, "--listen wants HOST:PORT"},
        {{"--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
        {{"--access-log=yes"}, "--access-log takes no value"},
        {{"--port", "80"}, "unknown option \"--port\""},
        {{"now"}, "serve takes no operands"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(backend::ParseServeArgs(c.args, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A request for help wins over a bad value, even one that stands before it.
    const auto help = backend::ParseServeArgs({"--workers", "zz", "--help"}, error);
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->help);
}

using AdminCommandLineTest = ServerTest;

// Runs admin commands against a real server database. A refused command answers with one JSON line
// that has an "error" field; one that works answers with its result.
TEST_F(AdminCommandLineTest, EachCommandChecksItsOperandsAndOptions) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"withdrawals", "complete", "1"}, "withdrawals complete ID --tx TXID: --tx is missing"},
        {{"withdrawals", "complete", "--tx", "T"}, "wants 1 operand, not 0"},
        {{"withdrawals", "complete", "x1", "--tx", "T"}, "not a withdrawal id: x1"},
        {{"withdrawals", "list", "--pending=1"}, "--pending takes no value"},
        {{"settings", "set", "MaxPointsPerUpdate"}, "wants 2 operands, not 1"},
        {{"submissions", "prune", "--days", "zz"}, "--days wants a whole number of days, not \"zz\""},
        {{"games", "set", "g", "--store", "com.example.g", "--name", "G", "--position", "1e3"}, "--position wants a whole number"},
        {{"users", "list", "--all"}, "unknown option \"--all\""},
        {{"users", "remove"}, "unknown admin command"},
    };
    for (const auto& c : cases) {
        const std::vector<Json> lines = server.Admin(c.args);
        // ASSERT, because the next line reads lines[0] and must not run on an empty list.
        ASSERT_EQ(lines.size(), 1u) << c.error;
        EXPECT_NE(lines[0].value("error", "").find(c.error), std::string::npos) << lines[0].dump();
    }
    // Options and operands in either order, values joined or apart.
    EXPECT_EQ(server.Admin({"games", "set", "--name=Knife Two", "knife2", "--store", "com.example.knife2"})[0]["name"], "Knife Two");
    // A negative value goes after "--", where nothing is read as an option.
    const Json negative = server.Admin({"settings", "set", "--", "MaxPointsPerUpdate", "-5"})[0];
    EXPECT_NE(negative.value("error", "").find("MaxPointsPerUpdate must be a whole number at least 1, not \"-5\""), std::string::npos)
        << negative.dump();
    // The lower bound belongs to the setting: 0 is the least for MinReward, while
    // MaxPointsPerUpdate starts at 1.
    EXPECT_NE(server.Admin({"settings", "set", "--", "MinReward", "-1"})[0].value("error", "").find("at least 0"), std::string::npos);
    EXPECT_NE(server.Admin({"settings", "set", "MaxPointsPerUpdate", "-5"})[0].value("error", "").find("unknown option \"-5\""),
              std::string::npos);
}

} // namespace
} // namespace skewer::testing
