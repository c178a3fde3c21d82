// Stations and operators: created once, found by name, the station's last contact kept.
#include "StoreBackends.h"

using store::StoreError;

// Stations adds nothing to StoreTest, so each case starts from an empty store, and the next line
// runs every case once for each entry of storeBackends().
class Stations : public StoreTest {};
INSTANTIATE_FOR_EVERY_BACKEND(Stations);

TEST_P(Stations, StationsAreAddedOnceAndRememberTheirLastContact) {
  // "poste-2" is added first, yet stations() must put "poste-1" at index 0: the list comes back
  // sorted by name, not in the order of adding.
  store().addStation({"poste-2", "hash-2", 0, ""});
  store().addStation({"poste-1", "hash-1", 0, ""});
  // A name already taken is refused even with another hash, and an empty token hash is refused
  // too, so only two stations exist.
  EXPECT_THROW(store().addStation({"poste-1", "other", 0, ""}), StoreError);
  EXPECT_THROW(store().addStation({"poste-3", "", 0, ""}), StoreError);
  // touchStation sets lastSeen and never creates a station: an unknown name throws, and "poste-2",
  // never touched, keeps 0.
  store().touchStation("poste-1", 1234);
  EXPECT_THROW(store().touchStation("poste-9", 1234), StoreError);
  const auto stations = store().stations();
  ASSERT_EQ(stations.size(), 2u);
  EXPECT_EQ(stations[0].name, "poste-1");
  EXPECT_EQ(stations[0].tokenHash, "hash-1");
  EXPECT_EQ(stations[0].lastSeen, 1234);
  EXPECT_EQ(stations[1].lastSeen, 0);
  EXPECT_FALSE(store().findStation("poste-9"));
}

TEST_P(Stations, OperatorsAreAddedOnceWithTheirRole) {
  store().addOperator({"ann", "scrypt$hash-a", store::Role::Admin, ""});
  store().addOperator({"bob", "scrypt$hash-b", store::Role::Cashier, ""});
  // A name already taken is refused whatever the role, and an empty password hash is refused, so
  // "cy" is never found and the count stays 2.
  EXPECT_THROW(store().addOperator({"ann", "x", store::Role::Cashier, ""}), StoreError);
  EXPECT_THROW(store().addOperator({"cy", "", store::Role::Cashier, ""}), StoreError);
  EXPECT_EQ(store().findOperator("ann")->role, store::Role::Admin);
  EXPECT_EQ(store().findOperator("bob")->passwordHash, "scrypt$hash-b");
  EXPECT_FALSE(store().findOperator("cy"));
  EXPECT_EQ(store().operators().size(), 2u);
}

TEST_P(Stations, EnumTextsGoBothWays) {
  for (auto state : {store::AccountState::Active, store::AccountState::Suspended,
                     store::AccountState::NotActivated}) {
    // back starts at Active, so only the Suspended and NotActivated rounds show that fromText
    // writes its result.
    store::AccountState back = store::AccountState::Active;
    EXPECT_TRUE(store::fromText(store::toText(state), &back));
    EXPECT_EQ(back, state);
  }
  store::EventKind kind = store::EventKind::Notice;
  EXPECT_TRUE(store::fromText("exhausted", &kind));
  EXPECT_EQ(kind, store::EventKind::Exhausted);
  // fromText matches exactly: the capitalised "Exhausted" is refused, and multi-word texts use a
  // hyphen or a space.
  EXPECT_FALSE(store::fromText("Exhausted", &kind));
  EXPECT_STREQ(store::toText(store::LedgerKind::TopUp), "top-up");
  EXPECT_STREQ(store::toText(store::AccountState::NotActivated), "not activated");
}
