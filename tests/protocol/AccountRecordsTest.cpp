/*
 * Checks how account and points records pass through ParseJson and ToJson, how error replies are
 * built, and how points are totalled. Reading forgives a different key case, missing keys and
 * unknown keys, but a declared key with a value of the wrong type or range turns the whole reply
 * into no value. Writing uses the declared names in a fixed order and puts null for what is
 * absent. Several tests compare complete JSON texts, so adding, renaming or moving a field in
 * those records shows up here.
 */
#include <gtest/gtest.h>

#include "types/Guid.hpp"
#include "protocol/AccountRecords.hpp"

namespace skewer {
namespace {

// A sign-in reply as the server sends it, keys in camel case.
constexpr const char* CAMEL_CASE_REPLY = R"({
  "succeeded": true,
  "errorMessage": null,
  "user": {
    "email": "player@example.com", "username": "knifer_01", "googleProviderId": "g-123",
    "appleProviderId": null, "facebookProviderId": "", "gamePoints": 25000,
    "numberOfRefferals": 3, "adsWatched": 41, "banned": false, "invitedBy": "friend_9",
    "emailConfirmed": true, "firstName": "Ana", "lastName": "Lee",
    "lastAdWatchedTimestamp": 1717171717171, "referralCode": "ABC123",
    "pingTimestamp": -1, "provider": "google"
  },
  "notificationToken": "tok",
  "gameSettings": {
    "gameId": "skewerdash", "mediation": [2, 0, 1], "isDisabled": false, "version": 6,
    "pointsExchangeRateUSD": 1000000, "defaultECPM": 0.5, "maxAcceptedECPM": 20.00,
    "minReward": 25, "rewardedAdEarningsToPoints": 0.4, "interstitialAdEarningsToPoints": 0.35,
    "maxPointsPerUpdate": 20000, "maxOfflinePoints": 15000, "maxPendingPoints": 100000,
    "requiredAndroidVersion": 2, "requirediOSVersion": -1, "iOSVersionInReview": -1
  },
  "gameUserData": {"energyCount": 17, "pointsHeight": 12, "rechargeTimestamp": "2024-05-01T06:00:00Z"}
})";

TEST(AccountRecordsTest, CamelCaseReplyReadsLikeTheDeclaredCase) {
    std::optional<AuthenticationResponse> r = ParseJson<AuthenticationResponse>(CAMEL_CASE_REPLY);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->Succeeded);
    // A JSON null reads as an absent value.
    EXPECT_FALSE(r->ErrorMessage.has_value());
    ASSERT_TRUE(r->User.has_value());
    const User& u = *r->User;
    EXPECT_EQ(u.Email, "player@example.com");
    EXPECT_EQ(u.Username, "knifer_01");
    EXPECT_EQ(u.GoogleProviderId, "g-123");
    EXPECT_FALSE(u.AppleProviderId.has_value());
    // An empty text stays a present value, unlike the null of AppleProviderId just above.
    EXPECT_EQ(u.FacebookProviderId, "");
    EXPECT_EQ(u.GamePoints, 25000);
    EXPECT_EQ(u.NumberOfRefferals, 3);
    EXPECT_EQ(u.AdsWatched, 41);
    EXPECT_EQ(u.InvitedBy, "friend_9");
    EXPECT_TRUE(u.EmailConfirmed);
    // Far beyond the 32-bit limit of 2147483647, so the field has to be 64 bits wide.
    EXPECT_EQ(u.LastAdWatchedTimestamp, 1717171717171);
    EXPECT_EQ(u.PingTimestamp, -1);
    EXPECT_EQ(u.provider, "google");
    // The reply has no such keys in its user part; the two fields are filled on the stored copy,
    // as in StoredUserKeepsWhatTheServerCopyLacks.
    EXPECT_FALSE(u.currentLoginProvider.has_value());
    EXPECT_FALSE(u.gameData.has_value());
    EXPECT_EQ(r->NotificationToken, "tok");
    ASSERT_TRUE(r->gameSettings.has_value());
    const GameSettingsDTO& g = *r->gameSettings;
    EXPECT_EQ(g.GameId, "skewerdash");
    EXPECT_EQ(g.Mediation, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(g.Version, 6);
    EXPECT_EQ(g.PointsExchangeRateUSD, Decimal(1000000));
    EXPECT_EQ(g.DefaultECPM.ToString(), "0.5");
    // The trailing zeros survive, so the number must be read from its digits; by way of a double,
    // "20.00" would lose them.
    EXPECT_EQ(g.MaxAcceptedECPM.ToString(), "20.00");
    EXPECT_EQ(g.MinReward, 25);
    EXPECT_DOUBLE_EQ(g.RewardedAdEarningsToPoints, 0.4);
    EXPECT_DOUBLE_EQ(g.InterstitialAdEarningsToPoints, 0.35);
    EXPECT_EQ(g.MaxPointsPerUpdate, 20000);
    EXPECT_EQ(g.MaxOfflinePoints, 15000);
    EXPECT_EQ(g.MaxPendingPoints, 100000);
    EXPECT_EQ(g.RequiredAndroidVersion, 2);
    EXPECT_EQ(g.RequirediOSVersion, -1);
    EXPECT_EQ(g.iOSVersionInReview, -1);
    ASSERT_TRUE(r->GameUserData.has_value());
    EXPECT_EQ(r->GameUserData->EnergyCount, 17);
    EXPECT_EQ(r->GameUserData->PointsHeight, 12);
    // The text ends in Z and the expected value names no zone: six o'clock must come through
    // without a shift to local time.
    EXPECT_EQ(r->GameUserData->RechargeTimestamp, DateTime(2024, 5, 1, 6, 0, 0));
}

