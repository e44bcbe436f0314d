#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/LogCapture.hpp"
#include "engine/App.hpp"
#include "types/Config.hpp"
#include "http/Http.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "api_client/BaseHTTPService.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "protocol/StringCipher.hpp"
#include "support/Envelope.hpp"
#include "support/Frames.hpp"
#include "support/HttpsTestServer.hpp"
#include "support/IsolatedConfig.hpp"

namespace skewer {
namespace {

using testing::Envelope;
using testing::HttpsTestServer;
using testing::OpenEnvelope;
using testing::RunFramesFor;
using testing::RunFramesUntil;

// The fixture gives this phrase to StringCipher, and the case table below also encrypts with it
// directly. Both uses must stay the same, or the service could not open that case's body.
constexpr const char* TEST_PASS_PHRASE = "Tq7Zr2mW9xKc4LpV8bNf3HsJ6dYg1TeR5uAo0QiM2kXw7CzE4nBv9SjU3hFy";

// Every result a request delivered, in order.
struct Results {
    // An empty optional in here is a delivered result, while a callback that did not come leaves
    // the list short. Tests therefore check the size before they look at a value.
    std::vector<std::optional<std::string>> values;
    // The lambda keeps a pointer to this object, so a Results must stay in place for as long as
    // its request can call back. Several requests may share one object: their values are appended
    // in order of delivery, which need not be the order of sending.
    BaseHTTPService::ResultHandler Handler() {
        return [this](std::optional<std::string> r) { values.push_back(std::move(r)); };
    }
};

class BaseHTTPServiceTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so the isolated configuration, the server and the
    // app already exist when the phrase is set and the server becomes the game server.
    BaseHTTPServiceTest() {
        StringCipher::passPhrase = TEST_PASS_PHRASE;
        server.UseAsGameServer();
    }

    // Runs frames until `results` holds `count` values (or the cap), then a few more, so that a
    // second callback would show.
    bool WaitFor(const Results& results, std::size_t count = 1) {
        const bool reached = RunFramesUntil(app, [&] { return results.values.size() >= count; });
        // These frames run whether or not the count was reached, and the returned value ignores
        // them. A surplus callback shows up only in the size of the list, so a test that cares
        // about it must compare the size exactly.
        app.AdvanceFrames(5);
        return reached;
    }

    // Members are destroyed in reverse order: the app goes first, with its objects and their
    // requests, and the server and the configuration they use go after it.
    testing::IsolatedConfig config;
    HttpsTestServer server;
    App app{std::make_unique<HeadlessBackend>()};
    // The app owns this object and the service on it. Destroying host also ends the service, after
    // which both pointers here must not be used.
    Object* host = app.CreateObject("services");
    BaseHTTPService* service = host->AddComponent<BaseHTTPService>();
};

// With decryption on, an envelope gives its content, an empty body stays an empty text, and any
// other body in the table gives an empty optional. With decryption off the body is handed over as
// it came. The status plays no part: the same envelope gives the same result at 200, 404 and 500.
TEST_F(BaseHTTPServiceTest, ReplyBodiesBecomeResultsWhateverTheStatus) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool shouldDecrypt;
        std::optional<std::string> expected;
    };
    // The text reports a failure of its own and holds letters outside ASCII. It has to arrive
    // unchanged, since judging such an error is left to whoever receives the result.
    const std::string reply = R"({"Succeeded":false,"ErrorMessage":"USER_BANNED","Text":"ünï ✓"})";
    const std::vector<Case> cases = {
        {"ok", 200, Envelope(reply), true, reply},
        {"server error with an envelope", 500, Envelope(reply), true, reply},
        {"not found with an envelope", 404, Envelope(reply), true, reply},
        {"plain JSON", 200, reply, true, std::nullopt},
        {"envelope without data", 200, R"({"other":"x"})", true, std::nullopt},
        {"data is null", 200, R"({"data":null})", true, std::nullopt},
        {"data is not a text", 200, R"({"data":12})", true, std::nullopt},
        {"data does not decrypt", 200, R"({"data":"bm90IGEgY2lwaGVyIHRleHQgYXQgYWxsLCBqdXN0IHNvbWUgYnl0ZXM="})", true, std::nullopt},
        {"key in another case", 200, "{\"DATA\":\"" + StringCipher::Encrypt("x", TEST_PASS_PHRASE) + "\"}", true, "x"},
        {"not JSON", 502, "<html>Bad gateway</html>", true, std::nullopt},
        {"empty body", 200, "", true, ""},
        {"empty body of an error", 500, "", true, ""},
        {"raw when not decrypting", 500, reply, false, reply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round registers the same path again, so the newest handler has to be the one that
        // answers. It refers to c, which works because the round waits for its reply before the
        // next one begins.
        server.OnGet("/api/case", [&c](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.set_content(c.body, "application/json");
        });
        Results results;
        service->Get("api/case", results.Handler(), c.shouldDecrypt);
        ASSERT_TRUE(WaitFor(results));
        // One request must give exactly one value; this also guards the index on the next line.
        ASSERT_EQ(results.values.size(), 1u);
        EXPECT_EQ(results.values[0], c.expected);
    }
}

