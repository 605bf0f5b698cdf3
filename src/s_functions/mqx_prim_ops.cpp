// The operator-delegate framework and the tree reducer.

#include "mqx_prim_ops.h"

#include "sim_util_internal.h"
#include "simulation/temp_stacks.h"

ComplexDelegate::~ComplexDelegate() = default;

bool ComplexDelegate::feedOutput(PWork&, PWork::StepParam&, unsigned) { return true; }

void ComplexDelegate::updateState(PWork&, PWork::StepParam&, unsigned) {}

unsigned CxDStack::passCount() { return 1; }

void CxDStack::beginPass(unsigned) {}

DelegateResource::~DelegateResource() = default;

TreeReducer::~TreeReducer() = default;

void TreeReducer::reduce(unsigned n, bool writeResult) {
  SIM_RESTRICT(n >= 1, "n >= 1", "A tree reduction needs at least one leaf");
  const unsigned passes = m_stack->passCount();
  for (unsigned pass = 0; pass < passes; ++pass) {
    simulation::resetLocalStacks();
    m_levels.clear();
    m_stack->beginPass(pass);
    // i: the current level (-1 before the first leaf); j: the next leaf; s:
    // the values on the stack; m_levels[k]: finished subtrees waiting at
    // level k.
    int i = -1;
    unsigned j = 0;
    unsigned s = 0;
    while (j < n || s != 1) {
      if (i >= 0 && m_levels[static_cast<size_t>(i)] == 2) {
        // Two neighbouring subtrees of one level: combine them.
        m_stack->combineTop();
        --s;
        m_levels[static_cast<size_t>(i)] = 0;
        if (static_cast<size_t>(i) + 1 == m_levels.size()) m_levels.push_back(0);
        ++m_levels[static_cast<size_t>(i) + 1];
        ++i;
      } else if (j < n) {
        pushLeaf(j);
        ++j;
        ++s;
        if (m_levels.empty()) m_levels.push_back(0);
        ++m_levels[0];
        i = 0;
      } else {
        // Leaves exhausted: carry the lone subtree up unchanged.
        m_levels[static_cast<size_t>(i)] = 0;
        ++i;
        ++m_levels[static_cast<size_t>(i)];
      }
    }
    if (writeResult) m_stack->writeOutputs();
  }
}

void TreeReduceVector::pushLeaf(unsigned leaf) { m_stack->pushOperand(0, leaf); }

void TreeReduceInput::pushLeaf(unsigned leaf) { m_stack->pushOperand(leaf, static_cast<unsigned>(element)); }
