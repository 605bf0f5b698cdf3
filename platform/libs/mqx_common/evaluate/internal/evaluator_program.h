#pragma once
// The compiled program behind mqx::Evaluator and mqx::CycleSimulator
// (internal to the generation layer).
//
// Compilation turns a made model into a list of instructions in evaluation
// order, one per node, with every net a numbered slot. The reference engine
// keeps every slot in a GMP integer and runs each instruction with GMP
// (evaluator.cpp). The word engine keeps every net of up to 64 bits in a
// machine word and runs each node whose operands and results are such nets,
// and whose intermediate values fit 128-bit integers, as a word kernel; the
// other nodes (wider nets, float nodes) run the reference instruction on
// the same slots (evaluator_words.cpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmp.h>

#include "mqx_common/evaluator.h"
#include "mqx_common/netlist/internal/flat_view.h"
#include "mqx_common/float_arith.h"
#include "mqx_common/format.h"
#include "mqx_common/lint.h"
#include "mqx_common/operator.h"
#include "simulation/amath.h"

class CGPIn;
class CInOutBase;
class CModel;

namespace mqx::evaluation {

static_assert(GMP_NUMB_BITS == 64, "the word engine reads 64-bit GMP limbs");

// An operand as its node reads it: the net's slot and the node's snapshot
// of the format.
struct Operand {
  int slot = -1; // -1: no net, reads 0
  int width = 0; // snapshot width
  int fraction = 0;
  bool isSigned = false;
  bool mask = false;     // the net may hold bits above the snapshot width
  simulation::MPZ bound; // 2^width, for signed decoding
};

struct Result {
  int slot = -1;     // -1: no net
  int width = 0;     // the result format's width
  bool mask = false; // the net is narrower than the format
  int netWidth = 0;
  // The bits the net keeps of a written value.
  int storedWidth() const { return mask ? netWidth : width; }
};

struct Instr {
  Opcode op = Opcode::Const;
  int sub = 0;
  std::string name;
  std::vector<Operand> in;
  std::vector<Result> out;
  std::vector<Format> resultFormats;
  std::vector<long> ints;
  bool flag = false;
  std::vector<simulation::MPZ> values;
  // Bounds of the first result's integer, for the checked nodes.
  bool checked = false;
  simulation::MPZ lo;
  simulation::MPZ hi;
  std::size_t findings = 0;
  // Float nodes.
  std::unique_ptr<FloatNodeEvaluator> fp;
  std::vector<mpz_srcptr> fpArgs;
  // Cycle simulation of a node with stages: the delay line of result 0, the
  // slot of its net (written from the line) and of its enable.
  int stages = 0;
  int netSlot = -1;
  int enableSlot = -1;
  std::size_t head = 0;
  std::vector<simulation::MPZ> line;
};

// 128-bit integers hold the word kernels' intermediate values.
using Wide = __int128;

// v modulo 2^64.
inline std::uint64_t lowWord(mpz_srcptr v) {
  if (v->_mp_size == 0) return 0;
  const std::uint64_t limb = static_cast<std::uint64_t>(v->_mp_d[0]);
  return v->_mp_size < 0 ? std::uint64_t{0} - limb : limb;
}

// The low `width` bits (all for 64 and more, none for 0 and less).
inline std::uint64_t lowMask(int width) {
  if (width <= 0) return 0;
  return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
}

// The kernels of the word engine; Generic runs the reference instruction.
enum class WordKernel : std::uint8_t {
  Generic,
  Slice,
  Concat,
  Reverse,
  Not,
  LogicAnd,
  LogicOr,
  LogicXor,
  LogicAnd2, // the two-operand forms, without the loop over operands
  LogicOr2,
  LogicXor2,
  Reduce,
  Mux,
  Table,
  MultNorm,
  LeadingOne,
  ExceptionFlags,
  Resize,
  Add,
  Add2,
  Add2Narrow, // exact values below 2^62 in magnitude: 64-bit arithmetic
  AddSub,
  AddCarryReset,
  Mul,
  TruncMul,
  TruncMulNarrow, // a product below 2^62 in magnitude (Mul: a cut of 0)
  ConstMul,
  MinMax,
  Compare,
  CompareNarrow,
  FracPad,
  ShiftLeft,
  ShiftRightNoSticky,
  ShiftRight,
  LeadingZeros,
  Normalise,
  SaturateShift,
  Reg,
  End // closes the program
};

// A word kernel's operand: a net of up to 64 bits read through its format.
struct WordOperand {
  std::uint32_t word = 0;    // the zero word when the operand has no net
  std::uint8_t shift = 0;    // where the net's bits start in the word
  std::uint8_t width = 0;    // 0..64
  std::uint8_t align = 0;    // left shift onto the node's binary point
  std::uint8_t subtract = 0; // 1 for a subtracted operand of a sum
  std::uint64_t mask = 0;    // the low `width` bits, and the net's
  std::uint64_t signBit = 0; // bit width - 1 of a signed format, else 0
};

// A word kernel's result.
struct WordResult {
  std::uint32_t word = 0; // the sink word when the result has no net
  bool live = false;      // keeps at least one bit
  std::uint64_t mask = 0; // the bits the net keeps
};

// A kernel's 128-bit parameters: a constant factor or bound, and the
// bounds of a checked result.
struct WordWide {
  Wide constant = 0;
  Wide lo = 0;
  Wide hi = 0;
};

struct WordInstr {
  WordKernel kernel = WordKernel::Generic;
  std::uint8_t sub = 0; // ReduceOp, minimum/maximum, ExceptionFlags: flush
  bool checked = false;
  bool flag = false;       // ExceptionFlags: FPLib; ConstMul: rounding
  std::uint32_t instr = 0; // the instruction (name, findings, reference form)
  std::uint32_t firstOperand = 0;
  std::uint32_t operands = 0;
  std::uint32_t firstResult = 0;
  std::uint32_t results = 0;
  std::uint32_t wide = 0; // its WordWide
  // Kernel parameters: shifts, counts, table place, complement of a logic
  // result, outcomes of a comparison.
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::uint64_t bits = 0;
};

} // namespace mqx::evaluation

