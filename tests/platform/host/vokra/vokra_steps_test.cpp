// vokra's step operations against the execution model's steps: for every
// statement step kind, over a table of operand widths (signed and unsigned
// operands), parameters and seeded random operands with their boundary
// values, the step run in an execution model built with the exported step
// factories and vokra's operation on the cells the class model would give the
// operands compute the same result. Inputs sit in native cells up to 64 bits
// and in wide cells above (a native cell holds its value as a signed 64-bit
// number, so the execution model is given that number); every result is
// checked in a native cell (its low 64 bits) and in a wide cell (exactly).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/step_factories.h"
#include "simulation/temp_stacks.h"
#include "vokra/vokra.h"

namespace {

using simulation::ExecStepBase;
using simulation::MPZ;
using simulation::OperatorInfo;
using vokra::mp_int;
using Z = mpz_class;

// The list puts values on both sides of the 32 and 64 bit borders: 64 is the last width that sits
// in a native cell and 65 the first that needs a wide one. Every entry must be at least 1, because
// operands() raises 2 to width - 1.
const int kWidths[] = {1, 7, 31, 32, 33, 63, 64, 65, 100, 200};

// Setting a bit of a fresh zero gives exactly 2^n for an n of any size, where a native shift would
// stop at 63.
Z pow2(unsigned long n) {
  Z r;
  mpz_setbit(r.get_mpz_t(), n);
  return r;
}

// The signed 64-bit number a native cell holds for v: v's low 64 bits.
std::int64_t toNative(const Z& v) {
  Z r;
  // The floor remainder is never negative, so negative numbers come out in two's complement form:
  // -5 becomes 2^64 - 5 here.
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), 64);
  // Values from 2^63 up have the sign bit set and move down by 2^64, so r ends in -2^63 .. 2^63 -
  // 1. 2^64 - 5 becomes -5, and 2^63 becomes -2^63.
  if (r >= pow2(63))
    r -= pow2(64);
  return r.get_si();
}

// One operand or result cell: native (int64_t) or wide (mp_int).
struct Cell {
  // The kind is fixed at construction and decides which of n and w is live; the other one keeps
  // its initial zero. native has to be set before set() runs, because set() branches on it.
  Cell(bool isNative, const Z& v) : native(isNative) { set(v); }
  void set(const Z& v) {
    if (native)
      n = toNative(v);
    else
      w = v;
  }
  // Returns what the cell really holds, which can differ from the number it was given: a native
  // cell set to 2^64 - 5 returns -5. The tests feed this value to the execution model, so that
  // both sides compute from the same number.
  Z value() const { return native ? Z(n) : Z(w); }
  std::string text() const { return (native ? "native " : "wide ") + value().get_str(); }

  bool native;
  std::int64_t n = 0;
  mp_int w;
};

bool nativeFor(int width) { return width <= 64; }

// Turns the runtime kind into a static type: f is called with a reference to std::int64_t or to
// mp_int. Both branches are compiled, so f must accept either type, and what it writes through the
// reference lands in the cell.
template <class F> void visit(Cell& c, F&& f) {
  if (c.native)
    f(c.n);
  else
    f(c.w);
}
// Nesting the one-cell form gives f every pairing of cell types, four in all. The references go
// straight to the cells, so passing the same cell twice makes x and y the same variable, which
// combineChain relies on.
template <class F> void visit(Cell& a, Cell& b, F&& f) {
  visit(a, [&](auto& x) { visit(b, [&](auto& y) { f(x, y); }); });
}
// Eight type combinations are compiled for each f, so an operation missing an overload for one mix
// of native and wide cells fails at compile time, even if no operand reaches that mix.
template <class F> void visit(Cell& a, Cell& b, Cell& c, F&& f) {
  visit(a, [&](auto& x) { visit(b, c, [&](auto& y, auto& z) { f(x, y, z); }); });
}

// Calls f with each compile-time value in turn.
template <auto... Vs, class F> void each(F&& f) { (f(std::integral_constant<decltype(Vs), Vs>{}), ...); }
// Each type is default constructed and serves as a tag: the callee reads its constants through
// decltype or template deduction. This suits cases with several constants at once, which each()
// cannot carry in one value.
template <class... Ts, class F> void eachType(F&& f) { (f(Ts{}), ...); }

// The meaning of the numbers depends on their order, which differs from one factory to the next,
// so a call has to list them as its factory expects.
OperatorInfo params(std::vector<int> p) {
  OperatorInfo info;
  info.m_intParams = std::move(p);
  return info;
}

// Operands of a width: 0, 1, -1, the extremes of the signed or unsigned
// range, values wider than the width, and seeded random values in the range.
std::vector<Z> operands(int width, bool isSigned, std::mt19937_64& rng) {
  // For width 7, top is 64 and full is 128. The list then starts 0, 1, -1, 133, -131, followed by
  // -64, 63, -63 when signed or 127, 64, 65 when unsigned. With the eight random values that makes
  // 16 operands.
  const Z top = pow2(static_cast<unsigned long>(width - 1));
  const Z full = pow2(static_cast<unsigned long>(width));
  std::vector<Z> v = {0, 1, -1, full + 5, -full - 3};
  if (isSigned) {
    v.insert(v.end(), {-top, top - 1, -top + 1});
  } else {
    v.insert(v.end(), {full - 1, top, top + 1});
  }
  for (int i = 0; i < 8; ++i) {
    Z r;
    // Draws 64 bits at a time until the width is covered: width 65 takes two draws, and the
    // remainder below cuts the 128 bits back to 65. The decimal text carries the full unsigned
    // 64-bit draw into Z.
    for (int k = 0; k * 64 < width; ++k)
      r = (r << 64) + Z(std::to_string(rng()));
    mpz_fdiv_r_2exp(r.get_mpz_t(), r.get_mpz_t(), static_cast<mp_bitcnt_t>(width));
    // Subtracting top moves the range 0 .. 2^width - 1 to -top .. top - 1, so at width 7 a draw of
    // 0 becomes -64 and 127 becomes 63.
    v.push_back(isSigned ? r - top : r);
  }
  return v;
}

