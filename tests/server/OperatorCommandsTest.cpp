// Operator commands reach their station once: taken by a booking, gone when its pass commits,
// given back in their order when it fails.
#include <gtest/gtest.h>

#include "server/OperatorCommands.h"

namespace vorlend_server {
namespace {

std::string Kinds(const std::vector<OperatorCommand>& commands) {
  std::string kinds;
  for (const auto& c : commands) kinds += c.kind + (c.text.empty() ? "" : ":" + c.text) + " ";
  return kinds;
}

TEST(OperatorCommands, AFailedPassGivesTheCommandsBackInTheirOrder) {
  OperatorCommands commands;
  commands.queue("st1", {"message", "a"});
  commands.queue("st1", {"logoff", ""});
  commands.queue("st2", {"message", "b"});
  EXPECT_EQ(Kinds(commands.take("st1")), "message:a logoff ");
  EXPECT_EQ(commands.waiting("st1"), 0u);
  commands.queue("st1", {"message", "c"});  // queued while the pass was running
  commands.failed();
  EXPECT_EQ(Kinds(commands.take("st1")), "message:a logoff message:c ");
  commands.committed();
  commands.failed();  // nothing left to give back
  EXPECT_EQ(Kinds(commands.take("st1")), "");
  EXPECT_EQ(Kinds(commands.take("st2")), "message:b ");
}

}  // namespace
}  // namespace vorlend_server
