// Type rules of the IP blocks: the multi-channel input rule, the valid and
// channel rule, and the CIC, scale, channel-view and mixer blocks.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/blockclass.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/ipblocks/ipblocks.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace ipblock_types_test {

using test_design::PrimBlockCase;
using vorsk::Block;
using vorsk::Model;

// Runs getIPBlockInputType on the port "in" (or the per-channel ports) of
// a probe block, with the count of its parameter "chans" and the channel
// key of its parameter "key" (a string; absent for number-named ports), and
// records the answer on its wire "result".
class InputTypeProbe : public vorsk::TypeInferHandler2 {
public:
  // Turns one call of the input rule into something a type listing can show: the arguments come
  // from block parameters, the answer goes to a wire. The probe sets no port types itself, so a
  // case sees the rule's answer alone.
  void inferForward(vorsk::TypeInferAPI2& api) const override {
    vorsk::Context* ctx = vorsk::ContextMgr::get();
    // The cast gives null for an absent or non-numeric "chans", and the count then falls back to
    // 0. A count of 0 ends the process with a restriction, so a case that expects an answer has to
    // give a number; -1 asks the rule to count the ports.
    const vorsk::NumberValue* chans = dynamic_cast<const vorsk::NumberValue*>(api.getParam(
        vorsk::PureValueRef(vorsk::StringValue::get("chans", ctx))).get_ptr());
    const vorsk::PureValueRef key = vorsk::to_pure(api.getParam(vorsk::PureValueRef(vorsk::StringValue::get("key", ctx))));
    // The name "in" is passed in each case, even where the block has only numbered or tuple-named
    // ports. The rule itself has to choose between that port and the per-channel ones.
    const vorsk::NumTypeSpec answer = vorsk::internal::getIPBlockInputType(
        api, vorsk::PureValueRef(vorsk::StringValue::get("in", ctx)), chans ? chans->toInt() : 0, key);
    // A refused input is recorded as well, as the value of an empty answer; the type listing then
    // shows "-" for the wire.
    api.setWireType(vorsk::PureValueRef(vorsk::StringValue::get("result", ctx)), answer.toValue(ctx));
  }
};

// Used both to register the handler and to retype the probe blocks. The two have to agree, or the
// blocks would find no probe handler and "result" would stay untyped.
const char* const kProbeBlock = "ipInputProbeBlock";

// Fixture for the block rules that depend on the synthesis clock. It adds the probe class to the
// context of each test and a way to run a table of cases at one clock frequency.
class IPTypeTest : public test_design::TypeDesignTest {
protected:
  IPTypeTest() {
    // The key is the typeid of the handler interface, not of InputTypeProbe, because handlers are
    // looked up by kind. Registered under its own typeid, the probe would not be found as a type
    // inference handler.
    ctx->getBlockClass(str(kProbeBlock))->registerHandler(typeid(vorsk::TypeInferHandler2), new InputTypeProbe, true);
  }

  // Checks the cases in the model "top" with the synthesis clock given.
  std::vector<std::string> checkIPCases(int clock, const std::vector<PrimBlockCase>& cases) {
    return checkPrimCases(cases, [&](Model* top) {
      // A clock of 0 leaves the model parameter unset instead of setting it to 0. The NCO case
      // without a clock relies on this.
      if (clock != 0) setParam(top, vorsk::A_SYNTH_CLOCK_FREQ, num(clock));
    });
  }
};

// ---------------------------------------------------------------- the input rule

