// Fixture for the agent host on the fake platform: fakes reset and the agent's globals back to
// their start values around every test.
#pragma once
#include <vector>

#include "agent/SupervisionWindow.h"
#include "agent/UserWatch.h"
#include "fakes/FakePlatformTest.h"

// Account admission's customer and plan.
#include "agent/AccountAdmission.h"

class AgentTest : public fake::PlatformTest {
protected:
  void SetUp() override {
    fake::PlatformTest::SetUp();
    ResetAgent();
  }
  void TearDown() override {
    ResetAgent();
    fake::PlatformTest::TearDown();
  }

  static void ResetAgent() {
    gSessionStatus = 2;
    gCustomerID = -1;
    gFormuleID = -1;
    gHWND = nullptr;
    // The agent never destroys its manager; a test that made one keeps it reachable here.
    static auto* retired = new std::vector<CProcessManager*>;
    if (pProcessManager != nullptr) retired->push_back(pProcessManager);
    pProcessManager = nullptr;
  }
};
