// Top-ups and corrections: booked once per request id, refused when they make no sense; accounts,
// plans and their credits.
#include "StoreBackends.h"

using store::StoreError;
using store::TopUpResult;

namespace {
// The account addBasicAccount creates, with 10000 on service 1 and 5000 on service 2.
const char kAccount[] = "1000000042";
}  // namespace

class TopUp : public StoreTest {
protected:
  void SetUp() override {
    // The base SetUp opens the store before addBasicAccount writes to it.
    StoreTest::SetUp();
    addBasicAccount();
  }
};
INSTANTIATE_FOR_EVERY_BACKEND(TopUp);

TEST_P(TopUp, ARepeatedRequestIdReturnsTheFirstResultAndBooksNothing) {
  // credit is the service's balance after the top-up: 10000 + 2500 = 12500.
  const TopUpResult first = store().topUp(kAccount, 1, 2500, "req-7", "ann");
  EXPECT_FALSE(first.repeated);
  EXPECT_EQ(first.credit, 12500);
  store().topUp(kAccount, 1, 1000, "req-8", "ann");
  // The repeat gets the first entry id and the first credit, 12500, not the 13500 that stands
  // after "req-8". The ledger holds 4 entries: the two basic top-ups, "req-7" and "req-8".
  const TopUpResult again = store().topUp(kAccount, 1, 2500, "req-7", "ann");
  EXPECT_TRUE(again.repeated);
  EXPECT_EQ(again.entryId, first.entryId);
  EXPECT_EQ(again.credit, 12500);
  EXPECT_EQ(store().findAccount(kAccount)->subscriptions[0].credit, 13500);
  EXPECT_EQ(store().ledgerSize(), 4);
  EXPECT_TRUE(store().verify().intact);
}

TEST_P(TopUp, ARequestIdReusedForAnotherTopUpIsRefused) {
  store().topUp(kAccount, 1, 2500, "req-7", "ann");
  // The second account exists, so the other-account case below fails on the reused id, not on an
  // unknown account.
  store().addAccount("1000000043", 7);
  // A request id belongs to its whole request: another amount, service, account or kind (a
  // correction) throws. The ledger stays at 3: the two basic top-ups plus "req-7".
  EXPECT_THROW(store().topUp(kAccount, 1, 2600, "req-7", "ann"), StoreError);
  EXPECT_THROW(store().topUp(kAccount, 2, 2500, "req-7", "ann"), StoreError);
  EXPECT_THROW(store().topUp("1000000043", 1, 2500, "req-7", "ann"), StoreError);
  EXPECT_THROW(store().correct(kAccount, 1, 2500, "req-7", "ann"), StoreError);
  EXPECT_EQ(store().ledgerSize(), 3);
}

TEST_P(TopUp, SenselessTopUpsAreRefusedAndWriteNothing) {
  // Plan 8 offers service 9, so case r5 is refused because service 9 is outside the account's plan
  // 7, not because the service is unknown.
  store().putPlan({8, {{9, 100}}});
  const struct {
    const char* what;
    const char* account;
    int service;
    store::Thousandths amount;
    const char* requestId;
  } kRefused[] = {
      {"zero", kAccount, 1, 0, "r1"},
      {"negative", kAccount, 1, -100, "r2"},
      {"beyond the limit", kAccount, 1, store::kMaxAmount + 1, "r3"},
      {"unknown account", "1000000099", 1, 100, "r4"},
      {"service outside the plan", kAccount, 9, 100, "r5"},
      {"empty request id", kAccount, 1, 100, ""},
      // A booking's request id taken first would make that booking fail for good.
      {"request id of a booking", kAccount, 1, 100, "book:0123:1:500"},
  };
  // Each case throws and writes nothing: the ledger keeps its 2 entries and the total stays 10000
  // + 5000 = 15000.
  for (const auto& c : kRefused) {
    EXPECT_THROW(store().topUp(c.account, c.service, c.amount, c.requestId, "ann"), StoreError)
        << c.what;
  }
  EXPECT_EQ(store().ledgerSize(), 2);
  EXPECT_EQ(store().findAccount(kAccount)->total, 15000);
}

