// Session operations towards the account server: they answer that there is no session, because
// the account data are compiled into the agent.
#include "billing/AccountServerSession.h"

CXMLRPCSession* pRPConnection = nullptr;

CXMLRPCSession* OpenXMLRPCSession(const char*, int, const char*, const char*, const char*, bool) {
  return nullptr;
}

CXMLRPCSession* GetXMLRPCSession() { return pRPConnection; }

void CloseXMLRPCSession() {
  delete pRPConnection;
  pRPConnection = nullptr;
}
