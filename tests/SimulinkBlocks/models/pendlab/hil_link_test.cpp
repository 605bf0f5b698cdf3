// The hardware-in-the-loop JTAG link over the simulated JTAG world: every
// failure of discovery and open with its exact text, the calls and their
// arguments as the world's log records them, overlays, the periodic re-lock on
// a hand-stepped clock, the configuration ROM and the scan offset, the data
// scan, and closing.

#include "pendlab_test_support.h"

#include "hil_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace hil_link_test {

using namespace pendlab_test;
using pendlab::HILLink;
using Lines = std::vector<std::string>;

const std::string kCable = jtag_worlds::kCable;

// The log lines that begin with the call's name.
Lines callsOf(const jtagsim::World& world, const std::string& call) {
  Lines lines;
  // The parenthesis belongs to the search text, so "ozi_lock" does not also match the lines of
  // "ozi_lock_chain".
  for (const std::string& line : world.log())
    if (line.rfind(call + "(", 0) == 0) lines.push_back(line);
  return lines;
}

// Catches HILException alone; any other exception escapes and fails the test instead of being
// compared as text.
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const HILException& e) {
    return e.what();
  }
  return "(no HILException)";
}

// The link opened, locked and calibrated on the current world.
void openLockRead(HILLink& link, std::int32_t* id = nullptr, std::int32_t* out = nullptr, std::int32_t* in = nullptr) {
  // Leaves the node locked, so a caller unlocks before it closes. The locals start at zero because
  // a link that is not open leaves the results of read_config_rom untouched.
  std::int32_t designId = 0, outputWidth = 0, inputWidth = 0;
  link.open(kCable, jtag_worlds::kFpga);
  link.lock();
  link.read_config_rom(designId, outputWidth, inputWidth);
  if (id) *id = designId;
  if (out) *out = outputWidth;
  if (in) *in = inputWidth;
}

// ----------------------------------------------------------- discovery

struct OpenFailure {
  const char* name;
  // Prepares the world and, where a row needs it, arms the failure after the world is complete.
  std::function<void(jtagsim::World&)> build;
  std::string device;
  std::string message;
  // Whether the hub was open when the failure came.
  bool hubOpen;
};

