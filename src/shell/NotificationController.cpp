/*
 * Ties each scheduled notification to a topic through an id kept in the encrypted save.
 * SendNotification cancels the id saved under the topic's name, schedules the new notification and
 * saves its id, which a later run can then cancel in turn. The service is initialised on first
 * need behind a static flag, and Statics holds the function that clears that flag.
 */
#include "shell/NotificationController.hpp"

#include "types/Log.hpp"
#include "services/Notifications.hpp"
#include "types/Statics.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {

bool NotificationController::IsInitialized = false;

namespace {
// The comma expression registers the reset during static initialisation and then yields true as
// the value.
const bool INITIALIZED_RESET = (Statics::Register([] { NotificationController::IsInitialized = false; }), true);
} // namespace

std::string_view NotificationTopicName(NotificationTopic topic) {
    switch (topic) {
        case NotificationTopic::Energy: return "Energy";
        case NotificationTopic::ReturnPlz: return "ReturnPlz";
    }
    // Reached only by a value outside the enum, such as one cast from an int; it shares the Energy
    // key.
    return "Energy";
}

void NotificationController::Start() {
    CheckAndInitialize();
    // If the screen starts on Monday at 10:00, the reminder is due on Tuesday at 11:00 and then
    // every 24 hours.
    SendNotification(BrimoGamesConstants::ComeBackNotificationTitle, BrimoGamesConstants::ComeBackNotificationBody,
                     TimeSpan(25, 0, 0), NotificationTopic::ReturnPlz, TimeSpan(24, 0, 0), true);
}

void NotificationController::CheckAndInitialize() {
    (void)INITIALIZED_RESET;
    if (IsInitialized) return;
    NotificationsService* service = Notifications::Service();
    if (!service) {
        Log::Error("there is no local-notifications service; no notification is scheduled");
        // The flag stays false here, so the next call looks for the service again.
        return;
    }
    service->Initialize();
    IsInitialized = true;
}

void NotificationController::SendNotification(const std::string& title, const std::string& text,
                                              TimeSpan fireAfterTime, NotificationTopic topic,
                                              std::optional<TimeSpan> repeatTime, bool repeat) {
    CheckAndInitialize();
    NotificationsService* service = Notifications::Service();
    const std::string_view key = NotificationTopicName(topic);
    // The old id must be read and cancelled before SaveNotificationId overwrites it below.
    if (HasNotificationId(key) && service) service->Cancel(GetNotificationId(key));

    int id = NotificationsService::NOT_SCHEDULED;
    if (service) {
        id = repeat ? service->ScheduleRepeating(title, text, fireAfterTime, repeatTime.value_or(TimeSpan::Zero()))
                    : service->ScheduleOneShot(title, text, fireAfterTime);
    }
    if (id == NotificationsService::NOT_SCHEDULED) return;
    SaveNotificationId(key, id);
}

bool NotificationController::HasNotificationId(std::string_view key) { return EncryptedSave::hasKey(key); }

int NotificationController::GetNotificationId(std::string_view key) {
    return EncryptedSave::secureFetchOrDefault<int>(key);
}

void NotificationController::SaveNotificationId(std::string_view key, int id) { EncryptedSave::secureSave(key, id); }

} // namespace skewer
