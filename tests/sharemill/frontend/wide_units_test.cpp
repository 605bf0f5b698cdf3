// The wide units: their type handlers and their decomposition back into
// kit blocks.

#include <functional>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "sharemill/folder_key_constants.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/frontend/wide_units.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace wide_units {

using namespace prep_test;
using kitgen::KitBuilder;
using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::Wire;

// Checks the wide unit blocks in two ways: which types their wires and ports get, and which kit
// blocks they turn into when DecomposeWideUnitsPass runs. The fixture builds units, asks for
// inferred types and looks up the parts of a decomposed unit, which are named by a tuple of the
// unit's name and a role. The listener collects error messages for one test that expects an error
// and one that expects none; it is attached to the context by pointer and has to be detached
// before it goes out of scope. The last test follows schedule domain boundaries from units to
// parts.
struct RecordingListener : vorsk::ContextListener {
  struct Entry {
    std::string id;
    vorsk::log::LogParams params;
  };
  std::vector<Entry> errors;
  // Messages of other levels than 2 are dropped, so a test that requires an empty list is not
  // disturbed by them.
  void logMessage(int level, const std::string& id, const vorsk::log::LogParams& params) override {
    if (level == 2) errors.push_back({id, params});
  }
};

// The rows of the tables reach the helpers through the fixture.
class WideUnits : public kitgen::KitTest {
public:
  // Runs before each test, so the passes of sharemill are registered in the context before a model
  // uses the unit blocks.
  void SetUp() override { init_sharemill_passes(ctx); }

  // The type of the wire of the block "b" of the model.
  NumTypeSpec wireType(Model* m, const vorsk::StaticString& wire, const std::string& block = "b") {
    // Each call starts a new type pass, so the answer holds nothing inferred before a change to
    // the model. The block must exist under this name, since the result of the lookup is
    // dereferenced at once.
    vorsk::GlobalTypePass types;
    return NumTypeSpec(types.getType(*m->getBlock(str(block))->getWire(key(wire)), {}), ctx);
  }
  NumTypeSpec portType(Model* m, const PureValueRef& port, const std::string& block = "b") {
    vorsk::GlobalTypePass types;
    return NumTypeSpec(types.getType(m->getBlock(str(block))->getPort(port), {}), ctx);
  }
  Block* unit(Model* m, const vorsk::StaticString& type, const std::vector<Wire*>& inputs) {
    // The fixed name b allows one such unit per model and matches the default of the helpers that
    // read types. Inputs take the ports 0, 1 and so on; a keyed port such as the opcode is
    // connected by the caller.
    Block* b = block(m, "b", type);
    for (std::size_t i = 0; i < inputs.size(); ++i) connect(inputs[i], b, static_cast<int>(i));
    return b;
  }
  // The block has the fixed name op, which later checks look for, so a model can take one.
  Wire* opcode(Model* m) { return constant(m, "op", num(1L), ufix(1, 0)); }
  Block* named(Model* m, const std::string& name) { return m->getBlock(str(name)); }
  // The block named by the tuple (unit, role...).
  Block* part(Model* m, const std::vector<std::string>& roles, const PureValueRef& unitName = {}) {
    // For example, the role preCast1 and the unit half give the tuple (half, preCast1). A missing
    // part gives null, which the tests use to show that no cast was made.
    std::vector<PureValueRef> name = {unitName.valid() ? unitName : str("b")};
    for (const std::string& role : roles) name.push_back(str(role));
    return m->getBlock(tuple(name));
  }
  void decompose() { runPasses(design, {"DecomposeWideUnitsPass"}); }
  // The sign of a finished decomposition: no block of the model has one of the five unit types.
  // The scan reads the type parameter, not the name, because a wide table keeps its name when it
  // is rewritten.
  bool anyUnitLeft(Model* m) {
    for (const Block& b : *m)
      for (const vorsk::StaticString* t : {&folder::A_ADDER_UNIT_BLOCK, &folder::A_MULTIPLY_UNIT_BLOCK,
                                           &folder::A_DBLCAST_UNIT_BLOCK, &folder::A_WIDE_LUT_UNIT_BLOCK,
                                           &folder::A_SENSITIVE_UNIT_BLOCK})
        if (b.getParam(key(vorsk::A_BLOCK_TYPE)) == key(*t)) return true;
    return false;
  }
};

