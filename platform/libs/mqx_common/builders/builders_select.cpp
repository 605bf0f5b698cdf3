// Builders of multiplexers, tables and shifters.

#include <algorithm>
#include <sstream>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/float_values.h"
#include "mqx_common/netlist.h"
#include "vorsk/signal.h"

using namespace mqx;
using namespace mqx::detail;

namespace {

// Builds the nodes that pick or move bits: multiplexers, lookup tables, shifts, leading-zero
// counts and clamps. Public builders mostly forward to a helper that resolves the operands, checks
// them, derives the result format and creates the node. Nodes that need extra data, such as table
// entries, a shift bound or a clamp limit, receive it before their result signals are made. The
// table forms and the decimal code list all reduce their entries to integers and meet in one
// helper, which wraps them to the result width.
int bitsFor(long value) { return static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(value))); }

vorsk::Signal* multiplex(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* sel, vorsk::Signal* enable,
                         const std::string& name) {
  // Without this test the select would sit at index 0 below and lend its format to the result.
  builderCheck(!inputs.empty(), "mux", "the input list is empty");
  std::vector<vorsk::Signal*> operands = inputs;
  // The select goes last, so input k keeps index k and the select has index n.
  operands.push_back(sel);
  const Operands resolved = resolve("mux", operands, enable);
  requireKnown("mux", resolved);
  const std::size_t n = inputs.size();
  const Format& first = resolved.formats[0];
  int width = 0;
  bool sameWidth = true;
  // Stops at n to keep the width of the select out of the result width.
  for (std::size_t i = 0; i < n; ++i) {
    width = std::max(width, resolved.formats[i].width());
    sameWidth = sameWidth && resolved.formats[i].width() == first.width();
  }
  // Equal widths keep input 0's format even when the binary points differ: with (8, 4) first, an
  // (8, 0) input passes its bits unchanged and then reads as a sixteenth of its value.
  Format format = first;
  // Inputs (8, 4, signed) and (10, 0, signed) give (10, 4, signed). When input 0 is not fixed
  // point, widening leaves no meaningful layout, so the result is a plain unsigned pattern.
  if (!sameWidth) format = first.isFixed() ? Format::fixed(width, first.f, first.s) : Format::fixed(width, 0, false);
  return single("mux", resolved, Opcode::Mux, format, name);
}

// Takes the entries by value so that they can be wrapped in place and moved into the node without
// touching the caller's list.
vorsk::Signal* makeTable(const char* builder, vorsk::Signal* addr, std::vector<simulation::MPZ> entries,
                         const Format& format, vorsk::Signal* enable, const std::string& name) {
  const Operands resolved = resolve(builder, {addr}, enable);
  requireKnown(builder, resolved);
  builderCheck(!entries.empty(), builder, "the table has no entries");
  // Wraps each entry to the pattern the node stores: -1 in an 8-bit table becomes 255.
  for (simulation::MPZ& entry : entries) encodeFixed(entry, entry, format.width());
  PlacedNode node = makeNode(builder, resolved, Opcode::Table, {format}, name);
  node.setValues(std::move(entries));
  return result(node, 0, name, resolved.base);
}

vorsk::Signal* shifter(const char* builder, Opcode opcode, vorsk::Signal* s, vorsk::Signal* amount, int n,
                       vorsk::Signal* enable, const std::string& name, bool valueOperand) {
  const Operands resolved = resolve(builder, {s, amount}, enable);
  // A right shift needs to know the sign and the value, so it insists on fixed point; a left shift
  // works on the pattern and accepts other known formats.
  if (valueOperand)
    builderCheck(resolved.formats[0].isFixed(), builder, "the shifted operand is not fixed point");
  else
    requireKnown(builder, resolved);
  // The fixed-point branch above looked at operand 0 only, so the amount's format is tested here.
  builderCheck(resolved.formats[1].kind != Format::NONE, builder, "the amount has no number format");
  builderCheck(n >= 0, builder, "the amount bound n = " + std::to_string(n) + " is negative");
  Format format = resolved.formats[0];
  // The n extra fraction bits catch what is shifted out. With (8, 4), n = 3, V = 5 and an amount
  // of 1, the result is 20 in (11, 7): 20/128 is exactly half of 5/16.
  if (opcode == Opcode::ShiftRight) format = Format::fixed(format.w + n, format.f + n, format.s);
  PlacedNode node = makeNode(builder, resolved, opcode, {format}, name);
  node.setInts({n});
  return result(node, 0, name, resolved.base);
}

} // namespace

