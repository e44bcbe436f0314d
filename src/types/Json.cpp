#include "types/Json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include <exception>

namespace skewer {
namespace {

// Marks a binary value as a raw number; binary values never come from JSON text otherwise.
constexpr std::uint64_t RAW_NUMBER_SUBTYPE = 0x4E;

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Builds the document from the parser's events, keeping the text of every number that is not a
// plain integer. An object's members are gathered with movable keys and put into the object
// once it is complete, so finished subtrees are moved, never copied. A repeated key stays twice
// (readers take the last), which keeps building linear in the size of the text.
class DomBuilder {
public:
    using string_t = Json::string_t;

    // Numbers that stood in for ones too large for a double, by their place among all numbers of
    // the text, with their own text.
    explicit DomBuilder(const std::vector<std::pair<std::size_t, std::string>>* huge = nullptr) : huge_(huge) {}

    bool null() { return Put(Json(nullptr)); }
    bool boolean(bool value) { return Put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return PutNumber(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return PutNumber(Json(value)); }
    bool number_float(Json::number_float_t, const string_t& text) { return PutNumber(JsonRawNumber(text)); }
    bool string(string_t& value) { return Put(Json(std::move(value))); }
    bool binary(Json::binary_t&) { return false; }  // not part of JSON text
    bool start_object(std::size_t) { return Open(true); }
    bool key(string_t& name) {
        stack_.back().members.emplace_back(std::move(name), nullptr);
        return true;
    }
    bool end_object() {
        Json object(Json::value_t::object);
        Json::object_t& target = *object.get_ptr<Json::object_t*>();
        std::vector<std::pair<std::string, Json>>& members = stack_.back().members;
        target.reserve(members.size());
        for (auto& [name, value] : members) target.emplace_back(std::move(name), std::move(value));
        stack_.pop_back();
        return Put(std::move(object));
    }
    bool start_array(std::size_t) { return Open(false); }
    bool end_array() {
        Json array = std::move(stack_.back().array);
        stack_.pop_back();
        return Put(std::move(array));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        numberOverflow_ = e.id == 406;  // valid JSON, but a number beyond a double
        return false;
    }
    bool numberOverflow() const { return numberOverflow_; }

    Json& Root() { return root_; }

private:
    struct Frame {
        bool isObject = false;
        std::vector<std::pair<std::string, Json>> members;  // an object's, the last one pending
        Json array;                                         // an array's
    };

    bool PutNumber(Json&& value) {
        const std::size_t index = numbers_++;
        if (huge_ && next_ < huge_->size() && (*huge_)[next_].first == index)
            return Put(JsonRawNumber((*huge_)[next_++].second));
        return Put(std::move(value));
    }

    bool Put(Json&& value) {
        if (stack_.empty()) {
            root_ = std::move(value);
        } else if (stack_.back().isObject) {
            stack_.back().members.back().second = std::move(value);
        } else {
            stack_.back().array.get_ptr<Json::array_t*>()->push_back(std::move(value));
        }
        return true;
    }
    bool Open(bool isObject) {
        if (stack_.size() >= static_cast<std::size_t>(JSON_MAX_DEPTH)) return false;
        Frame frame;
        frame.isObject = isObject;
        if (!isObject) frame.array = Json(Json::value_t::array);
        stack_.push_back(std::move(frame));
        return true;
    }

    Json root_;
    std::vector<Frame> stack_;
    const std::vector<std::pair<std::size_t, std::string>>* huge_ = nullptr;
    std::size_t numbers_ = 0;
    std::size_t next_ = 0;
    bool numberOverflow_ = false;
};

// The text with every number too large for a double (1e400) replaced by a "0" padded to its
// length; `huge` gets each one's place among all the numbers and its text. Numbers are found as
// the parser finds them: outside strings, from a '-' or a digit.
std::string WithoutHugeNumbers(std::string_view text, std::vector<std::pair<std::size_t, std::string>>& huge) {
    std::string out(text);
    std::size_t index = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i;
            while (end < text.size() && (std::string_view("+-.eE0123456789").find(text[end]) != std::string_view::npos))
                ++end;
            const std::string token(text.substr(i, end - i));
            char* stop = nullptr;
            const double value = std::strtod(token.c_str(), &stop);
            if (std::isinf(value)) {
                huge.emplace_back(index, token);
                out.replace(i, token.size(), "0" + std::string(token.size() - 1, ' '));
            }
            ++index;
            i = end;
            continue;
        }
        ++i;
    }
    return out;
}

// Length of the well-formed UTF-8 sequence at `i` (a lead byte of 0x80 or more), or 0.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

// A JSON string literal; ill-formed UTF-8 becomes U+FFFD byte by byte.
void AppendString(std::string& out, std::string_view s) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // Plain characters go over in one run.
        std::size_t run = i;
        while (run < s.size()) {
            const unsigned char p = static_cast<unsigned char>(s[run]);
            if (p < 0x20 || p >= 0x80 || p == '"' || p == '\\') break;
            ++run;
        }
        if (run > i) {
            out.append(s.data() + i, run - i);
            i = run;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t length = Utf8SequenceLength(s, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(s.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 0x0F];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

template <class N> void AppendNumber(std::string& out, N value) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

// The shortest text that reads back as the same double, with ".0" on whole numbers so that it
// stays a floating-point literal; NaN and infinities have no JSON form and are written as null.
void AppendDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    out += text;
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void Write(const Json& j, std::string& out) {
    switch (j.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : *j.get_ptr<const Json::object_t*>()) {
            if (!first) out += ',';
            first = false;
            AppendString(out, key);
            out += ':';
            Write(value, out);
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& value : j) {
            if (!first) out += ',';
            first = false;
            Write(value, out);
        }
        out += ']';
        break;
    }
    case Json::value_t::binary:
        if (std::optional<std::string_view> raw = JsonRawNumberText(j)) {
            out += *raw;
        } else {
            out += "null";
        }
        break;
    case Json::value_t::string:
        AppendString(out, *j.get_ptr<const Json::string_t*>());
        break;
    case Json::value_t::boolean:
        out += j.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        AppendNumber(out, j.get<Json::number_integer_t>());
        break;
    case Json::value_t::number_unsigned:
        AppendNumber(out, j.get<Json::number_unsigned_t>());
        break;
    case Json::value_t::number_float:
        AppendDouble(out, j.get<double>());
        break;
    default:  // null, discarded
        out += "null";
        break;
    }
}

} // namespace

