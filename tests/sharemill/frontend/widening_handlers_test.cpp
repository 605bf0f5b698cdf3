// The widening handlers: one table for the arithmetic, cast, table,
// constant and Boolean-port blocks, one for the inputs, outputs, adders,
// selections, reductions and width-sensitive blocks; the constant rule
// against exact arithmetic and the reduction mask over small types.

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "preparation_support.h"
#include "sharemill/folder_key_constants.h"
#include "sharemill/folder_module_key_constants.h"
#include "sharemill/frontend/widening_pass.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"

namespace widening_handlers {

using namespace prep_test;
using kitgen::KitBuilder;
using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::Wire;

// Builds small models around one block under test, runs FolderWideningPass over them and checks
// the block types, parameters and drivers found afterwards. The two table tests hand their rows to
// the fixture, which builds every model first, runs the pass once over the shared design and then
// checks the models one by one. The constant tests compare results with exact GMP rationals, so
// the expected values carry no floating-point error. The mask test runs no pass and calls the mask
// function directly for a range of small types.
const NumTypeSpec kSingle = NumTypeSpec::sfloatIEEE(23, 8);
// The arguments are the stored fraction bits and the exponent bits; with the sign that makes 1 +
// 52 + 11 = 64 bits here and 1 + 23 + 8 = 32 for kSingle.
const NumTypeSpec kDouble = NumTypeSpec::sfloatIEEE(52, 11);


// The rows of the tables reach the helpers through the fixture.
class WideningHandlers : public kitgen::KitTest {
public:
  // The two callbacks share no state except the model, so they agree through block names: the
  // helpers look for "b" unless told otherwise. The build gets only the builder interface, while
  // the check gets the whole fixture, because param, typeParam and driver live there.
  struct Row {
    const char* what;
    // Builds the model around the block "b".
    std::function<void(KitBuilder&, Model*)> build;
    // Checks the model after widening.
    std::function<void(WideningHandlers&, Model*)> check;
  };

  // Row i belongs to model "m" + i, and the models vector keeps that order, so checks find their
  // model by index. Expected values must follow from the row's own model, although all models sit
  // in one design while the pass runs.
  void runTable(const std::vector<Row>& rows) {
    std::vector<Model*> models;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      Model* m = markedModel(*this, "m" + std::to_string(i));
      rows[i].build(*this, m);
      models.push_back(m);
    }
    // The pass must run after the last build and before the first check: a model built later would
    // not be widened, and a check made earlier would see the blocks as they were built.
    runPasses(design, {"FolderWideningPass"});
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The trace adds the row's description to every failure inside the check. Without it a
      // failure would show only a line in a lambda or helper.
      SCOPED_TRACE(rows[i].what);
      rows[i].check(*this, models[i]);
    }
  }

  // The lookup relies on the pass keeping a block's name when it changes the block's type. A
  // missing block throws because a function that returns a reference cannot use the ASSERT macros;
  // GoogleTest by default reports the exception as a failure, and the remaining rows of that table
  // are then not checked.
  Block& b(Model* m, const std::string& name = "b") {
    Block* block = m->getBlock(str(name));
    if (!block) throw std::runtime_error("no block " + name);
    return *block;
  }
  // Checks use valid() on the result to tell an absent parameter from a recorded one, so this
  // returns the bare value and leaves the conversion to a type to typeParam.
  PureValueRef param(Model* m, const vorsk::StaticString& k, const std::string& name = "b") {
    return vorsk::to_pure(b(m, name).getParam(key(k)));
  }
  NumTypeSpec typeParam(Model* m, const vorsk::StaticString& k, const std::string& name = "b") {
    return NumTypeSpec(param(m, k, name), ctx);
  }
  // Goes one step against the data flow: from the port to its wire to the block that makes the
  // wire. Ordinary inputs are named by numbers, such as num(0L), and special ones by a key, such
  // as the select port of a multiplexer.
  Block& driver(Model* m, const std::string& block, const PureValueRef& port) {
    return b(m, block).getPort(port)->getWire().getBlock();
  }
};

