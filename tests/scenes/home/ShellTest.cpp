#include "HomeFixture.hpp"

#include "support/LogCapture.hpp"

#include "game/GeneralFunction.hpp"
#include "game/SettingUI.hpp"
#include "engine/Time.hpp"
#include "shell/OpenAppOrUrl.hpp"
#include "shell/OpenStore.hpp"
#include "shell/ShareController.hpp"
#include "shell/AppOpenPrompts.hpp"

namespace skewer::testing {
namespace {

// Store identifiers and web addresses are checked as whole strings.
TEST(OpenStoreTest, IdentifiersAndAddressesMatchAsWholeStrings) {
    const struct {
        const char* text;
        bool package;
        bool appStore;
        bool web;
    } cases[] = {
        {"com.brimo.game", true, false, false},
        {"a.b", true, false, false},
        {"com.9lives", false, false, false},
        {"9com.lives", false, false, false},
        {"nodot", false, false, false},
        {"com.brimo.game\nevil", false, false, false},
        {"com..game", false, false, false},
        {"id123", false, true, false},
        {"id", false, false, false},
        {"id12x", false, false, false},
        {"xid123", false, false, false},
        {"https://example.com", false, false, true},
        {"http://www.example.co.uk/path?q=1&r=2#top", false, false, true},
        {"https://example.com/a b", false, false, false},
        {"javascript:alert(1)", false, false, false},
        {"https://x", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenStore::IsPackageName(c.text), c.package) << c.text;
        EXPECT_EQ(OpenStore::IsAppStoreId(c.text), c.appStore) << c.text;
        EXPECT_EQ(OpenStore::IsWebUrl(c.text), c.web) << c.text;
    }
    EXPECT_EQ(OpenStore::PercentEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
}

class ShellTest : public HomeTest {};

TEST_F(ShellTest, StoreOpensOnlyForAPackageName) {
    LoadHome();
    EXPECT_TRUE(OpenStore::OpenPlatformSpecificStore("com.brimo.game", "id1", "https://example.com"));
    EXPECT_FALSE(OpenStore::OpenPlatformSpecificStore("1com.brimo", "id1", "https://example.com"));
    EXPECT_FALSE(OpenStore::OpenPlatformSpecificStore("", "id1", "https://example.com"));
    EXPECT_EQ(backend().urlsOpened, std::vector<std::string>{"market://details?id=com.brimo.game"});
}

// A guest opening the invite panel sees only the login popup and the panel closes; without a
// stored username share and copy do nothing.
TEST_F(ShellTest, InvitePanelNeedsAnAccountWithAUsername) {
    LoadHome();
    Tap("InviteButton");
    EXPECT_EQ(PopupTitle(), "Invalid state");
    EXPECT_FALSE(Shown("InvitePanel"));
    PopupManager::instance->Action_CLOSE();

    ShareController* share = Named("InvitePanel")->GetComponent<ShareController>();
    share->isGuest = [] { return false; };
    share->username = [] { return std::optional<std::string>(""); };
    Tap("InviteButton");
    EXPECT_FALSE(Shown("InvitePanel"));
    share->CopyUsername();
    EXPECT_TRUE(backend().clipboardWrites.empty());
    PopupManager::instance->Action_CLOSE();

    share->username = [] { return std::optional<std::string>("knifeking"); };
    Tap("InviteButton");
    EXPECT_TRUE(Shown("InvitePanel"));
    Tap("copyUsernameButton");
    EXPECT_EQ(backend().clipboardWrites, std::vector<std::string>{"knifeking"});
    EXPECT_FALSE(Shown("InvitePanel"));
    EXPECT_NE(ShareController::InvitationText("knifeking", "https://brimo.games").find("Use my code: knifeking and get"),
              std::string::npos);
}

// Buttons whose effect happens elsewhere (the store, the clipboard, the share sheet) answer on
// the screen with a toast; the store link is logged too.
TEST_F(ShellTest, RateCopyAndShareAnswerWithAToast) {
    Config::Set("identifier", "com.brimo.skewerdash");
    LoadHome();
    testing::LogCapture log;
    Tap("RateButton");
    app.Advance(0.3);
    EXPECT_EQ(ToastText(), "Opening the store page");
    EXPECT_TRUE(log.HasInfo("the store page is opened: market://details?id=com.brimo.skewerdash"));
    app.Advance(3);

    ShareController* share = Named("InvitePanel")->GetComponent<ShareController>();
    share->isGuest = [] { return false; };
    share->username = [] { return std::optional<std::string>("knifeking"); };
    const struct {
        const char* button;
        const char* toast;
    } cases[] = {{"copyUsernameButton", "Username copied"}, {"shareButton", "Invitation shared"}};
    for (const auto& c : cases) {
        Tap("InviteButton");
        ASSERT_TRUE(Shown("InvitePanel"));
        Tap(c.button);
        app.Advance(0.3);
        EXPECT_EQ(ToastText(), c.toast);
        app.Advance(3);
    }
}

// A social page tries the app first and falls back to the web page after a second when the app
// did not take over; an empty or non-web address opens nothing.
TEST_F(ShellTest, SocialLinkFallsBackToTheWebPage) {
    Config::Set("insta_app_url", "instagram://user?username=brimo");
    Config::Set("insta_page_url", "https://instagram.com/brimo");
    LoadHome();
    OpenAppOrUrl* links = Named("HomeServices")->GetComponent<OpenAppOrUrl>();
    links->OpenInstagramURL();
    EXPECT_EQ(backend().urlsOpened, std::vector<std::string>{"instagram://user?username=brimo"});
    app.Advance(1.1);
    EXPECT_EQ(backend().urlsOpened.back(), "https://instagram.com/brimo");

    backend().urlsOpened.clear();
    links->OpenInstagramURL();
    backend().Focus(false);  // the app took over
    app.Advance(1.1);
    EXPECT_EQ(backend().urlsOpened, std::vector<std::string>{"instagram://user?username=brimo"});

    backend().urlsOpened.clear();
    Config::Set("help_page_url", "file:///etc/passwd");
    links->OpenHelpURL();  // not a web address
    EXPECT_TRUE(backend().urlsOpened.empty());
}

// The back key: within 3 s of the start it quits at once; later a first press shows the hint and a
// second within 3 s quits.
TEST_F(ShellTest, BackKeyHintsThenQuits) {
    LoadHome();
    ReleaseBack();
    EXPECT_EQ(backend().quitRequests, 1);
    EXPECT_TRUE(app.quitRequested());
}

TEST_F(ShellTest, BackKeyAfterStartShowsTheHintFirst) {
    LoadHome();
    app.Advance(4);
    ReleaseBack();
    EXPECT_EQ(backend().quitRequests, 0);
    app.AdvanceFrames(8);
    EXPECT_EQ(ToastText(), GeneralFunction::EXIT_HINT);
    app.Advance(3.2);
    ReleaseBack();
    EXPECT_EQ(backend().quitRequests, 0) << "more than 3 s later: the hint again";
    app.Advance(1);
    ReleaseBack();
    EXPECT_EQ(backend().quitRequests, 1);
}

// Two toasts queued back to back show one after the other, each for its own time.
TEST_F(ShellTest, ToastsShowOneAtATimeInOrder) {
    LoadHome();
    Toast::ShowMessage("first", 1);
    Toast::ShowMessage("second", 2);
    app.Advance(0.5);
    EXPECT_EQ(ToastText(), "first");
    app.Advance(1.5);  // 1 s shown, then 1 s fading out and away
    EXPECT_NE(ToastText(), "second");
    app.Advance(0.3);
    EXPECT_EQ(ToastText(), "second");
    app.Advance(2.5);
    EXPECT_EQ(ToastText(), "second") << "shown for its own two seconds";
    app.Advance(1);
    EXPECT_EQ(ToastText(), "");
}

// The two settings levels agree: each switch saves both keys. Switching the game's sound on clicks,
// off is silent; vibration on vibrates once; the template click obeys the sound switch.
TEST_F(ShellTest, SoundAndHapticSwitchesAgree) {
    LoadHome();
    Tap("SettingsButton");
    ASSERT_TRUE(Shown("SettingsPanel"));
    const auto clicks = [&] {
        int n = 0;
        for (auto& s : backend().soundsPlayed) n += s.clip == "button_click" ? 1 : 0;
        return n;
    };
    const int before = clicks();
    Tap("soundToggle");
    EXPECT_FALSE(GameManager::Sound());
    EXPECT_FALSE(EncryptedSave::Fetch<bool>("useSounds"));
    EXPECT_EQ(clicks(), before);
    Tap("soundToggle");
    EXPECT_TRUE(GameManager::Sound());
    EXPECT_TRUE(EncryptedSave::Fetch<bool>("useSounds"));
    EXPECT_EQ(clicks(), before + 1);
    Tap("vibrationToggle");
    EXPECT_FALSE(GameManager::Vibration());
    EXPECT_FALSE(EncryptedSave::Fetch<bool>("canVibrate"));
    EXPECT_TRUE(backend().vibrations.empty());
    Tap("vibrationToggle");
    EXPECT_EQ(backend().vibrations.size(), 1u);

    // The app's switches: off on the slider, read back, and pushed into the game's switches.
    HapticAndSoundController* app_switches = Named("HomeServices")->GetComponent<HapticAndSoundController>();
    app_switches->soundSlider->SetValue(0);
    app_switches->hapticSlider->SetValue(0);
    EXPECT_FALSE(app_switches->UseSounds);
    EXPECT_FALSE(GameManager::Sound());
    EXPECT_FALSE(GameManager::Vibration());
    backend().vibrations.clear();
    const int beforeFeedback = static_cast<int>(backend().soundsPlayed.size());
    app_switches->PerformSoundAndHaptic();
    EXPECT_TRUE(backend().vibrations.empty());
    EXPECT_EQ(static_cast<int>(backend().soundsPlayed.size()), beforeFeedback);
}

// Both settings screens show one truth: a switch changed on one is shown on the other at once,
// and a tap anywhere on the options' switch flips it.
TEST_F(ShellTest, BothSettingsScreensShowASwitchChangedOnEither) {
    LoadHome();
    Slider* optionsSound = Component<Slider>("soundSlider");
    Toggle* settingsSound = Component<Toggle>("soundToggle");
    ASSERT_NE(optionsSound, nullptr);
    ASSERT_NE(settingsSound, nullptr);
    Tap("SettingsButton");
    Tap("soundToggle");
    EXPECT_FALSE(settingsSound->isOn());
    EXPECT_FLOAT_EQ(optionsSound->value(), 0) << "the options screen shows what settings changed";
    Tap("closeSettingsButton");
    Tap("OptionsButton");
    ASSERT_TRUE(Shown("OptionsPanel"));
    Tap("soundSlider");  // its middle: a tap flips it
    EXPECT_FLOAT_EQ(optionsSound->value(), 1);
    EXPECT_TRUE(GameManager::Sound());
    EXPECT_TRUE(settingsSound->isOn()) << "and settings shows what options changed";
    Tap("hapticSlider");
    EXPECT_FALSE(Component<Toggle>("vibrationToggle")->isOn());
}

// A fresh install reads the app's switches as on and pushes them into the game's, whatever the
// game's switch held.
TEST_F(ShellTest, AbsentAppSwitchesReadOnAndOverwriteTheGameSwitches) {
    GameManager::Sound(false);
    LoadHome();
    EXPECT_TRUE(GameManager::Sound());
    EXPECT_TRUE(GameManager::Vibration());
}

// The scale-in grows in unscaled time (also at time scale 0), and hiding it mid-growth restores
// its designed scale for the next show.
TEST_F(ShellTest, ScaleInGrowsInUnscaledTimeAndHidingRestoresTheScale) {
    LoadHome();
    Object* card = Named("howToPopup")->FindChild("Card");
    ASSERT_NE(card, nullptr);
    Time::SetTimeScale(0);
    Named("howToPopup")->SetActive(true);
    app.AdvanceFrames(3);
    EXPECT_GT(card->transform().localScale.x, 0.0f);
    EXPECT_LT(card->transform().localScale.x, 1.0f);
    Named("howToPopup")->SetActive(false);
    EXPECT_FLOAT_EQ(card->transform().localScale.x, 1.0f);
    Named("howToPopup")->SetActive(true);
    app.Advance(0.5);
    EXPECT_FLOAT_EQ(card->transform().localScale.x, 1.0f);
    Time::SetTimeScale(1);
}

// Canvas fitting blends the width-or-height match linearly between the two aspects.
TEST(CanvasHelperTest, MatchBlendsBetweenTheAspects) {
    const struct {
        float aspect;
        float match;
    } cases[] = {{0.3f, 0.2f}, {0.5f, 0.2f}, {0.625f, 0.5f}, {0.75f, 0.8f}, {1.5f, 0.8f}};
    for (const auto& c : cases) EXPECT_NEAR(CanvasHelper::MatchFor(c.aspect, 0.5f, 0.75f, 0.2f, 0.8f), c.match, 1e-5) << c.aspect;
}

} // namespace
} // namespace skewer::testing

namespace skewer::testing {
namespace {

// Play fades the screen out, loads the game scene by name, and the new scene fades in.
TEST_F(ShellTest, PlayGoesThroughTheScreenFader) {
    LoadHome();
    Tap("PlayButton");
    EXPECT_TRUE(Shown("ScreenFader"));
    EXPECT_FALSE(Shown("smallMenu")) << "the compact menu hides when a run starts";
    app.Advance(0.25);
    EXPECT_EQ(app.activeSceneName(), "HomeScene");
    app.Advance(0.2);
    EXPECT_EQ(app.activeSceneName(), "GameScene");
    EXPECT_TRUE(Shown("ScreenFader")) << "still covering while the new scene fades in";
    app.Advance(0.45);
    EXPECT_FALSE(Shown("ScreenFader"));
}

} // namespace
} // namespace skewer::testing
