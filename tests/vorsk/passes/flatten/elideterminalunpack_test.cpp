// Terminal and unpack elision: terminals go and hand their consumers the wire
// that fed them; unpacks fed by packs are short-circuited, through chains
// and across the aggregate, vector and complex kinds, and the packs and
// unpacks are left for dead-block removal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/passes/flatten/deadblockpass.h"
#include "vorsk/passes/flatten/elideterminalunpackpass.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace elideterminalunpack_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace vorsk;

// Gathers what the elision tests share. A test builds its graph in design with source and reader,
// applies passes with run, then reads the rewired graph back through drives and blockNames.
// Nothing resets design between two runs in a test, so a later run works on what the earlier one
// left.
class ElideTest : public test_design::DesignTest {
protected:
  // Each call builds a fresh scheduler, so nothing is carried from call to call except design
  // itself. Passes are added in list order.
  void run(std::initializer_list<const char*> passes) {
    PassScheduler scheduler;
    for (const char* pass : passes) scheduler.addPass(pass);
    scheduler.apply(design);
  }
  Wire* source(Model* m, const std::string& name) { return wire(block(m, name, "sourceBlock"), "out"); }
  // A null wire leaves the reader without an "in" port, the same state an unfed terminal leaves
  // behind.
  Block* reader(Model* m, const std::string& name, Wire* in) {
    Block* r = block(m, name, "readerBlock");
    if (in) connect(in, r, "in");
    return r;
  }
  // "block.wire" driving the reader's "in", or "unconnected".
  std::string drives(Model* m, const std::string& readerName) {
    // A reader that does not exist gives "unconnected" just as one without a port does, so a test
    // expecting that text should also check that the block is there, as the terminal test does
    // with blockNames.
    Block* r = m->getBlock(str(readerName));
    Port* p = r ? r->getPort(str("in")) : nullptr;
    return p ? text(p->getWire().getBlock().getName()) + "." + text(p->getWire().getName()) : "unconnected";
  }
  std::vector<std::string> blockNames(const Model& m) {
    std::vector<std::string> names;
    for (const Block& b : m) names.push_back(text(b.getName()));
    return names;
  }
  // Compares the serialised design before and after one more run. Call it after the pass has
  // already run, or the first real change will count as a failure.
  void expectIdempotent(const char* pass) {
    const std::string once = test_design::designXml(design);
    run({pass});
    EXPECT_EQ(test_design::designXml(design), once);
  }
};

// ---------------------------------------------------------------- terminals

TEST_F(ElideTest, TerminalsGoAndTheirConsumersReadWhatFedThem) {
  Model* m = model("m");
  Wire* s = source(m, "s");
  // Covers three shapes of terminal: fed but unread (plain), fed with two readers on different
  // wires (through), and read but unfed (open).
  Block* plain = block(m, "plain", &A_TERMINAL_BLOCK);
  connect(s, plain, 0);
  Block* through = block(m, "through", &A_TERMINAL_BLOCK);
  connect(s, through, 0);
  reader(m, "r1", wire(through, "a"));
  reader(m, "r2", wire(through, "b"));
  Block* open = block(m, "open", &A_TERMINAL_BLOCK);
  reader(m, "r3", wire(open, "a"));
  reader(m, "keep", s);
  // The readers of s are plain, through and keep. After the pass the total is three again, made up
  // differently, so the drives checks are needed beside the count.
  ASSERT_EQ(s->port_size(), 3u);

  run({ElideTerminalPass::sName.c_str()});

  // Blocks come out sorted by name, not in creation order: s was made first and is listed last.
  EXPECT_THAT(blockNames(*m), ElementsAre("keep", "r1", "r2", "r3", "s"));
  EXPECT_EQ(drives(m, "r1"), "s.out");
  EXPECT_EQ(drives(m, "r2"), "s.out");
  EXPECT_EQ(drives(m, "r3"), "unconnected");
  EXPECT_EQ(s->port_size(), 3u);  // keep, r1, r2: the terminals' own ports are gone
  EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
  expectIdempotent(ElideTerminalPass::sName.c_str());
}

// ---------------------------------------------------------------- unpacks

