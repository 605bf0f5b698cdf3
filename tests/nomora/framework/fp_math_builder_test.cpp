// The floating-point front end fpMathCommon and the function and FPC
// builders over it: which core with which arguments, which port formats,
// output types, names and wiring on a generation model; the options; the
// kit blocks of operations 0-11 on a design-kit model; and every refusal.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "all_cores.h"
#include "fp_builder_test_support.h"
#include "fp_test_kit.h"
#include "mqx_common/testing/core_harness.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"
#include "vorsk/wire.h"

namespace nomora_fp_math_builder_test {

using mqx::Format;
using nomora_test::BuilderBench;
using nomora_test::expectSameCore;
using nomora_test::KitBench;
using nomora_test::restrictionPattern;
using Opts = std::vector<BuilderMathOptionsWValue>;

// Shorthand for a format with e exponent bits and f fraction bits. The tables below pass the
// widths as signed int, while opCases converts them to unsigned for the core constructors.
Format ieee(int e, int f) { return Format::ieee(e, f); }
// Format of the second signal in an FPC pair. It accompanies the floating-point value wherever
// such a pair enters or leaves a unit.
const Format u3 = Format::fixed(3, 0, false);
// One-bit format of the last operand of the two FPC adders, and of the enables made in these
// tests.
const Format u1 = Format::fixed(1, 0, false);

// One operation at one format: what is passed and what the unit must be.
struct OpCase {
  // Operation code handed to fpMathCommon. It also builds the signal names and chooses which
  // enable the case uses.
  BuilderFPMathTypes o;
  std::vector<Format> inputs;
  // Passed unchanged to fpMathCommon. Entries the operation does not read may be present, and
  // duplicates of a key are allowed.
  Opts options;
  std::string coreClass;
  // Makes a fresh reference core on each call, and the caller takes ownership. The factory must
  // capture its widths by value, because it runs after opCases has returned.
  std::function<DecomposeMathFunc*()> core;
  // Expected operand ports in order, without the enable port that the unit adds after them.
  std::vector<Format> inPorts;
  // Expected output formats, which also fix how many signals fpMathCommon must return.
  std::vector<Format> outPorts;
};

// The value 0 shows that this option works by presence: the division case still expects its core
// to be built with correct rounding set to true.
const BuilderMathOptionsWValue CR{BUILDERMATH_OPT_CORRECT_ROUNDING, 0};
const BuilderMathOptionsWValue SUB{BUILDERMATH_OPT_SUBNORMALS, 0};
// An out-width entry, the one option in this table whose value matters. The normaliser treats it
// differently from the casts, as its case below shows.
BuilderMathOptionsWValue width(int w) { return {BUILDERMATH_OPT_OUT_WIDTH, w}; }

// Every operation at (E, F), with the FPC widths it expects; options that an
// operation does not read are passed to show they change nothing. A second
// operand of another format shows which ports take its widths.
std::vector<OpCase> opCases(int E, int F) {
  // The core factories capture these two by copy, so the cases stay valid once the function has
  // returned.
  const unsigned e = static_cast<unsigned>(E), f = static_cast<unsigned>(F);
  // Holds a rounding flag, a subnormal flag, an out width and a rounding direction at once. If an
  // operation in this list began to read one of them, its core or its output format would differ
  // from the expected one.
  const Opts unread{CR, SUB, width(F + 5), {BUILDERMATH_OPT_ROUND_ZERO, 0}};
  // Covers the operations with one operand whose operand, port and result share a format. It
  // captures by reference, which is fine because it is called only while the table is being built.
  const auto plain = [&](BuilderFPMathTypes o, const std::string& cls, std::function<DecomposeMathFunc*()> core,
                         Opts options) {
    return OpCase{o, {ieee(E, F)}, options, cls, core, {ieee(E, F)}, {ieee(E, F)}};
  };
  // The core widths come from the first operand. Division at (8, 23) gets a divisor of (9, 25),
  // yet expects DMFloatDiv(8, 23) with a second port of (9, 25). Floor and abs expect the same
  // core at each precision. FPC values carry two more exponent bits: a cast from (8, 23) with
  // widths 24 and 27 given takes the first and yields (10, 24). The FPC adder gains two fraction
  // bits, (10, 24) to (10, 26). The normaliser adds one to its option, so width 23 yields a
  // fraction of 24.
  return {
      {BUILDERMATH_DIV, {ieee(E, F), ieee(E + 1, F + 2)}, {CR, width(3)}, "DMFloatDiv",
       [=] { return new DMFloatDiv(e, f, true, 0, SUBNORM_OFF); }, {ieee(E, F), ieee(E + 1, F + 2)}, {ieee(E, F)}},
      plain(BUILDERMATH_RECIP, "DMFloatInverse", [=] { return new DMFloatInverse(e, f, false, SUBNORM_ON); }, {SUB}),
      plain(BUILDERMATH_SQRT, "DMFloatSqrt", [=] { return new DMFloatSqrt(e, f, true); }, {SUB, CR}),
      plain(BUILDERMATH_ASIN, "DMFloatArcSinX", [=] { return new DMFloatArcSinX(e, f); }, unread),
      plain(BUILDERMATH_ACOS, "DMFloatArcCosX", [=] { return new DMFloatArcCosX(e, f); }, unread),
      plain(BUILDERMATH_ATAN, "DMFloatArcTanX", [=] { return new DMFloatArcTanX(e, f); }, unread),
      plain(BUILDERMATH_SINPIX, "DMFloatSinPiX", [=] { return new DMFloatSinPiX(e, f); }, unread),
      plain(BUILDERMATH_COSPIX, "DMFloatCosPiX", [=] { return new DMFloatCosPiX(e, f); }, unread),
      plain(BUILDERMATH_SIN, "DMFloatSinX", [=] { return new DMFloatSinX(e, f, false, false); }, unread),
      plain(BUILDERMATH_COS, "DMFloatCosX", [=] { return new DMFloatCosX(e, f, false, false); }, unread),
      plain(BUILDERMATH_FLOOR, "DMFloatFloor", [] { return new DMFloatFloor(8, 23); }, unread),
      plain(BUILDERMATH_ABS, "DMFloatAbs", [] { return new DMFloatAbs(); }, unread),
      {BUILDERMATH_FPCASTIEEETOFPCIEEE, {ieee(E, F)}, unread, "DMFloatCastIEEEtoFPC",
       [=] { return new DMFloatCastIEEEtoFPC(e, f, f); }, {ieee(E, F)}, {ieee(E + 2, F), u3}},
      {BUILDERMATH_FPCASTFPCIEEETOIEEE, {ieee(E + 2, F), u3}, unread, "DMFloatCastFPCToIEEE",
       [=] { return new DMFloatCastFPCToIEEE(e + 2, f, f); }, {ieee(E + 2, F), u3}, {ieee(E, F)}},
      {BUILDERMATH_FPCASTIEEETOFPC, {ieee(E, F)}, {width(F + 1), width(F + 4)}, "DMFloatCastIEEEtoFPC",
       [=] { return new DMFloatCastIEEEtoFPC(e, f, f + 1); }, {ieee(E, F)}, {ieee(E + 2, F + 1), u3}},
      {BUILDERMATH_FPCASTFPCTOIEEE, {ieee(E + 2, F + 1), u3}, unread, "DMFloatCastFPCToIEEE",
       [=] { return new DMFloatCastFPCToIEEE(e + 2, f + 1, 1); }, {ieee(E + 2, F + 1), u3}, {ieee(E, F)}},
      {BUILDERMATH_FPCASTFPCTOFPC, {ieee(E + 2, F + 1), u3}, {width(F + 3)}, "DMFloatCastFPCtoFPC",
       [=] { return new DMFloatCastFPCtoFPC(e + 2, f + 1, f + 3); }, {ieee(E + 2, F + 1), u3},
       {ieee(E + 2, F + 3), u3}},
      {BUILDERMATH_FPCIEEEADD, {ieee(E + 2, F), u3, ieee(E + 3, F + 1), u3, u1}, {{BUILDERMATH_OPT_ROUND_UP, 0}},
       "DMFloatFPCIEEEALU", [=] { return new DMFloatFPCIEEEALU(e + 2, f, 2); },
       {ieee(E + 2, F), u3, ieee(E + 3, F + 1), u3, u1}, {ieee(E + 2, F), u3}},
      {BUILDERMATH_FPCIEEEMUL, {ieee(E, F), ieee(E, F + 1)}, {{BUILDERMATH_OPT_ROUND_DOWN, 0}, CR},
       "DMFloatFPCIEEEMul", [=] { return new DMFloatFPCIEEEMul(e, f, 1); }, {ieee(E, F), ieee(E, F + 1)},
       {ieee(E + 2, F), u3}},
      {BUILDERMATH_FPCADD, {ieee(E + 2, F + 1), u3, ieee(E + 2, F + 2), u3, u1}, {{BUILDERMATH_OPT_ROUND_ZERO, 0}},
       "DMFloatFPCALU", [=] { return new DMFloatFPCALU(e + 2, f + 1, 3); },
       {ieee(E + 2, F + 1), u3, ieee(E + 2, F + 2), u3, u1}, {ieee(E + 2, F + 3), u3}},
      {BUILDERMATH_FPCMUL, {ieee(E, F), ieee(E, F)}, {SUB}, "DMFloatFPCMul", [=] { return new DMFloatFPCMul(e, f, 0); },
       {ieee(E, F), ieee(E, F)}, {ieee(E + 2, F + 1), u3}},
      {BUILDERMATH_FPCNORM, {ieee(E + 2, F + 3), u3}, {{BUILDERMATH_OPT_ROUND_NEAREST, 0}, width(F)}, "DMFloatFPCNorm",
       [=] { return new DMFloatFPCNorm(e + 2, f + 3, f + 1, 0); }, {ieee(E + 2, F + 3), u3}, {ieee(E + 2, F + 1), u3}},
  };
}

// One instance of the table: exponent and fraction widths of the IEEE operands, from which opCases
// derives the wider FPC formats.
struct Precision {
  int wE, wF;
};

// Found by googletest through argument-dependent lookup, so a failing instance prints as (8,23)
// and not as raw bytes.
void PrintTo(const Precision& p, std::ostream* os) { *os << "(" << p.wE << "," << p.wF << ")"; }

class FPMathCommonTable : public ::testing::TestWithParam<Precision> {};

INSTANTIATE_TEST_SUITE_P(Formats, FPMathCommonTable, ::testing::Values(Precision{8, 23}, Precision{11, 52}, Precision{5, 10}),
                         [](const ::testing::TestParamInfo<Precision>& info) {
                           // Instance names may hold only letters, digits and underscores and must
                           // be unique, so (8, 23) becomes e8f23.
                           return "e" + std::to_string(info.param.wE) + "f" + std::to_string(info.param.wF);
                         });

// Runs the whole table on one model, so that the unit lookup, the creation id and the names are
// tested while earlier units are already present, and not just on an empty model.
TEST_P(FPMathCommonTable, CoresPortsTypesNamesAndWiring) {
  const std::vector<OpCase> cases = opCases(GetParam().wE, GetParam().wF);
  // Guards the table itself: an operation dropped from opCases would otherwise go untested without
  // any failure.
  ASSERT_EQ(cases.size(), 22u);
  // Shared by the cases of this instance. Input names therefore include the operation number, as
  // in in17_2, to stay distinct.
  BuilderBench b;
  vorsk::Signal* enable = b.input("en", Format::fixed(1, 0, false));
  for (const OpCase& c : cases) {
    SCOPED_TRACE("operation " + std::to_string(c.o));
    std::vector<vorsk::Signal*> inputs;
    for (std::size_t i = 0; i < c.inputs.size(); ++i)
      inputs.push_back(b.input("in" + std::to_string(c.o) + "_" + std::to_string(i), c.inputs[i]));
    // Odd operations use the model's own enable.
    vorsk::Signal* given = c.o % 2 ? nullptr : enable;
    // Must be computed before the call, since making the unit advances the creation id. With an id
    // of 4, operation 3 expects op3_uid5 as the stem of its names.
    const std::string base = "op" + std::to_string(c.o) + "_uid" + std::to_string(b.model->getCreationId() + 1);
    const std::vector<vorsk::Signal*> out = fpMathCommon(inputs, given, "op" + std::to_string(c.o), c.o, c.options);

    // The newest unit is the one this call made. Units from earlier cases stay on the model and
    // come before it.
    CMathFunc* unit = b.mathUnits().back();
    // The unit name is prefixed with the first operand's basename. The output signals below use
    // the same stem without that prefix but with their index appended.
    EXPECT_EQ(unit->GetName(), inputs[0]->basename() + "_" + base);
    EXPECT_TRUE(unit->GetFlag());
    // The test owns this reference core and frees it at the end of each case. The unit's own core
    // is only looked at.
    const std::unique_ptr<DecomposeMathFunc> expected(c.core());
    expectSameCore(unit->GetCore(), *expected, c.coreClass);

    // The extra port is the enable. It exists even when the caller passes null, because the
    // model's own enable is then wired to it.
    ASSERT_EQ(unit->countInPorts(), static_cast<int>(c.inPorts.size()) + 1);
    for (std::size_t i = 0; i < c.inPorts.size(); ++i) {
      EXPECT_EQ(unit->getInPort(static_cast<int>(i))->getFormat(), c.inPorts[i]) << "input port " << i;
      // Checks that operand i reaches port i by comparing nets. Two operands of the same format
      // that were swapped would pass the format check alone.
      EXPECT_EQ(unit->getInPort(static_cast<int>(i))->GetNet(), BuilderBench::net(inputs[i])) << "input port " << i;
    }
    // The enable comes directly after the operands, so its port index equals the operand count: 1
    // for a square root, 5 for an FPC adder.
    EXPECT_EQ(unit->getInPort(static_cast<int>(c.inPorts.size()))->GetNet(),
              given ? BuilderBench::net(given) : b.model->GetEnableNet());

    ASSERT_EQ(out.size(), c.outPorts.size());
    ASSERT_EQ(unit->countOutPorts(), static_cast<int>(c.outPorts.size()));
    for (std::size_t j = 0; j < out.size(); ++j) {
      SCOPED_TRACE("output " + std::to_string(j));
      CFuncUnit::Port* port = unit->getOutPort(static_cast<int>(j));
      EXPECT_EQ(port->getFormat(), c.outPorts[j]);
      EXPECT_EQ(port->GetNet(), BuilderBench::net(out[j]));
      // The net carries a width of its own, so it is compared separately from the port format. A
      // mismatch here would leave the port and its net disagreeing.
      EXPECT_EQ(port->GetNet()->GetWidth(), c.outPorts[j].width());
      // The output index follows the stem without a separator. The first two outputs of op12_uid7
      // are named op12_uid70 and op12_uid71.
      EXPECT_EQ(out[j]->name(), base + std::to_string(j));
      EXPECT_EQ(out[j]->basename(), inputs[0]->basename());
      EXPECT_EQ(out[j]->getModel(), b.model.get());
      // Up to and including abs, the result shares the first operand's type by pointer. The later
      // operations change widths or return a pair, so the checks after this branch do not apply to
      // the earlier ones.
      if (c.o <= BUILDERMATH_ABS) {
        EXPECT_EQ(out[j]->getType(), inputs[0]->getType()) << "not the first input's own type object";
        continue;
      }
      // FPC operations must give their outputs new type objects. Even where an output has the same
      // format as an operand, as with the FPC-IEEE adder, the pointer has to differ.
      for (vorsk::Signal* in : inputs) EXPECT_NE(out[j]->getType(), in->getType());
      EXPECT_EQ(Format::of(out[j]->getType()), c.outPorts[j]);
      // The value must be a floating-point type but not an FPLib one, and the signal after it must
      // be unsigned. Comparing formats alone would not tell these type classes apart.
      if (j == 0)
        EXPECT_TRUE(out[j]->fp() && !dynamic_cast<vorsk::FPLib*>(out[j]->getType()));
      else
        EXPECT_NE(dynamic_cast<vorsk::Unsigned*>(out[j]->getType()), nullptr);
    }
  }
}

// ---------------------------------------------------------------- options

TEST(FPMathOptions, PresenceAndFirstValue) {
  struct Row {
    Opts options;
    // A plain integer and not the enum, so that rows can ask for keys such as 42 or -1.
    std::int32_t key;
    bool present;
    std::int32_t value;
  };
  // Lookup matches the key exactly and stops at the first hit: widths 20 and 24 give 20. Negative
  // values come back unchanged, and asking for 41 does not find 42.
  const std::vector<Row> rows = {
      {{}, BUILDERMATH_OPT_OUT_WIDTH, false, 0},
      {{{BUILDERMATH_OPT_OUT_WIDTH, 20}, {BUILDERMATH_OPT_OUT_WIDTH, 24}}, BUILDERMATH_OPT_OUT_WIDTH, true, 20},
      {{{BUILDERMATH_OPT_SUBNORMALS, 7}, {BUILDERMATH_OPT_OUT_WIDTH, -3}}, BUILDERMATH_OPT_OUT_WIDTH, true, -3},
      {{{BUILDERMATH_OPT_SUBNORMALS, 7}, {BUILDERMATH_OPT_OUT_WIDTH, -3}}, BUILDERMATH_OPT_SUBNORMALS, true, 7},
      {{{BUILDERMATH_OPT_SUBNORMALS, 7}}, BUILDERMATH_OPT_CORRECT_ROUNDING, false, 0},
      // keys that no operation reads are carried like any other
      {{{42, 1}, {-1, 9}}, -1, true, 9},
      {{{42, 1}, {-1, 9}}, 41, false, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(hasOption(r.key, r.options), r.present) << "key " << r.key;
    // Looking up an absent key ends the process, as the refusal tests show, so callers have to ask
    // hasOption first.
    if (r.present) {
      EXPECT_EQ(optionLookupValue(static_cast<BuilderMathOptions>(r.key), r.options), r.value);
    }
  }
}

TEST(FPMathOptions, FPCRoundingTypeFromOptionsTwoToFour) {
  struct Row {
    Opts options;
    int rounding;
  };
  // Each direction adds its own amount when present: nearest 0, down 1, up 2, zero 3. Down with up
  // therefore gives 1 + 2 = 3. Repeating zero still gives 3, since presence counts and not the
  // number of entries, and the value 5 stored with up has no effect.
  const std::vector<Row> rows = {
      {{}, 0},
      {{{BUILDERMATH_OPT_ROUND_NEAREST, 0}}, 0},
      {{{BUILDERMATH_OPT_ROUND_DOWN, 0}}, 1},
      {{{BUILDERMATH_OPT_ROUND_UP, 5}}, 2},
      {{{BUILDERMATH_OPT_ROUND_ZERO, 0}, {BUILDERMATH_OPT_ROUND_ZERO, 0}}, 3},
      {{{BUILDERMATH_OPT_ROUND_DOWN, 0}, {BUILDERMATH_OPT_ROUND_UP, 0}}, 3},
      {{{BUILDERMATH_OPT_CORRECT_ROUNDING, 0}, {BUILDERMATH_OPT_ROUND_NEAREST, 0}, {BUILDERMATH_OPT_ROUND_DOWN, 0}}, 1},
  };
  for (BuilderFPMathTypes o : {BUILDERMATH_FPCIEEEADD, BUILDERMATH_FPCIEEEMUL, BUILDERMATH_FPCADD, BUILDERMATH_FPCMUL,
                               BUILDERMATH_FPCNORM})
    for (const Row& r : rows) {
      SCOPED_TRACE("operation " + std::to_string(o) + ", rounding " + std::to_string(r.rounding));
      // A new bench for each row, so the unit read back below cannot be left over from another
      // row.
      BuilderBench b;
      std::vector<vorsk::Signal*> inputs;
      // The operand list must suit the operation before the rounding can be tested: two plain
      // values for the products, one pair for the normaliser, and two pairs plus a one-bit signal
      // for the adders.
      if (o == BUILDERMATH_FPCIEEEMUL || o == BUILDERMATH_FPCMUL)
        inputs = {b.input("x", ieee(8, 23)), b.input("y", ieee(8, 23))};
      else
        inputs = {b.input("x", ieee(10, 24)), b.input("xc", u3)};
      if (o == BUILDERMATH_FPCIEEEADD || o == BUILDERMATH_FPCADD) {
        inputs.push_back(b.input("y", ieee(10, 24)));
        inputs.push_back(b.input("yc", u3));
        inputs.push_back(b.input("op", u1));
      }
      Opts options = r.options;
      // The normaliser refuses to run without an out width. The row's options are copied first
      // because the rows are reused for the other operations.
      if (o == BUILDERMATH_FPCNORM) options.push_back(width(23));
      fpMathCommon(inputs, nullptr, "r", o, options);
      DecomposeMathFunc* core = b.mathUnits().back()->GetCore();
      // Matches none of the expected types, so a core of a class not listed below fails the
      // comparison instead of passing as rounding 0.
      int got = -1;
      if (auto* c = dynamic_cast<DMFloatFPCIEEEALU*>(core)) got = c->m_roundingType;
      if (auto* c = dynamic_cast<DMFloatFPCIEEEMul*>(core)) got = c->m_roundingType;
      if (auto* c = dynamic_cast<DMFloatFPCALU*>(core)) got = c->m_roundingType;
      if (auto* c = dynamic_cast<DMFloatFPCMul*>(core)) got = c->m_roundingType;
      if (auto* c = dynamic_cast<DMFloatFPCNorm*>(core)) got = c->m_roundingType;
      EXPECT_EQ(got, r.rounding);
    }
}

// ---------------------------------------------------------------- the builders over the front end

// A builder call on a bench, the core it must build and the formats it must
// return.
struct BuilderCase {
  // Shown in the failure trace. Digits at the end encode the flags or the rounding type, so
  // fpDiv10 is correctly rounded without subnormals.
  std::string name;
  // Creates its own inputs on the bench it receives and returns the results as a list, so that
  // builders returning one signal and builders returning a pair are checked by the same loop.
  std::function<std::vector<vorsk::Signal*>(BuilderBench&)> call;
  std::string coreClass;
  std::function<DecomposeMathFunc*()> core;
  // A single entry stands for a builder that returns one signal, two entries for one that returns
  // a pair.
  std::vector<Format> results;
};

// This and the next helper bring both return shapes of the builders to a common list, keeping the
// value ahead of its three-bit companion.
std::vector<vorsk::Signal*> one(vorsk::Signal* s) { return {s}; }
std::vector<vorsk::Signal*> two(const FPCValuePair& p) { return {p.first, p.second}; }

std::vector<BuilderCase> builderCases() {
  std::vector<BuilderCase> cases;
  const Format single = ieee(8, 23);
  // Crosses both flags, four combinations for each of the two builders, so that swapped flag
  // arguments show up: with correct true and sub false the core must be built as (8, 23, true, 0,
  // SUBNORM_OFF).
  for (bool correct : {false, true})
    for (bool sub : {false, true}) {
      const std::string flags = std::to_string(correct) + std::to_string(sub);
      const SubnormalSupport s = sub ? SUBNORM_ON : SUBNORM_OFF;
      cases.push_back({"fpDiv" + flags,
                       [=](BuilderBench& b) {
                         return one(fpDiv(b.input("x", single), b.input("y", single), nullptr, "d", correct, sub));
                       },
                       "DMFloatDiv", [=] { return new DMFloatDiv(8, 23, correct, 0, s); }, {single}});
      cases.push_back({"fpRecip" + flags,
                       [=](BuilderBench& b) { return one(fpRecip(b.input("x", single), nullptr, "r", correct, sub)); },
                       "DMFloatInverse", [=] { return new DMFloatInverse(8, 23, correct, s); }, {single}});
    }
  // The square root builder takes no subnormal flag, so it has two cases and not four.
  for (bool correct : {false, true})
    cases.push_back({"fpSqrt" + std::to_string(correct),
                     [=](BuilderBench& b) { return one(fpSqrt(b.input("x", single), nullptr, "s", correct)); },
                     "DMFloatSqrt", [=] { return new DMFloatSqrt(8, 23, correct); }, {single}});
  using Unary = vorsk::Signal* (*)(vorsk::Signal*, vorsk::Signal*, std::string);
  // Uses (5, 10) operands, so a builder that assumed single precision would give the wrong core or
  // result format. The stored call copies the function pointer, because it runs long after this
  // helper is gone.
  const auto unary = [&](const std::string& name, Unary builder, const std::string& cls,
                         std::function<DecomposeMathFunc*()> core) {
    cases.push_back({name, [=](BuilderBench& b) { return one(builder(b.input("x", ieee(5, 10)), nullptr, "u")); }, cls,
                     core, {ieee(5, 10)}});
  };
  unary("fpArcsinX", fpArcsinX, "DMFloatArcSinX", [] { return new DMFloatArcSinX(5, 10); });
  unary("fpArccosX", fpArccosX, "DMFloatArcCosX", [] { return new DMFloatArcCosX(5, 10); });
  unary("fpArctanX", fpArctanX, "DMFloatArcTanX", [] { return new DMFloatArcTanX(5, 10); });
  unary("fpSinPiX", fpSinPiX, "DMFloatSinPiX", [] { return new DMFloatSinPiX(5, 10); });
  unary("fpCosPiX", fpCosPiX, "DMFloatCosPiX", [] { return new DMFloatCosPiX(5, 10); });
  unary("fpSinX", fpSinX, "DMFloatSinX", [] { return new DMFloatSinX(5, 10, false, false); });
  unary("fpCosX", fpCosX, "DMFloatCosX", [] { return new DMFloatCosX(5, 10, false, false); });
  // As with fpAbs below, the expected core is built without widths even though the operand is (5,
  // 10). The result still takes the operand's format.
  unary("fpFloor", fpFloor, "DMFloatFloor", [] { return new DMFloatFloor(); });
  unary("fpAbs", fpAbs, "DMFloatAbs", [] { return new DMFloatAbs(); });

  // FPC chains: the widths of the casts, adders, multipliers and the
  // normaliser.
  cases.push_back({"castIEEEToFPCIEEE",
                   [](BuilderBench& b) { return two(castIEEEToFPCIEEE(b.input("x", ieee(11, 52)), nullptr, "c")); },
                   "DMFloatCastIEEEtoFPC", [] { return new DMFloatCastIEEEtoFPC(11, 52, 52); }, {ieee(13, 52), u3}});
  // Undoes the widening of the case above: the exponent goes from 13 back to 11 bits, while the
  // fraction stays at 52.
  cases.push_back({"castFPCIEEEToIEEE",
                   [](BuilderBench& b) {
                     return one(castFPCIEEEToIEEE({b.input("v", ieee(13, 52)), b.input("c", u3)}, nullptr, "c"));
                   },
                   "DMFloatCastFPCToIEEE", [] { return new DMFloatCastFPCToIEEE(13, 52, 52); }, {ieee(11, 52)}});
  cases.push_back({"castIEEEToFPC",
                   [](BuilderBench& b) { return two(castIEEEToFPC(b.input("x", ieee(8, 23)), nullptr, "c", 24)); },
                   "DMFloatCastIEEEtoFPC", [] { return new DMFloatCastIEEEtoFPC(8, 23, 24); }, {ieee(10, 24), u3}});
  // Changes the fraction only, 24 to 30 bits. The exponent is already in the wider FPC form and
  // stays at 10.
  cases.push_back({"castFPCToFPC",
                   [](BuilderBench& b) {
                     return two(castFPCToFPC({b.input("v", ieee(10, 24)), b.input("c", u3)}, nullptr, "c", 30));
                   },
                   "DMFloatCastFPCtoFPC", [] { return new DMFloatCastFPCtoFPC(10, 24, 30); }, {ieee(10, 30), u3}});
  // Returning to IEEE drops two exponent bits and one fraction bit, (10, 24) to (8, 23). The last
  // core argument is 1 here, where the FPC-IEEE cast passes the fraction width.
  cases.push_back({"castFPCToIEEE",
                   [](BuilderBench& b) {
                     return one(castFPCToIEEE({b.input("v", ieee(10, 24)), b.input("c", u3)}, nullptr, "c"));
                   },
                   "DMFloatCastFPCToIEEE", [] { return new DMFloatCastFPCToIEEE(10, 24, 1); }, {ieee(8, 23)}});
  // Covers the four accepted rounding types. Values outside 0 to 3 are refused by the builders
  // themselves, which the last refusal test checks.
  for (int r = 0; r < 4; ++r) {
    const std::string rs = std::to_string(r);
    cases.push_back({"fpcIEEEAdd" + rs,
                     [=](BuilderBench& b) {
                       return two(fpcIEEEAdd({b.input("xv", ieee(10, 23)), b.input("xc", u3)},
                                             {b.input("yv", ieee(10, 23)), b.input("yc", u3)}, b.input("op", u1),
                                             nullptr, "a", r));
                     },
                     "DMFloatFPCIEEEALU", [=] { return new DMFloatFPCIEEEALU(10, 23, r); }, {ieee(10, 23), u3}});
    // Unlike the FPC-IEEE adder above, which keeps its 23 fraction bits, this one widens the
    // result by two, from 24 to 26.
    cases.push_back({"fpcAdd" + rs,
                     [=](BuilderBench& b) {
                       return two(fpcAdd({b.input("xv", ieee(10, 24)), b.input("xc", u3)},
                                         {b.input("yv", ieee(10, 24)), b.input("yc", u3)}, b.input("op", u1), nullptr,
                                         "a", r));
                     },
                     "DMFloatFPCALU", [=] { return new DMFloatFPCALU(10, 24, r); }, {ieee(10, 26), u3}});
    cases.push_back({"fpcIEEEMul" + rs,
                     [=](BuilderBench& b) {
                       return two(fpcIEEEMul(b.input("x", ieee(8, 23)), b.input("y", ieee(8, 23)), nullptr, "m", r));
                     },
                     "DMFloatFPCIEEEMul", [=] { return new DMFloatFPCIEEEMul(8, 23, r); }, {ieee(10, 23), u3}});
    cases.push_back({"fpcMul" + rs,
                     [=](BuilderBench& b) {
                       return two(fpcMul(b.input("x", ieee(8, 23)), b.input("y", ieee(8, 23)), nullptr, "m", r));
                     },
                     "DMFloatFPCMul", [=] { return new DMFloatFPCMul(8, 23, r); }, {ieee(10, 24), u3}});
    // The target supplies the fraction only: 23 becomes 24 in the core and the result, while the
    // exponent stays at the input's 10 bits.
    cases.push_back({"fpcNorm" + rs,
                     [=](BuilderBench& b) {
                       // Destroyed when the call returns, before the test reads the result
                       // formats, so the results must not refer to this object.
                       vorsk::FloatingPoint target(8, 23);
                       return two(fpcNorm({b.input("v", ieee(10, 26)), b.input("c", u3)}, nullptr, "n", &target, r));
                     },
                     "DMFloatFPCNorm", [=] { return new DMFloatFPCNorm(10, 26, 24, r); }, {ieee(10, 24), u3}});
  }
  return cases;
}

// Checks the direct builders by the core they end up with, so an argument lost or reordered on the
// way to the front end appears as a different core.
TEST(FPMathBuilders, PassTheirOptionsAndReturnTheirWidths) {
  for (const BuilderCase& c : builderCases()) {
    SCOPED_TRACE(c.name);
    BuilderBench b;
    const std::vector<vorsk::Signal*> out = c.call(b);
    // Exactly one unit per builder call, which also makes front() below unambiguous.
    ASSERT_EQ(b.mathUnits().size(), 1u);
    CMathFunc* unit = b.mathUnits().front();
    const std::unique_ptr<DecomposeMathFunc> expected(c.core());
    expectSameCore(unit->GetCore(), *expected, c.coreClass);
    ASSERT_EQ(out.size(), c.results.size());
    for (std::size_t j = 0; j < out.size(); ++j) {
      EXPECT_EQ(Format::of(out[j]->getType()), c.results[j]) << "result " << j;
      EXPECT_EQ(BuilderBench::net(out[j]), unit->getOutPort(static_cast<int>(j))->GetNet()) << "result " << j;
    }
    // The IEEE functions return x's own type object.
    if (c.results.size() == 1 && c.coreClass.rfind("DMFloatCast", 0) != 0) {
      vorsk::Signal* x = nullptr;
      // The operand was created inside the case's call, so it has to be found again by name.
      // Filtering by model is needed because the list can also hold an x from another bench.
      for (vorsk::Signal* s : SignalManager::createdSignals)
        if (s->name() == "x" && s->getModel() == b.model.get()) x = s;
      ASSERT_NE(x, nullptr);
      EXPECT_EQ(out[0]->getType(), x->getType());
    }
  }
}

// Two calls on the same operand, so the enable is the only input that differs. Port 0 is the
// operand, which puts the enable at port 1.
TEST(FPMathBuilders, EnableGivenOrTheModelsOwn) {
  BuilderBench b;
  vorsk::Signal* x = b.input("x", ieee(8, 23));
  vorsk::Signal* enable = b.input("en", u1);
  fpAbs(x, enable, "withEnable");
  fpAbs(x, nullptr, "withoutEnable");
  const std::vector<CMathFunc*> units = b.mathUnits();
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0]->getInPort(1)->GetNet(), BuilderBench::net(enable));
  EXPECT_EQ(units[1]->getInPort(1)->GetNet(), b.model->GetEnableNet());
}

