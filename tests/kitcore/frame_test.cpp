// The shared frame of the Kitcore S-functions.
#include <gtest/gtest.h>

#include "kitcore_common.h"

TEST(KitcoreFrame, NewTypeRecordIsInheritedAndUnsigned) {
  const dataType_t t = newKitcoreDataType();
  EXPECT_TRUE(t.inherited);
  EXPECT_FALSE(t.isBoolean);
  EXPECT_FALSE(t.isSigned);
  EXPECT_EQ(t.floatPrecision, nullptr);
  EXPECT_EQ(t.width, -1);
  EXPECT_EQ(t.frac, 0);
}
