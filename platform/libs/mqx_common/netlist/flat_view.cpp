// The flattened view of a model and its nested models.

#include "mqx_common/netlist/internal/flat_view.h"

#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "util/zarn_assert.h"

namespace mqx {

// Flattens a model tree into one indexed list of nets and one list of nodes with path names. The
// alias pass must finish first, because collectNodes gives an index only to nets without an alias.
// Lookups then go through canonical, so nets joined across a model boundary share one index.
FlatView::FlatView(CModel& model) {
  collectAliases(model);
  collectNodes(model, std::string());
}

void FlatView::collectAliases(CModel& model) {
  for (CFuncUnit* unit : model.GetFuncUnits()) {
    auto* parent = dynamic_cast<CModelUnit*>(unit);
    if (!parent) continue;
    CModel* nested = parent->GetNestedModel();
    const std::vector<CFuncUnit::Port*> inputs = nested->GetInputDataPorts();
    const std::vector<CFuncUnit::Port*> outputs = nested->GetOutputDataPorts();
    // Ports are paired by position, so both sides need equal counts.
    ZARN_ASSERT(
        static_cast<int>(inputs.size()) == parent->countInPorts() &&
            static_cast<int>(outputs.size()) == parent->countOutPorts(),
        ("FlatView: unit '" + parent->GetName() + "' does not match the interface of its nested model").c_str());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      CNet* inner = inputs[i]->GetNet();
      CNet* outer = parent->getInPort(static_cast<int>(i))->GetNet();
      // Each alias points towards the driver: an input is driven from outside, so the inner net
      // maps to the outer one. Outputs below map the other way. An open side makes no alias.
      if (inner && outer) m_alias[inner] = outer;
    }
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      CNet* inner = outputs[k]->GetNet();
      CNet* outer = parent->getOutPort(static_cast<int>(k))->GetNet();
      if (inner && outer) m_alias[outer] = inner;
    }
    collectAliases(*nested);
  }
}

void FlatView::collectNodes(CModel& model, const std::string& prefix) {
  for (CNet* net : model.GetNets())
    if (!m_alias.count(net)) {
      m_index[net] = static_cast<int>(m_nets.size());
      m_nets.push_back(net);
    }
  for (CFuncUnit* unit : model.GetFuncUnits()) {
    if (dynamic_cast<COperator*>(unit) || dynamic_cast<CBitSelect*>(unit)) {
      m_nodes.push_back({unit, prefix + unit->GetName()});
    } else if (auto* parent = dynamic_cast<CModelUnit*>(unit)) {
      CModel& nested = *parent->GetNestedModel();
      // Unit "add" in "u2" inside "u1" is named "u1/u2/add". The recursion also indexes the nested
      // nets, which the enable lookup below needs.
      collectNodes(nested, prefix + parent->GetName() + "/");
      if (CGPIn* enable = nested.GetGlobalEnableInput()) {
        const int index = netIndex(enable->getOutPort(CGPIn::O_DATA0)->GetNet());
        if (index >= 0) m_nestedEnables.push_back(index);
      }
    }
  }
}

CNet* FlatView::canonical(const CNet* net) const {
  if (!net) return nullptr;
  // Alias chains are short (one step per boundary crossed) and never cyclic.
  for (int guard = 0; guard < 1000; ++guard) {
    auto it = m_alias.find(net);
    if (it == m_alias.end()) return const_cast<CNet*>(net);
    net = it->second;
  }
  ZARN_FAIL("FlatView: an alias chain of nested-model nets does not end");
}

// Gives -1 for null and for a net outside this model tree.
int FlatView::netIndex(const CNet* net) const {
  const CNet* c = canonical(net);
  if (!c) return -1;
  auto it = m_index.find(c);
  return it == m_index.end() ? -1 : it->second;
}

} // namespace mqx
