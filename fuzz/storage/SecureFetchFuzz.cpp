// A stored value of any content reads as a value, as the default of its type, or as
// EncryptedSave::JsonError, never as a crash. The fuzzed bytes are the plain JSON inside a valid
// cipher text (so that the JSON reading is reached), or the stored string itself.
// Run with the dictionary beside this file: fuzz_secure_fetch -dict=fuzz/storage/json.dict
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "types/DateTime.hpp"
#include "types/Decimal.hpp"
#include "prefs/Prefs.hpp"
#include "storage/EncryptedSave.hpp"
#include "protocol/StringCipher.hpp"

namespace {

using skewer::EncryptedSave;

struct Record {
    std::optional<std::string> GameId;
    int Points = 0;
    skewer::Decimal eCPM;
    skewer::DateTime When;
    std::optional<std::vector<int>> Mediation;
};

void to_json(skewer::Json& j, const Record& v) {
    skewer::JsonObjectWriter out(j);
    out("GameId", v.GameId)("Points", v.Points)("eCPM", v.eCPM)("When", v.When)("Mediation", v.Mediation);
}
bool from_json(const skewer::Json& j, Record& v) {
    skewer::JsonObjectReader in(j);
    return in("GameId", v.GameId)("Points", v.Points)("eCPM", v.eCPM)("When", v.When)("Mediation", v.Mediation)
        .Ok();
}

template <class T> void Fetch(const char* key) {
    try {
        const T value = EncryptedSave::secureFetch<T>(key);
        // Whatever was read can be written and read again.
        if (!EncryptedSave::ParseText<T>(EncryptedSave::JsonText(value))) std::abort();
    } catch (const EncryptedSave::JsonError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    skewer::StringCipher::passPhrase = "Fuzz0phrase1for2the3store4dddddddddddddddddddddddddddddddddddd";
    skewer::Prefs::OpenInMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // First byte: bit 0 chooses a raw stored string over an encrypted one, the next three bits the
    // type read. One type per input keeps it to one key derivation per read.
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string stored =
        (data[0] & 1) ? body : skewer::StringCipher::Encrypt(body, skewer::StringCipher::passPhrase);
    skewer::Prefs::SetString("k", stored);
    switch ((data[0] >> 1) & 7) {
    case 0: Fetch<int>("k"); break;
    case 1: Fetch<bool>("k"); break;
    case 2: Fetch<skewer::Decimal>("k"); break;
    case 3: Fetch<skewer::DateTime>("k"); break;
    case 4: Fetch<std::optional<std::string>>("k"); break;
    case 5: Fetch<std::optional<std::vector<Record>>>("k"); break;
    case 6: Fetch<std::optional<Record>>("k"); break;
    default: Fetch<std::optional<skewer::ByteMap>>("k"); break;
    }
    return 0;
}
