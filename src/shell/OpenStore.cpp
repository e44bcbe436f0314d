/*
 * Checks store identifiers and web addresses with hand-written scans and passes an accepted
 * package name to the device as a market link. The checks keep no state and judge the whole
 * string, so a valid start followed by other text fails.
 */
#include "shell/OpenStore.hpp"

#include "types/Url.hpp"

#include <algorithm>
#include <string_view>

#include "engine/Device.hpp"
#include "types/Log.hpp"

namespace skewer {

namespace {
// Plain ASCII ranges, so the result does not depend on the locale and accented letters fail.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool InSet(char c, std::string_view extra) { return IsLetter(c) || IsDigit(c) || extra.find(c) != std::string_view::npos; }
} // namespace

// Dotted parts, at least two, each a letter followed by letters, digits or "_".
bool OpenStore::IsPackageName(const std::string& id) {
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = id.find('.', start);
        // The last part has no dot after it and takes all that remains. A trailing dot, as in
        // "a.b.", leaves an empty last part, which is refused.
        const std::string_view part = std::string_view(id).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || !IsLetter(part[0])) return false;
        for (char c : part)
            if (!IsWordChar(c)) return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts >= 2;
}

bool OpenStore::IsAppStoreId(const std::string& id) {
    // At least one digit must follow the prefix: "id7" passes, "id" alone does not.
    if (id.size() < 3 || id.compare(0, 2, "id") != 0) return false;
    return std::all_of(id.begin() + 2, id.end(), IsDigit);
}

// http(s)://, a host of 1 to 256 characters, a dot, a top-level part of 1 to 6 letters, digits or
// brackets ending at a word boundary, then a path, query and fragment of the usual characters.
bool OpenStore::IsWebUrl(const std::string& url) {
    std::string_view rest(url);
    if (rest.rfind("https://", 0) == 0)
        rest.remove_prefix(8);
    else if (rest.rfind("http://", 0) == 0)
        rest.remove_prefix(7);
    else
        return false;
    constexpr std::string_view HOST = "-@:%._+~#=";
    constexpr std::string_view TLD = "()";
    constexpr std::string_view PATH = "-()@:%_+.~#?&/=";
    // Each dot is tried as the one before the top-level part. In "play.google.com/x" the first dot
    // already succeeds: "google" has six letters and ends at a dot, and the rest, ".com/x",
    // consists of path characters.
    for (std::size_t dot = 1; dot < rest.size() && dot <= 256; ++dot) {
        // A character that no host may hold ends the search, since the host before any later dot
        // would contain it too.
        if (!InSet(rest[dot - 1], HOST)) break;
        if (rest[dot] != '.') continue;
        for (std::size_t k = 1; k <= 6 && dot + k < rest.size(); ++k) {
            const char last = rest[dot + k];
            if (!InSet(last, TLD)) break;
            const std::size_t end = dot + k + 1;
            // A boundary lies between a word character and another kind, or after a word character
            // at the end of the text. A ")" followed by "/" is none.
            const bool boundary = end == rest.size() ? IsWordChar(last) : IsWordChar(last) != IsWordChar(rest[end]);
            // A longer top-level part may still end at a boundary.
            if (!boundary) continue;
            const std::string_view path = rest.substr(end);
            if (std::all_of(path.begin(), path.end(), [&](char c) { return InSet(c, PATH); })) return true;
        }
    }
    return false;
}

std::string OpenStore::PercentEncode(const std::string& text) { return skewer::PercentEncode(text); }

bool OpenStore::OpenGooglePlay(const std::string& appIdentifier) {
    if (!IsPackageName(appIdentifier)) return false;
    Device::OpenURL(GOOGLE_PLAY_PREFIX + appIdentifier);
    return true;
}

bool OpenStore::OpenPlatformSpecificStore(const std::string& androidIdentifier, const std::string&, const std::string&) {
    if (androidIdentifier.empty()) return false;
    return OpenGooglePlay(androidIdentifier);
}

} // namespace skewer
