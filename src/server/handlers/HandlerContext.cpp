#include "server/handlers/HandlerContext.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "protocol/FailureCodes.hpp"
#include "protocol/GameRules.hpp"
#include "server/storage/GameStore.hpp"
#include "server/storage/ServerStore.hpp"

namespace skewer::backend {

namespace {
constexpr std::int64_t RECHARGE_MS = GameRules::ENERGY_RECHARGE_HOURS * HOUR_MS;
constexpr int MAILS_PER_DAY = 10;
} // namespace

std::string ServiceCall::Param(const std::string& name) const {
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

int ClampInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

DateTime FromMs(std::int64_t ms) {
    return DateTime(DateTime::UNIX_EPOCH_TICKS + ms * TimeSpan::TICKS_PER_MILLISECOND, DateTimeKind::Utc);
}

std::int64_t ToMs(const DateTime& t) { return (t.Ticks() - DateTime::UNIX_EPOCH_TICKS) / TimeSpan::TICKS_PER_MILLISECOND; }

std::string FormatDate(std::int64_t ms) {
    const DateTime t = FromMs(ms);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d UTC", t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute());
    return text;
}

bool ParseInt(const std::string& text, std::int64_t& out) {
    if (text.empty() || text.size() > 18) return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    out = std::stoll(text);
    return true;
}

User ToUser(const Account& a, const std::string& loginProvider) {
    User u;
    u.Email = a.email;
    u.Username = a.username.value_or("");
    u.GoogleProviderId = a.googleId;
    u.AppleProviderId = a.appleId;
    u.FacebookProviderId = a.facebookId;
    u.GamePoints = ClampInt(a.points);
    u.NumberOfRefferals = ClampInt(a.referrals);
    u.AdsWatched = ClampInt(a.adsWatched);
    u.Banned = a.banned;
    u.InvitedBy = a.invitedBy.value_or("");
    u.EmailConfirmed = a.emailConfirmed;
    u.FirstName = a.firstName;
    u.LastName = a.lastName;
    u.LastAdWatchedTimestamp = a.lastAdMs;
    u.ReferralCode = a.username;
    u.PingTimestamp = a.pingMs;
    u.provider = a.provider;
    if (!loginProvider.empty()) u.currentLoginProvider = loginProvider;
    return u;
}

std::string AuthSucceeded() {
    AuthenticationResponse r;
    r.Succeeded = true;
    r.NotificationToken = "";
    return ToJson(r);
}

HandlerContext::HandlerContext(Database& database, ServiceOptions o, std::string sessionSecret)
    : db(database), options(std::move(o)),
      sessions(std::move(sessionSecret), options.sessionSeconds, options.secureCookies, options.nowMs),
      passwordLimits(db, options.nowMs) {}

Account HandlerContext::SessionAccount(SqlConnection& c, const ServiceCall& call, bool lock) const {
    return SessionAccount(c, sessions.Read(call.cookieHeader), lock);
}

Account HandlerContext::SessionAccount(SqlConnection& c, const std::optional<Session>& s, bool lock) const {
    if (!s) throw Refusal{failure::USER_NOT_SIGNED_IN};
    return SessionAccount(AccountStore::ById(c, s->accountId, lock), s);
}

Account HandlerContext::SessionAccount(const std::optional<Account>& a, const std::optional<Session>& s) const {
    if (!s || !a || a->id != s->accountId || a->generation != s->generation) throw Refusal{failure::USER_NOT_SIGNED_IN};
    return *a;
}

GameSettingsDTO HandlerContext::Settings(SqlConnection& c, const std::string& gameId) const {
    return Settings(gameId, GameStore::Settings(c, gameId));
}

GameSettingsDTO HandlerContext::Settings(const std::string& gameId, std::optional<GameStore::StoredSettings> stored) const {
    if (!stored) throw Refusal{failure::UNKNOWN_GAME};
    // Every award reads the settings; they are parsed again only when their text changed.
    {
        std::lock_guard lock(settingsMutex_);
        const auto it = parsedSettings_.find(gameId);
        if (it != parsedSettings_.end() && it->second.first == stored->body) return it->second.second;
    }
    std::optional<GameSettingsDTO> s = ParseJson<GameSettingsDTO>(stored->body);
    if (!s) throw std::runtime_error("the stored settings of a game do not read");
    std::lock_guard lock(settingsMutex_);
    parsedSettings_.insert_or_assign(gameId, std::make_pair(std::move(stored->body), *s));
    return *s;
}

std::optional<GameSettingsDTO> HandlerContext::SettingsIfNewer(SqlConnection& c, const std::string& gameId,
                                                               const std::string& versionText) const {
    std::int64_t clientVersion = -1;
    if (!ParseInt(versionText, clientVersion)) clientVersion = -1;
    const std::optional<GameStore::StoredSettings> stored = GameStore::Settings(c, gameId);
    if (!stored || stored->version <= clientVersion) return std::nullopt;
    return ParseJson<GameSettingsDTO>(stored->body);
}

GameUserData HandlerContext::LoadGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId) const {
    return LoadGameData(c, accountId, gameId, GameStore::LockGameData(c, accountId, gameId));
}

GameUserData HandlerContext::LoadGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId,
                                          std::optional<GameStore::GameData> d) const {
    const std::int64_t now = Now();
    if (!d) {
        d = GameStore::GameData{GameRules::MAX_ENERGY, now + RECHARGE_MS, 0};
        GameStore::AddGameData(c, accountId, gameId, *d);
    } else if (now >= d->rechargeMs) {
        d->energy = GameRules::MAX_ENERGY;
        d->rechargeMs = now + RECHARGE_MS;
        GameStore::SaveGameData(c, accountId, gameId, *d);
    }
    GameUserData g;
    g.EnergyCount = ClampInt(d->energy);
    g.PointsHeight = ClampInt(d->pointsHeight);
    g.RechargeTimestamp = FromMs(d->rechargeMs);
    return g;
}

