/*
 * Builds a grid of knife tiles, tracks which one is highlighted and which one is equipped, and
 * sells knives for apples. SetupShop makes the tiles; a click goes to ShopItem::OnClick, which
 * moves the highlight, stores the choice if the knife is owned and calls UpdateUI. Highlight and
 * stored choice can differ, since a locked tile can be highlighted but not equipped. Both kinds of
 * purchase end in Unlock, after the caller has taken the price. While unlockingRandom is set, tile
 * clicks and direct purchases do nothing.
 */
#include "game/KnifeShop.hpp"

#include "game/GameManager.hpp"
#include "game/MainMenu.hpp"
#include "game/SettingUI.hpp"
#include "game/SoundManager.hpp"
#include "game/Toast.hpp"
#include "prefs/Prefs.hpp"
#include "engine/Random.hpp"

namespace skewer {

Instance<KnifeShop> KnifeShop::intance;
Ref<ShopItem> KnifeShop::selectedItem;
StaticEvent<> KnifeShop::OnCloseShop;
StaticEvent<RewardedVideoButton::AppleCallback> RewardedVideoButton::OnShowShopAd;

namespace {
[[maybe_unused]] const bool RESET_REGISTERED = [] {
    Statics::Register([] { KnifeShop::selectedItem = nullptr; });
    return true;
}();

void Play(const ClipRef& clip) {
    if (SoundManager* sm = SoundManager::instance) sm->PlaySingle(clip, 1);
}
} // namespace

// ---- tiles ----

std::string ShopItem::UnlockKey(int i) { return "KnifeUnlock_" + std::to_string(i); }

bool ShopItem::KnifeUnlock() const { return index == 0 || Prefs::GetInt(UnlockKey(index), 0) == 1; }
void ShopItem::KnifeUnlock(bool owned) { Prefs::SetInt(UnlockKey(index), owned ? 1 : 0); }

bool ShopItem::selected() const { return selectIamge && selectIamge->activeSelf(); }
// The active state of selectIamge is what selected() reads; selectedItem serves to find the
// earlier tile and switch it off. That nested call passes false, so it leaves selectedItem alone
// and goes no deeper.
void ShopItem::selected(bool value) {
    if (value) {
        if (ShopItem* previous = KnifeShop::selectedItem.get(); previous && previous != this) previous->selected(false);
        KnifeShop::selectedItem = this;
    }
    if (selectIamge) selectIamge->SetActive(value);
}

// i must be a valid position in shopKnifeList. index is set before UpdateUIColor runs because the
// ownership key is built from it, such as KnifeUnlock_3 for tile 3.
void ShopItem::setup(int i, KnifeShop* shop) {
    shopRef = shop;
    index = i;
    knifeRef = shop->shopKnifeList[static_cast<std::size_t>(i)];
    if (knifeImage) knifeImage->sprite = knifeRef.sprite;
    UpdateUIColor();
}

void ShopItem::UpdateUIColor() {
    const bool owned = KnifeUnlock();
    if (bgImage) bgImage->color = owned ? unlockKnifeBGColor : lockKnifeBGColor;
    if (!knifeImage) return;
    // A knife not owned shows as a silhouette under its lock overlay.
    knifeImage->color = owned ? Color::White() : Color::Hex(0x05060C);
    if (knifeImage->object().transform().childCount() > 0) {
        Object* overlay = knifeImage->object().transform().GetChild(0);
        if (UiImage* img = overlay->GetComponent<UiImage>()) img->color = owned ? unlockKnifeColor : lockKnifeColor;
        overlay->SetActive(!owned);
    }
}

void ShopItem::OnClick() {
    KnifeShop* shop = shopRef.get();
    if (!shop) return;
    // A draw in progress owns the selection.
    if (shop->unlockingRandom) return;
    const bool owned = KnifeUnlock();
    // Clicking an owned tile that is already highlighted confirms the choice and closes the shop.
    if (owned && selected()) {
        shop->CloseShop();
        Play(confirmKnifeSfx);
    }
    if (!selected()) {
        selected(true);
        if (!owned) Play(lockKnifesfx);
    }
    if (owned) {
        GameManager::SelectedKnifeIndex(index);
        Play(unlockKnifesfx);
    }
    shop->UpdateUI();
}

// ---- the shop ----

void KnifeShop::OnCreate() {
    if (!intance) intance = this;
}

void KnifeShop::Start() {
    SetupShop();
    UpdateUI();
}

void KnifeShop::Click() {
    if (SoundManager* sm = SoundManager::instance) sm->PlaybtnSfx();
}

// Reads the unlock key rather than a tile, so it also works before SetupShop has built the tiles.
// An empty list gives 0 too, which is why callers compare the result with a list's size before
// indexing.
int KnifeShop::SelectedIndex() const {
    const int stored = GameManager::SelectedKnifeIndex();
    if (stored <= 0 || stored >= static_cast<int>(shopKnifeList.size())) return 0;
    return Prefs::GetInt(ShopItem::UnlockKey(stored), 0) == 1 ? stored : 0;
}

void KnifeShop::SetupShop() {
    auto priceLabel = [](const Ref<Button>& button, int price) {
        if (!button) return;
        if (Text* t = button->object().GetComponentInChildren<Text>(true)) t->SetText(std::to_string(price));
    };
    priceLabel(unlockNowBtn, UnlockPrice);
    priceLabel(unlockRandomBtn, UnlockRandomPrice);
    shopItems.clear();
    if (!shopKnifeTemplate || !shopPageContent) return;
    for (std::size_t i = 0; i < shopKnifeList.size(); ++i) {
        Object* tile = app().Instantiate(shopKnifeTemplate, {0, 0}, 0, shopPageContent.get());
        tile->name = std::to_string(i);
        ShopItem* item = tile->GetComponent<ShopItem>();
        if (!item) continue;
        item->setup(static_cast<int>(i), this);
        if (Button* b = tile->GetComponent<Button>()) {
            Ref<ShopItem> ref(item);
            b->onClick += [ref] {
                if (ref) ref->OnClick();
            };
        }
        shopItems.emplace_back(item);
    }
    // Sending the stored choice through OnClick highlights its tile, passes its index back to
    // GameManager and refreshes the UI in one go.
    const int chosen = SelectedIndex();
    if (chosen < static_cast<int>(shopItems.size()) && shopItems[static_cast<std::size_t>(chosen)])
        shopItems[static_cast<std::size_t>(chosen)]->OnClick();
}

ShopItem* KnifeShop::selectedShopItem() const {
    for (const Ref<ShopItem>& item : shopItems)
        if (item && item->selected()) return item.get();
    return nullptr;
}

// Adds CORNER_SHIFT to the corner's y, and CloseShop subtracts it again, so calls to the two must
// alternate for the corner to return to its place.
void KnifeShop::ShowShop() {
    if (shopUIParent) shopUIParent->SetActive(true);
    if (topRightCorner) topRightCorner->transform().localPosition.y += CORNER_SHIFT;
    if (bg) bg->SetActive(true);
    // If a locked tile was left highlighted, opening the shop moves the highlight back to the
    // equipped knife.
    const int chosen = SelectedIndex();
    if (chosen < static_cast<int>(shopItems.size()))
        if (ShopItem* item = shopItems[static_cast<std::size_t>(chosen)].get(); item && !item->selected()) item->selected(true);
    UpdateUI();
}

void KnifeShop::CloseShop() {
    if (shopUIParent) shopUIParent->SetActive(false);
    if (topRightCorner) topRightCorner->transform().localPosition.y -= CORNER_SHIFT;
    OnCloseShop.Invoke();
    if (bg) bg->SetActive(false);
}

// Two sources feed the display: the highlighted tile decides the large preview and its effects,
// even for a locked knife, while the stored choice decides the template to throw and the main
// menu's picture. Browsing locked knives therefore leaves the equipped one unchanged.
void KnifeShop::UpdateUI() {
    if (ShopItem* item = selectedShopItem()) {
        const bool owned = item->KnifeUnlock();
        for (const Ref<UiImage>& big : {selectedKnifeImageUnlock, selectedKnifeImageLock})
            if (big) big->sprite = item->knifeRef.sprite;
        if (selectedKnifeImageUnlock) selectedKnifeImageUnlock->object().SetActive(owned);
        if (selectedKnifeImageLock) selectedKnifeImageLock->object().SetActive(!owned);
        if (knifeBackeffect1) knifeBackeffect1->SetActive(owned);
        if (knifeBackeffect2) knifeBackeffect2->SetActive(owned);
    }
    int owned = 0;
    for (const Ref<ShopItem>& item : shopItems)
        if (item && item->KnifeUnlock()) ++owned;
    if (unlockKnifeCounterLbl)
        unlockKnifeCounterLbl->SetText(std::to_string(owned) + "/" + std::to_string(shopKnifeList.size()));
    const bool allOwned = owned == static_cast<int>(shopItems.size());
    if (unlockNowBtn) unlockNowBtn->interactable = !allOwned;
    if (unlockRandomBtn) unlockRandomBtn->interactable = !allOwned;
    const int chosen = SelectedIndex();
    if (chosen < static_cast<int>(shopKnifeList.size())) {
        const ShopKnife& knife = shopKnifeList[static_cast<std::size_t>(chosen)];
        GameManager::selectedKnifeTemplate = knife.knife;
        if (MainMenu* menu = MainMenu::intance)
            if (menu->selectedKnifeImage) menu->selectedKnifeImage->sprite = knife.sprite;
    }
}

// Taking the price is up to the caller, and item must not be null. The key is written first
// because UpdateUIColor and SelectedIndex read it; the index is stored before UpdateUI so that the
// new knife's template is the one handed to the game.
void KnifeShop::Unlock(ShopItem* item) {
    item->KnifeUnlock(true);
    item->UpdateUIColor();
    GameManager::SelectedKnifeIndex(item->index);
    UpdateUI();
}

void KnifeShop::UnlockKnife() {
    if (unlockingRandom) return;
    ShopItem* item = selectedShopItem();
    // The balance is tested before ownership, so with 100 apples and a price of 250 an owned knife
    // also gets the message about apples.
    if (GameManager::Apple() < UnlockPrice) {
        Toast::ShowMessage(NOT_ENOUGH_APPLES, 1.5f);
        Click();
    } else if (!item || item->KnifeUnlock()) {
        Toast::ShowMessage(ALREADY_UNLOCKED, 1.5f);
        Click();
    } else {
        GameManager::Apple(GameManager::Apple() - UnlockPrice);
        Unlock(item);
        Play(onUnlocksfx);
    }
}

void KnifeShop::UnlockRandomKnife() {
    if (GameManager::Apple() < UnlockRandomPrice) {
        Toast::ShowMessage(NOT_ENOUGH_APPLES, 1.5f);
        Click();
        return;
    }
    if (unlockingRandom) return;
    bool anyLocked = false;
    for (const Ref<ShopItem>& item : shopItems)
        if (item && !item->KnifeUnlock()) anyLocked = true;
    // With every knife owned there is nothing to draw, and nothing is charged.
    if (!anyLocked) return;
    StartTask(RandomDraw());
}

// Each step picks at random among the tiles that were locked at the start and highlights the pick;
// the last one is the knife bought. There are twice as many steps as locked tiles: with 3 locked,
// 6 steps of 0.2 s take about 1.2 s. A tile drawn twice running makes no sound the second time,
// but the wait still applies.
Task KnifeShop::RandomDraw() {
    unlockingRandom = true;
    std::vector<Ref<ShopItem>> locked;
    for (const Ref<ShopItem>& item : shopItems)
        if (item && !item->KnifeUnlock()) locked.push_back(item);
    Ref<ShopItem> pick;
    const int steps = 2 * static_cast<int>(locked.size());
    for (int i = 0; i < steps; ++i) {
        pick = locked[static_cast<std::size_t>(Random::Range(0, static_cast<int>(locked.size())))];
        if (pick && !pick->selected()) {
            pick->selected(true);
            Play(RandomUnlockSfx);
        }
        co_await Seconds(DRAW_STEP_SECONDS);
    }
    // Cleared ahead of the two early exits below, so that they too leave the tiles clickable
    // again.
    unlockingRandom = false;
    if (!pick) co_return;
    // The price is taken at the end of the draw; the apples are checked again in case they were
    // spent meanwhile.
    if (GameManager::Apple() < UnlockRandomPrice) {
        Toast::ShowMessage(NOT_ENOUGH_APPLES, 1.5f);
        UpdateUI();
        co_return;
    }
    GameManager::Apple(GameManager::Apple() - UnlockRandomPrice);
    Unlock(pick.get());
    Play(onUnlocksfx);
}

void RewardedVideoButton::OnClick() {
    if (SoundManager* sm = SoundManager::instance) sm->PlaybtnSfx();
    // Copied into the callback so that the payout does not need the button when it runs; the int
    // passed to the callback is ignored.
    const int amount = rewardedVideoAmount;
    OnShowShopAd.Invoke([amount](int) {
        GameManager::Apple(GameManager::Apple() + amount);
        Toast::ShowMessage("You've received " + std::to_string(amount) + " apples", 2);
    });
}

} // namespace skewer
