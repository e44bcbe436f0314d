#pragma once
#include "server/handlers/HandlerContext.hpp"

namespace skewer::backend {

// Every handler of the API, by family; Api.cpp binds each to its route. A handler answers with
// its reply record or throws Refusal.

// Accounts.cpp: e-mail and provider sign-in and sign-up, linking, the reset and verification
// mails, the verification itself, sign-out.
ServiceReply CreateAccountWithEmail(HandlerContext& h, const ServiceCall& call);
ServiceReply LoginEmail(HandlerContext& h, const ServiceCall& call);
ServiceReply LoginProvider(HandlerContext& h, const ServiceCall& call);
ServiceReply LinkProvider(HandlerContext& h, const ServiceCall& call);
ServiceReply RequestPasswordReset(HandlerContext& h, const ServiceCall& call);
ServiceReply RequestEmailVerification(HandlerContext& h, const ServiceCall& call);
ServiceReply VerifyAccount(HandlerContext& h, const ServiceCall& call);
ServiceReply SignOut(HandlerContext& h, const ServiceCall& call);

// Points.cpp: awards and offline syncs.
ServiceReply RegisterPoints(HandlerContext& h, const ServiceCall& call);
ServiceReply SyncOfflinePoints(HandlerContext& h, const ServiceCall& call);

// Names.cpp: the username and the referrer.
ServiceReply SetUsername(HandlerContext& h, const ServiceCall& call);
ServiceReply SetReferral(HandlerContext& h, const ServiceCall& call);

// Withdrawals.cpp: quotes, the request, the pending one and the history.
ServiceReply WithdrawPriceQuotes(HandlerContext& h, const ServiceCall& call);
ServiceReply RequestWithdraw(HandlerContext& h, const ServiceCall& call);
ServiceReply UserPendingWithdraw(HandlerContext& h, const ServiceCall& call);
ServiceReply WithdrawHistory(HandlerContext& h, const ServiceCall& call);
ServiceReply WithdrawHistoryCount(HandlerContext& h, const ServiceCall& call);
// The withdrawal settings an operator may change, with their values for a new deployment.
void SeedWithdrawSettings(SqlConnection& c);

// Catalogue.cpp: the studio's games.
ServiceReply AllGames(HandlerContext& h, const ServiceCall& call);

// Status.cpp: the settings of a game start.
ServiceReply ServerStatus(HandlerContext& h, const ServiceCall& call);

// ResetPage.cpp: the password reset page (HTML, outside the API).
std::string ResetPage(HandlerContext& h, const std::string& token);
std::string ResetSubmit(HandlerContext& h, const std::string& token, const std::string& password, const std::string& repeat);

} // namespace skewer::backend
