/*
 * Checks the operator console from three sides: its web pages, the Operations object behind them,
 * and what players then see on the game server. All three work on the same database, so a change
 * made through one can be read through another. ConsoleClient plays the browser and ConsoleTest
 * builds the console beside the game server, with a clock the test can move. Most tests first
 * create an operator or a player with a pending cash-out, act, and then look at the result from
 * another side. The last test does the same with a real browser when one is installed.
 */
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ServerTestBase.hpp"
#include "protocol/WithdrawRecords.hpp"
#include "server/SignInLimits.hpp"
#include "server/storage/Sql.hpp"
#include "server/console/ConsoleServer.hpp"
#include "server/console/Operations.hpp"

namespace skewer::testing {
namespace {

// A PNG of `width` x `height` grey pixels, stored without compression (a valid file that any
// decoder reads), with its real checksums.
std::string TinyPng(std::uint32_t width, std::uint32_t height) {
    // The bitwise CRC-32 that PNG chunks end with: start from all ones, handle each byte lowest
    // bit first, and invert the result.
    auto crc = [](const std::string& bytes) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    // Highest byte first, as PNG stores its numbers: 513 becomes the bytes 0, 0, 2, 1.
    auto be = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The length counts the data alone, while the checksum covers the type as well. Mixing these
    // up makes a file that decoders refuse.
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be(static_cast<std::uint32_t>(data.size())) + type + data + be(crc(type + data));
    };
    std::string raw;
    // Each row starts with a filter byte of 0, so the raw data is height * (width + 1) bytes: 20
    // for a 4 x 4 image.
    for (std::uint32_t y = 0; y < height; ++y) raw += '\0' + std::string(width, '\x80');
    // zlib: a header, stored blocks of at most 65535 bytes, and the Adler-32 of the data.
    std::string z = "\x78\x01";
    // A stored block has a 16-bit length, hence the steps of 65535. A 400 x 400 image has 160400
    // raw bytes and becomes blocks of 65535, 65535 and 29330. The "at == 0" part writes one final
    // block even when there is no data.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z += char(last ? 1 : 0);
        // The length goes lowest byte first, followed by its complement, which a decoder compares
        // with it. This is the opposite byte order to be().
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
        if (last) break;
    }
    // Adler-32 runs over the raw rows and not over the blocks, and its first sum starts at 1.
    std::uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    z += be((b << 16) | a);
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    const std::string header = be(width) + be(height) + std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", z) + chunk("IEND", "");
}

// A browser's part, as far as the console needs one: cookies kept, forms posted with the page's
// CSRF token.
class ConsoleClient {
public:
    explicit ConsoleClient(int port) : http_("127.0.0.1", port) {}

    httplib::Result Get(const std::string& path) {
        httplib::Result r = http_.Get(path.c_str(), Headers());
        Keep(r);
        return r;
    }
    httplib::Result Post(const std::string& path, httplib::Params form, bool withToken = true) {
        // Tests pass withToken = false to leave the token out or to put a forged one in the form
        // themselves.
        if (withToken) form.emplace("csrf", csrf_);
        httplib::Result r = http_.Post(path.c_str(), Headers(), form);
        Keep(r);
        return r;
    }
    httplib::Result SignIn(const std::string& email, const std::string& password) {
        // The login form has a token of its own, so the page must be fetched before the form can
        // be posted.
        Get("/login");
        httplib::Result r = Post("/login", {{"email", email}, {"password", password}});
        // As a browser follows the redirect: the next page carries the session's form token.
        if (r && r->status == 303) Get(r->get_header_value("Location"));
        // Gives back the answer to the login itself and not the page after it, so that callers can
        // check where it redirects.
        return r;
    }

private:
    httplib::Headers Headers() const {
        std::string cookie;
        // Joins all cookies into one header, such as "a=1; b=2".
        for (const auto& [k, v] : cookies_) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
        return cookie.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", cookie}};
    }
    void Keep(const httplib::Result& r) {
        if (!r) return;
        for (const auto& [k, v] : r->headers) {
            if (k != "Set-Cookie") continue;
            // From "name=value; HttpOnly" this keeps the name and the value. A cookie that is set
            // again replaces the old one.
            const std::size_t eq = v.find('='), end = v.find(';');
            cookies_[v.substr(0, eq)] = v.substr(eq + 1, end - eq - 1);
        }
        // Takes the token from the first form on the page. A reply without a form, such as a
        // redirect, leaves the last token in use.
        const std::string mark = "name=\"csrf\" value=\"";
        const std::size_t at = r->body.find(mark);
        if (at != std::string::npos) csrf_ = r->body.substr(at + mark.size(), r->body.find('"', at + mark.size()) - at - mark.size());
    }
    httplib::Client http_;
    std::map<std::string, std::string> cookies_;
    std::string csrf_;
};

