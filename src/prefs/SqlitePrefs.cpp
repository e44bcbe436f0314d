/*
 * Keeps typed values by key in one SQLite table, `prefs`, through statements prepared once per
 * connection and reused. The open functions differ in their flags and in what they ask of the
 * file, then meet in Finish, which takes over the connection, checks the content and creates the
 * table if need be. Writes bind their values and end in RunWrite, which leaves the details of a
 * failure in lastWriteError_ for Prefs to put into words. Each use of a statement ends with a
 * reset, so that the next call can bind it again.
 */
#include "prefs/SqlitePrefs.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sqlite3.h>
#include <unistd.h>

#include "types/Log.hpp"

namespace skewer {

namespace {

// How long a statement waits for another connection's lock before it gives up with SQLITE_BUSY.
constexpr int BUSY_TIMEOUT_MS = 2000;

// SQLite binds a null pointer as SQL NULL, so an empty text needs a real pointer.
const char* TextPointer(std::string_view text) { return text.empty() ? "" : text.data(); }

// Finish turns on extended codes, which carry detail above the low byte: SQLITE_CORRUPT_INDEX is
// 779, and 779 & 0xFF is 11, SQLITE_CORRUPT.
bool IsDamageCode(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string ErrorOf(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Runs one statement that may return rows; the first column of the first row goes to `firstValue`.
int RunStatement(sqlite3* db, const char* sql, std::string* firstValue = nullptr) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) return rc;
    bool first = true;
    // Later rows are stepped through but dropped, because a statement has taken full effect only
    // when it reaches SQLITE_DONE.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (first && firstValue) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            *firstValue = text ? reinterpret_cast<const char*>(text) : "";
        }
        first = false;
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// A path as an SQLite URI file name: "%", "?" and "#" would otherwise be read as URI syntax.
std::string UriOf(const std::string& path, const char* query) {
    // With the query "immutable=1", "/a#1?.db" becomes "file:/a%231%3F.db?immutable=1"; the one
    // bare "?" left is the one that starts the query.
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    uri += '?';
    uri += query;
    return uri;
}

} // namespace

// Statements go before their connection, which sqlite3_close_v2 would otherwise keep alive until
// the last of them is finalized. Null ones, as in a read-only or half-prepared store, are harmless
// here.
SqlitePrefs::~SqlitePrefs() {
    for (sqlite3_stmt* statement : {get_, set_, delete_, deleteAll_, all_}) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
}

SqlitePrefs::Opened SqlitePrefs::OpenFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return {nullptr, Status::Failed, "it is a folder"};
    // Only a file that opens and then reads as no store is damage; anything that keeps it from
    // opening (permissions, a special file) is not, and the file is left alone.
    const auto status = std::filesystem::status(path, ec);
    // A path with nothing at it passes through, and SQLite creates the file below.
    if (!ec && std::filesystem::exists(status)) {
        if (!std::filesystem::is_regular_file(status)) return {nullptr, Status::Failed, "it is not a regular file"};
        if (access(path.c_str(), R_OK | W_OK) != 0) return {nullptr, Status::Failed, std::strerror(errno)};
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite reads the content lazily, so a file full of other data still opens here; Finish finds
    // that out with its first query.
    if (rc != SQLITE_OK) {
        Opened opened{nullptr, Status::Failed, ErrorOf(db)};
        // A failed open can still hand out a connection that must be closed, and the message has
        // to be copied from it first.
        sqlite3_close_v2(db);
        return opened;
    }
    return Finish(db, false);
}

SqlitePrefs::Opened SqlitePrefs::OpenFileReadOnly(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {nullptr, Status::Failed, "no such file"};
    // Without a write-ahead log beside it the main file holds everything, and it is opened as
    // immutable so that SQLite creates no log or index files next to it. With a log (the game is
    // running, or was killed) the log is read too.
    const bool hasLog = std::filesystem::exists(path + "-wal", ec);
    const std::string uri = UriOf(path, hasLog ? "mode=ro" : "immutable=1");
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        Opened opened{nullptr, Status::Failed, ErrorOf(db)};
        sqlite3_close_v2(db);
        return opened;
    }
    return Finish(db, true);
}

std::unique_ptr<SqlitePrefs> SqlitePrefs::OpenMemory() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Finish creates the table here too. If it fails, its store is null and the caller gets that
    // null; the reason is dropped.
    Opened opened = Finish(db, false);
    return std::move(opened.store);
}

