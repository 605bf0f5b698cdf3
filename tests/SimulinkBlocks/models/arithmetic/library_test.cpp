// The library's entry, the type switch with its conditions, the shared
// exception and option table, and every factory over every combination of
// port-type codes.

#include "arithmetic_testing.h"
#include "type_switch.h"

#include "ketrel/dynamic_library.h"
#include "matlab/host.h"

#include <array>
#include <memory>

namespace {

using namespace arithmetic_test;

// ------------------------------------------------------------------ entry

struct Registration {
  // The name the registry is asked for; factoryClass is the class the factory found under it must
  // have.
  const char* block;
  const char* factoryClass;
};

// The blockset's table of arithmetic blocks, in registration order.
const Registration kTable[] = {
    {"BarrelShifter", "BarrelShifterFactory"},
    {"BitSumProducts", "BitSumProductsFactory"},
    {"Comparator", "ComparatorFactory"},
    {"Counter", "CounterFactory"},
    {"Differentiator", "DifferentiatorFactory"},
    {"Divider", "DividerFactory"},
    {"Gain", "GainFactory"},
    {"IncrementDecrement", "IncrementDecrementFactory"},
    {"Integrator", "IntegratorFactory"},
    {"Magnitude", "MagnitudeFactory"},
    {"Multiplier", "MultiplierFactory"},
    {"MultiplyAccumulate", "MultiplyAccumulateFactory"},
    {"MultiplyAdd", "MultiplyAddFactory"},
    {"MultiplyAddHelvaneIII", "MultiplyAddHelvaneIIIFactory"},
    {"VariablePrecisionDSPBlock", "VariablePrecisionDSPBlockFactory"},
    {"ParallelAdder", "ParallelAdderFactory"},
    {"PipelinedAdder", "PipelinedAdderFactory"},
    {"Product", "ProductFactory"},
    {"SOPTAP", "SOPTAPFactory"},
    {"SquareRoot", "SquareRootFactory"},
    {"SumOfProducts", "SumOfProductsFactory"},
};

// Gives each test a host of its own as the current one, so that console messages can be read back,
// and sets the path of the block modules before a test asks for a factory.
class ArithmeticLibrary : public ::testing::Test {
protected:
  ArithmeticLibrary() : scope_(host_) { set_dll_path(blockModuleDir().c_str()); }
  // Must stay declared before scope_: members are constructed in this order and destroyed in
  // reverse, so the host exists for the whole life of the scope that refers to it.
  matlab::Host host_;
  matlab::CurrentHost scope_;
};

// After loading, every block of the table has its factory of the table's
// class; a second call of the entry is refused name by name in the table's
// order (the registry's messages), keeps the first factories and frees the
// refused ones.
TEST_F(ArithmeticLibrary, RegistersEveryBlockInTheTablesOrder) {
  // Kept to compare addresses after the second entry call; equal names alone would not show that
  // the first factories stayed in place.
  std::vector<ModelFactory*> factories;
  for (const Registration& row : kTable) {
    SCOPED_TRACE(row.block);
    ModelFactory* factory = create_model_factory(kLibrary, row.block);
    // Has to stop the test, since the next check dereferences the factory. The console text tells
    // why the lookup failed.
    ASSERT_NE(factory, nullptr) << host_.console();
    EXPECT_EQ(className(*factory), row.factoryClass);
    factories.push_back(factory);
  }

  DynamicLibrary module(blockModuleDir() + "/" + kLibrary + ".so", true);
  // The entry is looked up by its plain symbol name and called directly, because the lookups above
  // have already loaded and registered the library.
  auto entry = reinterpret_cast<void (*)()>(module.getSymbolAddress("initialise_library"));
  ASSERT_NE(entry, nullptr);
  // Drops whatever the first load printed, so the exact comparison below sees the messages of the
  // second call alone.
  host_.clearConsole();
  entry();
  // One line for the library, then one for each row of the table. As the whole text is compared, a
  // block registered out of order, or one the table lacks, fails here.
  std::string expected = std::string("Library ") + kLibrary + " already exists!\n";
  for (const Registration& row : kTable)
    expected += std::string("ModelFactory ") + kLibrary + "/" + row.block + " already exists!\n";
  EXPECT_EQ(host_.console(), expected);

  // Walks the table again in step with the saved pointers; both have the same order and length.
  std::size_t i = 0;
  for (const Registration& row : kTable)
    EXPECT_EQ(create_model_factory(kLibrary, row.block), factories[i++]) << row.block;
}

// Block names are matched exactly: a name that differs from a table's name
// has no factory.
TEST_F(ArithmeticLibrary, NamesOutsideTheTableHaveNoFactory) {
  // Three near misses: other letter case at the end, a missing "Block" suffix, and a lower-case
  // first letter.
  for (const char* block : {"MultiplyAddHelvaneIii", "VariablePrecisionDSP", "multiplier"}) {
    host_.clearConsole();
    EXPECT_EQ(create_model_factory(kLibrary, block), nullptr) << block;
    EXPECT_NE(host_.console().find(std::string("Factory ") + block + " does not exist in library : " + kLibrary),
              std::string::npos)
        << host_.console();
  }
}

// -------------------------------------------------- exception, option table

TEST(TypeMismatchException, WordingForOneToFourNames) {
  // One name takes the singular "type"; more take "types". The last name is joined by "and", those
  // before it by commas.
  EXPECT_STREQ(OSRL_type_mismatch_exception("A").what(), "Internal error: type violated assertion (found A)");
  EXPECT_STREQ(OSRL_type_mismatch_exception("A", "B").what(),
               "Internal error: types violated assertion (found A and B)");
  EXPECT_STREQ(OSRL_type_mismatch_exception("A", "B", "C").what(),
               "Internal error: types violated assertion (found A, B and C)");
  EXPECT_STREQ(OSRL_type_mismatch_exception("A", "B", "C", "D").what(),
               "Internal error: types violated assertion (found A, B, C and D)");

  // Thrown by value and copied with its message.
  std::string caught;
  try {
    // The template arguments are turned into names with their namespace, in the order given.
    throw_type_mismatch<sc_dt::sc_ufix, double, sc_dt::sc_fix>();
  } catch (const OSRL_type_mismatch_exception& e) {
    OSRL_type_mismatch_exception copy(e);
    // Starts with another message, so the check after the handler shows that assignment replaces
    // the text.
    OSRL_type_mismatch_exception assigned("x");
    assigned = copy;
    EXPECT_STREQ(copy.what(), e.what());
    // Taken into a string because the exception objects are gone once the handler ends.
    caught = assigned.what();
  }
  EXPECT_EQ(caught, "Internal error: types violated assertion (found sc_dt::sc_ufix, double and sc_dt::sc_fix)");
  EXPECT_EQ(errorOf([] { throw_type_mismatch<sc_dt::sc_fix>(); }),
            "Internal error: type violated assertion (found sc_dt::sc_fix)");
}

// Code 0 is shared by "None" and by every unknown text, so a caller cannot tell a misspelt option
// from the first one.
TEST(OptionTable, TextsOutsideTheTableGiveCodeZero) {
  const auto code = [](const std::string& text) {
    return arithmetic::option_code({{"None", 0}, {"One", 1}, {"Two", 2}}, text);
  };
  EXPECT_EQ(code("One"), 1);
  EXPECT_EQ(code("Two"), 2);
  EXPECT_EQ(code("None"), 0);
  EXPECT_EQ(code("one"), 0) << "compared exactly";
  EXPECT_EQ(code("One "), 0);
  EXPECT_EQ(code(""), 0);
}

// -------------------------------------------------------- switch, conditions

enum class Condition { None, SecondUnsigned, SameTwo, DoubleWidth, SameThree, ValidSqrt, SameFour };

// Codes 0 and 1 are admitted by both switches and 4 only by the floating one. The others must be
// refused in every position.
const int kCodes[] = {0, 1, 2, 3, 4, 5, 9};

bool isUfix(int code) { return code == 0; }

// What a factory over the codes (in template-parameter order) builds or
// raises, by the rules of the switch: the first code the switch does not
// admit is unrecognised; then the condition names the types it refuses.
std::string expectedOutcome(const std::string& model, bool floating, Condition condition, const std::vector<int>& codes) {
  // Runs over all codes before any condition is looked at, so an inadmissible code wins over a
  // refused condition: {1, 9} under SecondUnsigned is unrecognised, although its second type is
  // not unsigned either.
  for (int code : codes)
    if (!(code == 0 || code == 1 || (floating && code == 4))) return kUnrecognised;
  std::vector<std::string> names;
  // Counts the unsigned types. The group conditions only ask whether none or all of them are
  // unsigned.
  int ufix = 0;
  for (int code : codes) {
    names.push_back(codeTypeName(code));
    ufix += isUfix(code);
  }
  const int n = static_cast<int>(codes.size());
  bool admitted = true;
  // Only codes 0, 1 and 4 get this far. SameTwo wants equal codes and refuses {1, 4}; DoubleWidth,
  // SameThree and SameFour accept that mix and refuse only unsigned next to something else, as in
  // {0, 1}. ValidSqrt wants unsigned throughout.
  switch (condition) {
  case Condition::None: break;
  case Condition::SecondUnsigned: admitted = isUfix(codes[1]); break;
  case Condition::SameTwo: admitted = codes[0] == codes[1]; break;
  case Condition::DoubleWidth:
  case Condition::SameThree:
  case Condition::SameFour: admitted = ufix == 0 || ufix == n; break;
  case Condition::ValidSqrt: admitted = ufix == n; break;
  }
  if (!admitted) {
    // This condition looks at one type, so its message has the singular wording and names only the
    // second type, even when there are two.
    if (condition == Condition::SecondUnsigned)
      return "Internal error: type violated assertion (found " + names[1] + ")";
    std::string list;
    // The first name has no separator, the last gets " and ", the others ", ". Three names give
    // "A, B and C", two give "A and B".
    for (int i = 0; i < n; ++i) list += (i == 0 ? "" : i == n - 1 ? " and " : ", ") + names[static_cast<std::size_t>(i)];
    return "Internal error: types violated assertion (found " + list + ")";
  }
  // The success text has the form "Probe2<X, Y>", the same form instanceName returns for a model
  // that was built.
  std::string instance = model + "<";
  for (int i = 0; i < n; ++i) instance += (i ? ", " : "") + names[static_cast<std::size_t>(i)];
  return instance + ">";
}

// Every combination of the codes for n parameters.
std::vector<std::vector<int>> combinations(int n) {
  // Starts with one empty combination, not with none: each pass extends every prefix by each of
  // the seven codes, giving 7, 49, 343 and 2401 entries for n from 1 to 4. Without the empty
  // prefix the result would stay empty.
  std::vector<std::vector<int>> all{{}};
  for (int i = 0; i < n; ++i) {
    std::vector<std::vector<int>> next;
    for (const auto& prefix : all)
      for (int code : kCodes) {
        next.push_back(prefix);
        next.back().push_back(code);
      }
    all = std::move(next);
  }
  return all;
}

std::string describe(const std::vector<int>& codes) {
  std::string text;
  for (int code : codes) text += std::to_string(code) + " ";
  return text;
}

// The probes add nothing to Model. Their template arguments are what matters: the instance name of
// the probe built tells which types the switch picked.
template <typename A>
struct Probe1 : Model {};
template <typename A, typename B>
struct Probe2 : Model {};
template <typename A, typename B, typename C>
struct Probe3 : Model {};
template <typename A, typename B, typename C, typename D>
struct Probe4 : Model {};

// Turns both results of a switch into text, the instance name of the model or the message of the
// exception, so that one comparison with expectedOutcome covers success and refusal alike.
template <std::size_t N, typename Final>
std::string switchOutcome(bool floating, const std::vector<int>& codes, const Final& final) {
  // The switch takes an array whose size is part of its type. The codes must hold at least N
  // entries, which combinations(N) guarantees.
  std::array<int, N> array{};
  for (std::size_t i = 0; i < N; ++i) array[i] = codes[i];
  try {
    // The switch hands back an owning pointer; the unique_ptr frees the model after its name is
    // read.
    std::unique_ptr<Model> model(floating ? switch_types_floating(array, final) : switch_types(array, final));
    return instanceName(*model);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Tries all 7^N combinations, so the codes that should be refused are covered as thoroughly as
// those that should build. The probe's name must match the template inside final, as it begins the
// expected text.
template <std::size_t N, typename Final>
void checkSwitch(const std::string& probe, bool floating, Condition condition, const Final& final) {
  for (const auto& codes : combinations(static_cast<int>(N)))
    EXPECT_EQ(switchOutcome<N>(floating, codes, final), expectedOutcome(probe, floating, condition, codes))
        << describe(codes);
}

TEST(TypeSwitch, OneParameterFixedAndFloating) {
  checkSwitch<1>("Probe1", false, Condition::None, construct_one_param_model<Probe1>());
  checkSwitch<1>("Probe1", true, Condition::None, construct_one_param_model<Probe1>());
}

TEST(TypeSwitch, TwoParametersWithoutCondition) {
  checkSwitch<2>("Probe2", false, Condition::None, construct_two_param_model<Probe2>());
  checkSwitch<2>("Probe2", true, Condition::None, construct_two_param_model<Probe2>());
}

// The first type is free: {4, 0} builds, while {0, 1} is refused with the second type's name
// alone.
TEST(TypeSwitch, SecondParamConditionIsUnsigned) {
  checkSwitch<2>("Probe2", true, Condition::SecondUnsigned,
                 second_param_condition<is_unsigned, construct_two_param_model<Probe2>>());
}

// The two conditions part on {1, 4}: same_two_types refuses it, double_width lets it through
// because neither type is unsigned.
TEST(TypeSwitch, TwoParamConditions) {
  checkSwitch<2>("Probe2", true, Condition::SameTwo,
                 two_param_condition<same_two_types, construct_two_param_model<Probe2>>());
  checkSwitch<2>("Probe2", true, Condition::DoubleWidth,
                 two_param_condition<double_width, construct_two_param_model<Probe2>>());
}

TEST(TypeSwitch, ThreeParamConditions) {
  checkSwitch<3>("Probe3", true, Condition::SameThree,
                 three_param_condition<same_three_types, construct_three_param_model<Probe3>>());
  checkSwitch<3>("Probe3", true, Condition::ValidSqrt,
                 three_param_condition<valid_sqrt_ports, construct_three_param_model<Probe3>>());
  checkSwitch<3>("Probe3", false, Condition::None, construct_three_param_model<Probe3>());
}

// With the floating switch 81 of the 2401 combinations reach the condition and 17 build: all
// unsigned, or any mix of codes 1 and 4. Without floating, 16 reach it and only the two uniform
// ones build.
TEST(TypeSwitch, FourParamCondition) {
  checkSwitch<4>("Probe4", true, Condition::SameFour,
                 four_param_condition<same_four_types, construct_four_param_model<Probe4>>());
  checkSwitch<4>("Probe4", false, Condition::SameFour,
                 four_param_condition<same_four_types, construct_four_param_model<Probe4>>());
}

// ------------------------------------------------------------- factories

struct FactoryRow {
  const char* block;
  const char* model;
  // Whether the factory uses the switch that admits code 4; without it a double port is
  // unrecognised.
  bool floating;
  // The ports that give the template parameters, in parameter order.
  std::vector<std::string> ports;
  // The ports the factory asks for, in its order.
  std::vector<std::string> asks;
  // Applied to the codes in the order of ports, not of asks.
  Condition condition;
};

// The factories of the models.
const std::vector<FactoryRow>& factoryRows() {
  // The two port lists differ where a factory reads its ports in another order than its template
  // takes them: Divider<in0, out0> asks for out0 first. Swapping entries in one list changes what
  // is checked, so keep each row's lists apart.
  static const std::vector<FactoryRow> rows = {
      {"BarrelShifter", "BarrelShifter", true, {"in0", "in1"}, {"in0", "in1"}, Condition::SecondUnsigned},
      {"BitSumProducts", "BitSumProducts", true, {"extra0", "out0"}, {"extra0", "out0"}, Condition::SameTwo},
      {"Comparator", "Comparator", true, {"in0", "in1"}, {"in0", "in1"}, Condition::None},
      {"Counter", "Counter", false, {"out0"}, {"out0"}, Condition::None},
      {"Differentiator", "Differentiator", true, {"in0"}, {"in0"}, Condition::None},
      {"Divider", "Divider", false, {"in0", "out0"}, {"out0", "in0"}, Condition::None},
      {"Gain", "Gain", true, {"out0"}, {"out0"}, Condition::None},
      {"IncrementDecrement", "IncrementDecrement", true, {"out0"}, {"out0"}, Condition::None},
      {"Integrator", "Integrator", true, {"in0"}, {"in0"}, Condition::None},
      {"Magnitude", "Magnitude", true, {"out0"}, {"out0"}, Condition::None},
      {"Multiplier", "Multiplier", true, {"in0", "in1", "out0"}, {"in0", "in1", "out0"}, Condition::SameThree},
      {"MultiplyAccumulate", "MultiplyAccumulate", true, {"in0", "in1", "out0"}, {"in0", "in1", "out0"},
       Condition::SameThree},
      {"MultiplyAdd", "MultiplyAdd", true, {"in0", "out0"}, {"out0", "in0"}, Condition::None},
      {"MultiplyAddHelvaneIII", "MultiplyAddHelvaneIII", false, {"extra0", "extra1", "extra2"},
       {"extra2", "extra1", "extra0"}, Condition::SameThree},
      {"VariablePrecisionDSPBlock", "VariablePrecisionDSPBlock", false, {"extra0", "extra1", "extra2", "extra3"},
       {"extra0", "extra1", "extra2", "extra3"}, Condition::SameFour},
      {"ParallelAdder", "ParallelAdder", true, {"in0", "out0"}, {"out0", "in0"}, Condition::SameTwo},
      {"PipelinedAdder", "PipelinedAdder", true, {"in0"}, {"in0"}, Condition::None},
      {"Product", "Product", true, {"in0", "out0"}, {"out0", "in0"}, Condition::DoubleWidth},
      {"SOPTAP", "SOPTAP", true, {"in0", "out0"}, {"out0", "in0"}, Condition::None},
      {"SquareRoot", "SquareRoot", true, {"in0", "out0", "extra0"}, {"extra0", "out0", "in0"}, Condition::ValidSqrt},
      {"SumOfProducts", "SumOfProducts", true, {"in0", "extra1", "extra0", "out0"}, {"out0", "extra0", "extra1", "in0"},
       Condition::SameFour},
  };
  return rows;
}

// A block whose consulted ports answer the codes (given in parameter order).
CodeBlock blockFor(const FactoryRow& factory, const std::vector<int>& codes) {
  std::vector<int> in, out, extra;
  for (std::size_t i = 0; i < factory.ports.size(); ++i) {
    const std::string& port = factory.ports[i];
    // The letters of the port name pick the list and the digits the index: "extra1" is entry 1 of
    // extra.
    auto& list = port.rfind("in", 0) == 0 ? in : port.rfind("out", 0) == 0 ? out : extra;
    std::size_t index = static_cast<std::size_t>(std::stoi(port.substr(port.find_first_of("0123456789"))));
    // Grows the list only when needed, with code 0 in any gap. For SumOfProducts extra1 comes
    // before extra0: the list grows to two entries at once, and extra0 then fills the first
    // without shrinking it.
    if (list.size() <= index) list.resize(index + 1, 0);
    list[index] = codes[i];
  }
  return CodeBlock(in, out, extra);
}

TEST(ArithmeticFactories, EveryCombinationOfCodes) {
  for (const FactoryRow& factory : factoryRows()) {
    SCOPED_TRACE(factory.block);
    for (const auto& codes : combinations(static_cast<int>(factory.ports.size()))) {
      // A new block for each combination, so its record of consulted ports starts empty.
      CodeBlock block = blockFor(factory, codes);
      EXPECT_EQ(createOutcome(factory.block, block), expectedOutcome(factory.model, factory.floating, factory.condition, codes))
          << describe(codes);
      // Holds for refused combinations too: even if the first code is unrecognised, the remaining
      // ports must have been asked.
      EXPECT_EQ(block.consulted, factory.asks) << "every code is read before any is examined; " << describe(codes);
    }
  }
}

TEST(ArithmeticFactories, PortsTheBlockLacksAndNoBlock) {
  // A consulted port the block does not have: the block's range error.
  CodeBlock oneInput({1}, {1}, {});
  // Multiplier asks for in0, in1 and out0; with a single input the lookup of in1 fails.
  EXPECT_EQ(createOutcome("Multiplier", oneInput), "invalid vector<T> subscript");
  CodeBlock noOutput({1, 1}, {}, {});
  EXPECT_EQ(createOutcome("Gain", noOutput), "invalid vector<T> subscript");
  // The DSP blocks read their types from extra ports only.
  CodeBlock twoExtras({1, 1, 1, 1}, {1}, {1, 1});
  EXPECT_EQ(createOutcome("MultiplyAddHelvaneIII", twoExtras), "invalid vector<T> subscript");
  // The highest port is asked for first, so the error ends the reading after one lookup. The
  // failing lookup is itself recorded.
  EXPECT_EQ(twoExtras.consulted, (std::vector<std::string>{"extra2"}));
  CodeBlock threeExtras({1, 1, 1, 1}, {1}, {1, 1, 1});
  EXPECT_EQ(createOutcome("VariablePrecisionDSPBlock", threeExtras), "invalid vector<T> subscript");
  // Here the ports are asked for in ascending order, so the three that exist are read before
  // extra3 fails.
  EXPECT_EQ(threeExtras.consulted, (std::vector<std::string>{"extra0", "extra1", "extra2", "extra3"}));

  // This test does not use the fixture, so it sets up its own host and module path for the direct
  // lookup of the factory.
  matlab::Host host;
  matlab::CurrentHost scope(host);
  set_dll_path(blockModuleDir().c_str());
  ModelFactory* factory = create_model_factory(kLibrary, "Gain");
  ASSERT_NE(factory, nullptr);
  PlainParamMap params;
  // A null block must be reported by an exception. The delete only matters if create returns a
  // model after all, which would then be freed while the check fails.
  EXPECT_EQ(errorOf([&] { delete factory->create(params, nullptr); }), "a model factory was given no block");
}

} // namespace