TEST_F(WideningHandlers, ArithmeticCastsTablesConstantsAndBooleanPorts) {
  const std::vector<Row> rows = {
      {"floating-point multiplier stays",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", kSingle);
         k.output(m, "q", k.prim(m, "b", vorsk::A_MULT_BLOCK, {x, x}));
       },
       [](WideningHandlers& t, Model* m) {
         EXPECT_EQ(t.param(m, vorsk::A_BLOCK_TYPE), t.key(vorsk::A_MULT_BLOCK));
         // A floating-point multiplier gets no unit record at all, so besides the unchanged block
         // type the test asks that the unit's type parameters are absent.
         EXPECT_FALSE(t.param(m, folder::A_MULTIPLY_UNIT_INPUT0_TYPE).valid());
         EXPECT_FALSE(t.param(m, folder::A_WIDE_UNIT_OUTPUT_TYPE).valid());
       }},
      {"fixed-point multiplier records the unit's types",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", sfix(8, 3));
         Wire* y = k.input(m, "y", ufix(4, 0));
         k.output(m, "q", k.prim(m, "b", vorsk::A_MULT_BLOCK, {x, y}));
         // The second multiplier reads the same wires in swapped order. Port 0 of the unit thus
         // sees sfix(8, 3) and ufix(4, 0), and port 1 sees the same pair the other way round, so
         // both ports must record the same union. With "b" alone the ports would keep different
         // types.
         k.output(m, "r", k.prim(m, "other", vorsk::A_MULT_BLOCK, {y, x}));
       },
       [](WideningHandlers& t, Model* m) {
         const NumTypeSpec both = NumTypeSpec::typeOp(sfix(8, 3), ufix(4, 0), NumTypeSpec::OP_WIDEST);
         EXPECT_EQ(t.param(m, vorsk::A_BLOCK_TYPE), t.key(folder::A_MULTIPLY_UNIT_BLOCK));
         EXPECT_EQ(t.typeParam(m, folder::A_MULTIPLY_UNIT_INPUT0_TYPE), both);
         EXPECT_EQ(t.typeParam(m, folder::A_MULTIPLY_UNIT_INPUT1_TYPE), both);
         // The output type is the widest of the two products' own types, not the product of the
         // widened inputs, which could be wider than either multiplier needs.
         EXPECT_EQ(t.typeParam(m, folder::A_WIDE_UNIT_OUTPUT_TYPE),
                   NumTypeSpec::typeOp(NumTypeSpec::typeOp(sfix(8, 3), ufix(4, 0), NumTypeSpec::OP_MULT),
                                       NumTypeSpec::typeOp(ufix(4, 0), sfix(8, 3), NumTypeSpec::OP_MULT),
                                       NumTypeSpec::OP_WIDEST));
       }},
      {"converting cast without a clip wire",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", sfix(8, 3));
         Block* cast = k.block(m, "b", vorsk::A_CAST_BLOCK);
         k.connect(x, cast, 0);
         k.set(cast, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_CONVERT);
         k.set(cast, vorsk::A_CAST_OUTPUT_TYPE, k.type(sfix(6, 1)));
         k.output(m, "q", k.out(cast));
       },
       [](WideningHandlers& t, Model* m) {
         EXPECT_EQ(t.param(m, vorsk::A_BLOCK_TYPE), t.key(folder::A_DBLCAST_UNIT_BLOCK));
         // A converting cast records no type before the cast, and the clip type is absent because
         // nothing reads a clip wire in this model. The reinterpreting row below shows both
         // parameters present.
         EXPECT_FALSE(t.param(m, folder::A_DBLCAST_UNIT_PRE_TYPE).valid());
         EXPECT_EQ(t.typeParam(m, folder::A_DBLCAST_UNIT_POST_TYPE), sfix(6, 1));
         EXPECT_FALSE(t.param(m, folder::A_DBLCAST_UNIT_CLIP_TYPE).valid());
       }},
      {"reinterpreting cast with a clip wire",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", sfix(8, 3));
         Block* cast = k.block(m, "b", vorsk::A_CAST_BLOCK);
         k.connect(x, cast, 0);
         k.set(cast, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP);
         // A reinterpretation keeps the bit pattern, so the widths have to agree: sfix(8, 3) has 8
         // + 3 = 11 bits, and so has ufix(11, 0).
         k.set(cast, vorsk::A_CAST_OUTPUT_TYPE, k.type(ufix(11, 0)));
         k.output(m, "q", k.out(cast));
         k.output(m, "clip", k.keyWire(cast, vorsk::A_CAST_WIRE_CLIP));
       },
       [](WideningHandlers& t, Model* m) {
         // The meaning of reinterpreted bits depends on the layout they had before, so here the
         // input type is recorded as well, unchanged. The clip wire is a single bit, hence ufix(1,
         // 0).
         EXPECT_EQ(t.typeParam(m, folder::A_DBLCAST_UNIT_PRE_TYPE), sfix(8, 3));
         EXPECT_EQ(t.typeParam(m, folder::A_DBLCAST_UNIT_CLIP_TYPE), ufix(1, 0)) << testing::PrintToString(paramList(t.b(m)));
       }},
      {"cast to one bit keeps its type",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", sfix(8, 3));
         Block* cast = k.block(m, "b", vorsk::A_CAST_BLOCK);
         k.connect(x, cast, 0);
         k.set(cast, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_CONVERT);
         k.set(cast, vorsk::A_CAST_OUTPUT_TYPE, k.type(ufix(1, 0)));
         k.output(m, "q", k.out(cast));
       },
       [](WideningHandlers& t, Model* m) {
         EXPECT_EQ(t.typeParam(m, folder::A_DBLCAST_UNIT_POST_TYPE), ufix(1, 0));
       }},
      {"cast to floating point keeps its type",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", sfix(8, 3));
         Block* cast = k.block(m, "b", vorsk::A_CAST_BLOCK);
         k.connect(x, cast, 0);
         k.set(cast, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_CONVERT);
         k.set(cast, vorsk::A_CAST_OUTPUT_TYPE, k.type(kDouble));
         k.output(m, "q", k.out(cast));
       },
       [](WideningHandlers& t, Model* m) {
         EXPECT_EQ(t.typeParam(m, folder::A_DBLCAST_UNIT_POST_TYPE), kDouble);
       }},
      {"table with a Boolean result",
       [](KitBuilder& k, Model* m) {
         Wire* a = k.input(m, "a", ufix(2, 0));
         Block* lut = k.block(m, "b", vorsk::A_LUT_BLOCK);
         k.connect(a, lut, vorsk::A_LUT_PORT_ADDR);
         // A 2-bit address reaches 2^2 = 4 entries, which is why the tuple holds four numbers.
         k.set(lut, vorsk::A_LUT_DATA, k.tuple({k.num(0L), k.num(1L), k.num(1L), k.num(0L)}));
         k.set(lut, vorsk::A_LUT_TYPE, k.type(ufix(1, 0)));
         k.output(m, "q", k.out(lut));
       },
       [](WideningHandlers& t, Model* m) {
         EXPECT_EQ(t.param(m, vorsk::A_BLOCK_TYPE), t.key(folder::A_WIDE_LUT_UNIT_BLOCK));
         EXPECT_EQ(t.typeParam(m, folder::A_WIDE_LUT_INPUT_TYPE), ufix(2, 0));
         // A Boolean result leaves the unit's output type unset, whereas the fixed-point table in
         // the next row must record one.
         EXPECT_FALSE(t.param(m, folder::A_WIDE_UNIT_OUTPUT_TYPE).valid());
       }},
      {"table with a fixed-point result",
       [](KitBuilder& k, Model* m) {
         Wire* a = k.input(m, "a", ufix(2, 0));
         Block* lut = k.block(m, "b", vorsk::A_LUT_BLOCK);
         k.connect(a, lut, vorsk::A_LUT_PORT_ADDR);
         // The entries mix fractions, a negative and whole numbers, and each is exact with two
         // fraction bits: 0.75 is 3 steps of 1/4 and 2.5 is 10 steps.
         k.set(lut, vorsk::A_LUT_DATA, k.tuple({k.num(0.75), k.num(-3L), k.num(2.5), k.num(1L)}));
         k.set(lut, vorsk::A_LUT_TYPE, k.type(sfix(5, 2)));
         k.output(m, "q", k.out(lut));
       },
       [](WideningHandlers& t, Model* m) {
         EXPECT_EQ(t.typeParam(m, folder::A_WIDE_UNIT_OUTPUT_TYPE), sfix(5, 2));
       }},
      {"Boolean-port block relaxes its Booleans",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", ufix(1, 0));
         k.output(m, "q", k.prim(m, "b", vorsk::A_COUNTER_BLOCK, {x}));
       },
       [](WideningHandlers& t, Model* m) { EXPECT_EQ(t.param(m, vorsk::A_PRIM_RELAX_BOOLS), t.key(vorsk::A_TRUE)); }},
  };
  runTable(rows);
}

