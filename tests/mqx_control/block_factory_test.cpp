// The block factory: matching rules, the lookup with its options and entry
// flags over the five tables, the creation functions of the general kinds,
// and tables filled only once.

#include <gtest/gtest.h>

#include <functional>

#include "mqx_sfunc_common/bus_blocks.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/simulink_blocks.h"
#include "tree_fixture.h"

namespace {

using namespace mctl_test;

// A compiled model whose blocks the creation functions read parameters of,
// and a parent subsystem node of its own for each lookup.
struct FactoryTest : ::testing::Test {
  // Members are destroyed in reverse order, so the context goes before the run, and the run before
  // the model it was built from.
  simhost::Model m{"top"};
  std::unique_ptr<TreeRun> run;
  std::unique_ptr<BlockCreationContext> context;
  // Null until SetUp has made the run, because the node needs run->control. The raw pointer is
  // released in TearDown, not by a destructor.
  TSubSystemBlock* parent = nullptr;

  // The blocks are added before the TreeRun is made, and the context and the parent come after it
  // because both take something from the run. A failed ASSERT here skips the test body, but
  // TearDown still runs.
  void SetUp() override {
    addDesign(m);
    m.addBuiltin("top/mux", "Mux", 2, 1).param("Inputs", "2");
    // The BusSlave row reads these texts back through the node: "256" must come out as the address
    // 256 and "16" as the length 16.
    m.addSFunction("top/slave", "sfc_test_prim", {"'S'", "0", "0"})
        .maskType(product("BusSlave"))
        .referenceBlock("advanced_lib/BusSlave")
        .param("mem_name", "regs")
        .param("mem_length", "16")
        .param("mem_addr", "256")
        .param("mem_rwmode", "Read/Write")
        .param("mem_desc", "registers");
    m.addSFunction("top/file", "sfc_test_prim", {"'F'", "0", "0"})
        .referenceBlock("advanced_lib/Kitcore from File")
        .param("desc_file", "core.xml");
    run = std::make_unique<TreeRun>(m);
    ASSERT_EQ(run->problem(), "");
    context = std::make_unique<BlockCreationContext>(run->S);
    parent = new TSubSystemBlock("top", run->control, "top", nullptr, false, 0, nullptr);
    parent->addInputPort("_enable_port");
  }
  // Runs before the fixture's members are destroyed, so run->control still exists while the tree
  // is freed. Nodes that a lookup placed under the parent must therefore not be deleted by a test.
  void TearDown() override { mqx::sfunc::deleteBlockTree(parent); }

