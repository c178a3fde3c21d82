// The process manager's re-entrant mutex.
#include "process/Lock.h"

Lock::Lock() : _hMutex(new std::recursive_mutex) {}

Lock::~Lock() = default;

bool Lock::lock() {
  if (!_hMutex) return false;
  _hMutex->lock();
  return true;
}

void Lock::unlock() {
  // Without a mutex, unlocking does nothing.
  if (_hMutex) _hMutex->unlock();
}

// False also when there is no mutex.
bool Lock::try_lock() { return _hMutex && _hMutex->try_lock(); }