// The element names of an unpack of the kind, and the pack ports they map
// to: complex unpacks name their wires real and imaginary, the others by
// number.
struct Kind {
  // One family of pack and unpack blocks. The members point at the shared key constants, and
  // elementWires and packPorts compare those addresses, so an entry must hold the constant itself
  // and not a copy.
  const char* name;
  const StaticString* pack;
  const StaticString* unpack;
  const StaticString* unpackPort;
};
// The order matters: tests pick the vector kind as kinds()[1] and the complex kind as kinds()[2].
// The list is static, so references to its entries stay valid.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> list{
      {"aggregate", &A_APACK_BLOCK, &A_AUNPACK_BLOCK, &A_AUNPACK_PORT_IN},
      {"vector", &A_VPACK_BLOCK, &A_VUNPACK_BLOCK, &A_VUNPACK_PORT_IN},
      {"complex", &A_CPACK_BLOCK, &A_CUNPACK_BLOCK, &A_CUNPACK_PORT_IN},
  };
  return list;
}

class UnpackTest : public ElideTest {
protected:
  std::vector<PureValueRef> elementWires(const Kind& unpackKind) {
    if (unpackKind.unpack == &A_CUNPACK_BLOCK) return {key(A_CUNPACK_WIRE_REAL), key(A_CUNPACK_WIRE_IMAG)};
    return {num(0), num(1)};
  }
  // Chosen by the unpack that will read the pack, not by the pack's own kind. A vector pack read
  // by a complex unpack gets the real and imaginary keys as ports, so element names match across
  // kinds.
  std::vector<PureValueRef> packPorts(const Kind& unpackKind) {
    if (unpackKind.unpack == &A_CUNPACK_BLOCK) return {key(A_CPACK_PORT_REAL), key(A_CPACK_PORT_IMAG)};
    return {num(0), num(1)};
  }
  // A pack of the kind with the given inputs, named for the unpack kind
  // that reads it.
  Block* pack(Model* m, const std::string& name, const Kind& kind, const Kind& readBy, std::vector<Wire*> inputs) {
    Block* p = block(m, name, kind.pack);
    const std::vector<PureValueRef> ports = packPorts(readBy);
    // At most two inputs fit, since packPorts returns two keys; a wider pack must be built by
    // hand.
    for (std::size_t i = 0; i < inputs.size(); ++i) connect(inputs[i], p, ports[i]);
    wire(p, "out");
    return p;
  }
  Block* unpack(Model* m, const std::string& name, const Kind& kind, Wire* in) {
    Block* u = block(m, name, kind.unpack);
    if (in) connect(in, u, kind.unpackPort->getString());
    // The element wires are made even when the input is null, so an unfed unpack can still have
    // readers.
    for (const PureValueRef& element : elementWires(kind)) Wire::create(*u, element);
    return u;
  }
  Wire* element(Block* u, const Kind& kind, std::size_t i) { return u->getWire(elementWires(kind)[i]); }
};

TEST_F(UnpackTest, AnyPackFeedingAnyUnpackIsShortCircuited) {
  // Three pack kinds times three unpack kinds give nine models. They pile up in one design, so
  // each run also passes over the models already short-circuited.
  for (const Kind& packKind : kinds()) {
    for (const Kind& unpackKind : kinds()) {
      const std::string tag = std::string(packKind.name) + "_" + unpackKind.name;
      SCOPED_TRACE(tag);
      Model* m = model(tag);
      Block* p = pack(m, "pack", packKind, unpackKind, {source(m, "s0"), source(m, "s1")});
      Block* u = unpack(m, "unpack", unpackKind, p->getWire(str("out")));
      reader(m, "r0", element(u, unpackKind, 0));
      reader(m, "r1", element(u, unpackKind, 1));
      run({ElideUnpackPass::sName.c_str()});
      EXPECT_EQ(drives(m, "r0"), "s0.out");
      EXPECT_EQ(drives(m, "r1"), "s1.out");
      // Both stay, the unpack without consumers.
      EXPECT_NE(m->getBlock(str("pack")), nullptr);
      // The counts are unsigned, so a sum of zero means that neither element has a reader left.
      EXPECT_EQ(element(u, unpackKind, 0)->port_size() + element(u, unpackKind, 1)->port_size(), 0u);
    }
  }
}

TEST_F(UnpackTest, AVectorOfFourElementsAndElementsThePackLacks) {
  const Kind& vec = kinds()[1];
  Model* m = model("m");
  // Wired by hand because the pack helper stops at two elements. Ports 0 to 3 exist on the pack,
  // while the unpack has wires 0 to 4.
  Block* p = block(m, "pack", vec.pack);
  for (int k = 0; k < 4; ++k) connect(source(m, "s" + std::to_string(k)), p, k);
  Block* u = block(m, "unpack", vec.unpack);
  connect(wire(p, "out"), u, vec.unpackPort->getString());
  for (int k = 0; k < 5; ++k) reader(m, "r" + std::to_string(k), wire(u, k));
  run({ElideUnpackPass::sName.c_str()});
  for (int k = 0; k < 4; ++k) EXPECT_EQ(drives(m, "r" + std::to_string(k)), "s" + std::to_string(k) + ".out");
  // The pack has no input 4: that element keeps its consumer.
  EXPECT_EQ(drives(m, "r4"), "unpack.4");
}

