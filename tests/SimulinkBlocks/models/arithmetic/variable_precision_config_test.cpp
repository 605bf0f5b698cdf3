// VariablePrecisionDSPBlock, configuration and operands: the parameters read
// and their order, text flags and enable selectors, "number_of_mults" texts,
// the rounding constant (its warning, and every bit position and fraction
// count against GMP), the configuration and per-cycle limits, the port
// layouts, the coefficient banks with their warnings, the selectors, the
// operand table, the pre-adder and the clears of the operand registers.

#include "variable_precision_testing.h"

#include "matlab/host.h"

#include <algorithm>
#include <functional>

namespace {

using namespace arithmetic_test;

// The names the block reads, in order.
std::vector<std::string> expectedReads(const Vp& v) {
  std::vector<std::string> r{"device_family",        "in_25x18_complex_mode", "in_18x18plus36_mode",
                             "number_of_mults",      "clock_ena_inputs",      "ena0_used",
                             "ena1_used",            "ena2_used",             "async_clear_inputs",
                             "reg_inputs_A",         "reg_inputs_B",          "reg_joint_A_B_input",
                             "reg_complex_A",        "reg_complex_B",         "reg_output",
                             "reg_mult1_op_control", "reg_mult3_op_control",  "reg_accum_control",
                             "reg_negate_control",   "A_inputs_reg_ena",      "B_inputs_reg_ena",
                             "A_B_input_reg_ena",    "A_complex_inputs_reg_ena", "B_complex_inputs_reg_ena",
                             "output_reg_ena",       "control_regs_ena"};
  auto add = [&r](std::initializer_list<const char*> names) { r.insert(r.end(), names.begin(), names.end()); };
  if (v.isDorsa())
    add({"input_pipeline_reg_used", "addnsub1_pipeline_reg_used", "accum_pipeline_reg_used",
         "negate_pipeline_reg_used", "input_pipeline_reg_ena", "input_pipeline_reg_ena"});
  add({"A_inputs_exist", "B_inputs_exist", "C_inputs_exist", "coef_sel_inputs_exist", "systolic_regs_used",
       "input_scan_used"});
  if (Vp::on(v.scan)) add({"use_scanin_input", "use_scanout_output"});
  add({"input_scan_delay_regs_used", "input_scan_delay_ay_reg_used", "coef_rom_used", "preadder_used",
       "preadder_direction", "square_mode_used", "chainout_input_used", "chainout_output_used", "accum_used",
       "double_accum_used", "negate_available", "rounding_constant_used", "mult1_adder_available"});
  if (Vp::on(v.mult1Avail)) add({"mult1_direction"});
  add({"mult3_adder_available"});
  if (Vp::on(v.mult3Avail)) add({"mult3_direction"});
  add({"mult1_direction", "mult3_direction"});
  if (Vp::on(v.negateAvail)) add({"mult_add_operation"});
  add({"mult_add_operation", "constant_value", "bwr_out_full_eval"});
  if (Vp::on(v.coefRom))
    for (int k = 0; k < v.n(); ++k) r.push_back("mult" + std::to_string(k) + "_coeffs");
  return r;
}

// ------------------------------------------------------------ parameters

// The parameters of rows that are read only under a condition (the pipeline
// of one family, the scan options, the variable directions and negation, the
// coefficients of the multipliers present) are read exactly then; a second
// read of the same name comes where the block reads it twice.
TEST(VariablePrecisionDSPBlock, ParametersReadInOrder) {
  std::vector<Vp> rows(7);
  rows[1].family = "Dorsa 10";
  rows[2].scan = "1";
  rows[2].regA = true;
  rows[3].mult1Avail = rows[3].mult3Avail = rows[3].negateAvail = "1";
  rows[4].coefRom = "1";
  rows[4].mults = "2";
  rows[4].selExist = "1";
  rows[4].bExist = "0";
  rows[5].complex = "1";
  rows[6].plus36 = "1";
  rows[6].family = "dorsa 10";  // compared exactly
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    VpRun run(rows[i]);
    EXPECT_EQ(run.driver().params().reads(), expectedReads(rows[i]));
  }
}

