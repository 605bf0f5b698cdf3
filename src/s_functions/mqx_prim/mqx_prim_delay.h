#pragma once
// The sample delay (P_SAMPLEDELAY): one ring buffer per element of the output,
// and the post-compile command that lengthens a flexible delay by the slack
// that scheduling gave its group.

#include <string>
#include <vector>

#include "mqx_prim_helper.h"

// One element's delay line: (length + 1) * parts slots, parts being 2 for a
// complex element. Writes run length * parts slots ahead of reads, so a
// value written in step n is read in step n + length; the first length steps
// read zeros.
class PDelay {
public:
  // bits: the slots are sized for values of that many bits (0: on first
  // use).
  PDelay(int length, bool complex, int bits = 0);
  virtual ~PDelay();

  // Copies the slot at the read position into v and advances it.
  void read(simulation::WideTypedFormat& v);
  // Copies v into the slot at the write position and advances it.
  void write(const simulation::WideTypedFormat& v);

  int size;
  std::vector<simulation::WideTypedFormat> slots;
  int readPos = 0;
  int writePos;
  bool complex;
  int length;
  int bits = 0;
  // Slack cycles to add, set by SlackDelaySetup; the next output step
  // rebuilds the line with length + extra.
  int extra = 0;
};

// The sample delay's work object: one PDelay per element of output 0, with
// the complexity of input 0. Lengths come from dialog parameter 10 (one
// value for every element, or one per element), each truncated toward zero;
// a negative length, a length beyond 2^31 - 2 slots or a count that fits
// neither form is an internal restriction (the validator reports them
// first). A flexible delay (mask "flexible") queues one SlackDelaySetup per
// element on the control object when that generates hardware.
class PDelayVector : public PWork {
public:
  PDelayVector(SimStruct* S, PBlockPortInfo& ports);
  ~PDelayVector() override;

  // Rebuilds lines that received slack; reads every element with a
  // positive length from its line; true when some element has length 0
  // (those pass the current input through in executeStep).
  bool prepareOutputs(StepParam& step) override;
  int executeStep(StepParam& step) override;
  bool hasUpdate() override { return true; }
  // Writes the inputs of every element with a positive length.
  void updateStep(StepParam& step) override;

  std::vector<PDelay*> delays;
};

// Checks the delay lengths of dialog parameter 10, raising the keyed error
// of the first fault with "block": one length for every element, or one per
// element of output 0 (SAMPDELAY_VECTOR_INIT_MISMATCH with "vecsize" and
// "initlen"); a flexible delay needs a control block
// (MINIMUM_DELAY_WITHOUT_CONTROL); every length truncates to zero or more
// (NEGATIVE_SAMPLEDELAY_LENGTH, also for NaN) and fits the delay line
// (SAMPLEDELAY_LENGTH_TOO_LARGE with "length").
void validateSampleDelay(SimStruct* S, PBlockPortInfo& ports);

// Finds the slack of the delay's group in the nearest scheduled model up
// the block's subsystems and lengthens the element's delay by it.
class SlackDelaySetup : public PostCompileCommand {
public:
  SlackDelaySetup(SimStruct* S, PDelay* delay, std::string group)
      : m_block(S), m_path(ssGetPath(S)), m_delay(delay), m_group(std::move(group)) {}
  // Walks from the block's subsystem to the top: a generated model of
  // synthesis style 1 with aluFolding::isTopLevel set gives slack 0; another
  // gives its schedule's slack of the group when that is 0 or more (a
  // negative answer is remembered and the walk goes on). Without a slack:
  // FAIL_LATENCY_VARIABLE_SAMPDELAY (an error) after a negative answer,
  // else the warning UNSCHEDULED_VARIABLE_SAMPDELAY and the delay stays.
  // With slack b: the control object records it for the block and the
  // delay's extra becomes b.
  void execute(CControl* control) override;

  SimStruct* m_block;
  std::string m_path;
  PDelay* m_delay;
  std::string m_group;
};
