#include "prefs/Prefs.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

#include "types/Files.hpp"
#include "types/Log.hpp"
#include "types/Statics.hpp"
#include "types/WallClock.hpp"
#include "prefs/SqlitePrefs.hpp"

namespace skewer {

namespace {

// A write that was not kept, to try again: the latest of its key (or of every key, for DeleteAll).
struct UnsavedWrite {
    std::string key;
    bool everyKey = false;
    std::function<bool(SqlitePrefs&)> run;
};

struct PrefsState {
    std::unique_ptr<SqlitePrefs> store;
    std::string path;
    std::set<std::string, std::less<>> mismatchReported;  // keys read as another type, logged once
    std::function<void(const Prefs::SaveFailure*)> saveListener;
    std::vector<UnsavedWrite> unsaved;  // writes not kept, the latest of each key, oldest first
};

PrefsState& State() {
    static PrefsState state;
    static const bool registered = [] {
        Statics::Register([] { Prefs::Close(); });
        return true;
    }();
    (void)registered;
    return state;
}

// The store in use; an in-memory one until a file is opened. Null only if SQLite cannot even
// make an in-memory database, in which case reads give defaults and writes are dropped.
SqlitePrefs* Store() {
    PrefsState& state = State();
    if (!state.store) state.store = SqlitePrefs::OpenMemory();
    return state.store.get();
}

// "<path>.damaged-20240131T120000Z", with "-2", "-3"... when that name is taken already.
std::string AsideName(const std::string& path) {
    const DateTime now = WallClock::UtcNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02dZ", now.Year(), now.Month(), now.Day(), now.Hour(),
                  now.Minute(), now.Second());
    const std::string base = path + ".damaged-" + stamp;
    std::string name = base;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(name, ec) || std::filesystem::exists(name + "-wal", ec); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

// Moves the file and its log files aside; false with `error` set when the main file cannot be
// moved.
bool MoveAside(const std::string& path, const std::string& aside, std::string& error) {
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    // A log left beside a fresh file would be replayed into it.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (std::filesystem::exists(path + suffix, ec)) std::filesystem::rename(path + suffix, aside + suffix, ec);
    }
    return true;
}

const char* TypeName(Prefs::Entry::Type type) {
    switch (type) {
    case Prefs::Entry::Type::Int: return "a whole number";
    case Prefs::Entry::Type::Float: return "a number";
    case Prefs::Entry::Type::String: break;
    }
    return "a text";
}

// A value kept as another type than the one read is not this key's value: it reads as absent and
// stays as it is, and the log says so once per key and run.
void ReportMismatch(std::string_view key, Prefs::Entry::Type stored, Prefs::Entry::Type wanted) {
    PrefsState& state = State();
    if (state.mismatchReported.contains(key)) return;
    state.mismatchReported.emplace(key);
    Log::Error("the stored value \"" + std::string(key) + "\" is " + TypeName(stored) + " where " + TypeName(wanted) +
               " is kept; it is read as absent");
}

// The entry under `key` when it has the type `wanted`.
std::optional<Prefs::Entry> GetTyped(std::string_view key, Prefs::Entry::Type wanted) {
    SqlitePrefs* store = Store();
    if (!store) return std::nullopt;
    std::optional<Prefs::Entry> entry = store->Get(key);
    if (!entry) return std::nullopt;
    if (entry->type != wanted) {
        ReportMismatch(key, entry->type, wanted);
        return std::nullopt;
    }
    return entry;
}

// Folders of the player's data are the player's alone.
bool MakeFolders(const std::filesystem::path& folder, std::string& error) {
    std::filesystem::path part;
    for (const auto& piece : folder) {
        part /= piece;
        if (piece.empty() || piece == "/") continue;
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = std::strerror(errno);
            return false;
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        error = "not a folder";
        return false;
    }
    return true;
}

// The store and its companions are looked at before anything touches them, without following
// links: a link (also one to nothing, which SQLite would follow and fill with a fresh store), or
// anything that is not a regular file, is refused; so is a store too large to be the game's.
std::string CheckStoreFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::string file = path + suffix;
        struct stat st{};
        if (lstat(file.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            return file + " cannot be examined: " + std::strerror(errno);
        }
        if (S_ISLNK(st.st_mode)) return file + " is a link; the store and its companion files must be files of their own";
        if (!S_ISREG(st.st_mode)) return file + " is " + Files::KindOf(st.st_mode);
        if (*suffix == '\0' && static_cast<std::uint64_t>(st.st_size) > Prefs::MAX_STORE_BYTES)
            return file + " is larger than " + std::to_string(Prefs::MAX_STORE_BYTES / Files::MiB) +
                   " MiB, more than the game ever writes";
    }
    return {};
}

