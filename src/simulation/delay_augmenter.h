#pragma once
// Lengthens the latency of groups of steps after an execution model has been
// built. While the model is built, each step that is the last update of a
// group is registered under the group's name; augmenting a group by n then
// moves each of its steps' first output to fresh storage and puts an n-stage
// delay line of identity steps, in the model's update segment, between that
// storage and the location the step's consumers read.
//
// Typical use: register the steps while the model is built, then, before the
// model's storage is initialised, visit every group with begin / done / next
// and augment it by the latency it needs.

#include <map>
#include <string>
#include <vector>

namespace simulation {

class ExecutionModel;
class ExecutionStep;

class DelayAugmenter {
public:
  // Group name to its steps, in registration order. The steps are not
  // owned. Groups are visited in the map's order (by name), not in the order
  // they were created.
  using Group = std::vector<ExecutionStep*>;
  using GroupMap = std::map<std::string, Group>;

  // No groups; the cursor is not positioned.
  DelayAugmenter() = default;
  // Copies the groups (the same step pointers). The copy's cursor is placed
  // on the copy's own entry for the group under the source's cursor (or at
  // its end, or unpositioned, as the source is).
  DelayAugmenter(const DelayAugmenter& other);
  DelayAugmenter& operator=(const DelayAugmenter& other);
  ~DelayAugmenter() = default;

  // Appends step to the group, creating the group when it is new. A step
  // registered twice is augmented twice.
  void groupLastUpdate(const std::string& group, ExecutionStep* step);

  // For each step S of the group in registration order: reserves n + 1 new
  // locations b .. b+n on every page, makes S write b+n instead of its first
  // output a, and appends to the update segment the identity steps
  // a <- b, b <- b+1, ..., b+n-1 <- b+n (with S's enable, if any). The
  // model's current segment is left on the update segment. An unknown name
  // creates an empty group and changes nothing else. n < 0, or a model whose
  // storage already exists, is refused by the model's page-size restriction;
  // a step without outputs is refused with a restriction report and skipped.
  void augmentGroup(ExecutionModel* model, const std::string& group, int n);

  // Places the cursor on the first group (or at the end when there is none).
  void begin();
  // The cursor is at the end, or was never positioned.
  bool done() const;
  // Moves to the next group. Without a current group: a restriction report,
  // and the cursor stays.
  void next();
  // The name of the group under the cursor. Without one: a restriction
  // report and an empty name.
  std::string currentGroup() const;

  const GroupMap& getGroups() const { return m_groups; }

private:
  bool hasCurrent() const { return m_positioned && m_cursor != m_groups.end(); }

  GroupMap m_groups;
  // Stays valid while groups are added: map iterators survive insertion.
  GroupMap::iterator m_cursor;
  bool m_positioned = false;
};

} // namespace simulation
