#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace skewer {

// Percent-encoding of a URL query component (RFC 3986): letters, digits and "-._~" stay, every
// other byte becomes %XX with upper-case hex digits. The one encoder of every URL the game builds.
std::string PercentEncode(std::string_view text);

// URL-safe Base64 without padding (RFC 4648 section 5), as JWTs, PKCE and the server's tokens use
// it. The one codec of that alphabet.
std::string Base64UrlEncode(std::string_view bytes);
// The bytes of such a text; std::nullopt for a character outside the alphabet (padding included),
// a length that no byte count gives, or unused bits that are not zero, so that every accepted
// text is exactly what Base64UrlEncode makes of its bytes.
std::optional<std::string> Base64UrlDecode(std::string_view text);

} // namespace skewer
