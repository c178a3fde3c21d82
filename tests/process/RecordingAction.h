// A process-manager action that writes down every event it receives, whether the manager's lock
// was held at that moment, and optionally hands out services when processes are listed.
#pragma once

#include "process/CProcessManager.h"

#include <string>
#include <thread>
#include <vector>

// True when another thread cannot take the lock right now.
inline bool HeldElsewhere(Lock& lock) {
  bool taken = false;
  std::thread probe([&] {
    taken = lock.try_lock();
    if (taken) lock.unlock();
  });
  probe.join();
  return !taken;
}

class RecordingAction : public CProccessAction {
public:
  std::vector<std::string> events;
  // Lock state per event, in the same order; set once the manager exists.
  std::vector<bool> lockHeld;
  Lock* managerLock = nullptr;
  bool giveServices = false;

  SService* CreatedService(int idproc, char* Name) override {
    Note("created " + std::to_string(idproc) + " " + Name);
    if (!giveServices) return nullptr;
    SService* service = new SService;
    service->Id = idproc;
    return service;
  }
  int TreatedOlded(SProcess<SService>* p) override { return Note("olded " + Describe(p)); }
  int TreatedContinued(SProcess<SService>* fresh, SProcess<SService>* old) override {
    return Note("continued " + Describe(fresh) + " from " + Describe(old));
  }
  int TreatedStopped(SProcess<SService>* p) override { return Note("stopped " + Describe(p)); }
  int TreatedStarted(SProcess<SService>* p) override { return Note("started " + Describe(p)); }
  int ScannedProcess(SProcess<SService>* p) override { return Note("scanned " + Describe(p)); }

private:
  static std::string Describe(const SProcess<SService>* p) {
    return std::to_string(p->Id) + " " + p->Name + (p->Service ? "*" : "");
  }
  int Note(const std::string& event) {
    events.push_back(event);
    lockHeld.push_back(managerLock && HeldElsewhere(*managerLock));
    return 0;
  }
};