TEST(HilLinkOpen, EveryFailureOfDiscoveryAndOpenHasItsText) {
  const std::string on = " on " + kCable + "\n";
  const std::string notHil = "The FPGA doesn't seem to contain the right design. Error code:";
  // The rows follow the order in which open makes its calls, so each one gets a step further than
  // the early ones and leaves more behind. From the "no nodes" row on, the hub is already open
  // when the failure comes.
  const std::vector<OpenFailure> rows = {
      {"no hardware",
       [](jtagsim::World& w) {
         jtag_worlds::hilWorld(w);
         w.failNext("prh_get_hardware", PRH_INVALID_ARGUMENT);
       },
       jtag_worlds::kFpga, "HIL ERROR prh_get_hardware - No hardware attached", false},
      {"cable not found", jtag_worlds::noCable, jtag_worlds::kFpga,
       "HIL ERROR JTAG cable " + kCable + " not found\nIs the selected JTAG cable connected?\n", false},
      {"no FPGA",
       [](jtagsim::World& w) {
         jtag_worlds::hilWorld(w);
         w.failNext("prh_get_device", PRH_NO_CABLE);
       },
       jtag_worlds::kFpga, "HIL ERROR prh_get_device - No FPGA found on " + kCable + "\nDid you select the right JTAG cable?\n",
       false},
      {"no device on the chain", [](jtagsim::World& w) { jtag_worlds::cableWithoutDevices(w); }, jtag_worlds::kFpga,
       "HIL ERROR Selected device fpga_a not found from Jtag cable " + kCable + "\nDid you select the right device?\n",
       false},
      {"device not found", [](jtagsim::World& w) { jtag_worlds::hilWorld(w); }, "fpga_b",
       "HIL ERROR Selected device fpga_b not found from Jtag cable " + kCable + "\nDid you select the right device?\n",
       false},
      {"FPGA not configured", [](jtagsim::World& w) { jtag_worlds::fpgaWithoutHub(w); }, jtag_worlds::kFpga,
       "HIL ERROR prh_hub_open failed" + on +
           "Did you configure the FPGA or select the right device in the JTAG chain?\n",
       false},
      {"no nodes", [](jtagsim::World& w) { jtag_worlds::hubWithoutNodes(w); }, jtag_worlds::kFpga,
       "HIL ERROR prh_hub_get_number_of_nodes failed" + on, true},
      {"node information failing at index 1",
       [](jtagsim::World& w) {
         jtag_worlds::hilNodeAtIndex1(w);
         // The last argument is the number of calls let through first: node 0 is read, and the
         // read of node 1 fails.
         w.failNext("prh_hub_get_node_info", PRH_NO_NODE, 1, 1);
       },
       jtag_worlds::kFpga, "HIL ERROR prh_hub_get_node_info failed on " + kCable + " with node 1\n", true},
      {"two HIL nodes", [](jtagsim::World& w) { jtag_worlds::twoHilNodes(w); }, jtag_worlds::kFpga,
       "HIL ERROR found more than one HIL node", true},
      {"the only HIL node at index 1", [](jtagsim::World& w) { jtag_worlds::hilNodeAtIndex1(w); }, jtag_worlds::kFpga,
       "HIL ERROR - The design on " + kCable + " is not a HIL design\n", true},
      {"node 0 unreadable when read again",
       [](jtagsim::World& w) {
         jtag_worlds::hilWorld(w);
         // The same arguments as in the row for index 1, but this world has one node, so the
         // second call is the repeated read of node 0. The text therefore is the one for a design
         // that is not HIL.
         w.failNext("prh_hub_get_node_info", PRH_NO_NODE, 1, 1);
       },
       jtag_worlds::kFpga, "HIL ERROR - The design on " + kCable + " is not a HIL design\n", true},
      {"a node of instance 1", [](jtagsim::World& w) { jtag_worlds::nodeOfInstance1(w); }, jtag_worlds::kFpga,
       "HIL ERROR cannot find HIL node - the design on " + kCable + " is not a HIL design\n", true},
      {"the client does not find the cable",
       [](jtagsim::World& w) {
         jtag_worlds::hilWorld(w);
         // The result code ends the message as a number; here it is 3.
         w.failNext("ozi_find_hardware", OZI_NOT_FOUND);
       },
       jtag_worlds::kFpga, "HIL ERROR ozi_find_hardware failed on " + kCable + "\nError code:3", true},
      {"the chain lock failing",
       [](jtagsim::World& w) {
         jtag_worlds::hilWorld(w);
         // A failing chain lock is expected under the ozi_find_node text as well. The code at the
         // end, 4 here and 8 in the next row, is what tells the two apart.
         w.failNext("ozi_lock_chain", OZI_CHAIN_LOCKED);
       },
       jtag_worlds::kFpga, "HIL ERROR ozi_find_node" + on + notHil + "4", true},
      {"ozi_find_node failing",
       [](jtagsim::World& w) {
         jtag_worlds::hilWorld(w);
         w.failNext("ozi_find_node", OZI_BAD_CLAIM);
       },
       jtag_worlds::kFpga, "HIL ERROR ozi_find_node" + on + notHil + "8", true},
  };
  for (const OpenFailure& row : rows) {
    SCOPED_TRACE(row.name);
    // Declared before the link, so it is still there when the link is destroyed.
    jtagsim::World world;
    row.build(world);
    HILLink link;
    EXPECT_EQ(failureOf([&] { link.open(kCable, row.device); }), row.message);
    // No failure may leave a node behind, not even one that comes after the hub was opened; close
    // would otherwise try to close a device that was not obtained.
    EXPECT_EQ(link.node(), nullptr);
    EXPECT_EQ(link.hub() >= 0, row.hubOpen);
    // close releases what the failed open left.
    world.clearLog();
    link.close();
    EXPECT_EQ(link.hub(), -1);
    // The whole log is compared: an open that failed late costs exactly one hub close, and one
    // that failed early makes no call at all.
    EXPECT_EQ(world.log(), row.hubOpen ? Lines{"prh_hub_close(0) -> 0"} : Lines{});
  }
}

