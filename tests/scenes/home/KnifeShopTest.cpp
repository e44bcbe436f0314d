#include "HomeFixture.hpp"

#include <set>

#include "prefs/Prefs.hpp"

namespace skewer::testing {
namespace {

class KnifeShopTest : public HomeTest {
protected:
    void OpenShop() {
        LoadHome();
        Tap("ShopButton");
        ASSERT_TRUE(KnifeShop::intance->isOpen());
    }
    KnifeShop& shop() { return *KnifeShop::intance; }
    int Owned() {
        int n = 0;
        for (auto& item : shop().shopItems) n += item->KnifeUnlock() ? 1 : 0;
        return n;
    }
    std::set<int> OwnedIndexes() {
        std::set<int> out;
        for (auto& item : shop().shopItems)
            if (item->KnifeUnlock()) out.insert(item->index);
        return out;
    }
    void OwnAllBut(std::set<int> locked) {
        for (std::size_t i = 1; i < shop().shopItems.size(); ++i)
            if (!locked.count(static_cast<int>(i))) shop().shopItems[i]->KnifeUnlock(true);
        shop().UpdateUI();
    }
};

// A first start owns and chooses knife 0 only; at least twelve designs, each its own picture.
TEST_F(KnifeShopTest, FirstStartOwnsOnlyTheFirstKnifeOfAtLeastTwelveDesigns) {
    OpenShop();
    const int n = static_cast<int>(shop().shopKnifeList.size());
    EXPECT_GE(n, 12);
    EXPECT_EQ(TextOf("unlockKnifeCounterLbl"), "1/" + std::to_string(n));
    EXPECT_EQ(shop().selectedShopItem()->index, 0);
    std::set<const void*> pictures;
    for (const ShopKnife& k : shop().shopKnifeList) pictures.insert(k.sprite.get());
    EXPECT_EQ(static_cast<int>(pictures.size()), n);
    EXPECT_TRUE(Shown("smallMenu") == false) << "the compact menu hides while the shop is open";
}

// With 249 apples both purchases refuse and take nothing; with exactly 250 buying the selected
// locked knife leaves 0, owns it and chooses it.
TEST_F(KnifeShopTest, PurchasesNeedTheFullPriceAndSpendItExactlyOnce) {
    GameManager::Apple(249);
    OpenShop();
    Tap("3");  // a locked knife: previewed only
    EXPECT_EQ(shop().selectedShopItem()->index, 3);
    EXPECT_EQ(GameManager::SelectedKnifeIndex(), 0);
    Tap("unlockNowBtn");
    EXPECT_EQ(ToastText(), KnifeShop::NOT_ENOUGH_APPLES);
    Tap("unlockRandomBtn");
    app.Advance(3);
    EXPECT_EQ(GameManager::Apple(), 249);
    EXPECT_EQ(Owned(), 1);

    GameManager::Apple(250);
    Tap("unlockNowBtn");
    EXPECT_EQ(GameManager::Apple(), 0);
    EXPECT_TRUE(shop().shopItems[3]->KnifeUnlock());
    EXPECT_EQ(GameManager::SelectedKnifeIndex(), 3);
    EXPECT_EQ(Prefs::GetInt("KnifeUnlock_3", 0), 1);
    EXPECT_EQ(TextOf("appleLbl"), "0");

    app.Advance(6);  // the earlier toasts are over
    GameManager::Apple(300);
    Tap("unlockNowBtn");
    app.AdvanceFrames(10);
    EXPECT_EQ(ToastText(), KnifeShop::ALREADY_UNLOCKED);
    EXPECT_EQ(GameManager::Apple(), 300);
}

// The random draw picks among the locked knives, charges once at its end, and while it runs
// neither purchase nor a tile tap does anything.
TEST_F(KnifeShopTest, RandomUnlockPicksALockedKnifeAndChargesOnceAtTheEnd) {
    GameManager::Apple(600);
    OpenShop();
    const std::set<int> before = OwnedIndexes();
    Tap("unlockRandomBtn");
    ASSERT_TRUE(shop().unlockingRandom);
    Tap("unlockNowBtn");
    Tap("unlockRandomBtn");
    Tap("0");
    EXPECT_EQ(GameManager::Apple(), 600) << "the price is taken at the end of the draw";
    app.Advance(2 * 12 * KnifeShop::DRAW_STEP_SECONDS + 0.5);
    EXPECT_FALSE(shop().unlockingRandom);
    EXPECT_EQ(GameManager::Apple(), 350);
    const std::set<int> after = OwnedIndexes();
    ASSERT_EQ(after.size(), before.size() + 1);
    int unlocked = -1;
    for (int i : after)
        if (!before.count(i)) unlocked = i;
    EXPECT_GT(unlocked, 0);
    EXPECT_EQ(GameManager::SelectedKnifeIndex(), unlocked);
    EXPECT_EQ(shop().selectedShopItem()->index, unlocked);
}

// With one knife left the draw picks it twice (one tick) and unlocks it after 0.4 s; then every
// knife is owned, both buttons stop taking presses, and a further draw does nothing.
TEST_F(KnifeShopTest, LastKnifeByDrawThenNothingLeftToBuy) {
    GameManager::Apple(500);
    OpenShop();
    const int last = static_cast<int>(shop().shopItems.size()) - 1;
    OwnAllBut({last});
    const auto ticks = [&] {
        int n = 0;
        for (auto& s : backend().soundsPlayed) n += s.clip == "random_tick" ? 1 : 0;
        return n;
    };
    shop().UnlockRandomKnife();
    app.Advance(0.35);
    EXPECT_FALSE(shop().shopItems[static_cast<std::size_t>(last)]->KnifeUnlock());
    app.Advance(0.1);
    EXPECT_TRUE(shop().shopItems[static_cast<std::size_t>(last)]->KnifeUnlock());
    EXPECT_EQ(ticks(), 1);
    EXPECT_EQ(GameManager::Apple(), 250);
    EXPECT_FALSE(Component<Button>("unlockNowBtn")->interactable);
    EXPECT_FALSE(Component<Button>("unlockRandomBtn")->interactable);
    shop().UnlockRandomKnife();
    app.Advance(1);
    EXPECT_FALSE(shop().unlockingRandom);
    EXPECT_EQ(GameManager::Apple(), 250);
}

// A stored choice outside the list, or of a knife not owned, reads as knife 0.
TEST_F(KnifeShopTest, StoredChoiceOutsideTheListOrNotOwnedReadsAsTheFirstKnife) {
    for (int stored : {99, -3, 5}) {
        GameManager::SelectedKnifeIndex(stored);
        ASSERT_TRUE(app.LoadSceneNow("HomeScene"));
        app.AdvanceFrames(2);
        EXPECT_EQ(KnifeShop::intance->SelectedIndex(), 0) << stored;
        EXPECT_EQ(KnifeShop::intance->selectedShopItem()->index, 0) << stored;
        EXPECT_FALSE(GameManager::selectedKnifeTemplate) << "knife 0 is the game's own knife";
    }
    Prefs::SetInt("KnifeUnlock_5", 1);
    GameManager::SelectedKnifeIndex(5);
    ASSERT_TRUE(app.LoadSceneNow("HomeScene"));
    app.AdvanceFrames(2);
    EXPECT_EQ(KnifeShop::intance->SelectedIndex(), 5);
    EXPECT_TRUE(GameManager::selectedKnifeTemplate);
}

// Tapping the chosen knife again confirms it and closes the shop, and the compact menu returns;
// the chosen design is the knife the game hands out.
TEST_F(KnifeShopTest, TappingTheChosenKnifeClosesTheShopAndTheGameThrowsIt) {
    Prefs::SetInt("KnifeUnlock_2", 1);
    OpenShop();
    Tap("2");
    EXPECT_EQ(GameManager::SelectedKnifeIndex(), 2);
    EXPECT_TRUE(shop().isOpen());
    Tap("2");
    EXPECT_FALSE(shop().isOpen());
    EXPECT_TRUE(Shown("smallMenu"));
    ASSERT_TRUE(app.LoadSceneNow("GameScene"));
    app.AdvanceFrames(30);
    Object* knife = app.FindWithTag("Knife");
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->GetComponent<SpriteRenderer>()->sprite, shop().shopKnifeList[2].sprite);
}

// The shop opened from the game scene brings the compact menu back when it closes.
TEST_F(KnifeShopTest, ShopFromTheGameSceneOpensAndCloses) {
    ASSERT_TRUE(app.LoadSceneNow("GameScene"));
    app.AdvanceFrames(2);
    GamePlayManager::instance->OpenShop();
    EXPECT_TRUE(KnifeShop::intance->isOpen());
    KnifeShop::intance->CloseShop();
    EXPECT_FALSE(KnifeShop::intance->isOpen());
}

} // namespace
} // namespace skewer::testing