TEST_P(TopUp, ACorrectionMayTakeCreditAway) {
  // A correction may be negative and push the balance below zero: 5000 - 6000 = -1000. A zero
  // correction is still refused.
  const TopUpResult result = store().correct(kAccount, 2, -6000, "fix-1", "boss");
  EXPECT_EQ(result.credit, -1000);
  EXPECT_THROW(store().correct(kAccount, 2, 0, "fix-2", "boss"), StoreError);
  const auto entries = store().ledger(kAccount);
  EXPECT_EQ(entries.back().kind, store::LedgerKind::Correction);
  EXPECT_EQ(entries.back().who, "boss");
  EXPECT_EQ(entries.back().requestId, "fix-1");
  EXPECT_TRUE(store().verify().intact);
}

TEST_P(TopUp, APlanChangeKeepsCreditsAndCountsOnlyThePlansServices) {
  // Moving from plan 7 to plan 8 keeps service 2 at 5000 and adds service 3 with step 300 and no
  // credit. The total counts only plan 8's services (5000), yet moving back to 7 gives 15000
  // again, so service 1's 10000 was kept.
  store().putPlan({8, {{2, 100}, {3, 300}}});
  store::AccountChanges changes;
  changes.setPlan = true;
  changes.plan = 8;
  store().setAccount(kAccount, changes);
  auto account = store().findAccount(kAccount);
  ASSERT_EQ(account->subscriptions.size(), 2u);
  EXPECT_EQ(account->subscriptions[0].service, 2);
  EXPECT_EQ(account->subscriptions[0].credit, 5000);
  EXPECT_EQ(account->subscriptions[1].service, 3);
  EXPECT_EQ(account->subscriptions[1].step, 300);
  EXPECT_EQ(account->subscriptions[1].credit, 0);
  EXPECT_EQ(account->total, 5000);
  changes.plan = 7;
  store().setAccount(kAccount, changes);
  EXPECT_EQ(store().findAccount(kAccount)->total, 15000);
  // With no plan the account lists no subscriptions and its total is 0.
  changes.plan = store::kNoPlan;
  store().setAccount(kAccount, changes);
  account = store().findAccount(kAccount);
  EXPECT_EQ(account->plan, store::kNoPlan);
  EXPECT_TRUE(account->subscriptions.empty());
  EXPECT_EQ(account->total, 0);
  EXPECT_TRUE(store().verify().intact);
}

TEST_P(TopUp, AccountsAreCreatedOnceWithAKnownPlanAndChangedByState) {
  EXPECT_THROW(store().addAccount(kAccount, 7), StoreError);
  EXPECT_THROW(store().addAccount("1000000050", 99), StoreError);
  // kNoPlan is accepted when creating an account, while the unknown plan 99 is not; the third
  // argument sets the starting state.
  store().addAccount("1000000050", store::kNoPlan, store::AccountState::NotActivated);
  store::AccountChanges changes;
  // Only fields whose set flag is true are changed; the others keep their stored values.
  changes.setState = true;
  changes.state = store::AccountState::Suspended;
  changes.setServicesUnavailable = true;
  changes.servicesUnavailable = true;
  store().setAccount("1000000050", changes);
  const auto account = store().findAccount("1000000050");
  EXPECT_EQ(account->state, store::AccountState::Suspended);
  EXPECT_TRUE(account->servicesUnavailable);
  EXPECT_EQ(account->plan, store::kNoPlan);
  // Changing an unknown account throws.
  EXPECT_THROW(store().setAccount("1000000051", changes), StoreError);
  // A change with an unknown plan is refused whole: the state it carried is not kept either.
  changes.state = store::AccountState::Active;
  changes.setPlan = true;
  changes.plan = 99;
  EXPECT_THROW(store().setAccount("1000000050", changes), StoreError);
  EXPECT_EQ(store().findAccount("1000000050")->state, store::AccountState::Suspended);
  // Only the basic account and "1000000050" exist; the refused creations added nothing.
  EXPECT_EQ(store().accounts().size(), 2u);
}