TEST_F(BaseHTTPServiceTest, GetSendsThePathAndQueryUnderTheBaseWithNoHeaderOfItsOwn) {
    server.OnGet("/api/ServerStatus/status", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Envelope("{}"), "application/json");
    });
    Results results;
    service->Get("api/ServerStatus/status?gameId=skewerdash&gameSettingsVersion=-1", results.Handler(), true);
    ASSERT_TRUE(WaitFor(results));
    EXPECT_EQ(results.values[0], "{}");
    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    // The target includes the query, which must go out as written, the negative number included.
    // The base ends in a slash and the given path starts without one, so they join with a single
    // slash.
    EXPECT_EQ(seen[0].target, "/api/ServerStatus/status?gameId=skewerdash&gameSettingsVersion=-1");
    EXPECT_EQ(seen[0].HeaderCount("Content-Type"), 0u);
    EXPECT_EQ(seen[0].body, "");
}

// The fourth argument of Post decides whether the body is encrypted. Five posts cover an empty
// text, no body at all, the same JSON with and without encryption, and a body of over two
// megabytes.
TEST_F(BaseHTTPServiceTest, PostBodiesGoWithExactlyTheJsonContentType) {
    server.OnPost("/api/echo", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Envelope(R"({"Succeeded":true})"), "application/json");
    });
    const std::string json = R"({"email":"a@b.c","password":"cGFzcw=="})";
    // Large enough for libcurl to ask for "100-continue" unless told not to.
    const std::string big = R"({"pad":")" + std::string(2 * 1024 * 1024, 'x') + R"("})";

    Results results;
    service->Post("api/echo", std::string(), results.Handler(), true, true);
    service->Post("api/echo", std::nullopt, results.Handler(), true, true);
    service->Post("api/echo", json, results.Handler(), true, true);
    service->Post("api/echo", json, results.Handler(), false, true);
    service->Post("api/echo", big, results.Handler(), true, true);
    ASSERT_TRUE(WaitFor(results, 5));
    ASSERT_EQ(results.values.size(), 5u);
    for (const auto& r : results.values) EXPECT_EQ(r, R"({"Succeeded":true})");

    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 5u);
    int empty = 0, encrypted = 0, inTheClear = 0, bigEncrypted = 0;
    // Without encryption the envelope stays: the JSON becomes a string in "data", with its quotes
    // escaped, so the server finds the content under the same key either way.
    const std::string clear = R"({"data":"{\"email\":\"a@b.c\",\"password\":\"cGFzcw==\"}"})";
    for (const auto& s : seen) {
        EXPECT_EQ(s.method, "POST");
        EXPECT_EQ(s.path, "/api/echo");
        EXPECT_EQ(s.HeaderCount("Content-Type"), 1u);
        EXPECT_EQ(s.Header("Content-Type"), "application/json");
        EXPECT_EQ(s.HeaderCount("Expect"), 0u);
        // The announced length must match the bytes that arrived, for the empty bodies (0) as well
        // as for the big one.
        EXPECT_EQ(s.Header("Content-Length"), std::to_string(s.body.size()));
        // The requests are in flight together and may arrive in any order.
        if (s.body.empty()) {
            ++empty;
        } else if (s.body == clear) {
            ++inTheClear;
        } else if (auto content = OpenEnvelope(s.body)) {
            // The opened content is compared with both texts, and at most one of them can match. A
            // body that fits none of the branches raises no counter, so the totals below, 2 + 1 +
            // 1 + 1, account for all five requests only if each was sent in its proper form.
            encrypted += *content == json ? 1 : 0;
            bigEncrypted += *content == big ? 1 : 0;
        }
    }
    // An empty text and a missing body look alike on the wire: neither is wrapped in an envelope.
    EXPECT_EQ(empty, 2);
    EXPECT_EQ(encrypted, 1);
    EXPECT_EQ(inTheClear, 1);
    EXPECT_EQ(bigEncrypted, 1);
}

