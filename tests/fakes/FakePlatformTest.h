// Test fixture base: every fake of the platform starts from its initial state.
#pragma once
#include <gtest/gtest.h>

#include "fakes/FakeReset.h"

namespace fake {

class PlatformTest : public ::testing::Test {
protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override { ResetAll(); }
};

}  // namespace fake
