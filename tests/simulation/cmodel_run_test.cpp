// Generated models compiled and run against the execution model: each test
// builds a small model with the exported step factories, runs it for a few
// hundred cycles on seeded inputs while writing the stimulus records of its
// input and output groups, lets the exported writer write the class and its
// test bench, compiles both with the build's C++ compiler and runs the test
// bench, which replays the inputs and compares every output record.

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include "cmodel_compile_support.h"
#include "cmodel_test_support.h"
#include "op_steps_support.h"
#include "simulation/c_model_class.h"
#include "simulation/c_model_writer.h"
#include "simulation/cmodel_visitor.h"
#include "simulation/step_factories.h"
#include "ostrel_test_paths.h"

namespace simulation {
namespace {

namespace fs = boost::filesystem;
using Port = ExecModelPortInfo;
using Z = mpz_class;
using testing::infoWith;

// How the values of an input port are drawn.
struct Draw {
  // Signed values of the port's width, with the extremes, 0 and -1 now and
  // then.
  static Draw any() { return {}; }
  // Uniformly from lo .. hi.
  static Draw range(long lo, long hi) { return {true, lo, hi}; }
  static Draw flag() { return range(0, 1); }

  bool ranged = false;
  long lo = 0;
  long hi = 0;
};

struct PortSpec {
  std::string name;
  int location;
  Draw values = Draw::any();
  bool recorded = true;
};

class GeneratedModel : public ::testing::Test {
protected:
  explicit GeneratedModel(const std::string& name = "run") : model(name), rng(27120), dir(testing::scratchDirectory()) {
    config = testing::CModelFixture::defaultConfig();
    config.classNameFormat = "%sModel";
    config.functionNameFormat = "Segment%s";
    config.writeTestBench = true;
  }
  ~GeneratedModel() override {
    if (!HasFailure())
      fs::remove_all(dir);
  }

  // A new page location of the width, with its reset value.
  int location(int width, long reset = 0) {
    const int l = static_cast<int>(widths.size());
    widths.push_back(width);
    model.setLocationInfo(static_cast<unsigned>(l), LocationInfo{width});
    if (reset != 0) {
      MPZ r(reset);
      model.locationResetValue(l, r);
    }
    return l;
  }

  InOutLocations* group(const std::string& name, bool input, const std::vector<PortSpec>& ports,
                        const std::string& file = "") {
    std::vector<Port> infos;
    for (const PortSpec& p : ports)
      infos.emplace_back(p.location, input ? Port::INPUT_PORT : Port::OUTPUT_PORT, p.name, p.recorded);
    InOutLocations* g = model.createNamedInOutStorage(name, infos);
    g->m_isInput = input;
    g->m_label = "stim/" + (file.empty() ? name : file) + ".stm";
    (input ? inputs : outputs).push_back({g, ports});
    return g;
  }

  Z draw(const PortSpec& p) {
    if (p.values.ranged)
      return Z(p.values.lo + static_cast<long>(rng() % static_cast<unsigned long>(p.values.hi - p.values.lo + 1)));
    // Signed: a record replays a value as a number of the port's width.
    return testing::drawValue(widths[static_cast<std::size_t>(p.location)], rng, false);
  }

