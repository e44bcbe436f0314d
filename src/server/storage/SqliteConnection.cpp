#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "server/storage/Sql.hpp"

namespace skewer::backend {

namespace {

// SQLite has one writer at a time, and a writer that finds the database locked sleeps in
// millisecond steps. Writers of one process therefore queue on a mutex per file instead, so the
// lock passes on at once; other processes still meet the busy wait (WaitWhileBusy).
std::shared_ptr<std::mutex> WriterMutex(const std::string& path) {
    static std::mutex guard;
    static std::map<std::string, std::weak_ptr<std::mutex>> mutexes;
    std::lock_guard lock(guard);
    std::shared_ptr<std::mutex> m = mutexes[path].lock();
    if (!m) {
        m = std::make_shared<std::mutex>();
        mutexes[path] = m;
    }
    return m;
}

class SqliteConnection final : public SqlConnection {
public:
    explicit SqliteConnection(const std::string& path) : writer_(WriterMutex(path)) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw SqlError(SqlError::Kind::Other, "cannot open the database: " + message);
        }
        sqlite3_busy_handler(db_, &SqliteConnection::WaitWhileBusy, this);
        // WAL lets readers run beside the one writer; NORMAL syncs at checkpoints, so a killed
        // process loses no committed transaction (only a power cut could lose the last few).
        // Checkpoints run on the database's own thread (Database), not inside a writer's commit.
        // A log emptied by a checkpoint is cut back to journal_size_limit (256 MiB) rather than
        // kept at its largest; a log rewound in the ordinary way stays well under it, so no
        // commit waits for the file to be cut.
        ExecuteScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA wal_autocheckpoint=0; "
                      "PRAGMA journal_size_limit=268435456;");
        // (Set after the pragmas: turning the automatic checkpoints off clears the hook.)
        sqlite3_wal_hook(
            db_,
            [](void* self, sqlite3*, const char*, int frames) {
                static_cast<SqliteConnection*>(self)->logFrames_ = frames;
                return SQLITE_OK;
            },
            this);
    }
    ~SqliteConnection() override {
        for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    SqlEngine engine() const override { return SqlEngine::Sqlite; }

    SqlRows Query(const std::string& sql, const SqlParams& params) override {
        sqlite3_stmt* stmt = Prepare(sql);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i + 1);
            int rc = SQLITE_OK;
            if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
                rc = sqlite3_bind_int64(stmt, index, *n);
            } else if (const auto* s = std::get_if<std::string>(&params[i])) {
                rc = sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_null(stmt, index);
            }
            if (rc != SQLITE_OK) Fail(rc);
        }
        SqlRows rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                sqlite3_reset(stmt);
                Fail(rc);
            }
            SqlRow row;
            const int n = sqlite3_column_count(stmt);
            row.columns.reserve(static_cast<std::size_t>(n));
            for (int c = 0; c < n; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.columns.emplace_back(std::nullopt);
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    row.columns.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(stmt);
        return rows;
    }

    void ExecuteScript(const std::string& sql) override {
        char* error = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            const std::string message = error ? error : sqlite3_errstr(rc);
            sqlite3_free(error);
            throw SqlError(KindOf(rc), message);
        }
    }

    // IMMEDIATE takes the write lock at once, so two transactions never both read and then
    // deadlock on upgrading; the busy wait queues writers of other processes.
    void Begin() override {
        writing_ = std::unique_lock(*writer_);
        try {
            Execute("BEGIN IMMEDIATE");
        } catch (...) {
            writing_ = {};
            throw;
        }
    }
    void Commit() override {
        Execute("COMMIT");
        writing_ = {};
    }
    void Rollback() override {
        if (!sqlite3_get_autocommit(db_)) ExecuteScript("ROLLBACK");
        writing_ = {};
    }
    // Statements of the connection's cache, parsed once.
    void OpenSavepoint() override { Execute("SAVEPOINT call"); }
    void ReleaseSavepoint() override { Execute("RELEASE call"); }
    void RollbackToSavepoint() override { ExecuteScript("ROLLBACK TO call; RELEASE call"); }
    const char* ForUpdate() const override { return ""; }
    void RewindLog(std::chrono::milliseconds patience) override {
        // One budget for the whole call: it may meet a lock for each reader's mark in turn.
        busyDeadline_ = std::chrono::steady_clock::now() + patience;
        // A reader still on the old log makes it answer busy: not a fault, the log goes on.
        const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
        busyDeadline_.reset();
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) Fail(rc);
        if (rc == SQLITE_OK) logFrames_ = 0;
    }
    std::int64_t LogFrames() const override { return logFrames_; }

private:
    // A lock held in this process is held for a commit or a checkpoint's last frames, well under
    // a millisecond, so the waits start short; SQLite's own timeout sleeps 1 to 100 ms at a time
    // and would leave every writer asleep long after the lock was free. Gives up after 10 s, or at
    // a rewind's deadline.
    static int WaitWhileBusy(void* self, int attempt) {
        auto* c = static_cast<SqliteConnection*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (attempt == 0) c->busySince_ = now;
        const auto deadline = c->busyDeadline_.value_or(c->busySince_ + std::chrono::seconds(10));
        if (now >= deadline) return 0;
        const auto nap = std::chrono::microseconds(std::min(50 << std::min(attempt, 6), 2000));
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(nap, deadline - now));
        return 1;
    }
    static SqlError::Kind KindOf(int rc) {
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) return SqlError::Kind::UniqueViolation;
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return SqlError::Kind::Conflict;
        return SqlError::Kind::Other;
    }
    [[noreturn]] void Fail(int) {
        const int rc = sqlite3_extended_errcode(db_);
        throw SqlError(KindOf(rc), sqlite3_errmsg(db_));
    }
    sqlite3_stmt* Prepare(const std::string& sql) {
        if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) Fail(0);
        cache_.emplace(sql, stmt);
        return stmt;
    }

    std::shared_ptr<std::mutex> writer_;
    std::unique_lock<std::mutex> writing_;
    sqlite3* db_ = nullptr;
    std::chrono::steady_clock::time_point busySince_;
    std::optional<std::chrono::steady_clock::time_point> busyDeadline_;  // while a rewind runs
    std::int64_t logFrames_ = 0;  // in the log after this connection's last commit
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

} // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path) { return std::make_unique<SqliteConnection>(path); }

void BackupSqlite(const std::string& source, const std::string& target) {
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    const auto fail = [&](const std::string& what) {
        sqlite3_close(from);
        sqlite3_close(to);
        throw SqlError(SqlError::Kind::Other, what);
    };
    if (sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail("cannot open the database " + source + ": " + (from ? sqlite3_errmsg(from) : "out of memory"));
    sqlite3_busy_timeout(from, 10000);
    // A new file only, made here (readable by the owner alone): a backup never overwrites a file.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot write the backup " + target + ": " + std::strerror(errno));
    ::close(fd);
    if (sqlite3_open_v2(target.c_str(), &to, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail("cannot write the backup " + target + ": " + (to ? sqlite3_errmsg(to) : "out of memory"));
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) fail(std::string("cannot start the backup: ") + sqlite3_errmsg(to));
    // Copies in steps, so that the server's writers wait at most one step; a write between steps
    // makes SQLite start over from a consistent state.
    int rc;
    while ((rc = sqlite3_backup_step(backup, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(5);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) fail(std::string("the backup failed: ") + sqlite3_errstr(rc));
    sqlite3_close(from);
    if (sqlite3_close(to) != SQLITE_OK) throw SqlError(SqlError::Kind::Other, "cannot finish the backup " + target);
}

} // namespace skewer::backend
