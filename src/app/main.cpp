// skewer-dash: the game in a window, or headless with the manual clock.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Drive.hpp"
#include "app/LocalServer.hpp"
#include "app/Options.hpp"
#include "app/SignInServices.hpp"
#include "engine/App.hpp"
#include "types/CommandLine.hpp"
#include "types/Config.hpp"
#include "types/Files.hpp"
#include "engine/Device.hpp"
#include "types/Log.hpp"
#include "prefs/Prefs.hpp"
#include "engine/Time.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "backends/sdl/SdlBackend.hpp"
#include "scenes/DemoScene.hpp"
#include "scenes/GameArt.hpp"
#include "scenes/GameLevels.hpp"
#include "scenes/Scenes.hpp"
#include "scenes/ScenesStartup.hpp"
#include "services/Messaging.hpp"
#include "services/Notifications.hpp"
#include "services/Ads.hpp"
#include "services/Share.hpp"
#include "services/SignIn.hpp"
#include "services/Surveys.hpp"
#include "backends/sim/AdsSim.hpp"
#include "backends/sim/MessagingSim.hpp"
#include "backends/sim/NotificationsSim.hpp"
#include "backends/sim/ShareFolder.hpp"
#include "backends/sim/SignInSim.hpp"
#include "backends/sim/SurveySim.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "settings/GameSettings.hpp"
#include "shell/FirebaseController.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/EncryptedSave.hpp"

using namespace skewer;

namespace {

constexpr double DEFAULT_HEADLESS_SECONDS = 600;

// The push-messaging, local-notification, advertising, survey, share and sign-in services are stand-ins
// on this platform (the sign-in ones are set before the local server starts); their controllers
// are scene data (the services object and the home screen).
// Headless, advertisements play themselves through to the end unless the drive scripts them.
DriveStandIns StartDeviceServices(bool headless, const SignInStandIns& signIn) {
    DriveStandIns s;
    // The device's push token lives in the encrypted store, where the controller keeps it.
    s.push = std::make_shared<MessagingSim>([] { return FirebaseController::GetFCMToken(); });
    s.notifications = std::make_shared<NotificationsSim>();
    s.ads = std::make_shared<AdsSim>();
    s.ads->playsItself = headless;
    s.surveys = std::make_shared<SurveySim>();
    Messaging::SetService(s.push);
    Notifications::SetService(s.notifications);
    Ads::SetService(s.ads);
    Surveys::SetService(s.surveys);
    Share::SetService(std::make_shared<ShareFolder>());
    s.google = signIn.google;
    s.facebook = signIn.facebook;
    return s;
}

// What the game keeps in its data folder: the store and the local server's database with their
// companions, the notification schedule, the consent, the lock and the shared screenshots.
std::vector<std::string> OwnDataFiles() {
    std::vector<std::string> names = {"notifications.json", "ads_consent.json", "lock", "shares"};
    for (const char* base : {"prefs.sqlite", "server.sqlite"})
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) names.push_back(std::string(base) + suffix);
    return names;
}

// Whether the folder already holds something of the game's (an earlier start made or used it).
bool HoldsOwnFiles(const std::string& folder) {
    for (const std::string& name : OwnDataFiles()) {
        struct stat st{};
        if (lstat((folder + "/" + name).c_str(), &st) == 0) return true;
    }
    return false;
}

// The game's own files that an earlier version (or the player) left open to others are narrowed
// to the player; the folder too when it is the game's. Nothing else in it is touched: a data
// folder named on the command line may be shared with other things.
void NarrowDataFolder(const std::string& folder, bool folderIsOwn) {
    if (folderIsOwn) Files::NarrowToUser(folder);
    for (const std::string& name : OwnDataFiles()) Files::NarrowToUser(folder + "/" + name);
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

// The command line; exits (with the usage, the version or what is wrong) when there is nothing to run.
std::optional<Options> ReadCommandLine(int argc, char** argv, int& exitCode) {
    std::string error;
    std::optional<Options> options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "skewer-dash: %s\n%s", error.c_str(), UsageText());
        exitCode = 2;
        return std::nullopt;
    }
    if (options->help || options->version) {
        if (options->help)
            std::printf("%s", UsageText());
        else
            std::printf("%s\n", VersionLine("skewer-dash").c_str());
        exitCode = 0;
        return std::nullopt;
    }
    return options;
}

