// Stimulus records and delay lines: a record owns its numbers; fillers;
// the shift rule as a table and against a plain queue that moves only in
// enabled cycles; the pending test; the per-output shift.

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "arithforge_test_support.h"
#include "cmd_tools/stimulus_files.h"

namespace {

using arithforge_test::heapValue;

// A record that says which input it was: its channel is the id (fillers
// keep theirs), and it holds one value, the id itself.
StimulusRecord numbered(int id, int enable, int valid = 1) {
  std::vector<NumValue> values;
  values.push_back(heapValue(id, 16));
  return StimulusRecord(valid, id, std::move(values), enable, false);
}

// The id a returned record carries, -1 for a filler.
int idOf(const StimulusRecord& r) { return r.filler ? -1 : r.channel; }

TEST(ArithforgeStimulusRecord, OwnsItsNumbers) {
  std::vector<NumValue> values = {heapValue(1.5, 20), heapValue(-3.0, 40)};
  values[1].flag = 1;
  StimulusRecord copy(1, 9, values, 0, true);
  ASSERT_EQ(copy.values.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_NE(copy.values[k].fp, values[k].fp);
    EXPECT_EQ(mpfr_get_prec(copy.values[k].fp), mpfr_get_prec(values[k].fp));
    EXPECT_EQ(mpfr_cmp(copy.values[k].fp, values[k].fp), 0);
    EXPECT_EQ(copy.values[k].flag, values[k].flag);
  }
  EXPECT_EQ(copy.valid, 1);
  EXPECT_EQ(copy.channel, 9);
  EXPECT_EQ(copy.enable, 0);
  EXPECT_FALSE(copy.enabled());
  EXPECT_FALSE(copy.filler);
  // Taken over: the record holds the caller's numbers and frees them; a
  // move leaves the source empty.
  mpfr_ptr first = values[0].fp;
  StimulusRecord owner(0, 0, std::move(values), -1, false);
  EXPECT_EQ(owner.values[0].fp, first);
  EXPECT_TRUE(owner.enabled());
  StimulusRecord moved(std::move(owner));
  EXPECT_TRUE(owner.values.empty());
  EXPECT_EQ(moved.values[0].fp, first);
  moved = std::move(copy);
  EXPECT_EQ(moved.channel, 9);
  EXPECT_TRUE(copy.values.empty());
}

// Fillers: a 2-bit zero of flag 1 per value; valid and channel 0 with
// valid and channel fields, else -1; enable 0 with an enable input, else -1.
TEST(ArithforgeDelayLine, Fillers) {
  struct Row {
    bool channelValid, enableOption;
    int valid, enable;
  };
  for (const Row& row : {Row{true, true, 0, 0}, Row{false, false, -1, -1}, Row{true, false, 0, -1},
                         Row{false, true, -1, 0}}) {
    StimulusDelayLine line(3, 2, row.channelValid, row.enableOption);
    EXPECT_EQ(line.depth(), 2);
    EXPECT_EQ(line.valueCount(), 3);
    EXPECT_EQ(line.writeIndex(), 0);
    EXPECT_EQ(line.readIndex(), 0);
    EXPECT_FALSE(line.hasPending());
    const StimulusRecord& filler = line.shift(numbered(5, 1));
    EXPECT_TRUE(filler.filler);
    EXPECT_EQ(filler.valid, row.valid);
    EXPECT_EQ(filler.channel, row.valid);
    EXPECT_EQ(filler.enable, row.enable);
    ASSERT_EQ(filler.values.size(), 3u);
    for (const NumValue& v : filler.values) {
      EXPECT_EQ(mpfr_get_prec(v.fp), 2);
      EXPECT_TRUE(mpfr_zero_p(v.fp));
      EXPECT_EQ(v.flag, 1);
    }
  }
  // Depth 0 and below: no slots.
  for (int depth : {0, -2}) {
    StimulusDelayLine line(2, depth, true, true);
    EXPECT_EQ(line.depth(), 0);
    EXPECT_EQ(idOf(line.shift(numbered(4, 0))), 4);
    EXPECT_FALSE(line.hasPending());
  }
}

// The shift rule: the record in the read slot leaves; an enabled record
// (enable 1 or -1) takes its place, one without enable is dropped and the
// line stays, so it returns the record of the next enabled shift.
TEST(ArithforgeDelayLine, ShiftRule) {
  struct Row {
    int depth;
    std::vector<int> enables;
    std::vector<int> returned;  // ids, -1 for a filler
  };
  const std::vector<Row> rows = {
      {0, {1, 0, -1}, {0, 1, 2}},
      {1, {1, 1, 0, 0, -1, 1}, {-1, 0, 1, 1, 1, 4}},
      {3, {1, 0, 1, 1, -1, 0, 1, 1}, {-1, -1, -1, -1, 0, 2, 2, 3}},
      {3, {0, 0, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("depth " + std::to_string(row.depth));
    StimulusDelayLine line(1, row.depth, true, true);
    for (std::size_t i = 0; i < row.enables.size(); ++i) {
      EXPECT_EQ(idOf(line.shift(numbered(static_cast<int>(i), row.enables[i]))), row.returned[i]) << "shift " << i;
      // Write and read index stay equal.
      EXPECT_EQ(line.writeIndex(), line.readIndex());
    }
  }
}

// Against a plain queue over seeded random enable patterns: a record leaves
// exactly depth enabled shifts after it entered.
TEST(ArithforgeDelayLine, AgreesWithAQueue) {
  std::mt19937 random(11);
  for (int depth = 0; depth <= 4; ++depth) {
    StimulusDelayLine line(1, depth, false, true);
    std::deque<int> queue(static_cast<std::size_t>(depth), -1);
    std::vector<int> enabledShifts(400, 0);  // enabled shifts since each id entered
    for (int i = 0; i < 400; ++i) {
      const int enable = static_cast<int>(random() % 3) - 1;  // -1, 0 or 1
      const int want = depth == 0 ? i : queue.front();
      const int got = idOf(line.shift(numbered(i, enable)));
      ASSERT_EQ(got, want) << "depth " << depth << " shift " << i;
      if (enable != 0) {
        for (int id : queue)
          if (id >= 0) ++enabledShifts[static_cast<std::size_t>(id)];
        if (depth > 0) {
          if (want >= 0) {
            EXPECT_EQ(enabledShifts[static_cast<std::size_t>(want)], depth);
          }
          queue.pop_front();
          queue.push_back(i);
        }
      }
    }
  }
}

// Pending: a slot holds a record of valid 1. Fillers (valid 0 or -1) and
// records of valid 0 are not pending; a line of depth 0 never is.
TEST(ArithforgeDelayLine, PendingTest) {
  StimulusDelayLine fillersWithoutFields(1, 2, false, false);
  EXPECT_FALSE(fillersWithoutFields.hasPending());
  fillersWithoutFields.shift(numbered(1, -1, 0));
  EXPECT_FALSE(fillersWithoutFields.hasPending());
  fillersWithoutFields.shift(numbered(2, -1, 1));
  EXPECT_TRUE(fillersWithoutFields.hasPending());
  fillersWithoutFields.shift(numbered(3, 0, 0));  // not enabled: the line stays
  EXPECT_TRUE(fillersWithoutFields.hasPending());
  fillersWithoutFields.shift(numbered(4, -1, 0));
  fillersWithoutFields.shift(numbered(5, -1, 0));
  EXPECT_FALSE(fillersWithoutFields.hasPending());
  StimulusDelayLine none(1, 0, true, true);
  none.shift(numbered(1, 1, 1));
  EXPECT_FALSE(none.hasPending());
}

TEST(ArithforgeDelayLine, PerOutputShift) {
  std::vector<StimulusDelayLine> lines;
  lines.emplace_back(2, 1, true, false);
  lines.emplace_back(1, 2, true, false);
  lines.emplace_back(1, 0, true, false);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    std::vector<StimulusRecord> records;
    for (int k = 0; k < 3; ++k) records.push_back(numbered(10 * i + k, 1));
    const std::vector<const StimulusRecord*> left = shiftOutputDelayLines(lines, std::move(records));
    ASSERT_EQ(left.size(), 3u);
    for (const StimulusRecord* r : left) seen.push_back(idOf(*r));
  }
  EXPECT_EQ(seen, (std::vector<int>{-1, -1, 2, 0, -1, 12, 10, 1, 22, 20, 11, 32}));
  EXPECT_EQ(lines[0].valueCount(), 2);
}

} // namespace
