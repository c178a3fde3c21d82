// AccountStore: everything the account server keeps (catalogue, plans, accounts and their credit,
// stations, operators, sessions, usage, the chained ledger, events, settings) behind one
// interface, whatever database holds it. openStore picks the backend from a location.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/store/StoreTypes.h"

namespace store {

// How a store is opened.
struct StoreOptions {
  // How long a call waits for a database (SQLite) or a lock in it (PostgreSQL) that another
  // process holds before it fails with a StoreError.
  int busyTimeoutMs = 5000;
};

// The store of one account server. Every call either does all it says or nothing, and throws
// StoreError for any failure. One thread uses a store at a time (the server's dispatcher thread).
//
// Transactions. Outside a pass each call that writes commits on its own before it returns. The
// server groups the calls of one dispatcher pass: beginPass(), then each method call inside a
// CallScope, then commitPass() once before any answer of the pass is sent. A call that fails
// undoes only its own writes (its CallScope rolls back to its savepoint); the others of the pass
// stay. A write only counts as done once commitPass() has returned. A server whose passes are
// announced only at their end (a commit hook) begins the pass at the first call that finds none
// open, and commits or rolls it back in the hook.
class AccountStore {
public:
  virtual ~AccountStore() = default;
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // The schema version the database is at (after the migrations ran on open).
  virtual int schemaVersion() = 0;

  // --- Passes and calls -------------------------------------------------------------------
  // Opens the pass's transaction (SQLite takes the database's write lock at once; PostgreSQL takes
  // the ledger's lock at the pass's first credit change, and holds it to the end). StoreError when
  // a pass is already open, the database cannot be locked or reached.
  virtual void beginPass() = 0;
  // Makes every write of the pass durable. On failure the pass is rolled back and StoreError
  // thrown: none of its calls may be answered as a success.
  virtual void commitPass() = 0;
  // Undoes every write of the pass. Never throws; does nothing without a pass.
  virtual void rollbackPass() noexcept = 0;
  virtual bool inPass() const = 0;

  // Savepoints for CallScope: beginCall returns a depth to hand to releaseCall or rollbackCall.
  // Outside a pass, the outermost call runs in a transaction of its own, committed by
  // releaseCall. Use CallScope rather than these.
  virtual int beginCall() = 0;
  virtual void releaseCall(int depth) = 0;
  virtual void rollbackCall(int depth) noexcept = 0;

  // --- Settings -----------------------------------------------------------------------------
  virtual Settings settings() = 0;
  virtual void setSettings(const Settings& settings) = 0;

  // --- Catalogue and plans ------------------------------------------------------------------
  // Adds the application, or replaces the one with the same exe.
  virtual void putApplication(const Application& application) = 0;
  virtual std::vector<Application> applications() = 0;  // by exe
  // Adds the plan, or replaces the services of the one with the same id. Each account on the
  // plan gets a credit of 0 on the services it did not have yet.
  virtual void putPlan(const Plan& plan) = 0;
  virtual std::optional<Plan> findPlan(int id) = 0;
  virtual std::vector<Plan> plans() = 0;  // by id

  // --- Accounts -----------------------------------------------------------------------------
  // Creates an account with a credit of 0 on each service of its plan. StoreError when it
  // exists, the plan is unknown (kNoPlan is allowed) or the name is refused.
  virtual void addAccount(const std::string& userName, int plan,
                          AccountState state = AccountState::Active) = 0;
  // Changes state, plan and/or the services-unavailable flag; a new plan gives a credit of 0 on
  // the services the account did not have yet, and the credits of the others stay (and count
  // again if it comes back to them). StoreError for an unknown account or plan.
  virtual void setAccount(const std::string& userName, const AccountChanges& changes) = 0;
  // Nothing for an unknown name, also one too long to be stored.
  virtual std::optional<Account> findAccount(const std::string& userName) = 0;
  virtual std::vector<Account> accounts() = 0;  // by user name

  // --- Credit -------------------------------------------------------------------------------
  // Adds amount (> 0, at most kMaxAmount) to the account's credit on the service, with its
  // ledger entry, once per requestId: a requestId seen before books nothing and returns the
  // first result again. StoreError when the requestId was used for another account, service or
  // amount, or the service is not in the account's plan.
  virtual TopUpResult topUp(const std::string& userName, int service, Thousandths amount,
                            const std::string& requestId, const std::string& who) = 0;
  // The same for a correction by an operator: amount may be negative (not 0).
  virtual TopUpResult correct(const std::string& userName, int service, Thousandths amount,
                              const std::string& requestId, const std::string& who) = 0;

  // --- Branches -----------------------------------------------------------------------------
  // The cafés of a chain. Stations and operators each belong to one; accounts and their credit
  // are shared by all. kDefaultBranch always exists. StoreError when the branch exists or its
  // name is refused (empty, too long, a NUL byte).
  virtual void addBranch(const std::string& name) = 0;
  virtual std::vector<std::string> branches() = 0;  // by name

