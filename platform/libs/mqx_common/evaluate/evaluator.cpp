// Compilation and evaluation of made models.

#include "mqx_common/evaluator.h"

#include <algorithm>
#include <iostream>
#include <queue>
#include <functional>
#include <string>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/evaluate/internal/evaluator_program.h"
#include "mqx_common/netlist/internal/flat_view.h"
#include "mqx_common/float_arith.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "util/zarn_assert.h"
#include "vorsk/signal.h"

namespace mqx {

namespace {

// out = floor(in * 2^shift), for either sign of shift.
void scaleFloor(mpz_ptr out, mpz_srcptr in, long shift) {
  // Both directions are exact floors: -5 with shift -1 gives -3, as an arithmetic right shift of
  // two's complement does, where truncation would give -2.
  if (shift >= 0)
    mpz_mul_2exp(out, in, static_cast<mp_bitcnt_t>(shift));
  else
    mpz_fdiv_q_2exp(out, in, static_cast<mp_bitcnt_t>(-shift));
}

// Names the kind under which a node's findings are counted. The default serves the shifts, and
// also the opcodes that never report anything, so a new reporting opcode with another meaning
// needs its own case.
LintKind evaluationKind(Opcode op) {
  switch (op) {
  case Opcode::Table: return LintKind::TableAddress;
  case Opcode::Mux: return LintKind::MuxSelect;
  default: break;
  }
  return LintKind::ShiftAmount;
}

} // namespace

using evaluation::Instr;
using evaluation::lowMask;
using evaluation::lowWord;
using evaluation::Operand;
using evaluation::Result;

// Gives a slot as a big integer. For a slot kept as a machine word the value is first copied into
// the slot's big integer, and the slot is remembered so that refreshPublished can renew it after
// later word runs; a pointer handed out earlier then shows the new result.
mpz_srcptr Evaluator::Program::publish(int slot) {
  const std::size_t s = static_cast<std::size_t>(slot);
  if (!wordSlot(slot)) return slots[s];
  mpz_set_ui(slots[s], wordValue(slot));
  // The flag keeps a slot from being listed twice, however often it is asked for.
  if (!isPublished[s]) {
    isPublished[s] = 1;
    published.push_back(slot);
  }
  return slots[s];
}

void Evaluator::Program::refreshPublished() {
  for (int slot : published) mpz_set_ui(slots[static_cast<std::size_t>(slot)], wordValue(slot));
}

// Stores an input pattern cut to the width of its net. For big integers the floor remainder turns
// a negative number into its two's complement pattern: -1 at width 8 is stored as 255.
void Evaluator::Program::setSlot(int slot, mpz_srcptr raw, int width) {
  const std::size_t s = static_cast<std::size_t>(slot);
  if (wordSlot(slot))
    word(slot) = lowWord(raw) & lowMask(width);
  else
    mpz_fdiv_r_2exp(slots[s], raw, static_cast<mp_bitcnt_t>(width));
}

// Returns an operand's unsigned bit pattern. The result may point at the slot itself, at the
// shared zero or at scratch, so callers must not write through it and must keep scratch untouched
// while they use it.
mpz_srcptr Evaluator::Program::raw(const Operand& o, mpz_ptr scratch) {
  // An operand without a slot reads as zero.
  if (o.slot < 0) return zero;
  const std::size_t s = static_cast<std::size_t>(o.slot);
  if (wordSlot(o.slot)) {
    mpz_set_ui(scratch, wordValue(o.slot) & lowMask(o.width));
    return scratch;
  }
  mpz_srcptr v = slots[s];
  // The mask flag is set when the net is wider than the operand's format; without it the slot
  // already fits and no copy is made.
  if (!o.mask) return v;
  mpz_fdiv_r_2exp(scratch, v, static_cast<mp_bitcnt_t>(o.width));
  return scratch;
}

// Reads an operand as a signed or unsigned integer. With the sign bit set, bound, which is
// 2^width, is subtracted: pattern 200 at width 8 becomes 200 - 256 = -56.
void Evaluator::Program::value(const Operand& o, mpz_ptr out) {
  mpz_srcptr r = raw(o, out);
  if (r != out) mpz_set(out, r);
  if (o.isSigned && o.width > 0 && mpz_tstbit(out, static_cast<mp_bitcnt_t>(o.width - 1))) mpz_sub(out, out, o.bound);
}

// Scales the integer up to F fraction bits so that operands with different binary points can be
// added or compared: 3 with no fraction bits becomes 12 at F = 2.
void Evaluator::Program::aligned(const Operand& o, int F, mpz_ptr out) {
  value(o, out);
  if (F > o.fraction) mpz_mul_2exp(out, out, static_cast<mp_bitcnt_t>(F - o.fraction));
}

// Wraps the value to the stored width, which also turns negative numbers into two's complement.
// Results that must not wrap go through writeChecked instead. A result without a slot is dropped.
void Evaluator::Program::write(const Result& r, mpz_srcptr v) {
  if (r.slot < 0) return;
  const std::size_t s = static_cast<std::size_t>(r.slot);
  if (wordSlot(r.slot))
    word(r.slot) = lowWord(v) & lowMask(r.storedWidth());
  else
    mpz_fdiv_r_2exp(slots[s], v, static_cast<mp_bitcnt_t>(r.storedWidth()));
}

void Evaluator::Program::writeBool(const Result& r, bool v) {
  if (r.slot < 0) return;
  const std::size_t s = static_cast<std::size_t>(r.slot);
  // A result with no stored bits stays 0 even when the condition is true.
  const unsigned long bit = (v && r.storedWidth() > 0) ? 1 : 0;
  if (wordSlot(r.slot))
    word(r.slot) = bit;
  else
    mpz_set_ui(slots[s], bit);
}

void Evaluator::Program::failChecked(const Instr& in) {
  const std::string message =
      "evaluator: the value of node '" + in.name + "' leaves its exact format " + in.resultFormats[0].toString();
  ZARN_FAIL(message.c_str());
}

// Compares the full, unwrapped value with the limits compile put in lo and hi. The test has to
// precede write, since the wrapped pattern would always look in range.
void Evaluator::Program::writeChecked(Instr& in, mpz_srcptr v) {
  if (mpz_cmp(v, in.lo) < 0 || mpz_cmp(v, in.hi) > 0) failChecked(in);
  write(in.out[0], v);
}

// Depending on the lint mode the finding either throws or is counted on the node. After a count
// the caller carries on, so each caller needs a defined fallback value.
void Evaluator::Program::finding(Instr& in, const std::string& detail) {
  const LintKind kind = evaluationKind(in.op);
  if (lintThrows(mode, kind)) throw LintError(in.name, kind, detail);
  ++in.findings;
}

// Reads operand 1 as a shift distance of at most ints[0] bits. Higher bits raise a finding and are
// then dropped: with ints[0] = 3, an amount of 9 continues as 1.
long Evaluator::Program::shiftAmount(Instr& in) {
  const Operand& amount = in.in[1];
  mpz_srcptr a = raw(amount, t[6]);
  const long n = in.ints[0];
  // mpz_sizeinbase gives 1 for zero, so the sign test keeps a zero amount from being reported when
  // n is 0.
  if (n < amount.width && mpz_sizeinbase(a, 2) > static_cast<std::size_t>(n) && mpz_sgn(a) != 0) {
    finding(in, "amount has a bit set at or above bit " + std::to_string(n));
    mpz_fdiv_r_2exp(t[6], a, static_cast<mp_bitcnt_t>(n));
    a = t[6];
  }
  // -1 stands for an amount too large for a long. The shift cases test for it and treat it as
  // shifting everything out.
  if (!mpz_fits_slong_p(a)) return -1;
  return mpz_get_si(a);
}

// Lowers the made model to a list of instructions in evaluation order that refer to nets by slot
// number. Steps: flatten the model, sort the nodes by their data dependencies, translate each
// node, then record ports. In sequential mode nodes with stages also get delay lines, and the
// enable and port lists for stepping are filled.
void Evaluator::Program::compile() {
  // Kept so that evaluate and step can detect a model that changed after this point.
  version = model->GetVersion();
  for (CFuncUnit* unit : model->GetFuncUnits())
    ZARN_ASSERT(
        !unit->HasDatapathToBuild(),
        ("Evaluator: unit '" + unit->GetName() + "' of model '" + model->GetName() + "' is not expanded").c_str());
  view = std::make_unique<FlatView>(*model);
  // The first slots match the view's nets index for index, which countNets and netValue rely on;
  // private slots are appended after them.
  slots.resize(view->nets().size());
  auto slotFor = [&](const CNet* net) { return view->netIndex(net); };

  // Nodes that compute.
  std::vector<CFuncUnit*> nodes;
  std::vector<std::string> names;
  for (const FlatView::Node& node : view->nodes()) {
    nodes.push_back(node.unit);
    names.push_back(node.name);
  }
  // Outside cycle simulation no node counts as staged, so stages add no delay there and the node
  // is computed like a combinational one.
  auto isStaged = [&](const CFuncUnit* unit) {
    auto* op = dynamic_cast<const COperator*>(unit);
    return sequential && op && op->GetStages() > 0;
  };
  // Data operands only: the enable is not read combinationally. In cycle
  // simulation a node with stages gives its output from its delay line, so
  // its readers do not wait for it.
  auto dataInputs = [](const CFuncUnit* unit) {
    std::vector<CFuncUnit::Port*> ports;
    if (auto* op = dynamic_cast<const COperator*>(unit)) {
      for (int i = 0; i < op->countOperands(); ++i) ports.push_back(op->getInPort(i));
    } else {
      ports.push_back(unit->getInPort(CBitSelect::I_A));
    }
    return ports;
  };
  // Slot to the index of the node driving it. -1 marks a net no node computes, such as a model
  // input, which nobody has to wait for.
  std::vector<int> driverOf(view->nets().size(), -1);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    for (CFuncUnit::Port* port : nodes[i]->getOutPorts()) {
      const int slot = slotFor(port->GetNet());
      if (slot >= 0) driverOf[static_cast<std::size_t>(slot)] = static_cast<int>(i);
    }
  std::vector<int> pending(nodes.size(), 0);
  std::vector<std::vector<std::size_t>> users(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (CFuncUnit::Port* port : dataInputs(nodes[i])) {
      const int slot = slotFor(port->GetNet());
      if (slot < 0) continue;
      const int driver = driverOf[static_cast<std::size_t>(slot)];
      if (driver < 0 || isStaged(nodes[static_cast<std::size_t>(driver)])) continue;
      // A node that reads one driver through two operands is counted twice and also listed twice
      // among the users, so the count still reaches zero.
      ++pending[i];
      users[static_cast<std::size_t>(driver)].push_back(i);
    }
  }
  // Taking the lowest ready index first makes the order depend only on the netlist, so results and
  // findings come in the same sequence on each run.
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (pending[i] == 0) ready.push(i);
  std::vector<std::size_t> order;
  while (!ready.empty()) {
    const std::size_t i = ready.top();
    ready.pop();
    order.push_back(i);
    for (std::size_t user : users[i])
      if (--pending[user] == 0) ready.push(user);
  }
  // Nodes left out of the order wait on a loop. The report names those with pending inputs, which
  // covers nodes fed by the loop as well as those inside it.
  if (order.size() != nodes.size()) {
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (pending[i] > 0)
        OSRLA_showErrorMessage("MQX_COMBINATIONAL_CYCLE", {{"model", model->GetName()}, {"unit", names[i]}});
  }

  for (std::size_t i : order) {
    CFuncUnit* unit = nodes[i];
    Instr in;
    in.name = names[i];
    auto addOperand = [&](const CFuncUnit::Port* port, const Format& format) {
      Operand o;
      o.slot = slotFor(port->GetNet());
      o.width = format.width();
      // A format that is not fixed point is handled as a plain unsigned pattern with no fraction
      // bits.
      o.fraction = format.isFixed() ? format.f : 0;
      o.isSigned = format.isFixed() && format.s;
      const CNet* net = view->canonical(port->GetNet());
      o.mask = net && net->GetWidth() > o.width;
      // Sets bound to 2^width, the amount value subtracts from a pattern whose sign bit is set.
      if (o.width > 0) mpz_setbit(o.bound, static_cast<mp_bitcnt_t>(o.width));
      in.in.push_back(std::move(o));
    };
    auto addResult = [&](const CFuncUnit::Port* port, const Format& format) {
      Result r;
      r.slot = slotFor(port->GetNet());
      r.width = format.width();
      const CNet* net = view->canonical(port->GetNet());
      r.netWidth = net ? net->GetWidth() : 0;
      r.mask = r.netWidth < r.width;
      in.out.push_back(r);
      in.resultFormats.push_back(format);
    };
    if (auto* op = dynamic_cast<COperator*>(unit)) {
      in.op = op->GetOpcode();
      in.sub = op->GetSubOp();
      in.ints = op->ints();
      in.flag = op->flag();
      in.values = op->values();
      for (int k = 0; k < op->countOperands(); ++k) addOperand(op->getInPort(k), op->operandFormat(k));
      for (int k = 0; k < op->countResults(); ++k) addResult(op->getOutPort(k), op->resultFormat(k));
      if (in.op == Opcode::ExceptionFlags) {
        // The format's field sizes replace the node's own ints, so execute can split the pattern
        // without looking at formats.
        const Format& x = op->operandFormat(0);
        in.ints = {x.wE, x.wF, x.kind == Format::FPLIB ? 1 : 0};
      }
      // These results are exact by construction, and leaving their format is a failure instead of
      // a wrap. Opcodes not listed here wrap silently to the stored width.
      switch (in.op) {
      case Opcode::Add:
      case Opcode::AddSub:
      case Opcode::AddCarryReset:
      case Opcode::Mul:
      case Opcode::TruncMul:
      case Opcode::MinMax:
      case Opcode::FracPad: in.checked = true; break;
      // The product is checked only without rounding, which is when ints[1] is 0.
      case Opcode::ConstMul: in.checked = in.ints[1] == 0; break;
      default: break;
      }
      if (in.checked) {
        fixedMin(in.lo, in.resultFormats[0]);
        fixedMax(in.hi, in.resultFormats[0]);
      }
      // Float nodes delegate to an evaluator built once here from the operand and result formats.
      // The argument array is sized now and merely refilled on each run.
      if (isFloatOpcode(in.op)) {
        std::vector<Format> operands;
        for (int k = 0; k < op->countOperands(); ++k) operands.push_back(op->operandFormat(k));
        const FloatTie tie = op->intAttr(2) ? FloatTie::Away : FloatTie::Even;
        in.fp = std::make_unique<FloatNodeEvaluator>(detail::floatOpOf(in.op), operands, op->resultFormat(0),
                                                     op->intAttr(1) != 0, tie);
        in.fpArgs.resize(operands.size());
      }
      if (isStaged(op)) {
        // The delay line holds a single value per stage, so a node with several results could not
        // be delayed.
        ZARN_ASSERT(op->countResults() == 1,
                    ("Evaluator: node '" + in.name + "' with stages has more than one result").c_str());
        in.stages = op->GetStages();
        // The net's slot must be saved before out[0] is redirected to the private slot below; run
        // needs it to put the delayed value on the net.
        in.netSlot = in.out[0].slot;
        in.enableSlot = slotFor(op->GetEnablePort()->GetNet());
        in.line.resize(static_cast<std::size_t>(in.stages));
        // The node computes into a slot of its own; its net is written from
        // the delay line.
        in.out[0].slot = static_cast<int>(slots.size());
        // Growing the vector here is harmless to earlier instructions because they hold slot
        // numbers, not pointers.
        slots.emplace_back();
        staged.push_back(instrs.size());
      }
    } else {
      auto* select = static_cast<CBitSelect*>(unit);
      in.op = Opcode::Slice;
      // A bit select becomes a slice of its whole source net, read as unsigned, with the low bit
      // as the shift. Bits 7 to 4 give a 4-bit result.
      in.ints = {select->GetLo()};
      const CFuncUnit::Port* source = select->getInPort(CBitSelect::I_A);
      const int sourceWidth = source->GetNet() ? source->GetNet()->GetWidth() : 0;
      addOperand(source, Format::fixed(sourceWidth, 0, false));
      addResult(select->getOutPort(CBitSelect::O_DATA0),
                Format::fixed(select->GetHi() - select->GetLo() + 1, 0, false));
    }
    instrs.push_back(std::move(in));
  }

  for (const CFuncUnit::Port* port : model->GetInputDataPorts()) {
    inputSlots.push_back(slotFor(port->GetNet()));
    const CNet* net = view->canonical(port->GetNet());
    // Inputs are cut to the net's width, which may differ from the width of the port's format.
    inputWidths.push_back(net ? net->GetWidth() : 0);
    inputFormats.push_back(port->getFormat());
  }
  for (const CFuncUnit::Port* port : model->GetOutputDataPorts()) {
    outputSlots.push_back(slotFor(port->GetNet()));
    outputFormats.push_back(port->getFormat());
  }
  // Sized only now, because translating staged nodes may have appended slots.
  wordOf.assign(slots.size(), WordPlace{});
  isPublished.assign(slots.size(), 0);
  // What follows serves the cycle simulator alone.
  if (!sequential) {
    if (engine == Engine::Words) compileWords();
    return;
  }
  for (CInOutBase* input : model->GetInputUnits())
    for (int p = 0; p < input->countOutPorts(); ++p) {
      const CFuncUnit::Port* port = input->getOutPort(p);
      const CNet* net = view->canonical(port->GetNet());
      if (net) loads.push_back({input, p, slotFor(net), net->GetWidth()});
    }
  // The top enable goes in first and the nested ones after it. step writes the same bit to all of
  // them, and commit reads just the first.
  globalEnable = model->GetGlobalEnableInput();
  if (globalEnable) {
    const int slot = slotFor(globalEnable->getOutPort(CGPIn::O_DATA0)->GetNet());
    if (slot >= 0) globalEnableSlots.push_back(slot);
  }
  for (int slot : view->nestedEnableSlots()) globalEnableSlots.push_back(slot);
  for (CInOutBase* output : model->GetOutputUnits())
    for (int p = 0; p < output->countInPorts(); ++p)
      publishes.push_back({output, p, slotFor(output->getInPort(p)->GetNet()), output->getInPort(p)->getWidth()});
}

// Acts as the clock edge: moves each staged node's fresh result into its delay line. It has to
// follow run, which computes those results.
void Evaluator::Program::commit() {
  bool global = true;
  if (!globalEnableSlots.empty()) global = mpz_tstbit(slots[static_cast<std::size_t>(globalEnableSlots[0])], 0) != 0;
  if (!global) return;
  for (std::size_t index : staged) {
    Instr& in = instrs[index];
    // A low local enable leaves both line and head alone, so the node shows the same output again
    // in the next cycle.
    if (in.enableSlot >= 0 && !mpz_tstbit(slots[static_cast<std::size_t>(in.enableSlot)], 0)) continue;
    // The line is a ring whose head is the oldest entry. With 2 stages, v0 goes into place 0 and
    // v1 into place 1, and v0 reappears two enabled steps after it was computed. Swapping avoids a
    // copy; the old value left in the private slot is overwritten by the next run.
    mpz_swap(in.line[in.head], slots[static_cast<std::size_t>(in.out[0].slot)]);
    in.head = (in.head + 1) % in.line.size();
  }
}

// Computes all nets once from the input slots. The word engine finishes by renewing the big
// integers already handed out; the other path works on big integers directly.
void Evaluator::Program::run() {
  if (engine == Engine::Words) {
    runWords();
    refreshPublished();
    return;
  }
  // Delayed outputs must reach their nets before any node executes, because compile did not make
  // readers wait for staged drivers.
  for (std::size_t index : staged) {
    Instr& in = instrs[index];
    if (in.netSlot >= 0) mpz_set(slots[static_cast<std::size_t>(in.netSlot)], in.line[in.head]);
  }
  for (Instr& in : instrs) execute(in);
}

// Evaluates one node with exact integers. Temporaries in t are shared by all cases, so an operand
// read with raw must be consumed before its temporary is reused. Unless the result is checked,
// write wraps it to the stored width.
void Evaluator::Program::execute(Instr& in) {
  switch (in.op) {
  case Opcode::Const: write(in.out[0], in.values[0]); break;

  case Opcode::Slice: {
    scaleFloor(t[1], raw(in.in[0], t[0]), -in.ints[0]);
    write(in.out[0], t[1]);
    break;
  }

  case Opcode::Concat: {
    mpz_set_ui(t[1], 0);
    // The first operand ends up in the highest bits: 2 at width 2 followed by 5 at width 3 gives 2
    // * 8 + 5 = 21.
    for (const Operand& o : in.in) {
      if (o.width <= 0) continue;
      mpz_mul_2exp(t[1], t[1], static_cast<mp_bitcnt_t>(o.width));
      mpz_ior(t[1], t[1], raw(o, t[0]));
    }
    write(in.out[0], t[1]);
    break;
  }

  case Opcode::Reverse: {
    mpz_srcptr src = raw(in.in[0], t[0]);
    const int w = in.in[0].width;
    mpz_set_ui(t[1], 0);
    for (int i = 0; i < w; ++i)
      if (mpz_tstbit(src, static_cast<mp_bitcnt_t>(i))) mpz_setbit(t[1], static_cast<mp_bitcnt_t>(w - 1 - i));
    write(in.out[0], t[1]);
    break;
  }

  case Opcode::Not:
    // The complement is a negative number, and write turns it into the inverted pattern.
    mpz_com(t[1], raw(in.in[0], t[0]));
    write(in.out[0], t[1]);
    break;

  case Opcode::Logic: {
    const int W = in.out[0].width;
    const auto op = static_cast<LogicOp>(in.sub);
    for (std::size_t k = 0; k < in.in.size(); ++k) {
      mpz_ptr target = k == 0 ? t[1] : t[2];
      value(in.in[k], target);
      // Operands are extended by their own sign first and then cut to the result width, so a
      // narrow signed operand fills the upper bits with its sign.
      mpz_fdiv_r_2exp(target, target, static_cast<mp_bitcnt_t>(W));
      if (k == 0) continue;
      switch (op) {
      case LogicOp::And:
      case LogicOp::Nand: mpz_and(t[1], t[1], t[2]); break;
      case LogicOp::Or:
      case LogicOp::Nor: mpz_ior(t[1], t[1], t[2]); break;
      case LogicOp::Xor:
      case LogicOp::Xnor: mpz_xor(t[1], t[1], t[2]); break;
      }
    }
    // The inversion comes once after the loop; inverting at each step would be wrong for more than
    // two operands.
    if (op == LogicOp::Nand || op == LogicOp::Nor || op == LogicOp::Xnor) mpz_com(t[1], t[1]);
    write(in.out[0], t[1]);
    break;
  }

  case Opcode::Reduce: {
    mpz_srcptr src = raw(in.in[0], t[0]);
    const int w = in.in[0].width;
    bool v = false;
    switch (static_cast<ReduceOp>(in.sub)) {
    // An operand with no bits gives true, the neutral value of an AND.
    case ReduceOp::And: v = w <= 0 || mpz_popcount(src) == static_cast<mp_bitcnt_t>(w); break;
    case ReduceOp::Or: v = mpz_sgn(src) != 0; break;
    case ReduceOp::Nor: v = mpz_sgn(src) == 0; break;
    }
    writeBool(in.out[0], v);
    break;
  }

  case Opcode::Mux: {
    // The select is the last operand, so the data inputs are counted without it.
    const std::size_t inputs = in.in.size() - 1;
    mpz_srcptr sel = raw(in.in.back(), t[0]);
    // A select past the inputs is a finding and yields 0. With three inputs, select 3 lands here.
    if (mpz_cmp_ui(sel, static_cast<unsigned long>(inputs)) >= 0) {
      finding(in, "select past the " + std::to_string(inputs) + " inputs");
      mpz_set_ui(t[1], 0);
    } else {
      value(in.in[mpz_get_ui(sel)], t[1]);
    }
    write(in.out[0], t[1]);
    break;
  }

  case Opcode::Table: {
    mpz_srcptr addr = raw(in.in[0], t[0]);
    // The address must be tested before indexing; an address past the entries gives 0 after the
    // finding.
    if (mpz_cmp_ui(addr, static_cast<unsigned long>(in.values.size())) >= 0) {
      finding(in, "address past the " + std::to_string(in.values.size()) + " entries");
      mpz_set_ui(t[1], 0);
      write(in.out[0], t[1]);
    } else {
      write(in.out[0], in.values[mpz_get_ui(addr)]);
    }
    break;
  }

  case Opcode::MultNorm: {
    mpz_srcptr src = raw(in.in[0], t[0]);
    const long w = in.in[0].width;
    const long n = in.ints[0];
    const bool top = w >= 1 && mpz_tstbit(src, static_cast<mp_bitcnt_t>(w - 1));
    // Moves the leading one of a product to bit n whether it sits in the top bit or the one below.
    // For w = 8 and n = 6, 192 is shifted right by one and 96 is not shifted, and both give 96.
    scaleFloor(t[1], src, top ? n + 1 - w : n + 2 - w);
    write(in.out[0], t[1]);
    break;
  }

  case Opcode::LeadingOne:
    mpz_set(t[1], raw(in.in[0], t[0]));
    // Puts a one just above the operand's bits, so a fraction of 5 at width 4 becomes 21.
    mpz_setbit(t[1], static_cast<mp_bitcnt_t>(in.in[0].width));
    write(in.out[0], t[1]);
    break;

  case Opcode::ExceptionFlags: {
    mpz_srcptr src = raw(in.in[0], t[0]);
    const int wE = static_cast<int>(in.ints[0]);
    const int wF = static_cast<int>(in.ints[1]);
    const bool fplib = in.ints[2] != 0;
    // Splits the pattern into fraction, then exponent above it. With wE = 8 and wF = 23 the
    // exponent is bits 23 to 30.
    mpz_fdiv_r_2exp(t[1], src, static_cast<mp_bitcnt_t>(wF));
    const bool fracZero = mpz_sgn(t[1].get()) == 0;
    mpz_fdiv_q_2exp(t[2], src, static_cast<mp_bitcnt_t>(wF));
    mpz_fdiv_r_2exp(t[2], t[2], static_cast<mp_bitcnt_t>(wE));
    bool zeroFlag, regular, infinity, nan;
    if (fplib) {
      // This format carries its class in two bits above sign, exponent and fraction, so the
      // exponent value is not consulted for the class.
      mpz_fdiv_q_2exp(t[3], src, static_cast<mp_bitcnt_t>(wE + wF + 1));
      const unsigned long code = mpz_get_ui(t[3]) & 3ul;
      zeroFlag = code == 0;
      regular = code == 1;
      infinity = code == 2;
      nan = code == 3;
    } else {
      const bool expZero = mpz_sgn(t[2].get()) == 0;
      const bool expOnes = wE > 0 && mpz_popcount(t[2]) == static_cast<mp_bitcnt_t>(wE);
      // With the flag set, a zero exponent counts as zero whatever the fraction. Without it, a
      // subnormal raises none of the four class flags.
      zeroFlag = expZero && (fracZero || in.flag);
      regular = !expZero && !expOnes;
      infinity = expOnes && fracZero;
      nan = expOnes && !fracZero;
    }
    writeBool(in.out[0], zeroFlag);
    writeBool(in.out[1], regular);
    writeBool(in.out[2], infinity);
    writeBool(in.out[3], nan);
    writeBool(in.out[4], fracZero);
    break;
  }

  case Opcode::Resize: {
    value(in.in[0], t[1]);
    // Going from 4 to 2 fraction bits floors 23 (1.4375) to 5 (1.25). Bits above the result's
    // range wrap.
    scaleFloor(t[1], t[1], in.resultFormats[0].f - in.in[0].fraction);
    write(in.out[0], t[1]);
    break;
  }

  case Opcode::Add: {
    const int F = in.resultFormats[0].f;
    mpz_set_ui(t[1], 0);
    for (std::size_t k = 0; k < in.in.size(); ++k) {
      aligned(in.in[k], F, t[2]);
      // ints holds one sign per operand; a positive entry adds and anything else subtracts.
      if (in.ints[k] > 0)
        mpz_add(t[1], t[1], t[2]);
      else
        mpz_sub(t[1], t[1], t[2]);
    }
    writeChecked(in, t[1]);
    break;
  }

  case Opcode::AddSub: {
    const int F = in.resultFormats[0].f;
    aligned(in.in[0], F, t[1]);
    aligned(in.in[1], F, t[2]);
    // Bit 0 of the third operand selects addition when set and subtraction when clear.
    if (mpz_tstbit(raw(in.in[2], t[3]), 0))
      mpz_add(t[1], t[1], t[2]);
    else
      mpz_sub(t[1], t[1], t[2]);
    writeChecked(in, t[1]);
    break;
  }

  case Opcode::AddCarryReset: {
    const int F = in.resultFormats[0].f;
    // Reset wins over the carry: the result is 0 even when the carry bit is set.
    if (mpz_tstbit(raw(in.in[3], t[3]), 0)) {
      mpz_set_ui(t[1], 0);
    } else {
      aligned(in.in[0], F, t[1]);
      aligned(in.in[1], F, t[2]);
      mpz_add(t[1], t[1], t[2]);
      // The carry has the weight of the last place of the result, not of the integer 1.
      if (mpz_tstbit(raw(in.in[2], t[3]), 0)) mpz_add_ui(t[1], t[1], 1);
    }
    writeChecked(in, t[1]);
    break;
  }

  case Opcode::Mul:
  case Opcode::TruncMul: {
    value(in.in[0], t[1]);
    value(in.in[1], t[2]);
    mpz_mul(t[1], t[1], t[2]);
    // Drops low bits of the full product by flooring, so a negative product moves toward minus
    // infinity.
    if (in.op == Opcode::TruncMul) scaleFloor(t[1], t[1], -in.ints[0]);
    writeChecked(in, t[1]);
    break;
  }

  case Opcode::ConstMul: {
    value(in.in[0], t[1]);
    mpz_mul(t[1], t[1], in.values[0]);
    const long cut = in.ints[0];
    // Adding half of the last kept place before the floor rounds to nearest with ties upward. With
    // cut = 2 a product of 6 becomes 8 / 4 = 2, and -6 becomes -4 / 4 = -1.
    if (cut > 0 && in.ints[1]) {
      mpz_set_ui(t[2], 0);
      mpz_setbit(t[2], static_cast<mp_bitcnt_t>(cut - 1));
      mpz_add(t[1], t[1], t[2]);
    }
    scaleFloor(t[1], t[1], -cut);
    if (in.checked)
      writeChecked(in, t[1]);
    else
      write(in.out[0], t[1]);
    break;
  }

  case Opcode::MinMax: {
    const int F = in.resultFormats[0].f;
    aligned(in.in[0], F, t[1]);
    aligned(in.in[1], F, t[2]);
    const int c = mpz_cmp(t[1], t[2]);
    // On a tie neither comparison holds and the first operand is taken. Sub-operation 0 is the
    // minimum.
    const bool takeSecond = in.sub == 0 ? c > 0 : c < 0;
    writeChecked(in, takeSecond ? t[2] : t[1]);
    break;
  }

  case Opcode::Compare: {
    // The finer of the two fractions is used so that neither side loses bits before the
    // comparison.
    const int F = std::max(in.in[0].fraction, in.in[1].fraction);
    aligned(in.in[0], F, t[1]);
    aligned(in.in[1], F, t[2]);
    const int c = mpz_cmp(t[1], t[2]);
    bool v = false;
    switch (static_cast<CompareOp>(in.sub)) {
    case CompareOp::EQ: v = c == 0; break;
    case CompareOp::LT: v = c < 0; break;
    case CompareOp::LTE: v = c <= 0; break;
    case CompareOp::GT: v = c > 0; break;
    case CompareOp::GTE: v = c >= 0; break;
    }
    writeBool(in.out[0], v);
    break;
  }

  case Opcode::FracPad: {
    mpz_set(t[1], raw(in.in[0], t[0]));
    // The implied one is added above the fraction before the sign is applied; the sign is bit 0 of
    // the second operand.
    mpz_setbit(t[1], static_cast<mp_bitcnt_t>(in.in[0].width));
    if (mpz_tstbit(raw(in.in[1], t[3]), 0)) mpz_neg(t[1], t[1]);
    writeChecked(in, t[1]);
    break;
  }

  case Opcode::ShiftLeft: {
    const long a = shiftAmount(in);
    const long w = in.in[0].width;
    // Tested before shifting so that a huge amount cannot make the big integer grow without need.
    if (a < 0 || a >= w) {
      mpz_set_ui(t[1], 0);
    } else {
      mpz_mul_2exp(t[1], raw(in.in[0], t[0]), static_cast<mp_bitcnt_t>(a));
    }
    write(in.out[0], t[1]);
    break;
  }

  case Opcode::ShiftRightNoSticky: {
    const long a = shiftAmount(in);
    value(in.in[0], t[1]);
    const long w = in.in[0].width;
    // When all bits are shifted out only the sign remains: -1 for a negative operand, otherwise 0.
    if (a < 0 || a >= w)
      mpz_set_si(t[1], mpz_sgn(t[1].get()) < 0 ? -1 : 0);
    else
      mpz_fdiv_q_2exp(t[1], t[1], static_cast<mp_bitcnt_t>(a));
    write(in.out[0], t[1]);
    break;
  }

  case Opcode::ShiftRight: {
    const long a = shiftAmount(in);
    const long n = in.ints[0];
    const long w = in.in[0].width;
    value(in.in[0], t[1]);
    // The result keeps n extra low bits. With n = 4, an amount of 1 shifts left by 3, while an
    // amount of 6 shifts right by 2 and floors away what falls below.
    if (a >= 0 && a <= n) {
      mpz_mul_2exp(t[1], t[1], static_cast<mp_bitcnt_t>(n - a));
    } else if (a < 0 || a - n >= w) {
      mpz_set_si(t[1], mpz_sgn(t[1].get()) < 0 ? -1 : 0);
    } else {
      mpz_fdiv_q_2exp(t[1], t[1], static_cast<mp_bitcnt_t>(a - n));
    }
    write(in.out[0], t[1]);
    break;
  }

  case Opcode::LeadingZeros:
  case Opcode::Normalise: {
    mpz_srcptr src = raw(in.in[0], t[0]);
    const long w = in.in[0].width;
    // Zero is handled apart because mpz_sizeinbase reports one digit for it; its count must be the
    // full width w.
    const long length = mpz_sgn(src) == 0 ? 0 : static_cast<long>(mpz_sizeinbase(src, 2));
    const long count = w - length;
    mpz_set_si(t[1], count);
    if (in.op == Opcode::LeadingZeros) {
      write(in.out[0], t[1]);
    } else {
      // Shifts the leading one to the top bit: 5 at width 8 has count 5 and becomes 160. Zero
      // stays zero.
      mpz_mul_2exp(t[2], src, static_cast<mp_bitcnt_t>(count));
      write(in.out[0], t[2]);
      write(in.out[1], t[1]);
    }
    break;
  }

  case Opcode::FloatAdd:
  case Opcode::FloatSub:
  case Opcode::FloatMul:
  case Opcode::FloatMultAdd:
  case Opcode::FloatMultSub: {
    // Each argument has its own scratch because raw may return a pointer into it, and all
    // arguments must stay valid until evaluate reads them.
    for (std::size_t k = 0; k < in.in.size(); ++k) in.fpArgs[k] = raw(in.in[k], fpScratch[k]);
    in.fp->evaluate(in.fpArgs, t[1]);
    write(in.out[0], t[1]);
    break;
  }

  case Opcode::Reg: write(in.out[0], raw(in.in[0], t[0])); break;

  case Opcode::SaturateShift: {
    value(in.in[0], t[1]);
    // Drops the fraction before clamping to 0 through ints[0]. At 2 fraction bits, 23 floors to 5
    // and saturates with a limit of 4; -1 floors to -1 and saturates to 0.
    scaleFloor(t[1], t[1], -in.in[0].fraction);
    bool saturated = false;
    if (mpz_sgn(t[1].get()) < 0) {
      mpz_set_ui(t[1], 0);
      saturated = true;
    } else if (mpz_cmp_si(t[1].get(), in.ints[0]) > 0) {
      mpz_set_si(t[1], in.ints[0]);
      saturated = true;
    }
    write(in.out[0], t[1]);
    // The saturation flag is an optional second result.
    if (in.out.size() > 1) writeBool(in.out[1], saturated);
    break;
  }
  }
}

Evaluator::Evaluator(CModel& model) : Evaluator(model, model.getLintMode()) {}

namespace {

// Binds a program to its model.
void attach(Evaluator::Program& program, CModel& model) {
  program.model = &model;
  program.modelLifetime = model.GetLifetime();
  // Name and verbosity are copied because messages and the destructor need them when the model is
  // already gone.
  program.modelName = model.GetName();
  program.verbosity = model.getOptionValue(synthOption::verbosity);
}

// Stops with a restriction naming the model when it was destroyed.
void requireModel(const Evaluator::Program& program, const char* what) {
  // Has to run before program.model is followed, since that pointer dangles once the lifetime has
  // expired.
  ZARN_ASSERT(!program.modelLifetime.expired(), (std::string(what) + ": model '" + program.modelName +
                                                 "' was destroyed; what was compiled from it cannot run any more")
                                                    .c_str());
}

} // namespace

// Takes a model that is already made. Mode and engine are set before compile, because compile
// reads the engine to decide whether to prepare word instructions.
Evaluator::Evaluator(CModel& model, LintMode mode, Engine engine) : m_program(std::make_unique<Program>()) {
  ZARN_ASSERT(model.IsMade(), ("Evaluator: model '" + model.GetName() + "' is not made (call Make first)").c_str());
  attach(*m_program, model);
  m_program->mode = mode;
  m_program->engine = engine;
  m_program->compile();
}

Evaluator::~Evaluator() {
  // The model may be gone already: its verbosity as it was compiled then.
  const bool alive = !m_program->modelLifetime.expired();
  const int verbosity = alive ? m_program->model->getOptionValue(synthOption::verbosity) : m_program->verbosity;
  if (verbosity >= 1) {
    LintReport report;
    for (const Instr& in : m_program->instrs) report.add(in.name, evaluationKind(in.op), in.findings);
    if (!report.empty()) {
      std::cout << "Evaluation findings of model '" << m_program->modelName << "':\n";
      report.print(std::cout);
    }
  }
}

int Evaluator::numInputs() const { return static_cast<int>(m_program->inputSlots.size()); }

int Evaluator::numOutputs() const { return static_cast<int>(m_program->outputSlots.size()); }

const Format& Evaluator::inputFormat(int k) const { return m_program->inputFormats.at(static_cast<std::size_t>(k)); }

const Format& Evaluator::outputFormat(int k) const { return m_program->outputFormats.at(static_cast<std::size_t>(k)); }

void Evaluator::setInput(int k, mpz_srcptr raw) {
  ZARN_ASSERT(k >= 0 && k < numInputs(), ("Evaluator::setInput: no input " + std::to_string(k)).c_str());
  const int slot = m_program->inputSlots[static_cast<std::size_t>(k)];
  // An input port without a slot accepts values and ignores them.
  if (slot < 0) return;
  m_program->setSlot(slot, raw, m_program->inputWidths[static_cast<std::size_t>(k)]);
}

void Evaluator::setInput(int k, long raw) {
  ZARN_ASSERT(k >= 0 && k < numInputs(), ("Evaluator::setInput: no input " + std::to_string(k)).c_str());
  Program& p = *m_program;
  const int slot = p.inputSlots[static_cast<std::size_t>(k)];
  if (slot < 0) return;
  if (p.wordSlot(slot)) {
    // The conversion to unsigned keeps the two's complement bits, so -1 at width 8 is stored as
    // 255, the same as through the big-integer path.
    p.word(slot) = static_cast<std::uint64_t>(raw) & lowMask(p.inputWidths[static_cast<std::size_t>(k)]);
    return;
  }
  simulation::MPZ value(static_cast<simulation::SINT>(raw));
  setInput(k, value.get());
}

void Evaluator::evaluate() {
  requireModel(*m_program, "Evaluator");
  // Slots and order were derived from the netlist at compile time and would not describe a model
  // changed since.
  ZARN_ASSERT(m_program->model->GetVersion() == m_program->version,
              ("Evaluator: model '" + m_program->model->GetName() + "' changed after it was compiled").c_str());
  m_program->run();
}

mpz_srcptr Evaluator::output(int k) const {
  ZARN_ASSERT(k >= 0 && k < numOutputs(), ("Evaluator::output: no output " + std::to_string(k)).c_str());
  const int slot = m_program->outputSlots[static_cast<std::size_t>(k)];
  // The pointer belongs to the evaluator and the caller must not free it.
  return slot < 0 ? m_program->zero.get() : m_program->publish(slot);
}

mpz_srcptr Evaluator::net(const CNet* net) const {
  const int slot = m_program->slotOf(net);
  ZARN_ASSERT(slot >= 0, "Evaluator::net: the net is not a net of the compiled model");
  return m_program->publish(slot);
}

std::size_t Evaluator::countNets() const { return m_program->view->nets().size(); }

void Evaluator::netValue(std::size_t index, mpz_ptr out) const {
  ZARN_ASSERT(index < countNets(), ("Evaluator::netValue: no net " + std::to_string(index)).c_str());
  const Program& p = *m_program;
  // Copies into the caller's integer, so the slot need not be published and reading all nets this
  // way adds nothing to the list renewed after each run.
  if (p.wordSlot(static_cast<int>(index)))
    mpz_set_ui(out, p.wordValue(static_cast<int>(index)));
  else
    mpz_set(out, p.slots[index]);
}

std::string Evaluator::netName(std::size_t index) const {
  ZARN_ASSERT(index < countNets(), ("Evaluator::netName: no net " + std::to_string(index)).c_str());
  // The view holds pointers to the model's nets, so unlike netValue this needs the model alive.
  requireModel(*m_program, "Evaluator");
  const CNet* net = m_program->view->nets()[index];
  if (!net->GetName().empty()) return net->GetName();
  const CFuncUnit::Port* driver = net->GetDriver();
  // An unnamed net takes the name of the unit that drives it, or its number when there is no
  // driver.
  return driver && driver->GetUnit() ? driver->GetUnit()->GetName() : "net " + std::to_string(net->GetId());
}

mpz_srcptr Evaluator::value(const vorsk::Signal* signal) const {
  ZARN_ASSERT(signal != nullptr, "Evaluator::value: null signal");
  const CNet* n = dynamic_cast<const CNet*>(signal->getConnection());
  ZARN_ASSERT(n != nullptr, ("Evaluator::value: signal '" + signal->name() + "' is not on a net").c_str());
  return net(n);
}

// Combines the findings from making the model with those counted during evaluation since
// construction or the last clearFindings.
LintReport Evaluator::findings() const {
  requireModel(*m_program, "Evaluator");
  LintReport report = m_program->model->GetMakeFindings();
  for (const Instr& in : m_program->instrs) report.add(in.name, evaluationKind(in.op), in.findings);
  return report;
}

void Evaluator::clearFindings() {
  for (Instr& in : m_program->instrs) in.findings = 0;
}

LintMode Evaluator::lintMode() const { return m_program->mode; }

Evaluator::Engine Evaluator::engine() const { return m_program->engine; }

std::size_t Evaluator::size() const { return m_program->instrs.size(); }

// Nodes the word engine handles without falling back to its generic kernel; the other engine has
// none.
std::size_t Evaluator::wordNodes() const {
  if (m_program->engine != Engine::Words) return 0;
  std::size_t generic = 0;
  for (const evaluation::WordInstr& w : m_program->wordInstrs)
    if (w.kernel == evaluation::WordKernel::Generic) ++generic;
  return m_program->instrs.size() - generic;
}

// ---------------------------------------------------------------- cycle simulation

CycleSimulator::CycleSimulator(CModel& model) : m_program(std::make_unique<Evaluator::Program>()) {
  ZARN_ASSERT(model.IsMade(),
              ("CycleSimulator: model '" + model.GetName() + "' is not made (call Make first)").c_str());
  attach(*m_program, model);
  m_program->mode = model.getLintMode();
  // Must be set before compile, which otherwise builds no delay lines and no load or publish
  // lists.
  m_program->sequential = true;
  m_program->compile();
}

CycleSimulator::~CycleSimulator() = default;

// The lifetime is tested first so that the version is not read from a destroyed model.
bool CycleSimulator::current() const {
  return !m_program->modelLifetime.expired() && m_program->model->GetVersion() == m_program->version;
}

std::size_t CycleSimulator::stagedNodes() const { return m_program->staged.size(); }

// Clears the delay lines but not the nets; the zeros appear on the nets at the next step, when run
// copies them from the lines.
void CycleSimulator::reset() {
  for (std::size_t index : m_program->staged) {
    Instr& in = m_program->instrs[index];
    for (simulation::MPZ& value : in.line) mpz_set_ui(value, 0);
    in.head = 0;
  }
}

// One clock cycle: load the input units, set the enables, compute the nets, hand results to the
// output units, then advance the delay lines. Outputs therefore show the state before the edge,
// and a value computed in this step enters a line only at the end.
void CycleSimulator::step() {
  Evaluator::Program& p = *m_program;
  requireModel(p, "CycleSimulator");
  ZARN_ASSERT(current(), ("CycleSimulator: model '" + p.model->GetName() + "' changed after it was compiled").c_str());
  // The floor remainder turns a negative input value into the pattern of its net's width.
  for (const Evaluator::Program::UnitPort& load : p.loads)
    if (load.slot >= 0)
      mpz_fdiv_r_2exp(p.slots[static_cast<std::size_t>(load.slot)], load.unit->getValue(load.port),
                      static_cast<mp_bitcnt_t>(load.width));
  // A model without a global enable always runs.
  const bool enabled = p.globalEnable ? mpz_tstbit(p.globalEnable->getValue(CGPIn::O_DATA0), 0) != 0 : true;
  // Nested enables follow the top one, and they must be written before run because nodes may read
  // these nets.
  for (int slot : p.globalEnableSlots) mpz_set_ui(p.slots[static_cast<std::size_t>(slot)], enabled ? 1 : 0);
  p.run();
  for (const Evaluator::Program::UnitPort& publish : p.publishes) {
    if (publish.slot >= 0)
      publish.unit->setValue(publish.port, p.slots[static_cast<std::size_t>(publish.slot)]);
    else
      publish.unit->setValue(publish.port, 0l);
  }
  // The enables set above decide here which lines move; a low global enable still lets the outputs
  // update but freezes all delay lines.
  p.commit();
}

} // namespace mqx
