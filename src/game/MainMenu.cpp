/*
 * Handles the home menu's buttons and the countdown to the next free apples. A repeating check
 * compares the stored due time with the clock, and that one result sets the gift button, the
 * label's blinking and its text together. Claiming a gift credits the apples, stores the next due
 * time and holds the button until the gift display is hidden again.
 */
#include "game/MainMenu.hpp"

#include <cstdio>

#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/KnifeShop.hpp"
#include "game/ScreenFader.hpp"
#include "game/SettingUI.hpp"
#include "game/SoundManager.hpp"
#include "game/Toast.hpp"
#include "engine/Device.hpp"
#include "types/Log.hpp"
#include "engine/Random.hpp"
#include "engine/Tween.hpp"
#include "types/Config.hpp"
#include "types/WallClock.hpp"

namespace skewer {

Instance<MainMenu> MainMenu::intance;
StaticEvent<> MainMenu::OnStartGame;
StaticEvent<> MainMenu::OnOpenShop;

void MainMenu::OnCreate() { intance = this; }

void MainMenu::Start() {
    updateGiftStatus();
    InvokeRepeating([this] { updateGiftStatus(); }, 1, 1);
}

void MainMenu::Click() {
    if (SoundManager* sm = SoundManager::instance) sm->PlaybtnSfx();
}

void MainMenu::OnPlayClick() {
    Click();
    // Listeners hear of the start before the scene change is requested. The true below asks for a
    // fade, and the load goes ahead directly where no fader is registered.
    OnStartGame.Invoke();
    CUtils::LoadScene(GamePlayManager::GAME_SCENE, true);
}

void MainMenu::RateGame() {
    Click();
    const std::string url = std::string("market://details?id=") + Config::Get("identifier");
    Log::Info("the store page is opened: " + url);
    Device::OpenURL(url);
    Toast::ShowMessage("Opening the store page", 1.5f);
}

TimeSpan MainMenu::GiftTimeLeft() const {
    // Read before the clock: an absent time reads as the moment of reading, so it is never ahead.
    const DateTime next = GameManager::NextGiftTime().ToUniversalTime();
    const DateTime now = WallClock::UtcNow();
    const TimeSpan period = TimeSpan::FromMinutes(timeForNextGift);
    TimeSpan left = next - now;
    // With the default 480 minutes, a stored time 600 minutes ahead is rewritten to 480 minutes
    // from now. A time already passed gives zero or less, which the callers take as ready.
    if (left > period) {
        GameManager::NextGiftTime((now + period).ToLocalTime());
        left = period;
    }
    return left;
}

std::string MainMenu::GiftLabelText(TimeSpan left) {
    if (left.TotalSeconds() <= 0) return READY_TEXT;
    // Fractions of a second are dropped, and hours are not wrapped into days: 3725 seconds give
    // 01:02:05.
    const long long totalSeconds = left.Ticks() / TimeSpan::TICKS_PER_SECOND;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", totalSeconds / 3600, totalSeconds / 60 % 60, totalSeconds % 60);
    return text;
}

void MainMenu::updateGiftStatus() {
    const TimeSpan left = GiftTimeLeft();
    const bool ready = left.TotalSeconds() <= 0;
    if (giftButton) giftButton->interactable = ready && !creditingGift_;
    if (ready && giftLableCanvasGroup) {
        // A ready gift blinks once a second.
        Object* group = giftLableCanvasGroup.get();
        // Cancelling first keeps the fades of an earlier check from running against the new ones.
        // Down and up take 0.8 seconds together, so a blink ends before the next one-second check.
        Tween::CancelAll(group);
        Tween::Fade(group, 0, 0.4f).OnComplete([group] { Tween::Fade(group, 1, 0.4f); });
    } else if (giftLableCanvasGroup) {
        // A blink may have been cut off halfway, so the label is set back to full opacity.
        Tween::CancelAll(giftLableCanvasGroup.get());
        giftLableCanvasGroup->opacity = 1;
    }
    if (giftLable) giftLable->SetText(GiftLabelText(left));
}

void MainMenu::OnGiftClick() {
    // One gift per press of a ready button; a second press while it is credited gets nothing.
    if (creditingGift_ || GiftTimeLeft().TotalSeconds() > 0) return;
    creditingGift_ = true;
    Click();
    const int n = Random::Range(minGiftApple, maxGiftApple);
    Toast::ShowMessage("You got " + std::to_string(n) + " Apples", 1.5f);
    GameManager::Apple(GameManager::Apple() + n);
    // The due time must be stored before the refresh below, or the refresh would still find the
    // gift ready and start the blink.
    GameManager::NextGiftTime(WallClock::Now().AddMinutes(timeForNextGift));
    updateGiftStatus();
    if (giftBlackScreen) giftBlackScreen->SetActive(true);
    if (giftParticle) app().Instantiate(giftParticle, {0, 0}, 0);
    if (SoundManager* sm = SoundManager::instance) sm->PlaySingle(giftSfx, 1);
    // The claim stays open for these two seconds; HideGiftParticle clears the flag and lets the
    // button follow the clock again.
    Invoke([this] { HideGiftParticle(); }, 2);
}

void MainMenu::HideGiftParticle() {
    if (giftBlackScreen) giftBlackScreen->SetActive(false);
    creditingGift_ = false;
    updateGiftStatus();
}

void MainMenu::OpenShopUI() {
    Click();
    OnOpenShop.Invoke();
    if (KnifeShop* shop = KnifeShop::intance) shop->ShowShop();
}

void MainMenu::OpenSettingUI() {
    Click();
    if (SettingUI* settings = SettingUI::intance) settings->ShowUI();
}

} // namespace skewer