// The unit that fpAbs makes, against its core's own model, exactly: over
// every encoding at (5, 10) and seeded and special values at (8, 23). The
// builder's unit is made on a scratch operand; the harness then wires it.
TEST(FPMathBuilders, AbsUnitAgainstItsModel) {
  // At (5, 10) an encoding has 1 + 5 + 10 = 16 bits, so the exhaustive run has 65536 operands to
  // try. That is out of reach for the 32-bit format, which gets a selected set.
  for (const Format f : {ieee(5, 10), ieee(8, 23)}) {
    SCOPED_TRACE(f.toString());
    mqx::testing::HarnessOptions options;
    // The sweep includes subnormal encodings, so they are enabled and taken as values. With the
    // exact comparison there is no tolerance that could hide a changed bit.
    options.subnormals = true;
    options.subnormalOperands = mqx::testing::SubnormalOperands::AsValues;
    options.comparisons = {mqx::testing::Comparison::Exact()};
    mqx::testing::CoreHarness harness(
        nomora_test::builderUnit({f}, [](const std::vector<vorsk::Signal*>& x) { fpAbs(x[0], nullptr, "abs"); }), {f},
        {f}, options);
    const mqx::testing::HarnessReport report =
        f.wE == 5 ? harness.runExhaustive() : harness.run(nomora_test::seededVectors({f}, 3000, 55));
    EXPECT_TRUE(report.passed()) << report.describe();
    // Guards against a run that passes by checking too little. For (8, 23) the bound equals the
    // number passed to seededVectors, so the special values must have been checked as well.
    EXPECT_GT(report.checked, 3000u);
  }
}

