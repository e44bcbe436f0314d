#pragma once
#include <cstddef>

namespace skewer {

// Fills `out` with bytes from the kernel's cryptographically secure generator (getrandom).
// The value types need secure bytes (identifiers, the generated pass phrase) without depending
// on a crypto library; false when the kernel cannot supply them.
bool SystemRandomBytes(void* out, std::size_t size);

} // namespace skewer