TEST(HilLinkOpen, TwoHilNodesAreRefusedBeforeNode0IsReadAgain) {
  jtagsim::World world;
  jtag_worlds::twoHilNodes(world);
  HILLink link;
  EXPECT_EQ(failureOf([&] { link.open(kCable, jtag_worlds::kFpga); }), "HIL ERROR found more than one HIL node");
  // Two reads, one for each index. A third line, for node 0 again, would mean that the count was
  // checked too late.
  EXPECT_EQ(callsOf(world, "prh_hub_get_node_info"),
            (Lines{"prh_hub_get_node_info(0, 0, out) -> 0", "prh_hub_get_node_info(0, 1, out) -> 0"}));
  EXPECT_TRUE(callsOf(world, "ozi_find_hardware").empty());
}

TEST(HilLinkOpen, AFailingFindHardwareLeavesTheChainAlone) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  world.failNext("ozi_find_hardware", OZI_NOT_FOUND);
  HILLink link;
  EXPECT_THROW(link.open(kCable, jtag_worlds::kFpga), HILException);
  // The hardware is looked up before the chain is locked, so a failure there has no lock to
  // release and no node to search for.
  EXPECT_TRUE(callsOf(world, "ozi_lock_chain").empty());
  EXPECT_TRUE(callsOf(world, "ozi_find_node").empty());
}

TEST(HilLinkOpen, TheChainIsUnlockedWhateverFindNodeAnswers) {
  // Zero stands for an undisturbed ozi_find_node; the other value makes it fail and open throw.
  for (int result : {0, int(OZI_NOT_FOUND)}) {
    SCOPED_TRACE(result);
    jtagsim::World world;
    jtag_worlds::hilWorld(world);
    if (result != 0) world.failNext("ozi_find_node", result);
    HILLink link;
    if (result == 0)
      link.open(kCable, jtag_worlds::kFpga);
    else
      EXPECT_THROW(link.open(kCable, jtag_worlds::kFpga), HILException);
    const Lines& log = world.log();
    // Guards the size() - 2 below, which would wrap round on a shorter log.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].rfind("ozi_find_node(", 0), 0u);
    EXPECT_EQ(log.back(), "ozi_unlock_chain(chain 1) -> 0");
    // The world's own state is checked besides the log: a chain left locked would block its other
    // users.
    EXPECT_FALSE(world.cable(0).chainLocked());
    link.close();
  }
}

TEST(HilLinkOpen, ADeviceNameListedTwiceSelectsTheLaterIndex) {
  jtagsim::World world;
  jtagsim::Cable& cable = world.addCable(kCable);
  cable.addDevice(jtag_worlds::kFlash, jtag_worlds::kFlashIdentifier);
  cable.addDevice(jtag_worlds::kFpga, jtag_worlds::kFpgaIdentifier);
  // The flash is index 0 and fpga_a is listed at 1 and 2, with a hub on the latter alone. A search
  // that stopped at the first match would pass 1.
  cable.addDevice(jtag_worlds::kFpga, jtag_worlds::kFpgaIdentifier).addHub().addHilNode(jtag_worlds::standardHil());
  HILLink link;
  link.open(kCable, jtag_worlds::kFpga);
  ASSERT_NE(link.node(), nullptr);
  const Lines finds = callsOf(world, "ozi_find_node");
  ASSERT_EQ(finds.size(), 1u);
  // The second argument is the device index, 2 here; in the usual world with one fpga_a it is 1.
  EXPECT_EQ(finds[0].rfind("ozi_find_node(chain 1, 2, 0, 12398,", 0), 0u) << finds[0];
  link.close();
}

// ---------------------------------------------------------- the calls made

