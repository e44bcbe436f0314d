// A player's life, seeded, against the real game server in this process over a lossy network:
// guest play, sign-up, sign-in, sign-out, awards of every kind, cash-outs and the operator's
// answers, with requests lost, replies lost after the server committed, requests the game gave up
// on that still reached the server, and the app stopped at any frame and started again on the
// same data folder. After each history the books must balance.
//
//   SKEWER_MONEY_SEED=1234 ./test_economy_simulation      one history alone (a failure prints it)
//   SKEWER_MONEY_HISTORIES=1000 ./test_economy_simulation  more histories (default 200)
//
// Time: the network answers within a frame (each frame waits for every transfer in flight), so a
// seed's history depends on the seed alone; the faults come from the seed, request by request in
// the order the game sends them.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "accounts/AuthController.hpp"
#include "api_client/AuthenticationHTTPService.hpp"
#include "api_client/NetworkFaults.hpp"
#include "api_client/UserHTTPService.hpp"
#include "crypto/Crypto.hpp"
#include "economy/AccountManager.hpp"
#include "economy/EnergyUIController.hpp"
#include "economy/UserController.hpp"
#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"
#include "http/Http.hpp"
#include "prefs/Prefs.hpp"
#include "protocol/StringCipher.hpp"
#include "server/storage/Sql.hpp"
#include "settings/GameSettings.hpp"
#include "shell/PopupManager.hpp"
#include "storage/TestSupport.hpp"
#include "support/IsolatedConfig.hpp"
#include "support/LocalGameServer.hpp"
#include "types/Config.hpp"
#include "types/Log.hpp"
#include "types/Statics.hpp"
#include "types/WallClock.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "withdraw/WithdrawPriceQuotesCache.hpp"
#include "withdraw/WithdrawScreen.hpp"
#include "withdraw/WithdrawUIController.hpp"

namespace skewer {
namespace {

using testing::LocalGameServer;
using Fate = NetworkFaults::Fate;

constexpr const char* PASS_PHRASE = "Money0simulation1phrase2ffffffffffffffffffffffffffffffffffffff";

// What the device did, for the books.
struct Books {
    long long awarded = 0;   // every award the device took (stored or sent)
    long long dropped = 0;   // what a rule dropped, as its log line names it
    std::vector<std::string> trace;  // the history as it went: actions and faults
};

// The points named in a drop's log line: "... (N points, M survey points) ..." or "... (N, guid) ...".
long long PointsNamed(const std::string& line) {
    const std::size_t open = line.find(" (");
    if (open == std::string::npos) return 0;
    long long points = 0, survey = 0;
    std::istringstream in(line.substr(open + 2));
    in >> points;
    std::string word;
    in >> word;  // "points,"
    in >> survey;
    return points + (in ? survey : 0);
}

class Device {
public:
    Device(LocalGameServer& server, const std::string& store, Books& books, std::mt19937_64& rng)
        : server_(server), store_(store), books_(books), rng_(rng) {}

