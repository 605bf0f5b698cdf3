// The step visitor and the support library together: for each statement
// step kind, one execution segment becomes one function of a class model;
// the function bodies are compiled with the build's C++ compiler inside a
// small fixture program (the page, the lookup tables and the message
// functions declared by the fixture, the support library included) and run
// on seeded cell values. Every cell must then hold what the execution model
// computes from the same values.

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "cmodel_compile_support.h"
#include "cmodel_test_support.h"
#include "exec_test_steps.h"
#include "op_steps_support.h"
#include "simulation/c_model_class.h"
#include "simulation/step_factories.h"
#include "ostrel_test_paths.h"

namespace simulation {
namespace {

using Z = mpz_class;

Z pow2(unsigned long n) {
  Z r;
  mpz_setbit(r.get_mpz_t(), n);
  return r;
}

// The signed 64-bit number a native cell holds for v.
Z nativeValue(const Z& v) {
  Z r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), 64);
  if (r >= pow2(63))
    r -= pow2(64);
  return r;
}

OperatorInfo params(std::vector<int> p) {
  OperatorInfo info;
  info.m_intParams = std::move(p);
  return info;
}

MPZ mpz(const Z& v) {
  MPZ r;
  mpz_set(r.value, v.get_mpz_t());
  return r;
}

// What values a location takes in the runs.
enum class Values { Any, Small, Flag };

// An execution model built segment by segment, its class model, the fixture
// program around the class's function bodies, and the comparison of the
// program's cells with the model's.
class CompiledStatements : public ::testing::Test {
protected:
  CompiledStatements() : model("statements"), rng(27122) {}

  // A new page location of the width.
  int location(int width, Values values = Values::Any) {
    const int l = static_cast<int>(widths.size());
    widths.push_back(width);
    kinds.push_back(values);
    model.setLocationInfo(static_cast<unsigned>(l), LocationInfo{width});
    return l;
  }

  // One segment (one generated function) of the steps.
  void segment(std::vector<ExecStepBase*> steps) {
    model.getSegments().emplace_back();
    model.getSegments().back().steps = std::move(steps);
  }

  // A value for a location: boundary values now and then, else a random
  // value of the location's width, signed or unsigned.
  Z value(int l) {
    const int width = widths[static_cast<std::size_t>(l)];
    switch (kinds[static_cast<std::size_t>(l)]) {
    case Values::Small:
      return Z(static_cast<long>(rng() % 141) - 70);
    case Values::Flag:
      return Z(static_cast<long>(rng() % 2));
    case Values::Any:
      break;
    }
    return testing::drawValue(width, rng, true);
  }

  // The fixture program: the support library, the message functions, the
  // page, the lookup tables, one function per class function, and a main
  // that reads the page's cells, runs every function in order and prints
  // the cells, once per input line.
  std::string program(const cmodel::ClassImpl& c) const {
    std::ostringstream p;
    p << "#include \"vokra/vokra.h\"\n#include <iostream>\n#include <string>\n"
      << "namespace vokra {\n"
      << "void Fatal(const std::string& m) { std::cout << \"Fatal: \" << m; }\n"
      << "void Error(const std::string& m) { std::cout << \"Error: \" << m; }\n"
      << "void Warning(const std::string& m) { std::cout << \"Warning: \" << m; }\n"
      << "void Info(const std::string& m) { std::cout << \"Info: \" << m; }\n"
      << "}\nusing namespace vokra;\n"
      << "static CPage<" << c.GetNativeCount() << ", " << c.GetWideCount() << "> State[1];\n"
      << "static size_t CurrentPage = 0;\n";
    for (const auto& [name, member] : c.GetStaticMembers()) {
      if (!member.isConst)
        continue; // the scheduler's arrays
      p << member.preamble << "\nstatic const " << member.type << " " << name << " = " << member.init << ";\n";
    }
    for (const cmodel::Function& f : c.GetFunctions())
      p << "static void " << f.GetName() << "()\n{\n" << f.GetText() << "}\n";
    p << "int main()\n{\n    std::string t;\n    for (;;)\n    {\n";
    p << "        for (size_t i = 0; i < " << c.GetNativeCount()
      << "; ++i) { if (!(std::cin >> t)) return 0; Page.N[i] = std::stoll(t); }\n";
    p << "        for (size_t i = 0; i < " << c.GetWideCount()
      << "; ++i) { if (!(std::cin >> t)) return 0; Page.W[i] = mp_int(t); }\n";
    for (const cmodel::Function& f : c.GetFunctions())
      p << "        " << f.GetName() << "();\n";
    p << "        for (size_t i = 0; i < " << c.GetNativeCount() << "; ++i) std::cout << Page.N[i] << ' ';\n";
    p << "        for (size_t i = 0; i < " << c.GetWideCount() << "; ++i) std::cout << Page.W[i] << ' ';\n";
    p << "        std::cout << '\\n';\n    }\n}\n";
    return p.str();
  }

