/*
 * Checks that a port entry's typed views answer by the real class of its type, with null for a
 * mismatch, and that a copied entry shares the type pointer while its name can change on its own.
 */
#include "mqx_common/port_spec.h"

#include <gtest/gtest.h>

namespace {

TEST(PortSpec, SeesItsTypeAsEachKitClassOrNull) {
  vorsk::Signed fixed(8);
  vorsk::FloatingPoint ieee(8, 23);
  vorsk::FPLib fplib(5, 10);
  const PortSpecList ports{{"x", &fixed}, {"y", &ieee}, {"z", &fplib}, {"none", nullptr}};

  EXPECT_EQ(ports[0].asFixedPoint(), &fixed);
  EXPECT_EQ(ports[0].asFloatingPoint(), nullptr);
  EXPECT_EQ(ports[0].asFPLib(), nullptr);

  EXPECT_EQ(ports[1].asFixedPoint(), nullptr);
  EXPECT_EQ(ports[1].asFloatingPoint(), &ieee);
  EXPECT_EQ(ports[1].asFPLib(), nullptr);

  // An FPLib type is also a floating-point type.
  EXPECT_EQ(ports[2].asFloatingPoint(), &fplib);
  EXPECT_EQ(ports[2].asFPLib(), &fplib);

  // A missing type gives null here too, so callers can ask without testing the type first.
  EXPECT_EQ(ports[3].asFixedPoint(), nullptr);
  EXPECT_EQ(ports[3].asFloatingPoint(), nullptr);
}

TEST(PortSpec, CopiesShareTheTypeAndKeepTheName) {
  vorsk::Unsigned u(5);
  PortSpec a("a", &u);
  PortSpec b = a;
  b.name = "b";
  EXPECT_EQ(a.name, "a");
  EXPECT_EQ(b.type, a.type);
}

} // namespace
