// The hardware-in-the-loop block model, loaded by the framework's registry and
// driven by its harness, against a HIL node of the simulated JTAG world that
// computes a design given here: 8-bit sums and 3- and 6-bit fields, decoded
// from and encoded into frames bit by bit by the test itself.

#include "pendlab_test_support.h"

#include "prh_frame.h"

#include <gtest/gtest.h>

#include <random>

namespace hil_model_test {

using namespace pendlab_test;
using Lines = std::vector<std::string>;

// ------------------------------------------------------------- the design

// Kept inputs a (8 bits), b (8), c (3), d (6): 25 bits; kept outputs
// s = a + b (8 bits), x = c xor d (3), y = d + c (6): 17 bits. The block also
// has an exported 5-bit input and an exported 4-bit output, which take no part
// in the frames.
constexpr std::uint32_t kLabInputWidth = 25;
// The count is not a whole number of bytes, so an answer takes (17 + 7) / 8 = 3 bytes and its last
// 7 bits stay zero.
constexpr std::uint32_t kLabOutputWidth = 17;

// The fields hold raw bit patterns, not numbers with a sign: a d of 63 stands for -1. Values must
// already fit their widths, since the packing and the comparisons use them as they are.
struct LabInputs {
  std::uint64_t a, b, c, d;  // d: the 6 bits of a signed value
};

// Raw bit patterns again; expectedRaw turns y into a signed number before comparing.
struct LabOutputs {
  std::uint64_t s, x, y;  // y: 6 bits
};

// Masking the sum to 6 bits gives the two's complement result without any sign handling: d = 63
// (-1) and c = 3 make 66, and 66 & 0x3F = 2. The xor takes only the low three bits of d.
LabOutputs labFunction(const LabInputs& in) {
  return {(in.a + in.b) & 0xFF, (in.c ^ in.d) & 0x7, (in.d + in.c) & 0x3F};
}

// Plays the hardware's part for one frame. The offsets 0, 8, 16 and 19 follow from laying the kept
// inputs end to end, and the valid flag at the top of the frame is not looked at. It shares
// labFunction with expectedRaw, so a mismatch in a test points at packing, unpacking or timing and
// not at the arithmetic.
std::vector<std::uint8_t> labDesign(const std::vector<std::uint8_t>& frame) {
  const LabInputs in{jtag_test::bitsOf(frame, 0, 8), jtag_test::bitsOf(frame, 8, 8), jtag_test::bitsOf(frame, 16, 3),
                     jtag_test::bitsOf(frame, 19, 6)};
  const LabOutputs out = labFunction(in);
  std::vector<std::uint8_t> answer((kLabOutputWidth + 7) / 8, 0);
  jtag_test::putBits(answer, 0, out.s, 8);
  jtag_test::putBits(answer, 8, out.x, 3);
  // The answer is packed without gaps too, so y crosses a byte border: bits 11 to 15 lie in byte 1
  // and bit 16 in byte 2.
  jtag_test::putBits(answer, 11, out.y, 6);
  return answer;
}

// The two widths are what the model's start compares with its lists, so they have to equal the
// sums over the kept ports in labParams.
jtagsim::HilConfig labHil() {
  jtagsim::HilConfig config = jtag_worlds::standardHil();
  config.inputWidth = kLabInputWidth;
  config.outputWidth = kLabOutputWidth;
  config.design = labDesign;
  return config;
}

// A 1 in an export list takes the port at the same position out of the frame. The inputs add up to
// 30 bits, less the exported 5 gives 25; the outputs add up to 21, less 4 gives 17.
HilParams labParams() {
  HilParams p;
  p.inputWidth = "8 5 8 3 6";
  p.inputExport = "0 1 0 0 0";
  p.outputWidth = "8 4 3 6";
  p.outputExport = "0 1 0 0";
  return p;
}

// Exported entries have no port on the block: five input widths in labParams, but four ports here,
// in the order of the remaining entries.
std::vector<PortDesc> labInputPorts() { return {ufix(8, 8), ufix(8, 8), ufix(3, 3), sfix(6, 6)}; }
std::vector<PortDesc> labOutputPorts() { return {ufix(8, 8), ufix(3, 3), sfix(6, 6)}; }

// Reads 6 bits as two's complement: 31 stays 31, 32 becomes -32 and 63 becomes -1. The argument
// must be below 64.
mpz_class signed6(std::uint64_t bits) { return bits >= 32 ? mpz_class(long(bits) - 64) : mpz_class(long(bits)); }

// The order must be that of labInputPorts. Only the last port is signed, so only d is converted.
std::vector<Input> asInputs(const LabInputs& in) {
  return {mpz_class(long(in.a)), mpz_class(long(in.b)), mpz_class(long(in.c)), signed6(in.d)};
}

// What a step must return for these inputs, one value per entry of labOutputPorts and in that
// order.
std::vector<mpz_class> expectedRaw(const LabInputs& in) {
  const LabOutputs out = labFunction(in);
  return {mpz_class(long(out.s)), mpz_class(long(out.x)), signed6(out.y)};
}

std::vector<LabInputs> seededInputs(std::size_t count) {
  // The fixed seed makes each run use the same inputs. The sequence of mt19937 is set by the
  // standard, and the braces below evaluate their elements from left to right, so the values do
  // not depend on the compiler.
  std::mt19937 random(127);
  std::vector<LabInputs> inputs;
  for (std::size_t i = 0; i < count; ++i)
    inputs.push_back({random() & 0xFF, random() & 0xFF, random() & 0x7, random() & 0x3F});
  return inputs;
}

// The data scans the world performed (overlay 0).
std::vector<jtagsim::Scan> dataScans(const jtagsim::World& world) {
  // Returns copies in the order performed, counted from the creation of the world, so a caller can
  // compare the size with the number of steps made so far.
  std::vector<jtagsim::Scan> scans;
  for (const jtagsim::Scan& scan : world.scans())
    if (scan.overlay == 0) scans.push_back(scan);
  return scans;
}

// Picks the log lines of one call by prefix. The opening bracket is part of the prefix, so a call
// whose name merely begins with the same letters is not picked up.
Lines callsOf(const jtagsim::World& world, const std::string& call) {
  Lines lines;
  for (const std::string& line : world.log())
    if (line.rfind(call + "(", 0) == 0) lines.push_back(line);
  return lines;
}

// Every slot of a data scan holds the packed inputs of its call, zeros up to
// the valid flag and the flag; the trailing frames are zero.
void expectWrittenFrames(const jtagsim::Scan& scan, std::uint32_t frames, const std::vector<LabInputs>& slots) {
  // F is the number of bytes in a frame, so slot k begins at bit 32k. The callers' register length
  // must give 4-byte frames.
  constexpr std::size_t F = 4;
  // Two frames follow the data, so a scan of one slot is 8 * 3 * 4 = 96 bits long. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(scan.length, 8 * (frames + 2) * F);
  // Guards the indexing of slots in the loop below.
  ASSERT_EQ(slots.size(), frames);
  for (std::size_t k = 0; k < frames; ++k) {
    const std::size_t at = 8 * F * k;
    EXPECT_EQ(jtag_test::bitsOf(scan.written, at, 8), slots[k].a) << "slot " << k;
    EXPECT_EQ(jtag_test::bitsOf(scan.written, at + 8, 8), slots[k].b) << "slot " << k;
    EXPECT_EQ(jtag_test::bitsOf(scan.written, at + 16, 3), slots[k].c) << "slot " << k;
    EXPECT_EQ(jtag_test::bitsOf(scan.written, at + 19, 6), slots[k].d) << "slot " << k;
    // Bits 25 to 30 lie between the last input and the flag in bit 31.
    EXPECT_EQ(jtag_test::bitsOf(scan.written, at + 25, 6), 0u) << "bits past the data, slot " << k;
    EXPECT_TRUE(jtag_test::bitOf(scan.written, at + 31)) << "valid flag, slot " << k;
  }
  // For one slot these are bits 32 to 95. ASSERT stops at the first wrong bit, which keeps a bad
  // scan from printing a message for each one.
  for (std::size_t bit = 8 * F * frames; bit < 8 * F * (frames + 2); ++bit)
    ASSERT_FALSE(jtag_test::bitOf(scan.written, bit)) << "trailing frame bit " << bit;
}

// Constructing the driver also starts the model, so a refused start arrives here as an exception.
// The result is its text, or "(started)", which lets the tables below hold both outcomes in one
// column. Exceptions of other types pass through to the test.
std::string startFailure(const HilParams& params, std::vector<PortDesc> inputs = {ufix(24, 24)},
                         std::vector<PortDesc> outputs = {ufix(16, 16)}) {
  try {
    ModelDriver driver(kLibrary, "HardwareInTheLoop", params.map(), std::move(inputs), std::move(outputs));
  } catch (const HILException& e) {
    return e.what();
  }
  return "(started)";
}

// --------------------------------------------------------------- stepping

TEST(HilModel, EachStepAnswersItsOwnInputsWithOneFramePerScan) {
  // The world is declared before the driver and so outlives it: the model still makes unlock and
  // close calls when it is destroyed.
  jtagsim::World world;
  jtag_worlds::hilWorld(world, labHil());
  ModelDriver driver(kLibrary, "HardwareInTheLoop", labParams().map(), labInputPorts(), labOutputPorts());
  // The comparison covers the order as well: start reads each parameter of the list once, in this
  // sequence, and no others.
  EXPECT_EQ(driver.params().reads(), hilParameterNames());
  const std::vector<LabInputs> inputs = seededInputs(40);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(driver.stepRaw(asInputs(inputs[i])), expectedRaw(inputs[i]));
    const std::vector<jtagsim::Scan> scans = dataScans(world);
    // Exactly one scan per step also shows that start itself made no data scan. The ASSERT
    // protects the call of back() below.
    ASSERT_EQ(scans.size(), i + 1);
    expectWrittenFrames(scans.back(), 1, {inputs[i]});
  }
}

