#include "backends/sim/SurveySim.hpp"

#include "engine/App.hpp"
#include "engine/GameCode.hpp"
#include "engine/ui/Ui.hpp"
#include "types/Log.hpp"

namespace skewer {

namespace {
constexpr int CANVAS_ORDER = 190;  // over the screens and the popup, under a simulated advertisement
const Vec2 REFERENCE{1080, 1920};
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

void SurveySim::HideOfferwall() {
    if (Object* w = wall_.get()) w->app().Destroy(w);
    wall_ = nullptr;
}

bool SurveySim::Complete(std::size_t index, int reports) {
    if (index >= surveys.size()) return false;
    const Survey s = surveys[index];
    surveys.erase(surveys.begin() + static_cast<std::ptrdiff_t>(index));
    if (offerwallShown()) Redraw();
    ++completions_;
    const SurveyInfo info{s.id + "#" + std::to_string(completions_), s.reward, s.minutes};
    Log::Info("survey completed: " + s.id + " for " + std::to_string(s.reward) + " points");
    for (int i = 0; i < reports; ++i) CallGameCode(nullptr, "a survey callback", [&] { SurveyCompleted.Invoke(info); });
    return true;
}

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

void SurveySim::Redraw() {
    HideOfferwall();
    App* app = App::current();
    if (!app) return;
    App::BuildScope scope(*app);
    Canvas* canvas = Ui::CreateCanvas(*app, "SimulatedOfferwall", REFERENCE, 0.5f, CANVAS_ORDER);
    app->KeepAcrossLoads(&canvas->object());
    UiImage* panel = Ui::CreatePanel(canvas, "OfferwallPanel", Color::Hex(0x14213D));
    Text* title = Ui::CreateText(panel, "Title", "Paid surveys", 72, Color::White(), {1000, 120});
    title->bold = true;
    UiRect::Of(&title->object())->Place({0.5f, 1}, {0, -140}, {1000, 120});
    std::weak_ptr<SurveySim> weak = weak_from_this();
    Button* close = Ui::CreateButton(panel, "CloseButton", "Close", {240, 100}, Color::Hex(0x3A4A5A), [weak] {
        if (auto sim = weak.lock()) sim->HideOfferwall();
    });
    UiRect::Of(&close->object())->Place({1, 1}, {-40, -40}, {240, 100});
    for (std::size_t i = 0; i < surveys.size(); ++i) {
        const Survey& s = surveys[i];
        const float y = -360.0f - 260.0f * static_cast<float>(i);
        UiImage* row = Ui::CreateImage(panel, "Survey" + std::to_string(i), nullptr, {1000, 230}, Color::Hex(0x22345A));
        UiRect::Of(&row->object())->Place({0.5f, 1}, {0, y}, {1000, 230});
        Text* text = Ui::CreateText(row, "Reward",
                                    std::to_string(s.reward) + " points · " + std::to_string(s.minutes) + " min", 52,
                                    Color::Hex(0xFFC93C), {900, 90});
        UiRect::Of(&text->object())->Place({0.5f, 1}, {0, -20}, {900, 90});
        const std::string id = s.id;
        auto act = [weak, id](int action) {
            auto sim = weak.lock();
            if (!sim) return;
            for (std::size_t k = 0; k < sim->surveys.size(); ++k) {
                if (sim->surveys[k].id != id) continue;
                if (action == 0) sim->Complete(k);
                else if (action == 1) sim->Reject(k);
                else sim->Leave(k);
                return;
            }
        };
        const char* labels[3] = {"Complete", "Reject", "Leave"};
        const Color colors[3] = {Color::Hex(0x3DBE5A), Color::Hex(0xC0392B), Color::Hex(0x7F8C8D)};
        for (int a = 0; a < 3; ++a) {
            Button* b = Ui::CreateButton(row, std::string(labels[a]) + "Button", labels[a], {280, 90}, colors[a],
                                         [act, a] { act(a); });
            UiRect::Of(&b->object())->Place({0.5f, 0}, {-320.0f + 320.0f * static_cast<float>(a), 20}, {280, 90});
        }
    }
    wall_ = &canvas->object();
}

} // namespace skewer
