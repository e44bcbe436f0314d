#include <gtest/gtest.h>

#include "DriveProcess.hpp"
#include "support/HttpsTestServer.hpp"

namespace skewer::testing {
namespace {

Json Cmd(std::initializer_list<std::pair<const char*, Json>> fields) {
    Json j = Json::object();
    for (const auto& [key, value] : fields) j[key] = value;
    return j;
}

bool Ok(const Json& answer) { return answer.value("ok", false); }

// Numbers come back as their own text (the project's JSON keeps them exact).
double Num(const Json& value) {
    double d = -1;
    EXPECT_TRUE(ReadJsonValue(value, d)) << DumpJson(value);
    return d;
}

// Taps the button as soon as nothing covers it: each start of the home screen shows its
// full-screen loader until the balance is first shown, which takes longer on a busy machine.
bool TapOnceShown(DriveProcess& drive, const std::string& text) {
    for (int i = 0; i < 100; ++i) {
        if (Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", text}})))) return true;
        drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 0.1}}));
    }
    return false;
}

// Passes the first launch's how-to panel.
void PastHowTo(DriveProcess& drive) {
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "GOT IT"}, {"seconds", 3}}))));
    ASSERT_TRUE(TapOnceShown(drive, "got it"));
    drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 0.5}}));
}

bool Visible(DriveProcess& drive, const std::string& text) {
    const Json ui = drive.Send(Cmd({{"cmd", "ui"}}));
    for (const Json& e : ui.value("elements", Json::array()))
        if (e.value("text", "") == text) return true;
    return false;
}

// Every line gets one answer; bad lines get an error and the program goes on.
TEST(DriveTest, AnswersEveryLineAndGoesOnAfterErrors) {
    DriveProcess drive;
    ASSERT_TRUE(drive.ok());
    EXPECT_EQ(drive.SendLine("not json"), R"({"ok":false,"error":"bad JSON: one object per line is expected"})");
    const Json unknown = drive.Send(Cmd({{"cmd", "fly"}}));
    EXPECT_FALSE(Ok(unknown));
    EXPECT_NE(unknown.value("error", "").find("unknown command"), std::string::npos);
    EXPECT_FALSE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "NO SUCH BUTTON"}}))));
    EXPECT_FALSE(Ok(drive.Send(Cmd({{"cmd", "wait"}, {"seconds", "soon"}}))));
    // Numbers out of range are refused with the range, before any frame runs.
    const struct {
        Json command;
        const char* mentions;
    } outOfRange[] = {
        {Cmd({{"cmd", "wait"}, {"seconds", 1e300}}), "from 0 to 86400"},
        {Cmd({{"cmd", "wait"}, {"seconds", -1}}), "from 0 to 86400"},
        {Cmd({{"cmd", "until"}, {"text", "PLAY"}, {"seconds", 86401}}), "from 0 to 86400"},
        {Cmd({{"cmd", "clock"}, {"advance", 1e300}}), "within a year"},
        {Cmd({{"cmd", "tap"}, {"x", 1e300}, {"y", 0.5}}), "fractions of the window"},
        {Cmd({{"cmd", "stand-in"}, {"service", "ads"}, {"next", {{"network", 1e300}}}}), "whole number from 0 to 9"},
        {Cmd({{"cmd", "stand-in"}, {"service", "ads"}, {"next", {{"network", 2.5}}}}), "whole number from 0 to 9"},
        {Cmd({{"cmd", "stand-in"}, {"service", "surveys"}, {"next", {{"complete", -3}}}}), "whole number"},
    };
    for (const auto& c : outOfRange) {
        const Json answer = drive.Send(c.command);
        EXPECT_FALSE(Ok(answer)) << c.command.dump();
        EXPECT_NE(answer.value("error", "").find(c.mentions), std::string::npos) << answer.dump();
    }
    EXPECT_FALSE(Ok(drive.Send(Cmd({{"cmd", "key"}, {"key", "F13"}}))));
    EXPECT_FALSE(Ok(drive.Send(Cmd({{"cmd", "screenshot"}, {"file", "/tmp/x.png"}})))) << "headless draws nothing";
    const Json state = drive.Send(Cmd({{"cmd", "state"}}));
    ASSERT_TRUE(Ok(state));
    EXPECT_EQ(state["scene"], "HomeScene");
    for (const char* key : {"stage", "score", "apples", "highScore", "energy", "energyCountdown", "localPoints",
                            "pendingPoints", "accountPoints", "email", "provider", "settingsVersion"})
        EXPECT_TRUE(state.contains(key)) << key;
    const Json ui = drive.Send(Cmd({{"cmd", "ui"}}));
    ASSERT_TRUE(Ok(ui));
    bool play = false;
    for (const Json& e : ui["elements"]) {
        for (const char* key : {"x", "y", "w", "h"}) {
            EXPECT_GE(Num(e[key]), 0.0);
            EXPECT_LE(Num(e[key]), 1.0);
        }
        if (e["text"] == "PLAY") play = e["kind"] == "button";
    }
    EXPECT_TRUE(play);
    EXPECT_TRUE(Ok(drive.Send(Cmd({{"cmd", "quit"}}))));
    EXPECT_EQ(drive.Wait(), 0);
}

