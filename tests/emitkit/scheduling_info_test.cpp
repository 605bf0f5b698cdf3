// The scheduling information and the delay groups a generation run hands
// back: keys by identity, groups by name byte by byte, models by name,
// negative delays refused, and copies that own their content.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emitkit/scheduling_info.h"
#include "kitgen_support.h"

namespace scheduling_info_test {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using vorsk::PureValueRef;

class SchedulingInfoTest : public ::testing::Test, public kitgen::KitBuilder {
protected:
  vorsk::ValueRefBase<vorsk::PureTupleValue> times(std::vector<long> cycles) {
    std::vector<PureValueRef> elements;
    for (long c : cycles) elements.push_back(num(c));
    return vorsk::PureTupleValue::get(elements, ctx);
  }
};

TEST_F(SchedulingInfoTest, TimesAreStoredAndReplacedPerKey) {
  vorsk::SchedulingInfo info(design);
  EXPECT_THAT(info.getQueryKeys(), IsEmpty());
  EXPECT_FALSE(info.getScheduleTimesForQueryKey(str("q")).valid());

  info.setScheduleTimesForQueryKey(str("q"), times({1, 2}));
  info.setScheduleTimesForQueryKey(tuple({str("q"), num(1L)}), times({3}));
  info.setScheduleTimesForQueryKey(str("q"), times({4, 5, 6}));
  // The second times of a key replace the first; the key is listed once.
  EXPECT_THAT(info.getQueryKeys(), UnorderedElementsAre(str("q"), tuple({str("q"), num(1L)})));
  EXPECT_EQ(info.getScheduleTimesForQueryKey(str("q")), times({4, 5, 6}));
  // An equal key built again is the same interned value.
  EXPECT_EQ(info.getScheduleTimesForQueryKey(tuple({str("q"), num(1L)})), times({3}));
  EXPECT_FALSE(info.getScheduleTimesForQueryKey(str("other")).valid());
}

TEST_F(SchedulingInfoTest, CopiesOwnTheirContent) {
  auto original = std::make_unique<vorsk::SchedulingInfo>(design);
  original->setScheduleTimesForQueryKey(str("a"), times({1}));
  vorsk::SchedulingInfo copy(*original);
  vorsk::SchedulingInfo assigned(design);
  assigned.setScheduleTimesForQueryKey(str("gone"), times({9}));
  assigned = *original;
  const vorsk::SchedulingInfo& same = assigned;
  assigned = same;
  original->setScheduleTimesForQueryKey(str("b"), times({2}));
  original.reset();
  for (vorsk::SchedulingInfo* info : {&copy, &assigned}) {
    EXPECT_THAT(info->getQueryKeys(), UnorderedElementsAre(str("a")));
    EXPECT_EQ(info->getScheduleTimesForQueryKey(str("a")), times({1}));
  }
  copy.setScheduleTimesForQueryKey(str("c"), times({3}));
  EXPECT_FALSE(assigned.getScheduleTimesForQueryKey(str("c")).valid());
}

TEST_F(SchedulingInfoTest, DelaysPerModelNameAndGroup) {
  vorsk::Model* m = model("m", false);
  vorsk::Model* other = model("other", false);
  vorsk::DelayGroupInfo delays;
  EXPECT_EQ(delays.getDelayForGroup(m, "g"), -1);

  delays.setDelayForGroup(m, "g", 3);
  delays.setDelayForGroup(m, "g", -5);
  EXPECT_EQ(delays.getDelayForGroup(m, "g"), 3) << "a negative delay leaves the earlier one";
  delays.setDelayForGroup(m, "neg", -1);
  EXPECT_EQ(delays.getDelayForGroup(m, "neg"), -1) << "nor is it stored for a new group";
  delays.setDelayForGroup(m, "zero", 0);
  EXPECT_EQ(delays.getDelayForGroup(m, "zero"), 0);
  EXPECT_EQ(delays.getDelayForGroup(m, "never"), -1);
  EXPECT_EQ(delays.getDelayForGroup(other, "g"), -1);

  // Group names: byte by byte, a prefix apart from the longer name, bytes
  // above 127 and embedded zero bytes kept.
  const std::vector<std::pair<std::string, int>> groups{
      {"g2", 7}, {"G", 8}, {"g\xff", 9}, {std::string("g\0x", 3), 10}, {"", 11}};
  for (const auto& [name, delay] : groups) delays.setDelayForGroup(m, name, delay);
  EXPECT_EQ(delays.getDelayForGroup(m, "g"), 3);
  for (const auto& [name, delay] : groups) EXPECT_EQ(delays.getDelayForGroup(m, name), delay) << name;
  EXPECT_EQ(delays.getDelayForGroup(m, std::string("g\0", 2)), -1);

  // A model of the same name in another design shares the entry.
  vorsk::Design second(ctx);
  vorsk::Model* twin = vorsk::Model::create(second, "m");
  EXPECT_EQ(delays.getDelayForGroup(twin, "g"), 3);
  delays.setDelayForGroup(twin, "g", 12);
  EXPECT_EQ(delays.getDelayForGroup(m, "g"), 12);
}

TEST_F(SchedulingInfoTest, DelayGroupCopiesOwnTheirContent) {
  vorsk::Model* m = model("m", false);
  auto original = std::make_unique<vorsk::DelayGroupInfo>();
  original->setDelayForGroup(m, "g", 4);
  vorsk::DelayGroupInfo copy(*original);
  vorsk::DelayGroupInfo assigned;
  assigned.setDelayForGroup(m, "h", 1);
  assigned = *original;
  original->setDelayForGroup(m, "g", 6);
  original.reset();
  EXPECT_EQ(copy.getDelayForGroup(m, "g"), 4);
  EXPECT_EQ(assigned.getDelayForGroup(m, "g"), 4);
  EXPECT_EQ(assigned.getDelayForGroup(m, "h"), -1) << "assignment replaces the content";
  copy.setDelayForGroup(m, "g", 2);
  EXPECT_EQ(assigned.getDelayForGroup(m, "g"), 4);
}

} // namespace scheduling_info_test
