// The delegate families over blocks of the simulation host, driven through
// the vector work objects: every member of the families' tables against its
// operator applied directly, operand order, part selection, start values,
// the componentwise wrappers, the stacks under the tree reducer, the fused
// pair, the complex families and the unrolled operands.

#include <gtest/gtest.h>

#include <gmpxx.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "exec_test_steps.h"
#include "mqx_prim/mqx_prim_ops.h"
#include "mqx_prim/mqx_prim_stallnet.h"
#include "prim_blocks.h"
#include "prim_kinds.h"
#include "simulation/loop_ops.h"
#include "simulation/port_values.h"
#include "simulation/temp_stacks.h"

using namespace mqx_prim;
using mqx_prim_testing::Block;
using mqx_prim_testing::Step;
using simulation::DoubleRef;
using simulation::FixedRef;
using simulation::SingleRef;
using simulation::VarFloatRef;
using simulation::VarFloatType;
using simulation::WideTypedFormat;
using simulation::testing::TempStacksGuard;
using namespace mqx_prim_testing;

namespace {

// The variable-precision members run on double ports at double's widths.
const VarFloatType kVar("float64_m52", 11, 52, true);

// Hexfloat text shows the exact value, so comparing two of these strings is an exact comparison
// that still prints readably on failure. It separates -0.0 (-0x0p+0) from 0.0 (0x0p+0), while each
// NaN, whatever its sign or payload, becomes the one word "nan" and so compares equal. A float
// argument is widened to double without loss, so a float and a double of the same value give the
// same text.
std::string hexOf(double v) {
  if (std::isnan(v)) return "nan";
  std::ostringstream s;
  s << std::hexfloat << v;
  return s.str();
}

// A value of each kind: its port, how the test writes and reads the port,
// and how it sets and shows a reference of the kind.
template <class R> struct Kind;
// Each Kind offers the same static members: encode and decode work on a port value, set and show
// on a reference. Callers compare decode's text with show's text, so the two must format a value
// alike, and encode and set must round a double alike. If either pair drifts apart, correct
// operators fail the comparison.
template <> struct Kind<SingleRef> {
  static const simulation::VarType* type() { return kSingle; }
  static std::string port() { return "single"; }
  // The double is narrowed to float before its bits are stored, the same narrowing as in set. A
  // value such as 0.1, which float cannot hold exactly, therefore starts from the same float on
  // both sides of a comparison.
  static void encode(WideTypedFormat& w, double v) {
    simulation::IEEE_Single(static_cast<float>(v)).Set(w);
    w.setSimPortType(simulation::SPT_SINGLE);
  }
  // The port holds the float's bit pattern as an integer, so the low 32 bits are taken and
  // reinterpreted; no numeric conversion takes place.
  static std::string decode(const WideTypedFormat& w) {
    return hexOf(std::bit_cast<float>(static_cast<std::uint32_t>(mpz_get_ui(w.m_value))));
  }
  static void set(SingleRef& r, double v) { r.getRef() = static_cast<float>(v); }
  static std::string show(const SingleRef& r) { return hexOf(r.getRef()); }
};
template <> struct Kind<DoubleRef> {
  static const simulation::VarType* type() { return kDouble; }
  static std::string port() { return "double"; }
  static void encode(WideTypedFormat& w, double v) {
    simulation::IEEE_Double(v).Set(w);
    w.setSimPortType(simulation::SPT_DOUBLE);
  }
  static std::string decode(const WideTypedFormat& w) {
    // A copy is made so that the const port value is only read.
    mpz_class z(w.m_value);
    // mpz_export writes no word at all when the integer is zero, so this initial 0 is what makes a
    // port holding +0.0 decode as 0.0.
    std::uint64_t bits = 0;
    // All 64 bits are fetched through mpz_export because mpz_get_ui returns an unsigned long,
    // which has only 32 bits on some platforms. The arguments ask for least significant word
    // first, 8-byte words, native byte order and no unused bits. The value must fit in 64 bits, as
    // bits has room for a single word.
    mpz_export(&bits, nullptr, -1, sizeof bits, 0, 0, z.get_mpz_t());
    return hexOf(std::bit_cast<double>(bits));
  }
  static void set(DoubleRef& r, double v) { r.getRef() = v; }
  static std::string show(const DoubleRef& r) { return hexOf(r.getRef()); }
};
// Ports of this kind carry plain doubles, so encode and decode are DoubleRef's. That loses nothing
// because kVar has double's 11 exponent bits and 52 fraction bits; a wider format would be rounded
// on its way through the port and in show.
template <> struct Kind<VarFloatRef> {
  static const simulation::VarType* type() { return &kVar; }
  static std::string port() { return "double"; }
  static void encode(WideTypedFormat& w, double v) { Kind<DoubleRef>::encode(w, v); }
  static std::string decode(const WideTypedFormat& w) { return Kind<DoubleRef>::decode(w); }
  static void set(VarFloatRef& r, double v) { mpfr_set_d(r.value(), v, MPFR_RNDN); }
  static std::string show(const VarFloatRef& r) { return hexOf(mpfr_get_d(r.value(), MPFR_RNDN)); }
};
// Fixed-point values are raw integers here: no binary point is applied on the way in or out.
// mpz_set_d drops the fraction toward zero, so 2.75 becomes 2 and -0.375 becomes 0, in encode and
// set alike. The double must be finite.
template <> struct Kind<FixedRef> {
  static const simulation::VarType* type() { return kFixed; }
  static std::string port() { return "sfix32"; }
  static void encode(WideTypedFormat& w, double v) { mpz_set_d(w.m_value, v); }
  static std::string decode(const WideTypedFormat& w) { return mpz_class(w.m_value).get_str(); }
  static void set(FixedRef& r, double v) { mpz_set_d(r.getRef(), v); }
  static std::string show(const FixedRef& r) { return mpz_class(r.getRef()).get_str(); }
};

// Both inputs get the same type, and a second input type is given even for unary operators, so one
// description serves unaryMember and reduceMember. The params are handed on untouched, and their
// meaning depends on the operator. The type lists hold pointers, so the types pointed to must
// outlive the description.
template <class Out, class In = Out> POperatorInfo describeKind(std::vector<int> params = {}) {
  POperatorInfo info;
  info.m_outTypes = {Kind<Out>::type(), &kSilver};
  info.m_inTypes = {Kind<In>::type(), Kind<In>::type()};
  info.m_intParams = std::move(params);
  return info;
}

// Gives one item of a port list, such as "double:3" or "sfix32:1:c". Callers with several ports
// join items with ";".
std::string portItem(const std::string& type, int width, bool complex) {
  return type + ":" + std::to_string(width) + (complex ? ":c" : "");
}

// The names of the members run, in the order run.
std::vector<std::string>& membersRun() {
  // The list is shared by all tests of the process and only ever grows through unaryMember and
  // reduceMember. A test that compares it must clear it first, or it would also see the names left
  // by a test that ran earlier.
  static std::vector<std::string> names;
  return names;
}

// CxDUnary (real ports) or CxDUnaryElementwise (complex ports) on input x,
// against the operator applied to the same value directly.
template <class Op, class Out, class In = Out>
void unaryMember(const std::string& name, const POperatorInfo& info, double x, bool elementwise = false) {
  SCOPED_TRACE(name);
  // The suffix keeps the two runs of one operator apart: PRint on a float gives "PRint S" for the
  // real port and "PRint S elementwise" for the complex one.
  membersRun().push_back(name + (elementwise ? " elementwise" : ""));
  // The elementwise flag also makes both ports complex, so the block offers two values per
  // element, real part first. The operator under test comes from the delegate built below, not
  // from the "Add" given here.
  Block b("Add", 1, 1, portItem(Kind<In>::port(), 1, elementwise), portItem(Kind<Out>::port(), 1, elementwise));
  // The cast gives both branches of the conditional one pointer type; the two delegate classes are
  // otherwise unrelated pointer types to the compiler.
  ComplexDelegate* d = elementwise ? static_cast<ComplexDelegate*>(new CxDUnaryElementwise<Op, Out, In>(info))
                                   : new CxDUnary<Op, Out, In>(info, false);
  PVectorMap work(b.S, *b.ports, d);
  Step step(4, 4);
  // The imaginary part gets a different value, so swapped or repeated parts show up in the
  // outputs. With x = 2.5 the parts are 2.5 and 1.25; for fixed point 0b10111 = 23 gives 23 and,
  // after truncating 11.5, 11.
  const double values[2] = {x, x / 2};
  for (int part = 0; part < (elementwise ? 2 : 1); ++part) Kind<In>::encode(step.inputs[static_cast<size_t>(part)], values[part]);
  work.executeStep(step.param);
  for (int part = 0; part < (elementwise ? 2 : 1); ++part) {
    // The expected value is built with a new operator object for each part, so nothing kept inside
    // the operator can carry over from the real part to the imaginary one. Input and output
    // references take their types from the same description the delegate received.
    Op op(info);
    In in(info.getVarTypeIn(0));
    Out out(info.getVarTypeOut(0));
    Kind<In>::set(in, values[part]);
    op.apply1Op(out, in);
    mqx_prim::detail::finishFold(op, out, 0);
    EXPECT_EQ(Kind<Out>::decode(step.outputs[static_cast<size_t>(part)]), Kind<Out>::show(out)) << "part " << part;
  }
}

// CxDReduce2Op (real ports) or CxD2InputsElementwise (complex ports) on
// Op(a, b), against the operator applied directly.
template <class Op, class R>
void reduceMember(const std::string& name, const POperatorInfo& info, double a, double b, bool elementwise = false) {
  SCOPED_TRACE(name);
  membersRun().push_back(name + (elementwise ? " elementwise" : ""));
  const std::string port = portItem(Kind<R>::port(), 1, elementwise);
  Block blk("Add", 2, 1, port + ";" + port, port);
  // The two false flags of CxDReduce2Op are imagPart and swapPart: the real part of the output is
  // computed from the real parts of both operands. The elementwise delegate takes no such flags,
  // because it covers both parts itself.
  CxDReduce* d = elementwise ? static_cast<CxDReduce*>(new CxD2InputsElementwise<Op, R>(info))
                             : new CxDReduce2Op<Op, R>(info, false, false);
  PVectorMap2Input work(blk.S, *blk.ports, d);
  Step step(4, 4);
  const int parts = elementwise ? 2 : 1;
  for (int part = 0; part < parts; ++part) {
    // Input slots run operand by operand, real part before imaginary, so the second operand starts
    // at slot parts: slot 1 for real ports, slot 2 for complex ones. The offsets 1 and 2 make the
    // parts differ, for example 12 and -5 in the real part against 13 and -3 in the imaginary
    // part.
    Kind<R>::encode(step.inputs[static_cast<size_t>(part)], part == 0 ? a : a + 1);
    Kind<R>::encode(step.inputs[static_cast<size_t>(parts + part)], part == 0 ? b : b + 2);
  }
  work.executeStep(step.param);
  for (int part = 0; part < parts; ++part) {
    Op op(info);
    R x(info.getVarTypeIn(0)), y(info.getVarTypeIn(1)), out(info.getVarTypeOut(0));
    Kind<R>::set(x, part == 0 ? a : a + 1);
    Kind<R>::set(y, part == 0 ? b : b + 2);
    // PVectorMap2Input loads operand 0 and then accumulates operand 1, element 0. The direct
    // computation names that same operand and element before apply2Op, which matters for operators
    // whose parameters differ per operand, and then completes the result through finishFold.
    mqx_prim::detail::selectElement(op, 1u, 0);
    op.apply2Op(out, x, y);
    mqx_prim::detail::finishFold(op, out, 0);
    EXPECT_EQ(Kind<R>::decode(step.outputs[static_cast<size_t>(part)]), Kind<R>::show(out)) << "part " << part;
  }
}

// #OP turns the macro argument into the recorded name exactly as written, and the order S, D, V is
// the order the expected lists use. The macro expands to several statements, so it must not stand
// as the unbraced body of an if or a loop.
#define UNARY_SDV(OP, X)                                                                                         \
  unaryMember<OP<SingleRef>, SingleRef>(#OP " S", describeKind<SingleRef>(), X);                                     \
  unaryMember<OP<DoubleRef>, DoubleRef>(#OP " D", describeKind<DoubleRef>(), X);                                     \
  unaryMember<OP<VarFloatRef>, VarFloatRef>(#OP " V", describeKind<VarFloatRef>(), X)
// The fixed-point run ignores X and uses -6, since inputs such as 0.375 would truncate to 0 and
// test little. Elementwise, its two parts are -6 and -3.
#define UNARY_SDVF(OP, X, E)                                                                                     \
  unaryMember<OP<SingleRef>, SingleRef>(#OP " S", describeKind<SingleRef>(), X, E);                                  \
  unaryMember<OP<DoubleRef>, DoubleRef>(#OP " D", describeKind<DoubleRef>(), X, E);                                  \
  unaryMember<OP<VarFloatRef>, VarFloatRef>(#OP " V", describeKind<VarFloatRef>(), X, E);                            \
  unaryMember<OP<FixedRef>, FixedRef>(#OP " F", describeKind<FixedRef>(), -6, E)
#define REDUCE_SDV(OP)                                                                                           \
  reduceMember<OP<SingleRef>, SingleRef>(#OP " S", describeKind<SingleRef>(), 0.75, 0.375);                          \
  reduceMember<OP<DoubleRef>, DoubleRef>(#OP " D", describeKind<DoubleRef>(), 0.75, 0.375);                          \
  reduceMember<OP<VarFloatRef>, VarFloatRef>(#OP " V", describeKind<VarFloatRef>(), 0.75, 0.375)
// Here the second operand is negative, so the operators meet mixed signs. Fixed point gets its own
// integers 12 and -5, because 0.75 and -0.375 would both truncate to 0.
#define REDUCE_SDVF(OP, E)                                                                                       \
  reduceMember<OP<SingleRef>, SingleRef>(#OP " S", describeKind<SingleRef>(), 0.75, -0.375, E);                      \
  reduceMember<OP<DoubleRef>, DoubleRef>(#OP " D", describeKind<DoubleRef>(), 0.75, -0.375, E);                      \
  reduceMember<OP<VarFloatRef>, VarFloatRef>(#OP " V", describeKind<VarFloatRef>(), 0.75, -0.375, E);                \
  reduceMember<OP<FixedRef>, FixedRef>(#OP " F", describeKind<FixedRef>(), 12, -5, E)

// Names and template arguments both put the destination first: "S<-D" is
// PConvertWithShift<SingleRef, DoubleRef>. The same 2.75 goes to every source kind; a fixed-point
// source holds 2, and 1 (from 1.375) in the imaginary part.
template <class To, class From> void convertMember(const std::string& name, bool elementwise) {
  unaryMember<PConvertWithShift<To, From>, To, From>(name, describeKind<To, From>({1, 2, -20}), 2.75, elementwise);
}

// Runs fifteen of the sixteen kind pairs; fixed to fixed is not among them. The pairs list in the
// unary test must keep this exact order, because the names are compared in sequence.
void convertMembers(bool e) {
  convertMember<SingleRef, DoubleRef>("PConvertWithShift S<-D", e);
  convertMember<SingleRef, VarFloatRef>("PConvertWithShift S<-V", e);
  convertMember<SingleRef, FixedRef>("PConvertWithShift S<-F", e);
  convertMember<SingleRef, SingleRef>("PConvertWithShift S<-S", e);
  convertMember<DoubleRef, SingleRef>("PConvertWithShift D<-S", e);
  convertMember<DoubleRef, VarFloatRef>("PConvertWithShift D<-V", e);
  convertMember<DoubleRef, FixedRef>("PConvertWithShift D<-F", e);
  convertMember<DoubleRef, DoubleRef>("PConvertWithShift D<-D", e);
  convertMember<VarFloatRef, SingleRef>("PConvertWithShift V<-S", e);
  convertMember<VarFloatRef, DoubleRef>("PConvertWithShift V<-D", e);
  convertMember<VarFloatRef, FixedRef>("PConvertWithShift V<-F", e);
  convertMember<VarFloatRef, VarFloatRef>("PConvertWithShift V<-V", e);
  convertMember<FixedRef, SingleRef>("PConvertWithShift F<-S", e);
  convertMember<FixedRef, DoubleRef>("PConvertWithShift F<-D", e);
  convertMember<FixedRef, VarFloatRef>("PConvertWithShift F<-V", e);
}

} // namespace

// ---------------------------------------------------------------------------
// Every member of the tables

TEST(PrimFamilies, EveryUnaryMemberRunsOnABlockOfItsKind) {
  // The guard is the first object in each test and so lives until after the work objects and
  // delegates declared below it are gone. Keep it first when adding a test.
  TempStacksGuard stacks;
  membersRun().clear();
  UNARY_SDV(PSin, 0.375);
  UNARY_SDV(PCos, 0.375);
  UNARY_SDV(PTan, 0.375);
  UNARY_SDV(PCot, 0.375);
  UNARY_SDV(PASin, 0.375);
  UNARY_SDV(PACos, 0.375);
  UNARY_SDV(PATan, 0.375);
  UNARY_SDV(PASinPi, 0.375);
  UNARY_SDV(PACosPi, 0.375);
  UNARY_SDV(PATanPi, 0.375);
  UNARY_SDV(PCbrt, 0.375);
  UNARY_SDV(PLog, 0.375);
  UNARY_SDV(PLog2, 0.375);
  UNARY_SDV(PLog10, 0.375);
  UNARY_SDV(PLog1p, 0.375);
  UNARY_SDV(PExp, 0.375);
  UNARY_SDV(PExp2, 0.375);
  UNARY_SDV(PExp10, 0.375);
  UNARY_SDV(PExpm1, 0.375);
  // 2.5 is a tie, where rounding to even gives 2 and rounding away from zero gives 3, so PRint and
  // PRound are exercised where the two rules part.
  UNARY_SDV(PRint, 2.5);
  UNARY_SDV(PRound, 2.5);
  // A negative non-integer tells the rounding directions apart: the floor of -2.5 is -3 and the
  // ceiling is -2, while truncation would agree with the ceiling.
  UNARY_SDV(PFloor, -2.5);
  UNARY_SDV(PCeil, -2.5);
  UNARY_SDV(PFrac, -2.375);
  UNARY_SDV(PReciprocal, 0.375);
  UNARY_SDV(PSqrt, 0.375);
  UNARY_SDVF(PAbs, -0.375, false);
  UNARY_SDVF(PNeg, 0.375, false);
  UNARY_SDVF(simulation::PIdentity, 0.375, false);
  unaryMember<PSinPiX<VarFloatRef>, VarFloatRef>("PSinPiX V", describeKind<VarFloatRef>(), 0.375);
  unaryMember<PCosPiX<VarFloatRef>, VarFloatRef>("PCosPiX V", describeKind<VarFloatRef>(), 0.375);
  unaryMember<PTanPiX<VarFloatRef>, VarFloatRef>("PTanPiX V", describeKind<VarFloatRef>(), 0.375);
  unaryMember<PCotPiX<VarFloatRef>, VarFloatRef>("PCotPiX V", describeKind<VarFloatRef>(), 0.375);
  unaryMember<PRecipSqrt<VarFloatRef>, VarFloatRef>("PRecipSqrt V", describeKind<VarFloatRef>(), 0.375);
  unaryMember<PRecipSqrtLegacy<SingleRef>, SingleRef>("PRecipSqrtLegacy S", describeKind<SingleRef>(), 0.375);
  unaryMember<PRecipSqrtLegacy<DoubleRef>, DoubleRef>("PRecipSqrtLegacy D", describeKind<DoubleRef>(), 0.375);
  // The result is fixed point while the input is floating, so Out and In are both spelled out,
  // here and in describeKind. The input 0.375 equals 1.5 * 2^-2, so its binary exponent is
  // negative.
  unaryMember<PILogB<SingleRef>, FixedRef, SingleRef>("PILogB S", describeKind<FixedRef, SingleRef>({-10, 10}), 0.375);
  unaryMember<PILogB<DoubleRef>, FixedRef, DoubleRef>("PILogB D", describeKind<FixedRef, DoubleRef>({-10, 10}), 0.375);
  unaryMember<PILogB<VarFloatRef>, FixedRef, VarFloatRef>("PILogB V", describeKind<FixedRef, VarFloatRef>({-10, 10}),
                                                          0.375);
  // The fixed-point wrapper: input fraction 14, output fraction 16, code -18.
  const VarFloatType tmp("tmpFloat", 11, 18, false);
  // outer keeps only a pointer to inner, and inner a pointer to tmp, so both locals must stay
  // alive until the last run with outer. inner needs just its output types here, as no parameters
  // or inputs are set on it.
  POperatorInfo inner;
  inner.m_outTypes = {&tmp, &kSilver};
  POperatorInfo outer = describeKind<FixedRef>({14, 16, -18});
  outer.innerInfo = &inner;
  // The raw input 5000 with 14 fraction bits stands for 5000 / 16384, about 0.305.
  unaryMember<PUnaryFixed<PSinPiX<VarFloatRef>>, FixedRef>("PUnaryFixed<PSinPiX>", outer, 5000);
  unaryMember<PUnaryFixed<PCosPiX<VarFloatRef>>, FixedRef>("PUnaryFixed<PCosPiX>", outer, 5000);
  unaryMember<PUnaryFixed<PTanPiX<VarFloatRef>>, FixedRef>("PUnaryFixed<PTanPiX>", outer, 5000);
  unaryMember<PUnaryFixed<PCotPiX<VarFloatRef>>, FixedRef>("PUnaryFixed<PCotPiX>", outer, 5000);
  unaryMember<PUnaryFixed<PRecipSqrt<VarFloatRef>>, FixedRef>("PUnaryFixed<PRecipSqrt>", outer, 5000);
  unaryMember<PUnaryFixed<PReciprocal<VarFloatRef>>, FixedRef>("PUnaryFixed<PReciprocal>", outer, 5000);
  unaryMember<PUnaryFixed<PSqrt<VarFloatRef>>, FixedRef>("PUnaryFixed<PSqrt>", outer, 5000);
  convertMembers(false);
  // The bit operators of fixed point.
  unaryMember<simulation::PBitExtract, FixedRef>("PBitExtract", describeKind<FixedRef>({1, 3, 2}), 0b10111);
  unaryMember<simulation::PChooseBits, FixedRef>("PChooseBits", describeKind<FixedRef>({0, 2, 4}), 0b10101);
  unaryMember<simulation::PNot, FixedRef>("PNot", describeKind<FixedRef>({6, 1}), 0b000101);
  unaryMember<simulation::PBitRev, FixedRef>("PBitRev", describeKind<FixedRef>({6, 1}), 0b000011);
  // The inputs are picked by their four low bits: 15 has all of them set, 4 has exactly one, and
  // 11 (1011) has three, an odd number.
  unaryMember<simulation::PAndReduce<0>, FixedRef>("PAndReduce<0>", describeKind<FixedRef>({4, 0}), 15);
  unaryMember<simulation::PAndReduce<1>, FixedRef>("PAndReduce<1>", describeKind<FixedRef>({4, 0}), 15);
  unaryMember<simulation::POrReduce<0>, FixedRef>("POrReduce<0>", describeKind<FixedRef>({4, 0}), 4);
  unaryMember<simulation::POrReduce<1>, FixedRef>("POrReduce<1>", describeKind<FixedRef>({4, 0}), 4);
  unaryMember<simulation::PXOrReduce<0>, FixedRef>("PXOrReduce<0>", describeKind<FixedRef>({4, 0}), 11);
  unaryMember<simulation::PXOrReduce<1>, FixedRef>("PXOrReduce<1>", describeKind<FixedRef>({4, 0}), 11);

  // The elementwise members (complex ports, both parts).
  unaryMember<PRint<SingleRef>, SingleRef>("PRint S", describeKind<SingleRef>(), 2.5, true);
  unaryMember<PRint<DoubleRef>, DoubleRef>("PRint D", describeKind<DoubleRef>(), 2.5, true);
  unaryMember<PRint<VarFloatRef>, VarFloatRef>("PRint V", describeKind<VarFloatRef>(), 2.5, true);
  unaryMember<PRound<SingleRef>, SingleRef>("PRound S", describeKind<SingleRef>(), 2.5, true);
  unaryMember<PRound<DoubleRef>, DoubleRef>("PRound D", describeKind<DoubleRef>(), 2.5, true);
  unaryMember<PRound<VarFloatRef>, VarFloatRef>("PRound V", describeKind<VarFloatRef>(), 2.5, true);
  unaryMember<PFloor<SingleRef>, SingleRef>("PFloor S", describeKind<SingleRef>(), -2.5, true);
  unaryMember<PFloor<DoubleRef>, DoubleRef>("PFloor D", describeKind<DoubleRef>(), -2.5, true);
  unaryMember<PFloor<VarFloatRef>, VarFloatRef>("PFloor V", describeKind<VarFloatRef>(), -2.5, true);
  unaryMember<PCeil<SingleRef>, SingleRef>("PCeil S", describeKind<SingleRef>(), -2.5, true);
  unaryMember<PCeil<DoubleRef>, DoubleRef>("PCeil D", describeKind<DoubleRef>(), -2.5, true);
  unaryMember<PCeil<VarFloatRef>, VarFloatRef>("PCeil V", describeKind<VarFloatRef>(), -2.5, true);
  unaryMember<PFrac<SingleRef>, SingleRef>("PFrac S", describeKind<SingleRef>(), -2.375, true);
  unaryMember<PFrac<DoubleRef>, DoubleRef>("PFrac D", describeKind<DoubleRef>(), -2.375, true);
  unaryMember<PFrac<VarFloatRef>, VarFloatRef>("PFrac V", describeKind<VarFloatRef>(), -2.375, true);
  UNARY_SDVF(PAbs, -0.375, true);
  UNARY_SDVF(PNeg, 0.375, true);
  convertMembers(true);
  unaryMember<simulation::PBitExtract, FixedRef>("PBitExtract", describeKind<FixedRef>({1, 3, 2}), 0b10111, true);
  unaryMember<simulation::PChooseBits, FixedRef>("PChooseBits", describeKind<FixedRef>({0, 2, 4}), 0b10101, true);

  // The list run equals the tables of the families (the members over the
  // constant multipliers come with those operators).
  std::vector<std::string> expected;
  // Builds names with the operator in the outer loop and the kind letter in the inner one.
  // add({"PAbs", "PNeg"}, "SDVF") gives PAbs S, D, V, F and then PNeg S, D, V, F, the order the
  // macros produce.
  auto add = [&](const std::vector<std::string>& ops, const std::string& kinds, bool e = false) {
    for (const std::string& op : ops)
      for (char k : kinds) expected.push_back(op + " " + k + (e ? " elementwise" : ""));
  };
  add({"PSin", "PCos", "PTan", "PCot", "PASin", "PACos", "PATan", "PASinPi", "PACosPi", "PATanPi", "PCbrt", "PLog",
       "PLog2", "PLog10", "PLog1p", "PExp", "PExp2", "PExp10", "PExpm1", "PRint", "PRound", "PFloor", "PCeil", "PFrac",
       "PReciprocal", "PSqrt"},
      "SDV");
  // PIdentity keeps its namespace because the macro stringizes the argument as written. The bit
  // operators further down are named by hand at their calls and so appear without it.
  add({"PAbs", "PNeg", "simulation::PIdentity"}, "SDVF");
  add({"PSinPiX", "PCosPiX", "PTanPiX", "PCotPiX", "PRecipSqrt"}, "V");
  add({"PRecipSqrtLegacy"}, "SD");
  add({"PILogB"}, "SDV");
  for (const char* op : {"PSinPiX", "PCosPiX", "PTanPiX", "PCotPiX", "PRecipSqrt", "PReciprocal", "PSqrt"})
    expected.push_back(std::string("PUnaryFixed<") + op + ">");
  const std::vector<std::string> pairs = {"S<-D", "S<-V", "S<-F", "S<-S", "D<-S", "D<-V", "D<-F", "D<-D",
                                          "V<-S", "V<-D", "V<-F", "V<-V", "F<-S", "F<-D", "F<-V"};
  for (const auto& p : pairs) expected.push_back("PConvertWithShift " + p);
  for (const char* op : {"PBitExtract", "PChooseBits", "PNot", "PBitRev", "PAndReduce<0>", "PAndReduce<1>",
                         "POrReduce<0>", "POrReduce<1>", "PXOrReduce<0>", "PXOrReduce<1>"})
    expected.push_back(op);
  add({"PRint", "PRound", "PFloor", "PCeil", "PFrac"}, "SDV", true);
  add({"PAbs", "PNeg"}, "SDVF", true);
  for (const auto& p : pairs) expected.push_back("PConvertWithShift " + p + " elementwise");
  expected.push_back("PBitExtract elementwise");
  expected.push_back("PChooseBits elementwise");
  // Comparing whole vectors checks order and duplicates as well as presence. A member added to the
  // runs above must be added to the expected list at the matching position, and the other way
  // round.
  EXPECT_EQ(membersRun(), expected);
}

TEST(PrimFamilies, EveryReduceMemberRunsOnABlockOfItsKind) {
  TempStacksGuard stacks;
  membersRun().clear();
  REDUCE_SDV(PDivOp);
  REDUCE_SDV(PATan2);
  REDUCE_SDV(PHypot);
  REDUCE_SDV(PPow);
  REDUCE_SDV(PPowr);
  // The loop runs the real-port pass in full and then the elementwise pass. The expected list is
  // built by a loop of the same shape, including its if (!e) branches.
  for (bool e : {false, true}) {
    REDUCE_SDVF(simulation::PMultOp, e);
    REDUCE_SDVF(simulation::PSubOp, e);
    REDUCE_SDVF(PMax, e);
    REDUCE_SDVF(PMin, e);
    REDUCE_SDVF(PMagMax, e);
    REDUCE_SDVF(PMagMin, e);
    REDUCE_SDVF(PDim, e);
    // These operators run on real ports only, so they sit out the second pass. For both remainders
    // 7.5 and 2 leave 1.5, a result that is not a whole number.
    if (!e) {
      reduceMember<PModOp<SingleRef>, SingleRef>("PModOp S", describeKind<SingleRef>(), 7.5, 2);
      reduceMember<PModOp<DoubleRef>, DoubleRef>("PModOp D", describeKind<DoubleRef>(), 7.5, 2);
      reduceMember<PModTrunc<VarFloatRef>, VarFloatRef>("PModTrunc V", describeKind<VarFloatRef>(), 7.5, 2);
    }
    reduceMember<simulation::PAddOp<FixedRef>, FixedRef>("simulation::PAddOp F", describeKind<FixedRef>(), 12, -5, e);
    // The product 13 * -5 = -65 is odd, so the shift parameter -1 cannot halve it exactly and the
    // rounding of the shift is exercised too.
    reduceMember<PMultWithShift<FixedRef>, FixedRef>("PMultWithShift F", describeKind<FixedRef>({-1}), 13, -5, e);
    reduceMember<simulation::PBitCombine, FixedRef>("simulation::PBitCombine F", describeKind<FixedRef>({0, 4}), 5, 3, e);
    if (!e) {
      reduceMember<PDivWithShift<FixedRef>, FixedRef>("PDivWithShift F", describeKind<FixedRef>({0, 7, 7, 7, 8}), 7, 2);
      // 12 (1100) and 10 (1010) put every pair of input bits, 1-1, 1-0, 0-1 and 0-0, into one of
      // the four positions, so one run covers the whole truth table of a bitwise operator.
      reduceMember<simulation::PAnd<0>, FixedRef>("simulation::PAnd<0> F", describeKind<FixedRef>({4, 1}), 12, 10);
      reduceMember<simulation::PAnd<1>, FixedRef>("simulation::PAnd<1> F", describeKind<FixedRef>({4, 1}), 12, 10);
      reduceMember<simulation::POr<0>, FixedRef>("simulation::POr<0> F", describeKind<FixedRef>({4, 1}), 12, 10);
      reduceMember<simulation::POr<1>, FixedRef>("simulation::POr<1> F", describeKind<FixedRef>({4, 1}), 12, 10);
      reduceMember<simulation::PXOr<0>, FixedRef>("simulation::PXOr<0> F", describeKind<FixedRef>({4, 1}), 12, 10);
      reduceMember<simulation::PXOr<1>, FixedRef>("simulation::PXOr<1> F", describeKind<FixedRef>({4, 1}), 12, 10);
    }
  }
  std::vector<std::string> expected;
  auto add = [&](const std::vector<std::string>& ops, const std::string& kinds, bool e = false) {
    for (const std::string& op : ops)
      for (char k : kinds) expected.push_back(op + " " + k + (e ? " elementwise" : ""));
  };
  add({"PDivOp", "PATan2", "PHypot", "PPow", "PPowr"}, "SDV");
  for (bool e : {false, true}) {
    add({"simulation::PMultOp", "simulation::PSubOp", "PMax", "PMin", "PMagMax", "PMagMin", "PDim"}, "SDVF", e);
    if (!e) {
      add({"PModOp"}, "SD");
      add({"PModTrunc"}, "V");
    }
    add({"simulation::PAddOp", "PMultWithShift", "simulation::PBitCombine"}, "F", e);
    if (!e)
      add({"PDivWithShift", "simulation::PAnd<0>", "simulation::PAnd<1>", "simulation::POr<0>", "simulation::POr<1>",
           "simulation::PXOr<0>", "simulation::PXOr<1>"},
          "F");
  }
  EXPECT_EQ(membersRun(), expected);
}

// ---------------------------------------------------------------------------
// Operand order, parts and start values

TEST(PrimFamilies, TwoInputBlocksComputeOpOfInput0AndInput1) {
  TempStacksGuard stacks;
  // Unlike the table tests, want is stated independently of the operator class under test. make is
  // a factory rather than a ready delegate, so each row builds its delegate only when its work
  // object is constructed.
  struct Row {
    std::string name;
    std::function<CxDReduce*(const POperatorInfo&)> make;
    double in0, in1, want;
  };
  // No row gives the same result with its operands exchanged: 2 - 7 = -5, 2 / 7 is not 3.5, 3^2 =
  // 9, atan2(0, 1) = 0 and 3 mod 7 = 3. A delegate that took input 1 first would therefore fail
  // each of them.
  const std::vector<Row> rows = {
      {"sub", [](const POperatorInfo& i) { return new CxDReduce2Op<simulation::PSubOp<DoubleRef>, DoubleRef>(i, false, false); }, 7, 2, 5},
      {"div", [](const POperatorInfo& i) { return new CxDReduce2Op<PDivOp<DoubleRef>, DoubleRef>(i, false, false); }, 7, 2, 3.5},
      {"pow", [](const POperatorInfo& i) { return new CxDReduce2Op<PPow<DoubleRef>, DoubleRef>(i, false, false); }, 2, 3, 8},
      {"atan2", [](const POperatorInfo& i) { return new CxDReduce2Op<PATan2<DoubleRef>, DoubleRef>(i, false, false); }, 1, 0, std::atan2(1.0, 0.0)},
      {"mod", [](const POperatorInfo& i) { return new CxDReduce2Op<PModOp<DoubleRef>, DoubleRef>(i, false, false); }, 7, 3, 1},
  };
  for (const Row& row : rows) {
    Block b("Add", 2, 1, "double:1;double:1", "double:1");
    PVectorMap2Input work(b.S, *b.ports, row.make(describeKind<DoubleRef>()));
    Step step(4, 4);
    Kind<DoubleRef>::encode(step.inputs[0], row.in0);
    Kind<DoubleRef>::encode(step.inputs[1], row.in1);
    work.executeStep(step.param);
    EXPECT_EQ(Kind<DoubleRef>::decode(step.outputs[0]), hexOf(row.want)) << row.name;
  }
  // The truncated remainder over the variable kind: 7 rem -3 = 1.
  Block b("Add", 2, 1, "double:1;double:1", "double:1");
  // The inputs are -7 and 3. Truncated division gives the quotient -2 and the remainder -7 + 6 =
  // -1, with the sign of the dividend; a floored remainder would be 2. Both values are written as
  // doubles because the variable kind runs on double ports.
  PVectorMap2Input work(b.S, *b.ports, new CxDReduce2Op<PModTrunc<VarFloatRef>, VarFloatRef>(describeKind<VarFloatRef>(), false, false));
  Step step(4, 4);
  Kind<DoubleRef>::encode(step.inputs[0], -7);
  Kind<DoubleRef>::encode(step.inputs[1], 3);
  work.executeStep(step.param);
  EXPECT_EQ(Kind<DoubleRef>::decode(step.outputs[0]), hexOf(-1.0));
}

TEST(PrimFamilies, PartSelectionAndSwappedParts) {
  TempStacksGuard stacks;
  // (3 + 4i) and (5 + 7i): the four partial products of a complex product.
  struct Row {
    // imagPart chooses the part computed, both in the output and in the first operand; swapPart
    // makes the second operand use the opposite part. The rows are 3 * 5 = 15, 4 * 7 = 28, 3 * 7 =
    // 21 and 4 * 5 = 20, four different numbers, so each wrong choice of part is visible.
    bool imagPart, swapPart;
    long want;
  } rows[] = {{false, false, 15}, {true, false, 28}, {false, true, 21}, {true, true, 20}};
  for (const Row& row : rows) {
    Block b("Mult", 2, 1, "sfix32:1:c;sfix32:1:c", "sfix32:1:c");
    PVectorMap2Input work(b.S, *b.ports,
                          new CxDReduce2Op<simulation::PMultOp<FixedRef>, FixedRef>(describeKind<FixedRef>(), row.imagPart,
                                                                                    row.swapPart));
    Step step(4, 4);
    for (int i = 0; i < 4; ++i) mpz_set_si(step.inputs[static_cast<size_t>(i)].m_value, std::vector<long>{3, 4, 5, 7}[static_cast<size_t>(i)]);
    work.executeStep(step.param);
    // The result lands in the output slot of the selected part, slot 1 for the imaginary one, even
    // when swapPart mixes the operands' parts.
    EXPECT_EQ(mpz_get_si(step.outputs[row.imagPart ? 1 : 0].m_value), row.want) << row.imagPart << row.swapPart;
  }
  // With the start value first and swapPart set: the first accumulated
  // operand in its own part, every later one in the other: 1 * re(a) * im(b).
  Block b("Mult", 2, 1, "sfix32:1:c;sfix32:1:c", "sfix32:1:c");
  PVectorMapInputReduce work(b.S, *b.ports,
                             new CxDReduce2Op<simulation::PMultOp<FixedRef>, FixedRef>(describeKind<FixedRef>(), false, true));
  Step step(4, 4);
  for (int i = 0; i < 4; ++i) mpz_set_si(step.inputs[static_cast<size_t>(i)].m_value, std::vector<long>{3, 4, 5, 7}[static_cast<size_t>(i)]);
  work.executeStep(step.param);
  // 21 = 1 * 3 * 7 shows that the start value does not count as the first operand. Swapping both
  // operands would give 4 * 7 = 28, and swapping none 3 * 5 = 15.
  EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 21);
}

TEST(PrimFamilies, StartValuesOfTheFolds) {
  TempStacksGuard stacks;
  // loadIdentity then writeOutputs: the start value reaches the output.
  auto start = [](auto* tag, const std::string& port, const POperatorInfo& info) {
    using D = std::remove_pointer_t<decltype(tag)>;
    // tag is a typed null pointer used only to pass the delegate type D; it is never dereferenced.
    // The port string sets both input and output, so the output has the delegate's own format.
    Block b("Add", 1, 1, port, port);
    D* d = new D(info, false, false);
    PVectorMap work(b.S, *b.ports, d);
    Step step(4, 4);
    // The output is preset to 99 so that a delegate that writes nothing cannot pass for one whose
    // start value is 0 or 1.
    mpz_set_si(step.outputs[0].m_value, 99);
    // The step is driven by hand instead of through executeStep. apply must come first, as it is
    // what gives the delegate the step whose outputs writeOutputs fills; no operand is loaded in
    // between, so only the start value can arrive.
    d->apply(work, step.param, 0, 0);
    d->loadIdentity();
    d->writeOutputs();
    // The lambda returns the port value by copy, so it remains valid after the step, the block and
    // the work object are destroyed.
    return step.outputs[0];
  };
  auto fixedStart = [&](auto* tag, std::vector<int> params = {}) {
    return mpz_get_si(start(tag, "sfix32:1", describeKind<FixedRef>(std::move(params))).m_value);
  };
  // The start value is 0 for the adding, subtracting and bit-combining operators and 1 for the
  // others tested, PMax, PMagMin and PXOr included. It goes by operator and does not promise to be
  // neutral: 1 is not neutral for a maximum.
  EXPECT_EQ(fixedStart(static_cast<CxDReduce2Op<simulation::PAddOp<FixedRef>, FixedRef>*>(nullptr)), 0);
  EXPECT_EQ(fixedStart(static_cast<CxDReduce2Op<simulation::PSubOp<FixedRef>, FixedRef>*>(nullptr)), 0);
  EXPECT_EQ(fixedStart(static_cast<CxDReduce2Op<simulation::PBitCombine, FixedRef>*>(nullptr), {0, 4}), 0);
  EXPECT_EQ(fixedStart(static_cast<CxDReduce2Op<simulation::PMultOp<FixedRef>, FixedRef>*>(nullptr)), 1);
  EXPECT_EQ(fixedStart(static_cast<CxDReduce2Op<PMax<FixedRef>, FixedRef>*>(nullptr)), 1);
  EXPECT_EQ(fixedStart(static_cast<CxDReduce2Op<PMultWithShift<FixedRef>, FixedRef>*>(nullptr), {0}), 1);
  // AND masked to 4 bits keeps the 1; its complement is -2 (low bits 1110).
  EXPECT_EQ(fixedStart(static_cast<CxDReduce2Op<simulation::PAnd<0>, FixedRef>*>(nullptr), {4, 1}), 1);
  EXPECT_EQ(fixedStart(static_cast<CxDReduce2Op<simulation::PAnd<1>, FixedRef>*>(nullptr), {4, 1}), -2);
  EXPECT_EQ(fixedStart(static_cast<CxDReduce2Op<simulation::PXOr<0>, FixedRef>*>(nullptr), {4, 1}), 1);
  // One reader serves the double and the variable kind, because both use a double port and only
  // the description passed in differs.
  auto dStart = [&](auto* tag, const POperatorInfo& info) { return Kind<DoubleRef>::decode(start(tag, "double:1", info)); };
  const POperatorInfo d = describeKind<DoubleRef>(), v = describeKind<VarFloatRef>();
  EXPECT_EQ(dStart(static_cast<CxDReduce2Op<simulation::PSubOp<DoubleRef>, DoubleRef>*>(nullptr), d), hexOf(0.0));
  EXPECT_EQ(dStart(static_cast<CxDReduce2Op<simulation::PMultOp<DoubleRef>, DoubleRef>*>(nullptr), d), hexOf(1.0));
  EXPECT_EQ(dStart(static_cast<CxDReduce2Op<PDivOp<DoubleRef>, DoubleRef>*>(nullptr), d), hexOf(1.0));
  EXPECT_EQ(dStart(static_cast<CxDReduce2Op<simulation::PSubOp<VarFloatRef>, VarFloatRef>*>(nullptr), v), hexOf(0.0));
  EXPECT_EQ(dStart(static_cast<CxDReduce2Op<PPowr<VarFloatRef>, VarFloatRef>*>(nullptr), v), hexOf(1.0));
  EXPECT_EQ(dStart(static_cast<CxDReduce2Op<PMagMin<VarFloatRef>, VarFloatRef>*>(nullptr), v), hexOf(1.0));
  const POperatorInfo s = describeKind<SingleRef>();
  auto sStart = [&](auto* tag) { return Kind<SingleRef>::decode(start(tag, "single:1", s)); };
  EXPECT_EQ(sStart(static_cast<CxDReduce2Op<simulation::PSubOp<SingleRef>, SingleRef>*>(nullptr)), hexOf(0.0f));
  EXPECT_EQ(sStart(static_cast<CxDReduce2Op<PMin<SingleRef>, SingleRef>*>(nullptr)), hexOf(1.0f));
}

TEST(PrimFamilies, BitwiseFoldsMaskAndComplement) {
  TempStacksGuard stacks;
  // 4-bit values 0b1100 and 0b1010 with the mask on: AND 1000, NAND 0111
  // (stored as -9), OR 1110, NOR 0001 (-15), XOR 0110, XNOR 1001 (-7).
  auto fold = [](CxDReduce* d) {
    Block b("Add", 2, 1, "sfix32:1;sfix32:1", "sfix32:1");
    // This work object folds the operands alone, without the start value. With the XOR start value
    // of 1 in front, 1100 ^ 1010 would come out as 0111 instead of 0110, and the AND would be 0000
    // instead of 1000.
    PVectorMapInputsReduce work(b.S, *b.ports, d);
    Step step(4, 4);
    mpz_set_si(step.inputs[0].m_value, 0b1100);
    mpz_set_si(step.inputs[1].m_value, 0b1010);
    work.executeStep(step.param);
    return mpz_get_si(step.outputs[0].m_value);
  };
  const POperatorInfo masked = describeKind<FixedRef>({4, 1});
  EXPECT_EQ(fold(new CxDReduce2Op<simulation::PAnd<0>, FixedRef>(masked, false, false)), 0b1000);
  // The complement is stored as a signed integer with all higher bits set, so the test keeps the
  // low four: ~8 = -9, and -9 & 15 = 0111. A later line checks the full value -9.
  EXPECT_EQ(fold(new CxDReduce2Op<simulation::PAnd<1>, FixedRef>(masked, false, false)) & 15, 0b0111);
  EXPECT_EQ(fold(new CxDReduce2Op<simulation::POr<0>, FixedRef>(masked, false, false)), 0b1110);
  EXPECT_EQ(fold(new CxDReduce2Op<simulation::POr<1>, FixedRef>(masked, false, false)) & 15, 0b0001);
  EXPECT_EQ(fold(new CxDReduce2Op<simulation::PXOr<0>, FixedRef>(masked, false, false)), 0b0110);
  EXPECT_EQ(fold(new CxDReduce2Op<simulation::PXOr<1>, FixedRef>(masked, false, false)) & 15, 0b1001);
  EXPECT_EQ(fold(new CxDReduce2Op<simulation::PAnd<1>, FixedRef>(masked, false, false)), -9);
  // Without the mask: the complement of the full two's-complement value.
  const POperatorInfo open = describeKind<FixedRef>({4, 0});
  // 1100 | 1010 = 14 and ~14 = -15. The operands fit in four bits, so the result is the same as
  // with the mask.
  EXPECT_EQ(fold(new CxDReduce2Op<simulation::POr<1>, FixedRef>(open, false, false)), -15);
}

TEST(PrimFamilies, FixedSumOfOneElementIsThatElement) {
  TempStacksGuard stacks;
  for (long x : {-37L, 0L, 123456L}) {
    Block b("Add", 1, 1, "sfix32:1", "sfix32:1");
    PVectorReduce work(b.S, *b.ports,
                       new CxDReduce2Op<simulation::PAddOp<FixedRef>, FixedRef>(describeKind<FixedRef>(), false, false));
    Step step(4, 4);
    mpz_set_si(step.inputs[0].m_value, x);
    work.executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), x);
  }
  // And over four elements the sum.
  Block b("Add", 1, 1, "sfix32:4", "sfix32:1");
  PVectorReduce work(b.S, *b.ports,
                     new CxDReduce2Op<simulation::PAddOp<FixedRef>, FixedRef>(describeKind<FixedRef>(), false, false));
  Step step(4, 4);
  // The elements are -7, 3, 13 and 23, whose sum is 32; the negative first one also checks the
  // sign.
  for (int i = 0; i < 4; ++i) mpz_set_si(step.inputs[static_cast<size_t>(i)].m_value, 10 * i - 7);
  work.executeStep(step.param);
  EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 32);
}

namespace {

using Log = std::vector<std::string>;

// A reducing delegate that records its calls with its part and flag.
class RecordingPart : public CxDReduce {
public:
  // The wrapper under test passes its own arguments on and adds the two part flags, so this
  // constructor must keep that shape. imagPart picks the label; the second flag is not recorded.
  // The log belongs to the test and must outlive the delegate.
  RecordingPart(Log* log, bool imagPart, bool) : m_log(log), m_part(imagPart ? "im." : "re.") {}
  void apply(PWork&, PWork::StepParam&, unsigned e, unsigned) override { note("apply" + std::to_string(e)); }
  void writeOutputs() override { note("write"); }
  // Operand and element are written as adjacent digits, so "load00" is operand 0, element 0 and
  // "acc10" is operand 1, element 0. This stays readable only while both are below 10.
  void loadOperand(unsigned p, unsigned e) override { note("load" + std::to_string(p) + std::to_string(e)); }
  void loadIdentity() override { note("identity"); }
  void accumulate(unsigned p, unsigned e) override { note("acc" + std::to_string(p) + std::to_string(e)); }

private:
  // realForImag is read at the moment of each call, not at construction, so the log shows from
  // which call on the flag has reached the part: "+r" is missing from the two apply entries and
  // present afterwards.
  void note(const std::string& s) { m_log->push_back(m_part + s + (realForImag ? "+r" : "")); }
  Log* m_log;
  std::string m_part;
};

} // namespace

TEST(PrimFamilies, ComponentwiseWrappersCallTheRealPartFirst) {
  TempStacksGuard stacks;
  Log log;
  Block b("Mult", 2, 1, "sfix32:1:c;sfix32:1", "sfix32:1:c");
  auto* d = new CxDComponentwiseReduce<RecordingPart>(&log);
  // The flag is set on the wrapper alone; the test then checks that the wrapper copies it to its
  // two parts.
  d->realForImag = true;
  PVectorMap2Input work(b.S, *b.ports, d);
  Step step(4, 4);
  work.executeStep(step.param);
  // apply reaches both before the flag is copied; every operand call sees it.
  EXPECT_EQ(log, (Log{"re.apply0", "im.apply0", "re.load00+r", "im.load00+r", "re.acc10+r", "im.acc10+r", "re.write+r",
                      "im.write+r"}));

  // With real delegates: a real second input's imaginary part reads its
  // real value, so (3 + 4i) * 5 gives (15, 20); without the flag (15, 0).
  for (bool flag : {true, false}) {
    auto* m = new CxD2InputsElementwise<simulation::PMultOp<FixedRef>, FixedRef>(describeKind<FixedRef>());
    m->realForImag = flag;
    // The second input is real and takes a single slot, so the values sit at slot 0 (3), slot 1
    // (4) and slot 2 (5), and there is no slot for its imaginary part.
    Block mb("Mult", 2, 1, "sfix32:1:c;sfix32:1", "sfix32:1:c");
    PVectorMap2Input mult(mb.S, *mb.ports, m);
    mpz_set_si(step.inputs[0].m_value, 3);
    mpz_set_si(step.inputs[1].m_value, 4);
    mpz_set_si(step.inputs[2].m_value, 5);
    mult.executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 15);
    // Without the flag the missing imaginary part counts as zero, so the product is 4 * 0 = 0;
    // with it, 4 * 5 = 20.
    EXPECT_EQ(mpz_get_si(step.outputs[1].m_value), flag ? 20 : 0);
  }
  // The unary wrapper: imaginary part of a real input reads 0 or, with the
  // flag, the real value.
  for (bool flag : {true, false}) {
    Block u("Add", 1, 1, "double:1", "double:1:c");
    auto* n = new CxDUnaryElementwise<PNeg<DoubleRef>, DoubleRef>(describeKind<DoubleRef>());
    n->realForImag = flag;
    PVectorMap map(u.S, *u.ports, n);
    Step s(4, 4);
    Kind<DoubleRef>::encode(s.inputs[0], 2.5);
    map.executeStep(s.param);
    EXPECT_EQ(Kind<DoubleRef>::decode(s.outputs[0]), hexOf(-2.5));
    // Negating the zero that stands in for the missing part gives -0.0, and hexOf tells it apart
    // from +0.0, so the test proves that the operator really ran on the imaginary part.
    EXPECT_EQ(Kind<DoubleRef>::decode(s.outputs[1]), hexOf(flag ? -2.5 : -0.0));
  }
}

// ---------------------------------------------------------------------------
// Stacks

namespace {

// The tree order of the reducer: the first k leaves (k the largest power of
// two below m) and the rest, each addition rounded to float.
float balancedSum(const std::vector<float>& x, size_t a, size_t m) {
  // m must be at least 1. With m = 0 the split below would take k = 1, and m - k would wrap around
  // to a huge count.
  if (m == 1) return x[a];
  size_t k = 1;
  while (2 * k < m) k *= 2;
  // Each partial sum is stored in a float so that it is rounded there. For m = 5, k is 4 and the
  // order is ((x0 + x1) + (x2 + x3)) + x4; for m = 4, k is 2, since k stays strictly below m.
  const float left = balancedSum(x, a, k);
  const float right = balancedSum(x, a + k, m - k);
  return left + right;
}

// Comparing bits instead of floats also separates -0.0 from 0.0.
std::uint32_t bitsOfFloat(float f) { return std::bit_cast<std::uint32_t>(f); }

float singleAt(const WideTypedFormat& w) { return std::bit_cast<float>(static_cast<std::uint32_t>(mpz_get_ui(w.m_value))); }

} // namespace

TEST(PrimFamilies, StacksSumInTreeOrder) {
  TempStacksGuard stacks;
  // Three single inputs: 1e8 + -1e8 + 1 = 1.
  {
    // Near 1e8 neighbouring floats are 8 apart, so -1e8 + 1 rounds back to -1e8. Only (1e8 + -1e8)
    // + 1 gives 1; adding the last two first would give 0.
    Block b("Add", 3, 1, "single:1;single:1;single:1", "single:1");
    PVectorMapInputTree work(b.S, *b.ports,
                             new CxDBinaryStack<simulation::PAddOp<SingleRef>, SingleRef>(describeKind<SingleRef>(), false));
    Step step(4, 4);
    Kind<SingleRef>::encode(step.inputs[0], 1e8);
    Kind<SingleRef>::encode(step.inputs[1], -1e8);
    Kind<SingleRef>::encode(step.inputs[2], 1);
    work.executeStep(step.param);
    EXPECT_EQ(singleAt(step.outputs[0]), 1.0f);
  }
  // One operand gives that operand, in every kind.
  {
    // 0.1 has no exact binary form, so any extra conversion or rounding on the way through the
    // stack would change its last bits and fail the exact comparison.
    Block b("Add", 1, 1, "double:1", "double:1");
    PVectorTreeReduce work(b.S, *b.ports,
                           new CxDBinaryStack<simulation::PAddOp<VarFloatRef>, VarFloatRef>(describeKind<VarFloatRef>(), false));
    Step step(4, 4);
    Kind<DoubleRef>::encode(step.inputs[0], 0.1);
    work.executeStep(step.param);
    EXPECT_EQ(Kind<DoubleRef>::decode(step.outputs[0]), hexOf(0.1));
    Block f("Add", 1, 1, "sfix32:1", "sfix32:1");
    PVectorTreeReduce fixed(f.S, *f.ports,
                            new CxDBinaryStack<simulation::PAddOp<FixedRef>, FixedRef>(describeKind<FixedRef>(), false));
    mpz_set_si(step.inputs[0].m_value, -77);
    fixed.executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), -77);
  }
  // Seeded vectors of 1 to 40 single elements against the balanced sum.
  std::mt19937 random(29);
  // The engine's sequence is fixed by the standard but the distribution's mapping is not, so the
  // numbers can differ between standard libraries. The test does not depend on them, because the
  // expected sum is computed from the same x.
  std::uniform_real_distribution<float> u(-1e4f, 1e4f);
  // The lengths include powers of two and their neighbours, such as 31, 32 and 33, where the split
  // point k of the tree changes.
  for (size_t n = 1; n <= 40; ++n) {
    Block b("Add", 1, 1, "single:" + std::to_string(n), "single:1");
    PVectorTreeReduce work(b.S, *b.ports,
                           new CxDBinaryStack<simulation::PAddOp<SingleRef>, SingleRef>(describeKind<SingleRef>(), false));
    Step step(static_cast<int>(n), 4);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
      // The factor runs from 2^-15 to 2^14, so the magnitudes differ widely and float sums depend
      // on the order of addition; a different tree then tends to show in the bits. The order of
      // the two draws from the engine is left open by the language, which is harmless because the
      // product is stored before both uses.
      x[i] = u(random) * std::ldexp(1.0f, static_cast<int>(random() % 30) - 15);
      Kind<SingleRef>::encode(step.inputs[i], x[i]);
    }
    work.executeStep(step.param);
    EXPECT_EQ(bitsOfFloat(singleAt(step.outputs[0])), bitsOfFloat(balancedSum(x, 0, n))) << n;
  }
}

TEST(PrimFamilies, ComplexStackSumsRealThenImaginaryParts) {
  TempStacksGuard stacks;
  // (1 + 2i) + 10 + (100 + 200i) over three inputs: the real input adds
  // zero to the imaginary sum.
  Block b("Add", 3, 1, "double:1:c;double:1;double:1:c", "double:1:c");
  PVectorMapInputTree work(b.S, *b.ports,
                           new CxDElementwiseBinaryStack<simulation::PAddOp<DoubleRef>, DoubleRef>(describeKind<DoubleRef>()));
  Step step(8, 4);
  // Five slots hold three operands, because the real one in the middle takes a single slot: 1 and
  // 2, then 10, then 100 and 200. The sums are 1 + 10 + 100 = 111 and 2 + 0 + 200 = 202.
  const double in[] = {1, 2, 10, 100, 200};
  for (size_t i = 0; i < 5; ++i) Kind<DoubleRef>::encode(step.inputs[i], in[i]);
  work.executeStep(step.param);
  EXPECT_EQ(Kind<DoubleRef>::decode(step.outputs[0]), hexOf(111.0));
  EXPECT_EQ(Kind<DoubleRef>::decode(step.outputs[1]), hexOf(202.0));
  // Pass by pass: the real part is written in pass 0 alone.
  auto* d = new CxDElementwiseBinaryStack<simulation::PAddOp<DoubleRef>, DoubleRef>(describeKind<DoubleRef>());
  Block hb("Add", 3, 1, "double:1:c;double:1;double:1:c", "double:1:c");
  // holder never runs a step; it supplies the work object that apply needs, and the calls that
  // follow take the place of the reducer.
  PVectorMap holder(hb.S, *hb.ports, d);
  Step s(8, 4);
  for (size_t i = 0; i < 5; ++i) Kind<DoubleRef>::encode(s.inputs[i], in[i]);
  d->apply(holder, s.param, 0, 0);
  EXPECT_EQ(d->passCount(), 2u);
  // The local stacks are reset before the first push so that the pass starts with no operands left
  // over.
  simulation::resetLocalStacks();
  d->beginPass(0);
  // Three operands are pushed and each combineTop replaces the top two by their sum, so exactly
  // two calls leave the single value that writeOutputs takes. One call fewer would leave a partial
  // sum on top.
  for (unsigned j = 0; j < 3; ++j) d->pushOperand(j, 0);
  d->combineTop();
  d->combineTop();
  d->writeOutputs();
  EXPECT_EQ(Kind<DoubleRef>::decode(s.outputs[0]), hexOf(111.0));
  // Pass 1 is never begun, so the imaginary output still has the zero of a new step. Writing both
  // parts in pass 0 would break this.
  EXPECT_EQ(Kind<DoubleRef>::decode(s.outputs[1]), hexOf(0.0));
}

// ---------------------------------------------------------------------------
// Fused pair, complex re/im and unrolled operands

TEST(PrimFamilies, FusedPairWritesSineAndCosineToItsPorts) {
  TempStacksGuard stacks;
  // The two halves of the pair have separate descriptions, and the output port number in each
  // decides where its result goes, independent of the order of the template arguments.
  POperatorInfo sine = describeKind<DoubleRef>(), cosine = describeKind<DoubleRef>();
  sine.addDataPortOut(0, kDouble);
  cosine.addDataPortOut(1, kDouble);
  Block b("Add", 1, 2, "double:3", "double:3;double:3");
  PVectorMap work(b.S, *b.ports,
                  new CxDFusedUnaryPair<PSin<DoubleRef>, PCos<DoubleRef>, DoubleRef>(sine, cosine, false));
  // Each output port is three elements wide, so the sines fill slots 0 to 2 and the cosines slots
  // 3 to 5, which the usual four outputs would not hold.
  Step step(4, 8);
  const double x[] = {0.5, -1.25, 3.0};
  for (size_t i = 0; i < 3; ++i) Kind<DoubleRef>::encode(step.inputs[i], x[i]);
  work.executeStep(step.param);
  for (size_t i = 0; i < 3; ++i) {
    // The comparison is exact, so the operators must give the very bits that std::sin and std::cos
    // give on this host.
    EXPECT_EQ(Kind<DoubleRef>::decode(step.outputs[i]), hexOf(std::sin(x[i]))) << i;
    EXPECT_EQ(Kind<DoubleRef>::decode(step.outputs[3 + i]), hexOf(std::cos(x[i]))) << i;
  }
  // Swapped ports: cosine first.
  POperatorInfo s2 = describeKind<SingleRef>(), c2 = describeKind<SingleRef>();
  // The sine is still the first template argument but is sent to port 1, so this run fails if the
  // delegate goes by argument order instead of by port number.
  s2.addDataPortOut(1, kSingle);
  c2.addDataPortOut(0, kSingle);
  Block bs("Add", 1, 2, "single:1", "single:1;single:1");
  PVectorMap swapped(bs.S, *bs.ports,
                     new CxDFusedUnaryPair<PSin<SingleRef>, PCos<SingleRef>, SingleRef>(s2, c2, false));
  Kind<SingleRef>::encode(step.inputs[0], 0.5);
  swapped.executeStep(step.param);
  EXPECT_EQ(singleAt(step.outputs[0]), cosf(0.5f));
  EXPECT_EQ(singleAt(step.outputs[1]), sinf(0.5f));
}

TEST(PrimFamilies, ComplexFamiliesWriteBothParts) {
  TempStacksGuard stacks;
  // (1 + 2i)(3 + 4i) = -5 + 10i through the two-input work object.
  Block b("Mult", 2, 1, "single:1:c;single:1:c", "single:1:c");
  PVectorMap2Input work(b.S, *b.ports, new CxD2InputsReIm<PComplexMultOp<SingleRef>, SingleRef>(describeKind<SingleRef>()));
  Step step(4, 4);
  const double in[] = {1, 2, 3, 4};
  for (size_t i = 0; i < 4; ++i) Kind<SingleRef>::encode(step.inputs[i], in[i]);
  work.executeStep(step.param);
  // The real part is 1 * 3 - 2 * 4 = -5 and the imaginary part 1 * 4 + 2 * 3 = 10.
  EXPECT_EQ(singleAt(step.outputs[0]), -5.0f);
  EXPECT_EQ(singleAt(step.outputs[1]), 10.0f);

  // Into an intermediate with part offset 1: the real part goes to part 1,
  // the imaginary part wraps to part 0.
  Block f("Mult", 2, 1, "sfix32:1:c;sfix32:1:c", "sfix32:1:c");
  auto* d = new CxD2InputsReIm<PComplexSubAdd<FixedRef>, FixedRef>(describeKind<FixedRef>());
  auto* cells = new DelegateIntermediate<FixedRef>(kFixed, 1, 1, 2);
  // The binding must be in place before the step runs: with it the delegate writes to the
  // intermediate's cells, which the test then reads instead of the output port.
  d->binding.outputIntermediate = cells;
  d->binding.outputOffset = DelegateOffset{0, 0, 1};
  PVectorMap2Input sub(f.S, *f.ports, d);
  // The delegate has only a raw pointer to the cells; registering them as a resource of the work
  // object ties them to it.
  sub.addResource(cells);
  const long fin[] = {5, 6, 2, 3};
  for (size_t i = 0; i < 4; ++i) mpz_set_si(step.inputs[i].m_value, fin[i]);
  sub.executeStep(step.param);
  // One reference is bound to each part in turn. The operator subtracts the real parts, 5 - 2 = 3,
  // and adds the imaginary parts, 6 + 3 = 9. With the offset of 1 the real result moves from part
  // 0 to 1, and the imaginary one from part 1 to 2, which wraps to 0.
  FixedRef cell(kFixed);
  cells->values.bindElem(cell, 0, 1);
  EXPECT_EQ(mpz_get_si(cell.getRef()), 3);
  cells->values.bindElem(cell, 0, 0);
  EXPECT_EQ(mpz_get_si(cell.getRef()), 9);

  // The conjugate of a real single input: the imaginary part is -0.
  Block c("Add", 1, 1, "single:2", "single:2:c");
  // Two real elements become two complex ones, so the outputs alternate real and imaginary: slots
  // 0 and 1 belong to 1.5, slots 2 and 3 to -2.0.
  PVectorMap conj(c.S, *c.ports, new CxDUnaryReIm<PComplexConjugate<SingleRef>, SingleRef>(describeKind<SingleRef>()));
  Kind<SingleRef>::encode(step.inputs[0], 1.5);
  Kind<SingleRef>::encode(step.inputs[1], -2.0);
  conj.executeStep(step.param);
  EXPECT_EQ(hexOf(singleAt(step.outputs[0])), hexOf(1.5f));
  // The missing imaginary part reads as +0 and the conjugate negates it, which only a text or bit
  // comparison can tell from +0.
  EXPECT_EQ(hexOf(singleAt(step.outputs[1])), hexOf(-0.0f));
  EXPECT_EQ(hexOf(singleAt(step.outputs[2])), hexOf(-2.0f));
  EXPECT_EQ(hexOf(singleAt(step.outputs[3])), hexOf(-0.0f));
}

namespace {

// Records the values of its input operands at every call.
struct RecordingLoops {
  // The delegate constructs its operator itself from the description, so this constructor is
  // required even though the argument is not used, and the test has no handle on the object. That
  // is why the results are collected in a static member.
  explicit RecordingLoops(const simulation::OperatorInfo&) {}
  void applyOp(simulation::POperands<FixedRef>&, simulation::POperands<FixedRef>& in) {
    std::vector<long> v;
    // The numbers are copied out rather than the references kept, because a reference only shows
    // the value it is bound to at the time.
    for (auto* r : in.m_dataRefs) v.push_back(mpz_get_si(r->getRef()));
    seen.push_back(v);
  }
  static std::vector<std::vector<long>> seen;
};
std::vector<std::vector<long>> RecordingLoops::seen;

} // namespace

TEST(PrimFamilies, UnrolledOperandsTakeSuccessiveElementsEveryStep) {
  TempStacksGuard stacks;
  POperatorInfo info = describeKind<FixedRef>();
  // Each entry names the port an operand comes from, and repeated use of a port takes its next
  // element. The ports 1, 1, 0, 1 therefore give element 0 of port 1 (10), its element 1 (11), the
  // single element of port 0 (9) and element 2 of port 1 (12).
  info.addDataPortIn(1, kFixed);
  info.addDataPortIn(1, kFixed);
  info.addDataPortIn(0, kFixed);
  info.addDataPortIn(1, kFixed);
  Block b("Add", 2, 1, "sfix32:1;sfix32:3", "sfix32:1");
  PVectorUnroll work(b.S, *b.ports, new CxDUnrolledScalar<RecordingLoops, FixedRef>(info, false));
  Step step(4, 4);
  const long in[] = {9, 10, 11, 12};
  for (size_t i = 0; i < 4; ++i) mpz_set_si(step.inputs[i].m_value, in[i]);
  // seen is static and would otherwise keep calls from an earlier run of the test in the same
  // process.
  RecordingLoops::seen.clear();
  work.executeStep(step.param);
  // The second step must read the same four values again. Element positions carried over from the
  // first step would run past the three elements of port 1.
  work.executeStep(step.param);
  EXPECT_EQ(RecordingLoops::seen, (std::vector<std::vector<long>>{{10, 11, 9, 12}, {10, 11, 9, 12}}));
}

// The members of the stacking, fused-pair and complex families not run
// above, each once on a block of its kind.
TEST(PrimFamilies, EveryStackFusedAndComplexMemberRunsOnce) {
  TempStacksGuard stacks;
  // Stacks: 0.5 + 1.25 + 2 over a vector, in every kind; the componentwise
  // stack over complex elements.
  auto stackSum = [](CxDStack* d, const std::string& in, const std::string& out, auto encode, auto decode,
                     bool complex) {
    Block b("Add", 1, 1, in, out);
    PVectorTreeReduce work(b.S, *b.ports, d);
    Step step(8, 4);
    // A real run uses only the first three values; a complex run reads all six as pairs, 0.5 +
    // 1.25i, 2 - 4i and 8 + 0.25i. The real sum 3.75 is exact in the floating kinds, so their
    // results can be compared exactly.
    const double v[] = {0.5, 1.25, 2.0, -4.0, 8.0, 0.25};
    for (size_t i = 0; i < (complex ? 6u : 3u); ++i) encode(step.inputs[i], v[i]);
    work.executeStep(step.param);
    // The outputs are turned into text while the step is still alive, and both parts go into one
    // string so that a single comparison covers them.
    std::string r = decode(step.outputs[0]);
    if (complex) r += "," + decode(step.outputs[1]);
    return r;
  };
  const POperatorInfo s = describeKind<SingleRef>(), d = describeKind<DoubleRef>(), v = describeKind<VarFloatRef>(),
                      f = describeKind<FixedRef>();
  EXPECT_EQ(stackSum(new CxDBinaryStack<simulation::PAddOp<SingleRef>, SingleRef>(s, false), "single:3", "single:1",
                     Kind<SingleRef>::encode, Kind<SingleRef>::decode, false),
            hexOf(3.75f));
  EXPECT_EQ(stackSum(new CxDBinaryStack<simulation::PAddOp<DoubleRef>, DoubleRef>(d, false), "double:3", "double:1",
                     Kind<DoubleRef>::encode, Kind<DoubleRef>::decode, false),
            hexOf(3.75));
  EXPECT_EQ(stackSum(new CxDBinaryStack<simulation::PAddOp<VarFloatRef>, VarFloatRef>(v, false), "double:3",
                     "double:1", Kind<VarFloatRef>::encode, Kind<VarFloatRef>::decode, false),
            hexOf(3.75));
  EXPECT_EQ(stackSum(new CxDBinaryStack<simulation::PAddOp<FixedRef>, FixedRef>(f, false), "sfix32:3", "sfix32:1",
                     Kind<FixedRef>::encode, Kind<FixedRef>::decode, false),
            "3"); // 0 + 1 + 2 (the values truncated to integers)
  // (0.5 + 1.25i) + (2 - 4i) + (8 + 0.25i) = 10.5 - 2.5i.
  EXPECT_EQ(stackSum(new CxDElementwiseBinaryStack<simulation::PAddOp<SingleRef>, SingleRef>(s), "single:3:c",
                     "single:1:c", Kind<SingleRef>::encode, Kind<SingleRef>::decode, true),
            hexOf(10.5f) + "," + hexOf(-2.5f));
  EXPECT_EQ(stackSum(new CxDElementwiseBinaryStack<simulation::PAddOp<DoubleRef>, DoubleRef>(d), "double:3:c",
                     "double:1:c", Kind<DoubleRef>::encode, Kind<DoubleRef>::decode, true),
            hexOf(10.5) + "," + hexOf(-2.5));
  EXPECT_EQ(stackSum(new CxDElementwiseBinaryStack<simulation::PAddOp<VarFloatRef>, VarFloatRef>(v), "double:3:c",
                     "double:1:c", Kind<VarFloatRef>::encode, Kind<VarFloatRef>::decode, true),
            hexOf(10.5) + "," + hexOf(-2.5));

  // Fused pairs: sine to output 0, cosine to output 1.
  auto fused = [](ComplexDelegate* del, const std::string& port, auto encode, auto decode, double x) {
    // Both outputs have the same format as the input, and slot 1 is the only element of the second
    // port, not an imaginary part.
    Block b("Add", 1, 2, port, port + ";" + port);
    PVectorMap work(b.S, *b.ports, del);
    Step step(4, 4);
    encode(step.inputs[0], x);
    work.executeStep(step.param);
    return decode(step.outputs[0]) + "," + decode(step.outputs[1]);
  };
  auto pair = [](POperatorInfo first, POperatorInfo second) {
    // The descriptions are taken by value, so adding an output port here leaves the shared s, v
    // and outer unchanged for the other checks. The port's type is the description's own first
    // output type.
    first.addDataPortOut(0, first.getVarTypeOut(0));
    second.addDataPortOut(1, second.getVarTypeOut(0));
    return std::make_pair(first, second);
  };
  {
    auto [a, c] = pair(v, v);
    EXPECT_EQ(fused(new CxDFusedUnaryPair<PSin<VarFloatRef>, PCos<VarFloatRef>, VarFloatRef>(a, c, false), "double:1",
                    Kind<VarFloatRef>::encode, Kind<VarFloatRef>::decode, 0.5),
              hexOf(std::sin(0.5)) + "," + hexOf(std::cos(0.5))); // both correctly rounded here
    EXPECT_EQ(fused(new CxDFusedUnaryPair<PSinPiX<VarFloatRef>, PCosPiX<VarFloatRef>, VarFloatRef>(a, c, false),
                    "double:1", Kind<VarFloatRef>::encode, Kind<VarFloatRef>::decode, 1.0 / 6),
              hexOf(0.5) + "," + [] {
                // cos(pi x) of the double nearest 1/6, correctly rounded.
                mpfr_t x;
                // 53 bits is double's precision including the implicit leading bit. The cosine is
                // thus rounded once, to nearest, and reading it back as a double changes nothing.
                mpfr_init2(x, 53);
                mpfr_set_d(x, 1.0 / 6, MPFR_RNDN);
                mpfr_cospi(x, x, MPFR_RNDN);
                const double r = mpfr_get_d(x, MPFR_RNDN);
                mpfr_clear(x);
                return hexOf(r);
              }());
  }
  {
    auto [a, c] = pair(s, s);
    EXPECT_EQ(fused(new CxDFusedUnaryPair<PSin<SingleRef>, PCos<SingleRef>, SingleRef>(a, c, false), "single:1",
                    Kind<SingleRef>::encode, Kind<SingleRef>::decode, 0.5),
              hexOf(sinf(0.5f)) + "," + hexOf(cosf(0.5f)));
  }
  {
    // The fixed pair: 1/6 with 14 fraction bits in, 16 out.
    const VarFloatType tmp("tmpFloat", 11, 18, false);
    POperatorInfo inner;
    inner.m_outTypes = {&tmp, &kSilver};
    POperatorInfo outer = describeKind<FixedRef>({14, 16, -18});
    // inner is set on outer but has to be set again on the two descriptions that pair returns,
    // since those are copies.
    outer.innerInfo = &inner;
    auto [a, c] = pair(outer, outer);
    a.innerInfo = &inner; // a copied description does not carry the inner one
    c.innerInfo = &inner;
    // 4096 / 2^14 = 0.25, and the sine and cosine of pi/4 are equal, about 0.70711. Times 2^16
    // that is about 46340.95, which rounds to 46341, while truncation would give 46340.
    EXPECT_EQ(fused(new CxDFusedUnaryPair<PUnaryFixed<PSinPiX<VarFloatRef>>, PUnaryFixed<PCosPiX<VarFloatRef>>,
                                          FixedRef>(a, c, false),
                    "sfix32:1", Kind<FixedRef>::encode, Kind<FixedRef>::decode, 4096), // x = 1/4
              "46341,46341"); // sqrt(2)/2 * 2^16, rounded
  }

  // Complex re/im members: (1 + 2i)(3 + 4i) and (5 + 6i) sub-add (2 + 3i).
  auto twoInputs = [](CxDReduce* del, const std::string& port, auto encode, auto decode, std::vector<double> in) {
    Block b("Mult", 2, 1, port + ";" + port, port);
    PVectorMap2Input work(b.S, *b.ports, del);
    Step step(4, 4);
    // The four values are the real and imaginary parts of the first operand, then those of the
    // second. Both results are joined into one string.
    for (size_t i = 0; i < 4; ++i) encode(step.inputs[i], in[i]);
    work.executeStep(step.param);
    return decode(step.outputs[0]) + "," + decode(step.outputs[1]);
  };
  const std::vector<double> mult = {1, 2, 3, 4}, subAdd = {5, 6, 2, 3};
  EXPECT_EQ(twoInputs(new CxD2InputsReIm<PComplexMultOp<DoubleRef>, DoubleRef>(d), "double:1:c",
                      Kind<DoubleRef>::encode, Kind<DoubleRef>::decode, mult),
            hexOf(-5.0) + "," + hexOf(10.0));
  EXPECT_EQ(twoInputs(new CxD2InputsReIm<PComplexMultOp<VarFloatRef>, VarFloatRef>(v), "double:1:c",
                      Kind<VarFloatRef>::encode, Kind<VarFloatRef>::decode, mult),
            hexOf(-5.0) + "," + hexOf(10.0));
  EXPECT_EQ(twoInputs(new CxD2InputsReIm<PComplexMultOp<FixedRef>, FixedRef>(f), "sfix32:1:c", Kind<FixedRef>::encode,
                      Kind<FixedRef>::decode, mult),
            "-5,10");
  // The shift of -1 halves the product -5 + 10i. The real part -2.5 becomes -3, where truncation
  // toward zero would give -2, and the imaginary part is exactly 5.
  EXPECT_EQ(twoInputs(new CxD2InputsReIm<PComplexMultWithShift<FixedRef>, FixedRef>(describeKind<FixedRef>({-1})),
                      "sfix32:1:c", Kind<FixedRef>::encode, Kind<FixedRef>::decode, mult),
            "-3,5");
  EXPECT_EQ(twoInputs(new CxD2InputsReIm<PComplexSubAdd<SingleRef>, SingleRef>(s), "single:1:c",
                      Kind<SingleRef>::encode, Kind<SingleRef>::decode, subAdd),
            hexOf(3.0f) + "," + hexOf(9.0f));
  EXPECT_EQ(twoInputs(new CxD2InputsReIm<PComplexSubAdd<DoubleRef>, DoubleRef>(d), "double:1:c",
                      Kind<DoubleRef>::encode, Kind<DoubleRef>::decode, subAdd),
            hexOf(3.0) + "," + hexOf(9.0));
  EXPECT_EQ(twoInputs(new CxD2InputsReIm<PComplexSubAdd<VarFloatRef>, VarFloatRef>(v), "double:1:c",
                      Kind<VarFloatRef>::encode, Kind<VarFloatRef>::decode, subAdd),
            hexOf(3.0) + "," + hexOf(9.0));
  // Conjugates.
  auto conjugate = [](ComplexDelegate* del, const std::string& port, auto encode, auto decode) {
    Block b("Add", 1, 1, port, port);
    PVectorMap work(b.S, *b.ports, del);
    Step step(4, 4);
    encode(step.inputs[0], 1.5);
    // The imaginary part is negative, so the conjugate must turn it positive; 1.5 in the real part
    // must pass through unchanged, apart from fixed point, where encode has already made it 1.
    encode(step.inputs[1], -2);
    work.executeStep(step.param);
    return decode(step.outputs[0]) + "," + decode(step.outputs[1]);
  };
  EXPECT_EQ(conjugate(new CxDUnaryReIm<PComplexConjugate<DoubleRef>, DoubleRef>(d), "double:1:c",
                      Kind<DoubleRef>::encode, Kind<DoubleRef>::decode),
            hexOf(1.5) + "," + hexOf(2.0));
  EXPECT_EQ(conjugate(new CxDUnaryReIm<PComplexConjugate<VarFloatRef>, VarFloatRef>(v), "double:1:c",
                      Kind<VarFloatRef>::encode, Kind<VarFloatRef>::decode),
            hexOf(1.5) + "," + hexOf(2.0));
  EXPECT_EQ(conjugate(new CxDUnaryReIm<PComplexConjugate<FixedRef>, FixedRef>(f), "sfix32:1:c", Kind<FixedRef>::encode,
                      Kind<FixedRef>::decode),
            "1,2"); // 1.5 truncated to 1
}