TEST(HilLinkCalls, OpenLockAndRomReadPassTheirArguments) {
  FakeClock clock;
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  HILLink link;
  std::int32_t id = 0, out = 0, in = 0;
  openLockRead(link, &id, &out, &in);
  EXPECT_EQ(id, static_cast<std::int32_t>(jtag_worlds::kDesignId));
  EXPECT_EQ(in, static_cast<std::int32_t>(jtag_worlds::kInputWidth));
  EXPECT_EQ(out, static_cast<std::int32_t>(jtag_worlds::kOutputWidth));
  // Widths 24 and 16: R = 32, an offset register of 5 bits, holding 7.
  EXPECT_EQ(world.log(),
            (Lines{
                "prh_get_hardware(out, out) -> 0",
                "prh_get_device(\"LabCable [USB-1]\", out, out) -> 0",
                "prh_hub_open(\"LabCable [USB-1]\", \"fpga_a\", out) -> 0",
                "prh_hub_get_number_of_nodes(0, out) -> 0",
                "prh_hub_get_node_info(0, 0, out) -> 0",
                "prh_hub_get_node_info(0, 0, out) -> 0",
                "ozi_find_hardware(\"LabCable [USB-1]\", out, 5000) -> 0",
                "ozi_lock_chain(chain 1, 10000) -> 0",
                "ozi_find_node(chain 1, 1, 0, 12398, {(0x1, 0), (0x1, 1), (0x1, 2), (0x101, 3)}, 4, \"OSRL HIL\", "
                "out, 0x1) -> 0",
                "ozi_unlock_chain(chain 1) -> 0",
                "ozi_lock(node 1, 10000, 2) -> 0",
                "ozi_access_overlay(node 1, 3, null) -> 0",
                "ozi_access_dr(node 1, 4, 0x11, 0, 0, null, 0, 4, out, 18) -> 0",
                "ozi_access_dr(node 1, 520, 0x11, 0, 32, [c0 51 8a 00], 0, 520, out, 1) -> 0",
                "ozi_flush(node 1) -> 0",
                "ozi_access_overlay(node 1, 2, null) -> 0",
                "ozi_access_dr(node 1, 5, 0x1, 0, 5, [07], 0, 0, null, 1) -> 0",
            }));
  link.unlock();
  link.close();
}

TEST(HilLinkCalls, EachFailingStepAfterTheOpenHasItsText) {
  struct Row {
    const char* call;
    // How many calls of that name succeed before the failing one.
    unsigned skip;
    std::string message;
  };
  // Which call a skip count meets: the first overlay selection is the one for the ROM, the second
  // the one for the offset register. The third ozi_access_dr is the offset write, after the two
  // ROM scans, and its failure still carries the config rom text.
  const std::vector<Row> rows = {
      {"ozi_lock", 0, "HIL ERROR: ozi_node_lock failed"},
      {"ozi_access_overlay", 0, "HIL ERROR: ozi_access_overlay failed"},
      {"ozi_access_overlay", 1, "HIL ERROR: ozi_access_overlay failed"},
      {"ozi_access_dr", 2, "HIL ERROR: failed to read config rom"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.call) + " after " + std::to_string(row.skip));
    jtagsim::World world;
    jtag_worlds::hilWorld(world);
    world.failNext(row.call, OZI_INVALID_HANDLE, 1, row.skip);
    HILLink link;
    EXPECT_EQ(failureOf([&] { openLockRead(link); }), row.message);
    // Closing without an unlock must not throw, although in the rows after the first the node is
    // still locked.
    link.close();
  }
}

TEST(HilLinkCalls, AnOverlaySelectedTwiceReachesTheClientOnceAndALockForgetsIt) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  HILLink link;
  link.open(kCable, jtag_worlds::kFpga);
  // Neither this value nor the -1 after a lock is an overlay selected here, so the first selection
  // cannot be taken for a repeated one and left out.
  EXPECT_EQ(link.current_overlay(), 1023);
  link.lock();
  EXPECT_EQ(link.current_overlay(), -1);
  world.clearLog();
  link.select_overlay(0);
  link.select_overlay(0);
  EXPECT_EQ(callsOf(world, "ozi_access_overlay"), (Lines{"ozi_access_overlay(node 1, 0, null) -> 0"}));
  link.select_overlay(2);
  link.select_overlay(0);
  // The link remembers just the last overlay: 0, 0, 2, 0 makes three calls, the second 0 being the
  // one saved.
  EXPECT_EQ(callsOf(world, "ozi_access_overlay").size(), 3u);
  // Unlocked through the client and not through the link, so what clears the remembered overlay
  // can be the link's lock alone.
  ozi_unlock(link.node());
  link.lock();
  world.clearLog();
  link.select_overlay(0);
  EXPECT_EQ(callsOf(world, "ozi_access_overlay"), (Lines{"ozi_access_overlay(node 1, 0, null) -> 0"}));
  link.unlock();
  link.close();
}