// Text flags are off exactly when they read "0"; the complex mode wins over
// the 18x18 plus 36 mode. Enable selectors: "ENABLE 1" and "ENABLE 2" pick
// their enables, any other text enable 0.
TEST(VariablePrecisionDSPBlock, TextFlagsAndEnableSelectors) {
  for (const char* text : {"00", "", "on", "1"}) {
    Vp v;
    v.plus36 = text;
    VpRun run(v);
    EXPECT_EQ(run.step({{"a", 3.0}, {"b", 5.0}, {"c", 7.0}})[0], 22) << "18x18 plus 36 with '" << text << "'";
  }
  Vp both;
  both.complex = "";
  both.plus36 = "1";
  VpRun complex(both);
  EXPECT_EQ(complex.step({{"are", 3.0}, {"aim", 2.0}, {"bre", 1.0}, {"bim", -4.0}}),
            (std::vector<mpq_class>{11, -10}));

  // The A registers on the selected enable, the B registers on enable 0.
  struct Row {
    const char* text;
    int enable;
  };
  for (const Row& row : {Row{"ENABLE 1", 1}, Row{"ENABLE 2", 2}, Row{"ENABLE 0", 0}, Row{"ENABLE 3", 0},
                         Row{"", 0}, Row{"enable 1", 0}}) {
    SCOPED_TRACE(row.text);
    Vp v;
    v.regA = v.regB = true;
    v.selA = row.text;
    v.clockEna = true;
    v.ena0 = v.ena1 = v.ena2 = "1";
    VpRun run(v);
    run.step({{"a0", 2.0}, {"b0", 3.0}});
    // Only enable `row.enable` low: A holds 2 when it is the A registers'.
    // Only the A registers' enable low: they hold 2; the B registers load 7
    // unless their enable 0 is the one low.
    run.step({{"a0", 5.0}, {"b0", 7.0}, {"ena" + std::to_string(row.enable), 0.0}});
    const int b = row.enable == 0 ? 3 : 7;
    EXPECT_EQ(run.step({{"ena0", 0.0}, {"ena1", 0.0}, {"ena2", 0.0}})[0], 2 * b);
  }
}

// "number_of_mults" is read as atoi reads it: "2 " and "2x" give two
// multipliers; a text without leading digits gives 0, refused by the limit.
TEST(VariablePrecisionDSPBlock, NumberOfMultipliersTexts) {
  for (const char* text : {"2", "2 ", "2x", " 2", "+2"}) {
    Vp v;
    v.mults = text;
    v.aExist = "1";
    VpRun run(v);
    EXPECT_EQ(run.step({{"a0", 2.0}, {"b0", 3.0}, {"a1", 4.0}, {"b1", 5.0}})[0], 26) << "'" << text << "'";
  }
  for (const char* text : {"x2", "", "0", "5", "-1", "2147483648"}) {
    Vp v;
    v.mults = text;
    EXPECT_EQ(errorOf([&] { VpRun run(v); }), "Internal error: mults <= 4 && mults > 0") << "'" << text << "'";
  }
}

// ------------------------------------------------------------ rounding constant

