#pragma once
#include "engine/App.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/Event.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"
#include "engine/ui/Ui.hpp"
#include "types/DateTime.hpp"

namespace skewer {

// The home menu: Play, Shop, Settings and Rate, and the daily apple gift.
class MainMenu : public Component {
public:
    static Instance<MainMenu> intance;
    static StaticEvent<> OnStartGame;
    static StaticEvent<> OnOpenShop;

    Ref<Button> giftButton;
    Ref<Text> giftLable;
    Ref<Object> giftLableCanvasGroup;  // fades the gift label
    Ref<Object> giftBlackScreen;
    Template giftParticle;
    Ref<UiImage> selectedKnifeImage;
    ClipRef giftSfx;
    int timeForNextGift = 480;  // minutes
    int minGiftApple = 40;
    int maxGiftApple = 70;  // exclusive

    static constexpr const char* READY_TEXT = "READY!";

    void OnPlayClick();
    void RateGame();
    void updateGiftStatus();
    void OnGiftClick();
    void HideGiftParticle();
    void OpenShopUI();
    void OpenSettingUI();

    // The time until the next gift, computed in UTC. A stored time further ahead than one gift
    // period (the clock was set back) is pulled back to now plus the period and stored.
    TimeSpan GiftTimeLeft() const;
    // "READY!" or the total hours, minutes and seconds left, each at least two digits.
    static std::string GiftLabelText(TimeSpan left);

protected:
    void OnCreate() override;
    void Start() override;

private:
    void Click();
    bool creditingGift_ = false;
};

} // namespace skewer