TEST(HilLinkCalls, TransfersRelockOnceASecondHasPassedSinceTheLock) {
  FakeClock clock(5000);
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  HILLink link;
  openLockRead(link);  // locked at 5000
  // The first 12 bytes are written and the last 12 receive the answer; 12 bytes make the 96 bits
  // seen in the log.
  std::vector<std::uint8_t> buffer(24, 0);
  clock.set(5999);
  world.clearLog();
  link.transfer(buffer.data(), buffer.data() + 12, 12);
  // 5999 - 5000 = 999 ms, one short of a second.
  EXPECT_TRUE(callsOf(world, "ozi_unlock").empty());
  EXPECT_TRUE(callsOf(world, "ozi_lock").empty());

  clock.set(6000);
  world.clearLog();
  link.transfer(buffer.data(), buffer.data() + 12, 12);
  // Exactly 1000 ms after the lock, the unlock and lock come before the scan, not between the scan
  // and its flush. No overlay call appears, because the transfer at 5999 had already selected
  // overlay 0.
  EXPECT_EQ(world.log(), (Lines{
                             "ozi_unlock(node 1) -> 0",
                             "ozi_lock(node 1, 10000, 2) -> 0",
                             "ozi_access_dr(node 1, 96, 0x11, 0, 96, [00 00 00 00 00 00 00 00 00 00 00 00], 0, 96, "
                             "out, 1) -> 0",
                             "ozi_flush(node 1) -> 0",
                         }));
  // The re-lock is the new lock time.
  clock.set(6999);
  world.clearLog();
  link.transfer(buffer.data(), buffer.data() + 12, 12);
  // 6999 - 6000 = 999, so no new lock. Counted from the first lock at 5000 it would be 1999 and
  // would cause one.
  EXPECT_TRUE(callsOf(world, "ozi_lock").empty());
  link.unlock();
  link.close();
}

TEST(HilLinkCalls, TheReLockIsCountedOnA32BitClockThatWraps) {
  // Starts 400 ms before the 32-bit count returns to zero. After 999 ms the count reads 599, and
  // the unsigned difference 599 - (2^32 - 400) is still 999 modulo 2^32; one more millisecond
  // makes it 1000 and due. A plain comparison of the two readings would go wrong here.
  FakeClock clock((std::int64_t(1) << 32) - 400);
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  HILLink link;
  openLockRead(link);
  std::vector<std::uint8_t> buffer(24, 0);
  clock.advance(999);
  world.clearLog();
  link.transfer(buffer.data(), buffer.data() + 12, 12);
  EXPECT_TRUE(callsOf(world, "ozi_lock").empty());
  clock.advance(1);
  link.transfer(buffer.data(), buffer.data() + 12, 12);
  // The log was not cleared between the transfers, so the one lock counted is that of the second.
  EXPECT_EQ(callsOf(world, "ozi_lock").size(), 1u);
  link.unlock();
  link.close();
}

// -------------------------------------------------------- ROM and offset

TEST(HilLinkRom, OnlyTheValidityCode110Passes) {
  // All 256 values of the byte are tried, each on a new world, so no state carries over from one
  // code to the next.
  for (unsigned code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    jtagsim::World world;
    jtagsim::HilConfig config = jtag_worlds::standardHil();
    config.validity = static_cast<std::uint8_t>(code);
    jtag_worlds::hilWorld(world, config);
    HILLink link;
    const std::string failure = failureOf([&] { openLockRead(link); });
    // 6 * 16 + 14 = 110, the code in the test's name.
    EXPECT_EQ(failure, code == 6 * 16 + 14 ? "(no HILException)" : "HIL ERROR: device not valid");
    link.close();
  }
}

TEST(HilLinkRom, TheOffsetRegisterWidthFollowsTheWiderDataWidth) {
  struct Row {
    std::uint32_t in, out;
    unsigned c;
  };
  // The rows sit on both sides of a step. With integer division, 7 gives 8 * (0 + 1) = 8 and width
  // 3, while 8 gives 16 and width 4; 127 gives 128 and width 7, while 128 gives 136 and width 8.
  // The wider value is tried as input and as output, since the larger of the two decides.
  for (const Row& row : {Row{0, 0, 3}, Row{8, 0, 4}, Row{0, 8, 4}, Row{7, 0, 3}, Row{128, 4, 8}, Row{4, 127, 7},
                         Row{65535, 1, 16}}) {
    SCOPED_TRACE(std::to_string(row.in) + "/" + std::to_string(row.out));
    // The smallest c >= 3 with 2^c >= 8 * (m / 8 + 1).
    const std::uint64_t needed = 8 * (std::max(row.in, row.out) / 8 + 1);
    unsigned expected = 3;
    while ((std::uint64_t(1) << expected) < needed) ++expected;
    // Checks the table against the formula first, so a wrong row is not mistaken for an error in
    // the link.
    ASSERT_EQ(expected, row.c);
    EXPECT_EQ(pendlab::offset_width(std::max(row.in, row.out)), row.c);

    jtagsim::World world;
    jtagsim::HilConfig config = jtag_worlds::standardHil();
    config.inputWidth = row.in;
    config.outputWidth = row.out;
    // Small enough for the narrowest register in the table, whose 3 bits hold 0 to 7.
    config.offset = 2;
    jtag_worlds::hilWorld(world, config);
    HILLink link;
    openLockRead(link);
    const std::string c = std::to_string(row.c);
    // A register of more than 8 bits takes two bytes, the low one first.
    const std::string bytes = row.c > 8 ? "[02 00]" : "[02]";
    EXPECT_EQ(world.log().back(),
              "ozi_access_dr(node 1, " + c + ", 0x1, 0, " + c + ", " + bytes + ", 0, 0, null, 1) -> 0");
    link.unlock();
    link.close();
  }
}

