#pragma once
// A model with subsystems and probe blocks, its block tree from the host's
// block list, and a control object, for tests of the folding context.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/testing/tree_builder.h"
#include "probe_model.h"

namespace mqx_prim_testing {

// A model with subsystems top/sub (holding the block top/sub/blk) and
// top/other (holding top/other/blk2), its block tree, and a control object.
// top/sub/blk counts its enable input modulo 5 from 0; top/sub/mux is a
// multiplexer.
struct FoldingTree {
  FoldingTree() {
    m.model().addSubsystem("top/sub");
    m.model().addSubsystem("top/other");
    m.model().addSubsystem("top/sub/inner");
    std::vector<std::string> counter = probeParameters("Counter", 1, 1, "ufix1:1", "sfix16:1");
    counter[10] = "[0 5 1]";
    m.model().addSFunction("top/sub/blk", "mqx_prim_probe", counter);
    m.model().addSFunction("top/sub/mux", "mqx_prim_probe",
                           probeParameters("Mux", 3, 1, "ufix1:1;sfix8:1;sfix8:1", "sfix8:1"));
    m.model().addSFunction("top/other/blk2", "mqx_prim_probe", probeParameters("Counter", 0, 1, "", "int8:1"));
    m.model().addSFunction("top/sub/inner/blk3", "mqx_prim_probe", probeParameters("Counter", 0, 1, "", "int8:1"));
    m.model().addSFunction("top/outside", "mqx_prim_probe", probeParameters("Counter", 0, 1, "", "int8:1"));
    EXPECT_TRUE(m.compile());
    control = std::make_unique<CControl>(new CModelOptions(false), "top/Control", true, false, 32, 32, "", false,
                                         256, 4096, 16384, 18, false, false, false, 0.0, 0.0);
    matlab::CurrentHost host(m.sim().host());
    top = mqx::sfunc::testing::TreeBuilder(control.get()).build();
    control->m_topBlock = top;
  }
  ~FoldingTree() { mqx::sfunc::deleteBlockTree(top); }

  TSubSystemBlock* subsystem(const char* path) { return top->getSubSystemFromPath(path); }
  void addFolding(TSubSystemBlock* sub, double channels) {
    sub->AddBlock(new TFoldingBlock("folding", control.get(), (sub->m_path + "/folding").c_str(), sub, 100.0,
                                    channels, 10.0, "", "", false, false, "", false, true));
  }

  ProbeModel m;
  std::unique_ptr<CControl> control;
  TSubSystemBlock* top = nullptr;
};

} // namespace mqx_prim_testing