// Runs steps on one page of an execution model: locations 0 .. 15, the
// output at 0 and the inputs from 1.
class StepBench : public ::testing::Test {
protected:
  // The temporary stacks are allocated before the model is created. GoogleTest builds a new
  // fixture object for each test, so the fixed seed gives a test the same operands whichever other
  // tests run with it.
  StepBench() : rng(27105) {
    simulation::allocateTempVarStacks();
    model = std::make_unique<simulation::ExecutionModel>("bench");
    model->setStorageLayout(16, 0);
    model->selectStoragePage({0}, 0);
  }
  ~StepBench() override {
    // The model has to go by hand here: a member is destroyed only after the destructor body,
    // which would be after the stacks are freed.
    model.reset();
    simulation::deallocateTempVarStacks();
    // check() stops printing after ten mismatches, so the total is reported here. The second
    // expectation keeps a test from passing when its loops compared nothing.
    EXPECT_EQ(mismatches, 0) << "mismatches in " << checks << " checks";
    EXPECT_GT(checks, 0) << "nothing was compared";
  }

  void set(int l, const Z& v) { model->write(l, v.get_mpz_t()); }
  // Reads into a temporary MPZ and returns a copy, so a result stays valid when the next run
  // overwrites the location.
  Z get(int l) const {
    MPZ v;
    model->read(l, v.value);
    return Z(v.value);
  }
  // Runs the step with the inputs at locations 1, 2, ... and the output
  // starting at `start`; returns output 0 (and fills `second` with output
  // location `secondAt` when asked).
  Z run(ExecStepBase& step, const std::vector<Z>& inputs, const Z& start = 0) {
    // Input i goes to location i + 1, so a step must have been built or extended with its inputs
    // in that order. Locations past the last input are left alone, which lets the counter tests
    // keep their state at location 3.
    for (std::size_t i = 0; i < inputs.size(); ++i)
      set(static_cast<int>(i + 1), inputs[i]);
    set(0, start);
    step.apply(*model);
    return get(0);
  }

  // The result cell must hold the execution model's result: exactly when
  // wide, its low 64 bits when native.
  void check(const Cell& result, const Z& expected, const std::function<std::string()>& context) {
    // context is a callable so that the message text is built only for a failure that is printed,
    // not for each of the many comparisons.
    ++checks;
    // A native cell is compared modulo 2^64: an expected 2^64 + 3 matches a native 3, while a wide
    // cell must hold 2^64 + 3 itself.
    const bool same = result.native ? result.n == toNative(expected) : result.w == expected;
    if (!same && ++mismatches <= 10)
      ADD_FAILURE() << context() << ": vokra " << result.text() << ", step " << expected.get_str();
  }

  // For each operand width, sign and value: the step's result against
  // vokra's call on an input cell of that width and an output cell of each
  // kind. `call` gets (output, input) of any cell types.
  template <class Call>
  void unary(const char* what, ExecStepBase& step, Call call, bool withSign = true) {
    for (int width : kWidths)
      for (bool isSigned : {true, false}) {
        if (!withSign && !isSigned)
          continue;
        for (const Z& v : operands(width, isSigned, rng)) {
          Cell in(nativeFor(width), v);
          // The draw minus 2^63 lies in -2^63 .. 2^63 - 1, so a native and a wide output cell hold
          // the same start as the model's location 0. If an operation leaves its output unwritten
          // or reads it first, both sides still begin from the same number.
          const Z start = Z(std::to_string(rng())) - pow2(63);
          const Z expected = run(step, {in.value()}, start);
          // The step runs once per operand and vokra twice, with a fresh output cell each time, so
          // the native run cannot influence the wide one.
          for (bool outNative : {true, false}) {
            Cell out(outNative, start);
            visit(out, in, call);
            check(out, expected, [&] { return std::string(what) + " of " + in.text(); });
          }
        }
      }
  }

  // The same for two inputs of one width: each value with three partners.
  template <class Call> void binary(const char* what, ExecStepBase& step, Call call) {
    for (int width : kWidths)
      for (bool isSigned : {true, false}) {
        const std::vector<Z> values = operands(width, isSigned, rng);
        // operands() gives 16 values, so trying all pairs would take 256 runs. Each value instead
        // meets itself and two others at fixed distances: index 0 is paired with 0, 3 and 5, and
        // index 1 with 1, 10 and 6.
        for (std::size_t i = 0; i < values.size(); ++i)
          for (std::size_t j : {i, (i * 7 + 3) % values.size(), (i + 5) % values.size()}) {
            Cell a(nativeFor(width), values[i]);
            Cell b(nativeFor(width), values[j]);
            const Z expected = run(step, {a.value(), b.value()});
            for (bool outNative : {true, false}) {
              Cell out(outNative, 0);
              visit(out, a, b, call);
              check(out, expected, [&] { return std::string(what) + " of " + a.text() + ", " + b.text(); });
            }
          }
      }
  }

  // Held by pointer so that it can be created after the temporary stacks exist and released before
  // they go.
  std::unique_ptr<simulation::ExecutionModel> model;
  std::mt19937_64 rng;
  int mismatches = 0;
  long checks = 0;
};

// Takes over a factory's raw pointer and keeps the static type the factory returns, so that calls
// such as addInput or addToMap work on the result without a cast.
template <class S> std::unique_ptr<S> owned(S* step) { return std::unique_ptr<S>(step); }

// --- one input --------------------------------------------------------------------------------

class VokraUnarySteps : public StepBench {};

TEST_F(VokraUnarySteps, MaskAndReduce) {
  each<0u, 1u, 7u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 200u>([&](auto p) {
    // The argument arrives as an integral_constant, so its value can be taken from the type and
    // used as vokra's template argument, while the factory gets the same number as an ordinary
    // parameter.
    constexpr unsigned P = decltype(p)::value;
    auto mask = owned(simulation::createExecStepMask(P, 0, 1));
    unary("mask", *mask, [](auto& o, auto& i) { vokra::StepMask<P>::Execute(o, i); });
    auto reduce = owned(simulation::createExecStepReduce(P, 0, 1));
    unary("reduce", *reduce, [](auto& o, auto& i) { vokra::StepReduce<P>::Execute(o, i); });
  });
}

