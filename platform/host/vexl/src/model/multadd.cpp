// The multiply-add module: up to four products of operands taken side by
// side from "dataa" and "datab", summed with the directions of products 1
// and 3, through input, multiplier and output register stages.

#include <array>

#include "module.h"
#include "vexl/param_text.h"

namespace vexl_model {

namespace {

// Positions in kPorts, whose order must match. The enables and the clears also have to stay
// consecutive and descending, because EnaPort and AclrPort compute their positions by subtraction.
enum {
  kClock0,
  kClock1,
  kClock2,
  kClock3,
  kDataa,
  kDatab,
  kScanina,
  kScaninb,
  kAclr3,
  kAclr2,
  kAclr1,
  kAclr0,
  kEna3,
  kEna2,
  kEna1,
  kEna0,
  kSigna,
  kSignb,
  kMult01Round,
  kMult23Round,
  kMult01Saturation,
  kMult23Saturation,
  kAddnsub1Round,
  kAddnsub3Round,
  kOutputSaturate,
  kOutputRound,
  kChainoutSaturate,
  kChainoutRound,
  kZeroChainout,
  kZeroLoopback,
  kAccumSload,
  kChainin,
  kRotate,
  kShiftRight,
  kAddnsub1,
  kAddnsub3,
  kSourcea,
  kSourceb,
  kCoefsel0,
  kCoefsel1,
  kCoefsel2,
  kCoefsel3,
  kDatac,
  kResult,
  kScanouta,
  kScanoutb,
  kMult0Saturated,
  kMult1Saturated,
  kMult2Saturated,
  kMult3Saturated,
  kOverflow,
  kChainoutSatOverflow
};

const std::vector<PortSpec> kPorts = {
    {"clock0", PortKind::Clock, false},
    {"clock1", PortKind::Clock, false},
    {"clock2", PortKind::Clock, false},
    {"clock3", PortKind::Clock, false},
    {"dataa", PortKind::Input, false},
    {"datab", PortKind::Input, false},
    {"scanina", PortKind::Input, false},
    {"scaninb", PortKind::Input, false},
    {"aclr3", PortKind::Input, false},
    {"aclr2", PortKind::Input, false},
    {"aclr1", PortKind::Input, false},
    {"aclr0", PortKind::Input, false},
    {"ena3", PortKind::Input, true},
    {"ena2", PortKind::Input, true},
    {"ena1", PortKind::Input, true},
    {"ena0", PortKind::Input, true},
    {"signa", PortKind::Input, false},
    {"signb", PortKind::Input, false},
    {"mult01_round", PortKind::Input, false},
    {"mult23_round", PortKind::Input, false},
    {"mult01_saturation", PortKind::Input, false},
    {"mult23_saturation", PortKind::Input, false},
    {"addnsub1_round", PortKind::Input, false},
    {"addnsub3_round", PortKind::Input, false},
    {"output_saturate", PortKind::Input, false},
    {"output_round", PortKind::Input, false},
    {"chainout_saturate", PortKind::Input, false},
    {"chainout_round", PortKind::Input, false},
    {"zero_chainout", PortKind::Input, false},
    {"zero_loopback", PortKind::Input, false},
    {"accum_sload", PortKind::Input, false},
    {"chainin", PortKind::Input, false},
    {"rotate", PortKind::Input, false},
    {"shift_right", PortKind::Input, false},
    {"addnsub1", PortKind::Input, true},
    {"addnsub3", PortKind::Input, true},
    {"sourcea", PortKind::Input, false},
    {"sourceb", PortKind::Input, false},
    {"coefsel0", PortKind::Input, false},
    {"coefsel1", PortKind::Input, false},
    {"coefsel2", PortKind::Input, false},
    {"coefsel3", PortKind::Input, false},
    {"datac", PortKind::Input, false},
    {"result", PortKind::Output, false},
    {"scanouta", PortKind::Output, false},
    {"scanoutb", PortKind::Output, false},
    {"mult0_is_saturated", PortKind::Output, false},
    {"mult1_is_saturated", PortKind::Output, false},
    {"mult2_is_saturated", PortKind::Output, false},
    {"mult3_is_saturated", PortKind::Output, false},
    {"overflow", PortKind::Output, false},
    {"chainout_sat_overflow", PortKind::Output, false},
};

// One register stage: clocked by clock k (-1: none, the stage passes its
// input through), enabled by "ena<k>", cleared at once by "aclr<c>".
struct Stage {
  // The number serves to pick the enable port; Tick does not tell one clock's edge from another's.
  int clock = -1;
  int aclr = -1;
  // Holds its width from MakeStage on; Clear reads the width back from it.
  Value value;

