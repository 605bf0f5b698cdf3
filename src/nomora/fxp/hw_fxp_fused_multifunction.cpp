// The fixed-point fused multifunction unit: one of twenty operations on
// fixed-point x, y, z chosen by an opcode. Inputs x, y, z, the select, the
// opcode and the enable; the wide and the one-bit result.

#include "nomora/fxp/hw_fxp_fused_multifunction.h"

#include <boost/format.hpp>
#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fxp_core_frame.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace {

// Names the unit in every refusal below and in the output stage.
const char* const kCore = "DMFxPFusedMultiFunction";

// A value's integer, rounded to nearest.
mpz_class integerOf(mpfr_srcptr value) {
  // The rounding takes ties to even, so 2.5 gives 2 and 3.5 gives 4.
  mpz_class z;
  mpfr_get_z(z.get_mpz_t(), value, MPFR_RNDN);
  return z;
}

// The pattern a fixed-point operand stands for: its value times 2^f.
mpz_class patternOf(mpfr_srcptr value, int f) {
  mpfr_t scaled;
  mpfr_init2(scaled, mpfr_get_prec(value) + 2);
  // Scaling by a power of two changes just the exponent, so the one rounding is the later step to
  // an integer. With f = 4 the value 1.5 becomes 24.
  mpfr_mul_2si(scaled, value, f, MPFR_RNDN);
  mpz_class z = integerOf(scaled);
  mpfr_clear(scaled);
  return z;
}

// A control input (opcode, select) truncated toward zero.
long controlOf(mpfr_srcptr value) {
  const double d = mpfr_get_d(value, MPFR_RNDN);
  return static_cast<long>(d);
}

// The inverse of patternOf: with f = 4 the pattern 24 gives back 1.5. A pattern with more
// significant bits than the precision is rounded to nearest by mpfr_set_z; the scaling after it
// just moves the exponent.
NumValue resultOf(const mpz_class& pattern, int f, unsigned precision) {
  mpfr_ptr r = NumValue::allocateMPFR(static_cast<mpfr_prec_t>(precision));
  mpfr_set_z(r, pattern.get_mpz_t(), MPFR_RNDN);
  mpfr_mul_2si(r, r, -f, MPFR_RNDN);
  return NumValue(r);
}

} // namespace

// This width serves Function until decompose replaces it with the width of port x.
DMFxPFusedMultiFunction::DMFxPFusedMultiFunction(int w) : m_w(static_cast<std::uint32_t>(w)) {}

DMFxPFusedMultiFunction::DMFxPFusedMultiFunction(const DMFxPFusedMultiFunction& other) = default;
DMFxPFusedMultiFunction& DMFxPFusedMultiFunction::operator=(const DMFxPFusedMultiFunction& other) = default;
DMFxPFusedMultiFunction::~DMFxPFusedMultiFunction() = default;

int DMFxPFusedMultiFunction::getClassId() { return m_classId.getId(); }
int DMFxPFusedMultiFunction::getTypeId() const { return getClassId(); }

