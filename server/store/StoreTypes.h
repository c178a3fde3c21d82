// The values the account store reads and writes: catalogue, plans, accounts, stations, operators,
// sessions, the ledger and station events. Amounts are integer thousandths of a credit.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace store {

// An amount of credit in thousandths (the agent writes credits as "%5.3f": 9.15 is 9150). Never a
// floating-point value inside the store, so sums and balances are exact.
using Thousandths = std::int64_t;
// A moment as seconds since 1970-01-01 00:00:00 UTC.
using UnixTime = std::int64_t;

// Every failure of the store: a refused value, an unknown key, a constraint, a full disk, a busy
// or locked database, a broken connection. The text says what went wrong in words an operator can
// act on. No store call reports a failure any other way, and none reports one as a success.
class StoreError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The StoreError of a call that names something the store does not have, where the caller may
// want to tell it from other failures (a booking's session, or a service outside the account's
// plan).
class UnknownError : public StoreError {
public:
  using StoreError::StoreError;
};

// Longest names (user names, station names, logins, executables, request ids, who) and free texts
// (descriptions, event texts) the store accepts; longer ones are refused with a StoreError, as is
// an empty name or a NUL byte inside one. An account number is ten digits: these are generous.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxTextBytes = 4096;
// Largest amount of one top-up, correction or booking, in thousandths (a billion credits): keeps
// every balance far from the ends of int64.
constexpr Thousandths kMaxAmount = 1000000000000LL;

// The plan of an account that has none (the protocol's "no valid plan").
constexpr int kNoPlan = -1;

// The branch (café of a chain) a station or operator added without one belongs to; it always
// exists, and holds the stations and operators of a database from before branches.
constexpr char kDefaultBranch[] = "main";
// What the listings filtered by branch take to list every branch (no branch has an empty name).
constexpr char kAllBranches[] = "";

enum class AccountState { Active, Suspended, NotActivated };
enum class Role { Admin, Cashier };
enum class LedgerKind { TopUp, Booking, Correction };
enum class EventKind { Refused, Terminated, Exhausted, Notice };

// The texts stored and shown for the enums: "active" "suspended" "not activated"; "admin"
// "cashier"; "top-up" "booking" "correction"; "refused" "terminated" "exhausted" "notice".
const char* toText(AccountState state);
const char* toText(Role role);
const char* toText(LedgerKind kind);
const char* toText(EventKind kind);
// The reverse; false (and *out unchanged) for a text that names none.
bool fromText(const std::string& text, AccountState* out);
bool fromText(const std::string& text, Role* out);
bool fromText(const std::string& text, LedgerKind* out);
bool fromText(const std::string& text, EventKind* out);

// A managed application of the catalogue, and the service its use is billed to.
struct Application {
  std::string exe;          // executable file name, compared case-sensitively ("winword.exe")
  std::string description;  // shown to the customer, code page 1252 bytes ("D\xE9mineur")
  int service = 0;          // service id (> 0)
};

// A service a plan grants, with its step: the credit one second of use consumes.
struct PlanService {
  int service = 0;
  Thousandths step = 0;
};

struct Plan {
  int id = 0;                         // > 0
  std::vector<PlanService> services;  // by service id
};

// One service of an account: its plan's step and the account's credit on it (may be below 0
// after offline use).
struct Subscription {
  int service = 0;
  Thousandths step = 0;
  Thousandths credit = 0;
};

struct Account {
  std::string userName;  // the account number as text ("1000000025")
  AccountState state = AccountState::Active;
  bool servicesUnavailable = false;
  int plan = kNoPlan;
  // The services of its plan, by service id, with the account's credit on each.
  std::vector<Subscription> subscriptions;
  // The sum of the subscriptions' credits: the account credit the admission looks at.
  Thousandths total = 0;
};

// What an operator changes on an account; unset fields stay as they are.
struct AccountChanges {
  bool setState = false;
  AccountState state = AccountState::Active;
  bool setPlan = false;
  int plan = kNoPlan;
  bool setServicesUnavailable = false;
  bool servicesUnavailable = false;
};

struct Station {
  std::string name;
  std::string tokenHash;  // as the program hashed it; the store never sees a token
  UnixTime lastSeen = 0;  // 0: never
  std::string branch;     // its branch; "" when adding means kDefaultBranch
};

struct Operator {
  std::string login;
  std::string passwordHash;  // as the program hashed it (a slow hash, with its salt)
  Role role = Role::Cashier;
  // The branch whose floor a cashier sees (an admin sees every one); "" when adding means
  // kDefaultBranch. Never "" once stored.
  std::string branch;
};

struct Session {
  std::string id;  // opaque text the store makes (32 hexadecimal digits)
  std::string station;
  std::string userName;
  UnixTime opened = 0;
  UnixTime closed = 0;  // 0: still open
};

// One ledger entry: a change of one account's credit on one service. Entries are only ever
// appended; each carries the SHA-256 of the one before it, so a change after the fact shows.
struct LedgerEntry {
  std::int64_t id = 0;  // 1, 2, 3... in the order written, without gaps
  std::string userName;
  int service = 0;
  LedgerKind kind = LedgerKind::TopUp;
  Thousandths amount = 0;        // what the credit changed by (a booking is negative)
  Thousandths balanceAfter = 0;  // the account's credit on that service after it
  std::string who;               // operator login, station name, or "seed"
  UnixTime at = 0;
  std::string requestId;  // unique over the ledger: what makes a repeated request harmless
  std::string prevHash;   // 64 hexadecimal digits; 64 zeros before the first entry
  std::string hash;       // SHA-256 of this entry's fields and prevHash, 64 hexadecimal digits
};

// What a station reports having done or seen.
struct Event {
  std::int64_t id = 0;  // given by the store, increasing
  std::string station;
  EventKind kind = EventKind::Notice;
  std::string user;
  std::string exe;
  std::string text;
  UnixTime at = 0;  // when the station saw it
};

// The server-wide settings.
struct Settings {
  bool maintenance = false;   // every session.open is refused as "services unavailable"
  int bookEverySeconds = 60;  // how often stations send their running totals
};

// The credits after a booking, as the station is answered.
struct BookResult {
  std::vector<Subscription> credits;  // every service of the account
  Thousandths account = 0;            // their sum
  Thousandths booked = 0;             // what this call took from the credit (0 on a repeat)
};

// The result of a top-up or correction; a repeated request id gives the first one again.
struct TopUpResult {
  std::int64_t entryId = 0;  // the ledger entry that booked it
  Thousandths credit = 0;    // the service's credit right after that entry
  bool repeated = false;     // true: the request id was seen before and nothing was booked now
};

// The result of walking the ledger.
struct VerifyResult {
  bool intact = false;
  std::int64_t entries = 0;      // entries walked (all of them when intact)
  std::int64_t brokenEntry = 0;  // the first entry found wrong, 0 when intact or none applies
  std::string why;               // what is wrong, "" when intact
};

}  // namespace store