TEST_F(IPTypeTest, InputRuleReadsVectorPortsAndCountsPerChannelPorts) {
  // Builds a case with the single wire "result" and one expected line. The parameters differ from
  // case to case only in the count and the optional channel key, so the table can stay at one row
  // per rule.
  auto c = [](std::string what, std::vector<std::pair<std::string, std::string>> params,
              std::vector<std::pair<std::string, std::string>> inputs, std::string expected) {
    // The null block type is a placeholder until the loop below sets the probe's type. The
    // expected text must stay the first and only entry, since the final check reads expected[0].
    PrimBlockCase pc{std::move(what), nullptr, std::move(params), std::move(inputs), {"result"}, {{"wire result", expected}}};
    return pc;
  };
  // A fixed count and a count of -1 treat a differing type differently. Ports s8.2, s8.2, s9.2
  // with a count of 3 stop after two, which is short of 3, so there is no answer. Ports u3.0,
  // u3.0, s3.0 with -1 also stop after two, but there the number found is the answer: v2:u3.0. One
  // numbered port gives the vector v1, whereas a scalar "in" stays a scalar.
  std::vector<PrimBlockCase> cases = {
      c("vector port of the expected length", {{"chans", "2"}}, {{"in", "v2:s16.8"}}, "v2:s16.8"),
      c("scalar port for one channel", {{"chans", "1"}}, {{"in", "u4.0"}}, "u4.0"),
      c("vector of the wrong length, no numbered ports", {{"chans", "3"}}, {{"in", "v2:s16.8"}}, "v2:s16.8"),
      c("complex vector refused", {{"chans", "2"}}, {{"in", "v2:cs16.8"}}, "-"),
      c("float vector refused", {{"chans", "2"}}, {{"in", "v2:f23.8"}}, "-"),
      c("numbered ports up to the count", {{"chans", "2"}}, {{"0", "s8.2"}, {"1", "s8.2"}, {"2", "s8.2"}}, "v2:s8.2"),
      c("one numbered port of one", {{"chans", "1"}}, {{"0", "s8.2"}}, "v1:s8.2"),
      c("a differing type stops the count", {{"chans", "3"}}, {{"0", "s8.2"}, {"1", "s8.2"}, {"2", "s9.2"}}, "-"),
      c("a float port stops the count", {{"chans", "2"}}, {{"0", "s8.2"}, {"1", "f23.8"}}, "-"),
      c("a complex port stops the count", {{"chans", "2"}}, {{"0", "s8.2"}, {"1", "cs8.2"}}, "-"),
      c("a vector port stops the count", {{"chans", "2"}}, {{"0", "s8.2"}, {"1", "v2:s8.2"}}, "-"),
      c("too few ports", {{"chans", "3"}}, {{"0", "u3.0"}, {"1", "u3.0"}}, "-"),
      c("counting them all", {{"chans", "-1"}}, {{"0", "u3.0"}, {"1", "u3.0"}, {"2", "u3.0"}}, "v3:u3.0"),
      c("counting stops at a differing type", {{"chans", "-1"}}, {{"0", "u3.0"}, {"1", "u3.0"}, {"2", "s3.0"}},
        "v2:u3.0"),
      c("counting with no ports takes the port's own type", {{"chans", "-1"}}, {{"in", "v4:u3.0"}}, "v4:u3.0"),
      c("counting never takes the vector port while numbered ports exist", {{"chans", "-1"}},
        {{"in", "v4:u3.0"}, {"0", "u3.0"}}, "v1:u3.0"),
      c("tuple-named ports", {{"chans", "2"}, {"key", "\"bank\""}}, {{"(bank 0)", "u2.0"}, {"(bank 1)", "u2.0"}},
        "v2:u2.0"),
      c("tuple-named ports ignore numbered ones", {{"chans", "2"}, {"key", "\"bank\""}},
        {{"0", "u2.0"}, {"1", "u2.0"}}, "-"),
  };
  // The probe's block type is a text; PrimBlockCase takes a key constant, so
  // the blocks are retyped after they are made.
  Model* top = model("top");
  // The index is the only link between a case and its block: case 4 becomes block "c4", and the
  // check looks up "wire c4.result". Creation and check must therefore walk the table in the same
  // order.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Block* b = primBlock(top, "c" + std::to_string(i), cases[i]);
    // This has to come before the passes run, because the block type selects the handler that
    // infers the block.
    b->setParam(vorsk::A_BLOCK_TYPE, str(kProbeBlock));
  }
  // One run covers all the blocks, as they share the model "top". The result is kept in a local
  // because the listing below reads the types through it.
  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> types = typeLines(*run.types, *top);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(test_design::typeOf(types, "wire c" + std::to_string(i) + ".result"), cases[i].expected[0].second)
        << cases[i].what;
}

// A suite of its own, since GoogleTest runs suites whose names end in "DeathTest" before the
// others, when fewer threads are likely to exist. The fixture, with its registered probe, is
// inherited unchanged.
class IPTypeDeathTest : public IPTypeTest {};

TEST_F(IPTypeDeathTest, ZeroChannelsIsARestriction) {
  // In this style the child process starts the test binary again and runs this test from its
  // beginning. The model built below is thus made anew in the child before the statement that
  // exits.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Model* top = model("top");
  // No expected types are given, because the process ends before a listing could be compared.
  const PrimBlockCase probe{"zero", nullptr, {{"chans", "0"}}, {{"in", "s8.0"}}, {"result"}, {}};
  Block* b = primBlock(top, "probe", probe);
  b->setParam(vorsk::A_BLOCK_TYPE, str(kProbeBlock));
  // The passes run inside the statement so that the exit happens in the child. Both the exit code
  // 1 and the message on standard error have to match; a crash or another restriction would fail
  // the test.
  EXPECT_EXIT(
      {
        test_design::TypeRun run = runTypePasses();
        typeLines(*run.types, *top);
      },
      ::testing::ExitedWithCode(1), "VORSK restriction: 'chansIn != 0'");
}

// ---------------------------------------------------------------- CIC

const int kClock = 240000000;