// The failure of the latest write in the player's words, with the file it lies with.
Prefs::SaveFailure DescribeFailure(const SqlitePrefs::WriteError& error, const std::string& path) {
    using Kind = Prefs::SaveFailure::Kind;
    const std::string file = path.empty() ? "the preference store" : path;
    // A companion file replaced by a folder, pipe or link is named as such.
    if (!path.empty())
        if (std::string refused = CheckStoreFiles(path); !refused.empty()) return {Kind::NotAFile, path, refused};
    const int primary = error.code & 0xFF;
    if (primary == SQLITE_FULL || error.systemErrno == ENOSPC || error.systemErrno == EDQUOT)
        return {Kind::DiskFull, file, "the disk is full"};
    if (primary == SQLITE_READONLY || error.systemErrno == EROFS || error.systemErrno == EACCES ||
        error.systemErrno == EPERM)
        return {Kind::ReadOnly, file, "the file cannot be written (read-only)"};
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return {Kind::Locked, file, "another program holds the file"};
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return {Kind::Damaged, file, "the file is damaged"};
    return {Kind::Other, file, error.message};
}

// Every write goes through here. Saves count as failing while any write is not kept: until it is
// tried again and kept, or a later write of its key is kept (which supersedes it). The listener
// hears each failure and the moment nothing is left unsaved.
bool Write(std::string_view key, bool everyKey, std::function<bool(SqlitePrefs&)> write) {
    SqlitePrefs* store = Store();
    if (!store) return false;
    PrefsState& state = State();
    auto forget = [&] {
        if (everyKey) state.unsaved.clear();
        else std::erase_if(state.unsaved, [&](const UnsavedWrite& w) { return !w.everyKey && w.key == key; });
    };
    if (write(*store)) {
        const bool wasFailing = !state.unsaved.empty();
        forget();
        if (wasFailing && state.unsaved.empty()) {
            Log::Info("the preference store saves again");
            if (state.saveListener) state.saveListener(nullptr);
        }
        return true;
    }
    // A value the table refuses (a NaN) is the caller's fault, not the device's.
    if ((store->LastWriteError().code & 0xFF) == SQLITE_CONSTRAINT) return false;
    forget();
    state.unsaved.push_back({std::string(key), everyKey, std::move(write)});
    const Prefs::SaveFailure failure = DescribeFailure(store->LastWriteError(), state.path);
    if (state.saveListener) state.saveListener(&failure);
    return false;
}

} // namespace

void Prefs::SetSaveListener(std::function<void(const SaveFailure*)> listener) {
    State().saveListener = std::move(listener);
}

bool Prefs::SavesFailing() { return !State().unsaved.empty(); }

bool Prefs::RetryFailedSave() {
    // Oldest first, and no further after one fails again: the device still cannot keep them.
    const std::vector<UnsavedWrite> unsaved = State().unsaved;
    for (const UnsavedWrite& w : unsaved)
        if (!Write(w.key, w.everyKey, w.run)) return false;
    return true;
}

