// The multiplier, the adder-subtractor, the accumulator and the parallel
// adder.

#include "module.h"
#include "vexl/containers.h"
#include "vexl/words.h"

namespace vexl_model {

namespace {

using vast_stl::Bundle;

// The adder-subtractor of numl_int on module values: {sum, carry out,
// overflow}, all undefined when an operand is. Unsigned overflow is the
// carry out.
Bundle AddSubValues(const Value& a, const Value& b, const Value& cin, bool subtract, bool isSigned) {
  // The operands must share a's width, because AddSub reads that many bits from both. With 4 bits,
  // 9 + 8 gives sum 1 and carry 1; signed 7 + 1 gives the bits 1000 with overflow set and no
  // carry, since 8 lies outside -8 .. 7.
  const int w = a.width;
  if (a.undefined || b.undefined || cin.undefined)
    return {Value::Undefined(w), Value::Undefined(1), Value::Undefined(1)};
  Value r(w);
  bool carry = false, overflow = false;
  numl_int::AddSub(r.words.data(), a.words.data(), b.words.data(), w, subtract, cin.bit(0), &carry, &overflow);
  return {r, Value(1, carry), Value(1, isSigned ? overflow : carry)};
}

// ---------------------------------------------------------------------------

enum { kMultClock, kMultDataa, kMultDatab, kMultSum, kMultAclr, kMultClken, kMultResult };
// The rows must stand in the order of the enum above, as the module reads and writes ports by
// these indices. The last field is what a control reads when the port is absent, so a missing
// clken enables the clock.
const std::vector<PortSpec> kMultPorts = {
    {"clock", PortKind::Clock, false},   {"dataa", PortKind::Input, false}, {"datab", PortKind::Input, false},
    {"sum", PortKind::Input, false},     {"aclr", PortKind::Input, false},  {"clken", PortKind::Input, true},
    {"result", PortKind::Output, false},
};

class LpmMult : public vexl::Module {
public:
  // The bundle given to reset is the cleared state of the pipeline and must match the shape that
  // evaluate advances: one value of wp_ bits.
  void configure(Frame& f) override {
    Params p(f);
    signed_ = p.choice("lpm_representation", "UNSIGNED", {"UNSIGNED", "SIGNED"}) == 1;
    wa_ = p.integerIn("lpm_widtha", 1, 1, kMaxWidth);
    wb_ = p.integerIn("lpm_widthb", 1, 1, kMaxWidth);
    wp_ = p.integerIn("lpm_widthp", 1, 1, kMaxWidth);
    ws_ = p.integerIn("lpm_widths", 1, 1, kMaxWidth);
    pipe_.reset(p.integerIn("lpm_pipeline", 0, 0, kMaxStages), {Value(wp_)});
  }
  void evaluate(Frame& f, bool edge) override {
    // Operands are brought to the result width first, so one multiplication modulo 2^wp_ serves
    // both representations. With 4-bit inputs and an 8-bit result, 0xF times 3 is 0xFF * 3 = 0xFD
    // (-3) when signed and 0x2D (45) when unsigned.
    const Value a = Extend(f.data(kMultDataa, wa_), wp_, signed_);
    const Value b = Extend(f.data(kMultDatab, wb_), wp_, signed_);
    const Value s = Extend(f.data(kMultSum, ws_), wp_, signed_);
    const Bundle now = {AddMod(MulMod(a, b), s)};
    if (edge && f.control(kMultClken)) pipe_.advance(now);
    // Clearing comes after the advance, so aclr wins over an edge in the same evaluation; it also
    // acts when there is no edge.
    if (f.control(kMultAclr)) pipe_.clear();
    f.setOutput(kMultResult, pipe_.out(now)[0]);
  }

private:
  bool signed_ = false;
  int wa_ = 1, wb_ = 1, wp_ = 1, ws_ = 1;
  vast_stl::Pipeline pipe_;
};

// ---------------------------------------------------------------------------

enum { kAsClock, kAsCin, kAsDataa, kAsDatab, kAsAddSub, kAsClken, kAsAclr, kAsResult, kAsCout, kAsOverflow };
const std::vector<PortSpec> kAddSubPorts = {
    {"clock", PortKind::Clock, false},     {"cin", PortKind::Input, false},     {"dataa", PortKind::Input, false},
    {"datab", PortKind::Input, false},     {"add_sub", PortKind::Input, true},  {"clken", PortKind::Input, true},
    {"aclr", PortKind::Input, false},      {"result", PortKind::Output, false}, {"cout", PortKind::Output, false},
    {"overflow", PortKind::Output, false},
};

class LpmAddSub : public vexl::Module {
public:
  void configure(Frame& f) override {
    Params p(f);
    signed_ = p.choice("lpm_representation", "UNSIGNED", {"UNSIGNED", "SIGNED"}) == 1;
    direction_ = p.choice("lpm_direction", "UNUSED", {"ADD", "SUB", "UNUSED"});
    w_ = p.integerIn("lpm_width", 1, 1, kMaxWidth);
    // Sum, carry and overflow travel as one bundle, in the order in which evaluate hands them to
    // the outputs, so they stay aligned at every latency.
    pipe_.reset(p.integerIn("lpm_pipeline", 0, 0, kMaxStages), {Value(w_), Value(1), Value(1)});
  }
  void evaluate(Frame& f, bool edge) override {
    // A fixed direction overrides the port. With direction 2 (UNUSED) the port decides: high adds,
    // low subtracts, and an absent port defaults to high.
    const bool subtract = direction_ == 1 || (direction_ == 2 && !f.control(kAsAddSub));
    const Bundle now = AddSubValues(f.data(kAsDataa, w_), f.data(kAsDatab, w_), f.data(kAsCin, 1), subtract, signed_);
    if (edge && f.control(kAsClken)) pipe_.advance(now);
    if (f.control(kAsAclr)) pipe_.clear();
    const Bundle& out = pipe_.out(now);
    f.setOutput(kAsResult, out[0]);
    f.setOutput(kAsCout, out[1]);
    f.setOutput(kAsOverflow, out[2]);
  }

private:
  bool signed_ = false;
  int direction_ = 2;
  int w_ = 1;
  vast_stl::Pipeline pipe_;
};

// ---------------------------------------------------------------------------

enum {
  kAccClock,
  kAccCin,
  kAccData,
  kAccAddSub,
  kAccSload,
  kAccClken,
  kAccSignData,
  kAccAclr,
  kAccResult,
  kAccCout,
  kAccOverflow
};
const std::vector<PortSpec> kAccPorts = {
    {"clock", PortKind::Clock, false},     {"cin", PortKind::Input, false},       {"data", PortKind::Input, false},
    {"add_sub", PortKind::Input, true},    {"sload", PortKind::Input, false},     {"clken", PortKind::Input, true},
    {"sign_data", PortKind::Input, false}, {"aclr", PortKind::Input, false},      {"result", PortKind::Output, false},
    {"cout", PortKind::Output, false},     {"overflow", PortKind::Output, false},
};

class PdcAccumulate : public vexl::Module {
public:
  void configure(Frame& f) override {
    Params p(f);
    signed_ = p.choice("lpm_representation", "UNSIGNED", {"UNSIGNED", "SIGNED"}) == 1;
    win_ = p.integerIn("width_in", 4, 1, kMaxWidth);
    wout_ = p.integerIn("width_out", 8, 1, kMaxWidth);
    // The cleared state is kept because aclr restores it later; the accumulator and the extra
    // stages both start from it.
    cleared_ = {Value(wout_), Value(1), Value(1)};
    acc_ = cleared_;
    extra_.reset(p.integerIn("extra_latency", 0, 0, kMaxStages), cleared_);
  }
  // The accumulator is itself a register, changed only by an enabled edge or by aclr; the extra
  // stages only delay what it shows.
  void evaluate(Frame& f, bool edge) override {
    if (edge && f.control(kAccClken)) {
      // The extra stages take the accumulator as it was before this edge.
      extra_.advance(acc_);
      // sign_data can turn signed treatment on for a single edge, but it cannot turn it off when
      // the parameter says SIGNED.
      const bool isSigned = signed_ || f.control(kAccSignData);
      // sload replaces the old sum by zero, not the result by the data: the addition or
      // subtraction still happens. Loading 5 with add_sub low gives 0xFB in 8 bits. The zero base
      // also lets an undefined accumulator recover, which otherwise stays undefined until aclr.
      const Value base = f.control(kAccSload) ? Value(wout_) : acc_[0];
      const Value d = Extend(f.data(kAccData, win_), wout_, isSigned);
      acc_ = AddSubValues(base, d, f.data(kAccCin, 1), !f.control(kAccAddSub), isSigned);
    }
    // The stages are cleared along with the accumulator; otherwise sums from before the clear
    // would still come out on later edges.
    if (f.control(kAccAclr)) {
      acc_ = cleared_;
      extra_.clear();
    }
    const Bundle& out = extra_.out(acc_);
    f.setOutput(kAccResult, out[0]);
    f.setOutput(kAccCout, out[1]);
    f.setOutput(kAccOverflow, out[2]);
  }

private:
  bool signed_ = false;
  int win_ = 4, wout_ = 8;
  Bundle cleared_, acc_;
  vast_stl::Pipeline extra_;
};

// ---------------------------------------------------------------------------

enum { kPaClock, kPaData, kPaAclr, kPaClken, kPaResult };
const std::vector<PortSpec> kParallelPorts = {
    {"clock", PortKind::Clock, false}, {"data", PortKind::Input, false},    {"aclr", PortKind::Input, false},
    {"clken", PortKind::Input, true},  {"result", PortKind::Output, false},
};

class ParallelAdd : public vexl::Module {
public:
  void configure(Frame& f) override {
    Params p(f);
    width_ = p.integerIn("width", 4, 1, kMaxWidth);
    size_ = p.integerIn("size", 2, 1, kMaxWidth);
    // Each factor may pass its own range check while the product does not, and evaluate reads the
    // whole bus of width_ * size_ bits as one value.
    if (long(width_) * size_ > kMaxWidth) p.reject("size");
    widthr_ = p.integerIn("widthr", 4, 1, kMaxWidth);
    shift_ = p.integerIn("shift", 0, 0, kMaxWidth);
    signed_ = p.choice("representation", "UNSIGNED", {"UNSIGNED", "SIGNED"}) == 1;
    mswSubtract_ = p.choice("msw_subtract", "NO", {"NO", "YES"}) == 1;
    p.require("result_alignment", "LSB", "LSB");
    pipe_.reset(p.integerIn("pipeline", 0, 0, kMaxStages), {Value(widthr_)});
  }
  // Word k of the bus is extended, shifted up by k * shift_ and added modulo 2^widthr_. With width
  // 4, size 3, shift 2, widthr 8 and data 0x321, the terms are 1, 8 and 48, and the result is 57.
  void evaluate(Frame& f, bool edge) override {
    const Value data = f.data(kPaData, width_ * size_);
    Value sum(widthr_);
    for (int k = 0; k < size_; ++k) {
      const long offset = long(k) * shift_;
      Value term = Extend(data.slice(k * width_, width_), widthr_, signed_);
      // A term shifted wholly past the result contributes zero, which avoids a shift by the full
      // width or more.
      term = offset >= widthr_ ? Value(widthr_) : ShiftUp(term, int(offset));
      // The flag is set again because the zero value above is a defined one; an undefined bus must
      // make the sum undefined at every shift.
      term.undefined = data.undefined;
      // Only the topmost word is subtracted: the example above becomes 1 + 8 - 48 = -39, or 0xD9.
      // With size 1 the sole word is the topmost, so the result is its negation.
      sum = (mswSubtract_ && k == size_ - 1) ? SubMod(sum, term) : AddMod(sum, term);
    }
    const Bundle now = {sum};
    if (edge && f.control(kPaClken)) pipe_.advance(now);
    if (f.control(kPaAclr)) pipe_.clear();
    f.setOutput(kPaResult, pipe_.out(now)[0]);
  }

private:
  int width_ = 4, size_ = 2, widthr_ = 4, shift_ = 0;
  bool signed_ = false, mswSubtract_ = false;
  vast_stl::Pipeline pipe_;
};

} // namespace

// These factories pair a port table with the module whose enum indexes it. A wrong pairing would
// still compile, but the module would use the wrong ports.
std::unique_ptr<Frame> MakeLpmMult() { return std::make_unique<Frame>(kMultPorts, std::make_unique<LpmMult>()); }
std::unique_ptr<Frame> MakeLpmAddSub() { return std::make_unique<Frame>(kAddSubPorts, std::make_unique<LpmAddSub>()); }
std::unique_ptr<Frame> MakePdcAccumulate() {
  return std::make_unique<Frame>(kAccPorts, std::make_unique<PdcAccumulate>());
}
std::unique_ptr<Frame> MakeParallelAdd() {
  return std::make_unique<Frame>(kParallelPorts, std::make_unique<ParallelAdd>());
}

} // namespace vexl_model
