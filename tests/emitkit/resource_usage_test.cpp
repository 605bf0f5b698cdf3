// Resource usage of generated models: totals, the walk over the units of a
// core model and of the nested model of a float component, copies of a
// walk, the lifetime of what an iterator walks, and handles without a core
// model.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emitkit/resource_usage.h"
#include "emitkit/vorsk_generation.h"
#include "generation_support.h"
#include "mqx_common/modelgen_database.h"
#include "mqx_common/netlist.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"

namespace resource_usage_test {

using namespace emitkit_test;
using osrla_api::AnnotatedResourceUsage;
using osrla_api::AnnotatedResourceUsageIterator;
using osrla_api::ResourceUsage;

// What a record says, as text: "type name luts/dsp/blocks/bits".
std::string describe(const AnnotatedResourceUsage& r) {
  std::string text = r.fuTypeName + " " + r.unitName + " ";
  // The separator goes before every value but the first, so usages of 120, 2, 0 and 0 end the text
  // as "120/2/0/0".
  for (int kind = 0; kind < ResourceUsage::kKinds; ++kind) text += (kind ? "/" : "") + std::to_string(r.usage.get(kind));
  return text;
}

// Builds the record from the core unit's own getters and formats it with the overload above. Text
// taken from a core model and text taken from an iterator therefore differ only if the data
// differ.
std::string describe(const CFuncUnit& unit) {
  AnnotatedResourceUsage r;
  r.fuTypeName = CFuncUnit::GetFuTypeName(unit.m_fuType);
  r.unitName = unit.GetName();
  r.usage = unit.GetResourceUsage();
  return describe(r);
}

// True only if all four fields have their default values, which is what next() has to return once
// there is no unit left. A real unit fails this through its type name or unit name even if it uses
// no resources.
bool isEmptyRecord(const AnnotatedResourceUsage& r) {
  return r.annotations.empty() && r.usage == ResourceUsage() && r.fuTypeName.empty() && r.unitName.empty();
}

class ResourceUsageTest : public GenerationTest {
protected:
  // "unit": a product of two fixed-point inputs and the single-precision
  // sum of two float inputs, which becomes a float component instance.
  vorsk::Model* unitModel() { return unitModel(design); }
  // The design is a parameter so that a test can build the model in a design it owns and destroys
  // before the fixture's own goes away.
  vorsk::Model* unitModel(vorsk::Design& d) {
    vorsk::Model* m = modelIn(d, "unit", false);
    Wire* a = input(m, "a", sfix(18, 0));
    Wire* b = input(m, "b", sfix(18, 0));
    Wire* f = input(m, "f", single());
    Wire* g = input(m, "g", single());
    output(m, "p", prim(m, "p", vorsk::A_MULT_BLOCK, {a, b}));
    output(m, "s", prim(m, "s", vorsk::A_ADD_BLOCK, {f, g}));
    return m;
  }
  // Walks an iterator to its end, descending into parents.
  std::vector<std::string> walk(AnnotatedResourceUsageIterator it, int depth = 0) {
    // The iterator is taken by value, so walking it to the end does not move the caller's
    // iterator.
    std::vector<std::string> lines;
    while (it.hasNext()) {
      // Each level indents by two spaces, so a line of the outermost level is recognised by its
      // first character not being a space. The copy test filters on exactly that.
      lines.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + describe(it.next()));
      // isParent() and getIterator() refer to the unit that next() returned last, so they have to
      // come after the next() in the line above.
      if (it.isParent())
        for (const std::string& line : walk(it.getIterator(), depth + 1)) lines.push_back(line);
    }
    return lines;
  }
  // The same from the core model's own units.
  std::vector<std::string> units(const CModel& model, int depth = 0) {
    std::vector<std::string> lines;
    // Visits a unit before the units of its nested model and indents as walk() does. The two lists
    // can be compared element by element, which checks order and depth as well as content.
    for (const CFuncUnit* unit : model.GetFuncUnits()) {
      lines.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + describe(*unit));
      if (const auto* parent = dynamic_cast<const CModelUnit*>(unit))
        for (const std::string& line : units(*parent->GetNestedModel(), depth + 1)) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(ResourceUsageTest, TheWalkFollowsTheUnitsAndTheirNestedModels) {
  vorsk::Model* m = unitModel();
  vorsk::CModelGenContext context;
  vorsk::ScheduledModelHandle handle = vorsk::runModelGeneration(context, *m, {});
  ASSERT_TRUE(handle.valid());
  CModel* core = context.getCModelDatabase().getCModel(m);
  ASSERT_NE(core, nullptr);

  const ResourceUsage total = osrla_api::getResourceUsage(context, handle);
  EXPECT_EQ(total, core->GetResourceUsage());
  EXPECT_GT(total.get(ResourceUsage::DSP_BLOCKS), 0);

  // The expected lines come from the core model directly, without the iterator under test.
  const std::vector<std::string> expected = units(*core);
  EXPECT_EQ(walk(osrla_api::getAnnotatedResourceUsage(context, handle)), expected);

  // The parent unit: its type name, its nested model's units one level down,
  // and the parent iterator not moved by descending.
  AnnotatedResourceUsageIterator it = osrla_api::getAnnotatedResourceUsage(context, handle);
  // Until the first next() there is no current unit, so the iterator is no parent and has nothing
  // to descend into.
  EXPECT_FALSE(it.isParent()) << "before the first unit";
  EXPECT_FALSE(it.getIterator().hasNext());
  int parents = 0;
  ResourceUsage sum;
  while (it.hasNext()) {
    const AnnotatedResourceUsage record = it.next();
    EXPECT_TRUE(record.annotations.empty());
    // Only the outermost records are added up. A parent's record already contains what its nested
    // model uses, so adding the nested records too would count those resources twice.
    sum += record.usage;
    if (!it.isParent()) {
      EXPECT_FALSE(it.getIterator().hasNext());
      continue;
    }
    ++parents;
    EXPECT_EQ(record.fuTypeName, CFuncUnit::GetFuTypeName(CFuncUnit::FU_MODEL));
    AnnotatedResourceUsageIterator nested = it.getIterator();
    // Stops the test if the nested model has no units.
    ASSERT_TRUE(nested.hasNext());
    // As with the outer iterator, this is asked before the first next() and is false whatever the
    // first nested unit is.
    EXPECT_FALSE(nested.isParent());
    ResourceUsage nestedSum;
    while (nested.hasNext()) nestedSum += nested.next().usage;
    EXPECT_EQ(nestedSum, record.usage) << "a parent's resources are its nested model's";
    EXPECT_TRUE(it.isParent()) << "descending leaves the parent where it was";
  }
  // The float sum is the one operation in the model that becomes a component instance; the
  // fixed-point product adds no parent.
  EXPECT_EQ(parents, 1);
  EXPECT_EQ(sum, total);
}

TEST_F(ResourceUsageTest, NextPastTheEndAndEmptyIterators) {
  vorsk::Model* m = unitModel();
  vorsk::CModelGenContext context;
  vorsk::ScheduledModelHandle handle = vorsk::runModelGeneration(context, *m, {});
  // The number of units comes from the core model, so the loop below checks that the iterator ends
  // after exactly that many steps and not merely that it ends.
  const std::size_t count = context.getCModelDatabase().getCModel(m)->GetFuncUnits().size();
  AnnotatedResourceUsageIterator it = osrla_api::getAnnotatedResourceUsage(context, handle);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_TRUE(it.hasNext());
    EXPECT_FALSE(isEmptyRecord(it.next()));
  }
  EXPECT_FALSE(it.hasNext());
  // Read before the calls past the end, to be compared with the answer after them.
  const bool lastIsParent = it.isParent();
  EXPECT_TRUE(isEmptyRecord(it.next()));
  EXPECT_TRUE(isEmptyRecord(it.next()));
  EXPECT_EQ(it.isParent(), lastIsParent) << "the index stays on the last unit";

  // An iterator over nothing can be made in two ways, by default or from a null pointer, and both
  // have to behave like one that has reached its end.
  for (AnnotatedResourceUsageIterator empty : {AnnotatedResourceUsageIterator(), AnnotatedResourceUsageIterator(nullptr)}) {
    EXPECT_FALSE(empty.hasNext());
    EXPECT_FALSE(empty.isParent());
    EXPECT_TRUE(isEmptyRecord(empty.next()));
    EXPECT_FALSE(empty.getIterator().hasNext());
    AnnotatedResourceUsageIterator copy(empty);
    EXPECT_FALSE(copy.hasNext());
  }
}

TEST_F(ResourceUsageTest, ACopyTakenMidWalkGoesOnIndependently) {
  vorsk::Model* m = unitModel();
  vorsk::CModelGenContext context;
  vorsk::ScheduledModelHandle handle = vorsk::runModelGeneration(context, *m, {});
  const std::vector<std::string> all = walk(osrla_api::getAnnotatedResourceUsage(context, handle));
  std::vector<std::string> top;
  for (const std::string& line : all)
    if (line[0] != ' ') top.push_back(line);
  // The steps below read top[2] and top[3], so fewer than four outermost units would index past
  // the end of the list.
  ASSERT_GE(top.size(), 4u);

  AnnotatedResourceUsageIterator it = osrla_api::getAnnotatedResourceUsage(context, handle);
  // Two steps leave the iterator in front of top[2], which is where the copy and the assigned
  // iterator have to start.
  it.next();
  it.next();
  AnnotatedResourceUsageIterator copy(it);
  AnnotatedResourceUsageIterator assigned;
  assigned = it;
  // Assigns the iterator to itself through a reference. It must keep both its model and its place,
  // which the reads of top[2] and top[3] from it confirm.
  const AnnotatedResourceUsageIterator& same = assigned;
  assigned = same;
  EXPECT_EQ(describe(it.next()), top[2]);
  EXPECT_EQ(describe(it.next()), top[3]);
  EXPECT_EQ(describe(copy.next()), top[2]) << "the copy is where the original was";
  EXPECT_EQ(describe(assigned.next()), top[2]);
  EXPECT_EQ(describe(assigned.next()), top[3]);
  // Assigning over a walk releases it and takes the other's place.
  copy = AnnotatedResourceUsageIterator();
  EXPECT_FALSE(copy.hasNext());
  // By now the original has returned four units, so the copy goes on with top[4] if the model has
  // a fifth one.
  copy = it;
  if (top.size() > 4) {
    EXPECT_EQ(describe(copy.next()), top[4]);
  }
}

TEST_F(ResourceUsageTest, AnIteratorKeepsItsModelAfterContextHandleAndDatabaseAreGone) {
  // A design apart from the fixture's, so that it can be destroyed while the iterator is still in
  // use.
  auto own = std::make_unique<vorsk::Design>(ctx);
  vorsk::Model* m = unitModel(*own);
  std::vector<std::string> expected;
  std::unique_ptr<AnnotatedResourceUsageIterator> kept;
  {
    auto context = std::make_unique<vorsk::CModelGenContext>();
    vorsk::ScheduledModelHandle handle = vorsk::runModelGeneration(*context, *m, {});
    vorsk::CModelDatabaseHandle database = context->getCModelDatabase();
    // The expected text has to be collected here, as the core model is released through the
    // database two steps later.
    expected = units(*database.getCModel(m));
    kept = std::make_unique<AnnotatedResourceUsageIterator>(osrla_api::getAnnotatedResourceUsage(*context, handle));
    // The owners go one after another: the database releases its models, the context is destroyed,
    // the two handles end with the block, and the design follows after it. From then on only the
    // iterator can keep the units alive.
    database.releaseCModels();
    context.reset();
  }
  own.reset();
  EXPECT_EQ(walk(*kept), expected);
}

TEST_F(ResourceUsageTest, AHandleWithoutACoreModelHasNoResources) {
  vorsk::Model* m = unitModel();
  vorsk::CModelGenContext context;
  vorsk::ScheduledModelHandle handle = vorsk::runModelGeneration(context, *m, {});
  // Another context's database knows nothing of the handle.
  vorsk::CModelGenContext other;
  EXPECT_EQ(osrla_api::getResourceUsage(other, handle), ResourceUsage());
  EXPECT_FALSE(osrla_api::getAnnotatedResourceUsage(other, handle).hasNext());
  // Nor of a handle without generation information.
  vorsk::ScheduledModelHandle bare = vorsk::ScheduledModelHandle::createScheduledModelHandle(
      PureValueRef(), vorsk::ScheduledModelPortList(), vorsk::ScheduledModelTypes::createScheduledModelTypes({}, {}),
      vorsk::ScheduledModelDomains::createScheduledModelDomains({}, {}), vorsk::ScheduledModelTimesteps());
  // Here the context is the one that did the generation, and it is the handle that leads to no
  // core model. The result is the same zero usage and empty iterator as above.
  EXPECT_EQ(osrla_api::getResourceUsage(context, bare), ResourceUsage());
  AnnotatedResourceUsageIterator none = osrla_api::getAnnotatedResourceUsage(context, bare);
  EXPECT_FALSE(none.hasNext());
  EXPECT_TRUE(isEmptyRecord(none.next()));
}

} // namespace resource_usage_test
