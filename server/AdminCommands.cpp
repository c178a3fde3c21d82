// The administration commands: init, station add, operator add, account add|set|show, topup,
// verify, backup, install, settings and certificate renew. Each opens the server's store (the
// SQLite file in its folder, or the database --db names), which a running server may share.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "server/CafeCertificates.h"
#include "server/CallArguments.h"
#include "server/Commands.h"
#include "server/DatabaseLocation.h"
#include "server/FileWriting.h"
#include "server/PasswordPrompt.h"
#include "server/Secrets.h"
#include "server/StationConfig.h"
#include "server/SystemdUnit.h"
#include "server/store/AccountStore.h"
#include "server/store/DemoSeed.h"

namespace vorlend_server {

namespace {

// The SQLite file the folder's store is, "" for a PostgreSQL one.
std::string SqliteFile(const ServerFolder& folder) {
  // With no --db, the store is the folder's own database file, and a PostgreSQL location has no
  // file at all. Otherwise an optional "sqlite:" prefix is stripped, so "sqlite:/srv/a.db" gives
  // "/srv/a.db", and any other text is taken as a path as it stands.
  if (folder.db.empty()) return folder.database();
  if (IsPostgresLocation(folder.db)) return "";
  return folder.db.compare(0, 7, "sqlite:") == 0 ? folder.db.substr(7) : folder.db;
}

// Every command below opens its store through here, so each one refuses a missing SQLite file in
// the same way.
std::unique_ptr<store::AccountStore> OpenExisting(const ServerFolder& folder) {
  return OpenExistingStore(folder);
}

// Eleven characters leave room for a sign and ten digits, as in "-2147483648". strtol would skip
// leading blanks, so a leading space is refused by hand. The end pointer must reach the
// terminator, so "12x" fails, and the range test keeps a 64-bit long inside int.
bool ParseInt(const std::string& text, int* value) {
  if (text.empty() || text.size() > 11) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX || text[0] == ' ') return false;
  *value = static_cast<int>(v);
  return true;
}

// "12", "12.5", "0.125": a positive amount in thousandths, read exactly (no floating point).
bool ParseAmount(const std::string& text, std::int64_t* thousandths) {
  // The text splits at its first dot. "12.5" gives whole "12" and fraction "5", padded to "500",
  // so the value is 12 * 1000 + 500 = 12500, and "0.125" gives 125. "12." and ".5" are refused,
  // and a second dot fails the digit test on the fraction.
  const std::size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (whole.empty() || whole.size() > 12 || fraction.size() > 3 ||
      (dot != std::string::npos && fraction.empty()) ||
      whole.find_first_not_of("0123456789") != std::string::npos ||
      fraction.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // A whole part of at most twelve digits keeps the product below 10^15, well inside int64_t,
  // before the kMaxAmount test.
  std::int64_t value = std::strtoll(whole.c_str(), nullptr, 10) * 1000;
  std::string padded = fraction;
  padded.resize(3, '0');
  value += std::strtoll(padded.c_str(), nullptr, 10);
  *thousandths = value;
  // The value is written even when it is then refused, so "0" or "0.000" stores 0 and returns
  // false.
  return value > 0 && value <= store::kMaxAmount;
}

bool ParseState(const std::string& text, store::AccountState* state) {
  return store::fromText(text, state);
}

// Argument errors are reported with the kExitUsage exit code.
int StoreUsage(const std::string& text) { return Failed(text, kExitUsage); }

}  // namespace

// A SQLite file that is not there is an error, never created; a PostgreSQL database is made by
// its administrator, and the schema comes up to date as it is opened.
std::unique_ptr<store::AccountStore> OpenExistingStore(const ServerFolder& folder) {
  // Only a SQLite file is checked here; a PostgreSQL location goes straight to the store.
  const std::string file = SqliteFile(folder);
  if (!file.empty() && !PathExists(file))
    throw store::StoreError("no database " + file + "; run vorlend-server init first");
  return store::openStore(folder.storeLocation());
}

// Every refusal of an existing server comes before the certificates are made, and a SQLite store
// is opened only once they exist.
int RunInit(const ParsedLine& line, const ServerFolder& folder) {
  std::vector<std::string> names;
  if (line.has("name")) names = line.options.at("name");
  if (names.empty()) names = {"localhost", "127.0.0.1"};
  // Names with blanks, line breaks, '/' or ',' are refused, and certificate renew applies the same
  // rule.
  for (const std::string& n : names) {
    if (n.empty() || n.find_first_of(" \t\r\n/,") != std::string::npos)
      return StoreUsage("--name " + n + " is not a host name or address");
  }
  // The folder is made private to its owner. A folder that already exists is accepted, and the
  // files in it decide below whether a server is there.
  if (mkdir(folder.dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Failed("cannot create " + folder.dir + ": " + std::strerror(errno));
  const std::string file = SqliteFile(folder);
  if (!file.empty() && PathExists(file))
    return Failed((folder.db.empty() ? folder.dir + " holds" : file + " is") +
                  " a database already; init makes a new server only");
  if (PathExists(folder.caCertificate()))
    return Failed(folder.dir + " holds a server already; init makes a new server only");
  std::unique_ptr<store::AccountStore> db;
  // A PostgreSQL store is opened before the certificates, so a database already in use refuses
  // init before any certificate is made.
  if (file.empty()) {
    // A database of its own, shared by no other server: one that holds anything is refused.
    db = store::openStore(folder.storeLocation());
    if (!db->accounts().empty() || !db->stations().empty() || !db->operators().empty())
      return Failed("the database " + LocationWithoutPassword(folder.db) +
                    " holds a server's data already; init makes a new server only");
  }
  std::string why;
  if (!MakeCafeCertificates(
          {folder.caCertificate(), folder.caKey(), folder.serverCertificate(), folder.serverKey()},
          names, &why))
    return Failed(why);
  // The PostgreSQL store opened above is reused; a SQLite store is opened here for the first time.
  if (!db) db = store::openStore(folder.storeLocation());
  if (line.has("demo")) store::seedDemo(*db);
  // The location is printed without its password.
  std::printf("initialised %s: database %s, CA %s, certificate for", folder.dir.c_str(),
              LocationWithoutPassword(folder.storeLocation()).c_str(),
              folder.caCertificate().c_str());
  for (const std::string& n : names) std::printf(" %s", n.c_str());
  std::printf("%s\n", line.has("demo") ? ", demonstration data" : "");
  return kExitOk;
}

int RunStationAdd(const ParsedLine& line, const ServerFolder& folder) {
  const std::string name = line.arguments[0];
  // ':' is refused because Basic authentication splits the credentials at the first colon.
  if (name.empty() || name.size() > store::kMaxNameBytes ||
      name.find_first_of(":\r\n") != std::string::npos)
    return StoreUsage("a station name holds 1 to 255 bytes, without ':' or line breaks");
  std::unique_ptr<store::AccountStore> db = OpenExisting(folder);
  // Stations and operators share one name space of logins, so a name held by either is taken for
  // both.
  if (db->findStation(name) || db->findOperator(name))
    return Failed("the name " + name + " is taken");
  // Only the token's hash is stored. The token itself is shown once, either on standard output or
  // in the failure text below.
  const std::string token = NewToken();
  if (token.empty()) return Failed("no random token could be made");
  std::string url = line.value("server-url");
  if (url.empty()) {
    const std::string host = CertificateCommonName(folder.serverCertificate());
    // An unreadable certificate name matters only when a configuration is to be written. Otherwise
    // the station is still added, and the URL built from an empty host is never used.
    if (host.empty() && line.has("config-out"))
      return Failed("cannot read the server's name from " + folder.serverCertificate() +
                    "; give --server-url");
    url = ServerUrl(host, kDefaultPort);
  }
  std::string ca = line.value("ca-path");
  if (ca.empty()) {
    // The CA path goes into the station's configuration, so it is made absolute when realpath can
    // resolve it and left as given otherwise.
    char real[PATH_MAX];
    ca = realpath(folder.caCertificate().c_str(), real) ? real : folder.caCertificate();
  }
  store::Station station;
  station.name = name;
  station.tokenHash = TokenHash(token);
  station.branch = line.value("branch");
  // The station exists from here on, whether or not its configuration file can be written.
  db->addStation(station);
  if (line.has("config-out")) {
    std::string why;
    // The file is written with mode 0600 because its text carries the token.
    if (!WriteFileWhole(line.value("config-out"), StationConfigText(url, ca, name, token), 0600,
                        true, &why))
      return Failed("station " + name + " added, but its configuration was not written: " + why +
                    "\ntoken: " + token);
  }
  // The token is printed in every case; the store keeps only its hash.
  std::printf("%s\n", token.c_str());
  return kExitOk;
}

int RunOperatorAdd(const ParsedLine& line, const ServerFolder& folder) {
  const std::string login = line.arguments[0];
  store::Role role;
  // The role is checked before the login and before the store is opened, so a usage error touches
  // nothing.
  if (!line.has("role") || !store::fromText(line.value("role"), &role))
    return StoreUsage("operator add needs --role admin or --role cashier");
  if (login.empty() || login.size() > store::kMaxNameBytes ||
      login.find_first_of(":\r\n") != std::string::npos)
    return StoreUsage("a login holds 1 to 255 bytes, without ':' or line breaks");
  std::unique_ptr<store::AccountStore> db = OpenExisting(folder);
  if (db->findOperator(login) || db->findStation(login))
    return Failed("the login " + login + " is taken");
  std::string password, why;
  // The password is asked for only after every argument check has passed and the login is known to
  // be free.
  if (!ReadNewPassword(&password, &why)) return Failed(why);
  store::Operator op;
  op.login = login;
  op.role = role;
  op.passwordHash = PasswordHash(password);
  // An empty hash means hashing failed, and the operator is then not added.
  if (op.passwordHash.empty()) return Failed("the password could not be hashed");
  op.branch = line.value("branch");
  db->addOperator(op);
  std::printf("operator %s added (%s, branch %s)\n", login.c_str(), store::toText(role),
              op.branch.empty() ? store::kDefaultBranch : op.branch.c_str());
  return kExitOk;
}

int RunAccountAdd(const ParsedLine& line, const ServerFolder& folder) {
  // Without --plan the account gets kNoPlan, and without --state it is active.
  int plan = store::kNoPlan;
  if (line.has("plan") && !ParseInt(line.value("plan"), &plan))
    return StoreUsage("--plan takes a number");
  store::AccountState state = store::AccountState::Active;
  if (line.has("state") && !ParseState(line.value("state"), &state))
    return StoreUsage("--state takes active, suspended or \"not activated\"");
  std::unique_ptr<store::AccountStore> db = OpenExisting(folder);
  // Errors from the store are not caught here and propagate to the caller.
  db->addAccount(line.arguments[0], plan, state);
  std::printf("account %s added\n", line.arguments[0].c_str());
  return kExitOk;
}

int RunAccountSet(const ParsedLine& line, const ServerFolder& folder) {
  store::AccountChanges changes;
  // Each option given sets its own flag, so setAccount changes only those fields.
  if (line.has("plan")) {
    changes.setPlan = true;
    if (!ParseInt(line.value("plan"), &changes.plan)) return StoreUsage("--plan takes a number");
  }
  if (line.has("state")) {
    changes.setState = true;
    if (!ParseState(line.value("state"), &changes.state))
      return StoreUsage("--state takes active, suspended or \"not activated\"");
  }
  if (line.has("services-unavailable")) {
    changes.setServicesUnavailable = true;
    const std::string v = line.value("services-unavailable");
    if (v != "yes" && v != "no") return StoreUsage("--services-unavailable takes yes or no");
    changes.servicesUnavailable = v == "yes";
  }
  // Every option is checked before the store is opened; with none given there is nothing to
  // change.
  if (!changes.setPlan && !changes.setState && !changes.setServicesUnavailable)
    return StoreUsage("account set needs --state, --plan or --services-unavailable");
  std::unique_ptr<store::AccountStore> db = OpenExisting(folder);
  db->setAccount(line.arguments[0], changes);
  std::printf("account %s changed\n", line.arguments[0].c_str());
  return kExitOk;
}

int RunAccountShow(const ParsedLine& line, const ServerFolder& folder) {
  std::unique_ptr<store::AccountStore> db = OpenExisting(folder);
  const auto account = db->findAccount(line.arguments[0]);
  // A missing account is reported as a failure, not as a usage error.
  if (!account) return Failed("no account " + line.arguments[0]);
  std::printf("account %s\nstate %s\nservices unavailable %s\nplan %d\n", account->userName.c_str(),
              store::toText(account->state), account->servicesUnavailable ? "yes" : "no",
              account->plan);
  for (const store::Subscription& s : account->subscriptions)
    std::printf("service %d step %s credit %s\n", s.service, CreditText(s.step).c_str(),
                CreditText(s.credit).c_str());
  std::printf("total %s\n", CreditText(account->total).c_str());
  return kExitOk;
}

int RunTopUp(const ParsedLine& line, const ServerFolder& folder) {
  int service = 0;
  std::int64_t amount = 0;
  // arguments[0] is the account, [1] the service number and [2] the amount, which is read in
  // thousandths.
  if (!ParseInt(line.arguments[1], &service)) return StoreUsage("SERVICE is a number");
  if (!ParseAmount(line.arguments[2], &amount))
    return StoreUsage("AMOUNT is a positive number of credits with at most three decimals");
  // Without --request-id, every run gets a new id. Passing the same id again is how a retried
  // top-up is reported as booked before, with nothing added.
  const std::string requestId = line.value("request-id", NewRequestId());
  if (requestId.empty()) return Failed("no request id could be made");
  std::unique_ptr<store::AccountStore> db = OpenExisting(folder);
  const store::TopUpResult r =
      db->topUp(line.arguments[0], service, amount, requestId, "command line");
  std::printf("%s: service %d credit %s (ledger entry %lld%s)\n", line.arguments[0].c_str(),
              service, CreditText(r.credit).c_str(), static_cast<long long>(r.entryId),
              r.repeated ? ", booked before: nothing added" : "");
  return kExitOk;
}

int RunVerify(const ParsedLine&, const ServerFolder& folder) {
  std::unique_ptr<store::AccountStore> db = OpenExisting(folder);
  // A broken ledger exits with kExitFailure, naming the entry the store reports as broken and the
  // reason.
  const store::VerifyResult r = db->verify();
  if (r.intact) {
    std::printf("ledger intact: %lld entries\n", static_cast<long long>(r.entries));
    return kExitOk;
  }
  std::printf("ledger broken at entry %lld: %s\n", static_cast<long long>(r.brokenEntry),
              r.why.c_str());
  return kExitFailure;
}

int RunBackup(const ParsedLine& line, const ServerFolder& folder) {
  std::unique_ptr<store::AccountStore> db = OpenExisting(folder);
  db->backup(line.arguments[0]);
  std::printf("backup written to %s\n", line.arguments[0].c_str());
  return kExitOk;
}

int RunInstall(const ParsedLine& line, const ServerFolder& folder) {
  std::string address;
  int port = 0;
  // --listen defaults to kDefaultListen and must parse as ADDR:PORT. The parsed parts only
  // validate it; the unit receives the text itself.
  const std::string listen = line.value("listen", kDefaultListen);
  if (!ParseListen(listen, &address, &port)) return StoreUsage("--listen takes ADDR:PORT");
  char binary[PATH_MAX];
  // readlink does not terminate its result, so one byte is kept back for the terminator added
  // below. The link gives this program's own path for the unit.
  const ssize_t n = readlink("/proc/self/exe", binary, sizeof binary - 1);
  if (n <= 0) return Failed(std::string("cannot find this program: ") + std::strerror(errno));
  binary[n] = '\0';
  char dir[PATH_MAX];
  // The unit needs a folder that does not depend on the current directory, so the folder is made
  // absolute when realpath resolves it.
  const std::string absoluteDir = realpath(folder.dir.c_str(), dir) ? dir : folder.dir;
  // The unit may be read by anyone: a password stays in libpq's password file instead.
  if (LocationHoldsPassword(folder.db))
    return StoreUsage(
        "--db holds a password, which the unit would show to every user; leave it out of the URI "
        "and put it in the password file of the user the server runs as (~/.pgpass)");
  const std::string unit = SystemdUnitDir() + "/vorlend-server.service";
  std::string why;
  // Mode 0644 lets the service manager and every user read the unit, which is why a password must
  // not be in it.
  if (!WriteFileWhole(unit, SystemdUnitText(binary, absoluteDir, listen, folder.db), 0644, true,
                      &why))
    return Failed(why);
  std::printf("wrote %s\n", unit.c_str());
  return kExitOk;
}

int RunSettings(const ParsedLine& line, const ServerFolder& folder) {
  // Without either option, the command only prints the current settings.
  const bool change = line.has("maintenance") || line.has("book-every");
  int bookEvery = 0;
  if (line.has("maintenance") && line.value("maintenance") != "on" &&
      line.value("maintenance") != "off")
    return StoreUsage("--maintenance takes on or off");
  // --book-every runs from one second to a day (86400 s).
  if (line.has("book-every") &&
      (!ParseInt(line.value("book-every"), &bookEvery) || bookEvery < 1 || bookEvery > 86400))
    return StoreUsage("--book-every takes 1 to 86400 seconds");
  // Both options are validated before the store is opened.
  std::unique_ptr<store::AccountStore> db = OpenExisting(folder);
  store::Settings settings = db->settings();
  if (change) {
    if (line.has("maintenance")) settings.maintenance = line.value("maintenance") == "on";
    if (line.has("book-every")) settings.bookEverySeconds = bookEvery;
    db->setSettings(settings);
  }
  // The values printed are those stored after any change.
  std::printf("maintenance %s\nbook every %d s\n", settings.maintenance ? "on" : "off",
              settings.bookEverySeconds);
  return kExitOk;
}

int RunCertificateRenew(const ParsedLine& line, const ServerFolder& folder) {
  std::vector<std::string> names;
  // Without --name, the name list stays empty and is passed on as it is.
  if (line.has("name")) names = line.options.at("name");
  for (const std::string& n : names) {
    if (n.empty() || n.find_first_of(" \t\r\n/,") != std::string::npos)
      return StoreUsage("--name " + n + " is not a host name or address");
  }
  std::string why;
  if (!RenewServerCertificate(
          {folder.caCertificate(), folder.caKey(), folder.serverCertificate(), folder.serverKey()},
          names, &why))
    return Failed(why);
  // A running server picks up the new certificate only on SIGHUP, as the message says.
  std::printf("renewed %s; a running server takes it on SIGHUP\n",
              folder.serverCertificate().c_str());
  return kExitOk;
}

}  // namespace vorlend_server
