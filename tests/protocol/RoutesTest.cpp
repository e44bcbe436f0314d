/*
 * Holds the route table, the failure replies and the message envelope to one another. Paths from
 * the table are looked up again through FindRoute, FailureReply is compared with the JSON of the
 * record that the path answers with, and sealed content has to come back under its own pass phrase
 * and as nullopt under another.
 */
#include <gtest/gtest.h>

#include <set>

#include "protocol/AccountRecords.hpp"
#include "protocol/Routes.hpp"
#include "protocol/WireEnvelope.hpp"
#include "protocol/WithdrawRecords.hpp"

namespace skewer {
namespace {

TEST(RoutesTest, EveryPathIsOnceInTheTableAndUnderTheApi) {
    std::set<std::string_view> paths;
    for (const Route& r : routes::ALL) {
        EXPECT_TRUE(paths.insert(r.path).second) << r.path;
        EXPECT_TRUE(r.path.starts_with(routes::API_PREFIX)) << r.path;
        EXPECT_EQ("/" + r.Endpoint(), r.path);
        // Compares addresses, so FindRoute must hand back the table's own entry and not a copy;
        // the loop takes r by reference for this reason.
        EXPECT_EQ(FindRoute(r.path), &r);
    }
    EXPECT_EQ(FindRoute("/api/user/registerpoints"), nullptr) << "paths are matched exactly";
    EXPECT_TRUE(routes::SignOut.Accepts("GET") && routes::SignOut.Accepts("POST"));
    EXPECT_FALSE(routes::RegisterPoints.Accepts("GET"));
    EXPECT_FALSE(routes::WithdrawHistory.Accepts("POST"));
}

TEST(RoutesTest, FailuresAreWrittenAsTheRoutesReplyRecord) {
    const struct {
        std::string_view path;
        std::string expected;
    } cases[] = {
        {routes::Login.path, ToJson(AuthenticationResponse::ErrorResponse("X"))},
        {routes::ServerStatus.path, ToJson(AuthenticationResponse::ErrorResponse("X"))},
        {routes::RegisterPoints.path, ToJson(UserResponse::ErrorResponse("X"))},
        {routes::RequestWithdraw.path, ToJson(RequestWithdrawResponse::ErrorResponse("X"))},
        {routes::WithdrawPriceQuotes.path, ToJson(WithdrawPriceResponse::ErrorResponse())},
        {routes::WithdrawHistoryCount.path, ToJson(WithdrawHistoryResponse::ErrorResponse())},
        {routes::AllGames.path, R"({"Succeeded":false,"ErrorMessage":"X"})"},
        // Not a route: the record its folder's routes share, plain where they differ.
        {"/api/user/nothing", ToJson(UserResponse::ErrorResponse("X"))},
        {"/api/auth/nothing", ToJson(AuthenticationResponse::ErrorResponse("X"))},
        {"/api/withdraw/nothing", R"({"Succeeded":false,"ErrorMessage":"X"})"},
        {"/elsewhere", R"({"Succeeded":false,"ErrorMessage":"X"})"},
        {"", R"({"Succeeded":false,"ErrorMessage":"X"})"},
    };
    // An unknown path, even an empty one, still has to yield a well-formed reply.
    for (const auto& c : cases) EXPECT_EQ(FailureReply(c.path, "X"), c.expected) << c.path;
}

TEST(WireEnvelopeTest, SealedContentOpensOnlyWithItsPassPhrase) {
    const std::string sealed = WireEnvelope::Seal("{\"Points\":5}", "phrase");
    EXPECT_NE(sealed, WireEnvelope::Seal("{\"Points\":5}", "phrase")) << "fresh salt and IV each time";
    EXPECT_EQ(WireEnvelope::Open(sealed, "phrase"), "{\"Points\":5}");
    EXPECT_EQ(WireEnvelope::Open(sealed, "another phrase"), std::nullopt);
    // Input that is no envelope gives nullopt instead of an exception: no JSON, an object without
    // data, a number as data, a string that is no cipher text, and an array.
    for (const char* body : {"", "not json", "{}", "{\"data\":42}", "{\"data\":\"bm90IGNpcGhlcg==\"}", "[\"data\"]"})
        EXPECT_EQ(WireEnvelope::Open(body, "phrase"), std::nullopt) << body;
    // The quote inside the content must be escaped, or it would end the JSON string early.
    EXPECT_EQ(WireEnvelope::Plain("a\"b"), R"({"data":"a\"b"})");
}

} // namespace
} // namespace skewer
