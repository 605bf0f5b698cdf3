// The headers of both layers used from C (c_headers.c).

#include <gtest/gtest.h>

#include <cstdint>

#include "jtag_test_support.h"

// Checks, against a world of two cables with three devices on the first, what C code gets from
// both layers; the C linkage lets this declaration find the function defined in C.
extern "C" int jtag_c_count(std::uint32_t* cables, std::uint32_t* devices);

namespace jtag_c_headers_test {

TEST(JtagFromC, CountsCablesAndDevicesThroughTheCInterface) {
  jtagsim::World world;
  jtagsim::Cable& cable = world.addCable("a");
  for (int i = 0; i < 3; ++i) cable.addDevice("d", 1);
  world.addCable("b");
  std::uint32_t cables = 0;
  std::uint32_t devices = 0;
  ASSERT_EQ(jtag_c_count(&cables, &devices), 0);
  EXPECT_EQ(cables, 2u);
  EXPECT_EQ(devices, 3u);
}

}  // namespace jtag_c_headers_test