vorsk::Signal* mux(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* sel, vorsk::Signal* enable,
                   const std::string& name, bool) {
  // The order matters: b has index 1 and is therefore the one chosen by sel = 1.
  return multiplex({a, b}, sel, enable, name);
}

vorsk::Signal* mux(vorsk::Signal* a0, vorsk::Signal* a1, vorsk::Signal* a2, vorsk::Signal* a3, vorsk::Signal* sel,
                   vorsk::Signal* enable, const std::string& name) {
  return multiplex({a0, a1, a2, a3}, sel, enable, name);
}

vorsk::Signal* mux(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* sel, vorsk::Signal* enable,
                   const std::string& name) {
  return multiplex(inputs, sel, enable, name);
}

vorsk::Signal* muxSelectEnc(vorsk::Signal* sel, const std::string& codes, vorsk::Type* type, vorsk::Signal* enable,
                            const std::string& name) {
  std::istringstream in(codes);
  std::vector<simulation::MPZ> entries;
  std::string token;
  // Extraction skips runs of blanks, so the position of a token is its address: "3 0 2" puts 3 at
  // address 0 and 2 at address 2. A list with no tokens fails later, in makeTable.
  while (in >> token) {
    mpz_class value;
    // set_str returns 0 on success. A leading minus is accepted, and the negative code is wrapped
    // to the type's width afterwards.
    builderCheck(value.set_str(token, 10) == 0, "muxSelectEnc", "the code \"" + token + "\" is not a decimal number");
    entries.emplace_back(value.get_mpz_t());
  }
  return makeTable("muxSelectEnc", sel, std::move(entries), typeFormat("muxSelectEnc", type), enable, name);
}

vorsk::Signal* table(vorsk::Signal* addr, const std::vector<std::int64_t>& entries, vorsk::Type* type,
                     vorsk::Signal* enable, const std::string& name, bool) {
  std::vector<simulation::MPZ> values;
  values.reserve(entries.size());
  // The range is not checked: 300 in an 8-bit table ends up as 44.
  for (std::int64_t entry : entries) values.emplace_back(static_cast<simulation::SINT>(entry));
  return makeTable("table", addr, std::move(values), typeFormat("table", type), enable, name);
}

vorsk::Signal* table(vorsk::Signal* addr, const std::vector<simulation::MPZ>& entries, vorsk::Type* type,
                     vorsk::Signal* enable, const std::string& name, bool) {
  // Passing the list copies it, so the caller's entries stay unwrapped.
  return makeTable("table", addr, entries, typeFormat("table", type), enable, name);
}

vorsk::Signal* table(vorsk::Signal* addr, const std::vector<mpfr_ptr>& entries, vorsk::Type* type,
                     vorsk::Signal* enable, const std::string& name, bool) {
  // Read before the loop because the format decides how each entry is converted.
  const Format format = typeFormat("table", type);
  std::vector<simulation::MPZ> values;
  values.reserve(entries.size());
  for (mpfr_ptr entry : entries) {
    builderCheck(entry != nullptr, "table", "an entry is null");
    if (format.isFloat()) {
      // With the exception code on top, the pattern is the FPLib layout.
      values.push_back(packFloatingPointToMPZ(entry, format.wE, format.wF, format.kind == Format::FPLIB, true));
      // Skips the finite test below, so only a fixed-point table refuses NaN and infinity.
      continue;
    }
    // mpfr_get_z would turn a NaN or an infinity into 0 and hide the bad entry.
    builderCheck(mpfr_number_p(entry) != 0, "table", "a fixed-point entry is not a finite number");
    mpfr_t scaled;
    // With the entry's own precision, scaling by a power of two changes only the exponent, so the
    // conversion to an integer is the single rounding.
    mpfr_init2(scaled, mpfr_get_prec(entry));
    mpfr_mul_2si(scaled, entry, format.f, MPFR_RNDN);
    simulation::MPZ value;
    // Ties go to even: 0.3125 with 3 fraction bits scales to 2.5 and is stored as 2.
    mpfr_get_z(value, scaled, MPFR_RNDN);
    mpfr_clear(scaled);
    values.push_back(std::move(value));
  }
  return makeTable("table", addr, std::move(values), format, enable, name);
}

