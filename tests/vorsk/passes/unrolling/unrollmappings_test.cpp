// Unroll mappings: adding, look-ups in index order, composition of an
// earlier renaming with a later one, the stored form and the forms it
// refuses; the boundary state item that carries the mappings of every model.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"

namespace unrollmappings_test {

using vorsk::PureValueRef;
using vorsk::UnrollMappings;
using test_design::indexFromText;
using test_design::mappingLines;

// Helpers that let the tests write indices as text such as "[vector 0]" and build stored forms by
// hand, including malformed ones that UnrollMappings itself would not write.
class UnrollMappingsTest : public test_design::DesignTest {
protected:
  // The index text is parsed into a CompoundDecorIndex; several bracketed parts make one nested
  // index, outermost part first.
  void add(UnrollMappings& m, const std::string& oldName, const std::string& index, const std::string& newName) {
    m.addMapping(str(oldName), indexFromText(index), str(newName));
  }
  std::vector<std::string> names(const std::vector<PureValueRef>& values) {
    std::vector<std::string> result;
    for (const PureValueRef& v : values) result.push_back(text(v));
    return result;
  }
  PureValueRef tuple(const std::vector<PureValueRef>& items) { return vorsk::PureTupleValue::get(items, ctx); }
  // (index form, name)
  PureValueRef entry(const std::string& index, const std::string& name) {
    // One element of a port's entry list in the stored form. The index goes in as its value form,
    // which is what fromValue reads back.
    return tuple({indexFromText(index).toValue(), str(name)});
  }
  // Has to match the tag that toValue writes, since fromValue rejects a tuple that starts with
  // another one.
  PureValueRef tag() { return str("unrollMappingsTag"); }
};

TEST_F(UnrollMappingsTest, AddingAndLookUpsInIndexOrder) {
  UnrollMappings m;
  EXPECT_TRUE(m.valid());
  // The longest index is added first, so the expected order below cannot come from the order of
  // insertion.
  add(m, "x", "[vector 0][vector 0]", "x00");
  add(m, "x", "[vector 1]", "x1");
  add(m, "x", "[vector 0]", "x0");
  add(m, "x", "[vector 0]", "x0");  // the same mapping again changes nothing
  add(m, "y", "[complex imaginary]", "yi");

  // Shorter indices come before longer ones, and equally long ones go by element number. So
  // x[vector 1] stands ahead of x[vector 0][vector 0].
  EXPECT_EQ(mappingLines(m), (std::vector<std::string>{"x[vector 0] -> x0", "x[vector 1] -> x1",
                                                      "x[vector 0][vector 0] -> x00", "y[complex imaginary] -> yi"}));
  EXPECT_EQ(names(m.getUnrolledPortNameList(str("x"))), (std::vector<std::string>{"x0", "x1", "x00"}));
  EXPECT_EQ(text(m.getUnrolledPortName(str("x"), indexFromText("[vector 1]"))), "x1");
  EXPECT_EQ(text(m.getUnrolledPortName(str("y"), indexFromText("[complex imaginary]"))), "yi");
  // Names and elements never mapped.
  EXPECT_FALSE(m.getUnrolledPortName(str("x"), indexFromText("[vector 2]")).valid());
  // A look-up that finds nothing gives an empty reference, for an unknown port as for an unknown
  // element of a known port. Callers have to check valid() before using the name.
  EXPECT_FALSE(m.getUnrolledPortName(str("z"), indexFromText("[vector 0]")).valid());
  EXPECT_FALSE(m.getUnrolledPortName(str("y"), indexFromText("[complex real]")).valid());
  EXPECT_TRUE(m.getUnrolledPortNameList(str("z")).empty());

  // An element mapped anew takes the new name.
  add(m, "y", "[complex imaginary]", "yi2");
  // The list has one name, not two: the new name took the place of yi.
  EXPECT_EQ(names(m.getUnrolledPortNameList(str("y"))), (std::vector<std::string>{"yi2"}));
  // Copies are independent.
  UnrollMappings copy = m;
  add(copy, "w", "[vector 0]", "w0");
  EXPECT_TRUE(m.getUnrolledPortNameList(str("w")).empty());
  EXPECT_EQ(names(copy.getUnrolledPortNameList(str("w"))), (std::vector<std::string>{"w0"}));
}

// A new name may stand for one element only, whether the second claim comes from another port or
// from another element of the same port. Breaking this ends the process with code 1.
TEST_F(UnrollMappingsTest, OneNameForTwoElementsIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is a regular expression, so the brackets of the failed condition are
  // escaped. The flag above makes the child run the test from its start in a fresh process, which
  // builds its own context.
  EXPECT_EXIT(
      {
        UnrollMappings m;
        add(m, "x", "[vector 0]", "x0");
        add(m, "y", "[vector 0]", "x0");
      },
      ::testing::ExitedWithCode(1), "mPortMapping\\[originalPortName\\]\\[index\\] == mappedPortName");
  EXPECT_EXIT(
      {
        UnrollMappings m;
        add(m, "x", "[vector 0]", "x0");
        add(m, "x", "[vector 1]", "x0");
      },
      ::testing::ExitedWithCode(1), "mPortMapping\\[originalPortName\\]\\[index\\] == mappedPortName");
}

// Covers what can happen to a mapping when two renamings are joined: kept from the earlier set,
// extended by the later one, taken over from the later one, or dropped.
TEST_F(UnrollMappingsTest, CompositionKeepsJoinsAndDrops) {
  // The earlier renaming: elements of v and x become ports.
  UnrollMappings earlier;
  add(earlier, "v", "[vector 0]", "w");
  add(earlier, "x", "[vector 0]", "x0");
  add(earlier, "x", "[vector 1]", "x1");
  // The later renaming splits two of those ports, renames a port the earlier
  // one never touched, and names x, which the earlier one already renamed.
  UnrollMappings later;
  // The later set uses the earlier set's new names as its old names: x1 here is what x[vector 1]
  // became. Its imaginary part is added before the real one to show again that the result is
  // ordered by index.
  add(later, "x1", "[complex imaginary]", "x1i");
  add(later, "x1", "[complex real]", "x1r");
  add(later, "w", "[complex real]", "wr");
  add(later, "y", "[vector 0]", "y0");
  add(later, "x", "[vector 5]", "zz");

  // A name made by the earlier set and split by the later one gets both indices joined: x[vector
  // 1] -> x1 and x1[complex real] -> x1r give x[vector 1][complex real] -> x1r. x0 is not split
  // and stays as it was. y is unknown to the earlier set and passes through. x[vector 5] -> zz is
  // dropped, as x is an old name in the earlier set and no port of that name is left to rename.
  const UnrollMappings composed = earlier << later;
  EXPECT_TRUE(composed.valid());
  EXPECT_EQ(mappingLines(composed),
            (std::vector<std::string>{"v[vector 0][complex real] -> wr", "x[vector 0] -> x0",
                                      "x[vector 1][complex real] -> x1r", "x[vector 1][complex imaginary] -> x1i",
                                      "y[vector 0] -> y0"}));
  // Once split, x[vector 1] has no name of its own. A caller must ask for it with the full index,
  // down to the real or imaginary part.
  EXPECT_FALSE(composed.getUnrolledPortName(str("x"), indexFromText("[vector 1]")).valid());
  // The intermediate name x1 is gone from the result too; only old names of the outer side can be
  // looked up.
  EXPECT_TRUE(composed.getUnrolledPortNameList(str("x1")).empty());

  // Composing with an empty set on either side keeps the other's mappings.
  EXPECT_EQ(mappingLines(earlier << UnrollMappings()), mappingLines(earlier));
  EXPECT_EQ(mappingLines(UnrollMappings() << later), mappingLines(later));
  // The valid flags of the operands are not consulted.
  const UnrollMappings invalid = UnrollMappings::fromValue(str("nothing"));
  ASSERT_FALSE(invalid.valid());
  // The result starts out valid whatever its operands were, so a caller that cares has to check
  // the operands before composing.
  EXPECT_TRUE((invalid << later).valid());
}

// The earlier set keeps x[vector 0] -> n, and joining x[vector 1] -> m with m[complex real] -> n
// gives n a second time. Each set is fine alone; the clash appears only in the composition.
TEST_F(UnrollMappingsTest, CompositionThatGivesOneNameTwiceIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        UnrollMappings earlier;
        add(earlier, "x", "[vector 0]", "n");
        add(earlier, "x", "[vector 1]", "m");
        UnrollMappings later;
        add(later, "m", "[complex real]", "n");
        const UnrollMappings composed = earlier << later;
        (void)composed;
      },
      ::testing::ExitedWithCode(1), "mPortMapping\\[originalPortName\\]\\[index\\] == mappedPortName");
}

