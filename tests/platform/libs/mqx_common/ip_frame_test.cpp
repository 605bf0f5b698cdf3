// The common frame of the IP models: the block ports a model-from-file
// container finds, the constructors as the control block's builders call
// them, the memory map of exposed buses, and every kind's VHDL in GHDL.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "frontend_support.h"
#include "ip_support.h"
#include "kitgen_support.h"
#include "mqx_common/memory_map.h"
#include "mqx_common/testing/ghdl.h"

namespace ip_frame_test {

using iptest::Cycle;

// ---------------------------------------------------------------- constructors

// The argument lists of the control block's builders, parameter by parameter.
static_assert(std::is_same_v<decltype(&CICIC::Init),
                             bool (CICIC::*)(double, double, int, int, int, int, int, std::string&)>);
// Comparing the type of the member pointer fixes each parameter exactly, including the reference
// to the message. A changed type breaks the build here, even where an implicit conversion would
// let calls compile.
static_assert(std::is_same_v<decltype(&CDCIC::Init), bool (CDCIC::*)(double, double, int, int, int, int, std::string&)>);
// The constructors are tested more loosely: is_constructible also accepts arguments that convert.
// A reordering of integer parameters would pass, and only the tests below can notice that.
static_assert(std::is_constructible_v<CICIC, CModelOptions*, std::string>);
static_assert(std::is_constructible_v<CDCIC, CModelOptions*, const char*>);
static_assert(std::is_constructible_v<CMixer, CModelOptions*, std::string, int, int, int, int, int>);
static_assert(std::is_constructible_v<CMixerComplex, CModelOptions*, std::string, int, int, int, int, int>);
static_assert(std::is_constructible_v<CChanView, CModelOptions*, std::string, int, bool, int, int, int, double*, bool>);
// The pointer to the shifts is a plain double*, so an array that is not const has to be accepted.
// Other tests pass const arrays, so the parameter must take both.
static_assert(std::is_constructible_v<CScaleBlock, CModelOptions*, std::string, int, int, int, int, int, int,
                                      CScaleBlock::RNDMODE, CScaleBlock::SATMODE, int, double*>);
static_assert(std::is_constructible_v<CFIRBase, CModelOptions*, std::string, const char*, int, double, int, int, int,
                                      SYMMETRY_SIZE_ENUM, SYMMETRY_TYPE_ENUM, int, int, int, int, int, int, int, bool,
                                      bool, bool, bool, std::string, Vector, bool, std::vector<std::vector<int>>>);
static_assert(std::is_constructible_v<CNCO, CModelOptions*, std::string, int, int, int, int, int, int, bool, bool, bool,
                                      double*, bool, bool, int, const char*>);
// The coefficients are passed as 64-bit integers, one inner vector for each set.
static_assert(std::is_same_v<Vector, std::vector<std::vector<std::int64_t>>>);
static_assert(std::is_base_of_v<CSynth, CICIC> && std::is_base_of_v<CSynth, CNCO> && std::is_base_of_v<CSynth, CFIRBase>);

// A builder's reading of a method text: compared without letter case.
int modeOf(const std::string& text, const std::vector<std::string>& names) {
  // The result is the position in the list, which the caller casts to an enum. The order of the
  // names therefore has to match the values of the enumerators.
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Comparing the sizes first keeps the index k within both strings.
    if (text.size() != names[i].size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < text.size(); ++k)
      same = same && std::tolower(static_cast<unsigned char>(text[k])) == std::tolower(static_cast<unsigned char>(names[i][k]));
    if (same) return static_cast<int>(i);
  }
  // Records a failure without leaving the function, which must still return a value, so the test
  // goes on with the first method.
  ADD_FAILURE() << "unknown method " << text;
  return 0;
}

