#include "HomeFixture.hpp"

#include "economy/AccountManager.hpp"
#include "economy/UserController.hpp"
#include "shell/PackageInstanceKeeper.hpp"
#include "shell/RatingPopupTimer.hpp"
#include "shell/AppOpenPrompts.hpp"
#include "backends/sim/StandIns.hpp"

namespace skewer::testing {
namespace {

class StartupTest : public HomeTest {};

// Each start of the home screen runs the start-up in order: the screen's components, the session,
// the settings events, the points controller.
TEST_F(StartupTest, EveryHomeStartRunsTheSequenceInOrder) {
    LogCapture log;
    for (int start = 0; start < 2; ++start) {
        log.infos.clear();
        LoadHome();
        std::vector<std::string> steps;
        for (const std::string& line : log.infos)
            if (line.rfind("start-up: ", 0) == 0 && line.find("launch") == std::string::npos) steps.push_back(line.substr(10));
        EXPECT_EQ(steps, (std::vector<std::string>{"1 screen components started",
                                                    "2 the sign-in controller decides the session",
                                                    "3 settings installed (early)", "3 settings installed",
                                                    "4 guest start: the points controller answers"}))
            << "start " << start;
        ASSERT_TRUE(app.LoadSceneNow("GameScene"));
        app.AdvanceFrames(2);
    }
}

// The points controller's full-screen loader covers the start until the balance shows; its small
// mark is in the scene, hidden while nothing is processed.
TEST_F(StartupTest, ThePointsLoadersAreInTheScene) {
    ASSERT_TRUE(app.LoadSceneNow("HomeScene"));
    UserController* points = Component<UserController>("HomeServices");
    ASSERT_NE(points, nullptr);
    ASSERT_TRUE(points->solid_loader);
    ASSERT_TRUE(points->loadingObject);
    EXPECT_TRUE(points->solid_loader->activeInHierarchy());
    LoadHome();
    points = Component<UserController>("HomeServices");
    EXPECT_FALSE(points->solid_loader->activeInHierarchy());
    EXPECT_FALSE(points->loadingObject->activeSelf());
    EXPECT_TRUE(points->loadingObject->transform().parent()->activeInHierarchy()) << "beside the balance, on the menu";
}

// The services object exists once: the copy each later scene brings is discarded before any of
// its components is created, and the kept one survives the scene loads.
TEST_F(StartupTest, OneServicesObjectSurvivesSceneLoads) {
    LoadHome();
    PackageInstanceKeeper* kept = PackageInstanceKeeper::instance;
    ASSERT_NE(kept, nullptr);
    for (const char* scene : {"GameScene", "HomeScene", "GameScene"}) {
        ASSERT_TRUE(app.LoadSceneNow(scene));
        app.AdvanceFrames(2);
        EXPECT_EQ(PackageInstanceKeeper::instance.get(), kept) << scene;
        int live = 0;
        for (auto& o : app.objects()) live += o->name == "PackageServices" && !o->destroyRequested() ? 1 : 0;
        EXPECT_EQ(live, 1) << scene;
    }
}

// A copy of the services object creates none of its other components.
struct CreationProbe : Component {
    static inline int created = 0;
    void OnCreate() override { ++created; }
};
TEST_F(StartupTest, TheDiscardedCopyCreatesNoComponents) {
    LoadHome();
    CreationProbe::created = 0;
    {
        App::BuildScope scope(app);
        Object* copy = app.CreateObject("PackageServices");
        copy->AddComponent<PackageInstanceKeeper>();
        copy->AddComponent<CreationProbe>();
        app.CreateObject("Child", copy)->AddComponent<CreationProbe>();
    }
    app.AdvanceFrames(1);
    EXPECT_EQ(CreationProbe::created, 0);
}

// The launch counter: the first launch shows the how-to panel, the second nothing, the third and
// later the rating prompt with its reward; returning home in the same run is not a launch. Each
// case is a run of its own (an app of its own).
TEST(LaunchCounterTest, LaunchCountsDecideHowToAndRatingPrompt) {
    IsolatedConfig config;
    Prefs::OpenInMemory();
    StringCipher::passPhrase = "launch counter pass phrase";
    const struct {
        int stored;
        bool howTo;
        bool rating;
    } cases[] = {{0, true, false}, {1, false, false}, {2, false, true}, {5, false, true}};
    for (const auto& c : cases) {
        Prefs::DeleteAll();
        EncryptedSave::Save(SpecialPopupController::COUNT_KEY, c.stored);
        App app(std::make_unique<HeadlessBackend>());
        Config::Set("server_url", "");
        InstallMissingStandIns();
        RegisterScenes(app);
        auto shown = [&](const char* name) {
            for (auto& o : app.objects())
                if (o->name == name && !o->destroyRequested()) return o->activeInHierarchy();
            return false;
        };
        ASSERT_TRUE(app.LoadSceneNow("HomeScene"));
        app.AdvanceFrames(2);
        EXPECT_EQ(shown("howToPopup"), c.howTo) << c.stored;
        EXPECT_EQ(shown("Popup"), c.rating) << c.stored;
        EXPECT_EQ(SpecialPopupController::GetAppOpenCount(), c.stored + 1);
        ASSERT_TRUE(app.LoadSceneNow("GameScene"));
        app.AdvanceFrames(1);
        ASSERT_TRUE(app.LoadSceneNow("HomeScene"));
        app.AdvanceFrames(2);
        EXPECT_EQ(SpecialPopupController::GetAppOpenCount(), c.stored + 1) << "one count per run";
        EXPECT_FALSE(shown("howToPopup"));
    }
    Prefs::Close();
}

class RatingPromptTest : public HomeTest {
protected:
    void SetUp() override {
        LoadHome();
        timer = app.CreateObject("Timer")->AddComponent<RatingPopupTimer>();
    }
    bool Try(std::function<void()> rate = nullptr, std::function<void()> later = nullptr) {
        const bool shown = timer->TryShowRatingPopup("100 Free Points!", std::move(rate), std::move(later));
        EXPECT_EQ(shown, !PopupTitle().empty());
        return shown;
    }
    RatingPopupTimer* timer = nullptr;
};

// Shown on the first call, not again within two hours, again after; seven Laters end it, and the
// caller's Later runs each time although the lists were flushed after showing.
TEST_F(RatingPromptTest, IntervalAndLaterCount) {
    int laters = 0;
    ASSERT_TRUE(Try(nullptr, [&] { ++laters; }));
    EXPECT_EQ(Prefs::GetInt(RatingPopupTimer::TIMES_KEY, -1), 7);
    PopupManager::instance->Action_LATER();
    EXPECT_EQ(laters, 1);
    EXPECT_EQ(Prefs::GetInt(RatingPopupTimer::TIMES_KEY, -1), 6);
    WallClock::Advance(3600);
    EXPECT_FALSE(Try());
    for (int i = 0; i < 6; ++i) {
        WallClock::Advance(2 * 3600);
        ASSERT_TRUE(Try(nullptr, [&] { ++laters; })) << i;
        PopupManager::instance->Action_LATER();
    }
    EXPECT_EQ(laters, 7);
    EXPECT_EQ(Prefs::GetInt(RatingPopupTimer::TIMES_KEY, -1), 0);
    WallClock::Advance(10 * 3600);
    EXPECT_FALSE(Try());
}

// Rate it runs the caller's callback first, then ends the prompt for good and opens the store.
TEST_F(RatingPromptTest, RateItEndsThePromptAfterTheCallersCallback) {
    int countSeenByCallback = -1;
    ASSERT_TRUE(Try([&] { countSeenByCallback = Prefs::GetInt(RatingPopupTimer::TIMES_KEY, -1); }));
    PopupManager::instance->Action_RATE_IT();
    EXPECT_EQ(countSeenByCallback, 7);
    EXPECT_EQ(Prefs::GetInt(RatingPopupTimer::TIMES_KEY, -1), 0);
    ASSERT_FALSE(backend().urlsOpened.empty());
    EXPECT_EQ(backend().urlsOpened.back().rfind("market://details?id=", 0), 0u);
    WallClock::Advance(5 * 3600);
    EXPECT_FALSE(Try());
}

// A showing in the future (the clock was set back) holds the prompt until that moment plus two
// hours.
TEST_F(RatingPromptTest, FutureTimestampHoldsThePrompt) {
    ASSERT_TRUE(Try());
    PopupManager::instance->Action_CLOSE();
    WallClock::Advance(-3 * 3600);
    EXPECT_FALSE(Try());
    WallClock::Advance(3 * 3600 + 2 * 3600);
    EXPECT_TRUE(Try());
}

} // namespace
} // namespace skewer::testing

namespace skewer::testing {
namespace {

// From the third launch the rating prompt pays 100 points for Rate it, through the points
// controller: a guest's go to the local points.
TEST_F(StartupTest, RatingFromTheThirdLaunchPaysAHundredPoints) {
    EncryptedSave::Save(SpecialPopupController::COUNT_KEY, 2);
    LoadHome();
    ASSERT_EQ(PopupTitle(), "100 Free Points!");
    PopupManager::instance->Action_RATE_IT();
    app.AdvanceFrames(2);
    EXPECT_EQ(AccountManager::GetLocalPoints().GetTotalPoints(), 100);
    EXPECT_EQ(Prefs::GetInt(RatingPopupTimer::TIMES_KEY, -1), 0);
}

} // namespace
} // namespace skewer::testing
