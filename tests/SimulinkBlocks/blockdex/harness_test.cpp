// The model-driving harness: the parameter map's rules, the driver over the
// tests' block module, and the fixed-point oracle against SystemC's own
// assignment.

#include "blockdex/blockdex.h"
#include "blockdex_test_paths.h"
#include "blockdex_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace {

using namespace blockdex::testing;
using namespace sc_dt;

// ------------------------------------------------------------- PlainParamMap

TEST(PlainParamMap, GetterRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  PlainParamMap map("model/sub/block");
  // "on" stands in the map twice, as a block text and as a dynamic value "false". The first row
  // expects get_bool("on") to be true, so the block's own parameter wins over a dynamic one of the
  // same name.
  map.text("on", "on")
      .text("On", "On")
      .text("onBlank", "on ")
      .number("zero", 0.0)
      .number("twoAndHalf", 2.5)
      .number("minusOne", -1.0)
      .number("nan", nan)
      .number("minusTwoSeven", std::vector<double>{-2.7, 5})
      .text("signedInteger", "Signed Integer")
      .text("unsignedInteger", "Unsigned Integer")
      .text("signedFractional", "Signed Fractional")
      .text("other", "signed integer")
      .dynamic("dynTrue", "true")
      .dynamic("dynTrueCase", "True")
      .dynamic("on", "false");
  // Dynamic parameters are visible to some getters and not to others: get_bool and get_string find
  // them, while get_double, get_int, get_vector and get_port_type report them as not existing.
  struct Row {
    std::string call;
    std::function<std::string()> answer;
    std::string expected;
  };
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  auto n = [](double v) {
    std::ostringstream s;
    s << v;
    return s.str();
  };
  // A number counts as true unless it equals zero, which makes NaN true because NaN compares
  // unequal to 0. The text comparison is exact, down to case and trailing blanks. get_string on
  // the number 0 answers "1", so its result isn't the number written out.
  const std::vector<Row> rows = {
      {"get_bool on", [&] { return b(map.get_bool("on")); }, "true"},
      {"get_bool On", [&] { return b(map.get_bool("On")); }, "false"},
      {"get_bool on with a blank", [&] { return b(map.get_bool("onBlank")); }, "false"},
      {"get_bool 0", [&] { return b(map.get_bool("zero")); }, "false"},
      {"get_bool 2.5", [&] { return b(map.get_bool("twoAndHalf")); }, "true"},
      {"get_bool -1", [&] { return b(map.get_bool("minusOne")); }, "true"},
      {"get_bool NaN", [&] { return b(map.get_bool("nan")); }, "true"},
      {"get_bool dynamic true", [&] { return b(map.get_bool("dynTrue")); }, "true"},
      {"get_bool dynamic True", [&] { return b(map.get_bool("dynTrueCase")); }, "false"},
      {"get_string of a number", [&] { return map.get_string("zero"); }, "1"},
      {"get_string of a text", [&] { return map.get_string("onBlank"); }, "on "},
      {"get_string dynamic", [&] { return map.get_string("dynTrueCase"); }, "True"},
      {"get_double", [&] { return n(map.get_double("minusTwoSeven")); }, "-2.7"},
      {"get_int truncates toward zero", [&] { return n(map.get_int("minusTwoSeven")); }, "-2"},
      {"get_vector", [&] { return n(map.get_vector("minusTwoSeven").size()) + " " + n(map.get_vector("minusTwoSeven")[1]); }, "2 5"},
      {"get_port_type Signed Integer", [&] { return n(map.get_port_type("signedInteger")); }, "4"},
      {"get_port_type Unsigned Integer", [&] { return n(map.get_port_type("unsignedInteger")); }, "3"},
      {"get_port_type Signed Fractional", [&] { return n(map.get_port_type("signedFractional")); }, "5"},
      {"get_port_type other text", [&] { return n(map.get_port_type("other")); }, "0"},
      {"get_port_type of a number", [&] { return n(map.get_port_type("zero")); }, "0"},
      {"get_double of a dynamic parameter", [&] { return n(map.get_double("dynTrue")); }, "Internal error: parameter 'dynTrue' does not exist"},
      {"get_int of a dynamic parameter", [&] { return n(map.get_int("dynTrue")); }, "Internal error: parameter 'dynTrue' does not exist"},
      {"get_vector of a dynamic parameter", [&] { return n(map.get_vector("dynTrue").size()); }, "Internal error: parameter 'dynTrue' does not exist"},
      {"get_port_type of a dynamic parameter", [&] { return n(map.get_port_type("dynTrue")); }, "Internal error: parameter 'dynTrue' does not exist"},
      {"get_bool of nothing", [&] { return b(map.get_bool("missing")); }, "Internal error: parameter 'missing' does not exist"},
      {"get_string of nothing", [&] { return map.get_string("missing"); }, "Internal error: parameter 'missing' does not exist"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    std::string answer;
    try {
      answer = row.answer();
    } catch (const undefined_param_exception& e) {
      answer = e.what();
    }
    EXPECT_EQ(answer, row.expected);
  }
  EXPECT_THROW(map.get_double("on"), std::invalid_argument) << "a text is no number";
  EXPECT_EQ(map.get_block_name(), "model/sub/block");
}

TEST(PlainParamMap, RecordsReadsAndSets) {
  PlainParamMap map;
  map.number("depth", 2).text("mode", "on").ports(3, 1);
  map.get_int("depth");
  map.get_bool("mode");
  EXPECT_THROW(map.get_bool("absent"), undefined_param_exception);
  // Reads are recorded in call order, and a failed lookup counts too: "absent" is listed although
  // its get_bool threw.
  EXPECT_EQ(map.reads(), (std::vector<std::string>{"depth", "mode", "absent"}));
  EXPECT_EQ(map.get_number_of_inputs(), 3);
  EXPECT_EQ(map.get_number_of_outputs(), 1);
  // The caller owns the writable map. It is deleted before sets() is read, so the record has to
  // live in the PlainParamMap and outlast the object that made the entries.
  std::unique_ptr<MutableParamMap> writable(map.create_mutable());
  writable->set("result", "7");
  writable->set("mode", "off");
  writable.reset();
  EXPECT_EQ(map.sets(), (std::vector<std::pair<std::string, std::string>>{{"result", "7"}, {"mode", "off"}}));

  undefined_param_exception original("x");
  undefined_param_exception copy = original;
  EXPECT_STREQ(copy.what(), "Internal error: parameter 'x' does not exist");
}

// ---------------------------------------------------------------- ModelDriver

TEST(ModelDriver, DrivesAModelOfTheTestModule) {
  std::size_t before = liveValues();
  {
    PlainParamMap params;
    params.number("depth", 2).number("enable", 1);
    // sfix(16, 8) leaves 16 - 8 = 8 fraction bits, so a raw port integer is the value times 256.
    ModelDriver driver("blockdex_test_models", "Pipelined", params, {sfix(16, 8), sfix(16, 8), control()},
                       {sfix(16, 8)}, {ufix(4, 4)}, ostrel_test::blockdexModules());
    EXPECT_EQ(driver.console(), "Warning: Pipelined started\n");
    EXPECT_EQ(driver.params().reads(), (std::vector<std::string>{"enable", "depth"}));
    // Port values and two pipeline stages.
    EXPECT_EQ(liveValues(), before + 3 + 1 + 1 + 2);
    ASSERT_NE(driver.extra(0), nullptr);
    EXPECT_EQ(driver.extra(0)->getWidth(), 4);

    // An enabled step shifts its sum into the two stages. 1.5 + 2.25 = 3.75 goes in at step 1 and
    // comes out at step 3. Step 3 is disabled, so nothing shifts and step 4 reads 3.75 again, raw
    // 3.75 * 256 = 960.
    EXPECT_EQ(driver.stepDoubles({1.5, 2.25, 1.0}), std::vector<double>{0.0});
    EXPECT_EQ(driver.stepDoubles({100.0, 100.0, 1.0}), std::vector<double>{0.0});
    EXPECT_EQ(driver.stepDoubles({0.0, 0.0, 0.0}), std::vector<double>{3.75});
    EXPECT_EQ(driver.stepRaw({0.0, 0.0, 1.0}), std::vector<mpz_class>{mpz_class(960)})
        << "held: the previous step was disabled";
    // 200 wraps in 16 bits with 8 integer bits.
    FixedOracle oracle({16, 8, true, SC_TRN, SC_WRAP});
    // The 200 from step 2 was held back by the disabled step. Raw 200 * 256 = 51200 exceeds 32767
    // and wraps to 51200 - 65536 = -14336, the value -56. An mpz_class input is a raw port
    // integer, a double is a value.
    EXPECT_EQ(driver.stepRaw({mpz_class(-256), mpz_class(3), 1.0}), std::vector<mpz_class>{oracle.store(200).stored});
    driver.step({0.0, 0.0, 1.0});
    EXPECT_EQ(driver.stepRaw({0.0, 0.0, 1.0}), std::vector<mpz_class>{mpz_class(-253)}) << "-1 + 3/256";
    EXPECT_EQ(asRaw(driver.input(0)), mpz_class(0));
  }
  EXPECT_EQ(liveValues(), before) << "every value freed through the block";

  PlainParamMap none;
  ModelDriver plain("blockdex_test_models", "Plain", none, {dbl()}, {dbl()}, {}, ostrel_test::blockdexModules());
  EXPECT_EQ(plain.stepDoubles({2.5}), std::vector<double>{2.5});
  EXPECT_EQ(plain.stepDoubles({absent}), std::vector<double>{2.5}) << "an absent input is a null for one step";
  EXPECT_EQ(plain.stepDoubles({-1.0}), std::vector<double>{-1.0});

  PlainParamMap pattern;
  pattern.text("pattern", "10");
  ModelDriver phase("blockdex_test_models", "PhaseSelected", pattern, {sfix(8, 8)}, {sfix(8, 8)}, {},
                    ostrel_test::blockdexModules());
  std::vector<double> seen;
  // The input of step 2 shows at steps 3 and 4, that of step 4 at steps 5 and 6; the odd inputs
  // don't appear.
  for (int t = 1; t <= 6; ++t) seen.push_back(phase.stepDoubles({double(t)})[0]);
  EXPECT_EQ(seen, (std::vector<double>{0, 0, 2, 2, 4, 4}));

  ModelDriver feed("blockdex_test_models", "Feedthrough", none, {dbl()}, {dbl()}, {}, ostrel_test::blockdexModules());
  // The first output already equals the input given in the same call, so inputs must be set before
  // outputs are asked for. The second is 7 - 5 = 2, which shows that the model also saw the update
  // of the first step.
  EXPECT_EQ(feed.stepDoubles({5.0}), std::vector<double>{5.0});
  EXPECT_EQ(feed.stepDoubles({7.0}), std::vector<double>{2.0});
}

TEST(ModelDriver, MissingModelAndTheBuildTreesFolder) {
  EXPECT_EQ(blockModuleDir(), ostrel_test::buildDir() + "/lib/blocks");
  try {
    ModelDriver driver("blockdex_test_models", "NoSuchModel", PlainParamMap(), {}, {}, {},
                       ostrel_test::blockdexModules());
    ADD_FAILURE() << "driven";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Factory NoSuchModel does not exist in library : blockdex_test_models!"),
              std::string::npos)
        << e.what();
  }
}