// Complements the compile-time checks above: the argument values are different enough that a
// mix-up in meaning shows in the results.
TEST(MqxIpConstructors, ModelsBuiltAsTheBuildersBuildThem) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  // The scale block as its builder makes it: methods by name, the constant
  // 2, shifts as an array, the wide-simulation switch.
  const std::vector<double> shiftVec{-1, 2};
  const CScaleBlock::RNDMODE rounding =
      static_cast<CScaleBlock::RNDMODE>(modeOf("unbiased", {"Truncate", "Biased", "Unbiased"}));
  const CScaleBlock::SATMODE saturation =
      static_cast<CScaleBlock::SATMODE>(modeOf("SYMMETRIC", {"None", "Asymmetric", "Symmetric"}));
  auto scale = std::make_unique<CScaleBlock>(&options, "top_scale", 2, 2, 8, 6, 0, 0, rounding, saturation,
                                             static_cast<int>(shiftVec.size()), shiftVec.data());
  scale->setWideSimulation(true);
  EXPECT_TRUE(scale->getWideSimulation());
  EXPECT_EQ(scale->getModelType(), "CScaleBlock");
  scale->Make();
  scale->Reset();
  const int L = scale->inputToOutputLatency(true);
  // Runs one cycle more than the latency, so the last Execute shows the result of cycle 0.
  for (int t = 0; t <= L; ++t) {
    scale->validIn = true;
    scale->channelIn = 3;
    scale->inputWords = {5, -100};  // 5 / 2 = 2.5 ties to even: 2; -100 * 4 saturates to -31
    // Only cycle 0 selects entry 0. If the latency were wrong by one cycle, the first output would
    // come from the shift by 2, as 5 * 4 = 20 instead of 2.
    scale->selectWord[0] = t == 0 ? 0 : 1;
    scale->Execute();
  }
  EXPECT_EQ(scale->outputWords, (Int64Vector{2, -31}));
  // The flag marks the word that was limited. Symmetric saturation of 6 bits ends at -31, not at
  // -32.
  EXPECT_EQ(scale->flagWords, (Int64Vector{0, 1}));
  // The NCO as its builder makes it: the B x C table of phase increments as
  // MATLAB stores it, column by column.
  const int B = 2, C = 3;
  const double rows[B][C] = {{1000, 2000, 3000}, {4000, 5000, 6000}};
  std::vector<double> columnMajor;
  // The channel is the outer loop, which gives 1000, 4000, 2000, 5000, 3000, 6000. Swapping the
  // loops would give bank 1 wrong increments, and the sine check below would fail.
  for (int c = 0; c < C; ++c)
    for (int b = 0; b < B; ++b) columnMajor.push_back(rows[b][c]);
  // Two banks and three channels differ in number, so exchanging the two arguments would show in
  // the checks that follow.
  CNCO nco(&options, "top_nco", C, B, C, 16, 8, 12, false, false, true, columnMajor.data(), false, false, 0, "bus");
  EXPECT_EQ(nco.numBanks, B);
  EXPECT_EQ(nco.valuesPerCycle, C);
  nco.Make();
  nco.Reset();
  const int Ln = nco.inputToOutputLatency(true);
  // The phase and sync inputs stay 0, so the output depends only on the increments of bank 1.
  for (int t = 0; t <= Ln; ++t) {
    nco.validIn = true;
    nco.channelIn = 0;
    nco.bankIn = 1;
    nco.phaseIn = {0, 0, 0};
    nco.syncIn = {0, 0, 0};
    nco.Execute();
  }
  // Bank 1 after one step: the accumulators hold 4000, 5000, 6000: q is
  // the top 8 of 16 bits.
  for (int c = 0; c < C; ++c) {
    // Dropping the low 8 bits leaves the table index. For 4000 it is 15, and 2047 * sin(2 pi * 15
    // / 256) rounds to 737. 2047 is the largest 12-bit value.
    const long q = static_cast<long>(rows[1][c]) >> 8;
    const long expected = std::lround(2047 * std::sin(2 * M_PI * static_cast<double>(q) / 256));
    EXPECT_EQ(nco.sinOut[static_cast<std::size_t>(c)], expected) << "channel " << c;
  }
  // The FIR as its builder makes it: sets as a Vector, the constant true.
  const Vector sets{{1, 2, 3}, {-1, 0, 1}};
  CFIRBase fir(&options, "top_fir", "FIRS", 1, 200, 3, 1, 1, SYMMETRY_SIZE_1, SYMMETRY_NONE, 1,
               static_cast<int>(sets.size()), 10, 0, 8, 0, 0, false, false, true, false, options.getBusName(), sets,
               false, {});
  EXPECT_EQ(fir.getModelType(), "CFIRBase");
  EXPECT_NO_THROW(fir.Make());
  // Two sets without reconfiguration mean that the set is chosen by an input.
  EXPECT_TRUE(fir.hasSelect());
}

