#include "HomeFixture.hpp"

namespace skewer::testing {
namespace {

class VersionGateTest : public HomeTest {};

// This build is 2. A higher requirement asks for the update (OK opens the store page and quits),
// a lower one asks to wait (either button quits), an equal one or none (-1, or 0 from a record
// without the key) shows nothing.
TEST_F(VersionGateTest, RequiredBuildAboveEqualAndBelow) {
    Config::Set("identifier", "com.brimo.skewerdash");
    const struct {
        int required;
        const char* title;
        bool okOpensStore;
    } cases[] = {{3, "New Game Version", true}, {1, "Updating...", false}, {2, "", false}, {-1, "", false}, {0, "", false}};
    for (const auto& c : cases) {
        // A saved record stays in force at the start (no server here), and the gate reads it.
        InstallSettings(c.required, false);
        backend().urlsOpened.clear();
        const int quitsBefore = backend().quitRequests;
        LoadHome();
        EXPECT_EQ(PopupTitle(), c.title) << c.required;
        if (*c.title) {
            PopupManager::instance->Action_OK();
            EXPECT_EQ(backend().quitRequests, quitsBefore + 1) << c.required;
            EXPECT_EQ(!backend().urlsOpened.empty(), c.okOpensStore) << c.required;
            if (c.okOpensStore) {
                EXPECT_EQ(backend().urlsOpened.back(), "market://details?id=com.brimo.skewerdash");
            }
        }
    }
}

// Close quits as well.
TEST_F(VersionGateTest, CloseOfAGatePopupQuits) {
    InstallSettings(9, false);
    LoadHome();
    PopupManager::instance->Action_CLOSE();
    EXPECT_EQ(backend().quitRequests, 1);
}

// Maintenance alone shows its notice and the game goes on; with a gate popup as well, the gate
// popup is the one shown.
TEST_F(VersionGateTest, MaintenanceNoticeYieldsToTheGate) {
    InstallSettings(2, true);
    LoadHome();
    EXPECT_EQ(PopupTitle(), "Work in progress..");
    PopupManager::instance->Action_OK();
    EXPECT_EQ(backend().quitRequests, 0);
    InstallSettings(3, true);
    LoadHome();
    EXPECT_EQ(PopupTitle(), "New Game Version");
}

} // namespace
} // namespace skewer::testing
