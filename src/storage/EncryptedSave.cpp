/*
 * Holds the untemplated half of the store: byte maps as JSON, the encryption wrappers and the
 * reading of raw texts. A read goes from Prefs through PlainText or SecureText, where unset values
 * drop out, and then to the JSON parsing in the header. Cipher exceptions end here as a fallback
 * text, so they do not reach the callers of a save or fetch.
 */
#include "storage/EncryptedSave.hpp"

#include "crypto/Crypto.hpp"
#include "types/Log.hpp"
#include "protocol/StringCipher.hpp"

namespace skewer {

namespace storage_detail {

Json Codec<ByteMap>::Write(const ByteMap& value) {
    Json object = Json::object();
    for (const auto& [name, bytes] : value) object[name] = Crypto::Base64Encode(bytes);
    return object;
}

bool Codec<ByteMap>::Read(const Json& json, ByteMap& out) {
    if (!json.is_object()) return false;
    // Filled aside and moved out at the end, so a bad entry leaves the caller's map unchanged.
    ByteMap values;
    for (const auto& [name, encoded] : json.items()) {
        if (!encoded.is_string()) return false;
        std::optional<Bytes> bytes = Crypto::Base64Decode(encoded.get_ref<const std::string&>());
        if (!bytes) return false;
        values[name] = std::move(*bytes);  // a name given twice: the later one wins
    }
    out = std::move(values);
    return true;
}

} // namespace storage_detail

bool EncryptedSave::hasKey(std::string_view key) { return Prefs::HasKey(key); }

bool EncryptedSave::IsSecureKey(std::string_view key) {
    static constexpr std::string_view SECURE_KEYS[] = {
        "saved_account", "local_game_data", "localPoints", "pendingPoints", "gameSettings",
        "LocalAccountData", "verifyEmail", "resetPassword", "fcm_token", "Energy",
        "ReturnPlz", "allGamesCache", "RefreshGamesTimestamp", "googleRefreshGrant",
    };
    for (std::string_view secure : SECURE_KEYS)
        if (key == secure) return true;
    // Keys with this ending are secure whatever precedes it, so they need no place in the list.
    return key.ends_with("_eCPM");
}

bool EncryptedSave::HoldsSecrets() {
    // Ciphertext is stored as a string, so entries of other types are passed over; a string under
    // a secure key counts without a trial decryption.
    for (const Prefs::Entry& entry : Prefs::Entries())
        if (entry.type == Prefs::Entry::Type::String && IsSecureKey(entry.key) && entry.text != NONE) return true;
    return false;
}

void EncryptedSave::deleteKey(std::string_view key) { Prefs::DeleteKey(key); }

std::string EncryptedSave::EncryptErrorFree(std::string_view toEncrypt, std::string_view def) {
    try {
        return StringCipher::Encrypt(toEncrypt, StringCipher::passPhrase);
    } catch (...) {
        return std::string(def);
    }
}

std::string EncryptedSave::DecryptErrorFree(std::string_view toDecrypt, std::string_view def) {
    try {
        return StringCipher::Decrypt(toDecrypt, StringCipher::passPhrase);
    } catch (...) {
        return std::string(def);
    }
}

std::optional<std::string> EncryptedSave::PlainText(std::string_view key) {
    std::string text = Prefs::GetString(key, NONE);
    // A saved string none does not clash with the sentinel: its JSON text carries quotes, six
    // characters against four.
    if (text == NONE) return std::nullopt;
    return text;
}

std::optional<std::string> EncryptedSave::SecureText(std::string_view key) {
    const std::string stored = Prefs::GetString(key, NONE);
    if (stored == NONE) return std::nullopt;
    std::string text = DecryptErrorFree(stored, NULL_TEXT);
    // A saved empty optional also has null as its JSON text, so it and a failed decryption both
    // come back as the default.
    if (text == NULL_TEXT) return std::nullopt;
    return text;
}

void EncryptedSave::ThrowJsonError(std::string_view key) {
    throw JsonError("the stored value \"" + std::string(key) + "\" is not valid JSON for its type");
}

void EncryptedSave::LogUnreadable(std::string_view key) {
    Log::Error("the stored value \"" + std::string(key) + "\" is not valid JSON for its type; its default is used");
}

} // namespace skewer
