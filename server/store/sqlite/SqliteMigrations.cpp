// The SQLite schema's migrations.
#include "server/store/sqlite/SqliteMigrations.h"

#include <string>

namespace store {
namespace {

// Version 1: the whole model. Amounts are INTEGER thousandths; texts are stored as given. The
// ledger refuses UPDATE and DELETE: entries are only appended (the hash chain shows a change made
// around the triggers).
const char kVersion1[] = R"SQL(
CREATE TABLE settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  maintenance INTEGER NOT NULL DEFAULT 0 CHECK (maintenance IN (0, 1)),
  book_every_seconds INTEGER NOT NULL DEFAULT 60 CHECK (book_every_seconds > 0)
);
INSERT INTO settings (id) VALUES (1);

CREATE TABLE applications (
  exe TEXT PRIMARY KEY,
  description TEXT NOT NULL,
  service INTEGER NOT NULL CHECK (service > 0)
);

CREATE TABLE plans (id INTEGER PRIMARY KEY CHECK (id > 0));
CREATE TABLE plan_services (
  plan INTEGER NOT NULL REFERENCES plans (id),
  service INTEGER NOT NULL CHECK (service > 0),
  step INTEGER NOT NULL CHECK (step >= 0),
  PRIMARY KEY (plan, service)
) WITHOUT ROWID;

CREATE TABLE accounts (
  user_name TEXT PRIMARY KEY,
  state TEXT NOT NULL CHECK (state IN ('active', 'suspended', 'not activated')),
  services_unavailable INTEGER NOT NULL DEFAULT 0 CHECK (services_unavailable IN (0, 1)),
  plan INTEGER REFERENCES plans (id)
);
CREATE TABLE credits (
  account TEXT NOT NULL REFERENCES accounts (user_name),
  service INTEGER NOT NULL CHECK (service > 0),
  credit INTEGER NOT NULL,
  PRIMARY KEY (account, service)
) WITHOUT ROWID;

CREATE TABLE stations (
  name TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL,
  last_seen INTEGER NOT NULL DEFAULT 0,
  branch TEXT NOT NULL DEFAULT ''
);
CREATE TABLE operators (
  login TEXT PRIMARY KEY,
  password_hash TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('admin', 'cashier')),
  branch TEXT NOT NULL DEFAULT ''
);

CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  station TEXT NOT NULL REFERENCES stations (name),
  account TEXT NOT NULL REFERENCES accounts (user_name),
  opened INTEGER NOT NULL,
  closed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX sessions_by_closed ON sessions (closed, opened);
CREATE TABLE usage (
  session TEXT NOT NULL REFERENCES sessions (id),
  service INTEGER NOT NULL,
  booked INTEGER NOT NULL CHECK (booked >= 0),
  PRIMARY KEY (session, service)
) WITHOUT ROWID;

CREATE TABLE ledger (
  id INTEGER PRIMARY KEY,
  account TEXT NOT NULL REFERENCES accounts (user_name),
  service INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('top-up', 'booking', 'correction')),
  amount INTEGER NOT NULL,
  balance_after INTEGER NOT NULL,
  who TEXT NOT NULL,
  at INTEGER NOT NULL,
  request_id TEXT NOT NULL UNIQUE,
  prev_hash TEXT NOT NULL,
  hash TEXT NOT NULL
);
CREATE INDEX ledger_by_account ON ledger (account, id);
CREATE TRIGGER ledger_no_update BEFORE UPDATE ON ledger
BEGIN SELECT RAISE(ABORT, 'the ledger is append-only'); END;
CREATE TRIGGER ledger_no_delete BEFORE DELETE ON ledger
BEGIN SELECT RAISE(ABORT, 'the ledger is append-only'); END;

CREATE TABLE events (
  id INTEGER PRIMARY KEY,
  station TEXT NOT NULL REFERENCES stations (name),
  kind TEXT NOT NULL CHECK (kind IN ('refused', 'terminated', 'exhausted', 'notice')),
  user TEXT NOT NULL,
  exe TEXT NOT NULL,
  text TEXT NOT NULL,
  at INTEGER NOT NULL
);
)SQL";

// Version 2: branches. Stations and operators from before belong to the default branch ("main",
// kDefaultBranch), and a branch a row already named becomes one. SQLite cannot add a foreign
// key to a column that exists, so triggers keep every station and operator in a known branch.
const char kVersion2[] = R"SQL(
CREATE TABLE branches (name TEXT PRIMARY KEY);
INSERT INTO branches (name) VALUES ('main');
UPDATE stations SET branch = 'main' WHERE branch = '';
UPDATE operators SET branch = 'main' WHERE branch = '';
INSERT OR IGNORE INTO branches (name) SELECT branch FROM stations UNION SELECT branch FROM operators;
CREATE INDEX stations_by_branch ON stations (branch, name);
CREATE TRIGGER stations_branch_known BEFORE INSERT ON stations
WHEN NOT EXISTS (SELECT 1 FROM branches WHERE name = NEW.branch)
BEGIN SELECT RAISE(ABORT, 'no such branch'); END;
CREATE TRIGGER stations_branch_moved BEFORE UPDATE OF branch ON stations
WHEN NOT EXISTS (SELECT 1 FROM branches WHERE name = NEW.branch)
BEGIN SELECT RAISE(ABORT, 'no such branch'); END;
CREATE TRIGGER operators_branch_known BEFORE INSERT ON operators
WHEN NOT EXISTS (SELECT 1 FROM branches WHERE name = NEW.branch)
BEGIN SELECT RAISE(ABORT, 'no such branch'); END;
CREATE TRIGGER operators_branch_moved BEFORE UPDATE OF branch ON operators
WHEN NOT EXISTS (SELECT 1 FROM branches WHERE name = NEW.branch)
BEGIN SELECT RAISE(ABORT, 'no such branch'); END;
CREATE TRIGGER branches_kept BEFORE DELETE ON branches
WHEN EXISTS (SELECT 1 FROM stations WHERE branch = OLD.name)
  OR EXISTS (SELECT 1 FROM operators WHERE branch = OLD.name)
BEGIN SELECT RAISE(ABORT, 'the branch has stations or operators'); END;
)SQL";

}  // namespace

// The whole schema in two steps. Version 1 creates every table: settings holds a single row
// because its id must be 1, and its two triggers make any UPDATE or DELETE on the ledger abort,
// while request_id is UNIQUE. Version 2 adds branches. Stations and operators with an empty branch
// move to 'main'. Any other branch name already used gets a branches row through INSERT OR IGNORE
// over a UNION, so a name used by both tables is added once. For example, an operator whose branch
// was 'north' makes 'north' a branch.
const std::vector<Migration>& sqliteMigrations() {
  // Built once, on the first call, as a function-local static. Each pair is a version number and
  // the SQL text for it, in ascending order. After version 2, a station or operator insert, or a
  // change of its branch, aborts with 'no such branch' when the name is not in branches, and
  // deleting a branch aborts while any station or operator still names it.
  static const std::vector<Migration> kMigrations = {{1, kVersion1}, {2, kVersion2}};
  // The reference stays valid for the rest of the program, since it points at the static list.
  return kMigrations;
}

}  // namespace store
