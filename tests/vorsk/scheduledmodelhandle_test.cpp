// Scheduled-model records and handle: their value forms and what decoding
// refuses, look-ups that never insert, copies, forms that come out the same
// in every context, shared setters, and restrictions on invalid handles.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/scheduledmodelhandle.h"

namespace scheduledmodelhandle_test {

using vorsk::PureValueRef;
using vorsk::ScheduledModelDomains;
using vorsk::ScheduledModelHandle;
using vorsk::ScheduledModelPortList;
using vorsk::ScheduledModelTimesteps;
using vorsk::ScheduledModelTypes;
using vorsk::UnrollMappings;
using test_design::indexFromText;

// Checks the scheduled-model records and the handle that bundles them, mostly by comparing text
// forms. Values are decoded and encoded again, so a test can see what was kept, changed or
// refused. The fixture's helpers turn text into names and mappings and values back into text, and
// supply a small sample handle. Several tests end by requiring an empty listener, since refusing a
// form must not report a message.
class ScheduledModelTest : public test_design::DesignTest {
protected:
  using ValueMap = ScheduledModelTypes::ValueMap;

  // Goes through pv, so a name may be a tuple such as "(x 0)" as well as a plain word. Order and
  // repeats are kept as given.
  std::vector<PureValueRef> names(std::initializer_list<const char*> list) {
    std::vector<PureValueRef> result;
    for (const char* n : list) result.push_back(pv(n));
    return result;
  }
  // Turning values into text lets a whole list be compared with string literals and makes a
  // mismatch readable.
  std::vector<std::string> texts(const std::vector<PureValueRef>& values) {
    std::vector<std::string> result;
    for (const PureValueRef& v : values) result.push_back(text(v));
    return result;
  }

