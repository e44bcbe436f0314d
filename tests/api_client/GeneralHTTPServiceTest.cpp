/*
 * Checks how the client fetches the catalogue of games: one callback whatever the reply, a missing
 * list kept apart from an empty one, and entries with unfit ids dropped. Both tests go through
 * Fetch, which counts the callbacks and waits a few frames longer so that a second one would be
 * counted too.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api_client/GeneralHTTPService.hpp"
#include "api_client/ServicesFixture.hpp"

namespace skewer {
namespace {

using testing::ServerStandIn;

class GeneralHTTPServiceTest : public testing::ServicesFixture {
protected:
    GeneralHTTPService* service = host->AddComponent<GeneralHTTPService>();

    // The callback's value, and how often it came.
    std::optional<std::vector<GameItem>> Fetch(int* calls) {
        // The outer optional says whether the callback came, the inner one whether it brought a
        // list. With a single layer, a callback without a list would look like no callback and the
        // wait would run out.
        std::optional<std::optional<std::vector<GameItem>>> got;
        service->FetchAllGames([&](std::optional<std::vector<GameItem>> games) {
            ++*calls;
            got = std::move(games);
        });
        EXPECT_TRUE(WaitFor(got));
        return got.value_or(std::nullopt);
    }
};

TEST_F(GeneralHTTPServiceTest, TheCatalogueArrivesOnceWhateverTheReply) {
    struct Case {
        const char* name;
        ServerStandIn::Reply reply;
        std::optional<std::size_t> games;  // absent: a callback with no list
    };
    // The presence of GamesData decides, not Succeeded: an empty list under a refusal arrives as a
    // list of size 0, while a success without the key arrives as no list.
    const std::vector<Case> cases = {
        {"a list", ServerStandIn::Record(R"({"Succeeded":true,"GamesData":[{"StoreId":"com.brimo.one","GameId":"one",)"
                                         R"("GameName":"One","isFeatured":true},{"StoreId":"com.brimo.two",)"
                                         R"("GameId":"two-2","GameName":"Two"}]})"),
         2},
        {"a list under a refusal", ServerStandIn::Record(R"({"Succeeded":false,"GamesData":[]})"), 0},
        {"no list", ServerStandIn::Record(R"({"Succeeded":true})"), std::nullopt},
        {"empty", ServerStandIn::Empty(), std::nullopt},
        {"garbage", ServerStandIn::Garbage(), std::nullopt},
        {"no answer", ServerStandIn::NoAnswer(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.AnswerOnce("api/serverstatus/allgames", c.reply);
        int calls = 0;
        const std::optional<std::vector<GameItem>> games = Fetch(&calls);
        EXPECT_EQ(calls, 1);
        // Has to stop the test on a mismatch, because *c.games is read below whenever a list
        // arrived.
        ASSERT_EQ(games.has_value(), c.games.has_value());
        if (games) {
            EXPECT_EQ(games->size(), *c.games);
        }
    }
    const auto seen = server.Received("api/serverstatus/allgames");
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].query, "");
    EXPECT_EQ(seen[0].rawBody, "");
}

TEST_F(GeneralHTTPServiceTest, EntriesThatWouldBuildUnsafeUrlsAreDropped) {
    struct Entry {
        const char* storeId;  // nullptr: null
        const char* gameId;
        bool kept;
    };
    // The first two rows show what passes, including underscores, digits and a hyphen. Each later
    // row spoils just one of the two ids and keeps the other valid, so the drop can only come from
    // that one: an empty part between or after dots, a part starting with a digit, a character
    // with a meaning in URLs, or a missing value.
    const std::vector<Entry> entries = {
        {"com.brimo.knives", "knives", true},
        {"com.brimo.a_b2", "Game_2-x", true},
        {"nodots", "ok", false},
        {"com..double", "ok", false},
        {"com.brimo.", "ok", false},
        {"com.1brimo", "ok", false},
        {"com.brimo&x=1", "ok", false},
        {"com.brimo.ok", "../../etc", false},
        {"com.brimo.ok", "a b", false},
        {"com.brimo.ok", "", false},
        {"com.brimo.ok", nullptr, false},
        {nullptr, "ok", false},
    };
    Json list = Json::array();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        GameItem g;
        if (entries[i].storeId) g.StoreId = entries[i].storeId;
        if (entries[i].gameId) g.GameId = entries[i].gameId;
        // The row number goes into the name because several rows share the same ids; the names
        // then tell which rows survived.
        g.GameName = "Game " + std::to_string(i);
        list.push_back(ToJsonValue(g));
    }
    Json reply = Json::object();
    reply["Succeeded"] = true;
    reply["GamesData"] = list;
    server.Answer("api/serverstatus/allgames", ServerStandIn::Record(DumpJson(reply)));

    int calls = 0;
    const std::optional<std::vector<GameItem>> games = Fetch(&calls);
    ASSERT_TRUE(games);
    std::vector<std::string> names;
    for (const GameItem& g : *games) names.push_back(g.GameName.value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"Game 0", "Game 1"}));
}

} // namespace
} // namespace skewer