TEST_F(WideUnits, TypeHandlers) {
  const NumTypeSpec a = sfix(8, 3), c = ufix(5, 0);
  // The widest type of the two operands, expected from the adder and multiply units when they have
  // no result type.
  const NumTypeSpec both = NumTypeSpec::typeOp(a, c, NumTypeSpec::OP_WIDEST);
  struct Row {
    const char* what;
    // Building and checking are separate steps, because the models of all rows are built before
    // the first type is asked for.
    std::function<void(WideUnits&, Model*)> build;
    std::function<void(WideUnits&, Model*)> check;
  };
  const std::vector<Row> rows = {
      {"adder unit without a result type: the union",
       [&](WideUnits& t, Model* m) {
         Block* b = t.unit(m, folder::A_ADDER_UNIT_BLOCK, {t.input(m, "x", a), t.input(m, "y", c)});
         t.connect(t.opcode(m), b, folder::A_ADDER_UNIT_PORT_OPCODE);
         t.output(m, "q", t.out(b));
       },
       [&](WideUnits& t, Model* m) {
         EXPECT_EQ(t.wireType(m, vorsk::A_PRIM_WIRE_OUT), both);
         // The opcode port reports the type of the constant that arrives, not that of the operands
         // or the result.
         EXPECT_EQ(t.portType(m, t.key(folder::A_ADDER_UNIT_PORT_OPCODE)), ufix(1, 0));
       }},
      {"adder unit with a result type",
       [&](WideUnits& t, Model* m) {
         Block* b = t.unit(m, folder::A_ADDER_UNIT_BLOCK, {t.input(m, "x", a), t.input(m, "y", c)});
         t.connect(t.opcode(m), b, folder::A_ADDER_UNIT_PORT_OPCODE);
         t.set(b, folder::A_WIDE_UNIT_OUTPUT_TYPE, t.type(sfix(20, 4)));
         t.output(m, "q", t.out(b));
       },
       [&](WideUnits& t, Model* m) { EXPECT_EQ(t.wireType(m, vorsk::A_PRIM_WIRE_OUT), sfix(20, 4)); }},
      {"multiply unit without a result type: the union, not the product",
       [&](WideUnits& t, Model* m) {
         t.output(m, "q", t.out(t.unit(m, folder::A_MULTIPLY_UNIT_BLOCK, {t.input(m, "x", a), t.input(m, "y", c)})));
       },
       [&](WideUnits& t, Model* m) { EXPECT_EQ(t.wireType(m, vorsk::A_PRIM_WIRE_OUT), both); }},
      {"multiply unit with a result type",
       [&](WideUnits& t, Model* m) {
         Block* b = t.unit(m, folder::A_MULTIPLY_UNIT_BLOCK, {t.input(m, "x", a), t.input(m, "y", c)});
         t.set(b, folder::A_WIDE_UNIT_OUTPUT_TYPE, t.type(sfix(14, 3)));
         t.output(m, "q", t.out(b));
       },
       [&](WideUnits& t, Model* m) { EXPECT_EQ(t.wireType(m, vorsk::A_PRIM_WIRE_OUT), sfix(14, 3)); }},
      {"double-cast unit: post and clip types",
       [&](WideUnits& t, Model* m) {
         // No cast output type is set, so the two wires have to be typed by the post and clip
         // types alone.
         Block* b = t.unit(m, folder::A_DBLCAST_UNIT_BLOCK, {t.input(m, "x", a)});
         t.set(b, folder::A_DBLCAST_UNIT_POST_TYPE, t.type(sfix(10, 2)));
         t.set(b, folder::A_DBLCAST_UNIT_CLIP_TYPE, t.type(ufix(1, 0)));
         t.output(m, "q", t.out(b));
         t.output(m, "clip", t.keyWire(b, vorsk::A_CAST_WIRE_CLIP));
       },
       [&](WideUnits& t, Model* m) {
         EXPECT_EQ(t.wireType(m, vorsk::A_PRIM_WIRE_OUT), sfix(10, 2));
         EXPECT_EQ(t.wireType(m, vorsk::A_CAST_WIRE_CLIP), ufix(1, 0));
         EXPECT_EQ(t.portType(m, t.num(0L)), a);
       }},
      {"wide table with a result type; the address takes what arrives",
       [&](WideUnits& t, Model* m) {
         Block* b = t.block(m, "b", folder::A_WIDE_LUT_UNIT_BLOCK);
         t.connect(t.input(m, "x", ufix(2, 0)), b, vorsk::A_LUT_PORT_ADDR);
         t.set(b, vorsk::A_LUT_DATA, t.tuple({t.num(1L), t.num(2L), t.num(3L), t.num(0L)}));
         t.set(b, folder::A_WIDE_UNIT_OUTPUT_TYPE, t.type(sfix(9, 1)));
         t.output(m, "q", t.out(b));
       },
       [&](WideUnits& t, Model* m) {
         EXPECT_EQ(t.wireType(m, vorsk::A_PRIM_WIRE_OUT), sfix(9, 1));
         EXPECT_EQ(t.portType(m, t.key(vorsk::A_LUT_PORT_ADDR)), ufix(2, 0));
       }},
      {"wide table typed by its table type",
       [&](WideUnits& t, Model* m) {
         Block* b = t.block(m, "b", folder::A_WIDE_LUT_UNIT_BLOCK);
         t.connect(t.input(m, "x", ufix(2, 0)), b, vorsk::A_LUT_PORT_ADDR);
         t.set(b, vorsk::A_LUT_DATA, t.tuple({t.num(1L), t.num(2L), t.num(3L), t.num(0L)}));
         // There is no result type here, so the table type decides, although the data alone would
         // give ufix(2, 0).
         t.set(b, vorsk::A_LUT_TYPE, t.type(ufix(6, 2)));
         t.output(m, "q", t.out(b));
       },
       [&](WideUnits& t, Model* m) { EXPECT_EQ(t.wireType(m, vorsk::A_PRIM_WIRE_OUT), ufix(6, 2)); }},
      {"wide table typed by its data",
       [&](WideUnits& t, Model* m) {
         Block* b = t.block(m, "b", folder::A_WIDE_LUT_UNIT_BLOCK);
         t.connect(t.input(m, "x", ufix(2, 0)), b, vorsk::A_LUT_PORT_ADDR);
         t.set(b, vorsk::A_LUT_DATA, t.tuple({t.num(1L), t.num(2L), t.num(3L), t.num(0L)}));
         t.output(m, "q", t.out(b));
       },
       [&](WideUnits& t, Model* m) {
         NumTypeSpec data;
         data.fromFixedValue(t.tuple({t.num(1L), t.num(2L), t.num(3L), t.num(0L)}), false);
         EXPECT_EQ(t.wireType(m, vorsk::A_PRIM_WIRE_OUT), data);
         // The largest entry is 3, which fits two unsigned bits. Naming the type here keeps the
         // check from resting just on fromFixedValue, which produced the expected type above.
         EXPECT_EQ(data, ufix(2, 0));
       }},
  };
  std::vector<Model*> models;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Each row gets a model of its own, as the units share the name b.
    models.push_back(model("m" + std::to_string(i)));
    rows[i].build(*this, models.back());
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    rows[i].check(*this, models[i]);
  }
}

