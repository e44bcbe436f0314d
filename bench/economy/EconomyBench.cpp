// The cost of an award of local points (UpdateLocalPoints) and of one spent energy unit
// (UseEnergy, for a guest and for a signed-in player), on a real store file. Each is a handful of
// store reads and writes and pays the cipher's key derivation once per secure value, so its floor
// is one secure fetch and one secure save of the same record: the "ratio" counter of the *_VsFloor
// benchmarks is ours over that floor.
//
// Target: each operation at most 1.2x its floor (nothing beyond the one read and one write).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "economy/AccountManager.hpp"
#include "prefs/Prefs.hpp"
#include "types/Statics.hpp"
#include "settings/GameSettings.hpp"
#include "storage/EncryptedSave.hpp"
#include "protocol/StringCipher.hpp"

namespace {

using namespace skewer;

const std::string PHRASE = "Bench0phrase1for2the3wallet4ffffffffffffffffffffffffffffffffff";

// A store file in a fresh temporary folder, the pass phrase and the default settings, for the life
// of one benchmark.
class BenchWallet {
public:
    BenchWallet() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skewer-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        if (!Prefs::Open((dir_ / "prefs.db").string())) std::abort();
        StringCipher::passPhrase = PHRASE;
        const GameSettings d;
        GameSettings::Initialize(d.Mediation, d.IsDisabled, d.PointsExchangeRateUSD, d.DEFAULT_eCPM,
                                 d.MAX_ACCEPTED_eCPM, d.MIN_REWARD, d.REWARDED_EARNINGS_TO_POINTS,
                                 d.INTERSTITIAL_EARNINGS_TO_POINTS, d.MAX_POINTS_PER_UPDATE, d.MAX_OFFLINE_POINTS,
                                 d.MAX_PENDING_POINTS, -1, -1, -1, -1);
    }
    ~BenchWallet() {
        Statics::ResetAll();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path dir_;
};

User SignedInUser() {
    User user;
    user.Email = "player@example.com";
    user.Username = "knife_master";
    user.GoogleProviderId = "113344556677889900112";
    user.GamePoints = 123456;
    user.provider = "google";
    user.currentLoginProvider = "google";
    user.gameData = GameUserData{20, 3, DateTime(2030, 6, 10, 8, 30, 0, DateTimeKind::Utc)};
    return user;
}

// Ours and the floor alternately in one loop, so that both see the same machine state.
template <class Ours, class Floor> void RunSideBySide(benchmark::State& state, Ours ours, Floor floor) {
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{}, floorTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        floor();
        auto t2 = Clock::now();
        oursTime += t1 - t0;
        floorTime += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(oursTime).count() / n;
    state.counters["floor_us"] = std::chrono::duration<double, std::micro>(floorTime).count() / n;
    state.counters["ratio"] = static_cast<double>(oursTime.count()) / static_cast<double>(floorTime.count());
}

template <class T> void SecureRoundTrip(const char* key) {
    std::optional<T> value = EncryptedSave::secureFetch<std::optional<T>>(key);
    benchmark::DoNotOptimize(value);
    EncryptedSave::secureSave(key, *value);
}

void BM_UpdateLocalPoints(benchmark::State& state) {
    BenchWallet wallet;
    for (auto _ : state) {
        // Below the cap all along: 1 point per award.
        if (AccountManager::UpdateLocalPoints(1, false) != PointsUpdateStatus::COMPLETED) AccountManager::DeleteLocalPoints();
    }
}
BENCHMARK(BM_UpdateLocalPoints)->Unit(benchmark::kMicrosecond);

void BM_UpdateLocalPoints_VsFloor(benchmark::State& state) {
    BenchWallet wallet;
    AccountManager::UpdateLocalPoints(1, false);
    EncryptedSave::secureSave("floorPoints", AccountManager::GetLocalPoints());
    RunSideBySide(
        state,
        [] {
            if (AccountManager::UpdateLocalPoints(1, false) != PointsUpdateStatus::COMPLETED)
                AccountManager::DeleteLocalPoints();
        },
        [] { SecureRoundTrip<PointsSyncDTO>("floorPoints"); });
}
BENCHMARK(BM_UpdateLocalPoints_VsFloor)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_UseEnergy_Guest(benchmark::State& state) {
    BenchWallet wallet;
    for (auto _ : state) {
        AccountManager::UseEnergy();
        state.PauseTiming();
        if (!AccountManager::HasEnergy()) AccountManager::UpdateEnergy(std::nullopt);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UseEnergy_Guest)->Unit(benchmark::kMicrosecond);

void BM_UseEnergy_Guest_VsFloor(benchmark::State& state) {
    BenchWallet wallet;
    AccountManager::UpdateEnergy(std::nullopt);
    EncryptedSave::secureSave("floorGameData", AccountManager::fetchLocalGameUserData());
    // Spending at 0 units stores the record unchanged: the same work as any other spend.
    RunSideBySide(state, [] { AccountManager::UseEnergy(); }, [] { SecureRoundTrip<GameUserData>("floorGameData"); });
}
BENCHMARK(BM_UseEnergy_Guest_VsFloor)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_UseEnergy_SignedIn_VsFloor(benchmark::State& state) {
    BenchWallet wallet;
    AccountManager::SetAccount(SignedInUser(), "google", std::nullopt);
    EncryptedSave::secureSave("floorAccount", SignedInUser());
    RunSideBySide(state, [] { AccountManager::UseEnergy(); }, [] { SecureRoundTrip<User>("floorAccount"); });
}
BENCHMARK(BM_UseEnergy_SignedIn_VsFloor)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace
