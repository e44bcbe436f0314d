#pragma once
#include <cstddef>
#include <string>

namespace skewer {

// Reading and writing the small files of the game (settings, pass phrase, level data, the
// stand-ins' state) so that no file on the disk can hang, crash or exhaust the program: a file is
// read only when it is a regular file, and only up to a size cap.
namespace Files {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

struct ReadResult {
    enum class Status {
        Ok,
        Missing,  // nothing at all is at the path (a link to nothing is not missing)
        Failed,   // it is there but cannot be used: `error` says why
    };
    Status status = Status::Failed;
    std::string content;
    unsigned mode = 0;  // the file's permission bits, when Ok
    // "<path> is not a regular file", "<path> cannot be read: Permission denied", ...
    std::string error;

    bool ok() const { return status == Status::Ok; }
    bool missing() const { return status == Status::Missing; }
};

// The whole file at `path` when it is a regular file of at most `maxBytes`. Never blocks on a
// FIFO or a device, never follows a link to nothing quietly.
ReadResult ReadBounded(const std::string& path, std::size_t maxBytes);

// Writes `content` to a new file of a unique name beside `path` with mode 0600, flushes it, and
// renames it over `path`. False with `error` set when any step fails; nothing is left behind.
bool WriteReplacing(const std::string& path, const std::string& content, std::string& error);

// A temporary file of a unique name beside `path` ("<path>.tmp-XXXXXX"), made with mode 0600;
// the open descriptor, or -1 with `error` set. `tempPath` receives its name.
int CreateTemporaryBeside(const std::string& path, std::string& tempPath, std::string& error);

// Takes the group's and others' rights away from the regular file or folder at `path` (a link,
// a device, a pipe or a socket is left alone), with a log line when it changed anything; the
// user's own rights stay as they are.
void NarrowToUser(const std::string& path);

// "a folder, not a regular file", "a pipe, not a regular file", ... for a file's st_mode.
const char* KindOf(unsigned mode);

} // namespace Files

} // namespace skewer
