// The station in server mode: the customer's session with the account server from admission to
// logoff, the running totals journaled every second and booked every bookEverySeconds and at
// each stop, the server's credits and commands applied, and what is owed replayed after an
// outage or a restart. Everything runs on the supervision thread; in the demo configuration
// (no station configuration) every call here does nothing.
#pragma once

#include <string>

#include "billing/StationConfig.h"
#include "process/SService.h"

class CXMLRPCSession;

bool StationServerMode();

// Server mode with this configuration: the banner's and the probe's address, the connection and
// the journal beside the program.
void StartStationMode(const StationConfig& config);
// Back to the demo tables (tests).
void StopStationMode();

// Once the supervision runs: hello, then what the journal still owes is sent and old sessions
// closed.
void StationStarted();

// session.open for a user: the status admission expects (-1000 when the server cannot answer);
// on admission the customer's catalogue and subscriptions become the account data.
int OpenCustomerSession(const char* username);
// The customer's session ends (logoff): final totals, then session.close.
void EndCustomerSession();
// Every second: the running totals journaled when they changed; bookings and replay when due.
void StationTick();

// Metering hooks of billing: a service admitted; one about to be metered (credits the server sent
// are applied first); one metered; one stopped (false: it belongs to no current session and
// nothing is to be booked for it; used is what to book, its consumption in this session).
void NoteAdmitted(const SService* service);
void NoteMetering(SService* service);
void NoteMetered(const SService* service);
bool NoteStopped(const SService* service, float& used);
// After a stop was booked locally: its running totals go to the server (unless it is away).
void BookAfterStop();

// An event the operator should see ("refused", "terminated", "exhausted", "notice"); journaled,
// sent with the next booking. text is code page 1252.
void ReportStationEvent(const char* kind, const char* exe, const char* text);

// For tests: the connection in use, and the journal's path.
CXMLRPCSession* StationConnection();
std::string StationJournalPath();
