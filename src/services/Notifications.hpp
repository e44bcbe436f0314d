#pragma once
// Local notifications, as the game uses them: one-shot and repeating notifications scheduled on
// the device with an id each, and cancelled by id. They fire whether or not the game runs. The
// player can turn notifications off for the game in the device's settings; scheduling then
// refuses with -1. On this platform a stand-in (backends/sim) takes the service's place.
#include <memory>
#include <string>
#include <utility>

#include "types/DateTime.hpp"
#include "types/Statics.hpp"

namespace skewer {

class NotificationsService {
public:
    static constexpr int NOT_SCHEDULED = -1;

    virtual ~NotificationsService() = default;

    // Prepares the service for this run. Notifications scheduled earlier (in this run or an
    // earlier one) stay pending.
    virtual void Initialize() = 0;
    // Shows `title` and `text` once, `fireAfter` from now. The id of the new notification, or -1
    // when it is not scheduled (not initialised, or notifications are turned off).
    virtual int ScheduleOneShot(const std::string& title, const std::string& text, TimeSpan fireAfter) = 0;
    // Shows them `firstDelay` from now and then every `period`. The id, or -1 as above, and also
    // when the period is not positive.
    virtual int ScheduleRepeating(const std::string& title, const std::string& text, TimeSpan firstDelay,
                                  TimeSpan period) = 0;
    // Cancels the pending notification with this id; an unknown id is ignored.
    virtual void Cancel(int id) = 0;
};

class Notifications {
public:
    // The service in use until the app is torn down.
    static void SetService(std::shared_ptr<NotificationsService> service) { Slot() = std::move(service); }
    static NotificationsService* Service() { return Slot().get(); }

private:
    static std::shared_ptr<NotificationsService>& Slot() {
        static std::shared_ptr<NotificationsService>* slot = [] {
            static std::shared_ptr<NotificationsService> s;
            Statics::Register([] { s.reset(); });
            return &s;
        }();
        return *slot;
    }
};

} // namespace skewer