TEST_F(BaseHTTPServiceTest, AServerThatDoesNotAnswerInTimeIsANetworkError) {
    // The client gives up after one second while the handler holds its reply for three, so the
    // timeout is sure to come first.
    Config::Set("request_timeout", "1");
    server.OnGet("/api/slow", [this](const httplib::Request&, httplib::Response& res) {
        server.SleepUnlessStopping(3);
        res.set_content(Envelope("late"), "application/json");
    });
    Results results;
    service->Get("api/slow", results.Handler(), true);
    ASSERT_TRUE(WaitFor(results));
    ASSERT_EQ(results.values.size(), 1u);
    // A failed exchange is reported as a text and not as an empty optional, which lets callers
    // tell it from a reply that could not be opened.
    EXPECT_EQ(results.values[0], "NETWORK_ERROR");
    EXPECT_EQ(server.ReplyCount(), 0u);  // the reply was still being made
}

TEST_F(BaseHTTPServiceTest, UntrustedCertificatesAreNetworkErrorsInEveryMode) {
    server.OnGet("/api/x", [](const httplib::Request&, httplib::Response& res) { res.set_content(Envelope("x"), "application/json"); });
    // The development base adds its own path prefix, so both paths are served. A NETWORK_ERROR in
    // either mode then comes from the certificate and not from a missing route.
    server.OnGet("/dev/api/x", [](const httplib::Request&, httplib::Response& res) { res.set_content(Envelope("x"), "application/json"); });
    testing::ForeignCaFile foreign;
    for (bool development : {false, true}) {
        for (const std::string& caFile : {std::string(), foreign.path()}) {
            SCOPED_TRACE(std::string(development ? "development" : "production") +
                         (caFile.empty() ? ", system trust store" : ", another CA"));
            BrimoGamesConstants::isDevelopment = development;
            HttpClient::SetCaFile(caFile);
            Results results;
            service->Get("api/x", results.Handler(), true);
            ASSERT_TRUE(WaitFor(results));
            ASSERT_EQ(results.values.size(), 1u);
            EXPECT_EQ(results.values[0], "NETWORK_ERROR");
        }
    }
    // Four attempts and no reply made: each connection ended before a handler could answer.
    EXPECT_EQ(server.ReplyCount(), 0u);
    // And with the server's own CA the same request goes through.
    server.Trust();
    Results results;
    // The loop ended with development mode on, so this request goes to the second of the two paths
    // registered above.
    service->Get("api/x", results.Handler(), true);
    ASSERT_TRUE(WaitFor(results));
    EXPECT_EQ(results.values[0], "x");
}

TEST_F(BaseHTTPServiceTest, NoServerListeningIsANetworkError) {
    // A port that was just free: bind, note it, close.
    int freePort = 0;
    {
        HttpsTestServer gone;
        freePort = gone.port();
    }
    // This address passes the check on server URLs, so the error has to come from the failed
    // connection. The inner block must have ended by now, because the port is free only once that
    // server is gone.
    Config::Set("server_url", "https://127.0.0.1:" + std::to_string(freePort) + "/");
    Results results;
    service->Get("api/x", results.Handler(), true);
    ASSERT_TRUE(WaitFor(results));
    ASSERT_EQ(results.values.size(), 1u);
    EXPECT_EQ(results.values[0], "NETWORK_ERROR");
}

TEST_F(BaseHTTPServiceTest, AServerUrlThatIsNotHttpsIsNeverSentTo) {
    testing::LogCapture log;
    Config::Set("server_url", "http://game.example/");
    Results results;
    service->Post("api/x", std::string("{}"), results.Handler(), true, true);
    ASSERT_TRUE(WaitFor(results));
    // A refused address still calls back, once, with the same text as a failed connection, so a
    // caller waiting for its result is not left hanging.
    EXPECT_EQ(results.values, (std::vector<std::optional<std::string>>{"NETWORK_ERROR"}));
    EXPECT_TRUE(log.HasError("http://game.example/ is refused"));
    EXPECT_EQ(HttpClient::Instance().Pending(), 0u);
}

