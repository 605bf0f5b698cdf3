// The IP-core library's entry (what the registry holds after the library is
// loaded, and the refusals of a second run of the entry) and the splitting of
// list parameters.

#include "vastcore.h"
#include "vastcore_test_support.h"

#include "blockdex/registry.h"
#include "matlab/host.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace vastcore_library_test {

using namespace vastcore_test;

// Both names are looked up first and the pointers kept, so that the lookups after the failed one
// can be compared with them.
TEST(VastcoreLibrary, BothModelNamesMakeTheSameModelAndASecondEntryIsRefused) {
  matlab::Host host;
  matlab::CurrentHost scope(host);
  set_dll_path(blockModuleDir().c_str());
  ModelFactory* vastcore = create_model_factory(kLibrary, "Vastcore");
  ModelFactory* ketrelc = create_model_factory(kLibrary, "KetrelC");
  ASSERT_NE(vastcore, nullptr) << host.console();
  ASSERT_NE(ketrelc, nullptr) << host.console();
  EXPECT_NE(vastcore, ketrelc);
  EXPECT_EQ(host.console(), "");

  Blockdex block("model/core", nullptr);
  PlainParamMap params;
  // Both models are made from the same parameter map, so the check of its reads below covers both
  // creations.
  std::unique_ptr<Model> a(vastcore->create(params, &block));
  std::unique_ptr<Model> b(ketrelc->create(params, &block));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Dereferencing compares the dynamic types behind the Model pointers; the factories themselves
  // differ.
  EXPECT_EQ(typeid(*a), typeid(*b));
  EXPECT_STREQ(typeid(*a).name(), typeid(Cycle_Accurate_Vastcore).name());
  EXPECT_TRUE(params.reads().empty());  // creation reads no parameter

  // A model the library lacks runs its entry a second time.
  EXPECT_EQ(create_model_factory(kLibrary, "NoSuchModel"), nullptr);
  // The console was still empty after the first two lookups, so this whole text, in this order,
  // comes from the one failed lookup.
  EXPECT_EQ(host.console(), "Library PendricVastcore already exists!\n"
                            "ModelFactory PendricVastcore/Vastcore already exists!\n"
                            "ModelFactory PendricVastcore/KetrelC already exists!\n"
                            "Factory NoSuchModel does not exist in library : PendricVastcore!\n");
  // The same pointers as before show that the refused entry left the registered factories in
  // place.
  EXPECT_EQ(create_model_factory(kLibrary, "Vastcore"), vastcore);
  EXPECT_EQ(create_model_factory(kLibrary, "KetrelC"), ketrelc);
}

TEST(VastcoreLists, NamesSplitOnSpacesOnly) {
  struct Case {
    std::string value;
    std::vector<std::string> names;
  };
  // A tab or newline stays part of its name, while runs of spaces, leading and trailing ones
  // included, give no empty names.
  const Case cases[] = {
      {"  a   b ", {"a", "b"}},
      {"a\tb c", {"a\tb", "c"}},
      {"", {}},
      {"   ", {}},
      {"single", {"single"}},
      {"x\n y", {"x\n", "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_names(c.value), c.names) << '"' << c.value << '"';
}

TEST(VastcoreLists, IntegersConvertLikeAtoi) {
  struct Case {
    std::string value;
    std::vector<int> numbers;
  };
  // An item without leading digits still counts, as 0: "x" keeps its place between 12 and -3.
  // Conversion stops at the first character that doesn't fit, so "2.9" gives 2, and the tab before
  // 5 is skipped as leading white space.
  const Case cases[] = {
      {"12abc x -3", {12, 0, -3}},
      {"", {}},
      {" 0  3 1 ", {0, 3, 1}},
      {"+7 -0 2.9 \t5", {7, 0, 2, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_ints(c.value), c.numbers) << '"' << c.value << '"';
}

} // namespace vastcore_library_test