// Checks the CIC rule from clock and rates through to the wire types. At 240 MHz and 10 MHz a wire
// has 24 slots, so 48 channels need two physical inputs, which is why the data ports are v2. The
// output count and the bit growth then follow from the rate factor and the scale type.
TEST_F(IPTypeTest, CicDecimatorAndInterpolatorOutputs) {
  const std::vector<std::pair<std::string, std::string>> decim = {
      {"cicInputRate", "10000000"}, {"cicRateFactor", "0x1p-3"}, {"cicStageCount", "4"},
      {"cicChannelCount", "48"},    {"cicDelayCount", "1"},     {"cicScaleType", "cicScaleDecim"}};
  std::vector<std::pair<std::string, std::string>> interp = {
      {"cicInputRate", "10000000"}, {"cicRateFactor", "4"}, {"cicStageCount", "3"},
      {"cicChannelCount", "48"},    {"cicDelayCount", "1"}, {"cicScaleType", "cicScaleInterp"}};
  std::vector<std::pair<std::string, std::string>> unknown = decim;
  // Replaces the scale type by position, so "cicScaleType" has to stay the last entry of the
  // decimator's list.
  unknown.back().second = "cicScaleOther";
  std::vector<std::pair<std::string, std::string>> unsignedInterp = interp;
  // Halves the number of output wires: 48 channels at 6 slots need 8, and with a final decimation
  // of 2 they need 4.
  unsignedInterp.push_back({"cicFinalDecim", "2"});
  // "0", "1" and "7" probe the edge of the output count. "1" is past the end for a single output,
  // and "7" is the last of eight but past the end of four. A numbered wire beyond the count must
  // stay untyped.
  const std::vector<std::string> allWires = {"cicWireData", "0", "1", "7", "wireValid", "wireChannel"};
  // The decimator has 24 / 0.125 = 192 slots at its output, so 48 channels fit one wire and the
  // data type is a scalar. Its width grows from 16 to 16 + 4 * log2(8) = 28 bits; the 8 fraction
  // bits stay and the integer part takes the growth, giving s20.8. The interpolator has 24 / 4 = 6
  // slots, hence 8 wires, and grows from 16 to 20 bits. With u12.4 the same 4 bits give u16.4, so
  // the sign follows the input.
  const std::vector<PrimBlockCase> cases = {
      {"decimator by 8, two physical input channels",
       &vorsk::A_CIC_BLOCK,
       decim,
       {{"cicPortData", "v2:s8.8"}, {"portValid", ""}, {"portChannel", ""}, {"cicPortBypass", ""}},
       allWires,
       {{"wire cicWireData", "s20.8"},
        {"wire 0", "s20.8"},
        {"wire 1", "-"},
        {"port cicPortData", "v2:s8.8"},
        {"port portValid", "u1.0"},
        {"port portChannel", "u8.0"},
        {"port cicPortBypass", "u1.0"},
        {"wire wireValid", "u1.0"},
        {"wire wireChannel", "u8.0"}}},
      {"interpolator by 4: eight output channels",
       &vorsk::A_CIC_BLOCK,
       interp,
       {{"cicPortData", "v2:s16.0"}},
       allWires,
       {{"wire cicWireData", "v8:s20.0"}, {"wire 0", "s20.0"}, {"wire 7", "s20.0"}}},
      {"unsigned input, final decimation of 2: four channels",
       &vorsk::A_CIC_BLOCK,
       unsignedInterp,
       {{"cicPortData", "v2:u12.4"}},
       allWires,
       {{"wire cicWireData", "v4:u16.4"}, {"wire 0", "u16.4"}, {"wire 7", "-"}}},
      {"an unknown scale type gives no output",
       &vorsk::A_CIC_BLOCK,
       unknown,
       {{"cicPortData", "v2:s8.8"}},
       allWires,
       {{"wire cicWireData", "-"}, {"wire 0", "-"}, {"wire wireValid", "u1.0"}}},
      {"an input of another channel count is taken as it is",
       &vorsk::A_CIC_BLOCK,
       decim,
       {{"cicPortData", "v3:s8.8"}},
       allWires,
       {{"wire cicWireData", "s20.8"}}},
  };
  checkIPCases(kClock, cases);
}

// Per-channel ports must lead to the same output types as one vector port. Two numbered ports of
// s16.0 are read as v2:s16.0 and give the v8:s20.0 of the interpolator above.
TEST_F(IPTypeTest, UnrolledCicTypesLikeTheVectorTypedOne) {
  const std::vector<std::pair<std::string, std::string>> interp = {
      {"cicInputRate", "10000000"}, {"cicRateFactor", "4"}, {"cicStageCount", "3"},
      {"cicChannelCount", "48"},    {"cicDelayCount", "1"}, {"cicScaleType", "cicScaleInterp"}};
  // In the second case the count of equal ports stops at one, short of the two physical inputs.
  // The input rule then has no answer, and without an input type neither the vector wire nor the
  // numbered one is typed.
  const std::vector<PrimBlockCase> cases = {
      {"numbered ports 0 and 1",
       &vorsk::A_CIC_BLOCK,
       interp,
       {{"0", "s16.0"}, {"1", "s16.0"}},
       {"cicWireData", "0", "3"},
       {{"wire cicWireData", "v8:s20.0"}, {"wire 0", "s20.0"}, {"wire 3", "s20.0"}, {"port 1", "s16.0"}}},
      {"numbered ports of different types",
       &vorsk::A_CIC_BLOCK,
       interp,
       {{"0", "s16.0"}, {"1", "s15.0"}},
       {"cicWireData", "0"},
       {{"wire cicWireData", "-"}, {"wire 0", "-"}}},
  };
  checkIPCases(kClock, cases);
}

