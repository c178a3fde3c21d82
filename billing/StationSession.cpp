// The station's session with the account server, on the supervision thread.
#include "billing/StationSession.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#include "billing/AccountLookups.h"
#include "billing/AccountServerSession.h"
#include "billing/BookingJournal.h"
#include "billing/CreditMetering.h"
#include "billing/CustomerAccount.h"
#include "billing/TextCodePage.h"
#include "enforce/Notices.h"
#include "enforce/ServerAddress.h"
#include "enforce/SessionLogoff.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

namespace {

const char kMessageTitle[] = "Information";
// Reports go in batches of at most this many events.
constexpr std::size_t kReportBatch = 100;

struct Instance {
  int service = 0;
  double base = 0;       // what it had used when this session took it on (booked before)
  double consumed = 0;   // what it used in this session
  unsigned version = 0;  // the credits of this answer were applied to it
};

struct Station {
  StationConfig config;
  CustomerAccount account;
  BookingJournal journal;
  std::string journalPath;
  int bookEverySeconds = 60;
  bool greeted = false;
  bool helloFailureShown = false;
  bool due = true;  // a booking is owed at the next tick (at start, and after an outage)
  std::uint32_t lastBookingMs = 0;
  std::map<const SService*, Instance> instances;  // the current session's running services
  std::map<int, double> stopped;                  // what stopped services used, this session
  std::map<int, double> journaled;                // the totals last written
  // The credits of the last answer, as each running instance of a service takes them.
  unsigned version = 0;
  std::map<int, double> rebase;
};

// Never destroyed: the supervision thread may outlive the end of main.
Station* gStation = nullptr;

std::map<int, double> CurrentTotals(const Station& st) {
  std::map<int, double> totals = st.stopped;
  for (const auto& entry : st.instances) totals[entry.second.service] += entry.second.consumed;
  return totals;
}

std::vector<ServiceTotal> AsList(const std::map<int, double>& totals) {
  std::vector<ServiceTotal> list;
  for (const auto& [service, consumed] : totals) list.push_back({service, consumed});
  return list;
}

void Journal(Station& st, const std::map<int, double>& totals) {
  if (st.account.session.empty() || totals == st.journaled) return;
  // Sent anyway when the disk refuses: the server then holds what the journal could not.
  if (st.journal.RecordTotals(st.config.server, st.account.session, totals)) st.journaled = totals;
}

void RunCommands(const std::vector<OperatorCommand>& commands) {
  for (const OperatorCommand& command : commands) {
    if (command.kind == "message") {
      const std::string text = Utf8ToCodePage1252(command.text);
      FermerSessionWindows(0, new SWParam(text.c_str(), kMessageTitle));
    } else if (command.kind == "logoff") {
      CloseWindowsSession();
    }
  }
}

// The server's credits count everything booked, running applications included; the account's
// rows, like the table's cells, leave out what running applications use until they stop.
void ApplyCredits(Station& st, const BookingAnswer& answer) {
  std::map<int, double> running;
  for (const auto& entry : st.instances) running[entry.second.service] += entry.second.consumed;
  ++st.version;
  st.rebase.clear();
  for (const ServiceCredit& credit : answer.credits) {
    CustomerSubscription* sub = AccountSubscription(st.account, credit.service);
    if (sub == nullptr) continue;
    sub->credit = credit.credit + running[credit.service];
    st.rebase[credit.service] = sub->credit;
  }
}

bool BookCurrent(Station& st) {
  if (st.account.session.empty()) return true;
  const std::map<int, double> totals = CurrentTotals(st);
  Journal(st, totals);
  BookingAnswer answer;
  if (!pRPConnection->Book(st.account.session, AsList(totals), answer)) return false;
  ApplyCredits(st, answer);
  RunCommands(answer.commands);
  return true;
}

// Sessions left open by an outage or a restart, then the events to report. False when the server
// could not be reached; an entry it refuses stays owed without holding back the others.
bool SendOwed(Station& st) {
  for (const JournalSession& owed : st.journal.PendingSessions(st.config.server)) {
    if (owed.session == st.account.session) continue;
    BookingAnswer ignored;
    const bool sent =
        (owed.totals.empty() || pRPConnection->Book(owed.session, AsList(owed.totals), ignored)) &&
        pRPConnection->Close(owed.session);
    if (sent) {
      st.journal.RecordDone(st.config.server, owed.session);
    } else if (!pRPConnection->LastFailureWasRefusal()) {
      return false;
    }
  }
  std::vector<JournalReport> reports = st.journal.PendingReports(st.config.server);
  for (std::size_t first = 0; first < reports.size(); first += kReportBatch) {
    std::vector<StationEvent> events;
    std::vector<long> ids;
    for (std::size_t i = first; i < reports.size() && i < first + kReportBatch; ++i) {
      events.push_back(reports[i].event);
      ids.push_back(reports[i].id);
    }
    int stored = 0;
    if (pRPConnection->Report(events, stored))
      st.journal.RecordReported(st.config.server, ids);
    else if (!pRPConnection->LastFailureWasRefusal())
      return false;
  }
  return true;
}

// One round with the server; false (and the next round at the next period) when it is away.
bool Exchange(Station& st) {
  st.lastBookingMs = platform::TickCountMilliseconds();
  if (!st.greeted) {
    int every = 0;
    if (!pRPConnection->Hello(every)) {
      // Said once: a wrong CA or token looks the same as a server that is away, every time.
      if (!st.helloFailureShown)
        std::fprintf(stderr,
                     "vorlend: the account server %s does not answer the station %s; "
                     "customers are refused until it does\n",
                     st.config.server.c_str(), st.config.station.c_str());
      st.helloFailureShown = true;
      return false;
    }
    st.bookEverySeconds = every;
    st.greeted = true;
  }
  // What is owed first, so that the credits of the answer count it.
  st.due = !(SendOwed(st) && BookCurrent(st));
  return !st.due;
}

void ForgetCustomer(Station& st) {
  st.account = CustomerAccount();
  st.instances.clear();
  st.stopped.clear();
  st.journaled.clear();
  st.rebase.clear();
}

}  // namespace

