/*
 * Checks the user requests: the bare text or points record each one posts, how replies turn into a
 * UserResponse, and what becomes of requests still out when their service is destroyed. The tests
 * script the server by path, call the service, run frames until the answers are in, and then
 * mostly read back what the server received. SentPoints parses a recorded body into the record
 * type, while the order of the keys is checked on the raw text, since parsing would lose it.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "types/Guid.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "api_client/UserHTTPService.hpp"
#include "api_client/ServicesFixture.hpp"

namespace skewer {
namespace {

using testing::ServerStandIn;

class UserHTTPServiceTest : public testing::ServicesFixture {
protected:
    UserHTTPService* service = host->AddComponent<UserHTTPService>();

    // The EXPECT notes a missing request but does not stop the test, so the guard after it returns
    // a default record instead of indexing past the end. An unreadable body gives a default record
    // as well, and it is the callers' value checks that notice it.
    PointsSyncDTO SentPoints(const std::string& path, std::size_t index) {
        const auto seen = server.Received(path);
        EXPECT_GT(seen.size(), index);
        if (seen.size() <= index || !seen[index].body) return {};
        return ParseJson<PointsSyncDTO>(*seen[index].body).value_or(PointsSyncDTO());
    }
};

TEST_F(UserHTTPServiceTest, UsernameAndReferralTravelAsBareText) {
    server.Answer("api/user/setUsername", ServerStandIn::Record(R"({"Succeeded":true,"User":{"Username":"john.doe_1"}})"));
    server.Answer("api/user/setReferral", ServerStandIn::Failure("REFERRAL_ALREADY_SET"));
    std::optional<UserResponse> name, referral;
    // Both requests are out at the same time, each with its own optional, so the two waits below
    // work whichever answer comes first.
    service->SetUsername("john.doe_1", [&](UserResponse r) { name = std::move(r); });
    service->SetReferral("Some \"one\"", [&](UserResponse r) { referral = std::move(r); });
    ASSERT_TRUE(WaitFor(name));
    ASSERT_TRUE(WaitFor(referral));
    EXPECT_TRUE(name->Succeeded);
    ASSERT_TRUE(name->User);
    EXPECT_EQ(name->User->Username, "john.doe_1");
    EXPECT_EQ(referral->ErrorMessage, "REFERRAL_ALREADY_SET");
    EXPECT_EQ(server.Received("api/user/setUsername")[0].body, "john.doe_1");
    // The inner quotes arrive without backslashes and nothing encloses the text, which a JSON
    // string would have required.
    EXPECT_EQ(server.Received("api/user/setReferral")[0].body, "Some \"one\"");
    EXPECT_EQ(server.Received("api/user/setUsername")[0].method, "POST");
}

TEST_F(UserHTTPServiceTest, RegisterPointsSendsANewRecordWithAFreshGuidEachTime) {
    server.Answer("api/user/RegisterPoints", ServerStandIn::Record(R"({"Succeeded":true})"));
    int answers = 0;
    // With the flag true the 50 goes into SurveyPoints and Points stays 0. The two calls after it
    // have identical arguments, so only the guid can tell their records apart.
    service->RegisterPoints(50, true, "player@example.com", 8, "", Decimal(0), [&](UserResponse) { ++answers; });
    service->RegisterPoints(200, false, "player@example.com", 9, "AppLovin", *Decimal::Parse("12.25"),
                            [&](UserResponse) { ++answers; });
    service->RegisterPoints(200, false, "player@example.com", 9, "AppLovin", *Decimal::Parse("12.25"),
                            [&](UserResponse) { ++answers; });
    // WaitFor watches a single optional, so three answers are counted instead.
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return answers == 3; }));

    const auto seen = server.Received("api/user/RegisterPoints");
    ASSERT_EQ(seen.size(), 3u);
    std::vector<PointsSyncDTO> sent;
    for (std::size_t i = 0; i < 3; ++i) sent.push_back(SentPoints("api/user/RegisterPoints", i));
    // The order of arrival is not fixed; find the survey one.
    const auto survey = std::find_if(sent.begin(), sent.end(), [](const PointsSyncDTO& p) { return p.SurveyPoints; });
    // Stops here if no record has survey points, as the lines below dereference the iterator.
    ASSERT_NE(survey, sent.end());
    EXPECT_EQ(survey->Points, 0);
    EXPECT_EQ(survey->SurveyPoints, 50);
    EXPECT_EQ(survey->PointsHeight, 8);
    EXPECT_EQ(survey->AdsProvider, "");
    EXPECT_EQ(survey->GameId, BrimoGamesConstants::GAME_ID);
    EXPECT_FALSE(survey->IsSyncingGuestPoints);
    EXPECT_EQ(survey->UserEmail, "player@example.com");
    EXPECT_EQ(survey->EnergyToSync, 0);
    EXPECT_EQ(survey->energyRechargeTimestamp, DateTime());

    // Every key written, in the declared order, the year-1 time included.
    const std::string& body = *seen[0].body;
    const std::vector<std::string> keys = {"GameId", "Points", "SurveyPoints", "PointsHeight", "eCPM", "SyncGUID",
                                           "AdsProvider", "IsSyncingGuestPoints", "UserEmail", "EnergyToSync",
                                           "energyRechargeTimestamp"};
    // Each search starts at the previous hit, so a key written earlier than its place in the list
    // is not found and fails. The opening quote in the pattern keeps Points from matching inside
    // SurveyPoints.
    std::size_t at = 0;
    for (const std::string& k : keys) {
        const std::size_t found = body.find("\"" + k + "\":", at);
        ASSERT_NE(found, std::string::npos) << k;
        at = found;
    }
    EXPECT_NE(body.find("\"energyRechargeTimestamp\":\"0001-01-01T00:00:00\""), std::string::npos) << body;

    for (const PointsSyncDTO& p : sent) {
        ASSERT_TRUE(p.SyncGUID);
        const std::optional<Guid> guid = Guid::Parse(*p.SyncGUID);
        ASSERT_TRUE(guid);
        EXPECT_EQ(guid->ToString(), *p.SyncGUID);  // the 36-character lower-case form
    }
    // All three pairs are compared, which covers the two identical calls in whatever order they
    // arrived: the guid belongs to the call, not to its contents.
    EXPECT_NE(sent[0].SyncGUID, sent[1].SyncGUID);
    EXPECT_NE(sent[1].SyncGUID, sent[2].SyncGUID);
    EXPECT_NE(sent[0].SyncGUID, sent[2].SyncGUID);
}

TEST_F(UserHTTPServiceTest, SyncOfflinePointsKeepsTheRecordsGuidAndSetsTheGame) {
    server.Answer("api/user/SyncOfflinePoints", ServerStandIn::Failure("ALREADY_SYNCED"));
    PointsSyncDTO rec;
    // Another game's name goes in and skewerdash comes out, while the guid, the points and the
    // guest flag pass through unchanged. RegisterPoints makes a new guid per call; doing so here
    // would make a record that is sent again look like a new one.
    rec.GameId = "othergame";
    rec.Points = 500;
    rec.SyncGUID = "0f8fad5b-d9cb-469f-a165-70867728950e";
    rec.IsSyncingGuestPoints = true;
    rec.UserEmail = "player@example.com";
    std::optional<UserResponse> got;
    service->SyncOfflinePoints(rec, [&](UserResponse r) { got = std::move(r); });
    ASSERT_TRUE(WaitFor(got));
    EXPECT_EQ(got->ErrorMessage, "ALREADY_SYNCED");
    const PointsSyncDTO sent = SentPoints("api/user/SyncOfflinePoints", 0);
    EXPECT_EQ(sent.GameId, "skewerdash");
    EXPECT_EQ(sent.SyncGUID, rec.SyncGUID);
    EXPECT_EQ(sent.Points, 500);
    EXPECT_TRUE(sent.IsSyncingGuestPoints);
}

TEST_F(UserHTTPServiceTest, RepliesBecomeUserResponses) {
    struct Case {
        const char* name;
        ServerStandIn::Reply reply;
        bool succeeded;
        std::string code;
    };
    // A code from the server passes through even under status 401, an answer that can't be read as
    // a record becomes UNKNOWN_ERROR, and a missing answer becomes NETWORK_ERROR. One bad number
    // spoils the whole record although Succeeded is true: an energy of 20 is accepted, -100 and
    // 1000000000 are not.
    const std::vector<Case> cases = {
        {"a record in camel case", ServerStandIn::Record(R"({"succeeded":true,"user":{"email":"a@b.co"}})"), true, ""},
        {"a failure code, whatever the status", ServerStandIn::Failure("USER_NOT_SIGNED_IN", 401), false,
         "USER_NOT_SIGNED_IN"},
        {"an empty body", ServerStandIn::Empty(), false, "UNKNOWN_ERROR"},
        {"not an envelope", ServerStandIn::Garbage(), false, "UNKNOWN_ERROR"},
        {"an envelope of no record", ServerStandIn::EnvelopedGarbage("[1,2"), false, "UNKNOWN_ERROR"},
        {"a record of the wrong shape", ServerStandIn::Record(R"({"Succeeded":"yes"})"), false, "UNKNOWN_ERROR"},
        {"no answer", ServerStandIn::NoAnswer(), false, "NETWORK_ERROR"},
        // Numbers no server can hold: read as unreadable, nothing of them kept.
        {"a negative balance", ServerStandIn::Record(R"({"Succeeded":true,"User":{"Email":"a@b.co","GamePoints":-500}})"),
         false, "UNKNOWN_ERROR"},
        {"energy below the pool", ServerStandIn::Record(R"({"Succeeded":true,"GameUserData":{"EnergyCount":-100}})"),
         false, "UNKNOWN_ERROR"},
        {"energy above the pool",
         ServerStandIn::Record(R"({"Succeeded":true,"GameUserData":{"EnergyCount":1000000000}})"), false,
         "UNKNOWN_ERROR"},
        {"a full pool", ServerStandIn::Record(R"({"Succeeded":true,"GameUserData":{"EnergyCount":20}})"), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.AnswerOnce("api/user/setUsername", c.reply);
        std::optional<UserResponse> got;
        // Counted because the optional alone would hide a second callback, which would merely
        // overwrite the first.
        int calls = 0;
        service->SetUsername("knifer1", [&](UserResponse r) {
            ++calls;
            got = std::move(r);
        });
        ASSERT_TRUE(WaitFor(got));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got->Succeeded, c.succeeded);
        EXPECT_EQ(got->ErrorMessage.value_or(""), c.code);
    }
}

TEST_F(UserHTTPServiceTest, APointsAnswerArrivesAfterItsServiceHasGone) {
    // Held replies keep both requests open until Release, so the service can be destroyed while
    // they are under way.
    server.Hold("api/user/RegisterPoints");
    server.Hold("api/user/setUsername");  // still out when the service goes
    server.Answer("api/user/RegisterPoints", ServerStandIn::Record(R"({"Succeeded":true})"));
    server.Answer("api/user/setUsername", ServerStandIn::Record(R"({"Succeeded":true})"));
    std::optional<UserResponse> points;
    bool usernameAnswered = false;
    service->RegisterPoints(200, false, "player@example.com", 1, "AdMob", Decimal(1),
                            [&](UserResponse r) { points = std::move(r); });
    service->SetUsername("knifer1", [&](UserResponse) { usernameAnswered = true; });
    // Both requests must have reached the server before the host goes; otherwise the test could
    // destroy a service whose requests had not yet been sent.
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] {
        return server.Count("api/user/RegisterPoints") == 1 && server.Count("api/user/setUsername") == 1;
    }));

    // The service goes with its host, so the pointer must not be used from here on.
    app->Destroy(host);
    // Frames run before the release, so the answer reaches an app in which the service is already
    // gone.
    app->AdvanceFrames(2);
    server.Release("api/user/RegisterPoints");
    // The points callback outlives its service, so whatever it captures must live until the answer
    // comes, as this local does.
    ASSERT_TRUE(WaitFor(points));
    EXPECT_TRUE(points->Succeeded);
    // Other requests end with their service, as every request does.
    server.Release("api/user/setUsername");
    // There is no event to wait for when nothing should happen, so the app runs on for a while to
    // give a wrongly delivered answer time to show.
    testing::RunFramesFor(*app, 0.3);
    EXPECT_FALSE(usernameAnswered);
}

} // namespace
} // namespace skewer