// With a burst length of 3 an exchange carries N = 4 frames. The step that fills the fourth slot
// performs the scan and already returns the answer to the oldest of the four inputs.
TEST(HilModel, ABurstScansEveryNthStepAndItsAnswersTrailByNMinus1Steps) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world, labHil());
  HilParams params = labParams();
  params.burstMode = true;
  params.burstLength = 3;
  ModelDriver driver(kLibrary, "HardwareInTheLoop", params.map(), labInputPorts(), labOutputPorts());
  const std::vector<LabInputs> inputs = seededInputs(16);
  for (std::size_t call = 1; call <= inputs.size(); ++call) {
    SCOPED_TRACE(call);
    const std::vector<mpz_class> outputs = driver.stepRaw(asInputs(inputs[call - 1]));
    // Integer division: calls 1 to 3 expect no scan, calls 4 to 7 one, and call 16 the fourth.
    EXPECT_EQ(dataScans(world).size(), call / 4);
    // Until the first scan there is nothing to return, so the outputs are zero. From call 4 on, a
    // step returns the answer to the inputs given three calls before: call 5 gets that of call 2,
    // at index 1.
    if (call <= 3)
      EXPECT_EQ(outputs, (std::vector<mpz_class>{0, 0, 0}));
    else
      EXPECT_EQ(outputs, expectedRaw(inputs[call - 4]));
    // The scan just made holds the last four inputs, oldest first: call 8 sends indices 4 to 7.
    if (call % 4 == 0)
      expectWrittenFrames(dataScans(world).back(), 4,
                          std::vector<LabInputs>(inputs.begin() + long(call) - 4, inputs.begin() + long(call)));
  }
}

