// The type dump: the inferred types of every block's ports and wires,
// recorded per instance path in the block parameter "DUMP$Types".

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/passes/output/dumppasses.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"

namespace dumptypes_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;

class DumpTypesTest : public test_design::TypeDesignTest {
protected:
  // top: src (s8.4) -> mbA (shared) -> mbB (shared) -> sink; empty has no
  // ports and wires. shared: in.x -> p -> out.y.
  void buildDesign() {
    shared = model("shared");
    Block* in = inputBlock(shared, "in", {"x"});
    p = block(shared, "p", test_design::kPassBlock);
    connect(in->getWire(str("x")), p, "in");
    connect(wire(p, "out"), outputBlock(shared, "out"), "y");

    top = model("top");
    src = source(top, "src", "s8.4");
    mbA = modelBlock(top, "mbA", shared);
    mbB = modelBlock(top, "mbB", shared);
    connect(src->getWire(str("out")), mbA, "x");
    connect(wire(mbA, "y"), mbB, "x");
    connect(wire(mbB, "y"), block(top, "sink", test_design::kNoneBlock), 0);
    empty = block(top, "empty", test_design::kNoneBlock);
  }

  void runDump(const std::map<std::string, PureValueRef>& params = {}) {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(vorsk::DumpTypesPass::sName, vorsk::ParamContext(params));
    scheduler.apply(design);
    EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
  }

  // The annotation of a block, "<none>" without one.
  std::string annotation(const Block* b) {
    const vorsk::ValueRefBase<const vorsk::Value> value = b->getParam(key(vorsk::DumpTypesPass::DUMP_TYPES_KEY));
    if (!value.valid()) return "<none>";
    const auto* s = dynamic_cast<const vorsk::StringValue*>(value.get_ptr());
    return s ? s->getString() : "<not a string: " + value->toString() + ">";
  }
  Block* blockOf(Model* m, const std::string& name) { return static_cast<Block*>(m->getChild(str(name))); }

  Model* shared = nullptr;
  Model* top = nullptr;
  Block* p = nullptr;
  Block* src = nullptr;
  Block* mbA = nullptr;
  Block* mbB = nullptr;
  Block* empty = nullptr;
};

TEST_F(DumpTypesTest, KeyAndRegistration) {
  EXPECT_EQ(vorsk::DumpTypesPass::DUMP_TYPES_KEY.getString(), "DUMP$Types");
  EXPECT_EQ(vorsk::DumpTypesPass::sName, "DumpTypesPass");
  std::unique_ptr<vorsk::Pass> pass(vorsk::DumpTypesPass::create());
  vorsk::PassDeclarations declarations;
  pass->declare(declarations);
  ASSERT_EQ(declarations.getRequiredPasses().size(), 1u);
  EXPECT_EQ(declarations.getRequiredPasses()[0].name, "GlobalTypePass");
}

// One synthesis root: a shared model reached through two model blocks gets
// two entries, in path order; blocks of the root one entry without a path.
TEST_F(DumpTypesTest, SharedModelGetsOneEntryPerInstance) {
  buildDesign();
  setParam(top, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
  Model* orphan = model("orphan");
  Block* unreached = block(orphan, "alone", test_design::kNoneBlock);
  runDump();

  const std::string t = text(type("s8.4"));
  EXPECT_EQ(annotation(src), "{out=#" + t + "}");
  EXPECT_EQ(annotation(mbA), "{x#=" + t + " y=#" + t + "}");
  EXPECT_EQ(annotation(empty), "{}");  // no ports and no wires
  EXPECT_EQ(annotation(blockOf(top, "sink")), "{0#=" + t + "}");
  EXPECT_EQ(annotation(p), "[/top/mbA]{in#=" + t + " out=#" + t + "}, [/top/mbB]{in#=" + t + " out=#" + t + "}");
  EXPECT_EQ(annotation(blockOf(shared, "in")), "[/top/mbA]{x=#" + t + "}, [/top/mbB]{x=#" + t + "}");
  EXPECT_EQ(annotation(unreached), "");  // the walk never reached it
  EXPECT_THAT(listener.lines(), IsEmpty());
}

// No model has a synthesis output mode: every model starts a walk, so the
// shared model's blocks also get an entry without a path, where nothing
// types them.
TEST_F(DumpTypesTest, EveryModelStartsWhenNoneIsASynthesisRoot) {
  buildDesign();
  Block* lonely = block(shared, "lonely", test_design::kNoneBlock);
  connect(wire(lonely, "z"), blockOf(shared, "out"), "unused");
  runDump();
  const std::string t = text(type("s8.4"));
  EXPECT_EQ(annotation(p), "{in#=*INVALID* out=#*INVALID*}, [/top/mbA]{in#=" + t + " out=#" + t +
                               "}, [/top/mbB]{in#=" + t + " out=#" + t + "}");
  EXPECT_EQ(annotation(lonely), "{z=#*INVALID*}, [/top/mbA]{z=#*INVALID*}, [/top/mbB]{z=#*INVALID*}");
  EXPECT_EQ(annotation(src), "{out=#" + t + "}");
}

// P_MODEL: only that model's blocks are annotated; the others keep what they
// had. A second run replaces the annotation.
TEST_F(DumpTypesTest, OnlyTheNamedModelAndReplacement) {
  buildDesign();
  src->setParam(key(vorsk::DumpTypesPass::DUMP_TYPES_KEY), str("earlier"));
  runDump({{"P_MODEL", str("shared")}});
  const std::string t = text(type("s8.4"));
  EXPECT_EQ(annotation(src), "earlier");
  EXPECT_EQ(annotation(empty), "<none>");
  EXPECT_EQ(annotation(blockOf(shared, "out")), "{y#=*INVALID*}, [/top/mbA]{y#=" + t + "}, [/top/mbB]{y#=" + t + "}");

  // A model name that is no string value matches no model.
  runDump({{"P_MODEL", num(1)}});
  EXPECT_EQ(annotation(src), "earlier");

  src->setParam(str(test_design::kSourceTypeParam), type("u1.0"));
  runDump();
  const std::string u = text(type("u1.0"));
  EXPECT_EQ(annotation(src), "{out=#" + u + "}");
  EXPECT_EQ(annotation(blockOf(shared, "out")), "{y#=*INVALID*}, [/top/mbA]{y#=" + u + "}, [/top/mbB]{y#=" + u + "}");
}

// A model hierarchy that loops back on itself ends the walk at the block
// that closes the loop, reported once per block.
TEST_F(DumpTypesTest, RecursiveModelsEndTheWalk) {
  Model* loop = model("loop");
  setParam(loop, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
  Model* inner = model("inner");
  Block* down = modelBlock(loop, "down", inner);
  Block* back = modelBlock(inner, "back", loop);
  Block* self = modelBlock(inner, "self", inner);
  runDump();
  EXPECT_EQ(annotation(down), "{}");
  EXPECT_EQ(annotation(back), "[/loop/down]{}");
  EXPECT_EQ(annotation(self), "[/loop/down]{}");
  EXPECT_THAT(listener.lines(),
              ElementsAre("RECURSIVE_MODEL_REFERENCE{blockName=back,modelName=inner,referredModel=loop}",
                          "RECURSIVE_MODEL_REFERENCE{blockName=self,modelName=inner,referredModel=inner}"));
}

} // namespace dumptypes_test