  // Builds the class, compiles the fixture program, runs it and the model
  // on `runs` seeded page values and compares every cell.
  void compileAndCompare(int temporaries, int runs = 40) {
    model.setStorageLayout(static_cast<int>(widths.size()), temporaries);
    model.selectStoragePage({0}, 0);
    cmodel::Config config = testing::CModelFixture::defaultConfig();
    cmodel::Class cls(config);
    cls.Build(model);
    const cmodel::ClassImpl& c = cls.GetImpl();

    // The cells in the program's order: native ones, then wide ones.
    std::vector<int> nativeCells(c.GetNativeCount()), wideCells(c.GetWideCount());
    for (const auto& [l, cell] : c.GetCells())
      (cell.kind == cmodel::Native ? nativeCells : wideCells)[std::stoul(cell.index)] = l;
    std::vector<int> order = nativeCells;
    order.insert(order.end(), wideCells.begin(), wideCells.end());

    const boost::filesystem::path dir = testing::scratchDirectory();
    const boost::filesystem::path source = dir / "statements.cpp";
    const std::string text = program(c);
    std::ofstream(source.string()) << text;
    ASSERT_TRUE(testing::compileProgram({source}, dir / "statements", {ostrel_test::platformDir()})) << text;

    // The runs: the program's input, and the model's result of each.
    std::ostringstream input;
    std::vector<std::vector<Z>> expected;
    for (int r = 0; r < runs; ++r) {
      std::vector<Z> start(widths.size());
      for (std::size_t l = 0; l < widths.size(); ++l) {
        const bool native = c.GetCells().at(static_cast<int>(l)).kind == cmodel::Native;
        start[l] = native ? nativeValue(value(static_cast<int>(l))) : value(static_cast<int>(l));
        model.write(static_cast<int>(l), start[l].get_mpz_t());
      }
      for (int l : order)
        input << start[static_cast<std::size_t>(l)].get_str() << ' ';
      input << '\n';
      for (ExecSegment& s : model.getSegments())
        for (ExecStepBase* step : s.steps)
          step->apply(model);
      std::vector<Z> cells;
      for (int l : order) {
        MPZ v;
        model.read(l, v.value);
        cells.push_back(Z(v.value));
      }
      expected.push_back(cells);
    }
    std::ofstream((dir / "input.txt").string()) << input.str();
    std::string output;
    ASSERT_EQ(testing::runCommand(testing::quoted((dir / "statements").string()) + " < " +
                                      testing::quoted((dir / "input.txt").string()),
                                  output),
              0)
        << output;

    std::istringstream lines(output);
    int mismatches = 0;
    for (int r = 0; r < runs; ++r) {
      std::string line;
      ASSERT_TRUE(std::getline(lines, line)) << "run " << r << " missing in\n" << output;
      std::istringstream cells(line);
      for (std::size_t k = 0; k < order.size(); ++k) {
        std::string cellText;
        ASSERT_TRUE(cells >> cellText) << line;
        const Z got(cellText);
        const bool native = k < nativeCells.size();
        const Z& want = expected[static_cast<std::size_t>(r)][k];
        if ((native ? nativeValue(want) : want) != got && ++mismatches <= 10)
          ADD_FAILURE() << "run " << r << ", location " << order[k] << " (" << (native ? "native" : "wide")
                        << "): program " << got.get_str() << ", model " << want.get_str();
      }
    }
    EXPECT_EQ(mismatches, 0);
    if (!HasFailure())
      boost::filesystem::remove_all(dir);
  }

  testing::TempStacksGuard stacks;
  ExecutionModel model;
  std::vector<int> widths;
  std::vector<Values> kinds;
  std::mt19937_64 rng;
};