// A cast named toFpc on a model whose creation id is 0.
TEST(FPMathBuilders, NamesOnAFreshModel) {
  // Built by hand and not through BuilderBench, so that nothing has advanced the creation id
  // before the call under test.
  CModelOptions options(true);
  CModel model(&options, "fresh");
  vorsk::FloatingPoint type(8, 23);
  auto* net = new CNet(&model);
  auto* x = new vorsk::Signal(&model, net, &type, "x", "xBase");
  // The literal names below hold only from this starting point, so a changed start stops the test
  // here.
  ASSERT_EQ(model.getCreationId(), 0);
  const FPCValuePair p = castIEEEToFPCIEEE(x, nullptr, "toFpc");
  // Reads as uid 1 followed by output index 0, not as uid 10. The second output ends in 11 for the
  // same reason.
  EXPECT_EQ(p.first->name(), "toFpc_uid10");
  EXPECT_EQ(p.second->name(), "toFpc_uid11");
  CMathFunc* unit = nullptr;
  // The model's unit list is of a general type, so the math unit is picked out by class. A missing
  // one is caught by the null check that follows.
  for (CFuncUnit* u : model.GetFuncUnits())
    if (auto* m = dynamic_cast<CMathFunc*>(u)) unit = m;
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->GetName(), "xBase_toFpc_uid1");
  // This test has no bench to tidy up after it. The list is emptied here so that it does not keep
  // signals of a model that ends with this scope.
  SignalManager::clearCreatedSignals();
}