    // A start of the game on the data folder: the home screen's points object, the cash-out page,
    // then the start-up's session decision.
    void Start() {
        Statics::ResetAll();
        StringCipher::passPhrase = PASS_PHRASE;
        ASSERT_TRUE(Prefs::Open(store_));
        WallClock::SetUtcNow(DateTime::FromUnixSeconds(std::time(nullptr) + 1));
        Config::Set("config_dir", config_.dir());
        Config::Set("request_timeout", "2");
        server_.UseAsGameServer();
        GameSettings::InitializeWithDefaults();
        Log::SetSink([this](Log::Level, std::string_view line) { OnLog(std::string(line)); });
        NetworkFaults::SetPlan([this](const std::string& endpoint) { return FateOf(endpoint); });

        app_ = std::make_unique<App>(std::make_unique<HeadlessBackend>());
        App& a = *app_;
        Object* home = a.CreateObject("Home");
        Canvas* canvas = Ui::CreateCanvas(a, "Canvas");
        canvas->object().transform().SetParent(home);
        balance_ = Ui::CreateText(canvas, "Balance", "", 40);
        energy_ = Ui::CreateText(canvas, "Energy", "", 40);
        PopupManager::Build(a, &canvas->object());
        Object* auth = a.CreateObject("SignIn");
        a.KeepAcrossLoads(auth);
        {
            App::BuildScope scope(a);
            Object* o = a.CreateObject("UserController", home);
            auto* energyUI = o->AddComponent<EnergyUIController>();
            energyUI->textObjects.push_back(energy_);
            o->AddComponent<UserHTTPService>();
            points_ = o->AddComponent<UserController>();
            points_->pointsDisplays.push_back(balance_);
            auth_ = auth->AddComponent<AuthenticationHTTPService>();
        }
        withdraw_ = WithdrawScreen::Build(a, &canvas->object());
        Frames(2);

        const std::optional<User> stored = AccountManager::GetAccount();
        if (!stored) {
            AuthController::callInitializeGuestWithConfig();
        } else {
            // The silent sign-in with the kept credentials; the device keeps its own game data
            // while points of the account wait.
            const std::optional<AuthenticationResponse> r = SignIn(*stored->Email, false);
            if (r && r->Succeeded)
                AccountManager::UpdateAccount(r->User, AccountManager::HasPointsWaiting() ? std::nullopt : r->GameUserData);
            AuthController::callSilentSignInCompleted();
        }
        Frames(3);
    }

    // The app ends at this frame: what it sent reaches the server, nothing of the answers reaches it.
    void Stop() {
        WaitForTheNetwork();
        withdraw_ = nullptr;
        points_ = nullptr;
        auth_ = nullptr;
        app_.reset();
        Log::SetSink({});
        Statics::ResetAll();
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            WaitForTheNetwork();
            app_->AdvanceFrames(1);
        }
    }

    // ---- what a player does ----

    void Award(int kind) {
        if (!AccountManager::HasEnergy()) return;
        struct Kind {
            const char* name;
            const char* provider;
            int ecpm;
            bool survey;
            int low, high;
        };
        static const Kind kinds[] = {
            {"video", "AdMob", 4, false, 25, 300},
            {"interstitial", "AppLovin", 2, false, 25, 120},
            {"survey", "", 0, true, 500, 6000},
            {"rating reward", "", 0, false, 400, 600},
        };
        const Kind& k = kinds[kind];
        const int amount = Between(k.low, k.high);
        books_.trace.push_back(std::string("award ") + k.name + " " + std::to_string(amount));
        books_.awarded += amount;
        points_->registerPoints(amount, k.provider, Decimal(k.ecpm), k.survey, nullptr);
    }

    void SignUp(std::vector<std::string>& accounts) {
        if (!AccountManager::isGuest()) return;
        const std::string email = "p" + tag_ + "n" + std::to_string(accounts.size()) + "@example.com";
        books_.trace.push_back("sign up #" + std::to_string(accounts.size()));
        accounts.push_back(email);
        const std::optional<AuthenticationResponse> r = SignIn(email, true);
        if (!r || !r->Succeeded) return;
        AccountManager::SetAccount(r->User, "email", r->GameUserData);
        if (Chance(10)) {
            // Stopped between storing the account and anything else of the sign-up.
            books_.trace.push_back("stop inside the sign-up");
            Stop();
            Start();
            return;
        }
        AuthController::OnNewAccountConnected.Invoke();
        Frames(Between(0, 3));
        Verify(email);
    }

    void SignInAgain(const std::vector<std::string>& accounts) {
        if (!AccountManager::isGuest() || accounts.empty()) return;
        const int which = Between(0, static_cast<int>(accounts.size()) - 1);
        const std::string email = accounts[static_cast<std::size_t>(which)];
        books_.trace.push_back("sign in #" + std::to_string(which));
        const std::optional<AuthenticationResponse> r = SignIn(email, false);
        if (!r || !r->Succeeded) return;
        AccountManager::SetAccount(r->User, "email", r->GameUserData);
        AuthController::OnNewAccountConnected.Invoke();
        Frames(Between(0, 3));
    }