  // A registered stage ignores `in` and shows what it stored at an earlier edge, which is how
  // compute can run through registered and unregistered stages with the same code.
  Value out(const Value& in) const { return clock < 0 ? in : value; }
};

// The combinational signals of one evaluation, before or after an edge.
struct Signals {
  std::array<Value, 4> operandA, operandB; // from the inputs
  // a and b follow the input stages, product precedes the multiplier stage and multiplied follows
  // it. Entries from n_ upwards stay at their default and must not be used.
  std::array<Value, 4> a, b, product, multiplied;
  Value signa, signb, add1, add3, add1Pipe, add3Pipe, sum, result;
};

class PdcMultAdd : public vexl::Module {
public:
  void configure(Frame& f) override {
    Params p(f);
    n_ = p.integerIn("number_of_multipliers", 1, 1, 4);
    // A quarter of the limit per operand, so that four side by side still fit in kMaxWidth bits.
    wa_ = p.integerIn("width_a", 1, 1, kMaxWidth / 4);
    wb_ = p.integerIn("width_b", 1, 1, kMaxWidth / 4);
    wr_ = p.integerIn("width_result", 1, 1, kMaxWidth);
    // The index is kept as the setting: 0 unsigned, 1 signed, 2 left to the port. The directions
    // below work alike, with 0 add, 1 subtract and 2 left to the port.
    repA_ = p.choice("representation_a", "UNUSED", {"UNSIGNED", "SIGNED", "UNUSED"});
    repB_ = p.choice("representation_b", "UNUSED", {"UNSIGNED", "SIGNED", "UNUSED"});
    dir1_ = p.choice("multiplier1_direction", "UNUSED", {"ADD", "SUB", "UNUSED"});
    dir3_ = p.choice("multiplier3_direction", "UNUSED", {"ADD", "SUB", "UNUSED"});
    useSigna_ = PortUsed(p, "port_signa", "PORT_CONNECTIVITY");
    useSignb_ = PortUsed(p, "port_signb", "PORT_CONNECTIVITY");
    useAdd1_ = PortUsed(p, "port_addnsub1", "PORT_CONNECTIVITY");
    useAdd3_ = PortUsed(p, "port_addnsub3", "PORT_CONNECTIVITY");

    const std::string digits = "0123";
    // Covers four multipliers whatever n_ is, so an unsupported setting of an idle one is reported
    // too.
    for (int k = 0; k < 4; ++k) {
      const std::string d(1, digits[size_t(k)]);
      inA_[size_t(k)] = MakeStage(p, "input_register_a" + d, "input_aclr_a" + d, "CLOCK0", "ACLR3", wa_);
      inB_[size_t(k)] = MakeStage(p, "input_register_b" + d, "input_aclr_b" + d, "CLOCK0", "ACLR3", wb_);
      mult_[size_t(k)] = MakeStage(p, "multiplier_register" + d, "multiplier_aclr" + d, "CLOCK0", "ACLR3", wr_);
      // The joined name is a temporary that lives until the end of the call, so its c_str() must
      // not be kept.
      p.require(("input_source_a" + d).c_str(), "DATAA", "DATAA");
      p.require(("input_source_b" + d).c_str(), "DATAB", "DATAB");
    }
    signA_ = MakeStage(p, "signed_register_a", "signed_aclr_a", "CLOCK0", "ACLR3", 1);
    signB_ = MakeStage(p, "signed_register_b", "signed_aclr_b", "CLOCK0", "ACLR3", 1);
    add1_ = MakeStage(p, "addnsub_multiplier_register1", "addnsub_multiplier_aclr1", "CLOCK0", "ACLR3", 1);
    add3_ = MakeStage(p, "addnsub_multiplier_register3", "addnsub_multiplier_aclr3", "CLOCK0", "ACLR3", 1);
    add1Pipe_ = MakeStage(p, "addnsub_multiplier_pipeline_register1", "addnsub_multiplier_pipeline_aclr1", "CLOCK0",
                          "ACLR3", 1);
    add3Pipe_ = MakeStage(p, "addnsub_multiplier_pipeline_register3", "addnsub_multiplier_pipeline_aclr3", "CLOCK0",
                          "ACLR3", 1);
    // Unlike the other stages, the output register is cleared by ACLR0 by default.
    out_ = MakeStage(p, "output_register", "output_aclr", "CLOCK0", "ACLR0", wr_);

    p.require("preadder_mode", "SIMPLE", "SIMPLE");
    for (const char* name :
         {"chainout_adder", "accumulator", "shift_mode", "adder1_rounding", "adder3_rounding", "multiplier01_rounding",
          "multiplier23_rounding", "output_rounding", "chainout_rounding", "multiplier01_saturation",
          "multiplier23_saturation", "output_saturation", "chainout_saturation"})
      p.require(name, "NO", "NO");
    // A text that is no number is already reported by integer, which then answers 0, so it is not
    // reported twice here.
    if (p.integer("extra_latency", 0) != 0) p.reject("extra_latency");
  }

