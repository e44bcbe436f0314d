#pragma once
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "types/DateTime.hpp"
#include "types/Decimal.hpp"

namespace skewer {

// JSON of the wire records and of the stored values.
//
// Conventions: keys are written in declared order, every property is written (an empty optional
// as null), output is compact. Reading matches keys without regard to ASCII case (when a key
// occurs twice the later one wins), ignores unknown keys and leaves missing ones at their
// defaults. A value that does not fit its field makes the whole record unreadable: a string where
// a number belongs, an int that overflows 32 bits or is written with a fraction or exponent
// ("5.0", "1e3"), a bool that is not true/false, null for a number, bool or date-time.
//
// Numbers that are not plain integers are kept as their own text (a "raw number") so that a
// Decimal reads exactly what the sender wrote, and a Decimal is written as its exact digits.
// Always write with DumpJson: nlohmann's own dump() does not know raw numbers.
//
// A record's whole mapping is one field list that serves both directions, and the pair of free
// functions in the record's namespace that use it:
//
//   template <class Io, class R> static bool UserFields(Io& io, R& v) {
//       io("Email", v.Email);
//       io("GamePoints", v.GamePoints);
//       return io.Ok();
//   }
//   void to_json(Json& j, const User& v) { JsonObjectWriter out(j); UserFields(out, v); }
//   bool from_json(const Json& j, User& v) { JsonObjectReader in(j); return UserFields(in, v); }
//
// and ParseJson<User>(text) / ToJson(user) use them.
using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects that ParseJsonValue accepts.
constexpr int JSON_MAX_DEPTH = 128;

// std::nullopt for anything but one complete JSON value (surrounding white space allowed).
std::optional<Json> ParseJsonValue(std::string_view text);
// Compact JSON text. Invalid UTF-8 in strings becomes U+FFFD rather than failing.
std::string DumpJson(const Json& value);

// A number held as its text, which must be in JSON number syntax.
Json JsonRawNumber(std::string_view text);
// The text of a raw number, or std::nullopt when `value` is not one.
std::optional<std::string_view> JsonRawNumberText(const Json& value);

// ---- reading one value into a field; false when the value does not fit ----
bool ReadJsonValue(const Json& j, std::int32_t& out);
bool ReadJsonValue(const Json& j, std::int64_t& out);
bool ReadJsonValue(const Json& j, bool& out);
bool ReadJsonValue(const Json& j, double& out);
bool ReadJsonValue(const Json& j, Decimal& out);
bool ReadJsonValue(const Json& j, DateTime& out);
bool ReadJsonValue(const Json& j, std::string& out);  // a string; null does not fit
template <class T> bool ReadJsonValue(const Json& j, std::optional<T>& out);  // null -> nullopt
template <class T> bool ReadJsonValue(const Json& j, std::vector<T>& out);
template <class E>
    requires std::is_enum_v<E>
bool ReadJsonValue(const Json& j, E& out);  // as its integer value
template <class T>
    requires std::is_class_v<T>
bool ReadJsonValue(const Json& j, T& out);  // a record, through its from_json

// ---- writing one field's value ----
Json ToJsonValue(std::int32_t value);
Json ToJsonValue(std::int64_t value);
Json ToJsonValue(bool value);
Json ToJsonValue(double value);
Json ToJsonValue(const Decimal& value);
Json ToJsonValue(const DateTime& value);
Json ToJsonValue(std::string_view value);
Json ToJsonValue(const std::string& value);
template <class T> Json ToJsonValue(const std::optional<T>& value);
template <class T> Json ToJsonValue(const std::vector<T>& value);
template <class E>
    requires std::is_enum_v<E>
Json ToJsonValue(E value);
template <class T>
    requires std::is_class_v<T>
Json ToJsonValue(const T& value);  // a record, through its to_json

// Writes the properties of one record, in call order. Makes `target` an empty object first.
class JsonObjectWriter {
public:
    explicit JsonObjectWriter(Json& target);
    template <class T> JsonObjectWriter& operator()(std::string_view key, const T& value) {
        Put(key, ToJsonValue(value));
        return *this;
    }
    bool Ok() const { return true; }  // writing cannot fail; lets one field list serve both ways

private:
    void Put(std::string_view key, Json value);
    Json* target_;
};

// Reads the properties of one record. Not an object, or any value that does not fit, makes Ok()
// false.
class JsonObjectReader {
public:
    explicit JsonObjectReader(const Json& source);
    template <class T> JsonObjectReader& operator()(std::string_view key, T& field) {
        if (ok_) {
            if (const Json* value = Find(key)) ok_ = ReadJsonValue(*value, field);
        }
        return *this;
    }
    bool Ok() const { return ok_; }
    // The value under `key` (case-insensitive, the last one), or nullptr.
    const Json* Find(std::string_view key) const;

private:
    const Json::object_t* object_ = nullptr;
    bool ok_ = false;
};

// The whole text as one value of type T (a record, a list, a scalar); std::nullopt when the text is
// not JSON or does not fit T. "null" does not fit a record.
template <class T> std::optional<T> ParseJson(std::string_view text) {
    std::optional<Json> json = ParseJsonValue(text);
    if (!json) return std::nullopt;
    T value{};
    if (!ReadJsonValue(*json, value)) return std::nullopt;
    return value;
}

template <class T> std::string ToJson(const T& value) { return DumpJson(ToJsonValue(value)); }

// ---- template definitions ----
template <class T> bool ReadJsonValue(const Json& j, std::optional<T>& out) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    T value{};
    if (!ReadJsonValue(j, value)) return false;
    out = std::move(value);
    return true;
}

template <class T> bool ReadJsonValue(const Json& j, std::vector<T>& out) {
    if (!j.is_array()) return false;
    std::vector<T> values;
    values.reserve(j.size());
    for (const Json& element : j) {
        T value{};
        if (!ReadJsonValue(element, value)) return false;
        values.push_back(std::move(value));
    }
    out = std::move(values);
    return true;
}

template <class E>
    requires std::is_enum_v<E>
bool ReadJsonValue(const Json& j, E& out) {
    std::int64_t raw = 0;
    if (!ReadJsonValue(j, raw)) return false;
    using U = std::underlying_type_t<E>;
    if (raw < static_cast<std::int64_t>(std::numeric_limits<U>::min())) return false;
    if (raw > 0 &&
        static_cast<std::uint64_t>(raw) > static_cast<std::uint64_t>(std::numeric_limits<U>::max()))
        return false;
    out = static_cast<E>(static_cast<U>(raw));
    return true;
}

template <class T>
    requires std::is_class_v<T>
bool ReadJsonValue(const Json& j, T& out) {
    return from_json(j, out);
}

template <class T> Json ToJsonValue(const std::optional<T>& value) {
    return value ? ToJsonValue(*value) : Json(nullptr);
}

template <class T> Json ToJsonValue(const std::vector<T>& value) {
    Json array = Json::array();
    for (const T& element : value) array.push_back(ToJsonValue(element));
    return array;
}

template <class E>
    requires std::is_enum_v<E>
Json ToJsonValue(E value) {
    return Json(static_cast<std::int64_t>(value));
}

template <class T>
    requires std::is_class_v<T>
Json ToJsonValue(const T& value) {
    Json j;
    to_json(j, value);
    return j;
}

} // namespace skewer
