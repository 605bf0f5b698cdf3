// One-step boundary traces (the block behind a port or in front of a wire,
// optionally through pack and unpack blocks) and the searches through chains
// of one-input, one-output blocks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"
#include "vorsk/util.h"

namespace boundarytrace_test {

using vorsk::Block;
using vorsk::Model;
using vorsk::Port;
using vorsk::Wire;
using vorsk::util::TraceFlags;
using Strings = std::vector<std::string>;

constexpr TraceFlags kModel = vorsk::util::TRACE_MODEL_IO;
constexpr TraceFlags kSignal = vorsk::util::TRACE_SIGNAL_IO;
constexpr TraceFlags kBus = vorsk::util::TRACE_BUS_IO;
constexpr TraceFlags kOther = vorsk::util::TRACE_OTHER;
constexpr TraceFlags kPack = vorsk::util::TRACE_THROUGH_PACK;
constexpr TraceFlags kNoCollect = vorsk::util::TRACE_NO_COLLECT;
constexpr TraceFlags kAllKinds = kModel | kSignal | kBus | kOther;

template <class T> Strings namesOf(const std::vector<T*>& elements) {
  Strings names;
  for (const T* e : elements) names.push_back(test_design::elementName(*e));
  return names;
}

class BoundaryTraceTest : public test_design::DesignTest {
protected:
  Model* m = model("m");
};

// The kind of the block that drives a port, for every block kind and a
// selection of flags.
TEST_F(BoundaryTraceTest, BackwardTraceClassifiesTheDriverOfAPort) {
  struct Case {
    const char* driverType;  // empty: no block type
    TraceFlags flags;
    TraceFlags result;
  };
  const Case cases[] = {
      {"inputBlock", kModel, kModel},
      {"inputBlock", kSignal | kOther, TraceFlags(0)},
      {"signalOutBlock", kSignal, kSignal},
      {"channelOutBlock", kSignal | kModel, kSignal},
      {"busOutBlock", kBus, kBus},
      {"busOutBlock", kSignal, TraceFlags(0)},
      {"signalInBlock", kSignal, TraceFlags(0)},
      {"signalInBlock", kOther, kOther},
      {"", kOther, kOther},
      {"outputBlock", kAllKinds, kOther},
      // Without the pack option a pack block is an ordinary block.
      {"vectorPackBlock", kOther, kOther},
      {"complexUnpackBlock", kSignal, TraceFlags(0)},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = std::to_string(n++);
    Block* driver = std::string(c.driverType).empty() ? block(m, "d" + id) : block(m, "d" + id, c.driverType);
    Port* port = connect(wire(driver, "w"), block(m, "c" + id), "p");
    std::vector<const Wire*> wires;
    EXPECT_EQ(vorsk::util::tracePortBackward(*static_cast<const Port*>(port), c.flags, wires), c.result)
        << c.driverType << " " << c.flags;
    EXPECT_EQ(namesOf(wires), c.result ? Strings{"d" + id + ".w"} : Strings{}) << c.driverType << " " << c.flags;
    // The same without collecting, asked either way.
    std::vector<const Wire*> untouched;
    EXPECT_EQ(vorsk::util::tracePortBackward(*static_cast<const Port*>(port), c.flags | kNoCollect, untouched),
              c.result);
    EXPECT_TRUE(untouched.empty());
    EXPECT_EQ(vorsk::util::tracePortBackward(*static_cast<const Port*>(port), c.flags), c.result);
    // The non-const form hands back the design's own wire.
    std::vector<Wire*> own;
    EXPECT_EQ(vorsk::util::tracePortBackward(*port, c.flags, own), c.result);
    EXPECT_EQ(own, c.result ? std::vector<Wire*>{driver->getWire(str("w"))} : std::vector<Wire*>{});
  }
}

// The kinds of the blocks that a wire feeds: the union over its ports, each
// hit collected in the wire's port order.
TEST_F(BoundaryTraceTest, ForwardTraceClassifiesEveryPortAWireFeeds) {
  Wire* w = wire(block(m, "src"), "w");
  connect(w, block(m, "ob", &vorsk::A_OUTPUT_BLOCK), "o");
  connect(w, block(m, "si", &vorsk::A_SIGNAL_IN_BLOCK), "s");
  connect(w, block(m, "ci", &vorsk::A_CHANNEL_IN_BLOCK), "c");
  connect(w, block(m, "bi", &vorsk::A_BUS_IN_BLOCK), "b");
  connect(w, block(m, "plain"), "x");
  connect(w, block(m, "so", &vorsk::A_SIGNAL_OUT_BLOCK), "y");
  struct Case {
    TraceFlags flags;
    TraceFlags result;
    Strings ports;
  };
  const Case cases[] = {
      {kModel, kModel, {"ob.o"}},
      {kSignal, kSignal, {"si.s", "ci.c"}},
      {kBus, kBus, {"bi.b"}},
      {kOther, kOther, {"plain.x", "so.y"}},
      {kAllKinds, kAllKinds, {"ob.o", "si.s", "ci.c", "bi.b", "plain.x", "so.y"}},
      {kModel | kBus | kPack, kModel | kBus, {"ob.o", "bi.b"}},
      {TraceFlags(0), TraceFlags(0), {}},
  };
  for (const Case& c : cases) {
    std::vector<const Port*> ports;
    EXPECT_EQ(vorsk::util::traceWireForward(*static_cast<const Wire*>(w), c.flags, ports), c.result) << c.flags;
    EXPECT_EQ(namesOf(ports), c.ports) << c.flags;
    std::vector<const Port*> untouched;
    EXPECT_EQ(vorsk::util::traceWireForward(*static_cast<const Wire*>(w), c.flags | kNoCollect, untouched), c.result);
    EXPECT_TRUE(untouched.empty());
    EXPECT_EQ(vorsk::util::traceWireForward(*static_cast<const Wire*>(w), c.flags), c.result);
    std::vector<Port*> own;
    EXPECT_EQ(vorsk::util::traceWireForward(*w, c.flags, own), c.result);
    EXPECT_EQ(namesOf(own), c.ports);
  }
}

// Through pack and unpack blocks: the union of what their inputs (outputs)
// reach, depth first.
TEST_F(BoundaryTraceTest, PackBlocksAreSteppedThroughOnlyWithTheOption) {
  // vp (vector pack) reads a channel-in and an input block; cu (complex
  // unpack) reads vp and a signal-out block; the sink reads cu.
  Block* vp = block(m, "vp", &vorsk::A_VPACK_BLOCK);
  connect(wire(block(m, "ci", &vorsk::A_CHANNEL_IN_BLOCK), "w"), vp, "a");
  connect(wire(inputBlock(m, "ib", {"w"}), "x"), vp, "b");  // the input block's second wire
  connect(m->getBlock(str("ib"))->getWire(str("w")), vp, "c");
  Block* cu = block(m, "cu", &vorsk::A_CUNPACK_BLOCK);
  connect(wire(vp, "o"), cu, "a");
  connect(wire(block(m, "so", &vorsk::A_SIGNAL_OUT_BLOCK), "w"), cu, "b");
  const Port& sink = *connect(wire(cu, "o"), block(m, "sink"), "p");

  std::vector<const Wire*> wires;
  // Signal kinds through packs: the channel-in block is not a backward hit;
  // the signal-out block is.
  EXPECT_EQ(vorsk::util::tracePortBackward(sink, kSignal | kPack, wires), kSignal);
  EXPECT_EQ(namesOf(wires), Strings{"so.w"});
  wires.clear();
  // Every kind: depth first in port order.
  EXPECT_EQ(vorsk::util::tracePortBackward(sink, kAllKinds | kPack, wires), kModel | kSignal | kOther);
  EXPECT_EQ(namesOf(wires), (Strings{"ci.w", "ib.x", "ib.w", "so.w"}));
  wires.clear();
  // Without the option the unpack block itself is the hit.
  EXPECT_EQ(vorsk::util::tracePortBackward(sink, kAllKinds, wires), kOther);
  EXPECT_EQ(namesOf(wires), Strings{"cu.o"});

  // A vector pack fed by a channel-in block and an input block gives 0 for
  // the signal kinds.
  Block* vp2 = block(m, "vp2", &vorsk::A_VPACK_BLOCK);
  connect(wire(block(m, "ci2", &vorsk::A_CHANNEL_IN_BLOCK), "w"), vp2, "a");
  connect(wire(inputBlock(m, "ib2", {}), "w"), vp2, "b");
  const Port& sink2 = *connect(wire(vp2, "o"), block(m, "sink2"), "p");
  EXPECT_EQ(vorsk::util::tracePortBackward(sink2, TraceFlags(18)), TraceFlags(0));
  // Fed by a channel-out block instead of the input block: 2, and its wire.
  connect(wire(block(m, "co", &vorsk::A_CHANNEL_OUT_BLOCK), "w"), vp2, "b");
  wires.clear();
  EXPECT_EQ(vorsk::util::tracePortBackward(sink2, TraceFlags(18), wires), kSignal);
  EXPECT_EQ(namesOf(wires), Strings{"co.w"});

  // Forwards: a complex pack leads on to an output block and a signal-in
  // block; a vector unpack on to a bus-in block.
  Wire* src = wire(block(m, "src"), "w");
  Block* cp = block(m, "cp", &vorsk::A_CPACK_BLOCK);
  connect(src, cp, "a");
  connect(wire(cp, "o1"), block(m, "out", &vorsk::A_OUTPUT_BLOCK), "x");
  connect(wire(cp, "o2"), block(m, "sin", &vorsk::A_SIGNAL_IN_BLOCK), "x");
  Block* vu = block(m, "vu", &vorsk::A_VUNPACK_BLOCK);
  connect(src, vu, "a");
  connect(wire(vu, "o"), block(m, "bin", &vorsk::A_BUS_IN_BLOCK), "x");
  std::vector<const Port*> ports;
  EXPECT_EQ(vorsk::util::traceWireForward(*src, kAllKinds | kPack, ports), kModel | kSignal | kBus);
  EXPECT_EQ(namesOf(ports), (Strings{"out.x", "sin.x", "bin.x"}));
  ports.clear();
  EXPECT_EQ(vorsk::util::traceWireForward(*src, kAllKinds, ports), kOther);
  EXPECT_EQ(namesOf(ports), (Strings{"cp.a", "vu.a"}));
}

// A loop of pack and unpack blocks ends where it closes; a pack block that
// two inputs reach without a loop is stepped through on each path.
TEST_F(BoundaryTraceTest, LoopsOfPackBlocksEnd) {
  // A ring of four pack and unpack blocks; the first also reads a signal-out
  // block and its wire also feeds an output block.
  std::vector<Block*> ring = blockRing(m, "r", 4,
                                       {"vectorPackBlock", "vectorUnpackBlock", "complexPackBlock",
                                        "complexUnpackBlock"});
  connect(wire(block(m, "so", &vorsk::A_SIGNAL_OUT_BLOCK), "w"), ring[0], "z");
  connect(ring[0]->getWire(str("out")), block(m, "ob", &vorsk::A_OUTPUT_BLOCK), "x");
  const Port& sink = *connect(ring[3]->getWire(str("out")), block(m, "sink"), "p");

  std::vector<const Wire*> wires;
  EXPECT_EQ(vorsk::util::tracePortBackward(sink, kSignal | kPack, wires), kSignal);
  EXPECT_EQ(namesOf(wires), Strings{"so.w"});
  std::vector<const Port*> ports;
  EXPECT_EQ(vorsk::util::traceWireForward(*ring[1]->getWire(str("out")), kModel | kOther | kPack, ports),
            kModel | kOther);
  EXPECT_EQ(namesOf(ports), (Strings{"ob.x", "sink.p"}));

  // A diamond: both inputs of the pack block dp come from the unpack block
  // du, which reads a signal-out block.
  Block* du = block(m, "du", &vorsk::A_VUNPACK_BLOCK);
  connect(wire(block(m, "so2", &vorsk::A_SIGNAL_OUT_BLOCK), "w"), du, "in");
  Block* dp = block(m, "dp", &vorsk::A_VPACK_BLOCK);
  connect(wire(du, "e0"), dp, "a");
  connect(du->getWire(str("e0")), dp, "b");
  const Port& diamondSink = *connect(wire(dp, "o"), block(m, "dsink"), "p");
  wires.clear();
  EXPECT_EQ(vorsk::util::tracePortBackward(diamondSink, kSignal | kPack, wires), kSignal);
  EXPECT_EQ(namesOf(wires), (Strings{"so2.w", "so2.w"}));
}

// Breadth first through one-input, one-output blocks to the ports of blocks
// of the given types.
TEST_F(BoundaryTraceTest, IndirectPortsAreFoundBreadthFirst) {
  const vorsk::util::BlockTypeList targets{str("targetBlock"), str("otherTarget")};
  Wire* w = wire(block(m, "src"), "w");
  // w feeds a (one in, one out) and t1; a feeds t2 and b; b feeds t3.
  Block* a = blockChain(m, "a", 1, {}, w)[0];
  connect(w, block(m, "t1", "targetBlock"), "in");
  connect(a->getWire(str("out")), block(m, "t2", "otherTarget"), "in");
  Block* b = blockChain(m, "b", 1, {}, a->getWire(str("out")))[0];
  connect(b->getWire(str("out")), block(m, "t3", "targetBlock"), "in");
  // w also feeds a block with two inputs and one with two outputs: both
  // end the search.
  Block* two = block(m, "two");
  connect(w, two, "x");
  connect(a->getWire(str("out")), two, "y");
  connect(wire(two, "out"), block(m, "hiddenA", "targetBlock"), "in");
  Block* fork = block(m, "fork");
  connect(w, fork, "in");
  connect(wire(fork, "o1"), block(m, "hiddenB", "targetBlock"), "in");
  wire(fork, "o2");

  std::vector<const Port*> ports;
  vorsk::util::findIndirConnectPorts(*w, targets, ports);
  EXPECT_EQ(namesOf(ports), (Strings{"t1.in", "t2.in", "t3.in"}));
  // Appended after what the vector holds; no types, nothing found.
  vorsk::util::findIndirConnectPorts(*w, {}, ports);
  EXPECT_EQ(ports.size(), 3u);

  // A ring back to the start wire lists its ports once.
  std::vector<Block*> ring = blockRing(m, "r", 3, {});
  Wire* start = ring[2]->getWire(str("out"));
  connect(start, block(m, "t4", "targetBlock"), "in");
  ports.clear();
  vorsk::util::findIndirConnectPorts(*start, targets, ports);
  EXPECT_EQ(namesOf(ports), Strings{"t4.in"});
}

// Backwards through one-input, one-output blocks to a wire driven by a block
// of the given types; null at any other block and on a ring.
TEST_F(BoundaryTraceTest, IndirectWireIsFoundBackwardsOrNull) {
  const vorsk::util::BlockTypeList targets{str("targetBlock")};
  Block* t = block(m, "t", "targetBlock");
  std::vector<Block*> chain = blockChain(m, "c", 3, {}, wire(t, "w"));
  const Port& end = *connect(chain.back()->getWire(str("out")), block(m, "sink"), "p");
  EXPECT_EQ(vorsk::util::findIndirConnectWire(end, targets), t->getWire(str("w")));
  // Directly at the driver.
  EXPECT_EQ(vorsk::util::findIndirConnectWire(*chain[0]->getPort(str("in")), targets), t->getWire(str("w")));

  // A block with two inputs on the way.
  Block* two = block(m, "two");
  connect(wire(block(m, "t2", "targetBlock"), "w"), two, "a");
  connect(wire(block(m, "other"), "w"), two, "b");
  const Port& behindTwo = *connect(wire(two, "o"), block(m, "sink2"), "p");
  EXPECT_EQ(vorsk::util::findIndirConnectWire(behindTwo, targets), nullptr);

  // A ring of one-input, one-output blocks.
  std::vector<Block*> ring = blockRing(m, "r", 3, {});
  const Port& onRing = *connect(ring[1]->getWire(str("out")), block(m, "sink3"), "p");
  EXPECT_EQ(vorsk::util::findIndirConnectWire(onRing, targets), nullptr);
  EXPECT_EQ(vorsk::util::findIndirConnectWire(*ring[0]->getPort(str("in")), targets), nullptr);
}

} // namespace boundarytrace_test