// ---------------------------------------------------------------- design-kit path

struct KitCase {
  BuilderFPMathTypes o;
  // Name expected on the block that drives the result.
  const char* block;
  // Points to the library's constant for the block type, which is compared separately from the
  // name.
  const vorsk::StaticString* type;
};

// On this path a result is a wire driven by a block, so the checks follow the wire back to its
// block and then look at attributes and inputs. Each operation runs with and without the
// correct-rounding option.
TEST(FPMathKitPath, BlocksOfOperationsZeroToEleven) {
  const std::vector<KitCase> cases = {
      {BUILDERMATH_DIV, "divBlock", &vorsk::A_DIVIDE_BLOCK},       {BUILDERMATH_RECIP, "recipBlock", &vorsk::A_RECIPROCAL_BLOCK},
      {BUILDERMATH_SQRT, "sqrtBlock", &vorsk::A_SQRT_BLOCK},       {BUILDERMATH_ASIN, "asinBlock", &vorsk::A_ASIN_BLOCK},
      {BUILDERMATH_ACOS, "acosBlock", &vorsk::A_ACOS_BLOCK},       {BUILDERMATH_ATAN, "atanBlock", &vorsk::A_ATAN_BLOCK},
      {BUILDERMATH_SINPIX, "sinpiBlock", &vorsk::A_SINPIX_BLOCK},  {BUILDERMATH_COSPIX, "cospiBlock", &vorsk::A_COSPIX_BLOCK},
      {BUILDERMATH_SIN, "sinBlock", &vorsk::A_SIN_BLOCK},          {BUILDERMATH_COS, "cosBlock", &vorsk::A_COS_BLOCK},
      {BUILDERMATH_FLOOR, "floorBlock", &vorsk::A_FLOOR_BLOCK},    {BUILDERMATH_ABS, "absBlock", &vorsk::A_ABS_BLOCK},
  };
  for (const KitCase& c : cases)
    for (bool correct : {false, true}) {
      SCOPED_TRACE("operation " + std::to_string(c.o) + (correct ? " correctly rounded" : ""));
      KitBench k;
      std::vector<vorsk::Signal*> inputs{k.signal("x", ieee(8, 23))};
      if (c.o == BUILDERMATH_DIV) inputs.push_back(k.signal("y", ieee(8, 23)));
      // Always present, although the checks below expect no trace of it: the block type and
      // rounding attribute depend on the operation and on the other option.
      Opts options{SUB};
      if (correct) options.push_back(CR);
      vorsk::Signal* enable = k.signal("en", u1);
      const std::vector<vorsk::Signal*> out = fpMathCommon(inputs, enable, "kitOp", c.o, options);
      ASSERT_EQ(out.size(), 1u);
      vorsk::Wire* wire = KitBench::wire(out[0]);
      ASSERT_NE(wire, nullptr);
      vorsk::Block& block = wire->getBlock();
      EXPECT_EQ(KitBench::nameOf(block), c.block);
      EXPECT_TRUE((block)[vorsk::A_BLOCK_TYPE] == *c.type);
      // Division, reciprocal and square root alone carry the rounding choice. An arc sine given
      // the same option must have a block without the attribute.
      const bool rounded = correct && c.o <= BUILDERMATH_SQRT;
      EXPECT_EQ(block[vorsk::A_FLOAT_ROUNDING] == vorsk::A_CORRECT_ROUNDING, rounded);
      if (!rounded) {
        // Without rounding the attribute must be absent altogether. The comparison above would
        // also be false for some other value stored there.
        EXPECT_EQ(block[vorsk::A_FLOAT_ROUNDING].get_ptr(), nullptr);
      }
      for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(KitBench::input(block, static_cast<int>(i)), KitBench::wire(inputs[i])) << "input " << i;
      // Asks for the input just past the operands: index 2 for division, 1 for the rest. A
      // connected enable would be found there.
      EXPECT_EQ(KitBench::input(block, static_cast<int>(inputs.size())), nullptr) << "the enable is not used";
      EXPECT_EQ(block.getWire(vorsk::PureValueRef(vorsk::A_PRIM_WIRE_OUT)), wire);
      // Names on this path have no uid part, just the given name followed by the output index.
      EXPECT_EQ(out[0]->name(), "kitOp0");
      EXPECT_EQ(out[0]->getType(), inputs[0]->getType());
      EXPECT_EQ(out[0]->basename(), inputs[0]->basename());
      EXPECT_EQ(out[0]->getModel(), k.model);
    }
}

