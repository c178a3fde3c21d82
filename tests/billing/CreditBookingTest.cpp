// Booking consumed credit back into the account table, and reading service lines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "AccountDataFixture.h"
#include "billing/AccountLookups.h"
#include "billing/ServiceLine.h"
#include "billing/TableText.h"

using CreditBooking = AccountData;

TEST_F(CreditBooking, WritesTheRemainingCreditAsText) {
  struct Case {
    const char* cell;
    float used;
    const char* written;
  } cases[] = {
      {"9.15", 2.0f, "7.150"},
      {"9.15", 9.15f, "0.000"},
      {"9.15", 109.15f, "-100.000"},
      {"9.15", 5.65f, "3.500"},
      {"10", 0.0f, "10.000"},
      {"junk", 1.5f, "-1.500"},
      {"-9999.999", 0.0f, "-9999.999"},  // the widest texts of the "%5.3f" range
      {"99999.999", 0.0f, "99999.999"},
      // Beyond that range the text is still "%5.3f" while the cell can hold it...
      {"-9999", 5.0f, "-10004.000"},
      {"99999", -5.0f, "100004.000"},
      {"0", 12345678.0f, "-12345678.000"},
      // ...and the most significant digits that fit the cell past that.
      {"0", 1e9f, "-1000000000"},
      {"0", 1e12f, "-999999995904"},
      {"0", -3e38f, "3.00000001e+38"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cell) + " - " + std::to_string(c.used));
    RestoreShippedAccountData();
    SetCell(0, kAuthCredit, c.cell);
    EXPECT_EQ(ConsignerFinSessionSrv(1, nullptr, c.used), 1);
    EXPECT_STREQ(Credit(0), c.written);
    EXPECT_LT(std::strlen(Credit(0)), static_cast<std::size_t>(kAuthorizedCellSize));
    EXPECT_STREQ(Credit(1), "10");  // the neighbouring cell is untouched
  }
}

TEST_F(CreditBooking, NoConsumptionIsLostOverManyBookings) {
  // An account that keeps being booked past exhaustion goes far below -9999.999; every booking
  // must still count.
  for (int i = 0; i < 400; ++i) ConsignerFinSessionSrv(1, nullptr, 100.0f + 9.15f);
  EXPECT_NEAR(ReadTableDouble(Credit(0)), 9.15 - 400 * static_cast<double>(109.15f), 0.001);
  EXPECT_STREQ(Credit(0), "-43650.850");
}

TEST_F(CreditBooking, FirstMatchingRowOnlyAndUnknownIdsChangeNothing) {
  SetRow(2, "winword.exe", "1", "0.2", "4");
  ConsignerFinSessionSrv(1, "2024-01-01", 1.0f);
  EXPECT_STREQ(Credit(0), "8.150");
  EXPECT_STREQ(Credit(2), "4");

  char before[sizeof gListAppAuthorized];
  std::memcpy(before, gListAppAuthorized, sizeof before);
  EXPECT_EQ(ConsignerFinSessionSrv(42, nullptr, 1.0f), 1);
  EXPECT_EQ(std::memcmp(before, gListAppAuthorized, sizeof before), 0);
}

TEST(ServiceLine, Fields) {
  const std::string longText(60, 'x');
  const std::string cut(kServiceLineFieldMax, 'x');
  struct Case {
    std::string line;
    int idsrv;
    float step;
    std::string description;
  } cases[] = {
      {"3:0.2:Navigateur Firefox\n", 3, 0.2f, "Navigateur Firefox"},
      {"3", 3, 0.0f, ""},
      {"3:0.2", 3, 0.2f, ""},
      {"", 0, 0.0f, ""},
      {"x:y:z", 0, 0.0f, "z"},
      {"1:0.5:a:b\nnext line", 1, 0.5f, "a:b"},
      {"5:0.01:" + longText, 5, 0.01f, cut},
      // A long field is cut, and the next field still starts after that field's own ':'.
      {longText + ":0.5:Desc", 0, 0.5f, "Desc"},
      {"7:" + longText + ":Desc", 7, 0.0f, "Desc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int idsrv = -7;
    float step = -7.0f;
    std::unique_ptr<char[]> description(GetSrvIDAndDesc(c.line.c_str(), idsrv, step));
    EXPECT_EQ(idsrv, c.idsrv);
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(std::string(description.get()), c.description);
  }
}