// A guest starts a run from the home menu, scores, and ends at the game-over screen and home.
TEST(DriveTest, AGuestPlaysARunFromTheHomeMenu) {
    DriveProcess drive;
    ASSERT_TRUE(drive.ok());
    PastHowTo(drive);
    ASSERT_TRUE(TapOnceShown(drive, "PLAY"));
    drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 1}}));
    ASSERT_EQ(drive.Send(Cmd({{"cmd", "state"}}))["scene"], "GameScene");

    int bestScore = 0;
    bool over = false;
    for (int i = 0; i < 150 && !over; ++i) {
        drive.Send(Cmd({{"cmd", "tap"}, {"x", 0.5}, {"y", 0.8}}));
        drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 0.45}}));
        bestScore = std::max(bestScore, static_cast<int>(Num(drive.Send(Cmd({{"cmd", "state"}}))["score"])));
        if (Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "NO THANKS"}})))) drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 1}}));
        over = Visible(drive, "RESTART");
    }
    EXPECT_GT(bestScore, 0);
    ASSERT_TRUE(over) << "the run ends with the game-over screen";
    EXPECT_EQ(Num(drive.Send(Cmd({{"cmd", "state"}}))["highScore"]), bestScore);
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "HOME"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "PLAY"}, {"seconds", 2}}))));
    EXPECT_EQ(drive.Send(Cmd({{"cmd", "state"}}))["scene"], "HomeScene");
}

// On every screen Escape shows the exit hint first; a second press within 3 s quits.
TEST(DriveTest, EscapeFromEveryScreen) {
    DriveProcess drive;
    ASSERT_TRUE(drive.ok());
    PastHowTo(drive);
    auto hint = [&](const std::string& screen) {
        drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 3.2}}));
        const Json key = drive.Send(Cmd({{"cmd", "key"}, {"key", "Escape"}}));
        ASSERT_TRUE(Ok(key)) << screen;
        EXPECT_FALSE(key["quit"].get<bool>()) << screen;
        EXPECT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "Press again to exit game"}, {"seconds", 1}})))) << screen;
    };
    hint("home");
    const struct {
        const char* open;
        const char* close;
    } screens[] = {{"SHOP", "CLOSE"}, {"SETTINGS", "CLOSE"}, {"OPTIONS", "CLOSE"}, {"MORE GAMES", "CLOSE"}, {"INVITE", "OK"}};
    for (const auto& s : screens) {
        const Json opened = drive.Send(Cmd({{"cmd", "tap"}, {"text", s.open}}));
        ASSERT_TRUE(Ok(opened)) << s.open << ": " << DumpJson(opened);
        hint(s.open);
        const Json closed = drive.Send(Cmd({{"cmd", "tap"}, {"text", s.close}}));
        EXPECT_TRUE(Ok(closed)) << s.open << ": " << DumpJson(closed) << "\n" << DumpJson(drive.Send(Cmd({{"cmd", "ui"}})));
    }
    ASSERT_TRUE(TapOnceShown(drive, "PLAY"));
    drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 1}}));
    hint("game");
    const Json quit = drive.Send(Cmd({{"cmd", "key"}, {"key", "Escape"}}));
    EXPECT_TRUE(quit["quit"].get<bool>());
    EXPECT_EQ(drive.Wait(), 0);
}

