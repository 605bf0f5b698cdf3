// The operation mapping: each handler's checks, unit, opcode, unused-data
// constant, result output and select; the casts to the wide type; the
// passes' model choice and the cleared cache keys. As oracle, the function
// of the unit that a block became (the fixed-point or the floating-point
// multi-function unit), applied to what the mapping feeds it, equals the
// generated and evaluated block before the mapping.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/evaluator.h"
#include "mqx_common/format.h"
#include "nomora/framework/core_registry.h"
#include "preparation_support.h"
#include "sharemill/folder_key_constants.h"
#include "sharemill/frontend/mapping_pass.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace mapping_pass {

using namespace prep_test;
using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::Wire;

const NumTypeSpec kSingle = NumTypeSpec::sfloatIEEE(23, 8);


// The handlers, one row per block type and input kind, with what the mapping
// makes of the block.
struct Row {
  const char* what;
  const vorsk::StaticString* type;
  std::vector<NumTypeSpec> inputs;
  std::optional<NumTypeSpec> select;
  bool mapped;
  bool floatUnit;
  int opcode;
  bool onFlag;
  std::optional<mpq_class> unused; // the unused-data value, when made
  // What the oracle below can ask of a mapped fixed-point row: the value
  // of the block's result; only its bits, where the kit gives the block's
  // one-bit result a sign the unit's flag has not; nothing, where the unit
  // computes something else: the kit's bitwise blocks combine the raw bits
  // of their inputs, extended to the output type of their rule, while the
  // unit combines the bits of the values cast to the wide type, so inputs
  // of differing binary points or signs give other results here, where the
  // mapping runs on a model not widened. In the folding flow the widening
  // casts those inputs to the one wide type first, and the widened blocks
  // keep their values (the preparation's behaviour tests check that).
  // The generation layer has no floating-point multiplexer, so that row is
  // left to the structural test too.
  enum class Oracle { Value, Bits, None } oracle = Oracle::Value;
};

