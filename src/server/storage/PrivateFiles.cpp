/*
 * Creates the database file if it is missing, then strips group and other access from its folder,
 * itself and its companions. A refused chmod is logged, not thrown, so the caller carries on.
 */
#include "server/storage/PrivateFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "types/Log.hpp"

namespace skewer::backend {

namespace {

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

void Narrow(const std::string& path, mode_t wanted) {
    struct stat st {};
    // A path that cannot be examined, such as a -wal not yet written, is passed over without a log
    // line.
    if (stat(path.c_str(), &st) != 0) return;
    // A shared sticky folder such as /tmp is not the server's to narrow.
    if ((st.st_mode & 077) == 0 || (st.st_mode & S_ISVTX) != 0) return;
    if (chmod(path.c_str(), wanted) == 0) {
        Log::Info(path + " was readable by others (" + Octal(st.st_mode) + "): narrowed to " + Octal(wanted));
    } else {
        Log::Error(path + " is readable by others (" + Octal(st.st_mode) + ") and cannot be narrowed");
    }
}

} // namespace

void KeepDatabasePrivate(const std::string& databasePath) {
    std::filesystem::path folder = std::filesystem::path(databasePath).parent_path();
    // A bare file name has no parent path: its folder is the working directory.
    if (folder.empty()) folder = ".";
    Narrow(folder.string(), 0700);
    // Without O_TRUNC an existing database keeps its contents; the 0600 counts only on creation.
    const int fd = open(databasePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) close(fd);
    for (const char* suffix : {"", "-wal", "-shm"}) Narrow(databasePath + suffix, 0600);
}

} // namespace skewer::backend
