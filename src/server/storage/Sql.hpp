#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace skewer::backend {

// The storage of the game server is SQL that both engines speak: statements are written once,
// with `?` for every parameter (PostgreSQL's connection turns them into $1, $2, ...), and values
// travel only as parameters, never inside the statement text.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
using SqlParams = std::vector<SqlValue>;

// A statement with its parameters.
struct SqlStatement {
    std::string sql;
    SqlParams params;
};

// One row of a result; a column is std::nullopt for SQL NULL.
struct SqlRow {
    std::vector<std::optional<std::string>> columns;
    const std::optional<std::string>& operator[](std::size_t i) const { return columns.at(i); }
    std::string Text(std::size_t i) const { return columns.at(i).value_or(""); }
    std::int64_t Int(std::size_t i) const;
    bool IsNull(std::size_t i) const { return !columns.at(i).has_value(); }
};
using SqlRows = std::vector<SqlRow>;

class SqlError : public std::runtime_error {
public:
    enum class Kind {
        UniqueViolation,  // a unique constraint refused the row
        Conflict,         // the engine gave up on a concurrent transaction: run it again
        Unavailable,      // the database cannot be reached: the call fails at once, the pool reconnects
        Other,
    };
    SqlError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

enum class SqlEngine { Sqlite, Postgres };

// One connection of one engine. Used by one thread at a time.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    virtual SqlEngine engine() const = 0;
    virtual SqlRows Query(const std::string& sql, const SqlParams& params = {}) = 0;
    // Statements without parameters, several separated by ';' (migrations).
    virtual void ExecuteScript(const std::string& sql) = 0;
    // A write transaction: no other writer can interleave between its reads and writes of the
    // rows it locks (SQLite locks the database; PostgreSQL locks rows read with ForUpdate()).
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Appended to a SELECT whose rows the transaction is about to change.
    virtual const char* ForUpdate() const = 0;
    // True once the link to the database is gone: the connection is closed, never pooled again.
    virtual bool Broken() const { return false; }
    // True when the link was found gone as the transaction's BEGIN went out (PostgreSQL sends it
    // with the first statement): nothing of the transaction ran.
    virtual bool LostAtBegin() const { return false; }
    // Each call of a group commit runs under its own savepoint, opened here and then released, or
    // rolled back to when the call failed.
    virtual void OpenSavepoint() = 0;
    virtual void ReleaseSavepoint() = 0;
    virtual void RollbackToSavepoint() = 0;
    // A write whose result nothing needs: PostgreSQL sends it with the savepoint's RELEASE or the
    // COMMIT, whichever comes first, in one round trip, so its error (a unique key taken, say)
    // comes from there. Elsewhere it runs at once.
    virtual void ExecuteAtCommit(const std::string& sql, const SqlParams& params) { Execute(sql, params); }
    // SQLite: copies what is left of the write-ahead log into the database file and starts the
    // log again from its beginning, waiting at most `patience` in all for readers still on the old
    // log (else the log goes on, and a later call rewinds it). Outside a transaction. Elsewhere
    // nothing.
    virtual void RewindLog(std::chrono::milliseconds patience) { (void)patience; }
    // SQLite: the pages in the write-ahead log after this connection's last commit. Elsewhere 0.
    virtual std::int64_t LogFrames() const { return 0; }

    // The pool's count of outages when this connection was opened (Database's bookkeeping).
    std::uint64_t openedInEpoch = 0;

    // The first row, or std::nullopt.
    std::optional<SqlRow> QueryOne(const std::string& sql, const SqlParams& params = {});
    void Execute(const std::string& sql, const SqlParams& params = {}) { Query(sql, params); }
};

// Opens a connection of a database. Thread-safe.
using SqlConnector = std::function<std::unique_ptr<SqlConnection>()>;

// The database of the server: a pool of connections to one database, and transactions on them.
// Nothing of a player's state is kept here between calls, so any number of server processes may
// share one database.
class Database {
public:
    // "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is the path of a
    // SQLite file (created, in WAL mode). Applies the schema migrations that are missing.
    static std::unique_ptr<Database> Open(const std::string& url);
    // The same for a database that must be there already (the operator's commands): a missing
    // SQLite file or a database without this server's schema is refused, naming where it looked.
    static std::unique_ptr<Database> OpenExisting(const std::string& url);
    explicit Database(SqlConnector connector);
    ~Database();

    SqlEngine engine() const { return engine_; }