TEST_F(UnrollMappingsTest, StoredFormRoundTrips) {
  UnrollMappings m;
  add(m, "x", "[vector 1]", "x1");
  add(m, "x", "[vector 0][complex real]", "x0r");
  // Names need not be plain strings. A tuple name is stored as a nested tuple and must come back
  // as the same name.
  m.addMapping(pv("(bus data)"), indexFromText("[aggregate 2]"), pv("(bus data 2)"));

  const PureValueRef stored = m.toValue();
  // The tuple holds the tag and then one pair per old port: its name and a list of (index, new
  // name) pairs. Ports and indices are written in look-up order, not in the order added, so (bus
  // data) comes before x.
  EXPECT_EQ(text(stored),
            "(unrollMappingsTag ((bus data) (((compoundDecorIndexTag (compoundIndexTypeAggregate 2)) (bus data 2)))) "
            "(x (((compoundDecorIndexTag (compoundIndexTypeVector 1)) x1) "
            "((compoundDecorIndexTag (compoundIndexTypeVector 0) (compoundIndexTypeComplex 0)) x0r))))");
  const UnrollMappings back = UnrollMappings::fromValue(stored);
  EXPECT_TRUE(back.valid());
  EXPECT_EQ(mappingLines(back), mappingLines(m));
  // Reading and writing again gives an equal value, so stored forms can be compared directly to
  // tell whether two sets hold the same mappings.
  EXPECT_EQ(back.toValue(), stored);
  // The mapped names are rebuilt: giving one of them to another element is
  // refused as before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // x1 already belongs to x[vector 1], so giving it to z must fail in a set that was read back
  // just as in one built by addMapping.
  EXPECT_EXIT(
      {
        UnrollMappings again = UnrollMappings::fromValue(stored);
        add(again, "z", "[vector 0]", "x1");
      },
      ::testing::ExitedWithCode(1), "mPortMapping");

  // An empty set is written as the tag alone in a tuple, which differs from an empty tuple; the
  // latter is refused as malformed further down.
  EXPECT_EQ(text(UnrollMappings().toValue()), "(unrollMappingsTag)");
  const UnrollMappings empty = UnrollMappings::fromValue(pv("(unrollMappingsTag)"));
  EXPECT_TRUE(empty.valid());
  EXPECT_TRUE(mappingLines(empty).empty());
  // An invalid set is written like a valid one.
  UnrollMappings partial = UnrollMappings::fromValue(tuple({tag(), tuple({str("x"), tuple({entry("[vector 0]", "x0")})}), str("junk")}));
  // The port ahead of the junk item was read and is kept, yet the set as a whole is invalid.
  // Because toValue does not write the flag, storing such a set and reading it back would make it
  // look valid; check valid() first.
  EXPECT_FALSE(partial.valid());
  EXPECT_EQ(text(partial.toValue()), "(unrollMappingsTag (x (((compoundDecorIndexTag (compoundIndexTypeVector 0)) x0))))");
}

