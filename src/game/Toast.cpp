/*
 * Shows short messages through one panel. ShowMessage passes the text to the live toast's queue,
 * and ShowOldest takes the front message through its timed steps, then starts itself again while
 * messages remain.
 */
#include "game/Toast.hpp"

#include "types/Log.hpp"
#include "engine/Tween.hpp"

namespace skewer {

Instance<Toast> Toast::instance;

void Toast::OnCreate() {
    instance = this;
    if (backgroundTransform) backgroundTransform->object().SetActive(false);
}

void Toast::ShowMessage(const std::string& msg, float time) {
    if (Toast* toast = instance) {
        toast->Enqueue(msg, time);
        return;
    }
    Log::Info("toast (no toast in this scene): " + msg);
}

void Toast::Enqueue(const std::string& msg, float time) {
    queue.push_back({msg, time});
    // A running task reaches this message by itself; a second task would overwrite the panel in
    // use.
    if (!isShowing) StartTask(ShowOldest());
}

Task Toast::ShowOldest() {
    if (queue.empty() || !backgroundTransform || !messageTransform) co_return;
    isShowing = true;
    const Message message = queue.front();
    queue.pop_front();
    Object* panel = &backgroundTransform->object();
    messageTransform->SetText(message.text);
    panel->opacity = 0;
    panel->SetActive(true);
    co_await Seconds(SIZE_DELAY);
    // Objects can disappear during a wait, so the references are tested again after each one.
    if (!backgroundTransform || !messageTransform) co_return;
    const Vec2 textSize{messageTransform->preferredWidth(), messageTransform->preferredHeight()};
    // The padding is a total per axis: text of 200 by 40 gives a panel of 230 by 70.
    backgroundTransform->SetSize(textSize + Vec2{PADDING, PADDING});
    Tween::Fade(panel, 1, 0.2f);  // the "show" state on
    co_await Seconds(message.seconds);
    if (!backgroundTransform) co_return;
    Tween::Fade(panel, 0, 0.2f);  // the "show" state off
    co_await Seconds(HIDE_DELAY);
    if (!backgroundTransform) co_return;
    panel->SetActive(false);
    isShowing = false;
    if (!queue.empty()) StartTask(ShowOldest());
}

} // namespace skewer