void ApplyOptions(const Options& options) {
    // The development lines (Log::Debug) only when the setting log_level asks for them.
    if (const std::optional<Log::Level> level = Log::ParseLevel(Config::Get("log_level"))) Log::SetLevel(*level);
    // Everything the game writes is the player's alone.
    umask(077);
    if (!options.dataDir.empty()) Config::Set("data_dir", options.dataDir);
    // --server-url outranks every other setting of the server's address for this run; without
    // any, the local server starts later.
    if (!options.serverUrl.empty()) {
        Config::SetForProcess("server_url", options.serverUrl);
        Config::SetForProcess("dev_server_url", options.serverUrl);
    }
}

// What stops the game before anything is written or any window or sound opens: faulty level
// data, a configured server that is not safe to reach, no display for a window. Without a
// configured server, the local server's own address is checked once it has started.
bool CheckBeforeStart(const Options& options) {
    // Whatever supplies the pass phrase: a settings file that is there but cannot be read would
    // leave the player's own settings silently unused.
    if (const std::string settingsError = Config::SettingsFileError(); !settingsError.empty()) {
        std::fprintf(stderr, "skewer-dash: the game cannot start: %s\n", settingsError.c_str());
        return false;
    }
    if (std::string levelError; !GameLevels::Load(levelError)) {
        std::fprintf(stderr, "skewer-dash: the game cannot start: %s\n", levelError.c_str());
        return false;
    }
    if (const std::string configured = BrimoGamesConstants::SERVER_URL_BASE(); !configured.empty()) {
        if (const std::string urlError = BrimoGamesConstants::CheckServerUrl(configured); !urlError.empty()) {
            std::fprintf(stderr, "skewer-dash: %s\n", urlError.c_str());
            return false;
        }
    }
    if (!options.headless && !HasDisplay()) {
        std::fprintf(stderr,
                     "skewer-dash: no display found (DISPLAY and WAYLAND_DISPLAY are not set), so no window can open.\n"
                     "Run it headless instead, for example:\n"
                     "  skewer-dash --headless --autoplay --seed 1 --max-seconds 600\n");
        return false;
    }
    return true;
}

// The pass phrase comes before the store: a phrase that cannot be read stops the game before
// anything is written. Then the data folder is locked and the store opened. A phrase file that is
// not there is made only when the store holds no encrypted values: a new phrase would leave them
// unreadable, and the player's points and energy would silently read as unset.
bool OpenPlayerData() {
    Config::PassPhrase phrase = Config::LoadPassPhrase(false);
    if (!phrase.ok() && !phrase.missing) {
        std::fprintf(stderr, "skewer-dash: cannot read the pass phrase: %s\n", phrase.error.c_str());
        return false;
    }
    // Looked at before the lock is made in it: a folder that held nothing of the game's is not
    // the game's to narrow (one the game makes is made for the player alone).
    const bool folderIsOwn = HoldsOwnFiles(Device::DataFolder());
    if (std::string lockError; !Device::LockDataFolder(lockError)) {
        std::fprintf(stderr, "skewer-dash: cannot keep the player's data: %s\n", lockError.c_str());
        return false;
    }
    NarrowDataFolder(Device::DataFolder(), folderIsOwn);
    const std::string configuredPrefs = Config::Get("prefs_file");
    const std::string prefsPath = configuredPrefs.empty() ? Device::DataFolder() + "/prefs.sqlite" : configuredPrefs;
    if (const Prefs::OpenResult opened = Prefs::Open(prefsPath); !opened) {
        std::fprintf(stderr, "skewer-dash: cannot keep the player's data: %s\n", opened.message.c_str());
        return false;
    }
    if (phrase.missing) {
        if (EncryptedSave::HoldsSecrets()) {
            std::fprintf(stderr,
                         "skewer-dash: the pass phrase file %s is missing, but the preference store %s holds values\n"
                         "encrypted with it, which no other phrase can read. Put the file back, or, to start\n"
                         "afresh, move the store aside (for example: mv '%s' '%s.old') and start again.\n",
                         phrase.file.c_str(), prefsPath.c_str(), prefsPath.c_str(), prefsPath.c_str());
            Prefs::Close();
            return false;
        }
        phrase = Config::LoadPassPhrase();
        if (!phrase.ok()) {
            std::fprintf(stderr, "skewer-dash: cannot read the pass phrase: %s\n", phrase.error.c_str());
            Prefs::Close();
            return false;
        }
    }
    StringCipher::passPhrase = phrase.phrase;
    return true;
}

