// The variable-precision DSP block's shared test pieces.

#include "variable_precision_testing.h"

#include <algorithm>
#include <cstdlib>

namespace arithmetic_test {

namespace {

// Matches by prefix, since rfind with position 0 can only succeed at the start, so numbered roles
// such as dir3, ena0 and aclr1 count as controls. "accum" and "negate" carry no number and are
// compared whole.
bool isControl(const std::string& role) {
  return role.rfind("sel", 0) == 0 || role.rfind("dir", 0) == 0 || role == "accum" || role == "negate" ||
         role.rfind("ena", 0) == 0 || role.rfind("aclr", 0) == 0;
}

} // namespace

// Text that does not begin with a number parses as 0, and the result is held to 0..4, so "8" gives
// 4. Only the role list uses this count; vpParams hands the block the raw text.
int Vp::n() const { return static_cast<int>(std::clamp(std::strtol(mults.c_str(), nullptr, 10), 0L, 4L)); }

// Text fields go to the block unchanged, so a test can pass any spelling, while bool fields pass
// through onOff first.
PlainParamMap vpParams(const Vp& v, const std::string& blockName) {
  PlainParamMap params(blockName);
  params.text("device_family", v.family)
      .text("in_25x18_complex_mode", v.complex)
      .text("in_18x18plus36_mode", v.plus36)
      .text("number_of_mults", v.mults)
      .text("clock_ena_inputs", onOff(v.clockEna))
      .text("ena0_used", v.ena0)
      .text("ena1_used", v.ena1)
      .text("ena2_used", v.ena2)
      .text("async_clear_inputs", onOff(v.asyncClear))
      .text("reg_inputs_A", onOff(v.regA))
      .text("reg_inputs_B", onOff(v.regB))
      .text("reg_joint_A_B_input", onOff(v.regJoint))
      .text("reg_complex_A", onOff(v.regComplexA))
      .text("reg_complex_B", onOff(v.regComplexB))
      .text("reg_output", onOff(v.regOutput))
      .text("reg_mult1_op_control", onOff(v.regMult1))
      .text("reg_mult3_op_control", onOff(v.regMult3))
      .text("reg_accum_control", onOff(v.regAccum))
      .text("reg_negate_control", onOff(v.regNegate))
      .text("A_inputs_reg_ena", v.selA)
      .text("B_inputs_reg_ena", v.selB)
      .text("A_B_input_reg_ena", v.selAB)
      .text("A_complex_inputs_reg_ena", v.selComplexA)
      .text("B_complex_inputs_reg_ena", v.selComplexB)
      .text("output_reg_ena", v.selOutput)
      .text("control_regs_ena", v.selControl)
      .text("input_pipeline_reg_used", v.inputPipe)
      .text("addnsub1_pipeline_reg_used", v.addnsubPipe)
      .text("accum_pipeline_reg_used", v.accumPipe)
      .text("negate_pipeline_reg_used", v.negatePipe)
      .text("input_pipeline_reg_ena", v.pipeSel)
      .text("A_inputs_exist", v.aExist)
      .text("B_inputs_exist", v.bExist)
      .text("C_inputs_exist", v.cExist)
      .text("coef_sel_inputs_exist", v.selExist)
      .text("systolic_regs_used", v.systolic)
      .text("input_scan_used", v.scan)
      .text("use_scanin_input", onOff(v.scanin))
      .text("use_scanout_output", onOff(v.scanout))
      .text("input_scan_delay_regs_used", v.scanDelay)
      .text("input_scan_delay_ay_reg_used", v.scanDelayAy)
      .text("coef_rom_used", v.coefRom)
      .text("preadder_used", v.preadder)
      .text("preadder_direction", v.preadderDir)
      .text("square_mode_used", v.square)
      .text("chainout_input_used", v.chainIn)
      .text("chainout_output_used", v.chainOut)
      .text("accum_used", v.accum)
      .text("double_accum_used", v.doubleAccum)
      .text("negate_available", v.negateAvail)
      .text("rounding_constant_used", v.roundUsed)
      .text("mult1_adder_available", v.mult1Avail)
      .text("mult1_direction", v.mult1Dir)
      .text("mult3_adder_available", v.mult3Avail)
      .text("mult3_direction", v.mult3Dir)
      .text("mult_add_operation", v.op)
      .number("constant_value", v.constant)
      .number("bwr_out_full_eval", v.fraction);
  // Names are numbered from zero by position: the first entry becomes mult0_coeffs, the second
  // mult1_coeffs.
  for (std::size_t k = 0; k < v.coeffs.size(); ++k) params.number("mult" + std::to_string(k) + "_coeffs", v.coeffs[k]);
  return params;
}

// The order built here is the block's input port order. inputPorts and VpRun::inputs both walk
// this list, so a role added or moved here shifts types and values together.
std::vector<std::string> vpInputRoles(const Vp& v) {
  std::vector<std::string> roles;
  // Complex mode has four fixed data inputs and skips the chain, accum and negate roles, but
  // enables and clears are still appended below.
  if (v.isComplex()) {
    roles = {"are", "aim", "bre", "bim"};
  } else {
    if (Vp::on(v.chainIn)) roles.push_back("chain");
    if (v.is36()) {
      roles.insert(roles.end(), {"a", "b", "c"});
    } else {
      for (int i = 0; i < v.n(); ++i) {
        const std::string index = std::to_string(i);
        // The first multiplier has its a input even when aExist is off. With two multipliers and
        // only bExist on, the roles are a0, b0, b1.
        if (i == 0 || Vp::on(v.aExist)) roles.push_back("a" + index);
        if (Vp::on(v.bExist)) roles.push_back("b" + index);
        if (Vp::on(v.cExist)) roles.push_back("c" + index);
        if (Vp::on(v.selExist)) roles.push_back("sel" + index);
      }
      if (v.mult1Variable()) roles.push_back("dir1");
      if (v.mult3Variable()) roles.push_back("dir3");
    }
    if (Vp::on(v.accum)) roles.push_back("accum");
    if (v.negateVariable()) roles.push_back("negate");
  }
  if (v.clockEna) {
    if (Vp::on(v.ena0)) roles.push_back("ena0");
    if (Vp::on(v.ena1)) roles.push_back("ena1");
    if (Vp::on(v.ena2)) roles.push_back("ena2");
  }
  if (v.asyncClear) roles.insert(roles.end(), {"aclr0", "aclr1"});
  return roles;
}

std::vector<std::string> vpOutputRoles(const Vp& v) {
  // The early return means complex mode has neither a scanout nor a chainout port.
  if (v.isComplex()) return {"re", "im"};
  std::vector<std::string> roles{"result"};
  if (v.scanoutOutput()) roles.push_back("scanout");
  if (Vp::on(v.chainOut)) roles.push_back("chainout");
  return roles;
}

// One signedness applies to all the formats. The out format, (128, 64), leaves more room on both
// sides of the point than the (48, 24) of o.
VpFormats vpFormats(bool isSigned) {
  auto fix = [isSigned](int wl, int iwl) { return isSigned ? sfix(wl, iwl) : ufix(wl, iwl); };
  VpFormats f;
  f.a = f.b = f.c = f.p = f.chainIn = fix(24, 12);
  f.o = fix(48, 24);
  f.unused = fix(8, 8);
  f.aIn = f.bIn = f.cIn = fix(24, 12);
  f.chainPort = fix(48, 24);
  f.out = fix(128, 64);
  return f;
}

namespace {

// The order of the tests matters. Selectors also satisfy isControl, so they are caught first to
// get eight bits; accum and aclr0 begin with 'a' and chain with 'c', so they must be settled
// before the first letter picks a data format.
std::vector<PortDesc> inputPorts(const Vp& v, const VpFormats& f) {
  std::vector<PortDesc> ports;
  for (const std::string& role : vpInputRoles(v)) {
    if (role.rfind("sel", 0) == 0)
      ports.push_back(ufix(8, 8));  // a selector: a control of several bits
    else if (isControl(role))
      ports.push_back(control());
    else if (role == "chain")
      ports.push_back(f.chainPort);
    else if (role[0] == 'a')
      ports.push_back(f.aIn);
    else if (role[0] == 'b')
      ports.push_back(f.bIn);
    else
      ports.push_back(f.cIn);
  }
  return ports;
}

} // namespace

// Roles and port types both come from the same v, so they line up index by index. The output list
// is sized by vpOutputRoles, with f.out for each port.
VpRun::VpRun(const Vp& v, const VpFormats& f)
    : roles_(vpInputRoles(v)),
      driver_(kLibrary, kVariablePrecision, vpParams(v), inputPorts(v, f),
              std::vector<PortDesc>(vpOutputRoles(v).size(), f.out), {f.a, f.b, f.c, f.o, f.p, f.unused, f.chainIn}) {}

// Builds one value per port in role order, whatever the order of the map. A key that is not a role
// of this configuration is ignored without an error.
std::vector<Input> VpRun::inputs(const std::map<std::string, Input>& values) const {
  std::vector<Input> in;
  for (const std::string& role : roles_) {
    auto it = values.find(role);
    // An enable left out defaults to 1, so registers are not held by accident; other missing
    // roles, clears included, default to 0.
    if (it != values.end())
      in.push_back(it->second);
    else
      in.push_back(Input(role.rfind("ena", 0) == 0 ? 1.0 : 0.0));
  }
  return in;
}

// Each output is turned into an exact rational, so tests can compare results without
// floating-point rounding.
std::vector<mpq_class> VpRun::step(const std::map<std::string, Input>& values) {
  std::vector<mpq_class> out;
  for (const OSRL_Type* value : driver_.step(inputs(values))) out.push_back(exactOf(value));
  return out;
}

std::vector<mpq_class> VpRun::outputsOnly(const std::map<std::string, Input>& values) {
  std::vector<mpq_class> out;
  for (const OSRL_Type* value : driver_.outputsOnly(inputs(values))) out.push_back(exactOf(value));
  return out;
}

void VpRun::updateOnly(const std::map<std::string, Input>& values) { driver_.updateOnly(inputs(values)); }

// Gives the value of a 64-bit word with only bit k set, read with f fraction bits: k = 3, f = 5
// gives 8/32 = 1/4.
mpq_class roundingConstant(int k, int f) {
  // A k outside 0..63 selects bit 63, as 63 itself does.
  if (k < 0 || k > 63) k = 63;
  // Bit 63 is the sign bit in two's complement, so its weight is negative: k = 63, f = 63 gives
  // -1.
  mpq_class word = k == 63 ? mpq_class(-pow2(63)) : pow2(k);
  // An f outside 1..63 leaves the word as an unscaled integer.
  if (f >= 1 && f <= 63) word /= pow2(f);
  return word;
}

} // namespace arithmetic_test
