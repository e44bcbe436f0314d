#include <libpq-fe.h>

#include <unordered_map>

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
    }
    ~PostgresConnection() override { PQfinish(conn_); }

    SqlEngine engine() const override { return SqlEngine::Postgres; }

    SqlRows Query(const std::string& sql, const SqlParams& params) override {
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
                texts[i] = std::to_string(*n);
                values[i] = texts[i].c_str();
            } else if (const auto* s = std::get_if<std::string>(&params[i])) {
                values[i] = s->c_str();
            }
        }
        const std::string& name = Prepared(sql, static_cast<int>(params.size()));
        PGresult* res = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(), nullptr, nullptr, 0);
        Check(res);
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
        PQclear(res);
        return rows;
    }

    void ExecuteScript(const std::string& sql) override {
        PGresult* res = PQexec(conn_, sql.c_str());
        Check(res);
        PQclear(res);
    }

    void Begin() override { ExecuteScript("BEGIN"); }
    void Commit() override { ExecuteScript("COMMIT"); }
    void Rollback() override { ExecuteScript("ROLLBACK"); }
    const char* ForUpdate() const override { return " FOR UPDATE"; }
    bool Broken() const override { return PQstatus(conn_) != CONNECTION_OK; }

private:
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
        std::string message = PQerrorMessage(conn_);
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
};

} // namespace

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url) { return std::make_unique<PostgresConnection>(url); }

} // namespace skewer::backend