// In burst mode a positive length L gives L + 1 frames. Burst mode off, a length of zero or below,
// and the largest int, for which L + 1 does not fit an int, all give one frame.
TEST(HilModel, TheFramesPerExchangeFollowBurstModeAndLength) {
  struct Row {
    bool burstMode;
    int burstLength;
    std::uint32_t frames;
  };
  for (const Row& row : {Row{false, 3, 1}, Row{true, 0, 1}, Row{true, -2, 1}, Row{true, 1, 2}, Row{true, 3, 4},
                         Row{true, 2147483647, 1}}) {
    SCOPED_TRACE(std::to_string(row.burstMode) + " " + std::to_string(row.burstLength));
    jtagsim::World world;
    jtag_worlds::hilWorld(world);
    HilParams params;
    params.burstMode = row.burstMode;
    params.burstLength = row.burstLength;
    ModelDriver driver(kLibrary, "HardwareInTheLoop", params.map(), {ufix(24, 24)}, {ufix(16, 16)});
    // Fills all slots but one. With a single frame the loop does not run, and the step after it is
    // the first.
    for (std::uint32_t call = 1; call < row.frames; ++call) driver.step({mpz_class(call)});
    EXPECT_TRUE(dataScans(world).empty());
    // This step fills the last slot and sets off the scan. For a length of 3 that is 4 frames plus
    // 2 trailing ones, 8 * 4 * 6 = 192 bits.
    driver.step({mpz_class(99)});
    const std::vector<jtagsim::Scan> scans = dataScans(world);
    ASSERT_EQ(scans.size(), 1u);
    // DR_length 36: frames of 4 bytes.
    EXPECT_EQ(scans[0].length, 8 * 4 * (row.frames + 2));
  }
}