  // --- Stations and operators ---------------------------------------------------------------
  // StoreError when the name exists or the branch does not ("" is kDefaultBranch).
  virtual void addStation(const Station& station) = 0;
  virtual std::optional<Station> findStation(const std::string& name) = 0;
  // By name: those of one branch, or of every branch with kAllBranches.
  virtual std::vector<Station> stations(const std::string& branch = kAllBranches) = 0;
  // Moves a station to another branch (its sessions and events are listed with it there).
  // StoreError for an unknown station or branch.
  virtual void setStationBranch(const std::string& name, const std::string& branch) = 0;
  // Records that the station was heard from at that moment.
  virtual void touchStation(const std::string& name, UnixTime at) = 0;

  // StoreError when the login exists or the branch does not ("" is kDefaultBranch).
  virtual void addOperator(const Operator& op) = 0;
  virtual std::optional<Operator> findOperator(const std::string& login) = 0;
  virtual std::vector<Operator> operators() = 0;  // by login
  // StoreError for an unknown operator or branch.
  virtual void setOperatorBranch(const std::string& login, const std::string& branch) = 0;

  // --- Sessions and bookings ----------------------------------------------------------------
  // Opens a session of the account on the station and returns its new id. The caller has
  // decided the account may open one; StoreError for an unknown station or account.
  virtual std::string openSession(const std::string& station, const std::string& userName,
                                  UnixTime at) = 0;
  virtual std::optional<Session> findSession(const std::string& id) = 0;
  // By opening time: those on the stations of one branch, or of every branch.
  virtual std::vector<Session> openSessions(const std::string& branch = kAllBranches) = 0;
  // Marks the session closed at that moment. True when it exists (also when it was closed
  // already: the first closing time stays); false for an unknown id.
  virtual bool closeSession(const std::string& id, UnixTime at) = 0;

  // Books consumedTotal, the running total the session has used on the service, in thousandths:
  // only the part above what this (session, service) has booked so far is taken from the
  // account's credit, with the usage row and one ledger entry, all in one transaction. A
  // repeated, late, lower or reordered total books nothing. The credit may go below 0 (use
  // while the station was offline). A closed session still books what lies above, since that
  // use happened. Returns the account's credits afterwards. UnknownError for an unknown session
  // or a service not in the account's plan; StoreError for a total below 0 or above kMaxAmount.
  virtual BookResult book(const std::string& sessionId, int service, Thousandths consumedTotal,
                          const std::string& who) = 0;
  // What has been booked so far on (session, service); 0 when nothing.
  virtual Thousandths booked(const std::string& sessionId, int service) = 0;

  // --- Events -------------------------------------------------------------------------------
  // Stores one event from a station and returns its id. StoreError for an unknown station or a
  // text that is too long.
  virtual std::int64_t addEvent(const Event& event) = 0;
  // Events with an id above afterId, oldest first, at most limit of them: those of the stations
  // of one branch, or of every branch.
  virtual std::vector<Event> eventsAfter(std::int64_t afterId, std::size_t limit = 1000,
                                         const std::string& branch = kAllBranches) = 0;

  // --- Ledger -------------------------------------------------------------------------------
  // The account's entries, oldest first (an unknown account has none).
  virtual std::vector<LedgerEntry> ledger(const std::string& userName) = 0;
  virtual std::int64_t ledgerSize() = 0;
  // Walks the whole chain: every hash, every link, ids without gaps, every balance as the sum of
  // the amounts before it, and every account's credit against its last balance. Reports the
  // first entry found wrong and why. Read-only; StoreError only when it cannot read.
  virtual VerifyResult verify() = 0;

  // --- Maintenance --------------------------------------------------------------------------
  // Writes a consistent copy of the whole database to file (replaced if it exists), while the
  // store stays in use. StoreError outside of a pass only; not inside one.
  virtual void backup(const std::string& file) = 0;

protected:
  AccountStore() = default;
};

// One method call inside a pass (or alone): a savepoint on entry. release() keeps its writes;
// leaving the scope without release() (an exception, an early return) undoes them and only them.
//
//   store::CallScope call(db);
//   ... store calls that may throw ...
//   call.release();
class CallScope {
public:
  explicit CallScope(AccountStore& store) : _store(store), _depth(store.beginCall()) {}
  ~CallScope() {
    if (!_released) _store.rollbackCall(_depth);
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  // Keeps the call's writes (outside a pass: commits them). StoreError when that fails; the
  // writes are then undone.
  void release() {
    _released = true;
    _store.releaseCall(_depth);
  }

private:
  AccountStore& _store;
  int _depth;
  bool _released = false;
};

// Opens the store a location names, creating it if needed, and brings its schema up to date:
//   "/var/lib/vorlend/vorlend.db" or "sqlite:PATH"  a SQLite file (WAL, synchronous=FULL);
//   "postgresql://..." or "postgres://..."           PostgreSQL: any libpq connection URI.
// StoreError when it cannot be opened, or its schema is newer than this program knows:
//   "database schema version 7 is newer than this program (5); use a newer vorlend-server".
std::unique_ptr<AccountStore> openStore(const std::string& location,
                                        const StoreOptions& options = {});

// The location of the store in the server's folder: DIR/vorlend.db.
std::string storeLocationInFolder(const std::string& dir);

}  // namespace store
