// The transport's own costs per frame and per reply. Floors: the bare cipher call that a reply's
// decryption is made of, and an idle libcurl multi perform.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "http/Http.hpp"
#include "types/Json.hpp"
#include "api_client/BaseHTTPService.hpp"
#include "protocol/StringCipher.hpp"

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

// The longest frame a reply can cause: the one in which a reply at the size cap (1 MiB) arrives
// and is turned into its result (the body as text, the envelope opened and decrypted) and read
// as JSON by the handler. The cap keeps this bounded.
void BM_LongestFrame_ReplyAtTheCap(benchmark::State& state) {
    StringCipher::passPhrase = PHRASE;
    // A JSON reply whose envelope is just under the cap.
    std::string json = R"({"Succeeded":true,"items":[)";
    const std::size_t target = HttpClient::MAX_REPLY_BYTES / 4 * 3 - 256;
    while (json.size() < target) json += R"({"Name":"entry","Value":12345},)";
    json.back() = ']';
    json += "}";
    HttpResponse response;
    response.received = true;
    response.bytes = BaseHTTPService::MakeEnvelope(json, true);
    if (response.bytes.size() > HttpClient::MAX_REPLY_BYTES) state.SkipWithError("the reply is over the cap");
    for (auto _ : state) {
        std::optional<std::string> result = BaseHTTPService::decryptData(response.text());
        benchmark::DoNotOptimize(ParseJsonValue(*result));
    }
    state.counters["reply_bytes"] = static_cast<double>(response.bytes.size());
}
BENCHMARK(BM_LongestFrame_ReplyAtTheCap)->Unit(benchmark::kMillisecond);

void BM_Floor_StringCipherDecrypt(benchmark::State& state) {
    const std::string cipher = StringCipher::Encrypt(Reply(), PHRASE);
    for (auto _ : state) benchmark::DoNotOptimize(StringCipher::Decrypt(cipher, PHRASE));
}
BENCHMARK(BM_Floor_StringCipherDecrypt);

} // namespace
} // namespace skewer
