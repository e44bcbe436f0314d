#pragma once
#include <string>

#include "engine/Object.hpp"

namespace skewer {

// The buttons for the maker's social pages, the help page and the partner network. A social page
// tries the app's deep link first and falls back to the web page when the app did not take over.
class OpenAppOrUrl : public Component {
public:
    bool hasLeftApp = false;
    static constexpr float FALLBACK_SECONDS = 1.0f;

    void OpenInstagramURL();
    void OpenFacebookURL();
    void OpenTwitterURL();
    void OpenTelegramURL();
    void OpenHelpURL();
    void OpenBrimoURL();

    // Opens a web URL in the system browser when it passes the web URL check.
    static bool OpenWebPage(const std::string& url);

protected:
    void OnApplicationFocus(bool focused) override;
    void OnApplicationPause(bool paused) override;

private:
    Task OpenAppOrURL(std::string webUrl, std::string appUrl);
};

} // namespace skewer
