#include <libpq-fe.h>

#include <optional>
#include <unordered_map>
#include <vector>

#include "server/storage/Sql.hpp"

namespace skewer::backend {

namespace {

// `?` placeholders become $1, $2, ... outside quoted text.
std::string NumberPlaceholders(const std::string& sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    char quote = 0;
    for (char ch : sql) {
        if (quote) {
            if (ch == quote) quote = 0;
            out += ch;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
            out += ch;
        } else if (ch == '?') {
            out += '$' + std::to_string(++n);
        } else {
            out += ch;
        }
    }
    return out;
}

class PostgresConnection final : public SqlConnection {
public:
    explicit PostgresConnection(const std::string& url) : conn_(Connect(url)) {
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            // The message names the host and the reason, never the password of the URL.
            std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
            PQfinish(conn_);
            conn_ = nullptr;
            throw SqlError(SqlError::Kind::Unavailable, "cannot connect to PostgreSQL: " + message);
        }
        // libpq prints the server's notices (a shutdown's "terminating connection" among them) to
        // standard error, one per connection; the pool reports an outage once instead.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
        ExecuteScript("SET client_min_messages TO warning");
        // Prepared while the link is fresh: a BEGIN that went out on a link found dead later
        // counts as one that never ran (LostAtBegin), which a prepare before it would not.
        for (const char* control : {"BEGIN", "COMMIT", "SAVEPOINT call", "RELEASE call"}) Prepared(control, 0);
    }
    ~PostgresConnection() override { PQfinish(conn_); }

    SqlEngine engine() const override { return SqlEngine::Postgres; }

    SqlRows Query(const std::string& sql, const SqlParams& params) override {
        const Texts texts(params);
        const std::string& name = Prepared(sql, static_cast<int>(params.size()));
        std::vector<Step> steps = TakePending();
        steps.push_back(Step{&name, &texts});
        std::vector<PGresult*> results = RoundTrip(steps);
        SqlRows rows = Rows(results.back());
        for (PGresult* r : results) PQclear(r);
        return rows;
    }

    // Held back and sent with the RELEASE or the COMMIT, in one round trip; its error comes from
    // there.
    void ExecuteAtCommit(const std::string& sql, const SqlParams& params) override {
        held_.push_back({Prepared(sql, static_cast<int>(params.size())), Texts(params)});
    }

    void ExecuteScript(const std::string& sql) override {
        if (!pending_.empty())
            for (PGresult* r : RoundTrip(TakePending())) PQclear(r);
        Simple(sql);
    }