// ---------------------------------------------------------------- block ports

std::vector<int> widthsOf(const std::map<std::int32_t, std::int32_t>& widths) {
  // std::map iterates in key order, so the widths come out by port number and can be compared with
  // a plain list.
  std::vector<int> out;
  for (const auto& [port, width] : widths) out.push_back(width);
  return out;
}

TEST(MqxIpPorts, TheContainerFindsTheBlockPortsOfEachKind) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  options.clockFrequencyMHz = 100;
  // For each port, inputs and outputs give the number of signals and the Bits lists give the width
  // of one signal. The order within the lists is the order of the ports.
  struct Row {
    const char* kind;
    std::unique_ptr<mqx::ip::IpModel> model;
    std::vector<int> inputs, outputs;
    std::vector<int> inputBits, outputBits;
  };
  std::vector<Row> rows;
  {
    // At clock 100 and rate 60 a sample has one whole cycle, so two channels need two wires. The
    // output has 14 bits: 12 plus one for each of the two stages with factor 2.
    auto cic = std::make_unique<CDCIC>(&options, "cic");
    std::string message;
    EXPECT_TRUE(cic->Init(60, 2, 2, 2, 1, 12, message)) << message;  // two wires
    rows.push_back({"CIC", std::move(cic), {2, 1, 1}, {2, 1, 1}, {12, 1, 8}, {14, 1, 8}});
  }
  // With the bus exposed, address, data and strobe ports follow the filter's own. The 22 output
  // bits are 12 + 8 plus 2 for adding three products, and two sets need a 1-bit select on each
  // wire.
  rows.push_back({"FIR",
                  std::make_unique<CFIRBase>(&options, "fir", "FIRS", 8, 25, 3, 1, 1, SYMMETRY_SIZE_1, SYMMETRY_NONE, 1, 2,
                                             12, 0, 8, 0, 0, true, true, true, true, "bus", Vector{{1, 2, 3}, {3, 2, 1}},
                                             false, std::vector<std::vector<int>>{}),
                  {2, 1, 1, 2, 1, 1, 1, 1},
                  {2, 1, 1, 1, 1},
                  {12, 1, 8, 1, 16, 8, 1, 1},
                  {22, 1, 8, 8, 1}});
  const double table[] = {1, 2, 3, 4};
  rows.push_back({"NCO", std::make_unique<CNCO>(&options, "nco", 4, 1, 2, 16, 8, 12, false, false, true, table, false, false, 0, "bus"),
                  {1, 1, 2, 2, 1},
                  {2, 2, 1, 1, 1},
                  {8, 1, 16, 1, 8},
                  {12, 12, 1, 8, 8}});
  // Three shifts need a 2-bit select, the last entry of the input widths.
  const double shifts[] = {0, 1, 2};
  rows.push_back({"scale", std::make_unique<CScaleBlock>(&options, "scale", 3, 2, 10, 8, 0, 0, CScaleBlock::RND_TRUNCATE, CScaleBlock::SAT_NONE, 3, shifts),
                  {3, 1, 1, 1}, {3, 1, 1, 3}, {10, 1, 8, 2}, {8, 1, 8, 1}});
  // Each of the 2 inputs is mixed with each of the 3 oscillator values, hence 6 signals on both
  // data outputs.
  rows.push_back({"mixer", std::make_unique<CMixer>(&options, "mixer", 2, 3, 10, 12, 16),
                  {2, 1, 1, 3, 3}, {6, 6, 1, 1}, {10, 1, 8, 12, 12}, {16, 16, 1, 8}});
  rows.push_back({"complex mixer", std::make_unique<CMixerComplex>(&options, "cmixer", 2, 1, 10, 12, 16),
                  {2, 2, 1, 1, 1, 1}, {2, 2, 1, 1}, {10, 10, 1, 8, 12, 12}, {16, 16, 1, 8}});
  const double selected[] = {3, 1};
  rows.push_back({"channel viewer", std::make_unique<CChanView>(&options, "view", 7, false, 2, 4, 2, selected, true),
                  {2, 1, 1}, {2, 1, 1}, {7, 1, 8}, {7, 1, 8}});
  for (Row& row : rows) {
    row.model->Make();
    // The container gets a plain pointer, so the row keeps ownership and has to outlive it.
    frontend::KitcoreContainer container(row.model.get());
    EXPECT_EQ(widthsOf(container.mInputWidth), row.inputs) << row.kind;
    EXPECT_EQ(widthsOf(container.mOutputWidth), row.outputs) << row.kind;
    std::vector<int> inBits, outBits;
    for (std::int32_t p = 0; p < container.mNumInputPorts; ++p) inBits.push_back(container.mInputTypes[static_cast<std::size_t>(p)].width);
    for (std::int32_t p = 0; p < container.mNumOutputPorts; ++p) outBits.push_back(container.mOutputTypes[static_cast<std::size_t>(p)].width);
    EXPECT_EQ(inBits, row.inputBits) << row.kind;
    EXPECT_EQ(outBits, row.outputBits) << row.kind;
  }
}