TEST_F(VokraUnarySteps, SetBitAndTestBit) {
  // The positions run independently of the operand widths, so bits inside and far above an operand
  // are both covered. Bit 250 lies above the magnitude of all operands, the largest being 2^200 +
  // 5.
  each<0u, 5u, 31u, 32u, 63u, 64u, 70u, 199u, 250u>([&](auto p) {
    constexpr unsigned P = decltype(p)::value;
    auto setBit = owned(simulation::createExecStepSetBit(P, 0, 1));
    unary("set bit", *setBit, [](auto& o, auto& i) { vokra::StepSetBit<P>::Execute(o, i); });
    auto testBit = owned(simulation::createExecStepTestBit(P, 0, 1));
    unary("test bit", *testBit, [](auto& o, auto& i) { vokra::StepTestBit<P>::Execute(o, i); });
  });
}

TEST_F(VokraUnarySteps, ShiftRight) {
  // Amounts of 64 and more, in both directions, matter for native cells: C++ leaves a built-in
  // shift of a 64-bit number by 64 or more bits undefined, so vokra cannot pass these amounts
  // straight to the operator.
  each<-150, -70, -33, -1, 0, 1, 7, 32, 63, 64, 65, 150>([&](auto s) {
    constexpr int S = decltype(s)::value;
    auto step = owned(simulation::createExecStepShift(S, 0, 1));
    unary("shift", *step, [](auto& o, auto& i) { vokra::StepShiftRight<S>::Execute(o, i); });
  });
}

TEST_F(VokraUnarySteps, ForwardNotAndBitReverse) {
  auto id = owned(simulation::createExecStepId(OperatorInfo(), 0, 1));
  unary("forward", *id, [](auto& o, auto& i) { vokra::StepForward::Execute(o, i); });
  auto no = owned(simulation::createExecStepNot(params({16, 1}), 0, 1));
  unary("not", *no, [](auto& o, auto& i) { vokra::StepNot::Execute(o, i); });
  each<0u, 1u, 7u, 32u, 64u, 65u, 100u>([&](auto p) {
    constexpr unsigned P = decltype(p)::value;
    auto step = owned(simulation::createExecStepBitRev(params({static_cast<int>(P), 0}), 0, 1));
    unary("bit reverse", *step, [](auto& o, auto& i) { vokra::StepBitReverse<P>::Execute(o, i); });
  });
}

TEST_F(VokraUnarySteps, SignBits) {
  each<0u, 1u, 7u, 32u, 63u, 64u, 65u, 100u, 200u>([&](auto p) {
    constexpr unsigned P = decltype(p)::value;
    auto sign = owned(simulation::createExecStepSign(params({static_cast<int>(P)}), 0, 1));
    unary("sign bit", *sign, [](auto& o, auto& i) { vokra::StepSignBit<P>::Execute(o, i); });
    auto nsign = owned(simulation::createExecStepNSign(params({static_cast<int>(P)}), 0, 1));
    unary("negated sign bit", *nsign, [](auto& o, auto& i) { vokra::StepNSignBit<P>::Execute(o, i); });
  });
}

TEST_F(VokraUnarySteps, Rounding) {
  each<-3, 0, 1, 2, 31, 32, 33, 64, 65, 100>([&](auto b) {
    constexpr int B = decltype(b)::value;
    auto biased = owned(simulation::createExecStepBiased(params({B}), 0, 1));
    unary("biased round", *biased, [](auto& o, auto& i) { vokra::StepBiasedRound<B>::Execute(o, i); });
    // The unbiased form is compared for non-negative B only. The test has to be if constexpr: for
    // B = -3 the branch is dropped and StepUnbiasedRound<-3> is never instantiated, whereas a
    // plain if would still compile it.
    if constexpr (B >= 0) {
      auto unbiased = owned(simulation::createExecStepUnbiased(params({B}), 0, 1));
      unary("unbiased round", *unbiased, [](auto& o, auto& i) { vokra::StepUnbiasedRound<B>::Execute(o, i); });
    }
  });
}

TEST_F(VokraUnarySteps, Reductions) {
  // vokra's or and nor reductions take no width argument, so they stand outside the loop over P.
  // The xor and and families do take one and run once per P.
  auto orReduce = owned(simulation::createExecStepRedOr(params({8}), 0, 1));
  unary("or reduce", *orReduce, [](auto& o, auto& i) { vokra::StepOrReduce::Execute(o, i); });
  auto norReduce = owned(simulation::createExecStepRedNOr(params({8}), 0, 1));
  unary("nor reduce", *norReduce, [](auto& o, auto& i) { vokra::StepNOrReduce::Execute(o, i); });
  each<0u, 1u, 7u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 200u>([&](auto p) {
    constexpr unsigned P = decltype(p)::value;
    const int w = static_cast<int>(P);
    auto x = owned(simulation::createExecStepRedXor(params({w, 1}), 0, 1));
    unary("xor reduce", *x, [](auto& o, auto& i) { vokra::StepXOrReduce<P>::Execute(o, i); });
    auto nx = owned(simulation::createExecStepRedNXor(params({w, 0}), 0, 1));
    unary("xnor reduce", *nx, [](auto& o, auto& i) { vokra::StepNXOrReduce<P>::Execute(o, i); });
    // The flag S is crossed with every width P, so and and nand run 22 times each. It reaches the
    // factory as 1 or 0 and vokra as a bool template argument.
    each<false, true>([&](auto s) {
      constexpr bool S = decltype(s)::value;
      auto a = owned(simulation::createExecStepRedAnd(params({w, S ? 1 : 0}), 0, 1));
      unary("and reduce", *a, [](auto& o, auto& i) { vokra::StepAndReduce<P, S>::Execute(o, i); });
      auto na = owned(simulation::createExecStepRedNand(params({w, S ? 1 : 0}), 0, 1));
      unary("nand reduce", *na, [](auto& o, auto& i) { vokra::StepNAndReduce<P, S>::Execute(o, i); });
    });
  });
}

