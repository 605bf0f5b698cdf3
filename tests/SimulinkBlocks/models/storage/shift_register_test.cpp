// The shift register shared by the storage models, for each of its element
// types, and the value-with-valid-flag record.

#include "models/storage/storage_common.h"
#include "storage_test_support.h"

#include <deque>

namespace storage_shift_register_test {

using namespace storage_test;
using pendric_storage::ShiftRegister;
using pendric_storage::ValidEntry;
using sc_dt::sc_fix;
using sc_dt::sc_ufix;

// Per element type: a reset value and distinct values exact in its format,
// and how two elements compare (for fixed point: the value and the format).
template <typename T>
struct Elements;

template <>
struct Elements<double> {
  static double reset() { return -1.25; }
  static double make(int i) { return i * 0.5 - 3.0; }
  static bool same(double a, double b) { return a == b; }
};

bool sameFormat(const sc_dt::sc_fxnum& a, const sc_dt::sc_fxnum& b) {
  return a.wl() == b.wl() && a.iwl() == b.iwl() && a.q_mode() == b.q_mode() && a.o_mode() == b.o_mode();
}

bool sameFixed(const sc_dt::sc_fxnum& a, const sc_dt::sc_fxnum& b) { return a == b && sameFormat(a, b); }

template <>
struct Elements<sc_ufix> {
  static sc_ufix reset() {
    sc_ufix v(10, 6, sc_dt::SC_RND, sc_dt::SC_SAT);
    v = 1.5;
    return v;
  }
  static sc_ufix make(int i) {
    sc_ufix v(10, 6, sc_dt::SC_RND, sc_dt::SC_SAT);
    v = i * 0.25;
    return v;
  }
  static bool same(const sc_ufix& a, const sc_ufix& b) { return sameFixed(a, b); }
};

template <>
struct Elements<sc_fix> {
  static sc_fix reset() {
    sc_fix v(9, 5, sc_dt::SC_TRN, sc_dt::SC_WRAP);
    v = -2.0;
    return v;
  }
  static sc_fix make(int i) {
    sc_fix v(9, 5, sc_dt::SC_TRN, sc_dt::SC_WRAP);
    v = i * 0.125 - 7.0;
    return v;
  }
  static bool same(const sc_fix& a, const sc_fix& b) { return sameFixed(a, b); }
};

template <>
struct Elements<bool> {
  static bool reset() { return false; }
  static bool make(int i) { return i % 3 != 0; }
  static bool same(bool a, bool b) { return a == b; }
};

template <typename F>
struct Elements<ValidEntry<F>> {
  static ValidEntry<F> reset() { return ValidEntry<F>(Elements<F>::reset(), false); }
  static ValidEntry<F> make(int i) { return ValidEntry<F>(Elements<F>::make(i), i % 2 == 0); }
  static bool same(const ValidEntry<F>& a, const ValidEntry<F>& b) {
    return Elements<F>::same(a.value, b.value) && a.valid == b.valid;
  }
};

template <typename T>
class ShiftRegisterTyped : public ::testing::Test {};

using ElementTypes = ::testing::Types<double, sc_ufix, sc_fix, bool, ValidEntry<sc_ufix>, ValidEntry<sc_fix>>;
TYPED_TEST_SUITE(ShiftRegisterTyped, ElementTypes);

// Depth 0 (and a negative depth) ignores every clock, clears included, and
// has no output.
TYPED_TEST(ShiftRegisterTyped, WithoutStagesIgnoresEveryClock) {
  using E = Elements<TypeParam>;
  for (int depth : {0, -3}) {
    ShiftRegister<TypeParam> line(depth, E::reset());
    for (int i = 0; i < 4; ++i) line.advance(E::make(i + 1), true, i % 2 == 1);
    EXPECT_EQ(line.size(), 0u);
    EXPECT_THROW(line.output(), std::logic_error);
    EXPECT_THROW(line.at(0), std::out_of_range);
  }
}

// Against a plain queue over random clocks: an active clock shifts the value
// in at the front and drops the back; a clear keeps the number of stages and
// sets each to the reset value; any other clock changes nothing.
TYPED_TEST(ShiftRegisterTyped, AgainstAQueue) {
  using E = Elements<TypeParam>;
  std::mt19937_64 rng(20240611);
  for (int depth : {1, 2, 5}) {
    ShiftRegister<TypeParam> line(depth, E::reset());
    std::deque<TypeParam> reference(static_cast<std::size_t>(depth), E::reset());
    for (int step = 0; step < 400; ++step) {
      int value = static_cast<int>(rng() % 60);
      bool active = rng() % 3 != 0;
      bool clear = rng() % 11 == 0;
      line.advance(E::make(value), active, clear);
      if (clear) {
        for (auto& stage : reference) stage = E::reset();
      } else if (active) {
        reference.push_front(E::make(value));
        reference.pop_back();
      }
      ASSERT_EQ(line.size(), reference.size());
      for (std::size_t i = 0; i < reference.size(); ++i)
        ASSERT_TRUE(E::same(line.at(i), reference[i])) << "depth " << depth << ", step " << step << ", stage " << i;
      ASSERT_TRUE(E::same(line.output(), reference.back()));
    }
  }
}

// A fixed-point value that enters is stored in the reset value's format,
// rounded by that format's quantisation mode and bounded by its overflow
// mode, as the oracle computes them.
TEST(ShiftRegister, FixedPointEntriesTakeTheResetValuesFormat) {
  struct Row {
    int wl, iwl;
    sc_dt::sc_q_mode q;
    sc_dt::sc_o_mode o;
    double value;
  };
  const Row rows[] = {
      {4, 4, sc_dt::SC_TRN, sc_dt::SC_WRAP, 2.7},  {4, 4, sc_dt::SC_RND, sc_dt::SC_WRAP, 2.7},
      {4, 4, sc_dt::SC_RND, sc_dt::SC_WRAP, 2.5},  {4, 4, sc_dt::SC_RND_CONV, sc_dt::SC_WRAP, 2.5},
      {4, 4, sc_dt::SC_TRN, sc_dt::SC_SAT, 37.9},  {4, 4, sc_dt::SC_TRN, sc_dt::SC_WRAP, 37.9},
      {6, 2, sc_dt::SC_RND, sc_dt::SC_SAT, 0.2},   {6, 2, sc_dt::SC_TRN_ZERO, sc_dt::SC_SAT, -0.2},
      {5, 5, sc_dt::SC_RND_INF, sc_dt::SC_WRAP, -3.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("wl " + std::to_string(row.wl) + ", iwl " + std::to_string(row.iwl) + ", value " + std::to_string(row.value));
    // A wide source value that holds the double exactly.
    sc_fix source(40, 16);
    source = row.value;
    mpq_class exact(source.to_double());

    sc_ufix ureset(row.wl, row.iwl, row.q, row.o);
    ureset = 0;
    ShiftRegister<sc_ufix> uline(2, ureset);
    sc_ufix usource(40, 16);
    usource = source;
    uline.advance(usource, true, false);
    EXPECT_TRUE(sameFormat(uline.at(0), ureset)) << "the format stays";
    EXPECT_EQ(mpq_class(uline.at(0).to_double()),
              exactValue(FixedOracle({row.wl, row.iwl, false, row.q, row.o}).store(mpq_class(usource.to_double())).stored,
                         row.wl, row.iwl));

    sc_fix sreset(row.wl, row.iwl, row.q, row.o);
    sreset = 0;
    ShiftRegister<ValidEntry<sc_fix>> sline(1, ValidEntry<sc_fix>(sreset, false));
    sline.advance(ValidEntry<sc_fix>(source, true), true, false);
    EXPECT_TRUE(sline.output().valid) << "the flag is copied";
    EXPECT_TRUE(sameFormat(sline.output().value, sreset)) << "the format stays";
    EXPECT_EQ(mpq_class(sline.output().value.to_double()),
              exactValue(FixedOracle({row.wl, row.iwl, true, row.q, row.o}).store(exact).stored, row.wl, row.iwl));
  }
}

TEST(ValidEntry, AssignmentConvertsTheValueAndCopiesTheFlag) {
  sc_ufix narrow(4, 2, sc_dt::SC_TRN, sc_dt::SC_WRAP);
  narrow = 0;
  ValidEntry<sc_ufix> target(narrow, true);
  sc_ufix wide(12, 6);
  wide = 5.8125;
  target = ValidEntry<sc_ufix>(wide, false);
  EXPECT_FALSE(target.valid);
  EXPECT_EQ(target.value.wl(), 4);
  // 5.8125 in 2 integer and 2 fraction bits: 5.75 wraps to 1.75.
  EXPECT_EQ(mpq_class(target.value.to_double()),
            exactValue(FixedOracle({4, 2, false, sc_dt::SC_TRN, sc_dt::SC_WRAP}).store(mpq_class(5.8125)).stored, 4, 2));
  EXPECT_EQ(target.value.to_double(), 1.75);
}

} // namespace storage_shift_register_test
