#include <algorithm>
#include <charconv>
#include <filesystem>
#include <chrono>
#include <stdexcept>
#include <string_view>

#include "server/storage/PrivateFiles.hpp"
#include "server/storage/Sql.hpp"
#include "types/Log.hpp"

namespace skewer::backend {

namespace {

// The schema, one step per version. Steps are never edited once released; a change is a new step.
// {ID} is the engine's auto-numbered key column.
constexpr std::string_view MIGRATIONS[] = {
    // 1: accounts, game data, idempotent submissions, codes, the outbox and the limits.
    R"SQL(
CREATE TABLE accounts (
  id {ID},
  email TEXT NOT NULL,
  email_lower TEXT NOT NULL UNIQUE,
  password_hash TEXT,
  provider TEXT NOT NULL,
  google_id TEXT UNIQUE,
  facebook_id TEXT UNIQUE,
  apple_id TEXT UNIQUE,
  username TEXT,
  username_lower TEXT UNIQUE,
  invited_by TEXT,
  referrals BIGINT NOT NULL DEFAULT 0,
  points BIGINT NOT NULL DEFAULT 0,
  ads_watched BIGINT NOT NULL DEFAULT 0,
  banned INTEGER NOT NULL DEFAULT 0,
  email_confirmed INTEGER NOT NULL DEFAULT 0,
  first_name TEXT,
  last_name TEXT,
  last_ad_ms BIGINT NOT NULL DEFAULT 0,
  ping_ms BIGINT NOT NULL DEFAULT 0,
  session_generation BIGINT NOT NULL DEFAULT 1,
  guest_points_synced INTEGER NOT NULL DEFAULT 0,
  notification_token TEXT,
  created_ms BIGINT NOT NULL
);
CREATE TABLE game_data (
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  game_id TEXT NOT NULL,
  energy BIGINT NOT NULL,
  recharge_ms BIGINT NOT NULL,
  points_height BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, game_id)
);
CREATE TABLE submissions (
  sync_guid TEXT PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  reply TEXT NOT NULL,
  points BIGINT NOT NULL,
  created_ms BIGINT NOT NULL
);
CREATE TABLE verification_codes (
  account_id BIGINT PRIMARY KEY REFERENCES accounts(id),
  code_hash TEXT NOT NULL,
  expires_ms BIGINT NOT NULL,
  attempts BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE reset_tokens (
  token_hash TEXT PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  expires_ms BIGINT NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE outbox (
  id {ID},
  to_address TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  sent_ms BIGINT,
  attempts BIGINT NOT NULL DEFAULT 0,
  last_error TEXT
);
CREATE TABLE rate_limits (
  bucket TEXT PRIMARY KEY,
  window_start_ms BIGINT NOT NULL,
  hits BIGINT NOT NULL
);
CREATE TABLE server_config (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE game_settings (
  game_id TEXT PRIMARY KEY,
  version BIGINT NOT NULL,
  body TEXT NOT NULL
);
CREATE TABLE games (
  game_id TEXT PRIMARY KEY,
  store_id TEXT NOT NULL,
  name TEXT NOT NULL,
  featured INTEGER NOT NULL DEFAULT 0,
  position BIGINT NOT NULL DEFAULT 0
);
INSERT INTO games (game_id, store_id, name, featured, position)
  VALUES ('skewerdash', 'com.example.skewerdash', 'Skewer Dash', 0, 0);
)SQL",
    // 2: withdrawals; one pending request per account and per destination.
    R"SQL(
CREATE TABLE withdrawals (
  id {ID},
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  points BIGINT NOT NULL,
  currency TEXT NOT NULL,
  withdraw_type TEXT NOT NULL,
  destination TEXT NOT NULL,
  destination_lower TEXT NOT NULL,
  status TEXT NOT NULL,
  estimated TEXT NOT NULL,
  payout TEXT,
  transaction_id TEXT,
  reason TEXT,
  created_ms BIGINT NOT NULL,
  finished_ms BIGINT
);
CREATE UNIQUE INDEX withdrawals_one_pending_per_account ON withdrawals (account_id) WHERE status = 'pending';
CREATE UNIQUE INDEX withdrawals_one_pending_per_destination ON withdrawals (destination_lower) WHERE status = 'pending';
CREATE INDEX withdrawals_by_account ON withdrawals (account_id, id);
)SQL",
    // 3: a mail being sent is leased to one sender.
    R"SQL(
ALTER TABLE outbox ADD COLUMN claimed_until_ms BIGINT;
)SQL",
    // 4: the operators' console: operators and their sessions, the audit log, the catalogue's
    // icons, hourly statistics, and who finished a cash-out.
    R"SQL(
CREATE TABLE operators (
  id {ID},
  email TEXT NOT NULL,
  email_lower TEXT NOT NULL UNIQUE,
  role TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  must_change INTEGER NOT NULL DEFAULT 1,
  created_ms BIGINT NOT NULL
);
CREATE TABLE operator_sessions (
  token_hash TEXT PRIMARY KEY,
  operator_id BIGINT NOT NULL REFERENCES operators(id),
  csrf TEXT NOT NULL,
  expires_ms BIGINT NOT NULL
);
CREATE TABLE audit_log (
  id {ID},
  at_ms BIGINT NOT NULL,
  actor TEXT NOT NULL,
  action TEXT NOT NULL,
  target TEXT NOT NULL,
  before_json TEXT,
  after_json TEXT
);
CREATE INDEX audit_log_by_action ON audit_log (action, id);
CREATE TABLE game_icons (
  game_id TEXT PRIMARY KEY,
  png_base64 TEXT NOT NULL,
  updated_ms BIGINT NOT NULL
);
CREATE TABLE statistics (
  hour_ms BIGINT NOT NULL,
  name TEXT NOT NULL,
  value BIGINT NOT NULL,
  PRIMARY KEY (hour_ms, name)
);
ALTER TABLE withdrawals ADD COLUMN finished_by TEXT;
CREATE INDEX submissions_by_time ON submissions (created_ms);
CREATE INDEX accounts_by_time ON accounts (created_ms);
CREATE INDEX withdrawals_by_time ON withdrawals (created_ms);
)SQL",
    // 5: wrong passwords per account and source address ('' for the account as a whole).
    R"SQL(
CREATE TABLE signin_failures (
  account_id BIGINT NOT NULL,
  source TEXT NOT NULL,
  failures BIGINT NOT NULL,
  last_ms BIGINT NOT NULL,
  next_allowed_ms BIGINT NOT NULL,
  succeeded_ms BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, source)
);
)SQL",
    // 6: a mail lives as long as its code or link; a sent mail keeps no body.
    R"SQL(