// The fraction bits of the rounding constant ("bwr_out_full_eval") at their
// limits: 1 and 63 scale the word, 0 and 64 (and -1) leave it an integer.
TEST(VariablePrecisionDSPBlock, RoundingConstantFractionAtItsLimits) {
  struct Row {
    double k, f;
    mpq_class value;
  };
  const Row rows[] = {
      {0, 1, mpq_class(1, 2)},  {0, 63, mpq_class(1) / mpq_class(pow2(63))},
      {0, 0, mpq_class(1)},     {0, 64, mpq_class(1)},
      {0, -1, mpq_class(1)},    {63, 63, mpq_class(-1)},
      {63, 64, mpq_class(-pow2(63))}, {5, 1, mpq_class(16)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("k " + std::to_string(row.k) + ", f " + std::to_string(row.f));
    Vp v;
    v.constant = row.k;
    v.fraction = row.f;
    v.roundUsed = "1";
    VpRun run(v);
    EXPECT_EQ(run.driver().console(), "");
    EXPECT_EQ(run.step({})[0], row.value);
  }
}

// A bit position outside 0 to 63 is warned about with the block's name and
// the value, and 63 is used; 0 and 63 give no warning.
TEST(VariablePrecisionDSPBlock, RoundingConstantWarning) {
  struct Row {
    double k;
    const char* warning;
  };
  const Row rows[] = {
      {64, "Warning: VariablePrecisionDSPBlock model/dsp : Received illegal value for rounding constant (64), "
           "assigning 63\n"},
      {-1, "Warning: VariablePrecisionDSPBlock model/dsp : Received illegal value for rounding constant (-1), "
           "assigning 63\n"},
      {63, ""},
      {0, ""},
  };
  for (const Row& row : rows) {
    Vp v;
    v.constant = row.k;
    v.roundUsed = "1";
    VpRun run(v);
    EXPECT_EQ(run.driver().console(), row.warning) << row.k;
    EXPECT_EQ(run.step({})[0], row.k == 0 ? mpq_class(1) : mpq_class(-pow2(63))) << row.k;
  }
}

// The constant at the output of a block whose product sum is 0: the rows of
// the block's description, and every bit position 0 to 63 with every fraction
// count from -1 to 64, against GMP.
TEST(VariablePrecisionDSPBlock, RoundingConstantAgainstGmp) {
  struct Row {
    int k, f;
    mpq_class value;
  };
  const Row rows[] = {{0, 1, mpq_class(1, 2)},        {17, 17, 1},           {62, 0, pow2(62)},
                      {62, 64, pow2(62)},             {62, -1, pow2(62)},    {63, 0, mpq_class(-pow2(63))},
                      {63, 63, -1},                   {1, 63, pow2(-62)}};
  for (const Row& row : rows) EXPECT_EQ(roundingConstant(row.k, row.f), row.value) << row.k << " " << row.f;

  Vp v;
  v.roundUsed = "1";
  VpRun run(v);
  std::vector<OSRL_Type*> outputs{run.driver().output(0)};
  std::vector<OSRL_Type*> extras;
  for (std::size_t i = 0; i < 7; ++i) extras.push_back(run.driver().extra(i));
  for (int k = 0; k <= 63; ++k) {
    for (int f = -1; f <= 64; ++f) {
      v.constant = k;
      v.fraction = f;
      run.driver().model().start(vpParams(v), outputs, run.driver().block(), extras);
      ASSERT_EQ(run.step({{"a0", 5.0}})[0], roundingConstant(k, f)) << "k " << k << " f " << f;
    }
  }
}

// ------------------------------------------------------------ limits

// The configuration limits that start enforces, each with its text.
TEST(VariablePrecisionDSPBlock, ConfigurationLimits) {
  struct Row {
    const char* name;
    std::function<void(Vp&)> set;
    const char* error;
  };
  const Row rows[] = {
      {"coefficients in the complex mode", [](Vp& v) { v.complex = v.coefRom = "1"; }, "! in_complex_mode"},
      {"coefficients in the 18x18 plus 36 mode", [](Vp& v) { v.plus36 = v.coefRom = "1"; },
       "! in_18x18plus36_mode"},
      {"C inputs, A registered, B not",
       [](Vp& v) {
         v.cExist = "1";
         v.regA = true;
       },
       "a_bank_delay == b_bank_delay"},
      {"C inputs and selector inputs", [](Vp& v) { v.cExist = v.selExist = "1"; }, "! coef_sel_inputs_exist"},
      {"selector and B inputs, B registered, A not",
       [](Vp& v) {
         v.selExist = "1";
         v.regB = true;
       },
       "! b_inputs_exist || a_bank_delay == b_bank_delay"},
  };
  for (const Row& row : rows) {
    Vp v;
    row.set(v);
    EXPECT_EQ(errorOf([&] { VpRun run(v); }), std::string("Internal error: ") + row.error) << row.name;
  }
  // Selector inputs without B inputs admit different A and B registers.
  Vp v;
  v.selExist = "1";
  v.bExist = "0";
  v.coefRom = "1";
  v.regB = true;
  VpRun run(v);
  EXPECT_EQ(run.step({{"a0", 2.0}, {"sel0", 3.0}})[0], 6);
}

// The limits checked in the cycle: the scan chain needs registered A inputs
// (checked by the loading); equal A and B enables with C or selector inputs
// (checked by update); equal A and B enable bits in every cycle when the
// scan-out register exists; the operand sources; the selector's range.
TEST(VariablePrecisionDSPBlock, CycleLimits) {
  Vp scan;
  scan.scan = "1";
  VpRun unregistered(scan);
  EXPECT_EQ(errorOf([&] { unregistered.outputsOnly({}); }), "Internal error: register_inputs_a");

  Vp withC;
  withC.preadder = withC.cExist = "1";
  Vp withSelectors;
  withSelectors.coefRom = withSelectors.selExist = "1";
  for (Vp v : {withC, withSelectors}) {
    v.selA = "ENABLE 1";
    VpRun run(v);
    EXPECT_EQ(errorOf([&] { run.outputsOnly({}); }), "") << v.cExist;
    EXPECT_EQ(errorOf([&] { run.updateOnly({}); }), "Internal error: inputs_a_enable == inputs_b_enable") << v.cExist;
  }

  Vp scanout;
  scanout.scan = scanout.scanDelay = "1";
  scanout.regA = true;
  scanout.selA = "ENABLE 1";
  scanout.clockEna = true;
  scanout.ena0 = scanout.ena1 = "1";
  VpRun run(scanout);
  EXPECT_EQ(errorOf([&] { run.step({{"ena0", 1.0}, {"ena1", 1.0}}); }), "");
  EXPECT_EQ(errorOf([&] { run.step({{"ena0", 0.0}, {"ena1", 0.0}}); }), "");
  run.outputsOnly({{"ena0", 1.0}, {"ena1", 0.0}});
  EXPECT_EQ(errorOf([&] { run.updateOnly({{"ena0", 1.0}, {"ena1", 0.0}}); }),
            "Internal error: enables.at(inputs_a_enable) == enables.at(inputs_b_enable)");

  struct Operands {
    const char* name;
    std::function<void(Vp&)> set;
    const char* error;
  };
  const Operands rows[] = {
      {"pre-adder without B inputs",
       [](Vp& v) {
         v.preadder = v.square = "1";
         v.bExist = "0";
       },
       "b_inputs_exist"},
      {"A times B without B inputs", [](Vp& v) { v.bExist = "0"; }, "b_inputs_exist"},
      {"coefficients without selector inputs", [](Vp& v) { v.coefRom = "1"; }, "coef_sel_inputs_exist"},
      {"pre-adder times C without C inputs", [](Vp& v) { v.preadder = "1"; }, "c_inputs_exist"},
  };
  for (const Operands& row : rows) {
    Vp v;
    row.set(v);
    VpRun limited(v);
    EXPECT_EQ(errorOf([&] { limited.step({}); }), std::string("Internal error: ") + row.error) << row.name;
  }
}

// ------------------------------------------------------------ ports

// The layouts of the block's description, and each driven by its roles.
TEST(VariablePrecisionDSPBlock, PortLayouts) {
  using Roles = std::vector<std::string>;
  Vp normal;
  normal.mults = "3";
  normal.chainIn = "1";
  normal.accum = "1";
  normal.negateAvail = "1";
  normal.op = "VARIABLE";
  normal.clockEna = true;
  normal.ena0 = normal.ena2 = "1";
  normal.asyncClear = true;
  EXPECT_EQ(vpInputRoles(normal),
            (Roles{"chain", "a0", "b0", "b1", "b2", "accum", "negate", "ena0", "ena2", "aclr0", "aclr1"}));
  {
    VpRun run(normal);
    // The A operands of multipliers 1 and 2 have no input: they are 0.
    const std::map<std::string, Input> values{{"chain", 1000.0}, {"a0", 2.0}, {"b0", 3.0}, {"b1", 5.0}, {"b2", 7.0}};
    EXPECT_EQ(run.step(values)[0], 1006);
    auto negated = values;
    negated["negate"] = 1.0;
    EXPECT_EQ(run.step(negated)[0], 994);
  }

  Vp complex;
  complex.complex = "1";
  complex.clockEna = true;
  complex.ena1 = complex.ena2 = "1";
  complex.asyncClear = true;
  EXPECT_EQ(vpInputRoles(complex), (Roles{"are", "aim", "bre", "bim", "ena1", "ena2", "aclr0", "aclr1"}));
  EXPECT_EQ(vpOutputRoles(complex), (Roles{"re", "im"}));
  {
    VpRun run(complex);
    EXPECT_EQ(run.step({{"are", 3.0}, {"aim", 2.0}, {"bre", 1.0}, {"bim", -4.0}}), (std::vector<mpq_class>{11, -10}));
  }

  // Every operand input of two multipliers, both directions variable: the
  // pre-adder's sums times C.
  Vp operands;
  operands.mults = "2";
  operands.aExist = operands.cExist = operands.preadder = "1";
  operands.mult1Avail = operands.mult3Avail = "1";
  operands.mult1Dir = operands.mult3Dir = "VARIABLE";
  EXPECT_EQ(vpInputRoles(operands), (Roles{"a0", "b0", "c0", "a1", "b1", "c1", "dir1", "dir3"}));
  {
    VpRun run(operands);
    const std::map<std::string, Input> values{{"a0", 1.0}, {"b0", 2.0}, {"c0", 3.0}, {"a1", 4.0},
                                              {"b1", 5.0}, {"c1", 6.0}, {"dir1", 1.0}};
    EXPECT_EQ(run.step(values)[0], 3 * 3 + 9 * 6);
    auto subtract = values;
    subtract["dir1"] = 0.0;
    EXPECT_EQ(run.step(subtract)[0], 9 * 6 - 3 * 3);
  }

  // Selector inputs; the outputs scan-out 1 and chain-out 2.
  Vp selectors;
  selectors.mults = "2";
  selectors.aExist = selectors.selExist = selectors.coefRom = "1";
  selectors.bExist = "0";
  selectors.scan = "1";
  selectors.scanout = true;
  selectors.regA = true;
  selectors.chainOut = "1";
  EXPECT_EQ(vpInputRoles(selectors), (Roles{"a0", "sel0", "a1", "sel1"}));
  EXPECT_EQ(vpOutputRoles(selectors), (Roles{"result", "scanout", "chainout"}));
  {
    VpRun run(selectors);
    run.step({{"a0", 3.0}, {"sel0", 2.0}, {"a1", 100.0}, {"sel1", 5.0}});
    // The scan chain feeds multiplier 1 from multiplier 0's A register.
    const std::vector<mpq_class> out = run.step({{"a0", 0.0}, {"sel0", 2.0}, {"sel1", 5.0}});
    EXPECT_EQ(out, (std::vector<mpq_class>{3 * 2, 0, 3 * 2})) << "multiplier 1's A register is still 0";
    EXPECT_EQ(run.step({{"sel0", 2.0}, {"sel1", 5.0}}), (std::vector<mpq_class>{3 * 5, 3, 3 * 5}));
  }
  Vp chainOnly;
  chainOnly.chainOut = "1";
  EXPECT_EQ(vpOutputRoles(chainOnly), (Roles{"result", "chainout"}));
  VpRun run(chainOnly);
  EXPECT_EQ(run.step({{"a0", 3.0}, {"b0", 4.0}}), (std::vector<mpq_class>{12, 12}));
}

// ------------------------------------------------------------ coefficients

// The count and exactness warnings per bank, bank 0 first, with their
// texts; missing entries are 0, values past the eighth are dropped, inexact
// ones truncated into the coefficient type; only the banks of the
// multipliers present are read.
TEST(VariablePrecisionDSPBlock, CoefficientBanksAndWarnings) {
  Vp v;
  v.mults = "2";
  v.aExist = v.selExist = v.coefRom = "1";
  v.bExist = "0";
  v.coeffs[0] = {1, 0.3, 2, 3, 4};
  v.coeffs[1] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  VpFormats f = vpFormats();
  f.c = sfix(12, 8);  // 4 fraction bits
  {
    VpRun run(v, f);
    const std::string prefix = "Warning: VariablePrecisionDSPBlock model/dsp : ";
    EXPECT_EQ(run.driver().console(),
              prefix + "The model expects 8 parameters, but got 5. Missing coefficients will be assigned 0.\n" +
                  prefix +
                  "1 coefficient value(s) specified by the MATLAB expression cannot be expressed exactly in the "
                  "chosen data type. Data values that cannot be exactly represented are truncated to fit the data "
                  "type\n" +
                  prefix + "The model expects 8 parameters, but got 10. Additional values will be ignored.\n");
    const std::vector<std::string>& reads = run.driver().params().reads();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "mult2_coeffs"), 0);
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "mult3_coeffs"), 0);
    // Bank 0 through multiplier 0 (A 1), bank 1 through multiplier 1 (A 0).
    const double bank0[] = {1, 0.25, 2, 3, 4, 0, 0, 0};
    for (int entry = 0; entry < 8; ++entry) {
      EXPECT_EQ(run.step({{"a0", 1.0}, {"sel0", double(entry)}})[0], bank0[entry]) << entry;
      EXPECT_EQ(run.step({{"a1", 1.0}, {"sel1", double(entry)}})[0], entry) << entry;
    }
  }
  v.coeffs[0] = {0.3, 0.1, 1.0 / 3, 4, 5, 6, 7, 8};
  v.coeffs[1] = {0, 1, 2, 3, 4, 5, 6, 7};
  VpRun exactness(v, f);
  EXPECT_EQ(exactness.driver().console(),
            "Warning: VariablePrecisionDSPBlock model/dsp : 3 coefficient value(s) specified by the MATLAB expression "
            "cannot be expressed exactly in the chosen data type. Data values that cannot be exactly represented are "
            "truncated to fit the data type\n");
  const std::vector<std::string>& reads = exactness.driver().params().reads();
  EXPECT_EQ(std::vector<std::string>(reads.end() - 2, reads.end()),
            (std::vector<std::string>{"mult0_coeffs", "mult1_coeffs"}));
}

