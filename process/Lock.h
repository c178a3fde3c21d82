// The process manager's mutex: re-entrant for the thread that holds it, so an action called
// under the lock may call back into the manager.
#pragma once

#include <memory>
#include <mutex>

class Lock {
public:
  Lock();
  virtual ~Lock();

  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  // Waits without time limit; false only when there is no mutex to wait for.
  bool lock();
  void unlock();
  // Takes the mutex only when no other thread holds it.
  bool try_lock();

private:
  std::unique_ptr<std::recursive_mutex> _hMutex;
};
