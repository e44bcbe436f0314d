/*
 * Drives the game server from both sides and checks the answers a device depends on: success
 * flags, error codes, balances and settings. Player() gives a device client whose calls are parsed
 * into the protocol records, while server.Admin runs operator commands and hands back their output
 * as JSON rows. Within a test the steps share one server state, so a balance, username, link or
 * settings version left by one step is what the next one expects, and reordering them changes the
 * results. ASSERT is used mostly where later lines would dereference or index a missing value,
 * EXPECT where the test can carry on.
 */
#include <httplib.h>

#include "ServerTestBase.hpp"
#include "protocol/CatalogueRecords.hpp"
#include "protocol/WithdrawRecords.hpp"

namespace skewer::testing {
namespace {

using ContractTest = ServerTest;

// The settings version starts at 1 and goes up by one for each accepted change. A device that
// reports the current version gets no settings, and one that reports an older version gets the
// full set.
TEST_F(ContractTest, StatusSendsSettingsOnlyToOlderDevicesAndAdminChangesBumpTheVersion) {
    auto device = Player();
    // A reported version of -1 is below the server's 1, so this device counts as out of date and
    // receives the settings.
    AuthenticationResponse fresh = device->GetAs<AuthenticationResponse>("/api/ServerStatus/status?gameId=skewerdash&gameSettingsVersion=-1");
    ASSERT_TRUE(fresh.Succeeded);
    ASSERT_TRUE(fresh.gameSettings);
    EXPECT_EQ(fresh.gameSettings->Version, 1);
    EXPECT_EQ(fresh.gameSettings->RequiredAndroidVersion, -1);
    EXPECT_FALSE(device->GetAs<AuthenticationResponse>("/api/ServerStatus/status?gameId=skewerdash&gameSettingsVersion=1").gameSettings);
    EXPECT_EQ(device->GetAs<AuthenticationResponse>("/api/ServerStatus/status?gameId=nosuchgame&gameSettingsVersion=1").ErrorMessage,
              "UNKNOWN_GAME");

    const std::vector<Json> set = server.Admin({"settings", "set", "MaxPointsPerUpdate", "100"});
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0]["version"], 2);
    server.Admin({"settings", "set", "isDisabled", "true"});
    // A refused value or an unknown key must leave the version alone. Two accepted sets take it
    // from 1 to 3, and the check for 3 below would fail if either refused command had counted.
    EXPECT_EQ(server.Admin({"settings", "set", "MaxPointsPerUpdate", "lots"})[0].value("error", ""),
              "MaxPointsPerUpdate must be a whole number at least 1, not \"lots\"");
    EXPECT_TRUE(server.Admin({"settings", "set", "NoSuchKey", "1"})[0].contains("error"));
    const AuthenticationResponse updated =
        device->GetAs<AuthenticationResponse>("/api/ServerStatus/status?gameId=skewerdash&gameSettingsVersion=1");
    ASSERT_TRUE(updated.gameSettings);
    EXPECT_EQ(updated.gameSettings->Version, 3);
    EXPECT_EQ(updated.gameSettings->MaxPointsPerUpdate, 100);
    EXPECT_TRUE(updated.gameSettings->isDisabled);

    // Signing up still works while the game is disabled; only the award is refused.
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    EXPECT_EQ(Register(*ann, Award("ann@example.com", 500)).ErrorMessage, "GAME_DISABLED") << "maintenance pays no points";
    server.Admin({"settings", "set", "isDisabled", "false"});
    // The award of 500 is cut to the MaxPointsPerUpdate of 100 set above. A total of exactly 100
    // also shows that the award refused during maintenance left nothing behind.
    EXPECT_EQ(Register(*ann, Award("ann@example.com", 500)).User->GamePoints, 100);
}

TEST_F(ContractTest, PrunedSubmissionsAreForgottenOnlyWhenOld) {
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    const PointsSyncDTO award = Award("ann@example.com", 5);
    ASSERT_TRUE(Register(*ann, award).Succeeded);
    // The submission has only just been made, so a 14-day limit finds nothing to remove. Moving
    // the server's clock on by 15 days, without waiting, puts the same submission past the limit.
    EXPECT_EQ(server.Admin({"submissions", "prune", "--days", "14"})[0]["pruned"], 0);
    server.AdvanceClock(15LL * 24 * 3600);
    EXPECT_EQ(server.Admin({"submissions", "prune", "--days", "14"})[0]["pruned"], 1);
    // A negative age is answered with an error row, not treated as a cutoff in the future.
    EXPECT_TRUE(server.Admin({"submissions", "prune", "--days", "-1"})[0].contains("error"));
}