TEST_F(IPTypeTest, CicWithoutUsableChannelCountsRecordsNothing) {
  // Channel counts of 0 or absent, and rates that give no count, must not
  // reach the restriction of the input rule, nor type the data signals.
  const std::vector<std::pair<std::string, std::string>> base = {
      {"cicInputRate", "10000000"}, {"cicRateFactor", "0x1p-3"}, {"cicStageCount", "4"},
      {"cicDelayCount", "1"},       {"cicScaleType", "cicScaleDecim"}};
  // Copies the base list before extending it, so the additions of one case do not leak into the
  // next.
  auto with = [&](std::vector<std::pair<std::string, std::string>> extra) {
    std::vector<std::pair<std::string, std::string>> p = base;
    p.insert(p.end(), extra.begin(), extra.end());
    return p;
  };
  // The first three cases give no usable number of channels, so the rule has to stop before it
  // asks for the input type: a count of 0 there would end the process. The last one still has two
  // physical inputs from 48 channels. Its input is typed as v2:s8.8, and only the output count
  // becomes 0 through the final decimation.
  const std::vector<PrimBlockCase> cases = {
      {"no channel count", &vorsk::A_CIC_BLOCK, with({}), {{"cicPortData", "s8.8"}}, {"cicWireData", "0"},
       {{"wire cicWireData", "-"}, {"wire 0", "-"}}},
      {"channel count 0", &vorsk::A_CIC_BLOCK, with({{"cicChannelCount", "0"}}), {{"cicPortData", "s8.8"}},
       {"cicWireData"}, {{"wire cicWireData", "-"}}},
      {"channel count a string", &vorsk::A_CIC_BLOCK, with({{"cicChannelCount", "\"48\""}}),
       {{"cicPortData", "s8.8"}}, {"cicWireData"}, {{"wire cicWireData", "-"}}},
      {"final decimation 0", &vorsk::A_CIC_BLOCK, with({{"cicChannelCount", "48"}, {"cicFinalDecim", "0"}}),
       {{"cicPortData", "v2:s8.8"}}, {"cicWireData"}, {{"wire cicWireData", "-"}, {"port cicPortData", "v2:s8.8"}}},
  };
  checkIPCases(kClock, cases);
}

TEST_F(IPTypeTest, CicWithoutAClockOrWithARateFactorOfZeroRecordsNothing) {
  // A factor of 0 makes the slots per output wire 24 / 0, an infinity, for which the channel count
  // is 0. The output must then stay untyped, although the input count of 2 is valid.
  const std::vector<PrimBlockCase> cases = {
      {"rate factor 0, decimating", &vorsk::A_CIC_BLOCK,
       {{"cicInputRate", "10000000"}, {"cicRateFactor", "0"}, {"cicStageCount", "4"}, {"cicChannelCount", "48"},
        {"cicDelayCount", "1"}, {"cicScaleType", "cicScaleDecim"}},
       {{"cicPortData", "v2:s8.8"}}, {"cicWireData"}, {{"wire cicWireData", "-"}}},
  };
  checkIPCases(kClock, cases);
}

// ---------------------------------------------------------------- FIR

TEST_F(IPTypeTest, FirGrowthCoefficientTypeModePortAndBusSignals) {
  // The channel numbers give 24 slots and two physical inputs. Interpolation by 2 leaves 12 slots
  // per output wire, so the 48 channels need four outputs.
  const std::vector<std::pair<std::string, std::string>> base = {
      {"firChannelCount", "48"}, {"firInputRate", "10000000"}, {"firInterpFactor", "2"},
      {"firCoefs", "((1 2 3 4 5 6 7 8 9 10 11) (1 2 3 4 5 6 7 8 9 10 11) (1 2 3 4 5 6 7 8 9 10 11))"}};
  // A case adds to the base but cannot remove from it. The cases that need a parameter absent or a
  // different coefficient set therefore spell out their whole list.
  auto with = [&](std::vector<std::pair<std::string, std::string>> extra) {
    std::vector<std::pair<std::string, std::string>> p = base;
    p.insert(p.end(), extra.begin(), extra.end());
    return p;
  };
  // "3" is the last of the four output channels and "4" the first one past them, so the pair pins
  // the upper bound.
  const std::vector<std::string> wires = {"firWireData", "0", "3", "4", "(meridelIf readdata)", "wireValid"};
  // A full product adds integer and fraction bits: s1.15 times s1.17 is s2.32, and a growth of 3
  // makes it s5.32. In the second case -3 needs three signed integer bits and 0x0.8, which is one
  // half, needs one fraction bit, hence s3.1. Times u8.0 that is 11 integer bits and 1 fraction
  // bit, and 2 bits of growth give u13.1. The result is unsigned like the input, despite the
  // negative coefficient.
  const std::vector<PrimBlockCase> cases = {
      {"3 banks of 11 taps, interpolation 2: growth 3", &vorsk::A_FIR_BLOCK,
       with({{"firCoefsType", "t:s1.17"}}),
       {{"firPortData", "v2:s1.15"}},
       wires,
       // Two physical input channels, four output channels.
       {{"wire firWireData", "v4:s5.32"}, {"wire 0", "s5.32"}, {"wire 3", "s5.32"}, {"wire 4", "-"},
        {"wire wireValid", "u1.0"}}},
      {"coefficient type from the values; unsigned input", &vorsk::A_FIR_BLOCK,
       {{"firChannelCount", "24"}, {"firInputRate", "10000000"}, {"firCoefs", "((1 -3 0x0.8))"}},
       {{"firPortData", "u8.0"}},
       wires,
       // Coefficients fit s3.1; 3 taps add 2 bits.
       {{"wire firWireData", "u13.1"}, {"wire 0", "u13.1"}}},
      {"interpolation 0: no output, no division by zero", &vorsk::A_FIR_BLOCK,
       {{"firChannelCount", "48"}, {"firInputRate", "10000000"}, {"firInterpFactor", "0"},
        {"firCoefs", "((1 2 3))"}},
       {{"firPortData", "v2:s1.15"}},
       wires,
       {{"wire firWireData", "-"}}},
      {"no channels: nothing typed, no restriction", &vorsk::A_FIR_BLOCK,
       {{"firInputRate", "10000000"}, {"firCoefs", "((1 2 3))"}},
       {{"firPortData", "s1.15"}},
       wires,
       {{"wire firWireData", "-"}, {"wire wireValid", "u1.0"}}},
      {"decimation 0: the input typed, no output", &vorsk::A_FIR_BLOCK,
       with({{"firCoefsType", "t:s1.17"}, {"firDecimFactor", "0"}}),
       {{"firPortData", "v2:s1.15"}},
       wires,
       {{"wire firWireData", "-"}, {"port firPortData", "v2:s1.15"}}},
  };
  checkIPCases(kClock, cases);
}

