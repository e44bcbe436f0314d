#include "HomeFixture.hpp"

#include <algorithm>
#include <vector>

namespace skewer::testing {
namespace {

struct Piece {
    std::string name;
    ScreenRect rect;
};

float RootScale(const Object& o) {
    float scale = 1;
    for (const Object* p = &o; p; p = p->transform().parent())
        if (const Canvas* c = p->GetComponent<Canvas>()) scale = c->scaleFactor();
    return scale;
}

const Canvas* RootCanvas(const Object& o) {
    const Canvas* root = nullptr;
    for (const Object* p = &o; p; p = p->transform().parent())
        if (const Canvas* c = p->GetComponent<Canvas>()) root = c;
    return root;
}

bool UnderButton(const Object& o) {
    for (const Object* p = o.transform().parent(); p; p = p->transform().parent())
        if (p->GetComponent<Button>()) return true;
    return false;
}

// Where a text's glyphs are drawn: its measured width placed by its alignment in its rectangle.
// The window draws glyphs at whole pixel sizes, hinted, a few percent wider than measured at the
// reference size: the width allows for that.
ScreenRect Drawn(const Text& t) {
    const ScreenRect box = UiRect::Of(&t.object())->rect();
    const float scale = RootScale(t.object());
    // A wrapped text breaks its lines inside its box.
    const float widest = t.wrap && scale > 0 ? std::min(t.preferredWidth(), box.size().x / scale) : t.preferredWidth();
    const float w = widest * scale * 1.05f;
    const float h = std::min(t.preferredHeight() * scale, box.size().y);
    const float left = t.alignment == TextAlign::Left    ? box.min.x
                       : t.alignment == TextAlign::Right ? box.max.x - w
                                                         : box.center().x - w / 2;
    const float middle = box.center().y;
    return {{left, middle - h / 2}, {left + w, middle + h / 2}};
}

bool Overlap(const ScreenRect& a, const ScreenRect& b) { return !a.Intersect(b).Empty(); }

class WindowShapeTest : public HomeTest {
protected:
    bool Visible(const Object& o) const { return o.activeInHierarchy() && !o.destroyRequested() && o.worldOpacity() > 0.01f; }

    // The shown buttons, and the shown texts that are not part of a button, as drawn.
    std::vector<Piece> Pieces() {
        app.ui().Layout();
        std::vector<Piece> out;
        for (auto& o : app.objects()) {
            if (!Visible(*o)) continue;
            if (o->GetComponent<Button>()) {
                out.push_back({o->name, UiRect::Of(o.get())->rect()});
            } else if (const Text* t = o->GetComponent<Text>(); t && !t->text.empty() && !UnderButton(*o)) {
                out.push_back({o->name + " \"" + t->text + "\"", Drawn(*t)});
            }
        }
        return out;
    }
    void ExpectInsideWindow(const std::vector<Piece>& pieces, const std::string& screen) {
        const float w = static_cast<float>(backend().ScreenWidth()), h = static_cast<float>(backend().ScreenHeight());
        for (const Piece& p : pieces) {
            EXPECT_GE(p.rect.min.x, -0.5f) << screen << ": " << p.name << " is cut at the left edge";
            EXPECT_LE(p.rect.max.x, w + 0.5f) << screen << ": " << p.name << " is cut at the right edge";
            EXPECT_GE(p.rect.min.y, -0.5f) << screen << ": " << p.name << " is cut at the bottom";
            EXPECT_LE(p.rect.max.y, h + 0.5f) << screen << ": " << p.name << " is cut at the top";
        }
    }
};

// In a phone's window, a wide one and a tall narrow one, the home menu's texts and buttons lie
// whole in the window and apart from each other (the guest's caption over the sign-in button once
// ran past the right edge), the apple counter keeps the menu's size, and every screen opened from
// it shows its texts and buttons whole (the shop's Close was below a wide window's bottom edge).
TEST_F(WindowShapeTest, HomeAndItsScreensFitEveryWindowShape) {
    const struct {
        int w, h;
    } sizes[] = {{900, 600}, {300, 1000}, {450, 800}};  // the first start in a wide window
    for (const auto& size : sizes) {
        const std::string shape = std::to_string(size.w) + "x" + std::to_string(size.h);
        SCOPED_TRACE(shape);
        backend().SetScreenSize(size.w, size.h);
        LoadHome();
        app.AdvanceFrames(30);  // past the fade-in
        const std::vector<Piece> home = Pieces();
        ExpectInsideWindow(home, "home");
        // The apple counter beside the points and energy is drawn at the menu's size.
        EXPECT_FLOAT_EQ(Component<Canvas>("AppleCanvas")->scaleFactor(), Component<Canvas>("HomeCanvas")->scaleFactor());
        for (std::size_t i = 0; i < home.size(); ++i)
            for (std::size_t j = i + 1; j < home.size(); ++j)
                EXPECT_FALSE(Overlap(home[i].rect, home[j].rect)) << home[i].name << " overlaps " << home[j].name;

        const struct {
            const char* button;
            const char* close;
        } screens[] = {{"ShopButton", "closeShopButton"},         {"SettingsButton", "closeSettingsButton"},
                       {"OptionsButton", "closeOptionsButton"},   {"MoreGamesButton", "closeMoreGamesButton"},
                       {"signInButton", "closeLoginButton"}};
        for (const auto& s : screens) {
            Tap(s.button);
            app.AdvanceFrames(60);  // grown in
            std::vector<Piece> shown = Pieces();
            // The menu's own pieces lie under the screen's backdrop.
            std::erase_if(shown, [&](const Piece& p) {
                return std::any_of(home.begin(), home.end(), [&](const Piece& h) { return h.name == p.name; });
            });
            EXPECT_FALSE(shown.empty()) << s.button << " opens nothing";
            ExpectInsideWindow(shown, s.button);
            // The apple counter shows over the shop, which spends apples, and the knife game's
            // settings beside it, and under every other screen (it was drawn over the cash-out
            // page's first way).
            const int counterOrder = Component<Canvas>("AppleCanvas")->sortingOrder;
            if (std::string(s.button) == "ShopButton" || std::string(s.button) == "SettingsButton") {
                EXPECT_GT(counterOrder, RootCanvas(*Named(s.close))->sortingOrder);
            } else {
                EXPECT_LT(counterOrder, RootCanvas(*Named(s.close))->sortingOrder) << s.button;
            }
            Tap(s.close);
            app.AdvanceFrames(60);
            EXPECT_FALSE(Shown(s.close)) << s.close << " does not close its screen";
        }
    }
}

} // namespace
} // namespace skewer::testing
