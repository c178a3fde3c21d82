// Branches of a chain: stations and operators each belong to one, the floor's listings (stations,
// open sessions, events) can be narrowed to one, and accounts and their credit stay shared.
#include <functional>
#include <string>
#include <vector>

#include "StoreBackends.h"

using store::StoreError;

namespace {

const char kAccount[] = "1000000042";

template <typename T, typename Field>
std::vector<std::string> namesOf(const std::vector<T>& rows, Field field) {
  std::vector<std::string> names;
  for (const T& row : rows) names.push_back(row.*field);
  return names;
}

using Names = std::vector<std::string>;

}  // namespace

class Branches : public StoreTest {
protected:
  // Branches "nord" and "sud" besides the default one; station-1 in the default branch (from
  // addBasicAccount), poste-n in nord, poste-s in sud; one session and one event on each.
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    addBasicAccount();
    store().addBranch("nord");
    store().addBranch("sud");
    store().addStation({"poste-n", "hash-n", 0, "nord"});
    store().addStation({"poste-s", "hash-s", 0, "sud"});
    for (const char* station : {"station-1", "poste-n", "poste-s"}) {
      _sessions.push_back(store().openSession(station, kAccount, 1000 + _sessions.size()));
      store().addEvent({0, station, store::EventKind::Notice, "", "", station, 5});
    }
  }
  std::vector<std::string> _sessions;
};
INSTANTIATE_FOR_EVERY_BACKEND(Branches);

TEST_P(Branches, ListingsOfTheFloorNarrowToOneBranchOrShowThemAll) {
  EXPECT_EQ(store().branches(), (Names{store::kDefaultBranch, "nord", "sud"}));
  EXPECT_EQ(store().findStation("station-1")->branch, store::kDefaultBranch);
  EXPECT_EQ(store().findStation("poste-n")->branch, "nord");
  const struct {
    const char* branch;
    Names stations;  // by name
    Names floor;     // the stations of the open sessions by opening time, and of the events by id
  } kCases[] = {
      {store::kAllBranches,
       {"poste-n", "poste-s", "station-1"},
       {"station-1", "poste-n", "poste-s"}},
      {store::kDefaultBranch, {"station-1"}, {"station-1"}},
      {"nord", {"poste-n"}, {"poste-n"}},
      {"sud", {"poste-s"}, {"poste-s"}},
      {"ouest", {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.branch);
    EXPECT_EQ(namesOf(store().stations(c.branch), &store::Station::name), c.stations);
    EXPECT_EQ(namesOf(store().openSessions(c.branch), &store::Session::station), c.floor);
    EXPECT_EQ(namesOf(store().eventsAfter(0, 1000, c.branch), &store::Event::station), c.floor);
  }
  // The limit counts the branch's events only.
  EXPECT_EQ(namesOf(store().eventsAfter(0, 1, "sud"), &store::Event::station), Names{"poste-s"});
}

TEST_P(Branches, AccountsAndTheirCreditAreSharedByEveryBranch) {
  store().book(_sessions[1], 1, 1000, "poste-n");
  const store::BookResult result = store().book(_sessions[2], 1, 2500, "poste-s");
  EXPECT_EQ(result.credits[0].credit, 10000 - 1000 - 2500);
  store().topUp(kAccount, 1, 500, "sud-desk", "cashier-s");
  EXPECT_EQ(store().findAccount(kAccount)->subscriptions[0].credit, 7000);
  EXPECT_TRUE(store().verify().intact);
}

TEST_P(Branches, OperatorsBelongToABranchAndEachMustBeKnown) {
  store().addOperator({"ann", "scrypt$a", store::Role::Admin, ""});
  store().addOperator({"nina", "scrypt$n", store::Role::Cashier, "nord"});
  EXPECT_EQ(store().findOperator("ann")->branch, store::kDefaultBranch);
  EXPECT_EQ(store().findOperator("nina")->branch, "nord");
  const struct {
    const char* what;
    std::function<void()> call;
  } kRefused[] = {
      {"station in an unknown branch",
       [&] {
         store().addStation({"poste-o", "h", 0, "ouest"});
       }},
      {"operator in an unknown branch",
       [&] {
         store().addOperator({"olga", "scrypt$o", store::Role::Cashier, "ouest"});
       }},
      {"branch added twice", [&] { store().addBranch("nord"); }},
      {"empty branch", [&] { store().addBranch(""); }},
      {"oversized branch", [&] { store().addBranch(std::string(store::kMaxNameBytes + 1, 'b')); }},
      {"station moved to an unknown branch", [&] { store().setStationBranch("poste-n", "ouest"); }},
      {"unknown station moved", [&] { store().setStationBranch("poste-x", "sud"); }},
      {"operator moved to an unknown branch", [&] { store().setOperatorBranch("nina", "ouest"); }},
      {"unknown operator moved", [&] { store().setOperatorBranch("olga", "sud"); }},
  };
  for (const auto& c : kRefused) EXPECT_THROW(c.call(), StoreError) << c.what;
  EXPECT_FALSE(store().findStation("poste-o"));
  EXPECT_FALSE(store().findOperator("olga"));
  EXPECT_EQ(store().branches().size(), 3u);
  EXPECT_EQ(store().findStation("poste-n")->branch, "nord");
  EXPECT_EQ(store().findOperator("nina")->branch, "nord");
}

TEST_P(Branches, AStationMovedToAnotherBranchTakesItsSessionsAndEventsAlong) {
  store().addOperator({"nina", "scrypt$n", store::Role::Cashier, "nord"});
  store().setStationBranch("poste-n", "sud");
  store().setOperatorBranch("nina", "sud");
  EXPECT_EQ(store().findOperator("nina")->branch, "sud");
  EXPECT_TRUE(store().stations("nord").empty());
  EXPECT_TRUE(store().openSessions("nord").empty());
  EXPECT_EQ(namesOf(store().openSessions("sud"), &store::Session::station),
            (Names{"poste-n", "poste-s"}));
  EXPECT_EQ(store().eventsAfter(0, 1000, "sud").size(), 2u);
}
