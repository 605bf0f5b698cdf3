// The binary counter with its modulus, loads and sets, and the Gray-code
// counter.

#include "module.h"

namespace vexl_model {

namespace {

enum {
  kCntClock,
  kCntData,
  kCntClkEn,
  kCntCntEn,
  kCntUpdown,
  kCntAclr,
  kCntAset,
  kCntAload,
  kCntSclr,
  kCntSset,
  kCntSload,
  kCntCin,
  kCntQ,
  kCntCout,
  kCntEq
};
// Row order must follow the enum above. The enables and updown default to one, so a counter with
// only its clock connected counts up.
const std::vector<PortSpec> kCounterPorts = {
    {"clock", PortKind::Clock, false}, {"data", PortKind::Input, false},  {"clk_en", PortKind::Input, true},
    {"cnt_en", PortKind::Input, true}, {"updown", PortKind::Input, true}, {"aclr", PortKind::Input, false},
    {"aset", PortKind::Input, false},  {"aload", PortKind::Input, false}, {"sclr", PortKind::Input, false},
    {"sset", PortKind::Input, false},  {"sload", PortKind::Input, false}, {"cin", PortKind::Input, false},
    {"q", PortKind::Output, false},    {"cout", PortKind::Output, false}, {"eq", PortKind::Output, false},
};

class LpmCounter : public vexl::Module {
public:
  void configure(Frame& f) override {
    Params p(f);
    w_ = p.integerIn("lpm_width", 1, 1, kMaxWidth);
    const int modulus = p.integerIn("lpm_modulus", 0, 0, 0x7FFFFFFF);
    if (modulus > 0 && w_ < 31 && modulus > (1 << w_)) p.reject("lpm_modulus");
    // last_ is the highest count: modulus 10 gives 9, and modulus 0 means the full range, 15 for 4
    // bits. The width tests keep 1 << w_ within int; from 31 bits on, every accepted modulus fits.
    last_ = (modulus > 0 && (w_ >= 31 || modulus <= (1 << w_))) ? Value(w_, uint64_t(modulus) - 1u) : Value::Ones(w_);
    direction_ = p.choice("lpm_direction", "UNUSED", {"UP", "DOWN", "UNUSED"});
    updownPort_ =
        p.choice("lpm_port_updown", "PORT_CONNECTIVITY", {"PORT_CONNECTIVITY", "PORT_USED", "PORT_UNUSED"}) != 2;
    avalue_ = p.number("lpm_avalue", "UNUSED", w_, Value::Ones(w_));
    svalue_ = p.number("lpm_svalue", "UNUSED", w_, Value::Ones(w_));
    count_ = p.number("lpm_pvalue", "UNUSED", w_, Value(w_));
  }
  void evaluate(Frame& f, bool edge) override {
    // The port is consulted only when no direction is fixed and it is not marked PORT_UNUSED; with
    // neither source, the counter goes up.
    const bool up = direction_ == 0 || (direction_ == 2 && (!updownPort_ || f.control(kCntUpdown)));
    if (edge && f.control(kCntClkEn)) {
      // The order is the priority: clear, set, load, then count. The first three act even with
      // cnt_en low, but all need clk_en.
      if (f.control(kCntSclr))
        count_ = Value(w_);
      else if (f.control(kCntSset))
        count_ = svalue_;
      else if (f.control(kCntSload))
        count_ = f.data(kCntData, w_);
      else if (f.control(kCntCntEn))
        count_ = up ? (Equal(count_, last_) ? Value(w_) : Inc(count_)) : (count_.isZero() ? last_ : Dec(count_));
    }
    // These need no edge and come after the clocked step, so they override it. While aload stays
    // high, the count follows data at each evaluation.
    if (f.control(kCntAclr))
      count_ = Value(w_);
    else if (f.control(kCntAset))
      count_ = avalue_;
    else if (f.control(kCntAload))
      count_ = f.data(kCntData, w_);

    f.setOutput(kCntQ, count_);
    // Computed from the updated count, so cout is high while the counter stands at its last value,
    // not one step after.
    Value cout(1, f.control(kCntCntEn) && (up ? Equal(count_, last_) : count_.isZero()));
    Value eq(16);
    // The second test stops values of k too large for the width from matching once masked: with 2
    // bits, k = 5 would become 1 and match a count of 1.
    for (int k = 0; k < 16; ++k) eq.setBit(k, Equal(count_, Value(w_, uint64_t(k))) && (w_ >= 5 || k < (1 << w_)));
    // The comparisons above looked at the words alone, so an undefined count must be passed on
    // explicitly.
    cout.undefined = eq.undefined = count_.undefined;
    f.setOutput(kCntCout, cout);
    f.setOutput(kCntEq, eq);
  }

private:
  int w_ = 1;
  int direction_ = 2;
  bool updownPort_ = true;
  Value last_, avalue_, svalue_, count_;
};

// ---------------------------------------------------------------------------

enum { kGrayClock, kGrayCntEn, kGrayClkEn, kGrayUpdown, kGrayAclr, kGraySclr, kGrayQ, kGrayQbin };
const std::vector<PortSpec> kGrayPorts = {
    {"clock", PortKind::Clock, false},  {"cnt_en", PortKind::Input, true}, {"clk_en", PortKind::Input, true},
    {"updown", PortKind::Input, false}, {"aclr", PortKind::Input, false},  {"sclr", PortKind::Input, false},
    {"q", PortKind::Output, false},     {"qbin", PortKind::Output, false},
};

class GrayCounter : public vexl::Module {
public:
  void configure(Frame& f) override {
    Params p(f);
    w_ = p.integerIn("width", 3, 1, kMaxWidth);
    const int pvalue = p.integerIn("pvalue", 0, 0, 0x7FFFFFFF);
    // A 3-bit counter takes start values 0 to 7; the width test keeps the shift within int.
    if (w_ < 31 && pvalue >= (1 << w_)) p.reject("pvalue");
    count_ = Value(w_, uint64_t(pvalue));
  }
  void evaluate(Frame& f, bool edge) override {
    if (edge && f.control(kGrayClkEn)) {
      if (f.control(kGraySclr))
        count_ = Value(w_);
      else if (f.control(kGrayCntEn))
        count_ = f.control(kGrayUpdown) ? Dec(count_) : Inc(count_);
    }
    if (f.control(kGrayAclr)) count_ = Value(w_);
    f.setOutput(kGrayQbin, count_);
    // The state stays binary and the Gray code is derived only for the output, so counting needs
    // plain steps: going from 3 to 4 moves q from 010 to 110, a change of one bit.
    f.setOutput(kGrayQ, GrayCode(count_));
  }

private:
  int w_ = 3;
  Value count_;
};

} // namespace

std::unique_ptr<Frame> MakeLpmCounter() {
  return std::make_unique<Frame>(kCounterPorts, std::make_unique<LpmCounter>());
}
std::unique_ptr<Frame> MakeGrayCounter() {
  return std::make_unique<Frame>(kGrayPorts, std::make_unique<GrayCounter>());
}

} // namespace vexl_model