const std::vector<Row>& handlerRows() {
  const NumTypeSpec u4 = ufix(4, 0), s8 = sfix(8, 3);
  static const std::vector<Row> rows = {
      {"and of two", &vorsk::A_AND_BLOCK, {u4, u4}, {}, true, false, 0, false, mpq_class(15)},
      {"and of four", &vorsk::A_AND_BLOCK, {u4, u4, u4, u4}, {}, false, false, 0, false, {}},
      {"and of floats", &vorsk::A_AND_BLOCK, {kSingle, kSingle}, {}, false, false, 0, false, {}},
      {"and of mixed signs with fraction bits", &vorsk::A_AND_BLOCK, {s8, u4}, {}, true, false, 0, false,
       mpq_class(-1, 8), Row::Oracle::None},
      {"or of one", &vorsk::A_OR_BLOCK, {u4}, {}, true, false, 1, false, mpq_class(0)},
      {"or of three of mixed signs", &vorsk::A_OR_BLOCK, {ufix(4, 3), s8, ufix(2, 3)}, {}, true, false, 1, false, {},
       Row::Oracle::None},
      {"xor of two", &vorsk::A_XOR_BLOCK, {u4, u4}, {}, true, false, 2, false, mpq_class(0)},
      {"xor of three", &vorsk::A_XOR_BLOCK, {u4, u4, u4}, {}, false, false, 0, false, {}},
      {"nand of three", &vorsk::A_NAND_BLOCK, {u4, u4, u4}, {}, true, false, 3, false, {}},
      {"nor of two", &vorsk::A_NOR_BLOCK, {u4, u4}, {}, true, false, 4, false, mpq_class(0)},
      {"xnor of two", &vorsk::A_XNOR_BLOCK, {u4, u4}, {}, true, false, 5, false, mpq_class(0)},
      {"xnor of mixed signs", &vorsk::A_XNOR_BLOCK, {ufix(4, 3), s8}, {}, true, false, 5, false, mpq_class(0),
       Row::Oracle::None},
      {"not", &vorsk::A_NOT_BLOCK, {u4}, {}, true, false, 6, false, mpq_class(0)},
      {"not of a signed input with fraction bits", &vorsk::A_NOT_BLOCK, {s8}, {}, true, false, 6, false,
       mpq_class(0)},
      {"equal", &vorsk::A_CMP_EQ_BLOCK, {s8, u4}, {}, true, false, 8, true, mpq_class(0)},
      {"equal of floats", &vorsk::A_CMP_EQ_BLOCK, {kSingle, kSingle}, {}, true, true, 6, true, mpq_class(0)},
      {"unequal", &vorsk::A_CMP_NE_BLOCK, {s8, s8}, {}, true, false, 9, true, mpq_class(0)},
      {"unequal of floats", &vorsk::A_CMP_NE_BLOCK, {kSingle, kSingle}, {}, true, true, 9, true, mpq_class(0)},
      {"at least", &vorsk::A_CMP_GE_BLOCK, {s8, s8}, {}, true, false, 10, true, mpq_class(0)},
      {"at least of floats", &vorsk::A_CMP_GE_BLOCK, {kSingle, kSingle}, {}, true, true, 7, true, mpq_class(0)},
      {"less", &vorsk::A_CMP_LT_BLOCK, {s8, s8}, {}, true, false, 11, true, mpq_class(0)},
      {"less of mixed signs", &vorsk::A_CMP_LT_BLOCK, {u4, s8}, {}, true, false, 11, true, mpq_class(0)},
      {"less of floats", &vorsk::A_CMP_LT_BLOCK, {kSingle, kSingle}, {}, true, true, 4, true, mpq_class(0)},
      {"minimum", &vorsk::A_MIN_BLOCK, {s8, u4}, {}, true, false, 12, false, mpq_class(0)},
      {"minimum of floats", &vorsk::A_MIN_BLOCK, {kSingle, kSingle}, {}, true, true, 0, false, mpq_class(0)},
      {"maximum", &vorsk::A_MAX_BLOCK, {s8, u4}, {}, true, false, 13, false, mpq_class(0)},
      {"maximum of floats", &vorsk::A_MAX_BLOCK, {kSingle, kSingle}, {}, true, true, 1, false, mpq_class(0)},
      {"magnitude minimum of floats", &vorsk::A_MAGMIN_BLOCK, {kSingle, kSingle}, {}, true, true, 2, false,
       mpq_class(0)},
      {"magnitude minimum, fixed point", &vorsk::A_MAGMIN_BLOCK, {s8, s8}, {}, false, false, 0, false, {}},
      {"magnitude maximum of floats", &vorsk::A_MAGMAX_BLOCK, {kSingle, kSingle}, {}, true, true, 3, false,
       mpq_class(0)},
      {"magnitude maximum, fixed point", &vorsk::A_MAGMAX_BLOCK, {s8, s8}, {}, false, false, 0, false, {}},
      {"negation", &vorsk::A_NEG_BLOCK, {s8}, {}, true, false, 14, false, mpq_class(0)},
      {"negation of an unsigned input", &vorsk::A_NEG_BLOCK, {u4}, {}, true, false, 14, false, mpq_class(0)},
      {"negation of a float", &vorsk::A_NEG_BLOCK, {kSingle}, {}, false, false, 0, false, {}},
      {"absolute value", &vorsk::A_ABS_BLOCK, {s8}, {}, true, false, 15, false, mpq_class(0)},
      {"absolute value of an unsigned input", &vorsk::A_ABS_BLOCK, {u4}, {}, true, false, 15, false, mpq_class(0)},
      {"absolute value of a float", &vorsk::A_ABS_BLOCK, {kSingle}, {}, false, false, 0, false, {}},
      {"or-reduction", &vorsk::A_OR_REDUCE_BLOCK, {u4}, {}, true, false, 17, true, mpq_class(0)},
      {"or-reduction of a signed input", &vorsk::A_OR_REDUCE_BLOCK, {s8}, {}, true, false, 17, true, mpq_class(0),
       Row::Oracle::Bits},
      {"multiplexer of three", &vorsk::A_MUX_BLOCK, {s8, s8, u4}, ufix(2, 0), true, false, 18, false, {}},
      {"multiplexer of two", &vorsk::A_MUX_BLOCK, {u4, s8}, ufix(1, 0), true, false, 18, false, mpq_class(0)},
      {"multiplexer of two floats", &vorsk::A_MUX_BLOCK, {kSingle, kSingle}, ufix(1, 0), true, true, 10, false,
       mpq_class(0), Row::Oracle::None},
      {"multiplexer with a fractional select", &vorsk::A_MUX_BLOCK, {s8, s8}, ufix(2, 1), false, false, 0, false, {}},
      {"multiplexer of four", &vorsk::A_MUX_BLOCK, {s8, s8, s8, s8}, ufix(2, 0), false, false, 0, false, {}},
  };
  return rows;
}

