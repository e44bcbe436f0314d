// skewer-dash: the game in a window, or headless with the manual clock.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/Drive.hpp"
#include "app/Options.hpp"
#include "backend/GameServer.hpp"
#include "platform/App.hpp"
#include "platform/types/Config.hpp"
#include "platform/Device.hpp"
#include "platform/types/Log.hpp"
#include "platform/Prefs.hpp"
#include "platform/Time.hpp"
#include "platform/headless/HeadlessBackend.hpp"
#include "platform/sdl/SdlBackend.hpp"
#include "scenes/DemoScene.hpp"
#include "scenes/Scenes.hpp"
#include "scenes/ScenesStartup.hpp"
#include "platform/Messaging.hpp"
#include "platform/Notifications.hpp"
#include "platform/Ads.hpp"
#include "platform/Surveys.hpp"
#include "platform/sim/AdsSim.hpp"
#include "platform/sim/MessagingSim.hpp"
#include "platform/sim/NotificationsSim.hpp"
#include "platform/sim/SignInKey.hpp"
#include "platform/sim/SignInSim.hpp"
#include "platform/sim/SurveySim.hpp"
#include "platform/SignIn.hpp"
#include "server/BrimoGamesConstants.hpp"
#include "settings/GameSettings.hpp"
#include "storage/StringCipher.hpp"

using namespace skewer;

namespace {

constexpr double DEFAULT_HEADLESS_SECONDS = 600;

// The push-messaging, local-notification, advertising, survey and sign-in services are stand-ins
// on this platform; their controllers are scene data (the services object and the home screen).
// Headless, advertisements play themselves through to the end unless the drive scripts them.
DriveStandIns StartDeviceServices(bool headless, bool drive) {
    DriveStandIns s;
    s.push = std::make_shared<MessagingSim>();
    s.notifications = std::make_shared<NotificationsSim>();
    s.ads = std::make_shared<AdsSim>();
    s.ads->playsItself = headless;
    s.surveys = std::make_shared<SurveySim>();
    Messaging::SetService(s.push);
    Notifications::SetService(s.notifications);
    Ads::SetService(s.ads);
    Surveys::SetService(s.surveys);
    if (drive) {
        std::string error;
        if (std::shared_ptr<SignInKey> key = SignInKey::LoadOrCreate(Device::DataFolder(), error)) {
            s.google = std::make_shared<GoogleSignInSim>(key);
            s.facebook = std::make_shared<FacebookSim>(key, Config::Get("facebook_app_id"));
            SignIn::SetGoogle(s.google);
            SignIn::SetFacebook(s.facebook);
        } else {
            Log::Error("the sign-in stand-ins cannot start: " + error);
        }
    }
    return s;
}

bool IsLoopback(const std::string& url) {
    for (const char* host : {"://127.0.0.1", "://localhost", "://[::1]"})
        if (url.find(host) != std::string::npos) return true;
    return false;
}

// Without --server-url, a game server configured on this machine is the program's own: it starts
// here, on a free port, with its database in the player's data folder.
std::unique_ptr<backend::GameServer> StartLocalServer() {
    backend::ServerConfig config;
    config.database = Device::DataFolder() + "/server.sqlite";
    config.passPhrase = StringCipher::passPhrase;
    config.workers = 2;
    auto server = std::make_unique<backend::GameServer>(std::move(config));
    try {
        server->Start();
    } catch (const std::exception& e) {
        Log::Error(std::string("the local game server cannot start: ") + e.what());
        return nullptr;
    }
    Log::Info("the local game server serves on " + server->BaseUrl());
    return server;
}

void UseServer(const std::string& url) {
    Config::Set("server_url", url);
    Config::Set("dev_server_url", url);
}

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void PrintSummary(App& app, bool autoplay) {
    std::string line = autoplay ? AutoplaySummary(app) : std::string("{}");
    // The summary always carries the frame count, also without the autoplay player.
    if (line.find("\"frames\"") == std::string::npos) {
        const std::string frames = "\"frames\":" + std::to_string(Time::frameCount());
        line = line == "{}" ? "{" + frames + "}" : line.substr(0, line.size() - 1) + "," + frames + "}";
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "skewer-dash: %s\n%s", error.c_str(), UsageText());
        return 2;
    }
    if (options->help) {
        std::printf("%s", UsageText());
        return 0;
    }
    if (!options->dataDir.empty()) Config::Set("data_dir", options->dataDir);

