// The catalogue and account-table lookups and the account credit rule, on the shipped rows and on
// rows rewritten to reach the edge cases (repeated, exhausted, id 0).
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "AccountDataFixture.h"
#include "billing/AccountLookups.h"
#include "billing/AccountTables.h"

namespace {

struct Looked {
  int srvid;
  float step;
  std::string description;
};

Looked Lookup(const char* app) {
  Looked r{-7, -7.0f, ""};
  std::unique_ptr<char[]> desc(GetInformation(app, r.srvid, r.step));
  r.description = desc.get();
  return r;
}

}  // namespace

using CatalogueLookup = AccountData;

TEST_F(CatalogueLookup, ShippedRows) {
  struct Case {
    const char* app;
    int srvid;
    float step;
    const char* description;
  } cases[] = {
      {"winword.exe", 1, 0.2f, "Microsoft Word"},
      {"firefox.exe", 3, 0.2f, "Navigateur Firefox"},
      {"freecell.exe", 4, 0.1f, "FreeCell"},
      {"winmine.exe", 5, 0.01f, "D\xE9mineur"},
      {"msmsgs.exe", kSrvNotSubscribed, 0.0f, ""},  // managed, not subscribed
      {"WINWORD.EXE", 0, 0.0f, ""},                 // names are case-sensitive: not managed
      {"notepad.exe", 0, 0.0f, ""},
      {"", 0, 0.0f, ""},  // the empty end row is not a name
      {"winword.exe ", 0, 0.0f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app);
    const Looked r = Lookup(c.app);
    EXPECT_EQ(r.srvid, c.srvid);
    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(r.description, c.description);
  }
}

TEST_F(CatalogueLookup, RowEditsChangeTheAnswer) {
  SetRow(0, "winword.exe", "0", "0.2", "9.15");  // id 0: the application runs unmanaged
  EXPECT_EQ(Lookup("winword.exe").srvid, 0);

  SetRow(1, "winword.exe", "7", "0.5", "1");  // a repeated row: the first one wins
  SetRow(0, "winword.exe", "1", "0.2", "9.15");
  EXPECT_EQ(Lookup("winword.exe").srvid, 1);

  SetRow(2, "", "", "", "");  // rows after the end row are never read
  EXPECT_EQ(Lookup("winmine.exe").srvid, kSrvNotSubscribed);

  gListAppManaged[0][0][0] = '\0';  // an empty catalogue manages nothing
  EXPECT_EQ(Lookup("firefox.exe").srvid, 0);
}

using CreditRule = AccountData;

TEST_F(CreditRule, FloatSumWithEachAdditionInDouble) {
  EXPECT_EQ(static_cast<double>(GetAccountCredit()), 35.900001525878906);
  EXPECT_EQ(GetAccountCredit(1), 26.75f);
  EXPECT_EQ(GetAccountCredit(99), GetAccountCredit());

  // Each row's text is added in double to the float sum and the sum rounded to float at every
  // row: 0.1, 3.3, 0.2 give 3.6000001430511475, where a double sum rounded once, or float
  // additions of float cells, give 3.5999999046325684.
  SetRow(0, "a.exe", "1", "0", "0.1");
  SetRow(1, "b.exe", "2", "0", "3.3");
  SetRow(2, "c.exe", "3", "0", "0.2");
  SetRow(3, "", "", "", "");
  EXPECT_EQ(static_cast<double>(GetAccountCredit()), 3.6000001430511475);
}

TEST_F(CreditRule, LeavingOutAnIdLeavesOutEveryRowWithIt) {
  SetRow(1, "firefox.exe", "1", "0.2", "10");
  EXPECT_EQ(GetAccountCredit(1), 16.75f);
  SetRow(0, "", "", "", "");
  EXPECT_EQ(GetAccountCredit(), 0.0f);
  EXPECT_EQ(GetAccountCredit(1), 0.0f);
}

TEST_F(CreditRule, InitialCredit) {
  EXPECT_EQ(GetInitialCredit(1), 9.15f);
  EXPECT_EQ(GetInitialCredit(5), 1.75f);
  EXPECT_EQ(GetInitialCredit(2), 0.0f);  // in no row

  SetCell(0, kAuthCredit, "0");  // this service exhausted, the account not
  EXPECT_EQ(GetInitialCredit(1), 0.0f);
  SetCell(0, kAuthCredit, "-3");
  EXPECT_EQ(GetInitialCredit(1), 0.0f);

  SetAllCredits("0");  // the whole account exhausted
  EXPECT_EQ(GetInitialCredit(1), -100.0f);
  SetAllCredits("junk");  // text that is not a number reads as 0
  EXPECT_EQ(GetInitialCredit(3), -100.0f);

  SetRow(0, "winword.exe", "1", "0.2", "0");  // repeated id: the first row decides
  SetRow(1, "winword.exe", "1", "0.2", "5");
  EXPECT_EQ(GetInitialCredit(1), 0.0f);
}

using CustomerNumber = AccountData;

TEST_F(CustomerNumber, FromTheUserName) {
  struct Case {
    const char* name;
    int customer;
  } cases[] = {
      {"1000000025", 25},
      {"999999000", -1000},
      {"999999900", -100},
      {"999999998", -2},
      {"999999999", -1},
      {"jdupont", -1000000000},  // no leading digits: the value is 0
      {" \t+1000000007abc", 7},  // white space, sign and trailing text as atoi reads them
      {"2147483647", 1147483647},
      // Values beyond 32 bits saturate, and so does the difference: every name has a result.
      {"99999999999999999999999", 1147483647},
      {"2147483648", 1147483647},
      {"-2147483648", INT_MIN},
      {"-1500000000", INT_MIN},
      {"-99999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VerifyCustomerID(c.name), c.customer);
  }
}

TEST_F(CustomerNumber, ExhaustedAccountWhateverTheName) {
  SetAllCredits("0");
  SetCell(3, kAuthCredit, "-1.75");
  for (const char* name : {"1000000025", "999999000", "999999999", "jdupont"}) {
    EXPECT_EQ(VerifyCustomerID(name), -100) << name;
  }
  SetCell(3, kAuthCredit, "0.001");
  EXPECT_EQ(VerifyCustomerID("1000000025"), 25);
}

TEST_F(CustomerNumber, ScalarsAndSessionlessAccessors) {
  EXPECT_EQ(gCustomerID, -1);
  EXPECT_EQ(gFormuleID, -1);
  EXPECT_EQ(GetCustomerFormule(), 3);
  EXPECT_STREQ(gUsername, "1000000025");
  EXPECT_EQ(SetCustomerID(25), 25);
  EXPECT_EQ(SetFormuleID(3), 3);
  EXPECT_EQ(gCustomerID, 25);
  EXPECT_EQ(gFormuleID, 3);
  gUserFormuleID = -1;
  EXPECT_EQ(GetCustomerFormule(), -1);
  EXPECT_EQ(GetTime(), nullptr);
}
