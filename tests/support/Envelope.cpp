/*
 * Both helpers hand over to BaseHTTPService, so the tests use the client's own envelope format and
 * decryption.
 */
#include "support/Envelope.hpp"

#include "api_client/BaseHTTPService.hpp"

namespace skewer::testing {

std::string Envelope(const std::string& content) { return BaseHTTPService::MakeEnvelope(content, true); }

std::optional<std::string> OpenEnvelope(const std::string& body) { return BaseHTTPService::decryptData(body); }

} // namespace skewer::testing