// Bundles the three constants of one extraction into a type, so that eachType can go through
// chosen combinations rather than a full cross product.
template <unsigned W, bool S, int P> struct Extract {
  static constexpr unsigned width = W;
  static constexpr bool sign = S;
  static constexpr int position = P;
};

TEST_F(VokraUnarySteps, BitExtract) {
  // The cases include fields that cross the 64-bit border (64 bits from position 10 reach bit 73),
  // one that ends exactly at bit 63 (33 bits from position 31), negative positions, and a width of
  // zero.
  eachType<Extract<5, true, -2>, Extract<5, false, 3>, Extract<32, true, 0>, Extract<64, true, 10>,
           Extract<64, false, 0>, Extract<70, true, 40>, Extract<70, false, -5>, Extract<1, true, 63>,
           Extract<0, false, 0>, Extract<100, true, 100>, Extract<33, true, 31>>([&](auto e) {
    using E = decltype(e);
    // The order differs between the two sides: the factory takes sign, width, position, and
    // vokra's template takes width, sign, position. Swapping two of them would still compile.
    auto step = owned(simulation::createExecStepBitExtract(
        params({E::sign ? 1 : 0, static_cast<int>(E::width), E::position}), 0, 1));
    unary("bit extract", *step,
          [](auto& o, auto& i) { vokra::StepBitExtract<E::width, E::sign, E::position>::Execute(o, i); });
  });
}

TEST_F(VokraUnarySteps, TestBitAsBitSelectionReadsIt) {
  // A bit selection of one position is Set(out, 0 | ((TestBit<P>(in) ? 1 : 0) << 0)).
  each<0, 5, 63, 64, 100, -1, -7>([&](auto p) {
    constexpr int P = decltype(p)::value;
    auto step = owned(simulation::createExecStepChooseBits(params({P}), 0, 1));
    // The right side is a plain int of 0 or 1, so this checks TestBit together with the Set
    // overload for int. Positions -1 and -7 check what a negative position reads.
    unary("bit selection", *step, [](auto& o, auto& i) { vokra::Set(o, 0 | ((vokra::TestBit<P>(i) ? 1 : 0) << 0)); });
  });
}

// --- two inputs -------------------------------------------------------------------------------

class VokraBinarySteps : public StepBench {};

TEST_F(VokraBinarySteps, Arithmetic) {
  // Sums, differences and products may outgrow the operands' width, so a native output is checked
  // for wrapping modulo 2^64: 2^63 - 1 plus itself is 2^64 - 2, which the native cell must hold as
  // -2.
  auto add = owned(simulation::createExecStepAdd(OperatorInfo(), 0, 1, 2));
  binary("add", *add, [](auto& o, auto& a, auto& b) { vokra::StepAdd::Execute(o, a, b); });
  auto sub = owned(simulation::createExecStepSub(OperatorInfo(), 0, 1, 2));
  binary("sub", *sub, [](auto& o, auto& a, auto& b) { vokra::StepSub::Execute(o, a, b); });
  auto mul = owned(simulation::createExecStepMult(OperatorInfo(), 0, 1, 2));
  binary("mul", *mul, [](auto& o, auto& a, auto& b) { vokra::StepMul::Execute(o, a, b); });
  auto andStep = owned(simulation::createExecStepAnd2(params({64, 1}), 0, 1, 2));
  binary("and", *andStep, [](auto& o, auto& a, auto& b) { vokra::StepAnd::Execute(o, a, b); });
}

TEST_F(VokraBinarySteps, Comparisons) {
  // This factory takes only the output, so the inputs are attached afterwards. Their order must
  // match the locations run() fills: a at 1, b at 2.
  auto eq = owned(simulation::createExecStepEqual(OperatorInfo(), 0));
  eq->addInput(1);
  eq->addInput(2);
  binary("equal", *eq, [](auto& o, auto& a, auto& b) { vokra::StepEqual::Execute(o, a, b); });
  auto ne = owned(simulation::createExecStepNEqual(OperatorInfo(), 0));
  ne->addInput(1);
  ne->addInput(2);
  binary("not equal", *ne, [](auto& o, auto& a, auto& b) { vokra::StepNotEqual::Execute(o, a, b); });
}

TEST_F(VokraBinarySteps, LdExp) {
  each<false, true>([&](auto r) {
    constexpr bool R = decltype(r)::value;
    auto step = owned(simulation::createExecStepLdExp(params({R ? 1 : 0}), 0));
    step->addInput(1);
    step->addInput(2);
    // The second operand is a shift amount, not a number of the same width, so binary() does not
    // fit and the loops are written out. The operands are all from the signed set.
    for (int width : kWidths)
      for (const Z& v : operands(width, true, rng))
        for (long k : {-70L, -64L, -63L, -33L, -1L, 0L, 1L, 31L, 64L, 70L}) {
          // The amount is a control value: the low 32 bits of its cell.
          for (const Z& amount : std::vector<Z>{Z(k), Z(k) + pow2(32), Z(k) - pow2(40)}) {
            Cell in(nativeFor(width), v);
            // All these amounts would fit a native cell; the range test only spreads them over
            // both kinds. For k = 1, the amount 1 sits in a native cell, while 1 + 2^32 and 1 -
            // 2^40 go into wide ones. For k = -1, 2^32 - 1 is still native.
            Cell control(amount > pow2(32) || amount < -pow2(32) ? false : true, amount);
            const Z expected = run(*step, {in.value(), control.value()});
            for (bool outNative : {true, false}) {
              Cell out(outNative, 0);
              visit(out, in, control, [](auto& o, auto& i, auto& c) { vokra::StepLdExp<R>::Execute(o, i, c); });
              check(out, expected, [&] { return "ldexp of " + in.text() + " by " + control.text(); });
            }
          }
        }
  });
}