class MappingPass : public kitgen::KitTest {
protected:
  // A model with the block "b" of the type reading the inputs "x<i>" at its
  // ports 0, 1, ... (and "s" at the select, when given), its result on the
  // output "q".
  Model* oneBlock(const std::string& name, const vorsk::StaticString& type, const std::vector<NumTypeSpec>& inputs,
                  const std::optional<NumTypeSpec>& select = std::nullopt) {
    Model* m = markedModel(*this, name);
    Block* b = block(m, "b", type);
    for (std::size_t i = 0; i < inputs.size(); ++i)
      connect(input(m, "x" + std::to_string(i), inputs[i]), b, static_cast<int>(i));
    if (select) connect(input(m, "s", *select), b, vorsk::A_MUX_PORT_SELECT);
    output(m, "q", out(b));
    return m;
  }
  Block& driver(Block& b, const PureValueRef& port) { return b.getPort(port)->getWire().getBlock(); }
  std::string nameOf(const Block& b) { return b.getName()->toString(); }
  // Whether the output "q" reads the flag output of the mapped block "b".
  bool outputReadsFlag(Model& m) {
    return m.getBlock(str("out"))->getPort(str("q"))->getWire().getName() == key(vorsk::A_FIXED_MFUNC_WIRE_FLAG);
  }
};

TEST_F(MappingPass, EachHandlerAsARow) {
  const std::vector<Row>& rows = handlerRows();
  std::vector<Model*> models;
  for (std::size_t i = 0; i < rows.size(); ++i)
    models.push_back(oneBlock("m" + std::to_string(i), *rows[i].type, rows[i].inputs, rows[i].select));
  runPasses(design, {"FolderMappingPass"});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.what);
    Model* m = models[i];
    Block& b = *m->getBlock(str("b"));
    if (!row.mapped) {
      EXPECT_EQ(b.getParam(key(vorsk::A_BLOCK_TYPE)), key(*row.type));
      for (const Block& block : *m) EXPECT_EQ(nameOf(block).find("opcode"), std::string::npos);
      continue;
    }
    EXPECT_EQ(b.getParam(key(vorsk::A_BLOCK_TYPE)), key(folder::A_SENSITIVE_UNIT_BLOCK));
    EXPECT_EQ(b.getParam(key(folder::A_SENSITIVE_UNIT_BLOCK_TYPE)),
              key(row.floatUnit ? vorsk::A_FLOAT_MFUNC_BLOCK : vorsk::A_FIXED_MFUNC_BLOCK));
    const auto& opcodeKey = row.floatUnit ? vorsk::A_FLOAT_MFUNC_PORT_OPCODE : vorsk::A_FIXED_MFUNC_PORT_OPCODE;
    const auto& selectKey = row.floatUnit ? vorsk::A_FLOAT_MFUNC_PORT_S : vorsk::A_FIXED_MFUNC_PORT_S;
    const auto& mainKey = row.floatUnit ? vorsk::A_FLOAT_MFUNC_WIRE_OUT : vorsk::A_FIXED_MFUNC_WIRE_OUT;
    const auto& flagKey = row.floatUnit ? vorsk::A_FLOAT_MFUNC_WIRE_FLAG : vorsk::A_FIXED_MFUNC_WIRE_FLAG;
    Block& opcode = driver(b, key(opcodeKey));
    EXPECT_EQ(nameOf(opcode), "(b opcode)");
    EXPECT_EQ(exactValue(opcode.getParam(key(vorsk::A_CONST_VALUE))), row.opcode);
    EXPECT_EQ(NumTypeSpec(vorsk::to_pure(opcode.getParam(key(vorsk::A_CONST_TYPE))), ctx),
              ufix(row.floatUnit ? 4 : 5, 0));
    // The result wire keeps its reader; the other output has none.
    Block& outBlock = *m->getBlock(str("out"));
    const Wire& result = outBlock.getPort(str("q"))->getWire();
    EXPECT_EQ(&result.getBlock(), &b);
    EXPECT_EQ(result.getName(), key(row.onFlag ? flagKey : mainKey));
    const Wire* other = b.getWire(key(row.onFlag ? mainKey : flagKey));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->begin(), other->end()) << "no reader";
    // Unused data inputs.
    for (int n = static_cast<int>(row.inputs.size()); n < 3; ++n) {
      Block& unused = driver(b, num(static_cast<long>(n)));
      EXPECT_EQ(nameOf(unused), "(b dataUnused)");
      ASSERT_TRUE(row.unused.has_value());
      EXPECT_EQ(exactValue(unused.getParam(key(vorsk::A_CONST_VALUE))), *row.unused);
    }
    if (row.inputs.size() >= 3) {
      EXPECT_FALSE(row.unused.has_value());
    }
    // The select: the block's own, else a zero without a type.
    Block& select = driver(b, key(selectKey));
    if (row.select) {
      EXPECT_EQ(nameOf(select), "in");
      EXPECT_EQ(b.getPort(key(vorsk::A_MUX_PORT_SELECT)), nullptr) << "the old select port is gone";
    } else {
      EXPECT_EQ(nameOf(select), "(b selZero)");
      EXPECT_EQ(exactValue(select.getParam(key(vorsk::A_CONST_VALUE))), 0);
      EXPECT_FALSE(select.getParam(key(vorsk::A_CONST_TYPE)).valid());
    }
  }
}