TEST_F(UnrollMappingsTest, OldNamesComeOutInTheSameOrderInEveryContext) {
  // Returns the text and not the value, because the second context ends before the comparison and
  // its values must not be used after that.
  auto build = [](vorsk::Context* c, bool reversed) {
    std::vector<std::string> ports{"alpha", "beta", "gamma", "delta"};
    // Reversing the insertion order as well as changing the context rules out two accidental
    // sources of order: when a name was added and where its value lies in memory.
    if (reversed) std::reverse(ports.begin(), ports.end());
    UnrollMappings m;
    for (const std::string& p : ports)
      m.addMapping(vorsk::StringValue::get(p, c), vorsk::CompoundDecorIndex::createVectorIndex(0),
                   vorsk::StringValue::get(p + "0", c));
    return m.toValue()->toString();
  };
  const std::string here = build(ctx, false);
  std::string other;
  {
    vorsk::ContextMgr second;
    other = build(second.context(), true);
  }
  EXPECT_EQ(here, other);
  // The first "alpha" in the text must directly follow an opening parenthesis, as an old port name
  // does. The new name alpha0 follows a blank, so the positions compared below are those of the
  // old names.
  EXPECT_EQ(here.find("alpha"), here.find("(alpha") + 1);
  EXPECT_LT(here.find("alpha"), here.find("beta"));
  // The order is alphabetical: delta comes before gamma although it was listed after it.
  EXPECT_LT(here.find("beta"), here.find("delta"));
  EXPECT_LT(here.find("delta"), here.find("gamma"));
}

