// The station's calls to the account server over Tarnwick's client, and the reading of their
// answers: every member is checked for its type before it is used.
#include "billing/AccountServerSession.h"

#include <cmath>
#include <ctime>

#include <tarnwick/XmlRpc.h>

using XmlRpc::XmlRpcValue;

// Only OpenXMLRPCSession and CloseXMLRPCSession set this pointer, and they own the object it
// points to.
CXMLRPCSession* pRPConnection = nullptr;

namespace {

// The fields of an XML-RPC date for a UTC time in seconds since 1970, its month written 1 to 12
// as the wire has it. Computed from the day count (proleptic Gregorian), so no platform call.
struct tm UtcDateTime(long long seconds) {
  // Seconds are split into whole days and seconds of the day, floored. For example, -1 gives day
  // -1 and 86399 seconds.
  long long days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;  // from 0000-03-01
  // An era is 400 Gregorian years of 146097 days. Subtracting 146096 first makes the division
  // floor for negative day counts.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long mp = (5 * dayOfYear + 2) / 153;
  // Traced for 0 seconds: days 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, mp
  // 10, so month 1.
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  struct tm t {};
  // January and February belong to the following year, since the year here starts in March. For 0
  // seconds, 369 + 1600 + 1 gives tm_year 70 and tm_mday 1.
  t.tm_year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)) - 1900;
  t.tm_mon = month;
  t.tm_mday = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  t.tm_hour = static_cast<int>(rest / 3600);
  t.tm_min = static_cast<int>(rest / 60 % 60);
  t.tm_sec = static_cast<int>(rest % 60);
  return t;
}

bool IsStruct(const XmlRpcValue& v) { return v.getType() == XmlRpcValue::TypeStruct; }
bool IsArray(const XmlRpcValue& v) { return v.getType() == XmlRpcValue::TypeArray; }

// The member's value when the struct has it with the type asked for.
bool IntMember(XmlRpcValue& s, const char* name, int& out) {
  // On false, out is left unchanged.
  if (!s.hasMember(name) || s[name].getType() != XmlRpcValue::TypeInt) return false;
  out = static_cast<int>(s[name]);
  return true;
}

// A number written as double or as int.
bool NumberMember(XmlRpcValue& s, const char* name, double& out) {
  // An int is accepted as a number. A NaN or infinite double still lands in out, but the answer is
  // false.
  if (!s.hasMember(name)) return false;
  XmlRpcValue& v = s[name];
  if (v.getType() == XmlRpcValue::TypeDouble) {
    out = static_cast<double>(v);
  } else if (v.getType() == XmlRpcValue::TypeInt) {
    out = static_cast<int>(v);
  } else {
    return false;
  }
  return std::isfinite(out);
}

bool StringMember(XmlRpcValue& s, const char* name, std::string& out) {
  if (!s.hasMember(name) || s[name].getType() != XmlRpcValue::TypeString) return false;
  out = static_cast<std::string&>(s[name]);
  return true;
}

// Amounts travel in thousandths of a credit, as the server keeps them.
double Thousandths(double amount) { return std::round(amount * 1000.0) / 1000.0; }

// Parsing is all or nothing: one malformed catalogue or subscription entry rejects the whole
// answer.
bool ReadOpening(XmlRpcValue& r, SessionOpening& o) {
  if (!IsStruct(r) || !IntMember(r, "status", o.status) || !IntMember(r, "plan", o.plan) ||
      !StringMember(r, "session", o.session))
    return false;
  if (!r.hasMember("catalogue") || !IsArray(r["catalogue"]) || !r.hasMember("subscriptions") ||
      !IsArray(r["subscriptions"]))
    return false;
  XmlRpcValue& catalogue = r["catalogue"];
  for (int i = 0; i < catalogue.size(); ++i) {
    ServerApplication app;
    if (!IsStruct(catalogue[i]) || !StringMember(catalogue[i], "exe", app.exe) ||
        !StringMember(catalogue[i], "description", app.description) ||
        !IntMember(catalogue[i], "service", app.service))
      return false;
    o.catalogue.push_back(app);
  }
  XmlRpcValue& subscriptions = r["subscriptions"];
  for (int i = 0; i < subscriptions.size(); ++i) {
    ServerSubscription sub;
    if (!IsStruct(subscriptions[i]) || !IntMember(subscriptions[i], "service", sub.service) ||
        !NumberMember(subscriptions[i], "step", sub.step) ||
        !NumberMember(subscriptions[i], "credit", sub.credit))
      return false;
    o.subscriptions.push_back(sub);
  }
  return true;
}

// Credits are strict: one bad entry rejects the answer.
bool ReadBooking(XmlRpcValue& r, BookingAnswer& a) {
  if (!IsStruct(r) || !r.hasMember("credits") || !IsArray(r["credits"]) ||
      !NumberMember(r, "account", a.account))
    return false;
  XmlRpcValue& credits = r["credits"];
  for (int i = 0; i < credits.size(); ++i) {
    ServiceCredit credit;
    if (!IsStruct(credits[i]) || !IntMember(credits[i], "service", credit.service) ||
        !NumberMember(credits[i], "credit", credit.credit))
      return false;
    a.credits.push_back(credit);
  }
  // Commands are optional; one of an unknown shape is left out, the others still count.
  if (r.hasMember("commands") && IsArray(r["commands"])) {
    XmlRpcValue& commands = r["commands"];
    for (int i = 0; i < commands.size(); ++i) {
      OperatorCommand command;
      if (!IsStruct(commands[i]) || !StringMember(commands[i], "kind", command.kind)) continue;
      // The text is optional; a command without it keeps an empty text.
      StringMember(commands[i], "text", command.text);
      a.commands.push_back(command);
    }
  }
  return true;
}

}  // namespace