TEST_F(MappingPass, CastsOnlyWhereAPortDiffersFromTheWideType) {
  Model* m = oneBlock("m", vorsk::A_CMP_LT_BLOCK, {sfix(4, 0), sfix(8, 3)});
  Model* same = oneBlock("same", vorsk::A_CMP_LT_BLOCK, {sfix(8, 3), sfix(8, 3)});
  runPasses(design, {"FolderMappingPass"});
  const NumTypeSpec wide = NumTypeSpec::typeOp(sfix(4, 0), sfix(8, 3), NumTypeSpec::OP_WIDEST);
  Block& b = *m->getBlock(str("b"));
  Block& cast0 = driver(b, num(0L));
  EXPECT_EQ(nameOf(cast0), "preSensitiveCast");
  EXPECT_EQ(NumTypeSpec(vorsk::to_pure(cast0.getParam(key(vorsk::A_CAST_OUTPUT_TYPE))), ctx), wide);
  EXPECT_EQ(cast0.getParam(key(vorsk::A_CAST_ROUNDING_MODE)), key(vorsk::A_ROUNDING_TRUNC));
  EXPECT_EQ(cast0.getParam(key(vorsk::A_CAST_SATURATE_MODE)), key(vorsk::A_SATURATE_NONE));
  // The union of the two types is the second one: its port reads the
  // input directly.
  ASSERT_EQ(wide, sfix(8, 3));
  EXPECT_EQ(nameOf(driver(b, num(1L))), "in");
  // Equal types: no cast at all; the recorded port types are the wide type.
  Block& s = *same->getBlock(str("b"));
  for (const Block& block : *same) EXPECT_EQ(nameOf(block).find("preSensitiveCast"), std::string::npos);
  for (long n = 0; n < 3; ++n)
    EXPECT_EQ(s.getParam(tuple({key(folder::A_SENSITIVE_UNIT_PORT_KEY), num(n)})), type(sfix(8, 3)));
}

TEST_F(MappingPass, FindWideSpecOverNumberedInputs) {
  Model* m = markedModel(*this, "m");
  Block* b = block(m, "b", vorsk::A_MAX_BLOCK);
  NumTypeSpec complexType = ufix(9, 1);
  complexType.setComplex(true);
  connect(input(m, "x0", vectorType(*this, 2, sfix(6, 2))), b, 0);
  connect(input(m, "x1", complexType), b, 1);
  // Port 3 is not reached: port 2 is missing.
  connect(input(m, "x3", sfix(20, 10)), b, 3);
  output(m, "q", out(b));
  Block* lone = block(m, "lone", vorsk::A_MAX_BLOCK);
  connect(input(m, "y", ufix(3, 0)), lone, 1);
  output(m, "r", out(lone));
  vorsk::GlobalTypePass types;
  EXPECT_EQ(folder::findWideSpec(*b, types, {}),
            NumTypeSpec::typeOp(sfix(6, 2), ufix(9, 1), NumTypeSpec::OP_WIDEST));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(folder::findWideSpec(*lone, types, {}), ::testing::ExitedWithCode(100), "data0PortPtr != NULL");
}