TEST_F(WideningHandlers, ConstantsAreRoundedToTheirOldStepHalvesAwayFromZero) {
  struct Row {
    double value;
    NumTypeSpec type;
    // mpq_class built from two integers does not reduce the fraction, and GMP compares rationals
    // correctly only in lowest terms. A new row must therefore say 3/8, not 6/16.
    mpq_class expected;
  };
  // With four fraction bits the step is 1/16: 0.3 * 16 = 4.8 rounds to 5, and 0.28125 * 16 = 4.5
  // is an exact half that goes away from zero to 5, or to -5 when negative. With -2 fraction bits
  // the step is 4, so 6.0 is 1.5 steps and becomes 2 * 4 = 8. The last row is already 3 steps of
  // 1/8 and must not move.
  const std::vector<Row> rows = {
      {0.3, sfix(8, 4), mpq_class(5, 16)},       {-0.3, sfix(8, 4), mpq_class(-5, 16)},
      {0.28125, sfix(8, 4), mpq_class(5, 16)},   {-0.28125, sfix(8, 4), mpq_class(-5, 16)},
      {0.7, ufix(1, 0), mpq_class(1)},           {6.0, sfix(8, -2), mpq_class(8)},
      {0.375, sfix(4, 3), mpq_class(3, 8)},
  };
  std::vector<Model*> models;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Model* m = markedModel(*this, "m" + std::to_string(i));
    output(m, "q", constant(m, "b", num(rows[i].value), rows[i].type));
    models.push_back(m);
  }
  // Seeded values with more fraction bits than their type keeps.
  std::mt19937 random(87);
  // The standard fixes the sequence of mt19937 for a given seed, and the draws below use plain
  // remainders instead of library distributions, whose results may differ between implementations.
  // The same 30 cases thus come up everywhere.
  std::vector<std::pair<Model*, mpq_class>> seeded;
  for (int i = 0; i < 30; ++i) {
    // Gives -2 to 6 fraction bits, so steps from 4 down to 1/64 are covered, including types whose
    // step is larger than one.
    const int f = static_cast<int>(random() % 9) - 2;
    const unsigned extra = 1 + random() % 6;
    mpz_class raw = static_cast<long>(random() % 4096) - 2048;
    // The value is at most 2048 / 2 = 1024 in size, as scale is at least 1, and the type has at
    // least 15 integer bits. Rounding therefore never meets the edge of the range, and the
    // expected value needs no clipping.
    NumTypeSpec type = sfix(14 + static_cast<int>(extra), f);
    Model* m = markedModel(*this, "s" + std::to_string(i));
    const unsigned scale = static_cast<unsigned>(std::max(0, f)) + extra;
    output(m, "q", constant(m, "b", exact(raw, scale), type));
    // value * 2^f rounded half away from zero, over 2^f.
    mpq_class scaled(raw);
    scaled /= mpq_class(mpz_class(1) << scale);
    if (f >= 0)
      scaled *= mpq_class(mpz_class(1) << static_cast<unsigned>(f));
    else
      scaled /= mpq_class(mpz_class(1) << static_cast<unsigned>(-f));
    // Adding half a step in the direction of the sign and then cutting toward zero rounds halves
    // away from zero. All of it is done in integers: for -3/2, twice is -3 * 2 - 2 = -8, and -8 /
    // (2 * 2) = -2. For 5/4 it is 10 + 4 = 14, and 14 / 8 is cut to 1.
    mpz_class twice = scaled.get_num() * 2 + (sgn(scaled) >= 0 ? scaled.get_den() : -scaled.get_den());
    mpz_class rounded;
    mpz_tdiv_q(rounded.get_mpz_t(), twice.get_mpz_t(), mpz_class(scaled.get_den() * 2).get_mpz_t());
    mpq_class expected(rounded);
    // Undoes the scaling to steps. A shift count must not be negative, so a negative f multiplies
    // by 2^-f instead of dividing.
    if (f >= 0)
      expected /= mpq_class(mpz_class(1) << static_cast<unsigned>(f));
    else
      expected *= mpq_class(mpz_class(1) << static_cast<unsigned>(-f));
    seeded.emplace_back(m, expected);
  }
  runPasses(design, {"FolderWideningPass"});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    Block* c = models[i]->getBlock(str("b"));
    EXPECT_EQ(exactValue(vorsk::to_pure(c->getParam(key(vorsk::A_CONST_VALUE)))), rows[i].expected);
    // Each model holds a single constant, so the union of types in its unit is the constant's own
    // type and the type must come back unchanged.
    EXPECT_EQ(NumTypeSpec(vorsk::to_pure(c->getParam(key(vorsk::A_CONST_TYPE))), ctx), rows[i].type);
  }
  for (const auto& [m, expected] : seeded) {
    SCOPED_TRACE(m->getName()->toString());
    Block* c = m->getBlock(str("b"));
    EXPECT_EQ(exactValue(vorsk::to_pure(c->getParam(key(vorsk::A_CONST_VALUE)))), expected);
  }
}

