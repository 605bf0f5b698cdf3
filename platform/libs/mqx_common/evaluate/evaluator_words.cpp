// The word engine of the evaluator: the nodes compiled into kernels on
// machine words, and their evaluation. Each kernel computes what the
// reference instruction of its opcode computes (evaluator.cpp), on the
// values' low 64 bits where only those reach the result and on exact 128-bit
// integers where a node's format must hold its exact value; compilation
// gives a node a kernel only when every operand and result is a net of up
// to 64 bits and every exact intermediate value fits 126 bits.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <cstdio>
#include <cstdlib>

#include "mqx_common/evaluate/internal/evaluator_program.h"
#include "mqx_common/netlist/internal/flat_view.h"
#include "mqx_common/netlist.h"

namespace mqx {

using evaluation::Instr;
using evaluation::lowMask;
using evaluation::lowWord;
using evaluation::Operand;
using evaluation::Result;
using evaluation::Wide;
using evaluation::WordInstr;
using evaluation::WordKernel;
using evaluation::WordOperand;
using WordPlace = Evaluator::Program::WordPlace;
using evaluation::WordResult;
using evaluation::WordWide;

namespace {

// The exact intermediate values of a kernel stay below 2^kWideBits in
// magnitude, so that 128-bit arithmetic never wraps.
constexpr int kWideBits = 126;
// Below 2^kNarrowBits they fit 64-bit integers with room for a sum of two.
constexpr int kNarrowBits = 62;

// Bits of the two's complement form of an operand's integer V.
int signedBits(const Operand& o) {
  // A width of zero or less holds just the value 0, counted as one bit.
  if (o.width <= 0) return 1;
  // An unsigned value needs one more bit for a sign of 0: 8 unsigned bits count as 9, since 255
  // does not fit 8 signed ones.
  return o.isSigned ? o.width : o.width + 1;
}

// Bits of the two's complement form of a GMP integer.
int signedBits(mpz_srcptr v) { return static_cast<int>(mpz_sizeinbase(v, 2)) + 1; }

// The integer as a 128-bit integer, when it fits kWideBits.
bool toWide(mpz_srcptr v, Wide& out) {
  // This bounds the magnitude to 125 bits, so the two lowest 64-bit limbs read below hold all of
  // it.
  if (signedBits(v) > kWideBits) return false;
  // Zero has no limbs at all, and both reads are then skipped, leaving a magnitude of 0.
  const std::size_t limbs = mpz_size(v);
  unsigned __int128 magnitude = 0;
  if (limbs > 1) magnitude = static_cast<unsigned __int128>(mpz_getlimbn(v, 1)) << 64;
  if (limbs > 0) magnitude |= static_cast<std::uint64_t>(mpz_getlimbn(v, 0));
  // GMP keeps sign and magnitude apart and the limbs carry the magnitude alone, so the sign is put
  // back here.
  out = mpz_sgn(v) < 0 ? -static_cast<Wide>(magnitude) : static_cast<Wide>(magnitude);
  return true;
}

// C++ leaves a shift by 64 or more undefined on a 64-bit word; these two give the 0 that shifting
// all bits out means. The amount s must not be negative.
inline std::uint64_t shiftLeft(std::uint64_t x, std::int64_t s) { return s >= 64 ? 0 : x << s; }
inline std::uint64_t shiftRight(std::uint64_t x, std::int64_t s) { return s >= 64 ? 0 : x >> s; }
// floor(v / 2^s) for s >= 0.
inline Wide floorShift(Wide v, std::int64_t s) {
  // Past the bits of a 128-bit integer the floor is the sign alone: -1 for a negative v, otherwise
  // 0. This also keeps the shift below from reaching 128.
  if (s >= 127) return v < 0 ? -1 : 0;
  return v >> s;
}
// floor(x * 2^shift) mod 2^64 of a nonnegative x, for either sign of shift.
inline std::uint64_t scaleRaw(std::uint64_t x, std::int64_t shift) {
  // A shift of -3 takes 13 to 1, a shift of 3 takes it to 104.
  return shift >= 0 ? shiftLeft(x, shift) : shiftRight(x, -shift);
}
// floor(v * 2^shift) mod 2^64, for either sign of shift.
inline std::uint64_t scaleValue(Wide v, std::int64_t shift) {
  // To the left the low 64 bits of v suffice, so v is cut first. To the right the bits above 64
  // move down into the result, so the shift is done on all 128 bits before the cut. For v = -5 and
  // shift = -1 the result is floor(-2.5) = -3.
  return shift >= 0 ? shiftLeft(static_cast<std::uint64_t>(v), shift)
                    : static_cast<std::uint64_t>(floorShift(v, -shift));
}

// Swaps neighbouring bits, then pairs, and so on up to the 32-bit halves. It reverses the whole
// word, so an n-bit value ends up in the top n bits and the caller has to shift it down by 64 - n.
inline std::uint64_t reverseBits(std::uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
  x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
  x = ((x >> 8) & 0x00FF00FF00FF00FFull) | ((x & 0x00FF00FF00FF00FFull) << 8);
  x = ((x >> 16) & 0x0000FFFF0000FFFFull) | ((x & 0x0000FFFF0000FFFFull) << 16);
  return (x >> 32) | (x << 32);
}

// The mask applies after the shift, so it counts from the operand's own bit 0 and not from the bit
// of the shared word.
inline std::uint64_t rawOf(const std::uint64_t* w, const WordOperand& o) { return (w[o.word] >> o.shift) & o.mask; }

// The integer V of the operand: its bits, less 2^width when the sign bit of
// a signed format is set.
inline Wide valueOf(const std::uint64_t* w, const WordOperand& o) {
  const std::uint64_t raw = rawOf(w, o);
  // For a signed 4-bit operand with bits 1101, raw is 13 and signBit is 8, giving 13 - 16 = -3.
  // The doubling is done on 128 bits because 2^64, needed for a signed 64-bit operand, does not
  // fit a word. An unsigned operand has signBit 0 and is left as it is.
  return static_cast<Wide>(raw) - (static_cast<Wide>(raw & o.signBit) << 1);
}

// V modulo 2^64: the operand extended by its sign to 64 bits.
inline std::uint64_t extendedOf(const std::uint64_t* w, const WordOperand& o) {
  const std::uint64_t raw = rawOf(w, o);
  // For a signed 64-bit operand the doubled sign bit wraps to 0, which is right here: raw already
  // equals V modulo 2^64.
  return raw - ((raw & o.signBit) << 1);
}

// V * 2^align of the operand.
inline Wide alignedOf(const std::uint64_t* w, const WordOperand& o) { return valueOf(w, o) << o.align; }
// The same for an operand whose aligned value lies below 2^62 in magnitude.
inline std::int64_t narrowAlignedOf(const std::uint64_t* w, const WordOperand& o) {
  const std::uint64_t raw = rawOf(w, o);
  // Working modulo 2^64 loses nothing under the bound above, which compileWords establishes before
  // it picks a narrow kernel.
  return static_cast<std::int64_t>((raw - ((raw & o.signBit) << 1)) << o.align);
}

// Cutting to the stored width here lets kernels pass values with stray high bits, such as a
// complement or a sign extension, and keeps those bits out of the net's word.
inline void put(std::uint64_t* w, const WordResult& r, std::uint64_t v) { w[r.word] = v & r.mask; }
// A result that stores no bits is not live and gets 0 even when v is true.
inline void putBool(std::uint64_t* w, const WordResult& r, bool v) { w[r.word] = (v && r.live) ? 1 : 0; }

} // namespace

// Turns each instruction, in program order, into one of three things: a new place for its result
// net in another net's word, a constant written now, or an entry of wordInstrs. Operands copy the
// place of their net at the moment they are compiled, so a Reg or Slice that shares a word has to
// come before the readers of its result; an earlier reader would be left with the unused word.
void Evaluator::Program::compileWords() {
  // Words 0 and 1 are the zero and the sink; then one per net of up to 64
  // bits, unless it shares another's.
  zeroWord = 0;
  // An operand without a net reads word 0, so no kernel may write there; a result without a net
  // goes to word 1, whose content does not matter.
  sinkWord = 1;
  words.assign(2, 0);
  const std::vector<CNet*>& nets = view->nets();
  for (std::size_t i = 0; i < nets.size(); ++i)
    if (nets[i]->GetWidth() <= 64) {
      // The size before the push is the index of the new word. Wider nets get none here, and the
      // fits test below leaves instructions that touch them to the Generic kernel.
      wordOf[i].word = static_cast<int>(words.size());
      words.push_back(0);
    }
  // The word of a net that becomes a run of bits of another net's word
  // stays unused.

  for (std::size_t index = 0; index < instrs.size(); ++index) {
    const Instr& in = instrs[index];
    WordInstr k;
    // Shared places and constants add no entry, so positions in wordInstrs and instrs drift apart.
    // The index kept here is how a kernel gets back to its instruction for findings, failed checks
    // and execute().
    k.instr = static_cast<std::uint32_t>(index);
    k.kernel = WordKernel::Generic;

    bool fits = !isFloatOpcode(in.op);
    // An operand or result without a net does not stand in the way of a kernel, since the zero and
    // the sink word serve for it.
    for (const Operand& o : in.in) fits = fits && o.width <= 64 && (o.slot < 0 || wordSlot(o.slot));
    for (const Result& r : in.out) fits = fits && (r.slot < 0 || wordSlot(r.slot));
    if (!fits) {
      wordInstrs.push_back(k);
      continue;
    }
    // A register (a wire here) or a slice from bit lo >= 0 gives bits
    // [lo, lo + kept) of its operand's bits: a run of bits of the operand
    // net's word.
    if ((in.op == Opcode::Reg || (in.op == Opcode::Slice && in.ints[0] >= 0)) && in.in[0].slot >= 0 &&
        in.out[0].slot >= 0) {
      const WordPlace& source = wordOf[static_cast<std::size_t>(in.in[0].slot)];
      const long lo = in.op == Opcode::Reg ? 0 : in.ints[0];
      // A run starting past the word's last bit cannot be written as a place, as its shift would
      // reach 64. Such a slice goes on to the Slice kernel, whose shift gives 0.
      if (source.shift + lo < 64) {
        WordPlace place;
        place.word = source.word;
        // Shifts add up, so a slice of a slice still refers directly to the word of the first net.
        place.shift = source.shift + static_cast<int>(lo);
        // The mask moves down with the run and is then cut to the stored width: bits [3, 7) of an
        // 8-bit net with mask 0xFF give 0xFF >> 3 = 0x1F, cut to 0xF. The result takes no bits
        // that its source masks out.
        place.mask = ((source.mask & lowMask(in.in[0].width)) >> lo) & lowMask(in.out[0].storedWidth());
        wordOf[static_cast<std::size_t>(in.out[0].slot)] = place;
        // No kernel is emitted: the result's bits change together with the source's word.
        continue;
      }
    }
    // A constant is written once.
    if (in.op == Opcode::Const) {
      // runWords does not clear the words when it starts, so this one write serves each run.
      if (in.out[0].slot >= 0) word(in.out[0].slot) = lowWord(in.values[0]) & lowMask(in.out[0].storedWidth());
      continue;
    }

    // The binary point the operands of a value node are aligned on: the
    // result's for sums and extremes, the finer operand's for a comparison.
    const int F0 = in.resultFormats.empty() ? 0 : in.resultFormats[0].f;
    bool align = false;
    int F = 0;
    switch (in.op) {
    case Opcode::Add:
    case Opcode::AddSub:
    case Opcode::AddCarryReset:
    case Opcode::MinMax:
      align = true;
      F = F0;
      break;
    case Opcode::Compare:
      align = true;
      // Aligning on the finer point loses no bits of either operand. With fractions of 3 and 5
      // bits, F is 5 and the first operand is shifted up by 2.
      F = std::max(in.in[0].fraction, in.in[1].fraction);
      break;
    default: break;
    }
    // The operands; the bits of the widest aligned one.
    int alignedBits = 0;
    // Operands and results are referred to by index, not by pointer, because these vectors go on
    // growing and may move.
    k.firstOperand = static_cast<std::uint32_t>(wordOperands.size());
    k.operands = static_cast<std::uint32_t>(in.in.size());
    for (const Operand& o : in.in) {
      WordOperand w;
      w.word = zeroWord;
      w.mask = lowMask(o.width);
      if (o.slot >= 0) {
        const WordPlace& place = wordOf[static_cast<std::size_t>(o.slot)];
        w.word = static_cast<std::uint32_t>(place.word);
        w.shift = static_cast<std::uint8_t>(place.shift);
        // Bits that the shared place does not provide read as 0, whatever the operand's own width.
        w.mask &= place.mask;
      }
      w.width = static_cast<std::uint8_t>(std::max(o.width, 0));
      const int shift = align && F > o.fraction ? F - o.fraction : 0;
      // The clamp keeps the amount within 8 bits. It never reaches a kernel as a wrong shift:
      // alignedBits counts the full shift, and the opcodes that align are refused above kWideBits.
      w.align = static_cast<std::uint8_t>(std::min(shift, kWideBits));
      w.signBit = o.isSigned && o.width > 0 ? std::uint64_t{1} << (o.width - 1) : 0;
      // Control operands, such as the add/subtract select of AddSub, are counted as well. Kernels
      // read them raw and ignore their alignment, so at worst the bound comes out larger than
      // needed.
      alignedBits = std::max(alignedBits, signedBits(o) + shift);
      wordOperands.push_back(w);
    }
    k.firstResult = static_cast<std::uint32_t>(wordResults.size());
    k.results = static_cast<std::uint32_t>(in.out.size());
    for (const Result& r : in.out) {
      WordResult w;
      w.word = r.slot < 0 ? sinkWord : static_cast<std::uint32_t>(wordOf[static_cast<std::size_t>(r.slot)].word);
      w.mask = lowMask(r.storedWidth());
      w.live = r.storedWidth() > 0;
      wordResults.push_back(w);
    }
    const std::uint64_t mask0 = in.out.empty() ? 0 : lowMask(in.out[0].storedWidth());
    // Checked nodes compare their exact value with the format's bounds.
    WordWide wide;
    k.checked = in.checked;
    // Bounds too large for kWideBits make the node Generic; they are looked at only for checked
    // nodes.
    bool ok = !in.checked || (toWide(in.lo, wide.lo) && toWide(in.hi, wide.hi));

    switch (in.op) {
    case Opcode::Const:
    case Opcode::FloatAdd:
    case Opcode::FloatSub:
    case Opcode::FloatMul:
    case Opcode::FloatMultAdd:
    case Opcode::FloatMultSub: ok = false; break;
    case Opcode::Slice:
      k.kernel = WordKernel::Slice;
      // A negative start gets here too. The kernel shifts by -k.a, so a start of -2 puts two zeros
      // below the operand.
      k.a = in.ints[0];
      break;
    case Opcode::Concat: k.kernel = WordKernel::Concat; break;
    case Opcode::Reverse: k.kernel = WordKernel::Reverse; break;
    case Opcode::Not: k.kernel = WordKernel::Not; break;
    case Opcode::Logic: {
      const auto op = static_cast<LogicOp>(in.sub);
      const bool two = in.in.size() == 2;
      // Two operands are given kernels without a loop; the results are the same as those of the
      // general ones.
      k.kernel = op == LogicOp::And || op == LogicOp::Nand ? (two ? WordKernel::LogicAnd2 : WordKernel::LogicAnd)
                 : op == LogicOp::Or || op == LogicOp::Nor ? (two ? WordKernel::LogicOr2 : WordKernel::LogicOr)
                                                           : (two ? WordKernel::LogicXor2 : WordKernel::LogicXor);
      // The complement is an exclusive or with all ones or with 0, so one kernel serves both the
      // plain and the inverted operation without a branch.
      k.bits = op == LogicOp::Nand || op == LogicOp::Nor || op == LogicOp::Xnor ? ~std::uint64_t{0} : 0;
      break;
    }
    case Opcode::Reduce:
      k.kernel = WordKernel::Reduce;
      k.sub = static_cast<std::uint8_t>(in.sub);
      break;
    case Opcode::Mux: k.kernel = WordKernel::Mux; break;
    case Opcode::Table:
      k.kernel = WordKernel::Table;
      // All tables share wordTables: k.a is where this one starts and k.b its number of entries.
      // The entries are cut to the result's stored width here, which is why the kernel can store
      // them without put.
      k.a = static_cast<std::int64_t>(wordTables.size());
      k.b = static_cast<std::int64_t>(in.values.size());
      for (const simulation::MPZ& entry : in.values) wordTables.push_back(lowWord(entry) & mask0);
      break;
    case Opcode::MultNorm:
      k.kernel = WordKernel::MultNorm;
      k.a = in.ints[0];
      break;
    case Opcode::LeadingOne: k.kernel = WordKernel::LeadingOne; break;
    case Opcode::ExceptionFlags:
      k.kernel = WordKernel::ExceptionFlags;
      k.a = in.ints[0];
      k.b = in.ints[1];
      k.flag = in.ints[2] != 0;
      k.sub = in.flag ? 1 : 0;
      break;
    case Opcode::Resize:
      k.kernel = WordKernel::Resize;
      // The change in fraction bits: positive appends zeros, negative drops bits towards minus
      // infinity. Going from 4 fraction bits to 1 gives -3, and 13 (0.8125) becomes 1 (0.5).
      k.a = F0 - in.in[0].fraction;
      break;
    case Opcode::Add:
      k.kernel = in.in.size() != 2                ? WordKernel::Add
                 : alignedBits + 1 <= kNarrowBits ? WordKernel::Add2Narrow
                                                  : WordKernel::Add2;
      // A sum of n values of B bits stays within B + bit_width(n) bits, also when terms are
      // negated; five operands add 3 bits. The narrow kernel above asks for room for one more bit
      // within kNarrowBits.
      ok = ok && alignedBits + static_cast<int>(std::bit_width(in.in.size())) <= kWideBits;
      for (std::size_t j = 0; j < in.in.size(); ++j)
        if (in.ints[j] <= 0) wordOperands[k.firstOperand + j].subtract = 1;
      break;
    case Opcode::AddSub:
      k.kernel = WordKernel::AddSub;
      ok = ok && alignedBits + 1 <= kWideBits;
      break;
    case Opcode::AddCarryReset:
      k.kernel = WordKernel::AddCarryReset;
      // Two more bits than the wider operand cover both the sum and the carry.
      ok = ok && alignedBits + 2 <= kWideBits;
      break;
    case Opcode::Mul:
    case Opcode::TruncMul: {
      k.a = in.op == Opcode::Mul ? 0 : in.ints[0];
      // The bits of a product are at most those of both factors together. Two unsigned 62-bit
      // operands take 63 + 63 = 126 and still fit; two unsigned 64-bit ones take 130 and go to
      // Generic.
      const long product = signedBits(in.in[0]) + signedBits(in.in[1]);
      // A negative cut shifts the product left, and the zeros it appends count towards the limit.
      const long appended = k.a < 0 ? -k.a : 0;
      ok = ok && product + appended <= kWideBits;
      const bool narrow = product <= kNarrowBits && k.a >= 0;
      // A narrow Mul is a TruncMulNarrow with a cut of 0. Two unsigned 30-bit operands give 31 +
      // 31 = 62 and are narrow, two of 31 bits give 64 and are not.
      k.kernel = narrow ? WordKernel::TruncMulNarrow : in.op == Opcode::Mul ? WordKernel::Mul : WordKernel::TruncMul;
      break;
    }
    case Opcode::ConstMul: {
      k.kernel = WordKernel::ConstMul;
      k.a = in.ints[0];
      k.flag = in.ints[1] != 0;
      const long cut = in.ints[0];
      const long product = signedBits(in.in[0]) + signedBits(in.values[0]);
      // Rounding adds 2^(cut - 1), which may be larger than the product itself, so the larger of
      // the two decides the width and one more bit takes their sum.
      const long bias = cut > 0 && k.flag ? cut : 0;
      ok = ok && toWide(in.values[0], wide.constant) && std::max(product, bias) + 1 + (cut < 0 ? -cut : 0) <= kWideBits;
      break;
    }
    case Opcode::MinMax:
      k.kernel = WordKernel::MinMax;
      k.sub = static_cast<std::uint8_t>(in.sub);
      ok = ok && alignedBits <= kWideBits;
      break;
    case Opcode::Compare: {
      // No bit is added for a carry, as the values are compared and never subtracted.
      k.kernel = alignedBits <= kNarrowBits ? WordKernel::CompareNarrow : WordKernel::Compare;
      // The outcomes that give 1, indexed by CompareOp.
      static constexpr std::uint64_t kOutcomes[] = {0b010, 0b001, 0b011, 0b100, 0b110};
      // For 0b011 the bits for less and equal are set, so the node gives 1 for a <= b.
      k.bits = kOutcomes[in.sub];
      ok = ok && alignedBits <= kWideBits;
      break;
    }
    case Opcode::FracPad: k.kernel = WordKernel::FracPad; break;
    case Opcode::ShiftLeft:
    case Opcode::ShiftRightNoSticky:
    case Opcode::ShiftRight:
      k.kernel = in.op == Opcode::ShiftLeft            ? WordKernel::ShiftLeft
                 : in.op == Opcode::ShiftRightNoSticky ? WordKernel::ShiftRightNoSticky
                                                       : WordKernel::ShiftRight;
      k.b = in.ints[0];
      // ShiftRight shifts by this number and the amount is cut to this many bits, so a negative
      // one is left to Generic.
      ok = ok && in.ints[0] >= 0;
      break;
    case Opcode::LeadingZeros: k.kernel = WordKernel::LeadingZeros; break;
    case Opcode::Normalise: k.kernel = WordKernel::Normalise; break;
    case Opcode::SaturateShift:
      k.kernel = WordKernel::SaturateShift;
      // Brings the value to whole units: with 3 fraction bits k.a is -3 and the kernel takes
      // floor(v / 8). A negative fraction shifts left instead, and just that case adds bits to the
      // bound below.
      k.a = -in.in[0].fraction;
      wide.constant = in.ints[0];
      ok = ok && signedBits(in.in[0]) + std::max<std::int64_t>(k.a, 0) <= kWideBits;
      break;
    case Opcode::Reg: k.kernel = WordKernel::Reg; break;
    }
    if (!ok) {
      // Starts over so that nothing of the half-built kernel remains. Operands, results and table
      // entries already appended stay in their vectors unused; the indices taken for later nodes
      // are not affected.
      k = WordInstr{};
      k.instr = static_cast<std::uint32_t>(index);
      k.kernel = WordKernel::Generic;
    } else {
      // An entry is added even when the node has neither bounds nor a constant, so k.wide is a
      // valid index for all kernels but Generic and End.
      k.wide = static_cast<std::uint32_t>(wordWides.size());
      wordWides.push_back(wide);
    }
    wordInstrs.push_back(k);
  }
  WordInstr end;
  // The dispatch tests no length, so this entry is what stops a run. It is present even when there
  // are no instructions.
  end.kernel = WordKernel::End;
  wordInstrs.push_back(end);
}

// Makes one pass over wordInstrs in order, each kernel reading its operands from the words and
// storing its results there. compileWords must have run before, or there is no End to stop at.
void Evaluator::Program::runWords() {
  // These pointers are taken once, so none of the vectors may grow or move during the run, calls
  // to execute() included.
  std::uint64_t* const w = words.data();
  const WordOperand* const operandBase = wordOperands.data();
  const WordResult* const resultBase = wordResults.data();
  const std::uint64_t* const tables = wordTables.data();
  const WordWide* const wides = wordWides.data();

  // The amount of a shifter, modulo 2^n, or -1 when it does not fit a long.
  const auto amount = [&](const WordInstr& k, const WordOperand& x) -> std::int64_t {
    std::uint64_t a = rawOf(w, x);
    const std::int64_t n = k.b;
    // Reports the stray bits and goes on with the low n: for n = 3 an amount of 10 (1010) is
    // reported and becomes 2. An operand of at most n bits cannot have such bits, so it passes on
    // the first test.
    if (n < x.width && a != 0 && static_cast<std::int64_t>(std::bit_width(a)) > n) [[unlikely]] {
      finding(instrs[k.instr], "amount has a bit set at or above bit " + std::to_string(n));
      a &= lowMask(static_cast<int>(n));
    }
    // Kernels take the negative answer as a shift past the last bit, so it ends like any other
    // amount that is too large.
    if (a > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return -1;
    return static_cast<std::int64_t>(a);
  };
  const auto check = [&](const WordInstr& k, Wide v) {
    // The kernels call this on the exact value before put cuts it; after the cut an overflow could
    // look like a value within the bounds.
    if (k.checked && (v < wides[k.wide].lo || v > wides[k.wide].hi)) [[unlikely]]
      failChecked(instrs[k.instr]);
  };

  // Threaded dispatch: every kernel jumps to the next one through a jump of
  // its own, which the processor predicts far better than one shared
  // switch over a program that repeats for every vector. The table follows
  // the order of WordKernel; the program ends with an End instruction.
  static void* const kernels[] = {&&Generic,
                                  &&Slice,
                                  &&Concat,
                                  &&Reverse,
                                  &&Not,
                                  &&LogicAnd,
                                  &&LogicOr,
                                  &&LogicXor,
                                  &&LogicAnd2,
                                  &&LogicOr2,
                                  &&LogicXor2,
                                  &&Reduce,
                                  &&Mux,
                                  &&Table,
                                  &&MultNorm,
                                  &&LeadingOne,
                                  &&ExceptionFlags,
                                  &&Resize,
                                  &&Add,
                                  &&Add2,
                                  &&Add2Narrow,
                                  &&AddSub,
                                  &&AddCarryReset,
                                  &&Mul,
                                  &&TruncMul,
                                  &&TruncMulNarrow,
                                  &&ConstMul,
                                  &&MinMax,
                                  &&Compare,
                                  &&CompareNarrow,
                                  &&FracPad,
                                  &&ShiftLeft,
                                  &&ShiftRightNoSticky,
                                  &&ShiftRight,
                                  &&LeadingZeros,
                                  &&Normalise,
                                  &&SaturateShift,
                                  &&Reg,
                                  &&End};
  // This compares the number of entries, not their order: a new kernel must be added at the same
  // position here and in WordKernel.
  static_assert(sizeof(kernels) / sizeof(kernels[0]) == static_cast<std::size_t>(WordKernel::End) + 1);

  const WordInstr* k = wordInstrs.data();
  const WordOperand* o = operandBase + k->firstOperand;
  const WordResult* r = resultBase + k->firstResult;
#define MQX_NEXT_KERNEL()                                                                                              \
  do {                                                                                                                 \
    ++k;                                                                                                               \
    o = operandBase + k->firstOperand;                                                                                 \
    r = resultBase + k->firstResult;                                                                                   \
    goto* kernels[static_cast<std::size_t>(k->kernel)];                                                                \
  } while (false)

  goto* kernels[static_cast<std::size_t>(k->kernel)];

// Leaves the node to execute() at its own position in the order, since later kernels may read what
// it computes.
Generic:
  execute(instrs[k->instr]);
  MQX_NEXT_KERNEL();

Slice:
  put(w, r[0], scaleRaw(rawOf(w, o[0]), -k->a));
  MQX_NEXT_KERNEL();

Concat : {
  std::uint64_t acc = 0;
  // The first operand ends up highest: 101 followed by 10 gives 10110. The helper is needed for an
  // operand of 64 bits, where a plain shift would be undefined.
  for (std::uint32_t j = 0; j < k->operands; ++j) acc = shiftLeft(acc, o[j].width) | rawOf(w, o[j]);
  put(w, r[0], acc);
  MQX_NEXT_KERNEL();
}

Reverse : {
  const int n = o[0].width;
  // An empty operand is handled apart because it would ask for a shift by 64. For n = 4, 0011
  // comes back as 1100.
  put(w, r[0], n == 0 ? 0 : reverseBits(rawOf(w, o[0])) >> (64 - n));
  MQX_NEXT_KERNEL();
}

Not:
  put(w, r[0], ~rawOf(w, o[0]));
  MQX_NEXT_KERNEL();

  // The operands extended by their sign: the low bits of the result depend
  // on the low bits of the operands alone. k->bits complements the result
  // (Nand, Nor, Xnor).
LogicAnd : {
  std::uint64_t acc = extendedOf(w, o[0]);
  for (std::uint32_t j = 1; j < k->operands; ++j) acc &= extendedOf(w, o[j]);
  put(w, r[0], acc ^ k->bits);
  MQX_NEXT_KERNEL();
}

LogicOr : {
  std::uint64_t acc = extendedOf(w, o[0]);
  for (std::uint32_t j = 1; j < k->operands; ++j) acc |= extendedOf(w, o[j]);
  put(w, r[0], acc ^ k->bits);
  MQX_NEXT_KERNEL();
}

LogicXor : {
  std::uint64_t acc = extendedOf(w, o[0]);
  for (std::uint32_t j = 1; j < k->operands; ++j) acc ^= extendedOf(w, o[j]);
  put(w, r[0], acc ^ k->bits);
  MQX_NEXT_KERNEL();
}

LogicAnd2:
  put(w, r[0], (extendedOf(w, o[0]) & extendedOf(w, o[1])) ^ k->bits);
  MQX_NEXT_KERNEL();

LogicOr2:
  put(w, r[0], (extendedOf(w, o[0]) | extendedOf(w, o[1])) ^ k->bits);
  MQX_NEXT_KERNEL();

LogicXor2:
  put(w, r[0], (extendedOf(w, o[0]) ^ extendedOf(w, o[1])) ^ k->bits);
  MQX_NEXT_KERNEL();

Reduce : {
  const std::uint64_t src = rawOf(w, o[0]);
  // In order: all bits set, some bit set, no bit set. An operand of width 0 counts as all set and
  // as none set.
  const bool results[3] = {std::popcount(src) == o[0].width, src != 0, src == 0};
  putBool(w, r[0], results[k->sub]);
  MQX_NEXT_KERNEL();
}

Mux : {
  // The select is the last operand, after the inputs it chooses from.
  const std::uint32_t inputs = k->operands - 1;
  const std::uint64_t select = rawOf(w, o[inputs]);
  if (select >= inputs) [[unlikely]] {
    finding(instrs[k->instr], "select past the " + std::to_string(inputs) + " inputs");
    put(w, r[0], 0);
  } else {
    // An input narrower than the result is extended by its sign; put removes what is too much.
    put(w, r[0], extendedOf(w, o[select]));
  }
  MQX_NEXT_KERNEL();
}

Table : {
  const std::uint64_t address = rawOf(w, o[0]);
  // Without this test the index would run into the next node's table, or past the end of the
  // shared vector.
  if (address >= static_cast<std::uint64_t>(k->b)) [[unlikely]] {
    finding(instrs[k->instr], "address past the " + std::to_string(k->b) + " entries");
    put(w, r[0], 0);
  } else {
    w[r[0].word] = tables[static_cast<std::uint64_t>(k->a) + address];
  }
  MQX_NEXT_KERNEL();
}

MultNorm : {
  const std::uint64_t src = rawOf(w, o[0]);
  const std::int64_t n = o[0].width;
  const bool top = n >= 1 && ((src >> (n - 1)) & 1) != 0;
  // Both cases bring the leading one to bit k->a, provided it is in one of the top two places.
  // With k->a = 4 and n = 8, 10110100 is shifted right by 3 and 01011010 by 2, and both give
  // 10110.
  put(w, r[0], scaleRaw(src, top ? k->a + 1 - n : k->a + 2 - n));
  MQX_NEXT_KERNEL();
}

LeadingOne:
  // Puts a one directly above the operand's bits: 010 becomes 1010.
  put(w, r[0], rawOf(w, o[0]) | shiftLeft(1, o[0].width));
  MQX_NEXT_KERNEL();

ExceptionFlags : {
  const std::uint64_t src = rawOf(w, o[0]);
  const int wE = static_cast<int>(k->a);
  const int wF = static_cast<int>(k->b);
  const bool fracZero = (src & lowMask(wF)) == 0;
  bool zeroFlag, regular, infinity, nan;
  if (k->flag) {
    // The two-bit code lies above the fraction (wF bits), the exponent (wE bits) and one more bit.
    const std::uint64_t code = shiftRight(src, wE + wF + 1) & 3;
    zeroFlag = code == 0;
    regular = code == 1;
    infinity = code == 2;
    nan = code == 3;
  } else {
    const std::uint64_t exponent = shiftRight(src, wF) & lowMask(wE);
    const bool expZero = exponent == 0;
    // With wE = 0 the mask is 0 and would match the empty exponent, so the width is tested first.
    const bool expOnes = wE > 0 && exponent == lowMask(wE);
    // A zero exponent with a nonzero fraction counts as zero when k->sub is set; otherwise none of
    // the first four flags is raised for it.
    zeroFlag = expZero && (fracZero || k->sub != 0);
    regular = !expZero && !expOnes;
    infinity = expOnes && fracZero;
    nan = expOnes && !fracZero;
  }
  putBool(w, r[0], zeroFlag);
  putBool(w, r[1], regular);
  putBool(w, r[2], infinity);
  putBool(w, r[3], nan);
  putBool(w, r[4], fracZero);
  MQX_NEXT_KERNEL();
}

Resize:
  put(w, r[0], scaleValue(valueOf(w, o[0]), k->a));
  MQX_NEXT_KERNEL();

  // An operand is added, or subtracted when its `subtract` is 1.
Add : {
  Wide acc = 0;
  for (std::uint32_t j = 0; j < k->operands; ++j) {
    // negate is 0 or -1, that is all ones. Inverting and then subtracting -1 negates without a
    // branch: 5 becomes -6, then -5.
    const Wide negate = -static_cast<Wide>(o[j].subtract);
    acc += (alignedOf(w, o[j]) ^ negate) - negate;
  }
  check(*k, acc);
  put(w, r[0], static_cast<std::uint64_t>(acc));
  MQX_NEXT_KERNEL();
}

Add2 : {
  const Wide a = alignedOf(w, o[0]);
  const Wide b = alignedOf(w, o[1]);
  const Wide negateA = -static_cast<Wide>(o[0].subtract);
  const Wide negateB = -static_cast<Wide>(o[1].subtract);
  const Wide v = ((a ^ negateA) - negateA) + ((b ^ negateB) - negateB);
  check(*k, v);
  put(w, r[0], static_cast<std::uint64_t>(v));
  MQX_NEXT_KERNEL();
}

Add2Narrow : {
  const std::int64_t a = narrowAlignedOf(w, o[0]);
  const std::int64_t b = narrowAlignedOf(w, o[1]);
  const std::int64_t negateA = -static_cast<std::int64_t>(o[0].subtract);
  const std::int64_t negateB = -static_cast<std::int64_t>(o[1].subtract);
  const std::int64_t v = ((a ^ negateA) - negateA) + ((b ^ negateB) - negateB);
  check(*k, v);
  put(w, r[0], static_cast<std::uint64_t>(v));
  MQX_NEXT_KERNEL();
}

AddSub : {
  const Wide a = alignedOf(w, o[0]);
  const Wide b = alignedOf(w, o[1]);
  // Bit 0 of the third operand selects: 1 adds, 0 subtracts.
  const Wide v = (rawOf(w, o[2]) & 1) ? a + b : a - b;
  check(*k, v);
  put(w, r[0], static_cast<std::uint64_t>(v));
  MQX_NEXT_KERNEL();
}

AddCarryReset : {
  Wide v = 0;
  // A set reset bit leaves v at 0, which is still checked against the bounds. The carry is added
  // unshifted, so it weighs one unit of the result's last place.
  if ((rawOf(w, o[3]) & 1) == 0) v = alignedOf(w, o[0]) + alignedOf(w, o[1]) + static_cast<Wide>(rawOf(w, o[2]) & 1);
  check(*k, v);
  put(w, r[0], static_cast<std::uint64_t>(v));
  MQX_NEXT_KERNEL();
}

Mul : {
  const Wide v = valueOf(w, o[0]) * valueOf(w, o[1]);
  check(*k, v);
  put(w, r[0], static_cast<std::uint64_t>(v));
  MQX_NEXT_KERNEL();
}

TruncMul : {
  Wide v = valueOf(w, o[0]) * valueOf(w, o[1]);
  // The exact product is shifted before the check, so the bounds apply to the truncated value.
  v = k->a >= 0 ? floorShift(v, k->a) : v << -k->a;
  check(*k, v);
  put(w, r[0], static_cast<std::uint64_t>(v));
  MQX_NEXT_KERNEL();
}

TruncMulNarrow : {
  // Compilation limits the product to 62 bits, so both the extended operands and their product are
  // exact in 64-bit integers.
  const std::int64_t product =
      static_cast<std::int64_t>(extendedOf(w, o[0])) * static_cast<std::int64_t>(extendedOf(w, o[1]));
  const std::int64_t v = k->a >= 63 ? (product < 0 ? -1 : 0) : product >> k->a;
  check(*k, v);
  put(w, r[0], static_cast<std::uint64_t>(v));
  MQX_NEXT_KERNEL();
}

ConstMul : {
  Wide v = valueOf(w, o[0]) * wides[k->wide].constant;
  // Half a unit of the last kept place turns the floor into rounding to nearest, with ties going
  // up. With k->a = 3, 13 gives 17 >> 3 = 2, and -12 gives -8 >> 3 = -1.
  if (k->a > 0 && k->flag) v += Wide{1} << (k->a - 1);
  v = k->a >= 0 ? floorShift(v, k->a) : v << -k->a;
  check(*k, v);
  put(w, r[0], static_cast<std::uint64_t>(v));
  MQX_NEXT_KERNEL();
}

MinMax : {
  const Wide a = alignedOf(w, o[0]);
  const Wide b = alignedOf(w, o[1]);
  // k->sub 0 takes the smaller value, any other the larger. On a tie the first operand stays,
  // which is the same number.
  const bool takeSecond = k->sub == 0 ? a > b : a < b;
  const Wide v = takeSecond ? b : a;
  check(*k, v);
  put(w, r[0], static_cast<std::uint64_t>(v));
  MQX_NEXT_KERNEL();
}

  // k->bits holds the outcomes that give 1: bit 0 for less, 1 for equal,
  // 2 for greater.
Compare : {
  const Wide a = alignedOf(w, o[0]);
  const Wide b = alignedOf(w, o[1]);
  const int outcome = a < b ? 0 : (a == b ? 1 : 2);
  putBool(w, r[0], ((k->bits >> outcome) & 1) != 0);
  MQX_NEXT_KERNEL();
}

CompareNarrow : {
  const std::int64_t a = narrowAlignedOf(w, o[0]);
  const std::int64_t b = narrowAlignedOf(w, o[1]);
  const int outcome = a < b ? 0 : (a == b ? 1 : 2);
  putBool(w, r[0], ((k->bits >> outcome) & 1) != 0);
  MQX_NEXT_KERNEL();
}

FracPad : {
  // The added one sits above all bits of the operand, which for a width of 64 needs the wide type.
  // A fraction of 010 gives 1010 = 10, and -10 when bit 0 of the second operand is set.
  Wide v = static_cast<Wide>(rawOf(w, o[0])) | (Wide{1} << o[0].width);
  if (rawOf(w, o[1]) & 1) v = -v;
  check(*k, v);
  put(w, r[0], static_cast<std::uint64_t>(v));
  MQX_NEXT_KERNEL();
}

ShiftLeft : {
  const std::int64_t a = amount(*k, o[1]);
  // An amount of at least the operand's width gives 0 even when the result is wider. The test also
  // keeps the shift below 64.
  put(w, r[0], (a < 0 || a >= o[0].width) ? 0 : rawOf(w, o[0]) << a);
  MQX_NEXT_KERNEL();
}

ShiftRightNoSticky : {
  const std::int64_t a = amount(*k, o[1]);
  const Wide v = valueOf(w, o[0]);
  // Once all bits are shifted out the sign remains, -1 or 0, the same as the floor for any larger
  // amount.
  const Wide shifted = (a < 0 || a >= o[0].width) ? (v < 0 ? -1 : 0) : v >> a;
  put(w, r[0], static_cast<std::uint64_t>(shifted));
  MQX_NEXT_KERNEL();
}

ShiftRight : {
  const std::int64_t a = amount(*k, o[1]);
  const std::int64_t n = k->b;
  const Wide v = valueOf(w, o[0]);
  std::uint64_t shifted;
  // Computes floor(v * 2^(n - a)), so the result has n places below the operand's last bit. With n
  // = 3 and v = 5, an amount of 1 gives 5 << 2 = 20, which is 2.5 in eighths, and an amount of 4
  // gives 5 >> 1 = 2.
  if (a >= 0 && a <= n)
    shifted = shiftLeft(static_cast<std::uint64_t>(v), n - a);
  else if (a < 0 || a - n >= o[0].width)
    shifted = v < 0 ? ~std::uint64_t{0} : 0;
  else
    shifted = static_cast<std::uint64_t>(v >> (a - n));
  put(w, r[0], shifted);
  MQX_NEXT_KERNEL();
}

LeadingZeros : {
  const std::uint64_t src = rawOf(w, o[0]);
  // For 8 bits 00010110 the highest one is the fifth bit, so the count is 8 - 5 = 3. A zero
  // operand gives its full width.
  put(w, r[0], static_cast<std::uint64_t>(o[0].width - static_cast<std::int64_t>(std::bit_width(src))));
  MQX_NEXT_KERNEL();
}

Normalise : {
  const std::uint64_t src = rawOf(w, o[0]);
  const std::int64_t count = o[0].width - static_cast<std::int64_t>(std::bit_width(src));
  // Moves the highest one to the operand's top bit. Zero stays zero, with a count equal to the
  // width.
  put(w, r[0], scaleRaw(src, count));
  put(w, r[1], static_cast<std::uint64_t>(count));
  MQX_NEXT_KERNEL();
}

SaturateShift : {
  Wide v = valueOf(w, o[0]);
  // The scaling comes before the limits, so the limit in wides is in whole units. With 2 fraction
  // bits -1 (-0.25) floors to -1 and is then raised to 0 and marked saturated.
  v = k->a >= 0 ? v << k->a : floorShift(v, -k->a);
  bool saturated = false;
  if (v < 0) {
    v = 0;
    saturated = true;
  } else if (v > wides[k->wide].constant) {
    v = wides[k->wide].constant;
    saturated = true;
  }
  put(w, r[0], static_cast<std::uint64_t>(v));
  // The saturation flag is an optional second result; without it r[1] would belong to another
  // node.
  if (k->results > 1) putBool(w, r[1], saturated);
  MQX_NEXT_KERNEL();
}

Reg:
  put(w, r[0], rawOf(w, o[0]));
  MQX_NEXT_KERNEL();

End:
  return;
#undef MQX_NEXT_KERNEL
}

} // namespace mqx