  void evaluate(Frame& f, bool edge) override {
    if (edge) {
      // The signals are taken once, before any stage changes, so each register stores what its
      // predecessor showed before the edge. Reading them after a Tick would let data run through
      // several stages in one edge. With input, multiplier and output registers in place, an
      // operand reaches the result after three edges.
      const Signals s = compute(f);
      // compute fills only the first n_ entries, so only those stages may tick.
      for (int k = 0; k < n_; ++k) {
        Tick(f, inA_[size_t(k)], s.operandA[size_t(k)]);
        Tick(f, inB_[size_t(k)], s.operandB[size_t(k)]);
        Tick(f, mult_[size_t(k)], s.product[size_t(k)]);
      }
      Tick(f, signA_, s.signa);
      Tick(f, signB_, s.signb);
      Tick(f, add1_, s.add1);
      Tick(f, add3_, s.add3);
      Tick(f, add1Pipe_, s.add1Pipe);
      Tick(f, add3Pipe_, s.add3Pipe);
      Tick(f, out_, s.sum);
    }
    // Clears come after the ticks and also happen without an edge, so a clear overrides a value
    // stored just now.
    for (Stage* st : {&signA_, &signB_, &add1_, &add3_, &add1Pipe_, &add3Pipe_, &out_}) Clear(f, *st);
    for (int k = 0; k < 4; ++k) {
      Clear(f, inA_[size_t(k)]);
      Clear(f, inB_[size_t(k)]);
      Clear(f, mult_[size_t(k)]);
    }
    // Computed again because the stages may have changed; the outputs must show the state after
    // the edge and the clears.
    const Signals s = compute(f);
    f.setOutput(kResult, s.result);
    // The scan outputs carry the operands of the last multiplier in use, taken behind its input
    // stage.
    f.setOutput(kScanouta, s.a[size_t(n_ - 1)]);
    f.setOutput(kScanoutb, s.b[size_t(n_ - 1)]);
    // configure supports the saturation, accumulator and chainout settings only as "NO", so these
    // flags are driven with a constant value.
    for (int port :
         {kMult0Saturated, kMult1Saturated, kMult2Saturated, kMult3Saturated, kOverflow, kChainoutSatOverflow})
      f.setOutput(port, Value(1));
  }

private:
  static bool PortUsed(Params& p, const char* name, const char* fallback) {
    const std::string t = p.text(name, fallback);
    // Connectivity counts as used: the port's value then decides.
    return vast_xml::EqualsWord(t, "PORT_USED") || vast_xml::EqualsWord(t, "PORT_CONNECTIVITY");
  }
  static Stage MakeStage(Params& p, const std::string& reg, const std::string& aclr, const char* regDefault,
                         const char* aclrDefault, int width) {
    Stage s;
    // "CLOCK2" gives 2 and "UNREGISTERED" gives -1, which turns the stage into a pass-through.
    s.clock = p.numbered(reg.c_str(), regDefault, "UNREGISTERED", "CLOCK", 4);
    s.aclr = p.numbered(aclr.c_str(), aclrDefault, "NONE", "ACLR", 4);
    s.value = Value(width);
    return s;
  }
  // The enables are listed downwards, so clock 2 gives kEna0 - 2, which is kEna2.
  static int EnaPort(int clock) { return kEna0 - clock; }
  static int AclrPort(int aclr) { return kAclr0 - aclr; }
  static void Tick(Frame& f, Stage& s, const Value& in) {
    // With its enable low, a stage keeps its value through the edge.
    if (s.clock >= 0 && f.control(EnaPort(s.clock))) s.value = in;
  }
  static void Clear(Frame& f, Stage& s) {
    // On an unregistered stage this has no visible effect, since out passes the input on.
    if (s.aclr >= 0 && f.control(AclrPort(s.aclr))) s.value = Value(s.value.width);
  }
  // A fixed representation wins over the port. If it is left open and the port is unused, the
  // operand is unsigned.
  Value sign(Frame& f, int rep, bool used, int port) const {
    if (rep != 2) return Value(1, rep == 1);
    return Value(1, used && f.control(port));
  }
  // A fixed direction wins over the port here too, but the default is the opposite one: an open
  // direction with an unused port adds.
  bool adds(Frame& f, int dir, bool used, int port) const {
    if (dir != 2) return dir == 0;
    return !used || f.control(port);
  }