    // Runs `work` in one write transaction, committing when it returns and rolling back when it
    // throws, and returns once its change is committed. A transaction that the engine aborted for
    // a concurrent one is run again. Writes run on the database's writer threads (one on SQLite,
    // several on PostgreSQL once many calls are in flight), each of which commits what has queued
    // up in one go, each call under its own savepoint so that a call that throws changes nothing.
    // `work` must not start another transaction.
    template <class F> auto Transaction(F&& work) -> decltype(work(std::declval<SqlConnection&>()));
    // Runs `work` on a pooled connection without a transaction (single statements).
    template <class F> auto WithConnection(F&& work) -> decltype(work(std::declval<SqlConnection&>()));

    // The schema version after migrations.
    int SchemaVersion();
    // True when a statement reaches the database now (the readiness of the process).
    bool Answers();

    // The pool's connections now: idle ones and ones lent to a call.
    struct PoolUse {
        int idle = 0;
        int busy = 0;
    };
    PoolUse poolUse();

private:
    // One call for a writer thread (or run on its own); its caller waits for `done`.
    struct WriteJob {
        std::function<void(SqlConnection&)> run;
        std::exception_ptr error;
        bool nothingRan = false;  // it failed before any of it reached the database
        bool done = false;
        std::condition_variable answered;  // each caller is woken alone, not every waiting one
    };
    // Runs the job and returns once it is committed (or failed): on PostgreSQL on this thread
    // while few calls run so, else queued for the writers, in a group.
    void Write(WriteJob& job);
    void RunAlone(WriteJob& job);
    void Writes();
    void StopWriter();

    class Lease {
    public:
        Lease(Database& db, std::unique_ptr<SqlConnection> c) : db_(db), c_(std::move(c)) {}
        ~Lease() { db_.Release(std::move(c_)); }
        SqlConnection& operator*() { return *c_; }
        void Discard() { c_.reset(); }

    private:
        Database& db_;
        std::unique_ptr<SqlConnection> c_;
    };
    std::unique_ptr<SqlConnection> Acquire();
    void Release(std::unique_ptr<SqlConnection> c);
    // The outage bookkeeping: one log line when the database goes away and one when it answers
    // again; while it is away, connection attempts are spaced out with a growing pause and
    // every other call fails at once.
    void Lost(const std::string& why, bool backOff);
    void Reached(SqlConnection& c);

    void Checkpoints();

    SqlConnector connector_;
    SqlEngine engine_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    int busy_ = 0;
    bool away_ = false;
    std::uint64_t epoch_ = 0;
    std::chrono::milliseconds pause_{0};
    std::chrono::steady_clock::time_point nextAttempt_{};
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread checkpointer_;

    std::mutex writeMutex_;
    std::condition_variable writeQueued_;
    std::vector<WriteJob*> writeQueue_;
    bool writerStopping_ = false;
    std::atomic<bool> rewindLog_{false};  // the checkpointer asks the writer to rewind the log
    std::vector<std::thread> writers_;
    std::atomic<int> running_{0};  // PostgreSQL's calls in flight on their own threads, or about to be
};

template <class F> auto Database::WithConnection(F&& work) -> decltype(work(std::declval<SqlConnection&>())) {
    Lease lease(*this, Acquire());
    return work(*lease);
}

template <class F> auto Database::Transaction(F&& work) -> decltype(work(std::declval<SqlConnection&>())) {
    using Result = decltype(work(std::declval<SqlConnection&>()));
    for (int attempt = 1;; ++attempt) {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
        WriteJob job;
        job.run = [&](SqlConnection& c) {
            if constexpr (std::is_void_v<Result>) {
                work(c);
            } else {
                result.emplace(work(c));
            }
        };
        Write(job);
        if (job.error) {
            try {
                std::rethrow_exception(job.error);
            } catch (const SqlError& e) {
                if (e.kind() == SqlError::Kind::Conflict && attempt < 20) continue;
                // A pooled connection that died while idle (the database restarted) fails at
                // BEGIN, before anything ran: the call runs again on a fresh one.
                if (e.kind() == SqlError::Kind::Unavailable && job.nothingRan && attempt == 1) continue;
                throw;
            }
        }
        if constexpr (std::is_void_v<Result>) {
            return;
        } else {
            return std::move(*result);
        }
    }
}

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path);
// Throws SqlError when PostgreSQL support was not built or the server cannot be reached.
std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url);
bool IsPostgresUrl(const std::string& url);
// A consistent copy of the SQLite database `source` into the new file `target` while the server
// runs (SQLite's online backup). Throws SqlError when it cannot.
void BackupSqlite(const std::string& source, const std::string& target);

} // namespace skewer::backend