// A type view over tables, for rules whose results land on names a design
// block lacks or on ports that type inference would not reach: every
// recorded type is kept by name text.
class IPTableApi : public vorsk::TypeInferAPI2 {
public:
  // Only stores the context for the caller's use; the answers come from the tables below, which
  // start empty and have to be filled before a handler is run.
  explicit IPTableApi(vorsk::Context* context) : TypeInferAPI2(GLOBAL_INFERENCE), ctx(context) {}

  // Keys are compared as printed text, so a tuple name has to be entered exactly as toString
  // writes it, for example "(firPortBank 0)". An absent key gives an empty reference, as for a
  // parameter that is not set.
  vorsk::ValueRefBase<const vorsk::Value> getParam(const vorsk::PureValueRef& key) const override {
    auto it = params.find(key->toString());
    return it == params.end() ? vorsk::ValueRefBase<const vorsk::Value>() : vorsk::ValueRefBase<const vorsk::Value>(it->second);
  }
  // Kept apart from the block parameters, so a rule that looks for the clock on the block instead
  // of the model would not find it.
  vorsk::ValueRefBase<const vorsk::Value> getModelParam(const vorsk::PureValueRef& key) const override {
    auto it = modelParams.find(key->toString());
    return it == modelParams.end() ? vorsk::ValueRefBase<const vorsk::Value>()
                                   : vorsk::ValueRefBase<const vorsk::Value>(it->second);
  }
  // No names are listed, neither ports here nor wires below. A handler has to ask for a port by
  // name to see its type, and the expected maps hold only what it records without such a listing.
  vorsk::NameEnumerator getPortNames() const override { return vorsk::NameEnumerator(new Names({})); }
  vorsk::NameEnumerator getWireNames() const override { return vorsk::NameEnumerator(new Names({})); }
  // Reads the given types only. What a handler records goes to setPorts and does not come back
  // here, so a rule cannot see its own results within a run.
  vorsk::PureValueRef getPortType(const vorsk::PureValueRef& name) override {
    auto it = portTypes.find(name->toString());
    return it == portTypes.end() ? vorsk::PureValueRef() : it->second;
  }
  vorsk::PureValueRef getWireType(const vorsk::PureValueRef&) override { return {}; }
  // An invalid type is dropped, so an entry in the map means that a real type was recorded. If a
  // name is set twice, the later type replaces the earlier one.
  void setPortType(const vorsk::PureValueRef& name, const vorsk::PureValueRef& type) override {
    if (type.valid()) setPorts[name->toString()] = test_design::typeText(type);
  }
  void setWireType(const vorsk::PureValueRef& name, const vorsk::PureValueRef& type) override {
    if (type.valid()) setWires[name->toString()] = test_design::typeText(type);
  }

  vorsk::Context* ctx;
  std::map<std::string, vorsk::PureValueRef> params;
  std::map<std::string, vorsk::PureValueRef> modelParams;
  // The tables up to here are the input of a rule; the two text maps after it collect its results.
  // A fresh object per case keeps earlier results out of a comparison.
  std::map<std::string, vorsk::PureValueRef> portTypes;
  std::map<std::string, std::string> setPorts;
  std::map<std::string, std::string> setWires;

private:
  class Names : public vorsk::NameEnumeratorSrc {
  public:
    explicit Names(std::vector<vorsk::PureValueRef> names) : mNames(std::move(names)) {}
    // An empty reference marks the end. The position stops at the size of the list, so further
    // calls keep giving the end mark.
    vorsk::PureValueRef next() override { return mAt < mNames.size() ? mNames[mAt++] : vorsk::PureValueRef(); }

  private:
    std::vector<vorsk::PureValueRef> mNames;
    std::size_t mAt = 0;
  };
};

