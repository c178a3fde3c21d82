// A new store is created at the program's schema version, and opening it again changes nothing.
#include "StoreBackends.h"

#include "server/store/DemoSeed.h"

using store::StoreError;

class Migration : public StoreTest {};
INSTANTIATE_FOR_EVERY_BACKEND(Migration);

TEST_P(Migration, NewStoreStartsEmptyWithDefaultSettings) {
  EXPECT_GE(store().schemaVersion(), 1);
  EXPECT_TRUE(store().accounts().empty());
  EXPECT_TRUE(store().applications().empty());
  EXPECT_EQ(store().ledgerSize(), 0);
  const store::Settings settings = store().settings();
  EXPECT_FALSE(settings.maintenance);
  EXPECT_EQ(settings.bookEverySeconds, 60);
  const store::VerifyResult verified = store().verify();
  EXPECT_TRUE(verified.intact) << verified.why;
  EXPECT_EQ(verified.entries, 0);
}

TEST_P(Migration, ReopeningKeepsVersionAndData) {
  const int version = store().schemaVersion();
  store::seedDemo(store());
  store().setSettings({true, 30});
  reopen();
  reopen();
  EXPECT_EQ(store().schemaVersion(), version);
  EXPECT_EQ(store().accounts().size(), 5u);
  EXPECT_EQ(store().findAccount("1000000025")->total, 35900);
  EXPECT_TRUE(store().settings().maintenance);
  EXPECT_EQ(store().settings().bookEverySeconds, 30);
  EXPECT_TRUE(store().verify().intact);
}

TEST_P(Migration, SettingsRefuseANonPositiveBookingPeriod) {
  EXPECT_THROW(store().setSettings({false, 0}), StoreError);
  EXPECT_EQ(store().settings().bookEverySeconds, 60);
}
