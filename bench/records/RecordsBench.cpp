/*
 * Times reading and writing one synthetic sign-in reply as JSON, with no network or cipher work.
 * Each benchmark builds the same fixed text before its loop, so building it is not timed. Two of
 * them parse that text, one into the typed record and one into a plain DOM, and are meant to be
 * compared; the third times the way back from record to text.
 */
#include <benchmark/benchmark.h>

#include "protocol/AccountRecords.hpp"

namespace skewer {
namespace {

// A full sign-in reply of about 2 KB: account, settings and game data.
std::string SignInReply() {
    AuthenticationResponse r;
    r.Succeeded = true;
    User u;
    u.Email = "a.rather.long.player.address+skewer@example-mail-provider.com";
    u.Username = "knife_master";
    u.GoogleProviderId = "109876543210987654321";
    u.FacebookProviderId = "";
    u.GamePoints = 1234567;
    u.NumberOfRefferals = 12;
    u.AdsWatched = 4321;
    u.InvitedBy = "friend_99";
    u.EmailConfirmed = true;
    u.FirstName = "Alexandra";
    u.LastName = "Montgomery-Smythe";
    u.LastAdWatchedTimestamp = 1717171717171;
    u.ReferralCode = "REF-ABCDEFGH-12345678";
    u.PingTimestamp = 1717171799999;
    u.provider = "google";
    u.currentLoginProvider = "google";
    u.gameData = GameUserData{17, 4242, DateTime(2024, 5, 1, 6, 0, 0, DateTimeKind::Utc)};
    r.User = u;
    r.NotificationToken =
        "fcm:APA91bHPRgkF3JUikC4ENAHEeMrd41Zxv3hVZjC9KtT8OvPVGJ-hQMRKRrZuJAEcl7B338qju59zJMjw2DEL"
        "jzEvxwYv7hH5Ynpc1ODQ0aT4U4OFEeco8ohsN5PjL1iC2dNtk2BAokeMCg2ZXKqpc8FXKmhX94kIxQ";
    GameSettingsDTO g;
    g.GameId = "skewerdash";
    g.Mediation = std::vector<int>{2, 0, 1, 3, 4, 5};
    g.Version = 17;
    g.PointsExchangeRateUSD = Decimal(1000000);
    g.DefaultECPM = *Decimal::Parse("0.5");
    g.MaxAcceptedECPM = *Decimal::Parse("20.00");
    g.MinReward = 25;
    g.RewardedAdEarningsToPoints = 0.4;
    g.InterstitialAdEarningsToPoints = 0.35;
    g.MaxPointsPerUpdate = 20000;
    g.MaxOfflinePoints = 15000;
    g.MaxPendingPoints = 100000;
    g.RequiredAndroidVersion = 2;
    g.RequirediOSVersion = 1;
    g.iOSVersionInReview = 1;
    r.gameSettings = g;
    r.GameUserData = u.gameData;
    // The pad goes in before the closing brace. Its count is unsigned, so the unpadded JSON must
    // stay under 1988 bytes: at 1500 bytes it adds 2048 - 1500 - 60 = 488 x's and 53 characters
    // around them, 2041 bytes in all.
    std::string text = ToJson(r);
    // Pad with a server-side extra, as real replies carry fields the client ignores.
    text.insert(text.size() - 1, ",\"ServerDiagnostics\":{\"node\":\"eu-west-1a\",\"trace\":\"" +
                                     std::string(2048 - text.size() - 60, 'x') + "\"}");
    return text;
}

void BM_ParseAuthenticationResponse(benchmark::State& state) {
    const std::string text = SignInReply();
    for (auto _ : state) {
        // The record is made and destroyed inside the iteration, so freeing its strings is timed
        // too.
        std::optional<AuthenticationResponse> r = ParseJson<AuthenticationResponse>(text);
        benchmark::DoNotOptimize(r);
        if (!r) state.SkipWithError("reply did not parse");
    }
    // Gives throughput: 1000 iterations over 2041 bytes count as 2041000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseAuthenticationResponse);

// The floor: nlohmann's own DOM parse of the same text, with no record mapping.
void BM_NlohmannParseOnly(benchmark::State& state) {
    const std::string text = SignInReply();
    for (auto _ : state) {
        // Throws on malformed text, so no check of the result is needed here.
        nlohmann::json j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParseOnly);

void BM_WriteAuthenticationResponse(benchmark::State& state) {
    // Parsed once, outside the loop; the dereference requires that the reply parses.
    const AuthenticationResponse r = *ParseJson<AuthenticationResponse>(SignInReply());
    for (auto _ : state) {
        std::string text = ToJson(r);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_WriteAuthenticationResponse);

} // namespace
} // namespace skewer
