// Element paths of compound types: building and joining, equality and the
// map order, the readers of the outer steps, and the stored form with the
// forms it refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/module_key_constants.h"

namespace compounddecorindex_test {

using vorsk::CompoundDecorIndex;
using test_design::indexFromText;
using test_design::indexText;

// The fixture adds no members to test_design::DesignTest; the subclass only gives these tests a
// suite name of their own.
class CompoundDecorIndexTest : public test_design::DesignTest {};

TEST_F(CompoundDecorIndexTest, OneStepIndicesJoinOuterFirst) {
  const CompoundDecorIndex agg = CompoundDecorIndex::createAggregateIndex(0);
  const CompoundDecorIndex vec = CompoundDecorIndex::createVectorIndex(3);
  const CompoundDecorIndex imag = CompoundDecorIndex::createComplexIndex(CompoundDecorIndex::IMAGINARY);
  EXPECT_EQ(indexText(agg), "[aggregate 0]");
  EXPECT_EQ(indexText(imag), "[complex imaginary]");
  EXPECT_EQ(indexText(CompoundDecorIndex::createComplexIndex(CompoundDecorIndex::REAL)), "[complex real]");
  // Any part other than REAL is the imaginary part, stored as 1.
  EXPECT_EQ(indexText(CompoundDecorIndex::createComplexIndex(static_cast<CompoundDecorIndex::RealOrImaginary>(7))),
            "[complex imaginary]");

  // The join operator groups from the left, so this is (agg << vec) << imag, and each join puts
  // the steps of the right operand after those of the left one.
  const CompoundDecorIndex joined = agg << vec << imag;
  EXPECT_EQ(indexText(joined), "[aggregate 0][vector 3][complex imaginary]");
  // Joining builds a new index; the operands keep their steps.
  EXPECT_EQ(indexText(agg), "[aggregate 0]");
  // The expected index is read from text, so equality is shown to depend on the steps and not on
  // how the index was put together.
  EXPECT_EQ(joined, indexFromText("[aggregate 0][vector 3][complex imaginary]"));
  EXPECT_EQ(indexFromText("[vector 1]") << indexFromText("[complex imaginary]"),
            indexFromText("[vector 1][complex imaginary]"));

  // A default index is invalid, which is different from an index without steps: "[]" is valid and
  // has a stored form.
  EXPECT_FALSE(CompoundDecorIndex().valid());
  EXPECT_EQ(indexText(CompoundDecorIndex()), "invalid");
}

TEST_F(CompoundDecorIndexTest, JoiningAnInvalidIndexEndsTheProcess) {
  // EXPECT_EXIT runs the block in a child process, so the exit with code 1 does not end the test
  // run. The last argument is a regular expression matched against the child's standard error,
  // hence the escaped parentheses.
  EXPECT_EXIT(
      {
        const CompoundDecorIndex joined = CompoundDecorIndex() << CompoundDecorIndex::createVectorIndex(1);
        (void)joined;
      },
      ::testing::ExitedWithCode(1), "valid\\(\\) && other.valid\\(\\)");
}

TEST_F(CompoundDecorIndexTest, EqualityAndStrictOrder) {
  struct Pair {
    const char* lesser;
    const char* greater;
  };
  // Each pair in order: lesser < greater, not the reverse, and unequal.
  const Pair ordered[] = {
      {"invalid", "[]"},
      {"invalid", "[aggregate 0]"},
      {"[]", "[aggregate 0]"},                                // a proper prefix first
      {"[aggregate 5]", "[vector 0]"},                        // step kinds before positions
      {"[vector 7]", "[complex real]"},
      {"[vector 1]", "[vector 0][vector 0]"},                 // shorter kind sequence is a prefix
      {"[vector 0][vector 9]", "[vector 1][vector 0]"},       // positions outer step first
      {"[vector 2][vector 0]", "[vector 2][vector 1]"},
      {"[vector 9][vector 0]", "[vector 0][complex real]"},   // kinds decide before positions
      {"[complex real]", "[complex imaginary]"},
      {"[aggregate 1][vector 9]", "[aggregate 0][complex real]"},
  };
  // Both directions are checked because a map breaks when a < b and b < a can hold together. In
  // "[vector 9][vector 0]" against "[vector 0][complex real]" the first kinds agree and the second
  // decides, vector before complex, so 9 against 0 does not count.
  for (const Pair& pair : ordered) {
    const CompoundDecorIndex a = indexFromText(pair.lesser);
    const CompoundDecorIndex b = indexFromText(pair.greater);
    EXPECT_TRUE(a < b) << pair.lesser << " < " << pair.greater;
    EXPECT_FALSE(b < a) << pair.greater << " < " << pair.lesser;
    EXPECT_FALSE(a == b) << pair.lesser << " == " << pair.greater;
    EXPECT_TRUE(a != b) << pair.lesser << " != " << pair.greater;
  }
  // Equal indices, built apart, are equal and neither is less.
  for (const char* text : {"invalid", "[]", "[vector 4]", "[aggregate 2][complex imaginary]"}) {
    const CompoundDecorIndex a = indexFromText(text);
    const CompoundDecorIndex b = indexFromText(text);
    EXPECT_TRUE(a == b) << text;
    // An ordered map takes two keys for the same one when neither is less. This must agree with
    // operator==, or equal indices would become separate entries.
    EXPECT_FALSE(a < b) << text;
    EXPECT_FALSE(b < a) << text;
  }
}

TEST_F(CompoundDecorIndexTest, TopIndexReaders) {
  // The old entry 42 must be gone after the first successful read, which shows that the reader
  // replaces the contents and does not append.
  std::vector<int> indices{42};
  EXPECT_TRUE(indexFromText("[vector 3][vector 1][complex real]").getTopVectorIndices(indices));
  EXPECT_EQ(indices, (std::vector<int>{3, 1}));
  // Only the unbroken run at the front is read: 2 and 0 are taken, the vector step ends the run,
  // and the later aggregate 5 is left out.
  EXPECT_TRUE(indexFromText("[aggregate 2][aggregate 0][vector 1][aggregate 5]").getTopAggregateIndices(indices));
  EXPECT_EQ(indices, (std::vector<int>{2, 0}));

  // The start value is the opposite of the first expected part, and the second read changes it
  // back, so neither result can be a leftover.
  CompoundDecorIndex::RealOrImaginary part = CompoundDecorIndex::REAL;
  EXPECT_TRUE(indexFromText("[complex imaginary][vector 4]").getTopComplexIndices(part));
  EXPECT_EQ(part, CompoundDecorIndex::IMAGINARY);
  EXPECT_TRUE(indexFromText("[complex real]").getTopComplexIndices(part));
  EXPECT_EQ(part, CompoundDecorIndex::REAL);

  // Each reader answers false and leaves its argument as it was for an
  // invalid index, an index without steps, or a first step of another kind.
  for (const char* text : {"invalid", "[]", "[aggregate 0][vector 1]", "[complex real]"}) {
    // The vector starts with entries so that a reader which clears its argument before it looks at
    // the first step would be noticed.
    std::vector<int> untouched{7, 8};
    EXPECT_FALSE(indexFromText(text).getTopVectorIndices(untouched)) << text;
    EXPECT_EQ(untouched, (std::vector<int>{7, 8})) << text;
  }
  for (const char* text : {"invalid", "[]", "[vector 0][aggregate 1]"}) {
    std::vector<int> untouched{9};
    EXPECT_FALSE(indexFromText(text).getTopAggregateIndices(untouched)) << text;
    EXPECT_EQ(untouched, (std::vector<int>{9})) << text;
  }
  // The last text does contain a complex step, but not in first place, and that alone makes the
  // reader answer false.
  for (const char* text : {"invalid", "[]", "[vector 0][complex real]"}) {
    CompoundDecorIndex::RealOrImaginary untouched = CompoundDecorIndex::IMAGINARY;
    EXPECT_FALSE(indexFromText(text).getTopComplexIndices(untouched)) << text;
    EXPECT_EQ(untouched, CompoundDecorIndex::IMAGINARY) << text;
  }
}

TEST_F(CompoundDecorIndexTest, StoredFormRoundTrips) {
  // Each step is stored as a pair of its kind and a number. For a vector step the number is the
  // position, for a complex step 0 stands for the real part.
  EXPECT_EQ(text(indexFromText("[vector 2][complex real]").toValue()),
            "(compoundDecorIndexTag (compoundIndexTypeVector 2) (compoundIndexTypeComplex 0))");
  EXPECT_EQ(text(indexFromText("[]").toValue()), "(compoundDecorIndexTag)");
  // An invalid index is written as an invalid value, so it cannot be confused with the index
  // without steps, which is written as the bare tag in a tuple.
  EXPECT_FALSE(CompoundDecorIndex().toValue().valid());

  // 2147483647 is the largest position a signed 32-bit integer holds; the next number up is among
  // the refused forms of the following test.
  for (const char* textForm : {"[]", "[aggregate 0]", "[vector 2147483647]", "[complex imaginary]",
                               "[aggregate 3][vector 0][vector 5][complex real]"}) {
    const CompoundDecorIndex index = indexFromText(textForm);
    const vorsk::PureValueRef stored = index.toValue();
    const CompoundDecorIndex back = CompoundDecorIndex::fromValue(stored);
    EXPECT_TRUE(back.valid()) << textForm;
    EXPECT_EQ(back, index) << textForm;
    // The stored form is interned: writing it again gives the same value.
    EXPECT_EQ(back.toValue(), stored) << textForm;
  }
}

TEST_F(CompoundDecorIndexTest, MalformedStoredFormsGiveAnInvalidIndex) {
  // The forms fail in turn at the outer tuple, the tag, the shape of a step, its kind and its
  // number. One bad step spoils the whole index, as in the form with positions 0 and -1. The
  // number -2147483649 matters because cutting it to 32 bits would give 2147483647, a valid
  // position. A complex part of 2 is refused here, although createComplexIndex takes any part
  // other than REAL as imaginary.
  const char* malformed[] = {
      "3",
      "compoundDecorIndexTag",
      "()",
      "(otherTag (compoundIndexTypeVector 2))",
      "(compoundDecorIndexTag compoundIndexTypeVector)",
      "(compoundDecorIndexTag (compoundIndexTypeVector))",
      "(compoundDecorIndexTag (compoundIndexTypeVector 2 3))",
      "(compoundDecorIndexTag (compoundIndexTypeMatrix 2))",
      "(compoundDecorIndexTag (\"compoundIndexTypeVector \" 2))",
      "(compoundDecorIndexTag (2 compoundIndexTypeVector))",
      "(compoundDecorIndexTag (compoundIndexTypeVector 0x2.8p+0))",
      "(compoundDecorIndexTag (compoundIndexTypeVector x))",
      "(compoundDecorIndexTag (compoundIndexTypeVector 0) (compoundIndexTypeVector -1))",
      "(compoundDecorIndexTag (compoundIndexTypeAggregate -3))",
      "(compoundDecorIndexTag (compoundIndexTypeVector 2147483648))",
      "(compoundDecorIndexTag (compoundIndexTypeVector -2147483649))",
      "(compoundDecorIndexTag (compoundIndexTypeComplex 2))",
      "(compoundDecorIndexTag (compoundIndexTypeComplex -1))",
  };
  for (const char* form : malformed)
    EXPECT_FALSE(CompoundDecorIndex::fromValue(pv(form)).valid()) << form;
  EXPECT_FALSE(CompoundDecorIndex::fromValue(vorsk::PureValueRef()).valid());
  // The key constants are compared by identity, so the tag texts read back.
  EXPECT_EQ(vorsk::local_keys::L_COMPOUND_DECOR_INDEX_TAG.getString(), "compoundDecorIndexTag");
  // A well-formed value is accepted, so the refusals above come from the defects in the forms and
  // not from a reader that refuses everything.
  EXPECT_TRUE(CompoundDecorIndex::fromValue(pv("(compoundDecorIndexTag (compoundIndexTypeComplex 1))")).valid());
}

} // namespace compounddecorindex_test
