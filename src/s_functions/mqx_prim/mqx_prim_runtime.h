#pragma once
// What the primitive-block S-function's callbacks run beyond their own
// bodies: the data-type step of propagation, the outputs of the older block
// kinds, the per-step stimulus recording, the record of which instances
// hold a use of the scratch storage, and the fatal dialog.

#include <unordered_set>

#include "simstruc.h"

#include "mqx_sfunc_common/control.h"
#include "simulation/port_values.h"

class PWork;

// The validation of a block's work object, queued before compilation on a
// model's control object (the kind's validator, when one is registered).
class PWorkValidate : public PreCompileCommand {
public:
  explicit PWorkValidate(SimStruct* S) : m_block(S) {}
  void execute(CControl* control) override;

private:
  SimStruct* m_block;
};

// The creation of a block's work object, queued after compilation: the
// result goes to the block's pointer-work slot 0.
class PWorkSetup : public PostCompileCommand {
public:
  explicit PWorkSetup(SimStruct* S) : m_block(S) {}
  void execute(CControl* control) override;

private:
  SimStruct* m_block;
};

// The instances whose start took a use of the shared scratch storage, so
// that a terminate releases only a use its own start took.
class PrimInstanceUses {
public:
  void take(SimStruct* S) { m_holders.insert(S); }
  // True when the instance held a use (now given back).
  bool release(SimStruct* S) { return m_holders.erase(S) != 0; }
  bool holds(SimStruct* S) const { return m_holders.count(S) != 0; }

private:
  std::unordered_set<SimStruct*> m_holders;
};

// The instances of the loaded module holding a use of the scratch storage.
PrimInstanceUses& primInstanceUses();

// The start of a block: one use of the scratch storage and the temporary
// stacks, then, with the kit context of the root's model cache current (a
// fresh one without it), either the creation queued on the control object
// or the validation and creation of the work object into slot 0.
void primStart(SimStruct* S);
// The end of a block: its work object deleted and slot 0 cleared; the use
// of the scratch storage released only when this instance's start took
// one. The last release frees the scratch storage and the temporaries.
void primTerminate(SimStruct* S);

// The data-type step of propagation after input `port` took type t: the
// port rules of the channel, buffer, memory and stall kinds, and for every
// other kind, once every input has a type, the input rule check, the
// inferred (or dialog) output types and their checks. Keyed errors leave as
// OSRLAException; CHANNEL_BLOCK_BAD_CHANNEL_PORT is a warning.
void propagateInputDataTypes(SimStruct* S, int port, DTypeId t);

// After a step answered -1: the legacy operation (computeLegacyOutputs) of
// the older kinds that have one, nothing for the kinds that compute nothing
// there (and kinds outside P_ADD to P_BOOLEANCONSTANT); any other kind is an
// internal restriction.
void computeOlderKindOutputs(SimStruct* S, PWork* work, simulation::WideTypedFormat* inputs,
                             simulation::WideTypedFormat* outputs, int tid);

// The stimulus line of one step of a block at the boundary of a generated
// subsystem (base is slot 0's work object, work the one that stepped):
// recordBoundaryStimulus.
void recordStepStimulus(SimStruct* S, PWork* base, PWork* work, const simulation::WideTypedFormat* inputs,
                        const simulation::WideTypedFormat* outputs);

// Shows a programming error of the host interface modally (MATLAB's
// errordlg with the message, "Fatal Error" and "modal") and sets the error
// status to the message.
void showFatalDialog(SimStruct* S, const char* message);