TEST_F(WideUnits, ASensitiveUnitReportsAWrongArrivingType) {
  RecordingListener listener;
  ctx->setListener(&listener);
  Model* m = model("m");
  // The second input arrives as ufix(3, 0) while the unit records ufix(4, 0) for port 1. Port 0
  // matches its recorded type and must raise no error.
  Block* b = unit(m, folder::A_SENSITIVE_UNIT_BLOCK, {input(m, "x", sfix(8, 2)), input(m, "y", ufix(3, 0))});
  set(b, folder::A_SENSITIVE_UNIT_BLOCK_TYPE, vorsk::A_BARREL_LEFT_BLOCK);
  // Recorded types are parameters whose key is a tuple: the port or wire key, then the port number
  // or wire name.
  b->setParam(tuple({key(folder::A_SENSITIVE_UNIT_PORT_KEY), num(0L)}), type(sfix(8, 2)));
  b->setParam(tuple({key(folder::A_SENSITIVE_UNIT_PORT_KEY), num(1L)}), type(ufix(4, 0)));
  b->setParam(tuple({key(folder::A_SENSITIVE_UNIT_WIRE_KEY), key(vorsk::A_PRIM_WIRE_OUT)}), type(sfix(12, 2)));
  output(m, "q", out(b));
  // The output keeps the recorded type in spite of the wrong input.
  EXPECT_EQ(wireType(m, vorsk::A_PRIM_WIRE_OUT), sfix(12, 2));
  EXPECT_EQ(portType(m, num(0L)), sfix(8, 2));
  // The listener is a local, so it is detached before the first assertion that can leave the test;
  // the context would otherwise keep a pointer to a dead object.
  ctx->setListener(nullptr);
  ASSERT_FALSE(listener.errors.empty());
  // Two types were asked for, each by a pass of its own, so the same error may arrive more than
  // once; the number is left open and every entry has to match.
  for (const auto& entry : listener.errors) {
    EXPECT_EQ(entry.id, "SENSITIVE_UNIT_WRONG_INPUT_TYPE");
    EXPECT_EQ(entry.params.get("portName"), "1");
    EXPECT_EQ(entry.params.get("requiredType"), type(ufix(4, 0))->toString());
    EXPECT_EQ(entry.params.get("forwardingType"), type(ufix(3, 0))->toString());
  }
}

