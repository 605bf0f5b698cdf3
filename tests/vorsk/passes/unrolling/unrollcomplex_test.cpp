// Complex unrolling: the analysis and attach modes of one block, the real
// and imaginary copies, the boundary unroller, the real-only test and the
// two passes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/block.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/wire.h"

namespace unrollcomplex_test {

using test_design::kPassBlock;
using test_design::kSourceBlock;
using test_design::kUnrollRecordBlock;
using test_design::lines;
using test_design::mappingLines;
using test_design::structureLines;
using vorsk::Block;
using vorsk::ComplexUnroller;
using vorsk::Model;
using vorsk::PureValueRef;

// Tests work on two levels here: most run the named passes over the whole design, while some take
// one block through analyse() and drive the unroller by hand. The inherited unrolls member scripts
// attach modes by block name and records the calls made to the recording block's unroller; the
// inherited listener collects the messages.
class ComplexUnrollTest : public test_design::UnrollDesignTest {
protected:
  // The analysis of a block with its class's unroller, on a fresh type run.
  std::unique_ptr<vorsk::internal_complex::BlockUnrollerImpl> analyse(Block* b, test_design::TypeRun& run) {
    // The type run is handed back through the parameter, so the types the analysis works with stay
    // alive in the caller for as long as it keeps run.
    run = runTypePasses();
    // The raw pointer from createUnroller is owned by this shared_ptr from here on, and the
    // analysis shares it; a test reaches the same unroller again through mUnroller.
    std::shared_ptr<ComplexUnroller> unroller(b->getHandler<vorsk::ComplexUnrollHandler>()->createUnroller(*b));
    // The empty chain means no model block lies above the block, so only blocks of a top model can
    // be analysed this way.
    return std::make_unique<vorsk::internal_complex::BlockUnrollerImpl>(*b, std::vector<const Block*>{},
                                                                         *run.types, unroller);
  }
  void runComplexPasses(bool withItem = true) {
    // The boundaries are split first and the blocks inside the models afterwards, both in one
    // schedule. Without an item the result is null, but the passes still run.
    item = test_design::runUnrollPasses(design, {"UnrollComplexCrossModelPass", "UnrollComplexPass"}, withItem);
  }
  // The structure lines of the model that name the text.
  std::vector<std::string> linesWith(const Model& m, const std::string& part) {
    std::vector<std::string> result;
    for (const std::string& line : structureLines(m))
      if (line.find(part) != std::string::npos) result.push_back(line);
    return result;
  }
  // Filled only by the latest run whose result a test stores here, and null after a run without a
  // state item. Tests that call runUnrollPasses directly and drop the result leave it as it was.
  std::unique_ptr<vorsk::BoundaryUnrollMappingStateItem> item;
};

// ---------------------------------------------------------------- analysis

TEST_F(ComplexUnrollTest, InvalidTypesAreReportedOnceEachAndTheBlockStays) {
  Model* top = model("top");
  // The class used for b has no type rule, so it is given a plain unroll handler here, before b is
  // created, to let b reach the checks on wire and port types.
  ctx->getBlockClass(vorsk::ValueRefBase<vorsk::Value>(str(test_design::kNoneBlock)))
      ->registerOwned<vorsk::ComplexUnrollHandler>(new vorsk::ComplexUnrollHandler());
  Block* untyped = block(top, "untyped", kSourceBlock);
  wire(untyped, "out");
  // No type rule: the wire has no type, nor do the two ports read from an
  // untyped source; the complex port has one.
  reader(top, "b", test_design::kNoneBlock, {{"c", source(top, "c", "cs8.0")}, {"p", untyped}, {"q", untyped}});
  // Taken before the run for the comparison at the end: port c has a valid complex type and could
  // be split, yet one untyped port or wire is enough to leave the whole block as it is.
  const std::vector<std::string> before = structureLines(*top);
  test_design::runUnrollPasses(design, {"UnrollComplexPass"});
  // The list is exact, with the wire first and the ports after it. Both p and q read the same
  // untyped wire and still get a message each, since reports go by port and not by source; c has a
  // type and gets none.
  EXPECT_EQ(listener.lines(), (std::vector<std::string>{"UNCOMPLEX_INVALID_WIRE_TYPE{wire=[/top/b/out]}",
                                                        "UNCOMPLEX_INVALID_PORT_TYPE{block=[/top/b],port=p}",
                                                        "UNCOMPLEX_INVALID_PORT_TYPE{block=[/top/b],port=q}"}));
  EXPECT_EQ(structureLines(*top), before);
}

TEST_F(ComplexUnrollTest, AnAllRealBlockIsAnalysedAndLeftAlone) {
  Model* top = model("top");
  // The two inputs differ in sign and width on purpose: what counts for being left alone is that
  // no port or wire is complex, not that the types agree.
  Block* r = reader(top, "r", kUnrollRecordBlock, {{"a", source(top, "a", "s8.0")}, {"b", source(top, "b", "u4.0")}});
  sink(top, "k", r->getWire(str("out")), "s8.0");
  const std::vector<std::string> before = structureLines(*top);
  test_design::runUnrollPasses(design, {"UnrollComplexPass"});
  // An exact list of calls: the wire is looked at before the ports, and neither preAttach nor any
  // attach call follows, so no copies were made that would have to be removed again.
  EXPECT_EQ(unrolls.calls, (std::vector<std::string>{"originalWire r.out real -> 2", "originalPort r.a real -> 4",
                                                     "originalPort r.b real -> 4"}));
  EXPECT_EQ(structureLines(*top), before);
  EXPECT_TRUE(listener.messages.empty());
}

// ---------------------------------------------------------------- attach modes

TEST_F(ComplexUnrollTest, PortModesSplitShareOrZeroTheImaginarySide) {
  // One row per attach mode. The strings are the right-hand sides of the connection lines expected
  // at the two copies.
  struct Case {
    int mode;
    // What the real and the imaginary copy read on the complex port c and
    // the real port x ("-" for nothing).
    std::string realC, imagC, realX, imagX;
  };
  const std::string unpackReal = "(r cunpack).complexUnpackWireReal";
  const std::string unpackImag = "(r cunpack).complexUnpackWireImag";
  // ATTACH_REAL passes the complex source on to the real copy unsplit and gives the imaginary copy
  // nothing. The other three modes treat c alike, through one unpack block, and differ only in
  // what the imaginary copy reads for the real port x: nothing, the same source, or a zero
  // constant.
  const std::vector<Case> cases{
      {ComplexUnroller::ATTACH_REAL, "c.out", "-", "x.out", "-"},
      {ComplexUnroller::ATTACH_SPLIT, unpackReal, unpackImag, "x.out", "-"},
      {ComplexUnroller::ATTACH_SPLIT_SHARE, unpackReal, unpackImag, "x.out", "x.out"},
      {ComplexUnroller::ATTACH_SPLIT_ZERO, unpackReal, unpackImag, "x.out", "(r imagZero).primWireOut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    // The number of the mode makes the model name unique, while the block inside is called r each
    // time, so the same script entry is overwritten for each case.
    Model* m = model("m" + std::to_string(c.mode));
    Block* r = reader(m, "r", kUnrollRecordBlock, {{"c", source(m, "c", "cs8.0")}, {"x", source(m, "x", "u4.0")}});
    sink(m, "k", r->getWire(str("out")), "cs8.0");
    unrolls.scripts["r"].modes = {{"port c", c.mode}, {"port x", c.mode}};
    test_design::runUnrollPasses(design, {"UnrollComplexPass"});
    const std::vector<std::string> structure = structureLines(*m);
    // Looks for a line such as "conn (r real).c <- c.out" and keeps what follows the arrow. The
    // prefix must match from the first character, and "-" remains when the copy has no such port,
    // which is itself an expected result in the table.
    auto reads = [&](const std::string& copy, const std::string& port, const std::string& wire) {
      const std::string prefix = "conn (r " + copy + ")." + port + " <- ";
      std::string found = "-";
      for (const std::string& line : structure)
        if (line.compare(0, prefix.size(), prefix) == 0) found = line.substr(prefix.size());
      EXPECT_EQ(found, wire) << copy << "." << port;
    };
    reads("real", "c", c.realC);
    reads("imag", "c", c.imagC);
    reads("real", "x", c.realX);
    reads("imag", "x", c.imagX);
    const bool split = c.mode != ComplexUnroller::ATTACH_REAL;
    // One unpack block feeds both copies, so the complex source is read once by it. ATTACH_REAL
    // must not leave an unused one behind.
    EXPECT_EQ(holds(structure, "conn (r cunpack).complexUnpackPortIn <- c.out"), split);
    // The zero takes the type of the real port it stands in for, u4.0 here, and not that of the
    // complex port. The equality also checks that the other modes create no such constant.
    EXPECT_EQ(holds(structure, "block (r imagZero) constBlock constType=" + text(type("u4.0")) + " constValue=0"),
              c.mode == ComplexUnroller::ATTACH_SPLIT_ZERO);
    // Once the copies are attached the original block is gone, so r must not be used after the
    // run.
    EXPECT_EQ(m->getBlock(str("r")), nullptr);
    // The passes run over the whole design, so the model of this case is removed before the next
    // one is built. The structure lines are plain strings and do not depend on it.
    delete m;
  }
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

TEST_F(ComplexUnrollTest, AComplexWireGetsOnePackBlockForAllItsReaders) {
  Model* top = model("top");
  // No modes are scripted for r, so its output follows the default way of the recording unroller,
  // in contrast to plain below.
  Block* r = reader(top, "r", kUnrollRecordBlock, {{"in", source(top, "s", "cs8.0")}});
  for (const char* name : {"k1", "k2", "k3"}) sink(top, name, r->getWire(str("out")), "cs8.0");
  Block* plain = reader(top, "plain", kUnrollRecordBlock, {{"in", source(top, "t", "cs8.0")}});
  sink(top, "k4", plain->getWire(str("out")), "cs8.0");
  // Only the wire is scripted; the input of plain is still split in the default way.
  unrolls.scripts["plain"].modes = {{"wire out", ComplexUnroller::ATTACH_REAL}};
  // A real wire of a complex block (its type is the first input's).
  Block* rw = reader(top, "rw", kUnrollRecordBlock, {{"a", source(top, "u", "s8.0")}, {"b", source(top, "v", "cs8.0")}});
  sink(top, "k5", rw->getWire(str("out")), "s8.0");
  test_design::runUnrollPasses(design, {"UnrollComplexPass"});

  // Two calls for three readers: each copy's wire is attached once, to its port of the pack block,
  // and the readers are then moved to the output of that block. A pack block per reader would show
  // up as six calls.
  EXPECT_EQ(callsStartingWith("attachWire r."),
            (std::vector<std::string>{"attachWire r.out complex real -> (r cpack).complexPackPortReal",
                                      "attachWire r.out complex imag -> (r cpack).complexPackPortImag"}));
  const std::vector<std::string> structure = structureLines(*top);
  for (const char* reader : {"k1", "k2", "k3"})
    EXPECT_TRUE(holds(structure, std::string("conn ") + reader + ".in <- (r cpack).complexPackWireOut")) << reader;
  EXPECT_TRUE(holds(structure, "conn (r cpack).complexPackPortReal <- (r real).out"));
  EXPECT_TRUE(holds(structure, "conn (r cpack).complexPackPortImag <- (r imag).out"));
  // ATTACH_REAL moves every reader to the real part, without a pack block.
  EXPECT_EQ(callsStartingWith("attachWire plain.out"),
            (std::vector<std::string>{"attachWire plain.out complex real -> k4.in"}));
  // The reader k4 declares a complex type but now reads the real copy directly; under this mode
  // the imaginary part of the wire is dropped.
  EXPECT_TRUE(holds(structure, "conn k4.in <- (plain real).out"));
  EXPECT_EQ(top->getBlock(pv("(plain cpack)")), nullptr);
  // So does a real wire under ATTACH_SPLIT.
  EXPECT_EQ(callsStartingWith("attachWire rw.out"), (std::vector<std::string>{"attachWire rw.out real real -> k5.in"}));
  EXPECT_TRUE(holds(structure, "conn k5.in <- (rw real).out"));
  EXPECT_EQ(top->getBlock(pv("(rw cpack)")), nullptr);
}

TEST_F(ComplexUnrollTest, SeveralAuxiliaryBlocksGetUniqueNames) {
  Model* top = model("top");
  // Two complex and two real inputs, so that each kind of auxiliary block is needed twice and the
  // second of each kind would collide with the first if names were not made unique.
  Block* b = reader(top, "b", kPassBlock,
                    {{"c1", source(top, "s1", "cs8.0")}, {"c2", source(top, "s2", "cs8.0")},
                     {"x1", source(top, "s3", "s8.0")}, {"x2", source(top, "s4", "s8.0")}});
  sink(top, "k", b->getWire(str("out")), "cs8.0");
  test_design::runUnrollPasses(design, {"UnrollComplexPass"});
  std::vector<std::string> auxiliary;
  // The blocks are found by a part of their name, because only the first of each kind has a name
  // that is fixed; how the second one is told apart is left open.
  for (const Block& block : *top) {
    const std::string name = text(block.getName());
    if (name.find("cunpack") != std::string::npos || name.find("imagZero") != std::string::npos)
      auxiliary.push_back(name);
  }
  // Two unpack and two zero blocks, under four names.
  EXPECT_EQ(auxiliary.size(), 4u);
  // The first block of each kind keeps the plain name, without any addition.
  EXPECT_TRUE(holds(auxiliary, "(b cunpack)"));
  EXPECT_TRUE(holds(auxiliary, "(b imagZero)"));
  const std::vector<std::string> structure = structureLines(*top);
  // Each copy port reads its own part through its own block.
  std::vector<std::string> sources;
  // The results are gathered copy by copy, so the positions are 0 to 2 for c1, c2 and x2 of the
  // real copy and 3 to 5 for the same ports of the imaginary copy.
  for (const char* copy : {"real", "imag"})
    for (const char* port : {"c1", "c2", "x2"}) {
      const std::string prefix = std::string("conn (b ") + copy + ")." + port + " <- ";
      for (const std::string& line : structure)
        if (line.compare(0, prefix.size(), prefix) == 0) sources.push_back(line.substr(prefix.size()));
    }
  // Fatal on a mismatch, since the checks below index into the list and a missing connection would
  // shift every later position.
  ASSERT_EQ(sources.size(), 6u);
  // If c1 and c2 shared an unpack block by mistake, both would name the same wire; the pair at 3
  // and 4 checks the same for the imaginary side.
  EXPECT_NE(sources[0], sources[1]);
  EXPECT_NE(sources[3], sources[4]);
  // The real copy reads a real input straight from its source, with no block in between.
  EXPECT_EQ(sources[2], "s4.out");
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

TEST_F(ComplexUnrollTest, EveryReplacedPortAndWireIsReported) {
  Model* top = model("top");
  Block* c = source(top, "c", "cs8.0");
  Block* x = source(top, "x", "s8.0");
  Block* b = reader(top, "b", kPassBlock, {{"c", c}, {"x", x}});
  sink(top, "k", b->getWire(str("out")), "cs8.0");
  Block* shared = reader(top, "shared", kUnrollRecordBlock, {{"c", c}, {"x", x}});
  sink(top, "k2", shared->getWire(str("out")), "cs8.0");
  // Only x is scripted; port c and the wire keep their defaults and are split into both parts.
  unrolls.scripts["shared"].modes = {{"port x", ComplexUnroller::ATTACH_SPLIT_SHARE}};
  // A passive unroller keeps its block: a port and a wire stay where they
  // were.
  Block* kept = reader(top, "kept", kUnrollRecordBlock, {{"c", c}, {"x", x}});
  sink(top, "k3", kept->getWire(str("out")), "cs8.0");
  // With a passive unroller no copies are made, so the reports name the block itself as the new
  // place of its ports and wires.
  unrolls.scripts["kept"].passive = true;
  // Port c has ATTACH_NONE and therefore no report at all, which is why the expected list for kept
  // holds only x and the output wire.
  unrolls.scripts["kept"].modes = {
      {"port c", ComplexUnroller::ATTACH_NONE}, {"port x", ComplexUnroller::ATTACH_REAL},
      {"wire out", ComplexUnroller::ATTACH_REAL}};

  const std::vector<std::vector<std::string>> expected{
      {"port b.c -> (b real).c", "port b.c -> (b imag).c", "port b.x -> (b real).x", "port b.x -> (b imag).x",
       "wire b.out -> (b real).out", "wire b.out -> (b imag).out"},
      // Both sides read x: each copy is reported once.
      {"port shared.c -> (shared real).c", "port shared.c -> (shared imag).c", "port shared.x -> (shared real).x",
       "port shared.x -> (shared imag).x", "wire shared.out -> (shared real).out",
       "wire shared.out -> (shared imag).out"},
      {"port kept.x -> kept.x", "wire kept.out -> kept.out"}};
  // Index into the expected lists, whose order must be that of the blocks in the loop below.
  std::size_t n = 0;
  for (Block* unrolled : {b, shared, kept}) {
    test_design::TypeRun run;
    // Types are inferred again for each block, because unrolling the one before it has changed the
    // model they share.
    auto impl = analyse(unrolled, run);
    test_design::RecordingUnrollerNotifier notifier;
    // The notifier has to be set before unroll(), as the replacements are reported while it runs.
    impl->mUnroller->setUnrollerNotifier(&notifier);
    impl->unroll();
    // Reports come in port order with the real copy before the imaginary one, and wires after all
    // ports. The index moves on here, so the check after the second unroll() uses n - 1.
    EXPECT_EQ(notifier.reports, expected[n++]);
    // A procedure runs once.
    impl->unroll();
    EXPECT_EQ(notifier.reports.size(), expected[n - 1].size());
  }
}

// ---------------------------------------------------------------- copies

// A default unroller whose "gain" holds numbers.
class GainUnroller : public vorsk::DefaultComplexUnroller {
public:
  using DefaultComplexUnroller::DefaultComplexUnroller;
  // Numeric parameters are the ones whose numbers are set to zero in the imaginary copy, at any
  // depth, while symbols stay: (1 (2 x) 3) becomes (0 (0 x) 0). The real copy keeps the value as
  // it is.
  bool isNumericParam(const PureValueRef& key) const override { return key->toString() == "gain"; }
};

TEST_F(ComplexUnrollTest, TheCopiesGetTheirPartOfEveryParameter) {
  Model* top = model("top");
  vorsk::Wire* in = source(top, "s", "cs8.0")->getWire(str("out"));
  Block* b = block(top, "b", kPassBlock);
  // The original has an input connection, so that the port count of zero on the copies shows that
  // connections are left out of the copying and not just absent.
  connect(in, b, "in");
  // A complex type is turned into its scalar part for both copies, so cs8.4 gives s8.4 on each
  // side.
  setParam(b, vorsk::A_CAST_OUTPUT_TYPE, type("cs8.4"));
  setParam(b, vorsk::A_CONST_VALUE, pv("(complexRollTag 3 -4)"));
  // Carries the complex tag but three numbers instead of two, so it is no pair of parts and both
  // copies get it whole.
  b->setParam(str("long"), pv("(complexRollTag 1 2 3)"));
  b->setParam(str("gain"), pv("(1 (2 x) 3)"));
  // The same value as gain under a key that is not numeric: both copies must keep it, which shows
  // that the key decides and not the look of the value.
  b->setParam(str("other"), pv("(1 (2 x) 3)"));
  // Two wires with a note each, to check that all wires of the block are copied and that each
  // keeps its own parameters.
  for (const char* name : {"out", "aux"}) wire(b, name)->setParam(str("note"), str(name));

  // The unroller is driven by hand without types or attach calls: preAttach() makes the copies,
  // and the original stays in place until postAttach() removes it.
  GainUnroller unroller(*b);
  unroller.preAttach();
  Block* re = unroller.getRealCopy();
  Block* im = unroller.getImagCopy();
  // The copies are dereferenced right below, so a missing one has to end the test here.
  ASSERT_TRUE(re && im);
  EXPECT_EQ(text(re->getName()), "(b real)");
  EXPECT_EQ(text(im->getName()), "(b imag)");
  auto param = [&](Block* copy, const std::string& k) { return text(copy->getParam(str(k))); };
  for (Block* copy : {re, im}) {
    EXPECT_EQ(param(copy, "blockType"), kPassBlock);
    EXPECT_EQ(param(copy, "castOutputType"), text(type("s8.4")));
    EXPECT_EQ(param(copy, "long"), "(complexRollTag 1 2 3)");
    EXPECT_EQ(param(copy, "other"), "(1 (2 x) 3)");
    // No input connection: the copies are connected by attachPort.
    EXPECT_EQ(copy->getPortCount(), 0u);
    for (const char* name : {"out", "aux"}) {
      ASSERT_NE(copy->getWire(str(name)), nullptr) << name;
      EXPECT_EQ(text(copy->getWire(str(name))->getParam(str("note"))), name);
    }
  }
  // The pair (complexRollTag 3 -4) is divided: 3 goes to the real copy and -4 to the imaginary
  // one.
  EXPECT_EQ(param(re, "constValue"), "3");
  EXPECT_EQ(param(im, "constValue"), "-4");
  EXPECT_EQ(param(re, "gain"), "(1 (2 x) 3)");
  EXPECT_EQ(param(im, "gain"), "(0 (0 x) 0)");

  unroller.postAttach();
  // From here on b points to a block that is no longer in the model and must not be used.
  EXPECT_EQ(top->getBlock(str("b")), nullptr);
}

// ---------------------------------------------------------------- boundaries

TEST_F(ComplexUnrollTest, BoundariesAreSplitByNameWithMappingsForComplexSignalsOnly) {
  Model* top = model("top");
  Model* sub = model("sub");
  Block* in = inputBlock(sub, "in", {});
  // A name that is a list is made by hand to test where the part goes: it is put in after the
  // first element, so (a b) gives (a real b), while a plain name such as z gives (z real).
  vorsk::Wire* ab = vorsk::Wire::create(*in, pv("(a b)"));
  vorsk::Wire* r = wire(in, "r");
  Block* out = outputBlock(sub, "out");
  // The signal leaves under another name than it came in, so the input and output mappings cannot
  // be mixed up unnoticed.
  connect(ab, out, "z");
  connect(r, out, "r");
  Block* mb = modelBlock(top, "mb", sub);
  // The ports of the model block must carry the same names as the input wires of sub, the list
  // name included, since the two sides are matched by name.
  connect(source(top, "s1", "cs8.0")->getWire(str("out")), mb, pv("(a b)"));
  connect(source(top, "s2", "u4.0")->getWire(str("out")), mb, "r");
  // The comparison goes through std::string because name is a character pointer. The two sinks are
  // kz, reading cs8.0, and kr, reading u4.0.
  for (const char* name : {"z", "r"}) sink(top, std::string("k") + name, wire(mb, name), name == std::string("z") ? "cs8.0" : "u4.0");
  runComplexPasses();

  // The real signal r crosses the boundary under its old name and has no entry in either mapping.
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(sub)),
            (std::vector<std::string>{"(a b)[complex real] -> (a real b)", "(a b)[complex imaginary] -> (a imag b)"}));
  EXPECT_EQ(mappingLines(item->getOutputUnrollMapping(sub)),
            (std::vector<std::string>{"z[complex real] -> (z real)", "z[complex imaginary] -> (z imag)"}));
  // The model block is split the same way and records nothing.
  EXPECT_TRUE(mappingLines(item->getInputUnrollMapping(top)).empty());
  EXPECT_TRUE(mappingLines(item->getOutputUnrollMapping(top)).empty());

  // A boundary block with a complex signal is replaced by one with a new name, here (out cunroll),
  // so it has to be looked up again after the run.
  const Block* outSub = sub->getBlock(pv("(out cunroll)"));
  ASSERT_NE(outSub, nullptr);
  std::vector<std::string> ports;
  for (const vorsk::Port& p : outSub->ports()) ports.push_back(text(p.getName()));
  EXPECT_EQ(lines(ports), lines({"r", "(z real)", "(z imag)"}));
  const Block* inSub = sub->getBlock(pv("(in cunroll)"));
  ASSERT_NE(inSub, nullptr);
  std::vector<std::string> wires;
  for (const vorsk::Wire& w : *inSub) wires.push_back(text(w.getName()));
  EXPECT_EQ(lines(wires), lines({"r", "(a real b)", "(a imag b)"}));
  const Block* mbTop = top->getBlock(pv("(mb cunroll)"));
  ASSERT_NE(mbTop, nullptr);
  // Both sides of the boundary are split by the same naming, so the new model block has a port for
  // each new input wire of sub and a wire for each new output port.
  EXPECT_NE(mbTop->getPort(pv("(a imag b)")), nullptr);
  EXPECT_NE(mbTop->getPort(str("r")), nullptr);
  EXPECT_NE(mbTop->getWire(pv("(z imag)")), nullptr);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

} // namespace unrollcomplex_test

namespace unrollcomplex_test {

// ---------------------------------------------------------------- real-only inputs

TEST_F(ComplexUnrollTest, TheRealOnlyTableHoldsItsEntriesInOrder) {
  std::vector<std::string> expected;
  for (const char* type :
       {"arcCosBlock",      "arcSinBlock",       "arcTanBlock",      "absBlock",          "accBlock",
        "arcCosPiBlock",    "arcSinPiBlock",     "arcTan2Block",     "arcTanPiBlock",     "bitCountBlock",
        "compareBlock",     "cosBlock",          "cosPiXBlock",      "cotBlock",          "cotPiXBlock",
        "counterBlock",     "cubeRootBlock",     "dimBlock",         "divideBlock",       "exp10Block",
        "exp2Block",        "expBlock",          "expm1Block",       "forLoopBlock",      "hypotBlock",
        "iLogBBlock",       "multPow2Block",     "ldCounterBlock",   "log10Block",        "log1pBlock",
        "log2Block",        "logBlock",          "loopBlock",        "magMaxBlock",       "magMinBlock",
        "maxBlock",         "minBlock",          "minMaxBlock",      "modBlock",          "polynomialBlock",
        "powBlock",         "powrBlock",         "recipSqrtBlock",   "reciprocalBlock",   "sequenceBlock",
        "sinBlock",         "sinCosFusedBlock",  "sinCosPiXFusedBlock", "sinPiXBlock",    "sqrtBlock",
        "tanBlock",         "tanPiXBlock",       "floatMultAccBlock", "bitJoinReduceBlock", "cmpGEBlock",
        "cmpLTBlock",       "andReduceBlock",    "andBlock",         "nandReduceBlock",   "nandBlock",
        "orReduceBlock",    "orBlock",           "norReduceBlock",   "norBlock",          "xorReduceBlock",
        "xorBlock",         "xnorReduceBlock",   "xnorBlock",        "notBlock",          "reverseBlock"})
    expected.push_back(std::string(type) + " true");
  // These three list single ports instead of the whole block: their other inputs may be complex.
  expected.push_back("cordicBlock (cordicPortMode)");
  expected.push_back("barrelRightBlock (barrelPortShift)");
  expected.push_back("barrelLeftBlock (barrelPortShift)");

  // A fresh table already holds the built-in entries; the additions further down go to this
  // object.
  vorsk::internal_complex::RealOnlyPorts table(ctx);
  std::vector<std::string> entries;
  for (const PureValueRef& type : table.blockTypes()) entries.push_back(text(type) + " " + text(table.entry(type)));
  EXPECT_EQ(entries, expected);

  // A type whose every input must be real stays so; ports add up.
  table.addPort(str("sqrtBlock"), str("x"));
  table.addPort(str("twoPortBlock"), str("p"));
  table.addPort(str("twoPortBlock"), str("q"));
  // Adding port x to a type already marked true must not narrow the entry to that port. For the
  // new type the ports collect to (p q), until addBlockType replaces them by true.
  EXPECT_EQ(text(table.entry(str("sqrtBlock"))), "true");
  EXPECT_EQ(text(table.entry(str("twoPortBlock"))), "(p q)");
  table.addBlockType(str("twoPortBlock"));
  EXPECT_EQ(text(table.entry(str("twoPortBlock"))), "true");
  EXPECT_EQ(text(table.entry(key(vorsk::A_ADD_BLOCK))), "<empty>");
  // Only twoPortBlock was added. The additions to sqrtBlock and the lookup of an unlisted type
  // must not create entries of their own.
  EXPECT_EQ(table.blockTypes().size(), expected.size() + 1);
}

TEST_F(ComplexUnrollTest, TheRealOnlyTestNamesTheLastComplexInputOnce) {
  Model* top = model("top");
  Block* c1 = source(top, "c1", "cs8.0");
  Block* c2 = source(top, "c2", "cs8.0");
  Block* r = source(top, "r", "s8.0");
  const std::string shift = vorsk::A_BARREL_PORT_SHIFT.getString();
  // The cases cover a type listed as a whole (sq, sqReal), a type with one listed port where the
  // complex value is on that port (shiftComplex) or on another one (dataComplex), and the two that
  // must stay silent for the reasons given below.
  std::vector<Block*> blocks{
      reader(top, "sq", "sqrtBlock", {{"a", c1}, {"b", c2}, {"c", r}}),
      reader(top, "sqReal", "sqrtBlock", {{"a", r}}),
      reader(top, "shiftComplex", "barrelLeftBlock", {{"0", r}, {shift, c1}}),
      reader(top, "dataComplex", "barrelRightBlock", {{"0", c1}, {shift, r}}),
      // The mode input is listed but not connected: nothing to test.
      reader(top, "cordic", "cordicBlock", {{"0", c1}}),
      // Not listed.
      reader(top, "plain", kPassBlock, {{"a", c1}, {"b", c2}}),
  };
  test_design::TypeRun run = runTypePasses();
  const vorsk::internal_complex::RealOnlyPorts table(ctx);
  // Calls the table directly, so the messages follow the order of this vector. In sq both a and b
  // are complex, but there is one message per block, and it names b.
  for (Block* b : blocks) table.check(*b, {}, *run.types);
  EXPECT_EQ(listener.lines(), (std::vector<std::string>{
                                  "REAL_ONLY_PORT_IS_COMPLEX{block=[/top/sq],port=b}",
                                  "REAL_ONLY_PORT_IS_COMPLEX{block=[/top/shiftComplex],port=" + shift + "}",
                              }));

  // Both passes test every block: a design run through both reports twice.
  // (The kit's barrel and CORDIC blocks have complex unrollers of their own,
  // which also find the test's untyped "out" wires.)
  listener.clear();
  runComplexPasses();
  // Only the messages under test are kept, by comparing the first 25 characters, the length of the
  // message name; other complaints about the test blocks are ignored.
  std::vector<std::string> realOnly;
  for (const std::string& line : listener.lines())
    if (line.compare(0, 25, "REAL_ONLY_PORT_IS_COMPLEX") == 0) realOnly.push_back(line);
  // The first two lines come from one pass and the last two from the other. Within a pass the
  // order is that in which it visits the blocks, with shiftComplex before sq, and not that of the
  // vector above.
  EXPECT_EQ(realOnly, (std::vector<std::string>{
                                  "REAL_ONLY_PORT_IS_COMPLEX{block=[/top/shiftComplex],port=" + shift + "}",
                                  "REAL_ONLY_PORT_IS_COMPLEX{block=[/top/sq],port=b}",
                                  "REAL_ONLY_PORT_IS_COMPLEX{block=[/top/shiftComplex],port=" + shift + "}",
                                  "REAL_ONLY_PORT_IS_COMPLEX{block=[/top/sq],port=b}",
                              }));
}

// ---------------------------------------------------------------- passes

// top: two complex sources -> mb (a model block of sub);
// sub: input x -> r (recording) -> output y.
class ComplexPassTest : public ComplexUnrollTest {
protected:
  // Built for each test anew. The boundary of sub is complete before the model block and its
  // connections are made, and the complex type reaches r only through mb.
  ComplexPassTest() {
    top = model("top");
    sub = model("sub");
    Block* in = inputBlock(sub, "in", {"x"});
    Block* r = block(sub, "r", kUnrollRecordBlock);
    connect(in->getWire(str("x")), r, "in");
    connect(wire(r, "out"), outputBlock(sub, "out"), "y");
    mb = modelBlock(top, "mb", sub);
    connect(source(top, "s", "cs8.0")->getWire(str("out")), mb, "x");
    sink(top, "k", wire(mb, "y"), "cs8.0");
  }
  Model* top;
  Model* sub;
  // The cross-model pass replaces this block by (mb cunroll), so tests may use the pointer only
  // before such a run.
  Block* mb;
};

TEST_F(ComplexPassTest, TheModelPassGivesUnrollersFrozenTypesAndTheChain) {
  // A second run in the same schedule freezes the type pass again, which
  // only works when the first run thawed it.
  test_design::runUnrollPasses(design, {"UnrollComplexPass", "UnrollComplexPass"});
  // The copies are of the recording class too, but they are not visited as
  // blocks of the run that made them; the second run finds them real.
  EXPECT_EQ(callsStartingWith("preAttach"), (std::vector<std::string>{"preAttach r frozen @mb"}));
  // In the second run both copies are looked at and found real, so they are left alone; that is
  // why there is just one preAttach call in total.
  EXPECT_EQ(lines(callsStartingWith("originalPort")),
            lines({"originalPort r.in complex -> 4", "originalPort (r real).in real -> 4",
                   "originalPort (r imag).in real -> 4"}));
  EXPECT_EQ(sub->getBlock(str("r")), nullptr);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

TEST_F(ComplexPassTest, EveryBoundaryIsJudgedBeforeAnyChanges) {
  // Models in the design's order: the parent first, so its model block
  // would be replaced before the child's input were looked at through it.
  Model* a = model("a");
  // Created after a on purpose: with the child first in the design, its input would be judged
  // before the parent changed in any case, and the test would prove nothing.
  Model* b = model("b");
  Block* in = inputBlock(b, "in", {"x"});
  sink(b, "k", in->getWire(str("x")), "cs8.0");
  Block* ab = modelBlock(a, "ab", b);
  connect(source(a, "s", "cs8.0")->getWire(str("out")), ab, "x");
  item = test_design::runUnrollPasses(design, {"UnrollComplexCrossModelPass"});
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(b)),
            (std::vector<std::string>{"x[complex real] -> (x real)", "x[complex imaginary] -> (x imag)"}));
  EXPECT_NE(a->getBlock(pv("(ab cunroll)")), nullptr);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(ComplexPassTest, MappingsAreComposedOntoTheStateItemOrDropped) {
  // Vector unrolling named sub's input x, element [vector 0], (x 0) before.
  vorsk::BoundaryUnrollMappingStateItem earlier;
  // This builds by hand the state that vector unrolling would leave: a mapping on the item, and
  // the matching new names on both sides of the boundary.
  vorsk::UnrollMappings renamed;
  renamed.addMapping(str("x"), test_design::indexFromText("[vector 0]"), pv("(x 0)"));
  earlier.setInputUnrollMapping(sub, renamed);
  Block* in = sub->getBlock(str("in"));
  in->getWire(str("x"))->setName(pv("(x 0)"));
  // The new port has to be set while the old one still exists, because the wire is read from port
  // x; setting an empty value then removes x.
  mb->setParam(pv("(x 0)"), mb->getPort(str("x"))->getWire());
  mb->setParam(str("x"), vorsk::ValueRefBase<vorsk::Value>());
  test_design::runUnrollPasses(design, {"UnrollComplexCrossModelPass"}, &earlier);
  // The two steps are joined: x[vector 0] led to (x 0), and (x 0)[complex real] leads to (x real
  // 0), so the entry now runs from x[vector 0][complex real] to (x real 0). The intermediate name
  // is gone from the mapping.
  EXPECT_EQ(mappingLines(earlier.getInputUnrollMapping(sub)),
            (std::vector<std::string>{"x[vector 0][complex real] -> (x real 0)",
                                      "x[vector 0][complex imaginary] -> (x imag 0)"}));
  // The output y had no earlier mapping, so its new entries stand as they are.
  EXPECT_EQ(mappingLines(earlier.getOutputUnrollMapping(sub)),
            (std::vector<std::string>{"y[complex real] -> (y real)", "y[complex imaginary] -> (y imag)"}));
  EXPECT_TRUE(mappingLines(earlier.getInputUnrollMapping(top)).empty());
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();

  // Without a state item the boundaries are unrolled all the same.
  Model* other = model("other");
  Block* otherIn = inputBlock(other, "in", {"z"});
  sink(other, "k", otherIn->getWire(str("z")), "cs8.0");
  // The models from above are still in the design and go through the passes again, with their
  // boundaries already split.
  runComplexPasses(false);
  EXPECT_FALSE(item);
  EXPECT_NE(other->getBlock(pv("(in cunroll)")), nullptr);
}

} // namespace unrollcomplex_test
