// How the exponential and logarithm kernels read the layer's builders, one
// row per call form they add to those of the other floating-point cores,
// each built with the arguments the kernels pass and checked through the
// evaluator; and the formats their tables cannot serve.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include <gmpxx.h>
#include <mpfr.h>

#include "mqx_test_support.h"
#include "device/device.h"
#include "fp_test_kit.h"
#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/explog/hw_fp_cbrt.h"
#include "nomora/explog/hw_fp_exp.h"
#include "nomora/explog/hw_fp_exp10.h"
#include "nomora/explog/hw_fp_exp2.h"
#include "nomora/explog/hw_fp_expm1.h"
#include "nomora/explog/hw_fp_log10.h"
#include "nomora/explog/hw_fp_log2.h"
#include "nomora/explog/hw_fp_loge.h"
#include "nomora/explog/hw_fp_loge1px.h"
#include "nomora/explog/hw_fp_pow.h"
#include "nomora/explog/hw_fp_pown.h"
#include "nomora/explog/hw_fp_powr.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/feature_map.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using namespace nomora_test;

// The value of a fixed-point output as a rational.
mpq_class valueOfOutput(mpz_srcptr raw, const vorsk::Signal* s) {
  mpz_class v;
  mqx::decodeFixed(v.get_mpz_t(), raw, Format::of(s->getType()));
  mpq_class q(v);
  const int f = s->fxp()->fraction();
  if (f >= 0)
    mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(f));
  else
    mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(-f));
  return q;
}

// fxpCstMult with an MPFR constant and the hint -1, as e^x forms x / ln 2:
// the top wF + 6 bits of +-1.f times 1/ln 2 (held at wF + 6 bits), floor.
TEST(ExpLogBuilderForms, ConstantMultiplicationByAnMPFRNumber) {
  const int wF = 10;
  mqx_test::TestModel b("explogReadings", mqx::LintMode::Structural);
  vorsk::Signal* x = b.input("x", Format::fixed(wF + 2, wF, true));
  mpfr_t c, one;
  mpfr_init2(c, wF + 6);
  mpfr_init2(one, 25);
  mpfr_const_log2(c, MPFR_RNDN);
  mpfr_set_ui(one, 1, MPFR_RNDN);
  mpfr_div(c, one, c, MPFR_RNDN);
  vorsk::Signal* product = fxpCstMult(x, c, wF + 6, nullptr, "xTimesOOlog2Ext", false, -1);
  b.output("p", product);
  mqx::Evaluator& ev = b.make();
  EXPECT_EQ(product->getType()->width(), wF + 6);
  EXPECT_EQ(product->fxp()->fraction(), wF + 3);
  mpq_class cq;
  mpfr_get_q(cq.get_mpq_t(), c);
  for (long raw = -(1L << (wF + 1)); raw < (1L << (wF + 1)); raw += 37) {
    ev.setInput(0, raw & ((1L << (wF + 2)) - 1));
    ev.evaluate();
    mpq_class exact = mpq_class(raw) * cq;
    mpq_mul_2exp(exact.get_mpq_t(), exact.get_mpq_t(), static_cast<mp_bitcnt_t>(3)); // 2^-wF * 2^(wF+3)
    mpz_class floor;
    mpz_fdiv_q(floor.get_mpz_t(), exact.get_num_mpz_t(), exact.get_den_mpz_t());
    mpq_class expected(floor);
    mpq_div_2exp(expected.get_mpq_t(), expected.get_mpq_t(), static_cast<mp_bitcnt_t>(wF + 3));
    EXPECT_EQ(valueOfOutput(ev.output(0), product), expected) << raw;
  }
  mpfr_clears(c, one, static_cast<mpfr_ptr>(nullptr));
}

