#pragma once
#include <string>
#include <string_view>

namespace skewer {

// Percent-encoding of a URL query component (RFC 3986): letters, digits and "-._~" stay, every
// other byte becomes %XX with upper-case hex digits. The one encoder of every URL the game builds.
std::string PercentEncode(std::string_view text);

// URL-safe Base64 without padding (RFC 4648 section 5), as JWTs and PKCE use it.
std::string Base64UrlEncode(std::string_view bytes);

} // namespace skewer
