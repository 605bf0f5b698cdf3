// The lab library's entry: what the registry holds after the library is
// loaded, the order of registration (seen in the refusals of a second load),
// and a hardware-in-the-loop model that is never started.

#include "pendlab_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace pendlab_library_test {

using namespace pendlab_test;

const std::vector<std::string> kBlocks = {"BusProbe", "HardwareInTheLoop", "VCDSink"};

class Library : public ::testing::Test {
protected:
  Library() : scope_(host_) { set_dll_path(blockModuleDir().c_str()); }
  matlab::Host host_;
  matlab::CurrentHost scope_;
};

TEST_F(Library, RegistersItselfAndItsBlocksInTheTablesOrder) {
  std::set<ModelFactory*> factories;
  for (const std::string& block : kBlocks) {
    ModelFactory* factory = create_model_factory(kLibrary, block);
    EXPECT_NE(factory, nullptr) << block << ": " << host_.console();
    factories.insert(factory);
  }
  EXPECT_EQ(factories.size(), kBlocks.size());
  EXPECT_EQ(host_.console(), "");

  // A block the library lacks runs its entry again: every registration is
  // refused, in the order of the table.
  EXPECT_EQ(create_model_factory(kLibrary, "NoSuchBlock"), nullptr);
  std::string expected = "Library PendricPendlab already exists!\n";
  for (const std::string& block : kBlocks) expected += "ModelFactory PendricPendlab/" + block + " already exists!\n";
  expected += "Factory NoSuchBlock does not exist in library : PendricPendlab!\n";
  EXPECT_EQ(host_.console(), expected);
  for (const std::string& block : kBlocks) EXPECT_EQ(factories.count(create_model_factory(kLibrary, block)), 1u);
}

TEST_F(Library, AHardwareInTheLoopModelDestroyedBeforeStartMakesNoJtagCall) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  ModelFactory* factory = create_model_factory(kLibrary, "HardwareInTheLoop");
  ASSERT_NE(factory, nullptr);
  PlainParamMap params = HilParams().map();
  Blockdex block("model/HIL", nullptr);
  delete factory->create(params, &block);
  EXPECT_TRUE(params.reads().empty());
  EXPECT_TRUE(world.log().empty());
  EXPECT_EQ(host_.console(), "");
}

TEST_F(Library, EveryModelIsCreatedWhateverItsPortsOtherThanTheProbes) {
  // The sink and the hardware-in-the-loop model take any port types; the
  // probe's factory asks for input 0 (a block without inputs has none).
  Blockdex block("model/b", nullptr);
  PlainParamMap params;
  for (const char* name : {"HardwareInTheLoop", "VCDSink"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<Model> model(create_model_factory(kLibrary, name)->create(params, &block));
    EXPECT_NE(model, nullptr);
  }
  try {
    delete create_model_factory(kLibrary, "BusProbe")->create(params, &block);
    ADD_FAILURE() << "created";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
  }
}

} // namespace pendlab_library_test