    void SignOut() {
        if (AccountManager::isGuest()) return;
        books_.trace.push_back("sign out");
        std::optional<AuthenticationResponse> r;
        auth_->SignOut([&](AuthenticationResponse got) { r = std::move(got); });
        FramesUntil([&] { return r.has_value(); });
        if (!r || !r->Succeeded) return;
        AccountManager::RemoveAccount();
        AuthController::OnAccountSignedOut.Invoke();
        Frames(1);
    }

    void CashOut() {
        if (AccountManager::isGuest() || !withdraw_) return;
        books_.trace.push_back("cash out");
        WithdrawPriceQuotesCache::instance().reset();
        withdraw_->checkAndOpenWithdrawPanel();
        Frames(6);
        if (InputField* field = withdraw_->paypalEmail.get()) {
            field->SetText("pay" + tag_ + "@example.com");
            withdraw_->RequestPayPalWithdraw();
        }
        Frames(Between(0, 6));
    }

    // The operator completes or fails a pending request of this history's accounts.
    void Operator(const std::vector<std::string>& accounts) {
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            const std::string& email = accounts[i];
            const std::optional<std::int64_t> id = server_.database().WithConnection([&](backend::SqlConnection& c) {
                std::optional<backend::SqlRow> row = c.QueryOne(
                    "SELECT w.id FROM withdrawals w JOIN accounts a ON a.id = w.account_id "
                    "WHERE a.email_lower = ? AND w.status = 'pending'",
                    {email});
                return row ? std::optional<std::int64_t>(row->Int(0)) : std::nullopt;
            });
            if (!id) continue;
            const bool complete = Chance(50);
            books_.trace.push_back(std::string("operator ") + (complete ? "completes #" : "fails #") + std::to_string(i));
            if (complete)
                server_.Admin({"withdrawals", "complete", std::to_string(*id), "--tx", "tx" + std::to_string(*id)});
            else
                server_.Admin({"withdrawals", "fail", std::to_string(*id), "--reason", "the payment bounced"});
            return;
        }
    }

    // ---- the end of a history ----

    // Every account of the history signs in once more on a sound network, until none of its
    // points waits; then what the device shows is compared with what the server holds.
    void Settle(const std::vector<std::string>& accounts, long long& accepted) {
        NetworkFaults::SetPlan(nullptr);
        faultsOff_ = true;
        for (const std::string& email : accounts) {
            if (!AccountManager::isGuest()) SignOut();
            if (!AccountManager::isGuest()) {
                AccountManager::RemoveAccount();  // the server's sign-out cannot fail now; a guard
            }
            const std::optional<AuthenticationResponse> r = SignIn(email, false);
            // A sign-up whose request was lost made no account.
            if (r && r->ErrorMessage == "USER_DOES_NOT_EXIST") continue;
            if (!r || !r->Succeeded) {
                ADD_FAILURE() << "the account " << email << " could not sign in at the end: " << r->ErrorMessage.value_or("");
                continue;
            }
            AccountManager::SetAccount(r->User, "email", r->GameUserData);
            AuthController::OnNewAccountConnected.Invoke();
            for (int start = 0; start < 4 && AccountManager::HasPointsWaiting(); ++start) {
                Stop();
                Start();
                FramesUntil([] { return !AccountManager::HasPointsWaiting(); });
            }
            EXPECT_FALSE(AccountManager::HasPointsWaiting()) << email << ": points still wait on a sound network";
            // One more start: the device takes the server's account when nothing waits.
            Stop();
            Start();
            CheckAgainstServer(email, accepted);
        }
    }

    long long LocalPoints() { return AccountManager::GetLocalPoints().GetTotalPoints(); }

    std::unique_ptr<App> app_;

private:
    std::optional<AuthenticationResponse> SignIn(const std::string& email, bool isSignUp) {
        const std::string password = Crypto::Base64Encode(AsBytes(std::string("a long password of ") + email));
        std::optional<AuthenticationResponse> got;
        auth_->SignInWithEmail(email, password, isSignUp, [&](AuthenticationResponse r) { got = std::move(r); });
        FramesUntil([&] { return got.has_value(); });
        return got;
    }

