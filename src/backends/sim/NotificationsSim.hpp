#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "types/DateTime.hpp"
#include "services/Notifications.hpp"
#include "engine/Object.hpp"

namespace skewer {

// The local-notifications service's stand-in. The schedule (and the player's on/off switch) is
// kept in a file, so pending notifications survive a restart as they do on a phone. While an app
// runs, every frame delivers the notifications that the wall clock has made due: each is recorded
// and logged, and in the window it also shows as a small banner at the top of the screen for a
// few seconds. A repeating notification then moves on to its next time (once, however many
// periods were missed); a one-shot one is removed. Ids count up and are never reused. Make it
// with std::make_shared.
class NotificationsSim : public NotificationsService, public std::enable_shared_from_this<NotificationsSim> {
public:
    // `file` keeps the schedule; empty: "notifications.json" in the player's data folder.
    explicit NotificationsSim(std::string file = {});

    void Initialize() override;
    int ScheduleOneShot(const std::string& title, const std::string& text, TimeSpan fireAfter) override;
    int ScheduleRepeating(const std::string& title, const std::string& text, TimeSpan firstDelay,
                          TimeSpan period) override;
    void Cancel(int id) override;

    // The device's switch for the game's notifications; off makes scheduling refuse with -1.
    void SetNotificationsAllowed(bool allowed);
    bool notificationsAllowed() const { return allowed_; }
    bool initialized() const { return initialized_; }

    struct Pending {
        int id = 0;
        std::string title;
        std::string text;
        DateTime fireAt;  // UTC
        TimeSpan period;  // zero for a one-shot notification
    };
    const std::vector<Pending>& pending() const { return pending_; }
    const Pending* Find(int id) const;

    struct Delivered {
        int id = 0;
        std::string title;
        std::string text;
        DateTime at;  // UTC, when it was shown
    };
    const std::vector<Delivered>& delivered() const { return delivered_; }
    // The banner of the notification shown last, while it is up (window only).
    Object* banner() const { return banner_.get(); }

    // Delivers what is due by the wall clock; every frame does this while an app runs.
    void DeliverDue();

    const std::string& file() const { return file_; }
    // A kept schedule larger than this is not read.
    static constexpr std::size_t MAX_FILE_BYTES = 1024 * 1024;

private:
    int Schedule(const std::string& title, const std::string& text, TimeSpan firstDelay, TimeSpan period);
    void EnsurePump();
    void Load();
    void Store() const;
    void ShowBanner(const std::string& title, const std::string& text);

    std::string file_;
    std::vector<Pending> pending_;
    std::vector<Delivered> delivered_;
    int nextId_ = 1;
    bool allowed_ = true;
    bool initialized_ = false;
    Ref<Object> pump_;
    Ref<Object> banner_;
};

} // namespace skewer
