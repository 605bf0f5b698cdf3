#pragma once
// The computing nodes of a model as the evaluator, the scheduler and the
// cycle simulator see them: the model's nodes (builder nodes and bit
// selects) in creation order, with the nodes of every nested model in place
// of the unit that holds it, named after that unit ("parent/node"). Nets
// that only carry a value across a nested model's boundary are folded into
// one: a nested model's input net is its parent unit's input net, and a
// parent unit's output net is the nested model's output net. Nothing in the
// models changes.

#include <string>
#include <unordered_map>
#include <vector>

class CFuncUnit;
class CModel;
class CNet;

namespace mqx {

class FlatView {
public:
  struct Node {
    CFuncUnit* unit = nullptr; // a COperator or a CBitSelect
    std::string name;          // prefixed with the names of the units that hold nested models
  };

  explicit FlatView(CModel& model);

  const std::vector<Node>& nodes() const { return m_nodes; }
  // The nets every value lives on, in the order found (models in walk order,
  // each model's nets in creation order); aliases are left out.
  const std::vector<CNet*>& nets() const { return m_nets; }
  // The net a net stands for (itself when it is no alias); null for null.
  CNet* canonical(const CNet* net) const;
  // Index of the net's canonical net in nets(), -1 for null or a net of no
  // model of the view.
  int netIndex(const CNet* net) const;
  // Nets of the global enable inputs of nested models: in cycle simulation
  // they carry the model's global enable.
  const std::vector<int>& nestedEnableSlots() const { return m_nestedEnables; }

private:
  void collectAliases(CModel& model);
  void collectNodes(CModel& model, const std::string& prefix);

  std::vector<Node> m_nodes;
  std::vector<CNet*> m_nets;
  std::vector<int> m_nestedEnables;
  // Look-ups only; never iterated.
  std::unordered_map<const CNet*, CNet*> m_alias;
  std::unordered_map<const CNet*, int> m_index;
};

} // namespace mqx