// The shop's free apples through the advertising stand-in: a scripted skip pays nothing, a video
// watched to the end pays the apples.
TEST(DriveTest, ShopFreeApplesFollowTheScriptedAdvertisement) {
    DriveProcess drive;
    ASSERT_TRUE(drive.ok());
    PastHowTo(drive);
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "stand-in"}, {"service", "ads"}, {"next", {{"outcome", "skipped"}}}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "SHOP"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "FREE APPLES"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "Skipped..", }, {"seconds", 10}}))));
    EXPECT_EQ(Num(drive.Send(Cmd({{"cmd", "state"}}))["apples"]), 0);
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "OK"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "FREE APPLES"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "You've received 50 apples"}, {"seconds", 15}}))));
    EXPECT_EQ(Num(drive.Send(Cmd({{"cmd", "state"}}))["apples"]), 50);
}

// The wall clock moves the daily gift: taken at 23:30, ready again at 07:30.
TEST(DriveTest, TheClockMovesTheDailyGift) {
    DriveProcess drive;
    ASSERT_TRUE(drive.ok());
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "clock"}, {"set", "2026-12-24T23:30:00Z"}}))));
    PastHowTo(drive);
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "READY!"}}))));
    drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 2.5}}));
    EXPECT_GE(Num(drive.Send(Cmd({{"cmd", "state"}}))["apples"]), 40);
    EXPECT_FALSE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "READY!"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "clock"}, {"advance", 8 * 3600 - 10}}))));
    EXPECT_FALSE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "READY!"}, {"seconds", 2}}))));
    EXPECT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "READY!"}, {"seconds", 12}}))));
}

} // namespace
} // namespace skewer::testing

namespace skewer::testing {
namespace {

// Typing goes to the named field through the player's input path; Backspace takes the last
// character back.
TEST(DriveTypingTest, TypingAndBackspaceReachTheField) {
    DriveProcess drive;
    ASSERT_TRUE(drive.ok());
    PastHowTo(drive);
    ASSERT_TRUE(TapOnceShown(drive, "SIGN IN")) << "the account panel's sign-in";
    drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 0.5}}));
    const Json typed = drive.Send(Cmd({{"cmd", "type"}, {"name", "login_email"}, {"text", "sam@example.comm"}}));
    ASSERT_TRUE(Ok(typed)) << DumpJson(typed);
    EXPECT_EQ(typed["text"], "sam@example.comm");
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "key"}, {"key", "Backspace"}}))));
    bool found = false;
    const Json ui = drive.Send(Cmd({{"cmd", "ui"}}));
    for (const Json& e : ui["elements"])
        if (e["name"] == "login_email") {
            found = true;
            EXPECT_EQ(e["kind"], "field");
            EXPECT_EQ(e["text"], "sam@example.com");
        }
    EXPECT_TRUE(found);
    EXPECT_FALSE(Ok(drive.Send(Cmd({{"cmd", "type"}, {"name", "no_such_field"}, {"text", "x"}}))));
}

} // namespace
} // namespace skewer::testing

namespace skewer::testing {
namespace {

// --server-url points the app at that server: the start-up's status request and the connectivity
// probe go there.
TEST(DriveServerTest, TheNamedServerIsTheOneTheAppTalksTo) {
    HttpsTestServer server;
    DriveProcess drive({"--server-url", server.BaseUrl()}, {{"SKEWER_CA_FILE", server.CaFile()}});
    ASSERT_TRUE(drive.ok());
    drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 13}}));
    std::size_t status = 0, probes = 0;
    for (const auto& r : server.Requests()) {
        status += r.path == "/api/ServerStatus/status" ? 1 : 0;
        probes += r.path == "/" ? 1 : 0;
    }
    EXPECT_EQ(status, 1u);
    EXPECT_GE(probes, 1u);
    // A reachable server, whatever it answers, is no reason for the connection panel.
    EXPECT_FALSE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "NO CONNECTION"}, {"seconds", 1}}))));
}

