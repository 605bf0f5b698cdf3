// The records through the framework: tableGenerator and polynomialEvaluator
// on a generation model, made and evaluated on 1,000 seeded arguments,
// equal the test's Horner model bit for bit. One record of every file, and
// every record of the reciprocal and square-root files.

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "cache_test_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/framework/builder_fp.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace nomora_cache_framework_test {

using nomora_cache_test::CacheFile;
using nomora_cache_test::CacheRecord;
using nomora_test::Fmt;

// The expected values come from a second route: the record's raw rows go straight into
// hornerModel, without the table or the netlist. fuse reaches only the table's options and not the
// reference, so both settings must give the same bits.
void checkRecord(const CacheFile& file, const CacheRecord& r, bool fuse) {
  SCOPED_TRACE(file.name + " (" + std::to_string(r.key.inPrecision) + ", " + std::to_string(r.key.outPrecision) + ", " +
               std::to_string(r.key.degree) + ")");
  const int in = r.key.inPrecision, a = r.a();
  CModelOptions options(true);
  // Declared before cleanup, so the created signals are cleared while the model still exists, also
  // when an ASSERT returns early.
  CModel model(&options, "framework");
  model.setLintMode(mqx::LintMode::Structural);
  struct Cleanup {
    ~Cleanup() { SignalManager::clearCreatedSignals(); }
  } cleanup;
  // The argument: in fraction bits; its top a bits address the rows.
  vorsk::FixedPoint yType(in, in, false);
  vorsk::Signal* y = model.AddInputPort("y", &yType);
  ::testing::internal::CaptureStdout(); // a width-0 argument is reported
  std::unique_ptr<TableGeneratorOutput> table(
      tableGenerator(y, nullptr, TableGeneratorOptions(r.key, fuse, file.name), "coefficients"));
  ASSERT_EQ(table->addressBits, a);
  vorsk::FixedPoint zType(in - a, in, false);
  // The offset within the row keeps y's scale of in fraction bits, so z < 2^-a. With one row per
  // argument (a == in) it has no bits left.
  vorsk::Signal* z = range(y, in - a - 1, 0, &zType, "z");
  vorsk::Signal* p = polynomialEvaluator(z, table->coefficients, nullptr, "pe");
  model.AddOutputPort("p", p);
  model.Make();
  ::testing::internal::GetCapturedStdout();

  const std::optional<nomora_test::HornerPlan> plan = nomora_test::HornerPlan::make(Fmt{in - a, in, false}, r.formats);
  ASSERT_TRUE(plan.has_value());
  // The raw comparison below means something only if the evaluator ends in the same format as the
  // plan's last step.
  ASSERT_EQ(Fmt::of(p->fxp()), plan->ST.back());
  mqx::Evaluator ev(model);
  gmp_randclass random(gmp_randinit_default);
  // Seeded from the key, so a failing argument comes up again on the next run.
  random.seed(static_cast<unsigned long>(in * 1000 + r.key.outPrecision * 10 + r.key.degree));
  const mpz_class ones = (mpz_class(1) << in) - 1;
  for (int i = 0; i < 1002; ++i) {
    // Zero reads the first row at offset 0, all ones the last row at its largest offset; the other
    // 1,000 are random.
    const mpz_class v = i == 0 ? mpz_class(0) : i == 1 ? ones : mpz_class(random.get_z_bits(in));
    ev.setInput(0, v.get_mpz_t());
    ev.evaluate();
    // With in = 10 and a = 4, v = 677 gives row 677 >> 6 = 10 and x = 677 & 63 = 37.
    const long row = static_cast<long>(mpz_class(v >> (in - a)).get_si());
    const mpz_class x = v & ((mpz_class(1) << (in - a)) - 1);
    const nomora_test::HornerResult want =
        nomora_test::hornerModel(*plan, x, r.raw[static_cast<std::size_t>(row)], false);
    ASSERT_EQ(mpz_class(ev.output(0)), nomora_test::rawOf(want.v, want.format.w)) << "argument " << v.get_str();
  }
}

class NomoraCacheFramework : public ::testing::TestWithParam<std::string> {};

TEST_P(NomoraCacheFramework, TableAndEvaluatorEqualTheModel) {
  const CacheFile& file = nomora_cache_test::installedFile(GetParam());
  const bool every = file.name == "inverse.cache" || file.name == "inv1o1pX.cache" || file.name == "sqrt1pxo2.cache" ||
                     file.name == "sqrt2p2xo2.cache";
  if (every) {
    // Odd indices take fuse = true, even ones false. An ASSERT leaves only checkRecord, so the
    // later records are still checked.
    for (std::size_t i = 0; i < file.records.size(); ++i) checkRecord(file, file.records[i], i % 2 == 1);
  } else {
    checkRecord(file, file.records[file.records.size() / 2], true);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, NomoraCacheFramework, ::testing::ValuesIn(nomora_cache_test::fileNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // Drops the six characters of ".cache", as a dot is not allowed in a
                           // GoogleTest parameter name.
                           return info.param.substr(0, info.param.size() - 6);
                         });

} // namespace nomora_cache_framework_test
