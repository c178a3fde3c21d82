// The demonstration data: the shipped catalogue, plan 3, account 1000000025 and the reserved
// accounts, and the demo road of booking Word's whole credit.
#include "StoreBackends.h"

#include "server/store/DemoSeed.h"

using store::AccountState;

class DemoSeed : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    store::seedDemo(store());
  }
};
INSTANTIATE_FOR_EVERY_BACKEND(DemoSeed);

TEST_P(DemoSeed, CatalogueIsTheShippedOne) {
  const struct {
    const char* exe;
    const char* description;
    int service;
  } kCatalogue[] = {
      {"firefox.exe", "Navigateur Firefox", 3},     {"freecell.exe", "FreeCell", 4},
      {"msmsgs.exe", "Windows Messenger Live!", 2}, {"winmine.exe", "D\xE9mineur", 5},
      {"winword.exe", "Microsoft Word", 1},
  };
  const auto applications = store().applications();
  ASSERT_EQ(applications.size(), std::size(kCatalogue));
  for (std::size_t i = 0; i < applications.size(); ++i) {
    EXPECT_EQ(applications[i].exe, kCatalogue[i].exe);
    EXPECT_EQ(applications[i].description, kCatalogue[i].description);
    EXPECT_EQ(applications[i].service, kCatalogue[i].service);
  }
}

TEST_P(DemoSeed, Account25HasPlan3WithItsFourSubscriptions) {
  const auto account = store().findAccount("1000000025");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->state, AccountState::Active);
  EXPECT_FALSE(account->servicesUnavailable);
  EXPECT_EQ(account->plan, 3);
  const store::Subscription kExpected[] = {
      {1, 200, 9150}, {3, 200, 10000}, {4, 100, 15000}, {5, 10, 1750}};
  ASSERT_EQ(account->subscriptions.size(), std::size(kExpected));
  for (std::size_t i = 0; i < std::size(kExpected); ++i) {
    EXPECT_EQ(account->subscriptions[i].service, kExpected[i].service);
    EXPECT_EQ(account->subscriptions[i].step, kExpected[i].step);
    EXPECT_EQ(account->subscriptions[i].credit, kExpected[i].credit);
  }
  EXPECT_EQ(account->total, 35900);
  EXPECT_EQ(store().ledger("1000000025").size(), 4u);
  EXPECT_TRUE(store().verify().intact);
}

TEST_P(DemoSeed, ReservedAccountsAreInTheStatesTheirNumbersStandFor) {
  const struct {
    const char* userName;
    AccountState state;
    bool servicesUnavailable;
  } kReserved[] = {
      {"999999000", AccountState::Active, true},
      {"999999900", AccountState::Active, false},
      {"999999998", AccountState::Suspended, false},
      {"999999999", AccountState::NotActivated, false},
  };
  for (const auto& reserved : kReserved) {
    const auto account = store().findAccount(reserved.userName);
    ASSERT_TRUE(account) << reserved.userName;
    EXPECT_EQ(account->state, reserved.state) << reserved.userName;
    EXPECT_EQ(account->servicesUnavailable, reserved.servicesUnavailable) << reserved.userName;
    EXPECT_EQ(account->total, 0) << reserved.userName;
  }
}

TEST_P(DemoSeed, BookingWordsWholeCreditLeavesItAtZero) {
  store().addStation({"poste-1", "hash", 0, ""});
  const std::string session = store().openSession("poste-1", "1000000025", 1);
  const store::BookResult result = store().book(session, 1, 9150, "poste-1");
  EXPECT_EQ(result.credits[0].service, 1);
  EXPECT_EQ(result.credits[0].credit, 0);
  EXPECT_EQ(result.account, 26750);
}

TEST_P(DemoSeed, SeedingTwiceIsRefusedAndChangesNothing) {
  EXPECT_THROW(store::seedDemo(store()), store::StoreError);
  EXPECT_EQ(store().accounts().size(), 5u);
  EXPECT_EQ(store().ledgerSize(), 4);
  EXPECT_EQ(store().findAccount("1000000025")->total, 35900);
}
