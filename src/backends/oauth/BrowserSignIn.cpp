/*
 * Signs a player in through the system browser with the OAuth code flow, and renews a sign-in from
 * a stored refresh grant without a browser. Flow opens a loopback listener, sends the browser to
 * the provider, waits for the redirect, checks its state and exchanges the code for a token;
 * RefreshFlow makes only the token request. Both are coroutines started on the current App, and
 * both report through one OAuthResult callback. The Google and Facebook classes turn that result
 * into their own task or login types, and keep a refresh grant or the token of this run.
 */
#include "backends/oauth/BrowserSignIn.hpp"

#include <openssl/evp.h>

#include <map>

#include <nlohmann/json.hpp>

#include "engine/App.hpp"
#include "engine/Device.hpp"
#include "engine/GameCode.hpp"
#include "http/Http.hpp"
#include "engine/Time.hpp"
#include "backends/oauth/LoopbackRedirect.hpp"
#include "types/Log.hpp"
#include "types/Url.hpp"
#include "types/SystemRandom.hpp"

namespace skewer {
namespace {

// Sent by LoopbackRedirect::Poll as the body of its answer to the browser, before Flow has looked
// at the query.
constexpr const char* RETURN_PAGE =
    "<!doctype html><meta charset=utf-8><title>Skewer Dash</title>"
    "<body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\">"
    "<h1>You are signed in</h1><p>You can close this page and return to the game.</p></body>";


// Returns the random bytes as URL-safe text, four characters for three bytes, so 24 bytes give 32
// characters. An empty string means the generator failed; callers must check for it, since an
// empty state or verifier would protect nothing.
std::string RandomText(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (!SystemRandomBytes(raw.data(), bytes)) return {};
    return Base64UrlEncode(raw);
}

// The PKCE challenge: the hash is taken over the verifier's text as it is later sent to the token
// endpoint, not over the random bytes behind it. The provider repeats the same computation to
// compare them.
std::string S256(const std::string& verifier) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// Returns 0 to 15, or -1 for a character that is no hex digit, which PercentDecode uses to leave
// malformed escapes alone.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one key or value of a query, where '+' means a space: "a%20b+c" becomes "a b c". An
// incomplete or invalid escape such as "%4" or "%zz" is copied as it stands instead of failing.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            // For "%41" this is 4 * 16 + 1 = 65, the letter A.
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Reads the query of a request target: "/?code=abc&state=x" gives code and state. No '?' gives an
// empty map.
std::map<std::string, std::string> QueryOf(const std::string& target) {
    std::map<std::string, std::string> out;
    const std::size_t q = target.find('?');
    if (q == std::string::npos) return out;
    std::size_t start = q + 1;
    // When the target ends in '&' or '?', start equals the size once; that pass finds an empty
    // pair, skips it and ends the loop.
    while (start <= target.size()) {
        std::size_t end = target.find('&', start);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        // Splitting comes before decoding, so an encoded '&' or '=' inside a value does not cut
        // it. A key without '=' maps to an empty value, and emplace keeps the first of duplicate
        // keys.
        if (!pair.empty()) out.emplace(PercentDecode(pair.substr(0, eq)), eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1)));
        start = end + 1;
    }
    return out;
}

