// The unroll-handler templates: unrollers of a test class, made through
// VectorUnrollHandlerT, ComplexUnrollHandlerT and AggregateUnrollHandlerT,
// record what the real unrolling passes ask of them and change nothing.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/unrolling/unrollaggpass.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"
#include "vorsk/wire.h"

namespace {

// What the template unrollers answer and where they record; set by the
// fixture for the length of one test.
struct TplScript {
  // Cast to AttachMode by the unrollers below. The tests use 0 for no attachment, 2 for a type's
  // own parts, 3 for the leaves of nested aggregates and 4 for a real port with a zero imaginary
  // part.
  int mode = 0;
  bool mandatory = false;
  // Call records in the order they arrive. The tests compare the whole list, so an extra, missing
  // or reordered call fails them.
  std::vector<std::string> calls;
};
// A global, because the handler templates construct an unroller from a Block& alone and leave no
// way to hand it the script. It is null outside a test of the fixture, and the unrollers
// dereference it unchecked.
TplScript* gTplScript = nullptr;

std::string tplName(const vorsk::PureValueRef& name) { return name->toString(); }
// Writes indices separated by blanks: {0, 2} gives "[0 2]" and an empty list gives "[]", the form
// expected when a scalar port is attached whole.
std::string tplIndices(const std::vector<int>& indices) {
  std::string text = "[";
  for (std::size_t i = 0; i < indices.size(); ++i) text += (i ? " " : "") + std::to_string(indices[i]);
  return text + "]";
}
std::string tplSource(const vorsk::Wire& wire) {
  return tplName(wire.getBlock().getName()) + "." + tplName(wire.getName());
}

// Answers the vector pass from the script and logs what it is asked to attach. The block argument
// of the constructor is ignored, since the records name ports and sources and leave out the block
// being unrolled.
class TplVectorUnroller : public vorsk::VectorUnroller {
public:
  explicit TplVectorUnroller(vorsk::Block&) {}
  bool mandatoryUnrolling() const override { return gTplScript->mandatory; }
  AttachMode originalWire(vorsk::Wire&, const vorsk::VectorDecorSpec&) override {
    return static_cast<AttachMode>(gTplScript->mode);
  }
  AttachMode originalPort(vorsk::Port& port, const vorsk::VectorDecorSpec&) override {
    // Port "in" carries the vector that makes the pass consider the block, and it declines
    // attachment. What gets recorded then comes from the scalar port next to it, the one the
    // scripted mode is meant for.
    return tplName(port.getName()) == "in" ? ATTACH_NONE : static_cast<AttachMode>(gTplScript->mode);
  }
  void preAttach(const vorsk::VectorDecorSpec&) override { gTplScript->calls.push_back("preAttach"); }
  void preAttachExtended(const vorsk::VectorDecorSpec& spec, vorsk::GlobalTypePass& types,
                         const std::vector<const vorsk::Block*>& chain) override {
    gTplScript->calls.push_back("preAttachExtended");
    // The base version still runs after the record is made, so the override adds a record without
    // taking away the default behaviour.
    VectorUnroller::preAttachExtended(spec, types, chain);
  }
  void attachWire(vorsk::Wire& wire, const vorsk::VectorDecorSpec&, const std::vector<int>& indices,
                  vorsk::MaybePort&) override {
    gTplScript->calls.push_back("attachWire " + tplName(wire.getName()) + " " + tplIndices(indices));
  }
  void attachPort(vorsk::Port& port, const vorsk::VectorDecorSpec&, const std::vector<int>& indices,
                  vorsk::Wire& source) override {
    gTplScript->calls.push_back("attachPort " + tplName(port.getName()) + " " + tplIndices(indices) + " <- " +
                                tplSource(source));
  }
  void postAttach() override { gTplScript->calls.push_back("postAttach"); }
};

// The complex counterpart. It declines wires and port "in" outright, so the scripted mode reaches
// just the real port beside it.
class TplComplexUnroller : public vorsk::ComplexUnroller {
public:
  explicit TplComplexUnroller(vorsk::Block&) {}
  AttachMode originalWire(vorsk::Wire&, const vorsk::ComplexDecorSpec&) override { return ATTACH_NONE; }
  AttachMode originalPort(vorsk::Port& port, const vorsk::ComplexDecorSpec&) override {
    return tplName(port.getName()) == "in" ? ATTACH_NONE : static_cast<AttachMode>(gTplScript->mode);
  }
  void preAttach() override { gTplScript->calls.push_back("preAttach"); }
  void attachWire(vorsk::Wire&, const vorsk::ComplexDecorSpec&, bool, vorsk::MaybePort&) override {}
  void attachPort(vorsk::Port& port, const vorsk::ComplexDecorSpec&, bool imag, vorsk::Wire& source) override {
    // The imaginary part of a real port is a zero constant's wire.
    const vorsk::ValueRefBase<const vorsk::Value> kind = source.getBlock()[vorsk::A_BLOCK_TYPE.get(source.getContext())];
    const vorsk::ValueRefBase<const vorsk::Value> value = source.getBlock()[vorsk::A_CONST_VALUE.get(source.getContext())];
    // Validity of the type is checked before it is dereferenced, as a source block may have none.
    // A constant source is logged by its value, giving "constant 0", because the block that
    // supplies the zero is made during the pass and its name is of no interest; other sources are
    // logged as block.wire.
    gTplScript->calls.push_back("attachPort " + tplName(port.getName()) + (imag ? " imag <- " : " real <- ") +
                                (kind.valid() && kind->toString() == "constBlock"
                                     ? "constant " + (value.valid() ? value->toString() : std::string("?"))
                                     : tplSource(source)));
  }
  void postAttach() override { gTplScript->calls.push_back("postAttach"); }
};

// Unlike the other two unrollers, this one gives the scripted mode for port "in" as well, because
// the aggregate port itself is what the deep mode has to take apart.
class TplAggregateUnroller : public vorsk::AggregateUnroller {
public:
  explicit TplAggregateUnroller(vorsk::Block&) {}
  AttachMode originalWire(vorsk::Wire&, const vorsk::AggregateTypeSpec&) override { return ATTACH_NONE; }
  AttachMode originalPort(vorsk::Port&, const vorsk::AggregateTypeSpec&) override {
    return static_cast<AttachMode>(gTplScript->mode);
  }
  void preAttach() override { gTplScript->calls.push_back("preAttach"); }
  void attachWire(vorsk::Wire&, const vorsk::AggregateTypeSpec&, int, vorsk::MaybePort&) override {}
  void attachPort(vorsk::Port& port, const vorsk::AggregateTypeSpec&, int index, vorsk::Wire& source) override {
    // Logs the leaf number and the source wire's name without its block.
    gTplScript->calls.push_back("attachPort " + tplName(port.getName()) + " " + std::to_string(index) + " <- " +
                                tplName(source.getName()));
  }
  void postAttach() override { gTplScript->calls.push_back("postAttach"); }
};

// A block type of the test's own, so registering the recording handlers on its class leaves the
// classes of real block types alone.
const char* const kTplBlock = "tplRecordBlock";

// Ties the script to the recording block class for one test. A test sets the script, builds block
// "b" with recorded(), runs one or more passes and then reads the calls back.
class UnrollTemplateTest : public test_design::TypeDesignTest {
protected:
  UnrollTemplateTest() {
    // The pointer has to be in place before a pass runs, since that is when the unrollers are made
    // and read it.
    gTplScript = &script;
    vorsk::BlockClass* cls = ctx->getBlockClass(str(kTplBlock));
    // Each handler is registered under the typeid of its general handler type, not that of the
    // template instance, so one class can hold a handler for each of the three kinds of unrolling.
    cls->registerHandler(typeid(vorsk::VectorUnrollHandler), new vorsk::VectorUnrollHandlerT<TplVectorUnroller>, true);
    cls->registerHandler(typeid(vorsk::ComplexUnrollHandler), new vorsk::ComplexUnrollHandlerT<TplComplexUnroller>, true);
    cls->registerHandler(typeid(vorsk::AggregateUnrollHandler),
                         new vorsk::AggregateUnrollHandlerT<TplAggregateUnroller>, true);
  }
  // The script is a member and dies with the fixture, so the global is cleared before it could
  // dangle.
  ~UnrollTemplateTest() override { gTplScript = nullptr; }

