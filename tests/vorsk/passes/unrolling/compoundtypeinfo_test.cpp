// Shapes of compound types: the factories over sizes, decoration specs and
// type values, deep and shallow walks, the level below an element, copy on
// write level by level, attaching levels through iterators, leaf counts
// beyond 32 bits, and the restrictions on positions out of range.

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/types.h"

namespace compoundtypeinfo_test {

using vorsk::CompoundTypeInfo;
using test_design::indexText;

// The deep walk (begin to end) and the shallow walk as index texts.
std::vector<std::string> deepWalk(const CompoundTypeInfo& info) {
  std::vector<std::string> result;
  // The iterators are used directly, so that comparison, increment and dereference are exercised
  // as well as the indices they give.
  for (auto it = info.begin(); it != info.end(); ++it) result.push_back(indexText(*it));
  return result;
}

std::vector<std::string> shallowWalk(const CompoundTypeInfo& info) {
  std::vector<std::string> result;
  for (const vorsk::CompoundDecorIndex& index : info.shallowIteration()) result.push_back(indexText(index));
  return result;
}

// Every leaf by getIndexDeep, which must agree with the walk.
std::vector<std::string> deepByPosition(const CompoundTypeInfo& info) {
  std::vector<std::string> result;
  // The info must be valid here, because size() on an invalid one ends the process.
  for (int d = 0; d < info.size(); ++d) result.push_back(indexText(info.getIndexDeep(d)));
  return result;
}

class CompoundTypeInfoTest : public test_design::DesignTest {
protected:
  // The specification form is needed beside createFromValue because only createAggregateTypeInfo
  // takes the flag that chooses between a full and a partial expansion.
  vorsk::AggregateTypeSpec aggregateSpec(const std::string& shortType) {
    return vorsk::AggregateTypeSpec(type(shortType), ctx);
  }
};

TEST_F(CompoundTypeInfoTest, FactoriesOverSizesSpecsAndTypeValues) {
  // The build step is stored as a function so that each shape is made inside the checking loop,
  // under the trace that names its case.
  struct Case {
    const char* name;
    std::function<CompoundTypeInfo()> build;
    // This counts the leaves of all levels, while the next field counts the elements of the top
    // level alone. For v3:cs8.4 they are 3 * 2 = 6 and 3.
    int size;
    int shallow;
    char kind;  // 'a', 'v' or 'c'
    std::vector<std::string> deep;
  };
  // The expected order has the innermost step running fastest. Several cases share this list,
  // which shows that sizes, specifications and type values lead to the same shape.
  const std::vector<std::string> matrix = {"[vector 0][vector 0]", "[vector 0][vector 1]", "[vector 0][vector 2]",
                                           "[vector 1][vector 0]", "[vector 1][vector 1]", "[vector 1][vector 2]"};
  const std::vector<std::string> complexVector = {
      "[vector 0][complex real]", "[vector 0][complex imaginary]", "[vector 1][complex real]",
      "[vector 1][complex imaginary]", "[vector 2][complex real]", "[vector 2][complex imaginary]"};
  // The leaf count of an aggregate is the sum over its members. In the full nested case the inner
  // aggregate gives 1 + 2 leaves and the vector of complex values 2 * 2, so 7 in all; without full
  // expansion the vector counts as one leaf and the complex member too, which leaves 3.
  const Case cases[] = {
      {"vector of 4", [] { return CompoundTypeInfo::createVectorInfo(4); }, 4, 4, 'v',
       {"[vector 0]", "[vector 1]", "[vector 2]", "[vector 3]"}},
      {"vector of 0", [] { return CompoundTypeInfo::createVectorInfo(0); }, 0, 0, 'v', {}},
      {"sizes 2 and 3", [] { return CompoundTypeInfo::createVectorInfo(std::vector<int>{2, 3}); }, 6, 2, 'v',
       matrix},
      {"sizes 3", [] { return CompoundTypeInfo::createVectorInfo(std::vector<int>{3}); }, 3, 3, 'v',
       {"[vector 0]", "[vector 1]", "[vector 2]"}},
      // The type specification keeps its lengths innermost first; the type value's outer
      // length 2 becomes the outer level.
      {"spec of v2:v3", [this] { return CompoundTypeInfo::createVectorInfo(vorsk::VectorDecorSpec(type("v2:v3:s8.0"), ctx)); },
       6, 2, 'v', matrix},
      {"spec of depth 1", [] { return CompoundTypeInfo::createVectorInfo(vorsk::VectorDecorSpec(2)); }, 2, 2, 'v',
       {"[vector 0]", "[vector 1]"}},
      {"complex", [] { return CompoundTypeInfo::createComplexInfo(); }, 2, 2, 'c',
       {"[complex real]", "[complex imaginary]"}},
      {"aggregate of 2", [] { return CompoundTypeInfo::createAggregateTypeInfo(2); }, 2, 2, 'a',
       {"[aggregate 0]", "[aggregate 1]"}},
      {"value v3:c", [this] { return CompoundTypeInfo::createFromValue(type("v3:cs8.4")); }, 6, 3, 'v',
       complexVector},
      {"value v2:v3", [this] { return CompoundTypeInfo::createFromValue(type("v2:v3:u1.0")); }, 6, 2, 'v', matrix},
      {"value c", [this] { return CompoundTypeInfo::createFromValue(type("cf23.8")); }, 2, 2, 'c',
       {"[complex real]", "[complex imaginary]"}},
      {"value a, full", [this] { return CompoundTypeInfo::createFromValue(type("a(s8.0,v2:s8.0)")); }, 3, 2, 'a',
       {"[aggregate 0]", "[aggregate 1][vector 0]", "[aggregate 1][vector 1]"}},
      {"spec a, full",
       [this] { return CompoundTypeInfo::createAggregateTypeInfo(aggregateSpec("a(s8.0,v2:s8.0)"), true); }, 3, 2,
       'a', {"[aggregate 0]", "[aggregate 1][vector 0]", "[aggregate 1][vector 1]"}},
      {"spec a, not full",
       [this] { return CompoundTypeInfo::createAggregateTypeInfo(aggregateSpec("a(s8.0,v2:s8.0)"), false); }, 2, 2,
       'a', {"[aggregate 0]", "[aggregate 1]"}},
      {"nested a, full",
       [this] { return CompoundTypeInfo::createFromValue(type("a(a(s8.0,cs4.2),v2:cs8.0)")); }, 7, 2, 'a',
       {"[aggregate 0][aggregate 0]", "[aggregate 0][aggregate 1][complex real]",
        "[aggregate 0][aggregate 1][complex imaginary]", "[aggregate 1][vector 0][complex real]",
        "[aggregate 1][vector 0][complex imaginary]", "[aggregate 1][vector 1][complex real]",
        "[aggregate 1][vector 1][complex imaginary]"}},
      // Without full, only aggregate members are expanded, and they the same
      // way.
      {"nested a, not full",
       [this] { return CompoundTypeInfo::createAggregateTypeInfo(aggregateSpec("a(a(s8.0,cs4.2),v2:cs8.0)"), false); },
       3, 2, 'a', {"[aggregate 0][aggregate 0]", "[aggregate 0][aggregate 1]", "[aggregate 1]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CompoundTypeInfo info = c.build();
    // This has to be an ASSERT, since the calls that follow end the process on an invalid info.
    ASSERT_TRUE(info.valid());
    EXPECT_EQ(info.size(), c.size);
    EXPECT_EQ(info.size_shallow(), c.shallow);
    EXPECT_EQ(info.shallowIteration().size(), c.shallow);
    // The three checks together require that exactly one kind is reported for the top level.
    EXPECT_EQ(info.topLevelIsAggregate(), c.kind == 'a');
    EXPECT_EQ(info.topLevelIsVector(), c.kind == 'v');
    EXPECT_EQ(info.topLevelIsComplex(), c.kind == 'c');
    EXPECT_EQ(deepWalk(info), c.deep);
    // The walk and the access by position are compared with the same list, so position d must name
    // the leaf that the walk reaches after d steps.
    EXPECT_EQ(deepByPosition(info), c.deep);
    EXPECT_EQ(info.end() - info.begin(), c.size);
  }

  // The shallow walk names the top-level elements only.
  EXPECT_EQ(shallowWalk(CompoundTypeInfo::createFromValue(type("a(s8.0,v2:cs8.0)"))),
            (std::vector<std::string>{"[aggregate 0]", "[aggregate 1]"}));
  // The matrix has six leaves, but the shallow walk stops at the two outer elements and gives
  // indices of one step.
  EXPECT_EQ(shallowWalk(CompoundTypeInfo::createVectorInfo(std::vector<int>{2, 3})),
            (std::vector<std::string>{"[vector 0]", "[vector 1]"}));
  EXPECT_EQ(indexText(CompoundTypeInfo::createComplexInfo().getIndexShallow(1)), "[complex imaginary]");
  // A vector without elements is a valid info whose walks are empty, so a loop over it ends before
  // it dereferences anything.
  const CompoundTypeInfo empty = CompoundTypeInfo::createVectorInfo(0);
  EXPECT_TRUE(empty.begin() == empty.end());
  EXPECT_TRUE(empty.begin_shallow() == empty.end_shallow());
}

TEST_F(CompoundTypeInfoTest, NoCompoundShapeGivesAnInvalidInfo) {
  EXPECT_FALSE(CompoundTypeInfo::createFromValue(type("s8.4")).valid());
  EXPECT_FALSE(CompoundTypeInfo::createFromValue(vorsk::PureValueRef()).valid());
  EXPECT_FALSE(CompoundTypeInfo::createFromValue(str("notAType")).valid());
  EXPECT_FALSE(CompoundTypeInfo::createVectorInfo(vorsk::VectorDecorSpec()).valid());
  // A length of 0 in a specification gives an invalid info, whereas the plain number 0 passed to
  // createVectorInfo gives a valid, empty one.
  EXPECT_FALSE(CompoundTypeInfo::createVectorInfo(vorsk::VectorDecorSpec(0)).valid());
  EXPECT_FALSE(CompoundTypeInfo::createVectorInfo(vorsk::VectorDecorSpec(type("cs8.0"), ctx)).valid());
  // A negative entry in a list of sizes is answered with an invalid info. The form that takes a
  // single number ends the process instead, so callers cannot treat the two alike.
  EXPECT_FALSE(CompoundTypeInfo::createVectorInfo(std::vector<int>{2, -1}).valid());
}

TEST_F(CompoundTypeInfoTest, LeafCountsBeyond32BitsGiveAnInvalidInfo) {
  // Each of these types is valid, but its shape has more than 2^31 - 1
  // leaves; the check comes before anything is built.
  for (const char* shortType : {"v32768:v65535:cs1.0", "a(v2147483647:s1.0,s1.0)",
                                "a(v1073741824:s1.0,v1073741824:s1.0)", "v2147483647:cu1.0"}) {
    // The type itself must be valid, otherwise the refusal on the next line would prove nothing
    // about the leaf count. In the first text 32768 * 65535 = 2147450880 still fits, and only the
    // factor 2 of the complex level takes it past the limit. In the second the vector fits exactly
    // and the one scalar beside it is too many.
    ASSERT_TRUE(type(shortType).valid()) << shortType;
    EXPECT_FALSE(CompoundTypeInfo::createFromValue(type(shortType)).valid()) << shortType;
  }
  EXPECT_FALSE(CompoundTypeInfo::createAggregateTypeInfo(aggregateSpec("a(v2147483647:s1.0,s1.0)"), true).valid());
  // The product is 2^32, which is 0 in 32-bit arithmetic, so a count kept in 32 bits would look
  // harmless here.
  EXPECT_FALSE(CompoundTypeInfo::createVectorInfo(std::vector<int>{65536, 65536}).valid());
  EXPECT_FALSE(CompoundTypeInfo::createVectorInfo(std::vector<int>{2147483647, 2}).valid());

  // Without full the vector members stay leaves, and the shape is small.
  const CompoundTypeInfo flat = CompoundTypeInfo::createAggregateTypeInfo(aggregateSpec("a(v2147483647:s1.0,s1.0)"), false);
  ASSERT_TRUE(flat.valid());
  EXPECT_EQ(flat.size(), 2);
}

TEST_F(CompoundTypeInfoTest, LevelBelowAnElement) {
  const CompoundTypeInfo info = CompoundTypeInfo::createFromValue(type("a(s8.0,v2:cs8.0)"));
  // Element 0 is a scalar and therefore a leaf. Having no level below is reported as an invalid
  // info and does not end the process.
  EXPECT_FALSE(info.getLevelBelow(0).valid());
  const CompoundTypeInfo below = info.getLevelBelow(1);
  ASSERT_TRUE(below.valid());
  EXPECT_TRUE(below.topLevelIsVector());
  EXPECT_EQ(below.size(), 4);
  // The indices are relative to the level that was asked for: they start at the vector step and do
  // not repeat [aggregate 1].
  EXPECT_EQ(deepWalk(below), (std::vector<std::string>{"[vector 0][complex real]", "[vector 0][complex imaginary]",
                                                       "[vector 1][complex real]", "[vector 1][complex imaginary]"}));
  // The inner call reaches the complex level of vector element 0. Its parts are leaves, so the
  // second call has nothing to return.
  EXPECT_FALSE(below.getLevelBelow(0).getLevelBelow(1).valid());
  EXPECT_EQ(CompoundTypeInfo::createVectorInfo(std::vector<int>{2, 3}).getLevelBelow(1).size(), 3);
}

TEST_F(CompoundTypeInfoTest, ChangesThroughACopyLeaveTheOriginalAndSharedLevels) {
  const CompoundTypeInfo original = CompoundTypeInfo::createVectorInfo(std::vector<int>{2, 3});
  // This handle to the lower level is taken before the change. It would show the new leaves if the
  // change were made in place on a level that is still shared.
  const CompoundTypeInfo lowerBefore = original.getLevelBelow(1);
  const std::vector<std::string> originalWalk = deepWalk(original);

  CompoundTypeInfo copy = original;
  auto it = copy.begin();
  // Each outer element has 3 leaves, so position 4 is 1 * 3 + 1, the middle leaf of element 1.
  std::advance(it, 4);  // [vector 1][vector 1]
  auto next = copy.setLevelBelow(it, CompoundTypeInfo::createComplexInfo());
  // The returned iterator stands behind the new leaves: the change was made at 4 and the complex
  // level has 2 leaves, which gives 6.
  EXPECT_EQ(*next.base(), 6);

  // One leaf was replaced by two, so the count goes from 6 to 6 - 1 + 2 = 7, and the leaf that was
  // at position 5 moves to 6.
  EXPECT_EQ(copy.size(), 7);
  EXPECT_EQ(indexText(copy.getIndexDeep(4)), "[vector 1][vector 1][complex real]");
  EXPECT_EQ(indexText(copy.getIndexDeep(5)), "[vector 1][vector 1][complex imaginary]");
  EXPECT_EQ(indexText(copy.getIndexDeep(6)), "[vector 1][vector 2]");
  // The level below element 1 of the copy was copied for the change; the
  // one below element 0, which the copy still shares, was not changed.
  EXPECT_EQ(copy.getLevelBelow(1).size(), 4);
  EXPECT_EQ(copy.getLevelBelow(0).size(), 3);

  EXPECT_EQ(original.size(), 6);
  EXPECT_EQ(deepWalk(original), originalWalk);
  EXPECT_EQ(original.getLevelBelow(1).size(), 3);
  EXPECT_EQ(original.getLevelBelow(0).size(), 3);
  EXPECT_EQ(lowerBefore.size(), 3);
  // In the handle taken beforehand, element 1 is still a leaf.
  EXPECT_FALSE(lowerBefore.getLevelBelow(1).valid());

  // The element form of the change works the same way.
  CompoundTypeInfo vector = CompoundTypeInfo::createVectorInfo(3);
  CompoundTypeInfo changed = vector;
  changed.setLevelBelow(1, CompoundTypeInfo::createComplexInfo());
  EXPECT_EQ(changed.size(), 4);
  EXPECT_EQ(vector.size(), 3);
  EXPECT_FALSE(vector.getLevelBelow(1).valid());
  // Replacing an element's level below counts the new level's leaves.
  changed.setLevelBelow(1, CompoundTypeInfo::createVectorInfo(5));
  // The elements now have 1, 5 and 1 leaves. The two leaves of the replaced complex level must be
  // taken off again; adding without that would give 9.
  EXPECT_EQ(changed.size(), 7);
}

TEST_F(CompoundTypeInfoTest, AttachingThroughADeepIteratorGrowsEveryLevelPassed) {
  // The walk that makes a vector of complex values: a new complex level at
  // every leaf, continuing at the returned position.
  CompoundTypeInfo walked = CompoundTypeInfo::createFromValue(type("a(v2:v2:s8.0,s1.0)"));
  // The start is 2 * 2 leaves from the nested vectors and 1 from the scalar.
  ASSERT_EQ(walked.size(), 5);
  auto it = walked.begin();
  int attachments = 0;
  // The size is read again in each round because every attachment adds a leaf. The position runs
  // 0, 2, 4, 6, 8, 10 while the size runs 5, 6, 7, 8, 9, 10, and they meet after five rounds. An
  // end position taken before the loop would stop the walk too early.
  while (*it.base() != walked.size()) {
    // The returned iterator must be kept. It skips the leaves just made; from the old position the
    // next round would attach below one of those.
    it = walked.setLevelBelow(it, CompoundTypeInfo::createComplexInfo());
    ++attachments;
  }
  EXPECT_EQ(attachments, 5);
  EXPECT_EQ(walked.size(), 10);
  EXPECT_EQ(walked.size_shallow(), 2);
  // The new leaves have to be counted at each level on the way down: 8 below the first member, and
  // 4 below each element of its outer vector.
  EXPECT_EQ(walked.getLevelBelow(0).size(), 8);
  EXPECT_EQ(walked.getLevelBelow(0).getLevelBelow(1).size(), 4);
  EXPECT_EQ(walked.getLevelBelow(1).size(), 2);
  EXPECT_EQ(deepWalk(walked), deepByPosition(walked));
  // The first member owns positions 0 to 7, so 7 is its last leaf, and the second member owns 8
  // and 9.
  EXPECT_EQ(indexText(walked.getIndexDeep(7)), "[aggregate 0][vector 1][vector 1][complex imaginary]");
  EXPECT_EQ(indexText(walked.getIndexDeep(9)), "[aggregate 1][complex imaginary]");

  // The shape of a vector-of-complex type value is the one this walk gives.
  CompoundTypeInfo byWalk = CompoundTypeInfo::createVectorInfo(std::vector<int>{2, 3});
  // The loop header has no increment because the body moves the iterator on with the returned
  // value.
  for (auto at = byWalk.begin(); *at.base() != byWalk.size();)
    at = byWalk.setLevelBelow(at, CompoundTypeInfo::createComplexInfo());
  const CompoundTypeInfo byValue = CompoundTypeInfo::createFromValue(type("v2:v3:cs8.0"));
  EXPECT_EQ(deepWalk(byValue), deepWalk(byWalk));
  // The walks compare only the leaves, so the size kept in a lower level is compared as well; here
  // it is 3 * 2 = 6.
  EXPECT_EQ(byValue.getLevelBelow(1).size(), byWalk.getLevelBelow(1).size());

  // A shallow iterator attaches at its top-level element and moves on by one.
  CompoundTypeInfo aggregate = CompoundTypeInfo::createAggregateTypeInfo(2);
  auto shallow = aggregate.begin_shallow();
  shallow = aggregate.setLevelBelow(shallow, CompoundTypeInfo::createVectorInfo(3));
  // The shallow position counts top-level elements, so it moves on by one although the attached
  // vector has three leaves.
  EXPECT_EQ(*shallow.base(), 1);
  // The returned iterator must stay shallow, or a loop that goes on with it would begin to count
  // leaves.
  EXPECT_FALSE(shallow.functor().isDeep());
  EXPECT_EQ(aggregate.size(), 4);
  EXPECT_EQ(deepWalk(aggregate), (std::vector<std::string>{"[aggregate 0][vector 0]", "[aggregate 0][vector 1]",
                                                           "[aggregate 0][vector 2]", "[aggregate 1]"}));
}

TEST_F(CompoundTypeInfoTest, RestrictionsEndTheProcess) {
  // The threadsafe style runs the test binary again for each death test and does not continue from
  // a plain fork, which matters when the process has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* report;
  };
  // The lambdas below hold this object by reference, so it has to stay alive until the loop has
  // run them. It has 6 leaves and 2 outer elements, which makes 6 and 2 the first positions out of
  // range.
  const CompoundTypeInfo matrix = CompoundTypeInfo::createVectorInfo(std::vector<int>{2, 3});
  const Case cases[] = {
      {"deep position at size", [&] { matrix.getIndexDeep(6); }, "shallowIndexTesting >= 0 && shallowIndexTesting < mSize"},
      {"negative deep position", [&] { matrix.getIndexDeep(-1); }, "deepIndex >= 0"},
      {"shallow position at size", [&] { matrix.getIndexShallow(2); }, "intIndex >= 0 && intIndex < mSize"},
      {"negative shallow position", [&] { matrix.getIndexShallow(-1); }, "intIndex >= 0 && intIndex < mSize"},
      {"level below beyond the end", [&] { matrix.getLevelBelow(2); }, "intIndex >= 0 && intIndex < mSize"},
      {"size of an invalid info", [&] { CompoundTypeInfo::createFromValue(type("s1.0")).size(); }, "'mImpl'"},
      {"walk of an invalid info", [&] { CompoundTypeInfo::createFromValue(type("s1.0")).begin(); }, "'valid\\(\\)'"},
      {"index from a default functor", [] { CompoundTypeInfo::FromIntIndexFunc()(0); }, "mTypeInfo != NULL"},
      {"no sizes", [] { CompoundTypeInfo::createVectorInfo(std::vector<int>{}); }, "sizes.size\\(\\) > 0"},
      {"negative vector size", [] { CompoundTypeInfo::createVectorInfo(-1); }, "n >= 0"},
      {"invalid level below",
       [&] {
         CompoundTypeInfo v = CompoundTypeInfo::createVectorInfo(2);
         // An invalid info may be returned and asked for valid(), but it may not be attached as a
         // level.
         v.setLevelBelow(0, CompoundTypeInfo::createFromValue(type("s1.0")));
       },
       "below.valid\\(\\)"},
      {"shallow attach on a level below",
       [] {
         CompoundTypeInfo a = CompoundTypeInfo::createAggregateTypeInfo(1);
         a.setLevelBelow(0, CompoundTypeInfo::createComplexInfo());
         // Element 0 already has a level below, and the iterator form refuses to replace it. The
         // form that takes an element number does replace it.
         a.setLevelBelow(a.begin_shallow(), CompoundTypeInfo::createComplexInfo());
       },
       "mImpl->hasLevelBelow\\(intIndex\\) == false"},
      {"deep attach beyond the end",
       [] {
         CompoundTypeInfo v = CompoundTypeInfo::createVectorInfo(2);
         // The end position is 2 and equals the size, so there is no leaf to attach to.
         v.setLevelBelow(v.end(), CompoundTypeInfo::createComplexInfo());
       },
       "shallowIndexTesting >= 0 && shallowIndexTesting < mSize"},
  };
  // Each case exits in its own child process, so the loop goes on to the next one. The report is
  // matched as a regular expression.
  for (const Case& c : cases)
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.report) << c.name;
}

} // namespace compoundtypeinfo_test
