// The interface blocks of the memory-mapped and streaming standard: which
// signals each block types, with which widths.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/block_libraries.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_names.h"
#include "vorsk/meridelblocks.h"
#include "vorsk/wire.h"
#include "test_design.h"

namespace {

using vorsk::Block;
using vorsk::Model;
using vorsk::StaticString;

// Built once, on the first call, and shared from then on. interfaceBlock makes one wire for each
// key, so a signal left out here has no wire and could not show up in a result, typed or not.
const std::vector<const StaticString*>& mmSignalKeys() {
  static const std::vector<const StaticString*> keys = {
      &vorsk::A_MERIDEL_MM_ADDRESS,         &vorsk::A_MERIDEL_MM_BEGINTRANSFER,  &vorsk::A_MERIDEL_MM_BYTEENABLE,
      &vorsk::A_MERIDEL_MM_BYTEENABLE_N,    &vorsk::A_MERIDEL_MM_DEBUGACCESS,    &vorsk::A_MERIDEL_MM_READ,
      &vorsk::A_MERIDEL_MM_READ_N,          &vorsk::A_MERIDEL_MM_READDATA,       &vorsk::A_MERIDEL_MM_WRITE,
      &vorsk::A_MERIDEL_MM_WRITE_N,         &vorsk::A_MERIDEL_MM_WRITEDATA,      &vorsk::A_MERIDEL_MM_LOCK,
      &vorsk::A_MERIDEL_MM_WAITREQUEST,     &vorsk::A_MERIDEL_MM_WAITREQUEST_N,  &vorsk::A_MERIDEL_MM_READDATAVALID,
      &vorsk::A_MERIDEL_MM_READDATAVALID_N, &vorsk::A_MERIDEL_MM_BURSTCOUNT,     &vorsk::A_MERIDEL_MM_BEGINBURSTTRANSFER};
  return keys;
}

// The streaming counterpart of mmSignalKeys, with the same use: a key missing here means a wire
// missing from the blocks under test.
const std::vector<const StaticString*>& stSignalKeys() {
  static const std::vector<const StaticString*> keys = {
      &vorsk::A_MERIDEL_ST_CHANNEL, &vorsk::A_MERIDEL_ST_DATA,          &vorsk::A_MERIDEL_ST_ERROR,
      &vorsk::A_MERIDEL_ST_READY,   &vorsk::A_MERIDEL_ST_VALID,         &vorsk::A_MERIDEL_ST_EMPTY,
      &vorsk::A_MERIDEL_ST_STARTOFPACKET, &vorsk::A_MERIDEL_ST_ENDOFPACKET};
  return keys;
}

// Fixture that gives a block more wires than its class handles, runs the type passes and reads
// back which wires received a type. Because both signal families are present, a handler that typed
// too much fails a test just as one that typed too little.
class MeridelBlockTest : public test_design::TypeDesignTest {
protected:
  // An interface block with an output wire for every MM signal of the
  // interface "mm" and every ST signal of the interface "st" (active-low
  // ones included), and the interface-name parameters.
  Block* interfaceBlock(Model* m, const StaticString& kind) {
    // The name has to be "b", since typedSignals picks its lines by the prefix "wire b.(".
    Block* b = block(m, "b", &kind);
    // The two names must equal those used for the wire names below. A wire named for another
    // interface stays untyped, as the "in1" wire of a later test shows.
    setParam(b, vorsk::A_MERIDEL_MM_INTERFACE_NAME, vorsk::StringValue::get("mm", ctx));
    setParam(b, vorsk::A_MERIDEL_ST_INTERFACE_NAME, vorsk::StringValue::get("st", ctx));
    // Wires of both families are created whatever the kind, so that an MM block typing an ST
    // signal, or the reverse, would add an entry to the result.
    for (const StaticString* k : mmSignalKeys())
      vorsk::Wire::create(*b, vorsk::PureValueRef(vorsk::getMeridelMMPortName(k->get(ctx), vorsk::StringValue::get("mm", ctx))));
    for (const StaticString* k : stSignalKeys())
      vorsk::Wire::create(*b, vorsk::PureValueRef(vorsk::getMeridelSTPortName(k->get(ctx), vorsk::StringValue::get("st", ctx))));
    return b;
  }
  // "tag type" of every typed wire of the block.
  std::vector<std::string> typedSignals(Model* m) {
    // The passes take no model, and earlier cases leave their models in the design. Passing m to
    // typeLines narrows the result to the model asked for.
    test_design::TypeRun run = runTypePasses();
    std::vector<std::string> result;
    // The opening parenthesis belongs to the tuple name of an interface signal. Port lines and
    // wires of other blocks do not match.
    const std::string prefix = "wire b.(";
    for (const std::string& line : typeLines(*run.types, *m)) {
      // The prefix test has to come first: it ensures the line is long enough for substr, whose
      // start would otherwise wrap around on a line of fewer than two characters. A trailing " -"
      // marks a wire without a type.
      if (line.rfind(prefix, 0) != 0 || line.substr(line.size() - 2) == " -") continue;
      // "wire b.(mm readdata) u32.0" -> "readdata u32.0"
      const std::size_t space = line.find(' ', prefix.size());
      // In the example above the space is at 10 and the parenthesis at 19, so the eight characters
      // from 11 are the signal name, and the text from 20 on, with its leading space, is the type.
      const std::size_t close = line.find(')', space);
      result.push_back(line.substr(space + 1, close - space - 1) + line.substr(close + 1));
    }
    // The expected lists go through the same helper, so both sides of a comparison have the same
    // form.
    return test_design::lines(result);
  }
};

// Whole lists are compared, so a signal that a case does not list must have stayed untyped. No
// list names an active-low signal, although interfaceBlock creates wires for those too.
TEST_F(MeridelBlockTest, EachInterfaceBlockTypesItsSignals) {
  struct Case {
    const char* what;
    const StaticString* kind;
    // Set on the block itself. A numeric width here wins over the model's, even when it is too
    // small to be usable.
    std::vector<std::pair<const StaticString*, std::string>> params;       // value texts
    // Set on the model, where the MM widths are looked up when the block has no numeric one. The
    // streaming widths have no such fallback.
    std::vector<std::pair<const StaticString*, std::string>> modelParams;  // value texts
    std::vector<std::string> typed;
  };
  // One-bit commands common to the slave-in and master-out blocks. They need no width parameter
  // and are typed even when the data width is 0.
  const std::vector<std::string> mmCommandOnes = {"begintransfer u1.0", "debugaccess u1.0", "lock u1.0", "read u1.0",
                                                  "write u1.0"};
  // The base is taken by value, so the shared command list stays as it is for the next case.
  auto with = [](std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  // Some cases show which width counts. In the second, the block's burst count width 3 beats the
  // model's 9, while the address takes 12 from the model. Widths 0 and -4 on the block leave
  // address, writedata and byteenable untyped although the model offers 16 and 8. With busExpose
  // "true" the data signal loses its type but byteenable keeps the one derived from the data
  // width: 64 / 8 = 8. The value "yes" does not count as true.
  const std::vector<Case> cases = {
      {"slave in", &vorsk::A_MERIDEL_MM_SLAVE_IN_BLOCK,
       {{&vorsk::A_MERIDEL_MM_DATA_WIDTH, "32"}, {&vorsk::A_MERIDEL_MM_ADDRESS_WIDTH, "10"}}, {},
       with(mmCommandOnes, {"address u10.0", "writedata u32.0", "byteenable u4.0", "beginbursttransfer u1.0"})},
      {"slave in, 8-bit data, burst count from the block", &vorsk::A_MERIDEL_MM_SLAVE_IN_BLOCK,
       {{&vorsk::A_MERIDEL_MM_DATA_WIDTH, "8"}, {&vorsk::A_MERIDEL_MM_BURSTCOUNT_WIDTH, "3"}},
       {{&vorsk::A_SYNTH_BUS_BURST_COUNT_WIDTH, "9"}, {&vorsk::A_SYNTH_BUS_ADDR_WIDTH, "12"}},
       with(mmCommandOnes, {"address u12.0", "writedata u8.0", "byteenable u2.0", "burstcount u3.0",
                            "beginbursttransfer u1.0"})},
      {"master in, data width from the model", &vorsk::A_MERIDEL_MM_MASTER_IN_BLOCK, {},
       {{&vorsk::A_SYNTH_BUS_DATA_WIDTH, "16"}},
       {"readdata u16.0", "waitrequest u1.0", "readdatavalid u1.0"}},
      {"slave out, exposed", &vorsk::A_MERIDEL_MM_SLAVE_OUT_BLOCK,
       {{&vorsk::A_MERIDEL_MM_DATA_WIDTH, "32"}, {&vorsk::A_BUS_EXPOSE, "true"}}, {},
       {"waitrequest u1.0", "readdatavalid u1.0"}},
      {"slave out, busExpose other than true", &vorsk::A_MERIDEL_MM_SLAVE_OUT_BLOCK,
       {{&vorsk::A_MERIDEL_MM_DATA_WIDTH, "24"}, {&vorsk::A_BUS_EXPOSE, "yes"}}, {},
       {"readdata u24.0", "waitrequest u1.0", "readdatavalid u1.0"}},
      {"master out: no begin-burst-transfer", &vorsk::A_MERIDEL_MM_MASTER_OUT_BLOCK,
       {{&vorsk::A_MERIDEL_MM_DATA_WIDTH, "33"}, {&vorsk::A_MERIDEL_MM_ADDRESS_WIDTH, "5"}},
       {{&vorsk::A_SYNTH_BUS_BURST_COUNT_WIDTH, "4"}},
       with(mmCommandOnes, {"address u5.0", "writedata u33.0", "byteenable u5.0", "burstcount u4.0"})},
      {"master out, exposed, 64-bit", &vorsk::A_MERIDEL_MM_MASTER_OUT_BLOCK,
       {{&vorsk::A_MERIDEL_MM_DATA_WIDTH, "64"}, {&vorsk::A_BUS_EXPOSE, "true"}}, {},
       with(mmCommandOnes, {"byteenable u8.0"})},
      {"widths below one bit stay untyped, no model fallback", &vorsk::A_MERIDEL_MM_SLAVE_IN_BLOCK,
       {{&vorsk::A_MERIDEL_MM_DATA_WIDTH, "0"}, {&vorsk::A_MERIDEL_MM_ADDRESS_WIDTH, "-4"}},
       {{&vorsk::A_SYNTH_BUS_DATA_WIDTH, "16"}, {&vorsk::A_SYNTH_BUS_ADDR_WIDTH, "8"}},
       with(mmCommandOnes, {"beginbursttransfer u1.0"})},
      {"a string width counts as absent", &vorsk::A_MERIDEL_MM_MASTER_IN_BLOCK,
       {{&vorsk::A_MERIDEL_MM_DATA_WIDTH, "\"32\""}}, {{&vorsk::A_SYNTH_BUS_DATA_WIDTH, "16"}},
       {"readdata u16.0", "waitrequest u1.0", "readdatavalid u1.0"}},
      {"sink in without channel width", &vorsk::A_MERIDEL_ST_SINK_IN_BLOCK,
       {{&vorsk::A_MERIDEL_ST_DATA_WIDTH, "8"}, {&vorsk::A_MERIDEL_ST_ERROR_WIDTH, "2"},
        {&vorsk::A_MERIDEL_ST_EMPTY_WIDTH, "1"}, {&vorsk::A_MERIDEL_MM_DATA_WIDTH, "32"}},
       {{&vorsk::A_SYNTH_BUS_DATA_WIDTH, "16"}},
       {"data u8.0", "error u2.0", "empty u1.0", "valid u1.0", "startofpacket u1.0", "endofpacket u1.0"}},
      {"source out, no model fallback for streaming widths", &vorsk::A_MERIDEL_ST_SOURCE_OUT_BLOCK,
       {{&vorsk::A_MERIDEL_ST_CHANNEL_WIDTH, "4"}, {&vorsk::A_MERIDEL_ST_DATA_WIDTH, "0"}},
       {{&vorsk::A_SYNTH_BUS_DATA_WIDTH, "16"}},
       {"channel u4.0", "valid u1.0", "startofpacket u1.0", "endofpacket u1.0"}},
      {"source in", &vorsk::A_MERIDEL_ST_SOURCE_IN_BLOCK, {{&vorsk::A_MERIDEL_ST_DATA_WIDTH, "8"}}, {},
       {"ready u1.0"}},
      {"sink out", &vorsk::A_MERIDEL_ST_SINK_OUT_BLOCK, {{&vorsk::A_MERIDEL_ST_DATA_WIDTH, "8"}}, {},
       {"ready u1.0"}},
      {"streaming sink", &vorsk::A_MERIDEL_ST_SINK_BLOCK, {{&vorsk::A_MERIDEL_ST_DATA_WIDTH, "16"}}, {},
       {"ready u1.0", "data u16.0", "valid u1.0", "startofpacket u1.0", "endofpacket u1.0"}},
      {"streaming source", &vorsk::A_MERIDEL_ST_SOURCE_BLOCK,
       {{&vorsk::A_MERIDEL_ST_CHANNEL_WIDTH, "3"}, {&vorsk::A_MERIDEL_ST_EMPTY_WIDTH, "2"}}, {},
       {"ready u1.0", "channel u3.0", "empty u2.0", "valid u1.0", "startofpacket u1.0", "endofpacket u1.0"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    // The cases share one design, so each model gets a name of its own.
    Model* m = model("m" + std::to_string(index++));
    Block* b = interfaceBlock(m, *c.kind);
    // Setting parameters after the wires exist is fine, because types are worked out only when
    // typedSignals runs the passes.
    for (const auto& [k, value] : c.params) setParam(b, *k, pv(value));
    for (const auto& [k, value] : c.modelParams) setParam(m, *k, pv(value));
    EXPECT_EQ(typedSignals(m), test_design::lines(c.typed)) << c.what;
  }
  // Covers all cases together: unusable widths and unset parameters leave signals untyped without
  // a message.
  EXPECT_TRUE(listener.messages.empty());
}

// The count is the data width divided by eight, rounded up, with a floor of two. Width 17 gives 3,
// width 33 gives 5, and width 1 would give 1 but is raised to 2.
TEST_F(MeridelBlockTest, ByteEnablesCoverEveryByteAndAreAtLeastTwo) {
  // The pairs 16 and 17, and 32 and 33, sit on either side of a byte boundary, where rounding down
  // would go wrong.
  const std::vector<std::pair<int, int>> widths = {{1, 2}, {8, 2}, {16, 2}, {17, 3}, {24, 3},
                                                   {32, 4}, {33, 5}, {64, 8}, {1000, 125}};
  int index = 0;
  for (const auto& [data, enables] : widths) {
    Model* m = model("m" + std::to_string(index++));
    Block* b = interfaceBlock(m, vorsk::A_MERIDEL_MM_MASTER_OUT_BLOCK);
    setParam(b, vorsk::A_MERIDEL_MM_DATA_WIDTH, num(data));
    const std::vector<std::string> typed = typedSignals(m);
    // std::find compares whole entries, so the width must match exactly. The other typed signals
    // of the block play no part here.
    EXPECT_NE(std::find(typed.begin(), typed.end(), "byteenable u" + std::to_string(enables) + ".0"), typed.end())
        << data;
  }
}

TEST_F(MeridelBlockTest, SignalsAreNamedByTheBlocksInterfaceNameAndBothPortsAndWiresAreTyped) {
  Model* m = model("m");
  Block* b = block(m, "b", &vorsk::A_MERIDEL_ST_SINK_IN_BLOCK);
  setParam(b, vorsk::A_MERIDEL_ST_INTERFACE_NAME, vorsk::StringValue::get("in0", ctx));
  // The two names differ in the interface part alone, so a difference in typing can only come from
  // the block's interface name, "in0".
  const vorsk::PureValueRef valid(vorsk::getMeridelSTPortName(vorsk::A_MERIDEL_ST_VALID.get(ctx), vorsk::StringValue::get("in0", ctx)));
  const vorsk::PureValueRef other(vorsk::getMeridelSTPortName(vorsk::A_MERIDEL_ST_VALID.get(ctx), vorsk::StringValue::get("in1", ctx)));
  // The source wire is given no type. Whatever type it has at the end has come back from the port
  // it drives.
  connect(sourceWire(m, "s", ""), b, valid);
  vorsk::Wire::create(*b, valid);
  vorsk::Wire::create(*b, other);
  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> types = typeLines(*run.types, *m);
  EXPECT_EQ(test_design::typeOf(types, "port b.(in0 valid)"), "u1.0");
  EXPECT_EQ(test_design::typeOf(types, "wire b.(in0 valid)"), "u1.0");
  // The signal is a valid, but of an interface this block does not name.
  EXPECT_EQ(test_design::typeOf(types, "wire b.(in1 valid)"), "-");
  EXPECT_EQ(test_design::typeOf(types, "wire s.out"), "u1.0");
}

TEST_F(MeridelBlockTest, TheRegistrationInstallsOneTypeHandlerPerBlockClass) {
  struct Row {
    const StaticString* kind;
    const char* handler;
  };
  // The first matching cast decides. If one handler class ever derives from another in this chain,
  // the derived one has to be tested first.
  auto handlerName = [this](const StaticString& kind) -> std::string {
    const auto* h = ctx->getBlockClass(kind.get(ctx))->lookup<vorsk::TypeInferHandler2>();
    // Tells a class without a handler apart from one whose handler is of a type not listed here.
    if (!h) return "none";
    if (dynamic_cast<const vorsk::internal::MeridelMMSlaveInTypeHandler*>(h)) return "MMSlaveIn";
    if (dynamic_cast<const vorsk::internal::MeridelMMSlaveOutTypeHandler*>(h)) return "MMSlaveOut";
    if (dynamic_cast<const vorsk::internal::MeridelMMMasterInTypeHandler*>(h)) return "MMMasterIn";
    if (dynamic_cast<const vorsk::internal::MeridelMMMasterOutTypeHandler*>(h)) return "MMMasterOut";
    if (dynamic_cast<const vorsk::internal::MeridelSTSinkToSourceTypeHandler*>(h)) return "STSinkToSource";
    if (dynamic_cast<const vorsk::internal::MeridelSTSourceToSinkTypeHandler*>(h)) return "STSourceToSink";
    if (dynamic_cast<const vorsk::internal::MeridelStSinkBlockTypeHandler*>(h)) return "StSinkBlock";
    if (dynamic_cast<const vorsk::internal::MeridelStSourceBlockTypeHandler*>(h)) return "StSourceBlock";
    return "other";
  };
  // Streaming handlers follow the direction of the signals, not the name of the block. Source-in
  // and sink-out carry ready and share one handler type; sink-in and source-out carry data, valid
  // and the packet marks and share the other.
  const std::vector<Row> rows = {
      {&vorsk::A_MERIDEL_MM_SLAVE_IN_BLOCK, "MMSlaveIn"},     {&vorsk::A_MERIDEL_MM_SLAVE_OUT_BLOCK, "MMSlaveOut"},
      {&vorsk::A_MERIDEL_MM_MASTER_IN_BLOCK, "MMMasterIn"},   {&vorsk::A_MERIDEL_MM_MASTER_OUT_BLOCK, "MMMasterOut"},
      {&vorsk::A_MERIDEL_ST_SOURCE_IN_BLOCK, "STSinkToSource"}, {&vorsk::A_MERIDEL_ST_SOURCE_OUT_BLOCK, "STSourceToSink"},
      {&vorsk::A_MERIDEL_ST_SINK_IN_BLOCK, "STSourceToSink"}, {&vorsk::A_MERIDEL_ST_SINK_OUT_BLOCK, "STSinkToSource"},
      {&vorsk::A_MERIDEL_ST_SINK_BLOCK, "StSinkBlock"},       {&vorsk::A_MERIDEL_ST_SOURCE_BLOCK, "StSourceBlock"},
  };
  for (const Row& row : rows) EXPECT_EQ(handlerName(*row.kind), row.handler) << row.kind->getString();
  // The old name installs the same handlers anew (one object per class and
  // call); the sink-in and source-out classes hold objects of their own.
  const auto* before = ctx->getBlockClass(vorsk::A_MERIDEL_ST_SINK_IN_BLOCK.get(ctx))->lookup<vorsk::TypeInferHandler2>();
  vorsk::registerStreamingInterfaceBlockHandlers(ctx);
  const auto* after = ctx->getBlockClass(vorsk::A_MERIDEL_ST_SINK_IN_BLOCK.get(ctx))->lookup<vorsk::TypeInferHandler2>();
  EXPECT_NE(before, after);
  EXPECT_EQ(handlerName(vorsk::A_MERIDEL_ST_SINK_IN_BLOCK), "STSourceToSink");
  EXPECT_NE(after,
            ctx->getBlockClass(vorsk::A_MERIDEL_ST_SOURCE_OUT_BLOCK.get(ctx))->lookup<vorsk::TypeInferHandler2>());
}

} // namespace
