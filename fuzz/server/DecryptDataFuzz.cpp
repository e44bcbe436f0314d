// Reply bodies are outside input: whatever arrives, decryptData gives text or null, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "crypto/Crypto.hpp"
#include "types/Json.hpp"
#include "api_client/BaseHTTPService.hpp"
#include "protocol/StringCipher.hpp"

using namespace skewer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        StringCipher::passPhrase = "FuzzPassPhrase0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // As a whole reply body.
    (void)BaseHTTPService::decryptData(text);

    // As the cipher text of an otherwise well-formed envelope, to reach the cipher itself.
    Json envelope = Json::object();
    envelope["data"] = Crypto::ToValidUtf8(text);
    (void)BaseHTTPService::decryptData(DumpJson(envelope));

    // What the client sends, the client reads back (as UTF-8).
    if (size <= 4096) {
        const std::string body = BaseHTTPService::MakeEnvelope(text, true);
        if (BaseHTTPService::decryptData(body) != Crypto::ToValidUtf8(text)) std::abort();
    }
    return 0;
}