    // The e-mail is verified (the operator's mail arrives; no faults on the way), so that cash-outs
    // are allowed.
    void Verify(const std::string& email) {
        const bool was = faultsOff_;
        faultsOff_ = true;
        std::optional<AuthenticationResponse> sent, verified;
        auth_->RequestEmailVerification(email, [&](AuthenticationResponse r) { sent = std::move(r); });
        FramesUntil([&] { return sent.has_value(); });
        const std::string code = server_.VerificationCode(email);
        if (!code.empty()) {
            auth_->VerifyEmailAccount(email, code, [&](AuthenticationResponse r) { verified = std::move(r); });
            FramesUntil([&] { return verified.has_value(); });
        }
        faultsOff_ = was;
    }

    void CheckAgainstServer(const std::string& email, long long& accepted) {
        SCOPED_TRACE(email);
        struct Held {
            std::int64_t points = 0, submitted = 0, withdrawn = 0, energy = -1;
        };
        const Held held = server_.database().WithConnection([&](backend::SqlConnection& c) {
            Held h;
            const std::optional<backend::SqlRow> a = c.QueryOne("SELECT id, points FROM accounts WHERE email_lower = ?", {email});
            if (!a) return h;
            h.points = a->Int(1);
            h.submitted = c.QueryOne("SELECT COALESCE(SUM(points), 0) FROM submissions WHERE account_id = ?", {a->Int(0)})->Int(0);
            h.withdrawn = c.QueryOne("SELECT COALESCE(SUM(points), 0) FROM withdrawals WHERE account_id = ? AND status <> 'failed'",
                                     {a->Int(0)})->Int(0);
            if (auto g = c.QueryOne("SELECT energy FROM game_data WHERE account_id = ?", {a->Int(0)})) h.energy = g->Int(0);
            return h;
        });
        accepted += held.submitted;
        // The server's balance is what it accepted less what was cashed out (a failed payment
        // gives its points back); no cash-out took more than was earned.
        EXPECT_EQ(held.points, held.submitted - held.withdrawn);
        EXPECT_GE(held.points, 0);
        // The device shows the server's balance and energy.
        EXPECT_EQ(balance_->text, std::to_string(held.points));
        if (held.energy >= 0) {
            EXPECT_EQ(AccountManager::GetEnergy(), held.energy);
        }
        if (held.energy > 0) {
            EXPECT_EQ(energy_->text, std::to_string(held.energy) + "/20");
        }
    }

    Fate FateOf(const std::string& endpoint) {
        if (faultsOff_) return Fate::Deliver;
        const int roll = Between(0, 99);
        const Fate fate = roll < 8 ? Fate::LoseRequest : roll < 18 ? Fate::LoseReply : roll < 24 ? Fate::TimeOut : Fate::Deliver;
        if (fate != Fate::Deliver) books_.trace.push_back(std::string("  ") + NetworkFaults::Name(fate) + " " + endpoint);
        return fate;
    }

    void OnLog(const std::string& line) {
        if (line.find("; it is dropped") != std::string::npos) books_.dropped += PointsNamed(line);
        if (std::getenv("SKEWER_MONEY_SEED")) std::fprintf(stderr, "  log: %s\n", line.c_str());
    }

    void WaitForTheNetwork() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((HttpClient::Instance().Pending() > 0 || NetworkFaults::Stragglers() > 0) &&
               std::chrono::steady_clock::now() < until) {
            HttpClient::Instance().PollNow();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }

    template <class Cond> void FramesUntil(Cond cond) {
        for (int i = 0; i < 200 && !cond(); ++i) Frames(1);
    }

    int Between(int low, int high) { return low + static_cast<int>(rng_() % static_cast<std::uint64_t>(high - low + 1)); }
    bool Chance(int percent) { return Between(0, 99) < percent; }

public:
    std::string tag_;  // makes this history's addresses its own on the shared server

private:
    LocalGameServer& server_;
    std::string store_;
    Books& books_;
    std::mt19937_64& rng_;
    testing::IsolatedConfig config_;
    bool faultsOff_ = false;
    Text* balance_ = nullptr;
    Text* energy_ = nullptr;
    UserController* points_ = nullptr;
    AuthenticationHTTPService* auth_ = nullptr;
    WithdrawUIController* withdraw_ = nullptr;
};

class MoneySimulationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StringCipher::passPhrase = PASS_PHRASE;
        // Every player of every history signs in from loopback.
        LocalGameServer::signInsPerAddressPerMinute = 1000000;
        server = new LocalGameServer();
        LocalGameServer::signInsPerAddressPerMinute = 30;
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
        Statics::ResetAll();
        StringCipher::passPhrase.clear();
    }

    // One history; its trace, for the failure message and the replay check.
    Books Run(std::uint64_t seed) {
        Books books;
        std::mt19937_64 rng(seed);
        const std::string store = dir.File("h" + std::to_string(seed) + "-" + std::to_string(runs++) + ".db");
        Device device(*server, store, books, rng);
        device.tag_ = std::to_string(seed) + "r" + std::to_string(runs);
        std::vector<std::string> accounts;
        device.Start();
        const int steps = 8 + static_cast<int>(rng() % 13);
        for (int i = 0; i < steps && !::testing::Test::HasFatalFailure(); ++i) {
            const int roll = static_cast<int>(rng() % 100);
            if (roll < 40) {
                device.Award(static_cast<int>(rng() % 4));
                device.Frames(static_cast<int>(rng() % 4));
            } else if (roll < 48) {
                device.SignUp(accounts);
            } else if (roll < 54) {
                device.SignInAgain(accounts);
            } else if (roll < 60) {
                device.SignOut();
            } else if (roll < 70) {
                device.CashOut();
            } else if (roll < 76) {
                device.Operator(accounts);
            } else if (roll < 90) {
                books.trace.push_back("stop");
                device.Stop();
                device.Start();
            } else {
                device.Frames(static_cast<int>(rng() % 20));
            }
        }
        long long accepted = 0;
        device.Settle(accounts, accepted);
        // Guest points that never went to an account are still the guest's: after the last
        // sign-out the device holds them again.
        device.SignOut();
        const long long guestAtEnd = device.LocalPoints();
        // Nothing counted twice, nothing lost unless a rule dropped it and said so.
        EXPECT_EQ(accepted + guestAtEnd + books.dropped, books.awarded)
            << "accepted " << accepted << ", still the guest's " << guestAtEnd << ", dropped " << books.dropped;
        device.Stop();
        return books;
    }

    static std::string Trace(const Books& b) {
        std::string out;
        for (const std::string& line : b.trace) out += "  " + line + "\n";
        return out;
    }

    static inline LocalGameServer* server = nullptr;
    testing::TempDir dir;
    int runs = 0;
};

TEST_F(MoneySimulationTest, ThePlayersMoneyStaysExactThroughLossesStopsAndCashOuts) {
    std::vector<std::uint64_t> seeds;
    if (const char* one = std::getenv("SKEWER_MONEY_SEED")) {
        seeds.push_back(std::strtoull(one, nullptr, 10));
    } else {
        const char* count = std::getenv("SKEWER_MONEY_HISTORIES");
        const int histories = count ? std::atoi(count) : 200;
        for (int i = 0; i < histories; ++i) seeds.push_back(1000 + static_cast<std::uint64_t>(i) * 7919);
    }
    for (std::uint64_t seed : seeds) {
        const Books books = Run(seed);
        if (HasFailure()) {
            ADD_FAILURE() << "history " << seed << " failed; replay it alone with SKEWER_MONEY_SEED=" << seed << "\n"
                          << Trace(books);
            return;
        }
    }
}

// The same seed plays the same history: the same actions meet the same faults.
TEST_F(MoneySimulationTest, ASeedReplaysItsHistoryExactly) {
    const Books first = Run(424242);
    const Books again = Run(424242);
    EXPECT_EQ(Trace(first), Trace(again));
    EXPECT_EQ(first.awarded, again.awarded);
    EXPECT_EQ(first.dropped, again.dropped);
}

} // namespace
} // namespace skewer