// ---------------------------------------------------------------- memory map

TEST(MqxIpMemoryMap, ExposedBusesAddTheirRanges) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  options.clockFrequencyMHz = 100;
  // Two sets of four taps take 8 words, so this range covers addresses 16 to 23.
  CFIRBase fir(&options, "fir", "FIRS", 1, 100, 4, 1, 1, SYMMETRY_SIZE_1, SYMMETRY_NONE, 1, 2, 12, 0, 8, 0, 16, true,
               false, true, true, "bus", Vector{{1, 2, 3, 4}, {4, 3, 2, 1}}, false, {});
  fir.SetSimulinkPath("top/FIR");
  const double table[] = {1, 2, 3};
  // Starts inside the filter's range on purpose. Its three words take addresses 20 to 22.
  CNCO nco(&options, "nco", 3, 1, 1, 20, 8, 12, false, true, true, table, true, false, 20, "bus");
  nco.SetSimulinkPath("top/NCO");
  // Read-back and write access are both on here, but the bus is not exposed, and that alone must
  // keep the filter out of the map.
  CFIRBase hidden(&options, "hidden", "FIRS", 1, 100, 4, 1, 1, SYMMETRY_SIZE_1, SYMMETRY_NONE, 1, 1, 12, 0, 8, 0, 0,
                  true, true, true, false, "bus", Vector{{1, 2, 3, 4}}, false, {});
  MemoryMap map(16, 32, false);
  fir.AddToMemoryMap(map);
  nco.AddToMemoryMap(map);
  hidden.AddToMemoryMap(map);
  ASSERT_EQ(map.entries().size(), 2u) << "a filter without an exposed bus adds nothing";
  const MemoryMap::Entry& f = map.entries()[0];
  EXPECT_TRUE(f.range);
  EXPECT_EQ(f.name, "fir");
  EXPECT_EQ(f.owner, "top/FIR");
  EXPECT_EQ(f.address, 16u);
  EXPECT_EQ(f.words, 8u);
  EXPECT_EQ(f.width, 8);
  EXPECT_EQ(f.mode, 1) << "read-back only";
  const MemoryMap::Entry& n = map.entries()[1];
  EXPECT_EQ(n.address, 20u);
  EXPECT_EQ(n.words, 3u);
  EXPECT_EQ(n.width, 22);
  EXPECT_EQ(n.mode, 2) << "writeable only";
  // The two ranges overlap at 20..23: the clash names both.
  EXPECT_FALSE(map.Validate());
  // The address in the message is the first one shared, 20 or 0x0014, and the ranges are named in
  // the order they were added.
  EXPECT_EQ(map.GetValidationError(),
            "Address clash: ranges 'fir' (top/FIR) and 'nco' (top/NCO) overlap at address 0x0014\n");
}

