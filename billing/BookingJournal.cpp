// The booking journal's lines: tab-separated fields, escaped, one record per line; a last line
// cut by a crash (no newline) is not read.
#include "billing/BookingJournal.h"

#include <cstdio>
#include <cstdlib>

#include "platform/PrivateFiles.h"

namespace {

// More lines than this and the file is written again with only what is owed.
constexpr int kCompactAfterLines = 2000;

// Backslash is doubled first, then tab, newline and carriage return become \t, \n and \r, so a
// written field never holds a raw separator or line end; Fields undoes exactly this.
std::string Escaped(const std::string& field) {
  std::string out;
  for (const char c : field) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Splits on raw tabs while undoing Escaped, starting from one empty field: an empty line gives
// {""} and "a\tb" gives {"a", "b"}. A backslash as the last character is kept as is, and any other
// escaped character stands for itself.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char e = line[++i];
      fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::string Line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += Escaped(fields[i]);
  }
  return line + '\n';
}

// Three decimals, the thousandths credits are kept in: 1.5 is written "1.500".
std::string Amount(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// A "T" line: server, session, then one "service=total" field per service in ascending service
// order, e.g. {"T", "s", "42", "3=0.200"}.
std::vector<std::string> TotalsFields(const JournalSession& s) {
  std::vector<std::string> fields{"T", s.server, s.session};
  for (const auto& [service, consumed] : s.totals)
    fields.push_back(std::to_string(service) + "=" + Amount(consumed));
  return fields;
}

// Eight fields, the count Apply needs before it reads a report back; the id and the time go out as
// decimal text.
std::vector<std::string> ReportFields(const JournalReport& r) {
  return {"R",          r.server,    std::to_string(r.id), r.event.kind,
          r.event.user, r.event.exe, r.event.text,         std::to_string(r.event.at)};
}

}  // namespace

// The state is rebuilt by replaying each complete line through Apply in file order, so later lines
// win; mNextReport is only raised by the ids read, so new ids follow the highest one seen.
void BookingJournal::Load(const std::string& path) {
  mPath = path;
  mSessions.clear();
  mReports.clear();
  mLines = 0;
  std::string bytes;
  // A missing or unreadable file leaves the journal empty; later records still go to path.
  if (platform::ReadWholeFile(path, bytes) != platform::FileRead::Read) return;
  std::size_t start = 0;
  // After the loop, start is the byte just past the last newline.
  for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    Apply(Fields(bytes.substr(start, end - start)));
    ++mLines;
  }
  // A line cut by a crash was never sent; cut it off, or the next line would be glued to it.
  if (start < bytes.size()) platform::ReplaceDurably(path, bytes.substr(0, start));
}

void BookingJournal::Apply(const std::vector<std::string>& f) {
  // Lines with fewer than three fields, and lines of unknown kind, change nothing.
  if (f.size() < 3) return;
  const std::string& kind = f[0];
  if (kind == "T" || kind == "C") {
    JournalSession& s = mSessions[{f[1], f[2]}];
    s.server = f[1];
    s.session = f[2];
    // Nothing clears closing, so a later T line keeps a closing session closing.
    if (kind == "C") s.closing = true;
    for (std::size_t i = 3; i < f.size(); ++i) {
      const std::size_t equals = f[i].find('=');
      // A field without '=' is skipped; atoi and strtod read a non-number as 0.
      if (equals == std::string::npos) continue;
      const int service = std::atoi(f[i].substr(0, equals).c_str());
      const double consumed = std::strtod(f[i].c_str() + equals + 1, nullptr);
      // Running totals only grow: an older line never lowers what a newer one said.
      double& total = s.totals[service];
      // A new service starts at 0, so totals 0.5 then 0.3 for service 3 keep 0.5, and a 0 or
      // negative total leaves 0.
      if (consumed > total) total = consumed;
    }
  } else if (kind == "D") {
    // D drops the session with its totals and closing mark: nothing more is owed for it.
    mSessions.erase({f[1], f[2]});
  } else if (kind == "R" && f.size() >= 8) {
    JournalReport r;
    r.server = f[1];
    r.id = std::atol(f[2].c_str());
    r.event = StationEvent{f[3], f[4], f[5], f[6], std::atoll(f[7].c_str())};
    mReports[r.id] = r;
    // Keeps the next id above every id seen, so replayed and new reports get distinct ids.
    if (r.id >= mNextReport) mNextReport = r.id + 1;
  } else if (kind == "A") {
    // Acknowledged ids are read from field 2 on; an id not held changes nothing.
    for (std::size_t i = 2; i < f.size(); ++i) mReports.erase(std::atol(f[i].c_str()));
  }
}

