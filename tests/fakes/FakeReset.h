// Every fake registers how to return to its initial state; tests reset them all between cases.
#pragma once
#include <functional>

namespace fake {

// Called once per fake at static-initialisation time (see FAKE_REGISTER_RESET).
bool RegisterReset(void (*reset)());
// Resets every registered fake (in registration order).
void ResetAll();

}  // namespace fake

// In a fake's .cpp: FAKE_REGISTER_RESET(fake::clock::Reset);
#define FAKE_REGISTER_RESET_CAT2(a, b) a##b
#define FAKE_REGISTER_RESET_CAT(a, b) FAKE_REGISTER_RESET_CAT2(a, b)
#define FAKE_REGISTER_RESET(fn)                                               \
  static const bool FAKE_REGISTER_RESET_CAT(fakeResetRegistered_, __LINE__) = \
      ::fake::RegisterReset(&fn)