// ---------------------------------------------------------------- GHDL

// Runs a made IP model for the cycles with unit word files and its
// simulation bench in GHDL; then corrupts one expected line.
void expectBenchPasses(mqx::ip::IpModel& model, const kitgen::TempDir& dir, const std::vector<Cycle>& cycles,
                       const std::function<void(int)>& beforeCycle = {}) {
  // Generation comes first, and a failure stops the helper, since the later steps need the files.
  // ASSERT leaves only this helper, so a calling test goes on with its next model.
  model.EnableGeneration(4);
  ASSERT_TRUE(model.Generate());
  ASSERT_TRUE(model.WriteAutomaticKitcoreTestBench());
  {
    iptest::Driver driver(model);
    model.Reset();
    for (std::size_t t = 0; t < cycles.size(); ++t) {
      // Runs before the step so that bus requests set in it belong to the same cycle. The default
      // is an empty function, which would throw if called.
      if (beforeCycle) beforeCycle(static_cast<int>(t));
      driver.step(cycles[t]);
      // One call after each step keeps the bench in line with the cycles of the model.
      model.StepTestbench();
    }
  }
  // The files have to be closed before GHDL reads them, or buffered lines could be absent.
  model.CloseTestbenchHandles();
  const std::string entity = model.GetFileName();
  const mqx::testing::GhdlRun run =
      mqx::testing::runGhdl(dir.path(), {model.GetFileInModelDir(entity + ".vhd"), model.GetFileInModelDir(entity + "_tb.vhd")},
                            entity + "_tb");
  ASSERT_TRUE(run.passed()) << model.getModelType() << ": " << run.describe();
  // Guards against a bench that passes because it compared nothing.
  EXPECT_GT(run.checked, 0);
  // A corrupted data value on a line whose expected valid is 1.
  const std::string file = model.FindUnitByUniquePath("qOut")->getSTMFileDesc().path;
  std::vector<std::string> lines = frontend::linesOf(kitgen::readFile(file));
  // Starts after the latency and looks for a line beginning with a valid of 1. Changing a line
  // whose output is not valid might go unnoticed.
  std::size_t k = static_cast<std::size_t>(model.inputToOutputLatency(true));
  while (k < lines.size() && lines[k].rfind("1 ", 0) != 0) ++k;
  ASSERT_LT(k, lines.size());
  std::istringstream words(lines[k]);
  std::vector<long> values;
  for (long v; words >> v;) values.push_back(v);
  ASSERT_GE(values.size(), 3u);
  // The third column is a data word, after the valid and one more value. Flipping the lowest bit
  // changes any number by exactly one: 6 becomes 7 and -3 becomes -4.
  values[2] ^= 1;
  std::string corrupted;
  for (long v : values) corrupted += std::to_string(v) + " ";
  lines[k] = corrupted;
  std::ofstream out(file);
  for (const std::string& l : lines) out << l << "\n";
  // Writes the buffer out before the second run opens the file.
  out.close();
  // No sources are passed: the bench from the first run is run again and only its data file has
  // changed. It must fail now, which proves that the comparison works.
  const mqx::testing::GhdlRun failed = mqx::testing::runGhdl(dir.path(), {}, entity + "_tb");
  EXPECT_FALSE(failed.passed()) << model.getModelType() << ": " << failed.describe();
}

