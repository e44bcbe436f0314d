/*
 * Passes device calls to the backend of the current app, and finds, creates and locks the folder
 * for the player's data. With no app, the forwarded calls do nothing or return a neutral value
 * (empty text, false, 0 or "none"). The folder functions work without an app, from the
 * configuration and the environment.
 */
#include "engine/Device.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include "engine/App.hpp"
#include "types/Config.hpp"
#include "types/Log.hpp"

namespace skewer {
namespace {
Backend* Current() {
    App* app = App::current();
    return app ? &app->backend() : nullptr;
}

std::string DataFolderPath() {
    namespace fs = std::filesystem;
    fs::path dir;
    // An empty setting counts as unset and falls through to the environment; the system's
    // temporary folder is the last resort.
    if (const std::string configured = Config::Get("data_dir"); !configured.empty()) {
        dir = configured;
    } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') {  // a relative one is ignored, as the XDG rule says
        dir = fs::path(x) / "skewer-dash";
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        dir = fs::path(h) / ".local/share" / "skewer-dash";
    } else {
        dir = fs::temp_directory_path() / "skewer-dash";
    }
    // Made for the user alone: the folder holds the player's encrypted account.
    fs::path part;
    // mkdir makes one level at a time, so the path is built up piece by piece: for /a/b it tries
    // /a, then /a/b. On a folder that already exists the call fails and changes nothing.
    for (const auto& piece : dir) {
        part /= piece;
        if (!piece.empty() && piece != "/") mkdir(part.c_str(), 0700);
    }
    return dir.string();
}

// Descriptor holding the folder's lock, or -1 before it is taken. It stays open after success,
// because closing it would release the lock.
int lockFd = -1;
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

bool Device::LockDataFolder(std::string& error) {
    // A repeated call must stop here: flock ties the lock to one opening of the file, so a second
    // open would conflict with this process's own lock.
    if (lockFd >= 0) return true;
    const std::string folder = DataFolderPath();
    const std::string path = folder + "/lock";
    // O_CLOEXEC keeps a program started through exec from inheriting the descriptor, which would
    // hold the lock after the game has ended.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "the lock file " + path + " cannot be made: " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may overwrite errno.
        const int why = errno;
        close(fd);
        error = why == EWOULDBLOCK ? "another copy of the game is running on the data folder " + folder
                                   : "the lock file " + path + " cannot be locked: " + std::strerror(why);
        return false;
    }
    lockFd = fd;
    return true;
}

} // namespace skewer