class ConsoleTest : public ServerTest {
protected:
    // The operations and the console share the game server's database, and both get their time
    // from Now(). The console also gets the metrics object, so calls that a test counts there show
    // up on its /metrics page.
    ConsoleTest()
        : ops(server.database(), [this] { return Now(); }),
          console(server.database(), metrics, [this] {
              backend::ConsoleConfig c;
              c.nowMs = [this] { return Now(); };
              c.passwordCost = backend::PasswordCost{1, 1024, 1};
              return c;
          }()) {
        console.Start();
    }
    std::int64_t Now() const {
        // Real time plus an offset. Raising offsetMs moves the clock of the operations and the
        // console, not that of the game server, which has AdvanceClock.
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count() + offsetMs;
    }
    // An operator who has chosen a password already.
    std::string Operator(const std::string& email, const std::string& role, ConsoleClient& c) {
        // Adding an operator yields a one-time password. Signing in with it leads to /password,
        // and the other pages stay closed until a new one is chosen.
        const std::string once = ops.AddOperator(email, role, backend::Actor{"test"})["password"];
        EXPECT_EQ(c.SignIn(email, once)->get_header_value("Location"), "/password");
        const std::string mine = "a password of my own";
        // rfind with position 0 looks only at the start of the string, so 0 means that the address
        // begins with "/?done=".
        EXPECT_EQ(c.Post("/password", {{"password", mine}, {"repeat", mine}})->get_header_value("Location").rfind("/?done=", 0), 0u);
        return mine;
    }
    // A verified player holding 25000 points with a pending PayPal cash-out of all of them.
    std::unique_ptr<ApiClient> PlayerWithCashout(const std::string& email) {
        auto p = Player();
        EXPECT_TRUE(SignUp(*p, email).Succeeded);
        EXPECT_TRUE(Verify(*p, email).Succeeded);
        // The balance comes in two parts, 12000 synced as guest points and 13000 as an award. This
        // makes two submissions and 25000 points, numbers that the metrics test relies on.
        PointsSyncDTO guest = Award(email, 12000);
        guest.IsSyncingGuestPoints = true;
        EXPECT_TRUE(SyncOffline(*p, guest).Succeeded);
        EXPECT_TRUE(Register(*p, Award(email, 13000)).Succeeded);
        RequestWithdrawData paypal;
        paypal.Currency = "USD";
        paypal.WithdrawType = "PayPal";
        paypal.WalletAddressOrEmail = "pay." + email;
        // The request takes the whole balance, so the player is left with no points while it is
        // pending.
        EXPECT_TRUE(p->PostRecord<RequestWithdrawResponse>("/api/withdraw/requestWithdraw", paypal).Succeeded);
        return p;
    }
    // Declared before the objects whose clocks read it. It is atomic because the console answers
    // requests while the test's own thread waits for the reply.
    std::atomic<std::int64_t> offsetMs{0};
    backend::Metrics metrics;
    backend::Operations ops;
    backend::ConsoleServer console;
};

