// Fixture for tests that raise notices: every fake reset, and no notice thread of an earlier
// case still running (held boxes are dismissed and the threads waited for) before and after.
#pragma once
#include "fakes/FakeMessageBox.h"
#include "fakes/FakePlatformTest.h"
#include "fakes/FakeThreads.h"

class NoticeTest : public fake::PlatformTest {
protected:
  void SetUp() override {
    Settle();
    fake::PlatformTest::SetUp();
  }
  void TearDown() override {
    Settle();
    fake::PlatformTest::TearDown();
  }
  static void Settle() {
    fake::message_box::DismissAll();
    EXPECT_TRUE(fake::threads::WaitUntilIdle());
  }
};
