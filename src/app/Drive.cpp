#include "api_client/NetworkFaults.hpp"
#include "app/Drive.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <istream>
#include <ostream>
#include <thread>

#include "economy/AccountManager.hpp"
#include "game/GameManager.hpp"
#include "engine/App.hpp"
#include "http/Http.hpp"
#include "engine/Input.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/sim/AdsSim.hpp"
#include "backends/sim/MessagingSim.hpp"
#include "backends/sim/NotificationsSim.hpp"
#include "backends/sim/SignInSim.hpp"
#include "backends/sim/SurveySim.hpp"
#include "types/DateTime.hpp"
#include "types/WallClock.hpp"
#include "settings/GameSettings.hpp"

namespace skewer {

namespace {

// A command that cannot be carried out; its message becomes the error line.
struct DriveError {
    std::string message;
};

// Works byte by byte. The unsigned char parameter matters: tolower is undefined for negative
// values, which bytes above 127 would become where char is signed.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Keeps window fractions short without moving a tap noticeably: the error is at most 0.00005,
// which is under a tenth of a pixel in a window 1920 wide.
double Round4(double v) { return std::round(v * 10000.0) / 10000.0; }

Json Ok() {
    Json j = Json::object();
    j["ok"] = true;
    return j;
}

// A missing key gives a shared null value, so the readers below refuse it in the same way as a
// value of the wrong type. The reference otherwise points into the command and lives only as long
// as that does.
const Json& Field(const Json& command, const char* key) {
    static const Json none;
    auto it = command.find(key);
    return it == command.end() ? none : *it;
}

// With required false, a value that is not a text counts as missing too: a command whose "cmd" is
// the number 5 is answered as if it had none.
std::string TextField(const Json& command, const char* key, bool required = true) {
    const Json& v = Field(command, key);
    if (v.is_string()) return v.get<std::string>();
    if (required) throw DriveError{std::string("\"") + key + "\" must be a text"};
    return {};
}

// NaN must be stopped here, because the range checks of the callers compare with < and >, which
// are both false for NaN and would let it through.
double NumberField(const Json& command, const char* key) {
    double d = 0;
    if (!ReadJsonValue(Field(command, key), d)) throw DriveError{std::string("\"") + key + "\" must be a number"};
    if (!std::isfinite(d)) throw DriveError{std::string("\"") + key + "\" must be a finite number"};
    return d;
}

// A number within [min, max]; the bounds keep a typing slip (1e300 seconds) from turning into
// a frame count that does not fit, or a clock far outside any date.
double NumberIn(const Json& command, const char* key, double min, double max, const char* what) {
    const double d = NumberField(command, key);
    if (d < min || d > max) throw DriveError{std::string("\"") + key + "\" must be " + what};
    return d;
}

// A whole number within [min, max], for counts and indices.
long long WholeIn(const Json& command, const char* key, long long min, long long max) {
    const double d = NumberField(command, key);
    // The comparison is done on doubles before the cast, since casting a double that does not fit
    // is undefined. 2.0 passes as 2, while 2.5 is refused rather than rounded.
    if (d != std::floor(d) || d < static_cast<double>(min) || d > static_cast<double>(max))
        throw DriveError{std::string("\"") + key + "\" must be a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max)};
    return static_cast<long long>(d);
}

constexpr double DAY_SECONDS = 86400;
// The text repeats the value of DAY_SECONDS, so the two have to change together.
constexpr const char* WITHIN_A_DAY = "a number of seconds from 0 to 86400 (a day of game time)";

// The search begins at the parent, so an object's own canvas does not count. Collect uses this to
// take only outermost canvases as roots; a nested one is reached by walking its root and would
// otherwise be listed twice.
bool HasCanvasAbove(const Object& o) {
    for (const Object* p = o.transform().parent(); p; p = p->transform().parent())
        if (p->GetComponent<Canvas>()) return true;
    return false;
}

// Stops at the nearest canvas, so a label on a canvas nested in a control is still reported on its
// own. Selectable is tested first: an ancestor that is both counts as the control.
bool UnderSelectable(const Object& o) {
    for (const Object* p = o.transform().parent(); p; p = p->transform().parent()) {
        if (p->GetComponent<Selectable>()) return true;
        if (p->GetComponent<Canvas>()) return false;
    }
    return false;
}

// Collects depth first, a parent before its children, and this order is the one in which
// Element::text joins the pieces. An inactive object hides its whole subtree.
void CollectTexts(const Object& o, std::vector<std::string>& out) {
    if (!o.activeInHierarchy()) return;
    if (const Text* t = o.GetComponent<Text>(); t && !t->text.empty()) out.push_back(t->text);
    for (const Object* child : o.transform().children()) CollectTexts(*child, out);
}

// One element as the drive sees it.
struct Element {
    // Not owned. A frame may destroy the object, so a snapshot has to be read before the next
    // frame runs.
    Object* object = nullptr;
    std::string kind;
    std::vector<std::string> texts;
    ScreenRect rect;  // the visible part, screen pixels from the bottom left
    bool pressable = false;
    Json extra = Json::object();

    std::string text() const {
        std::string joined;
        for (const std::string& t : texts) joined += (joined.empty() ? "" : " ") + t;
        return joined;
    }
    // Matches the joined text or any single piece, ignoring case. A button with the texts "Play"
    // and "10" answers to "play 10", "play" and "10", but not to "pla".
    bool TextIs(const std::string& wanted) const {
        const std::string w = Lower(wanted);
        if (Lower(text()) == w) return true;
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return Lower(t) == w; });
    }
    bool TextContains(const std::string& wanted) const { return Lower(text()).find(Lower(wanted)) != std::string::npos; }
};

// One object with a rectangle, in painting order, and the area its ancestors leave visible.
// Collect still has to intersect that area with the object's own rectangle.
struct Walked {
    Object* object;
    ScreenRect clip;
};

// Emits parents before children and siblings in order, so whatever comes later in the list lies
// over what came before. The clip is passed by value: narrowing it for one subtree does not affect
// the siblings.
void Walk(Object& o, ScreenRect clip, std::vector<Walked>& out) {
    if (!o.activeInHierarchy() || o.destroyRequested()) return;
    const UiRect* rect = o.GetComponent<UiRect>();
    if (rect) out.push_back({&o, clip});
    // Done after the object itself was recorded, because a mask or scroll view cuts off its
    // children and is not clipped by its own rectangle. Nested masks intersect, so the clip can
    // only shrink on the way down.
    if (rect && (o.GetComponent<Mask>() || o.GetComponent<ScrollView>())) clip = clip.Intersect(rect->rect());
    for (Object* child : o.transform().children()) Walk(*child, clip, out);
}

std::vector<Element> Collect(App& app) {
    // Rectangles are read below, so the layout has to be brought up to date first; otherwise they
    // could be those from before the last change.
    app.ui().Layout();
    const float w = static_cast<float>(app.backend().ScreenWidth());
    const float h = static_cast<float>(app.backend().ScreenHeight());
    const ScreenRect screen{{0, 0}, {w, h}};

    // An outermost canvas with its place in the app's object list, which settles the order of
    // canvases that share a sortingOrder.
    struct Root {
        Canvas* canvas;
        std::size_t index;
    };
    std::vector<Root> roots;
    const auto& objects = app.objects();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        Object& o = *objects[i];
        if (o.destroyRequested() || !o.activeInHierarchy()) continue;
        if (Canvas* c = o.GetComponent<Canvas>(); c && c->isActiveAndEnabled() && !HasCanvasAbove(o)) roots.push_back({c, i});
    }
    // Lowest sortingOrder first, so the canvas drawn on top is walked last. Together with the
    // order inside Walk this makes the list run from the back of the picture to the front.
    std::stable_sort(roots.begin(), roots.end(), [](const Root& a, const Root& b) {
        return a.canvas->sortingOrder != b.canvas->sortingOrder ? a.canvas->sortingOrder < b.canvas->sortingOrder
                                                                : a.index < b.index;
    });
    std::vector<Walked> painted;
    for (const Root& r : roots) Walk(r.canvas->object(), screen, painted);

