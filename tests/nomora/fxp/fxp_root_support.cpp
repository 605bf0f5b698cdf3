// What the tests of the two root cores share.

#include "fxp_root_support.h"

#include <algorithm>
#include <memory>

#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "nomora/fxp/hw_fxp_invsqrt.h"
#include "nomora/fxp/hw_fxp_sqrt.h"
#include "vorsk/generator_types.h"

namespace nomora_test {

std::string describe(const RootConfig& c) {
  return std::string(c.kind == RootKind::Inverse ? "1/sqrt " : "sqrt ") + c.in.toString() + " -> " +
         c.out.toString() + (c.oneTwo ? " [1,2)" : "") + " method " + std::to_string(c.method);
}

bool onOneTwoDatapath(const RootConfig& c) {
  // Direct tables reach 10 bits for the inverse root and 11 for the root, and the flag changes
  // nothing there: a flagged 11-bit input gives true for Inverse but false for Square.
  return c.oneTwo && c.in.w > (c.kind == RootKind::Inverse ? 10 : 11);
}

DecomposeMathFunc* newRootCore(const RootConfig& c) {
  vorsk::FixedPoint* in = keptFormat(c.in);
  vorsk::FixedPoint* out = keptFormat(c.out);
  if (c.kind == RootKind::Inverse) return new DMFxPInvSQRT(in, out, c.oneTwo, c.method);
  return new DMFxPSQRT(in, out, c.oneTwo, c.method);
}

mqx::testing::CoreHarness::CoreFactory rootCore(const RootConfig& c) {
  // Captures the configuration by value, so the factory may outlive the caller's object.
  return [c] { return newRootCore(c); };
}

mpq_class rootOracle(RootKind kind, const mpq_class& x, const Format& out) {
  // For an unsigned (4, 4) output this is 15/16.
  const mpq_class largest(fixedMaxInteger(out), mpz_class(1) << out.f);
  // Zero must return before MPFR, whose reciprocal root of 0 is infinity, which no rational can
  // hold.
  if (kind == RootKind::Inverse && x == 0) return largest;
  const mpq_class r = mpfrReference(kind == RootKind::Inverse ? mpfr_rec_sqrt : mpfr_sqrt, x, out.w + 64);
  return std::min(r, largest);
}

std::vector<std::string> unitNames(CModel& model) {
  std::vector<std::string> names;
  for (CFuncUnit* u : model.GetFuncUnits()) names.push_back(u->GetName());
  return names;
}

bool hasUnit(CModel& model, const std::string& name) {
  const std::vector<std::string> names = unitNames(model);
  return std::find(names.begin(), names.end(), name) != names.end();
}

CNet* signalNet(CModel& model, const std::string& name) {
  for (CFuncUnit* u : model.GetFuncUnits())
    if (u->GetName() == name) return u->getOutPort(0)->GetNet();
  // Callers must check for null before using the net.
  return nullptr;
}

MeasuredError measureRootError(mqx::testing::CoreHarness& harness, const RootConfig& c, const Vectors& vectors) {
  MeasuredError m;
  mqx::Evaluator& ev = harness.evaluator();
  for (const std::vector<Pattern>& v : vectors) {
    // Keeps the low w bits so that a signed input counts as unsigned: -1.0 in a signed (8, 4)
    // format is 11110000, read as 240/16 = 15.
    const mpz_class bits = mpz_class(v[0].get()) & ((mpz_class(1) << c.in.w) - 1);
    const mpq_class x = fixedValue(Pattern(bits.get_mpz_t()), Format::fixed(c.in.w, c.in.f, false));
    // Skipped inputs stay out of the measured count, so callers can check that measured plus
    // skipped equals the number of vectors.
    if (onOneTwoDatapath(c) && (x < 1 || x >= 2)) continue;
    ev.setInput(0, v[0].get());
    ev.evaluate();
    const mpq_class e = errorInUnits(Pattern(ev.output(0)), c.out, rootOracle(c.kind, x, c.out));
    ++m.measured;
    // The strict comparison keeps the first of equally bad inputs; if no error exceeds 0, the
    // reported input stays 0.
    if (e > m.error) {
      m.error = e;
      m.at = x;
    }
  }
  return m;
}

} // namespace nomora_test
