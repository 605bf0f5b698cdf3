// The bus probe, loaded by the framework's registry and driven by its
// harness: the model by input type, the running extremes in the extra ports'
// formats (against the harness's fixed-point oracle), the report through the
// mutable map (SystemC's own decimal text), and the integer-bit count against
// GMP rationals over every value of small formats.

#include "pendlab_test_support.h"

#include "bus_probe.h"

#include <gtest/gtest.h>

namespace bus_probe_test {

using namespace pendlab_test;
using Sets = std::vector<std::pair<std::string, std::string>>;

PlainParamMap probeParams() { return PlainParamMap("model/BusProbe"); }

// Turns the outcome of an action into text, so that one table column can hold both success, as
// "(none)", and an expected failure. Anything thrown that does not derive from std::exception
// escapes and fails the test.
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(none)";
}

// SystemC's decimal text of a value in a format.
template <typename T>
std::string systemcText(int wl, int iwl, double value) {
  T x(wl, iwl);
  x = value;
  // No base prefix and fixed notation, so 200 reads "200" and not in exponent form.
  return x.to_string(sc_dt::SC_DEC, false, sc_dt::SC_F);
}

TEST(BusProbe, TheInputTypeSelectsTheModel) {
  struct Row {
    PortDesc port;
    const char* failure;
  };
  const std::vector<Row> rows = {
      {ufix(8, 8), "(none)"},
      {sfix(8, 8), "(none)"},
      {ufixComplex(8, 8), "Internal error: unrecognised port type"},
      {sfixComplex(8, 8), "Internal error: unrecognised port type"},
      {dbl(), "Internal error: unrecognised port type"},
      {dblComplex(), "Internal error: unrecognised port type"},
  };
  for (std::size_t code = 0; code < rows.size(); ++code) {
    SCOPED_TRACE(code);
    const Row& row = rows[code];
    // The model is created inside the driver's constructor, so a refused type already shows there.
    // Both extra ports take the input's format, which leaves the kind of the input as the one
    // thing a row varies.
    EXPECT_EQ(failureOf([&] { ModelDriver(kLibrary, "BusProbe", probeParams(), {row.port}, {}, {row.port, row.port}); }),
              row.failure);
  }
  // The instance pairs with the input's kind: its extra values must be of
  // that kind too.
  EXPECT_EQ(failureOf([&] { ModelDriver(kLibrary, "BusProbe", probeParams(), {sfix(8, 8)}, {}, {ufix(8, 8), ufix(8, 8)}); }),
            "Internal error: unrecognised port type");
  EXPECT_EQ(failureOf([&] { ModelDriver(kLibrary, "BusProbe", probeParams(), {ufix(8, 8)}, {}, {sfix(8, 8), sfix(8, 8)}); }),
            "Internal error: unrecognised port type");
}

