// Builders of constants and of floating-point signals and fields.

#include <cmath>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

using namespace mqx;
using namespace mqx::detail;

namespace {

// Creates constant nodes and wraps, splits and rebuilds floating-point signals. The constant
// builders reduce their input to an integer counted in units of the format's last place and pass
// it here, where it is encoded to the format's width and stored in a Const node. Having no
// operands, they take the model explicitly and resolve it first. Real values such as pi are
// computed in MPFR with spare precision and rounded to an integer at the end. The floating-point
// builders check that the operand is a float and address its sign, exponent and fraction by
// offsets derived from wE and wF; quietNaN combines those fields with logic builders.
vorsk::Signal* makeConstant(const char* builder, Operands operands, const Format& format, const mpz_class& value,
                            const std::string& name, const std::string& base) {
  operands.base = base;
  PlacedNode node = makeNode(builder, operands, Opcode::Const, {format}, name);
  std::vector<simulation::MPZ> values(1);
  encodeFixed(values[0], value.get_mpz_t(), format.width());
  node.setValues(std::move(values));
  return result(node, 0, name, base);
}

// A constant of the type's format from an integer.
vorsk::Signal* typedConstant(const char* builder, vorsk::GenericModel* model, vorsk::Type* type, const mpz_class& value,
                             const std::string& name, const std::string& base) {
  const Operands cmodel = resolveModel(builder, model);
  return makeConstant(builder, cmodel, typeFormat(builder, type), value, name, base);
}

// Round-to-nearest integer of an MPFR value (ties to even).
mpz_class nearestInteger(mpfr_srcptr value) {
  mpz_class out;
  mpfr_get_z(out.get_mpz_t(), value, MPFR_RNDN);
  return out;
}

// An unsigned constant of n bits and fraction f holding round(x * 2^f).
vorsk::Signal* roundedConstant(const char* builder, vorsk::GenericModel* model, mpfr_srcptr x, int n, int f,
                               const std::string& name, const std::string& base) {
  const Operands cmodel = resolveModel(builder, model);
  builderCheck(n >= 1, builder, "the constant needs at least one bit");
  mpfr_t scaled;
  // The same precision as x is enough, because scaling by a power of two only changes the
  // exponent. The one rounding here is the one to an integer.
  mpfr_init2(scaled, mpfr_get_prec(x));
  mpfr_mul_2si(scaled, x, f, MPFR_RNDN);
  const mpz_class value = nearestInteger(scaled);
  mpfr_clear(scaled);
  return makeConstant(builder, cmodel, Format::fixed(n, f, false), value, name, base);
}

} // namespace

// The value counts units of the type's last place and is not scaled: 24 in a type with fraction 4
// stands for 24/16 = 1.5.
vorsk::Signal* constant(vorsk::GenericModel* model, vorsk::Type* type, std::int64_t value, const std::string& name,
                        const std::string& base) {
  return typedConstant("constant", model, type, mpz_class(static_cast<long>(value)), name, base);
}

vorsk::Signal* constant(vorsk::GenericModel* model, vorsk::Type* type, const simulation::MPZ& value,
                        const std::string& name, const std::string& base) {
  return typedConstant("constant", model, type, mpz_class(value.get()), name, base);
}

vorsk::Signal* constant(vorsk::GenericModel* model, vorsk::Type* type, const std::string& bits, const std::string& name,
                        const std::string& base) {
  const Operands cmodel = resolveModel("constant", model);
  const Format format = typeFormat("constant", type);
  // A shorter string is accepted and fills the low bits, so 11 in a 4-bit type is stored as 0011.
  builderCheck(static_cast<int>(bits.size()) <= format.width(), "constant",
               "the bit string has " + std::to_string(bits.size()) + " digits for a type of " +
                   std::to_string(format.width()) + " bits");
  mpz_class value = 0;
  for (char digit : bits) {
    builderCheck(digit == '0' || digit == '1', "constant",
                 "the bit string \"" + bits + "\" holds other digits than 0 and 1");
    // The first digit is the most significant, as each step doubles what came before: 101 runs
    // through 1, 2 and 5.
    value = value * 2 + (digit == '1' ? 1 : 0);
  }
  return makeConstant("constant", cmodel, format, value, name, base);
}