  // Runs the model for `cycles` cycles writing the groups' records, then
  // writes, compiles and runs the generated class and its test bench; the
  // result is the test bench's exit status, its output in `output`.
  int generateAndRun(int cycles, std::string& output, int temporaries = 0) {
    model.setStorageLayout(static_cast<int>(widths.size()), temporaries);
    model.selectStoragePage({0}, ExecutionModel::getUniqueSimLabel());
    fs::create_directories(dir / "stim");
    std::vector<FILE*> files;
    for (const auto* list : {&inputs, &outputs})
      for (const auto& g : *list)
        files.push_back(std::fopen((dir / g.group->m_label).string().c_str(), "w"));
    for (int cycle = 0; cycle < cycles; ++cycle) {
      std::size_t f = 0;
      for (const auto& g : inputs) {
        for (const PortSpec& p : g.ports) {
          const Z v = draw(p);
          model.write(p.location, v.get_mpz_t());
        }
        model.writeStimulusRecord(files[f++], g.group);
        model.executeSteps(g.group);
      }
      for (const auto& g : outputs) {
        model.executeSteps(g.group);
        model.writeStimulusRecord(files[f++], g.group);
      }
    }
    for (FILE* file : files)
      std::fclose(file);

    const testing::InstallRoot root(ostrel_test::vokraRoot());
    cmodel::Writer<cmodel::StepVisitorCpp03> writer(model, config);
    writer.OutputToDirectory(dir, "cm");
    className = "";
    for (const auto& entry : fs::directory_iterator(dir / "cm")) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 8 && name.compare(name.size() - 8, 8, "_atb.cpp") == 0)
        className = name.substr(0, name.size() - 8);
    }
    const ::testing::AssertionResult compiled = testing::compileProgram(
        {dir / "cm" / (className + ".cpp"), dir / "cm" / (className + "_atb.cpp")}, dir / "cm" / "bench",
        {dir / "cm"});
    if (!compiled) {
      ADD_FAILURE() << compiled.message();
      return -2;
    }
    return rerun(output);
  }

  // Runs the compiled test bench again in its directory.
  int rerun(std::string& output) const {
    return testing::runCommand("cd " + testing::quoted((dir / "cm").string()) + " && ./bench", output);
  }

  // Builds, runs and checks: exit status 0 and no mismatch reported.
  void expectTheSameResults(int cycles = 300, int temporaries = 0) {
    std::string output;
    const int status = generateAndRun(cycles, output, temporaries);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("Stimulus mismatch"), std::string::npos) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
  }

  struct Group {
    InOutLocations* group;
    std::vector<PortSpec> ports;
  };

  testing::TempStacksGuard stacks;
  ExecutionModel model;
  cmodel::Config config;
  std::vector<int> widths;
  std::vector<Group> inputs;
  std::vector<Group> outputs;
  std::mt19937_64 rng;
  fs::path dir;
  std::string className;
};

OperatorInfo counterInfo(std::int64_t offset, std::int64_t modulo, std::int64_t increment) {
  OperatorInfo info = testing::controls({}, 1, 1);
  info.m_int64Params = {offset, modulo, increment};
  return info;
}

template <class S> S* with(S* step, std::vector<int> ins) {
  for (int l : ins)
    step->addInput(l);
  return step;
}

MPZ mpz(const char* decimal) {
  MPZ v;
  mpz_set_str(v.value, decimal, 10);
  return v;
}

// --- the models ------------------------------------------------------------------------------

TEST_F(GeneratedModel, Counters) {
  const int en = location(2), state1 = location(40), state2 = location(64, 5), c1 = location(41), c2 = location(65);
  group("in", true, {{"en", en, Draw::flag()}});
  group("out", false, {{"c1", c1}, {"c2", c2}});
  model.newSegment(inputs[0].group);
  model.appendStep(createExecStepCounter(counterInfo(10, 7, 3), {c1}, {en}, state1));
  model.appendStep(createExecStepCounter(counterInfo(4000000000LL, 4294967295LL, 4294967000LL), {c2}, {en}, state2));
  expectTheSameResults();
}

TEST_F(GeneratedModel, AdditionsAndProductsAboveSixtyFourBits) {
  const int a = location(80), b = location(64), c = location(33);
  const int product = location(225), difference = location(81), small = location(64);
  group("in", true, {{"a", a}, {"b", b}, {"c", c}});
  group("out", false, {{"product", product}, {"difference", difference}, {"small", small}});
  model.newSegment(inputs[0].group);
  // (a * b + c) * a through a wide temporary, a - b, and b * c wrapped
  // into 64 bits.
  model.appendStep(createExecModelTemporary(145, 1));
  model.appendStep(createExecStepMult(OperatorInfo(), -1, a, b));
  model.appendStep(createExecStepAdd(OperatorInfo(), -1, -1, c));
  model.appendStep(createExecStepMult(OperatorInfo(), product, -1, a));
  model.appendStep(createExecStepSub(OperatorInfo(), difference, a, b));
  model.appendStep(createExecStepMult(OperatorInfo(), small, b, c));
  model.appendStep(createExecStepReduce(64, small, small));
  expectTheSameResults(300, 1);
}

