// The widening pass: which blocks share a unit, the casts to the units' wide
// types, what the pass leaves out, and its rejection of raw shifts.

#include <string>
#include <vector>

#include "preparation_support.h"
#include "sharemill/folder_key_constants.h"
#include "sharemill/sharemill_exception.h"
#include "sharemill/frontend/widening_pass.h"
#include "vorsk/key_constants.h"

namespace widening_pass {

using namespace prep_test;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

// Runs the widening pass on small models and checks the casts it puts in front of shared units,
// the blocks it leaves alone and the input it rejects. Each test builds its models, calls widen
// once and then walks back from a port to the block that drives it. Expected types are computed
// from the models' original types with the same union operation that unite wraps, so the tests
// state which types meet at a port and not the resulting widths.
class WideningPass : public kitgen::KitTest {
protected:
  void widen() { runPasses(design, {"FolderWideningPass"}); }

  // The block driving the port of the block.
  Block& driver(Model* m, const std::string& block, const vorsk::PureValueRef& port) {
    // The checks are EXPECT and not ASSERT, since the ASSERT macros return without a value and
    // this function has to return a reference.
    Block* b = m->getBlock(str(block));
    EXPECT_NE(b, nullptr) << block;
    vorsk::Port* p = b->getPort(port);
    EXPECT_NE(p, nullptr) << block;
    return p->getWire().getBlock();
  }
  // The name alone does not suffice: a cast that was itself widened would carry another block
  // type, so the second condition shows that the pass left its own casts alone.
  bool isWideningCast(const Block& b) {
    return b.getName()->toString().find("wideningCast") != std::string::npos &&
           b.getParam(key(vorsk::A_BLOCK_TYPE)) == key(vorsk::A_CAST_BLOCK);
  }
  NumTypeSpec castType(const Block& cast) {
    return NumTypeSpec(vorsk::to_pure(cast.getParam(key(vorsk::A_CAST_OUTPUT_TYPE))), ctx);
  }
  static NumTypeSpec unite(const NumTypeSpec& a, const NumTypeSpec& b) {
    return NumTypeSpec::typeOp(a, b, NumTypeSpec::OP_WIDEST);
  }
};

TEST_F(WideningPass, OnlyAModelFlaggedTrueIsWidened) {
  struct Row {
    const char* what;
    bool flagged;
    vorsk::PureValueRef flag;
  };
  const std::vector<Row> rows = {{"no flag", false, {}},
                                 {"false", false, key(vorsk::A_FALSE)},
                                 {"another value", false, str("yes")},
                                 {"true", true, key(vorsk::A_TRUE)}};
  std::vector<Model*> models;
  std::vector<std::vector<std::string>> before;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Model* m = markedModel(*this, "m" + std::to_string(i));
    // Replaces the flag that markedModel has set, with an empty value in the first row. Only the
    // exact value true may switch widening on; the string "yes" must not count.
    m->setParam(key(vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD), rows[i].flag);
    Wire* x = input(m, "x", sfix(8, 3));
    output(m, "q", prim(m, "p", vorsk::A_MULT_BLOCK, {x, x}));
    models.push_back(m);
    // The snapshot is taken after the flag is set, so a later difference can come only from the
    // pass.
    before.push_back(connections(*m));
  }
  widen();
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(connections(*models[i]) != before[i], rows[i].flagged) << rows[i].what;
}