  // The handle of the Part's example: input a, output b.
  ScheduledModelHandle example() {
    // Each call builds a new handle, so a setter used on one result does not touch another. It has
    // no unroll mappings and no original records, so its value has eight elements; the tests that
    // count or replace elements depend on that.
    return ScheduledModelHandle::createScheduledModelHandle(
        str("G"), ScheduledModelPortList(names({"a"}), names({"b"})),
        ScheduledModelTypes::createScheduledModelTypes({{str("a"), str("Ta")}}, {{str("b"), str("Tb")}}),
        ScheduledModelDomains::createScheduledModelDomains({{str("a"), str("Da")}}, {{str("b"), str("Db")}}),
        ScheduledModelTimesteps({{str("a"), 0}}, {{str("b"), 5}}));
  }
  // One mapping only: mappings("z", "[complex real]", "y") says that element [complex real] of
  // port z is named y.
  UnrollMappings mappings(const std::string& port, const std::string& index, const std::string& name) {
    UnrollMappings m;
    m.addMapping(pv(port), indexFromText(index), pv(name));
    return m;
  }
  // A value that is not a tuple gives an empty list instead of a failure, so check the size before
  // indexing into the result.
  std::vector<PureValueRef> items(const PureValueRef& tuple) {
    const auto* t = dynamic_cast<const vorsk::PureTupleValue*>(tuple.get_ptr());
    return t ? std::vector<PureValueRef>(t->begin(), t->end()) : std::vector<PureValueRef>{};
  }
  // Building from elements rather than from text lets a test put an empty reference in a position,
  // as the case without generation information does.
  PureValueRef tuple(const std::vector<PureValueRef>& elements) { return vorsk::PureTupleValue::get(elements, ctx); }
};

// ---------------------------------------------------------------- records

TEST_F(ScheduledModelTest, RecordFormsAndWhatDecodingRefuses) {
  // A null reencoded sets two expectations at once: valid() is false, and the record written back
  // has two empty lists.
  struct Case {
    char kind;  // 'p' port list, 's' time steps, 't' types, 'd' domains
    const char* form;
    const char* reencoded;  // null: the decoding is refused
  };
  // Port lists keep repeated names, while the maps keep the last entry, so (a t1) (a t2) comes
  // back as (a t2). Time steps must be whole numbers that fit a 32-bit int: both limits pass, one
  // step beyond either is refused, and so is 0x2.8p+0, which is 2.5. What is stored as a type is
  // not checked, as "anything" shows. Some rows have a body the record would accept under its own
  // tag, so the tag alone causes the refusal.
  const Case cases[] = {
      {'p', "(scheduledModelPortlistTag (a b) (c))", "(scheduledModelPortlistTag (a b) (c))"},
      {'p', "(scheduledModelPortlistTag (a a (x 1)) ())", "(scheduledModelPortlistTag (a a (x 1)) ())"},
      {'p', "(scheduledModelPortlistTag () ())", "(scheduledModelPortlistTag () ())"},
      {'p', "(scheduledModelPortlistTag (a) c)", nullptr},
      {'p', "(scheduledModelPortlistTag (a))", nullptr},
      {'p', "(scheduledModelTimestepsTag (a) (c))", nullptr},
      {'s', "(scheduledModelTimestepsTag ((x 3)) ())", "(scheduledModelTimestepsTag ((x 3)) ())"},
      {'s', "(scheduledModelTimestepsTag ((x 2147483647) (y -2147483648)) ((z 0)))",
       "(scheduledModelTimestepsTag ((x 2147483647) (y -2147483648)) ((z 0)))"},
      {'s', "(scheduledModelTimestepsTag ((x 0x2.8p+0)) ())", nullptr},
      {'s', "(scheduledModelTimestepsTag ((x 2147483648)) ())", nullptr},
      {'s', "(scheduledModelTimestepsTag ((x -2147483649)) ())", nullptr},
      {'s', "(scheduledModelTimestepsTag ((x +inf)) ())", nullptr},
      {'s', "(scheduledModelTimestepsTag ((x three)) ())", nullptr},
      {'s', "(scheduledModelTimestepsTag () ((x 1 2)))", nullptr},
      {'t', "(scheduledModelTypesTag ((a t1) (a t2)) ())", "(scheduledModelTypesTag ((a t2)) ())"},
      {'t', "(scheduledModelTypesTag ((a (typeSFixed 8 7))) ((b anything)))",
       "(scheduledModelTypesTag ((a (typeSFixed 8 7))) ((b anything)))"},
      {'t', "(scheduledModelTypesTag ((a t1 t2)) ())", nullptr},
      {'t', "(scheduledModelTypesTag (a) ())", nullptr},
      {'t', "(scheduledModelTypesTag () x)", nullptr},
      {'t', "(scheduledModelTypesTag ())", nullptr},
      {'t', "(scheduledModelTypesTag () () ())", nullptr},
      {'d', "(scheduledModelDomainsTag ((a clk) (b clk)) ((c clk2)))",
       "(scheduledModelDomainsTag ((a clk) (b clk)) ((c clk2)))"},
      {'d', "(scheduledModelTypesTag ((a clk)) ())", nullptr},
      {'d', "(scheduledModelDomainsTag)", nullptr},
      {'d', "scheduledModelDomainsTag", nullptr},
      {'d', "((scheduledModelDomainsTag) () ())", nullptr},
  };
  for (const Case& c : cases) {
    const PureValueRef form = pv(c.form);
    bool valid = false;
    std::string again;
    // The record type differs per case, so each branch decodes and encodes for itself and leaves
    // its outcome in valid and again, which the shared checks below read.
    switch (c.kind) {
    case 'p': {
      const ScheduledModelPortList r = ScheduledModelPortList::fromValue(form);
      valid = r.valid();
      again = text(r.toValue());
      break;
    }
    case 's': {
      const ScheduledModelTimesteps r = ScheduledModelTimesteps::fromValue(form);
      valid = r.valid();
      again = text(r.toValue());
      break;
    }
    case 't': {
      const ScheduledModelTypes r = ScheduledModelTypes::fromValue(form);
      valid = r.valid();
      again = text(r.toValue());
      break;
    }
    // Takes kind 'd'. A new kind letter needs a case of its own, or its form would be decoded as
    // domains.
    default: {
      const ScheduledModelDomains r = ScheduledModelDomains::fromValue(form);
      valid = r.valid();
      again = text(r.toValue());
    }
    }
    // Validity is checked for accepted and refused rows alike; the text check that follows depends
    // on which of the two the row is.
    EXPECT_EQ(valid, c.reencoded != nullptr) << c.form;
    if (c.reencoded) {
      EXPECT_EQ(again, c.reencoded) << c.form;
    } else {
      // A refused form leaves an empty record behind.
      EXPECT_NE(again.find("() ())"), std::string::npos) << c.form << " gave " << again;
    }
  }
  // An empty reference and a plain number have no tag to look at; both must give an invalid
  // record.
  EXPECT_FALSE(ScheduledModelPortList::fromValue(PureValueRef()).valid());
  EXPECT_FALSE(ScheduledModelTimesteps::fromValue(num(1)).valid());
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduledModelTest, RecordsFromDataAndTheirLookUps) {
  // A port list built from data is valid at once, unlike a default-constructed one.
  const ScheduledModelPortList ports(names({"a", "b"}), names({"c"}));
  EXPECT_TRUE(ports.valid());
  EXPECT_EQ(texts(ports.getInputNames()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(texts(ports.getOutputNames()), (std::vector<std::string>{"c"}));
  EXPECT_EQ(text(ports.toValue()), "(scheduledModelPortlistTag (a b) (c))");

  const ScheduledModelTimesteps steps({{str("x"), 3}}, {});
  EXPECT_EQ(text(steps.toValue()), "(scheduledModelTimestepsTag ((x 3)) ())");
  // Taken before the look-ups and compared after them: a miss that inserted an entry for "nothing"
  // would change the encoded form.
  const PureValueRef stepsBefore = steps.toValue();
  EXPECT_EQ(steps.getInputTimestep(str("x")), 3);
  // Inputs and outputs are looked up separately. x has step 3 as an input, so asking for it as an
  // output gives -1, the answer for an unknown name.
  EXPECT_EQ(steps.getOutputTimestep(str("x")), -1);
  EXPECT_EQ(steps.getInputTimestep(str("nothing")), -1);
  EXPECT_EQ(steps.toValue(), stepsBefore);

  const ScheduledModelTypes types = ScheduledModelTypes::createScheduledModelTypes(
      {{str("a"), type("s8.7")}}, {{str("c"), type("cu1.0")}});
  EXPECT_TRUE(types.valid());
  const PureValueRef typesBefore = types.toValue();
  EXPECT_EQ(types.getInputPortType(str("a")), type("s8.7"));
  EXPECT_EQ(types.getOutputPortType(str("c")), type("cu1.0"));
  // A miss returns an invalid reference: c is known as an output only, and an empty reference used
  // as a name is simply not found.
  EXPECT_FALSE(types.getInputPortType(str("c")).valid());
  EXPECT_FALSE(types.getOutputPortType(PureValueRef()).valid());
  EXPECT_EQ(types.toValue(), typesBefore);

  const ScheduledModelDomains domains =
      ScheduledModelDomains::createScheduledModelDomains({{str("a"), str("clk")}}, {});
  EXPECT_EQ(text(domains.getInputPortDomain(str("a"))), "clk");
  EXPECT_FALSE(domains.getOutputPortDomain(str("a")).valid());
  EXPECT_EQ(text(domains.toValue()), "(scheduledModelDomainsTag ((a clk)) ())");

  // The valid flag is not written: an empty record reads back valid.
  const ScheduledModelPortList none;
  // Invalid records still encode to a well-formed value with two empty lists, so writing and
  // reading one turns invalid into valid. Code that needs to know the difference must ask before
  // encoding.
  EXPECT_FALSE(none.valid());
  EXPECT_TRUE(ScheduledModelPortList::fromValue(none.toValue()).valid());
  EXPECT_FALSE(ScheduledModelTimesteps().valid());
  EXPECT_TRUE(ScheduledModelTimesteps::fromValue(ScheduledModelTimesteps().toValue()).valid());
  // The same holds for a record that became invalid through a refused decoding, not just for a
  // default-constructed one.
  const ScheduledModelTypes refused = ScheduledModelTypes::fromValue(num(0));
  EXPECT_TRUE(ScheduledModelTypes::fromValue(refused.toValue()).valid());
}

TEST_F(ScheduledModelTest, RecordCopiesAndAssignment) {
  ScheduledModelPortList ports(names({"a"}), names({"b"}));
  ScheduledModelPortList copy(ports);
  ScheduledModelPortList assigned;
  assigned = ports;
  // The source is overwritten after both copies are made, so a copy that still shared its data
  // would now lose a and b.
  ports = ScheduledModelPortList();
  EXPECT_FALSE(ports.valid());
  EXPECT_TRUE(copy.valid());
  EXPECT_EQ(text(assigned.toValue()), "(scheduledModelPortlistTag (a) (b))");
  // The reference makes the next line a self-assignment. An operator that cleared its target
  // before copying would leave both lists empty here.
  ScheduledModelPortList& self = assigned;
  assigned = self;
  EXPECT_EQ(text(assigned.toValue()), "(scheduledModelPortlistTag (a) (b))");

  ScheduledModelTimesteps steps({{str("x"), 1}}, {{str("y"), 2}});
  ScheduledModelTimesteps stepsCopy(steps);
  steps = ScheduledModelTimesteps();
  EXPECT_EQ(stepsCopy.getOutputTimestep(str("y")), 2);
  ScheduledModelTimesteps& selfSteps = stepsCopy;
  stepsCopy = selfSteps;
  EXPECT_EQ(stepsCopy.getInputTimestep(str("x")), 1);

  ScheduledModelTypes types = ScheduledModelTypes::createScheduledModelTypes({{str("a"), str("t")}}, {});
  ScheduledModelTypes typesCopy(types);
  // Assigning a refused record must carry the invalid state over to types while typesCopy keeps
  // its entry.
  types = ScheduledModelTypes::fromValue(PureValueRef());
  EXPECT_FALSE(types.valid());
  EXPECT_EQ(text(typesCopy.getInputPortType(str("a"))), "t");
  ScheduledModelTypes& selfTypes = typesCopy;
  typesCopy = selfTypes;
  EXPECT_TRUE(typesCopy.valid());
  EXPECT_EQ(text(typesCopy.getInputPortType(str("a"))), "t");

  // Here the copy is written with an equals sign, which still calls the copy constructor; the
  // later assignment to domains must not reach it.
  ScheduledModelDomains domains = ScheduledModelDomains::createScheduledModelDomains({}, {{str("o"), str("d")}});
  ScheduledModelDomains domainsCopy = domains;
  domains = ScheduledModelDomains::fromValue(num(3));
  EXPECT_EQ(text(domainsCopy.getOutputPortDomain(str("o"))), "d");
}

TEST_F(ScheduledModelTest, FormsAreTheSameInEveryContext) {
  // Names interned in opposite orders in two contexts come out in one order.
  auto build = [](vorsk::Context* c, bool reversed) {
    // The names mix strings, a tuple and a number, so the order between kinds of value is
    // exercised as well as the order within strings.
    std::vector<std::string> order{"zeta", "alpha", "mid", "(bus 2)", "7"};
    if (reversed) std::reverse(order.begin(), order.end());
    auto value = [c](const std::string& t) { return vorsk::PureValueRef(vorsk::Value::parse(t, c)); };
    ScheduledModelTypes::ValueMap types;
    ScheduledModelDomains::ValueMap domains;
    ScheduledModelTimesteps::TimestepMap steps;
    std::vector<PureValueRef> inputs;
    for (const std::string& name : order) {
      // The number comes from the name and not from its place in the loop, so both runs pair them
      // alike: "zeta" gets 4 and "(bus 2)" gets 7 whichever way the list is walked.
      const int n = static_cast<int>(name.size());
      types[value(name)] = value("(typeSFixed 8 " + std::to_string(n) + ")");
      domains[value(name)] = value("clk");
      steps[value(name)] = n;
      inputs.push_back(value(name));
    }
    // A port list keeps the order it is given, so the caller has to sort it by content. The maps
    // and the unroll mappings are handed over as they were filled, and their encoding must come
    // out in one order without help.
    std::sort(inputs.begin(), inputs.end(), vorsk::PureValueContentLess());
    ScheduledModelHandle handle = ScheduledModelHandle::createScheduledModelHandle(
        value("(gen 1)"), ScheduledModelPortList(inputs, {}), ScheduledModelTypes::createScheduledModelTypes(types, types),
        ScheduledModelDomains::createScheduledModelDomains(domains, {}), ScheduledModelTimesteps(steps, steps));
    UnrollMappings m;
    for (const std::string& name : order)
      m.addMapping(value(name), vorsk::CompoundDecorIndex::createVectorIndex(0), value("(" + name + " 0)"));
    handle.setInputUnrollMappings(m);
    handle.setOriginalModelDomains(ScheduledModelDomains::createScheduledModelDomains(domains, domains));
    // Returns plain text because the values belong to a context that ends with the caller's block,
    // and because text can be compared across two contexts.
    return handle.toValue()->toString();
  };
  std::string forward, backward;
  {
    // Each run has a context of its own, so names interned by the first cannot settle the order
    // seen in the second.
    vorsk::ContextMgr first;
    forward = build(first.context(), false);
  }
  {
    vorsk::ContextMgr second;
    backward = build(second.context(), true);
  }
  EXPECT_EQ(forward, backward);
  // Numbers before tuples before strings, strings by their text.
  EXPECT_NE(forward.find("((7 (typeSFixed 8 "), std::string::npos) << forward;
  // The opening parenthesis steers the search past the port list, where these names follow a
  // space, to the first map entries: "((bus 2)" opens the entry whose name is the tuple, "(alpha"
  // the entry for alpha.
  EXPECT_LT(forward.find("((bus 2)"), forward.find("(alpha"));
  EXPECT_LT(forward.find("(alpha"), forward.find("(mid"));
  EXPECT_LT(forward.find("(mid"), forward.find("(zeta"));
}

// ---------------------------------------------------------------- handle

TEST_F(ScheduledModelTest, HandleFormWithAndWithoutOriginalRecords) {
  ScheduledModelHandle handle = example();
  EXPECT_TRUE(handle.valid());
  // The fixed part has eight elements: tag, generation information, port list, types, domains,
  // time steps and the two unroll mappings. Empty mappings are written too, so the positions after
  // them do not shift.
  EXPECT_EQ(text(handle.toValue()),
            "(scheduledModelHandleTag G (scheduledModelPortlistTag (a) (b)) "
            "(scheduledModelTypesTag ((a Ta)) ((b Tb))) (scheduledModelDomainsTag ((a Da)) ((b Db))) "
            "(scheduledModelTimestepsTag ((a 0)) ((b 5))) (unrollMappingsTag) (unrollMappingsTag))");

  const ScheduledModelDomains domains = ScheduledModelDomains::createScheduledModelDomains({{str("A"), str("d")}}, {});
  const ScheduledModelTypes types = ScheduledModelTypes::createScheduledModelTypes({{str("A"), str("t")}}, {});
  ScheduledModelHandle domainsOnly = example();
  domainsOnly.setOriginalModelDomains(domains);
  // Original records follow the fixed part as pairs of tag and record. With one pair the size is 8
  // + 2 = 10, the tag at index 8 and its record at 9; with both pairs it is 12.
  std::vector<PureValueRef> form = items(domainsOnly.toValue());
  ASSERT_EQ(form.size(), 10u);
  EXPECT_EQ(text(form[8]), "scheduledModelHandleOriginaldomainsTag");
  EXPECT_EQ(form[9], domains.toValue());

  // Set in either order, the types pair comes before the domains pair.
  handle.setOriginalModelDomains(domains);
  handle.setOriginalModelTypes(types);
  form = items(handle.toValue());
  ASSERT_EQ(form.size(), 12u);
  EXPECT_EQ(text(form[8]), "scheduledModelHandleOriginaltypesTag");
  EXPECT_EQ(form[9], types.toValue());
  EXPECT_EQ(text(form[10]), "scheduledModelHandleOriginaldomainsTag");
  EXPECT_EQ(form[11], domains.toValue());

  ScheduledModelHandle typesOnly = example();
  typesOnly.setOriginalModelTypes(types);
  EXPECT_EQ(items(typesOnly.toValue()).size(), 10u);
  // Setting a record again replaces the stored copy.
  typesOnly.setOriginalModelTypes(ScheduledModelTypes::createScheduledModelTypes({}, {{str("B"), str("u")}}));
  // Finding B and no longer finding A shows that the second call replaced the record and did not
  // merge the two.
  EXPECT_EQ(text(typesOnly.getOriginalModelTypes()->getOutputPortType(str("B"))), "u");
  EXPECT_FALSE(typesOnly.getOriginalModelTypes()->getInputPortType(str("A")).valid());
}

TEST_F(ScheduledModelTest, DecodingRestoresEveryField) {
  // The records need not cover the same names: (x 1) has a time step but no type, and e has a type
  // and a domain but no time step.
  ScheduledModelHandle handle = ScheduledModelHandle::createScheduledModelHandle(
      pv("(core (7 8) name)"), ScheduledModelPortList(names({"(x 0)", "(x 1)", "e"}), names({"y"})),
      ScheduledModelTypes::createScheduledModelTypes({{pv("(x 0)"), type("s8.0")}, {str("e"), type("u1.0")}},
                                                     {{str("y"), type("s9.0")}}),
      ScheduledModelDomains::createScheduledModelDomains({{str("e"), str("clk")}}, {{str("y"), str("clk")}}),
      ScheduledModelTimesteps({{pv("(x 0)"), 2}, {pv("(x 1)"), 3}}, {{str("y"), 9}}));
  UnrollMappings inputs;
  inputs.addMapping(str("x"), indexFromText("[vector 0]"), pv("(x 0)"));
  inputs.addMapping(str("x"), indexFromText("[vector 1]"), pv("(x 1)"));
  handle.setInputUnrollMappings(inputs);
  handle.setOutputUnrollMappings(mappings("z", "[complex real]", "y"));
  // The original records use the compound names x and z, while the scheduled ones above use the
  // unrolled names; the mappings link the two.
  handle.setOriginalModelTypes(
      ScheduledModelTypes::createScheduledModelTypes({{str("x"), type("v2:s8.0")}}, {{str("z"), type("cs9.0")}}));
  handle.setOriginalModelDomains(ScheduledModelDomains::createScheduledModelDomains({{str("x"), str("clk")}}, {}));

  const PureValueRef stored = handle.toValue();
  const ScheduledModelHandle back = ScheduledModelHandle::fromValue(stored);
  ASSERT_TRUE(back.valid());
  // Equal values alone would not reveal two fields swapped in both encoding and decoding, so the
  // accessors are also checked one by one.
  EXPECT_EQ(back.toValue(), stored);
  EXPECT_EQ(text(back.getGenerationInfoValue()), "(core (7 8) name)");
  EXPECT_EQ(texts(back.getInputNames()), (std::vector<std::string>{"(x 0)", "(x 1)", "e"}));
  EXPECT_EQ(texts(back.getOutputNames()), (std::vector<std::string>{"y"}));
  EXPECT_EQ(back.getInputTimestep(pv("(x 1)")), 3);
  EXPECT_EQ(back.getOutputTimestep(str("y")), 9);
  // e is an input, so asking for its output step gives -1.
  EXPECT_EQ(back.getOutputTimestep(str("e")), -1);
  EXPECT_EQ(back.getScheduledModelTypes().getInputPortType(str("e")), type("u1.0"));
  EXPECT_EQ(text(back.getScheduledModelDomains().getOutputPortDomain(str("y"))), "clk");
  EXPECT_EQ(test_design::mappingLines(back.getInputUnrollMappings()),
            (std::vector<std::string>{"x[vector 0] -> (x 0)", "x[vector 1] -> (x 1)"}));
  EXPECT_EQ(test_design::mappingLines(back.getOutputUnrollMappings()),
            (std::vector<std::string>{"z[complex real] -> y"}));
  ASSERT_NE(back.getOriginalModelTypes(), nullptr);
  EXPECT_EQ(back.getOriginalModelTypes()->getOutputPortType(str("z")), type("cs9.0"));
  ASSERT_NE(back.getOriginalModelDomains(), nullptr);
  EXPECT_EQ(text(back.getOriginalModelDomains()->getInputPortDomain(str("x"))), "clk");

  // The unroll mappings name the unrolled ports of compound ones.
  EXPECT_EQ(text(back.getCompoundInputIndexName(str("x"), indexFromText("[vector 1]"))), "(x 1)");
  EXPECT_EQ(text(back.getCompoundOutputIndexName(str("z"), indexFromText("[complex real]"))), "y");
  // Two kinds of miss give an invalid reference: an index without a mapping, and a port mapped on
  // the other side, since x has input mappings only.
  EXPECT_FALSE(back.getCompoundInputIndexName(str("x"), indexFromText("[vector 2]")).valid());
  EXPECT_FALSE(back.getCompoundOutputIndexName(str("x"), indexFromText("[vector 0]")).valid());

  // Records that were not valid when written read back valid.
  const ScheduledModelHandle fromEmpty = ScheduledModelHandle::fromValue(
      ScheduledModelHandle::createScheduledModelHandle(str("g"), ScheduledModelPortList(),
                                                       ScheduledModelTypes::fromValue(PureValueRef()),
                                                       ScheduledModelDomains::fromValue(PureValueRef()),
                                                       ScheduledModelTimesteps())
          .toValue());
  ASSERT_TRUE(fromEmpty.valid());
  EXPECT_TRUE(fromEmpty.getScheduledModelTypes().valid());
  // A null pointer means that no original record was stored. That differs from a stored record
  // that happens to be empty.
  EXPECT_EQ(fromEmpty.getOriginalModelTypes(), nullptr);
  EXPECT_EQ(fromEmpty.getOriginalModelDomains(), nullptr);
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduledModelTest, MalformedHandleValues) {
  const std::vector<PureValueRef> good = items(example().toValue());
  // Works on a copy of the good elements, so each case built with it differs from a valid handle
  // in exactly one position.
  auto with = [&](std::size_t position, const PureValueRef& replacement) {
    std::vector<PureValueRef> changed = good;
    changed[position] = replacement;
    return tuple(changed);
  };
  // Appends after the eight fixed elements, where the optional pairs are read.
  auto extended = [&](std::vector<PureValueRef> extra) {
    std::vector<PureValueRef> all = good;
    all.insert(all.end(), extra.begin(), extra.end());
    return tuple(all);
  };
  const PureValueRef typesTag = str("scheduledModelHandleOriginaltypesTag");
  const PureValueRef domainsTag = str("scheduledModelHandleOriginaldomainsTag");
  const PureValueRef originalTypes = ScheduledModelTypes::createScheduledModelTypes({{str("o"), str("t")}}, {}).toValue();
  const PureValueRef originalDomains =
      ScheduledModelDomains::createScheduledModelDomains({{str("o"), str("d")}}, {}).toValue();

  struct Case {
    const char* name;
    PureValueRef value;
  };
  // Sizes from 8 to 12 can be accepted. The row with thirteen carries two good pairs plus one
  // element, so the count is what refuses it. Other rows put a well-formed record of the wrong
  // kind in a slot, or a record with one bad entry such as the time step 2.5: one unreadable fixed
  // field makes the whole handle invalid.
  const Case refused[] = {
      {"empty value", PureValueRef()},
      {"number", num(3)},
      {"string", str("scheduledModelHandleTag")},
      {"empty tuple", tuple({})},
      {"another tag", with(0, str("otherTag"))},
      {"seven elements", tuple(std::vector<PureValueRef>(good.begin(), good.begin() + 7))},
      {"thirteen elements", extended({typesTag, originalTypes, domainsTag, originalDomains, num(1)})},
      {"empty generation information", with(1, PureValueRef())},
      {"port list not a port list", with(2, str("ports"))},
      {"types not types", with(3, originalDomains)},
      {"domains not domains", with(4, originalTypes)},
      {"time steps not time steps", with(5, pv("(scheduledModelTimestepsTag ((a 0x2.8p+0)) ())"))},
      {"input mappings not mappings", with(6, str("unrollMappingsTag"))},
      {"output mappings not mappings", with(7, pv("(unrollMappingsTag (x))"))},
  };
  for (const Case& c : refused) EXPECT_FALSE(ScheduledModelHandle::fromValue(c.value).valid()) << c.name;
  EXPECT_TRUE(listener.messages.empty());

  // A last element without a partner is ignored.
  const ScheduledModelHandle nine = ScheduledModelHandle::fromValue(extended({typesTag}));
  ASSERT_TRUE(nine.valid());
  EXPECT_EQ(nine.getOriginalModelTypes(), nullptr);
  const ScheduledModelHandle eleven = ScheduledModelHandle::fromValue(extended({typesTag, originalTypes, domainsTag}));
  ASSERT_TRUE(eleven.valid());
  ASSERT_NE(eleven.getOriginalModelTypes(), nullptr);
  EXPECT_EQ(eleven.getOriginalModelDomains(), nullptr);
  // A pair whose record does not read is skipped; so is a pair of another tag.
  const ScheduledModelHandle skipped = ScheduledModelHandle::fromValue(extended({typesTag, originalDomains}));
  ASSERT_TRUE(skipped.valid());
  EXPECT_EQ(skipped.getOriginalModelTypes(), nullptr);
  // An unknown tag is skipped together with its record, so reading stays in step and the domains
  // pair behind it is still found.
  const ScheduledModelHandle otherTag =
      ScheduledModelHandle::fromValue(extended({str("someTag"), originalTypes, domainsTag, originalDomains}));
  ASSERT_TRUE(otherTag.valid());
  EXPECT_EQ(otherTag.getOriginalModelTypes(), nullptr);
  ASSERT_NE(otherTag.getOriginalModelDomains(), nullptr);
  // A later pair of the same kind replaces an earlier one.
  const PureValueRef laterTypes = ScheduledModelTypes::createScheduledModelTypes({{str("o"), str("t2")}}, {}).toValue();
  // Repeating a kind still counts towards the size: 8 + 2 + 2 = 12 is the largest value accepted.
  const ScheduledModelHandle twice = ScheduledModelHandle::fromValue(extended({typesTag, originalTypes, typesTag, laterTypes}));
  ASSERT_TRUE(twice.valid());
  EXPECT_EQ(text(twice.getOriginalModelTypes()->getInputPortType(str("o"))), "t2");
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduledModelTest, SettersAreSeenThroughEveryCopy) {
  ScheduledModelHandle handle = example();
  const PureValueRef older = handle.toValue();
  ScheduledModelHandle copy(handle);
  // Starts as a separate object decoded from the older value, so the assignment has to let go of
  // that object and take up the one that copy shares.
  ScheduledModelHandle assigned = ScheduledModelHandle::fromValue(older);
  assigned = copy;
  // Never assigned from the others, so it serves as the control that must not see the setters
  // called below.
  const ScheduledModelHandle decoded = ScheduledModelHandle::fromValue(older);

  copy.setInputUnrollMappings(mappings("a", "[vector 0]", "a0"));
  copy.setOutputUnrollMappings(mappings("b", "[vector 1]", "b1"));
  copy.setOriginalModelTypes(ScheduledModelTypes::createScheduledModelTypes({{str("a"), str("T")}}, {}));
  for (const ScheduledModelHandle* h : {&handle, &copy, &assigned}) {
    EXPECT_EQ(text(h->getCompoundInputIndexName(str("a"), indexFromText("[vector 0]"))), "a0");
    EXPECT_EQ(text(h->getCompoundOutputIndexName(str("b"), indexFromText("[vector 1]"))), "b1");
    ASSERT_NE(h->getOriginalModelTypes(), nullptr);
    // Comparing the addresses, not the contents, shows that the three handles reach the same
    // stored record and not equal copies of it.
    EXPECT_EQ(h->getOriginalModelTypes(), handle.getOriginalModelTypes());
  }
  // A handle decoded from the older value is an object of its own.
  EXPECT_FALSE(decoded.getCompoundInputIndexName(str("a"), indexFromText("[vector 0]")).valid());
  EXPECT_EQ(decoded.getOriginalModelTypes(), nullptr);
  // An encoded value is a snapshot: setters called after toValue() change neither older nor a
  // handle decoded from it.
  EXPECT_EQ(decoded.toValue(), older);

  // The last copy keeps the object alive.
  ScheduledModelHandle survivor = ScheduledModelHandle::fromValue(older);
  {
    // The setter runs before the assignment, and temporary is gone at the closing brace, so "kept"
    // can be read afterwards only through the object that survivor now holds.
    ScheduledModelHandle temporary = example();
    temporary.setInputUnrollMappings(mappings("a", "[vector 0]", "kept"));
    survivor = temporary;
  }
  EXPECT_EQ(text(survivor.getCompoundInputIndexName(str("a"), indexFromText("[vector 0]"))), "kept");
  // survivor is the sole holder at this point. A self-assignment that released its object before
  // taking it again would destroy the mappings read on the next line.
  ScheduledModelHandle& self = survivor;
  survivor = self;
  EXPECT_EQ(text(survivor.getCompoundInputIndexName(str("a"), indexFromText("[vector 0]"))), "kept");
}

TEST_F(ScheduledModelTest, InvalidHandlesAreRestrictions) {
  // In this style the child process runs the test again from its start up to the statement under
  // test, so the set-up before each EXPECT_EXIT must be repeatable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ScheduledModelHandle invalid = ScheduledModelHandle::fromValue(num(0));
  ASSERT_FALSE(invalid.valid());
  // An invalid handle can be created, copied and asked for valid(); other use ends the process
  // with code 1 and a message that contains 'mInternal'.
  EXPECT_EXIT(ScheduledModelHandle(invalid).setInputUnrollMappings(UnrollMappings()), ::testing::ExitedWithCode(1),
              "'mInternal'");
  // The calls are wrapped in functions so that building the table runs none of them; each is
  // called inside EXPECT_EXIT, in the child process. They capture by reference, so invalid must
  // outlive the table.
  const std::vector<std::pair<const char*, std::function<void()>>> uses = {
      {"toValue", [&] { invalid.toValue(); }},
      {"getInputNames", [&] { invalid.getInputNames(); }},
      {"getOutputTimestep", [&] { invalid.getOutputTimestep(str("b")); }},
      {"getScheduledModelTypes", [&] { invalid.getScheduledModelTypes(); }},
      {"getOriginalModelDomains", [&] { invalid.getOriginalModelDomains(); }},
      {"getOutputUnrollMappings", [&] { invalid.getOutputUnrollMappings(); }},
      {"getGenerationInfoValue", [&] { invalid.getGenerationInfoValue(); }},
      {"getCompoundInputIndexName", [&] { invalid.getCompoundInputIndexName(str("a"), indexFromText("[]")); }},
      {"setOriginalModelTypes",
       [&] {
         ScheduledModelHandle h(invalid);
         // The record passed in is invalid as well, yet the expected message is still the one
         // about the handle.
         h.setOriginalModelTypes(ScheduledModelTypes::fromValue(PureValueRef()));
       }},
  };
  // Streaming the name tells which call failed to end the process, since the expected text is the
  // same for all of them.
  for (const auto& [name, use] : uses) EXPECT_EXIT(use(), ::testing::ExitedWithCode(1), "'mInternal'") << name;
}

} // namespace scheduledmodelhandle_test