TEST(HilModel, ThreeAndSixBitInputsArePackedWithoutGaps) {
  jtagsim::World world;
  jtagsim::HilConfig config = jtag_worlds::standardHil();
  config.inputWidth = 9;
  config.outputWidth = 1;
  jtag_worlds::hilWorld(world, config);
  HilParams params;
  params.inputWidth = "3 6";
  params.inputExport = "0 0";
  params.outputWidth = "1";
  ModelDriver driver(kLibrary, "HardwareInTheLoop", params.map(), {ufix(3, 3), ufix(6, 6)}, {ufix(1, 1)});
  // The second value is shifted up by the first one's 3 bits: 5 + 51 * 8 = 413 = 0x19D, stored
  // with the low byte first.
  driver.step({mpz_class(0b101), mpz_class(0b110011)});
  const std::vector<jtagsim::Scan> scans = dataScans(world);
  ASSERT_EQ(scans.size(), 1u);
  // Byte 0: input 0 in bits 0-2, input 1's bits 0-4 in bits 3-7; bit 0 of
  // byte 1: input 1's bit 5; bit 7 of byte 3: the valid flag.
  EXPECT_EQ(scans[0].written[0], 0b10011101);
  EXPECT_EQ(scans[0].written[1], 0b00000001);
  EXPECT_EQ(scans[0].written[2], 0);
  EXPECT_EQ(scans[0].written[3], 0x80);
}

TEST(HilModel, TheReLockReadsTheLibrarysClock) {
  // The clock has to be replaced before the driver exists, so that the lock taken during start is
  // dated 20000.
  FakeClock clock(20000);
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  ModelDriver driver(kLibrary, "HardwareInTheLoop", HilParams().map(), {ufix(24, 24)}, {ufix(16, 16)});
  // 999 ms after the lock the step leaves it alone; at 1000 ms, below, it unlocks and locks again.
  clock.set(20999);
  driver.step({mpz_class(1)});
  EXPECT_TRUE(callsOf(world, "ozi_unlock").empty());
  clock.set(21000);
  driver.step({mpz_class(2)});
  EXPECT_EQ(callsOf(world, "ozi_unlock"), (Lines{"ozi_unlock(node 1) -> 0"}));
  // One lock from start and one from the renewal.
  EXPECT_EQ(callsOf(world, "ozi_lock").size(), 2u);
}