TEST_F(MappingPass, ThePassesChooseTheirModelsAndClearCacheKeys) {
  Model* flagged = oneBlock("flagged", vorsk::A_NOT_BLOCK, {ufix(4, 0)});
  Model* plain = oneBlock("plain", vorsk::A_NOT_BLOCK, {ufix(4, 0)});
  plain->setParam(key(vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD), key(vorsk::A_FALSE));
  std::vector<std::string> existing;
  for (Block& b : *flagged) {
    set(&b, vorsk::A_SIMULINK_EXTRA_CACHE_KEYS, str("k"));
    existing.push_back(nameOf(b));
  }
  runPasses(design, {"FolderMappingPass"});
  EXPECT_EQ(plain->getBlock(str("b"))->getParam(key(vorsk::A_BLOCK_TYPE)), key(vorsk::A_NOT_BLOCK));
  EXPECT_EQ(flagged->getBlock(str("b"))->getParam(key(vorsk::A_BLOCK_TYPE)), key(folder::A_SENSITIVE_UNIT_BLOCK));
  for (const std::string& name : existing)
    EXPECT_FALSE(flagged->getBlock(str(name))->getParam(key(vorsk::A_SIMULINK_EXTRA_CACHE_KEYS)).valid()) << name;
  runPasses(design, {"MappingEverythingPass"});
  EXPECT_EQ(plain->getBlock(str("b"))->getParam(key(vorsk::A_BLOCK_TYPE)), key(folder::A_SENSITIVE_UNIT_BLOCK));
}

// The two results of the fixed-point multi-function unit for the opcodes
// the mapping selects, computed exactly; the output without a result is 0.
// Null for an opcode outside them.
struct UnitResult {
  mpq_class main = 0;
  mpq_class flag = 0;
};

std::optional<UnitResult> fixedUnit(int opcode, const mqx::Format& wide, const std::array<mpq_class, 3>& d,
                                    const mpq_class& select) {
  const mpz_class ones = (mpz_class(1) << wide.width()) - 1;
  const auto raw = [&](const mpq_class& v) { return kitgen::RefValue{v, wide}.raw(); };
  const auto bits = [&](const mpz_class& pattern) { return kitgen::valueOfRaw(pattern & ones, wide); };
  const mpz_class a = raw(d[0]), b = raw(d[1]), c = raw(d[2]);
  UnitResult r;
  switch (opcode) {
    case 0: r.main = bits(a & b & c); break;
    case 1: r.main = bits(a | b | c); break;
    case 2: r.main = bits(a ^ b); break;
    case 3: r.main = bits(~(a & b & c)); break;
    case 4: r.main = bits(~(a | b | c)); break;
    case 5: r.main = bits(~(a ^ b)); break;
    case 6: r.main = bits(~a); break;
    case 8: r.flag = d[0] == d[1]; break;
    case 9: r.flag = d[0] != d[1]; break;
    case 10: r.flag = d[0] >= d[1]; break;
    case 11: r.flag = d[0] < d[1]; break;
    case 12: r.main = d[0] < d[1] ? d[0] : d[1]; break;
    case 13: r.main = d[0] < d[1] ? d[1] : d[0]; break;
    case 14: r.main = kitgen::cutTo(-d[0], wide); break;
    case 15: r.main = kitgen::cutTo(abs(d[0]), wide); break;
    case 17: r.flag = d[0] != 0; break;
    case 18: r.main = select == 0 ? d[0] : select == 1 ? d[1] : select == 2 ? d[2] : mpq_class(0); break;
    default: return std::nullopt;
  }
  return r;
}

mqx::Format formatOf(const NumTypeSpec& t) {
  return mqx::Format::fixed(t.intBits() + t.fracBits(), t.fracBits(), t.isSigned());
}

// Raw patterns that reach the corners of a fixed-point format: zero, the
// least step, every bit set, the top bit alone and every bit below it (the
// extremes of a signed format).
std::vector<mpz_class> edgeRaws(const mqx::Format& f) {
  const mpz_class top = mpz_class(1) << (f.width() - 1);
  return {0, 1, (top << 1) - 1, top, top - 1};
}