// --- chains of logical statements ---------------------------------------------------------------

template <template <int, bool> class Op, template <int, bool> class NOp, int W, bool M>
void logicalChain(Cell& out, std::vector<Cell>& in, bool negate) {
  // As the generator writes it: in0 op in1 into out, then out op in_i; the
  // negated operator only in the last statement.
  const std::size_t k = in.size();
  // At least two inputs are required, since in[0] and in[1] are read without a size check. With
  // exactly two, this first statement is also the last and has to carry the negation.
  visit(out, in[0], in[1], [&](auto& o, auto& a, auto& b) {
    if (k == 2 && negate)
      NOp<W, M>::Execute(o, a, b);
    else
      Op<W, M>::Execute(o, a, b);
  });
  // From here on out is both destination and left operand, so an operation must read its operand
  // before overwriting it. For a nand of three inputs the statements are out = in0 and in1, then
  // out = not (out and in2); negating earlier would give a different function.
  for (std::size_t i = 2; i < k; ++i)
    visit(out, in[i], [&](auto& o, auto& x) {
      if (i == k - 1 && negate)
        NOp<W, M>::Execute(o, o, x);
      else
        Op<W, M>::Execute(o, o, x);
    });
}

class VokraLogicalSteps : public StepBench {
protected:
  template <template <int, bool> class Op, template <int, bool> class NOp, int W, bool M, class Make>
  void chains(const char* what, bool negate, Make make) {
    for (std::size_t k : {2u, 3u, 4u}) {
      // A new step is built for each k because addInput extends the step it is called on; reusing
      // one would carry over the inputs of the shorter chain.
      std::unique_ptr<simulation::ExecutionStep> step(make(params({W, M ? 1 : 0})));
      for (std::size_t i = 0; i < k; ++i)
        step->addInput(static_cast<int>(i + 1));
      for (int width : kWidths) {
        // Even widths (32, 64, 100, 200) use signed operands and odd ones unsigned, which halves
        // the work in a test that already crosses nine values of W, two of M and six operators.
        const std::vector<Z> values = operands(width, width % 2 == 0, rng);
        for (std::size_t first = 0; first < values.size(); ++first) {
          std::vector<Cell> in;
          std::vector<Z> inputs;
          for (std::size_t i = 0; i < k; ++i) {
            // Steps of 5 through the 16 values never repeat within a chain, since 5 and 16 share
            // no factor: from first = 0, four inputs take the indexes 0, 5, 10 and 15.
            in.emplace_back(nativeFor(width), values[(first + 5 * i) % values.size()]);
            inputs.push_back(in.back().value());
          }
          const Z expected = run(*step, inputs);
          for (bool outNative : {true, false}) {
            Cell out(outNative, 0);
            logicalChain<Op, NOp, W, M>(out, in, negate);
            check(out, expected, [&] {
              std::ostringstream s;
              s << what << "<" << W << ", " << M << "> of " << k << " inputs from " << in[0].text();
              return s.str();
            });
          }
        }
      }
    }
  }
};

TEST_F(VokraLogicalSteps, AndOrXorChainsWithAndWithoutMask) {
  using namespace simulation;
  // W is the operator's own width and is crossed with all operand widths in chains(), so a 7-bit
  // operator also sees 200-bit operands, and the other way round.
  each<1, 7, 31, 32, 63, 64, 65, 100, 200>([&](auto w) {
    constexpr int W = decltype(w)::value;
    each<false, true>([&](auto m) {
      constexpr bool M = decltype(m)::value;
      chains<vokra::StepLogicalAnd, vokra::StepLogicalNAnd, W, M>(
          "and", false, [](const OperatorInfo& i) { return createExecStepAnd(i, 0); });
      // The plain operator is passed along with the negated one, because a negated chain still
      // uses the plain form for all statements but its last.
      chains<vokra::StepLogicalAnd, vokra::StepLogicalNAnd, W, M>(
          "nand", true, [](const OperatorInfo& i) { return createExecStepNAnd(i, 0); });
      chains<vokra::StepLogicalOr, vokra::StepLogicalNOr, W, M>(
          "or", false, [](const OperatorInfo& i) { return createExecStepOr(i, 0); });
      chains<vokra::StepLogicalOr, vokra::StepLogicalNOr, W, M>(
          "nor", true, [](const OperatorInfo& i) { return createExecStepNOr(i, 0); });
      chains<vokra::StepLogicalXOr, vokra::StepLogicalNXOr, W, M>(
          "xor", false, [](const OperatorInfo& i) { return createExecStepXor(i, 0); });
      chains<vokra::StepLogicalXOr, vokra::StepLogicalNXOr, W, M>(
          "xnor", true, [](const OperatorInfo& i) { return createExecStepNXor(i, 0); });
    });
  });
}

// --- bit packing ----------------------------------------------------------------------------------

template <int... Ps> struct Positions {};

// The four numbers have to be template arguments, so every statement of a chain is its own
// instantiation. acc may be the same cell as out, in which case o and a refer to one variable.
template <unsigned long long N, unsigned long long K, int P, int Q>
void combineStatement(Cell& out, Cell& acc, Cell& in) {
  visit(out, acc, in, [](auto& o, auto& a, auto& i) { vokra::StepBitCombine<N, K, P, Q>::Execute(o, a, i); });
}

// The statements the generator writes for positions Ps: input K at
// position Ps[K], cut at Ps[K+1] when there is one.
template <int... Ps, std::size_t... Ks>
void combineChain(Positions<Ps...>, std::index_sequence<Ks...>, Cell& out, std::vector<Cell>& in) {
  // For Positions<0, 4, 8, 12> the statements are <4, 1, 4, 8> on in[0] and in[1], then <4, 2, 8,
  // 12> and <4, 3, 12, 0> on out and the next input. The last one has no following position and
  // passes 0; the condition on n also keeps the constant expression from reading past p. The comma
  // fold runs left to right, so each statement sees the result of the one before.
  constexpr int p[] = {Ps...};
  constexpr unsigned long long n = sizeof...(Ps);
  (combineStatement<n, Ks + 1, p[Ks + 1], (Ks + 2 < n ? p[Ks + 2] : 0)>(out, Ks == 0 ? in[0] : out, in[Ks + 1]),
   ...);
}