  // Changes no stage, so evaluate can call it before and after the ticks. Values flow from the
  // ports through the stages to the result, each stage giving either its input or its stored
  // value.
  Signals compute(Frame& f) const {
    Signals s;
    const Value dataa = f.data(kDataa, wa_ * n_);
    const Value datab = f.data(kDatab, wb_ * n_);
    s.signa = sign(f, repA_, useSigna_, kSigna);
    s.signb = sign(f, repB_, useSignb_, kSignb);
    s.add1 = Value(1, adds(f, dir1_, useAdd1_, kAddnsub1));
    s.add3 = Value(1, adds(f, dir3_, useAdd3_, kAddnsub3));
    // The sign passes one stage, as the operands do, so with matching registers it meets the
    // operand it arrived with.
    const bool sa = signA_.out(s.signa).bit(0), sb = signB_.out(s.signb).bit(0);
    // The direction passes two stages, matching the input and multiplier stages that a product
    // goes through before it is summed.
    s.add1Pipe = add1_.out(s.add1);
    s.add3Pipe = add3_.out(s.add3);
    const bool add1 = add1Pipe_.out(s.add1Pipe).bit(0), add3 = add3Pipe_.out(s.add3Pipe).bit(0);
    s.sum = Value(wr_);
    for (int k = 0; k < n_; ++k) {
      const size_t i = size_t(k);
      // Operand k starts at bit k * wa_: with width_a 8, product 2 reads 8 bits from bit 16.
      s.operandA[i] = dataa.slice(k * wa_, wa_);
      s.operandB[i] = datab.slice(k * wb_, wb_);
      s.a[i] = inA_[i].out(s.operandA[i]);
      s.b[i] = inB_[i].out(s.operandB[i]);
      // Extending both operands to the result width first makes one modular multiplication serve
      // signed and unsigned. With 4-bit operands and an 8-bit result, signed 1111 times 3 is 0xFF
      // * 3 = 0x2FD, cut to 0xFD, which is -3; unsigned it is 15 * 3 = 45.
      s.product[i] = MulMod(Extend(s.a[i], wr_, sa), Extend(s.b[i], wr_, sb));
      s.multiplied[i] = mult_[i].out(s.product[i]);
      // Only products 1 and 3 can be subtracted. Products 10, 3, 5 and 2 with add1 false and add3
      // true give 10 - 3 + 5 + 2 = 14; a negative sum wraps modulo 2^wr_.
      const bool subtract = (k == 1 && !add1) || (k == 3 && !add3);
      s.sum = subtract ? SubMod(s.sum, s.multiplied[i]) : AddMod(s.sum, s.multiplied[i]);
    }
    s.result = out_.out(s.sum);
    return s;
  }

  // The settings from here to the use flags are written by configure; between evaluations only the
  // stages change.
  int n_ = 1, wa_ = 1, wb_ = 1, wr_ = 1;
  int repA_ = 2, repB_ = 2, dir1_ = 2, dir3_ = 2;
  bool useSigna_ = true, useSignb_ = true, useAdd1_ = true, useAdd3_ = true;
  std::array<Stage, 4> inA_, inB_, mult_;
  Stage signA_, signB_, add1_, add3_, add1Pipe_, add3Pipe_, out_;
};

} // namespace

std::unique_ptr<Frame> MakePdcMultAdd() { return std::make_unique<Frame>(kPorts, std::make_unique<PdcMultAdd>()); }

} // namespace vexl_model