TEST(BusProbe, TheReportGoesThroughTheMutableMapInOrder) {
  struct Row {
    const char* name;
    PortDesc port;
    std::vector<double> values;
    // The expected set calls in the order they are made; the comparison is between vectors, so a
    // changed order fails too.
    Sets report;
  };
  // Expected max_bits, traced: 200 lies in 128 to 255 and needs 8. A signed input counts one more
  // bit for the sign: 3 needs 2, plus 1 gives 3; -2 needs 1, because -2^1 is still inside the
  // range, plus 1 gives 2; -3.25 needs 2, plus 1 gives 3. Values below 1 in an unsigned format
  // need 0. With no step at all the extremes read "nan".
  const std::vector<Row> rows = {
      {"nothing seen", ufix(8, 8), {}, {{"min_value", "nan"}, {"max_value", "nan"}, {"max_bits", "0"}}},
      {"unsigned 5 and 200",
       ufix(8, 8),
       {5, 200, 17},
       {{"min_value", systemcText<sc_dt::sc_ufix>(8, 8, 5)},
        {"max_value", systemcText<sc_dt::sc_ufix>(8, 8, 200)},
        {"max_bits", "8"}}},
      {"signed -1 and 3",
       sfix(8, 8),
       {3, -1, 0},
       {{"min_value", systemcText<sc_dt::sc_fix>(8, 8, -1)},
        {"max_value", systemcText<sc_dt::sc_fix>(8, 8, 3)},
        {"max_bits", "3"}}},
      {"signed -2 alone",
       sfix(8, 8),
       {-2},
       {{"min_value", systemcText<sc_dt::sc_fix>(8, 8, -2)},
        {"max_value", systemcText<sc_dt::sc_fix>(8, 8, -2)},
        {"max_bits", "2"}}},
      {"fractions only",
       ufix(6, 1),
       {0.5, 0.25},
       {{"min_value", systemcText<sc_dt::sc_ufix>(6, 1, 0.25)},
        {"max_value", systemcText<sc_dt::sc_ufix>(6, 1, 0.5)},
        {"max_bits", "0"}}},
      {"signed fractions",
       sfix(8, 3),
       {-3.25, 1.75},
       {{"min_value", systemcText<sc_dt::sc_fix>(8, 3, -3.25)},
        {"max_value", systemcText<sc_dt::sc_fix>(8, 3, 1.75)},
        {"max_bits", "3"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The extra ports share the input's format, so the extremes are stored without loss and the
    // texts can be compared exactly.
    ModelDriver driver(kLibrary, "BusProbe", probeParams(), {row.port}, {}, {row.port, row.port});
    for (double v : row.values) driver.step({v});
    EXPECT_TRUE(driver.params().sets().empty()) << "nothing is reported before the end";
    // The model is ended by hand while the driver lives on, because the report is made at the end
    // and is read from the driver's parameters afterwards.
    driver.destroyModel();
    EXPECT_EQ(driver.params().sets(), row.report);
    // A report that fails is printed on the console, so an empty console shows that all the set
    // calls went through.
    EXPECT_EQ(driver.console(), "");
  }
  // The texts are SystemC's own decimal rendering.
  EXPECT_EQ(systemcText<sc_dt::sc_ufix>(8, 8, 200), "200");
  EXPECT_EQ(systemcText<sc_dt::sc_fix>(8, 3, -3.25), "-3.25");
}

TEST(BusProbe, TheFirstUpdateSetsBothExtremesInTheExtraPortsFormats) {
  // The input has four fraction bits; the extremes keep one (truncated) and
  // wrap at three integer bits. The probe compares each input with the
  // extremes as they are stored, so the oracle keeps them as stored too.
  const PortDesc input = sfix(10, 6);
  // Four bits with three before the point: steps of 0.5 from -4 to 3.5, raw -8 to 7.
  const PortDesc extra = sfix(4, 3);
  const FixedOracle oracle({4, 3, true, sc_dt::SC_TRN, sc_dt::SC_WRAP});
  // Gives the raw integer, which is twice the value: 1.3125 is 2.625 halves, truncated to raw 2,
  // that is 1.0.
  auto stored = [&](const mpq_class& v) { return oracle.store(v).stored; };
  // The extremes are preset to -3 and 3 below. The first input, 1.3125, lies between them, so a
  // first update that merely compared would leave both unchanged; the test needs it to overwrite
  // them.
  ModelDriver driver(kLibrary, "BusProbe", probeParams(), {input}, {}, {extra, extra});
  *driver.extra(0) = -3.0;
  *driver.extra(1) = 3.0;
  // The stored extremes step by step, low/high: 1.3125 gives 1/1; -0.3125 gives -0.5/1; 4.75 is
  // raw 9, which wraps to -7, so -0.5/-3.5; 2 gives -0.5/2; -3.5625 truncates downwards to -4, so
  // -4/2; -0.0625 changes nothing.
  const std::vector<mpq_class> values = {mpq_class(21, 16), mpq_class(-5, 16), mpq_class(19, 4),
                                         mpq_class(2),      mpq_class(-57, 16), mpq_class(-1, 16)};
  mpz_class low, high;
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    const mpq_class& v = values[i];
    // Dividing the raw value by 2 undoes the single fraction bit, so the full-precision input is
    // compared with the stored, already truncated extreme.
    if (i == 0 || mpq_class(low) / 2 > v) low = stored(v);
    if (i == 0 || mpq_class(high) / 2 < v) high = stored(v);
    const mpz_class raw(mpq_class(v * 16).get_num());  // exact: four fraction bits
    driver.step({raw});
    EXPECT_EQ(asRaw(driver.extra(0)), low);
    EXPECT_EQ(asRaw(driver.extra(1)), high);
  }
  // 4.75 wrapped to -3.5, and 2 then replaced it.
  EXPECT_EQ(high, 4);
}

TEST(BusProbe, ShortListsAndValuesOfTheWrongKindAreRefused) {
  EXPECT_THROW(
      {
        try {
          ModelDriver(kLibrary, "BusProbe", probeParams(), {ufix(8, 8)}, {}, {ufix(8, 8)});
        } catch (const std::out_of_range& e) {
          EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
          // Thrown on so that the outer macro can check the type after the text has been checked
          // here.
          throw;
        }
      },
      std::out_of_range);
  ModelDriver driver(kLibrary, "BusProbe", probeParams(), {sfix(8, 8)}, {}, {sfix(8, 8), sfix(8, 8)});
  // The updates below go to the model directly and not through step, so the test opens the call
  // frame itself.
  matlab::CallFrame frame(driver.host());
  EXPECT_EQ(failureOf([&] { driver.model().update({}); }), "invalid vector<T> subscript");
  OSRL_Unsigned unsignedValue(8, 8);
  OSRL_Double doubleValue;
  EXPECT_EQ(failureOf([&] { driver.model().update({&unsignedValue}); }), "Internal error: unrecognised port type");
  EXPECT_EQ(failureOf([&] { driver.model().update({&doubleValue}); }), "Internal error: unrecognised port type");
  // A null entry is expected to be refused with the same text as a value of the wrong kind, not to
  // be dereferenced.
  EXPECT_EQ(failureOf([&] { driver.model().update({nullptr}); }), "Internal error: unrecognised port type");
}

// A parameter map whose mutable map refuses one name.
class RefusingParams : public PlainParamMap {
public:
  explicit RefusingParams(std::string refused) : PlainParamMap("model/BusProbe"), refused_(std::move(refused)) {}

  // Returns a new map that the caller has to delete. The map writes through a pointer into sets_,
  // so this object must outlive it, while the record stays readable after the map is gone.
  MutableParamMap* create_mutable() const override {
    struct Refusing : MutableParamMap {
      Refusing(std::string refused, Sets* sets) : refused(std::move(refused)), sets(sets) {}
      void set(const std::string& name, const std::string& value) override {
        // Thrown before the entry is recorded, so the refused name does not appear in sets_.
        if (name == refused) throw undefined_param_exception(name);
        sets->emplace_back(name, value);
      }
      std::string refused;
      Sets* sets;
    };
    return new Refusing(refused_, &sets_);
  }

  // Mutable because create_mutable is const and still hands out a pointer for writing.
  mutable Sets sets_;

private:
  std::string refused_;
};

TEST(BusProbe, AFailingReportEndsAtTheRefusedParameterAndIsPrintedNotThrown) {
  ModelDriver driver(kLibrary, "BusProbe", probeParams(), {ufix(8, 8)}, {}, {ufix(8, 8), ufix(8, 8)});
  driver.step({7.0});
  RefusingParams refusing("max_value");
  {
    // A second start takes the map of the parameters it is given.
    matlab::CallFrame frame(driver.host());
    std::vector<OSRL_Type*> outputs;
    driver.model().start(refusing, outputs, driver.block(), {driver.extra(0), driver.extra(1)});
  }
  driver.step({9.0});
  // Ended explicitly while the refusing parameters still exist: they are destroyed before the
  // driver, and the model's map points into them.
  driver.destroyModel();
  // The minimum is 9 although 7 was seen earlier, so the second start begins with fresh extremes.
  // Nothing after the refused max_value is recorded, max_bits included.
  EXPECT_EQ(refusing.sets_, (Sets{{"min_value", systemcText<sc_dt::sc_ufix>(8, 8, 9)}}));
  EXPECT_EQ(driver.console(), "Internal error: parameter 'max_value' does not exist\n");
  EXPECT_TRUE(driver.params().sets().empty()) << "the first map was deleted by the second start";
}

// --------------------------------------------------------- integer bits

// The smallest n >= 0 with -2^n <= x < 2^n.
int integerBitsOracle(const mpq_class& x) {
  int n = 0;
  mpq_class bound = 1;
  // The range is closed below and open above: -4 stops at bound 4 with n = 2, whereas 4 needs
  // bound 8 and n = 3. Zero and fractions from -1 up to 1 give 0.
  while (!(-bound <= x && x < bound)) {
    ++n;
    bound *= 2;
  }
  return n;
}

template <typename T>
void checkEveryValue(int wl, int fl, bool isSigned) {
  // May be negative or larger than wl: wl 1 with fl 10 gives -9, and wl 1 with fl -2 gives 3.
  const int iwl = wl - fl;
  T x(wl, iwl);
  const mpz_class span = mpz_class(1) << wl;
  // The weight of the lowest bit: 1/8 for fl 3, and 4 for fl -2.
  mpq_class scale(1);
  if (fl >= 0)
    scale = mpq_class(1, mpz_class(mpz_class(1) << fl));
  else
    scale = mpq_class(mpz_class(mpz_class(1) << -fl));
  for (mpz_class raw = 0; raw < span; ++raw) {
    // The bits are set one by one, so no quantization or overflow mode can alter the pattern under
    // test.
    for (int i = 0; i < wl; ++i) x[i] = mpz_tstbit(raw.get_mpz_t(), static_cast<mp_bitcnt_t>(i)) != 0;
    mpz_class stored = raw;
    // Two's complement: with wl 3, raw 5 has its top bit set and stands for 5 - 8 = -3.
    if (isSigned && mpz_tstbit(raw.get_mpz_t(), static_cast<mp_bitcnt_t>(wl - 1))) stored -= span;
    const mpq_class value = mpq_class(stored) * scale;
    ASSERT_EQ(bus_probe::count_integer_bits(x), integerBitsOracle(value))
        << "wl " << wl << " fl " << fl << (isSigned ? " signed " : " unsigned ") << "raw " << raw;
  }
}

TEST(BusProbeIntegerBits, EveryValueOfSmallFormatsNeedsTheBitsGmpSays) {
  // The fraction lengths run past both ends of the word: a negative one gives multiples of 2 or 4,
  // and one above wl gives values that are all small fractions.
  for (int wl = 1; wl <= 8; ++wl)
    for (int fl = -2; fl <= 10; ++fl) {
      checkEveryValue<sc_dt::sc_ufix>(wl, fl, false);
      checkEveryValue<sc_dt::sc_fix>(wl, fl, true);
    }
}

} // namespace bus_probe_test