TEST(HilModel, StepsWhosePortsDoNotFitAreRefusedAndChangeNothing) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  HilParams params;
  params.outputWidth = "8 8";
  params.outputExport = "0 0";
  // Two output ports as the lists say, but input values wider than a frame
  // can carry, and then an outputs vector of the wrong length.
  ModelDriver driver(kLibrary, "HardwareInTheLoop", params.map(), {ufix(16, 16), ufix(16, 16)},
                     {ufix(8, 8), ufix(8, 8)});
  try {
    // A 4-byte frame has 32 bits and one is the valid flag, so two 16-bit ports are one bit too
    // many. This shows at the step, because start compares the lists with the hardware and not the
    // widths of the ports.
    driver.step({mpz_class(1), mpz_class(2)});
    ADD_FAILURE() << "no exception";
  } catch (const HILException& e) {
    EXPECT_EQ(std::string(e.what()), "HIL ERROR: the input values need 32 bits, more than the 31 bits a frame holds for them");
  }
  EXPECT_TRUE(dataScans(world).empty());
  try {
    // The ports are still too wide together, yet it is the missing value that gets reported.
    driver.step({absent, mpz_class(2)});
    ADD_FAILURE() << "no exception";
  } catch (const HILException& e) {
    EXPECT_EQ(std::string(e.what()), "HIL ERROR: input 0 has no value");
  }
  EXPECT_TRUE(dataScans(world).empty());

  // The driver passes all its output ports, so the model is called directly here to hand it one
  // output where the lists keep two. Without the driver's step, the test sets up the call frame
  // itself.
  std::vector<OSRL_Type*> shortOutputs = {driver.output(0)};
  matlab::CallFrame frame(driver.host());
  try {
    driver.model().outputs({driver.input(0)}, shortOutputs);
    ADD_FAILURE() << "no exception";
  } catch (const HILException& e) {
    EXPECT_EQ(std::string(e.what()), "Expected 2 output values");
  }
  EXPECT_TRUE(dataScans(world).empty());
}

// ------------------------------------------------------------------ start

TEST(HilModelStart, TheKeptPortsMustMatchTheHardwareWidths) {
  // Only ports not exported count: "8 8 16" with "0 1 0" needs 8 + 16 = 24 bits. With every input
  // exported the sum is 0, but the expected width is then 1, as the two "1 1 1" rows show.
  struct Row {
    std::string inputWidth, inputExport;
    std::uint32_t hardwareIn, hardwareOut;
    std::string failure;
  };
  const std::string in = "Expected input size does not match input size in hardware";
  const std::string out = "Expected output size does not match output size in hardware";
  const std::vector<Row> rows = {
      {"8 8 16", "0 1 0", 24, 16, "(started)"},
      {"8 8 16", "0 1 0", 32, 16, in},
      {"1 1 1", "1 1 1", 1, 16, "(started)"},
      {"1 1 1", "1 1 1", 0, 16, in},
      {"24", "0", 24, 15, out},
      // The output check comes first.
      {"24", "0", 23, 17, out},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.inputWidth + " / " + row.inputExport + " on " + std::to_string(row.hardwareIn));
    jtagsim::World world;
    jtagsim::HilConfig config = jtag_worlds::standardHil();
    config.inputWidth = row.hardwareIn;
    config.outputWidth = row.hardwareOut;
    jtag_worlds::hilWorld(world, config);
    HilParams params;
    params.inputWidth = row.inputWidth;
    params.inputExport = row.inputExport;
    // No input ports are given, since this check works on the width and export lists alone.
    EXPECT_EQ(startFailure(params, {}), row.failure);
  }
}

