// Clock domains through the primitive boundary blocks: the pairing of the
// channel blocks' control ports and wires, the numbered data ports, and the
// signal blocks' plain pass-through. Also the enable sink's liveness in the
// dead-block passes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/pass.h"
#include "vorsk/key_constants.h"
#include "vorsk/wire.h"

namespace primdomainhandlers_test {

using vorsk::Block;
using vorsk::DomainPoint;
using vorsk::Model;

// The tests build very small designs around one boundary block or enable sink and ask the block's
// handler directly what it answers. For the clock domain cases, a port or wire of the block is
// wrapped in a DomainPoint, handed to propagateFromPoint, and the returned points are turned into
// text, so that a whole answer is compared at once. The enable sink case works the other way
// round: it first runs the named passes over the design and looks at which blocks are left, then
// puts the same question to the dead-block handler itself. Ports must be connected before a
// handler is asked, since the answers follow from what the block has at that moment.
class PrimDomainHandlerTest : public test_design::DesignTest {
protected:
  const vorsk::DomainPropagationHandler* handlerOf(const Block* b) {
    return b->getHandler<vorsk::DomainPropagationHandler>();
  }
  // "port <name>" or "wire <name>" of each point, with its block and chain
  // checked against the expected ones.
  std::vector<std::string> pointTexts(const std::vector<DomainPoint>& points, const Block* b,
                                      const vorsk::RefChain& chain) {
    // The texts keep the handler's order, so a comparison with an expected vector also catches a
    // surplus, missing or reordered point. A wrong block or chain is reported by EXPECT without
    // ending the loop, and the text of that point is still collected.
    std::vector<std::string> texts;
    for (const DomainPoint& p : points) {
      EXPECT_EQ(&p.block(), b);
      EXPECT_EQ(p.chain(), chain);
      texts.push_back(p.isPort() ? "port " + p.port().getName()->toString() : "wire " + p.wire().getName()->toString());
    }
    return texts;
  }
  // A boundary block with the given ports (each driven by a source wire)
  // and output wires.
  Block* boundary(Model* m, const std::string& name, const vorsk::StaticString& type,
                  const std::vector<vorsk::PureValueRef>& ports, const std::vector<vorsk::PureValueRef>& wires) {
    // One source block serves every port of the boundary block. Its name is derived from the
    // block's name, so two boundary blocks in one model need different names.
    Block* src = block(m, name + "_src");
    Block* b = block(m, name, &type);
    for (const vorsk::PureValueRef& port : ports) {
      // The source's wire takes the port's own key as its name, which keeps the wires apart as
      // long as the port keys differ.
      vorsk::Wire* w = vorsk::Wire::create(*src, port);
      b->setParam(port, *w);
    }
    for (const vorsk::PureValueRef& w : wires) vorsk::Wire::create(*b, w);
    return b;
  }
};

TEST_F(PrimDomainHandlerTest, ChannelBlocksPairControlNamesBothWaysAndDataByNumber) {
  Model* top = model("top");
  Model* sub = model("sub");
  const Block* mb = modelBlock(top, "mb", sub);
  // The chain names the instance through which sub is reached. The handler has to hand it on
  // unchanged, and pointTexts compares it for each point returned.
  const vorsk::RefChain chain{mb};
  const std::vector<vorsk::PureValueRef> controlPorts{key(vorsk::A_PORT_VALID), key(vorsk::A_PORT_PACKET_BEGIN),
                                                      key(vorsk::A_PORT_CHANNEL)};
  const std::vector<vorsk::PureValueRef> controlWires{key(vorsk::A_WIRE_VALID), key(vorsk::A_WIRE_PACKET_BEGIN),
                                                      key(vorsk::A_WIRE_CHANNEL)};
  for (const vorsk::StaticString* type : {&vorsk::A_CHANNEL_IN_BLOCK, &vorsk::A_CHANNEL_OUT_BLOCK}) {
    SCOPED_TRACE(type->getString());
    std::vector<vorsk::PureValueRef> ports = controlPorts;
    ports.push_back(num(0));
    // Port 3 gets no wire of the same number, so propagation from it must end without a result
    // instead of falling back to another data wire.
    ports.push_back(num(3));
    std::vector<vorsk::PureValueRef> wires = controlWires;
    wires.push_back(num(0));
    // No wire 3, and a wire 5 without a port.
    wires.push_back(num(5));
    Block* b = boundary(sub, type->getString(), *type, ports, wires);
    const vorsk::DomainPropagationHandler* handler = handlerOf(b);
    ASSERT_NE(handler, nullptr);
    struct Case {
      std::string from;
      std::vector<std::string> to;
    };
    const std::vector<Case> cases{
        {"port portValid", {"wire wireValid"}},
        {"port portPacketBegin", {"wire wirePacketBegin"}},
        {"port portChannel", {"wire wireChannel"}},
        {"port 0", {"wire 0"}},
        {"port 3", {}},
        {"wire wireValid", {"port portValid"}},
        {"wire wirePacketBegin", {"port portPacketBegin"}},
        {"wire wireChannel", {"port portChannel"}},
        {"wire 0", {"port 0"}},
        {"wire 5", {}},
    };
    for (const Case& c : cases) {
      // Both prefixes, "port " and "wire ", are five characters long, so one substr(5) yields the
      // name in either case.
      const bool isPort = c.from.compare(0, 5, "port ") == 0;
      const std::string name = c.from.substr(5);
      // A name made of digits becomes a number key, anything else a string key: "port 0" looks up
      // num(0), "wire wireValid" looks up the string. The lookup below dereferences its result, so
      // a case may name only ports and wires that the block was given.
      const vorsk::PureValueRef value = name.find_first_not_of("0123456789") == std::string::npos
                                            ? num(std::stoi(name))
                                            : str(name);
      const DomainPoint point = isPort ? DomainPoint(*b->getPort(value), chain) : DomainPoint(*b->getWire(value), chain);
      EXPECT_EQ(pointTexts(handler->propagateFromPoint(point), b, chain), c.to) << c.from;
    }
    // A default-constructed point belongs to no block; the handler must answer it with an empty
    // list.
    EXPECT_TRUE(handler->propagateFromPoint(DomainPoint()).empty());
    // The block itself fixes no domain; it only relates its ports to its wires.
    EXPECT_TRUE(handler->inferStatic(*b, chain).empty());
  }
}

TEST_F(PrimDomainHandlerTest, SignalBlocksPassEachNameStraightThrough) {
  Model* top = model("top");
  for (const vorsk::StaticString* type : {&vorsk::A_SIGNAL_IN_BLOCK, &vorsk::A_SIGNAL_OUT_BLOCK}) {
    SCOPED_TRACE(type->getString());
    // A signal block does not pair control names: portValid has no partner.
    Block* b = boundary(top, type->getString(), *type, {num(0), key(vorsk::A_PORT_VALID)},
                        {num(0), key(vorsk::A_WIRE_VALID)});
    const vorsk::DomainPropagationHandler* handler = handlerOf(b);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(pointTexts(handler->propagateFromPoint(DomainPoint(*b->getPort(num(0)), {})), b, {}),
              std::vector<std::string>{"wire 0"});
    // The block does have the wire wireValid, so the empty answer shows that the channel blocks'
    // pairing is not applied here.
    EXPECT_TRUE(handler->propagateFromPoint(DomainPoint(*b->getPort(key(vorsk::A_PORT_VALID)), {})).empty());
    EXPECT_EQ(pointTexts(handler->propagateFromPoint(DomainPoint(*b->getWire(num(0)), {})), b, {}),
              std::vector<std::string>{"port 0"});
    EXPECT_TRUE(handler->inferStatic(*b, {}).empty());
  }
}

TEST_F(PrimDomainHandlerTest, AnEnableSinkWithItsInputSurvivesEveryDeadBlockPass) {
  for (const char* pass : {"DeadBlockPass", "AggressiveDeadBlockPass", "DeadBlockLatePass", "AggressiveDeadBlockLatePass"}) {
    SCOPED_TRACE(pass);
    // The four rounds add to the same design, so the pass name goes into the model name to keep
    // the rounds apart.
    Model* m = model(std::string("m") + pass);
    // Nothing reads either sink; only the connected one stays.
    Block* src = block(m, "src");
    vorsk::Wire* en = vorsk::Wire::create(*src, str("out"));
    Block* connected = block(m, "connected", &vorsk::A_ENABLE_SINK_BLOCK);
    connected->setParam(num(0), *en);
    Block* open = block(m, "open", &vorsk::A_ENABLE_SINK_BLOCK);
    // The unconnected sink gets an output wire, which nobody reads; having a wire must not be
    // enough to keep it.
    vorsk::Wire::create(*open, str("primWireOut"));
    vorsk::PassScheduler scheduler;
    scheduler.addPass(pass);
    scheduler.apply(design);
    EXPECT_NE(m->getBlock(str("connected")), nullptr);
    // The removal of this sink also proves that the pass ran, without which the check above would
    // hold trivially.
    EXPECT_EQ(m->getBlock(str("open")), nullptr);
  }
  // The answer does not depend on the pass being late.
  Model* m = model("direct");
  Block* sink = block(m, "sink", &vorsk::A_ENABLE_SINK_BLOCK);
  const vorsk::DeadBlockHandler* handler = sink->getHandler<vorsk::DeadBlockHandler>();
  ASSERT_NE(handler, nullptr);
  // The same sink is asked before and after its input is connected, so the change in the answer
  // can come only from the input.
  EXPECT_FALSE(handler->isImmortal(*sink, false));
  EXPECT_FALSE(handler->isImmortal(*sink, true));
  sink->setParam(num(0), *vorsk::Wire::create(*block(m, "src"), str("out")));
  EXPECT_TRUE(handler->isImmortal(*sink, false));
  EXPECT_TRUE(handler->isImmortal(*sink, true));
  // A port named otherwise is not the enable input.
  Block* other = block(m, "other", &vorsk::A_ENABLE_SINK_BLOCK);
  // The string "0" and the number 0 print alike but are different keys; only the number names the
  // enable input.
  other->setParam(str("0"), *vorsk::Wire::create(*block(m, "src2"), str("out")));
  EXPECT_FALSE(handler->isImmortal(*other, false));
}

} // namespace primdomainhandlers_test
