// Names of the generation layer: sanitised names are stable and never
// reserved; the identifiers of one scope never clash and are never
// reserved.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "mqx_common/names.h"

namespace naming_test {

// A table of names made from pieces that each rule of SanitiseName acts
// on: reserved words in any case, the layer's own prefix, digits first,
// empty parts and characters VHDL does not take, joined by separators.
std::vector<std::string> generatedNames() {
  const std::vector<std::string> pieces = {"",       "a",     "A",        "x1",      "3rd",      "_",
                                           "signal", "SIGNAL", "in",      "mqx",     "mqx_",     "MQX_a",
                                           "std",    "std_logic", "std_logic_1164", "resize", "n",  "null",
                                           "_x",     "x_",    "\xc3\xa9",  "2",       "a.b",      "to"};
  const std::vector<std::string> separators = {"", "_", "__", ".", " ", "/", "-"};
  std::vector<std::string> names;
  for (const std::string& first : pieces) {
    names.push_back(first);
    for (const std::string& separator : separators)
      for (const std::string& second : pieces) {
        names.push_back(first + separator + second);
        names.push_back(first + separator + second + "_2");
      }
  }
  return names;
}

const std::regex kIdentifier("[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)*");

TEST(MqxNaming, SanitisingIsStable) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"mqx_a", "nmqx_a"},  {"MQX_shl", "nMQX_shl"}, {"mqx", "mqx"},         {"mqx_", "mqx"},
      {"_mqx_a", "n_mqx_a"}, {"signal", "signal_x"}, {"signal_x", "signal_x"}, {"std_logic_1164", "std_logic_1164_x"},
  };
  for (const auto& [name, expected] : rows) EXPECT_EQ(SanitiseName(name), expected) << "'" << name << "'";
  const std::vector<std::string> names = generatedNames();
  ASSERT_GT(names.size(), 8000u);
  for (const std::string& name : names) {
    const std::string once = SanitiseName(name);
    ASSERT_EQ(SanitiseName(once), once) << "'" << name << "'";
    ASSERT_TRUE(std::regex_match(once, kIdentifier)) << "'" << name << "' gives '" << once << "'";
    ASSERT_FALSE(mqx::isReservedVhdlName(once)) << "'" << name << "' gives '" << once << "'";
  }
}

TEST(MqxNaming, AScopeNeverHandsOutAReservedOrTakenName) {
  // The layer's prefix with a number would be reserved.
  mqx::VhdlNames prefix;
  EXPECT_EQ(prefix.claim("mqx"), "mqx");
  EXPECT_EQ(prefix.claim("mqx"), "nmqx_2");
  EXPECT_EQ(prefix.claim("MQX"), "nMQX_3");
  EXPECT_EQ(prefix.claim("nmqx_2"), "nmqx_2_2");
  EXPECT_EQ(prefix.claim("mqx_2"), "nmqx_2_3");

  // Every generated name twice (the second time numbered) in one scope.
  mqx::VhdlNames names({"clk", "areset", "en", "xv", "xc", "qv", "qc"});
  std::set<std::string> handedOut;
  for (int round = 0; round < 2; ++round)
    for (const std::string& name : generatedNames()) {
      const std::string identifier = names.claim(name);
      ASSERT_TRUE(std::regex_match(identifier, kIdentifier)) << "'" << name << "' gives '" << identifier << "'";
      ASSERT_FALSE(mqx::isReservedVhdlName(identifier)) << "'" << name << "' gives '" << identifier << "'";
      std::string lower = identifier;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      ASSERT_TRUE(handedOut.insert(lower).second) << "'" << name << "' gives '" << identifier << "' twice";
      ASSERT_TRUE(names.isTaken(identifier));
    }
}

} // namespace naming_test
