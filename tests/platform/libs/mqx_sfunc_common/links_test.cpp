// Goto and From links of a compiled host model, translated and resolved by
// the kit's goto/from elision: a local pair, a scoped tag declared two
// levels up, and a global tag between two branches.

#include <gtest/gtest.h>

#include "mqx_sfunc_common/simulink_blocks.h"
#include "translate_support.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace {

// top/x feeds three Gotos, one per visibility; each From leads to an
// Outport of its subsystem.
//   local:  top/loc/in -> Goto "l" (local) ... From "l" -> top/loc/out
//   scoped: GotoTagVisibility "s" in top/s; Goto "s" (scoped) in
//           top/s/m/n, two levels below; From "s" in top/s/k
//   global: Goto "g" (global) in top/b1; From "g" in top/b2
struct LinkModel {
  simhost::Model m{"top"};
  LinkModel() {
    auto& x = m.addSource("top/x", simhost::fixdt(true, 12, 4), {1.0, 2.0});
    auto sub = [&](const std::string& path, bool in, bool out) {
      m.addSubsystem(path);
      if (in) m.addInport(path + "/in", 1);
      if (out) m.addOutport(path + "/out", 1);
    };
    sub("top/loc", true, true);
    m.connect(x.out(0), m.find("top/loc")->in(0));
    m.connect(m.find("top/loc/in")->out(0), m.addGoto("top/loc/G", "l", "local").in(0));
    m.connect(m.addFrom("top/loc/F", "l").out(0), m.find("top/loc/out")->in(0));

    sub("top/s", true, false);
    m.addGotoTagVisibility("top/s/V", "s");
    m.connect(x.out(0), m.find("top/s")->in(0));
    sub("top/s/m", true, false);
    m.connect(m.find("top/s/in")->out(0), m.find("top/s/m")->in(0));
    sub("top/s/m/n", true, false);
    m.connect(m.find("top/s/m/in")->out(0), m.find("top/s/m/n")->in(0));
    m.connect(m.find("top/s/m/n/in")->out(0), m.addGoto("top/s/m/n/G", "s", "scoped").in(0));
    sub("top/s/k", false, true);
    m.connect(m.addFrom("top/s/k/F", "s").out(0), m.find("top/s/k/out")->in(0));

    sub("top/b1", true, false);
    m.connect(x.out(0), m.find("top/b1")->in(0));
    m.connect(m.find("top/b1/in")->out(0), m.addGoto("top/b1/G", "g", "global").in(0));
    sub("top/b2", false, true);
    m.connect(m.addFrom("top/b2/F", "g").out(0), m.find("top/b2/out")->in(0));
  }
};

struct LinkTest : ::testing::Test, sfunc_test::KitState {
  LinkModel model;
  sfunc_test::CompiledTree tree{model.m};
  PureValueRef text(const std::string& s) const { return vorsk::StringValue::get(s, ctx); }
  PureValueRef key(const vorsk::StaticString& k) const { return k.get(ctx); }
};