std::string HandlerContext::AuthReply(SqlConnection& c, const Account& a, const std::string& loginProvider,
                                      const std::string& gameId, const std::string& settingsVersion,
                                      const std::optional<std::string>& notificationToken) const {
    AuthenticationResponse r;
    r.Succeeded = true;
    r.User = ToUser(a, loginProvider);
    r.GameUserData = LoadGameData(c, a.id, gameId.empty() ? GameRules::GAME_ID : gameId);
    r.NotificationToken = notificationToken.value_or("");
    if (!gameId.empty()) r.gameSettings = SettingsIfNewer(c, gameId, settingsVersion);
    return ToJson(r);
}

std::string UserReplyOf(const Account& a, const GameUserData& g) {
    UserResponse r;
    r.Succeeded = true;
    r.User = ToUser(a, "");
    r.GameUserData = g;
    return ToJson(r);
}

std::string HandlerContext::UserReply(SqlConnection& c, std::int64_t accountId, const std::string& gameId) const {
    const Account a = *AccountStore::ById(c, accountId, false);
    return UserReplyOf(a, LoadGameData(c, a.id, gameId));
}

bool HandlerContext::Hit(const std::string& bucket, int limit, std::int64_t windowMs) {
    return db.Transaction([&](SqlConnection& c) {
        const std::int64_t now = Now();
        const std::optional<ServerStore::LimitWindow> w = ServerStore::Window(c, bucket, true);
        if (!w || now - w->startMs >= windowMs) {
            ServerStore::StartWindow(c, bucket, now);
            return true;
        }
        if (w->hits >= limit) return false;
        ServerStore::CountHit(c, bucket);
        return true;
    });
}

bool HandlerContext::Exhausted(const std::string& bucket, int limit, std::int64_t windowMs) {
    return db.WithConnection([&](SqlConnection& c) {
        const std::optional<ServerStore::LimitWindow> w = ServerStore::Window(c, bucket, false);
        return w && Now() - w->startMs < windowMs && w->hits >= limit;
    });
}


void HandlerContext::CheckAddressLimit(const ServiceCall& call) {
    if (!Hit("signin-address:" + call.remoteAddress, options.signInsPerAddressPerMinute, MINUTE_MS))
        throw Refusal{failure::TOO_MANY_ATTEMPTS};
}

bool HandlerContext::MailAllowed(const std::string& kind, std::int64_t accountId) {
    const std::string id = std::to_string(accountId);
    if (Exhausted("mail-" + kind + "-minute:" + id, 1, MINUTE_MS)) return false;
    if (!Hit("mail-" + kind + "-day:" + id, MAILS_PER_DAY, DAY_MS)) return false;
    return Hit("mail-" + kind + "-minute:" + id, 1, MINUTE_MS);
}

} // namespace skewer::backend