vorsk::Signal* zero(vorsk::GenericModel* model, const std::string& name, const std::string& base) {
  const Operands cmodel = resolveModel("zero", model);
  return makeConstant("zero", cmodel, Format::fixed(1, 0, false), 0, name, base);
}

vorsk::Signal* one(vorsk::GenericModel* model, const std::string& name, const std::string& base) {
  const Operands cmodel = resolveModel("one", model);
  return makeConstant("one", cmodel, Format::fixed(1, 0, false), 1, name, base);
}

// Rounds to a multiple of 2^-fractionBits and lets fitRange choose the width from that single
// value. For 0.3 and 4 fraction bits, 4.8 rounds to 5, which stands for 5/16 = 0.3125.
vorsk::Signal* constantFXP(vorsk::GenericModel* model, double value, int fractionBits, const std::string& name,
                           const std::string& base) {
  const Operands cmodel = resolveModel("constantFXP", model);
  builderCheck(std::isfinite(value), "constantFXP", "the value is not finite");
  mpfr_t x;
  // 64 bits hold a double exactly and the scaling is exact too, so rounding happens once, in
  // nearestInteger.
  mpfr_init2(x, 64);
  mpfr_set_d(x, value, MPFR_RNDN);
  mpfr_mul_2si(x, x, fractionBits, MPFR_RNDN);
  const mpz_class v = nearestInteger(x);
  mpfr_clear(x);
  // The sign is taken after rounding: -0.01 with 4 fraction bits scales to -0.16, rounds to 0 and
  // gets an unsigned format.
  const bool negative = sgn(v) < 0;
  const Format format = fitRange(v, v, fractionBits, negative);
  return makeConstant("constantFXP", cmodel, format, v, name, base);
}

namespace {

// n counts all the bits of the result, not its fraction bits. For n = 8, pi has fraction 6 and
// becomes 201 (201/64 = 3.140625), pi/4 has fraction 8 and the same 201, and 1/pi has fraction 9
// and becomes 163 (163/512 = 0.318...).
vorsk::Signal* piConstant(const char* builder, vorsk::GenericModel* model, int n, int divisorLog2, bool inverse,
                          const std::string& name, const std::string& base) {
  // Checked before n sets the MPFR precision below.
  builderCheck(n >= 1, builder, "the constant needs at least one bit");
  mpfr_t pi;
  mpfr_init2(pi, n + 64);
  mpfr_const_pi(pi, MPFR_RNDN);
  if (inverse) mpfr_ui_div(pi, 1, pi, MPFR_RNDN);
  // Dividing by a power of two is exact, so pi, pi/2 and pi/4 share the same digits and differ
  // only in the fraction chosen below.
  mpfr_div_2ui(pi, pi, static_cast<unsigned long>(divisorLog2), MPFR_RNDN);
  // The leading one sits on top of n bits: pi in [2,4) has 2 integer bits,
  // pi/2 one, pi/4 none, 1/pi none and one leading zero fraction bit.
  const int fraction = inverse ? n + 1 : n - 2 + divisorLog2;
  vorsk::Signal* s = roundedConstant(builder, model, pi, n, fraction, name, base);
  mpfr_clear(pi);
  return s;
}

} // namespace

vorsk::Signal* constantPi(vorsk::GenericModel* model, int n, const std::string& name, const std::string& base) {
  return piConstant("constantPi", model, n, 0, false, name, base);
}

vorsk::Signal* constantPiO2(vorsk::GenericModel* model, int n, const std::string& name, const std::string& base) {
  return piConstant("constantPiO2", model, n, 1, false, name, base);
}

vorsk::Signal* constantPiO4(vorsk::GenericModel* model, int n, const std::string& name, const std::string& base) {
  return piConstant("constantPiO4", model, n, 2, false, name, base);
}

