/*
 * Checks that the one-argument message calls arrive at the virtual two-argument ones, that the
 * null interface ends the process on an error, and that the current interface can be exchanged.
 */
#include "util/message_interface.h"

#include <gtest/gtest.h>

namespace {

// Keeps only the last call. The parameters start out filled, so they can be empty only if a call
// passed an empty map.
struct LastMessageInterface : util::MessageInterface {
  using util::MessageInterface::error;
  using util::MessageInterface::info;
  using util::MessageInterface::warning;
  std::string kind, id;
  Parameters parameters{{"stale", "x"}};
  void error(const std::string& i, const Parameters& p) override { kind = "error"; id = i; parameters = p; }
  void warning(const std::string& i, const Parameters& p) override { kind = "warning"; id = i; parameters = p; }
  void info(const std::string& i, const Parameters& p) override { kind = "info"; id = i; parameters = p; }
};

TEST(MessageInterface, OneArgumentFormsPassAnEmptyMap) {
  LastMessageInterface r;
  r.info("SOME_ID");
  EXPECT_EQ(r.kind, "info");
  EXPECT_EQ(r.id, "SOME_ID");
  EXPECT_TRUE(r.parameters.empty());
  // Filled again, or the emptiness left by the previous call would hide a fault.
  r.parameters = {{"stale", "x"}};
  r.warning("W_ID");
  EXPECT_EQ(r.kind, "warning");
  EXPECT_TRUE(r.parameters.empty());
  r.parameters = {{"stale", "x"}};
  r.error("E_ID");
  EXPECT_EQ(r.kind, "error");
  EXPECT_EQ(r.id, "E_ID");
  EXPECT_TRUE(r.parameters.empty());
}

TEST(MessageInterfaceDeathTest, NullInterfaceErrorExitsWithOneAndNoOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(util::nullMessageInterface.error("E"), ::testing::ExitedWithCode(1), "^$");
}

TEST(MessageInterface, SetMessageInterfaceChangesTheCurrentOne) {
  LastMessageInterface r;
  // Holds only if earlier tests have put the null interface back.
  EXPECT_EQ(&util::currentMessageInterface(), &util::nullMessageInterface);
  util::setMessageInterface(&r);
  EXPECT_EQ(&util::currentMessageInterface(), &r);
  // r is local, so it must not stay installed beyond this test.
  util::setMessageInterface(&util::nullMessageInterface);
  EXPECT_EQ(&util::currentMessageInterface(), &util::nullMessageInterface);
}

} // namespace
