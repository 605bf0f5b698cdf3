// Multiplexers, tables and shifters at and beyond their bounds, and the lint
// findings they produce.

#include <gtest/gtest.h>

#include "mqx_common/lint.h"
#include "mqx_test_support.h"

namespace {

using namespace mqx_test;

// Shifters read the amount's value modulo 2^n; an amount with a bit at or
// above bit n is a lint finding. Every value, amount and bound.
TEST(MqxShiftBuilders, EveryAmountAndBound) {
  for (const Format& fx : {Format::fixed(5, 2, true), Format::fixed(4, 0, false), Format::fixed(3, -1, true)})
    for (int n : {0, 1, 2, 3, 6}) {
      SCOPED_TRACE(fx.toString() + " n=" + std::to_string(n));
      TestModel t("m", mqx::LintMode::Lenient);
      vorsk::Signal* x = t.input("x", fx);
      vorsk::Signal* amount = t.input("a", Format::fixed(3, 0, false));
      vorsk::Signal* left = leftShift(x, amount, n);
      vorsk::Signal* right = rightShiftNoSticky(x, amount, n);
      vorsk::Signal* sticky = rightShift(x, amount, n);
      EXPECT_EQ(formatOf(left), fx);
      EXPECT_EQ(formatOf(right), fx);
      EXPECT_EQ(formatOf(sticky), Format::fixed(fx.w + n, fx.f + n, fx.s));
      mqx::Evaluator& ev = t.make();
      std::size_t expectedFindings = 0;
      for (long r = 0; r < (1L << fx.w); ++r)
        for (long amt = 0; amt < 8; ++amt) {
          ev.setInput(0, r);
          ev.setInput(1, amt);
          ev.evaluate();
          const bool outside = n < 3 && amt >= (1L << n);
          expectedFindings += outside ? 3 : 0;
          const long a = n < 3 ? amt % (1L << n) : amt;
          mpz_class v;
          mqx::decodeFixed(v.get_mpz_t(), mpz_class(r).get_mpz_t(), fx);
          ASSERT_EQ(mpz_class(ev.value(left)), wrap(mpz_class(r) << a, fx.w)) << r << "<<" << amt;
          mpz_class floored;
          mpz_fdiv_q_2exp(floored.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(a));
          ASSERT_EQ(mpz_class(ev.value(right)), wrap(floored, fx.w)) << r << ">>" << amt;
          mpz_class widened;
          if (a <= n)
            widened = v << (n - a);
          else
            mpz_fdiv_q_2exp(widened.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(a - n));
          ASSERT_EQ(mpz_class(ev.value(sticky)), wrap(widened, fx.w + n)) << r << ">>" << amt;
        }
      EXPECT_EQ(ev.findings().count(mqx::LintKind::ShiftAmount), expectedFindings);
    }
}

// The arcsine's shift by w + 1 with n = w: the whole amount is used.
TEST(MqxShiftBuilders, ShiftByWidthPlusOneWithBoundWidth) {
  TestModel t;
  const int w = 6;
  vorsk::Signal* x = t.input("x", Format::fixed(w, w - 1, false));
  vorsk::Signal* amount = t.input("a", Format::fixed(3, 0, false));
  vorsk::Signal* shifted = rightShift(x, amount, w);
  mqx::Evaluator& ev = t.make();
  ev.setInput(0, 63L);
  ev.setInput(1, static_cast<long>(w + 1));
  ev.evaluate();
  // floor(63 * 2^(6 - 7)) = 31 in (12, 11): 63/32 / 2 rounded down.
  EXPECT_EQ(mpz_get_si(ev.value(shifted)), 31);
  EXPECT_EQ(ev.findings().total(), 0u);
}

// Leading zeros, normalisation and saturation of every value.
TEST(MqxShiftBuilders, LeadingZerosNormalisationSaturation) {
  for (int w : {1, 4, 6}) {
    TestModel t;
    vorsk::Signal* x = t.input("x", Format::fixed(w, 1, true));
    vorsk::Signal* count = lzc(x);
    std::vector<vorsk::Signal*> normalised = lzcShifter(x);
    vorsk::Signal* clamped = saturateShiftValue(x, 2);
    std::vector<vorsk::Signal*> reported = saturateShiftValueReportSat(x, 5);
    const int countBits = static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(w)));
    EXPECT_EQ(formatOf(count), Format::fixed(countBits, 0, false));
    EXPECT_EQ(formatOf(normalised[0]), formatOf(x));
    EXPECT_EQ(formatOf(normalised[1]), formatOf(count));
    EXPECT_EQ(formatOf(clamped), Format::fixed(2, 0, false));
    EXPECT_EQ(formatOf(reported[0]), Format::fixed(3, 0, false));
    mqx::Evaluator& ev = t.make();
    for (long r = 0; r < (1L << w); ++r) {
      ev.setInput(0, r);
      ev.evaluate();
      long zeros = w;
      for (int i = w - 1; i >= 0; --i)
        if ((r >> i) & 1) {
          zeros = w - 1 - i;
          break;
        }
      ASSERT_EQ(mpz_get_si(ev.value(count)), zeros);
      ASSERT_EQ(mpz_get_si(ev.value(normalised[1])), zeros);
      ASSERT_EQ(mpz_get_si(ev.value(normalised[0])), (r << zeros) & ((1L << w) - 1));
      mpz_class v;
      mqx::decodeFixed(v.get_mpz_t(), mpz_class(r).get_mpz_t(), Format::fixed(w, 1, true));
      mpz_class whole;
      mpz_fdiv_q_2exp(whole.get_mpz_t(), v.get_mpz_t(), 1);
      const long fl = whole.get_si();
      ASSERT_EQ(mpz_get_si(ev.value(clamped)), std::clamp(fl, 0L, 2L));
      ASSERT_EQ(mpz_get_si(ev.value(reported[0])), std::clamp(fl, 0L, 5L));
      ASSERT_EQ(mpz_get_si(ev.value(reported[1])), (fl < 0 || fl > 5) ? 1 : 0);
    }
  }
}

