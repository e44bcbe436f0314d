#include "backends/sim/NotificationsSim.hpp"

#include "types/Files.hpp"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/App.hpp"
#include "engine/Device.hpp"
#include "types/Json.hpp"
#include "types/Log.hpp"
#include "engine/ui/Ui.hpp"
#include "look/GameUi.hpp"
#include "types/WallClock.hpp"

namespace skewer {
namespace fs = std::filesystem;

namespace {

constexpr double BANNER_SECONDS = 4.0;

// Runs the stand-in's delivery once per frame while the stand-in lives.
class NotificationsPump : public Component {
public:
    explicit NotificationsPump(std::weak_ptr<NotificationsSim> sim) : sim_(std::move(sim)) {}

protected:
    void Update() override {
        if (auto sim = sim_.lock()) sim->DeliverDue();
    }

private:
    std::weak_ptr<NotificationsSim> sim_;
};

Task HideBanner(Ref<Object> banner) {
    co_await RealSeconds(BANNER_SECONDS);
    if (Object* o = banner.get()) o->app().Destroy(o);
}

bool ReadString(const Json& object, const char* key, std::string& out) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool ReadInt64(const Json& object, const char* key, std::int64_t& out) {
    auto it = object.find(key);
    if (it == object.end() || !(it->is_number_integer())) return false;
    out = it->get<std::int64_t>();
    return true;
}

} // namespace

NotificationsSim::NotificationsSim(std::string file) : file_(std::move(file)) {
    if (file_.empty()) file_ = (fs::path(Device::DataFolder()) / "notifications.json").string();
    Load();
}

void NotificationsSim::Initialize() {
    initialized_ = true;
    EnsurePump();
}

int NotificationsSim::ScheduleOneShot(const std::string& title, const std::string& text, TimeSpan fireAfter) {
    return Schedule(title, text, fireAfter, TimeSpan::Zero());
}

int NotificationsSim::ScheduleRepeating(const std::string& title, const std::string& text, TimeSpan firstDelay,
                                        TimeSpan period) {
    if (period <= TimeSpan::Zero()) {
        Log::Error("a repeating notification needs a positive period; it is not scheduled");
        return NOT_SCHEDULED;
    }
    return Schedule(title, text, firstDelay, period);
}

int NotificationsSim::Schedule(const std::string& title, const std::string& text, TimeSpan firstDelay,
                               TimeSpan period) {
    EnsurePump();
    if (!initialized_) {
        Log::Error("a notification was scheduled before the notifications service was initialised; it is not scheduled");
        return NOT_SCHEDULED;
    }
    if (!allowed_) {
        Log::Info("notifications are turned off on this device; \"" + title + "\" is not scheduled");
        return NOT_SCHEDULED;
    }
    // Skip ids still pending after a wrap-around (which no real run reaches).
    auto taken = [this](int id) { return Find(id) != nullptr; };
    while (taken(nextId_)) nextId_ = nextId_ == INT_MAX ? 1 : nextId_ + 1;
    const int id = nextId_;
    nextId_ = nextId_ == INT_MAX ? 1 : nextId_ + 1;
    const TimeSpan delay = firstDelay < TimeSpan::Zero() ? TimeSpan::Zero() : firstDelay;
    pending_.push_back({id, title, text, WallClock::UtcNow() + delay, period});
    Store();
    return id;
}

void NotificationsSim::Cancel(int id) {
    EnsurePump();
    const auto before = pending_.size();
    std::erase_if(pending_, [id](const Pending& p) { return p.id == id; });
    if (pending_.size() != before) Store();
}

void NotificationsSim::SetNotificationsAllowed(bool allowed) {
    allowed_ = allowed;
    Store();
}

const NotificationsSim::Pending* NotificationsSim::Find(int id) const {
    for (const Pending& p : pending_)
        if (p.id == id) return &p;
    return nullptr;
}

void NotificationsSim::DeliverDue() {
    const DateTime now = WallClock::UtcNow();
    struct Due {
        DateTime fireAt;
        Delivered shown;
    };
    std::vector<Due> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->fireAt > now) {
            ++it;
            continue;
        }
        due.push_back({it->fireAt, {it->id, it->title, it->text, now}});
        if (it->period > TimeSpan::Zero()) {
            // One delivery for however many periods were missed; then the next time after now.
            const std::int64_t missed = (now - it->fireAt).Ticks() / it->period.Ticks() + 1;
            it->fireAt = it->fireAt + TimeSpan(missed * it->period.Ticks());
            ++it;
        } else {
            it = pending_.erase(it);
        }
    }
    if (due.empty()) return;
    Store();
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.fireAt < b.fireAt; });
    for (Due& d : due) {
        Log::Info("notification shown: \"" + d.shown.title + "\" " + d.shown.text);
        ShowBanner(d.shown.title, d.shown.text);
        delivered_.push_back(std::move(d.shown));
    }
}

