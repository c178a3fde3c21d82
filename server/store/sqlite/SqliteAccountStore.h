// The SQLite implementation of AccountStore. Its methods are spread over the Sqlite*.cpp files of
// this folder by the part of the model they write.
#pragma once

#include <string>
#include <vector>

#include "server/store/AccountStore.h"
#include "server/store/sqlite/SqliteDb.h"

namespace store {

class SqliteAccountStore : public AccountStore {
public:
  SqliteAccountStore(const std::string& path, const StoreOptions& options);
  ~SqliteAccountStore() override;

  // SQLite's own connection, for tests and tools that need SQLite itself (a size limit, a look
  // at the raw tables). Writing through it bypasses every rule of the store.
  sqlite3* connection() { return _db.handle(); }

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

  void addStation(const Station& station) override;
  std::optional<Station> findStation(const std::string& name) override;
  std::vector<Station> stations() override;
  void touchStation(const std::string& name, UnixTime at) override;
  void addOperator(const Operator& op) override;
  std::optional<Operator> findOperator(const std::string& login) override;
  std::vector<Operator> operators() override;

  std::string openSession(const std::string& station, const std::string& userName,
                          UnixTime at) override;
  std::optional<Session> findSession(const std::string& id) override;
  std::vector<Session> openSessions() override;
  bool closeSession(const std::string& id, UnixTime at) override;
  BookResult book(const std::string& sessionId, int service, Thousandths consumedTotal,
                  const std::string& who) override;
  Thousandths booked(const std::string& sessionId, int service) override;

  std::int64_t addEvent(const Event& event) override;
  std::vector<Event> eventsAfter(std::int64_t afterId, std::size_t limit) override;

  std::vector<LedgerEntry> ledger(const std::string& userName) override;
  std::int64_t ledgerSize() override;
  VerifyResult verify() override;

  void backup(const std::string& file) override;

private:
  // The account's subscriptions (its plan's services with its credits), by service.
  std::vector<Subscription> subscriptionsOf(const std::string& userName);
  // Gives the account a credit of 0 on each service of its plan it has none on.
  void addMissingCredits(const std::string& userName);
  // The account's credit on a service of its plan. StoreError for an unknown account or a
  // service outside its plan.
  Thousandths creditOn(const std::string& userName, int service);
  // Sets the credit and appends its ledger entry (inside the caller's call scope).
  LedgerEntry changeCredit(const std::string& userName, int service, LedgerKind kind,
                           Thousandths amount, const std::string& who,
                           const std::string& requestId);
  TopUpResult adjust(const std::string& userName, int service, Thousandths amount,
                     const std::string& requestId, const std::string& who, LedgerKind kind);
  void requireTransaction();

  SqliteDb _db;
  bool _inPass = false;
  // The database rolled the pass's transaction back by itself (a full disk, an I/O error): no
  // call of the pass may succeed any more, and commitPass fails.
  bool _passLost = false;
  int _depth = 0;
  // The outermost open call began its own transaction (no pass was open).
  bool _ownTransaction = false;
};

}  // namespace store