vorsk::Signal* constantOOPi(vorsk::GenericModel* model, int n, const std::string& name, const std::string& base) {
  return piConstant("constantOOPi", model, n, 0, true, name, base);
}

// The result has i + c bits, all of them fraction bits, so larger i means more leading zeros. For
// c = 6 and i = 2, atan(0.25) = 0.24498 times 2^8 is 62.7, stored as 63 in 8 bits.
vorsk::Signal* constantAtan2ToMi(vorsk::GenericModel* model, int c, int i, const std::string& name,
                                 const std::string& base) {
  builderCheck(c >= 1 && i >= 0, "constantAtan2ToMi", "needs c >= 1 bits and i >= 0");
  // atan(2^-i) < 2^-i: its leading weight is 2^-i, and c bits below it
  // put the last bit at 2^-(i + c).
  mpfr_t x;
  mpfr_init2(x, i + c + 64);
  mpfr_set_ui_2exp(x, 1, -i, MPFR_RNDN);
  mpfr_atan(x, x, MPFR_RNDN);
  vorsk::Signal* s = roundedConstant("constantAtan2ToMi", model, x, i + c, i + c, name, base);
  mpfr_clear(x);
  return s;
}

// ---------------------------------------------------------------- floating-point fields

vorsk::Signal* buildFPSignal(CModel* model, CNet* net, bool isIEEE, int wE, int wF, const std::string& name,
                             const std::string& unitName) {
  builderCheck(model != nullptr && net != nullptr, "buildFPSignal", "needs a model and a net");
  // The signal will pair this model with this net, and its type is created by the model, so both
  // must belong together.
  builderCheck(net->GetModel() == model, "buildFPSignal", "the net does not belong to the model");
  builderCheck(wE >= 1 && wF >= 1, "buildFPSignal", "needs positive exponent and fraction widths");
  const Format format = isIEEE ? Format::ieee(wE, wF) : Format::fplib(wE, wF);
  // Wraps a net that already exists: no node is created, and the net is renamed after the signal.
  net->NameAfterSignal(name);
  return new vorsk::Signal(model, net, model->newType(format), name, unitName);
}

namespace {

Operands floatOperand(const char* builder, vorsk::Signal* x, vorsk::Signal* enable) {
  Operands operands = resolve(builder, {x}, enable);
  builderCheck(operands.formats[0].isFloat(), builder,
               "the operand is not floating point (" + operands.formats[0].toString() + ")");
  return operands;
}

// Unlike the general slice builder this does not check the bit range, so lo and the format must
// come from the operand's own wE and wF.
vorsk::Signal* field(const char* builder, vorsk::Signal* x, int lo, const Format& format, const std::string& name) {
  const Operands operands = floatOperand(builder, x, nullptr);
  PlacedNode node = makeNode(builder, operands, Opcode::Slice, {format}, name);
  node.setInts({lo});
  return result(node, 0, name, operands.base);
}

} // namespace

vorsk::Signal* sign(vorsk::Signal* x, const std::string& name) {
  // The widths are read before field has checked the operand, hence the guard against a null
  // signal. A signal that is not a float is rejected inside field.
  const Format f = Format::of(x ? x->getType() : nullptr);
  // The fraction fills the low wF bits, the exponent the wE bits above it, and the sign comes
  // next. With wE = 8 and wF = 23 the sign is bit 31 and the exponent starts at bit 23.
  return field("sign", x, f.wE + f.wF, Format::fixed(1, 0, false), name);
}

vorsk::Signal* exponent(vorsk::Signal* x, const std::string& name) {
  const Format f = Format::of(x ? x->getType() : nullptr);
  // The exponent is returned as its raw unsigned field, with no bias removed.
  return field("exponent", x, f.wF, Format::fixed(f.wE, 0, false), name);
}