TEST_F(ContractTest, CatalogueListsTheGames) {
    auto device = Player();
    // Read as plain JSON first, so the exact field names and their case are checked on the wire,
    // which parsing into MoreGamesResponse alone would not show.
    const std::optional<std::string> text = device->Get("/api/serverstatus/allgames");
    ASSERT_TRUE(text);
    const std::optional<Json> reply = ParseJsonValue(*text);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["Succeeded"], true);
    ASSERT_EQ((*reply)["GamesData"].size(), 1u);
    EXPECT_EQ((*reply)["GamesData"][0]["GameId"], "skewerdash");
    EXPECT_EQ((*reply)["GamesData"][0]["isFeatured"], false);

    EXPECT_EQ(server.Admin({"games", "set", "knifehit2", "--store", "com.example.knifehit2", "--name", "Knife Hit 2", "--featured",
                            "--position", "1"})[0]["featured"],
              true);
    // The refused id must add nothing: the list below holds two games, the initial one and
    // knifehit2. With position 1 the new game comes second, at index 1.
    EXPECT_TRUE(server.Admin({"games", "set", "bad/id", "--store", "com.example.x", "--name", "X"})[0].contains("error"));
    const MoreGamesResponse games = device->GetAs<MoreGamesResponse>("/api/serverstatus/allgames");
    ASSERT_TRUE(games.GamesData);
    ASSERT_EQ(games.GamesData->size(), 2u);
    EXPECT_EQ((*games.GamesData)[1].GameName, "Knife Hit 2");
    EXPECT_TRUE((*games.GamesData)[1].isFeatured);
}

TEST_F(ContractTest, UsernamesAndReferrals) {
    auto ann = Player();
    auto bob = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    ASSERT_TRUE(SignUp(*bob, "bob@example.com").Succeeded);
    // The rows run in order and build on each other: a name must be set before it can be taken,
    // set again or used as a referral. The client pointers are borrowed from ann and bob, which
    // outlive the table.
    struct Case {
        ApiClient* who;
        const char* path;
        const char* body;
        const char* code;  // nullptr: accepted
    } cases[] = {
        {ann.get(), "/api/user/setUsername", "abc12", "INVALID_USERNAME"},
        {ann.get(), "/api/user/setUsername", "abcdefghijklm", "INVALID_USERNAME"},
        {ann.get(), "/api/user/setUsername", "\"john.doe\"", "INVALID_USERNAME"},
        {ann.get(), "/api/user/setUsername", "JohnDoe_1", nullptr},
        {ann.get(), "/api/user/setUsername", "another1", "USERNAME_ALREADY_SET"},
        {bob.get(), "/api/user/setUsername", "johndoe_1", "USERNAME_TAKEN"},
        {bob.get(), "/api/user/setUsername", "bob.b-1", nullptr},
        {ann.get(), "/api/user/setReferral", "johnDOE_1", "SELF_REFERRAL_ERROR"},
        {ann.get(), "/api/user/setReferral", "x", "INVALID_REFERRAL"},
        {ann.get(), "/api/user/setReferral", "nobody12", "INVALID_REFERRAL_REQUESTED"},
        {ann.get(), "/api/user/setReferral", "BOB.B-1", nullptr},
        {ann.get(), "/api/user/setReferral", "bob.b-1", "REFERRAL_ALREADY_SET"},
    };
    // The refused names have 5 and 13 characters, or carry quotation marks, since the body is
    // taken as plain text and not as a JSON string. Names are compared without regard to case, so
    // johndoe_1 collides with JohnDoe_1, and johnDOE_1 is ann referring herself. A malformed
    // referral ("x") and a well-formed one that nobody holds (nobody12) get different codes.
    for (const Case& c : cases) {
        const UserResponse r = c.who->PostAs<UserResponse>(c.path, c.body);
        if (c.code) {
            EXPECT_FALSE(r.Succeeded) << c.body;
            EXPECT_EQ(r.ErrorMessage, c.code) << c.body;
        } else {
            EXPECT_TRUE(r.Succeeded) << c.body << ": " << r.ErrorMessage.value_or("");
        }
    }
    const std::vector<Json> users = server.Admin({"users", "list"});
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]["username"], "JohnDoe_1");
    // The referral was sent as BOB.B-1, yet the account shows the name as its owner spelled it.
    EXPECT_EQ(users[0]["invitedBy"], "bob.b-1");
    // One accepted referral counts once; the repeated one, refused as already set, adds nothing.
    EXPECT_EQ(users[1]["referrals"], 1);
    // Finding a user by address ignores case as well.
    const std::vector<Json> ann1 = server.Admin({"user", "show", "ANN@example.com"});
    ASSERT_EQ(ann1.size(), 1u);
    EXPECT_EQ(ann1[0]["games"][0]["energy"], 20);
    EXPECT_TRUE(server.Admin({"user", "show", "nobody@example.com"})[0].contains("error"));
    auto guest = Player();
    EXPECT_EQ(guest->PostAs<UserResponse>("/api/user/setUsername", "guest123").ErrorMessage, "USER_NOT_SIGNED_IN");
}

