// The SQLite store's accounts, their credits, and the top-ups and corrections of those credits.
#include "server/store/StoreChecks.h"
#include "server/store/sqlite/SqliteAccountStore.h"

namespace store {
namespace {

// kNoPlan passes without a lookup; any other id must be a row of plans.
void requirePlan(SqliteDb& db, int plan) {
  if (plan == kNoPlan) return;
  Query query(db, "SELECT 1 FROM plans WHERE id = ?");
  if (!query.bind(1, plan).step()) throw StoreError("no plan " + std::to_string(plan));
}

// Active is only a starting value: text that fromText does not take throws instead of reading as
// active.
AccountState stateFrom(const std::string& text) {
  AccountState state = AccountState::Active;
  if (!fromText(text, &state)) throw StoreError("an account has an unknown state: " + text);
  return state;
}

}  // namespace

// Gives the account a zero credit for each service of its plan that has no credit row; INSERT OR
// IGNORE leaves credits that exist untouched, so it can run after every plan change. An account
// with a NULL plan joins no plan_services row and gains nothing.
void SqliteAccountStore::addMissingCredits(const std::string& userName) {
  Query(_db,
        "INSERT OR IGNORE INTO credits (account, service, credit) "
        "SELECT a.user_name, p.service, 0 FROM accounts a "
        "JOIN plan_services p ON p.plan = a.plan WHERE a.user_name = ?")
      .bind(1, userName)
      .run();
}

// Lists the services of the account's plan in service order with their step and credit; a service
// with no credit row reads as 0 through COALESCE.
std::vector<Subscription> SqliteAccountStore::subscriptionsOf(const std::string& userName) {
  Query query(_db,
              "SELECT p.service, p.step, COALESCE(c.credit, 0) FROM accounts a "
              "JOIN plan_services p ON p.plan = a.plan "
              "LEFT JOIN credits c ON c.account = a.user_name AND c.service = p.service "
              "WHERE a.user_name = ? ORDER BY p.service");
  query.bind(1, userName);
  std::vector<Subscription> subscriptions;
  while (query.step()) {
    subscriptions.push_back(
        {static_cast<int>(query.integer(0)), query.integer(1), query.integer(2)});
  }
  return subscriptions;
}

void SqliteAccountStore::addAccount(const std::string& userName, int plan, AccountState state) {
  checkName("the user name", userName);
  CallScope call(*this);
  requirePlan(_db, plan);
  if (findAccount(userName)) throw StoreError("account " + shown(userName) + " exists already");
  Query insert(_db, "INSERT INTO accounts (user_name, state, plan) VALUES (?, ?, ?)");
  insert.bind(1, userName).bind(2, std::string(toText(state)));
  if (plan == kNoPlan) {
    insert.bindNull(3);
  } else {
    insert.bind(3, plan);
  }
  insert.run();
  // This runs after the insert because the credit rows are built from the stored account row and
  // its plan.
  addMissingCredits(userName);
  call.release();
}

// Each change is applied only when its set flag is on, and all of them share one scope after a
// single existence check.
void SqliteAccountStore::setAccount(const std::string& userName, const AccountChanges& changes) {
  CallScope call(*this);
  if (!findAccount(userName)) throw StoreError("no account " + shown(userName));
  if (changes.setState) {
    Query(_db, "UPDATE accounts SET state = ? WHERE user_name = ?")
        .bind(1, std::string(toText(changes.state)))
        .bind(2, userName)
        .run();
  }
  if (changes.setServicesUnavailable) {
    Query(_db, "UPDATE accounts SET services_unavailable = ? WHERE user_name = ?")
        .bind(1, changes.servicesUnavailable ? 1 : 0)
        .bind(2, userName)
        .run();
  }
  // The new plan is checked before any write to it; credit rows of the old plan's services stay,
  // and services new to the plan get zero rows.
  if (changes.setPlan) {
    requirePlan(_db, changes.plan);
    Query update(_db, "UPDATE accounts SET plan = ? WHERE user_name = ?");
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

std::optional<Account> SqliteAccountStore::findAccount(const std::string& userName) {
  if (!storableName(userName)) return std::nullopt;
  Account account;
  {
    Query query(_db, "SELECT state, services_unavailable, plan FROM accounts WHERE user_name = ?");
    if (!query.bind(1, userName).step()) return std::nullopt;
    account.userName = userName;
    account.state = stateFrom(query.text(0));
    account.servicesUnavailable = query.integer(1) != 0;
    account.plan = query.isNull(2) ? kNoPlan : static_cast<int>(query.integer(2));
  }
  // The total gains each subscription's credit: credits of 1500 and 250 add 1750.
  account.subscriptions = subscriptionsOf(userName);
  for (const Subscription& subscription : account.subscriptions) {
    account.total += subscription.credit;
  }
  return account;
}

// The names are collected and their query is ended before findAccount runs further statements for
// each name.
std::vector<Account> SqliteAccountStore::accounts() {
  std::vector<std::string> names;
  {
    Query query(_db, "SELECT user_name FROM accounts ORDER BY user_name");
    while (query.step()) names.push_back(query.text(0));
  }
  std::vector<Account> accounts;
  for (const std::string& name : names) accounts.push_back(*findAccount(name));
  return accounts;
}

// One join answers only when the account exists, the service is in its plan and a credit row
// exists; if not, findAccount decides between the two errors.
Thousandths SqliteAccountStore::creditOn(const std::string& userName, int service) {
  Query query(_db,
              "SELECT c.credit FROM accounts a "
              "JOIN plan_services p ON p.plan = a.plan AND p.service = ? "
              "JOIN credits c ON c.account = a.user_name AND c.service = p.service "
              "WHERE a.user_name = ?");
  if (query.bind(1, service).bind(2, userName).step()) return query.integer(0);
  if (!findAccount(userName)) throw StoreError("no account " + shown(userName));
  throw StoreError("service " + std::to_string(service) + " is not in the plan of account " +
                   userName);
}

TopUpResult SqliteAccountStore::topUp(const std::string& userName, int service, Thousandths amount,
                                      const std::string& requestId, const std::string& who) {
  return adjust(userName, service, amount, requestId, who, LedgerKind::TopUp);
}

TopUpResult SqliteAccountStore::correct(const std::string& userName, int service,
                                        Thousandths amount, const std::string& requestId,
                                        const std::string& who) {
  return adjust(userName, service, amount, requestId, who, LedgerKind::Correction);
}

// Shared by topUp and correct, which differ only in kind; checkAmount is told whether the kind is
// a correction.
TopUpResult SqliteAccountStore::adjust(const std::string& userName, int service, Thousandths amount,
                                       const std::string& requestId, const std::string& who,
                                       LedgerKind kind) {
  checkName("the request id", requestId);
  checkOperatorRequestId(requestId);
  checkName("who", who);
  checkAmount(amount, kind == LedgerKind::Correction);
  CallScope call(*this);
  {
    Query seen(_db,
               "SELECT id, account, service, kind, amount, balance_after FROM ledger "
               "WHERE request_id = ?");
    // The request id is looked up before the user name is checked, so a retry is answered from the
    // ledger alone.
    if (seen.bind(1, requestId).step()) {
      // The same request again (an operator's retry after a lost answer): its first result.
      if (seen.text(1) != userName || seen.integer(2) != service || seen.text(3) != toText(kind) ||
          seen.integer(4) != amount) {
        throw StoreError("request id " + shown(requestId) + " was already used for another " +
                         "account, service or amount");
      }
      // The id and balance are those stored with the first entry; true marks the answer as a
      // repeat.
      TopUpResult first{seen.integer(0), seen.integer(5), true};
      call.release();
      return first;
    }
  }
  // The user name is checked only on the first use of a request id.
  checkName("the user name", userName);
  const LedgerEntry entry = changeCredit(userName, service, kind, amount, who, requestId);
  call.release();
  // false marks a new entry, as opposed to the repeated answer above.
  return {entry.id, entry.balanceAfter, false};
}

}  // namespace store
