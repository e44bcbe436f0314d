#pragma once
#include <string>

namespace skewer::backend {

// Addresses, names and destinations are kept beside their lower-case form, which the unique
// indexes and look-ups use. ASCII only: the validators admit nothing else in them.
inline std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace skewer::backend