TEST(DriveServerTest, AServerUrlThatIsNotOneStopsAtOnce) {
    DriveProcess drive({"--server-url", "ftp://example.com"});
    ASSERT_TRUE(drive.ok());
    EXPECT_EQ(drive.Wait(), 2);
    EXPECT_NE(drive.Log().find("--server-url needs an http:// or https:// address"), std::string::npos) << drive.Log();
}

} // namespace
} // namespace skewer::testing

namespace skewer::testing {
namespace {

// skewer-server admin on the drive's local server database: one JSON object per line.
std::vector<Json> Admin(const DriveProcess& drive, const std::string& command) {
    const std::string line = "SKEWER_CONFIG_DIR='" + drive.configDir().string() + "' '" SKEWER_SERVER_BINARY "' admin --data-dir '" +
                             drive.dataDir().string() + "' " + command + " 2>/dev/null";
    std::vector<Json> out;
    if (std::FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[8192];
        while (std::fgets(buffer, sizeof buffer, pipe))
            if (std::optional<Json> j = ParseJsonValue(buffer)) out.push_back(*j);
        ::pclose(pipe);
    }
    return out;
}

// The points shown after the continue offer's advertisement, from a run started at home and
// ended back there. The video comes from AppLovin, whose reported revenue sets its eCPM.
std::string EarnFromTheContinueOffer(DriveProcess& drive) {
    EXPECT_TRUE(TapOnceShown(drive, "PLAY"));
    drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 1}}));
    drive.Send(Cmd({{"cmd", "stand-in"}, {"service", "ads"}, {"next", {{"type", "rewarded"}, {"network", 6}, {"revenue", 0.02}}}}));
    bool offered = false;
    for (int i = 0; i < 150 && !offered; ++i) {
        drive.Send(Cmd({{"cmd", "tap"}, {"x", 0.5}, {"y", 0.8}}));
        drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 0.45}}));
        offered = Ok(drive.Send(Cmd({{"cmd", "tap"}, {"name", "continueButton"}})));
    }
    EXPECT_TRUE(offered) << "a run ends in the continue offer";
    const Json earned = drive.Send(Cmd({{"cmd", "until"}, {"text", "POINTS EARNED"}, {"seconds", 20}}));
    EXPECT_TRUE(Ok(earned)) << DumpJson(earned);
    std::string points;
    const Json ui = drive.Send(Cmd({{"cmd", "ui"}}));
    for (const Json& e : ui["elements"])
        if (e["name"] == "pointsItem") points = e.value("text", "");
    EXPECT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "OK"}}))));
    bool home = false;
    for (int i = 0; i < 150 && !home; ++i) {
        drive.Send(Cmd({{"cmd", "tap"}, {"x", 0.5}, {"y", 0.8}}));
        drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 0.45}}));
        drive.Send(Cmd({{"cmd", "tap"}, {"text", "NO THANKS"}}));
        home = Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "HOME"}})));
    }
    EXPECT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "PLAY"}, {"seconds", 3}}))));
    drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 2}}));  // the home screen's balance refresh
    return points;
}

void TapLabel(DriveProcess& drive, const std::string& text) {
    const Json ui = drive.Send(Cmd({{"cmd", "ui"}}));
    for (const Json& e : ui["elements"])
        if (e["text"] == text) {
            ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"x", Num(e["x"]) + Num(e["w"]) / 2}, {"y", Num(e["y"]) + Num(e["h"]) / 2}}))));
            return;
        }
    FAIL() << "no visible " << text;
}

