// The SQLite store's sessions and the booking of their running totals.
#include "server/store/SessionIds.h"
#include "server/store/StoreChecks.h"
#include "server/store/sqlite/SqliteAccountStore.h"

namespace store {
namespace {

// The column order id, station, account, opened, closed must match the SELECTs of findSession and
// openSessions.
Session sessionFrom(Query& row) {
  return {row.text(0), row.text(1), row.text(2), row.integer(3), row.integer(4)};
}

}  // namespace

// The station and the account must exist before the row is inserted; closed takes its default 0,
// which marks the session open. call.release() is reached only when every step succeeded.
std::string SqliteAccountStore::openSession(const std::string& station, const std::string& userName,
                                            UnixTime at) {
  CallScope call(*this);
  if (!findStation(station)) throw StoreError("no station " + shown(station));
  if (!findAccount(userName)) throw StoreError("no account " + shown(userName));
  const std::string id = newSessionId();
  Query(_db, "INSERT INTO sessions (id, station, account, opened) VALUES (?, ?, ?, ?)")
      .bind(1, id)
      .bind(2, station)
      .bind(3, userName)
      .bind(4, at)
      .run();
  call.release();
  return id;
}

std::optional<Session> SqliteAccountStore::findSession(const std::string& id) {
  // A name that storableName refuses cannot be stored, so the lookup answers nothing without
  // querying.
  if (!storableName(id)) return std::nullopt;
  Query query(_db, "SELECT id, station, account, opened, closed FROM sessions WHERE id = ?");
  if (!query.bind(1, id).step()) return std::nullopt;
  return sessionFrom(query);
}

// closed = 0 marks an open session; sorting by id after opened gives a fixed order to sessions
// opened in the same second.
std::vector<Session> SqliteAccountStore::openSessions() {
  Query query(_db,
              "SELECT id, station, account, opened, closed FROM sessions WHERE closed = 0 "
              "ORDER BY opened, id");
  std::vector<Session> sessions;
  while (query.step()) sessions.push_back(sessionFrom(query));
  return sessions;
}

// Answers whether the session exists. Closing a session that is already closed writes nothing and
// still answers true; an unknown id answers false.
bool SqliteAccountStore::closeSession(const std::string& id, UnixTime at) {
  if (!storableName(id)) return false;
  CallScope call(*this);
  const auto session = findSession(id);
  if (session && session->closed == 0) {
    // A session closed at the very start of the epoch still reads as closed.
    Query(_db, "UPDATE sessions SET closed = ? WHERE id = ?")
        .bind(1, at > 0 ? at : 1)
        .bind(2, id)
        .run();
  }
  call.release();
  return session.has_value();
}

// No usage row yet means nothing booked, so 0.
Thousandths SqliteAccountStore::booked(const std::string& sessionId, int service) {
  Query query(_db, "SELECT booked FROM usage WHERE session = ? AND service = ?");
  return query.bind(1, sessionId).bind(2, service).step() ? query.integer(0) : 0;
}

// consumedTotal is the session's running total for the service, and only its growth past what is
// already booked is charged. For example, booked 300 and a total of 750 charge 450 and store 750.
// A total at or below what is booked writes nothing, but the credits are still returned.
BookResult SqliteAccountStore::book(const std::string& sessionId, int service,
                                    Thousandths consumedTotal, const std::string& who) {
  checkName("who", who);
  if (consumedTotal < 0 || consumedTotal > kMaxAmount) {
    throw StoreError("the consumed total is out of range");
  }
  CallScope call(*this);
  const auto session = findSession(sessionId);
  if (!session) throw StoreError("no session " + shown(sessionId));
  // Also checks that the service is in the account's plan before anything is written.
  creditOn(session->userName, service);
  BookResult result;
  const Thousandths before = booked(sessionId, service);
  if (consumedTotal > before) {
    result.booked = consumedTotal - before;
    Query(_db,
          "INSERT INTO usage (session, service, booked) VALUES (?, ?, ?) "
          "ON CONFLICT (session, service) DO UPDATE SET booked = excluded.booked")
        .bind(1, sessionId)
        .bind(2, service)
        .bind(3, consumedTotal)
        .run();
    // The running total makes the request id: each total is booked at most once.
    changeCredit(session->userName, service, LedgerKind::Booking, -result.booked, who,
                 kBookingRequestPrefix + sessionId + ":" + std::to_string(service) + ":" +
                     std::to_string(consumedTotal));
  }
  // account is the sum of the credits over all of the account's subscriptions.
  result.credits = subscriptionsOf(session->userName);
  for (const Subscription& subscription : result.credits) result.account += subscription.credit;
  call.release();
  return result;
}

}  // namespace store
