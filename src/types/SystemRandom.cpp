/*
 * Asks getrandom repeatedly until the whole buffer is filled, because one call may deliver fewer
 * bytes than requested.
 */
#include "types/SystemRandom.hpp"

#include <sys/random.h>

#include <cerrno>

namespace skewer {

bool SystemRandomBytes(void* out, std::size_t size) {
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ssize_t n = getrandom(p, size, 0);
        if (n < 0) {
            // A signal interrupted the call before it delivered anything; ask again.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace skewer
