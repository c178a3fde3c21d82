// AccountStore written once for every SQL backend, over SqlConnection. Its methods are spread over
// the Sql*.cpp files of this folder by the part of the model they write; a backend derives from it
// and gives only its connection and what is its own (such as a backup).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/store/AccountStore.h"
#include "server/store/sql/SqlConnection.h"
#include "server/store/sql/SqlMigrations.h"

namespace store {

class SqlAccountStore : public AccountStore {
public:
  ~SqlAccountStore() override;

  int schemaVersion() override;

  void beginPass() override;
  void commitPass() override;
  void rollbackPass() noexcept override;
  bool inPass() const override { return _inPass; }
  int beginCall() override;
  void releaseCall(int depth) override;
  void rollbackCall(int depth) noexcept override;

  Settings settings() override;
  void setSettings(const Settings& settings) override;

  void putApplication(const Application& application) override;
  std::vector<Application> applications() override;
  void putPlan(const Plan& plan) override;
  std::optional<Plan> findPlan(int id) override;
  std::vector<Plan> plans() override;

  void addAccount(const std::string& userName, int plan, AccountState state) override;
  void setAccount(const std::string& userName, const AccountChanges& changes) override;
  std::optional<Account> findAccount(const std::string& userName) override;
  std::vector<Account> accounts() override;

  TopUpResult topUp(const std::string& userName, int service, Thousandths amount,
                    const std::string& requestId, const std::string& who) override;
  TopUpResult correct(const std::string& userName, int service, Thousandths amount,
                      const std::string& requestId, const std::string& who) override;

  void addBranch(const std::string& name) override;
  std::vector<std::string> branches() override;
  void addStation(const Station& station) override;
  std::optional<Station> findStation(const std::string& name) override;
  std::vector<Station> stations(const std::string& branch) override;
  void setStationBranch(const std::string& name, const std::string& branch) override;
  void touchStation(const std::string& name, UnixTime at) override;
  void addOperator(const Operator& op) override;
  std::optional<Operator> findOperator(const std::string& login) override;
  std::vector<Operator> operators() override;
  void setOperatorBranch(const std::string& login, const std::string& branch) override;

  std::string openSession(const std::string& station, const std::string& userName,
                          UnixTime at) override;
  std::optional<Session> findSession(const std::string& id) override;
  std::vector<Session> openSessions(const std::string& branch) override;
  bool closeSession(const std::string& id, UnixTime at) override;
  BookResult book(const std::string& sessionId, int service, Thousandths consumedTotal,
                  const std::string& who) override;
  Thousandths booked(const std::string& sessionId, int service) override;

  std::int64_t addEvent(const Event& event) override;
  std::vector<Event> eventsAfter(std::int64_t afterId, std::size_t limit,
                                 const std::string& branch) override;

  std::vector<LedgerEntry> ledger(const std::string& userName) override;
  std::int64_t ledgerSize() override;
  VerifyResult verify() override;

protected:
  // Takes the connection and brings its schema up to date with migrations.
  SqlAccountStore(std::unique_ptr<SqlConnection> db, const std::vector<Migration>& migrations);
  SqlConnection& db() { return *_db; }

private:
  // A call around writes that are atomic by themselves (one statement, or one batch): a savepoint
  // only when no call is open, since an open call's savepoint already undoes them on failure.
  class WriteScope;

  // Gives the account a credit of 0 on each service of its plan it has none on.
  void addMissingCredits(const std::string& userName);
  // The account's credit on a service of its plan. StoreError for an unknown account or a
  // service outside its plan.
  Thousandths creditOn(const std::string& userName, int service);
  // The ledger entry that sets the account's credit on the service from `before` to
  // before + amount, chained to the last entry (read once per transaction under the ledger's
  // lock). StoreError when the credit would be out of range.
  LedgerEntry nextEntry(const std::string& userName, int service, LedgerKind kind,
                        Thousandths before, Thousandths amount, const std::string& who,
                        const std::string& requestId);
  // The statements that write the entry and its credit, and the chain's tail moved past it once
  // they ran: appendEntry runs them alone, book with its usage row.
  // The chain's last entry as read now, kept unless one is known already.
  void rememberTail(std::int64_t id, const std::string& hash);
  void addEntryStatements(const LedgerEntry& entry, std::vector<SqlStatementText>* batch);
  void runEntryBatch(const LedgerEntry& entry, const std::vector<SqlStatementText>& batch);
  void moveToBranch(const char* sql, const char* what, const std::string& key,
                    const std::string& branch);
  TopUpResult adjust(const std::string& userName, int service, Thousandths amount,
                     const std::string& requestId, const std::string& who, LedgerKind kind);
  // Before a call inside a pass: StoreError when the pass can no longer be committed.
  void requireTransaction();
  // Takes the ledger's lock (SqlConnection::lockLedger) once per transaction, before a credit or
  // the chain's last entry is read.
  void lockLedger();
  // The transaction ended: its locks are gone, and what was read under them with it.
  void transactionEnded();

  std::unique_ptr<SqlConnection> _db;
  bool _inPass = false;
  // The pass's transaction can no longer be committed (the database ended it, or a statement
  // failed outside a call's savepoint): no call of the pass may succeed any more, and commitPass
  // fails.
  bool _passLost = false;
  int _depth = 0;
  // The outermost open call began its own transaction (no pass was open).
  bool _ownTransaction = false;
  // The call depth at which the ledger's lock was taken, -1 while it is not held. A savepoint
  // rolled back gives up the locks taken after it.
  int _ledgerLockDepth = -1;
  // The chain's last entry as read under the ledger's lock in this transaction and moved on by
  // what it appended since; forgotten when a call is rolled back or the transaction ends.
  bool _tailKnown = false;
  std::int64_t _tailId = 0;
  std::string _tailHash;
};

class SqlAccountStore::WriteScope {
public:
  explicit WriteScope(SqlAccountStore& store) {
    if (store._depth == 0) _call.emplace(store);
  }
  void release() {
    if (_call) _call->release();
  }

private:
  std::optional<CallScope> _call;
};

}  // namespace store
