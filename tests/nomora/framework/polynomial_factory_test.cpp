// The polynomial unit factory: the bank count and the unit's inputs, the
// coefficient rows as exact MPFR numbers the factory owns, the Horner core
// over them, and the store that keeps every number until the factory goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "all_cores.h"
#include "factory_support.h"
#include "mqx_common/messages.h"
#include "nomora/framework/polynomial_factory.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"

namespace {

using nomora_test::FactoryBench;
using nomora_test::Pin;
using nomora_test::single;

// Runs a polynomial factory on blocks built in memory and compares what comes out with plain
// doubles. A test sets the bank and data parameters on a block, runs the factory, then follows the
// same number pointers through the info record, the factory's store and the unit's core. The
// fixture's bench supplies the values, the blocks and the registered factory, whose store keeps
// growing within a test, so store sizes are compared with one taken beforehand. The last test
// makes its own factory, because it needs the factory to be destroyed while the test still runs.
struct PolynomialTest : ::testing::Test {
  FactoryBench bench;
  // Must stay declared after bench, since members are initialised in declaration order and this
  // initialiser calls it. The cast is to a reference, so a factory of another type throws
  // std::bad_cast instead of leaving a null to be used later.
  CFusedHornerFactory& registered =
      dynamic_cast<CFusedHornerFactory&>(bench.factory(vorsk::A_POLYNOMIAL_BLOCK));

  // A tuple of numbers, one row of coefficients.
  vorsk::PureValueRef row(const std::vector<double>& numbers) const {
    std::vector<vorsk::PureValueRef> elements;
    for (double d : numbers) elements.push_back(bench.real(d));
    return vorsk::PureTupleValue::get(elements, bench.ctx);
  }
  vorsk::PureValueRef tuple(const std::vector<vorsk::PureValueRef>& elements) const {
    return vorsk::PureTupleValue::get(elements, bench.ctx);
  }
  // Any input count above one adds the single port i1, so the helper builds blocks of one or two
  // inputs.
  vorsk::Block* block(const std::string& name, int inputs) {
    std::vector<Pin> ports{{"i0", single()}};
    if (inputs > 1) ports.push_back({"i1", nomora_test::ufix(2, 0)});
    return bench.block(name, vorsk::A_POLYNOMIAL_BLOCK, ports, {{"out", single()}});
  }
};

// Each coefficient equals the row's double exactly, at 53 bits.
void expectRows(const FuncUnitInfo& info, const std::vector<std::vector<double>>& rows) {
  // The sizes are asserted before the indexing below relies on them. A failed assertion leaves
  // this helper but not the calling test, which carries on with its next statement.
  ASSERT_EQ(info.coefficients.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(info.coefficients[i].size(), rows[i].size()) << "row " << i;
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      mpfr_ptr number = info.coefficients[i][j];
      ASSERT_NE(number, nullptr);
      // 53 bits is the precision of a double, so a finite double is held without rounding.
      EXPECT_EQ(mpfr_get_prec(number), 53) << i << "," << j;
      EXPECT_EQ(mpfr_get_d(number, MPFR_RNDN), rows[i][j]) << i << "," << j;
      // Compares without converting back, so a difference that mpfr_get_d would round away still
      // shows. It returns 0 for a NaN too, which is why the comparison of doubles above is needed
      // as well.
      EXPECT_EQ(mpfr_cmp_d(number, rows[i][j]), 0) << i << "," << j;
      // Zeros of either sign compare equal in the checks above, so the sign is compared
      // separately.
      EXPECT_EQ(mpfr_signbit(number) != 0, std::signbit(rows[i][j])) << i << "," << j;
    }
  }
}

