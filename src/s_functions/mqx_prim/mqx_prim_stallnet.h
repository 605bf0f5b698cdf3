#pragma once
// The vector work objects, which drive one operator delegate element by
// element over a block's vector ports (map, reduce, unroll and balanced-tree
// forms), and the stall boundary, which passes data through.
//
// In every calling sequence below d is the work object's delegate and every
// delegate call also receives the work object and the step record; the work
// width is the widest vector width of the block's outputs. Inputs narrower
// than the work width must be scalars, which serve every element.

#include <vector>

#include "mqx_prim_helper.h"
#include "mqx_prim_ops.h"

namespace simulation {
class OperationState;
}

// A work object that owns a delegate, the shared resources factories attach
// to it and an operation state.
class PVectorPrim : public PWork {
public:
  // Takes the delegate over (it may be null only where a derived class says
  // so); the width is the widest output width, -1 without outputs.
  PVectorPrim(SimStruct* S, PBlockPortInfo& ports, ComplexDelegate* delegate);
  // Deletes the delegate, then every resource in order, then the state.
  ~PVectorPrim() override;

  // Appends a resource; the work object owns it from then on.
  void addResource(DelegateResource* resource);

  std::vector<DelegateResource*> extras;
  ComplexDelegate* delegate;
  simulation::OperationState* state = nullptr;
  int width;
};

// For each element e: d.apply(e, 0), d.writeOutputs().
class PVectorMap : public PVectorPrim {
public:
  using PVectorPrim::PVectorPrim;
  int executeStep(StepParam& step) override;
};

// As PVectorMap, for delegates whose outputs may come from their state:
// before the step, each element whose d.feedOutput answers false is written
// at once; the step runs only when some element answered true. The update
// calls d.updateState for every element.
class PVectorMapNonComb : public PVectorPrim {
public:
  using PVectorPrim::PVectorPrim;
  bool prepareOutputs(StepParam& step) override;
  int executeStep(StepParam& step) override;
  bool hasUpdate() override;
  void updateStep(StepParam& step) override;
};

// Once per step: d.apply(width, 0), d.writeOutputs(); the delegate handles
// the whole vector.
class PVectorUnroll : public PVectorPrim {
public:
  using PVectorPrim::PVectorPrim;
  int executeStep(StepParam& step) override;
};

// The vector work objects whose delegate folds operands into an
// accumulator; the delegate is kept a second time under its reducing
// interface (not owned twice).
class PVectorReducing : public PVectorPrim {
public:
  PVectorReducing(SimStruct* S, PBlockPortInfo& ports, CxDReduce* delegate)
      : PVectorPrim(S, ports, delegate), reducer(delegate) {}
  CxDReduce* reducer;
};

// d.apply(0, 0), d.loadIdentity(), d.accumulate(0, e) for each element e of
// input 0, d.writeOutputs().
class PVectorReduce : public PVectorReducing {
public:
  using PVectorReducing::PVectorReducing;
  int executeStep(StepParam& step) override;
};

// For each element e: d.apply(e, 0), d.loadOperand(0, e), d.accumulate(1, e),
// d.writeOutputs().
class PVectorMap2Input : public PVectorReducing {
public:
  using PVectorReducing::PVectorReducing;
  int executeStep(StepParam& step) override;
};

// For each element e: d.apply(e, 0), d.loadOperand(0, e), d.accumulate(p, e)
// for every input p from 1, d.writeOutputs().
class PVectorMapInputsReduce : public PVectorReducing {
public:
  using PVectorReducing::PVectorReducing;
  int executeStep(StepParam& step) override;
};

// For each element e: d.apply(e, 0), d.loadIdentity(), d.accumulate(p, e) for
// every input p from 0, d.writeOutputs().
class PVectorMapInputReduce : public PVectorReducing {
public:
  using PVectorReducing::PVectorReducing;
  int executeStep(StepParam& step) override;
};

// For each element e: d.apply(e, 0), then a balanced tree over the inputs at
// element e, the delegate writing the result of every pass.
class PVectorMapInputTree : public PVectorPrim {
public:
  PVectorMapInputTree(SimStruct* S, PBlockPortInfo& ports, CxDStack* delegate);
  int executeStep(StepParam& step) override;
  TreeReduceInput tree;
};

// d.apply(0, 0), then a balanced tree over the elements of input 0, the
// delegate writing the result of every pass.
class PVectorTreeReduce : public PVectorPrim {
public:
  PVectorTreeReduce(SimStruct* S, PBlockPortInfo& ports, CxDStack* delegate);
  int executeStep(StepParam& step) override;
  TreeReduceVector tree;
};

// A two-stage reduction over the wider of inputs 0 and 1: (1) each delegate
// m of the first list, for each element e: m.apply(e, 0), m.loadOperand(0, e),
// m.accumulate(1, e), its results landing in an intermediate; (2) each stack
// delegate s of the second list: s.apply(0, 0), a tree over the work width
// without writing, then s.writeOutputs() when there is no final delegate;
// (3) the final delegate f, when there is one: f.apply(0, 0),
// f.loadOperand(0, 0), f.accumulate(0, 1), f.writeOutputs().
class PVectorReduce2InputReduce : public PVectorPrim {
public:
  // Owns the delegates of both lists and the final delegate (may be null).
  PVectorReduce2InputReduce(SimStruct* S, PBlockPortInfo& ports, const std::vector<CxDReduce*>& first,
                            const std::vector<CxDStack*>& second, CxDReduce* final);
  // Deletes the delegates of both lists first.
  ~PVectorReduce2InputReduce() override;
  int executeStep(StepParam& step) override;

  std::vector<CxDReduce*> firstStage;
  std::vector<CxDStack*> secondStage;
  CxDReduce* finalReducer;

private:
  std::vector<TreeReduceVector*> m_trees;
};

// The stall boundary (P_STALLENTRY and P_STALLEXIT): flat output 0 is 1 for
// P_STALLEXIT and 0 for P_STALLENTRY; every other flat output value takes
// the bits of the input value at the same flat index (output ports 1 to
// dataPorts mirror input ports 1 to dataPorts).
class PStallBoundary : public PWork {
public:
  PStallBoundary(SimStruct* S, PBlockPortInfo& ports);
  int executeStep(StepParam& step) override;

  int dataPorts;
};