TEST_F(ConsoleTest, AnOperatorSignsInWithTheOneTimePasswordOnceAndThenChoosesOne) {
    ConsoleClient c(console.port());
    EXPECT_EQ(c.Get("/")->get_header_value("Location"), "/login") << "no page without a session";
    const std::string once = ops.AddOperator("olga@example.com", "operator", backend::Actor{"test"})["password"];
    EXPECT_GE(once.size(), 16u);
    // A wrong password and an unknown address get the same text, so the page does not tell which
    // addresses exist.
    EXPECT_NE(c.SignIn("olga@example.com", once + "x")->body.find("Wrong e-mail or password."), std::string::npos);
    EXPECT_NE(c.SignIn("nobody@example.com", once)->body.find("Wrong e-mail or password."), std::string::npos);
    EXPECT_EQ(c.SignIn("OLGA@example.com", once)->get_header_value("Location"), "/password");
    EXPECT_EQ(c.Get("/cashouts")->get_header_value("Location"), "/password") << "nothing else until a password is chosen";
    EXPECT_NE(c.Post("/password", {{"password", "short"}, {"repeat", "short"}})->get_header_value("Location").find("error="), std::string::npos);
    const std::string mine = "my own long password";
    ASSERT_EQ(c.Post("/password", {{"password", mine}, {"repeat", mine}})->get_header_value("Location").rfind("/?done=", 0), 0u);
    const httplib::Result dashboard = c.Get("/");
    ASSERT_EQ(dashboard->status, 200);
    EXPECT_NE(dashboard->body.find("olga@example.com (operator)"), std::string::npos);
    EXPECT_NE(dashboard->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);

    // A second browser with its own cookies: the spent one-time password fails in it, and the
    // chosen one leads straight to the dashboard.
    ConsoleClient other(console.port());
    EXPECT_NE(other.SignIn("olga@example.com", once)->body.find("Wrong e-mail or password."), std::string::npos) << "the one-time password is spent";
    EXPECT_EQ(other.SignIn("olga@example.com", mine)->get_header_value("Location"), "/");
    // Ends this one session, unlike a player's sign-out, which ends all sessions of the account.
    c.Post("/logout", {});
    EXPECT_EQ(c.Get("/")->get_header_value("Location"), "/login") << "signed out";
    EXPECT_EQ(other.Get("/")->status, 200) << "the other session goes on";
}

// Two separate conditions guard a change. The viewer sends a valid token and lacks the role; the
// operator has the role and sends no token or a forged one. Both get 403.
TEST_F(ConsoleTest, EveryChangeNeedsTheFormsTokenAndTheOperatorRole) {
    auto ann = PlayerWithCashout("ann@example.com");
    const std::string id = std::to_string(ops.Withdrawals(true)[0]["id"].get<std::int64_t>());
    ConsoleClient viewer(console.port());
    Operator("vic@example.com", "viewer", viewer);
    EXPECT_EQ(viewer.Get("/cashouts")->status, 200) << "a viewer looks";
    EXPECT_EQ(viewer.Get("/cashouts")->body.find("name=\"complete\""), std::string::npos) << "and is offered no buttons";
    EXPECT_EQ(viewer.Post("/cashouts/complete", {{"id", id}, {"tx", "T1"}, {"confirm", "yes"}})->status, 403);

    ConsoleClient op(console.port());
    Operator("olga@example.com", "operator", op);
    EXPECT_EQ(op.Post("/cashouts/complete", {{"id", id}, {"tx", "T1"}, {"confirm", "yes"}}, false)->status, 403) << "no token";
    EXPECT_EQ(op.Post("/cashouts/complete", {{"id", id}, {"tx", "T1"}, {"confirm", "yes"}, {"csrf", "forged"}}, false)->status, 403);
    // The cash-out is still in the pending list, so none of the refused posts took effect, the
    // viewer's included.
    EXPECT_EQ(ops.Withdrawals(true).size(), 1u) << "nothing changed";

    ConsoleClient stranger(console.port());
    // Fetches the page for its cookie, so that the forged token is the only thing wrong with the
    // post below.
    stranger.Get("/login");
    EXPECT_NE(stranger.Post("/login", {{"email", "olga@example.com"}, {"password", "x"}, {"csrf", "forged"}}, false)->body.find("expired"),
              std::string::npos)
        << "the sign-in form has its token too";
}