// A guest's points from a watched video go with the account made on the sign-up page; the code
// from the local server's outbox verifies it; two more videos reach the cash-out minimum; the
// PayPal request zeroes the balance and shows as pending, and the operator's command completes it.
TEST(DriveAccountTest, AGuestsPointsGoWithTheNewAccountToACompletedCashOut) {
    DriveProcess drive;
    ASSERT_TRUE(drive.ok());
    PastHowTo(drive);
    EXPECT_EQ(EarnFromTheContinueOffer(drive), "8000");  // 20 US$ eCPM x 0.4 x 1,000,000 points per US$ / 1000
    Json state = drive.Send(Cmd({{"cmd", "state"}}));
    EXPECT_EQ(Num(state["localPoints"]), 8000);
    EXPECT_EQ(Num(state["energy"]), 19);

    ASSERT_TRUE(TapOnceShown(drive, "SIGN IN"));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"name", "signUpTab"}}))));
    for (const char* field : {"signup_email", "signup_password", "signup_repeat_password"})
        ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "type"}, {"name", field},
                                       {"text", std::string(field) == "signup_email" ? "sam@example.com" : "correct horse 1"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"name", "emailSignUpButton"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "VERIFY E-MAIL"}, {"seconds", 10}}))));
    // The guest's points follow with the synchronisation that the sign-up starts.
    for (int i = 0; i < 20; ++i) {
        state = drive.Send(Cmd({{"cmd", "state"}}));
        if (Num(state["localPoints"]) == 0 && Num(state["submittedPoints"]) == 0) break;
        drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 0.5}}));
    }
    EXPECT_EQ(state["email"], "sam@example.com");
    EXPECT_EQ(Num(state["accountPoints"]), 8000);
    EXPECT_EQ(Num(state["localPoints"]), 0);

    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "VERIFY E-MAIL"}}))));
    drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 2}}));
    std::string code;
    for (const Json& mail : Admin(drive, "outbox list")) {
        const std::string body = mail.value("body", "");
        if (mail.value("to", "") == "sam@example.com" && body.find("code is ") != std::string::npos)
            code = body.substr(body.find("code is ") + 8, 6);
    }
    ASSERT_EQ(code.size(), 6u) << "the verification code is in the outbox";
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "type"}, {"name", "verify_email_code"}, {"text", code}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"name", "verifyEmailButton"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "VERIFIED"}, {"seconds", 10}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"name", "closeAccountButton"}}))));

    EXPECT_EQ(EarnFromTheContinueOffer(drive), "8000");
    EXPECT_EQ(EarnFromTheContinueOffer(drive), "8000");
    EXPECT_EQ(Num(drive.Send(Cmd({{"cmd", "state"}}))["accountPoints"]), 24000);

    ASSERT_TRUE(TapOnceShown(drive, "CASH OUT"));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "Choose how to cash out"}, {"seconds", 10}}))));
    EXPECT_FALSE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "fees are too high"}, {"seconds", 0}}))));
    TapLabel(drive, "PayPal");
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "type"}, {"name", "Email"}, {"text", "sam.pay@example.com"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"name", "SendButton"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "Cash out pending"}, {"seconds", 10}}))));
    EXPECT_EQ(Num(drive.Send(Cmd({{"cmd", "state"}}))["accountPoints"]), 0);

    const std::vector<Json> pending = Admin(drive, "withdrawals list --pending");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]["type"], "PayPal");
    EXPECT_EQ(pending[0]["destination"], "sam.pay@example.com");
    EXPECT_EQ(Num(pending[0]["points"]), 24000);
    const std::vector<Json> completed =
        Admin(drive, "withdrawals complete " + std::to_string(static_cast<long long>(Num(pending[0]["id"]))) + " --tx PAYPAL-1");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0]["status"], "completed");
    EXPECT_TRUE(Admin(drive, "withdrawals list --pending").empty());
}