// The bank count decides the unit's inputs: a bank select with two or more.
TEST_F(PolynomialTest, TheBankCountGivesTheUnitsInputs) {
  struct Banks {
    const char* what;
    vorsk::PureValueRef value;
    int banks;
    int inputs;
  };
  // The count is stored as given, without clamping: 0 and -1 stay 0 and -1 and still give one
  // input. Five banks need no more inputs than two, as one select port serves them all. Without
  // the parameter the count is 1.
  const std::vector<Banks> table{
      {"absent", vorsk::PureValueRef(), 1, 1}, {"zero", bench.num(0), 0, 1},  {"one", bench.num(1), 1, 1},
      {"two", bench.num(2), 2, 2},             {"five", bench.num(5), 5, 2},  {"negative", bench.num(-1), -1, 1},
      {"two as a real", bench.real(2.0), 2, 2},
  };
  int n = 0;
  for (const Banks& b : table) {
    SCOPED_TRACE(b.what);
    vorsk::Block* blk = block("banks" + std::to_string(n++), b.inputs);
    // An invalid reference marks the absent row: the parameter is then left unset rather than set
    // to an empty value.
    if (b.value.valid()) blk->setParam(vorsk::A_POLYNOMIAL_BANKS, b.value);
    blk->setParam(vorsk::A_POLYNOMIAL_DATA, tuple({row({1.0, 2.0}), row({3.0, 4.0})}));
    const mqx::testing::FactoryRun run = bench.run(vorsk::A_POLYNOMIAL_BLOCK, *blk);
    EXPECT_EQ(registered.m_banks, b.banks);
    nomora_test::expectUnit(
        bench, run,
        {"DMFloatFusedHorner",
         [](const FuncUnitInfo& info) {
           // The reference core takes its rows from the record being tested, so this comparison
           // says nothing about the coefficient values; the next test checks those against the
           // doubles.
           return new DMFloatFusedHorner(info.coefficients, 8, 23, false, 32, 0, false, false, -8);
         },
         b.inputs},
        b.what);
  }
}

TEST_F(PolynomialTest, CoefficientRowsAreTheBlocksNumbersExactly) {
  // The smallest subnormal double and 1e300 cover both ends of the range, while 1/3 and -0.1 have
  // no exact binary form and so fill all 53 bits.
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double third = 1.0 / 3.0;
  struct Data {
    const char* what;
    vorsk::PureValueRef data;
    std::vector<std::vector<double>> rows;
  };
  const std::vector<Data> table{
      {"rows of three and two", tuple({row({third, -0.1, 1e300}), row({tiny, 0.0})}), {{third, -0.1, 1e300}, {tiny, 0.0}}},
      {"an empty row keeps its place", tuple({row({1.5}), row({}), row({-2.25, 0.5})}), {{1.5}, {}, {-2.25, 0.5}}},
      {"absent", vorsk::PureValueRef(), {}},
      {"no rows", tuple({}), {}},
      // The kit's numbers hold no signed zero: -0.0 arrives as +0.
      {"a negative zero", tuple({row({1.0, -0.0, 2.0})}), {{1.0, 0.0, 2.0}}},
  };
  int n = 0;
  for (const Data& d : table) {
    SCOPED_TRACE(d.what);
    vorsk::Block* blk = block("data" + std::to_string(n++), 1);
    if (d.data.valid()) blk->setParam(vorsk::A_POLYNOMIAL_DATA, d.data);
    const std::size_t storeBefore = registered.m_coefficientStore.size();
    const mqx::testing::FactoryRun run = bench.run(vorsk::A_POLYNOMIAL_BLOCK, *blk);
    expectRows(run.info, d.rows);
    // Every number made is in the store, in the order made.
    std::vector<mpfr_ptr> made;
    // Flattens the rows in order, and an empty row adds nothing: {1.5}, {}, {-2.25, 0.5} gives
    // three pointers.
    for (const auto& r : run.info.coefficients) made.insert(made.end(), r.begin(), r.end());
    // Has to be an assertion: std::equal below reads made.size() entries from storeBefore onwards
    // and would run past the end of a shorter store. It compares pointers, so equal values held in
    // other numbers would not pass.
    ASSERT_EQ(registered.m_coefficientStore.size(), storeBefore + made.size());
    EXPECT_TRUE(std::equal(made.begin(), made.end(), std::next(registered.m_coefficientStore.begin(),
                                                                static_cast<std::ptrdiff_t>(storeBefore))));
    // The Horner core has a copy of the rows, pointing at the same numbers.
    nomora_test::expectUnit(bench, run,
                            {"DMFloatFusedHorner",
                             [&d](const FuncUnitInfo& info) {
                               EXPECT_EQ(info.coefficients.size(), d.rows.size());
                               return new DMFloatFusedHorner(info.coefficients, 8, 23, false, 32, 0, false, false, -8);
                             }},
                            d.what);
    const auto* horner = dynamic_cast<const DMFloatFusedHorner*>(run.unit->GetCore());
    ASSERT_NE(horner, nullptr);
    // Vector equality here compares pointers, not values. The core therefore depends on numbers
    // held in the factory's store, and the factory has to outlive any use of them.
    EXPECT_EQ(horner->m_coefficients, run.info.coefficients);
    EXPECT_NE(static_cast<const void*>(&horner->m_coefficients), static_cast<const void*>(&run.info.coefficients));
  }
}