TEST_F(ConsoleTest, OperatorsGuessNoMoreThanPlayers) {
    ConsoleClient c(console.port());
    const std::string mine = Operator("olga@example.com", "operator", c);
    ConsoleClient guesser(console.port());
    // Uses the server's own limit, so the test keeps up when that number changes. Every allowed
    // guess must still get the ordinary answer.
    for (int i = 0; i < backend::SignInLimits::FAILED_PASSWORDS_PER_QUARTER; ++i)
        EXPECT_NE(guesser.SignIn("olga@example.com", "guess " + std::to_string(i))->body.find("Wrong"), std::string::npos);
    EXPECT_NE(guesser.SignIn("olga@example.com", mine)->body.find("Too many wrong passwords"), std::string::npos)
        << "even the right password waits out the window";
    // Moves to the end of the window, where the failures stop counting and the same password is
    // accepted.
    offsetMs += backend::SignInLimits::FAILED_PASSWORDS_WINDOW_MS;
    EXPECT_EQ(guesser.SignIn("olga@example.com", mine)->get_header_value("Location"), "/");

    // The address limit: the 31st attempt of a minute is refused before any password is read.
    offsetMs += 60'000;
    // The minute that has just passed takes the earlier attempts from this same loopback address
    // out of the count, so the 31 below start from zero.
    ConsoleClient flood(console.port());
    int refused = 0;
    // Counts only the address limit's text. The limit on wrong passwords says "Too many wrong
    // passwords", so it cannot add to the sum.
    for (int i = 0; i < 31; ++i) refused += flood.SignIn("nobody@example.com", "x")->body.find("Too many attempts") != std::string::npos;
    EXPECT_EQ(refused, 1);
}

TEST_F(ConsoleTest, ACashOutIsConfirmedThenFinishedAtOnceForThePlayerAndAudited) {
    auto ann = PlayerWithCashout("ann@example.com");
    const std::string id = std::to_string(ops.Withdrawals(true)[0]["id"].get<std::int64_t>());
    ConsoleClient op(console.port());
    Operator("olga@example.com", "operator", op);
    // Without "confirm" the post changes nothing and answers with a page that asks; the same post
    // with confirm=yes carries it out and redirects.
    const httplib::Result question = op.Post("/cashouts/complete", {{"id", id}, {"tx", "PAYID-9"}});
    ASSERT_EQ(question->status, 200);
    EXPECT_NE(question->body.find("Please confirm"), std::string::npos);
    EXPECT_EQ(ops.Withdrawals(true).size(), 1u) << "not before the confirmation";
    const httplib::Result done = op.Post("/cashouts/complete", {{"id", id}, {"tx", "PAYID-9"}, {"confirm", "yes"}});
    EXPECT_EQ(done->get_header_value("Location").rfind("/cashouts?done=", 0), 0u);

    // Read with the player's own session, which shows that the result reaches the player without a
    // further step.
    const WithdrawHistoryResponse history = ann->GetAs<WithdrawHistoryResponse>("/api/withdraw/getWithdrawHistory");
    ASSERT_TRUE(history.Succeeded && history.Withdraws && history.Withdraws->size() == 1u);
    EXPECT_TRUE((*history.Withdraws)[0].isSucceded);
    EXPECT_EQ((*history.Withdraws)[0].TransactionID, "PAYID-9");
    EXPECT_NE(op.Post("/cashouts/fail", {{"id", id}, {"reason", "late"}, {"confirm", "yes"}})->get_header_value("Location").find("error="),
              std::string::npos)
        << "finished once";

    const Json audit = ops.Audit();
    ASSERT_FALSE(audit.empty());
    // The newest entry comes first, so index 0 is the completion. It holds the state before and
    // after the change.
    EXPECT_EQ(audit[0]["action"], "withdrawals.complete");
    EXPECT_EQ(audit[0]["actor"], "olga@example.com");
    EXPECT_EQ(audit[0]["before"]["status"], "pending");
    EXPECT_EQ(audit[0]["after"]["status"], "completed");
    // Passing true lists the pending cash-outs; with false the finished one is found as well.
    EXPECT_EQ(ops.Withdrawals(false)[0]["finishedBy"], "olga@example.com");
    EXPECT_NE(op.Get("/audit")->body.find("withdrawals.complete"), std::string::npos);
}

