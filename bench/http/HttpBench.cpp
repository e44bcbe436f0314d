// The transport's own costs per frame and per reply. Floors: the bare cipher call that a reply's
// decryption is made of, and an idle libcurl multi perform.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Http.hpp"
#include "server/BaseHTTPService.hpp"
#include "storage/StringCipher.hpp"

namespace skewer {
namespace {

const std::string PHRASE = "BenchPassPhrase0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHI";

// A sign-in reply of a typical size.
std::string Reply() {
    std::string json = R"({"Succeeded":true,"ErrorMessage":null,"User":{"Email":"player@example.com","Username":"knifer",)"
                       R"("GamePoints":123456,"ReferralCode":"ABCDEF"},"gameSettings":{"Mediation":[)";
    for (int i = 0; i < 20; ++i) json += (i ? "," : "") + std::string(R"({"Name":"network)") + std::to_string(i) + R"(","ECPM":1.25})";
    return json + "]}}";
}

void BM_PollWithNothingInFlight(benchmark::State& state) {
    HttpClient& client = HttpClient::Instance();
    for (auto _ : state) client.PollNow();
}
BENCHMARK(BM_PollWithNothingInFlight);

void BM_DecryptReplyEnvelope(benchmark::State& state) {
    StringCipher::passPhrase = PHRASE;
    const std::string body = BaseHTTPService::MakeEnvelope(Reply(), true);
    for (auto _ : state) benchmark::DoNotOptimize(BaseHTTPService::decryptData(body));
}
BENCHMARK(BM_DecryptReplyEnvelope);

void BM_Floor_StringCipherDecrypt(benchmark::State& state) {
    const std::string cipher = StringCipher::Encrypt(Reply(), PHRASE);
    for (auto _ : state) benchmark::DoNotOptimize(StringCipher::Decrypt(cipher, PHRASE));
}
BENCHMARK(BM_Floor_StringCipherDecrypt);

} // namespace
} // namespace skewer
