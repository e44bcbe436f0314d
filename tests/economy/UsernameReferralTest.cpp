#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "economy/PointsFixture.hpp"

namespace skewer {
namespace {

using testing::ServerStandIn;

constexpr const char* SET_USERNAME = "api/user/setUsername";
constexpr const char* SET_REFERRAL = "api/user/setReferral";
const std::string RULES =
    "Usernames are between 6 and 12 characters. You are allowed to use numbers, letters, '-' and '_'.";

class UsernameReferralTest : public testing::PointsFixture {
protected:
    // Counts the callbacks instead of noting only that one came, so a test can tell silence (0)
    // from a single answer (1) and from a repeated one (2 or more).
    struct Outcome {
        int calls = 0;
        bool ok = false;
        std::optional<User> account;
    };
    // The callback holds a reference to the Outcome, which must therefore outlive every request
    // started with it. A second call overwrites ok and account, and only calls shows that it
    // happened.
    UserController::AccountCallback Into(Outcome& o) {
        return [&o](bool ok, std::optional<User> account) {
            ++o.calls;
            o.ok = ok;
            o.account = std::move(account);
        };
    }
    // Runs frames until the callback came (or, with no request, a short while).
    void Settle(const Outcome& o) {
        // The result of the wait is ignored, so a callback that never comes has to be caught by
        // the caller's own check of calls or ok.
        testing::RunFramesUntil(*app, [&] { return o.calls > 0; }, 5);
        // Three further frames let a repeated callback show up in calls before the test reads it.
        app->AdvanceFrames(3);
    }
};

TEST_F(UsernameReferralTest, AGuestIsToldToSignInAndHearsNothingBack) {
    // No SignIn follows here, which leaves the player a guest.
    MakeScreen();
    Outcome name, referral;
    controller->setUsername("johndoe1", Into(name));
    EXPECT_EQ(PopupTitle(), "Oops..");
    EXPECT_EQ(PopupBody(), "You must be signed in to perform this request!");
    controller->setReferral("someone1", Into(referral));
    // Zero requests proves something only after frames have run, since a request sent by mistake
    // needs time to arrive.
    testing::RunFramesFor(*app, 0.2);
    EXPECT_EQ(name.calls, 0);
    EXPECT_EQ(referral.calls, 0);
    EXPECT_TRUE(controller->hasAccountErrors());
    EXPECT_EQ(server.AllReceived().size(), 0u);
}

TEST_F(UsernameReferralTest, UsernamesOfTheWrongFormNeverReachTheServer) {
    MakeScreen();
    SignIn();
    EXPECT_FALSE(controller->hasAccountErrors());
    // Each name breaks one rule: 5 characters, 13 characters, empty, a space, a letter outside
    // ASCII, and a forbidden sign. The last three have an allowed length, so only their characters
    // can get them refused.
    for (const char* bad : {"abc12", "abcdefghijklm", "", "john doe", "jöhndoe1", "john@doe"}) {
        SCOPED_TRACE(bad);
        Outcome o;
        controller->setUsername(bad, Into(o));
        // No frame has run since the call, so the refusal must reach the callback before
        // setUsername returns.
        EXPECT_EQ(o.calls, 1);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(PopupTitle(), "Username is invalid");
        EXPECT_EQ(PopupBody(), RULES);
        Outcome r;
        controller->setReferral(bad, Into(r));
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(PopupTitle(), "Invalid referral username");
    }
    EXPECT_EQ(server.AllReceived().size(), 0u);
}

TEST_F(UsernameReferralTest, AUsernameIsSetAtTheServerAndTheDeviceKeepsItsGameData) {
    MakeScreen();
    // Energy 11 and height 7 differ from the 20 and 99 in the reply below, so the checks at the
    // end can tell whose game data the device holds.
    SignIn(3000, 11, 7, true, std::nullopt);
    UserResponse reply;
    reply.Succeeded = true;
    User u;
    u.Email = EMAIL;
    u.Username = "john.doe_1";
    // Differs from the 3000 points of the sign-in, so the account handed to the callback must
    // carry the server's figure.
    u.GamePoints = 3100;
    reply.User = u;
    reply.GameUserData = GameUserData{20, 99, START.AddHours(1)};  // not taken over
    // The reply is held back until Release, which keeps the request in flight while the loading
    // display and the extra taps are checked.
    server.Hold(SET_USERNAME);
    server.Answer(SET_USERNAME, ServerStandIn::Record(ToJson(reply)));
    Outcome o;
    controller->setUsername("john.doe_1", Into(o));
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return server.Count(SET_USERNAME) == 1; }));
    EXPECT_TRUE(loading->activeSelf());
    // More taps while it is out send nothing more, of either kind.
    controller->setUsername("john.doe_1", Into(o));
    // The ignored taps share the Outcome of the first call, so calls being exactly 1 at the end
    // also proves that they get no callback.
    controller->setReferral("someone1", Into(o));
    testing::RunFramesFor(*app, 0.2);
    EXPECT_EQ(server.Count(SET_USERNAME), 1u);
    EXPECT_EQ(server.Count("api/user/setReferral"), 0u);
    server.Release(SET_USERNAME);
    Settle(o);

    EXPECT_EQ(server.Received(SET_USERNAME)[0].body, "john.doe_1");
    ASSERT_EQ(o.calls, 1);
    EXPECT_TRUE(o.ok);
    ASSERT_TRUE(o.account);
    EXPECT_EQ(o.account->Username, "john.doe_1");
    EXPECT_EQ(o.account->GamePoints, 3100);
    // The reply sets no login provider, so this value has to come from the account already on the
    // device.
    EXPECT_EQ(o.account->currentLoginProvider, "email");
    EXPECT_EQ(AccountManager::GetEnergy(), 11);
    // The sign-in's 7 is expected to read back as 8 here; the 99 of the reply must leave no mark.
    EXPECT_EQ(UserController::GetPointsHeight(), 8);
    EXPECT_FALSE(loading->activeSelf());
    EXPECT_FALSE(popup->IsShown());
}