// The IPv4 and localhost prefixes include the ':' or '/' after the host, so a longer host name
// that merely begins with localhost does not match.
bool IsLoopbackHttp(const std::string& url) {
    for (const char* prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/", "http://[::1]"})
        if (url.rfind(prefix, 0) == 0) return true;
    return false;
}

// The comparison is case-sensitive, and an empty URL fails it; Configured relies on that to reject
// unset endpoints.
bool AllowedEndpoint(const std::string& url) { return url.rfind("https://", 0) == 0 || IsLoopbackHttp(url); }

// The "nonce" claim of a JWT's payload; empty when there is none or the token is not a JWT.
std::string NonceOf(const std::string& jwt) {
    // A JWT is header.payload.signature. In "aa.bb.cc" the dots are at 2 and 5, so the payload is
    // the 2 characters from index 3.
    const std::size_t first = jwt.find('.');
    const std::size_t second = first == std::string::npos ? std::string::npos : jwt.find('.', first + 1);
    if (second == std::string::npos) return {};
    const std::optional<std::string> payload = Base64UrlDecode(std::string_view(jwt).substr(first + 1, second - first - 1));
    if (!payload) return {};
    // With exceptions turned off, malformed JSON yields a discarded value, which is not an object
    // and so ends in the empty result below.
    const nlohmann::json claims = nlohmann::json::parse(*payload, nullptr, false);
    if (!claims.is_object() || !claims.contains("nonce") || !claims["nonce"].is_string()) return {};
    return claims["nonce"].get<std::string>();
}

// Parameters are taken by value because the coroutine outlives the call that started it;
// references would dangle at the first co_await. Each exit calls finish once and then returns, so
// done gets exactly one result.
Task Flow(OAuthProvider provider, std::function<void(const OAuthResult&)> done) {
    OAuthResult result;
    // Stores the outcome, logs a non-empty error and calls done if there is one. The result lives
    // in the coroutine, so a callback that needs it later must copy it.
    auto finish = [&](OAuthResult::Outcome outcome, std::string error) {
        result.outcome = outcome;
        result.error = std::move(error);
        if (!result.error.empty()) Log::Error("browser sign-in: " + result.error);
        if (done) CallGameCode(nullptr, "a sign-in callback", [&] { done(result); });
    };
    if (!provider.Configured()) {
        finish(OAuthResult::Outcome::Failed, "the provider's client id or endpoints are not configured");
        co_return;
    }
    LoopbackRedirect redirect;
    std::string error;
    // The listener must be open before the URL is built: the system picks the port here, and the
    // redirect URI contains it.
    if (!redirect.Open(error)) {
        finish(OAuthResult::Outcome::Failed, error);
        co_return;
    }
    const std::string verifier = RandomText(48);  // 64 characters, within PKCE's 43..128
    const std::string state = RandomText(24);
    // A provider without a nonce gets a non-empty placeholder, so that an empty string in the next
    // check can only mean a failed generator. The placeholder is not sent.
    const std::string nonce = provider.nonce ? RandomText(24) : std::string("-");
    if (verifier.empty() || state.empty() || nonce.empty()) {
        finish(OAuthResult::Outcome::Failed, "the secure random generator failed");
        co_return;
    }
    // An endpoint that already has a query is continued with '&' instead of '?'. State, nonce and
    // challenge are URL-safe Base64 and need no escaping; extraParameters is appended untouched,
    // so it must already be encoded.
    const std::string url = provider.authorizationEndpoint +
                            (provider.authorizationEndpoint.find('?') == std::string::npos ? "?" : "&") +
                            "response_type=code&client_id=" + PercentEncode(provider.clientId) +
                            "&redirect_uri=" + PercentEncode(redirect.RedirectUri()) + "&scope=" +
                            PercentEncode(provider.scope) + "&state=" + state + "&code_challenge=" + S256(verifier) +
                            "&code_challenge_method=S256" + (provider.nonce ? "&nonce=" + nonce : std::string()) +
                            (provider.extraParameters.empty() ? std::string() : "&" + provider.extraParameters);
    if (!Device::OpenURL(url)) {
        finish(OAuthResult::Outcome::Failed, "the system browser could not be opened");
        co_return;
    }
    const double deadline = Time::unscaledTimeAsDouble() + provider.timeoutSeconds;
    std::optional<std::string> target;
    // The redirect is polled before the deadline is tested, so an answer that arrives on the last
    // pass still counts.
    co_await Until([&] {
        target = redirect.Poll(RETURN_PAGE);
        return target.has_value() || Time::unscaledTimeAsDouble() >= deadline;
    });
    // Closing frees the port but keeps its number, so RedirectUri still gives the same text for
    // the token request below.
    redirect.Close();
    if (!target) {
        finish(OAuthResult::Outcome::Cancelled, "no answer from the browser in time");
        co_return;
    }
    const auto query = QueryOf(*target);
    // A missing key reads as an empty string. Since state is never empty here, a redirect without
    // one fails the comparison below.
    const auto get = [&](const char* key) {
        auto it = query.find(key);
        return it == query.end() ? std::string() : it->second;
    };
    // A redirect that does not carry our state did not come from the consent we started.
    if (get("state") != state) {
        finish(OAuthResult::Outcome::Failed, "the redirect's state does not match");
        co_return;
    }
    // Looked at only after the state matched, so a stray request cannot pass off its own error as
    // the provider's. A player who declines the consent gives access_denied, reported as Cancelled
    // rather than Failed.
    if (!get("error").empty()) {
        finish(get("error") == "access_denied" ? OAuthResult::Outcome::Cancelled : OAuthResult::Outcome::Failed,
               "the provider answered " + get("error"));
        co_return;
    }
    const std::string code = get("code");
    if (code.empty()) {
        finish(OAuthResult::Outcome::Failed, "the redirect carries no code");
        co_return;
    }
    // The code is bound to the authorization request: the redirect URI must be identical to the
    // one sent there, and the verifier must hash to its challenge. No client secret is sent.
    HttpRequestOptions options;
    options.method = HttpMethod::Post;
    options.url = provider.tokenEndpoint;
    options.header = "Content-Type: application/x-www-form-urlencoded";
    options.body = "grant_type=authorization_code&code=" + PercentEncode(code) + "&redirect_uri=" +
                   PercentEncode(redirect.RedirectUri()) + "&client_id=" + PercentEncode(provider.clientId) +
                   "&code_verifier=" + verifier;
    options.timeoutSeconds = 30;
    HttpRequest request = HttpClient::Instance().Send(options);
    co_await HttpReply(request);
    // A reference into request, which must therefore stay alive until the last use of response.
    const HttpResponse& response = request.response();
    if (!response.received || response.status != 200) {
        finish(OAuthResult::Outcome::Failed, response.received ? "the token endpoint answered " + std::to_string(response.status)
                                                               : "the token endpoint cannot be reached: " + response.error);
        co_return;
    }
    const nlohmann::json answer = nlohmann::json::parse(response.bytes, nullptr, false);
    // The tests run from left to right: is_object guards contains, and contains guards the
    // indexing, which on a const JSON object requires the key to exist.
    if (!answer.is_object() || !answer.contains(provider.tokenField) || !answer[provider.tokenField].is_string() ||
        answer[provider.tokenField].get<std::string>().empty()) {
        finish(OAuthResult::Outcome::Failed, "the token endpoint's answer has no " + provider.tokenField);
        co_return;
    }
    result.token = answer[provider.tokenField].get<std::string>();
    if (answer.contains("refresh_token") && answer["refresh_token"].is_string())
        result.refreshToken = answer["refresh_token"].get<std::string>();
    // The ID token must be the answer to this request: its nonce is the one we sent.
    if (provider.nonce && NonceOf(result.token) != nonce) {
        // The token is cleared before finish, so the callback cannot receive one that belongs to
        // another request.
        result.token.clear();
        finish(OAuthResult::Outcome::Failed, "the ID token does not carry the nonce of the request");
        co_return;
    }
    finish(OAuthResult::Outcome::Token, "");
}

// The browserless counterpart of Flow: one POST with the stored grant. It needs no listener, state
// or verifier, because no redirect is involved. As there, the parameters are copies that live as
// long as the coroutine.
Task RefreshFlow(OAuthProvider provider, std::string refreshToken, std::function<void(const OAuthResult&)> done) {
    OAuthResult result;
    const auto finish = [&](OAuthResult::Outcome outcome, std::string error) {
        result.outcome = outcome;
        result.error = std::move(error);
        if (!result.error.empty()) Log::Info("silent sign-in: " + result.error);
        if (done) CallGameCode(nullptr, "a sign-in callback", [&] { done(result); });
    };
    if (!provider.Configured()) {
        finish(OAuthResult::Outcome::Failed, "the provider's client id or endpoints are not configured");
        co_return;
    }
    HttpRequestOptions options;
    options.method = HttpMethod::Post;
    options.url = provider.tokenEndpoint;
    options.header = "Content-Type: application/x-www-form-urlencoded";
    options.body = "grant_type=refresh_token&refresh_token=" + PercentEncode(refreshToken) +
                   "&client_id=" + PercentEncode(provider.clientId);
    options.timeoutSeconds = 30;
    HttpRequest request = HttpClient::Instance().Send(options);
    co_await HttpReply(request);
    const HttpResponse& response = request.response();
    // Parsed before the status is checked, because the body of a 400 answer says why the grant was
    // refused. An empty or malformed body gives a discarded value, which the is_object tests
    // reject.
    const nlohmann::json answer = nlohmann::json::parse(response.bytes, nullptr, false);
    // Must come before the general status check, which would report this 400 as an ordinary
    // failure. Only invalid_grant sets revoked, and that makes SignInSilently erase the stored
    // grant; an outage or a server error leaves it in place.
    if (response.received && response.status == 400 && answer.is_object() && answer.value("error", "") == "invalid_grant") {
        result.revoked = true;
        finish(OAuthResult::Outcome::Failed, "the stored grant was revoked");
        co_return;
    }
    if (!response.received || response.status != 200) {
        finish(OAuthResult::Outcome::Failed, response.received ? "the token endpoint answered " + std::to_string(response.status)
                                                               : "the token endpoint cannot be reached: " + response.error);
        co_return;
    }
    if (!answer.is_object() || !answer.contains(provider.tokenField) || !answer[provider.tokenField].is_string() ||
        answer[provider.tokenField].get<std::string>().empty()) {
        finish(OAuthResult::Outcome::Failed, "the token endpoint's answer has no " + provider.tokenField);
        co_return;
    }
    result.token = answer[provider.tokenField].get<std::string>();
    finish(OAuthResult::Outcome::Token, "");
}

// Maps the three outcomes to the task's states. Canceled also covers a browser sign-in that ran
// out of time, and IdToken is empty unless the outcome is Token.
GoogleSignInTask TaskOf(const OAuthResult& r) {
    GoogleSignInTask task;
    task.status = r.outcome == OAuthResult::Outcome::Token       ? GoogleSignInTask::Status::RanToCompletion
                  : r.outcome == OAuthResult::Outcome::Cancelled ? GoogleSignInTask::Status::Canceled
                                                                 : GoogleSignInTask::Status::Faulted;
    task.Result.IdToken = r.token;
    task.Error = r.error;
    return task;
}

} // namespace

