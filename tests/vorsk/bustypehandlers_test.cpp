// The type rules of the register, shared-memory, bus-signal and external-
// memory blocks, driven through a recording view of one block: which types
// each phase requests, for which ports and wires, in which order.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/busblocks/busblocks.h"
#include "vorsk/busblocks/extmemblocks.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace {

namespace vi = vorsk::internal;

// A view of one imaginary block: parameters and current port and wire types
// from maps; every request is logged as "port <name> <type>" or
// "wire <name> <type>" (empty types included, shown as "-").
class RecordingTypeApi : public vorsk::TypeInferAPI2 {
public:
  // Lets a handler run without a model, a scheduler or a pass: the test fills the maps, calls one
  // phase and reads the log.
  RecordingTypeApi() : TypeInferAPI2(GLOBAL_INFERENCE) {}

  // An absent parameter comes back as an empty reference, which is how a handler learns that a
  // width or type is not given. find is used because this method is const and operator[] would
  // insert.
  vorsk::ValueRefBase<const vorsk::Value> getParam(const vorsk::PureValueRef& key) const override {
    const auto it = params.find(key);
    return it == params.end() ? vorsk::ValueRefBase<const vorsk::Value>() : vorsk::ValueRefBase<const vorsk::Value>(it->second);
  }
  // Kept apart from the block's parameters so that a width set on the wrong level is not found by
  // the handler.
  vorsk::ValueRefBase<const vorsk::Value> getModelParam(const vorsk::PureValueRef& key) const override {
    const auto it = modelParams.find(key);
    return it == modelParams.end() ? vorsk::ValueRefBase<const vorsk::Value>()
                                   : vorsk::ValueRefBase<const vorsk::Value>(it->second);
  }
  // Each call builds a new source over a copy of the list, so an enumeration starts from the
  // beginning whatever happened to an earlier one.
  vorsk::NameEnumerator getPortNames() const override { return vorsk::NameEnumerator(new ListSource(portOrder)); }
  vorsk::NameEnumerator getWireNames() const override { return vorsk::NameEnumerator(new ListSource({})); }
  // operator[] adds an empty entry for an unknown name, so a port without a type reads as untyped
  // rather than failing.
  vorsk::PureValueRef getPortType(const vorsk::PureValueRef& name) override { return ports[name]; }
  vorsk::PureValueRef getWireType(const vorsk::PureValueRef& name) override { return wires[name]; }
  // Logs the request but leaves the ports map alone. A type requested by one call is therefore not
  // seen by a later getPortType, and a handler works from nothing but the types the test put in.
  void setPortType(const vorsk::PureValueRef& name, const vorsk::PureValueRef& type) override {
    log.push_back("port " + name->toString() + " " + test_design::typeText(type));
  }
  void setWireType(const vorsk::PureValueRef& name, const vorsk::PureValueRef& type) override {
    log.push_back("wire " + name->toString() + " " + test_design::typeText(type));
  }

  std::map<vorsk::PureValueRef, vorsk::PureValueRef> params, modelParams, ports, wires;
  std::vector<vorsk::PureValueRef> portOrder;
  std::vector<std::string> log;

private:
  class ListSource : public vorsk::NameEnumeratorSrc {
  public:
    explicit ListSource(std::vector<vorsk::PureValueRef> names) : mNames(std::move(names)) {}
    // An empty reference marks the end. The position stops moving there, so further calls keep
    // returning it.
    vorsk::PureValueRef next() override { return mAt < mNames.size() ? mNames[mAt++] : vorsk::PureValueRef(); }

  private:
    std::vector<vorsk::PureValueRef> mNames;
    std::size_t mAt = 0;
  };
};

class BusTypeHandlersTest : public test_design::DesignTest {
protected:
  // The log lines naming plain keys (the block's own ports and wires), and
  // whether each comes after every interface-signal line (named by a tuple).
  static std::vector<std::string> ownLines(const std::vector<std::string>& log, bool& afterInterface) {
    // Interface signals have tuple names, whose text opens with a parenthesis, so " (" in a line
    // tells them from plain keys. The flag starts true and falls as soon as an interface line
    // follows an own line: interface, own, own keeps it true, while interface, own, interface
    // clears it. With no own lines it stays true.
    std::vector<std::string> own;
    bool sawOwn = false;
    afterInterface = true;
    for (const std::string& line : log) {
      const bool tuple = line.find(" (") != std::string::npos;
      if (tuple && sawOwn) afterInterface = false;
      if (!tuple) {
        sawOwn = true;
        own.push_back(line);
      }
    }
    return own;
  }
  static bool hasInterfaceLines(const std::vector<std::string>& log) {
    for (const std::string& line : log)
      if (line.find(" (") != std::string::npos) return true;
    return false;
  }
};