TEST_F(ConsoleTest, SettingsAreCheckedForTypeAndRange) {
    const backend::Actor who{"test"};
    struct Case {
        const char* key;
        const char* value;
        bool accepted;
    };
    // Refused values cover wrong types, numbers out of range, unknown keys and a key that may not
    // be set. 3000000000 lies above the largest 32-bit integer, 2147483647. The seven accepted
    // ones stay in force and are read back below.
    const Case cases[] = {
        {"Withdraw.PointsPerUSD", "abc", false},   {"Withdraw.PointsPerUSD", "0", false},     {"Withdraw.MinPoints", "-100", false},
        {"Withdraw.MinPoints", "1.5", false},      {"Withdraw.PaypalAvailable", "yes", false}, {"Withdraw.Nothing", "1", false},
        {"MaxPointsPerUpdate", "-5", false},       {"MaxPointsPerUpdate", "0", false},        {"MaxPointsPerUpdate", "3000000000", false},
        {"isDisabled", "1", false},                {"Mediation", "[1,-2]", false},            {"PointsExchangeRateUSD", "0", false},
        {"RewardedAdEarningsToPoints", "nan", false}, {"Version", "9", false},
        {"Withdraw.PointsPerUSD", "2000000", true}, {"Withdraw.MinPoints", "100", true},     {"Withdraw.PaypalAvailable", "false", true},
        {"maxpointsperupdate", "500", true},        {"DefaultECPM", "1.25", true},            {"Mediation", "[2,1]", true},
        {"isDisabled", "false", true},
    };
    for (const Case& k : cases) {
        if (k.accepted) {
            EXPECT_NO_THROW(ops.SetSetting(k.key, k.value, "skewerdash", who)) << k.key << " " << k.value;
        } else {
            try {
                ops.SetSetting(k.key, k.value, "skewerdash", who);
                // Reached only if nothing was thrown. ADD_FAILURE records the failure without
                // throwing, so the loop goes on to the next case.
                ADD_FAILURE() << k.key << " = " << k.value << " was accepted";
            } catch (const backend::OperationError& e) {
                // Only two kinds of refusal have their text checked: a bad list must mention
                // "list", and Version must mention "settable". For the others it is enough that an
                // OperationError was thrown.
                EXPECT_NE(std::string(e.what()).find(k.value[0] == '[' ? "list" : k.key == std::string("Version") ? "settable" : ""), std::string::npos);
            }
        }
    }
    const Json settings = ops.Settings();
    EXPECT_EQ(settings["withdraw"]["Withdraw.PaypalAvailable"], "false");
    // The key was given in small letters and is stored under its proper name. Game settings keep
    // their type, here a number, while the withdrawal settings above are kept as text.
    EXPECT_EQ(settings["games"][0]["settings"]["MaxPointsPerUpdate"], 500);
    // The table has seven accepted rows; the refused ones left no version behind.
    EXPECT_EQ(ops.SettingsHistory().size(), 7u) << "one version per accepted change";

    // What was accepted still quotes and still awards.
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    EXPECT_TRUE(Register(*ann, Award("ann@example.com", 100)).Succeeded);
    const WithdrawPriceResponse quotes = ann->GetAs<WithdrawPriceResponse>("/api/withdraw/getWithdrawPriceQuotes");
    EXPECT_TRUE(quotes.Succeeded);
    EXPECT_FALSE(quotes.isPaypalAvailable);
}

TEST_F(ConsoleTest, IconsArePngsOfBoundedSizeAndServedToThePlayers) {
    std::string why;
    EXPECT_TRUE(backend::CheckPng(TinyPng(4, 4), 512, why)) << why;
    // The limit includes 512: this width passes, while 513 below is refused with the size named in
    // the reason.
    EXPECT_TRUE(backend::CheckPng(TinyPng(512, 3), 512, why)) << why;
    EXPECT_FALSE(backend::CheckPng(TinyPng(513, 3), 512, why));
    EXPECT_NE(why.find("513x3"), std::string::npos);
    std::string damaged = TinyPng(4, 4);
    // The file ends with a 12-byte IEND chunk, and before it come the 4-byte checksum of IDAT and
    // the 4-byte Adler-32. Position size - 20 is therefore the first byte of the Adler-32, and
    // flipping one bit there makes the data disagree with the chunk's checksum.
    damaged[damaged.size() - 20] ^= 1;
    EXPECT_FALSE(backend::CheckPng(damaged, 512, why));
    // The whole file has 88 bytes, and 60 ends in the middle of the IDAT chunk.
    EXPECT_FALSE(backend::CheckPng(TinyPng(4, 4).substr(0, 60), 512, why)) << "cut short";
    EXPECT_FALSE(backend::CheckPng("GIF89a" + std::string(100, '\0'), 512, why));

    const backend::Actor who{"test"};
    // 400 x 400 is within the limit for width and height, so the padding is what takes the file
    // over the size limit.
    EXPECT_THROW(ops.SetIcon("skewerdash", TinyPng(400, 400) + std::string(600 * 1024, '\0'), who), backend::OperationError) << "over 512 KiB";
    EXPECT_THROW(ops.SetIcon("nosuchgame", TinyPng(4, 4), who), backend::OperationError);
    const std::string icon = TinyPng(64, 64);
    EXPECT_TRUE(ops.SetIcon("skewerdash", icon, who)["icon"].get<bool>());
    EXPECT_EQ(ops.Icon("skewerdash"), icon);
    httplib::Client players("127.0.0.1", server.port());
    const httplib::Result served = players.Get("/icons/skewerdash.png");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    // Byte for byte what was uploaded: the icon is not encoded anew on its way to the players.
    EXPECT_EQ(served->body, icon);
    EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(players.Get("/icons/other.png")->status, 404);
}

