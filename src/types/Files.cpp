/*
 * Reads small files whole under a size cap and replaces files by way of a temporary one, handing
 * failures back as text. Reading checks the path, then the opened descriptor, and only then takes
 * bytes. Writing starts with CreateTemporaryBeside, whose descriptor and file the caller then
 * owns. NarrowToUser stands apart and reports only to the log.
 */
#include "types/Files.hpp"
#include "types/Log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace skewer::Files {

namespace {

// The error number is an argument so that errno is taken at the failing call, before a later
// close() can overwrite it.
std::string Why(const std::string& path, const char* what, int error) {
    return path + " " + what + ": " + std::strerror(error);
}

} // namespace

const char* KindOf(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder, not a regular file";
    if (S_ISFIFO(mode)) return "a pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    return "not a regular file";
}

ReadResult ReadBounded(const std::string& path, std::size_t maxBytes) {
    ReadResult result;
    struct stat link{};
    // lstat sees a link itself, so a dangling link passes here and fails at open() instead of
    // counting as Missing.
    if (lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT) {
            result.status = ReadResult::Status::Missing;
            return result;
        }
        result.error = Why(path, "cannot be read", errno);
        return result;
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT && S_ISLNK(link.st_mode))
            result.error = path + " is a link to nothing";
        else
            result.error = Why(path, "cannot be read", errno);
        return result;
    }
    // Type and size come from the open descriptor, so they describe the file actually read even if
    // the path was replaced since lstat.
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        result.error = Why(path, "cannot be read", errno);
        close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = path + " is " + KindOf(st.st_mode);
        close(fd);
        return result;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        result.error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        close(fd);
        return result;
    }
    // The size may change while reading: read at most one byte beyond the cap to notice.
    std::string content;
    // The spare byte lets an unchanged file end without growing: 10 bytes get an 11-byte buffer,
    // and the read after them returns 0.
    content.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            // A full buffer longer than the cap proves the file too large. Otherwise it grows, up
            // to maxBytes + 1: with a cap of 100, 11 becomes 86, then 101.
            if (content.size() > maxBytes) break;
            content.resize(std::min(maxBytes + 1, content.size() * 2 + 64));
        }
        const ssize_t n = read(fd, content.data() + filled, content.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = Why(path, "cannot be read", errno);
            close(fd);
            return result;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    close(fd);
    if (filled > maxBytes) {
        result.error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return result;
    }
    content.resize(filled);
    result.content = std::move(content);
    result.mode = static_cast<unsigned>(st.st_mode & 07777);
    result.status = ReadResult::Status::Ok;
    return result;
}

int CreateTemporaryBeside(const std::string& path, std::string& tempPath, std::string& error) {
    std::string pattern = path + ".tmp-XXXXXX";
    // mkostemp writes the chosen name into pattern, so tempPath can be set only afterwards.
    // Staying in the target's directory normally keeps both names on one file system, which
    // rename() needs.
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Why(path, "cannot be written", errno);
        return -1;
    }
    fchmod(fd, 0600);
    tempPath = pattern;
    return fd;
}

bool WriteReplacing(const std::string& path, const std::string& content, std::string& error) {
    std::string temp;
    const int fd = CreateTemporaryBeside(path, temp, error);
    if (fd < 0) return false;
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < content.size()) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = Why(path, "cannot be written", errno);
            ok = false;
        } else {
            written += static_cast<std::size_t>(n);
        }
    }
    // The content is flushed before the rename, so the target's name does not pass to data still
    // waiting to be written.
    if (ok && fsync(fd) != 0) {
        error = Why(path, "cannot be written", errno);
        ok = false;
    }
    // close() runs even after a failure, while the ok test keeps the first error message.
    if (close(fd) != 0 && ok) {
        error = Why(path, "cannot be written", errno);
        ok = false;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        error = Why(path, "cannot be written", errno);
        ok = false;
    }
    if (!ok) unlink(temp.c_str());
    return ok;
}

void NarrowToUser(const std::string& path) {
    struct stat st{};
    // What it is comes first, without following a link: a device, a pipe or a link keeps its modes.
    if (lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return;
    if ((st.st_mode & 077) == 0) return;
    // 0755 becomes 0700 and 0644 becomes 0600.
    if (chmod(path.c_str(), st.st_mode & 0700) == 0)
        Log::Info("the permissions of " + path + " were narrowed to the user alone");
    else
        Log::Error("the permissions of " + path + " cannot be narrowed: " + std::strerror(errno));
}

} // namespace skewer::Files
