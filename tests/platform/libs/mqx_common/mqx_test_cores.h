#pragma once
// Function cores written for the tests, shaped like the library's cores:
// decompose disconnects the unit's ports, builds the datapath on signals of
// the old nets and joins the result to the old output net with a
// CBitSelect; Function computes the operation on MPFR numbers.

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/format.hpp>

#include "mqx_common/builders.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace mqx_test {

// Builds the signals of a unit's data inputs and its enable on their old
// nets, the data in the ports' formats.
struct UnitInputs {
  std::vector<vorsk::Signal*> data;
  vorsk::Signal* enable = nullptr;
};

inline UnitInputs takeInputs(CMathFunc* unit) {
  CModel* model = unit->GetModel();
  UnitInputs inputs;
  const int count = unit->countInPorts();
  for (int i = 0; i < count; ++i) {
    CFuncUnit::Port* port = unit->getInPort(i);
    const mqx::Format format = i + 1 < count ? port->getFormat() : mqx::Format::fixed(1, 0, false);
    CNet* net = port->disconnectAndGetOldNet();
    auto* s = new vorsk::Signal(model, net, model->newType(format), i + 1 < count ? "x" + std::to_string(i) : "enableSignal",
                                unit->GetName());
    if (i + 1 < count)
      inputs.data.push_back(s);
    else
      inputs.enable = s;
  }
  return inputs;
}

// Joins a result signal to output port k's old net through a CBitSelect.
inline void bindOutput(CMathFunc* unit, int k, vorsk::Signal* result, const char* pattern) {
  CModel* model = unit->GetModel();
  CFuncUnit::Port* port = unit->getOutPort(k);
  const mqx::Format format = port->getFormat();
  CNet* old = port->disconnectAndGetOldNet();
  const std::string name =
      model->CreateLocalName(boost::str(boost::format(pattern) % (model->getCreationId() + 1)), unit->GetName());
  auto* select = new CBitSelect(model, name, format.width() - 1, 0);
  auto* net = dynamic_cast<CNet*>(result->getConnection());
  ZARN_ASSERT(net != nullptr, "rN!=NULL");
  select->Connect(old, net);
  select->PropagateClocksAndWidths(nullptr);
  select->getOutPort(CBitSelect::O_DATA0)->setFormat(format);
}

// floor(a * b + c) in the output's fixed-point format; the wrong variant adds
// one unit of the output's last place.
class TestMultiplyAddCore : public DMTernaryFunc {
public:
  explicit TestMultiplyAddCore(bool wrong = false) : m_wrong(wrong) {}
  int getTypeId() const override { return classId.getId(); }
  bool decompose(CMathFunc* unit) override {
    const mqx::Format out = unit->getOutPort(0)->getFormat();
    UnitInputs in = takeInputs(unit);
    vorsk::Signal* p = mult(in.data[0], in.data[1], in.enable, "p");
    vorsk::Signal* s = add(p, in.data[2], in.enable, "s");
    std::unique_ptr<vorsk::Type> type(out.newType());
    vorsk::Signal* r = rangeS(s, type.get(), false, "r");
    if (m_wrong) {
      vorsk::Signal* bumped = add(r, ulp(r), in.enable, "bumped");
      r = rangeS(bumped, type.get(), false, "r2");
    }
    bindOutput(unit, 0, r, "maddR_uid%d");
    return true;
  }
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool) override {
    mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
    mpfr_t product;
    mpfr_init2(product, mpfr_get_prec(in[0].fp) + mpfr_get_prec(in[1].fp));
    mpfr_mul(product, in[0].fp, in[1].fp, MPFR_RNDN);  // exact
    mpfr_add(r, product, in[2].fp, roundings[0]);
    mpfr_clear(product);
    out.emplace_back(r);
  }
  static inline DMFUniqueId classId;

private:
  bool m_wrong;
};

// The mean of two unsigned integers on a grid of halves, computed as
// floor((a + b) / 2) plus one half-step when the sum is odd and a is odd:
// always one of the two neighbours of the exact mean (faithful), not always
// the one a rounding mode picks.
class TestMeanCore : public DMBinaryFunc {
public:
  int getTypeId() const override { return classId.getId(); }
  bool decompose(CMathFunc* unit) override {
    const mqx::Format out = unit->getOutPort(0)->getFormat();
    UnitInputs in = takeInputs(unit);
    vorsk::Signal* s = add(in.data[0], in.data[1], in.enable, "s");
    const mqx::Format fs = mqx::Format::of(s->getType());
    vorsk::Signal* half = range(s, fs.w - 1, 1, nullptr, "half");
    vorsk::Signal* up = And(lsbU(s), lsbU(in.data[0]), in.enable, "up");
    vorsk::Signal* mean = add(half, up, in.enable, "mean");
    std::unique_ptr<vorsk::Type> type(out.newType());
    bindOutput(unit, 0, rangeS(mean, type.get(), false, "r"), "meanR_uid%d");
    return true;
  }
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool) override {
    mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
    mpfr_add(r, in[0].fp, in[1].fp, roundings[0]);
    mpfr_div_2ui(r, r, 1, roundings[0]);
    out.emplace_back(r);
  }
  static inline DMFUniqueId classId;
};

