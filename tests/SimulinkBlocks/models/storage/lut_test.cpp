// The look-up table block: its four register configurations against the
// addresses presented at earlier enabled clocks, the exactness count against
// the oracle, the warnings and the range errors.

#include "storage_test_support.h"

#include <cmath>
#include <limits>

namespace storage_lut_test {

using namespace storage_test;

struct Registers {
  bool reg_addr;
  bool use_lpm;
  bool reg_data;
};

PlainParamMap lutParams(int addrWidth, const std::vector<double>& values, Registers r, bool useEna = false,
                        const std::string& ramType = "B20K") {
  PlainParamMap p("model/lut");
  p.number("addr_width", addrWidth).number("init_array", values);
  p.number("reg_data", r.reg_data ? 1 : 0).number("use_lpm", r.use_lpm ? 1 : 0).number("reg_addr", r.reg_addr ? 1 : 0);
  p.number("use_ena", useEna ? 1 : 0).text("ram_type", ramType);
  return p;
}

struct Case {
  std::string name;
  PortDesc data;
  Registers registers;
  bool useEna;
  std::string ramType;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The output in each step is the table word at the address presented at the
// enabled update `latency` enabled updates back; before there is one, zero,
// except that a registered address starts at address 0, valid unless a
// clock-enabled memory module of another type than "LOGRAM" says otherwise.
class LutConfigurations : public ::testing::TestWithParam<Case> {};

TEST_P(LutConfigurations, AgainstEarlierAddresses) {
  const Case& c = GetParam();
  const int addrWidth = 5;
  std::mt19937_64 rng(4242 + c.name.size());
  Format data = formatOf(c.data);
  // Values around the format's range, some not exact in it.
  std::vector<double> values;
  for (int i = 0; i < 32; ++i) values.push_back(static_cast<double>(static_cast<long>(rng() % 4001) - 2000) / 97.0);
  std::vector<mpq_class> table;
  for (double v : values) table.push_back(data.store(mpq_class(v)));

  ModelDriver driver(kLibrary, "LUT", lutParams(addrWidth, values, c.registers, c.useEna, c.ramType),
                     c.useEna ? std::vector<PortDesc>{ufix(addrWidth, addrWidth), control()}
                              : std::vector<PortDesc>{ufix(addrWidth, addrWidth)},
                     {c.data}, {c.data, ufix(addrWidth, addrWidth)});
  bool addressRegistered = c.registers.reg_addr || c.registers.use_lpm;
  bool enableRead = c.registers.reg_data || addressRegistered;
  bool initiallyValid = !(c.useEna && enableRead && c.registers.use_lpm) || c.ramType == "LOGRAM";
  int latency = (addressRegistered ? 1 : 0) + (c.registers.reg_data ? 1 : 0);

  std::vector<int> presented;  // the addresses of the enabled updates
  for (int step = 0; step < 300; ++step) {
    int address = static_cast<int>(rng() % 32);
    bool enable = rng() % 3 != 0;
    mpq_class expected = 0;
    std::size_t n = presented.size();
    if (latency == 0) {
      expected = table[static_cast<std::size_t>(address)];
    } else if (n >= static_cast<std::size_t>(latency)) {
      expected = table[static_cast<std::size_t>(presented[n - static_cast<std::size_t>(latency)])];
    } else if (addressRegistered && n == static_cast<std::size_t>(latency) - 1 && initiallyValid) {
      // The address register's start entry, address 0, reaches the output.
      expected = table[0];
    }
    std::vector<Input> inputs = {mpz_class(address)};
    if (c.useEna) inputs.push_back(enable ? 1.0 : 0.0);
    ASSERT_EQ(data.read(driver.step(inputs)[0]), expected) << "step " << step;
    if (!c.useEna || !enableRead || enable) presented.push_back(address);
  }
}

const Case kCases[] = {
    {"combinational", sfix(12, 6), {false, false, false}, true, "B20K"},
    {"address_registered", sfix(12, 6), {true, false, false}, true, "B20K"},
    {"data_registered", ufix(10, 10, sc_dt::SC_RND, sc_dt::SC_SAT), {false, false, true}, true, "B20K"},
    {"both_registered", dbl(), {true, false, true}, true, "B20K"},
    {"memory_module_enabled", sfix(12, 6), {false, true, false}, true, "B20K"},
    {"memory_module_enabled_logram", sfix(12, 6), {false, true, false}, true, "LOGRAM"},
    {"memory_module_both_registered", sfix(16, 4), {false, true, true}, true, "B10K"},
    {"memory_module_both_registered_logram", dbl(), {false, true, true}, true, "LOGRAM"},
    {"memory_module_without_enable", sfix(12, 6), {false, true, false}, false, "B20K"},
};

INSTANTIATE_TEST_SUITE_P(Configurations, LutConfigurations, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Registered configurations start with zero or with word 0 as the initial
// validity says; "use_ena" is not read without a register.
TEST(Lut, StartOfTheOutputsAndTheParametersRead) {
  const std::vector<double> values = {7, 1, 2, 3};
  {
    ModelDriver d(kLibrary, "LUT", lutParams(2, values, {false, true, false}, true, "B9K"), {ufix(2, 2), control()},
                  {ufix(4, 4)}, {ufix(4, 4), ufix(2, 2)});
    EXPECT_EQ(d.stepDoubles({mpz_class(3), 0.0})[0], 0.0);
    EXPECT_EQ(d.stepDoubles({mpz_class(3), 0.0})[0], 0.0) << "zero until the first enabled update";
    EXPECT_EQ(d.stepDoubles({mpz_class(2), 1.0})[0], 0.0);
    EXPECT_EQ(d.stepDoubles({mpz_class(1), 0.0})[0], 2.0);
  }
  {
    ModelDriver d(kLibrary, "LUT", lutParams(2, values, {false, true, false}, true, "LOGRAM"), {ufix(2, 2), control()},
                  {ufix(4, 4)}, {ufix(4, 4), ufix(2, 2)});
    EXPECT_EQ(d.stepDoubles({mpz_class(3), 0.0})[0], 7.0) << "word 0 from the start";
  }
  {
    PlainParamMap p = lutParams(2, values, {false, false, false}, true);
    ModelDriver d(kLibrary, "LUT", p, {ufix(2, 2)}, {ufix(4, 4)}, {ufix(4, 4), ufix(2, 2)});
    EXPECT_EQ(d.params().reads(), (std::vector<std::string>{"addr_width", "init_array", "reg_data", "use_lpm", "reg_addr"}));
    EXPECT_EQ(d.stepDoubles({mpz_class(1)})[0], 1.0) << "the address shows in the same step";
    EXPECT_EQ(asDouble(d.extra(0)), 0.0);
    EXPECT_EQ(asDouble(d.extra(1)), 0.0);
  }
  {
    // "addr_width" 0: one word.
    ModelDriver d(kLibrary, "LUT", lutParams(0, {5}, {false, false, true}), {ufix(1, 1)}, {sfix(8, 8)},
                  {sfix(8, 8), ufix(1, 1)});
    EXPECT_EQ(d.stepDoubles({0.0})[0], 0.0) << "a registered output is zero before the first update";
    EXPECT_EQ(d.stepDoubles({0.0})[0], 5.0);
    EXPECT_EQ(d.console(), "");
  }
}

// The count of inexact values against the oracle, and the three warnings.
TEST(Lut, WarningsAndTheExactnessCount) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    std::string title;
    PortDesc data;
    int addrWidth;
    std::vector<double> values;
    std::string console;
  };
  const std::string head = "LUT model/lut: ";
  const std::string w3 = " data value(s) specified by the MATLAB expression cannot be expressed exactly in the chosen "
                         "data type.Data values that cannot be exactly represented are truncated to fit the data type";
  const Row rows[] = {
      {"exact and full", ufix(8, 4), 2, {0.5, 3, 15.9375, 0}, ""},
      {"0.1 with fraction bits counts, 3 does not", ufix(8, 4), 2, {0.1, 3, 0.3, 2.25}, warning(head + "2" + w3)},
      {"empty", sfix(8, 4), 1, {},
       warning(head + "The number of data values specified by the MATLAB expression (0) is less that the number of "
                      "words in the LUT (2). The remaining 2 memory contents will be set to zero.")},
      {"too many", sfix(8, 8), 0, {1, 2, 3.5},
       warning(head + "The number of data values specified by the MATLAB expression (3) is greater that the number "
                      "of words in the LUT (1). The 2 extra value(s) will be discarded.")},
      {"too few and inexact", ufix(4, 4), 2, {2.5, -1},
       warning(head + "The number of data values specified by the MATLAB expression (2) is less that the number of "
                      "words in the LUT (4). The remaining 2 memory contents will be set to zero.") +
           warning(head + "2" + w3)},
      {"doubles: only NaN", dbl(), 2, {0.1, nan, 1e300, nan}, warning(head + "2" + w3)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    ModelDriver d(kLibrary, "LUT", lutParams(row.addrWidth, row.values, {false, false, false}), {ufix(4, 4)},
                  {row.data}, {row.data, ufix(4, 4)});
    EXPECT_EQ(d.console(), row.console);
    // The count that the warning gives is the oracle's.
    Format data = formatOf(row.data);
    int inexact = 0;
    for (std::size_t i = 0; i < row.values.size() && i < (std::size_t(1) << row.addrWidth); ++i) {
      if (std::isnan(row.values[i])) {
        ++inexact;
        continue;
      }
      if (!data.exact(mpq_class(row.values[i]))) ++inexact;
    }
    EXPECT_EQ(d.console().find(head + std::to_string(inexact) + w3) != std::string::npos, inexact > 0);
    // The words: the stored values, zero past the values.
    for (std::size_t i = 0; i < (std::size_t(1) << row.addrWidth); ++i) {
      const auto& out = d.step({static_cast<double>(i)});
      if (i < row.values.size() && std::isnan(row.values[i])) {
        EXPECT_TRUE(std::isnan(asDouble(out[0])));
      } else {
        mpq_class expected = i < row.values.size() ? data.store(mpq_class(row.values[i])) : mpq_class(0);
        EXPECT_EQ(data.read(out[0]), expected) << "word " << i;
      }
    }
  }
}

// An address at or beyond the table: the range error from outputs (which
// changes nothing) or, with a data register, from update, after the address
// register has taken its new entry and with the data register unchanged.
TEST(Lut, AddressesBeyondTheTable) {
  const std::vector<double> values = {10, 11, 12, 13};
  const std::string range = "invalid vector<T> subscript";
  {
    ModelDriver d(kLibrary, "LUT", lutParams(2, values, {false, false, false}), {ufix(3, 3)}, {ufix(8, 8)},
                  {ufix(8, 8), ufix(3, 3)});
    EXPECT_EQ(raised([&] { d.outputsOnly({mpz_class(4)}); }), range);
    EXPECT_EQ(d.stepDoubles({mpz_class(3)})[0], 13.0);
  }
  {
    ModelDriver d(kLibrary, "LUT", lutParams(2, values, {true, false, false}), {ufix(3, 3)}, {ufix(8, 8)},
                  {ufix(8, 8), ufix(3, 3)});
    d.step({mpz_class(7)});
    EXPECT_EQ(raised([&] { d.outputsOnly({mpz_class(1)}); }), range) << "the registered address is read";
    d.updateOnly({mpz_class(1)});
    EXPECT_EQ(d.stepDoubles({mpz_class(0)})[0], 11.0);
  }
}

TEST(Lut, AddressOutOfRangeFromUpdateKeepsTheDataRegister) {
  const std::vector<double> values = {10, 11, 12, 13};
  ModelDriver d(kLibrary, "LUT", lutParams(2, values, {true, false, true}), {ufix(3, 3)}, {ufix(8, 8)},
                {ufix(8, 8), ufix(3, 3)});
  d.step({mpz_class(2)});  // address register 2; data register word 0 (the start entry)
  d.step({mpz_class(6)});  // address register 6; data register word 2
  EXPECT_EQ(d.outputsOnly({mpz_class(1)})[0]->toDouble(), 12.0);
  EXPECT_EQ(raised([&] { d.updateOnly({mpz_class(1)}); }), "invalid vector<T> subscript");
  EXPECT_EQ(d.outputsOnly({mpz_class(1)})[0]->toDouble(), 12.0) << "the data register is unchanged";
  // The address register took address 1 before the read failed.
  d.updateOnly({mpz_class(0)});
  EXPECT_EQ(d.outputsOnly({mpz_class(0)})[0]->toDouble(), 11.0);
}

// Widths beyond a 32-bit word count are refused at start.
TEST(Lut, AddressWidthOutsideZeroToThirty) {
  for (int width : {-1, 31, 40}) {
    std::string error = raised([&] {
      ModelDriver(kLibrary, "LUT", lutParams(width, {}, {false, false, false}), {ufix(4, 4)}, {ufix(4, 4)},
                  {ufix(4, 4), ufix(4, 4)});
    });
    EXPECT_EQ(error, "LUT model/lut: \"addr_width\" is " + std::to_string(width) + "; it must be 0 to 30");
  }
}

} // namespace storage_lut_test