// Single-precision patterns at the corners of the float unit's ordering:
// both zeros, both infinities, NaNs of either sign, the least and largest
// subnormal, the least normal, ±1 and the largest finite number.
std::vector<mpz_class> floatEdgeRaws(const mqx::Format&) {
  std::vector<mpz_class> raws;
  for (std::uint32_t bits : {0x00000000u, 0x80000000u, 0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc00001u,
                             0x00000001u, 0x807fffffu, 0x00800000u, 0x3f800000u, 0xbf800000u, 0x7f7fffffu})
    raws.emplace_back(static_cast<unsigned long>(bits));
  return raws;
}

// What feeds one input of a mapped unit: the model input it reads (directly
// or through its cast to the wide type), or the value of a constant.
struct Feed {
  std::string input;
  mpq_class constant = 0;
};

// A mapped block as the model holds it: the unit's opcode, what feeds its
// three data inputs and its select, and whether the model's output reads the
// unit's flag.
struct MappedUnit {
  int opcode = 0;
  std::array<Feed, 3> data;
  Feed select;
  bool onFlag = false;
};

// The single-precision float of raw bits, and back.
float floatOf(const mpz_class& raw) { return std::bit_cast<float>(static_cast<std::uint32_t>(raw.get_ui())); }
mpz_class rawOf(float v) { return mpz_class(static_cast<unsigned long>(std::bit_cast<std::uint32_t>(v))); }

// The float unit's two results for the opcodes the mapping selects, from
// its ordering rules: -0 below +0 for the minimum family, equal to +0 in the
// comparisons; a NaN operand makes every comparison 0 and the minimum family
// give the other operand; the magnitude forms break ties by the plain ones.
// Null for an opcode outside them.
std::optional<std::pair<float, bool>> floatUnit(int opcode, float x, float y, float z, long select) {
  const float nan = std::bit_cast<float>(0x7f800001u);
  const auto plain = [&](bool maximum) {
    if (std::isnan(x)) return std::isnan(y) ? nan : y;
    if (std::isnan(y)) return x;
    if (x == 0 && y == 0) {
      const bool negative = maximum ? std::signbit(x) && std::signbit(y) : std::signbit(x) || std::signbit(y);
      return negative ? -0.0f : 0.0f;
    }
    return (x >= y) == maximum ? x : y;
  };
  const auto magnitude = [&](bool maximum) {
    if (std::isnan(x) || std::isnan(y)) return plain(maximum);
    if (std::fabs(x) == std::fabs(y)) return plain(maximum);
    return (std::fabs(x) < std::fabs(y)) == maximum ? y : x;
  };
  const bool ordered = !std::isnan(x) && !std::isnan(y);
  switch (opcode) {
    case 0: return std::pair{plain(false), false};
    case 1: return std::pair{plain(true), false};
    case 2: return std::pair{magnitude(false), false};
    case 3: return std::pair{magnitude(true), false};
    case 4: return std::pair{0.0f, ordered && x < y};
    case 6: return std::pair{0.0f, ordered && x == y};
    case 7: return std::pair{0.0f, ordered && x >= y};
    case 9: return std::pair{0.0f, ordered && x != y};
    case 10: return std::pair{select == 0 ? x : select == 1 ? y : select == 2 ? z : 0.0f, false};
    default: return std::nullopt;
  }
}

// For every mapped row that the oracle can ask (see Row::Oracle), the block
// alone is generated through the generation layer and evaluated on edge and
// seeded operands; the mapped model is read back (unit, opcode, wide type,
// what drives each data input and the select, which output the block's
// reader takes), and the unit's function over those operands must give the
// evaluated result: for the fixed-point unit over the operands converted
// exactly to the wide type, for the float unit over the single-precision
// operands, NaNs counting as equal whatever their bits.
class MappingOracle : public MappingPass {
protected:
  struct Case {
    const Row* row;
    Model* model;
  };
  std::mt19937_64 random{87};