// Shared setup for the GHDL tests. Members are destroyed in reverse order, so the directory
// outlives the options, and the models, being local to the tests, are gone before both.
class MqxIpGhdl : public ::testing::Test {
protected:
  MqxIpGhdl() {
    options.setOutputDirectory(dir.path());
    options.setCreateFlatFileStructure(true);
    // Needed by expectBenchPasses, which edits the stimulus file of the unit qOut.
    options.unitStimulusFiles = true;
    options.clockFrequencyMHz = 100;
  }
  frontend::SignalScope signals;
  kitgen::TempDir dir;
  CModelOptions options{true};
};

TEST_F(MqxIpGhdl, CicFiltersPassTheirBenches) {
  CDCIC decimator(&options, "decimator");
  std::string message;
  ASSERT_TRUE(decimator.Init(50, 2, 2, 4, 1, 10, message)) << message;
  decimator.Make();
  ASSERT_EQ(decimator.wires(), 2);  // two wires, two slots
  // 30 samples for each channel in 32 periods leave two idle periods, so the bench also sees
  // cycles without valid input.
  expectBenchPasses(decimator, dir, iptest::protocol(iptest::samples(4, 30, 10, 1), 2, 2, 32));
  CICIC interpolator(&options, "interpolator");
  // Rate 10 gives 10 cycles for each sample and 5 for each interpolated output, enough for the
  // three channels on one wire.
  ASSERT_TRUE(interpolator.Init(10, 2, 2, 3, 2, 10, 2, message)) << message;
  interpolator.Make();
  expectBenchPasses(interpolator, dir, iptest::protocol(iptest::samples(3, 12, 10, 2), 1, 10, 14));
}

TEST_F(MqxIpGhdl, FirFiltersPassTheirBenches) {
  CFIRBase decimating(&options, "firdec", "FIRD", 4, 25, 5, 1, 2, SYMMETRY_SIZE_1, SYMMETRY_NONE, 1, 2, 12, 0, 8, 0, 0,
                      true, true, true, true, "bus", Vector{{1, -2, 3, -4, 5}, {5, 4, 3, 2, 1}}, false, {});
  decimating.Make();
  const auto x = iptest::samples(4, 20, 12, 3);
  // Slot 1 selects the second set and the other slots the first, so the coefficients change from
  // cycle to cycle while the filter runs.
  expectBenchPasses(decimating, dir,
                    iptest::protocol(x, decimating.wires(), 4, 22,
                                     [&](int slot, int) { return Int64Vector(static_cast<std::size_t>(decimating.wires()), slot == 1 ? 1 : 0); }),
                    [&](int t) {
                      // The addresses run through the ten coefficients of the two sets, 0 to 9.
                      // Reads come every third cycle, and the single write, at cycle 17, goes to
                      // address 7.
                      MeridelMMPortValues bus;
                      bus.read = t % 3 == 0;
                      bus.write = t == 17;
                      bus.address = t % 10;
                      bus.writeData = -7;
                      decimating.setMeridelInputValues(bus);
                    });
  // The coefficients read the same in both directions, as the symmetrical type demands.
  CFIRBase interpolating(&options, "firint", "FIRI", 2, 25, 5, 2, 1, SYMMETRY_SIZE_2, SYMMETRY_SYMMETRICAL, 1, 1, 10, 0,
                         8, 0, 0, false, false, true, false, "bus", Vector{{1, 3, 5, 3, 1}}, false, {});
  interpolating.Make();
  expectBenchPasses(interpolating, dir, iptest::protocol(iptest::samples(2, 16, 10, 4), 1, 4, 18));
}