TEST_F(ConsoleTest, PlayersAreBannedAndCorrectedWithAReason) {
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    ASSERT_TRUE(Register(*ann, Award("ann@example.com", 300)).Succeeded);
    const std::int64_t id = ops.AccountId("ann@example.com");
    const backend::Actor who{"olga@example.com"};
    // 300 - 301 would leave -1. A refused correction changes nothing, so the next one still starts
    // from 300.
    EXPECT_THROW(ops.CorrectPoints(id, -301, "too much", who), backend::OperationError) << "never below zero";
    EXPECT_THROW(ops.CorrectPoints(id, 5, "", who), backend::OperationError) << "a reason is needed";
    EXPECT_EQ(ops.CorrectPoints(id, -100, "double award", who)["points"], 200);
    EXPECT_THROW(ops.SetBanned(id, true, "", who), backend::OperationError);
    ops.SetBanned(id, true, "bot", who);
    auto again = Player();
    // A banned player can still sign in and is refused at the award, with a code that names the
    // ban. The session from before the ban gets the answer for no session.
    ASSERT_TRUE(SignIn(*again, "ann@example.com").Succeeded);
    EXPECT_EQ(Register(*again, Award("ann@example.com", 1)).ErrorMessage, "USER_BANNED");
    EXPECT_EQ(Register(*ann, Award("ann@example.com", 1)).ErrorMessage, "USER_NOT_SIGNED_IN") << "the ban ended the old session";
    // Lifting a ban needs no reason, though setting one does. The session opened during the ban
    // works again at once.
    ops.SetBanned(id, false, "", who);
    EXPECT_TRUE(Register(*again, Award("ann@example.com", 1)).Succeeded);
    // 300 - 100 + 1. The search ignores case, and it takes "_" as the character itself, so "a_n"
    // does not match "ann".
    EXPECT_EQ(ops.FindPlayers("ANN")[0]["points"], 201);
    EXPECT_EQ(ops.FindPlayers("a_n").size(), 0u) << "LIKE's wildcards are plain letters";
    const Json audit = ops.Audit();
    // Newest first: the unban, the ban, the correction. The ban refused for lack of a reason came
    // between the last two and left no entry.
    EXPECT_EQ(audit[0]["action"], "players.unban");
    EXPECT_EQ(audit[1]["after"]["reason"], "bot");
    EXPECT_EQ(audit[2]["after"]["delta"], -100);
}

