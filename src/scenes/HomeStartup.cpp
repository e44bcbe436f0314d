#include "scenes/HomeStartup.hpp"

#include "platform/types/Log.hpp"
#include "settings/GameSettings.hpp"

namespace skewer {

void HomeStartup::Start() { StartTask(Run()); }

Task HomeStartup::Run() {
    // Every component of the screen has had its start once this frame is over.
    co_await NextFrame{};
    Log::Info(std::string(LOG_PREFIX) + "1 screen components started");
    Log::Info(std::string(LOG_PREFIX) + "2 deciding the session");
    Subscribe(GameSettings::OnEarlyInitializationCompleted,
              [] { Log::Info(std::string(LOG_PREFIX) + "3 settings installed (early)"); });
    Subscribe(GameSettings::OnInitializationCompleted,
              [] { Log::Info(std::string(LOG_PREFIX) + "3 settings installed"); });
    if (decideSession) decideSession();
    Log::Info(std::string(LOG_PREFIX) + "4 the points controller answers");
    if (answerStartup) answerStartup();
}

} // namespace skewer
