#include <cctype>

#include "crypto/Crypto.hpp"
#include "protocol/GameRules.hpp"
#include "protocol/Routes.hpp"
#include "protocol/StringUtils.hpp"
#include "server/handlers/Handlers.hpp"
#include "server/storage/AccountStore.hpp"
#include "server/storage/PasswordLimits.hpp"

namespace skewer::backend {

namespace {

std::string Html(const std::string& title, const std::string& content) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
           "<title>" + title + "</title></head><body><h1>" + title + "</h1>" + content + "</body></html>";
}

// Tokens are URL-safe Base64; anything else cannot be one and is never echoed into the page.
bool LooksLikeToken(const std::string& token) {
    if (token.empty() || token.size() > 128) return false;
    for (char ch : token)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_')) return false;
    return true;
}

std::string ResetForm(const std::string& token) {
    const std::string minLength = std::to_string(GameRules::PASSWORD_MIN_LENGTH);
    return "<form method=\"post\" action=\"" + std::string(routes::RESET_PAGE.substr(1)) +
           "\"><input type=\"hidden\" name=\"token\" value=\"" + token + "\"><p><label>New password (at least " + minLength +
           " characters)<br><input type=\"password\" name=\"password\" minlength=\"" + minLength +
           "\" required></label></p><p><label>Repeat it<br><input type=\"password\" name=\"repeat\" minlength=\"" + minLength +
           "\" required></label></p><p><button type=\"submit\">Set password</button></p></form>";
}

const char* const NOT_VALID = "<p>This link is not valid.</p>";

} // namespace

std::string ResetPage(HandlerContext&, const std::string& token) {
    if (!LooksLikeToken(token)) return Html("Password reset", NOT_VALID);
    return Html("Choose a new password", ResetForm(token));
}

std::string ResetSubmit(HandlerContext& h, const std::string& token, const std::string& password, const std::string& repeat) {
    if (!LooksLikeToken(token)) return Html("Password reset", NOT_VALID);
    if (!Crypto::IsValidUtf8(password) || !StringUtils::isValidPassword(password))
        return Html("Choose a new password", "<p>The password must have at least " + std::to_string(GameRules::PASSWORD_MIN_LENGTH) +
                                                 " characters.</p>" + ResetForm(token));
    if (password != repeat) return Html("Choose a new password", "<p>The two passwords differ.</p>" + ResetForm(token));
    const std::string hash = Passwords::Hash(password, h.options.passwordCost);
    const bool done = h.db.Transaction([&](SqlConnection& c) {
        const std::optional<std::int64_t> accountId = AccountStore::UseResetToken(c, Secrets::Sha256Hex(token), h.Now());
        if (!accountId) return false;
        AccountStore::SetPassword(c, *accountId, hash);
        // A new password ends every count of wrong passwords: whoever guessed has nothing left.
        PasswordLimits::Forget(c, *accountId);
        return true;
    });
    if (!done) return Html("Password reset", "<p>This link has expired or was already used. Ask the game for a new one.</p>");
    return Html("Password changed", "<p>Your new password is set. Sign in with it in the game.</p>");
}

} // namespace skewer::backend