Prefs::OpenResult Prefs::Open(const std::string& path, std::uint64_t maxBytes) {
    Close();
    if (path.empty()) return {false, "no file was given for the preference store"};
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::string error;
        if (!MakeFolders(folder, error))
            return {false, "cannot use the folder " + folder.string() + " for the preference store: " + error};
        // The folder keeps its modes: it may be any folder the player named (the game narrows
        // only its own data folder, at start).
    }
    if (const std::string refused = CheckStoreFiles(path); !refused.empty())
        return {false, "cannot open the preference store: " + refused};
    // The store holds the player's encrypted account: it is made for the user alone, and a store
    // that others can read is narrowed.
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) Files::NarrowToUser(path + suffix);

    SqlitePrefs::Opened opened = SqlitePrefs::OpenFile(path);
    if (opened.status == SqlitePrefs::Status::Damaged) {
        const std::string aside = AsideName(path);
        std::string moveError;
        if (!MoveAside(path, aside, moveError))
            return {false, "the preference store " + path + " is damaged (" + opened.reason +
                               ") and cannot be moved aside: " + moveError};
        Log::Error("the preference store " + path + " is damaged (" + opened.reason + "); it was kept as " + aside +
                   " and a fresh store was started");
        opened = SqlitePrefs::OpenFile(path);
    }
    if (opened.status != SqlitePrefs::Status::Ok)
        return {false, "cannot open the preference store " + path + ": " + opened.reason};
    opened.store->LimitSize(maxBytes);
    PrefsState& state = State();
    state.store = std::move(opened.store);
    state.path = path;
    return {true, ""};
}

void Prefs::OpenInMemory() {
    Close();
    Store();
}

void Prefs::Close() {
    PrefsState& state = State();
    state.store.reset();
    state.path.clear();
    state.mismatchReported.clear();
    state.unsaved.clear();
}

std::string Prefs::Path() { return State().path; }

void Prefs::SetString(std::string_view key, std::string_view value) {
    Write(key, false, [key = std::string(key), value = std::string(value)](SqlitePrefs& s) { return s.SetText(key, value); });
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    if (std::optional<Entry> entry = GetTyped(key, Entry::Type::String)) return std::move(entry->text);
    return std::string(defaultValue);
}

void Prefs::SetInt(std::string_view key, int value) {
    Write(key, false, [key = std::string(key), value](SqlitePrefs& s) { return s.SetInteger(key, value); });
}

int Prefs::GetInt(std::string_view key, int defaultValue) {
    // Only this class writes the file, always from an int; a wider foreign value is not ours.
    if (std::optional<Entry> entry = GetTyped(key, Entry::Type::Int);
        entry && entry->integer >= INT32_MIN && entry->integer <= INT32_MAX)
        return static_cast<int>(entry->integer);
    return defaultValue;
}

void Prefs::SetFloat(std::string_view key, float value) {
    Write(key, false, [key = std::string(key), value](SqlitePrefs& s) { return s.SetReal(key, static_cast<double>(value)); });
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    if (std::optional<Entry> entry = GetTyped(key, Entry::Type::Float)) return static_cast<float>(entry->real);
    return defaultValue;
}

bool Prefs::HasKey(std::string_view key) {
    SqlitePrefs* store = Store();
    return store && store->Has(key);
}

void Prefs::DeleteKey(std::string_view key) {
    Write(key, false, [key = std::string(key)](SqlitePrefs& s) { return s.Delete(key); });
}

void Prefs::DeleteAll() {
    Write("", true, [](SqlitePrefs& s) { return s.DeleteAll(); });
}

std::vector<Prefs::Entry> Prefs::Entries() {
    SqlitePrefs* store = Store();
    return store ? store->All() : std::vector<Entry>{};
}

bool Prefs::ReadFile(const std::string& path, std::vector<Entry>& entries, std::string& error) {
    SqlitePrefs::Opened opened = SqlitePrefs::OpenFileReadOnly(path);
    if (opened.status != SqlitePrefs::Status::Ok) {
        error = "cannot read the preference store " + path + ": " + opened.reason;
        return false;
    }
    entries = opened.store->All();
    return true;
}

} // namespace skewer