// Selector values 0 to 7 pick their entries; 8 and more raise the selector
// limit from the cycle that reads them, registered or not.
TEST(VariablePrecisionDSPBlock, SelectorValues) {
  const std::string limit = "Internal error: coef_sel.to_uint() < number_of_coeffs";
  Vp v;
  v.coefRom = v.selExist = "1";
  v.bExist = "0";
  v.coeffs[0] = {10, 11, 12, 13, 14, 15, 16, 17};
  {
    VpRun run(v);
    for (int sel = 0; sel < 8; ++sel) EXPECT_EQ(run.step({{"a0", 1.0}, {"sel0", double(sel)}})[0], 10 + sel) << sel;
    for (double sel : {8.0, 9.0, 255.0}) EXPECT_EQ(errorOf([&] { run.step({{"a0", 1.0}, {"sel0", sel}}); }), limit) << sel;
  }
  // Registered: the cycle that presents 8 still reads 7; the next one fails.
  v.regA = true;
  VpRun run(v);
  run.step({{"a0", 1.0}, {"sel0", 7.0}});
  EXPECT_EQ(run.step({{"a0", 1.0}, {"sel0", 8.0}})[0], 17);
  EXPECT_EQ(errorOf([&] { run.outputsOnly({{"a0", 1.0}}); }), limit);
}

