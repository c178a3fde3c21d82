// The PostgreSQL connection, its prepared statements and batches, and the translation of its
// failures.
#include "server/store/postgresql/PostgresDb.h"

#include <poll.h>

#include <cstring>
#include <utility>

namespace store {
namespace {

// The column types read back (their fixed OIDs in every PostgreSQL).
constexpr Oid kBoolOid = 16;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;

std::int64_t bigEndian(const char* bytes, int size) {
  std::uint64_t value = (size > 0 && (bytes[0] & 0x80)) ? ~std::uint64_t{0} : 0;
  for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return static_cast<std::int64_t>(value);
}

std::string field(const PGresult* res, int code) {
  const char* value = res ? PQresultErrorField(res, code) : nullptr;
  return value ? value : "";
}

std::string trimmed(const char* text) {
  std::string value = text ? text : "";
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

bool connectionFailure(const std::string& sqlstate) {
  return sqlstate.rfind("08", 0) == 0 || sqlstate == "57P01" || sqlstate == "57P02" ||
         sqlstate == "57P03";
}

// Each parameter as libpq takes it.
struct PgParams {
  explicit PgParams(const std::vector<SqlParam>& params) {
    for (const SqlParam& p : params) {
      numbers.push_back(p.kind == SqlParam::Kind::Integer ? std::to_string(p.integer) : "");
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
      const SqlParam& p = params[i];
      switch (p.kind) {
        case SqlParam::Kind::Null:
          values.push_back(nullptr);
          lengths.push_back(0);
          formats.push_back(0);
          break;
        case SqlParam::Kind::Integer:
          values.push_back(numbers[i].c_str());
          lengths.push_back(static_cast<int>(numbers[i].size()));
          formats.push_back(0);
          break;
        case SqlParam::Kind::Text:
          values.push_back(p.text.data());
          lengths.push_back(static_cast<int>(p.text.size()));
          formats.push_back(1);
          break;
      }
    }
  }
  int count() const { return static_cast<int>(values.size()); }

  std::vector<std::string> numbers;
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
};

}  // namespace

// The rows of one statement's result, all received.
class PostgresCursor : public SqlCursor {
public:
  explicit PostgresCursor(PGresult* result) : _result(result) {}
  ~PostgresCursor() override { PQclear(_result); }

  bool next() override { return ++_row < PQntuples(_result); }
  std::int64_t changes() const override {
    const char* tuples = PQcmdTuples(_result);
    return *tuples ? std::stoll(tuples) : 0;
  }
  bool isNull(int column) override { return PQgetisnull(_result, _row, column) != 0; }
  std::int64_t integer(int column) override {
    if (isNull(column)) return 0;
    const char* bytes = PQgetvalue(_result, _row, column);
    const int size = PQgetlength(_result, _row, column);
    switch (PQftype(_result, column)) {
      case kBoolOid:
        return size == 1 && bytes[0] != 0 ? 1 : 0;
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid:
        return bigEndian(bytes, size);
      default:
        throw StoreError("the database answered a number in an unexpected type");
    }
  }
  std::string text(int column) override {
    return std::string(PQgetvalue(_result, _row, column),
                       static_cast<std::size_t>(PQgetlength(_result, _row, column)));
  }

private:
  PGresult* _result;
  int _row = -1;
};

std::string postgresPlaceholders(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int next = 0;
  char quote = 0;
  for (const char c : sql) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + std::to_string(++next);
    } else {
      out += c;
    }
  }
  return out;
}

std::unique_ptr<SqlCursor> PostgresDb::run(const std::string& sql,
                                           const std::vector<SqlParam>& params) {
  ensureConnected();
  const std::string& name = prepared(sql);
  if (!_pending.empty()) {
    std::vector<PGresult*> results =
        pipeline({{nullptr, &name, &params}}, "database statement failed");
    return std::make_unique<PostgresCursor>(results.front());
  }
  const PgParams bound(params);
  PGresult* res = PQexecPrepared(_conn, name.c_str(), bound.count(), bound.values.data(),
                                 bound.lengths.data(), bound.formats.data(), 1);
  const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    fail(res, "database statement failed");
  }
  return std::make_unique<PostgresCursor>(res);
}

void PostgresDb::runBatch(const std::vector<SqlStatementText>& statements) {
  ensureConnected();
  // Prepared first: preparing is a round trip of its own, once per connection.
  std::vector<PgItem> items;
  for (const SqlStatementText& statement : statements) {
    items.push_back({nullptr, &prepared(statement.sql), &statement.params});
  }
  for (PGresult* res : pipeline(items, "database statement failed")) PQclear(res);
}