TEST(HilLinkRom, TheMeasuredOffsetIsProgrammedAndTakesEffectAtTheNextFlush) {
  // Widths 24 and 16 give c = 5: offsets 0 to 31.
  for (std::uint32_t offset : {0u, 7u, 31u}) {
    SCOPED_TRACE(offset);
    jtagsim::World world;
    jtagsim::HilConfig config = jtag_worlds::standardHil();
    config.offset = offset;
    jtagsim::Node& node = jtag_worlds::hilWorld(world, config);
    HILLink link;
    openLockRead(link);
    EXPECT_FALSE(node.offsetRegister().has_value()) << "written only by the next flush";
    // The two scans performed so far are those of the ROM read; the offset write is still queued.
    EXPECT_EQ(world.scans().size(), 2u);
    std::vector<std::uint8_t> buffer(24, 0);
    link.transfer(buffer.data(), buffer.data() + 12, 12);
    // The register is optional, and an empty one compares unequal to a number, so this also proves
    // that the write took place.
    EXPECT_EQ(node.offsetRegister(), offset);
    EXPECT_TRUE(node.synchronised());
    link.unlock();
    link.close();
  }
}

TEST(HilLinkRom, AnOffsetOutsideTheSearchOrTheRegisterIsRefused) {
  struct Row {
    std::uint32_t offset;
    const char* message;
  };
  // Two limits meet here. The 5-bit register holds up to 31, so 32 is found but too large. The
  // search still finds 491 but no longer 492, which changes the message.
  for (const Row& row : {Row{32, "HIL ERROR: offset is too large"}, Row{491, "HIL ERROR: offset is too large"},
                         Row{492, "HIL ERROR: offset not found"}, Row{600, "HIL ERROR: offset not found"}}) {
    SCOPED_TRACE(row.offset);
    jtagsim::World world;
    jtagsim::HilConfig config = jtag_worlds::standardHil();
    config.offset = row.offset;
    jtag_worlds::hilWorld(world, config);
    HILLink link;
    EXPECT_EQ(failureOf([&] { openLockRead(link); }), row.message);
    // The one selection is that of the ROM overlay; the failure comes before the overlay of the
    // offset register is chosen.
    EXPECT_TRUE(callsOf(world, "ozi_access_overlay").size() == 1u) << "no offset register write";
    link.close();
  }
}

TEST(HilLinkRom, AFailingSyncScanIsNotFlushedAndFindsNoMarker) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  // The first scan, which reads the ROM, is queued, and the second one fails.
  world.failNext("ozi_access_dr", OZI_BAD_RANGE, 1, 1);
  HILLink link;
  // The failing scan has no text of its own. A validity byte of zero is not 110, and the validity
  // is judged before the offset, hence this message and not "offset not found".
  EXPECT_EQ(failureOf([&] { openLockRead(link); }), "HIL ERROR: device not valid")
      << "neither scan was performed, so the ROM buffer holds zeros";
  EXPECT_TRUE(callsOf(world, "ozi_flush").empty());
  link.close();
}

// --------------------------------------------------------------- data scan