// ---------------------------------------------------------------- register, memory, bus signals

TEST_F(BusTypeHandlersTest, StaticPhaseTypesInterfaceSignalsThenOwnPorts) {
  struct Case {
    std::string what;
    const vorsk::TypeInferHandler2* handler;
    std::vector<std::pair<const vorsk::StaticString*, std::string>> params;
    std::vector<std::pair<const vorsk::StaticString*, int>> modelParams;
    std::vector<std::string> own;
    bool interfaceFirst;  // the block's interface signals precede its own ports
  };
  // The handlers are built directly, with no block class or context registration involved, so this
  // test covers their rules alone.
  vi::MDMMRegisterTypeHandler reg;
  vi::SharedMemTypeHandler mem;
  vi::BusSignalsTypeHandler signals;
  vi::ExtMemReadTypeHandler read;
  vi::ExtMemWriteTypeHandler write;
  // What a missing value does depends on the block. A register without an output type still
  // requests its write enable but leaves the data wire out. Bus signals without an address width
  // request none of their own signals, not even the one-bit ones. The external-memory blocks still
  // make a request for each signal and send an empty type, logged as "-".
  const std::vector<Case> cases = {
      {"register with output type", &reg, {{&vorsk::A_MM_REGISTER_OUTPUT_TYPE, "u8.0"}}, {},
       {"port MDMMregisterPortWriteEn u1.0", "wire MDMMregisterWireData u8.0"}, true},
      {"register without output type", &reg, {}, {}, {"port MDMMregisterPortWriteEn u1.0"}, true},
      {"shared memory", &mem, {{&vorsk::A_SHARED_MEM_OUTPUT_TYPE, "s12.4"}}, {},
       {"port sharedMemPortWriteEn u1.0", "wire sharedMemWireData s12.4"}, true},
      {"bus signals", &signals, {}, {{&vorsk::A_SYNTH_BUS_ADDR_WIDTH, 10}, {&vorsk::A_SYNTH_BUS_DATA_WIDTH, 32}},
       {"port busSignalsPortData u32.0", "wire busSignalsWireData u32.0", "wire busSignalsWireAddr u10.0",
        "wire busSignalsWireWriteEn u1.0", "port busSignalsPortValid u1.0"},
       true},
      {"bus signals without address width", &signals, {}, {{&vorsk::A_SYNTH_BUS_DATA_WIDTH, 32}}, {}, true},
      {"external read", &read, {}, {},
       {"port read u1.0", "wire valid u1.0", "wire ready u1.0", "port address -", "wire data -", "port burstcount -"},
       false},
      {"external write", &write, {}, {},
       {"port write u1.0", "wire ready u1.0", "port address -", "port data -", "port byteenable -", "port burstcount -"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new view per case starts with an empty log and no leftover parameters.
    RecordingTypeApi api;
    // The interface signals are named from this parameter, and each case is expected to log some
    // of them.
    api.params[key(vorsk::A_MERIDEL_MM_INTERFACE_NAME)] = str("ifc");
    for (const auto& [k, t] : c.params) api.params[key(*k)] = type(t);
    for (const auto& [k, n] : c.modelParams) api.modelParams[key(*k)] = num(n);
    c.handler->inferStatic(api);
    // Checked apart from the own lines because the interface part is expected in all cases,
    // including the one whose own list is empty.
    EXPECT_TRUE(hasInterfaceLines(api.log));
    bool afterInterface = false;
    EXPECT_EQ(ownLines(api.log, afterInterface), c.own);
    if (c.interfaceFirst) {
      EXPECT_TRUE(afterInterface);
    } else {
      // The external-memory blocks type their own signals first.
      EXPECT_EQ(api.log.front().find(" ("), std::string::npos);
    }
  }
}

TEST_F(BusTypeHandlersTest, ForwardChecksRefuseComplexAndNonFixedTypes) {
  struct Case {
    std::string what;
    // Chooses the handler and also the key under which the data type is stored, since the two
    // blocks name their data ports differently.
    bool memory;
    std::string addrType;  // shared memory only
    std::string dataType;
    std::vector<std::string> expected;
  };
  // A refusal is still a request, with an empty type, so it shows in the log as "-". The memory's
  // address is held to a stricter rule than its data: f23.8 is confirmed on the data port but
  // refused on the address port. Complex types such as cs8.2 are refused on both.
  const std::vector<Case> cases = {
      {"register, real data confirmed", false, "", "s8.2", {"port MDMMregisterPortData s8.2"}},
      {"register, complex data not set", false, "", "cs8.2", {"port MDMMregisterPortData -"}},
      {"register, untyped data", false, "", "", {"port MDMMregisterPortData -"}},
      {"memory, both confirmed", true, "u4.0", "f23.8", {"port sharedMemPortAddr u4.0", "port sharedMemPortData f23.8"}},
      {"memory, float address refused", true, "f23.8", "s8.0",
       {"port sharedMemPortAddr -", "port sharedMemPortData s8.0"}},
      {"memory, complex address and data refused", true, "cu4.0", "cs8.0",
       {"port sharedMemPortAddr -", "port sharedMemPortData -"}},
  };
  vi::MDMMRegisterTypeHandler reg;
  vi::SharedMemTypeHandler mem;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingTypeApi api;
    // An empty text stores nothing, so the handler meets an untyped port. The address is set for
    // the memory cases alone.
    if (!c.addrType.empty()) api.ports[key(vorsk::A_SHARED_MEM_PORT_ADDR)] = type(c.addrType);
    if (!c.dataType.empty())
      api.ports[key(c.memory ? vorsk::A_SHARED_MEM_PORT_DATA : vorsk::A_MM_REGISTER_PORT_DATA)] = type(c.dataType);
    (c.memory ? static_cast<const vorsk::TypeInferHandler2&>(mem) : reg).inferForward(api);
    // Comparing the whole log also fixes the order, address before data, and rules out requests
    // for other ports.
    EXPECT_EQ(api.log, c.expected);
  }
  // The backward phases confirm the data wire's current type.
  RecordingTypeApi api;
  api.wires[key(vorsk::A_MM_REGISTER_WIRE_DATA)] = type("u5.0");
  api.wires[key(vorsk::A_SHARED_MEM_WIRE_DATA)] = type("s7.1");
  // Both handlers share one view here. As the wires have different keys, each adds a single line
  // for its own wire, and the log follows the order of the two calls.
  reg.inferBackward(api);
  mem.inferBackward(api);
  EXPECT_EQ(api.log, (std::vector<std::string>{"wire MDMMregisterWireData u5.0", "wire sharedMemWireData s7.1"}));
}

// ---------------------------------------------------------------- external memory

TEST_F(BusTypeHandlersTest, ExternalMemorySignalsFromTheirOwnWidths) {
  // The widths are value text, so a case can give a number, a quoted string or leave the width
  // out. A list that lacks an entry means that the parameter is not set.
  struct Case {
    std::string what;
    bool write;
    std::vector<std::pair<const vorsk::StaticString*, std::string>> widths;  // value text
    std::vector<std::string> own;
  };
  const auto& AW = vorsk::A_EXTMEM_ADDR_WIDTH;
  const auto& DW = vorsk::A_EXTMEM_DATA_WIDTH;
  const auto& BE = vorsk::A_EXTMEM_BYTEENABLE_WIDTH;
  const auto& BC = vorsk::A_EXTMEM_BURSTCOUNT_WIDTH;
  // A width gives an unsigned type with no fraction bits, so 26 becomes u26.0, and 1 is the
  // smallest that types anything. Zero, negative, textual and absent widths all end in an empty
  // request. Unlike on the bus blocks, one unusable width does not affect the other signals:
  // without a data width the address is still u20.0 and the byte enable u4.0.
  const std::vector<Case> cases = {
      {"read, zero burst count", false, {{&AW, "26"}, {&DW, "512"}, {&BC, "0"}},
       {"port read u1.0", "wire valid u1.0", "wire ready u1.0", "port address u26.0", "wire data u512.0",
        "port burstcount -"}},
      {"write with byte enables and burst count", true, {{&AW, "20"}, {&DW, "512"}, {&BE, "64"}, {&BC, "7"}},
       {"port write u1.0", "wire ready u1.0", "port address u20.0", "port data u512.0", "port byteenable u64.0",
        "port burstcount u7.0"}},
      {"write without data width", true, {{&AW, "20"}, {&BE, "4"}},
       {"port write u1.0", "wire ready u1.0", "port address u20.0", "port data -", "port byteenable u4.0",
        "port burstcount -"}},
      {"widths as text count as absent", false, {{&AW, "\"26\""}, {&DW, "\"32\""}, {&BC, "\"4\""}},
       {"port read u1.0", "wire valid u1.0", "wire ready u1.0", "port address -", "wire data -", "port burstcount -"}},
      {"widths below one type nothing", true, {{&AW, "0"}, {&DW, "-8"}, {&BE, "-1"}, {&BC, "1"}},
       {"port write u1.0", "wire ready u1.0", "port address -", "port data -", "port byteenable -",
        "port burstcount u1.0"}},
  };
  vi::ExtMemReadTypeHandler read;
  vi::ExtMemWriteTypeHandler write;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingTypeApi api;
    // pv turns the quoted forms into string values, so the parameter is present but not numeric;
    // that is how the case with widths as text differs from one that sets no widths.
    for (const auto& [k, text] : c.widths) api.params[key(*k)] = pv(text);
    (c.write ? static_cast<const vorsk::TypeInferHandler2&>(write) : read).inferStatic(api);
    bool afterInterface = false;
    EXPECT_EQ(ownLines(api.log, afterInterface), c.own);
    // Their own signals come first, the interface signals after them.
    ASSERT_GE(api.log.size(), c.own.size());
    // ownLines keeps the relative order but drops interface lines, so it cannot show where those
    // stood. Comparing the log's first lines with the same list proves that no interface line
    // comes before or between them. The size assertion keeps the end iterator in range.
    EXPECT_EQ(std::vector<std::string>(api.log.begin(), api.log.begin() + static_cast<long>(c.own.size())), c.own);
  }
}

