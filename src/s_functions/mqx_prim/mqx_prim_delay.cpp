// The sample delay and its slack set-up.

#include "mqx_prim_delay.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/schedule.h"
#include "mqx_sfunc_common/tblock.h"
#include "sim_util/sim_util_internal.h"

using simulation::WideTypedFormat;

// A complex line of length 3 gets 8 slots, with reads starting at slot 0 and writes at slot 6. The
// size member must stay declared before slots, which is built from it.
PDelay::PDelay(int length, bool complex, int bits)
    : size((length + 1) * (complex ? 2 : 1)), slots(static_cast<size_t>(size)), writePos(length * (complex ? 2 : 1)),
      complex(complex), length(length), bits(bits) {
  // Room for the values up front: steps then copy into the slots without
  // allocating.
  if (bits > 0)
    for (simulation::WideTypedFormat& slot : slots) mpz_realloc2(slot.m_value, static_cast<mp_bitcnt_t>(bits));
}

PDelay::~PDelay() = default;

// Must run once per part and step, before that step's write; both positions advance alike, so
// their distance stays length * parts.
void PDelay::read(WideTypedFormat& v) {
  v = slots[static_cast<size_t>(readPos)];
  readPos = (readPos + 1) % size;
}

// For a real line of length 2, steps 0, 1 and 2 write slots 2, 0 and 1, and step 2 reads slot 2,
// the value of step 0.
void PDelay::write(const WideTypedFormat& v) {
  slots[static_cast<size_t>(writePos)] = v;
  writePos = (writePos + 1) % size;
}

namespace {

// The largest length whose complex line still counts its slots in an int.
constexpr double kMaxDelayLength = (INT_MAX - 2) / 2;

// The limit is 1073741822, whose complex line has 2147483646 slots, one below INT_MAX. The bounds
// come before the cast because converting an out-of-range double to int is undefined; 2.9 becomes
// 2.
int delayLength(double value) {
  SIM_RESTRICT(value >= 0, "nDelays >= 0", nullptr);
  SIM_RESTRICT(value <= kMaxDelayLength, "nDelays <= maxDelayLength", nullptr);
  return static_cast<int>(value);
}

} // namespace

namespace {

// Refuses a length the delay line cannot take.
void checkLength(SimStruct* S, double value) {
  // Written as a negation because NaN makes every ordered comparison false and so must land in the
  // error too.
  if (!(value > -1.0)) OSRLA_showErrorMessage("NEGATIVE_SAMPLEDELAY_LENGTH", {{"block", ssGetPath(S)}});
  if (std::trunc(value) > kMaxDelayLength) {
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(value));
    OSRLA_showErrorMessage("SAMPLEDELAY_LENGTH_TOO_LARGE", {{"block", ssGetPath(S)}, {"length", text}});
  }
}

} // namespace

void validateSampleDelay(SimStruct* S, PBlockPortInfo& ports) {
  const MatrixParam lengths = getMatrixParam(S, 10);
  const int count = lengths.getNumElements();
  const double* data = lengths.getRealData();
  // Output 0 may be touched only when the list is not empty.
  const int elements = ports.outputs.empty() ? 0 : ports.outputs[0]->vecWidth;
  if (count == 1) {
    checkLength(S, data[0]);
  } else if (count != elements) {
    OSRLA_showErrorMessage(
        "SAMPDELAY_VECTOR_INIT_MISMATCH",
        {{"block", ssGetPath(S)}, {"vecsize", std::to_string(elements)}, {"initlen", std::to_string(count)}});
  }
  // Also for a single length: the work object needs the control block.
  if (PrimMaskParameters::flexible(S)) {
    PrimMaskParameters::slackGroup(S);
    if (!getControl(S)) OSRLA_showErrorMessage("MINIMUM_DELAY_WITHOUT_CONTROL", {{"block", ssGetPath(S)}});
  }
  // Per-element lengths are checked last, so a count mismatch or a lacking control block is
  // reported before a bad element.
  if (count != 1)
    for (int i = 0; i < count; ++i) checkLength(S, data[i]);
}