// Data the factory cannot read is refused with a keyed error naming the
// block and the element, before anything is added to the record or the
// store; never read as no rows, an empty row, a zero coefficient or one bank.
TEST_F(PolynomialTest, UnreadableDataIsRefusedNamingBlockAndElement) {
  struct Unreadable {
    const char* what;
    const vorsk::StaticString* key;
    vorsk::PureValueRef value;
    // The path expected in the message, with zero-based row and column: a text in the second place
    // of the second row is polynomialData[1][1]. The element field is the value printed after it,
    // which for a nested fault is the inner element and not the whole parameter.
    std::string parameter;
    vorsk::PureValueRef element;
    std::string expected;
  };
  const vorsk::PureValueRef text = bench.str("x"), seven = bench.num(7);
  const vorsk::PureValueRef infinity = bench.real(std::numeric_limits<double>::infinity());
  const vorsk::PureValueRef nan = bench.real(std::numeric_limits<double>::quiet_NaN());
  const vorsk::PureValueRef twoRows = tuple({row({1.0, 2.0}), row({3.0, 4.0})});
  const std::vector<Unreadable> table{
      {"banks as a text", &vorsk::A_POLYNOMIAL_BANKS, bench.str("2"), "polynomialBanks", bench.str("2"),
       "a whole number of 32 bits"},
      {"banks as a tuple", &vorsk::A_POLYNOMIAL_BANKS, tuple({bench.num(2)}), "polynomialBanks",
       tuple({bench.num(2)}), "a whole number of 32 bits"},
      {"banks with a fraction", &vorsk::A_POLYNOMIAL_BANKS, bench.real(2.5), "polynomialBanks", bench.real(2.5),
       "a whole number of 32 bits"},
      {"data not a tuple", &vorsk::A_POLYNOMIAL_DATA, bench.num(3), "polynomialData", bench.num(3),
       "a tuple of coefficient rows"},
      {"a row that is not a tuple", &vorsk::A_POLYNOMIAL_DATA, tuple({row({1.0, 2.0}), seven, row({3.0})}),
       "polynomialData[1]", seven, "a tuple of coefficients"},
      {"a missing coefficient", &vorsk::A_POLYNOMIAL_DATA,
       tuple({row({1.0, 2.0}), tuple({bench.num(1), text, bench.real(0.75)})}), "polynomialData[1][1]", text,
       "a finite number"},
      {"an infinite coefficient", &vorsk::A_POLYNOMIAL_DATA, tuple({row({1.0}), tuple({bench.real(0.5), infinity})}),
       "polynomialData[1][1]", infinity, "a finite number"},
      {"a NaN coefficient", &vorsk::A_POLYNOMIAL_DATA, tuple({tuple({nan})}), "polynomialData[0][0]", nan,
       "a finite number"},
  };
  int n = 0;
  for (const Unreadable& u : table) {
    SCOPED_TRACE(u.what);
    const std::string name = "bad" + std::to_string(n++);
    vorsk::Block* blk = block(name, 1);
    // The bank cases also get readable rows, so the bank count is the one thing that can be
    // refused. The key is compared by address, which works because the table stores pointers to
    // the global keys.
    if (u.key != &vorsk::A_POLYNOMIAL_DATA) blk->setParam(vorsk::A_POLYNOMIAL_DATA, twoRows);
    blk->setParam(*u.key, u.value);
    const std::size_t storeBefore = registered.m_coefficientStore.size();
    // Declared outside the try block so that it can still be inspected after the exception.
    FuncUnitInfo info;
    try {
      // Both calls share one try block, so the test does not fix which of them refuses a given
      // parameter.
      registered.initParam(*blk, false);
      registered.setupParam(info, *blk);
      ADD_FAILURE() << "not refused";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_BLOCK_PARAMETER_UNREADABLE");
      EXPECT_EQ(e.getMessage(), "The unit factory CFusedHornerFactory cannot read block '/top/" + name +
                                    "': its parameter '" + u.parameter + "' = " + u.element->toString() +
                                    " is not " + u.expected + ".");
    }
    // Some cases have readable numbers ahead of the bad one: in the infinite case 1.0 and 0.5 come
    // first. Neither may be left behind, so the data has to be checked in full before the first
    // number is stored.
    EXPECT_TRUE(info.coefficients.empty());
    EXPECT_EQ(registered.m_coefficientStore.size(), storeBefore);
  }
}