CXMLRPCSession::CXMLRPCSession(const char* host, int port, const char* user, const char* pswd,
                               const char* uri, bool ssl)
    : mClient(new XmlRpc::XmlRpcClient(host, port, user, pswd, uri, ssl)) {}

CXMLRPCSession::~CXMLRPCSession() = default;

void CXMLRPCSession::SetCaFile(const std::string& caFile) { mClient->setTlsCaFile(caFile); }

void CXMLRPCSession::SetLimits(double openSeconds, double callSeconds) {
  mOpenLimit = openSeconds;
  mCallLimit = callSeconds;
}

bool CXMLRPCSession::Call(const char* method, const XmlRpcValue& params, XmlRpcValue& result,
                          double limit) {
  // A transport failure or a client exception leaves mRefused false, meaning the server was not
  // reached.
  mRefused = false;
  try {
    if (!mClient->execute(method, params, result, limit)) return false;
  } catch (const XmlRpc::XmlRpcException&) {
    return false;
  }
  // An answer that is read below and found of the wrong shape counts as refused too.
  mRefused = true;
  // A fault answer returns false with mRefused true.
  return !mClient->isFault();
}

bool CXMLRPCSession::Hello(int& bookEverySeconds) {
  XmlRpcValue result;
  int every = 0;
  // A non-positive interval is rejected. On any failure bookEverySeconds is left untouched.
  if (!Call("station.hello", XmlRpcValue(), result, mCallLimit) || !IsStruct(result) ||
      !IntMember(result, "bookEverySeconds", every) || every <= 0)
    return false;
  bookEverySeconds = every;
  return true;
}

bool CXMLRPCSession::Open(const std::string& userName, SessionOpening& opening) {
  XmlRpcValue params;
  params[0] = userName;
  XmlRpcValue result;
  // The answer is read into a local and copied only on success, so opening is unchanged after a
  // failure.
  SessionOpening read;
  if (!Call("session.open", params, result, mOpenLimit) || !ReadOpening(result, read)) return false;
  opening = read;
  return true;
}

bool CXMLRPCSession::Book(const std::string& session, const std::vector<ServiceTotal>& totals,
                          BookingAnswer& answer) {
  XmlRpcValue params;
  params[0] = session;
  XmlRpcValue list;
  // setSize makes the list an array of totals.size() elements, so an empty total list is still
  // sent as an empty array.
  list.setSize(static_cast<int>(totals.size()));
  for (std::size_t i = 0; i < totals.size(); ++i) {
    XmlRpcValue total;
    total["service"] = totals[i].service;
    // The consumed amount is rounded to thousandths before it is sent.
    total["consumed"] = Thousandths(totals[i].consumed);
    list[static_cast<int>(i)] = total;
  }
  params[1] = list;
  XmlRpcValue result;
  BookingAnswer read;
  if (!Call("session.book", params, result, mCallLimit) || !ReadBooking(result, read)) return false;
  answer = read;
  return true;
}

bool CXMLRPCSession::Close(const std::string& session) {
  XmlRpcValue params;
  params[0] = session;
  XmlRpcValue result;
  // Success needs both a non-fault answer and a boolean result.
  return Call("session.close", params, result, mCallLimit) &&
         result.getType() == XmlRpcValue::TypeBoolean;
}

bool CXMLRPCSession::Report(const std::vector<StationEvent>& events, int& stored) {
  XmlRpcValue list;
  list.setSize(static_cast<int>(events.size()));
  for (std::size_t i = 0; i < events.size(); ++i) {
    XmlRpcValue event;
    event["kind"] = events[i].kind;
    event["user"] = events[i].user;
    event["exe"] = events[i].exe;
    event["text"] = events[i].text;
    // The event time is converted to UTC date fields by UtcDateTime, with no platform time zone
    // call.
    struct tm utc = UtcDateTime(static_cast<long long>(events[i].at));
    event["at"] = XmlRpcValue(&utc);
    list[static_cast<int>(i)] = event;
  }
  XmlRpcValue params;
  params[0] = list;
  XmlRpcValue result;
  if (!Call("station.report", params, result, mCallLimit) ||
      result.getType() != XmlRpcValue::TypeInt)
    return false;
  stored = static_cast<int>(result);
  return true;
}

CXMLRPCSession* OpenXMLRPCSession(const char* host, int port, const char* user, const char* pswd,
                                  const char* uri, bool ssl) {
  // The previous session is deleted first, so any pointer obtained earlier from GetXMLRPCSession
  // no longer points to a live object.
  CloseXMLRPCSession();
  pRPConnection = new CXMLRPCSession(host, port, user, pswd, uri, ssl);
  return pRPConnection;
}

CXMLRPCSession* GetXMLRPCSession() { return pRPConnection; }

void CloseXMLRPCSession() {
  // Deleting null does nothing, so closing twice, or with no session open, is harmless.
  delete pRPConnection;
  pRPConnection = nullptr;
}
