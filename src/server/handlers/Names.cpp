#include "protocol/FailureCodes.hpp"
#include "protocol/GameRules.hpp"
#include "protocol/StringUtils.hpp"
#include "server/handlers/Handlers.hpp"
#include "server/storage/AccountStore.hpp"
#include "server/storage/Text.hpp"

namespace skewer::backend {

// The body is the bare name.
ServiceReply SetUsername(HandlerContext& h, const ServiceCall& call) {
    const std::string& username = call.body;
    try {
        return h.db.Transaction([&](SqlConnection& c) {
            const Account a = h.SessionAccount(c, call);
            if (!StringUtils::IsValidUsername(username)) throw Refusal{failure::INVALID_USERNAME};
            if (a.username && !a.username->empty()) throw Refusal{failure::USERNAME_ALREADY_SET};
            if (AccountStore::UsernameTaken(c, username)) throw Refusal{failure::USERNAME_TAKEN};
            AccountStore::SetUsername(c, a.id, username);
            return ServiceReply{h.UserReply(c, a.id, GameRules::GAME_ID)};
        });
    } catch (const SqlError& e) {
        if (e.kind() == SqlError::Kind::UniqueViolation) throw Refusal{failure::USERNAME_TAKEN};
        throw;
    }
}

// The body is the referrer's username.
ServiceReply SetReferral(HandlerContext& h, const ServiceCall& call) {
    const std::string& referral = call.body;
    return h.db.Transaction([&](SqlConnection& c) {
        const Account a = h.SessionAccount(c, call);
        if (!StringUtils::IsValidUsername(referral)) throw Refusal{failure::INVALID_REFERRAL};
        if (a.username && Lower(*a.username) == Lower(referral)) throw Refusal{failure::SELF_REFERRAL_ERROR};
        if (a.invitedBy && !a.invitedBy->empty()) throw Refusal{failure::REFERRAL_ALREADY_SET};
        const std::optional<Account> referrer = AccountStore::ByUsername(c, referral, true);
        if (!referrer) throw Refusal{failure::INVALID_REFERRAL_REQUESTED};
        if (referrer->id == a.id) throw Refusal{failure::SELF_REFERRAL_ERROR};
        AccountStore::SetReferrer(c, a.id, *referrer);
        return ServiceReply{h.UserReply(c, a.id, GameRules::GAME_ID)};
    });
}

} // namespace skewer::backend
