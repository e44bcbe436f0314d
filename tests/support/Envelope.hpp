#pragma once
#include <optional>
#include <string>

namespace skewer::testing {

// What the game server sends: {"data": <content encrypted with StringCipher::passPhrase>}.
std::string Envelope(const std::string& content);
// What the game server reads: the decrypted content of an envelope, std::nullopt when `body` is
// not one that decrypts with StringCipher::passPhrase.
std::optional<std::string> OpenEnvelope(const std::string& body);

} // namespace skewer::testing