TEST_F(CompiledStatements, OneInputSteps) {
  const int n16 = location(16), n64 = location(64), w100 = location(100), w200 = location(200);
  // Each step writes an output location of its own, of the width the
  // result needs.
  const auto out = [&](int width) { return location(width); };
  segment({createExecStepMask(12, out(12), n64)});
  segment({createExecStepMask(90, out(90), n16)});
  segment({createExecStepReduce(7, out(7), w100)});
  segment({createExecStepReduce(70, out(70), n64)});
  segment({createExecStepSetBit(3, out(16), n16), createExecStepSetBit(80, out(100), w200)});
  segment({createExecStepTestBit(150, out(1), w200), createExecStepTestBit(63, out(1), n64)});
  segment({createExecStepShift(5, out(60), n64), createExecStepShift(-40, out(120), n64)});
  segment({createExecStepId(OperatorInfo(), out(100), w100)});
  segment({createExecStepNot(params({16, 0}), out(16), n16)});
  segment({createExecStepBitRev(params({70, 0}), out(70), w100)});
  segment({createExecStepSign(params({64}), out(1), n64), createExecStepNSign(params({100}), out(1), w100)});
  segment({createExecStepBiased(params({3}), out(62), n64), createExecStepBiased(params({-2}), out(18), n16)});
  segment({createExecStepUnbiased(params({0}), out(17), n16), createExecStepUnbiased(params({70}), out(131), w200)});
  segment({createExecStepRedXor(params({100, 0}), out(1), w200), createExecStepRedNXor(params({0, 0}), out(1), n16)});
  segment({createExecStepRedAnd(params({16, 0}), out(1), n16), createExecStepRedNand(params({100, 1}), out(1), w100)});
  segment({createExecStepRedOr(params({64}), out(1), n64), createExecStepRedNOr(params({200}), out(1), w200)});
  segment({createExecStepBitExtract(params({1, 5, 60}), out(5), n64),
           createExecStepBitExtract(params({0, 80, -3}), out(80), w100)});
  std::vector<int> forty;
  for (int i = 0; i < 40; ++i)
    forty.push_back(150 - 3 * i);
  segment({createExecStepChooseBits(params({15, -1, 0}), out(3), n16),
           createExecStepChooseBits(params({}), out(1), n16), createExecStepChooseBits(params(forty), out(40), w200)});
  compileAndCompare(0);
}

TEST_F(CompiledStatements, TwoInputStepsAndChains) {
  const int a = location(64), b = location(33), c = location(100), d = location(7), k = location(8, Values::Small);
  const auto out = [&](int width) { return location(width); };
  const OperatorInfo none;
  segment({createExecStepAdd(none, out(65), a, b), createExecStepAdd(none, out(64), a, a)});
  segment({createExecStepSub(none, out(101), c, a)});
  segment({createExecStepMult(none, out(128), a, a), createExecStepMult(none, out(64), a, b)});
  segment({createExecStepAnd2(params({64, 0}), out(100), c, a)});
  ExecutionStep* equal = createExecStepEqual(none, out(1));
  equal->addInput(a);
  equal->addInput(a);
  ExecutionStep* notEqual = createExecStepNEqual(none, out(1));
  notEqual->addInput(c);
  notEqual->addInput(b);
  segment({equal, notEqual});
  ExecutionStep* ldexp = createExecStepLdExp(params({0}), out(140));
  ldexp->addInput(a);
  ldexp->addInput(k);
  ExecutionStep* ldexpReversed = createExecStepLdExp(params({1}), out(100));
  ldexpReversed->addInput(c);
  ldexpReversed->addInput(k);
  segment({ldexp, ldexpReversed});
  const auto chain = [&](ExecutionStep* s, std::vector<int> inputs) {
    for (int l : inputs)
      s->addInput(l);
    return s;
  };
  segment({chain(createExecStepAnd(params({64, 0}), out(64)), {a, b, d})});
  segment({chain(createExecStepNAnd(params({7, 1}), out(7)), {a, d})});
  segment({chain(createExecStepOr(params({100, 1}), out(100)), {c, a, b, d})});
  segment({chain(createExecStepNOr(params({33, 0}), out(100)), {c, b, a})});
  segment({chain(createExecStepXor(params({64, 1}), out(64)), {a, b})});
  segment({chain(createExecStepNXor(params({100, 1}), out(100)), {c, a, b, d})});
  OperatorInfo pack2 = params({0, 7});
  pack2.m_outTypes.push_back(&WideFixedType::legacy);
  OperatorInfo pack4 = params({0, 7, 40, 73});
  pack4.m_outTypes.push_back(&WideFixedType::legacy);
  segment({chain(createExecStepBitCombine(pack2, out(40)), {d, b})});
  segment({chain(createExecStepBitCombine(pack4, out(173)), {d, b, b, c})});
  compileAndCompare(0);
}