// The numeric model of the datapath that decompose builds; a change to an operation has to be made
// in both. It works on the operands' integer patterns, ignores the rounding modes passed in, and
// appends the wide result and then the one-bit result. The result that an opcode does not produce
// stays 0.
void DMFxPFusedMultiFunction::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                       std::vector<unsigned> precisions, std::vector<mpfr_rnd_t>, bool) {
  ZARN_ASSERT(in.size() >= 5 && precisions.size() >= 2, "the multifunction unit reads five inputs and gives two results");
  const int w = static_cast<int>(m_w);
  // GMP treats a negative integer as two's complement with endless sign bits, so the logic cases
  // below need no masking to w bits: -4 & 6 & -1 gives 4, as it does on w-bit patterns.
  const mpz_class a = patternOf(in[0].fp, m_wF), b = patternOf(in[1].fp, m_wF), c = patternOf(in[2].fp, m_wF);
  const long select = controlOf(in[3].fp);
  // A negative opcode becomes a huge unsigned number here and falls into the default case, where
  // both results are 0.
  const unsigned long opcode = static_cast<unsigned long>(controlOf(in[4].fp));
  const mpz_class mostNegative = -(mpz_class(1) << (w - 1));
  mpz_class r = 0, flag = 0;
  switch (opcode) {
  case 0:
    r = a & b & c;
    break;
  case 1:
    r = a | b | c;
    break;
  case 2:
    r = a ^ b;
    break;
  case 3:
    r = ~(a & b & c);
    break;
  case 4:
    r = ~(a | b | c);
    break;
  case 5:
    r = ~(a ^ b);
    break;
  case 6:
    r = ~a;
    break;
  case 7:
    // Bit i moves to w - 1 - i. Setting bits from 0 up gives a non-negative number, so a set top
    // bit must then be given its negative weight. With w = 4, a = 1 gives 8, which becomes -8,
    // while a = -2 (1110) gives 0111, or 7.
    for (int i = 0; i < w; ++i)
      if (mpz_tstbit(a.get_mpz_t(), static_cast<mp_bitcnt_t>(i))) mpz_setbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(w - 1 - i));
    if (mpz_tstbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(w - 1))) r -= mpz_class(1) << w;
    break;
  case 8:
    flag = (cmp(a, b) == 0) ? 1 : 0;
    break;
  case 9:
    flag = (cmp(a, b) != 0) ? 1 : 0;
    break;
  case 10:
    flag = (cmp(a, b) >= 0) ? 1 : 0;
    break;
  case 11:
    flag = (cmp(a, b) < 0) ? 1 : 0;
    break;
  case 12:
    r = a <= b ? a : b;
    break;
  case 13:
    r = a < b ? b : a;
    break;
  case 14:
  case 15:
    // The most negative pattern has no positive counterpart in w bits, so both operations
    // saturate: with w = 8, -128 gives 127.
    if (a == mostNegative)
      r = -mostNegative - 1;
    else
      r = opcode == 14 ? mpz_class(-a) : mpz_class(abs(a));
    break;
  case 16:
    // The AND of all bits of a: -1 is the one pattern made of ones alone.
    flag = (a == -1) ? 1 : 0;
    break;
  case 17:
    flag = (a != 0) ? 1 : 0;
    break;
  case 18:
    // A select other than 0, 1 or 2 gives 0, like the fourth entry of the datapath's multiplexer.
    r = select == 0 ? a : select == 1 ? b : select == 2 ? c : mpz_class(0);
    break;
  case 19:
    // The index is the pattern of y, not its scaled value. The range test must come first: get_ui
    // drops the sign, so -3 would read bit 3, and mpz_tstbit past the top of a negative a would
    // read 1 where the datapath gives 0.
    if (b < w && b > -1) flag = mpz_tstbit(a.get_mpz_t(), static_cast<mp_bitcnt_t>(b.get_ui())) ? 1 : 0;
    break;
  default:
    break;
  }
  // The wide result returns to the operands' scale; the flag has no fraction bits, so it stays 0
  // or 1.
  out.push_back(resultOf(r, m_wF, precisions[0]));
  out.push_back(resultOf(flag, 0, precisions[1]));
}

