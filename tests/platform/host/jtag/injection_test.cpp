// Injected results: for every call of both layers, failNext makes the next
// call (or the next three) answer the given result with no effect at all, and
// the call after that behaves as usual. Each case prepares a world in which
// the call succeeds with a visible effect, and describes that effect as text.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "jtag_test_support.h"

namespace jtag_injection_test {

struct Fixture {
  Fixture() {
    hil = &jtag_worlds::hilWorld(world);
    chain = world.cable(0).chain();
    node = jtag_test::openHil(jtag_worlds::kCable, 1, false);
    std::memset(hardware, 0xA5, sizeof hardware);
    std::memset(devices, 0xA5, sizeof devices);
    std::memset(&info, 0xA5, sizeof info);
  }

  jtagsim::World world;
  jtagsim::Node* hil = nullptr;
  OZI_CHAIN* chain = nullptr;
  OZI_OPEN* node = nullptr;
  std::int32_t hub = -7;
  std::uint32_t count = 4;
  OZI_HARDWARE hardware[4];
  OZI_DEVICE devices[4];
  OZI_OPEN* found = nullptr;
  const char** names = nullptr;
  std::uint8_t nodes = 0xEE;
  PRH_NODE_INFO info;
  std::uint8_t read[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  std::uint32_t captured = 0xEEEE;
};

std::string bytes(const void* data, std::size_t size) {
  std::ostringstream text;
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) text << int(p[i]) << ' ';
  return text.str();
}

struct Case {
  std::function<void(Fixture&)> prepare;
  std::function<int(Fixture&)> call;
  // The state the call changes, as text; may flush the node to show it.
  std::function<std::string(Fixture&)> effect;
};

void lockNode(Fixture& f) {
  ASSERT_EQ(ozi_lock(f.node, 10000, OZI_PACK_LSB_FIRST), OZI_SUCCESS);
}

std::string flushed(Fixture& f) {
  EXPECT_EQ(ozi_flush(f.node), OZI_SUCCESS);
  return std::to_string(f.hil->selectedOverlay().value_or(99)) + " " + bytes(f.read, 4) + " " +
         std::to_string(f.captured) + " " + std::to_string(f.world.scans().size());
}

const std::map<std::string, Case>& cases() {
  static const std::map<std::string, Case> table = {
      {"ozi_get_hardware",
       {[](Fixture&) {}, [](Fixture& f) { return int(ozi_get_hardware(&f.count, f.hardware, 2147483647)); },
        [](Fixture& f) { return std::to_string(f.count) + " " + bytes(f.hardware, sizeof f.hardware); }}},
      {"ozi_find_hardware",
       {[](Fixture&) {},
        [](Fixture& f) { return int(ozi_find_hardware(jtag_worlds::kCable, f.hardware, 5000)); },
        [](Fixture& f) { return bytes(f.hardware, sizeof f.hardware); }}},
      {"ozi_lock_chain",
       {[](Fixture&) {}, [](Fixture& f) { return int(ozi_lock_chain(f.chain, 10000)); },
        [](Fixture& f) { return std::to_string(f.world.cable(0).chainLocked()); }}},
      {"ozi_unlock_chain",
       {[](Fixture& f) { ASSERT_EQ(ozi_lock_chain(f.chain, 10000), OZI_SUCCESS); },
        [](Fixture& f) { return int(ozi_unlock_chain(f.chain)); },
        [](Fixture& f) { return std::to_string(f.world.cable(0).chainLocked()); }}},
      {"ozi_read_device_chain",
       {[](Fixture&) {},
        [](Fixture& f) { return int(ozi_read_device_chain(f.chain, &f.count, f.devices, true)); },
        [](Fixture& f) { return std::to_string(f.count) + " " + bytes(f.devices, sizeof f.devices); }}},
      {"ozi_find_node",
       {[](Fixture& f) { ASSERT_EQ(ozi_lock_chain(f.chain, 10000), OZI_SUCCESS); },
        [](Fixture& f) {
          std::uint32_t flags = 1;
          return int(ozi_find_node(f.chain, 1, 0, jtag_test::kHilTypeWord, jtag_test::kHilClaims, 4,
                                   jtag_test::kHilApplication, &f.found, &flags));
        },
        [](Fixture& f) { return std::to_string(f.found != nullptr); }}},
      {"ozi_lock",
       {[](Fixture&) {}, [](Fixture& f) { return int(ozi_lock(f.node, 10000, OZI_PACK_LSB_FIRST)); },
        [](Fixture& f) { return std::to_string(f.hil->locked()); }}},
      {"ozi_unlock",
       {lockNode, [](Fixture& f) { return int(ozi_unlock(f.node)); },
        [](Fixture& f) { return std::to_string(f.hil->locked()); }}},
      {"ozi_access_overlay",
       {lockNode, [](Fixture& f) { return int(ozi_access_overlay(f.node, 3, &f.captured)); }, flushed}},
      {"ozi_access_dr",
       {[](Fixture& f) {
          lockNode(f);
          ASSERT_EQ(ozi_access_overlay(f.node, 3, nullptr), OZI_SUCCESS);
        },
        [](Fixture& f) { return int(ozi_access_dr(f.node, 4, 0x11, 0, 0, nullptr, 0, 4, f.read)); },
        flushed}},
      {"ozi_flush",
       {[](Fixture& f) {
          lockNode(f);
          ASSERT_EQ(ozi_access_overlay(f.node, 3, nullptr), OZI_SUCCESS);
          ASSERT_EQ(ozi_access_dr(f.node, 4, 0x11, 0, 0, nullptr, 0, 4, f.read), OZI_SUCCESS);
        },
        [](Fixture& f) { return int(ozi_flush(f.node)); },
        [](Fixture& f) { return std::to_string(f.read[0]) + " " + std::to_string(f.world.scans().size()); }}},
      {"ozi_close_device",
       {lockNode, [](Fixture& f) { return int(ozi_close_device(f.node)); },
        [](Fixture& f) { return std::to_string(f.hil->locked()); }}},
      {"prh_get_hardware",
       {[](Fixture& f) { f.count = 99; }, [](Fixture& f) { return prh_get_hardware(&f.count, &f.names); },
        [](Fixture& f) { return std::to_string(f.count) + " " + std::to_string(f.names != nullptr); }}},
      {"prh_get_device",
       {[](Fixture& f) { f.count = 99; },
        [](Fixture& f) { return prh_get_device(jtag_worlds::kCable, &f.count, &f.names); },
        [](Fixture& f) { return std::to_string(f.count) + " " + std::to_string(f.names != nullptr); }}},
      {"prh_hub_open",
       {[](Fixture&) {},
        [](Fixture& f) { return prh_hub_open(jtag_worlds::kCable, jtag_worlds::kFpga, &f.hub); },
        [](Fixture& f) { return std::to_string(f.hub); }}},
      {"prh_hub_get_number_of_nodes",
       {[](Fixture& f) {
          ASSERT_EQ(prh_hub_open(jtag_worlds::kCable, jtag_worlds::kFpga, &f.hub), PRH_SUCCESS);
        },
        [](Fixture& f) { return prh_hub_get_number_of_nodes(f.hub, &f.nodes); },
        [](Fixture& f) { return std::to_string(f.nodes); }}},
      {"prh_hub_get_node_info",
       {[](Fixture& f) {
          ASSERT_EQ(prh_hub_open(jtag_worlds::kCable, jtag_worlds::kFpga, &f.hub), PRH_SUCCESS);
        },
        [](Fixture& f) { return prh_hub_get_node_info(f.hub, 0, &f.info); },
        [](Fixture& f) { return bytes(&f.info, sizeof f.info); }}},
      {"prh_hub_close",
       {[](Fixture& f) {
          ASSERT_EQ(prh_hub_open(jtag_worlds::kCable, jtag_worlds::kFpga, &f.hub), PRH_SUCCESS);
        },
        [](Fixture& f) { return prh_hub_close(f.hub); },
        [](Fixture& f) {
          std::uint8_t count = 0;
          return std::to_string(prh_hub_get_number_of_nodes(f.hub, &count));
        }}},
  };
  return table;
}

TEST(JtagInjection, EveryCallOfBothLayersHasACase) {
  for (const std::string& name : jtagsim::World::callNames()) EXPECT_EQ(cases().count(name), 1u) << name;
  EXPECT_EQ(cases().size(), jtagsim::World::callNames().size());
}

class Injection : public ::testing::TestWithParam<std::tuple<std::string, unsigned>> {};

TEST_P(Injection, InjectedCallsAnswerTheResultWithoutEffectAndTheNextBehavesNormally) {
  const auto& [name, times] = GetParam();
  const Case& c = cases().at(name);
  Fixture f;
  ASSERT_NE(f.node, nullptr);
  c.prepare(f);
  f.world.failNext(name, 123, times);
  const std::string before = c.effect(f);
  for (unsigned i = 0; i < times; ++i) {
    const std::size_t line = f.world.log().size();
    EXPECT_EQ(c.call(f), 123) << i;
    ASSERT_GT(f.world.log().size(), line);
    const std::string& logged = f.world.log()[line];
    EXPECT_EQ(logged.rfind(name + "(", 0), 0u) << logged;
    EXPECT_NE(logged.find(") -> 123 (injected)"), std::string::npos) << logged;
    EXPECT_EQ(c.effect(f), before) << i;
  }
  EXPECT_EQ(c.call(f), 0);
  EXPECT_NE(c.effect(f), before);
}

INSTANTIATE_TEST_SUITE_P(JtagInjection, Injection,
                         ::testing::Combine(::testing::ValuesIn(jtagsim::World::callNames()),
                                            ::testing::Values(1u, 3u)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, unsigned>>& info) {
                           return std::get<0>(info.param) + "_" + std::to_string(std::get<1>(info.param));
                         });

TEST(JtagInjection, InjectionsOfOneCallQueueUpAndMayLetCallsThroughFirst) {
  jtagsim::World world;
  jtagsim::Cable& cable = world.addCable("c");
  world.failNext("ozi_lock_chain", 5);
  world.failNext("ozi_lock_chain", 6, 2, 1);
  world.failNext("ozi_unlock_chain", 9, 1, 2);
  EXPECT_EQ(ozi_lock_chain(cable.chain(), 0), 5);
  EXPECT_EQ(ozi_lock_chain(cable.chain(), 0), OZI_SUCCESS);  // let through
  EXPECT_EQ(ozi_lock_chain(cable.chain(), 0), 6);
  EXPECT_EQ(ozi_lock_chain(cable.chain(), 0), 6);
  EXPECT_EQ(ozi_lock_chain(cable.chain(), 0), OZI_CHAIN_LOCKED);
  EXPECT_EQ(ozi_unlock_chain(cable.chain()), OZI_SUCCESS);
  EXPECT_EQ(ozi_unlock_chain(cable.chain()), OZI_CHAIN_NOT_LOCKED);
  EXPECT_EQ(ozi_unlock_chain(cable.chain()), 9);
  EXPECT_EQ(ozi_unlock_chain(cable.chain()), OZI_CHAIN_NOT_LOCKED);
  EXPECT_FALSE(cable.chainLocked());
}

TEST(JtagInjection, ANameThatIsNoCallOrZeroTimesIsAnErrorOfTheTest) {
  jtagsim::World world;
  EXPECT_THROW(world.failNext("ozi_lock_chains", 1), std::invalid_argument);
  EXPECT_THROW(world.failNext("", 1), std::invalid_argument);
  EXPECT_THROW(world.failNext("ozi_lock_chain", 1, 0), std::invalid_argument);
}

}  // namespace jtag_injection_test