class VokraBitCombine : public StepBench {
protected:
  template <int... Ps> void runPackings(Positions<Ps...> positions) {
    // The whole list goes to the step as parameters, while combineChain hands vokra the positions
    // from the second on. The 2 in Positions<2, 0, 40> therefore reaches the step alone.
    const std::vector<int> p = {Ps...};
    std::unique_ptr<simulation::ExecutionStep> step(simulation::createExecStepBitCombine(typed(p), 0));
    for (std::size_t i = 0; i < p.size(); ++i)
      step->addInput(static_cast<int>(i + 1));
    for (int width : {7, 33, 64, 100})
      for (bool isSigned : {true, false}) {
        const std::vector<Z> values = operands(width, isSigned, rng);
        for (std::size_t first = 0; first < values.size(); ++first) {
          std::vector<Cell> in;
          std::vector<Z> inputs;
          for (std::size_t i = 0; i < p.size(); ++i) {
            in.emplace_back(nativeFor(width), values[(first + 3 * i) % values.size()]);
            inputs.push_back(in.back().value());
          }
          const Z expected = run(*step, inputs);
          for (bool outNative : {true, false}) {
            Cell out(outNative, 0);
            // One index fewer than there are positions, because the first statement takes two
            // inputs.
            combineChain(positions, std::make_index_sequence<sizeof...(Ps) - 1>{}, out, in);
            check(out, expected, [&] {
              std::ostringstream s;
              s << "bit packing at";
              for (int x : p)
                s << " " << x;
              s << " from " << in[0].text() << ", " << in[1].text();
              return s.str();
            });
          }
        }
      }
  }

  static OperatorInfo typed(const std::vector<int>& p) {
    OperatorInfo info = params(p);
    info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
    return info;
  }
};

TEST_F(VokraBitCombine, PackingsOfTwoToFiveInputs) {
  // The packings place fields at, below and across bit 64, include one-bit fields (64 to 65, and 0
  // to 4), a negative position, and one list whose positions do not rise.
  runPackings(Positions<0, 4>{});
  runPackings(Positions<0, 4, 8, 12>{});
  runPackings(Positions<0, 30, 64, 99>{});
  runPackings(Positions<0, 7, 70>{});
  runPackings(Positions<0, 64, 65>{});
  runPackings(Positions<0, 1, 2, 3, 4>{});
  runPackings(Positions<0, -3, 5>{});
  runPackings(Positions<2, 0, 40>{});
}

// --- counters, constants, tables -------------------------------------------------------------------

template <unsigned Off, unsigned Inc, unsigned Mod, long long ModParam> struct CounterCase {};

class VokraStateAndTables : public StepBench {
protected:
  template <unsigned Off, unsigned Inc, unsigned Mod, long long ModParam>
  void eachCounter(CounterCase<Off, Inc, Mod, ModParam>) {
    OperatorInfo info;
    info.addControlPortIn(0);
    info.addControlPortOut(0);
    // The order here is offset, modulo, increment, unlike the offset, increment, modulo of
    // StepCounter's template arguments. ModParam may be negative while Mod holds its magnitude.
    info.m_int64Params = {Off, ModParam, Inc};
    // Output at 0, enable at 1, the state at 3.
    auto step = owned(simulation::createExecStepCounter(info, {0}, {1}, 3));
    for (bool stateNative : {true, false})
      for (const Z& start : std::vector<Z>{Z(0), Z(2), Z(4294967296L)}) {
        set(3, start);
        // One state cell for each kind of output cell.
        Cell states[] = {Cell(stateNative, start), Cell(stateNative, start)};
        for (int cycle = 0; cycle < 40; ++cycle) {
          // The value 1 is listed twice and so comes up in about two cycles of five. The values -1
          // and 2 check that both sides treat an enable other than 0 and 1 alike.
          const Z enable = std::vector<Z>{0, 1, -1, 2, 1}[rng() % 5];
          Cell en(true, enable);
          const Z expected = run(*step, {enable});
          // Must be read after run(), which advances the model's state. run() writes locations 0
          // and 1 only, so the state at 3 carries over from cycle to cycle.
          const Z expectedState = get(3);
          // Two counters run side by side, one with a native and one with a wide output. With a
          // single shared state, vokra's counter would advance twice for each cycle of the model.
          for (int k = 0; k < 2; ++k) {
            // The output starts at 9 but the model's at 0, so an output that only one side writes,
            // or neither, does not pass as equal by accident of a common start.
            Cell out(k == 0, 9);
            visit(states[k], out, en, [](auto& s, auto& o, auto& e) {
              vokra::StepCounter<Off, Inc, Mod>::Execute(s, o, e);
            });
            const auto context = [&] {
              std::ostringstream s;
              s << "counter<" << Off << ", " << Inc << ", " << Mod << "> cycle " << cycle << " from " << start;
              return s.str();
            };
            check(out, expected, context);
            check(states[k], expectedState, context);
          }
        }
      }
  }