  MappedUnit readUnit(Model& m, bool floatUnit) {
    Block& b = *m.getBlock(str("b"));
    MappedUnit unit;
    unit.opcode = static_cast<int>(
        exactValue(driver(b, key(floatUnit ? vorsk::A_FLOAT_MFUNC_PORT_OPCODE : vorsk::A_FIXED_MFUNC_PORT_OPCODE))
                       .getParam(key(vorsk::A_CONST_VALUE)))
            .get_d());
    const auto feedOf = [&](const PureValueRef& port) {
      const Wire* w = &b.getPort(port)->getWire();
      if (w->getBlock().getParam(key(vorsk::A_BLOCK_TYPE)) == key(vorsk::A_CAST_BLOCK))
        w = &w->getBlock().getPort(num(0L))->getWire();
      if (nameOf(w->getBlock()) == "in") return Feed{w->getName()->toString()};
      return Feed{"", exactValue(w->getBlock().getParam(key(vorsk::A_CONST_VALUE)).get_ptr())};
    };
    unit.data = {feedOf(num(0L)), feedOf(num(1L)), feedOf(num(2L))};
    unit.select = feedOf(key(floatUnit ? vorsk::A_FLOAT_MFUNC_PORT_S : vorsk::A_FIXED_MFUNC_PORT_S));
    unit.onFlag = m.getBlock(str("out"))->getPort(str("q"))->getWire().getName() ==
                  key(floatUnit ? vorsk::A_FLOAT_MFUNC_WIRE_FLAG : vorsk::A_FIXED_MFUNC_WIRE_FLAG);
    return unit;
  }

  // Every combination of the inputs' edge patterns, then seeded ones.
  std::vector<std::vector<mpz_class>> operands(const mqx::Evaluator& evaluator,
                                               std::vector<mpz_class> (*edges)(const mqx::Format&)) {
    std::vector<std::vector<mpz_class>> all(1);
    for (int k = 0; k < evaluator.numInputs(); ++k) {
      std::vector<std::vector<mpz_class>> grown;
      for (const auto& partial : all)
        for (const mpz_class& edge : edges(evaluator.inputFormat(k))) {
          grown.push_back(partial);
          grown.back().push_back(edge);
        }
      all = std::move(grown);
    }
    for (int n = 0; n < 200; ++n) {
      all.emplace_back();
      for (int k = 0; k < evaluator.numInputs(); ++k)
        all.back().push_back(kitgen::randomRaw(random, evaluator.inputFormat(k)));
    }
    return all;
  }

  // Generates the rows' blocks, maps them and calls check(row, unit, model,
  // evaluator, input names) with the block before the mapping ready to
  // evaluate.
  template <class Check>
  void forEachMappedRow(bool floatRows, Check check) {
    std::vector<Case> cases;
    for (const Row& row : handlerRows()) {
      if (!row.mapped || row.floatUnit != floatRows || row.oracle == Row::Oracle::None) continue;
      cases.push_back({&row, oneBlock("m" + std::to_string(cases.size()), *row.type, row.inputs, row.select)});
    }
    ASSERT_FALSE(cases.empty());
    // The kit's floating-point blocks are generated through the function
    // cores' unit factories.
    if (floatRows) requireMathematicalFunctions();
    vorsk::Design copy(ctx);
    const kitgen::Generation generated = generateCopy(copy, design);
    runPasses(design, {"FolderMappingPass"});
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].row->what);
      ASSERT_EQ(cases[i].model->getBlock(str("b"))->getParam(key(folder::A_SENSITIVE_UNIT_BLOCK_TYPE)),
                key(floatRows ? vorsk::A_FLOAT_MFUNC_BLOCK : vorsk::A_FIXED_MFUNC_BLOCK));
      const Model* before = findModel(copy, "m" + std::to_string(i));
      ASSERT_NE(before, nullptr);
      CModel* core = generated.model(before);
      ASSERT_NE(core, nullptr);
      mqx::Evaluator evaluator(*core);
      std::vector<std::string> inputNames;
      for (const auto& point : generated.core(before).inputs) inputNames.push_back(point.name->toString());
      ASSERT_EQ(static_cast<int>(inputNames.size()), evaluator.numInputs());
      ASSERT_EQ(evaluator.numOutputs(), 1);
      check(*cases[i].row, readUnit(*cases[i].model, floatRows), *cases[i].model, evaluator, inputNames);
    }
  }
};