TEST(HilLinkTransfer, AFailingScanLeavesTheReadBytesAsTheyWere) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  HILLink link;
  openLockRead(link);
  // The read buffer starts with a pattern other than zero, so a transfer that cleared it would be
  // noticed.
  std::vector<std::uint8_t> write(12, 0), read(12, 0xEE);
  write[0] = 41;
  write[3] = 0x80;  // a valid frame
  world.failNext("ozi_access_dr", OZI_BAD_RANGE);
  world.clearLog();
  link.transfer(write.data(), read.data(), 12);
  EXPECT_EQ(read, std::vector<std::uint8_t>(12, 0xEE));
  // A failing scan throws nothing and is not flushed; the unchanged read buffer is all the caller
  // can see of it. 41 is the 29 at the front of the hexadecimal bytes.
  EXPECT_EQ(world.log(), (Lines{"ozi_access_overlay(node 1, 0, null) -> 0",
                                "ozi_access_dr(node 1, 96, 0x11, 0, 96, [29 00 00 80 00 00 00 00 00 00 00 00], 0, 96, "
                                "out, 1) -> 10 (injected)"}));
  link.transfer(write.data(), read.data(), 12);
  // The link is still usable after the failure: the same bytes sent again bring back 41 + 1 = 42.
  EXPECT_EQ(read[8], 42) << "the add-one design's answer, two frames on";
  link.unlock();
  link.close();
}

// ----------------------------------------------------------------- closing

TEST(HilLinkClose, AFailingCloseDeviceClearsTheNodeAndLeavesTheHubOpen) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  HILLink link;
  openLockRead(link);
  link.unlock();
  world.failNext("ozi_close_device", OZI_INVALID_HANDLE);
  world.clearLog();
  EXPECT_EQ(failureOf([&] { link.close(); }), "HIL ERROR: Failed to close PRH node");
  // The node is given up even though its close failed, so the next close does not try it again and
  // can go on to the hub.
  EXPECT_EQ(link.node(), nullptr);
  EXPECT_EQ(link.hub(), 0);
  EXPECT_TRUE(callsOf(world, "prh_hub_close").empty());
  // A second close closes the hub only.
  world.clearLog();
  link.close();
  EXPECT_EQ(world.log(), (Lines{"prh_hub_close(0) -> 0"}));
}

TEST(HilLinkClose, AFailingHubCloseNamesTheHandleAndKeepsIt) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  world.addCable("second").addDevice("fpga_b", 1).addHub();
  // Hub handle 1: the second cable's hub is opened first.
  std::int32_t first = -1;
  // Opened past the link to use up handle 0. The link then gets 1, so the number in the message
  // must come from the handle itself and cannot be a zero that happens to match.
  ASSERT_EQ(prh_hub_open("second", "fpga_b", &first), 0);
  HILLink link;
  openLockRead(link);
  ASSERT_EQ(link.hub(), 1);
  link.unlock();
  world.failNext("prh_hub_close", PRH_INVALID_HANDLE);
  EXPECT_EQ(failureOf([&] { link.close(); }), "HIL ERROR: Failed to close link to PRH hub 1\n");
  // Unlike the node after a failed device close, the hub handle is kept, and the close below can
  // repeat the call with it.
  EXPECT_EQ(link.hub(), 1);
  link.close();
  EXPECT_EQ(link.hub(), -1);
}

TEST(HilLinkClose, AFailingUnlockHasItsText) {
  jtagsim::World world;
  jtagsim::Node& node = jtag_worlds::hilWorld(world);
  HILLink link;
  openLockRead(link);
  world.failNext("ozi_unlock", OZI_INVALID_HANDLE);
  EXPECT_EQ(failureOf([&] { link.unlock(); }), "HIL ERROR: Failed to unlock PRH node");
  // The link must still hold the node after the failure, or the second unlock below would have
  // nothing to release.
  EXPECT_TRUE(node.locked());
  link.unlock();
  EXPECT_FALSE(node.locked());
  link.close();
}

TEST(HilLinkClose, AClosedOrNeverOpenedLinkMakesNoCall) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  HILLink link;
  // Without an open there is no node, so each of these calls has to return quietly, without
  // throwing and without reaching the client.
  link.lock();
  link.assert_sclr();
  // Recognisable values, so that a ROM read that reset its results to zero would show.
  std::int32_t id = 5, out = 6, in = 7;
  link.read_config_rom(id, out, in);
  EXPECT_EQ(id, 5);
  link.unlock();
  link.close();
  EXPECT_TRUE(world.log().empty());
}

} // namespace hil_link_test
