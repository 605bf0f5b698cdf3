// The vector work objects and the stall boundary.

#include "mqx_prim_stallnet.h"

#include <algorithm>

#include "sim_util/sim_util_internal.h"
#include "simulation/operator_info.h"

namespace {

// Drives one operator delegate through a simulation step over a block's vector ports, or copies
// flat values across for the stall boundary. Each vector class differs in its loop: apply() sets
// the delegate up for an element, operands are then loaded or folded, and writeOutputs() ends the
// sequence. The loop bound is usually the widest output, computed here once the base class has
// filled the port lists; the reductions over a vector take it from the inputs instead.
int widestOutput(const std::vector<PPortInfo*>& outputs) {
  int width = -1;
  for (const PPortInfo* p : outputs) width = std::max(width, p->vecWidth);
  return width;
}

// A block without outputs has width -1, which as a plain unsigned bound would loop about four
// billion times; here it becomes zero passes.
unsigned count(int n) { return n > 0 ? static_cast<unsigned>(n) : 0u; }

} // namespace

PVectorPrim::PVectorPrim(SimStruct* S, PBlockPortInfo& ports, ComplexDelegate* delegate)
    : PWork(S, ports), delegate(delegate), width(widestOutput(outputs)) {}

PVectorPrim::~PVectorPrim() {
  delete delegate;
  for (DelegateResource* r : extras) delete r;
  delete state;
}

void PVectorPrim::addResource(DelegateResource* resource) { extras.push_back(resource); }

// ---------------------------------------------------------------------------

int PVectorMap::executeStep(StepParam& step) {
  for (unsigned e = 0; e < count(width); ++e) {
    delegate->apply(*this, step, e, 0);
    delegate->writeOutputs();
  }
  return 0;
}

bool PVectorMapNonComb::prepareOutputs(StepParam& step) {
  bool needsInputs = false;
  for (unsigned e = 0; e < count(width); ++e) {
    // There is no early exit: elements answering false must be written here even after another
    // answered true. With answers false, true, false, elements 0 and 2 are written now, and the
    // step then computes and writes all three.
    if (delegate->feedOutput(*this, step, e))
      needsInputs = true;
    else
      delegate->writeOutputs();
  }
  return needsInputs;
}

int PVectorMapNonComb::executeStep(StepParam& step) {
  for (unsigned e = 0; e < count(width); ++e) {
    delegate->apply(*this, step, e, 0);
    delegate->writeOutputs();
  }
  return 0;
}

bool PVectorMapNonComb::hasUpdate() { return true; }

void PVectorMapNonComb::updateStep(StepParam& step) {
  for (unsigned e = 0; e < count(width); ++e) delegate->updateState(*this, step, e);
}

int PVectorUnroll::executeStep(StepParam& step) {
  // The third argument carries the vector width here, not an element index.
  delegate->apply(*this, step, static_cast<unsigned>(width), 0);
  delegate->writeOutputs();
  return 0;
}

int PVectorReduce::executeStep(StepParam& step) {
  reducer->apply(*this, step, 0, 0);
  // The identity must be in place before folding, so an input without elements writes the identity
  // itself.
  reducer->loadIdentity();
  for (unsigned e = 0; e < count(inputs[0]->vecWidth); ++e) reducer->accumulate(0, e);
  reducer->writeOutputs();
  return 0;
}

int PVectorMap2Input::executeStep(StepParam& step) {
  for (unsigned e = 0; e < count(width); ++e) {
    reducer->apply(*this, step, e, 0);
    reducer->loadOperand(0, e);
    reducer->accumulate(1, e);
    reducer->writeOutputs();
  }
  return 0;
}

int PVectorMapInputsReduce::executeStep(StepParam& step) {
  for (unsigned e = 0; e < count(width); ++e) {
    reducer->apply(*this, step, e, 0);
    reducer->loadOperand(0, e);
    // Input 0 already seeds the accumulator, so folding starts at 1; with a single input the
    // result is that input.
    for (unsigned p = 1; p < count(nInputs); ++p) reducer->accumulate(p, e);
    reducer->writeOutputs();
  }
  return 0;
}