// RefreshFlow makes this check too, so a refresh needs a valid authorization endpoint although it
// never contacts it.
bool OAuthProvider::Configured() const {
    return !clientId.empty() && !tokenField.empty() && AllowedEndpoint(authorizationEndpoint) && AllowedEndpoint(tokenEndpoint);
}


// Needs a current App. The flow takes its own copy of provider, so the caller's object may change
// or go away while the browser is open.
void RunBrowserSignIn(const OAuthProvider& provider, std::function<void(const OAuthResult&)> done) {
    App::current()->StartTask(Flow(provider, std::move(done)));
}

void RunTokenRefresh(const OAuthProvider& provider, const std::string& refreshToken,
                     std::function<void(const OAuthResult&)> done) {
    App::current()->StartTask(RefreshFlow(provider, refreshToken, std::move(done)));
}

void BrowserGoogleSignIn::SignIn(std::function<void(const GoogleSignInTask&)> done) {
    // The callback captures a copy of the store instead of this, so it does not depend on the
    // service still existing when the browser answers.
    RefreshGrantStore grants = grants_;
    RunBrowserSignIn(provider_, [done, grants](const OAuthResult& r) {
        // The outcome is tested as well, because a result that failed the nonce check can still
        // carry a refresh token, which must not be kept.
        if (r.outcome == OAuthResult::Outcome::Token && !r.refreshToken.empty() && grants.save) grants.save(r.refreshToken);
        const GoogleSignInTask task = TaskOf(r);
        if (done) CallGameCode(nullptr, "a sign-in callback", [&] { done(task); });
    });
}

