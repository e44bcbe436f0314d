/*
 * Wraps message contents in the one-field JSON object that travels as a body, and unwraps them.
 * Sealing encrypts first and then serializes; opening parses first and then decrypts. To answer a
 * message, open it with a StringCipherKey and pass that key to SealUnder.
 */
#include "protocol/WireEnvelope.hpp"

#include "protocol/StringCipher.hpp"

namespace skewer {

void to_json(Json& j, const EncryptedData& v) {
    JsonObjectWriter writer(j);
    writer("data", v.data);
}

bool from_json(const Json& j, EncryptedData& v) { return JsonObjectReader(j)("data", v.data).Ok(); }

std::string WireEnvelope::Seal(std::string_view content, std::string_view passPhrase) {
    EncryptedData envelope;
    envelope.data = StringCipher::Encrypt(content, passPhrase);
    return ToJson(envelope);
}

std::string WireEnvelope::SealUnder(std::string_view content, const StringCipherKey& key) {
    EncryptedData envelope;
    envelope.data = StringCipher::EncryptUnder(content, key);
    return ToJson(envelope);
}

// Open always decrypts, so it does not give back content wrapped here unless that content is
// itself a cipher text.
std::string WireEnvelope::Plain(std::string_view content) {
    EncryptedData envelope;
    envelope.data = std::string(content);
    return ToJson(envelope);
}

std::optional<std::string> WireEnvelope::Open(std::string_view body, std::string_view passPhrase) {
    StringCipherKey used;
    return Open(body, passPhrase, used);
}

std::optional<std::string> WireEnvelope::Open(std::string_view body, std::string_view passPhrase, StringCipherKey& used) {
    const std::optional<EncryptedData> envelope = ParseJson<EncryptedData>(body);
    // An envelope can parse and still hold no text, so both are tested before the dereference
    // below.
    if (!envelope || !envelope->data) return std::nullopt;
    // Every StringCipherError, whatever its Reason, becomes the same std::nullopt as a malformed
    // body; callers cannot tell them apart. Other exceptions pass through.
    try {
        return StringCipher::Decrypt(*envelope->data, passPhrase, used);
    } catch (const StringCipherError&) {
        return std::nullopt;
    }
}

} // namespace skewer
