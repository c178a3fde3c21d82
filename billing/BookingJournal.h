// The journal of what the station owes the account server: every running total, the sessions to
// close and the events to report, each written to disk (one line, flushed) before it is sent, and
// marked done once the server acknowledged it. Entries name their server: another server's are
// kept but never handed out.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "billing/AccountServerSession.h"

struct JournalSession {
  std::string server;
  std::string session;
  std::map<int, double> totals;  // service -> running total
  bool closing = false;          // the customer's session ended; only the close is missing
};

struct JournalReport {
  long id = 0;
  std::string server;
  StationEvent event;
};

class BookingJournal {
public:
  // Reads the journal at path (a missing file is an empty journal); later records go there.
  void Load(const std::string& path);

  // Each is written and flushed before it answers; false when the disk refused it.
  bool RecordTotals(const std::string& server, const std::string& session,
                    const std::map<int, double>& totals);
  bool RecordClosing(const std::string& server, const std::string& session);
  bool RecordDone(const std::string& server, const std::string& session);
  bool RecordReport(const std::string& server, const StationEvent& event);
  bool RecordReported(const std::string& server, const std::vector<long>& ids);

  // What is still owed to this server.
  std::vector<JournalSession> PendingSessions(const std::string& server) const;
  std::vector<JournalReport> PendingReports(const std::string& server) const;
  // The totals last recorded for a session (empty when none).
  std::map<int, double> Totals(const std::string& server, const std::string& session) const;

private:
  bool Append(const std::vector<std::string>& fields);
  void Apply(const std::vector<std::string>& fields);
  // Once many lines were added, the file is written again holding only what is still owed.
  void CompactIfLong();

  std::string mPath;
  std::map<std::pair<std::string, std::string>, JournalSession> mSessions;
  std::map<long, JournalReport> mReports;
  long mNextReport = 1;
  int mLines = 0;
};