TEST_F(WideUnits, AdderAndMultiplyUnitsDecompose) {
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", sfix(8, 3));
  Wire* y = input(m, "y", ufix(5, 0));
  Block* add = block(m, "add", folder::A_ADDER_UNIT_BLOCK);
  connect(x, add, 0);
  connect(y, add, 1);
  connect(opcode(m), add, folder::A_ADDER_UNIT_PORT_OPCODE);
  set(add, folder::A_WIDE_UNIT_OUTPUT_TYPE, type(sfix(12, 3)));
  output(m, "a", out(add));
  // Has no recorded types, yet still gets a cast to the union of its operands behind the product.
  Block* bare = block(m, "bare", folder::A_MULTIPLY_UNIT_BLOCK);
  connect(x, bare, 0);
  connect(y, bare, 1);
  output(m, "p", out(bare));
  // Has a type for input 1 only, so one of the two input casts must appear.
  Block* half = block(m, "half", folder::A_MULTIPLY_UNIT_BLOCK);
  connect(x, half, 0);
  connect(y, half, 1);
  set(half, folder::A_MULTIPLY_UNIT_INPUT1_TYPE, type(sfix(9, 3)));
  output(m, "h", out(half));
  decompose();
  EXPECT_FALSE(anyUnitLeft(m));
  Block* wideAdd = part(m, {"wideAddSub"}, str("add"));
  ASSERT_NE(wideAdd, nullptr);
  EXPECT_EQ(wideAdd->getParam(key(vorsk::A_BLOCK_TYPE)), key(vorsk::A_ADDSUB_BLOCK));
  EXPECT_EQ(wideAdd->getPort(key(vorsk::A_ADDSUB_PORT_SELECT))->getWire().getBlock().getName(), str("op"));
  Block* postAdd = part(m, {"postCast"}, str("add"));
  ASSERT_NE(postAdd, nullptr);
  EXPECT_EQ(NumTypeSpec(vorsk::to_pure(postAdd->getParam(key(vorsk::A_CAST_OUTPUT_TYPE))), ctx), sfix(12, 3));
  EXPECT_EQ(&m->getBlock(str("out"))->getPort(str("a"))->getWire().getBlock(), postAdd);
  // Without input types the operation reads the unit's wires directly.
  Block* wideMult = part(m, {"wideMult"}, str("bare"));
  ASSERT_NE(wideMult, nullptr);
  EXPECT_EQ(part(m, {"preCast0"}, str("bare")), nullptr);
  EXPECT_EQ(part(m, {"preCast1"}, str("bare")), nullptr);
  EXPECT_EQ(wideMult->getPort(num(0L))->getWire().getName(), str("x"));
  ASSERT_NE(part(m, {"postCast"}, str("bare")), nullptr);
  // The union, not the product, when the result type is absent.
  EXPECT_EQ(NumTypeSpec(vorsk::to_pure(part(m, {"postCast"}, str("bare"))->getParam(key(vorsk::A_CAST_OUTPUT_TYPE))),
                        ctx),
            NumTypeSpec::typeOp(sfix(8, 3), ufix(5, 0), NumTypeSpec::OP_WIDEST));
  EXPECT_EQ(part(m, {"preCast0"}, str("half")), nullptr);
  ASSERT_NE(part(m, {"preCast1"}, str("half")), nullptr);
}

