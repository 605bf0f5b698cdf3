// The timing models, memory fitting and memory quanta on the device data the
// system ships: every family must give answers a generator can use.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device.h"
#include "device/memory.h"

namespace {

struct ShippedFamily {
  const char* family;
  const char* subFamily;
  const char* speedGrade;
};

// Names the case in test listings instead of a byte dump of the struct.
void PrintTo(const ShippedFamily& f, std::ostream* os) {
  *os << f.family << (*f.subFamily ? " / " : "") << f.subFamily << " grade " << f.speedGrade;
}

const ShippedFamily kFamilies[] = {
    {"Helvane IV", "", "fast"},       {"Quorvel V", "", "-8"}, {"Helvane V", "Helvane V GX", "2"},
    {"Helvane 10", "", "medium"},     {"Dorsa II GX", "", "3"},
    {"QuorvelIVGX", "", "-7"},        {"DorsaV", "", "slow"},    {"Dorsa 10", "", "1"},
};

class ShippedModelsTest : public testing::TestWithParam<ShippedFamily> {
protected:
  void SetUp() override {
    const ShippedFamily& f = GetParam();
    dev = device::deviceFactory.GetDevice(f.family, f.subFamily, f.speedGrade, "auto");
    ASSERT_NE(dev, nullptr) << f.family;
  }
  void TearDown() override { device::deviceFactory.ClearDevices(); }
  device::Device* dev = nullptr;
};

TEST_P(ShippedModelsTest, AdderDelaysGrowWithWidthAndMaxSizesFollowTheClock) {
  // Without a clock target the models answer 0 ns and the unbounded size.
  EXPECT_EQ(dev->getRequiredDelayForAdder(64), 0.0);
  EXPECT_EQ(dev->getMaxSizeForAdder(1.0), dev->getMaxSizeForAdder(3.0));

  dev->SetSystemSettings(300.0, 0.0, -1, -1, -1);
  double previous = 0.0;
  for (int width = 1; width <= 256; ++width) {
    const double delay = dev->getRequiredDelayForAdder(width);
    EXPECT_GT(delay, 0.0) << width;
    EXPECT_GE(delay, previous) << width;
    previous = delay;
  }
  EXPECT_GT(dev->getRequiredDelayForAdder(256), dev->getRequiredDelayForAdder(8));

  // More time spent before the adder leaves room for a narrower adder.
  const int roomy = dev->getMaxSizeForAdder(0.2);
  const int tight = dev->getMaxSizeForAdder(1.5);
  EXPECT_GE(roomy, tight);
  EXPECT_GE(roomy, 1);
  if (dev->SupportsTernaryAdder()) {
    EXPECT_GE(dev->getRequiredDelayForTernaryAdder(64), dev->getRequiredDelayForTernaryAdder(8));
    EXPECT_GE(dev->getMaxSizeForTernaryAdder(0.2), dev->getMaxSizeForTernaryAdder(1.5));
  }
}

TEST_P(ShippedModelsTest, MemoriesForCommonShapesHoldTheRequestedBits) {
  dev->SetSystemSettings(200.0, 0.0, -1, -1, -1);
  struct Shape {
    unsigned width, depth;
  };
  for (const Shape s : {Shape{8, 256}, Shape{18, 1024}, Shape{32, 4096}, Shape{72, 512}}) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.depth));
    const device::Memory memory =
        dev->GetMemory(false, s.width, s.width, s.depth, device::DONT_CARE, false, false);
    ASSERT_TRUE(memory.IsValid());
    EXPECT_GE(memory.GetNumBlocks(), 1u);
    EXPECT_GE(memory.GetNumberOfMemoryBits(), s.width * s.depth);
  }
}

TEST_P(ShippedModelsTest, QuantaAndDelayMemoryChoice) {
  for (unsigned depth : {16u, 300u, 2000u}) {
    const int good = dev->GetMemoryGoodDepth(false, depth);
    EXPECT_GE(good, 1) << depth;
    EXPECT_GE(dev->GetMemoryWidthQuantum(false, depth), 1) << depth;
  }
  // A one-bit, two-deep delay is always registers; a wide and deep one never is.
  EXPECT_TRUE(dev->DelayWillUseRegisters(1, 2, false));
  EXPECT_FALSE(dev->DelayWillUseRegisters(64, 4096, false));
  EXPECT_FALSE(dev->getMemoryName(0).empty());
}

INSTANTIATE_TEST_SUITE_P(Families, ShippedModelsTest, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<ShippedFamily>& info) {
                           std::string name = std::string(info.param.family) + "_" + info.param.speedGrade;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

} // namespace