TEST_F(GeneratedModel, LogicChainsAndReductions) {
  const int x = location(64), y = location(100), z = location(7);
  const int nand = location(64), xored = location(100), any = location(1), parity = location(1), all = location(1);
  group("in", true, {{"x", x}, {"y", y}, {"z", z}});
  group("out", false, {{"nand", nand}, {"xored", xored}, {"any", any}, {"parity", parity}, {"all", all}});
  model.newSegment(inputs[0].group);
  model.appendStep(with(createExecStepNAnd(infoWith({64, 1}), nand), {x, y, z}));
  model.appendStep(with(createExecStepXor(infoWith({100, 0}), xored), {y, x}));
  model.appendStep(createExecStepRedOr(infoWith({7}), any, z));
  model.appendStep(createExecStepRedXor(infoWith({100, 0}), parity, y));
  model.appendStep(createExecStepRedAnd(infoWith({7, 1}), all, z));
  expectTheSameResults();
}

TEST_F(GeneratedModel, BitExtractionCombinationAndSelection) {
  const int x = location(100), y = location(16);
  const int field = location(20), packed = location(136), chosen = location(40), signBit = location(1);
  group("in", true, {{"x", x}, {"y", y}});
  group("out", false, {{"field", field}, {"packed", packed}, {"chosen", chosen}, {"sign", signBit}});
  model.newSegment(inputs[0].group);
  model.appendStep(createExecStepBitExtract(infoWith({1, 20, 70}), field, x));
  OperatorInfo pack = infoWith({0, 16, 36});
  pack.m_outTypes.push_back(&WideFixedType::legacy);
  model.appendStep(with(createExecStepBitCombine(pack, packed), {y, field, x}));
  std::vector<int> positions;
  for (int i = 0; i < 40; ++i)
    positions.push_back(99 - 2 * i);
  model.appendStep(createExecStepChooseBits(infoWith(positions), chosen, x));
  model.appendStep(createExecStepSign(infoWith({16}), signBit, y));
  expectTheSameResults();
}

TEST_F(GeneratedModel, ConstantsAtTheSixtyFourBitBoundary) {
  const int x = location(8);
  std::vector<PortSpec> outs;
  group("in", true, {{"x", x}});
  model.newSegment(inputs[0].group);
  const char* values[] = {"9223372036854775807", "-9223372036854775808", "18446744073709551615",
                          "-18446744073709551615", "18446744073709551616", "-1"};
  int k = 0;
  for (const char* v : values) {
    const int out = location(66);
    outs.push_back({"k" + std::to_string(k++), out});
    model.appendStep(createExecStepConst(mpz(v), out));
  }
  const int native = location(64);
  outs.push_back({"native", native});
  model.appendStep(createExecStepConst(mpz("-9223372036854775808"), native));
  const int sum = location(67);
  outs.push_back({"sum", sum});
  model.appendStep(createExecStepAdd(OperatorInfo(), sum, outs[2].location, x));
  group("out", false, outs);
  expectTheSameResults(100);
}

TEST_F(GeneratedModel, LookupTableWithWideKeys) {
  const int key = location(100), value = location(70), hit = location(1);
  const std::vector<Z> keys = {Z(-1), Z(7), (Z(1) << 99) - 1, -(Z(1) << 99), Z("18446744073709551616")};
  group("in", true, {{"key", key, Draw::range(0, static_cast<long>(keys.size()) + 1)}});
  group("out", false, {{"value", value}, {"hit", hit}});
  model.newSegment(inputs[0].group);
  // The input draws a table index; a step turns it into a key.
  ExecStepLookupMap* toKey = createExecStepLookupMap(key, key);
  ExecStepLookupMap* table = createExecStepLookupMap(value, key);
  table->hitOutput(hit);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    MPZ k, v;
    mpz_set(k.value, keys[i].get_mpz_t());
    mpz_set(v.value, Z(keys[i] * 1000 + 1).get_mpz_t());
    toKey->addToMap(MPZ(static_cast<SINT>(i)), k);
    table->addToMap(k, v);
  }
  model.appendStep(toKey);
  model.appendStep(table);
  expectTheSameResults();
}