TEST_F(MqxIpGhdl, NcoScaleMixersAndViewerPassTheirBenches) {
  const double table[] = {1000, 70000, 300, 90000, 5, 12345};
  CNCO nco(&options, "nco", 3, 2, 2, 16, 8, 10, true, true, true, table, true, false, 4, "bus");
  nco.Make();
  std::mt19937_64 random(5);
  // The five words are two phases, two syncs and a bank. The bank runs from 0 to 2 though there
  // are only two, and every fourth cycle is not valid. Braced lists are evaluated from left to
  // right, so the random values are the same on each run.
  std::vector<Cycle> cycles;
  for (int t = 0; t < 40; ++t)
    cycles.push_back({t % 4 != 3, t % 3, {static_cast<std::int64_t>(random() % 65536), static_cast<std::int64_t>(random() % 65536),
                                           static_cast<std::int64_t>(random() % 9 == 0), 0, static_cast<std::int64_t>(random() % 3)}});
  expectBenchPasses(nco, dir, cycles, [&](int t) {
    MeridelMMPortValues bus;
    bus.read = t % 4 == 0;
    bus.write = t == 9;
    // At cycle 9 the address is 4 + 2 = 6, the third word of the table.
    bus.address = 4 + t % 7;
    // The table's six words take addresses 4 to 9, so 10 lies just outside. The read at cycle 20
    // asks for it.
    bus.writeData = 0x30000 + 777;
    nco.setMeridelInputValues(bus);
  });
  const double shifts[] = {-2, 1, 0};
  CScaleBlock scale(&options, "scale", 2, 2, 12, 8, 2, 0, CScaleBlock::RND_UNBIASED, CScaleBlock::SAT_SYMMETRIC, 3,
                    shifts);
  scale.Make();
  // Valid in every second cycle. The samples span the full 12 bits, -2048 to 2047, and the select
  // also takes the value 3, for which the table of three shifts has no entry.
  cycles.clear();
  for (int t = 0; t < 30; ++t)
    cycles.push_back({t % 2 == 0, t, {static_cast<std::int64_t>(random() % 4096) - 2048, static_cast<std::int64_t>(random() % 4096) - 2048,
                                      static_cast<std::int64_t>(random() % 4)}});
  expectBenchPasses(scale, dir, cycles);
  CMixer mixer(&options, "mixer", 2, 2, 10, 10, 12);
  mixer.Make();
  cycles.clear();
  for (int t = 0; t < 20; ++t) {
    Cycle c{true, t % 5, {}};
    // Six words: two inputs, two sines and two cosines, each covering the 10-bit range from -512
    // to 511.
    for (int i = 0; i < 6; ++i) c.words.push_back(static_cast<std::int64_t>(random() % 1024) - 512);
    cycles.push_back(c);
  }
  expectBenchPasses(mixer, dir, cycles);
  CMixerComplex complex(&options, "cmixer", 1, 2, 10, 10, 14);
  complex.Make();
  // The same cycles fit again: one complex input and two complex oscillator values also make six
  // words of 10 bits.
  expectBenchPasses(complex, dir, cycles);
  const double selected[] = {2, 0, 3};
  CChanView view(&options, "view", 9, true, 2, 4, 3, selected, true);
  view.Make();
  // Here the valid is random instead of periodic, so gaps of different lengths occur.
  cycles.clear();
  for (int t = 0; t < 30; ++t)
    cycles.push_back({random() % 3 != 0, static_cast<std::int32_t>(random() % 3),
                      {static_cast<std::int64_t>(random() % 512) - 256, static_cast<std::int64_t>(random() % 512) - 256}});
  expectBenchPasses(view, dir, cycles);
}

} // namespace ip_frame_test