// Runs the FIR rule directly on tables, with the same filter as the growth test. Whole maps of
// recorded types are compared, so a mode port or bus signal that should not be there fails the
// test just as a missing one does.
TEST_F(IPTypeTest, FirModePortAndBusExposedCoefficients) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> params;
    std::map<std::string, std::string> ports;
    std::map<std::string, std::string> wires;
  };
  // Four coefficient sets need the mode values 0 to 3, which is two bits. One set needs no
  // selection and gets no port, and without reconfiguration the number of sets does not matter.
  // The bus signals take their tuple names from the interface name, here "cf", and carry the
  // coefficient type s1.17 rather than the data type.
  const std::vector<Case> cases = {
      {"four sets: a 2-bit mode port; the bus at the coefficient type",
       {{"firRecon", "true"}, {"firMM", "(a b c d)"}, {"busExpose", "true"}, {"meridelMMInterfaceName", "\"cf\""}},
       {{"firPortMode", "u2.0"}, {"(cf writedata)", "s1.17"}, {"firPortData", "v2:s1.15"}},
       {{"(cf readdata)", "s1.17"}, {"firWireData", "v4:s5.32"}, {"0", "s5.32"}, {"1", "s5.32"}, {"2", "s5.32"}, {"3", "s5.32"}}},
      {"one set: no mode port; not exposed",
       {{"firRecon", "true"}, {"firMM", "(a)"}},
       {{"firPortData", "v2:s1.15"}},
       {{"firWireData", "v4:s5.32"}, {"0", "s5.32"}, {"1", "s5.32"}, {"2", "s5.32"}, {"3", "s5.32"}}},
      {"not reconfigurable: five sets give no mode port",
       {{"firRecon", "false"}, {"firMM", "(a b c d e)"}},
       {{"firPortData", "v2:s1.15"}},
       {{"firWireData", "v4:s5.32"}, {"0", "s5.32"}, {"1", "s5.32"}, {"2", "s5.32"}, {"3", "s5.32"}}},
  };
  for (const Case& c : cases) {
    IPTableApi api(ctx);
    api.modelParams["synthClockFreq"] = num(kClock);
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"firChannelCount", "48"}, {"firInputRate", "10000000"}, {"firInterpFactor", "2"},
             {"firCoefs", "((1 2 3 4 5 6 7 8 9 10 11) (1 2 3 4 5 6 7 8 9 10 11) (1 2 3 4 5 6 7 8 9 10 11))"}})
      api.params[k] = pv(v);
    // Set apart from the other parameters because the value is a type, which needs the type helper
    // rather than the one used for plain values.
    api.params["firCoefsType"] = type("s1.17");
    // Comes after the common parameters, so a case could also replace one of them: assignment to
    // the map overwrites an existing key.
    for (const auto& [k, v] : c.params) api.params[k] = pv(v);
    api.portTypes["firPortData"] = type("v2:s1.15");
    // Two bank ports of equal scalar type match the two physical data inputs of v2:s1.15.
    api.portTypes["(firPortBank 0)"] = type("u2.0");
    api.portTypes["(firPortBank 1)"] = type("u2.0");
    // Called without the passes, so the recorded types come from this one forward step and not
    // from propagation or a later check.
    vorsk::internal::FIRTypeHandler().inferForward(api);
    std::map<std::string, std::string> expectedPorts = c.ports;
    // The bank ports are set back whenever they hold the same scalar type.
    expectedPorts["(firPortBank 0)"] = "u2.0";
    expectedPorts["(firPortBank 1)"] = "u2.0";
    // The comparison covers the bank ports too, which is why they are added to the expected map of
    // each case.
    EXPECT_EQ(api.setPorts, expectedPorts) << c.what;
    EXPECT_EQ(api.setWires, c.wires) << c.what;
  }
}

// ---------------------------------------------------------------- NCO

TEST_F(IPTypeTest, NcoChannelsPhaseSineCosineAndBus) {
  // Builds the parameters of one NCO case. An empty phaseData leaves the parameter out entirely,
  // which is the case of absent phase data and not of an empty tuple. The bus flag sets both the
  // exposure and the interface name "ph", from which the names of the bus signals come.
  auto nco = [](std::string rate, std::string accum, std::string phaseData, bool bus) {
    std::vector<std::pair<std::string, std::string>> p = {
        {"ncoOutputRate", std::move(rate)}, {"ncoAccumBitCount", std::move(accum)}, {"ncoOutputType", "t:s1.17"}};
    if (!phaseData.empty()) p.push_back({"ncoPhaseData", std::move(phaseData)});
    if (bus) {
      p.push_back({"busExpose", "true"});
      p.push_back({"meridelMMInterfaceName", "\"ph\""});
    }
    return p;
  };
  const std::vector<std::string> wires = {"ncoWireSin", "ncoWireCos", "(ncoWireSin 0)", "(ncoWireCos 7)",
                                          "ncoWireBank", "(ph readdata)"};
  // The empty type texts leave the inputs untyped, so the port types in the results come from the
  // NCO rule and not from a driver.
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"ncoPortPhase", ""}, {"ncoPortSync", ""}, {"(ncoPortPhase 0)", ""}, {"ncoPortBank", ""}, {"(ph writedata)", ""}};
  // The first bank of the phase data gives the number of channels. Four channels at 10 MHz share
  // the 24 slots of one wire. At 480 MHz, twice the clock, each channel needs two wires, so four
  // channels make v8 and the fallback of one channel makes v2. The bus word is wider than the
  // phase: 24 accumulator bits give 26. With 0 bits the phase and bus types are left out, while
  // the sync port and the outputs do not depend on that width and are still typed.
  const std::vector<PrimBlockCase> cases = {
      {"one physical channel", &vorsk::A_NCO_BLOCK, nco("10000000", "32", "((0 1 2 3))", false), inputs, wires,
       {{"port ncoPortPhase", "u32.0"}, {"port (ncoPortPhase 0)", "u32.0"}, {"port ncoPortSync", "u1.0"},
        {"port ncoPortBank", "u8.0"}, {"wire ncoWireBank", "u8.0"}, {"wire ncoWireSin", "s1.17"},
        {"wire ncoWireCos", "s1.17"}, {"wire (ncoWireSin 0)", "s1.17"}, {"wire (ncoWireCos 7)", "-"},
        {"port (ph writedata)", "-"}}},
      {"output rate twice the clock: eight channels", &vorsk::A_NCO_BLOCK,
       nco("480000000", "32", "((0 1 2 3))", false), inputs, wires,
       {{"port ncoPortPhase", "v8:u32.0"}, {"port ncoPortSync", "v8:u1.0"}, {"wire ncoWireSin", "v8:s1.17"},
        {"wire (ncoWireCos 7)", "s1.17"}}},
      {"no phase data counts one channel", &vorsk::A_NCO_BLOCK, nco("480000000", "16", "", false), inputs, wires,
       {{"port ncoPortPhase", "v2:u16.0"}, {"wire ncoWireCos", "v2:s1.17"}}},
      {"a first bank that is no tuple counts one channel", &vorsk::A_NCO_BLOCK,
       nco("480000000", "16", "(5 6 7)", false), inputs, wires, {{"port ncoPortPhase", "v2:u16.0"}}},
      {"bus exposed: two bits over the accumulator", &vorsk::A_NCO_BLOCK, nco("10000000", "24", "((0))", true),
       inputs, wires, {{"port (ph writedata)", "u26.0"}, {"wire (ph readdata)", "u26.0"}}},
      {"an accumulator of 0 bits: no phase or bus type", &vorsk::A_NCO_BLOCK, nco("10000000", "0", "((0))", true),
       inputs, wires,
       {{"port ncoPortPhase", "-"}, {"port ncoPortSync", "u1.0"}, {"wire ncoWireSin", "s1.17"},
        {"port (ph writedata)", "-"}}},
  };
  checkIPCases(kClock, cases);
}