std::vector<PGresult*> PostgresDb::pipeline(const std::vector<PgItem>& items,
                                            const std::string& doing) {
  // The savepoints waiting go first, in their order.
  std::vector<Pending> pending;
  pending.swap(_pending);
  _beginPending = false;
  std::vector<PgItem> all;
  for (const Pending& p : pending) all.push_back({p.sql.c_str(), nullptr, nullptr});
  all.insert(all.end(), items.begin(), items.end());
  if (PQenterPipelineMode(_conn) != 1) fail(nullptr, doing);
  std::size_t sent = 0;
  for (; sent < all.size(); ++sent) {
    const PgItem& item = all[sent];
    int ok = 0;
    if (item.name != nullptr) {
      const PgParams bound(*item.params);
      ok = PQsendQueryPrepared(_conn, item.name->c_str(), bound.count(), bound.values.data(),
                               bound.lengths.data(), bound.formats.data(), 1);
    } else {
      ok = PQsendQueryParams(_conn, item.sql, 0, nullptr, nullptr, nullptr, nullptr, 1);
    }
    if (ok != 1) break;
  }
  // The sync ends the pipeline, not the transaction around it (a BEGIN's block stays open).
  const bool synced = sent == all.size() && PQpipelineSync(_conn) == 1;
  std::vector<PGresult*> results(all.size(), nullptr);
  bool complete = false;
  if (synced) {
    // Each statement's result and the null after it, then the sync's; a connection that answers
    // out of turn is given up.
    std::size_t index = 0;
    while (!complete) {
      PGresult* res = PQgetResult(_conn);
      if (res == nullptr) {
        if (PQstatus(_conn) != CONNECTION_OK || index >= all.size()) break;
        ++index;
      } else if (PQresultStatus(res) == PGRES_PIPELINE_SYNC) {
        complete = index == all.size();
        PQclear(res);
        if (!complete) break;
      } else if (index < all.size() && results[index] == nullptr) {
        results[index] = res;
      } else {
        PQclear(res);
      }
    }
  }
  if (!complete || PQexitPipelineMode(_conn) != 1) {
    // What the database did of them is not known: the connection goes, and with it the
    // transaction (the database rolls it back).
    const std::string why = trimmed(PQerrorMessage(_conn));
    for (PGresult* res : results) PQclear(res);
    drop();
    throw StoreError(doing + ": the connection to the database was lost (" + why + ")" +
                     (_inTransaction ? "; nothing of the transaction was kept" : ""));
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    const ExecStatusType status = results[i] ? PQresultStatus(results[i]) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) continue;
    // The first failure, which made the database skip the rest.
    if (i < pending.size() && pending[i].mustSucceed) _savepointFailed = true;
    PGresult* failed = results[i];
    results[i] = nullptr;
    for (PGresult* res : results) PQclear(res);
    fail(failed, doing);
  }
  for (std::size_t i = 0; i < pending.size(); ++i) PQclear(results[i]);
  return std::vector<PGresult*>(results.begin() + static_cast<std::ptrdiff_t>(pending.size()),
                                results.end());
}

void PostgresDb::savepoint() { _pending.push_back({"SAVEPOINT call", true}); }

void PostgresDb::releaseSavepoint() {
  // A savepoint no statement came after yet has nothing to keep: neither is sent.
  if (!_pending.empty() && _pending.back().sql == "SAVEPOINT call") {
    _pending.pop_back();
  } else {
    _pending.push_back({"RELEASE SAVEPOINT call", true});
  }
}

bool PostgresDb::rollbackToSavepoint() noexcept {
  if (!_pending.empty() && _pending.back().sql == "SAVEPOINT call") {
    _pending.pop_back();
    return true;
  }
  return execQuietly("ROLLBACK TO SAVEPOINT call") && execQuietly("RELEASE SAVEPOINT call");
}

bool PostgresDb::hasSchemaVersionTable() {
  auto table = run("SELECT to_regclass('schema_version') IS NOT NULL", {});
  return table->next() && table->integer(0) != 0;
}

void PostgresDb::lockLedger() {
  _pending.push_back(
      {"SELECT pg_advisory_xact_lock(" + std::to_string(kChainLockKey) + ")", false});
}

void PostgresDb::beginMigration() {
  begin("BEGIN ISOLATION LEVEL READ COMMITTED", "migrating the database");
  auto locked =
      run("SELECT pg_advisory_xact_lock(?)", {{SqlParam::Kind::Integer, kMigrationLockKey, {}}});
  while (locked->next()) {
  }
}

void PostgresDb::drop() noexcept {
  PQfinish(_conn);
  _conn = nullptr;
  _statements.clear();
  _pending.clear();
  _beginPending = false;
}

PostgresDb::PostgresDb(const std::string& uri, int lockTimeoutMs)
    : _uri(uri), _lockTimeoutMs(lockTimeoutMs) {
  connect();
}

PostgresDb::~PostgresDb() {
  rollbackQuietly();
  PQfinish(_conn);
}

void PostgresDb::connect() {
  drop();
  // The URI comes after defaults it may change (a database server that went silent is given up
  // within about a minute, not the system's two hours) and before the program's name (shown to
  // the database's operators unless the URI names another).
  const char* keywords[] = {
      "connect_timeout",  "keepalives_idle", "keepalives_interval",       "keepalives_count",
      "tcp_user_timeout", "dbname",          "fallback_application_name", nullptr};
  const char* values[] = {"10", "30", "10", "3", "60000", _uri.c_str(), "vorlend-server", nullptr};
  _conn = PQconnectdbParams(keywords, values, 1);
  if (_conn == nullptr) throw StoreError("cannot connect to the database: out of memory");
  try {
    setUpSession();
  } catch (...) {
    // A connection that failed still holds libpq's memory (and maybe a socket).
    PQfinish(_conn);
    _conn = nullptr;
    throw;
  }
}

void PostgresDb::setUpSession() {
  if (PQstatus(_conn) != CONNECTION_OK) {
    // libpq's words name the host and the reason, never the password.
    throw StoreError("cannot connect to the database: " + trimmed(PQerrorMessage(_conn)));
  }
  // The database's notices (such as "already exists, skipping") are no concern of the log.
  PQsetNoticeProcessor(
      _conn, [](void*, const char*) {}, nullptr);
  if (PQserverVersion(_conn) < 110000) {
    throw StoreError("the database server is older than PostgreSQL 11; use a newer one");
  }
  // Every commit waits for the disk (unless the database's operators already made it wait for
  // more, such as a standby), and waiting for another program's lock ends with an error.
  const std::string timeout = std::to_string(_lockTimeoutMs) + "ms";
  const char* params[] = {timeout.c_str()};
  const struct {
    const char* sql;
    int params;
  } kSetup[] = {{"SELECT set_config('lock_timeout', $1, false)", 1},
                {"SELECT set_config('synchronous_commit', 'on', false) "
                 "WHERE current_setting('synchronous_commit') = 'off'",
                 0}};
  for (const auto& setup : kSetup) {
    PGresult* res =
        PQexecParams(_conn, setup.sql, setup.params, nullptr, params, nullptr, nullptr, 0);
    if (PQresultStatus(res) != PGRES_TUPLES_OK) fail(res, "setting up the database connection");
    PQclear(res);
  }
}

void PostgresDb::ensureConnected() {
  if (PQstatus(_conn) == CONNECTION_OK) return;
  if (_inTransaction) {
    throw StoreError(
        "the connection to the database was lost; nothing of the transaction was kept");
  }
  try {
    connect();
  } catch (const StoreError& error) {
    throw StoreError(std::string("the connection to the database was lost; ") + error.what());
  }
}

const std::string& PostgresDb::prepared(const std::string& sql) {
  auto found = _statements.find(sql);
  if (found != _statements.end()) return found->second;
  const std::string name = "vorlend_" + std::to_string(_statements.size() + 1);
  PGresult* res = PQprepare(_conn, name.c_str(), postgresPlaceholders(sql).c_str(), 0, nullptr);
  if (res == nullptr || PQresultStatus(res) != PGRES_COMMAND_OK) {
    fail(res, "preparing a database statement");
  }
  PQclear(res);
  return _statements.emplace(sql, name).first->second;
}

void PostgresDb::fail(PGresult* res, const std::string& doing) {
  const std::string sqlstate = field(res, PG_DIAG_SQLSTATE);
  std::string primary = field(res, PG_DIAG_MESSAGE_PRIMARY);
  if (primary.empty()) primary = trimmed(PQerrorMessage(_conn));
  PQclear(res);
  std::string message = doing + ": ";
  if (PQstatus(_conn) != CONNECTION_OK || connectionFailure(sqlstate)) {
    message += "the connection to the database was lost (" + primary + ")";
    if (_committing) {
      // The commit may have been made before the answer was lost: a failure, never a success,
      // and the requests are idempotent, so the caller's retry books nothing twice.
      message += "; whether the commit was made is not known";
    } else if (_inTransaction) {
      message += "; nothing of the transaction was kept";
    }
  } else if (sqlstate == "55P03") {
    message += "the database is locked by another program (waited for it in vain)";
  } else if (sqlstate == "40001" || sqlstate == "40P01") {
    message +=
        "the database gave the transaction up in a conflict with another program (" + primary + ")";
  } else if (sqlstate == "53100") {
    message += "the disk of the database is full (" + primary + ")";
  } else {
    message += primary;
  }
  throw StoreError(message);
}