// Plays a run into the continue offer and watches its video, whatever the offer says after.
void WatchTheContinueVideo(DriveProcess& drive) {
    ASSERT_TRUE(TapOnceShown(drive, "PLAY"));
    drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 1}}));
    drive.Send(Cmd({{"cmd", "stand-in"}, {"service", "ads"}, {"next", {{"type", "rewarded"}, {"network", 6}, {"revenue", 0.02}}}}));
    bool offered = false;
    for (int i = 0; i < 150 && !offered; ++i) {
        drive.Send(Cmd({{"cmd", "tap"}, {"x", 0.5}, {"y", 0.8}}));
        drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 0.45}}));
        offered = Ok(drive.Send(Cmd({{"cmd", "tap"}, {"name", "continueButton"}})));
    }
    ASSERT_TRUE(offered) << "a run ends in the continue offer";
    // The video's countdown and its close; then whatever the offer says, back home.
    drive.Send(Cmd({{"cmd", "until"}, {"text", "OK"}, {"seconds", 20}}));
    drive.Send(Cmd({{"cmd", "tap"}, {"text", "OK"}}));
    bool home = false;
    for (int i = 0; i < 150 && !home; ++i) {
        drive.Send(Cmd({{"cmd", "tap"}, {"x", 0.5}, {"y", 0.8}}));
        drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 0.45}}));
        drive.Send(Cmd({{"cmd", "tap"}, {"text", "NO THANKS"}}));
        home = Ok(drive.Send(Cmd({{"cmd", "tap"}, {"text", "HOME"}})));
    }
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "PLAY"}, {"seconds", 3}}))));
    drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 1}}));
}

// The awards' answers are lost on purpose (the server counts them, the game never hears it); the
// game is killed and started again: the server's balance is what was earned, counted once, and
// the home screen shows it.
TEST(DriveAccountTest, LostRepliesAndKillsLeaveTheServersBalanceExactAndShown) {
    DriveProcess drive;
    ASSERT_TRUE(drive.ok());
    PastHowTo(drive);
    ASSERT_TRUE(TapOnceShown(drive, "SIGN IN"));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"name", "signUpTab"}}))));
    for (const char* field : {"signup_email", "signup_password", "signup_repeat_password"})
        ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "type"}, {"name", field},
                                       {"text", std::string(field) == "signup_email" ? "kim@example.com" : "correct horse 1"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "tap"}, {"name", "emailSignUpButton"}}))));
    ASSERT_TRUE(Ok(drive.Send(Cmd({{"cmd", "until"}, {"text", "VERIFY E-MAIL"}, {"seconds", 10}}))));

    const Json faults = drive.Send(Cmd({{"cmd", "network"}, {"fault", "lose-reply"}, {"count", 2}, {"path", "api/user/RegisterPoints"}}));
    ASSERT_TRUE(Ok(faults)) << DumpJson(faults) << drive.Log();
    WatchTheContinueVideo(drive);
    const Json afterOne = drive.Send(Cmd({{"cmd", "state"}}));
    EXPECT_EQ(Num(afterOne["submittedPoints"]), 8000) << DumpJson(afterOne) << drive.Log();
    EXPECT_EQ(Num(Admin(drive, "user show kim@example.com").at(0)["points"]), 8000) << "the server counted it";
    // The next award waits behind the one without an answer; the return home sends the first again
    // (its answer lost too) and the second waits as pending points.
    WatchTheContinueVideo(drive);
    Json state = drive.Send(Cmd({{"cmd", "state"}}));

    for (int start = 0; start < 2; ++start) {
        drive.KillAndStartAgain();
        ASSERT_TRUE(drive.ok());
        for (int i = 0; i < 40; ++i) {
            state = drive.Send(Cmd({{"cmd", "state"}}));
            if (Num(state["submittedPoints"]) == 0 && Num(state["pendingPoints"]) == 0 && Num(state["accountPoints"]) > 0) break;
            drive.Send(Cmd({{"cmd", "wait"}, {"seconds", 0.25}}));
        }
    }
    EXPECT_EQ(Num(state["accountPoints"]), 16000) << DumpJson(state);
    EXPECT_EQ(Num(state["submittedPoints"]), 0);
    EXPECT_EQ(Num(state["pendingPoints"]), 0);
    EXPECT_EQ(Num(Admin(drive, "user show kim@example.com").at(0)["points"]), 16000);
    // Once the start-up has shown the balance (the full-screen loader gone).
    drive.Send(Cmd({{"cmd", "until"}, {"text", "16000"}, {"seconds", 10}}));
    const Json ui = drive.Send(Cmd({{"cmd", "ui"}}));
    bool shown = false;
    for (const Json& e : ui["elements"]) shown = shown || (e.value("name", "") == "pointsLbl" && e.value("text", "") == "16000");
    EXPECT_TRUE(shown) << "the balance on the home screen: " << DumpJson(ui);
}

} // namespace
} // namespace skewer::testing