TEST_F(BaseHTTPServiceTest, ACookieSetByOneReplyGoesWithEveryLaterRequest) {
    server.OnGet("/api/auth/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=s3cr3t; Path=/; HttpOnly; Secure");
        res.set_content(Envelope(R"({"Succeeded":true})"), "application/json");
    });
    server.OnPost("/api/user/setUsername", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Envelope(R"({"Succeeded":true})"), "application/json");
    });
    Results results;
    service->Get("api/auth/login?provider=google&token=t", results.Handler(), true);
    // The first reply must be in before the next request is sent, or the cookie it sets might not
    // be known yet.
    ASSERT_TRUE(WaitFor(results));
    // Another service, as every endpoint family has its own.
    auto* other = app.CreateObject("other services")->AddComponent<BaseHTTPService>();
    other->Post("api/user/setUsername", R"({"username":"knifer"})", results.Handler(), true, true);
    // Both services write to the same list, which already holds the login's value, so the second
    // reply is the one that brings it to two.
    ASSERT_TRUE(WaitFor(results, 2));

    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].HeaderCount("Cookie"), 0u);
    // Only the name and value are sent back, without the attributes. As another service sends
    // them, the cookie must be kept in a place that services share.
    EXPECT_EQ(seen[1].Header("Cookie"), "session=s3cr3t");
}

TEST_F(BaseHTTPServiceTest, TwoRequestsInFlightGetOneCallbackEach) {
    // Neither reply is made before both requests have arrived, so both are in flight at once.
    auto bothArrived = [this] {
        // The wait is capped at 5000 steps of a millisecond, about five seconds, so a client that
        // sent its requests one after the other would not block this handler for good.
        for (int i = 0; i < 5000 && server.RequestCount() < 2; ++i) server.SleepUnlessStopping(0.001);
    };
    server.OnGet("/api/a", [&](const httplib::Request&, httplib::Response& res) {
        bothArrived();
        res.set_content(Envelope("A"), "application/json");
    });
    server.OnPost("/api/b", [&](const httplib::Request&, httplib::Response& res) {
        bothArrived();
        res.set_content(Envelope("B"), "application/json");
    });
    Results a, b;
    service->Get("api/a", a.Handler(), true);
    service->Post("api/b", R"({"n":1})", b.Handler(), true, true);
    // The sum would also reach two if one request called back twice. The exact lists below rule
    // that out, and the extra 0.2 seconds leave time for a late duplicate.
    ASSERT_TRUE(RunFramesUntil(app, [&] { return a.values.size() + b.values.size() >= 2; }));
    RunFramesFor(app, 0.2);
    EXPECT_EQ(a.values, (std::vector<std::optional<std::string>>{"A"}));
    EXPECT_EQ(b.values, (std::vector<std::optional<std::string>>{"B"}));
    EXPECT_EQ(HttpClient::Instance().Pending(), 0u);
}

TEST_F(BaseHTTPServiceTest, DevelopmentModeUsesTheDevelopmentServerAndTheLongTimeout) {
    Config::Set("request_timeout", "1");
    server.OnGet("/dev/api/slow", [this](const httplib::Request&, httplib::Response& res) {
        server.SleepUnlessStopping(2);  // longer than the production timeout
        res.set_content(Envelope("from development"), "application/json");
    });
    BrimoGamesConstants::isDevelopment = true;
    // The one second set above belongs to production. Development mode reads a setting of its own
    // and falls back to 100 seconds.
    EXPECT_EQ(BrimoGamesConstants::REQUEST_TIMEOUT(), 100);
    Results results;
    service->Get("api/slow", results.Handler(), true);
    ASSERT_TRUE(WaitFor(results));
    EXPECT_EQ(results.values[0], "from development");
    ASSERT_EQ(server.RequestCount(), 1u);
    // The caller passes the same relative path in both modes; the prefix comes from the base URL
    // alone.
    EXPECT_EQ(server.Requests()[0].path, "/dev/api/slow");
}

TEST_F(BaseHTTPServiceTest, ARequestWhoseServiceIsDestroyedNeverCallsBack) {
    std::atomic<bool> release{false};
    server.OnGet("/api/held", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 5000 && !release; ++i) server.SleepUnlessStopping(0.001);
        res.set_content(Envelope("too late"), "application/json");
    });
    // The handler writes into memory that goes with the service's object.
    struct Screen : Component {
        int calls = 0;
    };
    auto* screen = host->AddComponent<Screen>();
    // This counter belongs to the test and can still be read once host is gone, unlike the one in
    // Screen.
    int calls = 0;
    service->Get("api/held", [screen, &calls](std::optional<std::string>) {
        ++calls;
        ++screen->calls;  // would touch freed memory
    }, true);
    // The request must have reached the server before host is destroyed, so that a transfer under
    // way is cancelled and not one that has yet to start.
    ASSERT_TRUE(RunFramesUntil(app, [&] { return server.RequestCount() == 1; }));
    app.Destroy(host);
    // Destruction takes effect as frames run; one frame must be enough to remove the object, its
    // service and the transfer.
    app.AdvanceFrames(1);
    EXPECT_EQ(HttpClient::Instance().Pending(), 0u);  // the transfer went with its owner
    // The handler may answer only now, after the transfer is gone. The frames that follow would
    // deliver a callback if one were still attached.
    release = true;
    RunFramesFor(app, 0.3);
    EXPECT_EQ(calls, 0);
}