  // A factory for a block of the model (its path names it to the readers).
  std::unique_ptr<TBlockFactory> factory(const std::string& path, const char* libraryRef = nullptr,
                                         bool hasEnable = false) {
    // The factory keeps raw character pointers into this string. Holding each string by unique_ptr
    // keeps its address fixed when the vector grows; a short text stored directly in a vector of
    // strings would move with its element.
    m_paths.push_back(std::make_unique<std::string>(path));
    m_values.push_back(sfunc_test::text(path));
    auto f = std::make_unique<TBlockFactory>(TBlock::getBaseName(m_paths.back()->c_str()), run->control,
                                             m_paths.back()->c_str(), parent, m_values.back().get(), hasEnable,
                                             context.get());
    // Stays null in the rows of tables 0 and 4, whose blocks are looked up by type or mask text
    // without a library reference.
    f->libraryRef = libraryRef;
    return f;
  }
  // Counts instead of just searching, so a node that was entered twice does not pass as placed.
  bool placed(TBlock* node) const {
    const auto& b = parent->GetBlocks();
    return std::count(b.begin(), b.end(), node) == 1;
  }
  // Deletes a node that the lookup left unplaced.
  void dropUnplaced(TBlock* node) {
    // A placed node is left to deleteBlockTree in TearDown, as deleting it here too would free it
    // twice. A null result of a lookup is ignored.
    if (node && !placed(node)) delete node;
  }

private:
  // Grows by one per call of factory() and is not emptied before the fixture goes, so factories of
  // one test can be used side by side.
  std::vector<std::unique_ptr<std::string>> m_paths;
  std::vector<matlab::ArrayPtr> m_values;
};

TEST(BlockKindMatching, KeysMatchExactlyByPrefixOrByLibrary) {
  struct Case {
    BlockKindEntry entry;
    const char* text;
    bool matches;
  };
  // A library key must be followed by '/' or the end of the text, so "KitcoreX/NCO" fails. A
  // prefix key needs its full length, so "simulink" does not match "simulink/". Without flags the
  // whole text must be equal, including case. With KIND_PRODUCT_MASK_TYPE the text must carry the
  // product's prefix before the key. An empty key matches just when that flag is set too;
  // otherwise it matches neither "anything" nor the empty text.
  const Case cases[] = {
      {{"Kitcore", "", "", "", KIND_LIBRARY_MATCH, nullptr}, "Kitcore/NCO", true},
      {{"Kitcore", "", "", "", KIND_LIBRARY_MATCH, nullptr}, "Kitcore", true},
      {{"Kitcore", "", "", "", KIND_LIBRARY_MATCH, nullptr}, "KitcoreX/NCO", false},
      {{"Kitcore", "", "", "", KIND_LIBRARY_MATCH, nullptr}, "kitcore/NCO", false},
      {{"simulink/", "", "", "", KIND_PREFIX_MATCH, nullptr}, "simulink/Sources/Step", true},
      {{"simulink/", "", "", "", KIND_PREFIX_MATCH, nullptr}, "simulink", false},
      {{"Gain", "", "", "", 0, nullptr}, "Gain", true},
      {{"Gain", "", "", "", 0, nullptr}, "Gain2", false},
      {{"Gain", "", "", "", 0, nullptr}, "gain", false},
      {{"Control Block", "", "", "", KIND_PRODUCT_MASK_TYPE, nullptr}, "Ostrel Advanced Blockset Control Block", true},
      {{"Control Block", "", "", "", KIND_PRODUCT_MASK_TYPE, nullptr}, "Control Block", false},
      {{"", "", "", "", KIND_PRODUCT_MASK_TYPE | KIND_PREFIX_MATCH, nullptr}, "Ostrel Advanced Blockset FIR", true},
      {{"", "", "", "", KIND_PRODUCT_MASK_TYPE | KIND_PREFIX_MATCH, nullptr}, "FIR", false},
      {{"", "", "", "", 0, nullptr}, "", false},
      {{"", "", "", "", KIND_PREFIX_MATCH, nullptr}, "anything", false},
  };
  for (const Case& c : cases) EXPECT_EQ(blockKindMatches(c.entry, c.text), c.matches) << c.entry.key << " / " << c.text;
}

// The rows run in order on one parent and one context, so nodes placed and counts raised by one
// row are seen by later ones. Keep that in mind when adding or moving a row.
TEST_F(FactoryTest, LookupsGiveTheNodeTheTablesChoose) {
  struct Case {
    const char* what;
    int table;
    std::string text;
    // In these rows a miss gives null with 1 or 9, a plain subsystem with 2 and a black box with
    // 4. Hits looked up with 2 or 4 end up under the parent, while the Control Block row shows
    // that 9 leaves its node unplaced.
    int options;
    std::string path;
    const char* libraryRef;
    // Returns void because the ASSERT macros need that. A failed ASSERT leaves just the lambda, so
    // the loop still frees the node and goes on with the next row.
    std::function<void(TBlockFactory&, TBlock*)> check;
  };
  const std::vector<Case> cases = {
      {"product Control Block", 3, product("Control Block"), 9, "top/Control", "advanced_lib/Control Block",
       [&](TBlockFactory& f, TBlock* n) {
         auto* c = dynamic_cast<TControlBlock*>(n);
         ASSERT_NE(c, nullptr);
         EXPECT_STREQ(f.typeName, "Control Block");
         EXPECT_TRUE(f.handled);
         EXPECT_EQ(c->GetModel(), run->control) << "the model registered under the block's path";
         // The context lasts for the whole test, so a second row that creates a control block
         // would raise this count and depend on the order of the rows.
         EXPECT_EQ(context->controlBlockCount, 1);
         EXPECT_FALSE(placed(n)) << "option 8";
       }},
      {"product FIR", 3, product("FIR"), 9, "top/fir", "advanced_lib/FIR",
       [&](TBlockFactory& f, TBlock* n) {
         auto* model = dynamic_cast<TModelBlock*>(n);
         ASSERT_NE(model, nullptr);
         EXPECT_STREQ(f.typeName, "FIR");
         EXPECT_STREQ(model->GetTypeName(), "FIR");
         // The library reference is the one given to the factory, while the type name comes from
         // the mask text with the product's prefix taken off.
         EXPECT_EQ(model->GetLibraryRef(), "advanced_lib/FIR");
       }},
      {"Control Block without the prefix", 3, "Control Block", 9, "top/x", "lib/x",
       [&](TBlockFactory& f, TBlock* n) {
         EXPECT_EQ(n, nullptr);
         EXPECT_FALSE(f.numberedPorts);
       }},
      {"Kitcore/NCO", 1, "Kitcore/NCO", 9, "top/nco", "Kitcore/NCO",
       [&](TBlockFactory&, TBlock* n) {
         auto* model = dynamic_cast<TModelBlock*>(n);
         ASSERT_NE(model, nullptr);
         // A hit through the library key leaves the type name null, unlike the FIR row, where the
         // mask type supplies one.
         EXPECT_EQ(model->GetTypeName(), nullptr);
       }},
      {"Kitcore", 1, "Kitcore", 9, "top/k", "Kitcore",
       [&](TBlockFactory&, TBlock* n) { EXPECT_NE(dynamic_cast<TModelBlock*>(n), nullptr); }},
      {"KitcoreX/NCO", 1, "KitcoreX/NCO", 9, "top/kx", "KitcoreX/NCO",
       [&](TBlockFactory&, TBlock* n) { EXPECT_EQ(n, nullptr); }},
      {"commsink2 by library", 1, "commsink2/Error Rate", 9, "top/err", "commsink2/Error Rate",
       [&](TBlockFactory& f, TBlock* n) {
         EXPECT_NE(dynamic_cast<TBlackBox*>(n), nullptr);
         EXPECT_TRUE(f.numberedPorts);
       }},
      {"Manual Switch before the simulink prefix", 2, "simulink/Signal\nRouting/Manual Switch", 2, "top/sw",
       "simulink/Signal\nRouting/Manual Switch",
       [&](TBlockFactory& f, TBlock* n) {
         auto* box = dynamic_cast<TBlackBox*>(n);
         ASSERT_NE(box, nullptr);
         // The type name tells which entry won. The general simulink entry would have used the
         // library reference as type name and numbered the ports, as the Tapped Delay row shows.
         EXPECT_STREQ(box->m_typeName, "ManualSwitch");
         EXPECT_EQ(names(n->m_inputs), (std::vector<std::string>{"a", "b"}));
         EXPECT_EQ(names(n->m_outputs), (std::vector<std::string>{"q"}));
         EXPECT_FALSE(f.numberedPorts);
         EXPECT_TRUE(placed(n));
       }},
      {"simulink library subsystem", 2, "simulink/Discrete/Tapped Delay", 2, "top/td", "simulink/Discrete/Tapped Delay",
       [&](TBlockFactory& f, TBlock* n) {
         auto* box = dynamic_cast<TBlackBox*>(n);
         ASSERT_NE(box, nullptr);
         EXPECT_STREQ(box->m_typeName, "simulink/Discrete/Tapped Delay");
         EXPECT_TRUE(f.numberedPorts);
         EXPECT_TRUE(placed(n));
       }},
      {"Mux", 0, "Mux", 4, "top/mux", nullptr,
       [&](TBlockFactory& f, TBlock* n) {
         ASSERT_NE(dynamic_cast<TSimulinkMuxBlock*>(n), nullptr);
         // The two inputs agree with the "Inputs" parameter of 2 that SetUp gives top/mux.
         EXPECT_EQ(names(n->m_inputs), (std::vector<std::string>{"a", "b"}));
         EXPECT_EQ(names(n->m_outputs), (std::vector<std::string>{"q_0"}));
         EXPECT_TRUE(n->m_regroup);
         EXPECT_FALSE(f.numberedPorts);
         EXPECT_TRUE(placed(n));
       }},
      {"EnablePort places itself first", 0, "EnablePort", 4, "top/Enable", nullptr,
       [&](TBlockFactory&, TBlock* n) {
         ASSERT_NE(dynamic_cast<TEnablePort*>(n), nullptr);
         // Were the general lookup to place the node again after its creation function did, the
         // count would be 2 and this would fail.
         EXPECT_TRUE(placed(n)) << "once, by its creation function";
         // Earlier rows have already placed nodes under this parent, so being at the front means
         // the node was inserted before them, not appended.
         EXPECT_EQ(parent->GetBlocks().front(), n);
       }},
      {"TriggerPort places itself first", 0, "TriggerPort", 4, "top/Trigger", nullptr,
       [&](TBlockFactory&, TBlock* n) {
         ASSERT_NE(dynamic_cast<TBlackBox*>(n), nullptr);
         EXPECT_TRUE(placed(n));
         // The enable port of the row before was at the front until now; the trigger port goes in
         // ahead of it.
         EXPECT_EQ(parent->GetBlocks().front(), n);
       }},
      {"table 0 miss", 0, "Foo", 4, "top/foo", nullptr,
       [&](TBlockFactory& f, TBlock* n) {
         auto* box = dynamic_cast<TBlackBox*>(n);
         ASSERT_NE(box, nullptr);
         // On a miss with option 4 the looked-up text itself becomes the type name, and the ports
         // are numbered because no table row names them.
         EXPECT_STREQ(box->m_typeName, "Foo");
         EXPECT_TRUE(f.numberedPorts);
         EXPECT_TRUE(placed(n));
       }},
      {"table 4 miss", 4, "Some Mask", 1, "top/m", nullptr,
       [&](TBlockFactory& f, TBlock* n) {
         EXPECT_EQ(n, nullptr);
         EXPECT_FALSE(f.numberedPorts);
       }},
      {"table 2 miss keeps the enable flag", 2, "mylib/thing", 2, "top/t", "mylib/thing",
       [&](TBlockFactory&, TBlock* n) {
         ASSERT_NE(n, nullptr);
         // Compares the exact type, since a dynamic_cast would also accept a class derived from
         // TSubSystemBlock. The null check has to come first: typeid of a dereferenced null
         // pointer to a polymorphic class throws.
         EXPECT_EQ(typeid(*n), typeid(TSubSystemBlock));
         // The flag comes from f->hasEnable, which the loop below sets for this row.
         EXPECT_TRUE(static_cast<TSubSystemBlock*>(n)->m_hasEnable);
         EXPECT_TRUE(placed(n));
       }},
      {"BusSlave", 3, product("BusSlave"), 9, "top/slave", "advanced_lib/BusSlave",
       [&](TBlockFactory&, TBlock* n) {
         auto* slave = dynamic_cast<TBusSlaveBlock*>(n);
         ASSERT_NE(slave, nullptr);
         EXPECT_EQ(slave->GetMemoryName(), "regs");
         EXPECT_EQ(slave->GetAddress(), 256);
         EXPECT_EQ(slave->GetLength(), 16);
         EXPECT_EQ(slave->GetRWModeText(), "Read/Write");
         EXPECT_EQ(slave->GetDescription(), "registers");
         EXPECT_EQ(names(n->m_inputs), (std::vector<std::string>{"rd"}));
         EXPECT_EQ(names(n->m_outputs), (std::vector<std::string>{"a", "d", "w", "r"}));
       }},
      {"Kitcore from File", 3, product("Kitcore from File"), 9, "top/file", "advanced_lib/KFF",
       [&](TBlockFactory&, TBlock* n) {
         auto* k = dynamic_cast<TKitcoreFromFileBlock*>(n);
         ASSERT_NE(k, nullptr);
         EXPECT_STREQ(k->GetDescriptionFile(), "core.xml");
         EXPECT_EQ(k->GetTypeName(), "Kitcore from File");
       }},
      {"Capture Values", 3, product("Capture Values"), 9, "top/cap", "lib/cap",
       [&](TBlockFactory& f, TBlock* n) {
         ASSERT_NE(n, nullptr);
         // The exact type again: the mask gives a plain subsystem, marked to be ignored, and not a
         // class of its own.
         EXPECT_EQ(typeid(*n), typeid(TSubSystemBlock));
         EXPECT_TRUE(n->m_ignore);
         EXPECT_TRUE(f.numberedPorts);
       }},
      {"Complex to Real-Imag mask", 3, product("Complex to Real-Imag"), 9, "top/c2ri", "lib/c2ri",
       [&](TBlockFactory&, TBlock* n) {
         ASSERT_NE(dynamic_cast<TSimulinkComplexToRealImagBlock*>(n), nullptr);
         EXPECT_TRUE(n->m_regroup);
       }},
      {"streaming sink", 3, product("Meridel Streaming Sink Block"), 9, "top/snk", "lib/snk",
       [&](TBlockFactory&, TBlock* n) { EXPECT_NE(dynamic_cast<TMDSTSinkBlock*>(n), nullptr); }},
      {"streaming source", 3, product("Meridel Streaming Source Block"), 9, "top/src", "lib/src",
       [&](TBlockFactory&, TBlock* n) { EXPECT_NE(dynamic_cast<TMDSTSourceBlock*>(n), nullptr); }},
      {"Same DT", 3, product("Same DT"), 9, "top/dt", "lib/dt",
       [&](TBlockFactory&, TBlock* n) { EXPECT_NE(dynamic_cast<TTypeDup*>(n), nullptr); }},
      {"Data Type Propagation mask", 3, "Data Type Propagation", 9, "top/dtp", "lib/dtp",
       [&](TBlockFactory&, TBlock* n) { EXPECT_NE(dynamic_cast<TTypeDup*>(n), nullptr); }},
      {"Reshape", 3, "Reshape", 9, "top/rs", "dsplib/Reshape",
       [&](TBlockFactory&, TBlock* n) {
         auto* box = dynamic_cast<TBlackBox*>(n);
         ASSERT_NE(box, nullptr);
         // The type name is the library reference and not the key "Reshape" that matched.
         EXPECT_STREQ(box->m_typeName, "dsplib/Reshape");
         EXPECT_EQ(names(n->m_inputs), (std::vector<std::string>{"a"}));
         EXPECT_EQ(names(n->m_outputs), (std::vector<std::string>{"q"}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = factory(c.path, c.libraryRef);
    // The row is recognised by its label. If the label in the table is changed without this line,
    // the flag stays false and the row's check of m_hasEnable fails.
    if (std::string(c.what) == "table 2 miss keeps the enable flag") f->hasEnable = true;
    TBlock* node = f->createBlock(c.table, c.text.c_str(), c.options);
    c.check(*f, node);
    // Comes after the check, which still reads the node. It frees what the lookup returned without
    // placing, such as the results of option 9.
    dropUnplaced(node);
  }
}

// The row counts are taken before and after further use, so a table that is filled again by a new
// factory or a second creation shows up as a larger size.
TEST_F(FactoryTest, TablesAreFilledOnceInTheOrderOfTheirRows) {
  // Adding or removing a table row means changing the count here, and for table 3 possibly the two
  // indexes checked below.
  const size_t sizes[5] = {29, 9, 6, 21, 9};
  for (int t = 0; t < 5; ++t) EXPECT_EQ(blockKindTable(t).size(), sizes[t]) << t;
  // Order matters where keys overlap: the Manual Switch entry comes before
  // the simulink prefix, the named product mask types before the empty key.
  EXPECT_EQ(blockKindTable(2).front().key, "simulink/Signal\nRouting/Manual Switch");
  // The empty key takes any mask type with the product's prefix, so a row for a named product mask
  // type has to stand before it, that is at index 16 or lower as the table is now.
  EXPECT_EQ(blockKindTable(3).at(17).key, "");
  EXPECT_EQ(blockKindTable(3).at(16).key, "Same DT");
  // More factories and a whole creation add nothing.
  for (int i = 0; i < 3; ++i) factory("top/x");
  // The tree is created twice on purpose: the second pass runs with tables that are already full.
  ASSERT_EQ(run->create(), 0);
  ASSERT_EQ(run->create(), 0);
  for (int t = 0; t < 5; ++t) EXPECT_EQ(blockKindTable(t).size(), sizes[t]) << t;
}

// Option 4 turns a miss into a black box, as the "Foo" row shows, so null here is not a miss. The
// handled flag tells the caller that the block was recognised and needs no node.
TEST_F(FactoryTest, ToWorkspaceAndScopeAreHandledWithoutANode) {
  for (const char* type : {"ToWorkspace", "Scope"}) {
    auto f = factory("top/w");
    EXPECT_EQ(f->createBlock(0, type, 4), nullptr) << type;
    EXPECT_TRUE(f->handled) << type;
  }
  EXPECT_TRUE(parent->GetBlocks().empty());
}

// The same lookup succeeds for "top/Control", which has a registered model. Here the path has
// none, and the process ends instead of returning null.
TEST_F(FactoryTest, AControlBlockWithoutItsModelIsAnInternalRestriction) {
  // The kit context belongs to the thread that made it: the dying child
  // runs the test again from the start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto f = factory("top/OtherControl", "lib/c");
  const std::string mask = product("Control Block");
  // The child must exit with code 100 and write "Internal Error" to its error output, followed
  // later by "m" as a word of its own. The parent process carries on with its own fixture
  // untouched.
  EXPECT_EXIT(f->createBlock(3, mask.c_str(), 9), ::testing::ExitedWithCode(100), "Internal Error.*\\bm\\b");
}

} // namespace