TEST_F(ContractTest, BadBodiesGetEnvelopedFailuresAndChangeNothing) {
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    // A well-formed envelope holding a real award of 5 points, encrypted with a different pass
    // phrase. Only the decryption can tell it from a good request.
    const std::string wrongKey = "{\"data\":\"" + StringCipher::Encrypt(ToJson(Award("ann@example.com", 5)), "another pass phrase") + "\"}";
    const std::string bodies[] = {"not json", "{\"Points\":5}", "{\"data\":42}", "{\"data\":\"bm90IGNpcGhlcg==\"}", wrongKey};
    for (const std::string& body : bodies) {
        const std::optional<std::string> reply = ann->PostRaw("/api/user/RegisterPoints", body);
        ASSERT_TRUE(reply) << "the failure is enveloped too: " << body;
        EXPECT_EQ(ParseJson<UserResponse>(*reply)->ErrorMessage, "INVALID_REQUEST") << body;
    }
    // 70 * 1024 is 71680 characters, over the size limit. The reply has its own status and code,
    // but still comes in the envelope the client can parse.
    const std::optional<std::string> big = ann->Post("/api/user/RegisterPoints", std::string(70 * 1024, 'x'));
    ASSERT_TRUE(big);
    EXPECT_EQ(ann->lastStatus(), 413);
    EXPECT_EQ(ParseJson<UserResponse>(*big)->ErrorMessage, "REQUEST_TOO_LARGE");
    const std::optional<std::string> missing = ann->Get("/api/user/nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(ParseJson<UserResponse>(*missing)->ErrorMessage, "NOT_FOUND");
    // A total of 1 proves that none of the refused bodies was credited; had the award of 5 under
    // the wrong key slipped through, it would be 6.
    EXPECT_EQ(Register(*ann, Award("ann@example.com", 1)).User->GamePoints, 1);
}

TEST_F(ContractTest, WithdrawalsFromQuoteToHistory) {
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    RequestWithdrawData paypal;
    paypal.Currency = "USD";
    paypal.WithdrawType = "PayPal";
    paypal.WalletAddressOrEmail = "ann.pays@example.com";
    // Verification is checked before funds: the account is also empty here, yet the answer is
    // about the address. Once verified, the same request fails for lack of points.
    EXPECT_EQ(ann->PostRecord<RequestWithdrawResponse>("/api/withdraw/requestWithdraw", paypal).ErrorMessage,
              "WITHDRAW.ACCOUNT.NOTVERIFIED");
    ASSERT_TRUE(Verify(*ann, "ann@example.com").Succeeded);
    EXPECT_EQ(ann->PostRecord<RequestWithdrawResponse>("/api/withdraw/requestWithdraw", paypal).ErrorMessage, "WITHDRAW.ERROR.NOFUNDS");
    // Two routes fill one balance: 12000 guest points synced from offline play plus 13000
    // registered make the 25000 that the quotes and the withdrawal below rely on.
    PointsSyncDTO guest = Award("ann@example.com", 12000);
    guest.IsSyncingGuestPoints = true;
    ASSERT_TRUE(SyncOffline(*ann, guest).Succeeded);
    ASSERT_TRUE(Register(*ann, Award("ann@example.com", 13000)).Succeeded);

    const WithdrawPriceResponse quotes = ann->GetAs<WithdrawPriceResponse>("/api/withdraw/getWithdrawPriceQuotes");
    ASSERT_TRUE(quotes.Succeeded);
    EXPECT_EQ(quotes.CreditsToUSDPaypal, *Decimal::Parse("0.02")) << "25000 points at 1000000 a dollar, cut to cents";
    // 25000 / 1000000 is 0.025 dollars. USDT keeps the third decimal that PayPal drops, and ETH is
    // given to eight places.
    EXPECT_EQ(quotes.CreditsToUSDT, *Decimal::Parse("0.025"));
    EXPECT_EQ(quotes.CreditsToETH, *Decimal::Parse("0.00000833"));
    EXPECT_TRUE(quotes.isPaypalAvailable && quotes.isBlockchainAvailable && quotes.isCoinbaseAvailable);
    EXPECT_EQ(quotes.MinWithdrawPoints, 20000) << "the minimum the request is checked against";
    // The minimum is read afresh for each quote and request. With 30000 the balance of 25000 is
    // too small, so it must go back to 20000 before the request that should succeed.
    server.Admin({"settings", "set", "Withdraw.MinPoints", "30000"});
    EXPECT_EQ(ann->GetAs<WithdrawPriceResponse>("/api/withdraw/getWithdrawPriceQuotes").MinWithdrawPoints, 30000);
    EXPECT_EQ(ann->PostRecord<RequestWithdrawResponse>("/api/withdraw/requestWithdraw", paypal).ErrorMessage,
              "WITHDRAW.ERROR.NOFUNDS") << "below the server's minimum";
    server.Admin({"settings", "set", "Withdraw.MinPoints", "20000"});

    // Starting each variant from the good request leaves one thing wrong at a time: first a
    // currency that PayPal does not pay, then a blockchain payout whose destination is an email
    // address.
    RequestWithdrawData bad = paypal;
    bad.Currency = "ETH";
    EXPECT_EQ(ann->PostRecord<RequestWithdrawResponse>("/api/withdraw/requestWithdraw", bad).ErrorMessage, "INVALID_REQUEST");
    bad = paypal;
    bad.WithdrawType = "Blockchain";
    bad.Currency = "ETH";
    EXPECT_EQ(ann->PostRecord<RequestWithdrawResponse>("/api/withdraw/requestWithdraw", bad).ErrorMessage,
              "WITHDRAW.ERROR.INVALIDDESTINATION") << "a blockchain way wants a wallet";
    // None of the refused requests may leave a pending withdrawal behind.
    EXPECT_FALSE(ann->GetAs<PendingWithdrawResponse>("/api/withdraw/getUserPendingWithdraw").Succeeded);

    const RequestWithdrawResponse accepted = ann->PostRecord<RequestWithdrawResponse>("/api/withdraw/requestWithdraw", paypal);
    ASSERT_TRUE(accepted.Succeeded) << accepted.ErrorMessage.value_or("");
    ASSERT_TRUE(accepted.withdrawData);
    // A request names no amount: it takes the whole balance, here all 25000 points.
    EXPECT_EQ(accepted.withdrawData->TotalCredits, 25000);
    EXPECT_EQ(accepted.withdrawData->Type, "USD");
    EXPECT_EQ(accepted.withdrawData->WithdrawType, "PayPal");
    EXPECT_EQ(ann->GetAs<WithdrawPriceResponse>("/api/withdraw/getWithdrawPriceQuotes").CreditsToUSDPaypal, Decimal(0))
        << "the balance went to zero in the same transaction";
    // The balance is now zero, yet the answer is not NOFUNDS, so the pending withdrawal to the
    // same destination is checked before the funds.
    EXPECT_EQ(ann->PostRecord<RequestWithdrawResponse>("/api/withdraw/requestWithdraw", paypal).ErrorMessage,
              "WITHDRAW.ERROR.ALREADYTOTHATWALLET");
    const PendingWithdrawResponse pending = ann->GetAs<PendingWithdrawResponse>("/api/withdraw/getUserPendingWithdraw");
    ASSERT_TRUE(pending.Succeeded);
    EXPECT_EQ(pending.pendingWithdraw->WalletAddressOrEmail, "ann.pays@example.com");

    const std::vector<Json> listed = server.Admin({"withdrawals", "list", "--pending"});
    ASSERT_EQ(listed.size(), 1u);
    const std::string id = std::to_string(listed[0]["id"].get<int>());
    const std::vector<Json> failed = server.Admin({"withdrawals", "fail", id, "--reason", "PayPal refused the address"});
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["status"], "failed");
    // A withdrawal ends in one state. Completing it after it failed would pay out points that have
    // already been given back.
    EXPECT_TRUE(server.Admin({"withdrawals", "complete", id, "--tx", "T1"})[0].contains("error")) << "finished once";
    EXPECT_EQ(ann->GetAs<WithdrawPriceResponse>("/api/withdraw/getWithdrawPriceQuotes").CreditsToUSDPaypal, *Decimal::Parse("0.02"))
        << "a failed withdrawal gives the points back";

    // The failed withdrawal no longer blocks its destination, so the same request is accepted
    // again. It is then the only pending one, which is why the first row of the list is the right
    // id.
    ASSERT_TRUE(ann->PostRecord<RequestWithdrawResponse>("/api/withdraw/requestWithdraw", paypal).Succeeded);
    const std::string second = std::to_string(server.Admin({"withdrawals", "list", "--pending"})[0]["id"].get<int>());
    EXPECT_EQ(server.Admin({"withdrawals", "complete", second, "--tx", "PAYID-123"})[0]["status"], "completed");
    const WithdrawHistoryResponse history = ann->GetAs<WithdrawHistoryResponse>("/api/withdraw/getWithdrawHistory");
    ASSERT_TRUE(history.Succeeded && history.Withdraws);
    // The total counts failed withdrawals along with completed ones.
    EXPECT_EQ(history.TotalWithdraws, 2);
    ASSERT_EQ(history.Withdraws->size(), 2u);
    EXPECT_TRUE((*history.Withdraws)[0].isSucceded) << "newest first";
    EXPECT_EQ((*history.Withdraws)[0].TransactionID, "PAYID-123");
    EXPECT_EQ((*history.Withdraws)[0].Payout, *Decimal::Parse("0.02"));
    EXPECT_FALSE((*history.Withdraws)[1].isSucceded);
    // Pages count from 0: with one row a page, page 1 holds the older of the two withdrawals and
    // page 2 is already past the end.
    EXPECT_EQ(ann->GetAs<WithdrawHistoryResponse>("/api/withdraw/getWithdrawHistory?page=1&pageSize=1").Withdraws->size(), 1u);
    // A page past the end is an empty page, however far (page * size would leave the range).
    for (const char* query : {"page=2&pageSize=1", "page=999999999999999999&pageSize=100", "page=92233720368547759&pageSize=100"}) {
        SCOPED_TRACE(query);
        // 92233720368547759 * 100 is 9223372036854775900, just over the signed 64-bit maximum of
        // 9223372036854775807, while one page lower would still fit. The total stays at 2 on an
        // empty page, because it counts the whole history and not the rows returned.
        const WithdrawHistoryResponse far = ann->GetAs<WithdrawHistoryResponse>(std::string("/api/withdraw/getWithdrawHistory?") + query);
        EXPECT_TRUE(far.Succeeded);
        ASSERT_TRUE(far.Withdraws);
        EXPECT_TRUE(far.Withdraws->empty());
        EXPECT_EQ(far.TotalWithdraws, 2);
    }
    EXPECT_EQ(ann->GetAs<WithdrawHistoryResponse>("/api/withdraw/getWithdrawHistoryCount").TotalWithdraws, 2);

    auto guestDevice = Player();
    // Without a signed-in user the total is -1, which a client can tell apart from an account with
    // 0 withdrawals.
    EXPECT_EQ(guestDevice->GetAs<WithdrawHistoryResponse>("/api/withdraw/getWithdrawHistory").TotalWithdraws, -1);
}