// Floating-point negation by flipping the sign bit; the wrong variant also
// flips the last fraction bit. With flagZero, Function marks a zero operand
// as giving no value (flag 1); with throwing, Function throws.
class TestNegateCore : public DMUnaryFunc {
public:
  explicit TestNegateCore(bool wrong = false, bool flagZero = false, bool throwing = false)
      : m_wrong(wrong), m_flagZero(flagZero), m_throwing(throwing) {}
  int getTypeId() const override { return classId.getId(); }
  bool decompose(CMathFunc* unit) override {
    CFuncUnit::Port* px = unit->getInPort(0);
    const bool ieee = px->isIEEE();
    const int wE = px->getWE(), wF = px->getWF();
    CModel* model = unit->GetModel();
    CNet* net = px->disconnectAndGetOldNet();
    vorsk::Signal* x = buildFPSignal(model, net, ieee, wE, wF, "x", unit->GetName());
    vorsk::Signal* flipped = inv(sign(x, "signX"), nullptr, "negSign");
    vorsk::Signal* body = range(x, wE + wF - 1, 0, nullptr, "body");
    if (m_wrong) body = Xor(body, one(model), nullptr, "broken");
    vorsk::FloatingPoint ieeeType(wE, wF);
    vorsk::FPLib fplibType(wE, wF);
    vorsk::Signal* r = ieee ? conc(flipped, body, "r", &ieeeType)
                            : conc(range(x, wE + wF + 2, wE + wF + 1), flipped, body, "r", &fplibType);
    bindOutput(unit, 0, r, "negR_uid%d");
    return true;
  }
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override {
    if (m_throwing) throw std::runtime_error("no model of this operation");
    mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
    const int ternary = mpfr_neg(r, in[0].fp, roundings[0]);
    if (subnormalize) mpfr_subnormalize(r, ternary, roundings[0]);
    NumValue value(r);
    if (m_flagZero && mpfr_zero_p(in[0].fp)) value.flag = 1;
    out.push_back(value);
  }
  static inline DMFUniqueId classId;

private:
  bool m_wrong;
  bool m_flagZero;
  bool m_throwing;
};

// A core whose datapath and model are set apart, so that a test chooses
// both sides of a comparison: the datapath passes its first operand's bits
// through (any format), Function gives the value of the second operand
// times `factor` (one rounding, in the row's mode, subnormalised when
// asked). A factor slightly above 1 puts the exact result strictly between
// two values of a floating-point format; a NaN factor makes Function give
// NaN.
class TestPatternCore : public DMBinaryFunc {
public:
  explicit TestPatternCore(double factor = 1.0) : m_factor(factor) {}
  int getTypeId() const override { return classId.getId(); }
  bool decompose(CMathFunc* unit) override {
    CFuncUnit::Port* px = unit->getInPort(0);
    CModel* model = unit->GetModel();
    const mqx::Format format = px->getFormat();
    unit->getInPort(1)->disconnectAndGetOldNet();
    unit->getInPort(2)->disconnectAndGetOldNet();
    CNet* net = px->disconnectAndGetOldNet();
    auto* x = new vorsk::Signal(model, net, model->newType(format), "x", unit->GetName());
    bindOutput(unit, 0, x, "patternR_uid%d");
    return true;
  }
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override {
    mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
    const int ternary = mpfr_mul_d(r, in[1].fp, m_factor, roundings[0]);
    if (subnormalize) mpfr_subnormalize(r, ternary, roundings[0]);
    out.emplace_back(r);
  }
  static inline DMFUniqueId classId;

private:
  double m_factor;
};

// A fixed-point core of one unsigned input that produces a lint finding of
// one kind: with a table its datapath reads 5 entries (x itself) at every
// address, so that addresses 5 to 7 read past the end and give 0, as
// Function does; with a width fault it reads the input net through a signal
// two bits wider than the net.
class TestLintCore : public DMUnaryFunc {
public:
  enum Kind { TablePastEnd, WidthFault };
  explicit TestLintCore(Kind kind) : m_kind(kind) {}
  int getTypeId() const override { return classId.getId(); }
  bool decompose(CMathFunc* unit) override {
    const mqx::Format out = unit->getOutPort(0)->getFormat();
    UnitInputs in = takeInputs(unit);
    vorsk::Signal* x = in.data[0];
    std::unique_ptr<vorsk::Type> type(out.newType());
    vorsk::Signal* r = nullptr;
    if (m_kind == TablePastEnd) {
      r = table(x, std::vector<std::int64_t>{0, 1, 2, 3, 4}, type.get(), in.enable, "t");
    } else {
      CModel* model = unit->GetModel();
      const mqx::Format f = mqx::Format::of(x->getType());
      auto* wide = new vorsk::Signal(model, x->getConnection(), model->newType(mqx::Format::fixed(f.w + 2, f.f, f.s)),
                                     "wide", unit->GetName());
      r = rangeS(wide, type.get(), false, "r");
    }
    bindOutput(unit, 0, r, "lintR_uid%d");
    return true;
  }
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t>, bool) override {
    mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
    if (m_kind == TablePastEnd && mpfr_cmp_ui(in[0].fp, 5) >= 0)
      mpfr_set_ui(r, 0, MPFR_RNDN);
    else
      mpfr_set(r, in[0].fp, MPFR_RNDN);
    out.emplace_back(r);
  }
  static inline DMFUniqueId classId;