TEST_F(WideningHandlers, ConstantsOfOneUnitTakeTheWideType) {
  Model* m = markedModel(*this, "m");
  output(m, "a", constant(m, "a", num(0.3), sfix(8, 4)));
  output(m, "b", constant(m, "b", num(-2L), sfix(12, 0)));
  output(m, "c", constant(m, "c", num(1L), ufix(1, 0)));
  output(m, "d", constant(m, "d", num(1.5), kSingle));
  runPasses(design, {"FolderWideningPass"});
  // Only the fixed-point constants wider than one bit enter the union. The Boolean "c" and the
  // floating-point "d" must keep their types, as the checks below show.
  const NumTypeSpec wide = NumTypeSpec::typeOp(sfix(8, 4), sfix(12, 0), NumTypeSpec::OP_WIDEST);
  auto typeOf = [&](const char* name) {
    return NumTypeSpec(vorsk::to_pure(m->getBlock(str(name))->getParam(key(vorsk::A_CONST_TYPE))), ctx);
  };
  EXPECT_EQ(typeOf("a"), wide);
  EXPECT_EQ(typeOf("b"), wide);
  EXPECT_EQ(typeOf("c"), ufix(1, 0));
  EXPECT_EQ(typeOf("d"), kSingle);
  // Taking a wider type must not change the number: 0.3 became 5/16 at the step of the constant's
  // old type and stays 5/16.
  EXPECT_EQ(exactValue(vorsk::to_pure(m->getBlock(str("a"))->getParam(key(vorsk::A_CONST_VALUE)))), mpq_class(5, 16));
}

