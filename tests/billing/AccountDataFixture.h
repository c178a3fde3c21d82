// A test fixture that starts every case from the shipped account data and can rewrite cells.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "billing/AccountTables.h"

// Shipped data is restored both before and after each case, so cell edits made by a case, even one
// that fails halfway, never reach the next.
class AccountData : public ::testing::Test {
protected:
  void SetUp() override { RestoreShippedAccountData(); }
  void TearDown() override { RestoreShippedAccountData(); }

  static void SetCell(int row, int cell, const char* text) {
    // snprintf cuts text longer than kAuthorizedCellSize - 1 and always writes the terminator, so
    // the cell stays a string.
    std::snprintf(gListAppAuthorized[row][cell], kAuthorizedCellSize, "%s", text);
  }
  static void SetRow(int row, const char* exe, const char* srvid, const char* step,
                     const char* credit) {
    SetCell(row, kAuthExe, exe);
    SetCell(row, kAuthSrvId, srvid);
    SetCell(row, kAuthStep, step);
    SetCell(row, kAuthCredit, credit);
  }
  static void SetAllCredits(const char* credit) {
    // Stops at the first row with an empty executable cell, the end row, so rows after it keep
    // their text.
    for (int row = 0; row < kAuthorizedRows && gListAppAuthorized[row][kAuthExe][0] != '\0';
         ++row) {
      SetCell(row, kAuthCredit, credit);
    }
  }
  static const char* Credit(int row) { return gListAppAuthorized[row][kAuthCredit]; }
};
