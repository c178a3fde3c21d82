// Credits between the protocol's doubles and the store's thousandths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "server/store/Amounts.h"

using store::StoreError;

TEST(StoreAmounts, DoublesRoundToTheNearestThousandth) {
  const struct {
    double credits;
    store::Thousandths thousandths;
  } kCases[] = {{9.15, 9150},      {0.2, 200},  {0.01, 10},  {35.9, 35900},
                {-100.0, -100000}, {0.0004, 0}, {0.0006, 1}, {-9.15, -9150}};
  for (const auto& c : kCases) {
    EXPECT_EQ(store::fromCredits(c.credits), c.thousandths) << c.credits;
  }
}

TEST(StoreAmounts, NotANumberOrTooLargeIsRefused) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e13, -1e13}) {
    EXPECT_THROW(store::fromCredits(bad), StoreError) << bad;
  }
}

TEST(StoreAmounts, TextHasThreeDecimalsAsTheAgentWritesThem) {
  EXPECT_EQ(store::creditText(0), "0.000");
  EXPECT_EQ(store::creditText(7150), "7.150");
  EXPECT_EQ(store::creditText(-100000), "-100.000");
  EXPECT_EQ(store::creditText(-5), "-0.005");
  EXPECT_EQ(store::creditText(std::numeric_limits<store::Thousandths>::min()),
            "-9223372036854775.808");
}