TEST_F(ConsoleTest, MetricsAreInThePrometheusTextFormat) {
    auto ann = PlayerWithCashout("ann@example.com");
    // Two calls of 4 ms and 200 ms. Histogram buckets are cumulative: the one up to 0.005 s holds
    // the first call only, and "+Inf" holds both.
    metrics.CountCall("/api/user/RegisterPoints", 200, 0.004);
    metrics.CountCall("/api/user/RegisterPoints", 200, 0.2);
    httplib::Client scraper("127.0.0.1", console.port());
    const httplib::Result r = scraper.Get("/metrics");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("Content-Type").rfind("text/plain; version=0.0.4", 0), 0u);
    // The cash-out has taken the balance, yet the points issued stay at 25000, since that figure
    // counts what was awarded and not what is held.
    for (const char* line : {"skewer_http_requests_total{route=\"/api/user/RegisterPoints\",status=\"200\"} 2",
                             "skewer_http_request_duration_seconds_bucket{route=\"/api/user/RegisterPoints\",le=\"0.005\"} 1",
                             "skewer_http_request_duration_seconds_bucket{route=\"/api/user/RegisterPoints\",le=\"+Inf\"} 2",
                             "skewer_cashouts{state=\"pending\"} 1", "skewer_points_issued 25000", "skewer_awards 2",
                             "# TYPE skewer_http_request_duration_seconds histogram", "skewer_mails_queued "})
        EXPECT_NE(r->body.find(line), std::string::npos) << line << "\n" << r->body;

    // The dashboard's series cover the last 48 hours and 30 days, up to now.
    const Json dashboard = ops.Dashboard();
    for (const char* span : {"hour", "day"}) {
        const Json& series = dashboard[span];
        EXPECT_EQ(series["startsMs"].size(), std::string(span) == "hour" ? 48u : 30u);
        EXPECT_LE(series["startsMs"].back().get<std::int64_t>(), Now());
        // Adds up one series over all its time slots, taking a slot without a value as 0.
        const auto sum = [&](const char* key) {
            std::int64_t total = 0;
            for (const Json& v : series[key]) total += v.is_null() ? 0 : v.get<std::int64_t>();
            return total;
        };
        EXPECT_EQ(sum("awards"), 2) << span;
        EXPECT_EQ(sum("pointsIssued"), 25000);
        // One for the guest sync and one for the award.
        EXPECT_EQ(sum("energySpent"), 2);
        EXPECT_EQ(sum("newAccounts"), 1);
        EXPECT_EQ(sum("cashoutsRequested"), 1);
        EXPECT_EQ(series["pointsOutstanding"].back(), 0) << "all of them are in the cash-out";
    }
}

// Energy spent is what each submission took from the count: one per award, and for a pending
// sync also what the device spent offline; replays and refusals spend none.
TEST_F(ConsoleTest, TheDashboardCountsTheEnergyEachSubmissionSpent) {
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    PointsSyncDTO pending = Award("ann@example.com", 500);
    pending.EnergyToSync = 12;  // 20 - 1, brought down to the device's 12: 8 spent
    ASSERT_TRUE(SyncOffline(*ann, pending).Succeeded);
    ASSERT_TRUE(SyncOffline(*ann, pending).Succeeded);  // a replay
    // Kept in a variable so that the second Register sends the very same record, which makes it a
    // replay; calling Award again would make a new submission.
    const PointsSyncDTO award = Award("ann@example.com", 10);
    ASSERT_TRUE(Register(*ann, award).Succeeded);
    ASSERT_TRUE(Register(*ann, award).Succeeded);
    EXPECT_EQ(Register(*ann, Award("ann@example.com", 0)).ErrorMessage, "INVALID_REQUEST");
    const Json dashboard = ops.Dashboard();
    for (const char* span : {"hour", "day"}) {
        std::int64_t energy = 0, awards = 0;
        for (const Json& v : dashboard[span]["energySpent"]) energy += v.get<std::int64_t>();
        for (const Json& v : dashboard[span]["awards"]) awards += v.get<std::int64_t>();
        // 8 for the sync, which brought 20 down to 12, and 1 for the award. The two replays and
        // the refused award add nothing to this or to the count of awards.
        EXPECT_EQ(energy, 9) << span;
        EXPECT_EQ(awards, 2) << span;
    }
}

