// session.open's admission: the customer number as the agent reads a name, and which refusal
// comes first when an account has several reasons to be refused.
#include <gtest/gtest.h>

#include "server/Admission.h"

namespace vorlend_server {
namespace {

TEST(CustomerNumber, ReadsTheNameAsAtoiDoesLessOneBillion) {
  const struct {
    const char* name;
    int number;
  } cases[] = {
      {"1000000025", 25},   {"999999000", -1000},
      {"  1000000007x", 7}, {"+1000000001", 1},
      {"abc", -1000000000}, {"", -1000000000},
      {"-5", -1000000005},  {"99999999999999999999", 1147483647},
  };
  for (const auto& c : cases) EXPECT_EQ(CustomerNumber(c.name), c.number) << c.name;
}

store::Account Account(store::AccountState state, bool unavailable, store::Thousandths total) {
  store::Account a;
  a.userName = "1000000025";
  a.state = state;
  a.servicesUnavailable = unavailable;
  a.total = total;
  return a;
}

TEST(AdmissionRefusal, TheFirstRuleThatAppliesDecides) {
  using S = store::AccountState;
  const struct {
    bool maintenance;
    std::optional<store::Account> account;
    int refusal;
  } cases[] = {
      {false, Account(S::Active, false, 1), 0},
      {true, Account(S::Active, false, 1), kStatusServicesUnavailable},
      {true, std::nullopt, kStatusServicesUnavailable},
      {false, std::nullopt, kStatusNotActivated},
      {false, Account(S::NotActivated, true, 0), kStatusNotActivated},
      {false, Account(S::Suspended, true, 0), kStatusSuspended},
      {false, Account(S::Active, true, 0), kStatusServicesUnavailable},
      {false, Account(S::Active, false, 0), kStatusExhausted},
      {false, Account(S::Active, false, -850), kStatusExhausted},
  };
  for (const auto& c : cases) EXPECT_EQ(AdmissionRefusal(c.maintenance, c.account), c.refusal);
}

}  // namespace
}  // namespace vorlend_server