// ------------------------------------------------------------ operands

// The operand table, row by row: A = 5, B = 2, C = 7, selector 3 picking 30,
// the pre-adder adding (P = 7).
TEST(VariablePrecisionDSPBlock, OperandTable) {
  struct Row {
    const char* preadder;
    const char* square;
    const char* coef;
    double product;
  };
  const Row rows[] = {
      {"0", "0", "0", 5 * 2},  {"0", "1", "0", 5 * 2},  {"0", "0", "1", 5 * 30}, {"0", "1", "1", 5 * 30},
      {"1", "1", "0", 7 * 7},  {"1", "1", "1", 7 * 7},  {"1", "0", "1", 7 * 30}, {"1", "0", "0", 7 * 7},
  };
  for (const Row& row : rows) {
    Vp v;
    v.preadder = row.preadder;
    v.square = row.square;
    v.coefRom = row.coef;
    // The inputs that the operands need: C without coefficients, selectors
    // with them.
    v.selExist = row.coef;
    v.cExist = Vp::on(row.coef) ? "0" : row.preadder;
    v.coeffs[0] = {0, 10, 20, 30, 40, 50, 60, 70};
    VpRun run(v);
    EXPECT_EQ(run.step({{"a0", 5.0}, {"b0", 2.0}, {"c0", 7.0}, {"sel0", 3.0}})[0], row.product)
        << "pre-adder " << row.preadder << ", square " << row.square << ", coefficients " << row.coef;
  }
}

