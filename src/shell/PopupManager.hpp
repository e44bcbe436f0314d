#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Event.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"

namespace skewer {

class App;
class Slider;
class Text;

// The layout of a popup. The values are part of the interface.
enum class PopupType : std::int32_t {
    Rating = 0,
    Info = 1,
    Question = 2,
};

// The mood icon above the title. The values are part of the interface.
enum class IconStyle : std::int32_t {
    HAPPY = 0,
    CONFUSED = 1,
    SAD = 2,
    NONE = 3,
};

// The one modal message panel of a scene: every part of the game that has to tell the player
// something calls ShowPopup on it. Only the latest popup exists; each of the five buttons runs the
// callbacks its caller gave and closes the panel, and Rate it also opens the game's store page.
//
// The component sits on an always-active holder element; `panel` is what is shown and hidden, so
// the component is created with its scene even while the panel is hidden.
class PopupManager : public Component {
public:
    using Action = std::function<void()>;

    // The panel created last (one exists per scene); null when none lives.
    static Instance<PopupManager> instance;

    // Builds the panel, hidden, as the last child of `canvas` (or on a canvas of its own, in
    // front of every other, when none is given), wires it and returns it. Any scene carries the
    // popup with this one call.
    static PopupManager* Build(App& app, Object* canvas = nullptr);

    // Set in the scene; the panel owns none of them.
    Ref<Object> BUTTON_OK;
    Ref<Object> BUTTON_NO;
    Ref<Object> BUTTON_LATER;
    Ref<Object> BUTTON_CLOSE;
    Ref<Object> BUTTON_RATE_IT;
    Ref<Object> ICON_HAPPY;
    Ref<Object> ICON_CONFUSED;
    Ref<Object> ICON_SAD;
    Ref<Object> ICON_PANEL;
    Ref<Slider> RATING_SLIDER;
    Ref<Object> RATING;
    Ref<Object> POPUP_TITLE_OBJECT;
    Ref<Object> POPUP_BODY_OBJECT;
    Ref<Text> POPUP_TITLE;
    Ref<Text> POPUP_BODY;
    // The dimmed, press-blocking panel that ShowPopup shows and every button hides.
    Ref<Object> panel;

    // The callbacks of the current popup only; each list starts with one that does nothing, so a
    // button can always be pressed.
    Event<> OnButtonOK;
    Event<> OnButtonNO;
    Event<> OnButtonLATER;
    Event<> OnButtonCLOSE;
    Event<> OnButtonRATE_IT;

    // Opens the panel, replacing whatever popup it showed. A null callback leaves its button
    // closing the panel only. The Rating layout shows no body.
    void ShowPopup(PopupType type, const std::string& TITLE, const std::string& BODY, Action OK, Action NO,
                   Action LATER, Action CLOSE, Action RATE_IT, IconStyle iconStyle);

    // The button handlers. Each hides the panel first and then runs its callbacks, so that a
    // popup which a callback opens is the one left on screen.
    void Action_OK();
    void Action_NO();
    void Action_LATER();
    void Action_CLOSE();
    void Action_RATE_IT();

    // Steps of ShowPopup and the buttons.
    void DisableAllAssets();
    void FlushDelegates();
    void SetDelegates(Action OK, Action NO, Action LATER, Action CLOSE, Action RATE_IT);
    void SetIcon(IconStyle chosenStyle);
    // Opens the game's page in the app store; a failure is logged and nothing else happens. It
    // needs no popup: Rate it calls it after its callbacks, which may have freed the panel.
    static void LinkUserToStore();

    bool IsShown() const;

    static constexpr const char* STORE_URL_PREFIX = "market://details?id=";

protected:
    void OnCreate() override;

private:
    void Hide();
    // Sizes a title or body block to its wrapped text, so the card fits what it says.
    static void FitBlock(const Ref<Object>& block, const Text* text, float least, float most);
};

} // namespace skewer