int PVectorMapInputReduce::executeStep(StepParam& step) {
  for (unsigned e = 0; e < count(width); ++e) {
    reducer->apply(*this, step, e, 0);
    reducer->loadIdentity();
    for (unsigned p = 0; p < count(nInputs); ++p) reducer->accumulate(p, e);
    reducer->writeOutputs();
  }
  return 0;
}

PVectorMapInputTree::PVectorMapInputTree(SimStruct* S, PBlockPortInfo& ports, CxDStack* delegate)
    : PVectorPrim(S, ports, delegate), tree(delegate) {}

int PVectorMapInputTree::executeStep(StepParam& step) {
  for (unsigned e = 0; e < count(width); ++e) {
    tree.stack()->apply(*this, step, e, 0);
    // The element must be chosen before reduce(), which folds the inputs at that index.
    tree.element = static_cast<std::int32_t>(e);
    tree.reduce(count(nInputs), true);
  }
  return 0;
}

PVectorTreeReduce::PVectorTreeReduce(SimStruct* S, PBlockPortInfo& ports, CxDStack* delegate)
    : PVectorPrim(S, ports, delegate), tree(delegate) {}

int PVectorTreeReduce::executeStep(StepParam& step) {
  tree.stack()->apply(*this, step, 0, 0);
  tree.reduce(count(inputs[0]->vecWidth), true);
  return 0;
}

PVectorReduce2InputReduce::PVectorReduce2InputReduce(SimStruct* S, PBlockPortInfo& ports,
                                                     const std::vector<CxDReduce*>& first,
                                                     const std::vector<CxDStack*>& second, CxDReduce* final)
    : PVectorPrim(S, ports, final), firstStage(first), secondStage(second), finalReducer(final) {
  // Replaces the base's output width, because this class loops over the elements it consumes:
  // inputs of widths 4 and 1 give 4.
  width = std::max(nInputs > 0 ? inputs[0]->vecWidth : -1, nInputs > 1 ? inputs[1]->vecWidth : -1);
  for (CxDStack* s : secondStage) m_trees.push_back(new TreeReduceVector(s));
}

PVectorReduce2InputReduce::~PVectorReduce2InputReduce() {
  // The trees go before the stacks they point to. The final reducer is left alone because the base
  // destructor deletes it as its delegate.
  for (TreeReduceVector* t : m_trees) delete t;
  for (CxDReduce* m : firstStage) delete m;
  for (CxDStack* s : secondStage) delete s;
}

int PVectorReduce2InputReduce::executeStep(StepParam& step) {
  for (CxDReduce* m : firstStage) {
    for (unsigned e = 0; e < count(width); ++e) {
      m->apply(*this, step, e, 0);
      m->loadOperand(0, e);
      m->accumulate(1, e);
    }
  }
  for (TreeReduceVector* t : m_trees) {
    t->stack()->apply(*this, step, 0, 0);
    t->reduce(count(width), false);
    if (!finalReducer) t->stack()->writeOutputs();
  }
  if (finalReducer) {
    finalReducer->apply(*this, step, 0, 0);
    // Both operands are elements of operand 0: element 0 seeds the accumulator and element 1 is
    // folded in.
    finalReducer->loadOperand(0, 0);
    finalReducer->accumulate(0, 1);
    finalReducer->writeOutputs();
  }
  return 0;
}

// ---------------------------------------------------------------------------

PStallBoundary::PStallBoundary(SimStruct* S, PBlockPortInfo& ports) : PWork(S, ports), dataPorts(nInputs - 1) {}

int PStallBoundary::executeStep(StepParam& step) {
  mpz_set_ui(step.outputs[0].m_value, type == P_STALLEXIT ? 1 : 0);
  // The index runs on across ports: a complex port of width 2 takes 1 to 4, and a real port of
  // width 3 after it takes 5 to 7.
  int k = 1;
  for (int port = 1; port <= dataPorts && port < nOutputs; ++port) {
    const PPortInfo* p = outputs[static_cast<size_t>(port)];
    for (int v = 0; v < p->vecWidth * p->complexity; ++v, ++k) {
      SIM_RESTRICT(k < PORT_WIRE_LIMIT, "k < PORT_WIRE_LIMIT", nullptr);
      simulation::BIGNUM_Set(step.outputs[k], step.inputs[k]);
    }
  }
  return 0;
}
