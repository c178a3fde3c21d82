// The SQL store's accounts, their credits, and the top-ups and corrections of those credits.
#include "server/store/StoreChecks.h"
#include "server/store/sql/SqlAccountStore.h"

namespace store {
namespace {

// kNoPlan needs no row; any other plan id must exist in plans, or StoreError names it.
void requirePlan(SqlConnection& db, int plan) {
  if (plan == kNoPlan) return;
  SqlQuery query(db, "SELECT 1 FROM plans WHERE id = ?");
  if (!query.bind(1, plan).step()) throw StoreError("no plan " + std::to_string(plan));
}

// An account with its subscriptions, one row for each service of its plan (one with a NULL
// service when it has none).
const char kAccountRows[] =
    "SELECT a.user_name, a.state, a.services_unavailable, a.plan, p.service, p.step, "
    "COALESCE(c.credit, 0) FROM accounts a "
    "LEFT JOIN plan_services p ON p.plan = a.plan "
    "LEFT JOIN credits c ON c.account = a.user_name AND c.service = p.service ";

// A text fromText cannot parse throws, so the initial Active is never returned for it.
AccountState stateFrom(const std::string& text) {
  AccountState state = AccountState::Active;
  if (!fromText(text, &state)) throw StoreError("an account has an unknown state: " + text);
  return state;
}

// The accounts of kAccountRows's rows, ordered by user name.
std::vector<Account> accountsFrom(SqlQuery& rows) {
  // Starts a new account whenever the user name changes, so callers must order by user name; e.g.
  // alice's rows for service 1 (credit 500) and service 2 (credit 250) become one Account with two
  // subscriptions and a total of 750.
  std::vector<Account> accounts;
  while (rows.step()) {
    const std::string userName = rows.text(0);
    if (accounts.empty() || accounts.back().userName != userName) {
      Account account;
      account.userName = userName;
      account.state = stateFrom(rows.text(1));
      account.servicesUnavailable = rows.integer(2) != 0;
      account.plan = rows.isNull(3) ? kNoPlan : static_cast<int>(rows.integer(3));
      accounts.push_back(std::move(account));
    }
    // An account without a plan, or whose plan has no services, gives one row with a NULL service:
    // it is kept with no subscriptions and a total of 0.
    if (rows.isNull(4)) continue;
    Account& account = accounts.back();
    account.subscriptions.push_back(
        {static_cast<int>(rows.integer(4)), rows.integer(5), rows.integer(6)});
    account.total += rows.integer(6);
  }
  return accounts;
}

}  // namespace

// ON CONFLICT keeps existing credits; with no plan the join matches nothing, and credits of
// services no longer in the plan are not removed.
void SqlAccountStore::addMissingCredits(const std::string& userName) {
  SqlQuery(*_db,
           "INSERT INTO credits (account, service, credit) "
           "SELECT a.user_name, p.service, 0 FROM accounts a "
           "JOIN plan_services p ON p.plan = a.plan WHERE a.user_name = ? "
           "ON CONFLICT (account, service) DO NOTHING")
      .bind(1, userName)
      .run();
}

void SqlAccountStore::addAccount(const std::string& userName, int plan, AccountState state) {
  checkName("the user name", userName);
  // The plan check, the existence check and both writes run in one call, kept only when release()
  // is reached.
  CallScope call(*this);
  requirePlan(*_db, plan);
  if (findAccount(userName)) throw StoreError("account " + shown(userName) + " exists already");
  SqlQuery insert(*_db, "INSERT INTO accounts (user_name, state, plan) VALUES (?, ?, ?)");
  insert.bind(1, userName).bind(2, std::string(toText(state)));
  // kNoPlan is stored as NULL, which accountsFrom reads back as kNoPlan.
  if (plan == kNoPlan) {
    insert.bindNull(3);
  } else {
    insert.bind(3, plan);
  }
  insert.run();
  addMissingCredits(userName);
  call.release();
}

// Each set flag applies in turn within one call; an unknown or unstorable user name throws before
// any write, as findAccount gives nullopt for both.
void SqlAccountStore::setAccount(const std::string& userName, const AccountChanges& changes) {
  CallScope call(*this);
  if (!findAccount(userName)) throw StoreError("no account " + shown(userName));
  if (changes.setState) {
    SqlQuery(*_db, "UPDATE accounts SET state = ? WHERE user_name = ?")
        .bind(1, std::string(toText(changes.state)))
        .bind(2, userName)
        .run();
  }
  if (changes.setServicesUnavailable) {
    SqlQuery(*_db, "UPDATE accounts SET services_unavailable = ? WHERE user_name = ?")
        .bind(1, changes.servicesUnavailable ? 1 : 0)
        .bind(2, userName)
        .run();
  }
  if (changes.setPlan) {
    // Checked before the update, so an unknown plan leaves the account unchanged.
    requirePlan(*_db, changes.plan);
    SqlQuery update(*_db, "UPDATE accounts SET plan = ? WHERE user_name = ?");
    if (changes.plan == kNoPlan) {
      update.bindNull(1);
    } else {
      update.bind(1, changes.plan);
    }
    update.bind(2, userName).run();
    addMissingCredits(userName);
  }
  call.release();
}

std::optional<Account> SqlAccountStore::findAccount(const std::string& userName) {
  if (!storableName(userName)) return std::nullopt;
  SqlQuery query(*_db, std::string(kAccountRows) + "WHERE a.user_name = ? ORDER BY p.service");
  query.bind(1, userName);
  std::vector<Account> found = accountsFrom(query);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::vector<Account> SqlAccountStore::accounts() {
  SqlQuery query(*_db, std::string(kAccountRows) + "ORDER BY a.user_name, p.service");
  return accountsFrom(query);
}

// A row comes back only when the service is in the account's current plan and has a credit;
// otherwise findAccount tells an unknown account apart from a service outside the plan.
Thousandths SqlAccountStore::creditOn(const std::string& userName, int service) {
  SqlQuery query(*_db,
                 "SELECT c.credit FROM accounts a "
                 "JOIN plan_services p ON p.plan = a.plan AND p.service = ? "
                 "JOIN credits c ON c.account = a.user_name AND c.service = p.service "
                 "WHERE a.user_name = ?");
  if (query.bind(1, service).bind(2, userName).step()) return query.integer(0);
  if (!findAccount(userName)) throw StoreError("no account " + shown(userName));
  throw StoreError("service " + std::to_string(service) + " is not in the plan of account " +
                   userName);
}

TopUpResult SqlAccountStore::topUp(const std::string& userName, int service, Thousandths amount,
                                   const std::string& requestId, const std::string& who) {
  return adjust(userName, service, amount, requestId, who, LedgerKind::TopUp);
}

TopUpResult SqlAccountStore::correct(const std::string& userName, int service, Thousandths amount,
                                     const std::string& requestId, const std::string& who) {
  return adjust(userName, service, amount, requestId, who, LedgerKind::Correction);
}

// Shared by topUp and correct, which differ only in the kind passed: it is given to checkAmount
// and stored in the entry.
TopUpResult SqlAccountStore::adjust(const std::string& userName, int service, Thousandths amount,
                                    const std::string& requestId, const std::string& who,
                                    LedgerKind kind) {
  checkName("the request id", requestId);
  checkOperatorRequestId(requestId);
  checkName("who", who);
  checkAmount(amount, kind == LedgerKind::Correction);
  // One batch writes the credit and its entry: atomic by itself.
  WriteScope call(*this);
  // Before the request id is looked up: another server may be booking the same one.
  lockLedger();
  {
    SqlQuery seen(*_db,
                  "SELECT id, account, service, kind, amount, balance_after FROM ledger "
                  "WHERE request_id = ?");
    // A used request id returns its first entry only when account, service, kind and amount all
    // match: a retried top-up of 500 on service 2 gets the stored id and balance, while the same
    // id with 600 throws.
    if (seen.bind(1, requestId).step()) {
      // The same request again (an operator's retry after a lost answer): its first result.
      if (seen.text(1) != userName || seen.integer(2) != service || seen.text(3) != toText(kind) ||
          seen.integer(4) != amount) {
        throw StoreError("request id " + shown(requestId) + " was already used for another " +
                         "account, service or amount");
      }
      // The last field is true only on this path; release() ends the call opened here just as on
      // success.
      TopUpResult first{seen.integer(0), seen.integer(5), true};
      call.release();
      return first;
    }
  }
  // The user name is checked only after the replay lookup.
  checkName("the user name", userName);
  // E.g. a credit of 1500 and an amount of 500 give balanceAfter 2000; creditOn throws first for
  // an unknown account or a service outside the plan.
  const LedgerEntry entry =
      nextEntry(userName, service, kind, creditOn(userName, service), amount, who, requestId);
  // Both statements go in one batch, so neither is kept without the other, and the tail moves only
  // after both ran.
  std::vector<SqlStatementText> batch;
  addEntryStatements(entry, &batch);
  runEntryBatch(entry, batch);
  call.release();
  return {entry.id, entry.balanceAfter, false};
}

}  // namespace store