// Both port numbers count from 1: with three inputs and two outputs, 1 to 3 and 1 to 2 are
// accepted, while 0 and one past the end are refused. Without frame mode neither number is
// checked, however far out it is.
TEST(HilModelStart, FrameModeChecksTheSyncAndValidPorts) {
  struct Row {
    bool frameMode;
    int sop, outValid;
    std::string failure;
  };
  const std::vector<Row> rows = {
      {true, 0, 1, "Input sync port is out of range"},  {true, 1, 1, "(started)"},
      {true, 3, 2, "(started)"},                        {true, 4, 1, "Input sync port is out of range"},
      {true, 1, 0, "Output valid port is out of range"}, {true, 1, 3, "Output valid port is out of range"},
      {false, 0, 99, "(started)"},                      {false, -5, 0, "(started)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.frameMode) + " " + std::to_string(row.sop) + " " + std::to_string(row.outValid));
    jtagsim::World world;
    jtagsim::HilConfig config = jtag_worlds::standardHil();
    config.inputWidth = 24;
    config.outputWidth = 16;
    jtag_worlds::hilWorld(world, config);
    HilParams params;
    params.inputWidth = "8 8 8";
    params.inputExport = "0 0 0";
    params.outputWidth = "8 8";
    params.outputExport = "0 0";
    params.frameMode = row.frameMode;
    params.sop = row.sop;
    params.outValid = row.outValid;
    EXPECT_EQ(startFailure(params, {ufix(8, 8), ufix(8, 8), ufix(8, 8)}, {ufix(8, 8), ufix(8, 8)}), row.failure);
  }
}

TEST(HilModelStart, AWrongDesignIdIsPrintedWithBothNumbersBeforeStartFails) {
  // The second id has its top bit set and is printed as a signed 32-bit number, -1973804541.
  for (std::uint32_t id : {jtag_worlds::kWrongDesignId, 0x8A5A2203u}) {
    SCOPED_TRACE(id);
    jtagsim::World world;
    jtagsim::HilConfig config = jtag_worlds::standardHil();
    config.designId = id;
    jtag_worlds::hilWorld(world, config);
    // A ModelDriver would throw from its constructor and take the console with it. BareModel
    // separates creation from start, so host and model can still be examined after the failure.
    BareModel model("HardwareInTheLoop", HilParams().map());
    try {
      model.start();
      ADD_FAILURE() << "started";
    } catch (const HILException& e) {
      EXPECT_EQ(std::string(e.what()), "The design in the FPGA has the wrong ID");
    }
    EXPECT_EQ(model.host().console(), "The design in the FPGA has the wrong ID (got " +
                                          std::to_string(static_cast<std::int32_t>(id)) + ", expected " +
                                          std::to_string(jtag_worlds::kDesignId) +
                                          ") - simulation results may be incorrect\n");
    // The link stays open until the model is destroyed.
    world.clearLog();
    model.destroy();
    EXPECT_EQ(world.log(),
              (Lines{"ozi_unlock(node 1) -> 0", "ozi_close_device(node 1) -> 0", "prh_hub_close(0) -> 0"}));
  }
}

// Selecting overlay 1 is the last call of start, and it is only queued there: the node counts a
// reset once the first step has flushed the queue.
TEST(HilModelStart, TheSynchronousClearIsSelectedAfterCalibrationWhenAsked) {
  for (bool assertSclr : {false, true}) {
    SCOPED_TRACE(assertSclr);
    jtagsim::World world;
    jtagsim::Node& node = jtag_worlds::hilWorld(world);
    HilParams params;
    params.assertSclr = assertSclr;
    ModelDriver driver(kLibrary, "HardwareInTheLoop", params.map(), {ufix(24, 24)}, {ufix(16, 16)});
    // A reference, so it must be read before the step below adds further calls.
    const Lines& log = world.log();
    if (assertSclr) {
      EXPECT_EQ(log.back(), "ozi_access_overlay(node 1, 1, null) -> 0");
      EXPECT_EQ(log[log.size() - 2].rfind("ozi_access_dr(node 1, 5, 0x1,", 0), 0u) << "after the offset write";
    } else {
      // Without the option start selects overlays 3 and 2, in that order, and leaves overlay 1
      // alone.
      EXPECT_TRUE(callsOf(world, "ozi_access_overlay") ==
                  (Lines{"ozi_access_overlay(node 1, 3, null) -> 0", "ozi_access_overlay(node 1, 2, null) -> 0"}));
    }
    driver.step({mpz_class(1)});  // the flush performs the selection
    EXPECT_EQ(node.resets(), assertSclr ? 1u : 0u);
  }
}

// F is the register length divided by 8, rounded down. A frame must hold at least one byte, up to
// 8F - 1 input bits beside the valid flag and up to 8F output bits, and the frames of an exchange
// with the two trailing ones must fit the buffer.
TEST(HilModelStart, ABlockSetUpThatCannotBeFramedIsRefusedBeforeTheLinkOpens) {
  struct Row {
    const char* name;
    std::function<void(HilParams&)> change;
    // The parameter names the message must mention; the rest of its wording is left open.
    std::vector<std::string> named;
  };
  const std::vector<Row> rows = {
      {"register below 8 bits", [](HilParams& p) { p.drLength = 7; }, {"DR_length"}},
      {"negative register", [](HilParams& p) { p.drLength = -40; }, {"DR_length"}},
      {"one frame with its trailing frames beyond the buffer",
       [](HilParams& p) { p.drLength = 8 * 1398102; }, {"DR_length", "BurstLength"}},
      {"inputs beyond 8F - 1 bits",
       [](HilParams& p) {
         // F = 4 leaves 31 bits for inputs, and 16 + 16 = 32 is one too many.
         p.drLength = 32;
         p.inputWidth = "16 16";
         p.inputExport = "0 0";
       },
       {"InputWidth"}},
      {"outputs beyond 8F bits",
       [](HilParams& p) {
         // Answers carry no flag and may use all 32 bits; 16 + 17 = 33 goes one past that.
         p.drLength = 32;
         p.outputWidth = "16 17";
         p.outputExport = "0 0";
       },
       {"OutputWidth"}},
      {"an input export list shorter than its width list",
       [](HilParams& p) {
         // Two widths but one flag: the second width has nothing to say whether it is kept.
         p.inputWidth = "8 16";
         p.inputExport = "0";
       },
       {"InputExport", "InputWidth"}},
      {"an output export list shorter than its width list",
       [](HilParams& p) {
         p.outputWidth = "8 8";
         p.outputExport = "";
       },
       {"OutputExport", "OutputWidth"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    jtagsim::World world;
    jtag_worlds::hilWorld(world);
    HilParams params;
    row.change(params);
    const std::string failure = startFailure(params);
    for (const std::string& name : row.named) EXPECT_NE(failure.find(name), std::string::npos) << failure;
    EXPECT_EQ(failure.rfind("HIL ERROR: ", 0), 0u) << failure;
    // An empty log proves that these checks come before the first JTAG call, so a refused start
    // has nothing to close.
    EXPECT_TRUE(world.log().empty());
  }
  // The limits themselves pass: a frame of 31 input and 32 output bits, and
  // the largest register whose frames fit the buffer.
  {
    jtagsim::World world;
    jtagsim::HilConfig config = jtag_worlds::standardHil();
    config.inputWidth = 31;
    config.outputWidth = 32;
    jtag_worlds::hilWorld(world, config);
    HilParams params;
    // 39 / 8 rounds down to 4, so the spare 7 bits of the register add no room to the frame.
    params.drLength = 39;
    params.inputWidth = "16 15";
    params.inputExport = "0 0";
    params.outputWidth = "16 16";
    params.outputExport = "0 0";
    EXPECT_EQ(startFailure(params, {ufix(16, 16), ufix(15, 15)}, {ufix(16, 16), ufix(16, 16)}), "(started)");
  }
  {
    jtagsim::World world;
    jtag_worlds::hilWorld(world);
    HilParams params;
    // Three frames of 1398101 bytes make 4194303, which fits; one byte more per frame makes
    // 4194306, which is refused above.
    params.drLength = 8 * 1398101;
    EXPECT_EQ(startFailure(params), "(started)");
  }
}

// Leaves out one parameter per round and copies the others from a full map. One world serves all
// rounds, because its log must still be empty at the end: every parameter is read before the link
// is opened.
TEST(HilModelStart, AMissingParameterStopsStartWithTheMapsException) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  for (const std::string& name : hilParameterNames()) {
    SCOPED_TRACE(name);
    PlainParamMap full = HilParams().map();
    PlainParamMap params("model/HIL");
    for (const std::string& other : hilParameterNames()) {
      if (other == name) continue;
      // The numeric parameters have to be copied as numbers and the others as text, so that the
      // one left out is the only reason for start to fail.
      if (other == "BurstLength" || other == "SOP" || other == "OutValid" || other == "DR_length" ||
          other == "PRH_NODE_INFO")
        params.number(other, full.get_double(other));
      else
        params.text(other, full.get_string(other));
    }
    EXPECT_THROW(ModelDriver(kLibrary, "HardwareInTheLoop", params, {ufix(24, 24)}, {ufix(16, 16)}),
                 undefined_param_exception);
  }
  EXPECT_TRUE(world.log().empty());
}

// --------------------------------------------------- second start, the end

TEST(HilModelLifecycle, ASecondStartClosesTheFirstLinkBeforeOpeningTheNext) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  ModelDriver driver(kLibrary, "HardwareInTheLoop", HilParams().map(), {ufix(24, 24)}, {ufix(16, 16)});
  world.clearLog();
  {
    matlab::CallFrame frame(driver.host());
    std::vector<OSRL_Type*> outputs = {driver.output(0)};
    // Starts the driver's model again directly, with the same parameters and without destroying it
    // in between.
    driver.model().start(driver.params(), outputs, driver.block(), {});
  }
  const Lines& log = world.log();
  // The range taken from the log below needs at least four entries.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(Lines(log.begin(), log.begin() + 4),
            (Lines{"ozi_unlock(node 1) -> 0", "ozi_close_device(node 1) -> 0", "prh_hub_close(0) -> 0",
                   "prh_get_hardware(out, out) -> 0"}));
  // A step over the new link still gets its answer, 42 for 41. The check after it shows that the
  // scan used node 2, the new handle, with the 96 bits of one data frame and two trailing ones.
  EXPECT_EQ(driver.stepDoubles({mpz_class(41)}), (std::vector<double>{42}));
  EXPECT_EQ(callsOf(world, "ozi_access_dr").back().rfind("ozi_access_dr(node 2, 96,", 0), 0u);
}