ALTER TABLE outbox ADD COLUMN expires_ms BIGINT;
UPDATE outbox SET body = '' WHERE sent_ms IS NOT NULL;
UPDATE outbox SET expires_ms = created_ms + 3600000 WHERE sent_ms IS NULL;
)SQL",
    // 7: the energy a submission spent lives on its row, not in one hourly counter that every
    // award would update (and, on PostgreSQL, hold locked until its commit).
    R"SQL(
ALTER TABLE submissions ADD COLUMN energy_spent BIGINT NOT NULL DEFAULT 0;
)SQL",
};

std::string ForEngine(std::string_view step, SqlEngine engine) {
    const std::string id = engine == SqlEngine::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                                                       : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    std::string out(step);
    for (std::size_t at; (at = out.find("{ID}")) != std::string::npos;) out.replace(at, 4, id);
    return out;
}

void Migrate(Database& db, std::int64_t nowMs) {
    db.Transaction([nowMs](SqlConnection& c) {
        // Two processes starting together on one PostgreSQL take turns here.
        if (c.engine() == SqlEngine::Postgres) c.Execute("SELECT pg_advisory_xact_lock(7253001)");
        c.ExecuteScript("CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied_ms BIGINT NOT NULL)");
        const std::optional<SqlRow> row = c.QueryOne("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        const std::int64_t current = row ? row->Int(0) : 0;
        const auto total = static_cast<std::int64_t>(std::size(MIGRATIONS));
        // A newer binary changed the schema: this one would misread or damage it.
        if (current > total)
            throw SqlError(SqlError::Kind::Other, "the database's schema is version " + std::to_string(current) +
                                                      ", newer than this server's " + std::to_string(total) +
                                                      ": run the newer server, or restore a backup made for this one");
        for (std::int64_t v = current + 1; v <= total; ++v) {
            c.ExecuteScript(ForEngine(MIGRATIONS[v - 1], c.engine()));
            c.Execute("INSERT INTO schema_migrations (version, applied_ms) VALUES (?, ?)", {v, nowMs});
        }
    });
}

} // namespace

std::int64_t SqlRow::Int(std::size_t i) const {
    const std::optional<std::string>& v = columns.at(i);
    if (!v) return 0;
    std::int64_t out = 0;
    const char* end = v->data() + v->size();
    auto [ptr, ec] = std::from_chars(v->data(), end, out);
    if (ec != std::errc() || ptr != end) throw SqlError(SqlError::Kind::Other, "not an integer column");
    return out;
}

