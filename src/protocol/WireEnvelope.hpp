#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "protocol/StringCipher.hpp"
#include "types/Json.hpp"

namespace skewer {

// Every body between the game and its server, in both directions: {"data": <StringCipher text of
// the content>}.
struct EncryptedData {
    std::optional<std::string> data;
};

void to_json(Json& j, const EncryptedData& v);
bool from_json(const Json& j, EncryptedData& v);

struct WireEnvelope {
    // The envelope of `content`, encrypted with `passPhrase` (fresh salt and IV each time).
    static std::string Seal(std::string_view content, std::string_view passPhrase);
    // The envelope with `content` as it is, unencrypted.
    static std::string Plain(std::string_view content);
    // The content of an envelope; std::nullopt when `body` is not a JSON object with a `data`
    // text that decrypts with `passPhrase`.
    static std::optional<std::string> Open(std::string_view body, std::string_view passPhrase);
    // Open, keeping the message's key in `used` for the answer (SealUnder).
    static std::optional<std::string> Open(std::string_view body, std::string_view passPhrase, StringCipherKey& used);
    // The envelope of `content` under the key of the message it answers, with a fresh IV.
    static std::string SealUnder(std::string_view content, const StringCipherKey& key);
};

} // namespace skewer
