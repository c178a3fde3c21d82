// Fixture for billing's handling of processes: the fake platform and the shipped account data
// around every case, processes made as the manager makes them, and what the customer saw.
#pragma once

#include "AccountDataFixture.h"
#include "billing/HandlerProcess.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBox.h"
#include "fakes/FakeProcessTable.h"
#include "fakes/FakeProcessTermination.h"
#include "fakes/FakeReset.h"
#include "fakes/FakeThreads.h"
#include "process/TextCopy.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

typedef std::unique_ptr<SProcess<SService>> ProcessRecord;

class MeteringTest : public AccountData {
protected:
  void SetUp() override {
    fake::ResetAll();
    AccountData::SetUp();
  }
  void TearDown() override {
    fake::threads::WaitUntilIdle();
    AccountData::TearDown();
    fake::ResetAll();
  }

  // Every application but Word without credit: Word's exhaustion exhausts the account.
  static void OnlyWordHoldsCredit() {
    for (int row = 1; row < kAuthorizedRows && gListAppAuthorized[row][kAuthExe][0] != '\0'; ++row)
      SetCell(row, kAuthCredit, "0");
  }

  // A process that runs on the workstation, and its record in a new snapshot.
  static ProcessRecord Running(int id, const char* name) {
    fake::processes::Add({static_cast<std::uint32_t>(id), name, "1000000025"});
    return ProcessRecord(new SProcess<SService>(id, NewTextCopy(name), nullptr));
  }
  ProcessRecord Started(int id, const char* name) {
    ProcessRecord record = Running(id, name);
    handler.TreatedStarted(record.get());
    return record;
  }
  void Tick(const ProcessRecord& record, int times = 1) {
    for (int i = 0; i < times; ++i) handler.ScannedProcess(record.get());
  }

  // The boxes shown so far, as "Title: text", once every notice thread is done.
  static std::vector<std::string> Notices() {
    EXPECT_TRUE(fake::threads::WaitUntilIdle());
    std::vector<std::string> shown;
    for (const fake::message_box::Box& box : fake::message_box::Boxes())
      shown.push_back(box.caption + ": " + box.text);
    return shown;
  }
  static std::vector<std::uint32_t> Terminated() {
    std::vector<std::uint32_t> ids;
    for (const fake::termination::Termination& t : fake::termination::Terminations())
      ids.push_back(t.id);
    return ids;
  }
  static std::vector<std::uint32_t> Pauses() {
    std::vector<std::uint32_t> ms;
    for (const fake::clock::Sleep& s : fake::clock::Sleeps()) ms.push_back(s.ms);
    return ms;
  }

  HandlerProcess handler;
};

// The texts the customer reads, as code page 1252 bytes.
#define NOTICE_A1(app)                                                 \
  "Information compte: Vous ne pouvez pas utiliser l'application " app \
  ", car vous n'\xEAtes pas abonn\xE9 \xE0 celui-ci.\n"
#define NOTICE_A2(app)                                                 \
  "Information compte: Vous ne pouvez pas utiliser l'application " app \
  ", car votre cr\xE9"                                                 \
  "dit pour celui-ci est \xE9puis\xE9.\n"
#define NOTICE_A3(app)                                                 \
  "Information compte: Vous ne pouvez pas utiliser l'application " app \
  ", car votre compte est \xE9puis\xE9.\n"
#define NOTICE_M1(app)               \
  "Information compte: Votre cr\xE9" \
  "dit pour l'application " app " est \xE9puis\xE9!"
#define NOTICE_M2                                                              \
  "Information compte: Votre compte est \xE9puis\xE9 vous allez \xEAtre d\xE9" \
  "connect\xE9."