  // Block "b" of the recording class reading sources of the given types by
  // port name.
  vorsk::Block* recorded(const std::vector<std::pair<std::string, std::string>>& inputs,
                         const char* blockType = kTplBlock) {
    vorsk::Model* m = model("top");
    vorsk::Block* b = block(m, "b", blockType);
    // Source blocks take their names from the port: port "s" reads src_s.out. The expected call
    // texts depend on this naming.
    for (const auto& [port, t] : inputs) connect(sourceWire(m, "src_" + port, t), b, port);
    return b;
  }

  TplScript script;
};

// With mode 0 the scalar port declines as well, so nothing is attached. The unroller is still made
// and framed by its calls before and after, because the vector on "in" is enough for the pass to
// handle the block.
TEST_F(UnrollTemplateTest, VectorModeNoneGetsOnlyTheFramingCalls) {
  script.mode = 0;
  recorded({{"in", "v4:s8.0"}, {"s", "s8.0"}});
  test_design::runUnrollPasses(design, {"UnrollVectorPass"});
  EXPECT_EQ(script.calls, (std::vector<std::string>{"preAttachExtended", "preAttach", "postAttach"}));
}

// A scalar has no elements to number. Mode 2 therefore attaches port s one time, with an empty
// index list and its former source.
TEST_F(UnrollTemplateTest, VectorModeOwnTypeOnAScalarPortAttachesOnceWithNoIndex) {
  script.mode = 2;
  recorded({{"in", "v4:s8.0"}, {"s", "s8.0"}});
  test_design::runUnrollPasses(design, {"UnrollVectorPass"});
  EXPECT_EQ(script.calls,
            (std::vector<std::string>{"preAttachExtended", "preAttach", "attachPort s [] <- src_s.out", "postAttach"}));
}

// A real port in split mode gets no imaginary part; in zero mode it gets a
// zero constant as its imaginary part.
TEST_F(UnrollTemplateTest, ComplexSplitModeOnARealPortAttachesOnlyTheRealPart) {
  script.mode = 2;
  recorded({{"in", "cs8.0"}, {"re", "s8.0"}});
  test_design::runUnrollPasses(design, {"UnrollComplexPass"});
  EXPECT_EQ(script.calls, (std::vector<std::string>{"preAttach", "attachPort re real <- src_re.out", "postAttach"}));
}

// The real part keeps its former source src_re.out and comes first; the imaginary part follows,
// fed by a constant of value 0.
TEST_F(UnrollTemplateTest, ComplexZeroModeOnARealPortAddsAZeroImaginaryPart) {
  script.mode = 4;
  recorded({{"in", "cs8.0"}, {"re", "s8.0"}});
  test_design::runUnrollPasses(design, {"UnrollComplexPass"});
  EXPECT_EQ(script.calls, (std::vector<std::string>{"preAttach", "attachPort re real <- src_re.out",
                                                    "attachPort re imag <- constant 0", "postAttach"}));
}

// The type nests one aggregate in another: s8.0, then u1.0 and u2.0 from the inner one, then s4.0.
// That makes four leaves numbered 0 to 3, with the inner aggregate taking no number of its own.
TEST_F(UnrollTemplateTest, AggregateDeepModeAttachesEveryLeafDepthFirst) {
  script.mode = 3;
  recorded({{"in", "a(s8.0,a(u1.0,u2.0),s4.0)"}});
  test_design::runUnrollPasses(design, {"UnrollAggregatePass"});
  // Six calls are four leaves plus the two framing calls. This is an ASSERT because the lines
  // below index into the list and would read past its end if it were shorter.
  ASSERT_EQ(script.calls.size(), 6u);
  EXPECT_EQ(script.calls.front(), "preAttach");
  EXPECT_EQ(script.calls.back(), "postAttach");
  // Leaves in depth-first order, numbered from 0, each from its own wire.
  for (int leaf = 0; leaf < 4; ++leaf) {
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // wire name after the arrow is left open.
    EXPECT_EQ(script.calls[leaf + 1].rfind("attachPort in " + std::to_string(leaf) + " <- ", 0), 0u)
        << script.calls[leaf + 1];
  }
  const std::vector<std::string> leafWires(script.calls.begin() + 1, script.calls.end() - 1);
  EXPECT_EQ(std::set<std::string>(leafWires.begin(), leafWires.end()).size(), 4u);
}

// One block with a vector, a complex and an aggregate input goes through the three passes, but its
// class has no unroll handler. It must stay the same object, with its ports still reading their
// first sources.
TEST_F(UnrollTemplateTest, AClassWithoutAHandlerOfThePassesKindKeepsItsCompoundSignals) {
  vorsk::Block* b = recorded({{"v", "v4:s8.0"}, {"c", "cs8.0"}, {"a", "a(s8.0,u1.0)"}}, test_design::kNoneBlock);
  test_design::runUnrollPasses(design, {"UnrollAggregatePass", "UnrollVectorPass", "UnrollComplexPass"});
  vorsk::Model* m = design.getModel(str("top"));
  EXPECT_EQ(m->getBlock(str("b")), b);
  for (const char* port : {"v", "c", "a"}) {
    // An ASSERT, since the next line dereferences the port.
    ASSERT_NE(b->getPort(str(port)), nullptr) << port;
    EXPECT_EQ(tplSource(b->getPort(str(port))->getWire()), std::string("src_") + port + ".out");
  }
  EXPECT_TRUE(script.calls.empty());
}

} // namespace