// A memory of 8 bytes of 8 bits with every port; both ports read and write
// the same addresses now and then, and addresses outside the memory.
class GeneratedMemory : public GeneratedModel {
protected:
  void build(bool separate) {
    std::vector<int> ports;
    for (const char* name : {"dataA", "addrA", "weA", "enA", "dataB", "addrB", "weB", "enB"}) {
      const std::string n = name;
      const bool data = n.rfind("data", 0) == 0;
      const bool address = n.rfind("addr", 0) == 0;
      const int l = location(data ? 16 : 8);
      ports.push_back(l);
      specs.push_back({n, l, data ? Draw::any() : address ? Draw::range(-1, 9) : Draw::flag()});
    }
    const int frame = location(8);
    for (int k = 1; k < 8; ++k)
      location(8);
    const int readA = location(32), readB = location(32);
    group("in", true, specs);
    group("out", false, {{"readA", readA}, {"readB", readB}});
    model.newSegment(inputs[0].group);
    OperatorInfo info = infoWith({8, 1, 2, 8, separate ? 1 : 0, frame});
    info.m_inPortsPresent = std::vector<bool>(8, true);
    model.appendStep(createExecStepDualMemory(info, {readA, readB}, ports));
  }
  std::vector<PortSpec> specs;
};

TEST_F(GeneratedMemory, BothPortsWithoutSeparateEnables) {
  build(false);
  expectTheSameResults(400);
}

TEST_F(GeneratedMemory, BothPortsWithSeparateEnables) {
  build(true);
  expectTheSameResults(400);
}

TEST_F(GeneratedModel, MultiplexersInTableAndSwitchForm) {
  const int select = location(8), a = location(20), b = location(20), c = location(70);
  const int fromTable = location(20), fromSwitch = location(70);
  group("in", true, {{"select", select, Draw::range(0, 2)}, {"a", a}, {"b", b}, {"c", c}});
  group("out", false, {{"fromTable", fromTable}, {"fromSwitch", fromSwitch}});
  model.newSegment(inputs[0].group);
  // Temporaries of one kind: the table form.
  model.appendStep(createExecModelTemporary(20, 1));
  model.appendStep(createExecModelTemporary(20, 2));
  model.appendStep(createExecModelTemporary(20, 3));
  model.appendStep(createExecStepId(OperatorInfo(), -1, b));
  model.appendStep(createExecStepId(OperatorInfo(), -2, a));
  model.appendStep(createExecStepNot(infoWith({20, 0}), -3, a));
  model.appendStep(with(createExecStepMux(infoWith({3}), fromTable), {select, -1, -2, -3}));
  // Page cells of two kinds: the switch form.
  model.appendStep(with(createExecStepMux(infoWith({3}), fromSwitch), {select, c, a, b}));
  expectTheSameResults(300, 3);
}

TEST_F(GeneratedModel, SelectorWithItsValidity) {
  const int d0 = location(30), e1 = location(4), d1 = location(30), e2 = location(4), d2 = location(70);
  const int out = location(70), valid = location(1);
  group("in", true,
        {{"d0", d0}, {"e1", e1, Draw::range(-1, 1)}, {"d1", d1}, {"e2", e2, Draw::flag()}, {"d2", d2}});
  group("out", false, {{"out", out}, {"valid", valid}});
  model.newSegment(inputs[0].group);
  ExecutionStep* selector = with(createExecStepSelector(infoWith({3, 2}), out), {d0, e1, d1, e2, d2});
  selector->addOutput(valid);
  model.appendStep(selector);
  expectTheSameResults();
}

