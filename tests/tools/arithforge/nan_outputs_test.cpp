// The NaN a core writes: sign 0, exponent all ones, fraction 1 (the
// generator's page), whatever NaN or sign came in; the absolute value,
// which clears the sign bit alone, keeps the fraction. Every one- and two-input
// floating-point operator of the narrow-format sweep, built at (8,23) and at
// (5,10) and evaluated bit for bit on NaNs of either sign and another
// operand of either sign (1, -1, 0, infinity); each IEEE output that is a
// NaN must be that one. The cube root and e^x - 1 once kept a negative
// NaN's sign (FFB76759 gave FF800001), floor and ceiling its sign and
// fraction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gmpxx.h>

#include "classic_flow_test_support.h"
#include "mqx_common/evaluator.h"
#include "narrow_formats.h"

namespace nan_outputs_test {

using arithforge_flow_test::ReadRun;
using arithforge_flow_test::runLine;

struct Case {
  const narrow_formats::Operator* op;
  int wE, wF;
  std::string name;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class NaNOutputs : public arithforge_flow_test::ClassicFlowTest, public ::testing::WithParamInterface<Case> {};
class NaNOutputsOnce : public arithforge_flow_test::ClassicFlowTest {};

mpz_class ieee(const mqx::Format& f, bool negative, unsigned long exponent, const mpz_class& fraction) {
  mpz_class v = (mpz_class(exponent) << f.wF) | fraction;
  if (negative) v |= mpz_class(1) << (f.wE + f.wF);
  return v;
}

TEST_P(NaNOutputs, EveryNaNResultHasSignZeroAndFractionOne) {
  const Case& c = GetParam();
  const narrow_formats::Operator* op = c.op;
  narrow_formats::Row row;
  row.op = op;
  row.format = {c.wE, c.wF};
  std::vector<std::string> args = {"-noFileGenerate"};
  for (const std::string& a : row.command()) args.push_back(a);
  ReadRun run;
  ASSERT_EQ(runLine(run, args), 0) << run.printed;
  // The absolute value clears the sign bit alone: a NaN keeps its fraction.
  const bool signBitOnly = op->name == "FPAbs";
  mqx::Evaluator ev(*run.run->unitModel);
  std::vector<int> floats;
  for (int k = 0; k < ev.numInputs(); ++k)
    if (ev.inputFormat(k).kind == mqx::Format::IEEE) floats.push_back(k);
  ASSERT_FALSE(floats.empty());
  std::size_t nans = 0;
  for (int nanInput : floats) {
    const mqx::Format& f = ev.inputFormat(nanInput);
    const unsigned long top = (1UL << f.wE) - 1, bias = (1UL << (f.wE - 1)) - 1;
    // A signalling-looking and a quiet-looking payload.
    const mpz_class payloads[] = {(mpz_class(0x376759) & ((mpz_class(1) << f.wF) - 1)) | 1,
                                  mpz_class(1) << (f.wF - 1)};
    for (const mpz_class& payload : payloads)
      for (bool negative : {true, false})
        for (const mpz_class& other : {ieee(f, false, bias, 0), ieee(f, true, bias, 0), ieee(f, false, 0, 0),
                                       ieee(f, true, top, 0)}) {
          for (int k = 0; k < ev.numInputs(); ++k) {
            if (k == nanInput)
              ev.setInput(k, ieee(f, negative, top, payload).get_mpz_t());
            else if (ev.inputFormat(k).kind == mqx::Format::IEEE)
              ev.setInput(k, other.get_mpz_t());
            else
              ev.setInput(k, 1L);  // an integer or a select: 1
          }
          ev.evaluate();
          for (int j = 0; j < ev.numOutputs(); ++j) {
            const mqx::Format& o = ev.outputFormat(j);
            if (o.kind != mqx::Format::IEEE) continue;
            const mpz_class got(ev.output(j));
            const mpz_class magnitude = got & ((mpz_class(1) << (o.wE + o.wF)) - 1);
            const mpz_class infinity = mpz_class((1UL << o.wE) - 1) << o.wF;
            if (magnitude <= infinity) continue;  // not a NaN
            ++nans;
            const mpz_class expected = signBitOnly ? mpz_class(infinity + payload) : mpz_class(infinity + 1);
            EXPECT_EQ(got, expected) << c.name << ": input " << nanInput << " NaN "
                                         << ieee(f, negative, top, payload).get_str(16) << ", other "
                                         << other.get_str(16) << ": output " << j << " is " << got.get_str(16);
            if (HasFailure()) return;
          }
        }
  }
  RecordProperty("nanResults", static_cast<int>(nans));
}

// The rows that once failed, bit for bit: FFB76759 at (8,23) gives the NaN
// 7F800001.
TEST_F(NaNOutputsOnce, CubeRootAndExpMinusOneOfANegativeNaN) {
  for (const char* name : {"FPCbrt", "FPExpM1"}) {
    ReadRun run;
    ASSERT_EQ(runLine(run, {"-noFileGenerate", name, "8", "23"}), 0) << run.printed;
    mqx::Evaluator ev(*run.run->unitModel);
    ev.setInput(0, mpz_class(0xFFB76759UL).get_mpz_t());
    ev.evaluate();
    EXPECT_EQ(mpz_class(ev.output(0)), mpz_class(0x7F800001UL)) << name;
  }
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const narrow_formats::Operator& op : narrow_formats::operators())
    for (auto [wE, wF] : {std::pair{8, 23}, std::pair{5, 10}}) {
      std::string name = op.name;
      for (const std::string& a : op.extra) name += "_" + (a[0] == '-' ? "m" + a.substr(1) : a);
      out.push_back({&op, wE, wF, name + "_" + std::to_string(wE) + "_" + std::to_string(wF)});
    }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Operators, NaNOutputs, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace nan_outputs_test