// The console in a real browser (headless Chromium through Selenium), checked from the player's
// side. With SKEWER_CONSOLE_GALLERY_DIR set it also leaves a screenshot of every page there.
TEST_F(ConsoleTest, AnOperatorRunsTheServiceInABrowser) {
    // Looks for the driver and the Python module first, so a machine without them skips the test
    // instead of failing it.
    if (std::system("test -x /usr/bin/chromedriver && /usr/bin/python3 -c 'import selenium' 2>/dev/null") != 0)
        GTEST_SKIP() << "no Chromium driver or Selenium: tools/setup.sh installs chromium-driver and python3-selenium";
    auto ann = PlayerWithCashout("ann@example.com");
    auto bob = PlayerWithCashout("bob@example.com");
    auto cid = Player();
    ASSERT_TRUE(SignUp(*cid, "cid@example.com").Succeeded);
    ASSERT_TRUE(Register(*cid, Award("cid@example.com", 10)).Succeeded);
    const Json pending = ops.Withdrawals(true);
    ASSERT_EQ(pending.size(), 2u);
    // The list has the older request first, so index 0 is Ann's and index 1 Bob's. The script
    // completes the first and fails the second, and the checks below depend on that.
    const std::string annCashout = std::to_string(pending[0]["id"].get<std::int64_t>());
    const std::string bobCashout = std::to_string(pending[1]["id"].get<std::int64_t>());
    // The script gets the one-time password, so it also has to go through choosing a new one.
    const std::string once = ops.AddOperator("olga@example.com", "operator", backend::Actor{"test"})["password"];
    const std::filesystem::path work = std::filesystem::path(server.dataDir()) / "browser";
    std::filesystem::create_directories(work);
    const std::string icon = TinyPng(96, 96);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the browser uploads it.
    std::ofstream((work / "icon.png").string(), std::ios::binary) << icon;
    const char* gallery = std::getenv("SKEWER_CONSOLE_GALLERY_DIR");
    const std::string log = (work / "browser.log").string();
    // Both output streams go to the log, which becomes the failure message if the script ends with
    // a status other than 0.
    const std::string command = std::string("/usr/bin/python3 ") + SKEWER_CONSOLE_BROWSER_SCRIPT + " --console " + console.BaseUrl() +
                                " --email olga@example.com --password='" + once + "' --complete " + annCashout + " --fail " + bobCashout +
                                " --ban " + std::to_string(ops.AccountId("cid@example.com")) + " --icon " + (work / "icon.png").string() +
                                (gallery ? std::string(" --shots ") + gallery : std::string()) + " >" + log + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(status, 0) << output;

    // From here on the results are checked through the players' connections, apart from what the
    // browser showed.
    const WithdrawHistoryResponse annHistory = ann->GetAs<WithdrawHistoryResponse>("/api/withdraw/getWithdrawHistory");
    ASSERT_TRUE(annHistory.Withdraws && annHistory.Withdraws->size() == 1u);
    EXPECT_TRUE((*annHistory.Withdraws)[0].isSucceded);
    EXPECT_EQ((*annHistory.Withdraws)[0].TransactionID, "PAYID-BROWSER");
    const WithdrawHistoryResponse bobHistory = bob->GetAs<WithdrawHistoryResponse>("/api/withdraw/getWithdrawHistory");
    ASSERT_TRUE(bobHistory.Withdraws && bobHistory.Withdraws->size() == 1u);
    EXPECT_FALSE((*bobHistory.Withdraws)[0].isSucceded);
    EXPECT_EQ(bob->GetAs<WithdrawPriceResponse>("/api/withdraw/getWithdrawPriceQuotes").CreditsToUSDPaypal, *Decimal::Parse("0.02"))
        << "the failed cash-out's points are back";
    // A new sign-in is needed because the ban ended Cid's earlier session; the old connection
    // would report a missing session instead of the ban.
    auto cidAgain = Player();
    ASSERT_TRUE(SignIn(*cidAgain, "cid@example.com").Succeeded);
    EXPECT_EQ(Register(*cidAgain, Award("cid@example.com", 1)).ErrorMessage, "USER_BANNED");
    EXPECT_EQ(ops.Settings()["withdraw"]["Withdraw.MinPoints"], "100");
    const AuthenticationResponse status200 = ann->GetAs<AuthenticationResponse>("/api/ServerStatus/status?gameId=skewerdash&gameSettingsVersion=-1");
    ASSERT_TRUE(status200.gameSettings);
    EXPECT_GT(status200.gameSettings->MaxPointsPerUpdate, 0) << "the refused value never reached the players";
    httplib::Client players("127.0.0.1", server.port());
    const httplib::Result served = players.Get("/icons/skewerdash.png");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, icon) << "the uploaded icon is what the players' catalogue loads";
}

} // namespace
} // namespace skewer::testing