  // Each probe through a table of key type K and value type V (when every
  // entry fits them), from a native and a wide input cell, into native and
  // wide outputs, with and without the hit output.
  template <class K, class V>
  void lookups(const std::vector<std::pair<Z, Z>>& entries, ExecStepBase& step, const std::vector<Z>& probes) {
    // Measures the magnitude in bits, so a native entry may lie between -(2^63 - 1) and 2^63 - 1.
    // The number -2^63 counts 64 bits and is refused, although an int64_t could hold it.
    const auto fits = [](const Z& v, bool native) { return !native || mpz_sizeinbase(v.get_mpz_t(), 2) <= 63; };
    std::map<K, V> table;
    for (const auto& [k, v] : entries) {
      if (!fits(k, std::is_integral_v<K>) || !fits(v, std::is_integral_v<V>))
        return;
      // fits() has already passed both numbers for their types, so the conversion loses nothing
      // and no two different keys can fall together.
      table.emplace(convert<K>(k), convert<V>(v));
    }
    for (const Z& p : probes)
      for (bool inNative : {true, false}) {
        // A native cell cuts the probe: 2^65 becomes 0 and 2^64 + 3 becomes 3, and the model is
        // asked for that same number. A wide cell keeps the probe whole, so 2^65 must not be taken
        // for the key 0 in a table with native keys.
        Cell in(inNative, p);
        set(2, 77);
        const Z expected = run(step, {in.value()});
        const Z expectedHit = get(2);
        for (bool outNative : {true, false}) {
          const auto context = [&] { return "lookup of " + in.text(); };
          Cell out(outNative, 5);
          // Starts at 77 like location 2 in the model, so both sides treat the hit output from the
          // same value. The result cell above starts at 5 against the model's 0, so a missing key
          // has to produce a written result as well.
          Cell hit(outNative, 77);
          visit(out, in, hit, [&](auto& o, auto& i, auto& h) { vokra::StepLookupMap::Execute(table, o, h, i); });
          check(out, expected, context);
          check(hit, expectedHit, context);
          // The form without a hit output gets its own fresh cell; reusing out would let the first
          // call's result hide a failure to write.
          Cell alone(outNative, 5);
          visit(alone, in, [&](auto& o, auto& i) { vokra::StepLookupMap::Execute(table, o, i); });
          check(alone, expected, context);
        }
      }
  }

  // if constexpr compiles one branch per type, so the native path never needs a constructor from Z
  // and the wide path never goes through toNative.
  template <class T> static T convert(const Z& v) {
    if constexpr (std::is_integral_v<T>)
      return toNative(v);
    else
      return T(v);
  }
};

TEST_F(VokraStateAndTables, CountersOverSeededEnableSequences) {
  // The execution model's parameters (offset, modulo, increment) and the
  // template arguments the generator writes for them; a negative modulo
  // counts with its magnitude.
  eachType<CounterCase<0, 1, 7, 7>, CounterCase<10, 3, 7, 7>, CounterCase<5, 2, 7, -7>,
           CounterCase<5, 2, 4294967295u, 4294967295LL>, CounterCase<0, 4294967295u, 4294967295u, 4294967295LL>,
           CounterCase<4294967295u, 1, 3, 3>, CounterCase<0, 5, 1, 1>>([&](auto c) {
    eachCounter(c);
  });
}

TEST_F(VokraStateAndTables, ConstantsInBothLiteralForms) {
  // The values surround the limits of signed and unsigned 64-bit numbers on both sides of zero.
  // -9223372036854775808 has a magnitude of 64 bits, so it takes the mp_int form below and not the
  // literal form.
  const char* values[] = {"0", "-1", "5", "9223372036854775807", "-9223372036854775807", "9223372036854775808",
                          "-9223372036854775808", "18446744073709551615", "-18446744073709551615",
                          "18446744073709551616", "-340282366920938463463374607431768211457"};
  for (const char* text : values) {
    const Z v(text);
    MPZ value;
    mpz_set(value.value, v.get_mpz_t());
    auto step = owned(simulation::createExecStepConst(value, 0));
    // A constant has no inputs, so run() just resets location 0 before the step. The vokra cells
    // start at 1 instead, which makes the constant 0 a real check that something was written.
    const Z expected = run(*step, {});
    for (bool outNative : {true, false}) {
      // The one-line form passes a native literal (values of at most 63
      // bits), the block form an mp_int built from the decimal text.
      if (mpz_sizeinbase(v.get_mpz_t(), 2) <= 63) {
        Cell out(outNative, 1);
        visit(out, [&](auto& o) { vokra::StepConst::Execute(o, static_cast<long long>(v.get_si())); });
        check(out, expected, [&] { return std::string("literal ") + text; });
      }
      Cell out(outNative, 1);
      const mp_int constValue(text);
      visit(out, [&](auto& o) { vokra::StepConst::Execute(o, constValue); });
      check(out, expected, [&] { return std::string("mp_int ") + text; });
    }
  }
}

TEST_F(VokraStateAndTables, LookupTablesOfNativeAndWideKeysAndValues) {
  // The value stored for key 5 is 2^65, whose low 64 bits are all zero: a wide output must show
  // 2^65 and a native output 0.
  const std::vector<std::pair<Z, Z>> entries = {
      {Z(-3), Z(30)}, {Z(0), Z(-1)}, {Z(5), Z("36893488147419103232")},
      {Z("9223372036854775807"), Z(9)}, {Z("-9223372036854775807"), Z(-9)}};
  // The keys 2^65 and -2^64 lie outside the native range on either side, and both have zero low 64
  // bits, so a lookup that compared only those bits would confuse them.
  const std::vector<std::pair<Z, Z>> wideEntries = {
      {Z("36893488147419103232"), Z(1)}, {Z("-18446744073709551616"), Z("-18446744073709551617")}, {Z(7), Z(70)}};
  // Keys, keys that are missing, and inputs no native key can equal.
  const std::vector<Z> probes = {Z(-3), Z(0), Z(5), Z(7), Z(6), Z("9223372036854775807"),
                                 Z("36893488147419103232"), Z("-18446744073709551616"),
                                 Z("18446744073709551619"), Z(-1)};
  for (const auto* table : {&entries, &wideEntries}) {
    auto step = owned(simulation::createExecStepLookupMap(0, 1));
    // The hit flag goes to location 2, which run() leaves alone because the step has a single
    // input at location 1.
    step->hitOutput(2);
    for (const auto& [k, v] : *table) {
      MPZ key, value;
      mpz_set(key.value, k.get_mpz_t());
      mpz_set(value.value, v.get_mpz_t());
      step->addToMap(key, value);
    }
    lookups<std::int64_t, std::int64_t>(*table, *step, probes);
    lookups<std::int64_t, mp_int>(*table, *step, probes);
    lookups<mp_int, std::int64_t>(*table, *step, probes);
    lookups<mp_int, mp_int>(*table, *step, probes);
  }
}