TEST_F(ContractTest, ProviderSignInAndLinking) {
    auto gina = Player();
    // The first sign-in with an unknown identity creates the account, and its address counts as
    // confirmed without a separate verification step.
    const AuthenticationResponse first = gina->GetAs<AuthenticationResponse>(
        "/api/auth/login?provider=google&token=" + server.IdToken("google", "g-1", "gina@example.com") + "&gameId=skewerdash&gameSettingsVersion=-1");
    ASSERT_TRUE(first.Succeeded) << first.ErrorMessage.value_or("");
    EXPECT_EQ(first.User->provider, "google");
    EXPECT_EQ(first.User->GoogleProviderId, "g-1");
    EXPECT_TRUE(first.User->EmailConfirmed);
    auto again = Player();
    EXPECT_EQ(again->GetAs<AuthenticationResponse>("/api/auth/login?provider=google&token=" +
                                                   server.IdToken("google", "g-1", "renamed@example.com") + "&gameId=skewerdash")
                  .User->Email,
              "gina@example.com")
        << "matched by the provider's identity, not the address";

    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    // Every row signs in from a new device, so no session carries over. An address that already
    // belongs to a password account is refused, not linked silently. A Facebook token offered as a
    // Google one fails, and an unusable address gives INVALID_TOKEN for Google but FB_NO_EMAIL for
    // Facebook.
    struct Case {
        std::string query;
        const char* code;
    } refused[] = {
        {"provider=google&token=" + server.IdToken("google", "g-2", "ann@example.com"), "NON_LINKED_PROVIDER"},
        {"provider=apple&token=x", "WRONG_PROVIDER"},
        {"provider=google&token=" + server.IdToken("google", "g-3", "old@example.com", -120), "INVALID_TOKEN"},
        {"provider=google&token=" + server.IdToken("facebook", "g-4", "fb@example.com"), "INVALID_TOKEN"},
        {"provider=google&token=garbage.token.here", "INVALID_TOKEN"},
        {"provider=facebook&token=" + server.IdToken("facebook", "f-1", ""), "FB_NO_EMAIL"},
        // A new identity needs an address that passes the sign-up check, length included.
        {"provider=google&token=" + server.IdToken("google", "g-6", "not an address"), "INVALID_TOKEN"},
        {"provider=google&token=" + server.IdToken("google", "g-7", std::string(3000, 'a') + "@example.com"), "INVALID_TOKEN"},
        {"provider=facebook&token=" + server.IdToken("facebook", "f-3", "x@"), "FB_NO_EMAIL"},
    };
    for (const Case& c : refused) {
        auto p = Player();
        EXPECT_EQ(p->GetAs<AuthenticationResponse>("/api/auth/login?" + c.query + "&gameId=skewerdash").ErrorMessage, c.code) << c.query;
    }
    // A tampered token: the claims changed after signing.
    std::string token = server.IdToken("google", "g-5", "eve@example.com");
    // Flips the lowest bit of the fifth character after the first dot, inside the claims part, so
    // the signature no longer matches. The identity and address are otherwise new and valid, which
    // leaves the change as the only reason to refuse.
    token[token.find('.') + 5] ^= 1;
    EXPECT_EQ(Player()->GetAs<AuthenticationResponse>("/api/auth/login?provider=google&token=" + token).ErrorMessage, "INVALID_TOKEN");

    // Linking acts on the account signed in on this client, so ann's session from the sign-up is
    // needed here.
    const AuthenticationResponse linked = ann->GetAs<AuthenticationResponse>(
        "/api/auth/linkProvider?provider=facebook&token=" + server.IdToken("facebook", "f-2", "ann@example.com"));
    ASSERT_TRUE(linked.Succeeded) << linked.ErrorMessage.value_or("");
    EXPECT_EQ(linked.User->FacebookProviderId, "f-2");
    // These rows need the state built above: ann holds f-2, and gina signed up with g-1. An
    // account takes one identity per provider, and an identity belongs to one account. The f-3
    // sign-in refused earlier created nothing, so that row fails because ann already has a
    // Facebook link. An unreadable token gives LINK_PROVIDER_FAILED here, where signing in gives
    // INVALID_TOKEN.
    struct LinkCase {
        ApiClient* who;
        std::string query;
        const char* code;
    } links[] = {
        {ann.get(), "provider=facebook&token=" + server.IdToken("facebook", "f-3", "ann@example.com"), "PROVIDER_ALREADY_LINKED"},
        {ann.get(), "provider=google&token=" + server.IdToken("google", "g-1", "gina@example.com"), "ACCOUNT_EXISTS_WITH_PROVIDER"},
        {gina.get(), "provider=google&token=" + server.IdToken("google", "g-9", "gina@example.com"), "PROVIDER_USED_FOR_SIGNUP"},
        {gina.get(), "provider=facebook&token=" + server.IdToken("facebook", "f-2", "x@example.com"), "ACCOUNT_EXISTS_WITH_PROVIDER"},
        {gina.get(), "provider=facebook&token=expired", "LINK_PROVIDER_FAILED"},
    };
    for (const LinkCase& c : links)
        EXPECT_EQ(c.who->GetAs<AuthenticationResponse>("/api/auth/linkProvider?" + c.query).ErrorMessage, c.code) << c.query;
    // The token carries a different address, so reaching ann's account shows that the link is
    // found by the identity f-2.
    auto facebook = Player();
    EXPECT_EQ(facebook->GetAs<AuthenticationResponse>("/api/auth/login?provider=facebook&token=" +
                                                      server.IdToken("facebook", "f-2", "whatever@example.com"))
                  .User->Email,
              "ann@example.com")
        << "a linked identity signs in to its account";
}

} // namespace
} // namespace skewer::testing