std::optional<SqlRow> SqlConnection::QueryOne(const std::string& sql, const SqlParams& params) {
    SqlRows rows = Query(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

bool IsPostgresUrl(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

namespace {
// On PostgreSQL a call runs on its own thread while fewer than POSTGRES_ALONE others do: handing
// it to a writer costs two switches between threads (tens of µs of the server's CPU a call) for a
// commit that it would share with few. Beyond that, calls queue for the writers,
// which share one commit among the calls of a group and so spare the database a quarter of its
// CPU per call when it is the bound. Each writer works a group at a time on a connection of its
// own, and the groups' round trips and flushes overlap.
constexpr int POSTGRES_ALONE = 8;
constexpr int POSTGRES_WRITERS = 16;
} // namespace

Database::Database(SqlConnector connector) : connector_(std::move(connector)) {
    std::unique_ptr<SqlConnection> first = connector_();
    engine_ = first->engine();
    idle_.push_back(std::move(first));
    const int writers = engine_ == SqlEngine::Sqlite ? 1 : POSTGRES_WRITERS;
    for (int i = 0; i < writers; ++i) writers_.emplace_back([this] { Writes(); });
    try {
        Migrate(*this, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    } catch (...) {
        StopWriter();  // no destructor runs for a constructor that throws
        throw;
    }
    if (engine_ == SqlEngine::Sqlite) checkpointer_ = std::thread([this] { Checkpoints(); });
}

Database::~Database() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
    StopWriter();
}

void Database::StopWriter() {
    {
        std::lock_guard lock(writeMutex_);
        writerStopping_ = true;
    }
    writeQueued_.notify_all();
    for (std::thread& w : writers_) w.join();
    writers_.clear();
}

namespace {
// 4096 pages of 4 KiB: 16 MiB of log, then the writer is asked to rewind it.
constexpr std::int64_t WAL_REWIND_FRAMES = 4096;
// 12288 pages: 48 MiB, far above what the checkpointer lets the log grow to, the writer rewinds
// the log whether the checkpointer asked or not.
constexpr std::int64_t WAL_WRITER_REWIND_FRAMES = 3 * WAL_REWIND_FRAMES;
// The most frames that may come in during the checkpointer's last pass before it asks for the
// rewind: the rewind copies them while no commit runs.
constexpr std::int64_t WAL_REWIND_COPY_FRAMES = 128;
// How long a rewind waits for readers still on the old log before it leaves the rewind to a later
// group: a reader that the scheduler put aside must not hold up every commit.
constexpr std::chrono::milliseconds WAL_REWIND_PATIENCE{2};
// 65536 pages: 256 MiB (the connections' journal_size_limit), the log that readers kept from
// rewinding is emptied whatever it costs.
constexpr std::int64_t WAL_TRUNCATE_FRAMES = 65536;
// Set on the writer thread: a transaction started from inside one would wait for itself.
thread_local bool onWriterThread = false;
// The most calls one commit carries: enough to share a commit among the calls that queued up
// while the previous one ran, few enough that no caller waits long behind the others.
constexpr std::size_t GROUP_LIMIT = 32;
} // namespace

void Database::Write(WriteJob& job) {
    if (onWriterThread) throw std::logic_error("a transaction was started inside another one");
    if (engine_ == SqlEngine::Postgres) {
        const bool alone = running_.fetch_add(1) < POSTGRES_ALONE;
        if (alone) RunAlone(job);
        running_.fetch_sub(1);
        if (alone) return;
    }
    std::unique_lock lock(writeMutex_);
    writeQueue_.push_back(&job);
    writeQueued_.notify_one();
    job.answered.wait(lock, [&] { return job.done; });
}

// A call on its caller's thread and a connection of the pool, in a transaction of its own.
void Database::RunAlone(WriteJob& job) {
    std::unique_ptr<SqlConnection> c;
    try {
        c = Acquire();
    } catch (...) {
        job.error = std::current_exception();
        return;
    }
    try {
        c->Begin();
        job.run(*c);
        c->Commit();
    } catch (...) {
        job.error = std::current_exception();
        // A link found gone as the BEGIN went out: nothing of the call ran.
        job.nothingRan = c->Broken() && c->LostAtBegin();
        try {
            if (!c->Broken()) c->Rollback();
        } catch (...) {
            c.reset();  // a connection that cannot roll back is not used again
        }
    }
    Release(std::move(c));
}

// A writer: takes every call queued (up to GROUP_LIMIT), runs each under a savepoint in one
// transaction and commits once, then answers them all. A call that throws is rolled back to its
// savepoint alone; a commit that fails fails every call of its group, none of which is then
// acknowledged. SQLite's one writer keeps a connection of its own; PostgreSQL's take one from the
// pool for each group, which keeps the pool's accounts of outages.
void Database::Writes() {
    onWriterThread = true;
    std::unique_ptr<SqlConnection> own;
    std::vector<WriteJob*> group;
    for (;;) {
        {
            std::unique_lock lock(writeMutex_);
            writeQueued_.wait(lock, [&] { return !writeQueue_.empty() || writerStopping_; });
            if (writeQueue_.empty()) return;
            const std::size_t n = std::min(writeQueue_.size(), GROUP_LIMIT);
            group.assign(writeQueue_.begin(), writeQueue_.begin() + static_cast<std::ptrdiff_t>(n));
            writeQueue_.erase(writeQueue_.begin(), writeQueue_.begin() + static_cast<std::ptrdiff_t>(n));
        }
        std::unique_ptr<SqlConnection> leased;
        bool acquired = false;
        SqlConnection* c = nullptr;
        try {
            if (engine_ == SqlEngine::Sqlite) {
                if (!own) own = connector_();
                c = own.get();
            } else {
                leased = Acquire();
                acquired = true;
                c = leased.get();
            }
            // Under a steady stream of commits the log never has every frame copied at a moment
            // when no writer runs, so it would only grow. Here, between two groups, the writer
            // copies what came in since the checkpointer's last pass and starts the log again. A
            // checkpointer short of CPU, or readers that held the old log at each try, would
            // leave the log growing: past WAL_WRITER_REWIND_FRAMES the writer tries after each
            // group without being asked.
            if (rewindLog_.exchange(false) || c->LogFrames() > WAL_WRITER_REWIND_FRAMES) c->RewindLog(WAL_REWIND_PATIENCE);
            c->Begin();
            for (WriteJob* job : group) {
                c->OpenSavepoint();
                try {
                    job->run(*c);
                    c->ReleaseSavepoint();
                } catch (...) {
                    job->error = std::current_exception();
                    c->RollbackToSavepoint();
                }
            }
            c->Commit();
        } catch (...) {
            const std::exception_ptr failed = std::current_exception();
            // A link found gone as the group's BEGIN went out: nothing of the group ran.
            const bool nothingRan = c && c->Broken() && c->LostAtBegin();
            for (WriteJob* job : group) {
                if (!job->error) job->error = failed;
                job->nothingRan = nothingRan;
            }
            try {
                if (c && !c->Broken()) c->Rollback();
            } catch (...) {
                // A connection that cannot roll back is not used again.
                if (c == own.get()) own.reset();
                leased.reset();
            }
        }
        if (acquired) Release(std::move(leased));
        std::lock_guard lock(writeMutex_);
        for (WriteJob* job : group) {
            job->done = true;
            job->answered.notify_one();
        }
    }
}

// Copies the write-ahead log into the database file without holding up the writer, a few times
// a second while the database is quiet and every few milliseconds while commits come in, so that
// each pass copies little. Above WAL_REWIND_FRAMES pages it passes again at once until little
// came in during a pass, then asks the writer to rewind the log between two groups, which copies
// only that little. Readers that never pause can keep the rewind from happening, and the log then
// only grows; above WAL_TRUNCATE_FRAMES pages a truncating checkpoint waits for them and empties
// the file.
void Database::Checkpoints() {
    std::unique_ptr<SqlConnection> c;
    try {
        c = connector_();
    } catch (...) {
        return;
    }
    // Frames in the log (-1 while another checkpoint runs), frames copied into the database file.
    struct LogState {
        std::int64_t frames = 0, copied = 0;
    };
    const auto pass = [&c] {
        const std::optional<SqlRow> r = c->QueryOne("PRAGMA wal_checkpoint(PASSIVE)");
        return r ? LogState{r->Int(1), r->Int(2)} : LogState{};
    };
    LogState log;
    std::chrono::milliseconds pause(250);
    std::unique_lock lock(mutex_);
    while (!stop_.wait_for(lock, pause, [&] { return stopping_; })) {
        lock.unlock();
        try {
            const std::int64_t framesBefore = log.frames;
            log = pass();
            pause = std::chrono::milliseconds(log.frames >= 0 && log.frames == framesBefore ? 250 : 5);
            if (log.frames > WAL_TRUNCATE_FRAMES) {
                c->ExecuteScript("PRAGMA wal_checkpoint(TRUNCATE)");
            } else if (log.frames > WAL_REWIND_FRAMES) {
                for (int round = 0; round < 16; ++round) {
                    const std::int64_t copiedBefore = log.copied;
                    log = pass();
                    if (log.frames - copiedBefore < WAL_REWIND_COPY_FRAMES) break;
                }
                rewindLog_ = true;
            }
        } catch (...) {
            // Busy with a reader: the next round copies what this one could not.
        }
        lock.lock();
    }
    lock.unlock();
    try {
        c->ExecuteScript("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (...) {
    }
}

std::unique_ptr<Database> Database::Open(const std::string& url) {
    if (IsPostgresUrl(url)) return std::make_unique<Database>([url] { return OpenPostgres(url); });
    KeepDatabasePrivate(url);
    return std::make_unique<Database>([url] { return OpenSqlite(url); });
}

std::unique_ptr<Database> Database::OpenExisting(const std::string& url) {
    const bool postgres = IsPostgresUrl(url);
    if (!postgres) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(url, ec))
            throw SqlError(SqlError::Kind::Other, "no database at " + std::filesystem::absolute(url, ec).string() +
                                                      " (skewer-server serve or admin init makes it)");
    }
    std::unique_ptr<SqlConnection> probe = postgres ? OpenPostgres(url) : OpenSqlite(url);
    try {
        probe->Query("SELECT COUNT(*) FROM schema_migrations");
    } catch (const SqlError&) {
        throw SqlError(SqlError::Kind::Other, std::string("the database ") + (postgres ? "of the URL" : url) +
                                                  " holds no game server data (skewer-server serve or admin init makes it)");
    }
    probe.reset();
    return Open(url);
}

int Database::SchemaVersion() {
    return WithConnection([](SqlConnection& c) {
        return static_cast<int>(c.QueryOne("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")->Int(0));
    });
}

bool Database::Answers() {
    try {
        return WithConnection([](SqlConnection& c) { return c.QueryOne("SELECT 1").has_value(); });
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<SqlConnection> Database::Acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<SqlConnection> c = std::move(idle_.back());
            idle_.pop_back();
            ++busy_;
            return c;
        }
        // While the database is away one call at a time tries to reach it, at growing
        // intervals; the others fail at once rather than each waiting on a connect.
        if (away_) {
            const auto now = std::chrono::steady_clock::now();
            if (now < nextAttempt_) throw SqlError(SqlError::Kind::Unavailable, "the database is unavailable");
            pause_ = std::clamp(pause_ * 2, std::chrono::milliseconds(50), std::chrono::milliseconds(2000));
            nextAttempt_ = now + pause_;
        }
    }
    try {
        std::unique_ptr<SqlConnection> c = connector_();
        Reached(*c);
        return c;
    } catch (const SqlError& e) {
        if (e.kind() == SqlError::Kind::Unavailable) Lost(e.what(), true);
        throw;
    }
}

void Database::Release(std::unique_ptr<SqlConnection> c) {
    if (c && c->Broken()) {
        // The others of the pool were opened before the same loss (a restart of the database
        // ends them all): they go too, and the next call connects afresh. A connection of an
        // earlier outage, which is already counted, only goes itself.
        std::vector<std::unique_ptr<SqlConnection>> stale;
        bool current = false;
        {
            std::lock_guard lock(mutex_);
            --busy_;
            current = c->openedInEpoch == epoch_;
            if (current) stale.swap(idle_);
        }
        if (current) Lost("a connection to the database was lost", false);
        return;
    }
    std::lock_guard lock(mutex_);
    --busy_;
    if (c && idle_.size() < 64) idle_.push_back(std::move(c));
}

Database::PoolUse Database::poolUse() {
    std::lock_guard lock(mutex_);
    return PoolUse{static_cast<int>(idle_.size()), busy_};
}

void Database::Lost(const std::string& why, bool backOff) {
    std::lock_guard lock(mutex_);
    if (!away_) {
        away_ = true;
        pause_ = std::chrono::milliseconds(0);
        // The first attempt after a lost connection is immediate: the database may be back already.
        if (!backOff) nextAttempt_ = std::chrono::steady_clock::now();
        Log::Error("the database is unavailable (" + why + "); calls fail until it answers again");
    }
}

void Database::Reached(SqlConnection& c) {
    std::lock_guard lock(mutex_);
    if (away_) {
        away_ = false;
        ++epoch_;
        Log::Info("the database answers again");
    }
    c.openedInEpoch = epoch_;
    ++busy_;  // lent to the caller of Acquire
}

} // namespace skewer::backend
