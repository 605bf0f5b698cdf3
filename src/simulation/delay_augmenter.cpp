/*
 * Registers steps by group name and later inserts a delay line behind each of them. Registration
 * just stores step pointers; augmentGroup does the rewiring, redirecting a step's first output and
 * appending identity copies to the model. The cursor calls walk the same map by name, so begin
 * must come before next or currentGroup.
 */
#include "simulation/delay_augmenter.h"

#include <climits>

#include "simulation/execution_model.h"
#include "simulation/execution_steps.h"
#include "simulation/fixed_ops.h"
#include "simulation/operator_steps.h"
#include "simulation/simulation_messages.h"

namespace simulation {

namespace {
constexpr const char* kSource = "src/simulation/delay_augmenter";

using IdentityStep = ExecStepUnaryOp<PIdentity<FixedRef>>;
} // namespace

DelayAugmenter::DelayAugmenter(const DelayAugmenter& other) : m_groups(other.m_groups) {
  m_positioned = other.m_positioned;
  // An iterator belongs to one map, so the cursor is found again by name in the copied groups
  // rather than copied from other.
  m_cursor = other.hasCurrent() ? m_groups.find(other.m_cursor->first) : m_groups.end();
}

DelayAugmenter& DelayAugmenter::operator=(const DelayAugmenter& other) {
  if (this == &other)
    return *this;
  m_groups = other.m_groups;
  m_positioned = other.m_positioned;
  m_cursor = other.hasCurrent() ? m_groups.find(other.m_cursor->first) : m_groups.end();
  return *this;
}

void DelayAugmenter::groupLastUpdate(const std::string& group, ExecutionStep* step) {
  m_groups[group].push_back(step);
}

void DelayAugmenter::augmentGroup(ExecutionModel* model, const std::string& group, int n) {
  const Group& steps = m_groups[group];
  if (steps.empty())
    return;
  if (!SIM_CHECK(model != nullptr, kSource))
    return;
  // n + 1 locations per step; a count that does not fit an int is passed as
  // 0 so that the model refuses it like a negative one.
  const int stages = n < INT_MAX ? n + 1 : 0;
  for (ExecutionStep* s : steps) {
    if (!SIM_CHECK_MSG(s != nullptr && !s->getOutputs().empty(), kSource,
                       "Only a step with an output can be delayed."))
      continue;
    const int b = model->increasePageSize(stages);
    if (b < 0)
      return; // refused by the model; nothing of this step was changed
    // The old output a stays the consumers' location. With n = 2, a = 7 and b = 100, the step now
    // writes 102 and the copies are 7 <- 100, 100 <- 101, 101 <- 102. Going from the consumer's
    // end backwards, each location is read before the next copy overwrites it, so a value moves
    // one stage per pass.
    const int a = s->modifyOutput(0, b + n);
    model->selectUpdateSegment();
    for (int i = 0; i <= n; ++i) {
      IdentityStep* copy = new IdentityStep(i == 0 ? a : b + i - 1, b + i);
      if (s->hasEnabled())
        copy->setEnable(s->getEnable());
      model->appendStep(copy);
    }
  }
}

void DelayAugmenter::begin() {
  m_positioned = true;
  m_cursor = m_groups.begin();
}

bool DelayAugmenter::done() const { return !hasCurrent(); }

void DelayAugmenter::next() {
  if (!SIM_CHECK_MSG(hasCurrent(), kSource, "Position the cursor with begin before moving it."))
    return;
  ++m_cursor;
}

std::string DelayAugmenter::currentGroup() const {
  if (!SIM_CHECK_MSG(hasCurrent(), kSource, "There is no group under the cursor."))
    return std::string();
  return m_cursor->first;
}

} // namespace simulation