// The opposite of the bus blocks' rule: these blocks are kept by the early and the late passes
// alike, without an access mode being set.
TEST_F(BusTypeHandlersTest, ExternalMemoryBlocksSurviveEveryDeadBlockPass) {
  int n = 0;
  for (const vorsk::StaticString* blockType : {&vorsk::A_EXTMEM_READ_BLOCK, &vorsk::A_EXTMEM_WRITE_BLOCK}) {
    for (const char* pass : {"DeadBlockPass", "AggressiveDeadBlockPass", "DeadBlockLatePass",
                             "AggressiveDeadBlockLatePass"}) {
      // The eight models share one design, so each needs its own name, and a later pass also runs
      // over the blocks that were kept earlier.
      vorsk::Model* m = model("m" + std::to_string(n++));
      vorsk::Block* b = block(m, "b", blockType);
      // Nothing consumes the wire, so use by another block cannot be what keeps this one.
      wire(b, "ready");
      vorsk::PassScheduler scheduler;
      scheduler.addPass(pass);
      scheduler.apply(design);
      EXPECT_NE(m->getBlock(str("b")), nullptr) << blockType->get(ctx)->getString() << " " << pass;
    }
  }
  // The two classes hold separate handler objects.
  EXPECT_NE(ctx->getBlockClass(key(vorsk::A_EXTMEM_READ_BLOCK))->lookup<vorsk::DeadBlockHandler>(),
            ctx->getBlockClass(key(vorsk::A_EXTMEM_WRITE_BLOCK))->lookup<vorsk::DeadBlockHandler>());
  // The cast gives null both for a missing handler and for one of another class, so this one check
  // covers both. It also ties the classes tested directly above to the ones a real context uses.
  EXPECT_NE(dynamic_cast<const vi::ExtMemReadTypeHandler*>(
                ctx->getBlockClass(key(vorsk::A_EXTMEM_READ_BLOCK))->lookup<vorsk::TypeInferHandler2>()),
            nullptr);
  EXPECT_NE(dynamic_cast<const vi::ExtMemWriteTypeHandler*>(
                ctx->getBlockClass(key(vorsk::A_EXTMEM_WRITE_BLOCK))->lookup<vorsk::TypeInferHandler2>()),
            nullptr);
}

} // namespace