TEST_F(BaseHTTPServiceTest, ARequestWhoseServiceIsHiddenStillCallsBackOnce) {
    std::atomic<bool> release{false};
    server.OnGet("/api/held", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 5000 && !release; ++i) server.SleepUnlessStopping(0.001);
        res.set_content(Envelope("for a hidden screen"), "application/json");
    });
    Results results;
    service->Get("api/held", results.Handler(), true);
    ASSERT_TRUE(RunFramesUntil(app, [&] { return server.RequestCount() == 1; }));
    // Hiding the object leaves its components alive, so unlike destruction it must not cancel the
    // request. The reply is still held back here, which puts its delivery after the hiding.
    host->SetActive(false);
    release = true;
    ASSERT_TRUE(WaitFor(results));
    EXPECT_EQ(results.values, (std::vector<std::optional<std::string>>{"for a hidden screen"}));
}

TEST_F(BaseHTTPServiceTest, RepliesOverTheSizeCapAreNetworkErrors) {
    testing::LogCapture log;
    constexpr std::size_t CAP = 1024 * 1024;  // no reply can stall a frame for long
    // Ties the test to the client's constant: changing the cap there stops the build here until
    // this number follows.
    static_assert(HttpClient::MAX_REPLY_BYTES == CAP);
    server.OnGet("/api/cap", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(CAP, 'a'), "text/plain");
    });
    server.OnGet("/api/over", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(CAP + 1, 'a'), "text/plain");
    });
    // Without a length up front: cut off while it streams in.
    server.OnGet("/api/over-chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
            // Chunks are 64 KiB. After sixteen the offset is 1048576, equal to the cap and not
            // above it, so a seventeenth is sent and the body passes the limit before the stream
            // would end by itself.
            if (offset > CAP) {
                sink.done();
                return true;
            }
            const std::string chunk(64 * 1024, 'b');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    Results cap, over, chunked;
    // Decryption is off for all three, so the size of a result is the size of the body that
    // arrived.
    service->Get("api/cap", cap.Handler(), false);
    service->Get("api/over", over.Handler(), false);
    service->Get("api/over-chunked", chunked.Handler(), false);
    ASSERT_TRUE(RunFramesUntil(app, [&] { return cap.values.size() + over.values.size() + chunked.values.size() >= 3; }));
    ASSERT_EQ(cap.values.size(), 1u);
    ASSERT_TRUE(cap.values[0].has_value());
    // NETWORK_ERROR would be a value too, so only the size proves that a reply of exactly the cap
    // came through whole. One byte more is refused below.
    EXPECT_EQ(cap.values[0]->size(), CAP);
    EXPECT_EQ(over.values, (std::vector<std::optional<std::string>>{"NETWORK_ERROR"}));
    EXPECT_EQ(chunked.values, (std::vector<std::optional<std::string>>{"NETWORK_ERROR"}));
    EXPECT_TRUE(log.HasError("reply over"));
}

TEST_F(BaseHTTPServiceTest, AThrowingHandlerEndsOnlyItsOwnRequest) {
    testing::LogCapture log;
    server.OnGet("/api/x", [](const httplib::Request&, httplib::Response& res) { res.set_content(Envelope("x"), "application/json"); });
    Results results;
    bool thrown = false;
    service->Get("api/x", [&thrown](std::optional<std::string>) {
        // The flag is set before the throw, so it shows that the handler was entered even though
        // it does not return normally.
        thrown = true;
        throw std::runtime_error("boom");
    }, true);
    // The exception must be caught and logged around the single callback. If it escaped into the
    // frame loop, it would end this test and could keep the second request from its result.
    service->Get("api/x", results.Handler(), true);
    ASSERT_TRUE(WaitFor(results));
    // The replies may come in either order: wait for the throwing one too.
    ASSERT_TRUE(RunFramesUntil(app, [&] { return thrown; }));
    EXPECT_EQ(results.values, (std::vector<std::optional<std::string>>{"x"}));
    EXPECT_TRUE(log.HasError("boom"));
}

} // namespace
} // namespace skewer
