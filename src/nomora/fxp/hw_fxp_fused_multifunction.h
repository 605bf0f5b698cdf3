#pragma once
// The fixed-point fused multifunction unit: one of twenty operations on
// fixed-point x, y, z chosen by an opcode. Inputs x, y, z, the select, the
// opcode and the enable; the wide and the one-bit result.
//
// Opcodes (A, B, C the two's-complement patterns of x, y, z read as signed
// integers): 0 A AND B AND C, 1 A OR B OR C, 2 A XOR B, 3 NAND of three,
// 4 NOR of three, 5 XNOR of two, 6 NOT A, 7 the bits of A reversed; one-bit
// results 8 A = B, 9 A != B, 10 A >= B, 11 A < B; 12 min, 13 max, 14 -A,
// 15 |A| (the most negative A giving the largest value); one-bit 16 all
// bits of A set, 17 A != 0; 18 A, B, C or 0 by the select; one-bit 19 bit B
// of A (0 for B outside 0 .. w-1); 20 to 31 give 0 on both outputs.
//
// Formats served: x, y and z signed, of one width w and one fraction count
// f; the wide result (w, f, signed), the one-bit result (1, 0, unsigned),
// or output ports without a format. A fraction count only labels the bits:
// every operation acts on the patterns, as the model reads them (m_wF).
// Unsigned operands and other result formats are refused with
// NOMORA_FORMAT_UNSUPPORTED; mismatched widths or fraction counts end the
// process with the unit's own texts.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFxPFusedMultiFunction : public DMInOutBase<6, 2> {
public:
  explicit DMFxPFusedMultiFunction(int w);
  DMFxPFusedMultiFunction(const DMFxPFusedMultiFunction& other);
  DMFxPFusedMultiFunction& operator=(const DMFxPFusedMultiFunction& other);
  ~DMFxPFusedMultiFunction() override;

  static int getClassId();
  int getTypeId() const override;

  // R at precisions[0] and the one-bit result at precisions[1]; the inputs
  // x, y, z are read as their patterns (value times 2^m_wF), the opcode and
  // the select truncated toward zero.
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // width of x, y, z and of the wide result
  std::uint32_t m_w;
  // fraction bits of x, y, z and of the wide result: 0 until decompose
  // reads them from input 0
  std::int32_t m_wF = 0;

  static DMFUniqueId m_classId;
};
