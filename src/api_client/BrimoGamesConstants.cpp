/*
 * Supplies the client's configurable values by reading Config at each call, so a changed setting
 * takes effect at the next use. The development flag selects both the server URL and the timeout.
 * CheckServerUrl judges a base URL by its text alone, without resolving names; BaseHTTPService
 * runs it before each request and sends nothing when it returns a reason.
 */
#include "api_client/BrimoGamesConstants.hpp"

#include "types/Config.hpp"
#include "types/Statics.hpp"

namespace skewer {

bool BrimoGamesConstants::isDevelopment = false;

namespace {
// The variable exists for its initializer, which registers the reset of the flag at program start;
// its value is never read.
[[maybe_unused]] const bool registered = [] {
    Statics::Register([] { BrimoGamesConstants::isDevelopment = false; });
    return true;
}();
} // namespace

std::string BrimoGamesConstants::GOOGLE_WEB_CLIENT_ID() { return Config::Get(GameRules::GOOGLE_WEB_CLIENT_ID_SETTING); }
std::string BrimoGamesConstants::WEB_URL_APP_LINK() { return Config::Get("web_url_app_link"); }
std::string BrimoGamesConstants::HELP_PAGE_URL() { return Config::Get("help_page_url"); }
std::string BrimoGamesConstants::FB_PAGE_URL() { return Config::Get("fb_page_url"); }
std::string BrimoGamesConstants::FB_APP_URL() { return Config::Get("fb_app_url"); }
std::string BrimoGamesConstants::INSTA_PAGE_URL() { return Config::Get("insta_page_url"); }
std::string BrimoGamesConstants::INSTA_APP_URL() { return Config::Get("insta_app_url"); }
std::string BrimoGamesConstants::TELEGRAM_PAGE_URL() { return Config::Get("telegram_page_url"); }
std::string BrimoGamesConstants::TELEGRAM_APP_URL() { return Config::Get("telegram_app_url"); }
std::string BrimoGamesConstants::TWITTER_PAGE_URL() { return Config::Get("twitter_page_url"); }
std::string BrimoGamesConstants::TWITTER_APP_URL() { return Config::Get("twitter_app_url"); }
std::string BrimoGamesConstants::GAME_ICON_URL_TEMPLATE() {
    if (std::string configured = Config::Get("game_icon_url_template"); !configured.empty()) return configured;
    // The game server serves the icons its operators upload.
    const std::string server = SERVER_URL_BASE();
    // Adds the slash only where it is missing, so a server URL with or without a final "/" gives
    // the same folder. Without a server the result is empty rather than a bare "icons/".
    return server.empty() ? std::string() : server + (server.back() == '/' ? "" : "/") + "icons/";
}
std::string BrimoGamesConstants::BRIMO_NETWORK_URL() { return Config::Get("brimo_network_url"); }

// Request code appends the endpoint directly to this text, so the setting itself has to end with
// "/".
std::string BrimoGamesConstants::SERVER_URL_BASE() {
    return Config::Get(isDevelopment ? "dev_server_url" : "server_url");
}

namespace {

// Changes ASCII letters only and keeps the length, whatever the locale.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Expects a lower-case host without its port, with the brackets kept on an IPv6 address. Names are
// not looked up: apart from "localhost", only literal addresses count.
bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8, written as four decimal parts.
    int parts = 0;
    std::size_t i = 0;
    while (i <= host.size()) {
        std::size_t end = host.find('.', i);
        if (end == std::string::npos) end = host.size();
        const std::string part = host.substr(i, end - i);
        // At most three characters, digits only, which also means std::stoi below can neither
        // throw nor overflow.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        if (std::stoi(part) > 255 || (parts == 0 && part != "127")) return false;
        ++parts;
        i = end + 1;
    }
    return parts == 4;
}

} // namespace

std::string BrimoGamesConstants::CheckServerUrl(const std::string& url) {
    if (url.empty()) return "no game server URL is configured (the setting server_url)";
    // A space or a control character would be sent as part of every request line.
    for (std::size_t i = 0; i < url.size(); ++i) {
        // As a signed char, a byte from 0x80 up would be negative and be refused as a control
        // character. The reported position counts from 1: "server 1" is refused at position 7.
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c == 0x7f)
            return "the game server URL is refused: it holds a space or a control character at position " +
                   std::to_string(i + 1);
    }
    const std::string lower = Lower(url);
    const bool https = lower.starts_with("https://");
    if (!https && !lower.starts_with("http://"))
        return "the game server URL " + url + " is refused: only https is accepted";
    // The authority runs from behind "://" (index 7 for http, 8 for https) to the first "/", "?"
    // or "#", so an "@" later in the path is not taken for a user name.
    const std::size_t start = lower.find("://") + 3;
    const std::size_t end = lower.find_first_of("/?#", start);
    const std::string authority = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Has to come before the port is cut off: "localhost:1@other" would otherwise be shortened to
    // "localhost" and pass as this machine, though the host is "other".
    if (authority.find('@') != std::string::npos)
        return "the game server URL " + url + " is refused: it carries a user name";
    std::string host = authority;
    if (!host.empty() && host[0] == '[') {
        // Keeps the brackets, as IsLoopbackHost expects: "[::1]:8080" becomes "[::1]". Without a
        // closing bracket, find gives npos, adding 1 wraps to 0, and the empty host is refused
        // below.
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty()) return "the game server URL " + url + " is refused: it names no host";
    if (!https && !IsLoopbackHost(host))
        return "the game server URL " + url + " is refused: plain http is accepted only to this machine (127.0.0.1, ::1, localhost)";
    return {};
}

// The constants are the fallbacks handed to GetPositiveInt. RunCall reads the value for each
// request, so a change reaches the next request and not one already under way.
int BrimoGamesConstants::REQUEST_TIMEOUT() {
    return isDevelopment ? Config::GetPositiveInt("dev_request_timeout", DEVELOPMENT_REQUEST_TIMEOUT)
                         : Config::GetPositiveInt("request_timeout", DEFAULT_REQUEST_TIMEOUT);
}

std::string BrimoGamesConstants::IDENTIFIER() { return Config::Get("identifier"); }

} // namespace skewer
