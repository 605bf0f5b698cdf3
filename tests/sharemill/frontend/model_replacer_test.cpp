// Model replacement and the split of a schedule-domain list between a model
// and the model that some of its blocks were lifted into.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "sharemill/frontend/model_replacer.h"

namespace model_replacer {

using namespace prep_test;
using folder::ModelLifting::LiftedModelCorrespondence;
using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::Wire;

// Checks two operations on block models. ModelReplacer::replaceModel fills a target with a copy of
// a source, and ModelLifting::moveDomainInformation divides a schedule-domain list between a
// source and the model its blocks were lifted into. The tests build small models with the kit's
// helpers, run one operation and compare the results as strings. Model contents are sorted before
// comparing, so block order plays no part, while domain lists are compared in their stored order.
class ModelReplacement : public kitgen::KitTest {
public:
  // Every block, wire and connection of the model with their parameters,
  // sorted.
  std::vector<std::string> listing(const Model& m) {
    // Starts from the connection lines and adds one line per block parameter and per wire
    // parameter, so two models with equal listings agree in structure and in parameters.
    std::vector<std::string> result = connections(m);
    for (const Block& b : m) {
      for (const std::string& p : paramList(b)) result.push_back("block " + b.getName()->toString() + " " + p);
      for (const Wire& w : b)
        for (const std::string& p : paramList(w))
          result.push_back("wire " + b.getName()->toString() + "." + w.getName()->toString() + " " + p);
      // A block without wires gets a bare line of its own. Without it, a block that has neither
      // parameters nor connections would leave no trace in the listing.
      if (b.getWireCount() == 0) result.push_back("block " + b.getName()->toString());
    }
    std::sort(result.begin(), result.end());
    return result;
  }
  PureValueRef domains(std::vector<PureValueRef> entries) { return tuple(entries); }
  // Builds a well-formed entry: two keys followed by a tuple of block name, wire tag and point.
  // For example entry("b", 1) prints as (scheduleDomainIgnore scheduleDomainBegin (b wireTag 1)).
  PureValueRef entry(const std::string& blockName, long point = 0) {
    return tuple({key(vorsk::A_SCHEDULE_DOMAIN_IGNORE), key(vorsk::A_SCHEDULE_DOMAIN_BEGIN),
                  tuple({str(blockName), key(vorsk::A_WIRE_TAG), num(point)})});
  }
  std::string domainsOf(const Model* m) {
    const auto value = m->getParam(key(vorsk::A_SYNTH_SCHEDULE_DOMAINS));
    return value.valid() ? value->toString() : "<none>";
  }
};

TEST_F(ModelReplacement, TheTargetGetsACopyOfTheSourceAndKeepsItsOwnParameters) {
  Model* target = model("target");
  Wire* x = input(target, "x", sfix(8, 0));
  Wire* chain = x;
  // Each block reads the previous one's output, so the target starts as one connected chain from x
  // to y.
  for (int i = 0; i < 7; ++i) chain = prim(target, "neg" + std::to_string(i), vorsk::A_NEG_BLOCK, {chain});
  output(target, "y", chain);
  set(target, vorsk::A_SYNTH_CLOCK_FREQ, num(200.0));
  set(target, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE);
  set(target, vorsk::A_SYNTH_SCHEDULE_DOMAINS, domains({entry("neg3")}));
  // Seven negations plus in, out and pin_x make ten blocks. The source has only four, so a block
  // left over from the old target would show up in the checks below.
  ASSERT_EQ(blockNames(*target).size(), 10u);

  Model* source = model("generated", false);
  Wire* a = input(source, "a", ufix(4, 1));
  Block* sum = block(source, "sum", vorsk::A_ADD_BLOCK);
  // The wire a feeds both ports of the adder, so the copy has to reproduce a wire with several
  // readers.
  connect(a, sum, 0);
  connect(a, sum, 1);
  set(out(sum), vorsk::A_SIMULINK_PATH, str("wireNote"));
  output(source, "s", out(sum));
  set(source, vorsk::A_SYNTH_CLOCK_FREQ, num(100.0));
  set(source, vorsk::A_SYNTH_SCHEDULE_DOMAINS, domains({entry("sum")}));
  // Taken before the replacement, because replaceModel changes the target in place. It holds the
  // target's clock frequency of 200, which must not turn into the source's 100.
  std::vector<std::string> ownParams = paramList(*target);

  folder::ModelReplacer().replaceModel(*target, *source);
  EXPECT_EQ(blockNames(*target), (std::vector<std::string>{"in", "out", "pin_a", "sum"}));
  EXPECT_EQ(listing(*target), listing(*source));
  // The old list named neg3, a block that no longer exists in the target. The domain list
  // therefore has to come from the source along with the blocks.
  EXPECT_EQ(domainsOf(target), "((scheduleDomainIgnore scheduleDomainBegin (sum wireTag 0)))");
  // The domain list is the one model parameter that may change, so its saved line is rewritten to
  // the new value before the two lists are compared.
  for (std::string& p : ownParams)
    if (p.rfind("synthScheduleDomains=", 0) == 0) p = "synthScheduleDomains=" + domainsOf(target);
  EXPECT_EQ(paramList(*target), ownParams);
  // The source is unchanged and nothing of the target reads its wires.
  EXPECT_EQ(blockNames(*source), (std::vector<std::string>{"in", "out", "pin_a", "sum"}));
  // The listings compare names only, and a port still wired to the source's block would print the
  // same name. This loop checks the model that owns each wire instead.
  for (const Block& b : *target)
    for (auto port = b.port_begin(); port != b.port_end(); ++port) EXPECT_EQ(&port->getWire().getBlock().getModel(), target);

  // A source without a domain list leaves the target without one.
  Model* plain = model("plain", false);
  output(plain, "z", input(plain, "w", sfix(2, 0)));
  folder::ModelReplacer().replaceModel(*target, *plain);
  EXPECT_EQ(domainsOf(target), "<none>");
  EXPECT_EQ(listing(*target), listing(*plain));
}

TEST_F(ModelReplacement, DomainEntriesAreSplitByTheLiftedBlocks) {
  struct Row {
    const char* what;
    std::vector<std::string> lifted;
    // The builder takes the fixture as an argument, since the lambdas in the table capture nothing
    // and need its helpers.
    std::function<PureValueRef(ModelReplacement&)> list;  // empty: no parameter
    std::string expectedSource;
    std::string expectedLifted;
  };
  // In the first row a and c are lifted: their entries move over as a_new with point 0 and c_new
  // with point 2, while b stays behind with point 1. Points and relative order survive the split,
  // and only the names are mapped.
  const std::vector<Row> rows = {
      {"lifted and staying blocks", {"a", "c"},
       [](ModelReplacement& t) { return t.domains({t.entry("a"), t.entry("b", 1), t.entry("c", 2)}); },
       "((scheduleDomainIgnore scheduleDomainBegin (b wireTag 1)))",
       "((scheduleDomainIgnore scheduleDomainBegin (a_new wireTag 0)) "
       "(scheduleDomainIgnore scheduleDomainBegin (c_new wireTag 2)))"},
      {"malformed entries dropped", {"a"},
       [](ModelReplacement& t) {
         // Four entries have the wrong shape: a plain word, a pair, a third element that is a
         // string, and one that is an empty tuple. They end up in neither list, even where they
         // mention the lifted block a.
         return t.domains({t.str("word"), t.tuple({t.str("a"), t.num(1L)}),
                           t.tuple({t.key(vorsk::A_SCHEDULE_DOMAIN_IGNORE), t.key(vorsk::A_SCHEDULE_DOMAIN_END), t.str("a")}),
                           t.tuple({t.key(vorsk::A_SCHEDULE_DOMAIN_IGNORE), t.key(vorsk::A_SCHEDULE_DOMAIN_END), t.tuple({})}),
                           t.entry("b"), t.entry("a")});
       },
       "((scheduleDomainIgnore scheduleDomainBegin (b wireTag 0)))",
       "((scheduleDomainIgnore scheduleDomainBegin (a_new wireTag 0)))"},
      {"all entries lifted", {"a", "b"},
       [](ModelReplacement& t) { return t.domains({t.entry("a"), t.entry("b")}); }, "()",
       "((scheduleDomainIgnore scheduleDomainBegin (a_new wireTag 0)) "
       "(scheduleDomainIgnore scheduleDomainBegin (b_new wireTag 0)))"},
      {"nothing lifted", {},
       [](ModelReplacement& t) { return t.domains({t.entry("a"), t.entry("b")}); },
       "((scheduleDomainIgnore scheduleDomainBegin (a wireTag 0)) (scheduleDomainIgnore scheduleDomainBegin (b wireTag 0)))",
       "()"},
      {"no domain list", {"a"}, [](ModelReplacement&) { return PureValueRef(); }, "<none>", "old"},
      {"a domain list that is no tuple", {"a"}, [](ModelReplacement& t) { return t.num(3L); }, "3", "old"},
  };
  int n = 0;
  for (const Row& row : rows) {
    const std::string suffix = std::to_string(n++);
    Model* source = model("source" + suffix, false);
    // The placeholder "old" shows whether the lifted model's list was written. A tuple in the
    // source replaces it, if only by "()", while a missing or non-tuple list leaves it as it was.
    Model* lifted = model("lifted" + suffix, false);
    set(lifted, vorsk::A_SYNTH_SCHEDULE_DOMAINS, str("old"));
    const PureValueRef list = row.list(*this);
    if (list.valid()) set(source, vorsk::A_SYNTH_SCHEDULE_DOMAINS, list);
    LiftedModelCorrespondence correspondence;
    // Each lifted block is entered twice: the set says that it moved, and the map gives the name
    // it has in the lifted model.
    for (const std::string& name : row.lifted) {
      correspondence.liftedBlocks.insert(str(name));
      correspondence.nameMap[str(name)] = str(name + "_new");
    }
    folder::ModelLifting::moveDomainInformation(correspondence, *source, *lifted);
    EXPECT_EQ(domainsOf(source), row.expectedSource) << row.what;
    EXPECT_EQ(domainsOf(lifted), row.expectedLifted) << row.what;
  }
}

// Copies through the constructor and through assignment. Entries added to the first copy must not
// reach the set or the map of the original.
TEST_F(ModelReplacement, ACorrespondenceCopyIsIndependent) {
  LiftedModelCorrespondence original;
  original.liftedBlocks.insert(str("a"));
  original.nameMap[str("a")] = str("a");
  LiftedModelCorrespondence copy = original;
  copy.liftedBlocks.insert(str("b"));
  copy.nameMap[str("b")] = str("b");
  EXPECT_EQ(original.liftedBlocks.size(), 1u);
  EXPECT_EQ(original.nameMap.size(), 1u);
  EXPECT_EQ(copy.liftedBlocks.size(), 2u);
  LiftedModelCorrespondence assigned;
  // The original still holds just a at this point, so the assigned object must find that one
  // mapping.
  assigned = original;
  EXPECT_EQ(assigned.nameMap.at(str("a")), str("a"));
}

} // namespace model_replacer