// The pre-adder subtracting a = 5 and b = 2: 3 on any family, -3 on
// "Helvane V", cut by the pre-adder's type (wrapped or saturated in the
// unsigned instance); a direction text other than "ADD" subtracts.
TEST(VariablePrecisionDSPBlock, PreAdderSubtraction) {
  struct Row {
    const char* family;
    const char* direction;
    mpq_class p;
  };
  const Row rows[] = {{"Ostra 3", "SUB", 3},      {"Dorsa 10", "add", 3}, {"Helvane V", "SUB", -3},
                      {"Helvane V", "", -3},      {"Helvane V", "ADD", 7}, {"helvane v", "SUB", 3}};
  for (bool isSigned : {true, false}) {
    for (sc_dt::sc_o_mode overflow : {sc_dt::SC_WRAP, sc_dt::SC_SAT}) {
      for (const Row& row : rows) {
        Vp v;
        v.family = row.family;
        v.preadderDir = row.direction;
        v.preadder = v.cExist = "1";
        VpFormats f = vpFormats(isSigned);
        f.p = isSigned ? sfix(10, 8, sc_dt::SC_TRN, overflow) : ufix(10, 8, sc_dt::SC_TRN, overflow);
        VpRun run(v, f);
        EXPECT_EQ(run.step({{"a0", 5.0}, {"b0", 2.0}, {"c0", 1.0}})[0], storedValue(f.p, row.p))
            << row.family << " " << row.direction << (isSigned ? " signed" : " unsigned") << " overflow " << overflow;
      }
    }
  }
  // Square mode with the pre-adder: P squared, P cut first.
  Vp square;
  square.preadder = square.square = "1";
  square.preadderDir = "SUB";
  square.family = "Helvane V";
  VpFormats f = vpFormats(false);
  f.p = ufix(4, 4);
  VpRun run(square, f);
  EXPECT_EQ(run.step({{"a0", 5.0}, {"b0", 2.0}})[0], 13 * 13) << "-3 wraps to 13 in 4 unsigned bits";
}