// ---------------------------------------------------------------- FixedOracle

// A dyadic rational m / 2^k as SystemC's two's-complement binary text.
std::string binaryText(const mpz_class& m, int k) {
  // mpz_sizeinbase counts the bits of the magnitude, and two more leave room for the sign. The k +
  // 2 floor keeps at least two digits before the point. For m = -3, k = 1: n = 4, pattern = 16 - 3
  // = 13, bits "1101", result "0b110.1", which is -2 + 0.5 = -1.5.
  int n = std::max<int>(static_cast<int>(mpz_sizeinbase(m.get_mpz_t(), 2)) + 2, k + 2);
  mpz_class span = mpz_class(1) << n;
  mpz_class pattern = m < 0 ? mpz_class(m + span) : m;
  std::string bits = pattern.get_str(2);
  // get_str drops leading zeros, so a non-negative pattern is padded to n digits. A negative m
  // already fills all n, since |m| < 2^(n-2) keeps the top bit set.
  bits.insert(0, static_cast<std::size_t>(n) - bits.size(), m < 0 ? '1' : '0');
  if (k > 0) bits.insert(bits.size() - static_cast<std::size_t>(k), ".");
  return "0b" + bits;
}

TEST(FixedOracle, AgreesWithSystemC) {
  const sc_q_mode quantisations[] = {SC_RND, SC_RND_ZERO, SC_RND_MIN_INF, SC_RND_INF, SC_RND_CONV, SC_TRN, SC_TRN_ZERO};
  const sc_o_mode overflows[] = {SC_SAT, SC_SAT_ZERO, SC_SAT_SYM, SC_WRAP};
  gmp_randclass random(gmp_randinit_mt);
  random.seed(424242);
  std::mt19937 pick(99);
  long checked = 0;
  for (sc_q_mode q : quantisations) {
    for (sc_o_mode o : overflows) {
      for (int format = 0; format < 40; ++format) {
        int wl = 1 + static_cast<int>(pick() % 128);
        // iwl runs from -10 to wl + 10. The fraction length wl - iwl can thus be negative, where
        // the last stored bit is worth more than 1, or exceed wl, where the range lies below 1.
        int iwl = static_cast<int>(pick() % static_cast<unsigned>(wl + 21)) - 10;
        bool isSigned = pick() & 1;
        FixedOracle oracle({wl, iwl, isSigned, q, o});
        int fwl = wl - iwl;
        for (int v = 0; v < 12; ++v) {
          // Values around the format's range and resolution, exact ties
          // among them (k = fwl + 1 with an odd numerator).
          int k = std::max(0, fwl + static_cast<int>(pick() % 8) - 2);
          // An odd m over 2^(fwl+1) lies exactly halfway between two storable values. With fwl = 3
          // and m = 5 it is 5/16, midway between 2/8 and 3/8. Below fwl = -1, k stays 0 and the
          // value is an odd integer instead of a tie.
          if (v % 4 == 0) k = std::max(0, fwl + 1);
          int bits = std::max(1, iwl + k + static_cast<int>(pick() % 4) - 1);
          mpz_class m = random.get_z_bits(static_cast<unsigned long>(bits));
          if (v % 4 == 0) m |= 1;
          if (pick() & 1) m = -m;
          mpq_class value(m, mpz_class(1) << k);
          // GMP's rational arithmetic expects lowest terms, and m and 2^k share factors whenever m
          // is even and k > 0.
          value.canonicalize();
          std::string text = binaryText(m, k);
          SCOPED_TRACE("wl " + std::to_string(wl) + ", iwl " + std::to_string(iwl) + (isSigned ? " signed" : " unsigned") +
                       ", modes " + std::to_string(q) + "/" + std::to_string(o) + ", value " + text);
          FixedResult expected = oracle.store(value);
          sc_fxval exact(text.c_str());
          ASSERT_TRUE(exact.is_normal());
          if (isSigned) {
            // The value classes take the overflow mode before the quantisation mode, the reverse
            // of FixedFormat's order.
            OSRL_Signed actual(wl, iwl, o, q);
            actual.value = exact;
            ASSERT_EQ(asRaw(&actual), expected.stored);
            ASSERT_EQ(actual.value.overflow_flag(), expected.overflow);
          } else {
            OSRL_Unsigned actual(wl, iwl, o, q);
            actual.value = exact;
            ASSERT_EQ(asRaw(&actual), expected.stored);
            ASSERT_EQ(actual.value.overflow_flag(), expected.overflow);
          }
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 7 * 4 * 40 * 12);
}

// Hand-checked values of the rules.
TEST(FixedOracle, Rules) {
  struct Row {
    FixedFormat format;
    mpq_class value;
    long stored;
    bool overflow;
  };
  // stored is the raw integer. Three signed bits hold -4 to 3: 7/2 rounds to 4 and saturates at 3;
  // -9/2 becomes -4 under SC_RND but -5 under SC_RND_MIN_INF, which wraps to -5 + 8 = 3.
  // SC_RND_CONV takes ties to the even neighbour, so 5/2 and 3/2 both give 2. With wl 4 and iwl 0
  // the largest value is 15/16, so 1 overflows.
  const Row rows[] = {
      {{8, 8, true, SC_TRN, SC_WRAP}, 200, -56, true},
      {{3, 3, true, SC_TRN, SC_SAT_SYM}, -4, -3, true},
      {{3, 3, false, SC_TRN, SC_SAT_SYM}, -1, 0, true},
      {{3, 3, true, SC_RND, SC_SAT}, mpq_class(7, 2), 3, true},
      {{3, 3, true, SC_RND, SC_WRAP}, mpq_class(-9, 2), -4, false},
      {{3, 3, true, SC_RND_MIN_INF, SC_WRAP}, mpq_class(-9, 2), 3, true},
      {{3, 3, true, SC_RND_CONV, SC_WRAP}, mpq_class(5, 2), 2, false},
      {{3, 3, true, SC_RND_CONV, SC_WRAP}, mpq_class(3, 2), 2, false},
      {{3, 3, true, SC_RND_ZERO, SC_WRAP}, mpq_class(-5, 2), -2, false},
      {{3, 3, true, SC_RND_INF, SC_WRAP}, mpq_class(-5, 2), -3, false},
      {{3, 3, true, SC_TRN_ZERO, SC_WRAP}, mpq_class(-5, 2), -2, false},
      {{4, 0, false, SC_TRN, SC_SAT_ZERO}, 1, 0, true},
  };
  for (const Row& row : rows) {
    FixedResult r = FixedOracle(row.format).store(row.value);
    EXPECT_EQ(r.stored, row.stored) << row.value;
    EXPECT_EQ(r.overflow, row.overflow) << row.value;
  }
}

} // namespace