    // BEGIN and a call's SAVEPOINT go out with the first statement after them, RELEASE and COMMIT
    // with the writes held for them: neither a transaction nor a call costs a round trip of its own.
    void Begin() override {
        pending_.assign(1, Step{&Prepared("BEGIN", 0), &NO_TEXTS, true});
        lostAtBegin_ = false;
        held_.clear();
    }
    void OpenSavepoint() override { pending_.push_back(Step{&Prepared("SAVEPOINT call", 0), &NO_TEXTS}); }
    void ReleaseSavepoint() override {
        if (SavepointPending() && held_.empty()) {
            pending_.pop_back();  // nothing ran under it
            return;
        }
        SendHeldWith("RELEASE call");
    }
    void RollbackToSavepoint() override {
        held_.clear();
        if (SavepointPending()) {
            pending_.pop_back();
            return;
        }
        Simple("ROLLBACK TO call; RELEASE call");
    }
    void Commit() override {
        if (BeginPending() && held_.empty()) {
            pending_.clear();  // nothing was sent: there is nothing to commit
            return;
        }
        try {
            SendHeldWith("COMMIT");
        } catch (...) {
            // The COMMIT went out with the BEGIN: a lost link leaves its outcome unknown, so the
            // call must not run again as if nothing had reached the database.
            lostAtBegin_ = false;
            throw;
        }
    }
    void Rollback() override {
        held_.clear();
        const bool sent = !BeginPending();
        pending_.clear();
        if (sent) Simple("ROLLBACK");
    }
    const char* ForUpdate() const override { return " FOR UPDATE"; }
    bool Broken() const override { return unusable_ || PQstatus(conn_) != CONNECTION_OK; }
    bool LostAtBegin() const override { return lostAtBegin_; }

private:
    static SqlRows Rows(PGresult* res) {
        SqlRows rows;
        const int nrows = PQntuples(res);
        const int ncols = PQnfields(res);
        rows.reserve(static_cast<std::size_t>(nrows));
        for (int r = 0; r < nrows; ++r) {
            SqlRow row;
            row.columns.reserve(static_cast<std::size_t>(ncols));
            for (int c = 0; c < ncols; ++c) {
                if (PQgetisnull(res, r, c)) {
                    row.columns.emplace_back(std::nullopt);
                } else {
                    row.columns.emplace_back(std::string(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // The parameters of a statement as libpq takes them: text, or nothing for NULL.
    struct Texts {
        explicit Texts(const SqlParams& params) {
            texts.reserve(params.size());
            for (const SqlValue& p : params) {
                if (const auto* n = std::get_if<std::int64_t>(&p)) {
                    texts.emplace_back(std::to_string(*n));
                } else if (const auto* t = std::get_if<std::string>(&p)) {
                    texts.emplace_back(*t);
                } else {
                    texts.emplace_back(std::nullopt);
                }
            }
        }
        std::vector<const char*> Values() const {
            std::vector<const char*> out;
            out.reserve(texts.size());
            for (const std::optional<std::string>& t : texts) out.push_back(t ? t->c_str() : nullptr);
            return out;
        }
        std::vector<std::optional<std::string>> texts;
    };
    struct Held {
        std::string name;
        Texts texts;
    };
    // One prepared statement of a round trip. BEGIN, COMMIT, SAVEPOINT and RELEASE are prepared
    // too: a round trip then parses nothing.
    struct Step {
        const std::string* name = nullptr;
        const Texts* texts = nullptr;
        bool begin = false;
    };
    inline static const Texts NO_TEXTS{SqlParams{}};
    bool BeginPending() const { return !pending_.empty() && pending_.front().begin; }
    bool SavepointPending() const { return !pending_.empty() && !pending_.back().begin; }
    std::vector<Step> TakePending() {
        std::vector<Step> steps;
        steps.swap(pending_);
        return steps;
    }
    // What is pending, the held writes and then `last`, in one round trip.
    void SendHeldWith(const std::string& last) {
        std::vector<Step> steps = TakePending();
        std::vector<Held> held;
        held.swap(held_);
        for (const Held& h : held) steps.push_back(Step{&h.name, &h.texts});
        steps.push_back(Step{&Prepared(last, 0), &NO_TEXTS});
        for (PGresult* r : RoundTrip(steps)) PQclear(r);
    }

    // Sends every step and then reads every result (libpq's pipeline mode): one round trip for
    // all of them. The results come back in order; the first failure is thrown, after which the
    // database skipped the rest.
    std::vector<PGresult*> RoundTrip(const std::vector<Step>& steps) {
        const bool beginFirst = steps.front().begin;
        std::vector<PGresult*> results;
        const auto fail = [&] {
            for (PGresult* r : results) PQclear(r);
            // A connection left in the middle of a pipeline is not used again.
            if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF && PQexitPipelineMode(conn_) != 1) unusable_ = true;
            if (beginFirst && Broken()) lostAtBegin_ = true;
            throw SqlError(SqlError::Kind::Unavailable, std::string("the link to PostgreSQL failed: ") + PQerrorMessage(conn_));
        };
        if (steps.size() == 1) {
            // A lone statement needs no pipeline.
            const Step& st = steps.front();
            const std::vector<const char*> values = st.texts->Values();
            PGresult* res = PQexecPrepared(conn_, st.name->c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
            Check(res);
            return {res};
        }
        if (PQenterPipelineMode(conn_) != 1) fail();
        for (const Step& st : steps) {
            const std::vector<const char*> values = st.texts->Values();
            if (PQsendQueryPrepared(conn_, st.name->c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0) != 1)
                fail();
        }
        if (PQpipelineSync(conn_) != 1) fail();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            PGresult* r = PQgetResult(conn_);
            if (!r) fail();
            results.push_back(r);
            // Each statement's results end with a null one.
            if (PQgetResult(conn_) != nullptr) fail();
        }
        PGresult* sync = PQgetResult(conn_);
        const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        PQclear(sync);
        if (!synced || PQexitPipelineMode(conn_) != 1) fail();
        for (std::size_t i = 0; i < results.size(); ++i) {
            const ExecStatusType status = PQresultStatus(results[i]);
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) continue;
            if (i == 0 && beginFirst && Broken()) lostAtBegin_ = true;
            PGresult* failed = results[i];
            for (PGresult* r : results)
                if (r != failed) PQclear(r);
            Check(failed);  // throws, and clears it
        }
        return results;
    }

    void Simple(const std::string& sql) {
        PGresult* res = PQexec(conn_, sql.c_str());
        Check(res);
        PQclear(res);
    }

    // A database host that does not answer holds a call for at most a few seconds; the URL's own
    // connect_timeout, when it names one, wins.
    static PGconn* Connect(const std::string& url) {
        const char* keys[] = {"connect_timeout", "dbname", nullptr};
        const char* values[] = {"3", url.c_str(), nullptr};
        return PQconnectdbParams(keys, values, 1);
    }
    // Every statement is prepared on its connection the first time it runs and executed by name
    // from then on: the server's statements are a fixed set, and parsing and planning each call
    // anew cost more than the call's own work.
    const std::string& Prepared(const std::string& sql, int parameters) {
        auto it = prepared_.find(sql);
        if (it != prepared_.end()) return it->second;
        const std::string name = "s" + std::to_string(prepared_.size() + 1);
        Check(PQprepare(conn_, name.c_str(), NumberPlaceholders(sql).c_str(), parameters, nullptr), true);
        return prepared_.emplace(sql, name).first->second;
    }
    void Check(PGresult* res, bool clear = false) {
        const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            if (clear) PQclear(res);
            return;
        }
        const char* field = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        const std::string code = field ? field : "";
        // The result's own message: in a pipeline the connection's may belong to another statement.
        const char* own = res ? PQresultErrorMessage(res) : nullptr;
        std::string message = own && *own ? own : PQerrorMessage(conn_);
        PQclear(res);
        SqlError::Kind kind = SqlError::Kind::Other;
        if (code == "23505") kind = SqlError::Kind::UniqueViolation;
        if (code == "40001" || code == "40P01") kind = SqlError::Kind::Conflict;
        // Class 08 and the shutdown codes: the link is gone or going; so is a connection that
        // has lost its socket without a code.
        if (code.rfind("08", 0) == 0 || code == "57P01" || code == "57P02" || code == "57P03" || Broken())
            kind = SqlError::Kind::Unavailable;
        throw SqlError(kind, message);
    }

    PGconn* conn_;
    std::unordered_map<std::string, std::string> prepared_;  // statement text -> prepared name
    bool lostAtBegin_ = false;   // the link was gone when the transaction's BEGIN went out
    bool unusable_ = false;      // left inside a pipeline that could not be ended
    std::vector<Step> pending_;  // BEGIN and SAVEPOINT not yet sent, in order
    std::vector<Held> held_;     // writes held for the next RELEASE or COMMIT
};

} // namespace

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url) { return std::make_unique<PostgresConnection>(url); }

} // namespace skewer::backend