TEST_F(GeneratedModel, StepsUnderEnables) {
  const int en = location(2), x = location(40), y = location(90);
  const int sum = location(91, 17), inverted = location(40, -4), constant = location(8);
  group("in", true, {{"en", en, Draw::flag()}, {"x", x}, {"y", y}});
  group("out", false, {{"sum", sum}, {"inverted", inverted}, {"constant", constant}});
  model.newSegment(inputs[0].group);
  ExecutionStep* add = createExecStepAdd(OperatorInfo(), sum, x, y);
  add->setEnable(en);
  ExecutionStep* invert = createExecStepNot(infoWith({40, 0}), inverted, x);
  invert->setEnable(en);
  ExecutionStep* set = createExecStepConst(MPZ(static_cast<SINT>(-7)), constant);
  set->setEnable(en);
  model.appendStep(add);
  model.appendStep(invert);
  model.appendStep(set);
  expectTheSameResults();
}

TEST_F(GeneratedModel, TwoSegmentsGatedByTwoInputGroupsAndAnUpdate) {
  const int a = location(20), b = location(20), state = location(24, 3);
  const int fromA = location(24), fromB = location(26), fromState = location(25);
  InOutLocations* ga = group("ga", true, {{"a", a}});
  InOutLocations* gb = group("gb", true, {{"b", b}});
  group("out", false, {{"fromA", fromA}, {"fromB", fromB}, {"fromState", fromState}});
  // The model's first segment waits for nothing: it reads the state only.
  model.appendStep(createExecStepAdd(OperatorInfo(), fromState, state, state));
  model.newSegment(ga);
  model.appendStep(createExecStepShift(-2, fromA, a));
  model.newSegment(gb);
  model.appendStep(createExecStepAdd(OperatorInfo(), fromB, b, state));
  // The update segment carries a value into the next cycle.
  model.selectUpdateSegment();
  model.appendStep(createExecStepSub(OperatorInfo(), state, a, b));
  model.appendStep(createExecStepReduce(24, state, state));
  expectTheSameResults();
}

TEST_F(GeneratedModel, SignedPortsCarryingNegativeValues) {
  const int x = location(5), y = location(33), z = location(64), w = location(70);
  const int negated = location(6), sum = location(65), wide = location(71), copy = location(64);
  group("in", true,
        {{"x", x, Draw::range(-16, -1)}, {"y", y}, {"z", z, Draw::range(-1000000, -1)}, {"w", w}});
  group("out", false, {{"negated", negated}, {"sum", sum}, {"wide", wide}, {"copy", copy}});
  model.newSegment(inputs[0].group);
  model.appendStep(createExecStepSub(OperatorInfo(), negated, x, x));
  model.appendStep(createExecStepSub(OperatorInfo(), negated, negated, x));
  model.appendStep(createExecStepAdd(OperatorInfo(), sum, y, z));
  model.appendStep(createExecStepSub(OperatorInfo(), wide, w, z));
  model.appendStep(createExecStepId(OperatorInfo(), copy, z));
  expectTheSameResults();
}

// Names that need the generator's rules to compile: a class name with "/"
// and a blank, a namespace, ports differing only by case and named by
// keywords or digits, a set named like its port, the same port name in two
// sets, two stimulus files with one stem, and a port left out of the
// records.
class GeneratedModelNames : public GeneratedModel {
protected:
  GeneratedModelNames() : GeneratedModel("top/a b") {}
};