TEST_F(IPTypeTest, NcoWithoutAClockLeavesItsChannelsOpen) {
  // Only the output type is known here. It is not enough to type the sine wire, because the number
  // of physical channels is missing; the valid signal does not depend on that number and keeps its
  // type.
  const std::vector<PrimBlockCase> cases = {
      {"no clock", &vorsk::A_NCO_BLOCK, {{"ncoOutputType", "t:s1.17"}}, {{"ncoPortPhase", ""}},
       {"ncoWireSin", "wireValid"}, {{"port ncoPortPhase", "-"}, {"wire ncoWireSin", "-"}, {"wire wireValid", "u1.0"}}},
  };
  // The 0 leaves the clock parameter off the model.
  checkIPCases(0, cases);
}

// ---------------------------------------------------------------- scale

TEST_F(IPTypeTest, ScaleShiftWidthsOverflowAndOutputs) {
  // The numbered wires and the tuple-named overflow are per-channel signals. They are typed only
  // when the input settles how many channels there are.
  const std::vector<std::string> wires = {"scaleWireData", "scaleWireOverflow", "0", "2", "(scaleWireOverflow 2)"};
  // The shift port selects an entry of the vector: four entries need 2 bits, and a single entry
  // still gets 1 bit, so the port never has width 0. A value that is no tuple, such as 7, falls
  // back to 32 bits. The output type supplies only the number format: v5:u6.0 with a v2 input
  // gives v2:u6.0, so the channel count follows the input. Overflow is one bit for each channel.
  const std::vector<PrimBlockCase> cases = {
      {"four shifts, three numbered inputs", &vorsk::A_SCALE_BLOCK,
       {{"scaleShiftVector", "(1 2 3 4)"}, {"scaleOutputType", "t:s12.4"}},
       {{"scalePortShift", ""}, {"0", "s16.8"}, {"1", "s16.8"}, {"2", "s16.8"}},
       wires,
       {{"port scalePortShift", "u2.0"},
        {"wire scaleWireData", "v3:s12.4"},
        {"wire scaleWireOverflow", "v3:u1.0"},
        {"wire 0", "s12.4"},
        {"wire 2", "s12.4"},
        {"wire (scaleWireOverflow 2)", "u1.0"}}},
      {"one shift, a vector-typed input", &vorsk::A_SCALE_BLOCK,
       {{"scaleShiftVector", "(0)"}, {"scaleOutputType", "t:v5:u6.0"}},
       {{"scalePortShift", ""}, {"scalePortData", "v2:s16.8"}},
       wires,
       {{"port scalePortShift", "u1.0"}, {"wire scaleWireData", "v2:u6.0"}, {"wire scaleWireOverflow", "v2:u1.0"}}},
      {"no shift vector: 32 bits; outputs typed without an input", &vorsk::A_SCALE_BLOCK,
       {{"scaleShiftVector", "7"}, {"scaleOutputType", "t:s12.4"}},
       {{"scalePortShift", ""}},
       wires,
       {{"port scalePortShift", "u32.0"},
        {"wire scaleWireData", "s12.4"},
        {"wire scaleWireOverflow", "u1.0"},
        {"wire 0", "-"}}},
  };
  checkIPCases(kClock, cases);
}

// ---------------------------------------------------------------- channel view

TEST_F(IPTypeTest, ChannelViewChecksValidAndChannelAndTypesItsOutputs) {
  // Valid and channel ports come out as u1.0 and u8.0, even where the driver has two bits or a
  // vector. The data outputs take the element type of the input, whether it arrives on numbered
  // ports or as one vector. Wire "2" is typed although only two inputs exist, so the number of
  // outputs is not limited by the number of input channels.
  const std::vector<PrimBlockCase> cases = {
      {"valid of two bits, channel a vector", &vorsk::A_CHANVIEW_BLOCK, {},
       {{"portValid", "u2.0"}, {"portChannel", "v2:u8.0"}, {"0", "s10.2"}, {"1", "s10.2"}},
       {"0", "1", "2", "wireValid"},
       {{"port portValid", "u1.0"},
        {"port portChannel", "u8.0"},
        {"wire 0", "s10.2"},
        {"wire 2", "s10.2"},
        {"wire wireValid", "u1.0"}}},
      {"a vector-typed data port", &vorsk::A_CHANVIEW_BLOCK, {},
       {{"portValid", "s1.0"}, {"portChannel", "u8.0"}, {"chanviewPortData", "v3:u4.0"}},
       {"0", "wireChannel"},
       {{"wire 0", "u4.0"}, {"wire wireChannel", "u8.0"}}},
  };
  checkIPCases(kClock, cases);
}