void PostgresDb::exec(const char* sql, const std::string& doing) {
  ensureConnected();
  // A script of several statements cannot join a pipeline: what waits goes first.
  if (!_pending.empty()) pipeline({}, doing);
  PGresult* res = PQexec(_conn, sql);
  const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(res, doing);
  PQclear(res);
}

bool PostgresDb::execQuietly(const char* sql) noexcept {
  if (PQstatus(_conn) != CONNECTION_OK) return false;
  if (!_pending.empty()) {
    try {
      pipeline({}, "ending a call");
    } catch (...) {
      return false;
    }
  }
  PGresult* res = PQexec(_conn, sql);
  const bool ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
  PQclear(res);
  return ok;
}

void PostgresDb::begin(const char* sql, const std::string& doing) {
  if (_inTransaction) throw StoreError(doing + ": a transaction is open already");
  _pending.clear();
  _savepointFailed = false;
  exec(sql, doing);
  _inTransaction = true;
}

void PostgresDb::beginWrite(const std::string& doing) {
  if (_inTransaction) throw StoreError(doing + ": a transaction is open already");
  // A connection lost since the last transaction is made again now, before it begins.
  ensureConnected();
  // Nothing comes from the database to a connection between transactions but its goodbye (it
  // was ended, or is shutting down): then BEGIN goes at once, so that it is this transaction
  // that fails, and the next one that connects again.
  pollfd socket{PQsocket(_conn), POLLIN, 0};
  if (socket.fd >= 0 && ::poll(&socket, 1, 0) > 0) {
    begin("BEGIN ISOLATION LEVEL READ COMMITTED", doing);
    return;
  }
  _pending.clear();
  _savepointFailed = false;
  _pending.push_back({"BEGIN ISOLATION LEVEL READ COMMITTED", true});
  _beginPending = true;
  _inTransaction = true;
}

void PostgresDb::beginSnapshot(const std::string& doing) {
  begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", doing);
}

bool PostgresDb::transactionOpen() const {
  if (!_inTransaction) return false;
  if (_beginPending) return PQstatus(_conn) == CONNECTION_OK;
  const PGTransactionStatusType status = PQtransactionStatus(_conn);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

bool PostgresDb::transactionFailed() const {
  return _inTransaction &&
         (_savepointFailed || (!_beginPending && PQtransactionStatus(_conn) != PQTRANS_INTRANS));
}

void PostgresDb::commit(const std::string& doing) {
  if (!_inTransaction) throw StoreError(doing + ": no transaction is open");
  if (_beginPending) {
    // Nothing of it reached the database: nothing to commit.
    _pending.clear();
    _beginPending = false;
    _inTransaction = false;
    return;
  }
  if (transactionFailed()) {
    rollbackQuietly();
    throw StoreError(doing + ": the database ended the transaction after a failure; none of " +
                     "it was kept");
  }
  PGresult* res = nullptr;
  if (_pending.empty()) {
    res = PQexec(_conn, "COMMIT");
  } else {
    // With the savepoints still waiting: one round trip.
    std::string lost;
    _committing = true;
    try {
      res = pipeline({{"COMMIT", nullptr, nullptr}}, doing).front();
    } catch (const StoreError& error) {
      lost = error.what();
    }
    _committing = false;
    if (!lost.empty()) {
      rollbackQuietly();
      throw StoreError(lost);
    }
  }
  // A transaction that failed half-way answers COMMIT with "ROLLBACK": that is no commit.
  if (res && PQresultStatus(res) == PGRES_COMMAND_OK &&
      std::strcmp(PQcmdStatus(res), "COMMIT") == 0) {
    PQclear(res);
    _inTransaction = false;
    return;
  }
  std::string why;
  if (res && PQresultStatus(res) == PGRES_COMMAND_OK) {
    PQclear(res);
    why = doing + ": the database rolled the transaction back";
  } else {
    _committing = true;
    try {
      fail(res, doing);
    } catch (const StoreError& error) {
      why = error.what();
    }
    _committing = false;
  }
  rollbackQuietly();
  throw StoreError(why);
}

void PostgresDb::rollbackQuietly() noexcept {
  const bool begun = !_beginPending;
  _pending.clear();
  _beginPending = false;
  _savepointFailed = false;
  if (!_inTransaction) return;
  _inTransaction = false;
  if (begun) execQuietly("ROLLBACK");
}

}  // namespace store
