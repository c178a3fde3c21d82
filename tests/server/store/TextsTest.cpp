// Texts from outside are stored and read back byte for byte, whatever they look like, within the
// store's limits; an oversized one is refused before it reaches the database.
#include <string>

#include "StoreBackends.h"

using store::StoreError;

namespace {

// Quotes, SQL fragments, markup, bytes that are not UTF-8, and format or parameter placeholders:
// each must be stored as plain bytes and never interpreted.
const std::string kHostileTexts[] = {
    "'; DROP TABLE accounts; --",
    "<script>alert(1)</script>",
    "\" OR \"1\"=\"1",
    "Robert'); DELETE FROM ledger WHERE ('1'='1",
    "D\xE9mineur \xE9\xE8\xE0",  // code page 1252 bytes, not UTF-8
    "%s%n%x \\ ? ?1 :name @p $1",
};

}  // namespace

class Texts : public StoreTest {};
INSTANTIATE_FOR_EVERY_BACKEND(Texts);

TEST_P(Texts, HostileTextsAreStoredVerbatimInEveryField) {
  store().putPlan({1, {{1, 100}}});
  int n = 0;
  for (const std::string& text : kHostileTexts) {
    SCOPED_TRACE(text);
    // The counter makes every name unique, because stations, operators and accounts can each be
    // added only once per name; the first name is the first text followed by "1".
    const std::string suffix = std::to_string(++n);
    const std::string name = text + suffix;
    store().putApplication({name, text, 1});
    store().addStation({name, text, 0, text});
    store().addOperator({name, text, store::Role::Cashier, text});
    store().addAccount(name, 1);
    // 1000 topped up minus the 250 booked leaves the total of 750 checked below. The ledger holds
    // the top-up first and the booking second.
    store().topUp(name, 1, 1000, text + "-request", name);
    const std::string session = store().openSession(name, name, 1);
    store().book(session, 1, 250, name);
    // addEvent returns the new event's id. eventsAfter leaves out the id it is given, so asking
    // after event - 1 with a limit of 1 reads back exactly this event.
    const std::int64_t event =
        store().addEvent({0, name, store::EventKind::Refused, text, text, text, 7});

    EXPECT_EQ(store().findStation(name)->tokenHash, text);
    EXPECT_EQ(store().findStation(name)->branch, text);
    EXPECT_EQ(store().findOperator(name)->passwordHash, text);
    EXPECT_EQ(store().findAccount(name)->total, 750);
    EXPECT_EQ(store().findSession(session)->userName, name);
    const auto entries = store().ledger(name);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].requestId, text + "-request");
    EXPECT_EQ(entries[1].who, name);
    const auto events = store().eventsAfter(event - 1, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].user, text);
    EXPECT_EQ(events[0].exe, text);
    EXPECT_EQ(events[0].text, text);
  }
  const auto applications = store().applications();
  // After the loop there is one application and one account for each text, and verify() then
  // checks the whole store; why explains a failure.
  ASSERT_EQ(applications.size(), std::size(kHostileTexts));
  EXPECT_EQ(store().accounts().size(), std::size(kHostileTexts));
  const store::VerifyResult verified = store().verify();
  EXPECT_TRUE(verified.intact) << verified.why;
}

TEST_P(Texts, ATenMegabyteUserNameIsRefusedWithoutHarm) {
  addBasicAccount();
  // 10 MiB of digits, far beyond kMaxNameBytes.
  const std::string huge(10 * 1024 * 1024, '9');
  try {
    store().addAccount(huge, 7);
    FAIL() << "a 10 MB user name was stored";
  } catch (const StoreError& error) {
    // The message names the limit and does not carry the name along.
    EXPECT_LT(std::string(error.what()).size(), 200u);
  }
  // Once refused, the huge name is not found by any lookup and is refused by every write. Only the
  // basic account remains, and no event was recorded.
  EXPECT_FALSE(store().findAccount(huge));
  EXPECT_THROW(store().openSession("station-1", huge, 1), StoreError);
  EXPECT_THROW(store().topUp(huge, 1, 1000, "r", "ann"), StoreError);
  EXPECT_THROW(store().addEvent({0, "station-1", store::EventKind::Refused, huge, "", "", 1}),
               StoreError);
  EXPECT_FALSE(store().findSession(huge));
  EXPECT_FALSE(store().closeSession(huge, 1));
  EXPECT_EQ(store().accounts().size(), 1u);
  EXPECT_TRUE(store().eventsAfter(0).empty());
}

TEST_P(Texts, LimitsAreExactAndEmptyOrNulNamesRefused) {
  addBasicAccount();
  // The limit is exact: kMaxNameBytes bytes are accepted, and one byte more is refused.
  const std::string longest(store::kMaxNameBytes, 'a');
  store().addAccount(longest, 7);
  EXPECT_TRUE(store().findAccount(longest));
  EXPECT_THROW(store().addAccount(longest + "a", 7), StoreError);
  EXPECT_THROW(store().addAccount("", 7), StoreError);
  // The literal is split so that the digits after "\0" are not read as part of an octal escape.
  // Its length of 11 covers "10000", the NUL and "00042".
  EXPECT_THROW(store().addAccount(std::string("10000\0"
                                              "00042",
                                              11),
                                  7),
               StoreError);

  const std::string longestText(store::kMaxTextBytes, 't');
  // kMaxTextBytes is exact in the same way. An event for an unknown station is refused as well, so
  // exactly one event remains.
  store().addEvent({0, "station-1", store::EventKind::Notice, "", "", longestText, 1});
  EXPECT_THROW(
      store().addEvent({0, "station-1", store::EventKind::Notice, "", "", longestText + "t", 1}),
      StoreError);
  EXPECT_THROW(store().addEvent({0, "no-station", store::EventKind::Notice, "", "", "x", 1}),
               StoreError);
  EXPECT_EQ(store().eventsAfter(0).size(), 1u);
}

TEST_P(Texts, EventsComeBackInOrderAfterAnId) {
  addBasicAccount();
  std::int64_t ids[3];
  const store::EventKind kinds[] = {store::EventKind::Refused, store::EventKind::Terminated,
                                    store::EventKind::Exhausted};
  for (int i = 0; i < 3; ++i) {
    // The events get times 100, 101 and 102. eventsAfter(0) returns them in the order they were
    // added, so index 2 has time 102.
    ids[i] = store().addEvent({0, "station-1", kinds[i], "1000000042", "winword.exe",
                               "event " + std::to_string(i), 100 + i});
  }
  const auto all = store().eventsAfter(0);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].kind, store::EventKind::Terminated);
  EXPECT_EQ(all[2].at, 102);
  // The given id is left out and the second argument caps the count: after ids[0] with a limit of
  // 1 only ids[1] comes back, and after the last id nothing does.
  const auto later = store().eventsAfter(ids[0], 1);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].id, ids[1]);
  EXPECT_TRUE(store().eventsAfter(ids[2]).empty());
}
