#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "types/Json.hpp"
#include "prefs/Prefs.hpp"

namespace skewer {

// A map from text to bytes; stored as a JSON object whose values are Base64 strings.
using ByteMap = std::map<std::string, std::vector<std::uint8_t>>;

namespace storage_detail {
// How a stored value maps to JSON: through the Json helpers, plus byte maps, which they lack.
template <class T> struct Codec {
    // A text literal would otherwise convert to bool.
    static_assert(!std::is_pointer_v<T> && !std::is_array_v<T>, "store texts as std::string");
    static Json Write(const T& value) { return ToJsonValue(value); }
    static bool Read(const Json& json, T& out) { return ReadJsonValue(json, out); }
};
template <> struct Codec<ByteMap> {
    static Json Write(const ByteMap& value);
    static bool Read(const Json& json, ByteMap& out);
};
template <class T> struct Codec<std::optional<T>> {
    static Json Write(const std::optional<T>& value) { return value ? Codec<T>::Write(*value) : Json(nullptr); }
    static bool Read(const Json& json, std::optional<T>& out) {
        if (json.is_null()) {
            out.reset();
            return true;
        }
        T value{};
        if (!Codec<T>::Read(json, value)) return false;
        out = std::move(value);
        return true;
    }
};
} // namespace storage_detail

// The typed front to the preference store. Every value is stored as its JSON text; the secure
// operations store that text encrypted with StringCipher and StringCipher::passPhrase, so a
// damaged or foreign entry reads as not set.
//
// T is the value type: bool, int, Decimal, DateTime, std::optional<std::string> (a string or
// null), std::optional of a list, of a ByteMap or of a record (anything with to_json/from_json).
// The default of T, returned for a value that is not set, is T{}: false, 0, the zero DateTime,
// std::nullopt.
//
// Two sentinel texts: "none", what an absent key reads as (a stored "none" is not set either),
// and "null", what an encryption that failed stores and what a decryption that fails gives; both
// read as the default of T.
class EncryptedSave {
public:
    // Raised by Fetch and secureFetch when the stored (or decrypted) text is not valid JSON for T.
    // The message names the key, never the value.
    class JsonError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    static constexpr std::string_view NONE = "none";
    static constexpr std::string_view NULL_TEXT = "null";

    template <class T> static void Save(std::string_view key, const T& obj) {
        Prefs::SetString(key, JsonText(obj));
    }
    // The default of T when the key is absent or holds "none"; raises JsonError when the stored
    // text is not valid JSON for T.
    template <class T> static T Fetch(std::string_view key) {
        std::optional<std::string> text = PlainText(key);
        if (!text) return T{};
        return ParseOrThrow<T>(key, *text);
    }

    template <class T> static void secureSave(std::string_view key, const T& obj) {
        Prefs::SetString(key, EncryptErrorFree(JsonText(obj), NULL_TEXT));
    }
    // The default of T when the key is absent, holds "none", does not decrypt, or decrypts to
    // "null"; raises JsonError when the decrypted text is not valid JSON for T.
    template <class T> static T secureFetch(std::string_view key) {
        std::optional<std::string> text = SecureText(key);
        if (!text) return T{};
        return ParseOrThrow<T>(key, *text);
    }

    // As Fetch and secureFetch, but a text that is not valid JSON for T also gives the default
    // of T (and an error line naming the key).
    template <class T> static T FetchOrDefault(std::string_view key) {
        std::optional<std::string> text = PlainText(key);
        if (!text) return T{};
        return ParseOrDefault<T>(key, *text);
    }
    template <class T> static T secureFetchOrDefault(std::string_view key) {
        std::optional<std::string> text = SecureText(key);
        if (!text) return T{};
        return ParseOrDefault<T>(key, *text);
    }

    // Whether the store holds `key`, whatever its content.
    static bool hasKey(std::string_view key);
    // The keys the game writes encrypted (with secureSave).
    static bool IsSecureKey(std::string_view key);
    // Whether the open store holds any encrypted value: then only the pass phrase that wrote them
    // can read them.
    static bool HoldsSecrets();
    static void deleteKey(std::string_view key);

    // StringCipher::Encrypt / Decrypt with StringCipher::passPhrase; `def` on any error.
    static std::string EncryptErrorFree(std::string_view toEncrypt, std::string_view def);
    static std::string DecryptErrorFree(std::string_view toDecrypt, std::string_view def);

    // The JSON text that Save stores for `value`.
    template <class T> static std::string JsonText(const T& value) {
        return DumpJson(storage_detail::Codec<T>::Write(value));
    }
    // `text` read as JSON of T; std::nullopt when it is not JSON or does not fit T.
    template <class T> static std::optional<T> ParseText(std::string_view text) {
        std::optional<Json> json = ParseJsonValue(text);
        if (!json) return std::nullopt;
        T value{};
        if (!storage_detail::Codec<T>::Read(*json, value)) return std::nullopt;
        return value;
    }

private:
    // The stored text, or std::nullopt when it reads as not set.
    static std::optional<std::string> PlainText(std::string_view key);
    static std::optional<std::string> SecureText(std::string_view key);
    [[noreturn]] static void ThrowJsonError(std::string_view key);
    static void LogUnreadable(std::string_view key);

    template <class T> static T ParseOrThrow(std::string_view key, std::string_view text) {
        std::optional<T> value = ParseText<T>(text);
        if (!value) ThrowJsonError(key);
        return std::move(*value);
    }
    template <class T> static T ParseOrDefault(std::string_view key, std::string_view text) {
        std::optional<T> value = ParseText<T>(text);
        if (!value) {
            LogUnreadable(key);
            return T{};
        }
        return std::move(*value);
    }
};

} // namespace skewer