// aclr1 reads every registered operand pipeline as 0 (so the selector picks
// entry 0: a selector of 9 in a cleared pipeline is never looked up); a
// pipeline of depth 0 passes its value through the clear. aclr0 reads the
// input registers as 0.
TEST(VariablePrecisionDSPBlock, ClearsOfTheOperandRegisters) {
  Vp v;
  v.family = "Dorsa 10";
  v.inputPipe = "1";
  v.coefRom = v.selExist = "1";
  v.bExist = "0";
  v.asyncClear = true;
  v.coeffs[0] = {1, 10, 20, 30, 40, 50, 60, 70};
  {
    VpRun run(v);
    run.step({{"a0", 3.0}, {"sel0", 5.0}});
    EXPECT_EQ(run.step({{"a0", 3.0}, {"sel0", 9.0}})[0], 3 * 50);
    EXPECT_EQ(run.step({{"a0", 3.0}, {"sel0", 5.0}, {"aclr1", 1.0}})[0], 0) << "9 in the pipeline, read as 0";
    EXPECT_EQ(run.step({{"a0", 3.0}, {"sel0", 5.0}})[0], 0) << "reset by the update";
    EXPECT_EQ(run.step({{"a0", 3.0}, {"sel0", 5.0}, {"aclr0", 1.0}})[0], 3 * 50) << "aclr0 leaves the pipelines";
  }
  // Another family has no pipeline registers: the clears pass the operands.
  v.family = "Ostra 3";
  {
    VpRun run(v);
    EXPECT_EQ(run.step({{"a0", 3.0}, {"sel0", 5.0}, {"aclr1", 1.0}})[0], 3 * 50);
    EXPECT_EQ(run.step({{"a0", 3.0}, {"sel0", 5.0}, {"aclr0", 1.0}})[0], 3 * 50);
  }
  // Registered inputs read as 0 while aclr0 is active.
  v.regA = true;
  VpRun run(v);
  run.step({{"a0", 3.0}, {"sel0", 5.0}});
  EXPECT_EQ(run.step({{"a0", 3.0}, {"sel0", 5.0}, {"aclr1", 1.0}})[0], 3 * 50);
  EXPECT_EQ(run.step({{"a0", 3.0}, {"sel0", 5.0}, {"aclr0", 1.0}})[0], 0);
  EXPECT_EQ(run.step({{"a0", 3.0}, {"sel0", 5.0}})[0], 0);
  EXPECT_EQ(run.step({{"a0", 3.0}, {"sel0", 5.0}})[0], 3 * 50);
}