// Rows already in the record stay; setupParam appends.
TEST_F(PolynomialTest, RowsAreAppendedToTheRecord) {
  vorsk::Block* blk = block("append", 1);
  blk->setParam(vorsk::A_POLYNOMIAL_DATA, tuple({row({5.0})}));
  FuncUnitInfo info;
  registered.setupParam(info, *blk);
  registered.setupParam(info, *blk);
  expectRows(info, {{5.0}, {5.0}});
  // The second call makes a new number for the same 5.0 instead of reusing the pointer from the
  // first.
  EXPECT_NE(info.coefficients[0][0], info.coefficients[1][0]);
}

// Two polynomial blocks in one run: both blocks' numbers stay in the store.
TEST_F(PolynomialTest, TwoBlocksLeaveBothBlocksNumbersInTheStore) {
  vorsk::Block* first = block("first", 1);
  first->setParam(vorsk::A_POLYNOMIAL_DATA, tuple({row({0.5, 0.25})}));
  vorsk::Block* second = block("second", 2);
  second->setParam(vorsk::A_POLYNOMIAL_BANKS, bench.num(2));
  second->setParam(vorsk::A_POLYNOMIAL_DATA, tuple({row({1.0}), row({-1.0})}));
  const std::size_t before = registered.m_coefficientStore.size();
  const mqx::testing::FactoryRun one = bench.run(vorsk::A_POLYNOMIAL_BLOCK, *first);
  const mqx::testing::FactoryRun two = bench.run(vorsk::A_POLYNOMIAL_BLOCK, *second);
  EXPECT_EQ(two.numInputs, 2);
  // Two numbers from the first block and one from each of the second block's two rows make four.
  ASSERT_EQ(registered.m_coefficientStore.size(), before + 4);
  for (const FuncUnitInfo* info : {&one.info, &two.info})
    for (const auto& r : info->coefficients)
      for (mpfr_ptr number : r)
        EXPECT_NE(std::find(registered.m_coefficientStore.begin(), registered.m_coefficientStore.end(), number),
                  registered.m_coefficientStore.end());
  // The first block's numbers are still the first block's values.
  expectRows(one.info, {{0.5, 0.25}});
  // Checked after both runs, so a second run that freed or overwrote the first block's numbers
  // would show in the values.
  expectRows(two.info, {{1.0}, {-1.0}});
}

// A factory of the test's own: empty and without banks when made, and every
// number it made freed when it goes (leak-clean under the sanitizers).
TEST_F(PolynomialTest, AFactoryFreesEveryNumberItMade) {
  vorsk::Block* blk = block("own", 1);
  blk->setParam(vorsk::A_POLYNOMIAL_BANKS, bench.num(3));
  blk->setParam(vorsk::A_POLYNOMIAL_DATA, tuple({row({1.0, 2.0, 3.0}), row({4.0}), row({})}));
  // Lives outside the inner scope so the count can still be checked once the factory is gone.
  std::size_t made = 0;
  {
    CFusedHornerFactory own;
    EXPECT_EQ(own.m_banks, 0);
    EXPECT_TRUE(own.m_coefficientStore.empty());
    EXPECT_EQ(own.numInputs(), 1);
    const std::size_t registeredBefore = registered.m_coefficientStore.size();
    // Declared after the factory, so the run's result is destroyed before the factory whose
    // numbers it points to.
    const mqx::testing::FactoryRun run = mqx::testing::runFactory(own, *blk, &bench.model, "own");
    mqx::testing::runFactory(own, *blk, &bench.model, "own again");
    EXPECT_EQ(own.m_banks, 3);
    EXPECT_EQ(run.numInputs, 2);
    made = own.m_coefficientStore.size();
    // The registered factory's store is unchanged, which shows that the store belongs to one
    // factory object and is not shared between them.
    EXPECT_EQ(registered.m_coefficientStore.size(), registeredBefore);
  }
  // One run makes 3 + 1 + 0 = 4 numbers, and the second run adds four of its own, giving 8.
  EXPECT_EQ(made, 8u);
}

} // namespace