// The link is taken down in the order unlock, close node, close hub, and the first failure ends
// the sequence. The error goes to the console, since it must not leave the destructor.
TEST(HilModelLifecycle, DestructionUnlocksAndClosesAndReportsFailuresWithoutThrowing) {
  struct Row {
    const char* call;
    Lines tail;
    std::string console;
    // Whether the simulated node is still locked afterwards; only a failed unlock leaves it so.
    bool nodeLocked;
  };
  const std::vector<Row> rows = {
      {nullptr, {"ozi_unlock(node 1) -> 0", "ozi_close_device(node 1) -> 0", "prh_hub_close(0) -> 0"}, "", false},
      // After a failed unlock, node and hub stay open.
      {"ozi_unlock", {"ozi_unlock(node 1) -> 2 (injected)"}, "HIL ERROR: Failed to unlock PRH node\n", true},
      {"ozi_close_device",
       {"ozi_unlock(node 1) -> 0", "ozi_close_device(node 1) -> 2 (injected)"},
       "HIL ERROR: Failed to close PRH node\n",
       false},
      {"prh_hub_close",
       {"ozi_unlock(node 1) -> 0", "ozi_close_device(node 1) -> 0", "prh_hub_close(0) -> 5 (injected)"},
       "HIL ERROR: Failed to close link to PRH hub 0\n",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call ? row.call : "no failure");
    jtagsim::World world;
    jtagsim::Node& node = jtag_worlds::hilWorld(world);
    ModelDriver driver(kLibrary, "HardwareInTheLoop", HilParams().map(), {ufix(24, 24)}, {ufix(16, 16)});
    driver.step({mpz_class(5)});
    // The first row injects nothing. The hub and node calls have separate error codes, seen in the
    // log as 5 and 2.
    if (row.call)
      world.failNext(row.call, std::string(row.call) == "prh_hub_close" ? int(PRH_INVALID_HANDLE)
                                                                        : int(OZI_INVALID_HANDLE));
    world.clearLog();
    // Destroys only the model: the driver stays, so its console can be read afterwards.
    driver.destroyModel();
    EXPECT_EQ(world.log(), row.tail);
    EXPECT_EQ(driver.console(), row.console);
    EXPECT_EQ(node.locked(), row.nodeLocked);
  }
}

// ----------------------------------------------------------- list parsing

TEST(HilListParsing, NumbersAreTheRunsOfDigits) {
  struct Row {
    std::string text;
    std::vector<std::int32_t> numbers;
  };
  for (const Row& row : {Row{"-3", {3}}, Row{"[8, 12]", {8, 12}}, Row{"", {}}, Row{"  7\t8;9", {7, 8, 9}},
                         Row{"a12b345c", {12, 345}}, Row{"1.5e3", {1, 5, 3}}, Row{"007", {7}},
                         Row{"99999999999 2", {2147483647, 2}}}) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(pendlab::parse_int_list(row.text), row.numbers);
  }
}

} // namespace hil_model_test
