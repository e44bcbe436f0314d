#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "types/DateTime.hpp"
#include "engine/Object.hpp"

namespace skewer {

// The topics of local notifications; a topic's name is also the store key of its pending id.
enum class NotificationTopic { Energy = 0, ReturnPlz = 1 };

std::string_view NotificationTopicName(NotificationTopic topic);

// Schedules local notifications by topic: a new notification of a topic replaces the pending one.
// When its screen starts it re-arms the come-back reminder (first after 25 hours, then daily), so
// a player who opens the game every day never sees it.
class NotificationController : public Component {
public:
    // Whether the notifications service has been initialised in this run.
    static bool IsInitialized;

    // Initialises the service once per run, keeping notifications that are already pending.
    static void CheckAndInitialize();
    // Cancels the pending notification of `topic`, schedules the new one (repeating every
    // `repeatTime` when `repeat` is set) and keeps its id under the topic's name. A refusal of the
    // service (-1) keeps no id.
    static void SendNotification(const std::string& title, const std::string& text, TimeSpan fireAfterTime,
                                 NotificationTopic topic, std::optional<TimeSpan> repeatTime = std::nullopt,
                                 bool repeat = false);

    static bool HasNotificationId(std::string_view key);
    // The kept id, or 0 when none can be read.
    static int GetNotificationId(std::string_view key);
    static void SaveNotificationId(std::string_view key, int id);

protected:
    void Start() override;
};

} // namespace skewer