TEST_F(WideningPass, AddersAndSubtractorsShareAUnitAndEveryInputIsCast) {
  Model* m = markedModel(*this, "m");
  const NumTypeSpec tx = sfix(8, 3), ty = ufix(5, 0), tz = sfix(12, 1);
  Wire* x = input(m, "x", tx);
  Wire* y = input(m, "y", ty);
  Wire* z = input(m, "z", tz);
  output(m, "a", prim(m, "add", vorsk::A_ADD_BLOCK, {x, y}));
  output(m, "s", prim(m, "sub", vorsk::A_SUB_BLOCK, {z, x}));
  // Two multipliers differing only in widths: one unit; the second already
  // has the union types and is cast all the same.
  output(m, "p", prim(m, "mul", vorsk::A_MULT_BLOCK, {x, y}));
  output(m, "r", prim(m, "mulWide", vorsk::A_MULT_BLOCK, {z, z}));
  // A one-bit input on port 0: another unit, its own types.
  Wire* b = input(m, "b", ufix(1, 0));
  output(m, "o", prim(m, "mulBit", vorsk::A_MULT_BLOCK, {b, y}));
  widen();
  // The union is taken for each port over the blocks of the unit. Port 0 sees x in "add" and z in
  // "sub", and port 1 sees y and x, so the two ports get different types.
  const NumTypeSpec add0 = unite(tx, tz), add1 = unite(ty, tx);
  for (const char* name : {"add", "sub"}) {
    SCOPED_TRACE(name);
    Block& c0 = driver(m, name, num(0L));
    Block& c1 = driver(m, name, num(1L));
    ASSERT_TRUE(isWideningCast(c0));
    ASSERT_TRUE(isWideningCast(c1));
    EXPECT_EQ(castType(c0), add0);
    EXPECT_EQ(castType(c1), add1);
    EXPECT_EQ(paramText(c0, key(vorsk::A_CAST_MODE)), "castModeConvert");
    EXPECT_EQ(paramText(c0, key(vorsk::A_CAST_ROUNDING_MODE)), "<none>");
    EXPECT_EQ(paramText(*m->getBlock(str(name)), key(vorsk::A_BLOCK_TYPE)), "adderUnitBlock");
    Block& opcode = driver(m, name, key(folder::A_ADDER_UNIT_PORT_OPCODE));
    EXPECT_EQ(paramText(opcode, key(vorsk::A_CONST_VALUE)), std::string(name) == "add" ? "1" : "0");
  }
  // For the multipliers port 0 sees x and z and port 1 sees y and z. The one-bit input of "mulBit"
  // must not show up here, as that block has a unit of its own.
  const NumTypeSpec mul0 = unite(tx, tz), mul1 = unite(ty, tz);
  for (const char* name : {"mul", "mulWide"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(isWideningCast(driver(m, name, num(0L))));
    ASSERT_TRUE(isWideningCast(driver(m, name, num(1L))));
    EXPECT_EQ(castType(driver(m, name, num(0L))), mul0);
    EXPECT_EQ(castType(driver(m, name, num(1L))), mul1);
  }
  EXPECT_EQ(castType(driver(m, "mulBit", num(0L))), ufix(1, 0));
  EXPECT_EQ(castType(driver(m, "mulBit", num(1L))), ty);
  // The blocks the pass made are not widened: every cast is still a plain
  // cast, no constant has a cast in front.
  int casts = 0;
  for (Block& block : *m)
    if (block.getName()->toString().find("wideningCast") != std::string::npos) {
      ++casts;
      EXPECT_TRUE(isWideningCast(block)) << block.getName()->toString();
      // A cast that reads another widening cast would mean that an input was widened twice.
      EXPECT_FALSE(isWideningCast(block.getPort(num(0L))->getWire().getBlock()));
    }
  // Five arithmetic blocks with two inputs each give 5 * 2 = 10. Wires such as x feed several
  // blocks, yet each reading port has its own cast, and the opcode ports of the adder units have
  // none.
  EXPECT_EQ(casts, 10);
}

TEST_F(WideningPass, RegisterFreeInputsKeepTheirWiresAndVectorsTheirDecorations) {
  Model* m = markedModel(*this, "m");
  const NumTypeSpec element = sfix(6, 2);
  Wire* v = input(m, "v", vectorType(*this, 4, element));
  Wire* w = input(m, "w", ufix(9, 1));
  output(m, "qv", prim(m, "dv", vorsk::A_DELAY_BLOCK, {v}));
  output(m, "qw", prim(m, "dw", vorsk::A_DELAY_BLOCK, {w}));
  // "rf" reads a constant on the ignore domain.
  Wire* c = constant(m, "src", num(1L), sfix(8, 0));
  Wire* rf = prim(m, "rf", vorsk::A_DELAY_BLOCK, {c});
  output(m, "qr", prim(m, "end", vorsk::A_DELAY_BLOCK, {rf}));
  // The path from "src" through "rf" to port 0 of "end" is put on the ignore domain. A cast in
  // front of "rf" would lie on that path, so "rf" must go on reading the constant directly.
  ignoreDomain(*this, m, "src", key(vorsk::A_PRIM_WIRE_OUT), "end", num(0L));
  widen();
  Block& vectorCast = driver(m, "dv", num(0L));
  ASSERT_TRUE(isWideningCast(vectorCast));
  NumTypeSpec expected = unite(element, ufix(9, 1));
  // The union is formed from the element type, and the vector shape is then added back as a
  // decoration. The scalar delay in the same unit gets the same numbers without the shape.
  expected.mergeDecors(vectorType(*this, 4, element));
  EXPECT_EQ(castType(vectorCast), expected);
  EXPECT_TRUE(castType(vectorCast).isVector());
  EXPECT_EQ(castType(driver(m, "dw", num(0L))), unite(element, ufix(9, 1)));
  EXPECT_EQ(driver(m, "rf", num(0L)).getName()->toString(), "src") << "no cast on the ignore domain";
}

TEST_F(WideningPass, OutputsAreNarrowedPinsAndCacheKeysGone) {
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", sfix(8, 3));
  Wire* y = input(m, "y", sfix(4, 0));
  Wire* p = prim(m, "p", vorsk::A_MULT_BLOCK, {x, y});
  Wire* q = prim(m, "q", vorsk::A_MULT_BLOCK, {y, y});
  output(m, "p", p);
  output(m, "q", q);
  // The names are noted before the pass because it adds blocks of its own, and only blocks that
  // were there before are to be checked for cleared cache keys.
  std::vector<std::string> existing;
  for (Block& block : *m) {
    set(&block, vorsk::A_SIMULINK_EXTRA_CACHE_KEYS, str("k"));
    existing.push_back(block.getName()->toString());
  }
  widen();
  // The output block reads narrowing casts back to the ports' own types.
  Block& narrowP = driver(m, "out", str("p"));
  EXPECT_FALSE(isWideningCast(narrowP));
  EXPECT_EQ(paramText(narrowP, key(vorsk::A_BLOCK_TYPE)), "castBlock");
  // Both multipliers share a unit whose output has to hold the wider product. The port still gets
  // the type of its own block's product, computed from the original inputs, so readers of the
  // model see no change of type.
  EXPECT_EQ(castType(narrowP), NumTypeSpec::typeOp(sfix(8, 3), sfix(4, 0), NumTypeSpec::OP_MULT));
  EXPECT_EQ(castType(driver(m, "out", str("q"))), NumTypeSpec::typeOp(sfix(4, 0), sfix(4, 0), NumTypeSpec::OP_MULT));
  for (const std::string& name : existing)
    if (Block* block = m->getBlock(str(name))) {
      EXPECT_EQ(paramText(*block, key(vorsk::A_SIMULINK_EXTRA_CACHE_KEYS)), "<none>") << name;
      EXPECT_NE(paramText(*block, key(vorsk::A_BLOCK_TYPE)), "typePinBlock") << name;
    }
  // Type pins remain only as the made-again pins on the input wires.
  for (Block& block : *m) {
    if (block.getParam(key(vorsk::A_BLOCK_TYPE)) != key(vorsk::A_TYPE_PIN_BLOCK)) continue;
    EXPECT_EQ(paramText(block.getPort(num(0L))->getWire().getBlock(), key(vorsk::A_BLOCK_TYPE)), "inputBlock");
  }
}

TEST_F(WideningPass, ARawShiftRejectsTheDesignBeforeAnythingChanges) {
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", sfix(8, 3));
  output(m, "q", prim(m, "shifter", vorsk::A_RAW_SHIFT_BLOCK, {x}));
  const std::vector<std::string> before = connections(*m);
  try {
    widen();
    // ADD_FAILURE records the failure without leaving the function, so the comparison after the
    // handler still runs.
    ADD_FAILURE() << "no rejection";
  } catch (const folder::SharemillException& e) {
    EXPECT_NE(e.getMessage().find("shifter"), std::string::npos) << e.getMessage();
    // The exception must name the block in its message and carry the model, so that the user can
    // find the shift in a design with many models.
    EXPECT_EQ(e.getModel(), m);
  }
  // Equal connections show that the rejection came before the first change; a pass that stopped
  // midway would leave a partly widened model.
  EXPECT_EQ(connections(*m), before);
}

} // namespace widening_pass