// Multiplexers: input k for select k, zeros past the inputs (a finding);
// inputs of differing formats: the largest width with input 0's fraction and
// sign, each input extended by its own sign (a finding at Make).
TEST(MqxSelectBuilders, MultiplexersAtAndBeyondTheirInputs) {
  TestModel t("m", mqx::LintMode::Lenient);
  vorsk::Signal* a = t.input("a", Format::fixed(3, 1, true));
  vorsk::Signal* b = t.input("b", Format::fixed(3, 1, true));
  vorsk::Signal* c = t.input("c", Format::fixed(5, 0, false));
  vorsk::Signal* sel1 = t.input("s1", Format::fixed(1, 0, false));
  vorsk::Signal* sel3 = t.input("s3", Format::fixed(3, 0, false));
  vorsk::Signal* two = mux(a, b, sel1);
  vorsk::Signal* four = mux(a, b, c, a, sel3);
  vorsk::Signal* list = mux(std::vector<vorsk::Signal*>{c, a, b}, sel3);
  EXPECT_EQ(formatOf(two), Format::fixed(3, 1, true));
  EXPECT_EQ(formatOf(four), Format::fixed(5, 1, true));
  EXPECT_EQ(formatOf(list), Format::fixed(5, 0, false));
  mqx::Evaluator& ev = t.make();
  EXPECT_EQ(ev.findings().count(mqx::LintKind::MuxFormat), 2u);
  std::size_t past = 0;
  for (long ra : {0L, 3L, 5L})
    for (long rc : {0L, 17L, 31L})
      for (long s = 0; s < 8; ++s) {
        ev.setInput(0, ra);
        ev.setInput(1, 6L);
        ev.setInput(2, rc);
        ev.setInput(3, s & 1);
        ev.setInput(4, s);
        ev.evaluate();
        const long ext = (ra & 4) ? ra | 0x18 : ra;  // a extended to 5 bits by its sign
        ASSERT_EQ(mpz_get_si(ev.value(two)), (s & 1) ? 6 : ra);
        const long fourWant[4] = {ext, 0x1e, rc, ext};
        ASSERT_EQ(mpz_get_si(ev.value(four)), s < 4 ? fourWant[s] : 0);
        const long listWant[3] = {rc, ext, 0x1e};
        ASSERT_EQ(mpz_get_si(ev.value(list)), s < 3 ? listWant[s] : 0);
        past += (s >= 4) + (s >= 3);
      }
  EXPECT_EQ(ev.findings().count(mqx::LintKind::MuxSelect), past);
}

