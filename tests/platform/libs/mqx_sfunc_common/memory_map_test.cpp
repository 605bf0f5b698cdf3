// Memory maps of a tree: register fields, a shared memory, a bus slave and a
// library model node's model contribute to the map of the default bus
// interface; the map validates, and its C header, compiled by the C
// compiler, holds every entry's value; clashes name both nodes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "kitgen_support.h"
#include "mqx_common/frontend_utils.h"
#include "mqx_common/memory_map.h"
#include "mqx_common/netlist.h"
#include "mqx_sfunc_common/bus_blocks.h"
#include "ostrel_test_paths.h"
#include "sfunc_test_util.h"

namespace {

// A model with bus registers of its own: one range.
class RangeModel : public CModel {
public:
  using CModel::CModel;
  // The entry takes its owner from GetSimulinkPath(), so the path set on the model, not the name
  // of the node holding it, is what a clash or the expected table shows. The test expects this
  // call to come back as 16 words of 12 bits at 0x40 with mode "Read/Write".
  void AddToMemoryMap(MemoryMap& map) const override {
    map.addRange("coefficients", 0x40, 16, 12, 3, "filter taps", GetSimulinkPath());
  }
};

// top > sys (fields at 0, 4 and 8, a shared memory, a bus slave, a library
// model node), top > hidden (ignored, a field at 0x80), top > lib (a library
// model node without a model).
struct MapTree {
  // Declared first and so destroyed last: every node built below receives the raw pointer
  // control.get().
  std::unique_ptr<CControl> control = sfunc_test::newControl();
  CModelOptions options;
  // Keeps the address of options, which therefore has to be declared before it.
  RangeModel model{&options, "fir"};
  // This and the pointers below are borrowed. The nodes belong to the tree, which the destructor
  // hands over as a whole, so none of them is deleted on its own.
  TSubSystemBlock* top;
  std::vector<TRegisterBlock*> fields;
  TSharedMemBlock* shared;
  TBusSlaveBlock* slave;
  TModelBlock* ip;
  TInputRegisterBlock* hiddenField;
  // With clash set, "level" grows from bits 3..0 to bits 12..0 and "mode" joins it at the same
  // address 8 with bits 5..4, so bits 4 and 5 are claimed twice. Without it "mode" does not exist
  // and every item has bits or addresses of its own.
  explicit MapTree(bool clash = false) {
    // These three settings are what the collected map must report, so they are in place before any
    // map is asked for.
    control->m_busAddressWidth = 10;
    control->m_busDataWidth = 16;
    control->m_bigEndian = true;
    CControl* c = control.get();
    top = new TSubSystemBlock("top", c, "top", nullptr, false, 0, nullptr);
    auto* sys = new TSubSystemBlock("sys", c, "top/sys", top, false, 0, nullptr);
    top->AddBlock(sys);
    // After the register name come address, top bit, bottom bit, access mode, description and
    // initial value. The field becomes fields[0], which the first test uses for the initial value
    // 3.0 and the description.
    fields.push_back(new TInputRegisterBlock("gain", c, "gain", 0u, 7, 0, "Read/Write", "the gain", 3.0, "top/sys/gain", sys));
    fields.push_back(new TInputRegisterBlock("offset", c, "offset", 4u, 15, 8, "Write", "the offset", 0.0,
                                             "top/sys/offset", sys));
    fields.push_back(new TOutputRegisterBlock("level", c, "level", 8u, clash ? 12 : 3, 0, "Read", "", 0.0,
                                              "top/sys/level", sys));
    if (clash)
      fields.push_back(new TInputRegisterBlock("mode", c, "mode", 8u, 5, 4, "Read/Write", "", 0.0, "top/sys/mode", sys));
    // The order of the AddBlock calls is the order of the map's entries: first the fields, then
    // table, region and coefficients. Moving a call means moving its row in the expected table.
    for (TRegisterBlock* f : fields) sys->AddBlock(f);
    // Four consecutive addresses, so the shared memory can appear as a single range: address 16, 4
    // words. Its bits 11..0 give the width 11 - 0 + 1 = 12.
    const double addresses[] = {16, 17, 18, 19};
    const double data[] = {1, 2, 3, 4};
    shared = new TSharedMemBlock("table", c, 4, addresses, 11, 0, 4, "Read", "a table", data, true, "top/sys/table", sys);
    slave = new TBusSlaveBlock("slave", c, "region", 0x100, 32, "Read/Write", "a region", "top/sys/slave", sys);
    ip = new TModelBlock("fir", c, "Library/FIR", "Single Rate FIR", "top/sys/fir", sys);
    for (TBlock* b : std::vector<TBlock*>{shared, slave, ip}) sys->AddBlock(b);
    // Must equal the path of the node above, since the expected owner of "coefficients" is
    // "top/sys/fir".
    model.SetSimulinkPath("top/sys/fir");
    ip->SetModel(&model);
    auto* hidden = new TSubSystemBlock("hidden", c, "top/hidden", top, false, 0, nullptr);
    top->AddBlock(hidden);
    // The flag is set on the subsystem only. The field inside is left out because its parent is
    // ignored, and it appears once a build includes ignored subsystems.
    hidden->m_ignore = true;
    hiddenField = new TInputRegisterBlock("h", c, "hidden", 0x80u, 0, 0, "Read", "", 0.0, "top/hidden/h", hidden);
    hidden->AddBlock(hiddenField);
    // No SetModel follows, so collecting also has to cope with a library node that has no model.
    top->AddBlock(new TModelBlock("lib", c, "Library/Scale", "Scale", "top/lib", top));
  }
  // The body runs before the members are destroyed, so the nodes go while the model, its options
  // and the control object they point to still exist.
  ~MapTree() { mqx::sfunc::deleteBlockTree(top); }
};

// Follows one map all the way: collected from the tree, compared entry by entry, validated,
// written as a C header, compiled and run against the same entries, and finally handed to the
// nodes by the build.
TEST(MemoryMaps, TheTreesBusItemsMakeOneMapThatValidatesAndCompiles) {
  MapTree t;
  // Nothing was built: the map is collected anyway.
  MemoryMap* map = t.top->GetMemMapCollections("");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(t.top->GetMemMapCollections(""), map) << "the same map on a second call";
  EXPECT_EQ(t.top->GetMemMapCollections("other"), nullptr);
  EXPECT_EQ(map->getAddressWidth(), 10);
  EXPECT_EQ(map->getDataWidth(), 16);
  EXPECT_TRUE(map->isBigEndian());
  // The entries in tree order; the ignored subsystem's field is not among
  // them.
  const std::vector<MemoryMap::Entry>& e = map->entries();
  // Fatal on purpose: the loop below indexes expected[] up to e.size(), so a seventh entry would
  // read past the array.
  ASSERT_EQ(e.size(), 6u);
  struct Expect {
    bool range;
    const char* name;
    unsigned long long address;
    int msb, lsb;
    unsigned long long words;
    int width;
    const char* mode;
    const char* owner;
  };
  // Fields leave words and width at 0 and ranges leave msb and lsb at 0. Those zeros are
  // placeholders that are not compared, because the loop picks its checks by the range flag.
  const Expect expected[] = {{false, "gain", 0, 7, 0, 0, 0, "Read/Write", "top/sys/gain"},
                             {false, "offset", 4, 15, 8, 0, 0, "Write", "top/sys/offset"},
                             {false, "level", 8, 3, 0, 0, 0, "Read", "top/sys/level"},
                             {true, "table", 16, 0, 0, 4, 12, "Read", "top/sys/table"},
                             {true, "region", 0x100, 0, 0, 32, 16, "Read/Write", "top/sys/slave"},
                             {true, "coefficients", 0x40, 0, 0, 16, 12, "Read/Write", "top/sys/fir"}};
  for (size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(e[i].range, expected[i].range);
    EXPECT_EQ(e[i].name, expected[i].name);
    EXPECT_EQ(e[i].address, expected[i].address);
    EXPECT_EQ(e[i].owner, expected[i].owner);
    EXPECT_EQ(e[i].mode, GetRWMode(expected[i].mode));
    if (e[i].range) {
      EXPECT_EQ(e[i].words, expected[i].words);
      EXPECT_EQ(e[i].width, expected[i].width);
    } else {
      EXPECT_EQ(e[i].msb, expected[i].msb);
      EXPECT_EQ(e[i].lsb, expected[i].lsb);
    }
  }
  EXPECT_EQ(e[0].initial, 3.0);
  EXPECT_EQ(e[0].description, "the gain");
  ASSERT_TRUE(map->Validate()) << map->GetValidationError();

  // The header, compiled with a program that checks every macro.
  kitgen::TempDir dir;
  const std::string header = dir.file("map.h");
  std::FILE* file = std::fopen(header.c_str(), "w");
  ASSERT_NE(file, nullptr);
  map->WriteH(file);
  std::fclose(file);
  // Runs parallel to entries(): ids[i] is the macro prefix of e[i].
  const std::vector<std::string> ids = map->identifiers();
  std::ofstream program(dir.file("check.c"));
  // The generated program prints each mismatch and counts it, and its exit status is 1 if there
  // was one. That status is all the test needs to look at.
  program << "#include \"map.h\"\n#include <stdio.h>\nstatic int errors = 0;\n"
             "static void check(const char* name, unsigned long long got, unsigned long long want) {\n"
             "  if (got != want) { printf(\"%s is %llx, expected %llx\\n\", name, got, want); ++errors; }\n}\n"
             "int main(void) {\n";
  // Writes one line of C per macro, for example check("MMAP_DATA_WIDTH", (unsigned long
  // long)(MMAP_DATA_WIDTH), 16ULL). The cast allows macros of any integer type.
  auto check = [&](const std::string& macro, unsigned long long value) {
    program << "  check(\"" << macro << "\", (unsigned long long)(" << macro << "), " << value << "ULL);\n";
  };
  check("MMAP_ADDRESS_WIDTH", 10);
  check("MMAP_DATA_WIDTH", 16);
  check("MMAP_BIG_ENDIAN", 1);
  for (size_t i = 0; i < e.size(); ++i) {
    check(ids[i] + "_ADDR", e[i].address);
    if (e[i].range) {
      check(ids[i] + "_BASE", e[i].address);
      check(ids[i] + "_SIZE", e[i].words);
      check(ids[i] + "_WIDTH", static_cast<unsigned long long>(e[i].width));
    } else {
      check(ids[i] + "_MSB", static_cast<unsigned long long>(e[i].msb));
      check(ids[i] + "_LSB", static_cast<unsigned long long>(e[i].lsb));
      // Built bit by bit, independently of the header's own calculation: "offset" with bits 15..8
      // gives 0xFF00, "level" with bits 3..0 gives 0xF.
      unsigned long long mask = 0;
      for (int b = e[i].lsb; b <= e[i].msb; ++b) mask |= 1ULL << b;
      check(ids[i] + "_MASK", mask);
    }
  }
  program << "  return errors == 0 ? 0 : 1;\n}\n";
  // Flushes the source to disk; the compiler started next would otherwise read an incomplete file.
  program.close();
  // With -Werror and -pedantic a mere warning in the header fails the test. The output goes to a
  // file so that the failure message can show it next to the header.
  const std::string compile = "'" + ostrel_test::cCompiler() + "' -std=c99 -Wall -Werror -pedantic -o '" +
                              dir.file("check") + "' '" + dir.file("check.c") + "' > '" + dir.file("cc.out") + "' 2>&1";
  ASSERT_EQ(std::system(compile.c_str()), 0) << kitgen::readFile(dir.file("cc.out")) << kitgen::readFile(header);
  EXPECT_EQ(std::system(("'" + dir.file("check") + "' > '" + dir.file("run.out") + "' 2>&1").c_str()), 0)
      << kitgen::readFile(dir.file("run.out"));

  // The build hands each contributor its map; with ignored subsystems the
  // hidden field joins a map of its own collection.
  t.top->BuildMemoryInterface(false);
  // The build reuses the map collected earlier, hence the comparison of pointers and not of
  // contents.
  for (TBlock* b : std::vector<TBlock*>{t.fields[0], t.shared, t.slave, t.ip}) EXPECT_EQ(b->GetMemMaps(), map);
  EXPECT_EQ(t.hiddenField->GetMemMaps(), nullptr);
  t.top->BuildMemoryInterface(true);
  MemoryMap* all = t.hiddenField->GetMemMaps();
  ASSERT_NE(all, nullptr);
  // Six entries as before plus the hidden field, which comes last because its subsystem was added
  // to top after sys.
  EXPECT_EQ(all->entries().size(), 7u);
  EXPECT_EQ(all->entries()[6].owner, "top/hidden/h");
  EXPECT_EQ(map->entries().size(), 6u) << "the first map stays as it was";
}

// "level" and "mode" overlap at address 8, and the error text must name both paths and give the
// address as four hex digits.
TEST(MemoryMaps, OverlappingFieldsAreAClashNamingBothNodes) {
  MapTree t(true);
  MemoryMap* map = t.top->GetMemMapCollections("");
  ASSERT_NE(map, nullptr);
  EXPECT_FALSE(map->Validate());
  const std::string text = map->GetValidationError();
  EXPECT_NE(text.find("top/sys/level"), std::string::npos) << text;
  EXPECT_NE(text.find("top/sys/mode"), std::string::npos) << text;
  EXPECT_NE(text.find("0x0008"), std::string::npos) << text;
}

// Only EXPECT checks are used here, so a failure does not return early and the tree is still
// released at the end.
TEST(MemoryMaps, ATreeWithoutBusItemsHasNoMap) {
  auto control = sfunc_test::newControl();
  auto* top = new TSubSystemBlock("top", control.get(), "top", nullptr, false, 0, nullptr);
  auto* sys = new TSubSystemBlock("sys", control.get(), "top/sys", top, false, 0, nullptr);
  top->AddBlock(sys);
  // A library model node whose model adds nothing contributes nothing.
  CModelOptions options;
  CModel plain(&options, "plain");
  auto* lib = new TModelBlock("lib", control.get(), "Library/Mixer", "Mixer", "top/sys/lib", sys);
  sys->AddBlock(lib);
  lib->SetModel(&plain);
  EXPECT_EQ(top->GetMemMapCollections(""), nullptr);
  // Asked twice, so that an empty result from the first call does not turn into an empty map on
  // the second.
  EXPECT_EQ(top->GetMemMapCollections(""), nullptr);
  top->BuildMemoryInterface(false);
  EXPECT_EQ(lib->GetMemMaps(), nullptr);
  mqx::sfunc::deleteBlockTree(top);
}

} // namespace
