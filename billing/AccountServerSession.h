// The session layer towards the account server. In this configuration the agent keeps its
// account data compiled in, so no session is ever opened.
#pragma once

// A connection to the account server, as a client of it would provide one.
class CXMLRPCSession {
public:
  virtual ~CXMLRPCSession() = default;
};

// The current session; null while none is open (always, in this configuration).
extern CXMLRPCSession* pRPConnection;

CXMLRPCSession* OpenXMLRPCSession(const char* host, int port, const char* user, const char* pswd,
                                  const char* uri, bool ssl);
CXMLRPCSession* GetXMLRPCSession();
void CloseXMLRPCSession();