// Tables: entry[addr] wrapped into the type, zeros past the end (a
// finding); a one-row table at a width-0 address reads entry 0; MPFR
// entries rounded to the fixed-point grid or packed into a float format;
// muxSelectEnc reads its codes as a table.
TEST(MqxSelectBuilders, Tables) {
  TestModel t("m", mqx::LintMode::Lenient);
  vorsk::Signal* addr = t.input("addr", Format::fixed(3, 0, false));
  vorsk::Unsigned u4(4);
  vorsk::Signal* ints = table(addr, std::vector<std::int64_t>{1, -1, 20, 7, 3}, &u4);
  std::vector<simulation::MPZ> big(3);
  mpz_ui_pow_ui(big[1], 2, 100);
  mpz_add_ui(big[1], big[1], 5);
  mpz_ui_pow_ui(big[2], 2, 110);
  mpz_add_ui(big[2], big[2], 7);  // wraps to 7
  vorsk::Unsigned u110(110);
  vorsk::Signal* wide = table(addr, big, &u110);
  vorsk::Signal* noAddress = range(addr, 1, 2);
  vorsk::Signal* oneRow = table(noAddress, std::vector<std::int64_t>{9}, &u4);
  mpfr_t e0, e1;
  mpfr_inits2(64, e0, e1, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(e0, 0.3125, MPFR_RNDN);   // 5/16: 1.25 quarters, rounds to 1
  mpfr_set_d(e1, -0.375, MPFR_RNDN);   // -1.5 quarters, ties to even -2
  vorsk::FixedPoint q(4, 2, true);
  vorsk::Signal* values = table(addr, std::vector<mpfr_ptr>{e0, e1}, &q);
  vorsk::FloatingPoint half(5, 10);
  vorsk::Signal* floats = table(addr, std::vector<mpfr_ptr>{e0, e1}, &half);
  mpfr_clears(e0, e1, static_cast<mpfr_ptr>(nullptr));
  vorsk::Signal* codes = muxSelectEnc(addr, "0 3 2 1", &u4);
  mqx::Evaluator& ev = t.make();
  EXPECT_EQ(formatOf(noAddress).w, 0);
  const long intWant[8] = {1, 15, 4, 7, 3, 0, 0, 0};
  for (long a = 0; a < 8; ++a) {
    ev.setInput(0, a);
    ev.evaluate();
    ASSERT_EQ(mpz_get_si(ev.value(ints)), intWant[a]);
    const mpz_class wideWant = a == 1 ? mpz_class(big[1].get()) : a == 2 ? mpz_class(7) : mpz_class(0);
    ASSERT_EQ(mpz_class(ev.value(wide)), wideWant);
    ASSERT_EQ(mpz_get_si(ev.value(oneRow)), 9);
    ASSERT_EQ(mpz_get_si(ev.value(values)), a == 0 ? 1 : a == 1 ? 14 : 0);
    // 0.3125 = 1.25 * 2^-2 -> sign 0, exponent 13, fraction 0.25 * 1024.
    ASSERT_EQ(mpz_get_si(ev.value(floats)), a == 0 ? (13L << 10) | 256 : a == 1 ? (1L << 15) | (13L << 10) | 512 : 0);
    const long codeWant[8] = {0, 3, 2, 1, 0, 0, 0, 0};
    ASSERT_EQ(mpz_get_si(ev.value(codes)), codeWant[a]);
  }
  EXPECT_EQ(ev.findings().count(mqx::LintKind::TableAddress), 3u + 5u + 6u + 6u + 4u);
  EXPECT_EQ(ev.findings().count(oneRow->name(), mqx::LintKind::TableAddress), 0u);
}

// Strict mode throws at the first finding, Structural throws width findings
// and counts the others, Lenient counts everything.
TEST(MqxLint, ModesDecideWhatThrows) {
  auto build = [](mqx::LintMode mode) {
    auto t = std::make_unique<TestModel>("m", mode);
    vorsk::Signal* addr = t->input("addr", Format::fixed(2, 0, false));
    vorsk::Unsigned u3(3);
    table(addr, std::vector<std::int64_t>{1, 2, 3}, &u3, nullptr, "t");
    return t;
  };
  {
    auto t = build(mqx::LintMode::Strict);
    mqx::Evaluator& ev = t->make();
    ev.setInput(0, 2L);
    EXPECT_NO_THROW(ev.evaluate());
    ev.setInput(0, 3L);
    try {
      ev.evaluate();
      ADD_FAILURE() << "no LintError";
    } catch (const mqx::LintError& error) {
      EXPECT_EQ(error.kind(), mqx::LintKind::TableAddress);
      EXPECT_EQ(error.node(), "addr_t");
    }
  }
  for (mqx::LintMode mode : {mqx::LintMode::Structural, mqx::LintMode::Lenient}) {
    auto t = build(mode);
    mqx::Evaluator& ev = t->make();
    ev.setInput(0, 3L);
    ev.evaluate();
    ev.evaluate();
    EXPECT_EQ(ev.findings().count("addr_t", mqx::LintKind::TableAddress), 2u);
  }
  // A signal whose format is wider than its net: a width finding at Make.
  for (mqx::LintMode mode : {mqx::LintMode::Strict, mqx::LintMode::Structural, mqx::LintMode::Lenient}) {
    TestModel t("m", mode);
    vorsk::Signal* x = t.input("x", Format::fixed(4, 0, false));
    auto* wrong = new vorsk::Signal(t.model.get(), x->getConnection(), t.model->newType(Format::fixed(6, 0, false)),
                                    "wrong", "x");
    vorsk::Signal* sum = add(wrong, x, nullptr, "sum");
    t.output("y", sum);
    if (mode == mqx::LintMode::Lenient) {
      mqx::Evaluator& ev = t.make();
      EXPECT_GE(ev.findings().count(mqx::LintKind::Width), 1u);
      // The defined reading: the net's bits, zero-extended to the format.
      ev.setInput(0, 15L);
      ev.evaluate();
      EXPECT_EQ(mpz_get_si(ev.output(0)), 30);
    } else {
      EXPECT_THROW(t.model->Make(), mqx::LintError);
    }
  }
}

// A model made without a lint setting is lenient: a multiplexer over
// differing formats and a width fault are counted at Make, a table read
// past its entries while evaluating, and nothing throws.
TEST(MqxLint, ModelsWithoutASettingCountEveryFinding) {
  CModelOptions options(true);
  CModel model(&options, "plain");
  EXPECT_EQ(model.getLintMode(), mqx::LintMode::Lenient);
  std::unique_ptr<vorsk::Type> u2(Format::fixed(2, 0, false).newType()), f3(Format::fixed(3, 1, true).newType());
  vorsk::Signal* addr = model.AddInputPort("addr", u2.get());
  vorsk::Signal* x = model.AddInputPort("x", f3.get());
  vorsk::Unsigned u3(3);
  vorsk::Signal* looked = table(addr, std::vector<std::int64_t>{1, 2, 3}, &u3, nullptr, "t");
  vorsk::Signal* chosen = mux(looked, x, lsbU(addr), nullptr, "m");
  auto* wide = new vorsk::Signal(&model, x->getConnection(), model.newType(Format::fixed(5, 1, true)), "wide", "x");
  model.AddOutputPort("y", chosen);
  model.AddOutputPort("z", add(wide, x, nullptr, "sum"));
  ASSERT_NO_THROW(model.Make());
  EXPECT_EQ(model.GetMakeFindings().count(mqx::LintKind::MuxFormat), 1u);
  EXPECT_GE(model.GetMakeFindings().count(mqx::LintKind::Width), 1u);
  mqx::Evaluator ev(model);
  EXPECT_EQ(ev.lintMode(), mqx::LintMode::Lenient);
  ev.setInput(0, 3L);
  ev.setInput(1, 0L);
  EXPECT_NO_THROW(ev.evaluate());
  EXPECT_EQ(ev.findings().count("addr_t", mqx::LintKind::TableAddress), 1u);
  SignalManager::clearCreatedSignals();
}

} // namespace
