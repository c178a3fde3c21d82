// The list of registered fake resets.
#include "fakes/FakeReset.h"

#include <vector>

namespace fake {

static std::vector<void (*)()>& Resets() {
  static std::vector<void (*)()> resets;
  return resets;
}

bool RegisterReset(void (*reset)()) {
  Resets().push_back(reset);
  return true;
}

void ResetAll() {
  for (auto reset : Resets()) reset();
}

}  // namespace fake
