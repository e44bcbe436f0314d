#include "HomeFixture.hpp"

#include <atomic>

#include "shell/InternetController.hpp"
#include "support/HttpsTestServer.hpp"

namespace skewer::testing {
namespace {

// The watch probes the configured game server over the engine's transport.
class ConnectivityTest : public HomeTest {
protected:
    void SetUp() override {
        server.UseAsGameServer();
        // The root of the server answers 500: reachable all the same. While `hold` is set the
        // answer waits, so a test can see the probe under way.
        server.OnGet("/", [this](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 1000 && hold; ++i)
                if (!server.SleepUnlessStopping(0.01)) break;
            res.status = 500;
        });
        LoadHome();
    }
    bool PanelShown() { return Shown("CheckInternetPanel"); }
    // Game time runs through the 11 s wait; the probe itself waits for the real reply.
    bool RunUntil(const std::function<bool()>& done) { return RunFramesUntil(app, done, 20); }
    void UseAddress(const std::string& url) { Config::Set("server_url", url); }

    HttpsTestServer server;
    std::atomic<bool> hold{false};
};

TEST_F(ConnectivityTest, ServerGoesAwayAndComesBack) {
    const std::size_t before = server.RequestCount();
    ASSERT_TRUE(RunUntil([&] { return server.RequestCount() > before; }));
    app.AdvanceFrames(5);
    EXPECT_FALSE(PanelShown()) << "an HTTP error status from a reachable server is not offline";
    EXPECT_TRUE(InternetController::HasInternet);

    // Away: nothing listens at the address any more.
    UseAddress("https://127.0.0.1:1/");
    ASSERT_TRUE(RunUntil([&] { return PanelShown(); }));
    EXPECT_FALSE(InternetController::HasInternet);

    // Back: the try-again button probes at once; it hides while the probe runs.
    UseAddress(server.BaseUrl());
    hold = true;
    Tap("tryAgainButton");
    EXPECT_FALSE(Shown("tryAgainButton"));
    EXPECT_TRUE(Shown("localLoader"));
    hold = false;
    ASSERT_TRUE(RunUntil([&] { return !PanelShown(); }));
    EXPECT_TRUE(InternetController::HasInternet);
    app.AdvanceFrames(1);
    EXPECT_FALSE(Shown("localLoader"));
}

// Returning from the background probes at once.
TEST_F(ConnectivityTest, ResumingProbesAtOnce) {
    UseAddress("https://127.0.0.1:1/");
    backend().Pause(true);
    app.AdvanceFrames(1);
    backend().Pause(false);
    ASSERT_TRUE(RunFramesUntil(app, [&] { return PanelShown(); }, 5));
    EXPECT_LT(Time::timeAsDouble(), 11.0) << "before the first periodic probe";
}

} // namespace
} // namespace skewer::testing
