// The cipher against the bare OpenSSL calls it is made of (its floor), the preference store on a
// real file, and a secure read of the stored account.
//
// Targets: Encrypt and Decrypt of 1 KB at most 1.1x their bare calls (the "ratio" counter of the
// *_VsBareOpenSsl benchmarks); a preference write and read of 1 KB at most 100 us.
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "prefs/Prefs.hpp"
#include "protocol/AccountRecords.hpp"
#include "storage/EncryptedSave.hpp"
#include "protocol/StringCipher.hpp"

namespace {

using namespace skewer;

const std::string PHRASE = "Bench0phrase1for2the3cipher4eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee";

// The pattern is repeated past the limit and then cut to exactly 1024 bytes, so the last repeat is
// usually incomplete and the text is not meant to be parsed.
std::string Text1K() {
    std::string text;
    while (text.size() < 1024) text += "{\"Points\":200,\"AdsProvider\":\"AppLovin\",\"eCPM\":1.25} ";
    text.resize(1024);
    return text;
}

// Encrypt as the bare library calls: two random draws, PBKDF2, AES-CBC, Base64.
std::string BareEncrypt(const std::string& text) {
    unsigned char salt[32], iv[32], key[16];
    RAND_bytes(salt, 32);
    RAND_bytes(iv, 32);
    // The key comes from the first 16 bytes of the salt, the same 16 that are stored in front of
    // the result, so decryption can derive it again.
    PKCS5_PBKDF2_HMAC(PHRASE.data(), static_cast<int>(PHRASE.size()), salt, 16, 1000, EVP_sha1(), 16, key);
    // The layout is 16 bytes of salt, 16 of IV, then the ciphertext. CBC padding adds 1 to 16
    // bytes, so the extra 16 are enough room: 1024 bytes of text become 1040 of ciphertext and
    // 1072 in all.
    std::string whole(32 + text.size() + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(whole.data());
    std::memcpy(out, salt, 16);
    std::memcpy(out + 16, iv, 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
    int n = 0, last = 0;
    EVP_EncryptUpdate(ctx, out + 32, &n, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // Writes the final padded block straight after the n bytes already produced.
    EVP_EncryptFinal_ex(ctx, out + 32 + n, &last);
    EVP_CIPHER_CTX_free(ctx);
    const int size = 32 + n + last;
    // Each started group of 3 bytes becomes 4 characters, so 1072 bytes give 1432. The one extra
    // byte is for the terminating null that EVP_EncodeBlock writes, and the resize to its returned
    // length then drops it.
    std::string base64(static_cast<std::size_t>((size + 2) / 3 * 4 + 1), '\0');
    base64.resize(static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), out, size)));
    return base64;
}

// Decrypt as the bare library calls: Base64, PBKDF2, AES-CBC.
std::string BareDecrypt(const std::string& cipher) {
    // Four characters hold at most three bytes, so 1432 characters need 1074. Two padding signs
    // then bring the size back to 1072.
    std::string whole(cipher.size() / 4 * 3, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(whole.data());
    int size = EVP_DecodeBlock(bytes, reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
    size -= cipher.ends_with("==") ? 2 : cipher.ends_with("=") ? 1 : 0;  // the block decoder counts padding
    unsigned char key[16];
    PKCS5_PBKDF2_HMAC(PHRASE.data(), static_cast<int>(PHRASE.size()), bytes, 16, 1000, EVP_sha1(), 16, key);
    // The buffer is larger than the text can be, as its size still counts the 32 leading bytes and
    // the padding. The real length is known only after the final call and is set at the end.
    std::string plain(static_cast<std::size_t>(size), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, bytes + 16);
    int n = 0, last = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    EVP_DecryptUpdate(ctx, out, &n, bytes + 32, size - 32);
    EVP_DecryptFinal_ex(ctx, out + n, &last);
    EVP_CIPHER_CTX_free(ctx);
    plain.resize(static_cast<std::size_t>(n + last));
    return plain;
}

void BM_Encrypt1K(benchmark::State& state) {
    const std::string text = Text1K();
    for (auto _ : state) benchmark::DoNotOptimize(StringCipher::Encrypt(text, PHRASE));
}
BENCHMARK(BM_Encrypt1K)->Unit(benchmark::kMicrosecond);

void BM_Encrypt1K_BareOpenSsl(benchmark::State& state) {
    const std::string text = Text1K();
    for (auto _ : state) benchmark::DoNotOptimize(BareEncrypt(text));
}
BENCHMARK(BM_Encrypt1K_BareOpenSsl)->Unit(benchmark::kMicrosecond);

void BM_Decrypt1K(benchmark::State& state) {
    // Encrypted once before the loop, so only decryption is timed.
    const std::string cipher = StringCipher::Encrypt(Text1K(), PHRASE);
    for (auto _ : state) benchmark::DoNotOptimize(StringCipher::Decrypt(cipher, PHRASE));
}
BENCHMARK(BM_Decrypt1K)->Unit(benchmark::kMicrosecond);

void BM_Decrypt1K_BareOpenSsl(benchmark::State& state) {
    const std::string cipher = StringCipher::Encrypt(Text1K(), PHRASE);
    // Checks before timing that the bare version reads what StringCipher wrote. A floor that did
    // different work would make the comparison worthless.
    if (BareDecrypt(cipher) != Text1K()) state.SkipWithError("the bare decryption is wrong");
    for (auto _ : state) benchmark::DoNotOptimize(BareDecrypt(cipher));
}
BENCHMARK(BM_Decrypt1K_BareOpenSsl)->Unit(benchmark::kMicrosecond);

// Ours and the floor, alternately in one loop, so that both see the same machine state; the
// ratio counter is ours over the floor.
template <class Ours, class Bare> void RunSideBySide(benchmark::State& state, Ours ours, Bare bare) {
    using Clock = std::chrono::steady_clock;
    // The braces start both sums at zero, as a default-initialized duration would hold no defined
    // value.
    Clock::duration oursTime{}, bareTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(ours());
        // One reading ends the first span and begins the second, so no time falls between the two.
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(bare());
        auto t2 = Clock::now();
        oursTime += t1 - t0;
        bareTime += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(oursTime).count() / n;
    state.counters["bare_us"] = std::chrono::duration<double, std::micro>(bareTime).count() / n;
    // Taken from the totals, as the iteration count would cancel out. 330 us against 300 us gives
    // 1.1, the limit of the target.
    state.counters["ratio"] = static_cast<double>(oursTime.count()) / static_cast<double>(bareTime.count());
}

void BM_Encrypt1K_VsBareOpenSsl(benchmark::State& state) {
    const std::string text = Text1K();
    RunSideBySide(state, [&] { return StringCipher::Encrypt(text, PHRASE); }, [&] { return BareEncrypt(text); });
}
// At least two seconds of running gives the ratio more samples to even out noise.
BENCHMARK(BM_Encrypt1K_VsBareOpenSsl)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_Decrypt1K_VsBareOpenSsl(benchmark::State& state) {
    const std::string cipher = StringCipher::Encrypt(Text1K(), PHRASE);
    RunSideBySide(state, [&] { return StringCipher::Decrypt(cipher, PHRASE); }, [&] { return BareDecrypt(cipher); });
}
BENCHMARK(BM_Decrypt1K_VsBareOpenSsl)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A store file in a fresh temporary folder for the life of one benchmark.
class BenchStore {
public:
    // Prefs is used through static calls, so only one BenchStore should exist at a time. A failure
    // to create the folder or open the file aborts, since timings without a store would mean
    // nothing.
    BenchStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skewer-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        // mkdtemp has by now filled in the real folder name in place of the X characters.
        dir_ = pattern;
        if (!Prefs::Open((dir_ / "prefs.db").string())) std::abort();
    }
    // The store is closed before its folder is deleted. The error_code form keeps a failed removal
    // from throwing out of the destructor.
    ~BenchStore() {
        Prefs::Close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path dir_;
};

void BM_PrefsWriteRead1K_File(benchmark::State& state) {
    BenchStore store;
    const std::string value = Text1K();
    for (auto _ : state) {
        // The same key is written each time, so the number of entries does not grow with the
        // iterations.
        Prefs::SetString("saved_account", value);
        benchmark::DoNotOptimize(Prefs::GetString("saved_account"));
    }
}
BENCHMARK(BM_PrefsWriteRead1K_File)->Unit(benchmark::kMicrosecond);

User SampleUser() {
    User user;
    user.Email = "player@example.com";
    user.Username = "knife_master";
    user.GoogleProviderId = "113344556677889900112";
    user.GamePoints = 123456;
    user.NumberOfRefferals = 3;
    user.AdsWatched = 812;
    user.EmailConfirmed = true;
    user.FirstName = "Ada";
    user.LastName = "Lovelace";
    user.LastAdWatchedTimestamp = 1718000000;
    user.ReferralCode = "KNIFE42";
    user.PingTimestamp = 1718000100;
    user.provider = "google";
    user.currentLoginProvider = "google";
    user.gameData = GameUserData{17, 3, DateTime(2024, 6, 10, 8, 30, 0, DateTimeKind::Utc)};
    return user;
}

void BM_SecureFetchUser(benchmark::State& state) {
    // Neither the save nor the fetch takes a phrase as an argument, so the static one is set
    // before the first save.
    StringCipher::passPhrase = PHRASE;
    BenchStore store;
    // Saved as an optional to match the type that the loop fetches.
    EncryptedSave::secureSave("saved_account", std::optional<User>(SampleUser()));
    for (auto _ : state) {
        std::optional<User> user = EncryptedSave::secureFetch<std::optional<User>>("saved_account");
        if (!user) state.SkipWithError("the account did not read back");
        benchmark::DoNotOptimize(user);
    }
}
BENCHMARK(BM_SecureFetchUser)->Unit(benchmark::kMicrosecond);

void BM_SecureSaveUser(benchmark::State& state) {
    StringCipher::passPhrase = PHRASE;
    BenchStore store;
    // Built once outside the loop, so the timing covers the save and not the making of the record.
    const std::optional<User> user = SampleUser();
    for (auto _ : state) EncryptedSave::secureSave("saved_account", user);
}
BENCHMARK(BM_SecureSaveUser)->Unit(benchmark::kMicrosecond);

} // namespace
