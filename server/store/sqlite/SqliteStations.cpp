// The SQLite store's stations, operators and the events stations report.
#include <algorithm>

#include "server/store/StoreChecks.h"
#include "server/store/sqlite/SqliteAccountStore.h"

namespace store {

// Validates the fields, refuses a name already taken, then inserts. With version 2 of the schema,
// a branch missing from branches makes the insert abort in its trigger.
void SqliteAccountStore::addStation(const Station& station) {
  checkName("the station name", station.name);
  checkName("the token hash", station.tokenHash);
  checkOptionalName("the branch", station.branch);
  CallScope call(*this);
  // The explicit check gives a named error instead of the primary key conflict the insert would
  // hit.
  if (findStation(station.name))
    throw StoreError("station " + shown(station.name) + " exists already");
  Query(_db, "INSERT INTO stations (name, token_hash, last_seen, branch) VALUES (?, ?, ?, ?)")
      .bind(1, station.name)
      .bind(2, station.tokenHash)
      .bind(3, station.lastSeen)
      .bind(4, station.branch)
      .run();
  call.release();
}

// Names that storableName refuses answer nothing without querying.
std::optional<Station> SqliteAccountStore::findStation(const std::string& name) {
  if (!storableName(name)) return std::nullopt;
  Query query(_db, "SELECT name, token_hash, last_seen, branch FROM stations WHERE name = ?");
  if (!query.bind(1, name).step()) return std::nullopt;
  return Station{query.text(0), query.text(1), query.integer(2), query.text(3)};
}

std::vector<Station> SqliteAccountStore::stations() {
  Query query(_db, "SELECT name, token_hash, last_seen, branch FROM stations ORDER BY name");
  std::vector<Station> stations;
  while (query.step()) {
    stations.push_back({query.text(0), query.text(1), query.integer(2), query.text(3)});
  }
  return stations;
}

// changes() counts the rows the UPDATE matched, so 0 means no station of that name exists, even
// when last_seen already held this value.
void SqliteAccountStore::touchStation(const std::string& name, UnixTime at) {
  CallScope call(*this);
  Query(_db, "UPDATE stations SET last_seen = ? WHERE name = ?").bind(1, at).bind(2, name).run();
  if (_db.changes() == 0) throw StoreError("no station " + shown(name));
  call.release();
}

// The password hash is checked as text, not as a name, and must not be empty. A login already
// taken is refused before the insert.
void SqliteAccountStore::addOperator(const Operator& op) {
  checkName("the login", op.login);
  checkText("the password hash", op.passwordHash);
  if (op.passwordHash.empty()) throw StoreError("the password hash is empty");
  checkOptionalName("the branch", op.branch);
  CallScope call(*this);
  if (findOperator(op.login)) throw StoreError("operator " + shown(op.login) + " exists already");
  Query(_db, "INSERT INTO operators (login, password_hash, role, branch) VALUES (?, ?, ?, ?)")
      .bind(1, op.login)
      .bind(2, op.passwordHash)
      .bind(3, std::string(toText(op.role)))
      .bind(4, op.branch)
      .run();
  call.release();
}

namespace {

Operator operatorFrom(Query& row) {
  Operator op{row.text(0), row.text(1), Role::Cashier, row.text(3)};
  // An unknown role reads as the lesser one.
  fromText(row.text(2), &op.role);
  return op;
}

// Columns are read by index in the order of the SELECT in eventsAfter.
Event eventFrom(Query& row) {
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

std::optional<Operator> SqliteAccountStore::findOperator(const std::string& login) {
  if (!storableName(login)) return std::nullopt;
  Query query(_db, "SELECT login, password_hash, role, branch FROM operators WHERE login = ?");
  if (!query.bind(1, login).step()) return std::nullopt;
  return operatorFrom(query);
}

std::vector<Operator> SqliteAccountStore::operators() {
  Query query(_db, "SELECT login, password_hash, role, branch FROM operators ORDER BY login");
  std::vector<Operator> operators;
  while (query.step()) operators.push_back(operatorFrom(query));
  return operators;
}

// The station must exist. The new event's id, assigned by SQLite, is returned so callers can page
// with eventsAfter.
std::int64_t SqliteAccountStore::addEvent(const Event& event) {
  checkName("the station name", event.station);
  checkOptionalName("the event's user", event.user);
  checkOptionalName("the event's exe", event.exe);
  checkText("the event's text", event.text);
  CallScope call(*this);
  if (!findStation(event.station)) throw StoreError("no station " + shown(event.station));
  Query(_db, "INSERT INTO events (station, kind, user, exe, text, at) VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, event.station)
      .bind(2, std::string(toText(event.kind)))
      .bind(3, event.user)
      .bind(4, event.exe)
      .bind(5, event.text)
      .bind(6, event.at)
      .run();
  // Read right after the insert, before any other insert on this connection could replace it.
  const std::int64_t id = _db.lastInsertId();
  call.release();
  return id;
}

// afterId is exclusive: passing the last id seen returns the next page in id order. The limit is
// capped at 1000000, so the cast to int64 cannot overflow; a limit of 0 gives an empty vector.
std::vector<Event> SqliteAccountStore::eventsAfter(std::int64_t afterId, std::size_t limit) {
  Query query(_db,
              "SELECT id, station, kind, user, exe, text, at FROM events WHERE id > ? "
              "ORDER BY id LIMIT ?");
  query.bind(1, afterId).bind(2, static_cast<std::int64_t>(std::min<std::size_t>(limit, 1000000)));
  std::vector<Event> events;
  while (query.step()) events.push_back(eventFrom(query));
  return events;
}

}  // namespace store
