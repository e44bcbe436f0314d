#pragma once
#include <string>

#include "http/Http.hpp"
#include "engine/Object.hpp"

namespace skewer {

// Tells the player when the game server cannot be reached: probes it at a fixed interval and
// shows a blocking panel while the last probe failed. Only a failed connection or a time-out
// counts as offline; a reply of any status means the server is there.
class InternetController : public Component {
public:
    static bool HasInternet;
    Ref<Object> CheckInternetPanel;
    Ref<Object> localLoader;
    Ref<Object> tryAgainButton;
    float RECHECK_SECONDS = 11;
    int CHECK_CALL_MAX_DELAY = 9;
    static constexpr int SINGLE_CHECK_TIMEOUT = 3;

    // The probe target: the configured game server's base URL. Empty when none is configured,
    // and then nothing is probed.
    static std::string ProbeUrl();

    void CallCheckInternetOnce();

protected:
    void Start() override;
    void OnApplicationPause(bool paused) override;

private:
    Task CheckInternetConnection();
    Task CheckInternetConnectionOnce(bool useLocalLoader);
    static HttpRequestOptions ProbeRequest(int timeoutSeconds);
    void Apply(const HttpResponse& response);
};

} // namespace skewer