// Builds all groups of operations side by side on x, y and z, then lets the opcode choose among
// them in two levels: its low bits pick within a group, and two tables on all five bits pick the
// group for each output. It also sets m_wF and m_w, which Function reads.
bool DMFxPFusedMultiFunction::decompose(CMathFunc* unit) {
  CFuncUnit::Port* portX = unit->getInPort(0);
  CFuncUnit::Port* portY = unit->getInPort(1);
  CFuncUnit::Port* portZ = unit->getInPort(2);
  if (!portX->isFixedPoint() || !portY->isFixedPoint() || !portZ->isFixedPoint())
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "DMFxPFusedMultiFunction: input format unsupported");
  m_wF = portX->getWF();
  // Both messages are formatted before their test, whether it fails or not.
  const std::string fractionMessage =
      boost::str(boost::format("%s;wA=%d fA=%d, wB=%d fB=%d, wC=%d fC=%d") %
                 "DMFxPFusedMultiFunction: input format does not allow fractional types" % portX->getW() %
                 portX->getWF() % portY->getW() % portY->getWF() % portZ->getW() % portZ->getWF());
  // Equal fraction counts let the unit compare and combine raw patterns without alignment: 1.5 is
  // 24 with four fraction bits but 12 with three.
  if (!(portY->getWF() == m_wF && portZ->getWF() == m_wF))
    ::zarn_assert_handler("portY.getWF()==m_wF && portZ.getWF()==m_wF", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          fractionMessage.c_str());
  m_w = static_cast<std::uint32_t>(portX->getW());
  const std::string widthMessage =
      boost::str(boost::format("%s;wA=%d, wB=%d, wC=%d") %
                 "DMFxPFusedMultiFunction: signed data inputs are required to have the same width" % portX->getW() %
                 portY->getW() % portZ->getW());
  if (!(portY->getW() == static_cast<int>(m_w) && portZ->getW() == static_cast<int>(m_w)))
    ::zarn_assert_handler("portY.getW() == (int)m_w && portZ.getW() == (int)m_w", __FILE__, __LINE__,
                          __PRETTY_FUNCTION__, widthMessage.c_str());

  // What the model covers: signed operands, and results read as the
  // datapath writes them.
  const int w = static_cast<int>(m_w);
  const int f = m_wF;
  for (const CFuncUnit::Port* port : {portX, portY, portZ})
    if (!port->isSigned())
      nomora::refuseFormat(kCore, nomora::formatText(*port),
                           "the input port " + port->getName() + " is unsigned; the unit reads signed operands");
  const mqx::Format wide = mqx::Format::fixed(w, f, true), bit = mqx::Format::fixed(1, 0, false);
  const mqx::Format& wideOut = unit->getOutPort(0)->getFormat();
  const mqx::Format& bitOut = unit->getOutPort(1)->getFormat();
  // An output port whose format is still NONE passes; one that has a format must match exactly,
  // since no step below converts a result.
  if (wideOut.kind != mqx::Format::NONE && wideOut != wide)
    nomora::refuseFormat(kCore, wideOut.toString(), "the wide result is " + wide.toString() + ", the operands' format");
  if (bitOut.kind != mqx::Format::NONE && bitOut != bit)
    nomora::refuseFormat(kCore, bitOut.toString(), "the one-bit result is " + bit.toString());
  nomora::FxPOutputStage stage(unit, kCore,
                               {{0, "RW_uid%d", "", w - 1, 0, true, mqx::Format(), "sRWN!=NULL", ""},
                                {1, "R1_uid%d", "", 0, 0, true, mqx::Format(), "sR1N!=NULL", ""}});

  // Input signals, in port order.
  CModel* model = unit->GetModel();
  const std::string base = unit->GetName();
  // Detaches the port from its net and puts a signal on that net. The format tests stand above the
  // first call, so they run while the ports are still connected.
  auto input = [&](int index, const mqx::Format& format, const char* name) {
    CNet* net = unit->getInPort(index)->disconnectAndGetOldNet();
    return new vorsk::Signal(model, net, model->newType(format), name, base);
  };
  vorsk::Signal* x = input(0, mqx::Format::fixed(w, f, portX->isSigned()), "x");
  vorsk::Signal* y = input(1, mqx::Format::fixed(w, f, portY->isSigned()), "y");
  vorsk::Signal* z = input(2, mqx::Format::fixed(w, f, portZ->isSigned()), "z");
  vorsk::Signal* sel = input(3, mqx::Format::fixed(2, 0, false), "sel");
  vorsk::Signal* opSel = input(4, mqx::Format::fixed(5, 0, false), "opSel");
  vorsk::Signal* en = input(5, bit, "enableSignal");

  auto S = [&](int n) { return model->newType(mqx::Format::fixed(n, 0, true)); };
  auto U = [&](int n) { return model->newType(mqx::Format::fixed(n, 0, false)); };
  // The constants compared with x and y carry the operands' format, so
  // that the comparisons read patterns (with f = 0 these are S(w)).
  vorsk::Type* operandType = model->newType(wide);

  // 1, 2. Saturation detection and absolute value.
  vorsk::Signal* maxInputVal = constant(model, operandType, simulation::MPZ(mpz_class(mpz_class(1) << (w - 1)).get_mpz_t()),
                                        "maxInputVal", base);
  // Despite its name this marks the most negative x, the pattern 100..0, which negation and
  // absolute value must saturate.
  vorsk::Signal* maxInput = compareEQ(x, maxInputVal, en, "maxInput");
  vorsk::Signal* msbX = msb(x, "msbX");
  // Gives the ones' complement of a negative x and x itself otherwise; the increment below
  // completes the absolute value.
  vorsk::Signal* ocX = Xor(x, msbX, en, "ocX");
  vorsk::Signal* msbuX = msbU(x, "msbuX");
  vorsk::Signal* invMaxInput = inv(maxInput, en, "invMaxInput");
  // The increment is left out for the most negative x, which produces the saturation. With w = 8,
  // -5 gives 4 + 1 = 5, but -128 gives 127 + 0 = 127.
  vorsk::Signal* msbXIfNotMaxInput = And(msbuX, invMaxInput, en, "msbXIfNotMaxInput");
  vorsk::Signal* absXExt = add(ocX, msbXIfNotMaxInput, en, "absXExt");
  // The low w bits hold the whole value, because the saturated sum never exceeds 2^(w-1) - 1.
  vorsk::Signal* absRes = range(absXExt, w - 1, 0, S(w), "absRes");

  // 3. Logic.
  vorsk::Signal* andRes = And(x, y, z, en, "andRes");
  vorsk::Signal* orRes = Or(x, y, z, en, "orRes");
  vorsk::Signal* nandRes = Nand(x, y, z, en, "nandRes");
  vorsk::Signal* norRes = Nor(x, y, z, en, "norRes");
  vorsk::Signal* xnorRes = Xnor(x, y, en, "xnorRes");
  vorsk::Signal* xorRes = Xor(x, y, en, "xorRes");
  vorsk::Signal* invRes = inv(x, en, "invRes");
  vorsk::Signal* revRes = rev(x, "revRes");

  // 4. Comparisons.
  vorsk::Signal* cmpEqRes = compareEQ(x, y, en, "cmpEqRes");
  vorsk::Signal* invCmpNeqRes = inv(cmpEqRes, en, "invCmpNeqRes");
  vorsk::Signal* cmpGTERes = compareGTE(x, y, en, "cmpGTERes");
  vorsk::Signal* cmpLTRes = inv(cmpGTERes, en, "cmpLTRes");

  // 5. Negation.
  vorsk::Signal* negResExt = add(invRes, inv(maxInput, en, "invMaxInput"), en, "negResExt");
  vorsk::Signal* negRes = range(negResExt, w - 1, 0, S(w), "negRes");

  // 6. Extremes and reductions.
  vorsk::Signal* minRes = Min(x, y, en, "minRes");
  vorsk::Signal* maxRes = Max(x, y, en, "maxRes");
  vorsk::Signal* redAndRes = AndR(x, en, "redAndRes");
  vorsk::Signal* redOrRes = OrR(x, en, "redOrRes");

  // 7. Groups chosen by the low bits of the opcode.
  vorsk::Signal* zeroCst = constant(model, S(w), std::int64_t{0}, "zeroCst", base);
  // The entries stand in the order of opcodes 0 to 7, which the low three bits index directly;
  // reordering them changes what an opcode does.
  vorsk::Signal* logicalRes =
      mux({andRes, orRes, xorRes, nandRes, norRes, xnorRes, invRes, revRes}, range(opSel, 2, 0, U(3), "logicalOpSel"),
          en, "logicalRes");
  // Opcodes 8 to 11 have low bits 0 to 3, so 10 (01010) picks entry 2, x >= y.
  vorsk::Signal* compareRes =
      mux({cmpEqRes, invCmpNeqRes, cmpGTERes, cmpLTRes}, range(opSel, 1, 0, U(2), "compareOpSel"), en, "compareRes");
  // Opcodes 12 to 15 in order: 14 (01110) picks entry 2, the negation.
  vorsk::Signal* misc0Res =
      mux({minRes, maxRes, negRes, absRes}, range(opSel, 1, 0, U(2), "misc0OpSel"), en, "misc0Res");
  vorsk::Signal* muxRes = mux({x, y, z, zeroCst}, sel, en, "muxRes");
  vorsk::Signal* redRes = mux({redAndRes, redOrRes}, range(opSel, 0, 0, U(1), "reductionOpSel"), en, "redRes");

  // 8. Bit y of x.
  vorsk::Signal* xPostMask = x;
  // With one bit there is nothing to address: x itself is the bit, and the range test on y below
  // still applies.
  if (w >= 2) {
    std::vector<simulation::MPZ> masks;
    for (int i = 0; i < w; ++i) masks.emplace_back(mpz_class(mpz_class(1) << i).get_mpz_t());
    const int a = static_cast<int>(simulation::bitsForAddr(w));
    // Just the low bits of y address the masks, so an index out of range lands on some bit too:
    // with w = 8, y = 17 would test bit 1. The range test below covers such cases.
    vorsk::Signal* opSelBits = range(y, a - 1, 0, U(a), "genericBitExtractOpSel");
    vorsk::Signal* mask = table(opSelBits, masks, S(w), en, "maksBitSelectOut", false);
    xPostMask = And(x, mask, en, "xPostMask");
  }
  // Read as unsigned so that the sign bit counts as positive in the comparison with zero: with w =
  // 8, x = -128 and y = 7 the masked value is 128 here, but -128 as a signed number.
  vorsk::Signal* xPostMaskR = range(xPostMask, w - 1, 0, U(w), "xPostMaskR");
  vorsk::Signal* zW = constant(model, U(w), std::int64_t{0}, "zW", base);
  vorsk::Signal* bitTmp = compareGT(xPostMaskR, zW, en, "genericBitExtractResTmp");
  vorsk::Signal* cstwm1 = constant(model, operandType, std::int64_t{w - 1}, "cstwm1", base);
  vorsk::Signal* cstz = constant(model, operandType, std::int64_t{0}, "cstz", base);
  vorsk::Signal* yGTCstWm1 = compareGT(y, cstwm1, en, "yGTCstWm1");
  vorsk::Signal* yLTZero = compareGT(cstz, y, en, "yLTZero");
  vorsk::Signal* outside = Or(yGTCstWm1, yLTZero, en, "MuxBitExtractResSel");
  // An index above w - 1 or below 0 gives 0 whatever the mask selected, as case 19 of Function
  // does.
  vorsk::Signal* bitRes = mux(bitTmp, zero(model, "", base), outside, en, "genericBitExtractRes", false);

  // 9 to 11. The outputs, by two tables on the whole opcode.
  std::vector<std::int64_t> selW(32, 1), sel1(32, 2);
  // The fill values, 1 in selW and 2 in sel1, both select a zero input. An opcode therefore
  // overrides just the table of the output it drives, and 20 to 31 give 0 on both outputs. Opcode
  // 13, for example, reads 2 and 2: the maximum and a zero flag.
  for (int op = 0; op < 8; ++op) selW[op] = 0;
  for (int op = 12; op < 16; ++op) selW[op] = 2;
  selW[18] = 3;
  for (int op = 8; op < 12; ++op) sel1[op] = 0;
  sel1[16] = sel1[17] = 1;
  sel1[19] = 3;
  vorsk::Signal* outMuxSelW = table(opSel, selW, U(2), en, "outMuxSelW", false);
  vorsk::Signal* outMuxSel1 = table(opSel, sel1, U(2), en, "outMuxSel1", false);
  // The order of these inputs fixes the meaning of the codes stored in selW, and likewise for sel1
  // in the next multiplexer; change them together.
  vorsk::Signal* sRW = mux({logicalRes, zeroCst, misc0Res, muxRes}, outMuxSelW, en, "sRW");
  vorsk::Signal* sR1 = mux({compareRes, redRes, zero(model, "", base), bitRes}, outMuxSel1, en, "sR1");

  // The indices match the rows given to the stage above: 0 is the wide result, 1 the one-bit
  // result.
  stage.bind(0, sRW);
  stage.bind(1, sR1);
  return true;
}