// rightShiftNoSticky with the bound the kernels pass (the amount's own
// width, bitsForValue(wF + wE + 2)): floor(V / 2^a) for every amount up to
// the saturation, arithmetic on a signed value.
TEST(ExpLogBuilderForms, AlignmentShiftWithItsBound) {
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{5, 10}, {8, 23}, {11, 52}}) {
    const int maxShift = wF + wE + 2;
    const int b1 = static_cast<int>(simulation::bitsForValue(maxShift));
    mqx_test::TestModel b("explogReadings", mqx::LintMode::Structural);
    vorsk::Signal* v = b.input("v", Format::fixed(wF + wE + 2, 0, true));
    vorsk::Signal* a = b.input("a", Format::fixed(b1, 0, false));
    b.output("r", rightShiftNoSticky(v, a, b1, nullptr, "fxpInPostAlign"));
    mqx::Evaluator& ev = b.make();
    const mpz_class value = -(mpz_class(3) << (wF + wE - 1)) + 12345;
    mpz_class raw = value + (mpz_class(1) << (wF + wE + 2));
    for (int amount = 0; amount <= maxShift; ++amount) {
      ev.setInput(0, raw.get_mpz_t());
      ev.setInput(1, static_cast<long>(amount));
      ev.evaluate();
      mpz_class expected;
      mpz_fdiv_q_2exp(expected.get_mpz_t(), value.get_mpz_t(), static_cast<mp_bitcnt_t>(amount));
      mpz_class got;
      mqx::decodeFixed(got.get_mpz_t(), ev.output(0), Format::fixed(wF + wE + 2, 0, true));
      EXPECT_EQ(got, expected) << wE << "," << wF << " amount " << amount;
    }
  }
}

// Constants as bit strings of FloatingPoint(8,23) and Unsigned(31): the
// pattern as written.
TEST(ExpLogBuilderForms, ConstantsAsBitStrings) {
  mqx_test::TestModel b("explogReadings", mqx::LintMode::Structural);
  vorsk::FloatingPoint single(8, 23);
  vorsk::Unsigned u31(31);
  const std::string maxInput = "1000010101100010111001000010111";
  const std::string third = "00111110101010101010101010101011";
  vorsk::Signal* i = b.input("i", Format::fixed(1, 0, false));
  (void)i;
  b.output("max", constant(b.model.get(), &u31, maxInput, "maxInput"));
  b.output("third", constant(b.model.get(), &single, third, "cstOneThirdFP"));
  mqx::Evaluator& ev = b.make();
  ev.evaluate();
  EXPECT_EQ(mpz_class(ev.output(0)), mpz_class(maxInput, 2));
  EXPECT_EQ(mpz_class(ev.output(1)), mpz_class(third, 2));
  EXPECT_EQ(floatOf(Pattern(ev.output(1))), 0x1.555556p-2f);
}

// table with MPFR entries typed FloatingPoint(8,23) (each rounded to
// nearest even into the format) and with 36-bit fixed-point integers.
TEST(ExpLogBuilderForms, TablesOfFloatsAndOfWideIntegers) {
  mqx_test::TestModel b("explogReadings", mqx::LintMode::Structural);
  vorsk::Signal* addr = b.input("a", Format::fixed(3, 0, false));
  std::vector<mpfr_ptr> values;
  for (int i = 0; i < 8; ++i) {
    mpfr_ptr v = NumValue::allocateMPFR(100);
    mpfr_set_si(v, i - 3, MPFR_RNDN);
    mpfr_div_2ui(v, v, 8, MPFR_RNDN);
    mpfr_exp(v, v, MPFR_RNDN);
    values.push_back(v);
  }
  std::vector<simulation::MPZ> wide;
  for (int i = 0; i < 8; ++i) {
    simulation::MPZ n;
    mpz_set_ui(n.get(), 1);
    mpz_mul_2exp(n.get(), n.get(), 35);
    mpz_add_ui(n.get(), n.get(), static_cast<unsigned long>(i * 12345 + 1));
    wide.push_back(n);
  }
  vorsk::FloatingPoint single(8, 23);
  vorsk::FixedPoint wideType(36, 34, false);
  b.output("f", table(addr, values, &single, nullptr, "eA", true));
  b.output("w", table(addr, wide, &wideType, nullptr, "rpfxp", true));
  mqx::Evaluator& ev = b.make();
  for (int i = 0; i < 8; ++i) {
    ev.setInput(0, static_cast<long>(i));
    ev.evaluate();
    EXPECT_EQ(floatOf(Pattern(ev.output(0))), mpfr_get_flt(values[static_cast<std::size_t>(i)], MPFR_RNDN)) << i;
    EXPECT_EQ(mpz_cmp(ev.output(1), wide[static_cast<std::size_t>(i)].get()), 0) << i;
  }
  for (mpfr_ptr v : values)
    NumValue::releaseMPFR(v);
}