// The width does not grow, so high bits are lost: 200 in 8 bits shifted by 1 gives 144.
vorsk::Signal* leftShift(vorsk::Signal* s, vorsk::Signal* amount, int n, vorsk::Signal* enable,
                         const std::string& name) {
  return shifter("leftShift", Opcode::ShiftLeft, s, amount, n, enable, name, false);
}

// Keeps the format and drops the low bits: V = 5 shifted by 1 gives 2, and a signed -5 gives -3.
vorsk::Signal* rightShiftNoSticky(vorsk::Signal* s, vorsk::Signal* amount, int n, vorsk::Signal* enable,
                                  const std::string& name) {
  return shifter("rightShiftNoSticky", Opcode::ShiftRightNoSticky, s, amount, n, enable, name, true);
}

vorsk::Signal* rightShift(vorsk::Signal* s, vorsk::Signal* amount, int n, vorsk::Signal* enable,
                          const std::string& name, bool) {
  return shifter("rightShift", Opcode::ShiftRight, s, amount, n, enable, name, true);
}

vorsk::Signal* lzc(vorsk::Signal* s, vorsk::Signal* enable, const std::string& name) {
  const Operands resolved = resolve("lzc", {s}, enable);
  requireKnown("lzc", resolved);
  // Sized for the width itself, not width - 1, since an all-zero operand counts every bit: 8 bits
  // need a 4-bit count to hold 8.
  return single("lzc", resolved, Opcode::LeadingZeros, Format::fixed(bitsFor(resolved.formats[0].width()), 0, false),
                name);
}

std::vector<vorsk::Signal*> lzcShifter(vorsk::Signal* s, vorsk::Signal* enable, const std::string& name) {
  const Operands resolved = resolve("lzcShifter", {s}, enable);
  requireKnown("lzcShifter", resolved);
  const Format count = Format::fixed(bitsFor(resolved.formats[0].width()), 0, false);
  // The order of the formats fixes the output numbers used below. For 00010110, output 0 is
  // 10110000 and output 1 is 3.
  PlacedNode node = makeNode("lzcShifter", resolved, Opcode::Normalise, {resolved.formats[0], count}, name);
  return {result(node, 0, name, resolved.base), result(node, 1, node.name() + "Count", resolved.base)};
}

namespace {

// Hands resolved back through the reference because the callers need its base to name their result
// signals.
PlacedNode saturation(const char* builder, vorsk::Signal* v, int max, vorsk::Signal* enable, bool reportSat,
                      const std::string& name, Operands& resolved) {
  resolved = resolve(builder, {v}, enable);
  requireFixed(builder, resolved);
  // Comes before the result is sized, as an unsigned result cannot hold a negative bound.
  builderCheck(max >= 0, builder, "the largest value is negative");
  std::vector<Format> results{Format::fixed(bitsFor(max), 0, false)};
  // The flag exists only on request and has to be output 1, after the value.
  if (reportSat) results.push_back(Format::fixed(1, 0, false));
  PlacedNode node = makeNode(builder, resolved, Opcode::SaturateShift, results, name);
  // The width does not give the bound: max = 10 needs 4 bits, which could hold 15, so the node
  // carries the exact limit.
  node.setInts({max});
  return node;
}

} // namespace

vorsk::Signal* saturateShiftValue(vorsk::Signal* v, int max, vorsk::Signal* enable, const std::string& name) {
  Operands resolved;
  const PlacedNode node = saturation("saturateShiftValue", v, max, enable, false, name, resolved);
  return result(node, 0, name, resolved.base);
}

std::vector<vorsk::Signal*> saturateShiftValueReportSat(vorsk::Signal* v, int max, vorsk::Signal* enable,
                                                        const std::string& name) {
  Operands resolved;
  const PlacedNode node = saturation("saturateShiftValueReportSat", v, max, enable, true, name, resolved);
  // Both signals come from one node: with max = 10, an input of 13 gives 10 and flag 1, while 7
  // gives 7 and flag 0.
  return {result(node, 0, name, resolved.base), result(node, 1, node.name() + "Sat", resolved.base)};
}