// A second start replaces the block's name (warnings name the new block) and
// everything else it read: here the normal mode gives way to the complex one
// on the same four inputs; a start that fails keeps the model as it was.
TEST(VariablePrecisionDSPBlock, SecondStartReplacesTheName) {
  Vp v;
  v.mults = "2";
  v.aExist = "1";
  v.chainOut = "1";
  v.constant = 64;
  VpRun run(v);
  EXPECT_EQ(run.driver().stepDoubles({3.0, 2.0, 1.0, -4.0}), (std::vector<double>{2.0, 2.0}));
  Vp complex;
  complex.complex = "1";
  complex.constant = -7;
  std::vector<OSRL_Type*> outputs{run.driver().output(0), run.driver().output(1)};
  std::vector<OSRL_Type*> extras;
  for (std::size_t i = 0; i < 7; ++i) extras.push_back(run.driver().extra(i));
  EXPECT_EQ(run.driver().console(),
            "Warning: VariablePrecisionDSPBlock model/dsp : Received illegal value for rounding constant (64), "
            "assigning 63\n");
  matlab::Host host;
  {
    matlab::CurrentHost scope(host);
    run.driver().model().start(vpParams(complex, "model/renamed"), outputs, run.driver().block(), extras);
  }
  EXPECT_EQ(host.console(),
            "Warning: VariablePrecisionDSPBlock model/renamed : Received illegal value for rounding constant (-7), "
            "assigning 63\n");
  EXPECT_EQ(run.driver().stepDoubles({3.0, 2.0, 1.0, -4.0}), (std::vector<double>{11.0, -10.0}));
  // A start that fails changes nothing.
  Vp broken = v;
  broken.mults = "9";
  EXPECT_EQ(errorOf([&] { run.driver().model().start(vpParams(broken), outputs, run.driver().block(), extras); }),
            "Internal error: mults <= 4 && mults > 0");
  EXPECT_EQ(run.driver().stepDoubles({3.0, 2.0, 1.0, -4.0}), (std::vector<double>{11.0, -10.0}));
}

} // namespace