namespace mqx {

struct Evaluator::Program {
  using Instr = evaluation::Instr;
  using Operand = evaluation::Operand;
  using Result = evaluation::Result;

  // The model is read only while it lives: its lifetime tells, and its name
  // and verbosity are kept for what is said after it went.
  CModel* model = nullptr;
  std::weak_ptr<const void> modelLifetime;
  std::string modelName;
  int verbosity = 0;
  LintMode mode = LintMode::Lenient;
  bool sequential = false;
  unsigned long version = 0;
  std::unique_ptr<FlatView> view;
  std::vector<simulation::MPZ> slots;
  std::vector<Instr> instrs;
  // Cycle simulation: instructions with stages, the global enable's slot,
  // every net of an input unit's ports and of an output unit's ports.
  std::vector<std::size_t> staged;
  std::vector<int> globalEnableSlots;
  struct UnitPort {
    CInOutBase* unit;
    int port;
    int slot;
    int width;
  };
  std::vector<UnitPort> loads;
  std::vector<UnitPort> publishes;
  CGPIn* globalEnable = nullptr;
  simulation::MPZ fpScratch[3];
  std::vector<int> inputSlots;
  std::vector<int> inputWidths;
  std::vector<Format> inputFormats;
  std::vector<int> outputSlots;
  std::vector<Format> outputFormats;
  simulation::MPZ zero;
  simulation::MPZ t[8];

  // The word engine. A slot with a word place (wordOf[slot].word >= 0)
  // holds its value in machine words (its GMP integer is only a copy made
  // when a caller asks for the value); the other slots hold it in slots[].
  // A net that is a run of bits of another net (the result of a register,
  // which is a wire here, or of a slice) is not computed: its place is
  // those bits of the other net's word. The word of a constant is written
  // once. words[zeroWord] is always 0 and words[sinkWord] takes the results
  // that have no net.
  struct WordPlace {
    int word = -1;
    int shift = 0;
    std::uint64_t mask = ~std::uint64_t{0};
  };
  Evaluator::Engine engine = Evaluator::Engine::Reference;
  std::vector<WordPlace> wordOf;
  std::vector<std::uint64_t> words;
  std::uint32_t zeroWord = 0;
  std::uint32_t sinkWord = 0;
  std::vector<evaluation::WordInstr> wordInstrs;
  std::vector<evaluation::WordOperand> wordOperands;
  std::vector<evaluation::WordResult> wordResults;
  std::vector<evaluation::WordWide> wordWides;
  std::vector<std::uint64_t> wordTables;
  // Word slots whose GMP copy a caller holds: refreshed after every
  // evaluation.
  std::vector<int> published;
  std::vector<std::uint8_t> isPublished;

  void compile();
  void compileWords();
  // One evaluation of every node.
  void run();
  void runWords();
  void commit();
  // Runs one instruction with GMP.
  void execute(Instr& in);
  int slotOf(const CNet* net) const { return view->netIndex(net); }
  bool wordSlot(int slot) const { return slot >= 0 && wordOf[static_cast<std::size_t>(slot)].word >= 0; }
  // The word a computed net is written to, and the value of any word net.
  std::uint64_t& word(int slot) { return words[static_cast<std::size_t>(wordOf[static_cast<std::size_t>(slot)].word)]; }
  std::uint64_t wordValue(int slot) const {
    const WordPlace& place = wordOf[static_cast<std::size_t>(slot)];
    return (words[static_cast<std::size_t>(place.word)] >> place.shift) & place.mask;
  }

  // The slot's value as a GMP integer for a caller to hold: for a word
  // slot its copy, brought up to date now and after every evaluation.
  mpz_srcptr publish(int slot);
  void refreshPublished();
  // Sets the slot to the raw bits, cut to `width`.
  void setSlot(int slot, mpz_srcptr raw, int width);

  mpz_srcptr raw(const Operand& o, mpz_ptr scratch);
  // The integer V of the operand.
  void value(const Operand& o, mpz_ptr out);
  // V * 2^(F - f) of the operand.
  void aligned(const Operand& o, int F, mpz_ptr out);
  void write(const Result& r, mpz_srcptr v);
  void writeBool(const Result& r, bool v);
  void writeChecked(Instr& in, mpz_srcptr v);
  [[noreturn]] void failChecked(const Instr& in);
  void finding(Instr& in, const std::string& detail);
  // The amount a of a shifter, modulo 2^n, or -1 when it does not fit an
  // unsigned long.
  long shiftAmount(Instr& in);
};

} // namespace mqx