void NotificationsSim::EnsurePump() {
    if (pump_) return;
    App* app = App::current();
    if (!app) return;
    std::weak_ptr<NotificationsSim> self = weak_from_this();
    if (self.expired()) {
        Log::Error("the notifications stand-in is not owned by a shared pointer; it delivers nothing");
        return;
    }
    Object* o = app->CreateObject("NotificationsSim");
    app->KeepAcrossLoads(o);
    o->AddComponent<NotificationsPump>(std::move(self));
    pump_ = o;
}

void NotificationsSim::ShowBanner(const std::string& title, const std::string& text) {
    App* app = App::current();
    if (!app || !app->backend().Draws()) return;
    if (Object* old = banner_.get()) app->Destroy(old);
    // An overlay in front of every screen that lets presses through to what lies under it.
    Canvas* canvas = GameUi::WholeScreenCanvas(*app, "NotificationBanner", 10000);
    Object* root = &canvas->object();
    app->KeepAcrossLoads(root);
    UiImage* box = GameUi::Card(canvas, "Banner", {0, 0}, {1000, 230});
    UiRect::Of(&box->object())->Place({0.5f, 1}, {0, -40}, {1000, 230});
    Text* heading = GameUi::Title(box, "Title", title, 46, GameUi::ACCENT, {0.5f, 1}, {0, -30}, {920, 70});
    heading->alignment = TextAlign::Left;
    Text* body = GameUi::Body(box, "Text", text, 36, Color::Hex(0xE4E6F2), {0.5f, 1}, {0, -100}, {920, 100});
    body->alignment = TextAlign::Left;
    body->wrap = true;
    banner_ = root;
    app->StartTask(HideBanner(Ref<Object>(root)));
}

void NotificationsSim::Load() {
    Files::ReadResult read = Files::ReadBounded(file_, MAX_FILE_BYTES);
    if (read.missing()) return;
    if (!read.ok()) {
        Log::Error("the kept notification schedule cannot be read: " + read.error + "; it starts empty");
        return;
    }
    std::optional<Json> json = ParseJsonValue(read.content);
    bool ok = json && json->is_object();
    std::vector<Pending> pending;
    std::int64_t nextId = 1;
    bool allowed = true;
    if (ok) {
        auto a = json->find("allowed");
        if (a != json->end()) {
            ok = a->is_boolean();
            if (ok) allowed = a->get<bool>();
        }
        ok = ok && ReadInt64(*json, "nextId", nextId) && nextId >= 1 && nextId <= INT_MAX;
        auto list = json->find("pending");
        ok = ok && list != json->end() && list->is_array();
        if (ok) {
            for (const Json& entry : *list) {
                Pending p;
                std::int64_t id = 0, period = 0;
                std::string fireAt;
                ok = entry.is_object() && ReadInt64(entry, "id", id) && id >= 1 && id <= INT_MAX &&
                     ReadString(entry, "title", p.title) && ReadString(entry, "text", p.text) &&
                     ReadString(entry, "fireAt", fireAt) && ReadInt64(entry, "periodTicks", period) && period >= 0;
                std::optional<DateTime> at = ok ? DateTime::ParseIso(fireAt) : std::nullopt;
                if (!at) {
                    ok = false;
                    break;
                }
                p.id = static_cast<int>(id);
                p.fireAt = DateTime::SpecifyKind(*at, DateTimeKind::Utc);
                p.period = TimeSpan(period);
                pending.push_back(std::move(p));
            }
        }
    }
    if (!ok) {
        Log::Error("the kept notification schedule " + file_ + " is damaged; it starts empty");
        return;
    }
    pending_ = std::move(pending);
    nextId_ = static_cast<int>(nextId);
    allowed_ = allowed;
}

void NotificationsSim::Store() const {
    Json root = Json::object();
    root["allowed"] = allowed_;
    root["nextId"] = nextId_;
    Json list = Json::array();
    for (const Pending& p : pending_) {
        Json entry = Json::object();
        entry["id"] = p.id;
        entry["title"] = p.title;
        entry["text"] = p.text;
        entry["fireAt"] = p.fireAt.ToIsoString();
        entry["periodTicks"] = p.period.Ticks();
        list.push_back(std::move(entry));
    }
    root["pending"] = std::move(list);

    const fs::path file = file_;
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    std::string error;
    if (!Files::WriteReplacing(file_, DumpJson(root) + "\n", error))
        Log::Error("the notification schedule cannot be kept: " + error);
}

} // namespace skewer
