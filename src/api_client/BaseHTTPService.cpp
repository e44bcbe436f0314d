#include "api_client/BaseHTTPService.hpp"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "engine/App.hpp"
#include "types/Log.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "api_client/NetworkFaults.hpp"
#include "protocol/StringCipher.hpp"

namespace skewer {

namespace {

std::string WithoutQuery(const std::string& endpoint) { return endpoint.substr(0, endpoint.find('?')); }

// The request task proper. `alive` watches the service: once it has gone, the task ends at its next
// resumption, dropping the transfer, and calls nothing.
Task RunCall(std::weak_ptr<const bool> alive, HttpMethod method, std::string endpoint, std::string body,
             bool shouldDecrypt, BaseHTTPService::ResultHandler resultHandler) {
    HttpRequestOptions options;
    options.method = method;
    const std::string base = BrimoGamesConstants::SERVER_URL_BASE();
    if (const std::string refused = BrimoGamesConstants::CheckServerUrl(base); !refused.empty()) {
        // Never sent: the request would leave the machine unprotected.
        Log::Error(refused);
        co_await NextFrame();
        if (!alive.expired() && resultHandler) resultHandler(BaseHTTPService::NETWORK_ERROR);
        co_return;
    }
    options.url = base + endpoint;
    if (method == HttpMethod::Post) {
        options.body = std::move(body);
        options.header = "Content-Type: application/json";
    }
    options.timeoutSeconds = BrimoGamesConstants::REQUEST_TIMEOUT();
    BaseHTTPService::SetupCertificateHandler(options);
    const NetworkFaults::Fate fate = NetworkFaults::Next(WithoutQuery(endpoint));
    if (fate == NetworkFaults::Fate::LoseRequest) {
        co_await NextFrame();
        if (!alive.expired() && resultHandler) resultHandler(BaseHTTPService::NETWORK_ERROR);
        co_return;
    }
    HttpRequest request = HttpClient::Instance().Send(std::move(options));
    if (fate == NetworkFaults::Fate::TimeOut) {
        NetworkFaults::Adopt(std::move(request));
        co_await NextFrame();
        if (!alive.expired() && resultHandler) resultHandler(BaseHTTPService::NETWORK_ERROR);
        co_return;
    }

    co_await Until([&] {
        if (alive.expired()) return true;
        HttpClient::Instance().Poll();
        return request.done();
    });
    if (alive.expired()) co_return;

    std::optional<std::string> result;
    const HttpResponse& response = request.response();
    if (!response.received || fate == NetworkFaults::Fate::LoseReply) {
        result = BaseHTTPService::NETWORK_ERROR;
    } else {
        std::string text = response.text();
        if (!text.empty() && shouldDecrypt) {
            result = BaseHTTPService::decryptData(text);
            if (!result) Log::Error("the reply of " + WithoutQuery(endpoint) + " held no readable envelope");
        } else {
            result = std::move(text);
        }
    }
    request = HttpRequest();
    if (resultHandler) resultHandler(std::move(result));
}

// The one callback of a request that could not be sent, delivered on the next frame like a reply.
Task Fail(std::weak_ptr<const bool> alive, BaseHTTPService::ResultHandler resultHandler) {
    co_await NextFrame();
    if (alive.expired() || !resultHandler) co_return;
    resultHandler(BaseHTTPService::NETWORK_ERROR);
}

} // namespace

void BaseHTTPService::Get(const std::string& endpoint, ResultHandler resultHandler, bool shouldDecrypt) {
    StartTask(GetCall(endpoint, shouldDecrypt, std::move(resultHandler)));
}

void BaseHTTPService::Post(const std::string& endpoint, const std::optional<std::string>& jsonData,
                           ResultHandler resultHandler, bool useEncryption, bool shouldDecrypt) {
    std::string body;
    if (jsonData && !jsonData->empty()) {
        try {
            body = MakeEnvelope(*jsonData, useEncryption);
        } catch (const std::exception& e) {
            // Only a failing platform generator or cipher gets here; nothing can be sent.
            Log::Error("the body for " + WithoutQuery(endpoint) + " could not be encrypted: " + e.what());
            StartTask(Fail(lifeToken(), std::move(resultHandler)));
            return;
        }
    }
    StartTask(PostCall(endpoint, std::move(body), shouldDecrypt, std::move(resultHandler)));
}

Task BaseHTTPService::GetCall(std::string endpoint, bool shouldDecrypt, ResultHandler resultHandler) {
    return RunCall(lifeToken(), HttpMethod::Get, std::move(endpoint), {}, shouldDecrypt, std::move(resultHandler));
}

Task BaseHTTPService::PostCall(std::string endpoint, std::string jsonData, bool shouldDecrypt,
                               ResultHandler resultHandler) {
    return RunCall(lifeToken(), HttpMethod::Post, std::move(endpoint), std::move(jsonData), shouldDecrypt,
                   std::move(resultHandler));
}

HttpRequestOptions& BaseHTTPService::SetupCertificateHandler(HttpRequestOptions& request) {
    // HttpClient validates every certificate against the system trust store (or the configured CA
    // file) and offers no way to turn that off, so there is nothing to loosen in any mode.
    return request;
}

std::optional<std::string> BaseHTTPService::decryptData(const std::string& dataResponse) {
    return WireEnvelope::Open(dataResponse, StringCipher::passPhrase);
}

std::string BaseHTTPService::MakeEnvelope(const std::string& content, bool encrypt) {
    return encrypt ? WireEnvelope::Seal(content, StringCipher::passPhrase) : WireEnvelope::Plain(content);
}

TaskHandle BaseHTTPService::StartTask(Task task) {
    // Owned by the app rather than by this component, so that hiding the object does not end it;
    // the destructor ends it instead.
    TaskScheduler& scheduler = app().tasks();
    std::erase_if(tasks_, [&scheduler](TaskHandle h) { return !scheduler.IsRunning(h); });
    TaskHandle handle = app().StartTask(std::move(task));
    if (handle) tasks_.push_back(handle);
    return handle;
}

BaseHTTPService::~BaseHTTPService() {
    if (App* app = App::current())
        for (TaskHandle h : tasks_) app->tasks().Stop(h);
}

} // namespace skewer