    std::vector<Element> out;
    // Read backwards, so the result starts with the topmost element. Callers that stop at the
    // first match thereby choose the one in front.
    for (auto it = painted.rbegin(); it != painted.rend(); ++it) {
        Object& o = *it->object;
        const ScreenRect visible = o.GetComponent<UiRect>()->rect().Intersect(it->clip);
        // Drops what is scrolled or masked away entirely and what has faded out to below one
        // percent. Everything reported therefore has a rectangle with an area, whose centre can be
        // aimed at.
        if (visible.Empty() || o.worldOpacity() < 0.01f) continue;
        Element e;
        e.object = &o;
        e.rect = visible;
        Selectable* selectable = o.GetComponent<Selectable>();
        // Without a Selectable the pointer is null and the dynamic_casts give null as well, so
        // plain objects fall through to the label and image tests. The specific controls have to
        // come before the general button case, which takes whatever other Selectable is left.
        if (auto* field = dynamic_cast<InputField*>(selectable)) {
            e.kind = "field";
            if (!field->text().empty()) e.texts.push_back(field->text());
            e.extra["password"] = field->password;
        } else if (auto* toggle = dynamic_cast<Toggle*>(selectable)) {
            e.kind = "toggle";
            CollectTexts(o, e.texts);
            e.extra["on"] = toggle->isOn();
        } else if (auto* slider = dynamic_cast<Slider*>(selectable)) {
            e.kind = "slider";
            e.extra["value"] = slider->value();
        } else if (selectable) {
            e.kind = "button";
            CollectTexts(o, e.texts);
        } else if (UnderSelectable(o)) {
            continue;  // part of a control, reported with it
        } else if (const Text* t = o.GetComponent<Text>()) {
            if (t->text.empty() || t->color.a <= 0) continue;
            e.kind = "label";
            e.texts.push_back(t->text);
        } else if (const UiImage* img = o.GetComponent<UiImage>()) {
            if (img->color.a <= 0) continue;
            e.kind = "image";
        } else {
            continue;
        }
        if (selectable && selectable->IsInteractable()) {
            // Pressable when a press at its centre reaches it, not what lies over it.
            Object* hit = app.ui().Raycast(visible.center());
            // Climbs from the object that was hit to its nearest Selectable. A hit on a button's
            // own label leads to the button, so it is pressable; if a dialog's control or a
            // smaller control inside the button is found first, it is not. No hit at all also
            // leaves it false.
            for (Object* p = hit; p; p = p->transform().parent())
                if (p->GetComponent<Selectable>()) {
                    e.pressable = p == &o;
                    break;
                }
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Positions are given as fractions of the window from its top left, whereas the rectangles count
// pixels from the bottom left. The top edge is therefore what y reports: with h = 1000 and max.y =
// 900, y is 0.1.
Json Describe(const Element& e, float w, float h) {
    Json j = Json::object();
    j["name"] = e.object->name;
    j["kind"] = e.kind;
    j["text"] = e.text();
    j["pressable"] = e.pressable;
    j["x"] = Round4(e.rect.min.x / w);
    j["y"] = Round4((h - e.rect.max.y) / h);
    j["w"] = Round4(e.rect.size().x / w);
    j["h"] = Round4(e.rect.size().y / h);
    for (auto& [key, value] : e.extra.items()) j[key] = value;
    return j;
}

std::optional<Key> KeyNamed(const std::string& name) {
    const std::string n = Lower(name);
    if (n == "escape" || n == "back") return Key::Back;
    if (n == "enter" || n == "return") return Key::Enter;
    if (n == "tab") return Key::Tab;
    if (n == "backspace") return Key::Backspace;
    return std::nullopt;
}

} // namespace

Drive::Drive(App& app, DriveStandIns standIns) : app_(app), standIns_(std::move(standIns)) {}

int Drive::Run(std::istream& in, std::ostream& out) {
    // The first screen starts before the first command.
    Frames(2);
    std::string line;
    // The quit tests come before getline, so no further line is waited for or consumed once the
    // game or a command has asked to end. End of input ends the loop too.
    while (!quit_ && !app_.quitRequested() && std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        out << Handle(line) << '\n';
        // The other side usually waits for the answer before it sends the next command, so a
        // buffered line would leave both waiting.
        out.flush();
    }
    return 0;
}

std::string Drive::Handle(const std::string& line) {
    Json answer;
    std::optional<Json> command = ParseJsonValue(line);
    if (!command || !command->is_object()) {
        answer = {{"ok", false}, {"error", "bad JSON: one object per line is expected"}};
    } else {
        // DriveError does not derive from std::exception and needs its own handler. The second one
        // takes the JSON library's type errors, such as get<bool>() on a number, so that a
        // malformed command costs an error line and not the session.
        try {
            answer = Command(*command);
        } catch (const DriveError& e) {
            answer = {{"ok", false}, {"error", e.message}};
        } catch (const std::exception& e) {
            answer = {{"ok", false}, {"error", std::string("the command could not be read: ") + e.what()}};
        }
    }
    return DumpJson(answer);
}

Json Drive::Command(const Json& command) {
    const std::string cmd = TextField(command, "cmd", false);
    if (cmd.empty()) throw DriveError{"no \"cmd\" given"};
    if (cmd == "ui") {
        Json j = Ok();
        j["elements"] = Elements();
        return j;
    }
    if (cmd == "tap") return Tap(command);
    if (cmd == "type") return Type(command);
    if (cmd == "key") return Key(command);
    if (cmd == "wait") return Wait(command);
    if (cmd == "until") return Until(command);
    if (cmd == "state") {
        Json j = Ok();
        const Json state = State();
        for (auto& [key, value] : state.items()) j[key] = value;
        return j;
    }
    if (cmd == "clock") return Clock(command);
    if (cmd == "network") return Network(command);
    if (cmd == "stand-in") return StandIn(command);
    if (cmd == "screenshot") return Screenshot(command);
    if (cmd == "quit") {
        // Only a flag is set, so Run still writes this answer before its loop ends.
        quit_ = true;
        return Ok();
    }
    throw DriveError{"unknown command \"" + cmd + "\""};
}

// Advances one frame at a time so that a quit in the middle stops the rest, and so that pending
// requests are looked at after each frame.
void Drive::Frames(long long count) {
    for (long long i = 0; i < count && !app_.quitRequested(); ++i) {
        app_.AdvanceFrames(1);
        // Game time runs as fast as the machine allows; replies from the server take real time,
        // so a frame with requests in flight gives them a moment.
        if (HttpClient::Instance().Pending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Json Drive::Elements() const {
    const float w = static_cast<float>(app_.backend().ScreenWidth());
    const float h = static_cast<float>(app_.backend().ScreenHeight());
    Json list = Json::array();
    for (const Element& e : Collect(app_)) list.push_back(Describe(e, w, h));
    return list;
}

Json Drive::Tap(const Json& command) {
    const float w = static_cast<float>(app_.backend().ScreenWidth());
    const float h = static_cast<float>(app_.backend().ScreenHeight());
    Vec2 at;
    Json tapped;
    // When several ways of aiming are given, "text" wins over "name" and both win over
    // coordinates.
    if (command.contains("text") || command.contains("name")) {
        const bool byText = command.contains("text");
        const std::string wanted = TextField(command, byText ? "text" : "name");
        // The list must stay alive while found is in use, since found points into it.
        const std::vector<Element> elements = Collect(app_);
        const Element* found = nullptr;
        for (const Element& e : elements)
            if (e.pressable && (byText ? e.TextIs(wanted) : e.object->name == wanted)) {
                found = &e;
                break;
            }
        if (!found)
            throw DriveError{std::string("nothing visible and pressable ") + (byText ? "shows the text \"" : "is named \"") +
                             wanted + "\""};
        at = found->rect.center();
        // Described before the frame runs, because the tap may change or destroy the element.
        tapped = Describe(*found, w, h);
    } else if (command.contains("x") && command.contains("y")) {
        const double x = NumberField(command, "x");
        const double y = NumberField(command, "y");
        if (x < 0 || x > 1 || y < 0 || y > 1) throw DriveError{"\"x\" and \"y\" are fractions of the window, 0 to 1"};
        // Turns the fraction counted from the top back into pixels from the bottom, the reverse of
        // Describe: y = 0.1 with h = 1000 gives 900.
        at = {static_cast<float>(x) * w, (1.0f - static_cast<float>(y)) * h};
    } else {
        throw DriveError{"tap needs \"text\", \"name\", or \"x\" and \"y\""};
    }
    // Press and release are queued together and handled within the single frame that follows, so
    // the answer comes after the game has seen the whole tap.
    app_.Inject(InputEvent::Down(at));
    app_.Inject(InputEvent::Up(at));
    Frames(1);
    Json j = Ok();
    if (!tapped.is_null()) j["tapped"] = tapped;
    return j;
}

Json Drive::Type(const Json& command) {
    const std::string name = TextField(command, "name");
    const std::string text = TextField(command, "text");
    const Element* found = nullptr;
    const std::vector<Element> elements = Collect(app_);
    // Takes the topmost field of that name and checks afterwards whether it can be pressed. A
    // covered field therefore ends in the error instead of a field further back receiving the
    // text.
    for (const Element& e : elements)
        if (e.kind == "field" && e.object->name == name) {
            found = &e;
            break;
        }
    if (!found || !found->pressable) throw DriveError{"no visible text field is named \"" + name + "\""};
    auto* field = found->object->GetComponent<InputField>();
    // The frames below may destroy the field. The reference is tested before the text is read
    // back, because the raw pointer would not show that the field has gone.
    Ref<InputField> ref(field);
    // Typing goes to the focused field, so an unfocused one is tapped first, as a player would do.
    // Focus is checked again afterwards, since the tap may not have given it.
    if (app_.ui().focusedField() != field) {
        const Vec2 at = found->rect.center();
        app_.Inject(InputEvent::Down(at));
        app_.Inject(InputEvent::Up(at));
        Frames(1);
    }
    if (!ref || app_.ui().focusedField() != field) throw DriveError{"the field \"" + name + "\" does not take typing"};
    app_.Inject(InputEvent::Typed(text));
    Frames(1);
    Json j = Ok();
    if (ref) j["text"] = ref->text();
    return j;
}

Json Drive::Key(const Json& command) {
    const std::string name = TextField(command, "key");
    // The qualification is needed: inside this class, Key alone names the member function and not
    // the enum.
    const std::optional<skewer::Key> key = KeyNamed(name);
    if (!key) throw DriveError{"unknown key \"" + name + "\" (Escape, Enter, Tab or Backspace)"};
    app_.Inject(InputEvent::Press(*key));
    Frames(1);
    Json j = Ok();
    j["quit"] = app_.quitRequested();
    return j;
}

Json Drive::Wait(const Json& command) {
    const double seconds = NumberIn(command, "seconds", 0, DAY_SECONDS, WITHIN_A_DAY);
    // Rounded to the nearest whole frame, so a wait shorter than half a step runs none. The day's
    // limit on seconds keeps the count well inside a long long.
    const long long frames = std::llround(seconds / App::HEADLESS_STEP);
    Frames(frames);
    Json j = Ok();
    j["frames"] = frames;
    return j;
}

Json Drive::Until(const Json& command) {
    const std::string text = TextField(command, "text");
    const double seconds = NumberIn(command, "seconds", 0, DAY_SECONDS, WITHIN_A_DAY);
    const long long limit = std::llround(seconds / App::HEADLESS_STEP);
    const float w = static_cast<float>(app_.backend().ScreenWidth());
    const float h = static_cast<float>(app_.backend().ScreenHeight());
    // Looks before advancing, so a text that is already there is found at 0 seconds, and looks
    // once more after the last frame. A limit of 2 frames thus gives three looks, and a limit of 0
    // gives one.
    for (long long frame = 0;; ++frame) {
        // The comparison ignores case and accepts part of an element's text; of several matches
        // the topmost is described.
        for (const Element& e : Collect(app_))
            if (e.TextContains(text)) {
                Json j = Ok();
                j["element"] = Describe(e, w, h);
                j["seconds"] = Round4(static_cast<double>(frame) * App::HEADLESS_STEP);
                return j;
            }
        if (frame >= limit || app_.quitRequested()) break;
        Frames(1);
    }
    throw DriveError{"no visible text \"" + text + "\" within " + std::to_string(seconds) + " s"};
}

// The keys are the same on every call. Values that depend on an account or on loaded settings
// become null when those are absent, so a script can tell no account from an account with 0
// points.
Json Drive::State() const {
    Json j = Json::object();
    j["scene"] = app_.activeSceneName();
    j["stage"] = GameManager::Stage();
    j["score"] = GameManager::score();
    j["apples"] = GameManager::Apple();
    j["highScore"] = GameManager::HighScore();
    j["energy"] = AccountManager::GetEnergy();
    j["energyCountdown"] = AccountManager::GetEnergySecondsToRecharge();
    j["localPoints"] = AccountManager::GetLocalPoints().GetTotalPoints();
    j["pendingPoints"] = AccountManager::GetPendingPoints().GetTotalPoints();
    // Sent and not answered yet (or not yet sent again): the account's points in flight.
    j["submittedPoints"] = AccountManager::SubmittedPointsTotal();
    const std::optional<User> account = AccountManager::GetAccount();
    j["accountPoints"] = account ? Json(account->GamePoints) : Json(nullptr);
    j["email"] = account && account->Email ? Json(*account->Email) : Json(nullptr);
    j["provider"] = account && account->currentLoginProvider ? Json(*account->currentLoginProvider) : Json(nullptr);
    j["settingsVersion"] = GameSettings::Instance ? Json(GameSettings::Instance->Version) : Json(nullptr);
    return j;
}

// Changes the wall clock without running a frame. Game code that works from its update notices the
// new time only when a later command advances frames.
Json Drive::Clock(const Json& command) {
    if (command.contains("set")) {
        const std::optional<DateTime> moment = DateTime::ParseIso(TextField(command, "set"));
        if (!moment) throw DriveError{"\"set\" must be an ISO 8601 date and time, such as 2026-12-24T10:00:00Z"};
        WallClock::SetUtcNow(moment->ToUniversalTime());
    } else if (command.contains("advance")) {
        // A year either way covers every refill and cooldown the game has.
        WallClock::Advance(NumberIn(command, "advance", -366 * DAY_SECONDS, 366 * DAY_SECONDS,
                                    "a number of seconds within a year either way (31622400)"));
    } else {
        throw DriveError{"clock needs \"set\" or \"advance\""};
    }
    Json j = Ok();
    j["now"] = WallClock::UtcNow().ToIsoString();
    return j;
}

// A bad connection to the game server on purpose: the next `count` requests to endpoints that start
// with `path` meet `fault`.
Json Drive::Network(const Json& command) {
    NetworkFaults::Fate fate;
    const std::string fault = TextField(command, "fault");
    if (!NetworkFaults::Parse(fault, fate))
        throw DriveError{"\"fault\" must be deliver, lose-request, lose-reply or time-out"};
    // Without a count one request is affected, and without a path any endpoint qualifies. A count
    // of 0 switches off faults set earlier by count, because FailNext replaces the previous
    // setting instead of adding to it. The upper limit keeps the cast to int exact.
    const long long count = command.contains("count") ? WholeIn(command, "count", 0, 1000000) : 1;
    NetworkFaults::FailNext(static_cast<int>(count), fate, command.contains("path") ? TextField(command, "path") : "");
    return Ok();
}

// Scripts what a simulated service does, from the object in "next". A service that was not started
// has a null pointer here and is refused by name before it is touched.
Json Drive::StandIn(const Json& command) {
    const std::string service = TextField(command, "service");
    const Json& next = Field(command, "next");
    if (!next.is_object()) throw DriveError{"\"next\" must be an object"};
    // The fallback covers a missing key only; a key that holds something other than a text is
    // still an error.
    auto text = [&](const char* key, const std::string& fallback) {
        return next.contains(key) ? TextField(next, key) : fallback;
    };
    if (service == "ads") {
        if (!standIns_.ads) throw DriveError{"the advertising stand-in is not running"};
        AdsSim::Scripted s;
        const std::string outcome = Lower(text("outcome", "watched"));
        // The names are in lower case because the requested outcome was lowered before the
        // comparison.
        const std::pair<const char*, AdsSim::Outcome> outcomes[] = {
            {"watched", AdsSim::Outcome::Watched},         {"skipped", AdsSim::Outcome::Skipped},
            {"notfilled", AdsSim::Outcome::NotFilled},     {"failstoshow", AdsSim::Outcome::FailsToShow},
            {"closestwice", AdsSim::Outcome::ClosesTwice}, {"nevercloses", AdsSim::Outcome::NeverCloses}};
        bool known = false;
        for (const auto& [name, value] : outcomes)
            if (outcome == name) {
                s.outcome = value;
                known = true;
            }
        if (!known) throw DriveError{"unknown advertisement outcome \"" + outcome + "\""};
        const std::string type = Lower(text("type", "any"));
        if (type == "any") s.type = SupportedAdTypes::None;
        else if (type == "rewarded") s.type = SupportedAdTypes::Rewarded;
        else if (type == "interstitial") s.type = SupportedAdTypes::Interstitial;
        else if (type == "banner") s.type = SupportedAdTypes::Banner;
        else throw DriveError{"unknown advertisement type \"" + type + "\""};
        if (next.contains("network")) s.network = static_cast<int>(WholeIn(next, "network", 0, 9));
        if (next.contains("revenue")) s.revenue = NumberIn(next, "revenue", 0, 1e6, "a number of dollars from 0 to 1000000");
        standIns_.ads->ScriptNext(s);
    } else if (service == "surveys") {
        if (!standIns_.surveys) throw DriveError{"the survey stand-in is not running"};
        if (next.contains("available")) standIns_.surveys->available = Field(next, "available").get<bool>();
        // Both actions take just a survey index and report whether it exists, so one loop serves
        // them through member pointers. Completing also takes a number of reports and is handled
        // apart.
        const std::pair<const char*, bool (SurveySim::*)(std::size_t)> actions[] = {{"reject", &SurveySim::Reject},
                                                                                    {"leave", &SurveySim::Leave}};
        if (next.contains("complete")) {
            const int reports = next.contains("reports") ? static_cast<int>(WholeIn(next, "reports", 0, 1000)) : 1;
            if (!standIns_.surveys->Complete(static_cast<std::size_t>(WholeIn(next, "complete", 0, 1000000)), reports))
                throw DriveError{"there is no such survey"};
        }
        // A command may hold several actions: completion comes first, then reject, then leave.
        // What was done before a failing one is not undone.
        for (const auto& [key, action] : actions)
            if (next.contains(key) && !((*standIns_.surveys).*action)(static_cast<std::size_t>(WholeIn(next, key, 0, 1000000))))
                throw DriveError{"there is no such survey"};
    } else if (service == "google" || service == "facebook") {
        // An empty "next" scripts a successful sign-in whose email and name are empty. The
        // identity is filled in for cancel and fault as well.
        SignInScript script;
        const std::string result = Lower(text("result", "identity"));
        if (result == "identity") script.kind = SignInScript::Kind::Identity;
        else if (result == "cancel") script.kind = SignInScript::Kind::Cancel;
        else if (result == "fault") script.kind = SignInScript::Kind::Fault;
        else throw DriveError{"unknown sign-in result \"" + result + "\""};
        script.identity.email = text("email", "");
        script.identity.name = text("name", "");
        if (service == "google") {
            if (!standIns_.google) throw DriveError{"the Google sign-in stand-in is not running"};
            standIns_.google->ScriptNext(script);
        } else {
            if (!standIns_.facebook) throw DriveError{"the Facebook stand-in is not running"};
            standIns_.facebook->ScriptNext(script);
        }
    } else if (service == "push") {
        if (!standIns_.push) throw DriveError{"the push-messaging stand-in is not running"};
        // A token rotation is carried out before the message in the same command is delivered.
        if (next.contains("rotateToken") && Field(next, "rotateToken").get<bool>()) standIns_.push->RotateToken();
        if (next.contains("message")) {
            const Json& m = Field(next, "message");
            if (!m.is_object()) throw DriveError{"\"message\" must be an object"};
            MessagingMessage message;
            message.From = m.contains("from") ? TextField(m, "from") : "";
            message.MessageId = m.contains("id") ? TextField(m, "id") : "";
            standIns_.push->Receive(message);
        }
    } else if (service == "notifications") {
        if (!standIns_.notifications) throw DriveError{"the local-notifications stand-in is not running"};
        if (next.contains("allowed")) standIns_.notifications->SetNotificationsAllowed(Field(next, "allowed").get<bool>());
    } else {
        throw DriveError{"unknown stand-in \"" + service + "\" (ads, surveys, google, facebook, push or notifications)"};
    }
    return Ok();
}

Json Drive::Screenshot(const Json& command) {
    const std::string file = TextField(command, "file");
    if (file.empty()) throw DriveError{"\"file\" cannot be empty"};
    if (!app_.backend().Draws())
        throw DriveError{"a headless app draws no picture; run the drive in a window (--drive without --headless)"};
    // Runs one frame first so that the picture is taken after the game has had a turn to act on
    // earlier commands, a changed clock for example.
    Frames(1);
    if (!app_.backend().Screenshot(app_, file)) throw DriveError{"the screenshot could not be written to " + file};
    Json j = Ok();
    j["file"] = file;
    return j;
}

} // namespace skewer