TEST_F(UsernameReferralTest, ServerFailuresShowTheirMessageAndLeaveTheAccount) {
    struct Case {
        const char* path;
        ServerStandIn::Reply reply;
        std::string title, body;
    };
    const std::string unknown = "An unknown error occurred while processing your request. Please try again later.";
    const std::string noConnection = "We could not connect to the servers. Check your connection or try again later.";
    // The same code can mean different things for the two calls: REFERRAL_ALREADY_SET has its own
    // message for a referral but counts as unknown for a username, and USERNAME_TAKEN the other
    // way round. Getting no answer gives the connection message, while an unreadable or empty
    // answer gives the unknown error.
    const std::vector<Case> cases = {
        {SET_USERNAME, ServerStandIn::Failure("INVALID_USERNAME"), "Username is invalid", RULES},
        {SET_USERNAME, ServerStandIn::Failure("USERNAME_ALREADY_SET"), "Username already set",
         "You have already created your username. You cannot reset it."},
        {SET_USERNAME, ServerStandIn::Failure("USERNAME_TAKEN"), "Username already taken",
         "The username you have typed already belongs to a different account. The username must be unique!"},
        {SET_USERNAME, ServerStandIn::Failure("USER_NOT_SIGNED_IN"), "Oops..",
         "You must be signed in to perform this request!"},
        {SET_USERNAME, ServerStandIn::NoAnswer(), "Oops..", noConnection},
        {SET_USERNAME, ServerStandIn::Garbage(), "Oops..", unknown},
        {SET_USERNAME, ServerStandIn::Failure("REFERRAL_ALREADY_SET"), "Oops..", unknown},
        {SET_REFERRAL, ServerStandIn::Failure("SELF_REFERRAL_ERROR"), "Oops..",
         "You cannot use your own username as your referral."},
        {SET_REFERRAL, ServerStandIn::Failure("REFERRAL_ALREADY_SET"), "Referral already set",
         "You have already set your referral. It cannot be changed."},
        {SET_REFERRAL, ServerStandIn::Failure("INVALID_REFERRAL_REQUESTED"), "User not found",
         "The requested referral user does not exist. Please check the referral username and try again."},
        {SET_REFERRAL, ServerStandIn::Failure("INVALID_REFERRAL"), "Invalid referral username", RULES},
        {SET_REFERRAL, ServerStandIn::Failure("USER_NOT_SIGNED_IN"), "Oops..",
         "You must be signed in to perform this request!"},
        {SET_REFERRAL, ServerStandIn::Empty(), "Oops..", unknown},
        {SET_REFERRAL, ServerStandIn::Failure("USERNAME_TAKEN"), "Oops..", unknown},
    };
    MakeScreen();
    // One sign-in serves all the cases, so a failure that altered the account would also show in
    // the cases after it.
    SignIn(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.title + " " + c.body);
        server.AnswerOnce(c.path, c.reply);
        Outcome o;
        // The path is turned into a std::string so that the text is compared and not two pointers.
        if (std::string(c.path) == SET_USERNAME) controller->setUsername("newname1", Into(o));
        else controller->setReferral("friend_1", Into(o));
        Settle(o);
        EXPECT_EQ(o.calls, 1);
        EXPECT_FALSE(o.ok);
        EXPECT_FALSE(o.account);
        EXPECT_EQ(PopupTitle(), c.title);
        EXPECT_EQ(PopupBody(), c.body);
        EXPECT_EQ(AccountManager::GetAccount()->Username, "johndoe1");
        // Closes this case's popup before the next case brings up its own.
        popup->Action_OK();
    }
}

TEST_F(UsernameReferralTest, TheOwnUsernameIsNoReferralInAnyLetterCase) {
    MakeScreen();
    SignIn(3000, 20, 4, true, "johndoe1");
    Outcome o;
    // Differs from the stored johndoe1 only in the capitals J and D, so a comparison that minds
    // letter case would let it through to the server.
    controller->setReferral("JohnDoe1", Into(o));
    EXPECT_EQ(o.calls, 1);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(PopupTitle(), "Oops..");
    EXPECT_EQ(PopupBody(), "You cannot use your own username as your referral.");
    EXPECT_EQ(server.Count(SET_REFERRAL), 0u);

    // Without a username of one's own, any valid name goes to the server as bare text.
    AccountManager::RemoveAccount();
    // With an empty username the same JohnDoe1 no longer matches the player's own name, so it is
    // sent.
    SignIn(3000, 20, 4, true, "");
    UserResponse reply;
    reply.Succeeded = true;
    User u;
    u.Email = EMAIL;
    u.InvitedBy = "JohnDoe1";
    reply.User = u;
    server.Answer(SET_REFERRAL, ServerStandIn::Record(ToJson(reply)));
    Outcome sent;
    controller->setReferral("JohnDoe1", Into(sent));
    Settle(sent);
    EXPECT_TRUE(sent.ok);
    ASSERT_TRUE(sent.account);
    EXPECT_EQ(sent.account->InvitedBy, "JohnDoe1");
    // The name arrives with its capitals as typed: ignoring letter case is for the comparison only
    // and does not change what is sent.
    EXPECT_EQ(server.Received(SET_REFERRAL)[0].body, "JohnDoe1");
}

} // namespace
} // namespace skewer