// packFloatingPointToMPZ of ln 2: the pattern of the float nearest to it.
TEST(ExpLogBuilderForms, PackingLnTwo) {
  mpfr_t ln2;
  mpfr_init2(ln2, 128);
  mpfr_const_log2(ln2, MPFR_RNDN);
  EXPECT_EQ(mpz_get_ui(packFloatingPointToMPZ(ln2, 8, 23).get()), bitsOf(0.6931472f));
  EXPECT_EQ(mpz_get_ui(packFloatingPointToMPZ(ln2, 11, 52).get()), bitsOf(0.6931471805599453));
  mpfr_clear(ln2);
}

// The device queries on a model with a device of hard single-precision
// multiply-add blocks, with the feature "UseHardFloatingPoint" on and off.
TEST(ExpLogBuilderForms, DeviceQueries) {
  const bool before = util::GetFeatureBooleanWithDefault("UseHardFloatingPoint", true);
  CModelOptions options(true);
  CModel model(&options, "queries");
  options.setDevice(device::deviceFactory.GetDevice("Helvane 10", "", "fast", "auto"));
  options.setOptionValue(floatOption::enableHardFP, 1);
  util::SetFeatureBoolean("UseHardFloatingPoint", true);
  EXPECT_TRUE(deviceSupportsSPMultAdd(&model));
  EXPECT_TRUE(hardFPEnabledOnModel(&model));
  util::SetFeatureBoolean("UseHardFloatingPoint", false);
  EXPECT_FALSE(deviceSupportsSPMultAdd(&model));
  EXPECT_FALSE(hardFPEnabledOnModel(&model));
  util::SetFeatureBoolean("UseHardFloatingPoint", before);
  EXPECT_EQ(util::GetFeatureBooleanWithDefault("UseHardFloatingPoint", true), before);
}

// ---------------------------------------------------------------- formats the tables cannot serve

