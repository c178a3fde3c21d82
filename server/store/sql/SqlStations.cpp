// The SQL store's branches, stations, operators and the events stations report.
#include <algorithm>

#include "server/store/StoreChecks.h"
#include "server/store/sql/SqlAccountStore.h"

namespace store {
namespace {

// The branch a station or operator is stored in: "" stands for the default one.
std::string branchOrDefault(const std::string& branch) {
  // For example, an empty branch is stored under kDefaultBranch while "north" stays "north";
  // addStation and addOperator pass the branch through checkOptionalName first, so only the empty
  // value is ever replaced.
  return branch.empty() ? std::string(kDefaultBranch) : branch;
}

// Throws StoreError unless branches has a row with exactly this name, so addStation, addOperator
// and moveToBranch only write a branch that existed when they checked.
void requireBranch(SqlConnection& db, const std::string& branch) {
  SqlQuery query(db, "SELECT 1 FROM branches WHERE name = ?");
  if (!query.bind(1, branch).step()) throw StoreError("no branch " + shown(branch));
}

}  // namespace

// The name is checked before the scope opens, so a bad name throws without touching the database;
// a second add of the same name throws rather than inserting.
void SqlAccountStore::addBranch(const std::string& name) {
  checkName("the branch", name);
  CallScope call(*this);
  {
    // The block ends the lookup statement before the insert runs and before call.release().
    SqlQuery exists(*_db, "SELECT 1 FROM branches WHERE name = ?");
    if (exists.bind(1, name).step()) throw StoreError("branch " + shown(name) + " exists already");
  }
  SqlQuery(*_db, "INSERT INTO branches (name) VALUES (?)").bind(1, name).run();
  call.release();
}

// Names come back sorted; an empty table gives an empty vector.
std::vector<std::string> SqlAccountStore::branches() {
  SqlQuery query(*_db, "SELECT name FROM branches ORDER BY name");
  std::vector<std::string> names;
  while (query.step()) names.push_back(query.text(0));
  return names;
}

// Every check runs before the scope opens, so bad input throws without a query; an empty branch
// becomes the default one, which must itself be a row of branches.
void SqlAccountStore::addStation(const Station& station) {
  checkName("the station name", station.name);
  checkName("the token hash", station.tokenHash);
  checkOptionalName("the branch", station.branch);
  const std::string branch = branchOrDefault(station.branch);
  CallScope call(*this);
  requireBranch(*_db, branch);
  // A name already taken throws instead of overwriting that station's token hash or branch.
  if (findStation(station.name))
    throw StoreError("station " + shown(station.name) + " exists already");
  SqlQuery(*_db, "INSERT INTO stations (name, token_hash, last_seen, branch) VALUES (?, ?, ?, ?)")
      .bind(1, station.name)
      .bind(2, station.tokenHash)
      .bind(3, station.lastSeen)
      .bind(4, branch)
      .run();
  call.release();
}

// A name that storableName rejects gives nullopt without running a query.
std::optional<Station> SqlAccountStore::findStation(const std::string& name) {
  if (!storableName(name)) return std::nullopt;
  SqlQuery query(*_db, "SELECT name, token_hash, last_seen, branch FROM stations WHERE name = ?");
  if (!query.bind(1, name).step()) return std::nullopt;
  return Station{query.text(0), query.text(1), query.integer(2), query.text(3)};
}

// kAllBranches selects every station; any other value, including "", matches only stations whose
// stored branch is exactly that text, with no default put in for an empty value as addStation
// does.
std::vector<Station> SqlAccountStore::stations(const std::string& branch) {
  const bool all = branch == kAllBranches;
  SqlQuery query(*_db,
                 all ? "SELECT name, token_hash, last_seen, branch FROM stations ORDER BY name"
                     : "SELECT name, token_hash, last_seen, branch FROM stations WHERE branch = ? "
                       "ORDER BY name");
  // Only the filtered form has a parameter to bind.
  if (!all) query.bind(1, branch);
  std::vector<Station> stations;
  while (query.step()) {
    stations.push_back({query.text(0), query.text(1), query.integer(2), query.text(3)});
  }
  return stations;
}

// Runs sql, which sets the branch to the first parameter for the station or operator named by
// the second.
void SqlAccountStore::moveToBranch(const char* sql, const char* what, const std::string& key,
                                   const std::string& branch) {
  // The target branch is checked inside the same scope as the update; the key gets no separate
  // lookup, because an unknown key is found by the change count.
  CallScope call(*this);
  requireBranch(*_db, branch);
  SqlQuery moved(*_db, sql);
  moved.bind(1, branch).bind(2, key).run();
  // changes() counts the rows the UPDATE touched, so 0 means no row has the key and the error
  // reads, for example, "no operator" followed by the shown login.
  if (moved.changes() == 0) throw StoreError(std::string("no ") + what + " " + shown(key));
  call.release();
}

void SqlAccountStore::setStationBranch(const std::string& name, const std::string& branch) {
  moveToBranch("UPDATE stations SET branch = ? WHERE name = ?", "station", name, branch);
}

// No lookup comes before the update: a change count of zero is the only test that the station
// exists.
void SqlAccountStore::touchStation(const std::string& name, UnixTime at) {
  // One statement: atomic by itself.
  WriteScope call(*this);
  SqlQuery touched(*_db, "UPDATE stations SET last_seen = ? WHERE name = ?");
  touched.bind(1, at).bind(2, name).run();
  if (touched.changes() == 0) throw StoreError("no station " + shown(name));
  call.release();
}

// The password hash must be non-empty text; the role is stored in its toText form, which
// operatorFrom turns back with fromText.
void SqlAccountStore::addOperator(const Operator& op) {
  checkName("the login", op.login);
  checkText("the password hash", op.passwordHash);
  if (op.passwordHash.empty()) throw StoreError("the password hash is empty");
  checkOptionalName("the branch", op.branch);
  const std::string branch = branchOrDefault(op.branch);
  CallScope call(*this);
  requireBranch(*_db, branch);
  // A login already taken throws rather than replacing that operator's password hash, role or
  // branch.
  if (findOperator(op.login)) throw StoreError("operator " + shown(op.login) + " exists already");
  SqlQuery(*_db, "INSERT INTO operators (login, password_hash, role, branch) VALUES (?, ?, ?, ?)")
      .bind(1, op.login)
      .bind(2, op.passwordHash)
      .bind(3, std::string(toText(op.role)))
      .bind(4, branch)
      .run();
  call.release();
}

namespace {

// Reads columns in the order findOperator and operators both select them: login, password_hash,
// role, branch.
Operator operatorFrom(SqlQuery& row) {
  Operator op{row.text(0), row.text(1), Role::Cashier, row.text(3)};
  // An unknown role reads as the lesser one.
  fromText(row.text(2), &op.role);
  return op;
}

// Reads the seven columns in the order eventsAfter selects them; the result of fromText on the
// kind is not looked at, so text it does not take leaves event.kind as Event was built.
Event eventFrom(SqlQuery& row) {
  Event event;
  event.id = row.integer(0);
  event.station = row.text(1);
  fromText(row.text(2), &event.kind);
  event.user = row.text(3);
  event.exe = row.text(4);
  event.text = row.text(5);
  event.at = row.integer(6);
  return event;
}

}  // namespace

// A login that storableName rejects gives nullopt without a query.
std::optional<Operator> SqlAccountStore::findOperator(const std::string& login) {
  if (!storableName(login)) return std::nullopt;
  SqlQuery query(*_db, "SELECT login, password_hash, role, branch FROM operators WHERE login = ?");
  if (!query.bind(1, login).step()) return std::nullopt;
  return operatorFrom(query);
}

std::vector<Operator> SqlAccountStore::operators() {
  SqlQuery query(*_db, "SELECT login, password_hash, role, branch FROM operators ORDER BY login");
  std::vector<Operator> operators;
  while (query.step()) operators.push_back(operatorFrom(query));
  return operators;
}

void SqlAccountStore::setOperatorBranch(const std::string& login, const std::string& branch) {
  moveToBranch("UPDATE operators SET branch = ? WHERE login = ?", "operator", login, branch);
}

// Each text field is checked before the scope opens, the station must exist, and the new row's id
// comes back through RETURNING id; eventsAfter pages by that id.
std::int64_t SqlAccountStore::addEvent(const Event& event) {
  checkName("the station name", event.station);
  checkOptionalName("the event's user", event.user);
  checkOptionalName("the event's exe", event.exe);
  checkText("the event's text", event.text);
  CallScope call(*this);
  if (!findStation(event.station)) throw StoreError("no station " + shown(event.station));
  std::int64_t id = 0;
  {
    // Ended before the call is: a statement still running keeps its transaction from ending.
    SqlQuery insert(*_db,
                    "INSERT INTO events (station, kind, \"user\", exe, text, at) "
                    "VALUES (?, ?, ?, ?, ?, ?) RETURNING id");
    insert.bind(1, event.station)
        .bind(2, std::string(toText(event.kind)))
        .bind(3, event.user)
        .bind(4, event.exe)
        .bind(5, event.text)
        .bind(6, event.at);
    // RETURNING makes the insert give one row; if it gives none there is no id to return, so it
    // throws instead of returning 0.
    if (!insert.step()) throw StoreError("the database gave the event no id");
    id = insert.integer(0);
  }
  call.release();
  return id;
}

// Returns at most limit events with an id above afterId, in id order, so a caller can pass the
// last id it got to fetch the next page.
std::vector<Event> SqlAccountStore::eventsAfter(std::int64_t afterId, std::size_t limit,
                                                const std::string& branch) {
  const bool all = branch == kAllBranches;
  SqlQuery query(
      *_db, all ? "SELECT id, station, kind, \"user\", exe, text, at FROM events WHERE id > ? "
                  "ORDER BY id LIMIT ?"
                : "SELECT e.id, e.station, e.kind, e.\"user\", e.exe, e.text, e.at FROM events e "
                  "JOIN stations s ON s.name = e.station "
                  "WHERE e.id > ? AND s.branch = ? ORDER BY e.id LIMIT ?");
  // The cap is applied before the cast so that a huge size_t never reaches the int64 conversion:
  // limit 5000000 binds 1000000, and limit 20 binds 20.
  const auto most = static_cast<std::int64_t>(std::min<std::size_t>(limit, 1000000));
  // The two forms number their parameters differently: the limit is the second parameter in one
  // and the third in the other.
  if (all) {
    query.bind(1, afterId).bind(2, most);
  } else {
    query.bind(1, afterId).bind(2, branch).bind(3, most);
  }
  std::vector<Event> events;
  while (query.step()) events.push_back(eventFrom(query));
  return events;
}

}  // namespace store
