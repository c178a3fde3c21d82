// Group commit: the calls of one pass are committed together; a failing call undoes only itself,
// a rolled-back pass leaves nothing, and nothing of a pass shows before it is committed.
#include <stdexcept>

#include "StoreBackends.h"

using store::CallScope;
using store::StoreError;

namespace {
const char kAccount[] = "1000000042";
}  // namespace

class Pass : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    addBasicAccount();
    _session = store().openSession("station-1", kAccount, 1000);
  }
  store::Thousandths credit(int service) {
    return store().findAccount(kAccount)->subscriptions[service - 1].credit;
  }
  std::string _session;
};
INSTANTIATE_FOR_EVERY_BACKEND(Pass);

TEST_P(Pass, AFailingCallIsUndoneAndTheOthersOfThePassStay) {
  store().beginPass();
  {
    CallScope call(store());
    store().topUp(kAccount, 1, 1000, "first", "ann");
    call.release();
  }
  try {
    CallScope call(store());
    store().topUp(kAccount, 2, 1000, "second", "ann");
    store().book(_session, 1, 500, "station-1");
    throw std::runtime_error("the method failed after two writes");
  } catch (const std::runtime_error&) {
  }
  // A store call that fails on its own, outside any CallScope of the program.
  EXPECT_THROW(store().topUp("1000000099", 1, 1000, "third", "ann"), StoreError);
  {
    CallScope call(store());
    store().book(_session, 1, 300, "station-1");
    call.release();
  }
  store().commitPass();
  reopen();
  EXPECT_EQ(credit(1), 10000 + 1000 - 300);
  EXPECT_EQ(credit(2), 5000);
  EXPECT_EQ(store().booked(_session, 1), 300);
  EXPECT_EQ(store().ledgerSize(), 4);
  const store::VerifyResult verified = store().verify();
  EXPECT_TRUE(verified.intact) << verified.why;
  // The undone top-up's request id is free again.
  EXPECT_FALSE(store().topUp(kAccount, 2, 1000, "second", "ann").repeated);
}

TEST_P(Pass, ARolledBackPassLeavesNothing) {
  store().beginPass();
  store().topUp(kAccount, 1, 1000, "first", "ann");
  store().book(_session, 2, 700, "station-1");
  store().addEvent({0, "station-1", store::EventKind::Notice, "", "", "hello", 5});
  store().rollbackPass();
  EXPECT_FALSE(store().inPass());
  reopen();
  EXPECT_EQ(credit(1), 10000);
  EXPECT_EQ(credit(2), 5000);
  EXPECT_EQ(store().booked(_session, 2), 0);
  EXPECT_TRUE(store().eventsAfter(0).empty());
  EXPECT_EQ(store().ledgerSize(), 2);
}

TEST_P(Pass, NothingOfAPassShowsElsewhereBeforeItsCommit) {
  store().beginPass();
  store().book(_session, 1, 2000, "station-1");
  {
    const auto reader = store::openStore(location());
    EXPECT_EQ(reader->findAccount(kAccount)->subscriptions[0].credit, 10000);
  }
  store().commitPass();
  const auto reader = store::openStore(location());
  EXPECT_EQ(reader->findAccount(kAccount)->subscriptions[0].credit, 8000);
}

TEST_P(Pass, CallsOutsideAPassCommitAsOneOrNotAtAll) {
  try {
    CallScope call(store());
    store().topUp(kAccount, 1, 1000, "first", "ann");
    store().topUp(kAccount, 2, 1000, "second", "ann");
    throw std::runtime_error("the command failed half-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(store().inPass());
  {
    CallScope call(store());
    store().topUp(kAccount, 1, 1000, "first", "ann");
    store().topUp(kAccount, 2, 1000, "second", "ann");
    call.release();
  }
  reopen();
  EXPECT_EQ(credit(1), 11000);
  EXPECT_EQ(credit(2), 6000);
}

TEST_P(Pass, MisusedPassesAreRefused) {
  EXPECT_THROW(store().commitPass(), StoreError);
  store().rollbackPass();  // nothing to undo: no effect, no error
  store().beginPass();
  EXPECT_THROW(store().beginPass(), StoreError);
  EXPECT_THROW(store().backup(scratch() + "/copy.db"), StoreError);
  store().topUp(kAccount, 1, 1000, "first", "ann");
  {
    // A call still open when the pass is committed: the pass is not kept.
    CallScope call(store());
    EXPECT_THROW(store().commitPass(), StoreError);
  }
  EXPECT_FALSE(store().inPass());
  EXPECT_EQ(credit(1), 10000);
  store().beginPass();
  store().commitPass();
}
