// What operators call (ops.*): cashiers read and top up; admins may also change accounts, add
// stations and send commands to stations. A cashier sees the floor (stations, sessions, events)
// of their own branch, an admin every branch's; accounts, top-ups and ledgers are the chain's.
#include <cstdint>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/AccountService.h"
#include "server/CallArguments.h"
#include "server/CatalogueValue.h"
#include "server/Secrets.h"
#include "server/ServerLog.h"
#include "server/WireText.h"

namespace vorlend_server {

using XmlRpc::XmlRpcValue;

namespace {

// Stations seen within this many seconds count as online.
const std::int64_t kOnlineSeconds = 120;

// Listings start from this value and fill it by index, so a listing with nothing to show still
// answers with an empty array.
XmlRpcValue EmptyArray() {
  XmlRpcValue list;
  list.setSize(0);
  return list;
}

// Times go out as a double of seconds since 1970 (UTC): exact for any date, and past 2038, where
// an XML-RPC int would overflow.
double Seconds(std::int64_t t) { return static_cast<double>(t); }

// One struct per account, with one entry in credits for each subscription, in the order the
// account holds them.
XmlRpcValue AccountValue(const store::Account& a) {
  XmlRpcValue v;
  v["account"] = WireText(a.userName);
  v["state"] = store::toText(a.state);
  v["servicesUnavailable"] = a.servicesUnavailable;
  v["plan"] = a.plan;
  v["total"] = Credits(a.total);
  XmlRpcValue credits = EmptyArray();
  int i = 0;
  for (const store::Subscription& s : a.subscriptions) {
    // i starts at 0 and grows by one each pass, so the entries are packed with no gaps.
    XmlRpcValue& c = credits[i++];
    c["service"] = s.service;
    c["step"] = Credits(s.step);
    c["credit"] = Credits(s.credit);
  }
  v["credits"] = credits;
  return v;
}

// Looks the name up in the store and faults with kFaultUnknown, naming the method, when there is
// no such account. The record is returned by value so callers such as TopUp can read its
// subscriptions.
store::Account KnownAccount(AccountService& service, const std::string& method,
                            const std::string& name) {
  const auto account = service.store().findAccount(name);
  if (!account) Fault(kFaultUnknown, method + ": no account " + LogText(name));
  return *account;
}

// Names longer than kMaxNameBytes are refused without a lookup, as Logins::check also refuses
// them.
void KnownStation(AccountService& service, const std::string& method, const std::string& name) {
  if (name.size() > store::kMaxNameBytes || !service.store().findStation(name))
    Fault(kFaultUnknown, method + ": no station " + LogText(name));
}

// The branch whose floor the caller sees: kAllBranches for an admin, the operator's own for a
// cashier. Nothing for a cashier without one: kAllBranches is "", so an empty branch must never
// reach a listing as a cashier's.
std::optional<std::string> FloorOf(AccountService& service, const Caller& caller) {
  const auto op = service.store().findOperator(caller.login);
  // A caller with no operator record sees no floor, so the listings below answer with an empty
  // array rather than every branch.
  if (!op) return std::nullopt;
  // For an admin, kAllBranches is handed to the store's listings, where it stands for every
  // branch.
  if (op->role == store::Role::Admin) return std::string(store::kAllBranches);
  if (op->branch.empty()) return std::nullopt;
  return op->branch;
}

// The role comes from the login check in caller. The branch is read from the store at each call,
// so it is "" for an admin without a branch or for a login with no operator record.
void WhoAmI(AccountService& service, const Caller& caller, XmlRpcValue& params,
            XmlRpcValue& result) {
  CallArguments("ops.whoami", params, 0);
  result["login"] = WireText(caller.login);
  result["role"] = caller.role;
  const auto op = service.store().findOperator(caller.login);
  result["branch"] = WireText(op ? op->branch : std::string());
}

void Stations(AccountService& service, const Caller& caller, XmlRpcValue& params,
              XmlRpcValue& result) {
  CallArguments("ops.stations", params, 0);
  // Wall-clock seconds, the same scale as lastSeen. For example, with now 1000 and lastSeen 900,
  // the gap is 100 and the station is online; with lastSeen 870 the gap is 130, which is over
  // kOnlineSeconds, so it is offline.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  result = EmptyArray();
  const std::optional<std::string> floor = FloorOf(service, caller);
  // result is already the empty array, so a cashier without a branch gets [] and not a fault.
  if (!floor) return;
  int i = 0;
  for (const store::Station& s : service.store().stations(*floor)) {
    XmlRpcValue& v = result[i++];
    v["name"] = WireText(s.name);
    v["branch"] = WireText(s.branch);
    v["lastSeen"] = Seconds(s.lastSeen);
    // lastSeen 0 marks a station never seen. It is offline whatever now is.
    v["online"] = s.lastSeen != 0 && now - s.lastSeen <= kOnlineSeconds;
    // Read from the in-memory queues of OperatorCommands, not from the store, so it shows what the
    // station's next booking would carry.
    v["commandsWaiting"] = static_cast<int>(service.commands().waiting(s.name));
  }
}

void Sessions(AccountService& service, const Caller& caller, XmlRpcValue& params,
              XmlRpcValue& result) {
  CallArguments("ops.sessions", params, 0);
  result = EmptyArray();
  const std::optional<std::string> floor = FloorOf(service, caller);
  if (!floor) return;
  int i = 0;
  store::AccountStore& db = service.store();
  // Each open session costs one account lookup and one booked query per subscription of its
  // account.
  for (const store::Session& s : db.openSessions(*floor)) {
    XmlRpcValue& v = result[i++];
    v["session"] = s.id;
    v["station"] = WireText(s.station);
    v["account"] = WireText(s.userName);
    v["opened"] = Seconds(s.opened);
    // What the session has used so far on each service it used: the applications at work.
    XmlRpcValue used = EmptyArray();
    int j = 0;
    // When the session's account is no longer found, its used list stays empty instead of failing
    // the whole listing.
    if (const auto account = db.findAccount(s.userName)) {
      for (const store::Subscription& sub : account->subscriptions) {
        const store::Thousandths booked = db.booked(s.id, sub.service);
        // Services the session has not booked on are left out, so used lists only what is at work.
        if (booked == 0) continue;
        XmlRpcValue& u = used[j++];
        u["service"] = sub.service;
        u["used"] = Credits(booked);
        u["credit"] = Credits(sub.credit);
      }
    }
    v["used"] = used;
  }
}

// The catalogue is the same for every reader; the caller's branch plays no part.
void Catalogue(AccountService& service, const Caller&, XmlRpcValue& params, XmlRpcValue& result) {
  CallArguments("ops.catalogue", params, 0);
  result = CatalogueValue(service.store());
}

// Accounts belong to the whole chain, so this listing ignores the caller's branch.
void Accounts(AccountService& service, const Caller&, XmlRpcValue& params, XmlRpcValue& result) {
  CallArguments("ops.accounts", params, 0);
  result = EmptyArray();
  int i = 0;
  for (const store::Account& a : service.store().accounts()) result[i++] = AccountValue(a);
}

void Events(AccountService& service, const Caller& caller, XmlRpcValue& params,
            XmlRpcValue& result) {
  CallArguments args("ops.events", params, 1);
  // afterId is a cursor. The page passes the highest id it has, and gets only events after it.
  const int afterId = args.integer(0, "afterId");
  result = EmptyArray();
  const std::optional<std::string> floor = FloorOf(service, caller);
  if (!floor) return;
  int i = 0;
  // At most 1000 events are asked for in one answer, within the caller's floor.
  for (const store::Event& e : service.store().eventsAfter(afterId, 1000, *floor)) {
    XmlRpcValue& v = result[i++];
    // The id is sent as an XML-RPC int, hence the cast.
    v["id"] = static_cast<int>(e.id);
    v["station"] = WireText(e.station);
    v["kind"] = store::toText(e.kind);
    v["user"] = WireText(e.user);
    v["exe"] = WireText(e.exe);
    v["text"] = WireText(e.text);
    v["at"] = Seconds(e.at);
  }
}

void Ledger(AccountService& service, const Caller&, XmlRpcValue& params, XmlRpcValue& result) {
  CallArguments args("ops.ledger", params, 1);
  const std::string name = args.text(0, "account");
  // Checked first, so that an unknown account is a fault rather than an empty ledger.
  KnownAccount(service, "ops.ledger", name);
  result = EmptyArray();
  int i = 0;
  for (const store::LedgerEntry& e : service.store().ledger(name)) {
    XmlRpcValue& v = result[i++];
    v["id"] = static_cast<int>(e.id);
    v["service"] = e.service;
    v["kind"] = store::toText(e.kind);
    v["amount"] = Credits(e.amount);
    v["balance"] = Credits(e.balanceAfter);
    v["who"] = WireText(e.who);
    v["at"] = Seconds(e.at);
    v["requestId"] = WireText(e.requestId);
    v["hash"] = e.hash;
  }
}

void TopUp(AccountService& service, const Caller& caller, XmlRpcValue& params,
           XmlRpcValue& result) {
  CallArguments args("ops.topUp", params, 4);
  const std::string name = args.text(0, "account");
  const int serviceId = args.integer(1, "service");
  const std::int64_t amount = args.thousandths(2, "amount");
  const std::string requestId = args.text(3, "requestId");
  // The checks run in order: amount, requestId, account, subscription. So a call with several
  // faults reports the first of these. Amounts are in thousandths, read by args.thousandths.
  if (amount <= 0) Fault(kFaultArguments, "ops.topUp: amount must be above 0");
  if (requestId.empty() || requestId.size() > store::kMaxNameBytes)
    Fault(kFaultArguments, "ops.topUp: requestId must hold 1 to 255 bytes");
  const store::Account account = KnownAccount(service, "ops.topUp", name);
  bool subscribed = false;
  // True when any subscription of the account is on serviceId; a top-up only lands on a service
  // the account already has.
  for (const store::Subscription& s : account.subscriptions) subscribed |= s.service == serviceId;
  if (!subscribed)
    Fault(kFaultUnknown, "ops.topUp: the account has no service " + std::to_string(serviceId));
  const store::TopUpResult r =
      service.store().topUp(name, serviceId, amount, requestId, caller.login);
  // When the store reports the requestId as repeated, nothing new is logged. The answer still
  // carries the entry and credit that topUp returned, with repeated set.
  if (!r.repeated)
    service.logWhenDurable("top-up of " + CreditText(amount) + " on service " +
                           std::to_string(serviceId) + " of " + LogText(name) + " by " +
                           LogText(caller.login) + ", ledger entry " + std::to_string(r.entryId));
  result["entry"] = static_cast<int>(r.entryId);
  result["credit"] = Credits(r.credit);
  result["repeated"] = r.repeated;
}

void AddAccount(AccountService& service, const Caller& caller, XmlRpcValue& params,
                XmlRpcValue& result) {
  CallArguments args("ops.addAccount", params, 2);
  const std::string name = args.text(0, "account");
  const int plan = args.integer(1, "plan");
  // The name must hold 1 to kMaxNameBytes bytes, the same bound check and the station listing use.
  if (name.empty() || name.size() > store::kMaxNameBytes)
    Fault(kFaultArguments, "ops.addAccount: account must hold 1 to 255 bytes");
  if (service.store().findAccount(name))
    Fault(kFaultConflict, "ops.addAccount: account " + LogText(name) + " exists already");
  // kNoPlan is accepted without a lookup, so an account can be added with no plan.
  if (plan != store::kNoPlan && !service.store().findPlan(plan))
    Fault(kFaultUnknown, "ops.addAccount: no plan " + std::to_string(plan));
  service.store().addAccount(name, plan);
  service.logWhenDurable("account " + LogText(name) + " added by " + LogText(caller.login));
  result = true;
}

void SetAccount(AccountService& service, const Caller& caller, XmlRpcValue& params,
                XmlRpcValue& result) {
  CallArguments args("ops.setAccount", params, 2);
  const std::string name = args.text(0, "account");
  XmlRpcValue& changes = args.structure(1, "changes");
  store::AccountChanges c;
  // Each known member sets its own flag in AccountChanges, so only the named fields change. Any
  // other member faults before the store is touched.
  for (const auto& member : static_cast<const XmlRpcValue::ValueStruct&>(changes)) {
    if (member.first == "state") {
      c.setState = true;
      const std::string state = args.memberText(changes, "state", "changes");
      if (!store::fromText(state, &c.state))
        Fault(kFaultArguments,
              "ops.setAccount: changes.state must be active, suspended or not activated");
    } else if (member.first == "plan") {
      c.setPlan = true;
      c.plan = args.memberInteger(changes, "plan", "changes");
    } else if (member.first == "servicesUnavailable") {
      // Checked here by type because, unlike state and plan, this member is read without a helper
      // of args.
      if (member.second.getType() != XmlRpcValue::TypeBoolean)
        Fault(kFaultArguments, "ops.setAccount: changes.servicesUnavailable must be a boolean");
      c.setServicesUnavailable = true;
      c.servicesUnavailable = static_cast<bool&>(changes["servicesUnavailable"]);
    } else {
      Fault(kFaultArguments, "ops.setAccount: changes has an unknown member " +
                                 LogText(member.first) +
                                 " (known: state, plan, servicesUnavailable)");
    }
  }
  // The account is looked up only after every member has been checked, so argument faults come
  // before an unknown-account fault.
  KnownAccount(service, "ops.setAccount", name);
  // As in AddAccount, kNoPlan skips the plan lookup.
  if (c.setPlan && c.plan != store::kNoPlan && !service.store().findPlan(c.plan))
    Fault(kFaultUnknown, "ops.setAccount: no plan " + std::to_string(c.plan));
  service.store().setAccount(name, c);
  service.logWhenDurable("account " + LogText(name) + " changed by " + LogText(caller.login));
  result = true;
}

void AddStation(AccountService& service, const Caller& caller, XmlRpcValue& params,
                XmlRpcValue& result) {
  CallArguments args("ops.addStation", params, 1);
  const std::string name = args.text(0, "name");
  // A Basic login cannot carry a ':' in its name: such a station could never call.
  if (name.empty() || name.size() > store::kMaxNameBytes ||
      name.find_first_of(":\r\n") != std::string::npos)
    Fault(kFaultArguments, "ops.addStation: name must hold 1 to 255 bytes, without ':'");
  // Stations and operators share one login space. Logins::check tries a station name first, so a
  // station named like an operator would shut that operator out.
  if (service.store().findStation(name) || service.store().findOperator(name))
    Fault(kFaultConflict, "ops.addStation: the name " + LogText(name) + " is taken");
  const std::string token = NewToken();
  // NewToken gives "" when the random generator fails; no station is added then.
  if (token.empty()) Fault(kFaultStore, "ops.addStation: no random token could be made");
  store::Station station;
  station.name = name;
  // Only the hash is stored, and the plain token goes back in this answer alone.
  station.tokenHash = TokenHash(token);
  service.store().addStation(station);
  service.logWhenDurable("station " + LogText(name) + " added by " + LogText(caller.login));
  result = token;
}

void Message(AccountService& service, const Caller& caller, XmlRpcValue& params,
             XmlRpcValue& result) {
  CallArguments args("ops.message", params, 2);
  const std::string station = args.text(0, "station");
  const std::string text = args.text(1, "text");
  // The bound is store::kMaxTextBytes; the message's text quotes it as 4096.
  if (text.size() > store::kMaxTextBytes)
    Fault(kFaultArguments, "ops.message: text is longer than 4096 bytes");
  KnownStation(service, "ops.message", station);
  // The command waits in memory in OperatorCommands until the station's next booking takes it.
  service.commands().queue(station, {"message", text});
  service.logWhenDurable("message for station " + LogText(station) + " from " +
                         LogText(caller.login));
  result = true;
}

void Logoff(AccountService& service, const Caller& caller, XmlRpcValue& params,
            XmlRpcValue& result) {
  CallArguments args("ops.logoff", params, 1);
  const std::string station = args.text(0, "station");
  KnownStation(service, "ops.logoff", station);
  // A logoff carries no text.
  service.commands().queue(station, {"logoff", ""});
  service.logWhenDurable("logoff for station " + LogText(station) + " from " +
                         LogText(caller.login));
  result = true;
}

}  // namespace

void AddOpsMethods(AccountService& service) {
  // Each method is registered with the set of roles given here. kRoleStation is in neither set,
  // and ops.topUp is open to cashiers as well as admins.
  const std::set<std::string> readers = {kRoleAdmin, kRoleCashier};
  const std::set<std::string> admins = {kRoleAdmin};
  service.addMethod("ops.whoami", readers, "ops.whoami() -> {login, role, branch}", WhoAmI);
  service.addMethod("ops.stations", readers,
                    "ops.stations() -> [{name, branch, lastSeen, online, commandsWaiting}]",
                    Stations);
  service.addMethod("ops.sessions", readers,
                    "ops.sessions() -> [{session, station, account, opened, used}]", Sessions);
  service.addMethod("ops.catalogue", readers, "ops.catalogue() -> [{exe, description, service}]",
                    Catalogue);
  service.addMethod("ops.accounts", readers,
                    "ops.accounts() -> [{account, state, servicesUnavailable, plan, total, "
                    "credits}]",
                    Accounts);
  service.addMethod("ops.events", readers,
                    "ops.events(afterId) -> [{id, station, kind, user, exe, text, at}]", Events);
  service.addMethod("ops.ledger", readers,
                    "ops.ledger(account) -> [{id, service, kind, amount, balance, who, at, "
                    "requestId, hash}]",
                    Ledger);
  service.addMethod("ops.topUp", readers,
                    "ops.topUp(account, service, amount, requestId) -> {entry, credit, repeated}",
                    TopUp);
  service.addMethod("ops.addAccount", admins, "ops.addAccount(account, plan) -> true", AddAccount);
  service.addMethod("ops.setAccount", admins,
                    "ops.setAccount(account, {state?, plan?, servicesUnavailable?}) -> true",
                    SetAccount);
  service.addMethod("ops.addStation", admins, "ops.addStation(name) -> token", AddStation);
  service.addMethod("ops.message", admins, "ops.message(station, text) -> true", Message);
  service.addMethod("ops.logoff", admins, "ops.logoff(station) -> true", Logoff);
}

}  // namespace vorlend_server
