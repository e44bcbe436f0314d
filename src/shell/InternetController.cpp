/*
 * Probes the configured server and turns each reply into one shared flag and the visibility of a
 * panel. A loop started with the component waits, sends and applies the result, then begins again;
 * single checks run beside it when the app resumes and when one is asked for. Both paths build
 * their request in ProbeRequest and end in Apply, so the last reply to arrive decides the state.
 */
#include "shell/InternetController.hpp"

#include "types/Log.hpp"
#include "types/Statics.hpp"
#include "api_client/BaseHTTPService.hpp"
#include "api_client/BrimoGamesConstants.hpp"

namespace skewer {

bool InternetController::HasInternet = true;

namespace {
// HasInternet is static and outlives the component, so its return to true is registered with
// Statics.
[[maybe_unused]] const bool RESET_REGISTERED = [] {
    Statics::Register([] { InternetController::HasInternet = true; });
    return true;
}();
} // namespace

std::string InternetController::ProbeUrl() { return BrimoGamesConstants::SERVER_URL_BASE(); }

void InternetController::Start() {
    if (ProbeUrl().empty()) {
        Log::Info("no game server is configured; the connection is not watched");
        return;
    }
    StartTask(CheckInternetConnection());
}

void InternetController::OnApplicationPause(bool paused) {
    if (!paused) StartTask(CheckInternetConnectionOnce(false));
}

void InternetController::CallCheckInternetOnce() { StartTask(CheckInternetConnectionOnce(true)); }

void InternetController::Apply(const HttpResponse& response) {
    HasInternet = response.received;
    if (CheckInternetPanel) CheckInternetPanel->SetActive(!HasInternet);
}

HttpRequestOptions InternetController::ProbeRequest(int timeoutSeconds) {
    HttpRequestOptions options;
    options.url = ProbeUrl();
    options.timeoutSeconds = timeoutSeconds;
    BaseHTTPService::SetupCertificateHandler(options);
    return options;
}

Task InternetController::CheckInternetConnection() {
    for (;;) {
        // The wait comes first and the next one starts only after the reply, so the probes of this
        // loop never overlap.
        co_await Seconds(RECHECK_SECONDS);
        HttpRequest request = HttpClient::Instance().Send(ProbeRequest(CHECK_CALL_MAX_DELAY));
        co_await HttpReply(request);
        Apply(request.response());
    }
}

Task InternetController::CheckInternetConnectionOnce(bool useLocalLoader) {
    if (useLocalLoader) {
        if (tryAgainButton) tryAgainButton->SetActive(false);
        if (localLoader) localLoader->SetActive(true);
    }
    // Without a probe target the button and the loader are still put back below.
    if (!ProbeUrl().empty()) {
        HttpRequest request = HttpClient::Instance().Send(ProbeRequest(SINGLE_CHECK_TIMEOUT));
        co_await HttpReply(request);
        Apply(request.response());
    }
    if (useLocalLoader) {
        if (tryAgainButton) tryAgainButton->SetActive(true);
        if (localLoader) localLoader->SetActive(false);
    }
}

} // namespace skewer