// Without a stored grant, done runs before this method returns; otherwise it runs when the token
// request ends. Callers must cope with both.
void BrowserGoogleSignIn::SignInSilently(std::function<void(const GoogleSignInTask&)> done) {
    const std::string grant = grants_.load ? grants_.load() : std::string();
    if (grant.empty()) {
        GoogleSignInTask task;
        task.Error = "no stored Google grant; the silent sign-in opens no browser";
        if (done) CallGameCode(nullptr, "a sign-in callback", [&] { done(task); });
        return;
    }
    RefreshGrantStore grants = grants_;
    RunTokenRefresh(provider_, grant, [done, grants](const OAuthResult& r) {
        if (r.revoked && grants.erase) grants.erase();
        const GoogleSignInTask task = TaskOf(r);
        if (done) CallGameCode(nullptr, "a sign-in callback", [&] { done(task); });
    });
}

// Forgets the local grant, so the next silent sign-in finds none. The provider is not contacted.
void BrowserGoogleSignIn::SignOut() {
    if (grants_.erase) grants_.erase();
}

void BrowserFacebook::Init(std::function<void()> initComplete, std::function<void(bool)> hideGame) {
    // The callback and the flag are set before initComplete runs, so that it can already log in or
    // see IsInitialized return true.
    hideGame_ = std::move(hideGame);
    initialized_ = true;
    if (initComplete) initComplete();
}