TEST_F(UnpackTest, UnpacksNotFedByAPackStayAsTheyAre) {
  const Kind& vec = kinds()[1];
  Model* m = model("m");
  Block* u = unpack(m, "fromSource", vec, source(m, "s"));
  reader(m, "r", element(u, vec, 0));
  Block* bare = unpack(m, "bare", vec, nullptr);
  reader(m, "rb", element(bare, vec, 0));
  // An unpack whose input is a pack's port name under another key.
  Block* p = pack(m, "pack", vec, vec, {source(m, "a"), source(m, "b")});
  Block* wrongPort = block(m, "wrongPort", vec.unpack);
  // The wire does come from a pack, but it arrives on a port other than the kind's unpackPort, so
  // the block does not count as fed by a pack.
  connect(p->getWire(str("out")), wrongPort, "somethingElse");
  reader(m, "rw", wire(wrongPort, 0));
  const std::string before = test_design::designXml(design);
  run({ElideUnpackPass::sName.c_str()});
  EXPECT_EQ(test_design::designXml(design), before);
}

TEST_F(UnpackTest, AChainOfPacksAndUnpacksResolvesInEveryNameOrder) {
  const Kind& vec = kinds()[1];
  // The names must start sorted, because next_permutation stops after the last ordering: from a,
  // b, c, d it visits all 4! = 24.
  std::vector<std::string> names{"a", "b", "c", "d"};
  int order = 0;
  do {
    const std::string label = names[0] + names[1] + names[2] + names[3];
    SCOPED_TRACE(label);
    Model* m = model("m" + std::to_string(order++));
    // Blocks iterate by name, so the names decide where the chain is met first. With a, b, c, d
    // the first pack leads; with d, c, b, a it is the last unpack. Both must end at s0 and s1, not
    // at the middle unpack.
    Block* p1 = pack(m, names[0], vec, vec, {source(m, "s0"), source(m, "s1")});
    Block* u1 = unpack(m, names[1], vec, p1->getWire(str("out")));
    Block* p2 = pack(m, names[2], vec, vec, {element(u1, vec, 0), element(u1, vec, 1)});
    Block* u2 = unpack(m, names[3], vec, p2->getWire(str("out")));
    reader(m, "r0", element(u2, vec, 0));
    reader(m, "r1", element(u2, vec, 1));
    run({ElideUnpackPass::sName.c_str()});
    EXPECT_EQ(drives(m, "r0"), "s0.out");
    EXPECT_EQ(drives(m, "r1"), "s1.out");
  } while (std::next_permutation(names.begin(), names.end()));
  EXPECT_EQ(order, 24);
}

TEST_F(UnpackTest, TheLeftPacksAndUnpacksGoWithAggressiveDeadBlockRemoval) {
  const Kind& cpx = kinds()[2];
  Model* m = model("m");
  Block* p = pack(m, "pack", cpx, cpx, {source(m, "re"), source(m, "im")});
  Block* u = unpack(m, "unpack", cpx, p->getWire(str("out")));
  Block* out = outputBlock(m, "output");
  connect(element(u, cpx, 0), out, "real");
  connect(element(u, cpx, 1), out, "imag");
  run({ElideUnpackPass::sName.c_str()});
  // Elision only moves the consumers, so pack and unpack are still listed here.
  EXPECT_THAT(blockNames(*m), ElementsAre("im", "output", "pack", "re", "unpack"));
  expectIdempotent(ElideUnpackPass::sName.c_str());
  // The output block now reads re and im directly, which keeps those two alive while nothing live
  // depends on the pack or unpack.
  run({AggressiveDeadBlockPass::sName.c_str()});
  EXPECT_THAT(blockNames(*m), ElementsAre("im", "output", "re"));
  EXPECT_EQ(text(out->getPort(str("real"))->getWire().getBlock().getName()), "re");
  EXPECT_EQ(text(out->getPort(str("imag"))->getWire().getBlock().getName()), "im");
}

} // namespace elideterminalunpack_test
