#pragma once
#include <vector>

#include "engine/App.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/Event.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {

class KnifeShop;

// A knife design of the shop: the template the game throws and its picture.
struct ShopKnife {
    Template knife;
    SpriteRef sprite;
};

// One tile of the shop's grid.
class ShopItem : public Component {
public:
    int index = 0;
    Ref<UiImage> bgImage;
    Ref<UiImage> knifeImage;  // its first child is the lock overlay
    Ref<Object> selectIamge;
    Color unlockKnifeBGColor = Color::Hex(0x3A4166);
    Color lockKnifeBGColor = Color::Hex(0x23283F);
    Color unlockKnifeColor = Color::Clear();
    Color lockKnifeColor = Color::Hex(0x0E1020, 0.9f);
    ClipRef unlockKnifesfx;
    ClipRef lockKnifesfx;
    ClipRef confirmKnifeSfx;
    Ref<KnifeShop> shopRef;
    ShopKnife knifeRef;

    static std::string UnlockKey(int index);
    // Knife 0 is always owned; another is owned when its key holds 1.
    bool KnifeUnlock() const;
    void KnifeUnlock(bool owned);
    bool selected() const;
    void selected(bool value);

    void setup(int i, KnifeShop* shop);
    void OnClick();
    void UpdateUIColor();
};

// The knife shop: choose the knife that is thrown, and unlock knives for apples.
class KnifeShop : public Component {
public:
    static Instance<KnifeShop> intance;
    static Ref<ShopItem> selectedItem;
    static StaticEvent<> OnCloseShop;

    Ref<Object> shopUIParent;
    Ref<Object> bg;
    Template shopKnifeTemplate;  // one tile (with a ShopItem)
    Ref<Object> shopPageContent;
    std::vector<ShopKnife> shopKnifeList;
    std::vector<Ref<ShopItem>> shopItems;
    Ref<Text> unlockKnifeCounterLbl;
    Ref<Button> unlockNowBtn;
    Ref<Button> unlockRandomBtn;
    Ref<UiImage> selectedKnifeImageUnlock;
    Ref<UiImage> selectedKnifeImageLock;
    Ref<Object> knifeBackeffect1;
    Ref<Object> knifeBackeffect2;
    int UnlockPrice = 250;
    int UnlockRandomPrice = 250;
    ClipRef onUnlocksfx;
    ClipRef RandomUnlockSfx;
    Ref<Object> topRightCorner;
    bool unlockingRandom = false;

    static constexpr float CORNER_SHIFT = 77;
    static constexpr float DRAW_STEP_SECONDS = 0.2f;
    static constexpr const char* NOT_ENOUGH_APPLES = "Opps! Don't have enough apples";
    static constexpr const char* ALREADY_UNLOCKED = "It's already unlocked!";

    void ShowShop();
    void CloseShop();
    void SetupShop();
    void UpdateUI();
    void UnlockKnife();
    void UnlockRandomKnife();
    ShopItem* selectedShopItem() const;
    // The stored choice, or 0 when it is outside the list or names a knife not owned.
    int SelectedIndex() const;
    bool isOpen() const { return shopUIParent && shopUIParent->activeSelf(); }

protected:
    void OnCreate() override;
    void Start() override;

private:
    Task RandomDraw();
    void Unlock(ShopItem* item);
    void Click();
};

// The shop's free-apples button: asks for a rewarded video that pays apples.
class RewardedVideoButton : public Component {
public:
    using AppleCallback = std::function<void(int)>;
    static StaticEvent<AppleCallback> OnShowShopAd;
    int rewardedVideoAmount = 50;  // the scene's game configuration value
    void OnClick();
};

} // namespace skewer
