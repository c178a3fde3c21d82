// One process as one snapshot saw it: its id (the key), its executable name and, when the process
// is metered, the billing state it owns.
#pragma once

template <class TService>
struct SProcess {
  int Id;
  char* Name;         // owned, allocated with new[]
  TService* Service;  // owned, may be null

  SProcess() : Id(-1), Name(nullptr), Service(nullptr) {}
  // Takes ownership of both the name and the service.
  SProcess(int id, char* name, TService* service) : Id(id), Name(name), Service(service) {}
  ~SProcess() {
    delete[] Name;
    Name = nullptr;
    delete Service;
    Service = nullptr;
  }

  SProcess(const SProcess&) = delete;
  SProcess& operator=(const SProcess&) = delete;
};
