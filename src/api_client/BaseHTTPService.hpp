#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/Http.hpp"
#include "types/Json.hpp"
#include "protocol/WireEnvelope.hpp"
#include "engine/Object.hpp"
#include "engine/Tasks.hpp"

namespace skewer {

// The transport of all traffic with the game server: a GET or a POST to a path under the server's
// base URL, run as a timed task, ending in exactly one call of the result handler on the main
// thread. Bodies travel in the {"data": cipher text} envelope in both directions.
//
// Results: "NETWORK_ERROR" when no reply came (no connection, TLS failure, timeout, a reply over
// the size cap); the empty text for an empty reply body; std::nullopt when the reply held no
// envelope that decrypts; otherwise the decrypted content. The HTTP status is never looked at.
//
// Lifetime: a request outlives the hiding of the service's object (its handler is still called
// once), but not the service's destruction: then the transfer is dropped and the handler is never
// called, since what it would call back into has gone. StartTask below gives every task of a
// service these rules, so derived services that start GetCall or PostCall themselves get them too.
class BaseHTTPService : public Component {
public:
    using ResultHandler = std::function<void(std::optional<std::string>)>;

    static inline const std::string NETWORK_ERROR = "NETWORK_ERROR";

    // The envelope of every body.
    using EncryptedData = skewer::EncryptedData;

    // Starts GetCall and returns at once.
    void Get(const std::string& endpoint, ResultHandler resultHandler, bool shouldDecrypt);
    // Builds the body (empty for empty `jsonData`, else the envelope of the text, encrypted when
    // `useEncryption`), starts PostCall and returns at once.
    void Post(const std::string& endpoint, const std::optional<std::string>& jsonData, ResultHandler resultHandler,
              bool useEncryption, bool shouldDecrypt);

    // The request tasks. `endpoint` is relative to the base URL, without a leading "/"; for
    // PostCall `jsonData` is the finished body.
    Task GetCall(std::string endpoint, bool shouldDecrypt, ResultHandler resultHandler);
    Task PostCall(std::string endpoint, std::string jsonData, bool shouldDecrypt, ResultHandler resultHandler);

    // Standard certificate validation against the system's trust store, in every mode.
    static HttpRequestOptions& SetupCertificateHandler(HttpRequestOptions& request);

    // The decrypted content of a reply envelope; std::nullopt when `dataResponse` is not a JSON
    // object, has no `data` text, or `data` does not decrypt with the pass phrase.
    static std::optional<std::string> decryptData(const std::string& dataResponse);

    // The envelope text of `content`, encrypted with the pass phrase when `encrypt`.
    static std::string MakeEnvelope(const std::string& content, bool encrypt);

    // Starts a task of this service that ends with the service's destruction but not with the
    // hiding of its object (see above). Hides Component::StartTask on purpose.
    TaskHandle StartTask(Task task);

    ~BaseHTTPService() override;

private:
    std::vector<TaskHandle> tasks_;
};

} // namespace skewer
