// Type information of the model-script export: type expressions, the
// Boolean search behind channel-out blocks, the type trace of missing
// types, and the chains of model blocks that lead to a model.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "mbits_support.h"
#include "util/feature_map.h"
#include "vorsk/key_constants.h"

namespace mbits_types {

using folder::MbitsPass;
using kitgen::sfix;
using kitgen::ufix;
using mbits_test::MbitsTest;
using vorsk::Block;
using vorsk::Model;
using vorsk::NumTypeSpec;
using vorsk::Wire;

// Puts type questions to the export pass on small designs built by hand, without running the
// export. The helpers build the recurring parts: a channel-in and channel-out pair, and a nested
// model that ends in a type pin. A test that asks for type text finishes its blocks first, then
// runs type inference and hands the results to the pass with a chain of model blocks through
// setTypeContext; the answer can depend on both. The missing-type test runs in a process of its
// own, because it starts the trace file and changes global settings.
class MbitsTypes : public MbitsTest {
protected:
  // The type comes in by value, so the vector length is added to a copy and the caller's type
  // stays scalar.
  NumTypeSpec vec(NumTypeSpec t, int n) {
    t.addVector(n);
    return t;
  }
  // A channel-in block "ci" reading valid, channel and the data inputs of m,
  // and a channel-out block "co" reading its outputs; returns co.
  Block* channelPair(Model* m, const std::vector<NumTypeSpec>& data) {
    // Valid and channel are tied by port key, data by port number. The inputs made here, "v", "c",
    // "d0", "d1" and so on, also become the port names of any model block that instantiates m.
    Block* ci = block(m, "ci", vorsk::A_CHANNEL_IN_BLOCK);
    connect(input(m, "v", ufix(1, 0)), ci, vorsk::A_PORT_VALID);
    connect(input(m, "c", ufix(8, 0)), ci, vorsk::A_PORT_CHANNEL);
    for (std::size_t i = 0; i < data.size(); ++i)
      connect(input(m, "d" + std::to_string(i), data[i]), ci, static_cast<int>(i));
    Block* co = block(m, "co", vorsk::A_CHANNEL_OUT_BLOCK);
    connect(keyWire(ci, vorsk::A_WIRE_VALID), co, vorsk::A_PORT_VALID);
    connect(keyWire(ci, vorsk::A_WIRE_CHANNEL), co, vorsk::A_PORT_CHANNEL);
    for (std::size_t i = 0; i < data.size(); ++i)
      connect(wire(ci, static_cast<int>(i)), co, static_cast<int>(i));
    // The outputs are made in the order valid, channel, data. Tests ask for them by position, so
    // data i is output 2 + i: index 2 is data 0 and index 3 is data 1.
    keyWire(co, vorsk::A_WIRE_VALID);
    keyWire(co, vorsk::A_WIRE_CHANNEL);
    for (std::size_t i = 0; i < data.size(); ++i) wire(co, static_cast<int>(i));
    return co;
  }
  // A model "inner" whose input "x" feeds a type pin, with or without the
  // Boolean flag (a text value, "" for none).
  Model* booleanSink(const std::string& name, const std::string& flag) {
    Model* inner = model(name, false);
    Wire* x = wire(block(inner, "in", vorsk::A_INPUT_BLOCK), "x");
    Block* pin = block(inner, "pin", vorsk::A_TYPE_PIN_BLOCK);
    connect(x, pin, 0);
    // An empty flag leaves the key off the pin altogether, which is a different case from a key
    // set to false. Tests cover both, and neither makes the type Boolean.
    if (flag == "true") set(pin, vorsk::A_HAS_BOOLEAN_TYPE, vorsk::A_TRUE);
    if (flag == "false") set(pin, vorsk::A_HAS_BOOLEAN_TYPE, vorsk::A_FALSE);
    return inner;
  }
};

// Asks for each type twice, once as an output of the input block and once as an input of the block
// that reads it. Both questions must give the same text.
TEST_F(MbitsTypes, TypeExpressionsOfFixedFloatAndVectorTypes) {
  Model* top = model("top");
  struct Row {
    NumTypeSpec type;
    const char* expression;
  };
  // A fixed-point expression holds total width, fraction bits and sign, so sfix(4, 12) gives 4 +
  // 12 = 16 bits with 12 of them fraction. With an 8-bit exponent, the rows with 40 and 41
  // mantissa bits mark the border where Single turns into Double. A vector wraps the text of its
  // element type and adds the length.
  const std::vector<Row> rows = {
      {sfix(4, 12), "Type(16, 12, true)"},
      {ufix(1, 0), "Type(1, 0, false)"},
      {NumTypeSpec::sfloatIEEE(23, 8), "Single()"},
      {NumTypeSpec::sfloatIEEE(52, 11), "Double()"},
      {NumTypeSpec::sfloatIEEE(40, 8), "Single()"},
      {NumTypeSpec::sfloatIEEE(41, 8), "Double()"},
      {NumTypeSpec::sfloatFPLib(23, 8), "Single()"},
      {vec(sfix(1, 15), 8), "createVectorType(Type(16, 15, true), 8)"},
      {vec(NumTypeSpec::sfloatIEEE(52, 11), 3), "createVectorType(Double(), 3)"},
  };
  std::vector<Block*> readers;
  // The inputs share one block, so row i must be added i-th: its position is the output index used
  // in the checks below.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Wire* w = input(top, "w" + std::to_string(i), rows[i].type);
    readers.push_back(block(top, "r" + std::to_string(i), vorsk::A_NEG_BLOCK));
    connect(w, readers.back(), 0);
    out(readers.back());
  }
  MbitsPass pass;
  pass.setTypeContext(inferTypes(), {});
  const Block* in = top->getBlock(str("in"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(pass.getTypeInfoString(in, false, static_cast<int>(i)), rows[i].expression) << i;
    EXPECT_EQ(pass.getTypeInfoString(readers[i], true, 0), rows[i].expression) << i;
  }
}

// The search runs from co's data output into the model block's port "x", on to inner's input of
// that name, and ends at the pin. Only a pin flagged true turns the one-bit type into Boolean.
TEST_F(MbitsTypes, ChannelOutOutputsFeedingABooleanPinThroughASubsystemAreBoolean) {
  struct Row {
    const char* what;
    const char* flag;
    bool vector;
    const char* expression;
  };
  const std::vector<Row> rows = {
      {"flagged pin", "true", false, "Boolean()"},
      {"flagged pin, vector", "true", true, "createVectorType(Boolean(), 4)"},
      {"pin without the flag", "", false, "Type(1, 0, false)"},
      {"pin flagged false", "false", false, "Type(1, 0, false)"},
  };
  // All rows add to the same design, so the number keeps the model names apart: "top0" with
  // "inner0", then "top1" with "inner1".
  int n = 0;
  for (const Row& row : rows) {
    // Each row in models of its own.
    const std::string suffix = std::to_string(n++);
    Model* top = model("top" + suffix);
    const NumTypeSpec data = row.vector ? vec(ufix(1, 0), 4) : ufix(1, 0);
    Block* co = channelPair(top, {data});
    Model* inner = booleanSink("inner" + suffix, row.flag);
    Block* sub = instance(top, "sub", inner);
    connect(co->getWire(num(0L)), sub, std::string("x"));
    // The same output also reaches the top's output block (chain empty).
    output(top, "q", co->getWire(num(0L)));
    MbitsPass pass;
    pass.setTypeContext(inferTypes(), {});
    // valid, channel, then data 0.
    EXPECT_EQ(pass.getTypeInfoString(co, false, 2), row.expression) << row.what;
    // Inputs of a channel-out block are never Boolean.
    EXPECT_EQ(pass.getTypeInfoString(co, true, 2), row.vector ? "createVectorType(Type(1, 0, false), 4)" : "Type(1, 0, false)")
        << row.what;
  }
}

// Covers the way up, out of a nested model. The search can only go on past core's output "y" when
// the chain says which model block stands for core.
TEST_F(MbitsTypes, TheBooleanSearchLeavesANestedModelThroughItsOutputAndFollowsUnpacks) {
  // top: model block "mb" of "core" -> type pin with the flag; core holds
  // the channel blocks and sends data 0 to its output "y".
  Model* core = model("core", false);
  // Data 0 is a single bit that leaves core through "y"; data 1 is a vector of two that stays
  // inside.
  Block* co = channelPair(core, {ufix(1, 0), vec(ufix(1, 0), 2)});
  output(core, "y", co->getWire(num(0L)));
  // Data 1 goes through a vector unpack into a flagged cast.
  Block* unpack = block(core, "unpack", vorsk::A_VUNPACK_BLOCK);
  connect(co->getWire(num(1L)), unpack, 0);
  Block* cast = block(core, "cast", vorsk::A_CAST_BLOCK);
  set(cast, vorsk::A_HAS_BOOLEAN_TYPE, vorsk::A_TRUE);
  // Only element 0 reaches the flagged cast, while element 1 has no reader. One flagged element is
  // enough to make the whole vector Boolean.
  connect(wire(unpack, 0), cast, 0);
  wire(unpack, 1);
  Model* top = model("top");
  Block* mb = instance(top, "mb", core);
  // The port names are those of core's inputs, which channelPair created; data needs "d0" and "d1"
  // because two types were passed.
  connect(input(top, "v", ufix(1, 0)), mb, std::string("v"));
  connect(input(top, "c", ufix(8, 0)), mb, std::string("c"));
  connect(input(top, "d0", ufix(1, 0)), mb, std::string("d0"));
  connect(input(top, "d1", vec(ufix(1, 0), 2)), mb, std::string("d1"));
  Block* pin = block(top, "pin", vorsk::A_TYPE_PIN_BLOCK);
  set(pin, vorsk::A_HAS_BOOLEAN_TYPE, vorsk::A_TRUE);
  connect(wire(mb, "y"), pin, 0);
  MbitsPass pass;
  vorsk::GlobalTypePass* types = inferTypes();
  // With {mb} as the chain, the search leaves core at "y", continues at mb's output "y" in top and
  // finds the flagged pin there.
  pass.setTypeContext(types, {mb});
  EXPECT_EQ(pass.getTypeInfoString(co, false, 2), "Boolean()");
  EXPECT_EQ(pass.getTypeInfoString(co, false, 3), "createVectorType(Boolean(), 2)");
  // Under an empty chain the output block ends the search.
  pass.setTypeContext(types, {});
  // The same question with only the chain changed. The check asks just that the answer is not
  // Boolean and leaves the exact text open.
  const std::string plain = pass.getTypeInfoString(co, false, 2);
  EXPECT_NE(plain, "Boolean()");
  // The valid output reaches no pin.
  pass.setTypeContext(types, {mb});
  // Valid goes nowhere beyond co, so even with the full chain it keeps its plain one-bit type.
  EXPECT_EQ(pass.getTypeInfoString(co, false, 0), "Type(1, 0, false)");
}

TEST_F(MbitsTypes, OnlyConstantsCastsTablesMemoriesAndCountersTakeATypeExpression) {
  Model* top = model("top");
  MbitsPass pass;
  const std::vector<const vorsk::StaticString*> with = {&vorsk::A_CONST_BLOCK, &vorsk::A_CAST_BLOCK, &vorsk::A_LUT_BLOCK,
                                                        &vorsk::A_DUAL_MEM_BLOCK, &vorsk::A_COUNTER_BLOCK};
  const std::vector<const vorsk::StaticString*> without = {&vorsk::A_MODEL_BLOCK, &vorsk::A_ADD_BLOCK, &vorsk::A_DELAY_BLOCK,
                                                           &vorsk::A_TYPE_PIN_BLOCK, &vorsk::A_CHANNEL_OUT_BLOCK,
                                                           &vorsk::A_SEQUENCE_BLOCK, &vorsk::A_INPUT_BLOCK};
  int n = 0;
  // The running number goes on through both loops, so no two blocks in top share a name.
  for (const auto* type : with) EXPECT_TRUE(pass.blockCanSetTypeInfo(block(top, "b" + std::to_string(n++), *type))) << type->getString();
  for (const auto* type : without) EXPECT_FALSE(pass.blockCanSetTypeInfo(block(top, "b" + std::to_string(n++), *type))) << type->getString();
  // A block without any type must be answered with false as well.
  EXPECT_FALSE(pass.blockCanSetTypeInfo(vorsk::Block::create(*top, "untyped")));
  // The size matches the list of accepted types above, so a type added to the pass shows up here
  // even when no row asks about it.
  EXPECT_EQ(pass.getTypeInfoBlockTypes().size(), 5u);
}

// The design is a small tree: top holds t1, which leads to mid, and t0, which leads to leaf
// directly; mid holds two instances of leaf. Nothing instantiates lonely.
TEST_F(MbitsTypes, ReferenceChainsToAModel) {
  Model* leaf = model("leaf", false);
  Model* mid = model("mid", false);
  Model* top = model("top");
  Model* lonely = model("lonely", false);
  Block* m1 = instance(mid, "m1", leaf);
  Block* m2 = instance(mid, "m2", leaf);
  Block* t1 = instance(top, "t1", mid);
  Block* t0 = instance(top, "t0", leaf);
  // Not a model block, so the walk has to pass over it without adding a chain.
  block(top, "other", vorsk::A_NEG_BLOCK);
  MbitsPass pass;
  using Chain = MbitsPass::RefChain;
  // A model reaches itself by one chain that adds nothing to the prefix. This list with one empty
  // chain differs from the empty list, which means no way was found.
  EXPECT_EQ(pass.getAllRefChainsToModel(top, top, {}), std::vector<Chain>{Chain{}});
  EXPECT_EQ(pass.getAllRefChainsToModel(top, top, {t0}), std::vector<Chain>{Chain{t0}});
  EXPECT_EQ(pass.getAllRefChainsToModel(mid, leaf, {}), (std::vector<Chain>{{m1}, {m2}}));
  // Depth first, blocks in model order: t0 before t1.
  EXPECT_EQ(pass.getAllRefChainsToModel(top, leaf, {}), (std::vector<Chain>{{t0}, {t1, m1}, {t1, m2}}));
  // The prefix goes unchanged in front of every chain found. It is not matched against the start
  // model: t1 leads to mid, yet the walk starts at top.
  EXPECT_EQ(pass.getAllRefChainsToModel(top, leaf, {t1}), (std::vector<Chain>{{t1, t0}, {t1, t1, m1}, {t1, t1, m2}}));
  EXPECT_TRUE(pass.getAllRefChainsToModel(top, lonely, {}).empty());
  // The walk only goes down from the start model, so leaf never reaches top.
  EXPECT_TRUE(pass.getAllRefChainsToModel(leaf, top, {}).empty());
}

// A missing type: the trace file and the four settings, in a fresh process
// (the trace is started once per process).
TEST_F(MbitsTypes, MissingTypesWriteTheTypeTraceAsTheSettingsSay) {
  Model* top = model("top");
  // Nothing feeds mystery, so inference has no type to pass on to it or to reader.
  Block* mystery = block(top, "mystery", vorsk::A_NEG_BLOCK);
  Block* reader = block(top, "reader", vorsk::A_NEG_BLOCK);
  connect(out(mystery), reader, 0);
  out(reader);
  // Runs wholly in the child process. The settings it changes and the trace it starts therefore
  // never reach the other tests.
  const auto run = [&] {
    MbitsPass pass;
    pass.setTypeContext(inferTypes(), {});
    // Turns both outcomes into text, a returned string or the thrown message id, so that one log
    // can record all seven calls.
    const auto ask = [&]() -> std::string {
      try {
        const std::string text = pass.getTypeInfoString(reader, false, 0);
        return "returned '" + text + "'";
      } catch (const MbitsPass::MBitsPassFailedException& e) {
        return "thrown " + e.getMessageId() + (e.hasParameters() ? " with parameters" : "");
      }
    };
    const auto trace = [&] { return fileText("typeTrace.txt"); };
    const auto setAll = [](bool debug, bool general, bool traced, bool stop) {
      util::SetFeatureBoolean("TypeDebug", debug);
      util::SetFeatureBoolean("TypeDebugGeneral", general);
      util::SetFeatureBoolean("TypeDebugTrace", traced);
      util::SetFeatureBoolean("TypeDebugStopAfterFailure", stop);
    };
    std::string log;
    { std::ofstream stale(dir.file("typeTrace.txt")); stale << "stale\n"; }
    // Defaults: both reports, then the failure; the first truncates.
    log += "1 " + ask() + "\n";
    // The text of one complete report, kept as the measure for all later calls.
    const std::string both = trace();
    log += std::string("stale gone: ") + (both.find("stale") == std::string::npos ? "yes" : "no") + "\n";
    log += std::string("written: ") + (both.empty() ? "no" : "yes") + "\n";
    log += "2 " + ask() + "\n";
    // Twice the same text proves that the second call appended and that a report does not vary
    // from call to call.
    log += std::string("appended: ") + (trace() == both + both ? "yes" : "no") + "\n";
    setAll(true, false, true, true);
    const std::string before3 = trace();
    log += "3 " + ask() + "\n";
    // Cutting at the earlier length leaves just what this call added to the file.
    const std::string traceOnly = trace().substr(before3.size());
    setAll(true, true, false, true);
    const std::string before4 = trace();
    log += "4 " + ask() + "\n";
    const std::string causeOnly = trace().substr(before4.size());
    // Each half was written alone under its own setting. Joined with the cause first they must
    // equal the full report, and neither may be empty.
    log += std::string("cause then trace: ") + (both == causeOnly + traceOnly && !causeOnly.empty() && !traceOnly.empty() ? "yes" : "no") + "\n";
    // With TypeDebug off the other two report settings have no effect, but the failure is still
    // thrown.
    setAll(false, true, true, true);
    const std::string before5 = trace();
    log += "5 " + ask() + "\n";
    log += std::string("unchanged: ") + (trace() == before5 ? "yes" : "no") + "\n";
    // Without the stop setting the call returns an empty text instead of throwing, while the
    // report is still written.
    setAll(true, true, true, false);
    log += "6 " + ask() + "\n";
    // Compared with the length before call 5, which added nothing, so exactly one full report has
    // come on top.
    log += std::string("grew: ") + (trace() == before5 + both ? "yes" : "no") + "\n";
    setAll(false, true, true, false);
    log += "7 " + ask() + "\n";
    return log;
  };
  // The comparison happens in the child, and this process sees only its exit code.
  EXPECT_CHILD_TEXT(run, "1 thrown MBITS_PASS_TYPE_INFRERENCE_FAILED\n"
                         "stale gone: yes\n"
                         "written: yes\n"
                         "2 thrown MBITS_PASS_TYPE_INFRERENCE_FAILED\n"
                         "appended: yes\n"
                         "3 thrown MBITS_PASS_TYPE_INFRERENCE_FAILED\n"
                         "4 thrown MBITS_PASS_TYPE_INFRERENCE_FAILED\n"
                         "cause then trace: yes\n"
                         "5 thrown MBITS_PASS_TYPE_INFRERENCE_FAILED\n"
                         "unchanged: yes\n"
                         "6 returned ''\n"
                         "grew: yes\n"
                         "7 returned ''\n");
}

TEST_F(MbitsTypes, TheFailureCarriesItsIdAndParameters) {
  const MbitsPass::MBitsPassFailedException plain("ID_A");
  EXPECT_EQ(plain.getMessageId(), "ID_A");
  EXPECT_FALSE(plain.hasParameters());
  EXPECT_TRUE(plain.getParameters().empty());
  const MbitsPass::MBitsPassFailedException withParams("ID_B", {{"k", "v"}});
  // The id and the parameters must survive a copy, since throwing may copy an exception object.
  const MbitsPass::MBitsPassFailedException copy(withParams);
  EXPECT_EQ(copy.getMessageId(), "ID_B");
  EXPECT_TRUE(copy.hasParameters());
  EXPECT_EQ(copy.getParameters(), (std::map<std::string, std::string>{{"k", "v"}}));
  // Built with an empty map, it still counts as carrying parameters.
  EXPECT_TRUE(MbitsPass::MBitsPassFailedException("ID_C", {}).hasParameters());
}

} // namespace mbits_types
