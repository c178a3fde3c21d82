// The service manager (platform/ServiceManager.h) as a recording fake: installed entries, status
// reports, and a dispatcher that runs the service on the calling thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ServiceManager.h"

namespace fake::service {

struct Entry {
  std::string name;
  std::string displayName;
  std::uint32_t access;
  std::uint32_t serviceType;
  std::uint32_t startType;
  std::uint32_t errorControl;
  std::string binaryPath;
  bool markedForDeletion;
  std::string description;  // empty until set
  std::vector<std::uint32_t> restartDelaysMs;
  std::uint32_t resetPeriodSeconds;
};
std::vector<Entry> Entries();

// ConnectAsService fails unless set. When set, it runs the first service's procedure on the calling
// thread until it returns, then hands each queued control code to the registered control procedure
// and answers true (the real dispatcher would end the process after a stop; the fake returns).
void SetStartedByManager(bool started);
void QueueControl(std::uint32_t opcode);

void FailOpenManager(bool fail);
void FailRegisterControl(bool fail);
void FailDelete(bool fail);
void FailSettings(bool fail);  // description and recovery cannot be set

std::vector<platform::ServiceStatus> Reports();
std::vector<std::string> ConnectedNames();  // the names ConnectAsService ran
std::string RegisteredControlName();

void Reset();

}  // namespace fake::service