// An and-reduction is replaced by a comparison with this mask, so the mask has to be all ones in
// the input's own type. The loops cover 180 types, including ones with more fraction bits than
// width (negative integer bits) and ones whose step is larger than one.
TEST_F(WideningHandlers, TheReductionMaskHasEveryBitSetInTheInputType) {
  for (const bool isSigned : {false, true})
    for (int width = 1; width <= 10; ++width)
      for (int frac = -3; frac <= 5; ++frac) {
        // Integer bits and fraction bits: width bits in all.
        const NumTypeSpec type = NumTypeSpec::fixed(isSigned, width - frac, frac);
        // Guards the loops themselves: if the integer and fraction bits did not add up to width,
        // the range checks below would test the wrong type.
        ASSERT_EQ(type.fixedBits(), width);
        SCOPED_TRACE(type.toValue(ctx)->toString());
        const PureValueRef maskValue = folder::ReducingAndWideningHandler::allOnesMask(type, ctx);
        const auto* number = dynamic_cast<const vorsk::NumberValue*>(maskValue.get_ptr());
        ASSERT_NE(number, nullptr);
        // The mask as a whole number of the type's steps: the same count
        // read at a finer scale.
        mpz_class pattern, finer;
        number->toScaledMPZ(pattern.get_mpz_t(), frac);
        number->toScaledMPZ(finer.get_mpz_t(), frac + 8);
        // Reading at 2^frac alone could hide a remainder below one step. If eight more bits give
        // exactly 256 times the count, there is none.
        ASSERT_EQ(finer, mpz_class(pattern << 8)) << "a whole number of steps";
        const mpz_class range = mpz_class(1) << static_cast<unsigned>(width);
        // In the type's range, and every bit of its pattern set.
        if (isSigned) {
          EXPECT_GE(pattern, -range / 2);
          EXPECT_LT(pattern, range / 2);
        } else {
          EXPECT_GE(pattern, 0);
          EXPECT_LT(pattern, range);
        }
        // The remainder in GMP takes the sign of the dividend, so a negative pattern is lifted by
        // range. For a signed 4-bit type -1 % 16 = -1 becomes 15, the same bits as the unsigned
        // mask 15.
        mpz_class bits = pattern % range;
        if (bits < 0) bits += range;
        EXPECT_EQ(bits, range - 1);
      }
}