TEST_F(CompiledStatements, StateConstantsTablesEnablesAndTemporaries) {
  const int n = location(20), w = location(100), flag = location(1, Values::Flag), state = location(40);
  const auto out = [&](int width) { return location(width); };
  OperatorInfo counter;
  counter.addControlPortIn(0);
  counter.addControlPortOut(0);
  counter.m_int64Params = {10, 7, 3}; // offset, modulo, increment
  segment({createExecStepCounter(counter, {out(41)}, {flag}, state)});
  std::vector<ExecStepBase*> constants;
  for (const char* v : {"0", "-5", "9223372036854775807", "-9223372036854775807", "9223372036854775808",
                        "-9223372036854775808", "18446744073709551615", "-18446744073709551615"})
    constants.push_back(createExecStepConst(mpz(Z(v)), out(66)));
  constants.push_back(createExecStepConst(mpz(Z("18446744073709551616")), out(64)));
  segment(constants);
  ExecStepLookupMap* narrow = createExecStepLookupMap(out(20), n);
  narrow->hitOutput(out(1));
  for (long k = -20; k < 20; k += 3)
    narrow->addToMap(MPZ(k), MPZ(k * 1000));
  MPZ zero(SINT(0)), minusOne(-1);
  narrow->addToMap(zero, mpz(pow2(70) + 3));
  narrow->addToMap(minusOne, mpz(-pow2(65)));
  ExecStepLookupMap* wideKeys = createExecStepLookupMap(out(64), w);
  wideKeys->addToMap(mpz(pow2(99) - 1), MPZ(5));
  wideKeys->addToMap(mpz(-pow2(99)), MPZ(-5));
  wideKeys->addToMap(MPZ(-1), MPZ(7));
  wideKeys->addToMap(mpz(pow2(63)), MPZ(8));
  segment({narrow, wideKeys});
  // Steps under enables, by a page cell and by a temporary.
  ExecutionStep* enabledAdd = createExecStepAdd(OperatorInfo(), out(101), w, n);
  enabledAdd->setEnable(flag);
  ExecutionStep* setTemporary = createExecStepTestBit(0, -1, n);
  ExecutionStep* enabledByTemporary = createExecStepNot(params({100, 0}), out(100), w);
  enabledByTemporary->setEnable(-1);
  segment({createExecModelTemporary(1, 1), setTemporary, enabledAdd, enabledByTemporary});
  // Native and wide temporaries in a chain: (n * n) into a 40-bit
  // temporary, (w * w) into a 200-bit one, then their sum.
  const int sum = out(201);
  segment({createExecModelTemporary(40, 2), createExecModelTemporary(200, 3),
           createExecStepMult(OperatorInfo(), -2, n, n), createExecStepMult(OperatorInfo(), -3, w, w),
           createExecStepAdd(OperatorInfo(), sum, -3, -2), createExecResetTemporaries()});
  compileAndCompare(3);
}

// A step kind without a C++ form is written as a marker word; compiling it
// fails with a message that names the kind.
TEST_F(CompiledStatements, MarkerWordsStopTheCompilationNamingTheKind) {
  const int a = location(32), b = location(32), c = location(32), d = location(32);
  const testing::StatefulInfos stateful;
  segment({createExecStepFPAdd(OperatorInfo(), a, b, c), createExecStepFPSub(OperatorInfo(), a, b, c),
           createExecStepFPMult(OperatorInfo(), a, b, c), createExecStepAddSub(OperatorInfo(), a, b, c, d),
           createExecStepSequencer(stateful.sequencer, {a}, {b}, c),
           createExecStepFIFO(stateful.fifo, {a, b, c, d}, a)});
  model.setStorageLayout(static_cast<int>(widths.size()), 0);
  cmodel::Config config = testing::CModelFixture::defaultConfig();
  cmodel::Class cls(config);
  cls.Build(model);
  const boost::filesystem::path dir = testing::scratchDirectory();
  const boost::filesystem::path source = dir / "markers.cpp";
  std::ofstream(source.string()) << program(cls.GetImpl());
  const ::testing::AssertionResult compiled =
      testing::compileProgram({source}, dir / "markers", {ostrel_test::platformDir()});
  ASSERT_FALSE(compiled);
  const std::string messages = compiled.message();
  for (const char* kind : {"StepFPAdd (", "StepFPSub (", "StepFPMult (", "StepAddSub (", "StepSequencer (", "StepFIFO ("})
    EXPECT_NE(messages.find(std::string("the step kind ") + kind), std::string::npos) << kind << "\n" << messages;
  EXPECT_NE(messages.find("has no C++ model form"), std::string::npos);
  boost::filesystem::remove_all(dir);
}

} // namespace
} // namespace simulation
