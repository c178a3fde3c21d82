// TEMPORARY test double of account admission for the window's tests, until admission lands (then
// deleted with agent/PendingAdmission.*). It follows the admission rule for the names the tests
// use: the reserved account numbers are refused after their pause (999999000: 4000 ms, the other
// three: 2000 ms), any other name is admitted with its customer number and plan 3.
#include <cstdlib>
#include <cstring>

#include "agent/PendingAdmission.h"
#include "platform/Clock.h"

int gCustomerID = -1;
int gFormuleID = -1;

bool StartUserService(char* pUsername) {
  const char* refused[] = {"999999900", "999999998", "999999999"};
  if (std::strcmp(pUsername, "999999000") == 0) {
    platform::SleepMilliseconds(4000);
    return false;
  }
  for (const char* name : refused) {
    if (std::strcmp(pUsername, name) == 0) {
      platform::SleepMilliseconds(2000);
      return false;
    }
  }
  gCustomerID = static_cast<int>(std::strtol(pUsername, nullptr, 10) - 1000000000L);
  gFormuleID = 3;
  return true;
}