TEST_F(MappingOracle, TheFixedPointUnitComputesWhatTheBlockComputed) {
  forEachMappedRow(false, [&](const Row& row, const MappedUnit& unit, Model& m, mqx::Evaluator& evaluator,
                              const std::vector<std::string>& inputNames) {
    Block& b = *m.getBlock(str("b"));
    const mqx::Format wide = formatOf(NumTypeSpec(
        vorsk::to_pure(b.getParam(tuple({key(folder::A_SENSITIVE_UNIT_PORT_KEY), num(0L)}))), ctx));
    const mqx::Format outFormat = evaluator.outputFormat(0);
    for (const std::vector<mpz_class>& raws : operands(evaluator, edgeRaws)) {
      std::map<std::string, mpq_class> values;
      std::string shown;
      for (int k = 0; k < evaluator.numInputs(); ++k) {
        const std::size_t n = static_cast<std::size_t>(k);
        evaluator.setInput(k, raws[n].get_mpz_t());
        values[inputNames[n]] = kitgen::valueOfRaw(raws[n], evaluator.inputFormat(k));
        shown += " " + inputNames[n] + "=" + values[inputNames[n]].get_str();
      }
      evaluator.evaluate();
      const mpq_class expected = kitgen::valueOfRaw(mpz_class(evaluator.output(0)), outFormat);
      // The unit's operands, each converted exactly to the wide type.
      std::array<mpq_class, 3> d;
      for (std::size_t n = 0; n < 3; ++n) {
        d[n] = unit.data[n].input.empty() ? unit.data[n].constant : values.at(unit.data[n].input);
        ASSERT_EQ(kitgen::cutTo(d[n], wide), d[n]) << "input " << n << " is not exact in the wide type;" << shown;
      }
      const mpq_class s = unit.select.input.empty() ? unit.select.constant : values.at(unit.select.input);
      const std::optional<UnitResult> result = fixedUnit(unit.opcode, wide, d, s);
      ASSERT_TRUE(result.has_value()) << "opcode " << unit.opcode;
      const mpq_class got = unit.onFlag ? result->flag : result->main;
      const mqx::Format gotFormat = unit.onFlag ? mqx::Format::fixed(1, 0, false) : wide;
      const bool same = row.oracle == Row::Oracle::Value
                            ? got == expected
                            : kitgen::RefValue{got, gotFormat}.raw() == mpz_class(evaluator.output(0)) &&
                                  gotFormat.width() == outFormat.width();
      // One disagreement per row is enough to show it.
      if (!same) {
        ADD_FAILURE() << "opcode " << unit.opcode << " gives " << got << ", the block " << expected << ";" << shown;
        break;
      }
    }
  });
}

TEST_F(MappingOracle, TheFloatUnitComputesWhatTheBlockComputed) {
  forEachMappedRow(true, [&](const Row&, const MappedUnit& unit, Model&, mqx::Evaluator& evaluator,
                             const std::vector<std::string>& inputNames) {
    if (!unit.onFlag) {
      ASSERT_EQ(evaluator.outputFormat(0), mqx::Format::ieee(8, 23));
    }
    for (const std::vector<mpz_class>& raws : operands(evaluator, floatEdgeRaws)) {
      std::map<std::string, mpz_class> bits;
      std::string shown;
      for (int k = 0; k < evaluator.numInputs(); ++k) {
        const std::size_t n = static_cast<std::size_t>(k);
        evaluator.setInput(k, raws[n].get_mpz_t());
        bits[inputNames[n]] = raws[n];
        shown += " " + inputNames[n] + "=0x" + raws[n].get_str(16);
      }
      evaluator.evaluate();
      const mpz_class block(evaluator.output(0));
      const auto operand = [&](const Feed& feed) {
        return feed.input.empty() ? static_cast<float>(feed.constant.get_d()) : floatOf(bits.at(feed.input));
      };
      const long select = unit.select.input.empty() ? static_cast<long>(unit.select.constant.get_d())
                                                    : bits.at(unit.select.input).get_si();
      const auto result =
          floatUnit(unit.opcode, operand(unit.data[0]), operand(unit.data[1]), operand(unit.data[2]), select);
      ASSERT_TRUE(result.has_value()) << "opcode " << unit.opcode;
      const bool same = unit.onFlag ? block == (result->second ? 1 : 0)
                                    : (std::isnan(result->first) && std::isnan(floatOf(block))) ||
                                          block == rawOf(result->first);
      if (!same) {
        ADD_FAILURE() << "opcode " << unit.opcode << " gives "
                      << (unit.onFlag ? std::to_string(result->second) : "0x" + rawOf(result->first).get_str(16))
                      << ", the block 0x" << block.get_str(16) << ";" << shown;
        break;
      }
    }
  });
}

} // namespace mapping_pass
