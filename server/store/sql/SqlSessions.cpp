// The SQL store's sessions and the booking of their running totals.
#include "server/store/LedgerHash.h"
#include "server/store/SessionIds.h"
#include "server/store/StoreChecks.h"
#include "server/store/sql/SqlAccountStore.h"

namespace store {
namespace {

Session sessionFrom(SqlQuery& row) {
  return {row.text(0), row.text(1), row.text(2), row.integer(3), row.integer(4)};
}

}  // namespace

std::string SqlAccountStore::openSession(const std::string& station, const std::string& userName,
                                         UnixTime at) {
  CallScope call(*this);
  if (!findStation(station)) throw StoreError("no station " + shown(station));
  if (!findAccount(userName)) throw StoreError("no account " + shown(userName));
  const std::string id = newSessionId();
  SqlQuery(*_db, "INSERT INTO sessions (id, station, account, opened) VALUES (?, ?, ?, ?)")
      .bind(1, id)
      .bind(2, station)
      .bind(3, userName)
      .bind(4, at)
      .run();
  call.release();
  return id;
}

std::optional<Session> SqlAccountStore::findSession(const std::string& id) {
  if (!storableName(id)) return std::nullopt;
  SqlQuery query(*_db, "SELECT id, station, account, opened, closed FROM sessions WHERE id = ?");
  if (!query.bind(1, id).step()) return std::nullopt;
  return sessionFrom(query);
}

std::vector<Session> SqlAccountStore::openSessions(const std::string& branch) {
  const bool all = branch == kAllBranches;
  SqlQuery query(*_db,
                 all ? "SELECT id, station, account, opened, closed FROM sessions "
                       "WHERE closed = 0 ORDER BY opened, id"
                     : "SELECT e.id, e.station, e.account, e.opened, e.closed FROM sessions e "
                       "JOIN stations s ON s.name = e.station "
                       "WHERE e.closed = 0 AND s.branch = ? ORDER BY e.opened, e.id");
  if (!all) query.bind(1, branch);
  std::vector<Session> sessions;
  while (query.step()) sessions.push_back(sessionFrom(query));
  return sessions;
}

bool SqlAccountStore::closeSession(const std::string& id, UnixTime at) {
  if (!storableName(id)) return false;
  CallScope call(*this);
  const auto session = findSession(id);
  if (session && session->closed == 0) {
    // A session closed at the very start of the epoch still reads as closed.
    SqlQuery(*_db, "UPDATE sessions SET closed = ? WHERE id = ?")
        .bind(1, at > 0 ? at : 1)
        .bind(2, id)
        .run();
  }
  call.release();
  return session.has_value();
}

Thousandths SqlAccountStore::booked(const std::string& sessionId, int service) {
  SqlQuery query(*_db, "SELECT booked FROM usage WHERE session = ? AND service = ?");
  return query.bind(1, sessionId).bind(2, service).step() ? query.integer(0) : 0;
}

BookResult SqlAccountStore::book(const std::string& sessionId, int service,
                                 Thousandths consumedTotal, const std::string& who) {
  checkName("who", who);
  if (consumedTotal < 0 || consumedTotal > kMaxAmount) {
    throw StoreError("the consumed total is out of range");
  }
  // Everything is checked before the one batch that writes: atomic by itself.
  WriteScope call(*this);
  // Before the booked total and the credits are read: another server may be booking the same
  // session, or changing the same credits.
  lockLedger();
  // The session's account, each service of its plan with the account's credit on it, what the
  // session booked so far on the service, and the chain's last entry, in one read.
  SqlQuery rows(*_db,
                "SELECT s.account, p.service, p.step, COALESCE(c.credit, 0), c.credit IS NOT NULL, "
                "COALESCE(u.booked, 0), (SELECT id FROM ledger ORDER BY id DESC LIMIT 1), "
                "(SELECT hash FROM ledger ORDER BY id DESC LIMIT 1) FROM sessions s "
                "JOIN accounts a ON a.user_name = s.account "
                "LEFT JOIN plan_services p ON p.plan = a.plan "
                "LEFT JOIN credits c ON c.account = a.user_name AND c.service = p.service "
                "LEFT JOIN usage u ON u.session = s.id AND u.service = ? "
                "WHERE s.id = ? ORDER BY p.service");
  rows.bind(1, service).bind(2, sessionId);
  if (!storableName(sessionId) || !rows.step()) {
    throw UnknownError("no session " + shown(sessionId));
  }
  const std::string userName = rows.text(0);
  const Thousandths before = rows.integer(5);
  if (!rows.isNull(6)) {
    rememberTail(rows.integer(6), rows.text(7));
  } else {
    rememberTail(0, kLedgerGenesisHash);
  }
  BookResult result;
  // The credit booked on, by its place in result.credits; -1 while the plan has no such service.
  int onService = -1;
  do {
    if (rows.isNull(1)) continue;
    if (rows.integer(1) == service && rows.integer(4) != 0) {
      onService = static_cast<int>(result.credits.size());
    }
    result.credits.push_back({static_cast<int>(rows.integer(1)), rows.integer(2), rows.integer(3)});
  } while (rows.step());
  if (onService < 0) {
    throw UnknownError("service " + std::to_string(service) + " is not in the plan of account " +
                       userName);
  }
  Subscription& credit = result.credits[static_cast<std::size_t>(onService)];
  if (consumedTotal > before) {
    result.booked = consumedTotal - before;
    // The running total makes the request id: each total is booked at most once.
    const LedgerEntry entry =
        nextEntry(userName, service, LedgerKind::Booking, credit.credit, -result.booked, who,
                  kBookingRequestPrefix + sessionId + ":" + std::to_string(service) + ":" +
                      std::to_string(consumedTotal));
    std::vector<SqlStatementText> batch;
    batch.push_back(
        SqlQuery(*_db,
                 "INSERT INTO usage (session, service, booked) VALUES (?, ?, ?) "
                 "ON CONFLICT (session, service) DO UPDATE SET booked = excluded.booked")
            .bind(1, sessionId)
            .bind(2, service)
            .bind(3, consumedTotal)
            .take());
    addEntryStatements(entry, &batch);
    runEntryBatch(entry, batch);
    credit.credit = entry.balanceAfter;
  }
  for (const Subscription& subscription : result.credits) result.account += subscription.credit;
  call.release();
  return result;
}

}  // namespace store