void BrowserFacebook::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                               std::function<void(const FacebookLoginResult&)> done) {
    // A copy, so the permissions of this login do not change the scope of later ones.
    OAuthProvider provider = provider_;
    // The permissions asked for, after "openid": the ID token is what the server takes.
    std::string scope = "openid";
    // The permissions "email" and "openid" give "openid email", without a second openid. An empty
    // list keeps the provider's configured scope.
    for (const std::string& p : permissions)
        if (p != "openid") scope += " " + p;
    if (!permissions.empty()) provider.scope = scope;
    // The object must be owned by a shared_ptr, or this pointer is empty and the answer is
    // ignored. If the service is destroyed while the browser is open, neither done nor hideGame_
    // is called.
    std::weak_ptr<BrowserFacebook> weak = weak_from_this();
    // Called with false before the flow starts and with true once it has ended, whatever the
    // outcome, so the two calls pair up.
    if (hideGame_) CallGameCode(nullptr, "a sign-in callback", [&] { hideGame_(false); });
    RunBrowserSignIn(provider, [weak, done](const OAuthResult& r) {
        // Holding the shared pointer keeps the service alive while the callbacks below run, even
        // if one of them releases the last other reference.
        auto self = weak.lock();
        if (!self) return;
        FacebookLoginResult result;
        result.Cancelled = r.outcome == OAuthResult::Outcome::Cancelled;
        // A cancelled or failed login leaves the token of an earlier one in place, and a cancelled
        // one sets no Error.
        if (r.outcome == OAuthResult::Outcome::Token) self->accessToken_ = r.token;
        else if (r.outcome == OAuthResult::Outcome::Failed) result.Error = r.error;
        if (self->hideGame_) CallGameCode(nullptr, "a sign-in callback", [&] { self->hideGame_(true); });
        if (done) CallGameCode(nullptr, "a sign-in callback", [&] { done(result); });
    });
}

// Answers from memory, and done runs before this returns. LogOut empties the token, after which
// the query fails as if no login had happened.
void BrowserFacebook::RetrieveLoginStatus(std::function<void(const FacebookLoginStatusResult&)> done) {
    FacebookLoginStatusResult result;
    if (accessToken_.empty()) {
        result.Failed = true;
        result.Error = "no Facebook login in this run";
    } else {
        result.AccessToken = accessToken_;
    }
    if (done) CallGameCode(nullptr, "a sign-in callback", [&] { done(result); });
}

} // namespace skewer