// Owns `db` from the first lines on: every early return destroys `store`, which closes the
// connection, so callers must not close it again.
SqlitePrefs::Opened SqlitePrefs::Finish(sqlite3* db, bool readOnly) {
    std::unique_ptr<SqlitePrefs> store(new SqlitePrefs());
    store->db_ = db;
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    sqlite3_extended_result_codes(db, 1);

    auto fail = [&](int rc) {
        const Status status = IsDamageCode(rc) ? Status::Damaged : Status::Failed;
        return Opened{nullptr, status, ErrorOf(db)};
    };
    // Everything is checked before anything is written, so that a file set aside as damaged is
    // kept exactly as it was found.
    int rc = SQLITE_OK;
    std::string check;
    if ((rc = RunStatement(db, "PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc);
    // quick_check reports trouble as rows of text, not as an error code, so a successful run still
    // needs its first row compared with "ok".
    if (check != "ok") return {nullptr, Status::Damaged, "integrity check: " + check};
    // A table of ours is checked by preparing the statements on it, which writes nothing.
    std::string tables;
    // An empty file, such as the one Prefs::Open makes beforehand, counts "0" here and gets its
    // table further down.
    if ((rc = RunStatement(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'prefs'", &tables)) != SQLITE_OK)
        return fail(rc);
    const auto prepare = [&]() -> std::optional<Opened> {
        std::string reason;
        rc = store->Prepare(readOnly, reason);
        if (rc == SQLITE_OK) return std::nullopt;
        // SQLITE_ERROR: the table is missing or has another shape.
        if ((rc & 0xFF) == SQLITE_ERROR || IsDamageCode(rc))
            return Opened{nullptr, Status::Damaged, "not a preference store (" + reason + ")"};
        return Opened{nullptr, Status::Failed, reason};
    };
    // A read-only store is prepared even without the table, since it cannot create one: the
    // missing table then makes the open fail as "not a preference store".
    if (tables != "0" || readOnly) {
        if (std::optional<Opened> failed = prepare()) return std::move(*failed);
    }
    if (!readOnly) {
        // SQLite may fall back to read-only access although writing was asked for, and still
        // report success.
        if (sqlite3_db_readonly(db, "main") == 1) return {nullptr, Status::Failed, "the file is read-only"};
        // An in-memory database cannot use a write-ahead log; it answers with its own mode and no
        // error, so OpenMemory gets through here as well.
        if ((rc = RunStatement(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK) return fail(rc);
        // With a write-ahead log, NORMAL does not sync at each commit: a killed process loses
        // nothing, but a power cut may undo the latest commits without damaging the file.
        if ((rc = RunStatement(db, "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc);
        if (tables == "0") {
            // `value` has no declared type on purpose of keeping types apart: SQLite then converts
            // nothing, so 3 stays an integer, 3.0 a float and "3" a text, which ReadEntry tells
            // apart.
            rc = RunStatement(db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) "
                                  "WITHOUT ROWID");
            if (rc != SQLITE_OK) return fail(rc);
            if (std::optional<Opened> failed = prepare()) return std::move(*failed);
        }
    }
    return {std::move(store), Status::Ok, ""};
}

// Fills the statement members directly, so those prepared before a failure are finalized by the
// destructor. Preparing also proves that the table has the columns the statements name.
int SqlitePrefs::Prepare(bool readOnly, std::string& reason) {
    struct Item {
        sqlite3_stmt** statement;
        const char* sql;
        bool write;
    };
    const Item items[] = {
        {&get_, "SELECT value FROM prefs WHERE key = ?1", false},
        {&all_, "SELECT key, value FROM prefs ORDER BY key", false},
        {&set_, "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
         true},
        {&delete_, "DELETE FROM prefs WHERE key = ?1", true},
        {&deleteAll_, "DELETE FROM prefs", true},
    };
    for (const Item& item : items) {
        // The write methods test for the null statement this leaves and return false.
        if (readOnly && item.write) continue;
        const int rc = sqlite3_prepare_v3(db_, item.sql, -1, SQLITE_PREPARE_PERSISTENT, item.statement, nullptr);
        if (rc != SQLITE_OK) {
            reason = ErrorOf(db_);
            return rc;
        }
    }
    return SQLITE_OK;
}

// Runs a statement whose values are already bound; `key` serves the log line alone. True means
// that the statement completed, which for a delete includes finding nothing to delete.
bool SqlitePrefs::RunWrite(sqlite3_stmt* statement, std::string_view key) {
    if (!statement) return false;
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    // The texts were bound as SQLITE_STATIC, so the statement still points into the caller's
    // buffers and must let go of them before this returns.
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE) {
        // sqlite3_reset repeats the error of the failed step, so the codes read here still belong
        // to it. A later success does not clear them: they have meaning only after a write that
        // failed.
        lastWriteError_ = {sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), ErrorOf(db_)};
        Log::Error("could not write \"" + std::string(key) + "\" to the preference store: " + lastWriteError_.message);
        return false;
    }
    return true;
}

// SQLite does not keep this limit in the file, so it has to be set after each open. A write that
// would pass it fails with SQLITE_FULL.
void SqlitePrefs::LimitSize(std::uint64_t bytes) {
    std::string pageSize;
    if (RunStatement(db_, "PRAGMA page_size", &pageSize) != SQLITE_OK) return;
    const std::uint64_t page = std::strtoull(pageSize.c_str(), nullptr, 10);
    if (page == 0) return;
    // Rounds down to whole pages: 256 MiB with pages of 4096 bytes gives 65536. The minimum is 1
    // because a count of 0 would set no limit.
    const std::string sql = "PRAGMA max_page_count = " + std::to_string(std::max<std::uint64_t>(1, bytes / page));
    if (RunStatement(db_, sql.c_str()) != SQLITE_OK) Log::Error("could not limit the preference store's size: " + ErrorOf(db_));
}

bool SqlitePrefs::SetText(std::string_view key, std::string_view value) {
    if (!set_) return false;
    // The length is passed along because a string_view need not end in a zero byte.
    sqlite3_bind_text64(set_, 1, TextPointer(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_text64(set_, 2, TextPointer(value), value.size(), SQLITE_STATIC, SQLITE_UTF8);
    return RunWrite(set_, key);
}

bool SqlitePrefs::SetInteger(std::string_view key, std::int64_t value) {
    if (!set_) return false;
    sqlite3_bind_text64(set_, 1, TextPointer(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_int64(set_, 2, value);
    return RunWrite(set_, key);
}

bool SqlitePrefs::SetReal(std::string_view key, double value) {
    if (!set_) return false;
    sqlite3_bind_text64(set_, 1, TextPointer(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_double(set_, 2, value);  // SQLite keeps no NaN: it becomes NULL and is refused
    return RunWrite(set_, key);
}

namespace {
Prefs::Entry ReadEntry(sqlite3_stmt* statement, int column) {
    Prefs::Entry entry;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        entry.type = Prefs::Entry::Type::Int;
        entry.integer = sqlite3_column_int64(statement, column);
        break;
    case SQLITE_FLOAT:
        entry.type = Prefs::Entry::Type::Float;
        entry.real = sqlite3_column_double(statement, column);
        break;
    default: {
        // Text as stored; a value of another kind (only a foreign writer makes one) reads as its
        // bytes.
        entry.type = Prefs::Entry::Type::String;
        // The bytes must be fetched before their count, as SQLite asks. An empty value may come
        // back as a null pointer, and the text then stays empty.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        if (bytes && size > 0) entry.text.assign(bytes, static_cast<std::size_t>(size));
        break;
    }
    }
    return entry;
}
} // namespace

// Leaves the entry's `key` empty, since the caller has it. A failed read is logged and looks like
// an absent key, to Has as well.
std::optional<Prefs::Entry> SqlitePrefs::Get(std::string_view key) {
    if (!get_) return std::nullopt;
    sqlite3_bind_text64(get_, 1, TextPointer(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    std::optional<Prefs::Entry> result;
    const int rc = sqlite3_step(get_);
    if (rc == SQLITE_ROW) {
        result = ReadEntry(get_, 0);
    } else if (rc != SQLITE_DONE) {
        Log::Error("could not read \"" + std::string(key) + "\" from the preference store: " + ErrorOf(db_));
    }
    // Comes after ReadEntry has copied the value, because a reset ends the life of the column's
    // bytes.
    sqlite3_reset(get_);
    sqlite3_clear_bindings(get_);
    return result;
}

bool SqlitePrefs::Has(std::string_view key) { return Get(key).has_value(); }

bool SqlitePrefs::Delete(std::string_view key) {
    if (!delete_) return false;
    sqlite3_bind_text64(delete_, 1, TextPointer(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    return RunWrite(delete_, key);
}

// Nothing is bound, and RunWrite itself handles the null statement of a read-only store.
bool SqlitePrefs::DeleteAll() { return RunWrite(deleteAll_, "(all keys)"); }

std::vector<Prefs::Entry> SqlitePrefs::All() {
    std::vector<Prefs::Entry> entries;
    if (!all_) return entries;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
        Prefs::Entry entry = ReadEntry(all_, 1);
        const auto* key = static_cast<const char*>(sqlite3_column_blob(all_, 0));
        const int size = sqlite3_column_bytes(all_, 0);
        if (key && size > 0) entry.key.assign(key, static_cast<std::size_t>(size));
        entries.push_back(std::move(entry));
    }
    // The entries read before the failure are still returned, so a list can be incomplete with the
    // log as its one sign.
    if (rc != SQLITE_DONE) Log::Error("could not list the preference store: " + ErrorOf(db_));
    sqlite3_reset(all_);
    return entries;
}

} // namespace skewer