TEST_F(WideUnits, DoubleCastsTablesAndSensitiveUnitsDecompose) {
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", sfix(8, 3));
  // A double cast with a clip wire but no clip type, without a cast mode.
  Block* cast = block(m, "cast", folder::A_DBLCAST_UNIT_BLOCK);
  connect(x, cast, 0);
  set(cast, vorsk::A_CAST_OUTPUT_TYPE, type(sfix(6, 1)));
  set(cast, folder::A_DBLCAST_UNIT_POST_TYPE, type(sfix(10, 2)));
  output(m, "c", out(cast));
  // The clip wire is read although no type is recorded for it, which decides later where its
  // reader ends up.
  output(m, "clip", keyWire(cast, vorsk::A_CAST_WIRE_CLIP));
  // One with every part.
  Block* full = block(m, "full", folder::A_DBLCAST_UNIT_BLOCK);
  connect(x, full, 0);
  set(full, vorsk::A_CAST_OUTPUT_TYPE, type(ufix(8, 0)));
  set(full, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP);
  set(full, folder::A_DBLCAST_UNIT_PRE_TYPE, type(sfix(8, 3)));
  set(full, folder::A_DBLCAST_UNIT_POST_TYPE, type(ufix(10, 0)));
  set(full, folder::A_DBLCAST_UNIT_CLIP_TYPE, type(ufix(1, 0)));
  output(m, "f", out(full));
  output(m, "fclip", keyWire(full, vorsk::A_CAST_WIRE_CLIP));
  // A wide table without a result type.
  Block* lut = block(m, "lut", folder::A_WIDE_LUT_UNIT_BLOCK);
  connect(input(m, "a", ufix(2, 0)), lut, vorsk::A_LUT_PORT_ADDR);
  set(lut, vorsk::A_LUT_DATA, tuple({num(1L), num(2L), num(3L), num(0L)}));
  set(lut, folder::A_WIDE_LUT_INPUT_TYPE, type(ufix(2, 0)));
  output(m, "l", out(lut));
  // A sensitive unit named by a tuple, with a wire lacking its type.
  const PureValueRef sname = tuple({str("s"), num(3L)});
  // Created directly with a tuple as its name, to show that the names of the parts do not assume a
  // string.
  Block* s = vorsk::Block::create(*m, sname);
  set(s, vorsk::A_BLOCK_TYPE, folder::A_SENSITIVE_UNIT_BLOCK);
  set(s, folder::A_SENSITIVE_UNIT_BLOCK_TYPE, vorsk::A_BIT_JOIN_BLOCK);
  connect(x, s, 0);
  connect(x, s, 1);
  // Port 1 and the wire extra below get no recorded type, so the unit shows inputs and outputs
  // both with and without a cast.
  s->setParam(tuple({key(folder::A_SENSITIVE_UNIT_PORT_KEY), num(0L)}), type(sfix(8, 3)));
  s->setParam(tuple({key(folder::A_SENSITIVE_UNIT_WIRE_KEY), key(vorsk::A_PRIM_WIRE_OUT)}), type(ufix(16, 0)));
  output(m, "s", out(s));
  Wire* loose = vorsk::Wire::create(*s, str("extra"));
  output(m, "e", loose);
  decompose();
  EXPECT_FALSE(anyUnitLeft(m));

  Block* main = part(m, {"mainCast"}, str("cast"));
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->getParam(key(vorsk::A_CAST_MODE)).valid()) << "the copied empty mode";
  EXPECT_EQ(part(m, {"clipCast"}, str("cast")), nullptr);
  EXPECT_EQ(part(m, {"preCast"}, str("cast")), nullptr);
  // With no clip type there is no clip cast, so the reader takes the clip wire of the main cast
  // itself.
  const Wire& clipRead = m->getBlock(str("out"))->getPort(str("clip"))->getWire();
  EXPECT_EQ(&clipRead.getBlock(), main);
  EXPECT_EQ(clipRead.getName(), key(vorsk::A_CAST_WIRE_CLIP));

  Block* fullMain = part(m, {"mainCast"}, str("full"));
  ASSERT_NE(fullMain, nullptr);
  EXPECT_EQ(fullMain->getParam(key(vorsk::A_CAST_MODE)), key(vorsk::A_CAST_MODE_REINTERP));
  ASSERT_NE(part(m, {"preCast"}, str("full")), nullptr);
  // With a clip type the reader moves to a cast of the clip wire, while the result is read behind
  // its own cast.
  Block* clipCast = part(m, {"clipCast"}, str("full"));
  ASSERT_NE(clipCast, nullptr);
  EXPECT_EQ(&m->getBlock(str("out"))->getPort(str("fclip"))->getWire().getBlock(), clipCast);
  EXPECT_EQ(&m->getBlock(str("out"))->getPort(str("f"))->getWire().getBlock(), part(m, {"postCast"}, str("full")));

  // The table is rewritten in place, with only its address cast.
  Block* table = m->getBlock(str("lut"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getParam(key(vorsk::A_BLOCK_TYPE)), key(vorsk::A_LUT_BLOCK));
  EXPECT_FALSE(table->getParam(key(folder::A_WIDE_LUT_INPUT_TYPE)).valid());
  ASSERT_NE(part(m, {"preCast"}, str("lut")), nullptr);
  EXPECT_EQ(part(m, {"postCast"}, str("lut")), nullptr);
  EXPECT_EQ(&m->getBlock(str("out"))->getPort(str("l"))->getWire().getBlock(), table);

  // Names nest the tuple whole.
  Block* rebuilt = part(m, {"sensitive"}, sname);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->getParam(key(vorsk::A_BLOCK_TYPE)), key(vorsk::A_BIT_JOIN_BLOCK));
  // Casts on ports carry the port number between the unit and the role, so two inputs cannot claim
  // the same name.
  EXPECT_NE(m->getBlock(tuple({sname, num(0L), str("preCast")})), nullptr);
  EXPECT_EQ(m->getBlock(tuple({sname, num(1L), str("preCast")})), nullptr) << "no recorded type";
  EXPECT_EQ(rebuilt->getPort(num(1L))->getWire().getName(), str("x"));
  // An output cast carries the wire's key in the same place as the port number.
  Block* post = m->getBlock(tuple({sname, key(vorsk::A_PRIM_WIRE_OUT), str("postCast")}));
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(&m->getBlock(str("out"))->getPort(str("s"))->getWire().getBlock(), post);
  // The wire without a recorded type moved to the rebuilt block with its
  // reader.
  const Wire& extra = m->getBlock(str("out"))->getPort(str("e"))->getWire();
  EXPECT_EQ(&extra.getBlock(), rebuilt);
  EXPECT_EQ(extra.getName(), str("extra"));
}