private:
  Kind m_kind;
};

// The shape of the fixed-point polynomial evaluator: the formats of every
// Horner stage are planned in the constructor with the kit's format
// operations, and the kernel builds the stages with range, truncMult and add
// (taking the rounding branch when truncMult asks for it).
class TestHornerCore {
public:
  TestHornerCore(vorsk::FixedPoint* x, std::vector<vorsk::FixedPoint*> coefficients)
      : X(*x), n(static_cast<int>(coefficients.size()) - 1) {
    for (vorsk::FixedPoint* c : coefficients) C.emplace_back(*c);
    dropBits.push_back(0);
    for (int j = 1; j <= n; ++j) dropBits.push_back(std::max(0, X.width() - C[static_cast<std::size_t>(n - j + 1)].width()));
    for (int j = 0; j <= n; ++j) guardBits.push_back(j < n ? 1 : 2);
    ST.emplace_back(C[static_cast<std::size_t>(n)]);
    XT.emplace_back(X);
    PTT.emplace_back(X);
    for (int j = 1; j <= n; ++j) {
      std::unique_ptr<vorsk::FixedPoint> xt(vorsk::FixedPoint::trunc(&X, vorsk::FixedPoint::BIT, dropBits[static_cast<std::size_t>(j)]));
      std::unique_ptr<vorsk::FixedPoint> pt(vorsk::FixedPoint::mul(xt.get(), &ST.back()));
      vorsk::FixedPoint& c = C[static_cast<std::size_t>(n - j)];
      std::unique_ptr<vorsk::FixedPoint> ptt(
          vorsk::FixedPoint::trunc(pt.get(), vorsk::FixedPoint::POS, -(c.fraction() + guardBits[static_cast<std::size_t>(j)])));
      std::unique_ptr<vorsk::FixedPoint> st(vorsk::FixedPoint::add(&c, ptt.get()));
      XT.emplace_back(*xt);
      PTT.emplace_back(*ptt);
      ST.emplace_back(*st);
    }
  }

  vorsk::FixedPoint plannedOutput() const { return ST.back(); }

  // inputs: x, then a0..an.
  vorsk::Signal* kernel(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable, bool& roundingTaken) {
    vorsk::Signal* x = inputs[0];
    CModel* model = getCModels({x})[0];
    vorsk::Signal* s = new vorsk::Signal(inputs[static_cast<std::size_t>(n + 1)]);
    roundingTaken = false;
    for (int j = 1; j <= n; ++j) {
      vorsk::Signal* c = inputs[static_cast<std::size_t>(n - j + 1)];
      vorsk::Signal* yT = range(x, X.width() - 1, dropBits[static_cast<std::size_t>(j)],
                                &XT[static_cast<std::size_t>(j)], "yT" + std::to_string(j));
      TruncMultResult pT = truncMult(yT, s, PTT[static_cast<std::size_t>(j)].width(), enable, "pT" + std::to_string(j), true);
      if (!pT.roundingBitRequested) {
        s = add(c, pT, enable, "s" + std::to_string(j));
        continue;
      }
      roundingTaken = true;
      const int fp = mqx::Format::of(pT.signal->getType()).f;
      const mqx::Format fc = mqx::Format::of(c->getType());
      vorsk::Unsigned rType(fp - fc.f);
      vorsk::Signal* r = constant(model, &rType, 1, "rndBit", x->basename());
      vorsk::Signal* cr = conc(c, r, "cIncludingRoundingBit");
      vorsk::FixedPoint crType(fc.w - fc.f + fp, fp, fc.s);
      cr = reinterpret(cr, &crType, "cIncludingRoundingBitFxP");
      vorsk::Signal* t = add(cr, pT, enable, "ts" + std::to_string(j));
      const mqx::Format ft = mqx::Format::of(t->getType());
      vorsk::FixedPoint sType(ft.w - 1, ft.f - 1, ft.s);
      s = range(t, ft.w - 1, 1, &sType, "s" + std::to_string(j));
    }
    return s;
  }

  vorsk::FixedPoint X;
  int n;
  std::vector<vorsk::FixedPoint> C;
  std::vector<int> dropBits;
  std::vector<int> guardBits;
  std::vector<vorsk::FixedPoint> XT, PTT, ST;
};

} // namespace mqx_test