// fromValue must not end the process on bad input, unlike addMapping on a clash. The table goes
// from the outside in: the value itself, the tag, the port pairs, the entries, the indices and
// last the uniqueness of names.
TEST_F(UnrollMappingsTest, MalformedStoredFormsGiveAnInvalidSet) {
  const PureValueRef x = str("x");
  struct Case {
    const char* name;
    PureValueRef form;
  };
  const Case cases[] = {
      {"empty value", PureValueRef()},
      {"a number", num(3)},
      {"the tag alone, not in a tuple", tag()},
      {"empty tuple", tuple({})},
      {"another tag", tuple({str("otherTag")})},
      {"port not a tuple", tuple({tag(), x})},
      {"port of one item", tuple({tag(), tuple({x})})},
      {"port of three items", tuple({tag(), tuple({x, tuple({}), tuple({})})})},
      {"entries not a tuple", tuple({tag(), tuple({x, str("x0")})})},
      {"entry not a pair", tuple({tag(), tuple({x, tuple({tuple({indexFromText("[vector 0]").toValue()})})})})},
      {"entry not a tuple", tuple({tag(), tuple({x, tuple({str("x0")})})})},
      {"index that does not read", tuple({tag(), tuple({x, tuple({tuple({str("badIndex"), str("x0")})})})})},
      {"one name for two elements",
       tuple({tag(), tuple({x, tuple({entry("[vector 0]", "n"), entry("[vector 1]", "n")})})})},
      {"one name for two ports",
       tuple({tag(), tuple({x, tuple({entry("[vector 0]", "n")})}), tuple({str("y"), tuple({entry("[vector 0]", "n")})})})},
  };
  // The case name is streamed so that a failure tells which form was wrongly accepted.
  for (const Case& c : cases) EXPECT_FALSE(UnrollMappings::fromValue(c.form).valid()) << c.name;

  // Forms that are well formed: an element given the same name twice, a
  // later name for an element (the later one wins), a port without entries.
  const UnrollMappings same =
      UnrollMappings::fromValue(tuple({tag(), tuple({x, tuple({entry("[vector 0]", "n"), entry("[vector 0]", "n")})})}));
  EXPECT_TRUE(same.valid());
  EXPECT_EQ(mappingLines(same), (std::vector<std::string>{"x[vector 0] -> n"}));
  const UnrollMappings renamed =
      UnrollMappings::fromValue(tuple({tag(), tuple({x, tuple({entry("[vector 0]", "n"), entry("[vector 0]", "m")})})}));
  EXPECT_TRUE(renamed.valid());
  // Within one stored form the second entry for [vector 0] replaces the first, the same rule as
  // for addMapping.
  EXPECT_EQ(mappingLines(renamed), (std::vector<std::string>{"x[vector 0] -> m"}));
  const UnrollMappings bare = UnrollMappings::fromValue(tuple({tag(), tuple({x, tuple({})})}));
  EXPECT_TRUE(bare.valid());
  EXPECT_TRUE(mappingLines(bare).empty());
}