std::optional<Json> ParseJsonValue(std::string_view text) {
    DomBuilder builder;
    try {
        if (Json::sax_parse(text.data(), text.data() + text.size(), &builder)) return std::move(builder.Root());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!builder.numberOverflow()) return std::nullopt;
    // Valid JSON with a number beyond a double: it is kept as a raw number, which only a field
    // that reads it refuses, so that a record reads whatever its unknown keys hold.
    std::vector<std::pair<std::size_t, std::string>> huge;
    const std::string replaced = WithoutHugeNumbers(text, huge);
    if (huge.empty()) return std::nullopt;
    DomBuilder again(&huge);
    try {
        if (!Json::sax_parse(replaced.data(), replaced.data() + replaced.size(), &again)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return std::move(again.Root());
}

std::string DumpJson(const Json& value) {
    std::string out;
    out.reserve(256);
    Write(value, out);
    return out;
}

Json JsonRawNumber(std::string_view text) {
    return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), RAW_NUMBER_SUBTYPE);
}

std::optional<std::string_view> JsonRawNumberText(const Json& value) {
    if (!value.is_binary()) return std::nullopt;
    const Json::binary_t& bytes = value.get_binary();
    if (!bytes.has_subtype() || bytes.subtype() != RAW_NUMBER_SUBTYPE) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool ReadJsonValue(const Json& j, std::int64_t& out) {
    if (j.is_number_unsigned()) {
        Json::number_unsigned_t v = j.get<Json::number_unsigned_t>();
        if (v > static_cast<Json::number_unsigned_t>(INT64_MAX)) return false;
        out = static_cast<std::int64_t>(v);
        return true;
    }
    if (j.is_number_integer()) {
        out = j.get<Json::number_integer_t>();
        return true;
    }
    return false;  // fractions, exponents and integers beyond 64 bits are raw numbers
}

bool ReadJsonValue(const Json& j, std::int32_t& out) {
    std::int64_t v = 0;
    if (!ReadJsonValue(j, v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

bool ReadJsonValue(const Json& j, bool& out) {
    if (!j.is_boolean()) return false;
    out = j.get<bool>();
    return true;
}

bool ReadJsonValue(const Json& j, double& out) {
    if (j.is_number_unsigned()) {
        out = static_cast<double>(j.get<Json::number_unsigned_t>());
        return true;
    }
    if (j.is_number_integer()) {
        out = static_cast<double>(j.get<Json::number_integer_t>());
        return true;
    }
    if (j.is_number_float()) {
        out = j.get<double>();
        return true;
    }
    std::optional<std::string_view> raw = JsonRawNumberText(j);
    if (!raw) return false;
    double v = 0;
    auto [end, ec] = std::from_chars(raw->data(), raw->data() + raw->size(), v);
    if (ec != std::errc() || end != raw->data() + raw->size()) return false;
    out = v;
    return true;
}

bool ReadJsonValue(const Json& j, Decimal& out) {
    if (j.is_number_unsigned()) {
        out = Decimal(j.get<Json::number_unsigned_t>());
        return true;
    }
    if (j.is_number_integer()) {
        out = Decimal(j.get<Json::number_integer_t>());
        return true;
    }
    std::optional<Decimal> d;
    if (std::optional<std::string_view> raw = JsonRawNumberText(j)) {
        d = Decimal::Parse(*raw);
    } else if (j.is_number_float()) {
        d = Decimal::FromDouble(j.get<double>());
    }
    if (!d) return false;
    out = *d;
    return true;
}

bool ReadJsonValue(const Json& j, DateTime& out) {
    if (!j.is_string()) return false;
    std::optional<DateTime> d = DateTime::ParseIso(*j.get_ptr<const Json::string_t*>());
    if (!d) return false;
    out = *d;
    return true;
}

bool ReadJsonValue(const Json& j, std::string& out) {
    if (!j.is_string()) return false;
    out = *j.get_ptr<const Json::string_t*>();
    return true;
}

Json ToJsonValue(std::int32_t value) { return Json(value); }
Json ToJsonValue(std::int64_t value) { return Json(value); }
Json ToJsonValue(bool value) { return Json(value); }
Json ToJsonValue(double value) { return Json(value); }
Json ToJsonValue(const Decimal& value) { return JsonRawNumber(value.ToString()); }
Json ToJsonValue(const DateTime& value) { return Json(value.ToIsoString()); }
Json ToJsonValue(std::string_view value) { return Json(std::string(value)); }
Json ToJsonValue(const std::string& value) { return Json(value); }

JsonObjectWriter::JsonObjectWriter(Json& target) : target_(&target) { target = Json::object(); }

void JsonObjectWriter::Put(std::string_view key, Json value) {
    Json::object_t& object = *target_->get_ptr<Json::object_t*>();
    if (object.size() == object.capacity()) {
        // The members' keys are const, so the vector's own growth would deep-copy every value
        // written so far; grow by hand, copying only the keys.
        Json::object_t grown;
        grown.reserve(std::max<std::size_t>(8, object.capacity() * 2));
        for (auto& [name, member] : object) grown.emplace_back(name, std::move(member));
        object.swap(grown);
    }
    object.emplace_back(std::string(key), std::move(value));
}

JsonObjectReader::JsonObjectReader(const Json& source)
    : object_(source.get_ptr<const Json::object_t*>()), ok_(object_ != nullptr) {}

const Json* JsonObjectReader::Find(std::string_view key) const {
    if (object_ == nullptr) return nullptr;
    const Json* found = nullptr;
    for (const auto& [name, value] : *object_) {
        if (EqualsIgnoreCase(name, key)) found = &value;
    }
    return found;
}

} // namespace skewer
