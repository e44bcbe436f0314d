#pragma once
#include <string>

namespace skewer {

// Opens an app's page in the device's app store. Identifiers are checked as whole strings; one
// that does not match opens nothing and reports nothing.
class OpenStore {
public:
    static constexpr const char* GOOGLE_PLAY_PREFIX = "market://details?id=";

    static bool IsPackageName(const std::string& appIdentifier);
    static bool IsAppStoreId(const std::string& appId);
    static bool IsWebUrl(const std::string& url);
    // Percent-encodes everything but unreserved characters, for text from the server that goes
    // into a URL.
    static std::string PercentEncode(const std::string& text);

    // Returns whether a page was opened.
    static bool OpenGooglePlay(const std::string& appIdentifier);
    static bool OpenPlatformSpecificStore(const std::string& androidIdentifier, const std::string& iOSIdentifier,
                                          const std::string& webUrl);
};

} // namespace skewer