// The state item keeps one input set and one output set per model. They are read by value and
// replaced whole, so changing a mapping means getting a copy, editing it and setting it again.
TEST_F(UnrollMappingsTest, BoundaryStateItemHoldsWholeSetsPerModel) {
  vorsk::Model* a = model("a");
  vorsk::Model* b = model("b");
  std::unique_ptr<vorsk::PassSchedulerStateItem> created(vorsk::BoundaryUnrollMappingStateItem::create());
  // create() hands back the general state item type, so the setters are reached through a cast.
  // The smart pointer keeps the ownership; item is just a view of the same object.
  auto* item = dynamic_cast<vorsk::BoundaryUnrollMappingStateItem*>(created.get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(created->getName(), "BoundaryUnrollMappingStateItem");
  EXPECT_EQ(vorsk::BoundaryUnrollMappingStateItem::sName, "BoundaryUnrollMappingStateItem");

  // Models never set give valid empty sets.
  EXPECT_TRUE(item->getInputUnrollMapping(a).valid());
  EXPECT_TRUE(mappingLines(item->getInputUnrollMapping(a)).empty());
  // A null model is looked up like one that was never set and gives an empty set.
  EXPECT_TRUE(mappingLines(item->getOutputUnrollMapping(nullptr)).empty());

  UnrollMappings inputs;
  add(inputs, "x", "[vector 0]", "x0");
  UnrollMappings outputs;
  add(outputs, "y", "[complex real]", "yr");
  item->setInputUnrollMapping(a, inputs);
  item->setOutputUnrollMapping(a, outputs);
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(a)), (std::vector<std::string>{"x[vector 0] -> x0"}));
  EXPECT_EQ(mappingLines(item->getOutputUnrollMapping(a)), (std::vector<std::string>{"y[complex real] -> yr"}));
  EXPECT_TRUE(mappingLines(item->getInputUnrollMapping(b)).empty());

  // The getters hand out copies; a setter replaces the whole set, the valid
  // flag included.
  UnrollMappings copy = item->getInputUnrollMapping(a);
  add(copy, "z", "[vector 0]", "z0");
  // Still one mapping: z0 went into the copy alone and would have to be set to reach the item.
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(a)).size(), 1u);
  UnrollMappings replacement;
  add(replacement, "q", "[vector 3]", "q3");
  item->setInputUnrollMapping(a, replacement);
  // x0 is gone, since the setter does not merge the new set into the old one.
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(a)), (std::vector<std::string>{"q[vector 3] -> q3"}));
  item->setOutputUnrollMapping(a, UnrollMappings::fromValue(num(1)));
  EXPECT_FALSE(item->getOutputUnrollMapping(a).valid());

  // The pass run carries the item under its key; copies of an item are
  // independent of it.
  vorsk::BoundaryUnrollMappingStateItem copied(*item);
  copied.setInputUnrollMapping(a, UnrollMappings());
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(a)).size(), 1u);
  vorsk::PassSchedulerState state;
  // The same raw pointer is stored, without a copy. The state is declared after the smart pointer
  // that owns the item and so is destroyed before it.
  state.setItemOfState(vorsk::A_BOUNDARY_UNROLL_STATE_KEY.get(ctx), item);
  EXPECT_EQ(state.getItemOfState(vorsk::A_BOUNDARY_UNROLL_STATE_KEY.get(ctx)), item);
}

} // namespace unrollmappings_test