// ---------------------------------------------------------------- mixer

TEST_F(IPTypeTest, MixerOutputsWithAndWithoutQuadrature) {
  // Fixes the input rate at 10 MHz, which gives 24 slots at this clock, so the cases vary only the
  // channel and frequency counts.
  auto params = [](int channels, int freqs) {
    return std::vector<std::pair<std::string, std::string>>{
        {"mixerInputRate", "10000000"}, {"mixerChannelCount", std::to_string(channels)},
        {"mixerFreqCount", std::to_string(freqs)}};
  };
  // The wires numbered 1 tell whether there is a second physical output; with a scalar output they
  // must stay untyped.
  const std::vector<std::string> wires = {"mixerWireReal", "mixerWireQuadrature", "(mixerWireReal 0)",
                                          "(mixerWireReal 1)", "(mixerWireQuadrature 1)"};
  // With quadrature, two products are added, so s1.15 times s1.17 gives s2.32 plus one bit, s3.32.
  // Without it there is no sum: u2.14 gives s3.31 with the sine s1.17 on the real wire and s5.24
  // with the cosine s3.10 on the other. The output count works from physical inputs times
  // frequencies: 30 channels are two inputs, and 2 * 2 = 4 products fit the 24 slots of one wire,
  // while 2 * 13 = 26 need two. Counting all 30 channels instead would give 60 products and three
  // wires.
  const std::vector<PrimBlockCase> cases = {
      {"real and quadrature, one channel", &vorsk::A_MIXER_BLOCK, params(4, 2),
       {{"mixerPortReal", "s1.15"}, {"mixerPortQuadrature", "s1.15"}, {"mixerPortSin", "s1.17"},
        {"mixerPortCos", "s1.17"}},
       wires,
       {{"wire mixerWireReal", "s3.32"}, {"wire mixerWireQuadrature", "s3.32"}, {"wire (mixerWireReal 0)", "s3.32"},
        {"wire (mixerWireReal 1)", "-"}}},
      {"real only: sine and cosine widths apart", &vorsk::A_MIXER_BLOCK, params(16, 2),
       {{"mixerPortReal", "u2.14"}, {"mixerPortSin", "s1.17"}, {"mixerPortCos", "s3.10"}},
       wires,
       {{"wire mixerWireReal", "s3.31"}, {"wire mixerWireQuadrature", "s5.24"}}},
      {"real only, 30 channels: two physical inputs, P from 4", &vorsk::A_MIXER_BLOCK, params(30, 2),
       {{"mixerPortReal", "v2:s1.15"}, {"mixerPortSin", "s1.17"}, {"mixerPortCos", "s1.17"}},
       wires,
       {{"wire mixerWireReal", "s2.32"}, {"wire (mixerWireReal 0)", "s2.32"}}},
      {"quadrature, 48 frequencies: P of 2", &vorsk::A_MIXER_BLOCK, params(4, 48),
       {{"mixerPortReal", "s1.15"}, {"mixerPortQuadrature", "s1.15"}, {"mixerPortSin", "v2:s1.17"},
        {"mixerPortCos", "v2:s1.17"}},
       wires,
       {{"wire mixerWireReal", "v2:s3.32"}, {"wire (mixerWireReal 1)", "s3.32"},
        {"wire (mixerWireQuadrature 1)", "s3.32"}}},
      {"real only, 30 channels and 13 frequencies: P from 26 is 2", &vorsk::A_MIXER_BLOCK, params(30, 13),
       {{"mixerPortReal", "v2:s1.15"}, {"mixerPortSin", "s1.17"}, {"mixerPortCos", "s1.17"}},
       wires,
       {{"wire mixerWireReal", "v2:s2.32"}}},
      {"an untyped sine leaves the outputs open", &vorsk::A_MIXER_BLOCK, params(4, 2),
       {{"mixerPortReal", "s1.15"}, {"mixerPortSin", ""}, {"mixerPortCos", "s1.17"}},
       wires,
       {{"wire mixerWireReal", "-"}, {"wire mixerWireQuadrature", "-"}}},
      {"a float real input leaves the outputs open", &vorsk::A_MIXER_BLOCK, params(4, 2),
       {{"mixerPortReal", "f23.8"}, {"mixerPortSin", "s1.17"}, {"mixerPortCos", "s1.17"}},
       wires,
       {{"wire mixerWireReal", "-"}}},
      {"no channels: nothing typed, no restriction", &vorsk::A_MIXER_BLOCK, params(0, 2),
       {{"mixerPortReal", "s1.15"}, {"mixerPortSin", "s1.17"}, {"mixerPortCos", "s1.17"}},
       wires,
       {{"wire mixerWireReal", "-"}, {"wire mixerWireQuadrature", "-"}}},
      {"no frequencies", &vorsk::A_MIXER_BLOCK, params(4, 0),
       {{"mixerPortReal", "s1.15"}, {"mixerPortSin", "s1.17"}, {"mixerPortCos", "s1.17"}},
       wires,
       {{"wire mixerWireReal", "-"}}},
  };
  checkIPCases(kClock, cases);
}

} // namespace ipblock_types_test
