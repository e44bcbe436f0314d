/*
 * Numbers pictures from 1 upward, from one counter they all share.
 */
#include "engine/render/DrawList.hpp"

namespace skewer {

std::uint64_t Image::NextId() {
    static std::uint64_t next = 1;
    return next++;
}

} // namespace skewer