TEST_F(GeneratedModelNames, NamesThatNeedMakingLegal) {
  config.useNamespace = true;
  config.namespaceName = "generated";
  const int p1 = location(8), p2 = location(8), p3 = location(8), p4 = location(8), hidden = location(8);
  const int q1 = location(8), o1 = location(9), o2 = location(9), o3 = location(9);
  // The port left out of the records gets 0 from the test bench, so the
  // model is run with 0 there as well.
  InOutLocations* g = group("g", true,
                            {{"Din", p1}, {"DIN", p2}, {"int", p3}, {"1st", p4}, {"hidden", hidden, Draw::range(0, 0), false}});
  InOutLocations* din = group("din", true, {{"din", q1}});
  g->m_label = "stim/a/in.stm";
  din->m_label = "stim/b/in.stm";
  fs::create_directories(dir / "stim" / "a");
  fs::create_directories(dir / "stim" / "b");
  group("out", false, {{"Din", o1}, {"class", o2}, {"out", o3}});
  model.newSegment(g);
  model.getSegment()->depends = {g, din};
  model.appendStep(createExecStepAdd(OperatorInfo(), o1, p1, p2));
  model.appendStep(createExecStepAdd(OperatorInfo(), o2, p3, p4));
  model.appendStep(createExecStepSub(OperatorInfo(), o3, q1, hidden));
  expectTheSameResults();
  EXPECT_EQ(className, "top_abModel");
}

// --- what the test bench reports ---------------------------------------------------------------

TEST_F(GeneratedModel, AChangedOutputRecordIsAMismatchAndTheExitStatusSaysSo) {
  const int x = location(33), y = location(70);
  group("in", true, {{"x", x}});
  group("out", false, {{"y", y}});
  model.newSegment(inputs[0].group);
  model.appendStep(createExecStepMult(OperatorInfo(), y, x, x));
  std::string output;
  ASSERT_EQ(generateAndRun(50, output), 0) << output;
  EXPECT_EQ(output.find("Stimulus mismatch"), std::string::npos) << output;
  // Change one word of record 20 of the output file.
  const fs::path file = dir / "stim" / "out.stm";
  std::ifstream in(file.string());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  in.close();
  std::istringstream words(lines[20]);
  long first;
  words >> first;
  lines[20] = std::to_string(first ^ 1) + lines[20].substr(lines[20].find(' '));
  std::ofstream out(file.string());
  for (const std::string& line : lines)
    out << line << '\n';
  out.close();
  EXPECT_EQ(rerun(output), 1) << output;
  EXPECT_NE(output.find("Error: Stimulus mismatch\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("Error: Stimulus mismatch\nError: Stimulus mismatch"), std::string::npos)
      << "one record, one mismatch";
}

// A select value outside the inputs gives 0 in the execution model; the
// generated switch reports "Invalid mux input" and keeps the output, the
// table form throws: a stated limit of the generated models.
TEST_F(GeneratedModel, AMultiplexerSelectOutsideItsInputs) {
  const int select = location(8), a = location(20), b = location(20);
  const int fromSwitch = location(20);
  group("in", true, {{"select", select, Draw::range(0, 3)}, {"a", a}, {"b", b}});
  group("out", false, {{"fromSwitch", fromSwitch}});
  model.newSegment(inputs[0].group);
  model.appendStep(with(createExecStepMux(infoWith({2}), fromSwitch), {select, a, b}));
  std::string output;
  generateAndRun(100, output);
  EXPECT_NE(output.find("Fatal: Invalid mux input"), std::string::npos) << output;
}

TEST_F(GeneratedModel, AMultiplexerTableWithASelectOutsideItsInputsThrows) {
  const int select = location(8), a = location(20), b = location(20), out = location(20);
  group("in", true, {{"select", select, Draw::range(0, 3)}, {"a", a}, {"b", b}});
  group("out", false, {{"out", out}});
  model.newSegment(inputs[0].group);
  model.appendStep(createExecModelTemporary(20, 1));
  model.appendStep(createExecModelTemporary(20, 2));
  model.appendStep(createExecStepId(OperatorInfo(), -1, a));
  model.appendStep(createExecStepId(OperatorInfo(), -2, b));
  model.appendStep(with(createExecStepMux(infoWith({2}), out), {select, -1, -2}));
  std::string output;
  EXPECT_NE(generateAndRun(100, output, 2), 0) << output;
  EXPECT_NE(output.find("out_of_range"), std::string::npos) << output;
}

} // namespace
} // namespace simulation