TEST(AccountRecordsTest, MissingPartsReadAsDefaultsNotErrors) {
    // The keys are in their declared case here, the counterpart to the camel case reply above.
    std::optional<AuthenticationResponse> r =
        ParseJson<AuthenticationResponse>(R"({"Succeeded":false,"ErrorMessage":"WRONG_PASSWORD"})");
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->Succeeded);
    EXPECT_EQ(r->ErrorMessage, "WRONG_PASSWORD");
    EXPECT_FALSE(r->User.has_value());
    EXPECT_FALSE(r->gameSettings.has_value());
    EXPECT_FALSE(r->GameUserData.has_value());
    EXPECT_FALSE(r->NotificationToken.has_value());

    // A settings record with keys left out reads them as 0/false/absent.
    std::optional<GameSettingsDTO> g = ParseJson<GameSettingsDTO>(R"({"Version":3})");
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->Version, 3);
    // A missing list is absent, which a caller can tell from a list that was sent empty.
    EXPECT_FALSE(g->Mediation.has_value());
    EXPECT_TRUE(g->PointsExchangeRateUSD.IsZero());
    EXPECT_EQ(g->MaxOfflinePoints, 0);
    EXPECT_EQ(g->RewardedAdEarningsToPoints, 0.0);

    // An empty object is a readable reply with nothing set, while an empty text or a bare null is
    // no reply at all.
    std::optional<UserResponse> u = ParseJson<UserResponse>("{}");
    ASSERT_TRUE(u.has_value());
    EXPECT_FALSE(u->Succeeded);
    EXPECT_FALSE(u->User.has_value());
}

TEST(AccountRecordsTest, AValueUnderAnUndeclaredKeyIsSkippedWhateverItHolds) {
    // 1e400 is above the largest double, about 1.8e308, so converting it would fail. The value
    // under "x" has to be stepped over without being converted.
    std::optional<UserResponse> u = ParseJson<UserResponse>(R"({"Succeeded":true,"x":1e400})");
    ASSERT_TRUE(u.has_value());
    EXPECT_TRUE(u->Succeeded);
}

TEST(AccountRecordsTest, UnreadableRepliesAreNoValue) {
    // The first three have no object at the top level. The others each hold one bad value: a text
    // for a flag, 3000000000 where the limit is 2147483647, a fraction for a whole number, and a
    // decimal in quotes. One bad value deep inside is enough to reject the whole reply, so no
    // half-filled record reaches the caller.
    for (const char* text : {"", "null", "[]", R"({"Succeeded":"yes"})",
                             R"({"User":{"GamePoints":3000000000}})",
                             R"({"GameUserData":{"EnergyCount":1.5}})",
                             R"({"gameSettings":{"DefaultECPM":"0.5"}})"}) {
        EXPECT_FALSE(ParseJson<AuthenticationResponse>(text).has_value()) << text;
    }
}

TEST(AccountRecordsTest, ErrorResponsesCarryTheCodeAndNothingElse) {
    AuthenticationResponse a = AuthenticationResponse::ErrorResponse("NETWORK_ERROR");
    EXPECT_FALSE(a.Succeeded);
    EXPECT_EQ(a.ErrorMessage, "NETWORK_ERROR");
    // The token is an empty text here and not absent, unlike in a parsed reply that lacks the key,
    // so it is written as "" while the other unset parts become null.
    EXPECT_EQ(a.NotificationToken, "");
    EXPECT_FALSE(a.User.has_value());
    EXPECT_FALSE(a.gameSettings.has_value());
    EXPECT_FALSE(a.GameUserData.has_value());
    EXPECT_EQ(ToJson(a), R"({"Succeeded":false,"ErrorMessage":"NETWORK_ERROR","User":null,)"
                         R"("NotificationToken":"","gameSettings":null,"GameUserData":null})");

    UserResponse u = UserResponse::ErrorResponse("UNKNOWN_ERROR");
    EXPECT_FALSE(u.Succeeded);
    EXPECT_EQ(u.ErrorMessage, "UNKNOWN_ERROR");
    EXPECT_FALSE(u.User.has_value());
    EXPECT_FALSE(u.GameUserData.has_value());
}