// Goes through the builder instead of the front end and uses (11, 52), which shows that fpSqrt's
// flag reaches the block as the rounding attribute.
TEST(FPMathKitPath, SquareRootNamedSqrtX) {
  KitBench k;
  vorsk::Signal* x = k.signal("x", ieee(11, 52));
  vorsk::Signal* r = fpSqrt(x, nullptr, "sqrtX", true);
  EXPECT_EQ(r->name(), "sqrtX0");
  vorsk::Block& block = KitBench::wire(r)->getBlock();
  EXPECT_EQ(KitBench::nameOf(block), "sqrtBlock");
  EXPECT_TRUE(block[vorsk::A_FLOAT_ROUNDING] == vorsk::A_CORRECT_ROUNDING);
}

// ---------------------------------------------------------------- refusals

class FPMathRefusals : public ::testing::Test {
protected:
  // In this style googletest runs the test program anew for each death check instead of continuing
  // a forked copy, so the child does not inherit threads or state from the parent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

struct Refusal {
  std::string name;
  // Runs in the child process and has to build its own benches, so nothing it creates or breaks
  // reaches the following rows.
  std::function<void()> call;
  // Written as plain message text, including parentheses and carets. restrictionPattern turns it
  // into the pattern to match.
  std::string text;
  // Function the message must name. Rows stopped by a builder or a core constructor override the
  // default, which ties each check to the place that makes it.
  std::string function = "fpMathCommon";
};

void expectRefusals(const std::vector<Refusal>& rows) {
  for (const Refusal& r : rows) {
    SCOPED_TRACE(r.name);
    // A refusal must end the process with status 100. A crash or any other exit status fails the
    // row even if the text was printed.
    EXPECT_EXIT(r.call(), ::testing::ExitedWithCode(100), restrictionPattern(r.text, r.function));
  }
}

// fpMathCommon on a generation model with inputs of the formats.
std::function<void()> onModel(BuilderFPMathTypes o, std::vector<Format> formats, Opts options = {},
                              std::string name = "n") {
  // Captures by value, because the call happens after the arguments of onModel are gone. The
  // default name is not empty, since an empty one is a refusal of its own.
  return [=] {
    BuilderBench b;
    std::vector<vorsk::Signal*> inputs;
    // The names i0, i1 and so on matter: the messages about operands that are not floating point
    // quote them.
    for (std::size_t i = 0; i < formats.size(); ++i) inputs.push_back(b.input("i" + std::to_string(i), formats[i]));
    fpMathCommon(inputs, nullptr, name, o, options);
  };
}

std::function<void()> onKit(BuilderFPMathTypes o, std::vector<Format> formats, Opts options = {},
                            std::string name = "n") {
  // The design-kit counterpart of onModel, taking the same arguments so that both tables can give
  // one operation the same formats and compare the answers.
  return [=] {
    KitBench k;
    std::vector<vorsk::Signal*> inputs;
    for (std::size_t i = 0; i < formats.size(); ++i) inputs.push_back(k.signal("i" + std::to_string(i), formats[i]));
    fpMathCommon(inputs, nullptr, name, o, options);
  };
}

TEST_F(FPMathRefusals, FrontEndOnAGenerationModel) {
  const Format s = ieee(8, 23);
  const Format c = ieee(10, 24);
  // Each row breaks one rule and keeps the others, so its text identifies the check. The
  // normaliser of three, for example, is given a width so that the operand count is what stops it.
  // Operations 22 and -1 lie just outside the valid range of 0 to 21. The row with two rounding
  // options passes the front end and is stopped in the core's constructor, hence its different
  // function name.
  expectRefusals({
      {"empty input list", onModel(BUILDERMATH_ABS, {}), "v.size()>0"},
      {"empty name", onModel(BUILDERMATH_ABS, {s}, {}, ""), "name.size()>0"},
      {"one model of each kind",
       [] {
         BuilderBench b;
         KitBench k;
         fpMathCommon({b.input("x", ieee(8, 23)), k.signal("y", ieee(8, 23))}, nullptr, "n", BUILDERMATH_DIV, {});
       },
       "(valcm) ^ (valdm)"},
      {"two generation models",
       [] {
         // Two models of the same kind fail the same condition as a mix of kinds, so operands must
         // share one model and not merely one kind.
         BuilderBench a, b;
         fpMathCommon({a.input("x", ieee(8, 23)), b.input("y", ieee(8, 23))}, nullptr, "n", BUILDERMATH_DIV, {});
       },
       "(valcm) ^ (valdm)"},
      {"null input",
       [] {
         // A null operand is reported under the same condition, with its index added. The expected
         // text includes that addition, so it cannot be mistaken for a mixed-model refusal.
         BuilderBench b;
         fpMathCommon({b.input("x", ieee(8, 23)), nullptr}, nullptr, "n", BUILDERMATH_DIV, {});
       },
       "'(valcm) ^ (valdm)'. fpMathCommon: inputs[1] is null"},
      {"division of one", onModel(BUILDERMATH_DIV, {s}), "inputCount == 2"},
      {"square root of two", onModel(BUILDERMATH_SQRT, {s, s}), "inputCount == 1"},
      {"cast of two", onModel(BUILDERMATH_FPCASTIEEETOFPCIEEE, {s, s}), "inputCount == 1"},
      {"cast back of one", onModel(BUILDERMATH_FPCASTFPCTOIEEE, {c}), "inputCount == 2"},
      {"normaliser of three", onModel(BUILDERMATH_FPCNORM, {c, u3, u3}, {width(23)}), "inputCount == 2"},
      {"FPC-IEEE add of two", onModel(BUILDERMATH_FPCIEEEADD, {c, u3}),
       "(o == BUILDERMATH_FPCIEEEADD && inputCount == 5) || (o == BUILDERMATH_FPCIEEEMUL && inputCount == 2)"},
      {"FPC-IEEE product of five", onModel(BUILDERMATH_FPCIEEEMUL, {s, u3, s, u3, u1}),
       "(o == BUILDERMATH_FPCIEEEADD && inputCount == 5) || (o == BUILDERMATH_FPCIEEEMUL && inputCount == 2)"},
      {"FPC add of two", onModel(BUILDERMATH_FPCADD, {c, u3}),
       "(o == BUILDERMATH_FPCADD && inputCount == 5) || (o == BUILDERMATH_FPCMUL && inputCount == 2)"},
      {"FPC product of one", onModel(BUILDERMATH_FPCMUL, {s}),
       "(o == BUILDERMATH_FPCADD && inputCount == 5) || (o == BUILDERMATH_FPCMUL && inputCount == 2)"},
      {"cast to FPC without width", onModel(BUILDERMATH_FPCASTIEEETOFPC, {s}), "outWidthSpecified"},
      {"FPC cast without width", onModel(BUILDERMATH_FPCASTFPCTOFPC, {c, u3}), "outWidthSpecified"},
      {"normaliser without width", onModel(BUILDERMATH_FPCNORM, {c, u3}), "outWidthSpecified"},
      {"operation 22", onModel(static_cast<BuilderFPMathTypes>(22), {s}), "Code should be unreachable"},
      {"operation -1", onModel(static_cast<BuilderFPMathTypes>(-1), {s}), "Code should be unreachable"},
      {"fixed-point operand", onModel(BUILDERMATH_SQRT, {Format::fixed(8, 4, false)}),
       "fpMathCommon: input 0 'i0' is not floating point"},
      {"fixed-point divisor", onModel(BUILDERMATH_DIV, {s, Format::fixed(32, 0, true)}),
       "fpMathCommon: input 1 'i1' is not floating point"},
      {"fixed-point second FPC value", onModel(BUILDERMATH_FPCADD, {c, u3, u3, u3, u1}),
       "fpMathCommon: input 2 'i2' is not floating point"},
      {"rounding type above 3", onModel(BUILDERMATH_FPCIEEEMUL, {s, s}, {{3, 0}, {4, 0}}),
       "DMFloatFPCIEEEMul: Unsupported rounding type", "DMFloatFPCIEEEMul::DMFloatFPCIEEEMul"},
      {"enable on a kit wire",
       [] {
         // The operand alone decides the model. An enable from the other kind of model is refused
         // by its own message and is not counted among the operands.
         BuilderBench b;
         KitBench k;
         fpAbs(b.input("x", ieee(8, 23)), k.signal("en", u1), "n");
       },
       "fpMathCommon: the enable 'en' is not a net of the operands' model"},
  });
}

TEST_F(FPMathRefusals, FrontEndOnADesignKitModel) {
  const Format s = ieee(8, 23);
  const Format c = ieee(10, 24);
  // The casts to FPC and the normaliser get no width here and still end at the missing block,
  // whereas on a generation model they stop at outWidthSpecified. Operations 12 to 21 have no
  // block on this path, so valid operands do not help them.
  expectRefusals({
      {"empty name", onKit(BUILDERMATH_SQRT, {s}, {}, ""), "name.size()>0"},
      {"division of one", onKit(BUILDERMATH_DIV, {s}), "inputCount == 2"},
      {"floor of two", onKit(BUILDERMATH_FLOOR, {s, s}), "inputCount == 1"},
      {"operation 30", onKit(static_cast<BuilderFPMathTypes>(30), {s}), "Code should be unreachable"},
      {"divisor on no wire",
       [] {
         // A loose signal belongs to the kit model but has no wire. Division tests both operands
         // in one condition, so either of them lacking a wire gives this text.
         KitBench k;
         fpDiv(k.signal("x", ieee(8, 23)), k.looseSignal("y", ieee(8, 23)), nullptr, "n", false, false);
       },
       "wX!=NULL && wY!=NULL"},
      {"operand on no wire",
       [] {
         // Operations with one operand use a shorter condition than division, which is why the
         // expected text differs from the row above.
         KitBench k;
         fpCosX(k.looseSignal("x", ieee(8, 23)), nullptr, "n");
       },
       "w!=NULL"},
      {"cast 12", onKit(BUILDERMATH_FPCASTIEEETOFPCIEEE, {s}), "Missing block in VORSK BUILDERMATH_FPCASTIEEETOFPCIEEE"},
      {"cast 13", onKit(BUILDERMATH_FPCASTFPCIEEETOIEEE, {c, u3}), "Missing block in BUILDERMATH_FPCASTFPCIEEETOIEEE"},
      {"cast 14", onKit(BUILDERMATH_FPCASTIEEETOFPC, {s}), "Missing block in BUILDERMATH_FPCASTIEEETOFPC"},
      {"cast 15", onKit(BUILDERMATH_FPCASTFPCTOIEEE, {c, u3}), "Missing block in BUILDERMATH_FPCASTFPCTOIEEE"},
      {"cast 16", onKit(BUILDERMATH_FPCASTFPCTOFPC, {c, u3}), "Missing block in BUILDERMATH_FPCASTFPCTOFPC"},
      {"add 17", onKit(BUILDERMATH_FPCIEEEADD, {c, u3, c, u3, u1}),
       "Missing block in VORSK BUILDERMATH_FPCIEEEADD/BUILDERMATH_FPCIEEEMUL"},
      {"product 18", onKit(BUILDERMATH_FPCIEEEMUL, {s, s}),
       "Missing block in VORSK BUILDERMATH_FPCIEEEADD/BUILDERMATH_FPCIEEEMUL"},
      {"add 19", onKit(BUILDERMATH_FPCADD, {c, u3, c, u3, u1}), "Missing block in BUILDERMATH_FPCADD/BUILDERMATH_FPCMUL"},
      {"product 20", onKit(BUILDERMATH_FPCMUL, {s, s}), "Missing block in BUILDERMATH_FPCADD/BUILDERMATH_FPCMUL"},
      {"normaliser 21", onKit(BUILDERMATH_FPCNORM, {c, u3}), "Missing block in BUILDERMATH_FPCNORM"},
      // The input count is checked before the missing block.
      {"add 17 of two", onKit(BUILDERMATH_FPCIEEEADD, {c, u3}),
       "(o == BUILDERMATH_FPCIEEEADD && inputCount == 5) || (o == BUILDERMATH_FPCIEEEMUL && inputCount == 2)"},
  });
}

TEST_F(FPMathRefusals, LookupAndRoundingArguments) {
  // Makes a new FPC pair on the given bench at each call. The adder rows call it twice, so the
  // names v and c occur twice on one model.
  const auto pair = [](BuilderBench& b) { return FPCValuePair{b.input("v", ieee(10, 24)), b.input("c", u3)}; };
  expectRefusals({
      {"lookup of an absent key", [] { optionLookupValue(BUILDERMATH_OPT_OUT_WIDTH, {{0, 1}, {6, 2}}); },
       "Code should be unreachable", "optionLookupValue"},
      {"fpcIEEEAdd rounding 4",
       [=] {
         // The value 4 is the first above the accepted range, and -1 in the next row the first
         // below it. The message names the builder, so the check happens before the front end is
         // reached.
         BuilderBench b;
         fpcIEEEAdd(pair(b), pair(b), b.input("op", u1), nullptr, "a", 4);
       },
       "Code should be unreachable", "fpcIEEEAdd"},
      {"fpcAdd rounding -1",
       [=] {
         BuilderBench b;
         fpcAdd(pair(b), pair(b), b.input("op", u1), nullptr, "a", -1);
       },
       "Code should be unreachable", "fpcAdd"},
      {"fpcIEEEMul rounding 7",
       [] {
         BuilderBench b;
         fpcIEEEMul(b.input("x", ieee(8, 23)), b.input("y", ieee(8, 23)), nullptr, "m", 7);
       },
       "Code should be unreachable", "fpcIEEEMul"},
      {"fpcMul rounding 4",
       [] {
         BuilderBench b;
         fpcMul(b.input("x", ieee(8, 23)), b.input("y", ieee(8, 23)), nullptr, "m", 4);
       },
       "Code should be unreachable", "fpcMul"},
      {"fpcNorm rounding 5",
       [=] {
         BuilderBench b;
         // A valid target is supplied here so that the rounding type is the only thing wrong with
         // the call.
         vorsk::FloatingPoint target(8, 23);
         fpcNorm(pair(b), nullptr, "n", &target, 5);
       },
       "Code should be unreachable", "fpcNorm"},
      {"fpcNorm without target",
       [=] {
         // The reverse of the row above: rounding 0 is valid, which leaves the null target as the
         // cause.
         BuilderBench b;
         fpcNorm(pair(b), nullptr, "n", nullptr, 0);
       },
       "fpcNorm: no target format was given", "fpcNorm"},
      {"FPC builders on a kit model",
       [] {
         // The builder does not check the kind of model itself. The refusal comes from the front
         // end, so this row keeps the default function name.
         KitBench k;
         castIEEEToFPC(k.signal("x", ieee(8, 23)), nullptr, "c", 24);
       },
       "Missing block in BUILDERMATH_FPCASTIEEETOFPC"},
  });
}

} // namespace nomora_fp_math_builder_test