TEST_F(WideUnits, ScheduleDomainBoundariesOnAUnitFollowItsParts) {
  // Each boundary names a port or wire of a unit; after the decomposition
  // it names the block that took that point over: the cast in front of an
  // input where there is one, else the operation; the cast behind an output
  // where there is one, else the rebuilt block. A boundary elsewhere stays.
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", sfix(8, 3));
  Wire* y = input(m, "y", ufix(5, 0));
  // Input 1 has a type and input 0 has none, so one unit covers both outcomes for a port.
  Block* mul = block(m, "mul", folder::A_MULTIPLY_UNIT_BLOCK);
  connect(x, mul, 0);
  connect(y, mul, 1);
  set(mul, folder::A_MULTIPLY_UNIT_INPUT1_TYPE, type(sfix(9, 3)));
  output(m, "p", out(mul));
  Block* add = block(m, "add", folder::A_ADDER_UNIT_BLOCK);
  connect(x, add, 0);
  connect(y, add, 1);
  connect(opcode(m), add, folder::A_ADDER_UNIT_PORT_OPCODE);
  output(m, "a", out(add));
  Block* full = block(m, "full", folder::A_DBLCAST_UNIT_BLOCK);
  connect(x, full, 0);
  set(full, vorsk::A_CAST_OUTPUT_TYPE, type(ufix(8, 0)));
  set(full, folder::A_DBLCAST_UNIT_PRE_TYPE, type(sfix(8, 3)));
  set(full, folder::A_DBLCAST_UNIT_POST_TYPE, type(ufix(10, 0)));
  set(full, folder::A_DBLCAST_UNIT_CLIP_TYPE, type(ufix(1, 0)));
  output(m, "f", out(full));
  output(m, "fclip", keyWire(full, vorsk::A_CAST_WIRE_CLIP));
  Block* cast = block(m, "cast", folder::A_DBLCAST_UNIT_BLOCK);
  connect(x, cast, 0);
  set(cast, vorsk::A_CAST_OUTPUT_TYPE, type(sfix(6, 1)));
  set(cast, folder::A_DBLCAST_UNIT_POST_TYPE, type(sfix(10, 2)));
  output(m, "c", out(cast));
  output(m, "clip", keyWire(cast, vorsk::A_CAST_WIRE_CLIP));
  // Here the table has a result type as well, so its output boundary has to move to a cast behind
  // it.
  Block* lut = block(m, "lut", folder::A_WIDE_LUT_UNIT_BLOCK);
  connect(input(m, "l", ufix(2, 0)), lut, vorsk::A_LUT_PORT_ADDR);
  set(lut, vorsk::A_LUT_DATA, tuple({num(1L), num(2L), num(3L), num(0L)}));
  set(lut, folder::A_WIDE_LUT_INPUT_TYPE, type(ufix(2, 0)));
  set(lut, folder::A_WIDE_UNIT_OUTPUT_TYPE, type(ufix(4, 0)));
  output(m, "t", out(lut));
  Block* sens = block(m, "sens", folder::A_SENSITIVE_UNIT_BLOCK);
  set(sens, folder::A_SENSITIVE_UNIT_BLOCK_TYPE, vorsk::A_BIT_JOIN_BLOCK);
  connect(x, sens, 0);
  connect(x, sens, 1);
  sens->setParam(tuple({key(folder::A_SENSITIVE_UNIT_PORT_KEY), num(0L)}), type(sfix(8, 3)));
  sens->setParam(tuple({key(folder::A_SENSITIVE_UNIT_WIRE_KEY), key(vorsk::A_PRIM_WIRE_OUT)}), type(ufix(16, 0)));
  output(m, "s", out(sens));
  output(m, "e", vorsk::Wire::create(*sens, str("extra")));

  const PureValueRef portTag = key(vorsk::A_PORT_TAG), wireTag = key(vorsk::A_WIRE_TAG);
  const PureValueRef outWire = key(vorsk::A_PRIM_WIRE_OUT), clip = key(vorsk::A_CAST_WIRE_CLIP);
  // Builds the expected name of a part: mul with the role preCast1 gives (mul, preCast1). For a
  // cast of the sensitive unit the port number or wire key comes before the role.
  const auto name = [this](const std::string& unit, const std::vector<PureValueRef>& roles) {
    std::vector<PureValueRef> parts = {str(unit)};
    parts.insert(parts.end(), roles.begin(), roles.end());
    return roles.empty() ? str(unit) : tuple(parts);
  };
  // A boundary is given by block, tag and point. The tag has one field for before and after, since
  // a port stays a port and a wire a wire; block and point can both change.
  struct Row {
    PureValueRef block, tag, point;       // the boundary as placed
    PureValueRef movedBlock, movedPoint;  // where it is afterwards
  };
  // For instance, port 1 of mul becomes port 0 of preCast1, as the cast has a single input, while
  // port 0, which has no cast, keeps its number on wideMult. The clip wire of full becomes the
  // ordinary output wire of clipCast, but that of cast keeps its key on mainCast. The block op is
  // no unit, so its row stays as it is.
  const std::vector<Row> rows = {
      {str("mul"), portTag, num(0L), name("mul", {str("wideMult")}), num(0L)},
      {str("mul"), portTag, num(1L), name("mul", {str("preCast1")}), num(0L)},
      {str("mul"), wireTag, outWire, name("mul", {str("postCast")}), outWire},
      {str("add"), portTag, key(folder::A_ADDER_UNIT_PORT_OPCODE), name("add", {str("wideAddSub")}),
       key(vorsk::A_ADDSUB_PORT_SELECT)},
      {str("full"), portTag, num(0L), name("full", {str("preCast")}), num(0L)},
      {str("full"), wireTag, clip, name("full", {str("clipCast")}), outWire},
      {str("cast"), portTag, num(0L), name("cast", {str("mainCast")}), num(0L)},
      {str("cast"), wireTag, clip, name("cast", {str("mainCast")}), clip},
      {str("lut"), portTag, key(vorsk::A_LUT_PORT_ADDR), name("lut", {str("preCast")}), num(0L)},
      {str("lut"), wireTag, outWire, name("lut", {str("postCast")}), outWire},
      {str("sens"), portTag, num(0L), name("sens", {num(0L), str("preCast")}), num(0L)},
      {str("sens"), portTag, num(1L), name("sens", {str("sensitive")}), num(1L)},
      {str("sens"), wireTag, outWire, name("sens", {outWire, str("postCast")}), outWire},
      {str("sens"), wireTag, str("extra"), name("sens", {str("sensitive")}), str("extra")},
      {str("op"), wireTag, outWire, str("op"), outWire},
  };
  std::vector<PureValueRef> entries;
  // Rows with an even index begin a domain and odd ones end it, so d0 is a beginning and d1 an
  // end; both kinds have to be rewritten.
  for (std::size_t i = 0; i < rows.size(); ++i)
    entries.push_back(tuple({str("d" + std::to_string(i)),
                             key(i % 2 ? vorsk::A_SCHEDULE_DOMAIN_END : vorsk::A_SCHEDULE_DOMAIN_BEGIN),
                             tuple({rows[i].block, rows[i].tag, rows[i].point})}));
  set(m, vorsk::A_SYNTH_SCHEDULE_DOMAINS, tuple(entries));
  decompose();
  ASSERT_FALSE(anyUnitLeft(m));

  const auto* after = dynamic_cast<const vorsk::TupleValue*>(m->findParam(key(vorsk::A_SYNTH_SCHEDULE_DOMAINS).get_ptr()));
  ASSERT_NE(after, nullptr);
  ASSERT_EQ(after->size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // The whole entry is compared as text, so the domain's name, its kind and its place in the
    // list must survive along with the new point.
    const std::string expected =
        tuple({str("d" + std::to_string(i)), key(i % 2 ? vorsk::A_SCHEDULE_DOMAIN_END : vorsk::A_SCHEDULE_DOMAIN_BEGIN),
               tuple({row.movedBlock, row.tag, row.movedPoint})})
            ->toString();
    EXPECT_EQ(after->maybeAt(i)->toString(), expected) << "boundary " << i;
  }

  // The kit finds every boundary on an existing block, port or wire.
  RecordingListener kit;
  // The listener set before is put back right after the parse, as the recording one is a local of
  // this test.
  vorsk::ContextListener* previous = ctx->getListener();
  ctx->setListener(&kit);
  const vorsk::DomainInference::DomainDeliminators points = vorsk::DomainInference::parseScheduledDomainsParameter(*m);
  ctx->setListener(previous);
  std::vector<std::string> errors;
  for (const auto& e : kit.errors) errors.push_back(e.id + " " + e.params.get("signpost"));
  EXPECT_EQ(errors, std::vector<std::string>{});
  // Fifteen boundaries went in, eight beginnings and seven ends; one that the kit skipped would
  // lower the sum.
  EXPECT_EQ(points.begins.size() + points.ends.size(), rows.size());
  for (const auto* list : {&points.begins, &points.ends})
    for (const auto& point : *list) {
      ASSERT_NE(point.block, nullptr);
      // Looking the block up again by name must give the same object, which ties the point to a
      // block that is still in the model.
      EXPECT_EQ(point.block->getModel().getBlock(point.block->getName()), point.block);
      EXPECT_TRUE(point.wire != nullptr || point.port != nullptr);
    }
}

} // namespace wide_units