    if (!options->headless && !HasDisplay()) {
        std::fprintf(stderr,
                     "skewer-dash: no display found (DISPLAY and WAYLAND_DISPLAY are not set), so no window can open.\n"
                     "Run it headless instead, for example:\n"
                     "  skewer-dash --headless --autoplay --seed 1 --max-seconds 600\n");
        return 1;
    }

    const std::string configuredPrefs = Config::Get("prefs_file");
    const std::string prefsPath = configuredPrefs.empty() ? Device::DataFolder() + "/prefs.sqlite" : configuredPrefs;
    if (const Prefs::OpenResult opened = Prefs::Open(prefsPath); !opened) {
        std::fprintf(stderr, "skewer-dash: cannot keep the player's data: %s\n", opened.message.c_str());
        return 1;
    }
    StringCipher::passPhrase = Config::LoadPassPhrase();

    std::unique_ptr<Backend> backend;
    if (options->headless) {
        backend = std::make_unique<HeadlessBackend>();
    } else {
        backend = SdlBackend::Create();
        if (!backend) {
            std::fprintf(stderr,
                         "skewer-dash: the window could not be opened (see the line above).\n"
                         "Run it headless instead: skewer-dash --headless --autoplay\n");
            return 1;
        }
    }

    std::unique_ptr<backend::GameServer> localServer;
    if (options->serverUrl.empty() && IsLoopback(BrimoGamesConstants::SERVER_URL_BASE())) localServer = StartLocalServer();

    {
        App app(std::move(backend));
        // Set after the app exists: settings set in code last for the life of one app.
        if (!options->serverUrl.empty()) UseServer(options->serverUrl);
        else if (localServer) UseServer(localServer->BaseUrl());
        // Until the start-up sequence fetches the server's settings, the built-in ones are in force.
        GameSettings::InitializeWithDefaults();
        DriveStandIns standIns = StartDeviceServices(options->headless, options->drive);
        RegisterScenes(app);
        if (!ScenesStartupError().empty()) {
            std::fprintf(stderr, "skewer-dash: %s\n", ScenesStartupError().c_str());
            return 1;
        }
        RegisterDemoScene(app);
        const std::string scene = options->scene.empty() ? FirstScene() : options->scene;
        if (!app.LoadSceneNow(scene)) {
            std::fprintf(stderr, "skewer-dash: there is no scene named \"%s\"\n", scene.c_str());
            return 2;
        }
        if (options->autoplay) EnableAutoplay(app, options->seedGiven ? options->seed : 1);

        if (options->drive) {
            Drive drive(app, std::move(standIns));
            drive.Run(std::cin, std::cout);
            app.RequestQuit();
        }

        const double limit = options->maxSeconds > 0 ? options->maxSeconds
                                                     : (options->headless ? DEFAULT_HEADLESS_SECONDS : 0);
        if (options->drive) {
            // Driven to its end above.
        } else if (options->headless) {
            const long long frames = std::llround(limit / App::HEADLESS_STEP);
            for (long long f = 0; f < frames && !app.quitRequested(); ++f) app.AdvanceFrames(1);
            PrintSummary(app, options->autoplay);
        } else {
            while (!app.quitRequested() && (limit <= 0 || Time::timeAsDouble() < limit)) {
                app.Frame(app.backend().WaitForNextFrame());
            }
            if (options->autoplay || limit > 0) PrintSummary(app, options->autoplay);
        }
    }
    if (localServer) localServer->Stop();
    Prefs::Close();
    return 0;
}