// The line reaches disk before memory is changed, so memory never holds what the disk lacks; a
// refused write changes nothing.
bool BookingJournal::Append(const std::vector<std::string>& fields) {
  if (!platform::AppendDurably(mPath, Line(fields))) return false;
  Apply(fields);
  ++mLines;
  CompactIfLong();
  return true;
}

void BookingJournal::CompactIfLong() {
  // Below kCompactAfterLines lines, counted since the load or the last rewrite, nothing is done.
  if (mLines < kCompactAfterLines) return;
  std::string bytes;
  int lines = 0;
  // The rewrite holds one T line per open session, a C line after it when closing, and one R line
  // per unacknowledged report, so a reload finds the same sessions and reports still owed.
  for (const auto& entry : mSessions) {
    bytes += Line(TotalsFields(entry.second));
    ++lines;
    if (entry.second.closing) {
      bytes += Line({"C", entry.second.server, entry.second.session});
      ++lines;
    }
  }
  for (const auto& entry : mReports) {
    bytes += Line(ReportFields(entry.second));
    ++lines;
  }
  // When the file cannot be written again it keeps growing, and stays right.
  if (platform::ReplaceDurably(mPath, bytes)) mLines = lines;
}

// Apply then keeps, per service, the larger of the recorded and the new total.
bool BookingJournal::RecordTotals(const std::string& server, const std::string& session,
                                  const std::map<int, double>& totals) {
  JournalSession s;
  s.server = server;
  s.session = session;
  s.totals = totals;
  return Append(TotalsFields(s));
}

bool BookingJournal::RecordClosing(const std::string& server, const std::string& session) {
  return Append({"C", server, session});
}

bool BookingJournal::RecordDone(const std::string& server, const std::string& session) {
  return Append({"D", server, session});
}

bool BookingJournal::RecordReport(const std::string& server, const StationEvent& event) {
  // The report takes the next id; only a written line raises mNextReport past it, so after a
  // refused write the next report gets the same id.
  JournalReport r{mNextReport, server, event};
  return Append(ReportFields(r));
}

bool BookingJournal::RecordReported(const std::string& server, const std::vector<long>& ids) {
  std::vector<std::string> fields{"A", server};
  for (const long id : ids) fields.push_back(std::to_string(id));
  return Append(fields);
}

// Sessions come out in (server, session) key order.
std::vector<JournalSession> BookingJournal::PendingSessions(const std::string& server) const {
  std::vector<JournalSession> owed;
  for (const auto& entry : mSessions) {
    if (entry.second.server == server) owed.push_back(entry.second);
  }
  return owed;
}

std::vector<JournalReport> BookingJournal::PendingReports(const std::string& server) const {
  std::vector<JournalReport> owed;
  for (const auto& entry : mReports) {
    if (entry.second.server == server) owed.push_back(entry.second);
  }
  return owed;
}

// A copy of the totals, or an empty map for a session never recorded or already done.
std::map<int, double> BookingJournal::Totals(const std::string& server,
                                             const std::string& session) const {
  const auto found = mSessions.find({server, session});
  return found == mSessions.end() ? std::map<int, double>() : found->second.totals;
}
