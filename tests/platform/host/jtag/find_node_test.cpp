// Finding a node: the HIL node by device index, instance 0, the type word of
// type 6 and manufacturer 110, the application name "OSRL HIL" and the claim
// table of the link; every other identity or claim fails.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "jtag_test_support.h"

namespace jtag_find_node_test {

using jtag_test::kHilApplication;
using jtag_test::kHilClaims;
using jtag_test::kHilTypeWord;

TEST(JtagFindNode, TheTypeWordIsTypeSixShiftedByElevenOrManufacturer110) {
  // 6 * 2048 + 110 = 12398. The second check holds the world's own packing of the identity to the
  // same word.
  EXPECT_EQ(kHilTypeWord, (6u << 11) | 110u);
  EXPECT_EQ(jtagsim::hilIdentity().typeWord(), kHilTypeWord);
}

// One row of the table: the arguments of a search and the result it must give. The text in what
// also becomes the test's name, so it must stay unique once its punctuation is replaced.
struct Attempt {
  const char* what;
  std::uint32_t deviceIndex;
  std::uint32_t instance;
  std::uint32_t typeWord;
  // Flat pairs of claim type and overlay; half the size is the claim count passed to the call.
  std::vector<std::uint32_t> claims;
  const char* application;
  OZI_ERROR result;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's text in place of its raw
// bytes.
void PrintTo(const Attempt& a, std::ostream* os) { *os << a.what; }

class FindNode : public ::testing::TestWithParam<Attempt> {};

TEST_P(FindNode, AnswersAsTheIdentityAndClaimsSay) {
  const Attempt& a = GetParam();
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  OZI_CHAIN* chain = world.cable(0).chain();
  ASSERT_EQ(ozi_lock_chain(chain, 10000), OZI_SUCCESS);
  // Starts as a pointer that is neither null nor a node, so the checks below can tell a written
  // handle from one left alone.
  OZI_OPEN* node = reinterpret_cast<OZI_OPEN*>(&world);
  std::uint32_t flags = 1;
  EXPECT_EQ(ozi_find_node(chain, a.deviceIndex, a.instance, a.typeWord, a.claims.data(),
                          static_cast<std::uint32_t>(a.claims.size() / 2), a.application, &node, &flags),
            a.result);
  if (a.result == OZI_SUCCESS) {
    EXPECT_NE(node, nullptr);
    EXPECT_NE(node, reinterpret_cast<OZI_OPEN*>(&world));
  } else {
    // A search that fails on identity or claims clears the handle, so no stale one is left to use.
    EXPECT_EQ(node, nullptr);
  }
  EXPECT_EQ(flags, 1u);
}

// The link's eight words, four pairs, copied into a vector so that rows can hold tables of
// different lengths.
const std::vector<std::uint32_t> kClaims(kHilClaims, kHilClaims + 8);

// The first row is the link's own call and the others change one argument of it. Rows with a wrong
// identity expect OZI_NOT_FOUND. Rows with the right identity but a bad table expect
// OZI_BAD_CLAIM, even where a good claim comes first, as in "overlay 4". The name must match
// exactly: a trailing space or other letter case is enough to miss.
INSTANTIATE_TEST_SUITE_P(
    JtagFindNode, FindNode,
    ::testing::Values(
        Attempt{"the link's call", 1, 0, kHilTypeWord, kClaims, kHilApplication, OZI_SUCCESS},
        Attempt{"no claims", 1, 0, kHilTypeWord, {}, kHilApplication, OZI_SUCCESS},
        Attempt{"the flash", 0, 0, kHilTypeWord, kClaims, kHilApplication, OZI_NOT_FOUND},
        Attempt{"no such device", 2, 0, kHilTypeWord, kClaims, kHilApplication, OZI_NOT_FOUND},
        Attempt{"instance 1", 1, 1, kHilTypeWord, kClaims, kHilApplication, OZI_NOT_FOUND},
        Attempt{"type 7", 1, 0, (7u << 11) | 110u, kClaims, kHilApplication, OZI_NOT_FOUND},
        Attempt{"manufacturer 111", 1, 0, (6u << 11) | 111u, kClaims, kHilApplication, OZI_NOT_FOUND},
        Attempt{"type only", 1, 0, 6u << 11, kClaims, kHilApplication, OZI_NOT_FOUND},
        Attempt{"other name", 1, 0, kHilTypeWord, kClaims, "OSRL HIL ", OZI_NOT_FOUND},
        Attempt{"name case", 1, 0, kHilTypeWord, kClaims, "osrl hil", OZI_NOT_FOUND},
        Attempt{"overlay 4", 1, 0, kHilTypeWord, {1, 0, 1, 4}, kHilApplication, OZI_BAD_CLAIM},
        Attempt{"claim type 2", 1, 0, kHilTypeWord, {1, 0, 2, 1}, kHilApplication, OZI_BAD_CLAIM},
        Attempt{"claim type 0x100", 1, 0, kHilTypeWord, {0x100, 3}, kHilApplication, OZI_BAD_CLAIM}),
    [](const ::testing::TestParamInfo<Attempt>& info) {
      // Test names may hold only letters, digits and underscores, so "the link's call" becomes
      // the_link_s_call.
      std::string name;
      for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(JtagFindNode, TheFlagWordAndTheClaimTableAreRecorded) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  OZI_CHAIN* chain = world.cable(0).chain();
  ASSERT_EQ(ozi_lock_chain(chain, 10000), OZI_SUCCESS);
  // Removes the line of the chain lock, leaving the two searches as the whole log.
  world.clearLog();
  OZI_OPEN* node = nullptr;
  // An arbitrary value that must show up in the log and come back unchanged.
  std::uint32_t flags = 0x25;
  ASSERT_EQ(ozi_find_node(chain, 1, 0, kHilTypeWord, kHilClaims, 4, kHilApplication, &node, &flags),
            OZI_SUCCESS);
  // No table with a count of 0 is accepted, and so is a null flag word; both are logged as null.
  ASSERT_EQ(ozi_find_node(chain, 1, 0, kHilTypeWord, nullptr, 0, kHilApplication, &node, nullptr),
            OZI_SUCCESS);
  EXPECT_EQ(flags, 0x25u);
  EXPECT_EQ(world.log(),
            (std::vector<std::string>{
                "ozi_find_node(chain 1, 1, 0, 12398, {(0x1, 0), (0x1, 1), (0x1, 2), (0x101, 3)}, 4, "
                "\"OSRL HIL\", out, 0x25) -> 0",
                "ozi_find_node(chain 1, 1, 0, 12398, null, 0, \"OSRL HIL\", out, null) -> 0"}));
}

TEST(JtagFindNode, OverlaysAreSelectedOnlyWhenClaimed) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  OZI_CHAIN* chain = world.cable(0).chain();
  ASSERT_EQ(ozi_lock_chain(chain, 10000), OZI_SUCCESS);
  OZI_OPEN* node = nullptr;
  // Claims overlays 0 and 3 and leaves out 1 and 2, which the link's table includes.
  const std::uint32_t claims[] = {1, 0, 0x101, 3};
  ASSERT_EQ(ozi_find_node(chain, 1, 0, kHilTypeWord, claims, 2, kHilApplication, &node, nullptr),
            OZI_SUCCESS);
  ASSERT_EQ(ozi_lock(node, 10000, OZI_PACK_LSB_FIRST), OZI_SUCCESS);
  EXPECT_EQ(ozi_access_overlay(node, 0, nullptr), OZI_SUCCESS);
  EXPECT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);
  // The node has overlays 1 and 2, yet without a claim they are refused just like the number 9
  // below.
  EXPECT_EQ(ozi_access_overlay(node, 1, nullptr), OZI_BAD_CLAIM);
  EXPECT_EQ(ozi_access_overlay(node, 2, nullptr), OZI_BAD_CLAIM);
  EXPECT_EQ(ozi_access_overlay(node, 9, nullptr), OZI_BAD_CLAIM);
}

TEST(JtagFindNode, WithTwoMatchingNodesTheFirstIsOpened) {
  jtagsim::World world;
  jtagsim::Hub& hub = jtag_worlds::twoHilNodes(world);
  OZI_OPEN* node = jtag_test::openStandardHil();
  ASSERT_NE(node, nullptr);
  // openStandardHil returns its node locked, so the lock shows which of the two equal nodes was
  // opened.
  EXPECT_TRUE(hub.node(0).locked());
  EXPECT_FALSE(hub.node(1).locked());
}

TEST(JtagFindNode, ArgumentsItCannotUseFailWithoutWriting) {
  jtagsim::World world;
  jtag_worlds::hilWorld(world);
  OZI_CHAIN* chain = world.cable(0).chain();
  ASSERT_EQ(ozi_lock_chain(chain, 10000), OZI_SUCCESS);
  OZI_OPEN* node = reinterpret_cast<OZI_OPEN*>(&world);
  // A null table is refused here because the count says 4; with a count of 0 it is accepted.
  EXPECT_EQ(ozi_find_node(chain, 1, 0, kHilTypeWord, nullptr, 4, kHilApplication, &node, nullptr),
            OZI_INVALID_ARGUMENT);
  EXPECT_EQ(ozi_find_node(chain, 1, 0, kHilTypeWord, kHilClaims, 4, nullptr, &node, nullptr),
            OZI_INVALID_ARGUMENT);
  // Arguments that cannot be used leave the handle as it was, unlike a search that ran and failed,
  // which sets it to null.
  EXPECT_EQ(node, reinterpret_cast<OZI_OPEN*>(&world));
  // Without a place for the handle, even a search that matches has nothing to return and is
  // refused.
  EXPECT_EQ(ozi_find_node(chain, 1, 0, kHilTypeWord, kHilClaims, 4, kHilApplication, nullptr, nullptr),
            OZI_INVALID_ARGUMENT);
}

}  // namespace jtag_find_node_test