vorsk::Signal* fraction(vorsk::Signal* x, const std::string& name) {
  const Format f = Format::of(x ? x->getType() : nullptr);
  // Reads the field as a value in [0, 1), without a leading one.
  return field("fraction", x, 0, Format::fixed(f.wF, f.wF, false), name);
}

std::vector<vorsk::Signal*> getExceptions(vorsk::Signal* x, vorsk::Signal* enable, bool flush, bool,
                                          const std::string& name) {
  const Operands operands = floatOperand("getExceptions", x, enable);
  const Format flag = Format::fixed(1, 0, false);
  PlacedNode node = makeNode("getExceptions", operands, Opcode::ExceptionFlags, {flag, flag, flag, flag, flag}, name);
  node.setFlag(flush);
  // The order fixes both the node's output numbers and the positions in the returned vector.
  // Adding a flag means changing this list, the five formats above and the loop bound together.
  static const char* const suffixes[] = {"Zero", "Regular", "Inf", "NaN", "FracZero"};
  std::vector<vorsk::Signal*> flags;
  // Names are built from the node's name rather than the argument, which is empty when the short
  // overload is used.
  for (int k = 0; k < 5; ++k) flags.push_back(result(node, k, node.name() + suffixes[k], operands.base));
  return flags;
}

std::vector<vorsk::Signal*> getExceptions(vorsk::Signal* x, bool flush) {
  return getExceptions(x, nullptr, flush, false, std::string());
}

// Rebuilds the number from its fields so that a NaN gets a clear sign and a fraction with only the
// top bit set. In single precision FFA00001 becomes 7FC00000, while an infinity such as 7F800000
// has a zero fraction and passes unchanged.
vorsk::Signal* quietNaN(vorsk::Signal* x, vorsk::Signal* enable, const std::string& name) {
  const Operands operands = floatOperand("quietNaN", x, enable);
  const Format f = operands.formats[0];
  builderCheck(f.kind == Format::IEEE, "quietNaN", "the operand is not an IEEE number (" + f.toString() + ")");
  vorsk::Signal* exponentBits = exponent(x, name + "Exponent");
  vorsk::Signal* fractionBits = fraction(x, name + "Fraction");
  // A NaN has an exponent of all ones and a nonzero fraction; the second test is what keeps
  // infinities out.
  vorsk::Signal* nan = And(AndR(exponentBits, enable, name + "ExponentOnes"),
                           OrR(fractionBits, enable, name + "FractionNonZero"), enable, name + "NaN");
  // 2^(wF - 1): the fraction's top bit alone.
  vorsk::Signal* quietFraction = constant(x->getModel(), fractionBits->getType(), "1" + std::string(f.wF - 1, '0'),
                                          name + "QuietFraction", operands.base);
  // Clears the sign for a NaN and leaves it alone for other values.
  vorsk::Signal* signOut = And(sign(x, name + "Sign"), inv(nan, enable, name + "NotNaN"), enable, name + "SignOut");
  vorsk::Signal* fractionOut = mux(fractionBits, quietFraction, nan, enable, name + "FractionOut");
  // The order must match the field layout, sign on top. The operand's type is reused, and conc
  // checks that it has 1 + wE + wF bits.
  return conc(signOut, exponentBits, fractionOut, name, x->getType());
}

vorsk::Signal* fracPadSignExtend2C(vorsk::Signal* frac, vorsk::Signal* signBit, vorsk::Signal* enable,
                                   const std::string& name) {
  const Operands operands = resolve("fracPadSignExtend2C", {frac, signBit}, enable);
  requireKnown("fracPadSignExtend2C", operands);
  builderCheck(operands.formats[1].width() == 1, "fracPadSignExtend2C", "the sign is not one bit wide");
  const int wF = operands.formats[0].width();
  // Two bits above the wF fraction bits give a signed range of [-2, 2): for wF = 4 that is 6 bits,
  // -32 to 31 sixteenths. wF is the operand's width, whatever its own binary point.
  return single("fracPadSignExtend2C", operands, Opcode::FracPad, Format::fixed(wF + 2, wF, true), name);
}
