#include "shell/FirebaseController.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.hpp"
#include "shell/notifications/NotificationsFixture.hpp"
#include "prefs/Prefs.hpp"

namespace skewer {
namespace {

class FirebaseControllerTest : public testing::NotificationsFixture {
protected:
    // Subscribes before the component exists, so that the first announcement cannot be missed.
    FirebaseController* Start() {
        FirebaseController::OnFCMTokenReceived += [this](const std::string& t) { announced.push_back(t); };
        return app->CreateObject("Firebase")->AddComponent<FirebaseController>();
    }
    std::vector<std::string> announced;
};

TEST_F(FirebaseControllerTest, TheTokenArrivesAMomentAfterStartAndIsStored) {
    EXPECT_FALSE(FirebaseController::HasFCMToken());
    EXPECT_EQ(FirebaseController::GetFCMToken(), std::nullopt);
    Start();
    // Two frames are not enough for the answer; the further 0.6 seconds are.
    app->AdvanceFrames(2);
    EXPECT_TRUE(FirebaseController::FCMToken.empty());
    app->Advance(0.6);

    const std::string token = messaging->token();
    EXPECT_EQ(FirebaseController::FCMToken, token);
    EXPECT_EQ(announced, std::vector<std::string>{token});
    EXPECT_EQ(FirebaseController::GetFCMToken(), token);
    EXPECT_EQ(Prefs::GetString("fcm_token").find(token), std::string::npos);  // kept encrypted

    // A rotation replaces it.
    messaging->RotateToken();
    EXPECT_NE(messaging->token(), token);
    // The new token is stored and announced without another start, which makes two announcements
    // in all.
    EXPECT_EQ(FirebaseController::GetFCMToken(), messaging->token());
    EXPECT_EQ(announced.size(), 2u);

    FirebaseController::DeleteFCMToken();
    EXPECT_EQ(FirebaseController::GetFCMToken(), std::nullopt);
}

TEST_F(FirebaseControllerTest, TheDeviceKeepsItsTokenAcrossRuns) {
    Start();
    app->Advance(1);
    const std::string first = FirebaseController::FCMToken;
    ASSERT_FALSE(first.empty());

    // A new app plays the next run: the static token is empty again, but the store still has the
    // first one.
    MakeApp(std::make_unique<HeadlessBackend>());
    EXPECT_TRUE(FirebaseController::FCMToken.empty());  // only what this run received
    EXPECT_EQ(FirebaseController::GetFCMToken(), first);
    Start();
    app->Advance(1);
    EXPECT_EQ(FirebaseController::FCMToken, first);
    // Kept in the encrypted store alone, in no file of its own.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename().string().starts_with("prefs.db")) << entry.path();
}

// The log line names the sender, the first field of the message.
TEST_F(FirebaseControllerTest, ReceivedMessagesAreLogged) {
    testing::LogCapture log;
    Start();
    app->Advance(1);
    messaging->Receive({"1234567890", "m1", {{"kind", "promo"}}});
    EXPECT_TRUE(log.HasInfo("Received a new message from: 1234567890"));
}

TEST_F(FirebaseControllerTest, UnavailableDependenciesLeaveMessagingOff) {
    testing::LogCapture log;
    messaging->dependencyStatus = MessagingDependencyStatus::UnavailableUpdaterequired;
    Start();
    app->Advance(2);
    EXPECT_TRUE(log.HasError("Could not resolve all Firebase dependencies: UnavailableUpdaterequired"));
    EXPECT_FALSE(FirebaseController::HasFCMToken());
    // With the dependencies unresolved, a new token must be neither announced nor stored.
    messaging->RotateToken();
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(FirebaseController::GetFCMToken(), std::nullopt);
}

TEST_F(FirebaseControllerTest, AControllerGoneBeforeTheAnswerDoesNothing) {
    FirebaseController* controller = Start();
    // Destroyed before any time has passed, so the token would arrive for a component that no
    // longer exists.
    app->Destroy(&controller->object());
    app->Advance(1);
    EXPECT_TRUE(announced.empty());
    EXPECT_FALSE(FirebaseController::HasFCMToken());
    messaging->Receive({"sender", "m", {}});  // nobody listens any more
}

TEST_F(FirebaseControllerTest, ADamagedStoredTokenReadsAsNone) {
    // Plain text written past the encryption must read as no token instead of being handed out or
    // raising an error.
    Prefs::SetString("fcm_token", "damaged");
    EXPECT_EQ(FirebaseController::GetFCMToken(), std::nullopt);
}

} // namespace
} // namespace skewer
