/*
 * Passes device requests on to the backend of the current App and works out the data folder.
 * Without an App the requests do nothing and the queries return an empty text, "none", false or 0,
 * so callers need no check of their own. The data folder does not depend on an App.
 */
#include "platform/Device.hpp"

#include <cstdlib>
#include <filesystem>

#include "platform/App.hpp"
#include "platform/types/Config.hpp"
#include "platform/types/Log.hpp"

namespace skewer {
namespace {
Backend* Current() {
    App* app = App::current();
    return app ? &app->backend() : nullptr;
}

std::string DataFolderPath() {
    namespace fs = std::filesystem;
    fs::path dir;
    // The first source that is set wins, and an empty variable counts as unset. The configured
    // folder is used as it stands, while the others get a "skewer-dash" folder of their own.
    if (const std::string configured = Config::Get("data_dir"); !configured.empty()) {
        dir = configured;
    } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        dir = fs::path(x) / "skewer-dash";
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        dir = fs::path(h) / ".local/share" / "skewer-dash";
    } else {
        dir = fs::temp_directory_path() / "skewer-dash";
    }
    std::error_code ec;
    // The error_code form keeps a failure from throwing; the path is returned either way.
    fs::create_directories(dir, ec);
    return dir.string();
}
} // namespace

void Device::SetClipboard(const std::string& text) {
    if (Backend* b = Current()) b->SetClipboard(text);
}
std::string Device::GetClipboard() {
    Backend* b = Current();
    return b ? b->GetClipboard() : std::string();
}
bool Device::OpenURL(const std::string& url) {
    Backend* b = Current();
    return b && b->OpenURL(url);
}
void Device::Quit() {
    if (App* app = App::current()) {
        app->backend().Quit();
        app->RequestQuit();
    }
}
void Device::Vibrate() {
    if (Backend* b = Current()) b->Vibrate(-1);
}
void Device::Vibrate(int milliseconds) {
    if (Backend* b = Current()) b->Vibrate(milliseconds);
}
std::string Device::PlatformName() {
    Backend* b = Current();
    return b ? b->PlatformName() : std::string("none");
}
int Device::ScreenWidth() {
    Backend* b = Current();
    return b ? b->ScreenWidth() : 0;
}
int Device::ScreenHeight() {
    Backend* b = Current();
    return b ? b->ScreenHeight() : 0;
}
std::string Device::DataFolder() { return DataFolderPath(); }

} // namespace skewer
