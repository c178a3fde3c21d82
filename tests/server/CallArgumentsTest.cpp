// Call arguments read with their types checked: each mistake is a fault that names it, and an
// amount becomes exact thousandths.
#include <gtest/gtest.h>

#include <tarnwick/XmlRpcException.h>

#include "server/CallArguments.h"

namespace vorlend_server {
namespace {

using XmlRpc::XmlRpcValue;

std::string FaultOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const XmlRpc::XmlRpcException& e) {
    EXPECT_EQ(e.getCode(), kFaultArguments);
    return e.getMessage();
  }
  return "no fault";
}

TEST(CallArguments, AmountsAreExactThousandthsWithinRange) {
  const struct {
    XmlRpcValue value;
    std::int64_t thousandths;
  } cases[] = {{XmlRpcValue(9.15), 9150},
               {XmlRpcValue(0.0005), 1},
               {XmlRpcValue(7), 7000},
               {XmlRpcValue(-0.2), -200},
               {XmlRpcValue(1e12), 1000000000000000LL}};
  for (const auto& c : cases) {
    XmlRpcValue params;
    params[0] = c.value;
    EXPECT_EQ(CallArguments("m", params, 1).thousandths(0, "amount"), c.thousandths);
  }
  XmlRpcValue params;
  params[0] = 1.5e12;
  EXPECT_EQ(FaultOf([&] { CallArguments("m", params, 1).thousandths(0, "amount"); }),
            "m: argument amount is out of range");
}

TEST(CallArguments, EachMistakeIsNamed) {
  XmlRpcValue params;
  params[0] = "text";
  params[1][0] = 1;
  XmlRpcValue member;
  member["service"] = "1";
  params[2][0] = member;
  EXPECT_EQ(FaultOf([&] { CallArguments("m", params, 2); }), "m: expects 2 arguments, got 3");
  EXPECT_EQ(FaultOf([&] { CallArguments("m", params, 3).integer(0, "n"); }),
            "m: argument n must be an int, got string");
  EXPECT_EQ(FaultOf([&] { CallArguments("m", params, 3).text(1, "s"); }),
            "m: argument s must be a string, got array");
  EXPECT_EQ(FaultOf([&] {
              CallArguments args("m", params, 3);
              args.memberStruct(args.array(1, "a"), 0, "a[0]");
            }),
            "m: a[0] must be a struct, got int");
  EXPECT_EQ(FaultOf([&] {
              CallArguments args("m", params, 3);
              args.memberInteger(params[2][0], "service", "t[0]");
            }),
            "m: t[0].service must be an int, got string");
  EXPECT_EQ(FaultOf([&] {
              CallArguments args("m", params, 3);
              args.memberThousandths(params[2][0], "consumed", "t[0]");
            }),
            "m: t[0] has no member consumed");
}

TEST(CreditText, WritesThreeDecimalsExactly) {
  EXPECT_EQ(CreditText(9150), "9.150");
  EXPECT_EQ(CreditText(0), "0.000");
  EXPECT_EQ(CreditText(-850), "-0.850");
  EXPECT_EQ(CreditText(-12001), "-12.001");
}

}  // namespace
}  // namespace vorlend_server