// A native cell of width 64 holds an unsigned value with the top bit set as
// a negative number. Steps whose result's low 64 bits depend only on the
// operands' low 64 bits still give the execution model's bits in a native
// cell; steps that read the value beyond them (a shift right, a comparison)
// see the negative number: the stated limit of native cells.
TEST_F(StepBench, UnsignedSixtyFourBitValuesInNativeCells) {
  // In the native cells below, big is held as -5 and other as -2^63 + 12345.
  const Z big = pow2(64) - 5;
  const Z other = pow2(63) + 12345;
  auto add = owned(simulation::createExecStepAdd(OperatorInfo(), 0, 1, 2));
  auto mul = owned(simulation::createExecStepMult(OperatorInfo(), 0, 1, 2));
  auto xorStep = owned(simulation::createExecStepNXor(params({64, 1}), 0));
  xorStep->addInput(1);
  xorStep->addInput(2);
  auto mask = owned(simulation::createExecStepMask(64, 0, 1));
  auto reduce = owned(simulation::createExecStepReduce(16, 0, 1));
  Cell a(true, big);
  Cell b(true, other);
  Cell out(true, 0);
  // The operations are called on the cells' native numbers directly, and the model is given the
  // unsigned originals rather than Cell::value(). This is the one test where the two sides start
  // from different numbers that agree modulo 2^64.
  vokra::StepAdd::Execute(out.n, a.n, b.n);
  check(out, run(*add, {big, other}), [] { return std::string("add"); });
  vokra::StepMul::Execute(out.n, a.n, b.n);
  check(out, run(*mul, {big, other}), [] { return std::string("mul"); });
  vokra::StepLogicalNXOr<64, true>::Execute(out.n, a.n, b.n);
  check(out, run(*xorStep, {big, other}), [] { return std::string("xnor"); });
  vokra::StepMask<64>::Execute(out.n, a.n);
  check(out, run(*mask, {big}), [] { return std::string("mask"); });
  vokra::StepReduce<16>::Execute(out.n, a.n);
  check(out, run(*reduce, {big}), [] { return std::string("reduce"); });

  auto shift = owned(simulation::createExecStepShift(1, 0, 1));
  vokra::StepShiftRight<1>::Execute(out.n, a.n);
  // Shifting -5 right by one rounds down to -3, while the model gets 2^63 - 3 from 2^64 - 5. The
  // two differ in bit 63, so even the low 64 bits do not match, and check() cannot be used here.
  EXPECT_EQ(out.n, -3) << "the native cell shifts the negative number";
  EXPECT_EQ(run(*shift, {big}), (pow2(64) - 5) / 2) << "the model shifts the unsigned one";
  Cell wideOut(false, 0);
  vokra::StepAdd::Execute(wideOut.w, a.n, b.n);
  // The wide sum is -5 + (-2^63 + 12345) = -2^63 + 12340, where the unsigned operands would give
  // 2^64 + 2^63 + 12340. The two agree modulo 2^64 only.
  EXPECT_EQ(wideOut.w, Z(-5) + (other - pow2(64))) << "a wide result sees the negative numbers";
}

// --- the types ---------------------------------------------------------------------------------

TEST(VokraTypes, PagesOfAnySizeStartAtZeroAndReset) {
  // A page with no cells of either kind must still compile, and Reset() must cope with having
  // nothing to clear.
  vokra::CPage<0, 0> empty;
  empty.Reset();
  EXPECT_EQ(empty.N.size() + empty.W.size(), 0u);
  vokra::CPage<2, 0> nativeOnly;
  vokra::CPage<0, 2> wideOnly;
  vokra::CPage<3, 2> both;
  // Read before any write or Reset(), so construction alone has to give zeros.
  EXPECT_EQ(nativeOnly.N[1], 0);
  EXPECT_EQ(wideOnly.W[1], 0);
  both.N[2] = -7;
  // Larger than 64 bits, so Reset() has to clear a number that does not fit one machine word.
  both.W[0] = mp_int("123456789012345678901234567890");
  both.Reset();
  EXPECT_EQ(both.N[2], 0);
  EXPECT_EQ(both.W[0], 0);
}

TEST(VokraTypes, WideIntegersConvertByTheirLowBitsAndServeAsMapKeys) {
  const mp_int big("-123456789012345678901234567890");
  // The expected value is built in steps: the low 64 bits of the negative number in two's
  // complement, then the low 32 of those, read as a signed int.
  EXPECT_EQ(big.convert_to<int>(), static_cast<int>(static_cast<std::uint32_t>(toNative(Z(big)))));
  EXPECT_EQ(mp_int("4294967298").convert_to<int>(), 2) << "the low 32 bits";
  // 2^31 has only the sign bit of an int set and so converts to -2^31. It is written as
  // -2147483647 - 1 because the literal 2147483648 does not fit an int.
  EXPECT_EQ(mp_int("2147483648").convert_to<int>(), -2147483647 - 1);
  EXPECT_EQ(mp_int(-5).convert_to<int>(), -5);
  // 2^64 - 1 has all 64 bits set, which reads as -1 when signed; in the next check 2^64 + 1 loses
  // its top bit and leaves 1.
  EXPECT_EQ(mp_int("18446744073709551615").convert_to<std::int64_t>(), -1);
  EXPECT_EQ(mp_int("18446744073709551617").convert_to<std::uint64_t>(), 1u);
  std::map<mp_int, mp_int> table = {{mp_int("36893488147419103232"), mp_int(1)}, {mp_int(-1), big}};
  EXPECT_EQ(table.at(mp_int(-1)), big);
  // The map orders its keys by signed value, so -1 comes first although it was listed after 2^65.
  EXPECT_EQ(table.begin()->first, -1);
  EXPECT_EQ(table.count(mp_int("36893488147419103232")), 1u);
}

} // namespace
