#include <optional>
#include <string>

#include "ads/PointsAward.hpp"
#include "economy/AccountManager.hpp"
#include "engine/ui/Ui.hpp"
#include "protocol/StringCipher.hpp"
#include "scenes/SceneFixture.hpp"
#include "shell/PopupManager.hpp"
#include "storage/SaveGate.hpp"
#include "storage/TestSupport.hpp"
#include "support/LogCapture.hpp"

namespace skewer::testing {
namespace {

// The game over a real store that cannot grow past 64 KiB: a write too large for it fails as on
// a full disk, and stays unsaved until that key is written again.
class SavesFailTest : public SceneTest {
protected:
    SavesFailTest() {
        StringCipher::passPhrase = "Saves0test1phrase2dddddddddddddddddddddddddddddddddddddddddddd";
        EXPECT_TRUE(Prefs::Open(path, 64 * 1024));
    }
    ~SavesFailTest() override { StringCipher::passPhrase.clear(); }

    void FillTheStore() { Prefs::SetString("filler", std::string(256 * 1024, 'x')); }
    void MakeRoom() { Prefs::SetString("filler", "x"); }
    static int LocalPoints() { return AccountManager::GetLocalPoints().Points; }

    LogCapture log;
    TempDir dir;
    const std::string path = dir.File("prefs.sqlite");
};

// The first failure is shown in the popup, naming the file and why, and not again at every save;
// an award waits (nothing is added that the device could not record) while play goes on; once a
// save is kept again the award goes.
TEST_F(SavesFailTest, AFailedSaveIsShownOnceAndAnAwardWaitsWhilePlayGoesOn) {
    StartGame();
    UseWheels(Wheel(20));
    app.AdvanceFrames(1);
    ASSERT_TRUE(AccountManager::isGuest());
    ASSERT_TRUE(AccountManager::HasEnergy());
    PopupManager* popup = PopupManager::instance;
    ASSERT_NE(popup, nullptr);
    ASSERT_FALSE(popup->IsShown());

    FillTheStore();
    ASSERT_TRUE(popup->IsShown());
    const std::string body = popup->POPUP_BODY->text;
    EXPECT_NE(body.find(path), std::string::npos) << body;
    EXPECT_NE(body.find("the disk is full"), std::string::npos) << body;
    popup->Action_OK();
    FillTheStore();  // the same kind again: the player has been told
    EXPECT_FALSE(popup->IsShown());

    const int before = LocalPoints();
    std::optional<bool> accepted;
    PointsAward::registerPoints(40, "IronSource", Decimal::Zero(), false, [&](bool a) { accepted = a; });
    EXPECT_EQ(SaveGate::Waiting(), 1u);
    ASSERT_TRUE(Throw());  // play goes on
    app.Advance(2 * SaveGate::RETRY_SECONDS + 0.5);  // the retries fail: the store is still full
    EXPECT_FALSE(accepted.has_value());
    EXPECT_EQ(LocalPoints(), before);
    EXPECT_FALSE(popup->IsShown());

    MakeRoom();
    EXPECT_FALSE(Prefs::SavesFailing());
    app.AdvanceFrames(1);
    EXPECT_EQ(SaveGate::Waiting(), 0u);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_TRUE(*accepted);
    EXPECT_EQ(LocalPoints(), before + 40);
}

// A failure while no screen (and so no popup) is up is told by the next screen's popup.
TEST_F(SavesFailTest, AFailureBetweenScreensIsToldByTheNextScreen) {
    ASSERT_EQ(PopupManager::instance, nullptr);
    FillTheStore();
    StartGame();
    app.Advance(0.5);
    PopupManager* popup = PopupManager::instance;
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->IsShown());
    EXPECT_NE(popup->POPUP_BODY->text.find(path), std::string::npos) << popup->POPUP_BODY->text;
}

// The retries themselves bring the waiting award through once the file takes the unsaved write.
TEST_F(SavesFailTest, AWaitingAwardGoesWhenARetryIsKept) {
    StartGame();
    Prefs::SetString("note", std::string(40 * 1024, 'n'));
    Prefs::SetString("filler", std::string(40 * 1024, 'x'));  // no room beside the note
    ASSERT_TRUE(Prefs::SavesFailing());
    const int before = LocalPoints();
    PointsAward::registerPoints(40, "IronSource", Decimal::Zero(), false, nullptr);
    ASSERT_EQ(SaveGate::Waiting(), 1u);
    Prefs::DeleteKey("note");  // room again, but the filler is still unsaved
    EXPECT_TRUE(Prefs::SavesFailing());
    app.Advance(SaveGate::RETRY_SECONDS + 0.1);
    EXPECT_FALSE(Prefs::SavesFailing());
    EXPECT_EQ(Prefs::GetString("filler").size(), 40u * 1024);
    app.AdvanceFrames(1);
    EXPECT_EQ(SaveGate::Waiting(), 0u);
    EXPECT_EQ(LocalPoints(), before + 40);
}

} // namespace
} // namespace skewer::testing