bool StationServerMode() { return gStation != nullptr; }

void StartStationMode(const StationConfig& config) {
  if (gStation == nullptr) gStation = new Station;
  Station& st = *gStation;
  st.config = config;
  ForgetCustomer(st);
  gServerAccount = &st.account;
  SetServerAddress(config.host.c_str(), config.port);
  OpenXMLRPCSession(config.host.c_str(), config.port, config.station.c_str(), config.token.c_str(),
                    config.uri.c_str(), config.tls);
  pRPConnection->SetCaFile(config.ca);
  st.journalPath = platform::ProgramFolder() + platform::PathSeparator() + kJournalName;
  st.journal.Load(st.journalPath);
}

void StopStationMode() {
  gServerAccount = nullptr;
  CloseXMLRPCSession();
  SetServerAddress("[demo]", 0);
  delete gStation;
  gStation = nullptr;
}

void StationStarted() {
  if (gStation == nullptr) return;
  Exchange(*gStation);
}

int OpenCustomerSession(const char* username) {
  if (gStation == nullptr) return kServicesUnavailable;
  Station& st = *gStation;
  ForgetCustomer(st);
  SessionOpening opening;
  if (!pRPConnection->Open(username != nullptr ? username : "", opening)) {
    st.due = true;
    return kServicesUnavailable;
  }
  const int status = opening.status;
  if (status == kServicesUnavailable || status == kAccountExhausted ||
      status == kAccountSuspended || status == kAccountNotActivated)
    return status;
  st.account.plan = opening.plan;
  // Admission refuses an account without a plan ("Compte invalide"); the server opens no session
  // for it, and one it opened all the same ends at once.
  if (opening.plan == -1) {
    if (!opening.session.empty() && !pRPConnection->Close(opening.session)) {
      st.journal.RecordClosing(st.config.server, opening.session);
      st.due = true;
    }
    return status;
  }
  // An admission the server opened no session for cannot be booked.
  if (opening.session.empty()) {
    st.account.plan = -1;
    return kServicesUnavailable;
  }

  st.account.user = username;
  // Descriptions are shown to the customer, in code page 1252 like every notice.
  for (const ServerApplication& app : opening.catalogue)
    st.account.catalogue.push_back({app.exe, Utf8ToCodePage1252(app.description), app.service});
  for (const ServerSubscription& sub : opening.subscriptions)
    st.account.subscriptions.push_back({sub.service, sub.step, sub.credit});
  st.account.session = opening.session;
  // Known to the journal from the start, so a crash before the first booking still closes it.
  st.journal.RecordTotals(st.config.server, st.account.session, {});
  // The server is back after an outage: what the journal owes goes now, not a period later.
  if (st.due) Exchange(st);
  return status;
}