// The sign-in stand-ins, then the local game server when no server is configured (it trusts the
// key with which the stand-ins sign). False when the server address in force is not safe.
bool StartSignInAndServer(SignInStandIns& signIn, std::unique_ptr<LocalServer>& localServer) {
    signIn = SetSignInServices();
    std::string serverError;
    localServer = LocalServer::StartIfNoServerConfigured(Device::DataFolder(), StringCipher::passPhrase, serverError);
    if (!serverError.empty()) std::fprintf(stderr, "skewer-dash: the local game server did not start: %s\n", serverError.c_str());
    if (localServer) return true;
    if (const std::string urlError = BrimoGamesConstants::CheckServerUrl(BrimoGamesConstants::SERVER_URL_BASE());
        !urlError.empty()) {
        std::fprintf(stderr, "skewer-dash: %s\n", urlError.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<Backend> MakeBackend(bool headless) {
    if (headless) return std::make_unique<HeadlessBackend>();
    std::unique_ptr<SdlBackend> window = SdlBackend::Create();
    if (window) window->SetWindowIcon(GameArt::AppIcon(64));
    std::unique_ptr<Backend> backend = std::move(window);
    if (!backend)
        std::fprintf(stderr,
                     "skewer-dash: the window could not be opened (see the line above).\n"
                     "Run it headless instead: skewer-dash --headless --autoplay\n");
    return backend;
}

// The game itself: its scenes and services, then the drive's commands or the frame loop.
int RunGame(const Options& options, std::unique_ptr<Backend> backend, const SignInStandIns& signIn) {
    App app(std::move(backend));
    // Until the start-up sequence fetches the server's settings, the built-in ones are in force.
    GameSettings::InitializeWithDefaults();
    DriveStandIns standIns = StartDeviceServices(options.headless, signIn);
    RegisterScenes(app);
    if (!ScenesStartupError().empty()) {
        std::fprintf(stderr, "skewer-dash: %s\n", ScenesStartupError().c_str());
        return 1;
    }
    RegisterDemoScene(app);
    const std::string scene = options.scene.empty() ? FirstScene() : options.scene;
    if (!app.LoadSceneNow(scene)) {
        std::fprintf(stderr, "skewer-dash: there is no scene named \"%s\"\n", scene.c_str());
        return 2;
    }
    if (options.autoplay) EnableAutoplay(app, options.seedGiven ? options.seed : 1);

    if (options.drive) {
        Drive drive(app, std::move(standIns));
        drive.Run(std::cin, std::cout);
        return 0;
    }
    const double limit = options.maxSeconds > 0 ? options.maxSeconds : (options.headless ? DEFAULT_HEADLESS_SECONDS : 0);
    app.Run(limit);
    if (options.headless || options.autoplay || limit > 0) PrintSummary(app, options.autoplay);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    const std::optional<Options> options = ReadCommandLine(argc, argv, exitCode);
    if (!options) return exitCode;
    ApplyOptions(*options);
    if (!CheckBeforeStart(*options) || !OpenPlayerData()) return 1;
    SignInStandIns signIn;
    std::unique_ptr<LocalServer> localServer;
    if (!StartSignInAndServer(signIn, localServer)) return 1;
    std::unique_ptr<Backend> backend = MakeBackend(options->headless);
    if (!backend) return 1;
    exitCode = RunGame(*options, std::move(backend), signIn);
    Prefs::Close();
    return exitCode;
}
