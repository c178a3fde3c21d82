// What a station calls: station.hello, session.open, session.book, session.close and
// station.report. A station acts only on its own sessions and reports only in its own name.
#include <cstdint>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/AccountService.h"
#include "server/Admission.h"
#include "server/CallArguments.h"
#include "server/CatalogueValue.h"
#include "server/ServerLog.h"
#include "server/WireText.h"

namespace vorlend_server {

using XmlRpc::XmlRpcValue;

namespace {

// Whole seconds since the Unix epoch, read from the system clock.
store::UnixTime Now() { return static_cast<store::UnixTime>(std::time(nullptr)); }

// Broken-down UTC time of at for an XML-RPC dateTime; Report reverses the month shift with
// --tm_mon before timegm, so the two conversions must stay paired.
XmlRpcValue DateTime(store::UnixTime at) {
  const std::time_t t = static_cast<std::time_t>(at);
  struct tm utc {};
  gmtime_r(&t, &utc);
  ++utc.tm_mon;  // an XML-RPC date holds its month as written, 1 to 12
  return XmlRpcValue(&utc);
}

// One struct per subscription, in the given order; setSize(0) makes the value an array, so an
// account with no subscription still answers with an empty list. Open passes withStep true, Book
// false.
XmlRpcValue Credits(const std::vector<store::Subscription>& subscriptions, bool withStep) {
  XmlRpcValue list;
  list.setSize(0);
  int i = 0;
  for (const store::Subscription& s : subscriptions) {
    XmlRpcValue& entry = list[i++];
    entry["service"] = s.service;
    // Qualified so it reaches the namespace's Credits for an amount, not this list overload, which
    // would hide it.
    if (withStep) entry["step"] = vorlend_server::Credits(s.step);
    entry["credit"] = vorlend_server::Credits(s.credit);
  }
  return list;
}

// The session of that id, if it belongs to the calling station.
store::Session OwnSession(AccountService& service, const Caller& caller, const std::string& method,
                          const std::string& id) {
  // An unknown id faults as unknown and a session of another station as refused, so a station can
  // neither book nor close sessions it did not open.
  const auto session = service.store().findSession(id);
  if (!session) Fault(kFaultUnknown, method + ": no session " + LogText(id));
  if (session->station != caller.login)
    Fault(kFaultRefused, method + ": the session belongs to another station");
  return *session;
}

// Takes no argument; besides marking the station heard from, it returns the station's login as
// wire text, the server's clock and how often it should book.
void Hello(AccountService& service, const Caller& caller, XmlRpcValue& params,
           XmlRpcValue& result) {
  CallArguments args("station.hello", params, 0);
  const store::UnixTime now = Now();
  service.heardFrom(caller.login, now, false);
  result["station"] = WireText(caller.login);
  result["serverTime"] = DateTime(now);
  result["bookEverySeconds"] = service.store().settings().bookEverySeconds;
}

// Admission first, then the plan: a session, the catalogue and the credits go out only to an
// admitted account whose plan number names a stored plan; every other case is logged and answered
// with an empty session.
void Open(AccountService& service, const Caller& caller, XmlRpcValue& params, XmlRpcValue& result) {
  CallArguments args("session.open", params, 1);
  const std::string userName = args.text(0, "userName");
  store::AccountStore& db = service.store();
  const store::UnixTime now = Now();
  service.heardFrom(caller.login, now, false);
  const auto account = db.findAccount(userName);
  int status = AdmissionRefusal(db.settings().maintenance, account);
  int plan = -1;
  // kNoPlan and a plan id that findPlan does not know both leave plan at -1.
  if (status == 0 && account->plan != store::kNoPlan && db.findPlan(account->plan))
    plan = account->plan;
  // Empty arrays by default, so a refused caller still gets all five members with the same types.
  XmlRpcValue catalogue, subscriptions;
  catalogue.setSize(0);
  subscriptions.setSize(0);
  std::string session;
  if (status == 0) {
    // Once admitted, status carries CustomerNumber(userName) instead of 0, also when no session is
    // opened.
    status = CustomerNumber(userName);
    // Without a valid plan the agent refuses the customer itself ("Compte invalide"): no
    // session is opened for it.
    if (plan != -1) {
      session = db.openSession(caller.login, userName, now);
      catalogue = CatalogueValue(db);
      subscriptions = Credits(account->subscriptions, true);
      service.logWhenDurable("session opened " + session + " for " + LogText(userName) +
                             " on station " + LogText(caller.login));
    } else {
      service.logWhenDurable("refused " + LogText(userName) + " on station " +
                             LogText(caller.login) + ": no valid plan");
    }
  } else {
    service.logWhenDurable("refused " + LogText(userName) + " on station " + LogText(caller.login) +
                           ": status " + std::to_string(status));
  }
  result["status"] = status;
  result["plan"] = plan;
  result["session"] = session;
  result["catalogue"] = catalogue;
  result["subscriptions"] = subscriptions;
}

// Each total is the running total the session has used on that service; the store books only what
// lies above its last booking, so a resent batch takes nothing twice. Totals are checked and
// booked one by one in the array's order.
void Book(AccountService& service, const Caller& caller, XmlRpcValue& params, XmlRpcValue& result) {
  CallArguments args("session.book", params, 2);
  const std::string id = args.text(0, "session");
  XmlRpcValue& totals = args.array(1, "totals");
  store::AccountStore& db = service.store();
  const store::Session session = OwnSession(service, caller, "session.book", id);
  // Marked heard only after the session is found to be the caller's; true here, false in every
  // other method.
  service.heardFrom(caller.login, Now(), true);
  // The credits after the last booking: its answer holds every service of the account.
  std::optional<store::BookResult> booked;
  for (int i = 0; i < totals.size(); ++i) {
    const std::string where = "totals[" + std::to_string(i) + "]";
    XmlRpcValue& total = args.memberStruct(totals, i, where);
    const int serviceId = args.memberInteger(total, "service", where);
    const std::int64_t consumed = args.memberThousandths(total, "consumed", where);
    // Refused here as an argument fault; a total of 0 is allowed and books nothing new.
    if (consumed < 0) Fault(kFaultArguments, "session.book: " + where + ".consumed is below 0");
    try {
      booked = db.book(id, serviceId, consumed, caller.login);
    } catch (const store::UnknownError&) {
      // The session is the caller's (above): what is unknown is the service.
      Fault(kFaultUnknown,
            "session.book: " + where + ": the account has no service " + std::to_string(serviceId));
    }
  }
  // Empty totals: no booking ran, so the credits come straight from the session's account, which
  // is checked to still exist.
  if (!booked) {
    const auto account = db.findAccount(session.userName);
    if (!account) Fault(kFaultUnknown, "session.book: the session's account is gone");
    booked = store::BookResult{account->subscriptions, account->total, 0};
  }
  // The booking answer's credits carry no step, unlike session.open's subscriptions.
  result["credits"] = Credits(booked->credits, false);
  result["account"] = vorlend_server::Credits(booked->account);
  XmlRpcValue commands;
  commands.setSize(0);
  int i = 0;
  // Operator commands waiting for this station's login ride on the booking answer; only a message
  // carries a text, passed through WireText.
  for (const OperatorCommand& c : service.commands().take(caller.login)) {
    XmlRpcValue& entry = commands[i++];
    entry["kind"] = c.kind;
    if (c.kind == "message") entry["text"] = WireText(c.text);
  }
  result["commands"] = commands;
}

// Closing twice answers true both times; the store keeps the first closing time, and the log line
// is written only when the session was still open before this call.
void Close(AccountService& service, const Caller& caller, XmlRpcValue& params,
           XmlRpcValue& result) {
  CallArguments args("session.close", params, 1);
  const std::string id = args.text(0, "session");
  const store::Session session = OwnSession(service, caller, "session.close", id);
  service.store().closeSession(id, Now());
  if (session.closed == 0)
    service.logWhenDurable("session closed " + id + " for " + LogText(session.userName) +
                           " on station " + LogText(caller.login));
  result = true;
}

// Every event is read and checked before anything is stored or the station marked heard, so one
// bad event faults the whole batch before any of it is stored.
void Report(AccountService& service, const Caller& caller, XmlRpcValue& params,
            XmlRpcValue& result) {
  CallArguments args("station.report", params, 1);
  XmlRpcValue& events = args.array(0, "events");
  std::vector<store::Event> read;
  for (int i = 0; i < events.size(); ++i) {
    const std::string where = "events[" + std::to_string(i) + "]";
    XmlRpcValue& e = args.memberStruct(events, i, where);
    store::Event event;
    event.station = caller.login;
    const std::string kind = args.memberText(e, "kind", where);
    if (!store::fromText(kind, &event.kind))
      Fault(kFaultArguments,
            "station.report: " + where + ".kind must be refused, terminated, exhausted or notice");
    // A station's texts are kept whatever their length, cut to what the store holds: a report is
    // best effort and one long text must not make a station resend its batch for ever.
    event.user = CutText(args.memberText(e, "user", where), store::kMaxNameBytes);
    event.exe = CutText(args.memberText(e, "exe", where), store::kMaxNameBytes);
    event.text = CutText(args.memberText(e, "text", where), store::kMaxTextBytes);
    // A missing or non-date at is an argument fault rather than a default time.
    if (!e.hasMember("at") || e["at"].getType() != XmlRpcValue::TypeDateTime)
      Fault(kFaultArguments, "station.report: " + where + ".at must be a dateTime.iso8601");
    struct tm at = static_cast<struct tm&>(e["at"]);
    --at.tm_mon;  // written 1 to 12; timegm counts from 0
    // timegm reads the fields as UTC, matching gmtime_r in DateTime.
    event.at = static_cast<store::UnixTime>(timegm(&at));
    read.push_back(event);
  }
  store::AccountStore& db = service.store();
  service.heardFrom(caller.login, Now(), false);
  for (const store::Event& event : read) {
    db.addEvent(event);
    if (event.kind == store::EventKind::Refused)
      service.logWhenDurable("station " + LogText(caller.login) + " refused " + LogText(event.exe) +
                             " to " + LogText(event.user));
  }
  // The answer is the count of events stored, which is every event sent.
  result = static_cast<int>(read.size());
}

}  // namespace

// Registers the five station methods, each open only to callers in the station role, with its
// signature text.
void AddStationMethods(AccountService& service) {
  const std::set<std::string> station = {kRoleStation};
  service.addMethod("station.hello", station,
                    "station.hello() -> {station, serverTime, bookEverySeconds}", Hello);
  service.addMethod("session.open", station,
                    "session.open(userName) -> {status, plan, session, catalogue, subscriptions}",
                    Open);
  service.addMethod("session.book", station,
                    "session.book(session, [{service, consumed}]) -> {credits, account, commands}",
                    Book);
  service.addMethod("session.close", station, "session.close(session) -> true", Close);
  service.addMethod("station.report", station,
                    "station.report([{kind, user, exe, text, at}]) -> number stored", Report);
}

}  // namespace vorlend_server