TEST_F(LinkTest, LinksAreRegisteredAndTranslatedWithTheirTagsAndScopes) {
  ASSERT_TRUE(tree.top) << tree.error;
  // The registrations: the tag declaration and the local and global Gotos
  // during the walk, the scoped Goto after it.
  auto records = [&](const std::string& path) {
    std::vector<std::string> out;
    for (const GotoRegistration& g : tree.system(path)->GetGotoRegistrations())
      out.push_back(g.tag + "/" + std::to_string(g.visibility) + (g.link ? "/link" : "/none"));
    return out;
  };
  EXPECT_EQ(records("top/loc"), std::vector<std::string>{"l/0/link"});
  EXPECT_EQ(records("top/s"), std::vector<std::string>{"s/1/none"});
  EXPECT_EQ(records("top/s/m/n"), std::vector<std::string>{"s/1/link"});
  EXPECT_EQ(records("top/b1"), std::vector<std::string>{"g/2/link"});

  tree.top->AddModelToHierarchy(design);
  vorsk::Model* s = design.getModel(text("top/s"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getParam(vorsk::PureTupleValue::get(key(vorsk::A_GOTO_TAG_TYPE_SCOPED), text("s"), ctx)).get_ptr(),
            key(vorsk::A_TRUE).get_ptr());
  struct Expect {
    const char* model;
    const char* block;
    const vorsk::StaticString* blockType;
    const vorsk::StaticString* tagType; // Gotos only
    const char* tag;
  };
  const Expect expected[] = {
      {"top/loc", "G", &vorsk::A_GOTO_BLOCK, &vorsk::A_GOTO_TAG_TYPE_LOCAL, "l"},
      {"top/loc", "F", &vorsk::A_FROM_BLOCK, nullptr, "l"},
      {"top/s/m/n", "G", &vorsk::A_GOTO_BLOCK, &vorsk::A_GOTO_TAG_TYPE_SCOPED, "s"},
      {"top/s/k", "F", &vorsk::A_FROM_BLOCK, nullptr, "s"},
      {"top/b1", "G", &vorsk::A_GOTO_BLOCK, &vorsk::A_GOTO_TAG_TYPE_GLOBAL, "g"},
      {"top/b2", "F", &vorsk::A_FROM_BLOCK, nullptr, "g"},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(std::string(e.model) + "/" + e.block);
    vorsk::Model* m = design.getModel(text(e.model));
    ASSERT_NE(m, nullptr);
    vorsk::Block* b = m->getBlock(text(e.block));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getParam(key(vorsk::A_BLOCK_TYPE)).get_ptr(), key(*e.blockType).get_ptr());
    EXPECT_EQ(b->getParam(key(vorsk::A_GOTO_TAG)).get_ptr(), text(e.tag).get_ptr());
    if (e.tagType) {
      EXPECT_EQ(b->getParam(key(vorsk::A_GOTO_TAG_TYPE)).get_ptr(), key(*e.tagType).get_ptr());
      EXPECT_NE(b->getPort(key(vorsk::A_GOTO_PORT_IN)), nullptr);
    } else {
      EXPECT_NE(b->getWire(key(vorsk::A_FROM_WIRE_OUT)), nullptr);
    }
  }
  // The tag declaration makes no block.
  EXPECT_EQ(s->getBlock(text("V")), nullptr);
}

TEST_F(LinkTest, TheKitsElisionResolvesEveryLinkWithoutAReport) {
  ASSERT_TRUE(tree.top) << tree.error;
  tree.top->AddModelToHierarchy(design);
  listener.clear();
  vorsk::PassScheduler scheduler;
  scheduler.requirePass("ElideFromGotoPass");
  scheduler.apply(design);
  EXPECT_TRUE(listener.messages.empty()) << ::testing::PrintToString(listener.lines());
  // No Goto or From is left.
  for (const vorsk::Model& m : design)
    for (const vorsk::Block& b : m) {
      const vorsk::Value* type = b.getParam(key(vorsk::A_BLOCK_TYPE)).get_ptr();
      EXPECT_NE(type, key(vorsk::A_GOTO_BLOCK).get_ptr()) << m.getName()->toString();
      EXPECT_NE(type, key(vorsk::A_FROM_BLOCK).get_ptr()) << m.getName()->toString();
    }
  // Each From's consumer (its subsystem's output) reads the Goto's signal:
  // in the Goto's model the wire that fed the Goto, elsewhere a wire routed
  // in through the model's input block.
  auto outputDriver = [&](const char* model) -> const vorsk::Wire* {
    vorsk::Model* m = design.getModel(text(model));
    const vorsk::Port* p = m->getOutputBlock()->getPort(text("out"));
    return p ? &p->getWire() : nullptr;
  };
  const vorsk::Wire* local = outputDriver("top/loc");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local, design.getModel(text("top/loc"))->getInputBlock()->getWire(text("in")));
  for (const char* routed : {"top/s/k", "top/b2"}) {
    const vorsk::Wire* w = outputDriver(routed);
    ASSERT_NE(w, nullptr) << routed;
    EXPECT_EQ(&w->getBlock(), design.getModel(text(routed))->getInputBlock()) << routed;
    EXPECT_NE(w->getName()->toString().find("route"), std::string::npos) << w->getName()->toString();
  }
}

} // namespace