TEST(AccountRecordsTest, StoredUserKeepsWhatTheServerCopyLacks) {
    User u;
    u.Email = "a@b.c";
    u.currentLoginProvider = "email";
    // The Utc kind is what puts the Z at the end of the written time.
    u.gameData = GameUserData{20, 5, DateTime(2024, 1, 1, 6, 0, 0, DateTimeKind::Utc)};
    // The largest 64-bit value has more digits than a double can hold exactly, so it survives only
    // if it is written and read as a whole number.
    u.LastAdWatchedTimestamp = INT64_MAX;
    std::string stored = ToJson(u);
    EXPECT_EQ(stored,
              R"({"Email":"a@b.c","Username":null,"GoogleProviderId":null,"AppleProviderId":null,)"
              R"("FacebookProviderId":null,"GamePoints":0,"NumberOfRefferals":0,"AdsWatched":0,)"
              R"("Banned":false,"InvitedBy":null,"EmailConfirmed":false,"FirstName":null,)"
              R"("LastName":null,"LastAdWatchedTimestamp":9223372036854775807,"ReferralCode":null,)"
              R"("PingTimestamp":0,"provider":null,"currentLoginProvider":"email",)"
              R"("gameData":{"EnergyCount":20,"PointsHeight":5,)"
              R"("RechargeTimestamp":"2024-01-01T06:00:00Z"}})");
    std::optional<User> back = ParseJson<User>(stored);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->currentLoginProvider, "email");
    ASSERT_TRUE(back->gameData.has_value());
    EXPECT_EQ(back->gameData->EnergyCount, 20);
    EXPECT_EQ(back->gameData->RechargeTimestamp, u.gameData->RechargeTimestamp);
    EXPECT_EQ(back->LastAdWatchedTimestamp, INT64_MAX);
    // Writing the parsed copy again covers the fields not checked one by one: a field that is
    // written but not read back would change the text.
    EXPECT_EQ(ToJson(*back), stored);
}

TEST(AccountRecordsTest, RequestBodiesUseTheirDeclaredKeys) {
    // The values are matched to fields by position. Swapping two text fields in the record would
    // still compile, and this comparison would show it. The absent token is written as null, not
    // left out.
    EmailLoginData login{"a@b.c", "cGFzc3dvcmQxMjM=", std::nullopt, "skewerdash", -1};
    EXPECT_EQ(ToJson(login), R"({"email":"a@b.c","password":"cGFzc3dvcmQxMjM=",)"
                             R"("notificationToken":null,"gameId":"skewerdash",)"
                             R"("gameSettingsVersion":-1})");
    EXPECT_EQ(ToJson(EmailData{"a@b.c"}), R"({"email":"a@b.c"})");
    // The code is a text, so its leading zero is kept.
    EXPECT_EQ(ToJson(VerifyEmailAccountData{"a@b.c", "012345"}),
              R"({"email":"a@b.c","code":"012345"})");
}

TEST(AccountRecordsTest, PointsRecordRoundTripsExactly) {
    PointsSyncDTO p;
    p.GameId = "skewerdash";
    p.Points = 200;
    p.PointsHeight = 13;
    // Binary floating point cannot hold 0.07 exactly, so FromDouble has to settle on the short
    // decimal; the JSON below must read 0.07 with no stray digits.
    p.eCPM = *Decimal::FromDouble(0.00007 * 1000);
    // New on each run, so the expected text is put together around it.
    p.SyncGUID = Guid::NewGuid().ToString();
    p.AdsProvider = "AppLovin";
    p.UserEmail = "a@b.c";
    std::string text = ToJson(p);
    EXPECT_EQ(text, R"({"GameId":"skewerdash","Points":200,"SurveyPoints":0,"PointsHeight":13,)"
                    R"("eCPM":0.07,"SyncGUID":")" + *p.SyncGUID +
                        R"(","AdsProvider":"AppLovin","IsSyncingGuestPoints":false,)"
                        R"("UserEmail":"a@b.c","EnergyToSync":0,)"
                        R"("energyRechargeTimestamp":"0001-01-01T00:00:00"})");
    std::optional<PointsSyncDTO> back = ParseJson<PointsSyncDTO>(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->eCPM.ToString(), "0.07");
    EXPECT_EQ(back->SyncGUID, p.SyncGUID);
    // The time was never set: it is written as year 1 without a Z and must read back as the same
    // minimum value.
    EXPECT_EQ(back->energyRechargeTimestamp, DateTime::MinValue());
    EXPECT_EQ(ToJson(*back), text);
}

TEST(AccountRecordsTest, TotalPointsIsFlooredAtZeroAndNeverOverflows) {
    struct Case {
        int points;
        int survey;
        int total;
    } cases[] = {
        {200, 0, 200},
        {150, 350, 500},
        {-500, 100, 0},
        {INT32_MIN, INT32_MIN, 0},
        {INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MAX, -1, INT32_MAX - 1},
    };
    // The sum needs more than 32 bits before it is limited: twice INT32_MAX is 4294967294, which
    // is cut to 2147483647, and twice INT32_MIN is cut to 0. The floor applies to the sum and not
    // to each part, so -500 and 100 make -400 and give 0, not 100. INT32_MAX and -1 give a total
    // in range, which must come out unchanged.
    for (const Case& c : cases) {
        PointsSyncDTO p;
        p.Points = c.points;
        p.SurveyPoints = c.survey;
        EXPECT_EQ(p.GetTotalPoints(), c.total) << c.points << " + " << c.survey;
    }
}

} // namespace
} // namespace skewer