// A fraction width above 52, or (ln(1 + x)) constants that do not fit the
// exponent field, are refused by the wrapper, before any port is
// disconnected; a logarithm whose table reads more address bits than the
// operand's fraction holds is refused by its kernel. The model goes whole.
TEST(ExpLogFormats, RefusedWithTheKeyedError) {
  struct Case {
    std::string core;
    std::function<DecomposeMathFunc*(unsigned, unsigned)> make;
    int wE, wF;
    std::string condition;
  };
  const std::string above = "the fraction width 53 is above 52, the widest the coefficient tables are made for";
  DMFxPTableGenerator logTables(false, {{10, 13, 1}, {10, 13, 1}}, {"log1pxox.cache", "log1pxo2oxm1.cache"});
  const int logAddress = static_cast<int>(simulation::bitsForAddr(logTables.getIntervals()));
  const std::vector<Case> cases{
      {"DMFloatExpE", [](unsigned e, unsigned f) { return new DMFloatExpE(e, f, true); }, 11, 53, above},
      {"DMFloatExp2", [](unsigned e, unsigned f) { return new DMFloatExp2(e, f); }, 11, 53, above},
      {"DMFloatExp10", [](unsigned e, unsigned f) { return new DMFloatExp10(e, f); }, 11, 53, above},
      {"DMFloatLoge", [](unsigned e, unsigned f) { return new DMFloatLoge(e, f, true); }, 11, 53, above},
      {"DMFloatLog2", [](unsigned e, unsigned f) { return new DMFloatLog2(e, f); }, 11, 53, above},
      {"DMFloatLog10", [](unsigned e, unsigned f) { return new DMFloatLog10(e, f); }, 11, 53, above},
      {"DMFloatExpEM1", [](unsigned e, unsigned f) { return new DMFloatExpEM1(e, f); }, 11, 53, above},
      {"DMFloatCbrt", [](unsigned e, unsigned f) { return new DMFloatCbrt(e, f); }, 11, 53, above},
      {"DMFloatLoge1px", [](unsigned e, unsigned f) { return new DMFloatLoge1px(e, f, SUBNORM_OFF); }, 11, 53,
       above},
      // ln(1 + x)'s branch bounds bias + wF + 1 and bias - (wF + 1) in the
      // exponent field.
      {"DMFloatLoge1px", [](unsigned e, unsigned f) { return new DMFloatLoge1px(e, f, SUBNORM_OFF); }, 4, 10,
       "the constant bias + 11 of the branch bounds does not fit the exponent field"},
      {"DMFloatLoge1px", [](unsigned e, unsigned f) { return new DMFloatLoge1px(e, f, SUBNORM_OFF); }, 4, 7,
       "the constant bias - 8 of the bound below which x is returned is negative"},
      {"DMFloatPow", [](unsigned e, unsigned f) { return new DMFloatPow(e, f, SUBNORM_OFF); }, 11, 53, above},
      {"DMFloatPowr", [](unsigned e, unsigned f) { return new DMFloatPowr(e, f, SUBNORM_OFF); }, 11, 53, above},
      // pow's integer test reads bias + wF in the exponent field.
      {"DMFloatPow", [](unsigned e, unsigned f) { return new DMFloatPow(e, f, SUBNORM_OFF); }, 4, 10,
       "the constant bias + 10 of the integer test does not fit the exponent field"},
      {"DMFloatLoge", [](unsigned e, unsigned f) { return new DMFloatLoge(e, f, true); }, 5, logAddress - 2,
       "the coefficient table reads " + std::to_string(logAddress) + " address bits of " +
           std::to_string(logAddress - 1) + " fraction bits"},
  };
  for (const Case& c : cases) {
    const std::size_t netsBefore = CNet::liveCount();
    {
      const Format f = Format::ieee(c.wE, c.wF);
      DecomposeMathFunc* core = c.make(static_cast<unsigned>(c.wE), static_cast<unsigned>(c.wF));
      // One floating-point operand port per input before the enable.
      UnitModel m(std::vector<Format>(static_cast<std::size_t>(core->countInputs() - 1), f), {f});
      m.add(core);
      try {
        m.model->Make();
        ADD_FAILURE() << c.core << " (" << c.wE << "," << c.wF << "): Make returned";
      } catch (const OSRLAException& e) {
        EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
        EXPECT_EQ(e.getMessage(), "The function core " + c.core +
                                      " cannot be built for the format (wE=" + std::to_string(c.wE) +
                                      ", wF=" + std::to_string(c.wF) + "): " + c.condition + ".");
      }
    }
    EXPECT_EQ(CNet::liveCount(), netsBefore) << c.core;
  }
}

// pown reads n as a signed integer of its port's width: an unsigned port
// (whose top bit would read as the sign) or a port with fraction bits is
// refused with the keyed error naming the core and the port, before
// anything is detached.
TEST(ExpLogFormats, PownIntegerPortRefused) {
  struct Case {
    Format n;
    std::string condition;
  };
  const std::vector<Case> cases{
      {Format::fixed(8, 0, false), "the integer port I_1 is unsigned (n is read as signed)"},
      {Format::fixed(8, 3, true), "the integer port I_1 has 3 fraction bits (n is read as an integer)"}};
  for (const Case& c : cases) {
    const std::size_t netsBefore = CNet::liveCount();
    {
      UnitModel m({kSingle, c.n}, {kSingle});
      m.add(new DMFloatPown(8, 23, SUBNORM_OFF));
      try {
        m.model->Make();
        ADD_FAILURE() << c.n.toString() << ": Make returned";
      } catch (const OSRLAException& e) {
        EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
        EXPECT_EQ(e.getMessage(),
                  "The function core DMFloatPown cannot be built for the format (wE=8, wF=23): " + c.condition + ".");
      }
    }
    EXPECT_EQ(CNet::liveCount(), netsBefore) << c.n.toString();
  }
}

} // namespace
