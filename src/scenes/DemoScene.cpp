/*
 * Builds a small scene in which a drawn star turns and throws sparks. RegisterDemoScene hands
 * BuildDemoScene to the app, and the builder creates the camera, the star and the canvas, then
 * gives the DemoStar component its spark sprite and its label. A tap found by Update and a click
 * on the canvas button both end in Burst, which keeps the count and the target angle.
 */
#include "scenes/DemoScene.hpp"

#include <string>

#include "engine/App.hpp"
#include "engine/render/Art.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/Input.hpp"
#include "engine/render/Render.hpp"
#include "engine/Tween.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {
namespace {

// The outline alternates between radius 78 and 34 in steps of 36 degrees, which makes five tips
// with five notches between them. Point 0 is (0, -78) + (80, 80) = (80, 2), so the tip stays two
// pixels inside the image.
SpriteRef StarSprite() {
    Image img = Art::NewImage(160, 160);
    std::vector<Vec2> star;
    for (int i = 0; i < 10; ++i) {
        const float r = i % 2 == 0 ? 78.0f : 34.0f;
        // Image rows grow downwards: the first point is the top of the picture.
        star.push_back(Vec2{0, -r}.Rotated(36.0f * static_cast<float>(i)) + Vec2{80, 80});
    }
    Art::FillPolygon(img, star, Art::RadialGradient({80, 80}, 80, Color::Hex(0xFFE680), Color::Hex(0xE07020)));
    return Art::MakeSprite(std::move(img), "demo_star");
}

SpriteRef SparkSprite() {
    Image img = Art::NewImage(16, 16);
    Art::FillCircle(img, {8, 8}, 7, Art::RadialGradient({8, 8}, 7, Color::White(), Color::Hex(0xFFB040, 0)));
    return Art::MakeSprite(std::move(img), "demo_spark");
}

// Turns a quarter with a bounce and bursts when the star is tapped or the button pressed.
class DemoStar : public Component {
public:
    // May be empty: Burst counts and plays its effects without a label, and the builder fills it
    // in only after the canvas exists.
    Ref<Text> label;
    SpriteRef spark;

    void Burst() {
        ++bursts_;
        if (label) label->SetText("Bursts: " + std::to_string(bursts_));
        Tween::CancelAll(&object());
        // The turn is added to the stored target, not to the angle the star has reached. Two quick
        // taps therefore aim at 90 and then 180, and cancelling the first tween halfway loses
        // nothing.
        targetAngle_ += 90;
        Tween::Rotate(&object(), targetAngle_, 0.6f).SetEase(Ease::OutBounce);
        // The particles get an object of their own, so a second burst does not have to share or
        // restart the first one's system.
        Object* fx = app().CreateObject("burst");
        fx->transform().SetPosition(transform().position());
        auto* ps = fx->AddComponent<ParticleSystem>();
        ps->sprite = spark;
        ps->burstCount = 40;
        ps->lifetime = 0.8f;
        ps->startSpeed = {2, 5};
        ps->startSize = {0.1f, 0.25f};
        ps->gravityModifier = 0.5f;
        ps->startColor = Color::Hex(0xFFD060);
        ps->sortingOrder = 5;
        Audio::PlayClipAtPoint(Synth::WoodHit(), transform().position(), 1);
    }
    int bursts() const { return bursts_; }

protected:
    void Update() override {
        // Presses over the UI are left out, or a click on a button lying over the star would count
        // twice.
        if (!Input::GetPointerDown() || Input::IsPointerOverUi()) return;
        Camera* cam = Camera::main();
        auto* sr = object().GetComponent<SpriteRenderer>();
        if (!cam || !sr) return;
        const Bounds b = sr->bounds();
        const Vec2 p = cam->ScreenToWorldPoint(Input::pointerPosition());
        // The test uses the sprite's bounding box, so a tap between two tips of the star counts as
        // well.
        if (p.x >= b.min().x && p.x <= b.max().x && p.y >= b.min().y && p.y <= b.max().y) Burst();
    }

private:
    int bursts_ = 0;
    float targetAngle_ = 0;
};

void BuildDemoScene(App& app) {
    Object* camObj = app.CreateObject("Main Camera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->orthographicSize = 5;
    cam->backgroundColor = Color::Hex(0x203048);

    Object* star = app.CreateObject("Star");
    star->transform().localPosition = {0, 1};
    star->transform().localScale = {2, 2};
    star->AddComponent<SpriteRenderer>()->sprite = StarSprite();
    auto* demo = star->AddComponent<DemoStar>();
    demo->spark = SparkSprite();

    Canvas* canvas = Ui::CreateCanvas(app, "Canvas");
    Text* title = Ui::CreateText(canvas, "Title", "Tap the star", 72, Color::White(), {1000, 120});
    title->object().GetComponent<UiRect>()->Place({0.5f, 1}, {0, -200}, {1000, 120});
    Text* label = Ui::CreateText(canvas, "Label", "Bursts: 0", 56, Color::Hex(0xFFE680), {800, 100});
    label->object().GetComponent<UiRect>()->Place({0.5f, 0}, {0, 420}, {800, 100});
    demo->label = label;
    Button* button = Ui::CreateButton(canvas, "BurstButton", "Burst", {420, 140}, Color::Hex(0x40A060));
    button->object().GetComponent<UiRect>()->Place({0.5f, 0}, {0, 220}, {420, 140});
    // The handler holds a Ref and tests it on each click, so the button does nothing once the star
    // is gone.
    Ref<DemoStar> target(demo);
    button->onClick += [target] {
        if (target) target->Burst();
    };
}

} // namespace

void RegisterDemoScene(App& app) { app.RegisterScene(DEMO_SCENE_INDEX, "DemoScene", BuildDemoScene); }

} // namespace skewer
