// The records of the authentication and user replies read outside input. A text either does not
// parse, or parses to a record whose JSON reads back to the same JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "types/Json.hpp"
#include "protocol/AccountRecords.hpp"

using namespace skewer;

namespace {

template <class T> void RoundTrip(std::string_view text) {
    const auto parsed = ParseJson<T>(text);
    if (!parsed) return;
    const std::string once = ToJson(*parsed);
    const auto again = ParseJson<T>(once);
    if (!again) std::abort();
    if (ToJson(*again) != once) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RoundTrip<AuthenticationResponse>(text);
    RoundTrip<UserResponse>(text);
    RoundTrip<User>(text);
    RoundTrip<PointsSyncDTO>(text);
    return 0;
}