TEST_F(WideningHandlers, InputsOutputsAddersSelectionReductionAndSensitiveBlocks) {
  const std::vector<Row> rows = {
      {"fixed-point input wires get delimiters, never casts",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", sfix(4, 0));
         Wire* y = k.input(m, "y", sfix(12, 2));
         k.output(m, "q", k.prim(m, "b", vorsk::A_MULT_BLOCK, {x, y}));
       },
       [](WideningHandlers& t, Model* m) {
         // Goes back two blocks from the multiplier: first the cast in front of port 0, then the
         // delimiter that took the place of the input block as the cast's source.
         Block& cast = t.driver(m, "b", t.num(0L));
         Block& delim = cast.getPort(t.num(0L))->getWire().getBlock();
         EXPECT_EQ(vorsk::to_pure(delim.getParam(t.key(vorsk::A_BLOCK_TYPE))), t.key(vorsk::A_TERMINAL_BLOCK));
         EXPECT_NE(delim.getName()->toString().find("inputDelim"), std::string::npos);
         EXPECT_EQ(delim.getParam(t.key(folder::local_keys::A_WIDEMODEL_BOUNDARY_TAG)), t.key(vorsk::A_TRUE));
       }},
      {"output ports are narrowed, register-free ones delimited",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", sfix(4, 0));
         Wire* c = k.constant(m, "src", k.num(1L), sfix(6, 0));
         k.output(m, "q", k.prim(m, "b", vorsk::A_MULT_BLOCK, {x, x}));
         k.output(m, "r", c);
         // Puts the path from the constant to port "r" on the ignore domain. That port must get a
         // delimiter, while "q", which reads the multiplier, gets a narrowing cast.
         ignoreDomain(k, m, "src", k.key(vorsk::A_PRIM_WIRE_OUT), "out", k.str("r"));
       },
       [](WideningHandlers& t, Model* m) {
         EXPECT_NE(t.driver(m, "out", t.str("q")).getName()->toString().find("narrowCast"), std::string::npos);
         EXPECT_NE(t.driver(m, "out", t.str("r")).getName()->toString().find("outputDelim"), std::string::npos);
       }},
      {"channel-in takes the boundary of the input wires it reads",
       [](KitBuilder& k, Model* m) {
         // The input block "a" is widened before the channel-in block "z".
         Block* in = k.block(m, "a", vorsk::A_INPUT_BLOCK);
         Block* ch = k.block(m, "z", vorsk::A_CHANNEL_IN_BLOCK);
         k.connect(k.wire(in, "valid"), ch, vorsk::A_PORT_VALID);
         k.connect(k.wire(in, "x0"), ch, 0);
         Block* pin = k.block(m, "pin", vorsk::A_TYPE_PIN_BLOCK);
         // The pin states sfix(8, 3) for wire 0 of the channel block, the wire the multiplier
         // reads on both ports.
         k.set(pin, vorsk::A_TYPE_PIN_TYPE, k.type(sfix(8, 3)));
         k.connect(k.wire(ch, 0), pin, 0);
         k.output(m, "q", k.prim(m, "b", vorsk::A_MULT_BLOCK, {k.wire(ch, 0), k.wire(ch, 0)}));
       },
       [](WideningHandlers&, Model* m) {
         int channelBoundaries = 0;
         for (Block& block : *m) {
           const std::string name = block.getName()->toString();
           // A delimiter's name contains the name of the block it bounds. The space after the name
           // keeps "a" from matching longer names that start with the same letter. No delimiter
           // may remain for "a", because the channel block takes that boundary over.
           EXPECT_EQ(name.find("(inputDelim a "), std::string::npos) << name;
           channelBoundaries += name.find("(inputDelim z ") != std::string::npos;
         }
         EXPECT_GT(channelBoundaries, 0);
       }},
      {"three-input add untouched",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", sfix(4, 0));
         k.output(m, "q", k.prim(m, "b", vorsk::A_ADD_BLOCK, {x, x, x}));
       },
       [](WideningHandlers& t, Model* m) { EXPECT_EQ(t.param(m, vorsk::A_BLOCK_TYPE), t.key(vorsk::A_ADD_BLOCK)); }},
      {"single-input add untouched",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", sfix(4, 0));
         k.output(m, "q", k.prim(m, "b", vorsk::A_ADD_BLOCK, {x}));
       },
       [](WideningHandlers& t, Model* m) { EXPECT_EQ(t.param(m, vorsk::A_BLOCK_TYPE), t.key(vorsk::A_ADD_BLOCK)); }},
      {"floating-point subtract becomes add/subtract with opcode 0",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", kSingle);
         k.output(m, "q", k.prim(m, "b", vorsk::A_SUB_BLOCK, {x, x}));
       },
       [](WideningHandlers& t, Model* m) {
         EXPECT_EQ(t.param(m, vorsk::A_BLOCK_TYPE), t.key(vorsk::A_ADDSUB_BLOCK));
         Block& opcode = t.driver(m, "b", t.key(vorsk::A_ADDSUB_PORT_SELECT));
         // The opcode is 1 for adding and 0 for subtracting, in the floating-point block here and
         // in the fixed-point adder unit of the next row alike.
         EXPECT_EQ(exactValue(vorsk::to_pure(opcode.getParam(t.key(vorsk::A_CONST_VALUE)))), 0);
       }},
      {"fixed-point add becomes an adder unit with opcode 1",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", sfix(4, 0));
         k.output(m, "q", k.prim(m, "b", vorsk::A_ADD_BLOCK, {x, x}));
       },
       [](WideningHandlers& t, Model* m) {
         EXPECT_EQ(t.param(m, vorsk::A_BLOCK_TYPE), t.key(folder::A_ADDER_UNIT_BLOCK));
         Block& opcode = t.driver(m, "b", t.key(folder::A_ADDER_UNIT_PORT_OPCODE));
         EXPECT_EQ(exactValue(vorsk::to_pure(opcode.getParam(t.key(vorsk::A_CONST_VALUE)))), 1);
         EXPECT_EQ(t.typeParam(m, folder::A_WIDE_UNIT_OUTPUT_TYPE),
                   NumTypeSpec::typeOp(sfix(4, 0), sfix(4, 0), NumTypeSpec::OP_ADD));
       }},
      {"and-reduction of an unsigned 4-bit integer compares with 15",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", ufix(4, 0));
         k.output(m, "q", k.prim(m, "b", vorsk::A_AND_REDUCE_BLOCK, {x}));
       },
       [](WideningHandlers& t, Model* m) {
         EXPECT_EQ(t.param(m, vorsk::A_BLOCK_TYPE), t.key(vorsk::A_CMP_EQ_BLOCK));
         Block& mask = t.driver(m, "b", t.num(1L));
         // All four bits set in an unsigned integer are 8 + 4 + 2 + 1 = 15, so the reduction is 1
         // exactly when the input equals 15. The mask is the second operand, on port 1.
         EXPECT_EQ(exactValue(vorsk::to_pure(mask.getParam(t.key(vorsk::A_CONST_VALUE)))), 15);
       }},
      {"nand-reduction of a signed integer compares unequal with -1",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", sfix(6, 0));
         k.output(m, "q", k.prim(m, "b", vorsk::A_NAND_REDUCE_BLOCK, {x}));
       },
       [](WideningHandlers& t, Model* m) {
         EXPECT_EQ(t.param(m, vorsk::A_BLOCK_TYPE), t.key(vorsk::A_CMP_NE_BLOCK));
         Block& mask = t.driver(m, "b", t.num(1L));
         // In two's complement the pattern with all bits set reads as -1 whatever the width. The
         // inverted reduction is 0 only for that pattern, hence the unequal comparison.
         EXPECT_EQ(exactValue(vorsk::to_pure(mask.getParam(t.key(vorsk::A_CONST_VALUE)))), -1);
       }},
      {"multiplexer select cast back to its own type",
       [](KitBuilder& k, Model* m) {
         Wire* s = k.input(m, "s", ufix(1, 0));
         Wire* x = k.input(m, "x", sfix(4, 0));
         Block* mux = k.block(m, "b", vorsk::A_MUX_BLOCK);
         k.connect(s, mux, vorsk::A_MUX_PORT_SELECT);
         k.connect(x, mux, 0);
         k.connect(x, mux, 1);
         k.output(m, "q", k.out(mux));
       },
       [](WideningHandlers& t, Model* m) {
         Block& cast = t.driver(m, "b", t.key(vorsk::A_MUX_PORT_SELECT));
         // The select wire chooses an input by its value, so it is brought back to its own one-bit
         // type directly in front of the multiplexer.
         EXPECT_EQ(cast.getName()->toString(), "muxCastToOriginal");
         EXPECT_EQ(NumTypeSpec(vorsk::to_pure(cast.getParam(t.key(vorsk::A_CAST_OUTPUT_TYPE))), t.ctx), ufix(1, 0));
       }},
      {"barrel shift becomes a sensitive unit",
       [](KitBuilder& k, Model* m) {
         Wire* x = k.input(m, "x", sfix(8, 2));
         Wire* s = k.input(m, "s", ufix(3, 0));
         Block* shift = k.block(m, "b", vorsk::A_BARREL_LEFT_BLOCK);
         k.connect(x, shift, 0);
         k.connect(s, shift, vorsk::A_BARREL_PORT_SHIFT);
         k.output(m, "q", k.out(shift));
       },
       [](WideningHandlers& t, Model* m) {
         EXPECT_EQ(t.param(m, vorsk::A_BLOCK_TYPE), t.key(folder::A_SENSITIVE_UNIT_BLOCK));
         // The block type is overwritten by the unit's type, so the original operation survives
         // only in this parameter, and the shift direction would be lost without it.
         EXPECT_EQ(t.param(m, folder::A_SENSITIVE_UNIT_BLOCK_TYPE), t.key(vorsk::A_BARREL_LEFT_BLOCK));
         Block& block = t.b(m);
         // The types are stored under a pair of kind and name, so a port and a wire with equal
         // names cannot overwrite each other.
         auto recorded = [&](const vorsk::StaticString& kind, const PureValueRef& name) {
           return NumTypeSpec(
               vorsk::to_pure(block.getParam(t.tuple({t.key(kind), name}))), t.ctx);
         };
         EXPECT_EQ(recorded(folder::A_SENSITIVE_UNIT_PORT_KEY, t.num(0L)), sfix(8, 2));
         EXPECT_EQ(recorded(folder::A_SENSITIVE_UNIT_PORT_KEY, t.key(vorsk::A_BARREL_PORT_SHIFT)), ufix(3, 0));
         EXPECT_TRUE(recorded(folder::A_SENSITIVE_UNIT_WIRE_KEY, t.key(vorsk::A_PRIM_WIRE_OUT)).valid());
       }},
  };
  runTable(rows);
}

} // namespace widening_handlers