void EndCustomerSession() {
  if (gStation == nullptr) return;
  Station& st = *gStation;
  if (!st.account.session.empty()) {
    const std::string session = st.account.session;
    const std::map<int, double> totals = CurrentTotals(st);
    Journal(st, totals);
    st.journal.RecordClosing(st.config.server, session);
    BookingAnswer ignored;
    if (pRPConnection->Book(session, AsList(totals), ignored) && pRPConnection->Close(session))
      st.journal.RecordDone(st.config.server, session);
    else
      st.due = true;
  }
  ForgetCustomer(st);
}

void StationTick() {
  if (gStation == nullptr) return;
  Station& st = *gStation;
  Journal(st, CurrentTotals(st));
  const std::uint32_t elapsed = platform::TickCountMilliseconds() - st.lastBookingMs;
  if (elapsed >= static_cast<std::uint32_t>(st.bookEverySeconds) * 1000u) Exchange(st);
}

void NoteAdmitted(const SService* service) {
  if (gStation == nullptr || service == nullptr || gStation->account.session.empty()) return;
  gStation->instances[service] = Instance{service->Id, 0.0, 0.0, gStation->version};
}

void NoteMetering(SService* service) {
  if (gStation == nullptr || service == nullptr) return;
  Station& st = *gStation;
  auto found = st.instances.find(service);
  if (found == st.instances.end()) {
    // Still running from a session that ended: this one meters it from here on, and books only
    // what it uses from now.
    if (st.account.session.empty() || AccountSubscription(st.account, service->Id) == nullptr)
      return;
    const double used = ConsumedCredit(service);
    found = st.instances.emplace(service, Instance{service->Id, used, 0.0, 0}).first;
  }
  if (found->second.version == st.version) return;
  found->second.version = st.version;
  const auto credit = st.rebase.find(service->Id);
  if (credit == st.rebase.end()) return;
  // As if the application had started with the row's new credit and used what it did in this
  // session; what it used in all stays what ConsumedCredit answers.
  const float used = ConsumedCredit(service);
  const double left = credit->second - found->second.consumed;
  if (left > 0) {
    service->Solde = static_cast<float>(left);
    service->SoldeInitial = service->Solde + used;
  } else {
    service->SoldeInitial = used;
    service->Solde =
        GetAccountCredit(service->Id) > 0 ? 0.0f : static_cast<float>(kAccountExhausted);
  }
}

void NoteMetered(const SService* service) {
  if (gStation == nullptr || service == nullptr) return;
  const auto found = gStation->instances.find(service);
  if (found != gStation->instances.end())
    found->second.consumed = ConsumedCredit(service) - found->second.base;
}

bool NoteStopped(const SService* service, float& used) {
  if (gStation == nullptr) return true;
  Station& st = *gStation;
  const auto found = st.instances.find(service);
  if (found == st.instances.end()) return false;
  used = static_cast<float>(ConsumedCredit(service) - found->second.base);
  st.stopped[found->second.service] += used;
  st.instances.erase(found);
  return true;
}

void BookAfterStop() {
  if (gStation == nullptr || gStation->due) return;
  gStation->due = !BookCurrent(*gStation);
}

void ReportStationEvent(const char* kind, const char* exe, const char* text) {
  if (gStation == nullptr) return;
  Station& st = *gStation;
  StationEvent event;
  event.kind = kind;
  // Names are whatever the system gave; the server reads UTF-8 text. Notices are code page 1252
  // and carry a catalogue's description or a program's name, which may hold any byte.
  event.user = ValidUtf8(st.account.user);
  event.exe = ValidUtf8(exe != nullptr ? exe : "");
  event.text = ValidUtf8(CodePage1252ToUtf8(text != nullptr ? text : ""));
  event.at = static_cast<std::int64_t>(std::time(nullptr));
  st.journal.RecordReport(st.config.server, event);
}

CXMLRPCSession* StationConnection() { return pRPConnection; }

std::string StationJournalPath() { return gStation != nullptr ? gStation->journalPath : ""; }
