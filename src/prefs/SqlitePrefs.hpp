#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prefs/Prefs.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace skewer {

// One SQLite connection holding the preference table, with its statements prepared once.
// Every write is an autocommit statement, so it is committed when the call returns.
class SqlitePrefs {
public:
    enum class Status {
        Ok,
        Damaged,  // the file exists but is not a healthy preference store
        Failed,   // anything else: missing folder, no write access, locked, I/O error
    };
    struct Opened {
        std::unique_ptr<SqlitePrefs> store;
        Status status = Status::Failed;
        std::string reason;
    };

    // Read-write: creates the file when it is missing, switches to write-ahead logging with
    // synchronous NORMAL, checks the file (quick_check) and creates the table.
    static Opened OpenFile(const std::string& path);
    // Read-only, for support tools: takes no write lock and changes nothing in the file.
    static Opened OpenFileReadOnly(const std::string& path);
    static std::unique_ptr<SqlitePrefs> OpenMemory();

    ~SqlitePrefs();
    SqlitePrefs(const SqlitePrefs&) = delete;
    SqlitePrefs& operator=(const SqlitePrefs&) = delete;

    bool SetText(std::string_view key, std::string_view value);
    bool SetInteger(std::string_view key, std::int64_t value);
    bool SetReal(std::string_view key, double value);
    std::optional<Prefs::Entry> Get(std::string_view key);
    bool Has(std::string_view key);
    bool Delete(std::string_view key);
    bool DeleteAll();
    std::vector<Prefs::Entry> All();

    // Why the latest failed write failed: SQLite's extended result code, the system's errno at the
    // time (0 when none), and SQLite's message.
    struct WriteError {
        int code = 0;
        int systemErrno = 0;
        std::string message;
    };
    const WriteError& LastWriteError() const { return lastWriteError_; }
    // The file may not grow past `bytes` (rounded down to whole pages): writes that would grow it
    // further fail as a full disk does.
    void LimitSize(std::uint64_t bytes);

private:
    SqlitePrefs() = default;
    static Opened Finish(sqlite3* db, bool readOnly);
    int Prepare(bool readOnly, std::string& reason);  // an SQLite result code
    bool RunWrite(sqlite3_stmt* statement, std::string_view key);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    sqlite3_stmt* all_ = nullptr;
    WriteError lastWriteError_;
};

} // namespace skewer