PDelayVector::PDelayVector(SimStruct* S, PBlockPortInfo& ports) : PWork(S, ports) {
  const int elements = nOutputs > 0 ? outputs[0]->vecWidth : 0;
  const bool complex = nInputs > 0 && inputs[0]->complexity == 2;
  MatrixParam lengths;
  const mxArray* value = ssGetSFcnParamsCount(S) > 10 ? ssGetSFcnParam(S, 10) : nullptr;
  const bool readable = value && lengths.initializeFromArray(value) >= 0 && lengths.getRealData();
  SIM_RESTRICT(readable, "nDelays >= 0", "The delay lengths cannot be read");
  const int count = lengths.getNumElements();
  SIM_RESTRICT(count == 1 || count == elements, "false", "Code should be unreachable");
  const bool flexible = PrimMaskParameters::flexible(S);
  std::string group;
  CControl* control = nullptr;
  if (flexible) {
    group = PrimMaskParameters::slackGroup(S);
    control = getControl(S);
    SIM_RESTRICT(control != nullptr, "control != NULL", nullptr);
  }
  for (int i = 0; i < elements; ++i) {
    // A single length is read from index 0 for each element; otherwise element i has its own
    // entry.
    auto* delay = new PDelay(delayLength(lengths.getRealData()[count == 1 ? 0 : i]), complex,
                             inputs.empty() ? 0 : inputs[0]->dataType->width + 1);
    delays.push_back(delay);
    // The control pointer is looked up only for a flexible delay, so flexible has to be tested
    // first.
    if (flexible && control->m_generateHardware)
      control->ExecuteCommandAfterCompile(new SlackDelaySetup(S, delay, group));
  }
}

PDelayVector::~PDelayVector() {
  for (PDelay* d : delays) delete d;
}

bool PDelayVector::prepareOutputs(StepParam& step) {
  bool passThrough = false;
  int pos = 0;
  for (PDelay*& d : delays) {
    // The new line starts with zeros and extra 0, so the rebuild does not repeat. It drops stored
    // values and replaces the object SlackDelaySetup points to, so that command must have run
    // earlier.
    if (d->extra > 0) {
      auto* longer = new PDelay(d->length + d->extra, d->complex, d->bits);
      delete d;
      d = longer;
    }
    const int parts = d->complex ? 2 : 1;
    // Nothing is read, but pos still moves on so that later elements keep their own wires.
    if (d->length == 0) {
      passThrough = true;
      pos += parts;
      continue;
    }
    for (int p = 0; p < parts; ++p) d->read(step.outputs[pos++]);
  }
  return passThrough;
}

int PDelayVector::executeStep(StepParam& step) {
  int pos = 0;
  for (PDelay* d : delays) {
    const int parts = d->complex ? 2 : 1;
    // Elements with a positive length already got their output in prepareOutputs.
    if (d->length == 0)
      for (int p = 0; p < parts && pos + p < PORT_WIRE_LIMIT; ++p) step.outputs[pos + p] = step.inputs[pos + p];
    pos += parts;
  }
  return 0;
}

void PDelayVector::updateStep(StepParam& step) {
  const int parts = nInputs > 0 && inputs[0]->complexity == 2 ? 2 : 1;
  int pos = 0;
  for (PDelay* d : delays) {
    if (d->length > 0)
      for (int p = 0; p < parts; ++p) d->write(step.inputs[pos + p]);
    pos += parts;
  }
}

void SlackDelaySetup::execute(CControl* control) {
  bool found = false;
  bool failed = false;
  int slack = 0;
  // Leaving the body with continue still moves to the parent, so a skipped level does not end the
  // walk.
  for (TSubSystemBlock* s = FindBlock(m_path.c_str(), control, true); s && !found; s = s->m_parent) {
    CModel* model = s->HasModel() ? s->GetModel() : nullptr;
    if (!model || model->getSynthesisStyle() != 1) continue;
    if (model->getOptionValue(aluFolding::isTopLevel) != 0) {
      slack = 0;
      found = true;
      break;
    }
    // A model not scheduled yet answers nothing either way.
    const mqx::ModelSchedule* schedule = model->GetSchedule();
    if (!schedule) continue;
    // An answer of -1 here and 3 from a parent gives slack 3; the earlier failure then no longer
    // matters.
    const int answer = schedule->getSlackLatencyVariable(m_group);
    if (answer >= 0) {
      slack = answer;
      found = true;
    } else {
      failed = true;
    }
  }
  if (!found) {
    if (failed) OSRLA_showErrorMessage("FAIL_LATENCY_VARIABLE_SAMPDELAY", {{"block", m_path}});
    OSRLA_showWarningMessage("UNSCHEDULED_VARIABLE_SAMPDELAY", {{"block", m_path}});
    return;
  }
  // Slack 0 is recorded as well; it leaves extra at 0, and the line is not rebuilt.
  control->DelayIncrementedBy(m_path, slack);
  m_delay->extra = slack;
}
