/*
 * Keeps a list of surveys and draws it as an offerwall whose buttons run the same Complete, Reject
 * and Leave that tests call directly. Complete and Reject shorten the list, rebuild the wall if it
 * is shown, and then raise the event through CallGameCode. The wall is rebuilt whole and not
 * edited, and wall_ doubles as the flag that it is shown. Initialize must come before
 * ShowOfferwall, which otherwise does nothing.
 */
#include "backends/sim/SurveySim.hpp"

#include "engine/App.hpp"
#include "engine/GameCode.hpp"
#include "engine/ui/Ui.hpp"
#include "look/GameUi.hpp"
#include "types/Decimal.hpp"
#include "types/Log.hpp"

namespace skewer {

namespace {
constexpr int CANVAS_ORDER = 190;  // over the screens and the popup, under a simulated advertisement
} // namespace

SurveySim::SurveySim() {
    surveys = {{"sim-survey-1", 50, 3}, {"sim-survey-2", 250, 8}, {"sim-survey-3", 1200, 20}};
}

void SurveySim::Initialize(const SurveyParams& params) {
    ++initializeCalls_;
    initialized_ = true;
    params_ = params;
    Log::Info(std::string("the survey service is started") + (params.releaseMode ? "" : " in test mode"));
}

bool SurveySim::IsSurveyAvailable() { return initialized_ && available && !surveys.empty(); }

void SurveySim::ShowOfferwall() {
    if (!IsSurveyAvailable()) return;
    Redraw();
}

// Clearing wall_ makes offerwallShown false at once, and a second call finds nothing to destroy.
void SurveySim::HideOfferwall() {
    if (Object* w = wall_.get()) w->app().Destroy(w);
    wall_ = nullptr;
}

bool SurveySim::Complete(std::size_t index, int reports) {
    if (index >= surveys.size()) return false;
    // A copy, because the erase below would leave a reference pointing at another survey or past
    // the end.
    const Survey s = surveys[index];
    surveys.erase(surveys.begin() + static_cast<std::ptrdiff_t>(index));
    // Redrawn before the event is raised, so a handler sees the shortened list and may hide the
    // wall without it coming back.
    if (offerwallShown()) Redraw();
    ++completions_;
    const SurveyInfo info{s.id + "#" + std::to_string(completions_), s.reward, s.minutes};
    Log::Info("survey completed: " + s.id + " for " + std::to_string(s.reward) + " points");
    // The repeated reports carry the same info: reports = 2 sends one id twice. With 0 the survey
    // is still removed and counted, but no event is raised.
    for (int i = 0; i < reports; ++i) CallGameCode(nullptr, "a survey callback", [&] { SurveyCompleted.Invoke(info); });
    return true;
}

// The event carries no data, so a handler cannot tell which survey was turned down, nor a
// rejection from a Leave.
bool SurveySim::Reject(std::size_t index) {
    if (index >= surveys.size()) return false;
    surveys.erase(surveys.begin() + static_cast<std::ptrdiff_t>(index));
    if (offerwallShown()) Redraw();
    CallGameCode(nullptr, "a survey callback", [&] { UserRejectedSurvey.Invoke(); });
    return true;
}

bool SurveySim::Leave(std::size_t index) {
    // The survey stays on offer; leaving it part-way pays nothing.
    if (index >= surveys.size()) return false;
    CallGameCode(nullptr, "a survey callback", [&] { UserRejectedSurvey.Invoke(); });
    return true;
}

// Drops the old wall first, so calling it while one is shown does not stack two. With no current
// App it ends with the wall hidden.
void SurveySim::Redraw() {
    HideOfferwall();
    App* app = App::current();
    if (!app) return;
    App::BuildScope scope(*app);
    Canvas* canvas = GameUi::WholeScreenCanvas(*app, "SimulatedOfferwall", CANVAS_ORDER);
    app->KeepAcrossLoads(&canvas->object());
    UiImage* panel = Ui::CreatePanel(canvas, "OfferwallPanel", Color::Hex(0x141829));
    GameUi::Title(panel, "Title", "Paid surveys", 80, GameUi::ACCENT, {0.5f, 1}, {0, -150}, {700, 120});
    std::weak_ptr<SurveySim> weak = weak_from_this();
    Button* close = GameUi::SecondaryButton(panel, "CloseButton", "CLOSE", {0, 0}, {240, 100}, [weak] {
        if (auto sim = weak.lock()) sim->HideOfferwall();
    });
    UiRect::Of(&close->object())->Place({1, 1}, {-40, -40}, {240, 100});
    // The offers in a list under the title that scrolls when they are many.
    ScrollView* list = Ui::CreateScrollView(panel, "Offers", {1000, 1000});
    UiRect* listRect = UiRect::Of(&list->object());
    listRect->SetAnchors({0.5f, 0}, {0.5f, 1});
    // The anchors span the panel's full height, so the negative height is a reduction: a panel
    // 1920 high gives a list 1620 high.
    listRect->sizeDelta = {1000, -300};
    listRect->anchoredPosition = {0, -140};
    Object* content = list->content ? &list->content->object() : &list->object();
    if (auto* column = content->GetComponent<VerticalLayout>()) {
        column->spacing = 30;
        column->childForceExpandWidth = false;
        column->childAlignment = ChildAlignment::UpperCenter;
    }
    for (std::size_t i = 0; i < surveys.size(); ++i) {
        const Survey& s = surveys[i];
        UiImage* row = GameUi::Card(content, ("Survey" + std::to_string(i)).c_str(), {0, 0}, {980, 270});
        GameUi::Title(row, "Reward", FormatCount(s.reward) + " points \xC2\xB7 " + std::to_string(s.minutes) + " min", 54,
                      GameUi::ACCENT, {0.5f, 1}, {0, -40}, {900, 90});
        // The buttons remember the id and not the index, since surveys is public and may change
        // without a redraw. An id no longer in the list makes the press do nothing; with duplicate
        // ids the first match is used.
        const std::string id = s.id;
        auto act = [weak, id](int action) {
            auto sim = weak.lock();
            if (!sim) return;
            for (std::size_t k = 0; k < sim->surveys.size(); ++k) {
                if (sim->surveys[k].id != id) continue;
                if (action == 0) sim->Complete(k);
                else if (action == 1) sim->Reject(k);
                else sim->Leave(k);
                // Stop at once: Complete and Reject have erased an element, so k now names a
                // different survey.
                return;
            }
        };
        const char* names[3] = {"CompleteButton", "RejectButton", "LeaveButton"};
        const char* labels[3] = {"COMPLETE", "REJECT", "LEAVE"};
        const Color colors[3] = {GameUi::GREEN, Color::Hex(0xE0563B), GameUi::MUTED};
        for (int a = 0; a < 3; ++a) {
            Button* b = GameUi::MakeButton(row, names[a], labels[a], {0, 0}, {280, 100}, colors[a], [act, a] { act(a); });
            if (Object* l = b->object().FindChild("Label"))
                if (Text* t = l->GetComponent<Text>()) t->fontSize = 36;
            // The centres fall at -310, 0 and 310; with buttons 280 wide that leaves gaps of 30
            // and a row 900 wide on the 980 card.
            UiRect::Of(&b->object())->Place({0.5f, 0}, {-310.0f + 310.0f * static_cast<float>(a), 30}, {280, 100});
        }
    }
    wall_ = &canvas->object();
}

} // namespace skewer
