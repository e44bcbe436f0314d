/*
 * Checks that Start() throws when the address cannot be listened on, with a message that holds
 * both the system's reason and the host. One server takes a port and keeps serving while others
 * try a taken port, a foreign address and an unresolvable name.
 */
#include "ServerTestBase.hpp"
#include "server/transport/GameServer.hpp"

namespace skewer::testing {
namespace {

// The name keeps two servers in one folder on separate database files. With port 0 the kernel
// picks a free port, which port() tells after the start.
backend::ServerConfig Config(const IsolatedConfig& dir, const std::string& name, const std::string& host, int port) {
    backend::ServerConfig c;
    c.database = dir.dir() + "/" + name + ".sqlite";
    c.passPhrase = TEST_PASS_PHRASE;
    c.host = host;
    c.port = port;
    return c;
}

// A server that cannot listen says why instead of waiting for a loop that never runs.
TEST(ListenTest, AServerThatCannotListenFailsWithTheReason) {
    IsolatedConfig dir;
    backend::GameServer first(Config(dir, "first", "127.0.0.1", 0));
    first.Start();
    const struct {
        std::string host;
        int port;
        std::string reason;
    } cases[] = {
        {"127.0.0.1", first.port(), "Address already in use"},
        {"192.0.2.1", first.port(), "Cannot assign requested address"},  // not an address of this machine
        {"no-such-host.invalid", 8080, "cannot be resolved"},
    };
    for (const auto& c : cases) {
        // Each case gets a new server, destroyed before the next one opens the same file.
        backend::GameServer second(Config(dir, "second", c.host, c.port));
        try {
            second.Start();
            ADD_FAILURE() << c.host << " should not be listened on";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.host), std::string::npos) << e.what();
        }
    }
    // The first server still serves.
    httplib::Client http("127.0.0.1", first.port());
    // The failed attempts on its port must not have disturbed it.
    const auto health = http.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->body, "ok\n");
}

} // namespace
} // namespace skewer::testing
