/*
 * Runs the simulation steps that work on model locations directly, and writes each step's name and
 * parameters to the transcript. A step holds only location numbers and settings: its execute
 * borrows the model's shared operand references, binds them to those locations, then computes
 * through them, so binding has to come before reading or writing. An output may be the same
 * location as an input, so whatever is still needed from the input is taken before the output is
 * written. The nested-model steps first select the nested instance's page, and the temporary steps
 * bypass execute and act on the model in apply.
 */
#include "simulation/plain_steps.h"

#include <cstddef>

#include "simulation/cmodel_visitor.h"
#include "simulation/simulation_messages.h"
#include "simulation/transcript.h"

namespace simulation {

namespace {
// The same string as the header's template constructor uses, so checks made in either place name
// one source.
constexpr const char* kSource = detail::kPlainStepsSource;
} // namespace

// ---------------------------------------------------------------------------
// ExecStepConst

ExecStepConst::ExecStepConst(const MPZ& value, int out) : m_value(value) { m_outAddr.push_back(out); }

void ExecStepConst::execute(ExecutionModel& m) {
  FixedRef& out = m.getOutputRef();
  m.bindToStorage(out, m_outAddr[0]);
  mpz_set(out.getRef(), m_value.value);
}

void ExecStepConst::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_constant);
  t.putParam("value", m_value);
}

std::string ExecStepConst::getClassName() const { return simulationClassName("ExecStepConst"); }

// ---------------------------------------------------------------------------
// ExecStepReduce

ExecStepReduce::ExecStepReduce(unsigned width, int out, int in)
    : ExecStep1Op<ExecStepReduce>(out, in), m_width(width) {}

// Keeps the low width-1 bits as they are and gives the top bit the weight -2^(width-1). With width
// 4, input 13 (1101) has bit 3 set, so the result is 5 - 8 = -3; input 5 (0101) has it clear and
// stays 5.
void ExecStepReduce::execute(ExecutionModel& m) {
  bindOperands(m);
  FixedRef& in = m.getFirstInputRef();
  FixedRef& out = m.getOutputRef();
  if (m_width == 0) {
    // A number of no bits has the single value 0.
    out.setZero();
    return;
  }
  // The return above guarantees a width of at least 1 here; a width of 0 would wrap to the largest
  // unsigned value.
  const unsigned top = m_width - 1;
  // The sign is taken before out is written: out may be the input location.
  const bool negative = in.testBit(top);
  // This step has a single operand, so the second input reference is free to hold 2^top. With
  // width 1 that is 1, and a set bit gives 0 - 1 = -1.
  FixedRef& half = m.getSecondInputRef();
  half.bindReset();
  pow2(half.getRef(), top);
  out.maskLower(in, top);
  if (negative)
    out.setSub(out, half);
}

void ExecStepReduce::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_reduce);
  t.putParam("width", m_width);
}

std::string ExecStepReduce::getClassName() const { return simulationClassName("ExecStepReduce"); }

// ---------------------------------------------------------------------------
// ExecStepMask

ExecStepMask::ExecStepMask(unsigned width, int out, int in) : ExecStep1Op<ExecStepMask>(out, in), m_width(width) {}

// Unlike ExecStepReduce, the top bit keeps its positive weight, so the result is never negative:
// with width 4, input -3 (low bits 1101) gives 13.
void ExecStepMask::execute(ExecutionModel& m) {
  bindOperands(m);
  m.getOutputRef().maskLower(m.getFirstInputRef(), m_width);
}

void ExecStepMask::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_mask);
  t.putParam("width", m_width);
}

std::string ExecStepMask::getClassName() const { return simulationClassName("ExecStepMask"); }

// ---------------------------------------------------------------------------
// ExecStepShiftRight

ExecStepShiftRight::ExecStepShiftRight(int shift, int out, int in)
    : ExecStep1Op<ExecStepShiftRight>(out, in), m_shift(shift) {}

// The sign of m_shift picks the direction. A shift of -3 turns 5 into 40, and a shift of 0 takes
// the multiplying branch with 2^0, which is a plain copy. GMP lets both calls work in place, so
// out and in may be one location.
void ExecStepShiftRight::execute(ExecutionModel& m) {
  bindOperands(m);
  mpz_ptr out = m.getOutputRef().getRef();
  mpz_srcptr in = m.getFirstInputRef().getRef();
  if (m_shift > 0) {
    // Rounds towards minus infinity, as an arithmetic shift does: -5 shifted by 1 gives -3, where
    // a truncating division would give -2.
    mpz_fdiv_q_2exp(out, in, static_cast<mp_bitcnt_t>(m_shift));
  } else {
    // -m_shift computed in 64 bits, so that the most negative int is exact.
    const long long left = -static_cast<long long>(m_shift);
    mpz_mul_2exp(out, in, static_cast<mp_bitcnt_t>(left));
  }
}

// The shift is written with its sign, so a left shift appears as a negative number.
void ExecStepShiftRight::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_shift);
  t.putParam("shift", m_shift);
}

std::string ExecStepShiftRight::getClassName() const { return simulationClassName("ExecStepShiftRight"); }

// ---------------------------------------------------------------------------
// ExecStepSetBit

ExecStepSetBit::ExecStepSetBit(unsigned position, int out, int in)
    : ExecStep1Op<ExecStepSetBit>(out, in), m_position(position) {}

// The output is modified, not replaced, so its earlier value matters: with position 1, an output
// of 5 (0101) becomes 7 on a non-zero input and stays 5 on a zero input.
void ExecStepSetBit::execute(ExecutionModel& m) {
  bindOperands(m);
  // Read before setBit runs, since setting the bit could change the input when both are one
  // location.
  const bool on = !m.getFirstInputRef().isZero();
  m.getOutputRef().setBit(m_position, on);
}

void ExecStepSetBit::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_setBit);
  t.putParam("pos", m_position);
}

std::string ExecStepSetBit::getClassName() const { return simulationClassName("ExecStepSetBit"); }

// ---------------------------------------------------------------------------
// ExecStepTestBit

ExecStepTestBit::ExecStepTestBit(unsigned position, int out, int in)
    : ExecStep1Op<ExecStepTestBit>(out, in), m_position(position) {}

// The result is 1 or 0, not the bit's weight. Negative inputs count as sign-extended: -2 gives 0
// at position 0 and 1 at position 5.
void ExecStepTestBit::execute(ExecutionModel& m) {
  bindOperands(m);
  const bool on = m.getFirstInputRef().testBit(m_position);
  if (on)
    m.getOutputRef().setOne();
  else
    m.getOutputRef().setZero();
}

void ExecStepTestBit::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_testBit);
  t.putParam("pos", m_position);
}

std::string ExecStepTestBit::getClassName() const { return simulationClassName("ExecStepTestBit"); }

// ---------------------------------------------------------------------------
// ExecStepLookupMap

ExecStepLookupMap::ExecStepLookupMap(int out, int in) {
  m_outAddr.push_back(out);
  m_inAddr.push_back(in);
}

// With a table holding only 3 -> 7, input 3 writes 7 and a hit flag of 1, while input 4 writes 0
// and 0. A key stored with value 0 gives the same first output as a miss, so only the hit output
// tells them apart.
void ExecStepLookupMap::execute(ExecutionModel& m) {
  FixedRef& in = m.getFirstInputRef();
  m.bindToStorage(in, m_inAddr[0]);
  // A copy of the key: the output may be the input location.
  mpz_set(m_key.value, in.getRef());
  // The iterator stays valid through both writes below, because they change model locations and
  // not the table.
  const Map::const_iterator hit = m_map.find(m_key);
  FixedRef& out = m.getOutputRef();
  m.bindToStorage(out, m_outAddr[0]);
  if (hit != m_map.end())
    mpz_set(out.getRef(), hit->second.value);
  else
    out.setZero();
  // The one output reference is bound again for the flag, so the value has to be written first. If
  // both addresses are equal, the flag is what remains.
  if (m_outAddr.size() >= 2) {
    m.bindToStorage(out, m_outAddr[1]);
    if (hit != m_map.end())
      out.setOne();
    else
      out.setZero();
  }
}

void ExecStepLookupMap::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_lookUpTable);
  // The map is sorted by key, so the transcript does not depend on the order in which entries were
  // added.
  for (const auto& [key, value] : m_map)
    t.putParam(key, value);
}

std::string ExecStepLookupMap::getClassName() const { return simulationClassName("ExecStepLookupMap"); }

// Adding a key again replaces its value, so the last call wins.
void ExecStepLookupMap::addToMap(const MPZ& key, const MPZ& value) { m_map[key] = value; }

// The two-address constructor leaves one output, so the first call appends the hit location at
// index 1, where execute looks for it; a later call replaces it.
void ExecStepLookupMap::hitOutput(int l) {
  if (m_outAddr.size() >= 2)
    m_outAddr[1] = l;
  else
    m_outAddr.push_back(l);
}

// ---------------------------------------------------------------------------
// ExecStepModelRead and ExecStepModelWrite

ExecStepModelRead::ExecStepModelRead(int out, ExecutionModel* model, InOutLocations* group, unsigned index)
    : ExecStepModelInOut<ExecStepModelRead>(model, group, index) {
  m_outAddr.push_back(out);
}

// Addresses are paired with ports by position, so outs must be in the group's port order.
ExecStepModelRead::ExecStepModelRead(const std::vector<int>& outs, ExecutionModel* model,
                                     InOutLocations* group, unsigned index)
    : ExecStepModelInOut<ExecStepModelRead>(model, group, index) {
  m_outAddr = outs;
}

// The page has to be selected before the nested steps run, so that they work on this instance's
// state, and the run has to come before the reads, which would otherwise return port values from
// before it. With no output addresses the nested model still runs.
void ExecStepModelRead::execute(ExecutionModel& m) {
  if (!selectNestedPage(m))
    return;
  m_model->executeSteps(m_group);
  FixedRef& out = m.getOutputRef();
  for (std::size_t k = 0; k < m_outAddr.size(); ++k) {
    m.bindToStorage(out, m_outAddr[k]);
    m_model->read(m_group, static_cast<unsigned>(k), out.getRef());
  }
}

// Also works for a step without a nested model or group: the model id is then -1 and the port
// lines are left out.
void ExecStepModelRead::transcribeOp(TranscriptionStep& t) const {
  transcribeNested(t, TranscriptionStep::s_modelRead);
}

std::string ExecStepModelRead::getClassName() const { return simulationClassName("ExecStepModelRead"); }

ExecStepModelWrite::ExecStepModelWrite(int in, ExecutionModel* model, InOutLocations* group, unsigned index)
    : ExecStepModelInOut<ExecStepModelWrite>(model, group, index) {
  m_inAddr.push_back(in);
}

ExecStepModelWrite::ExecStepModelWrite(const std::vector<int>& ins, ExecutionModel* model,
                                       InOutLocations* group, unsigned index)
    : ExecStepModelInOut<ExecStepModelWrite>(model, group, index) {
  m_inAddr = ins;
}

// The mirror image of ExecStepModelRead: all ports are written first, so that the single run below
// sees the complete set of new inputs.
void ExecStepModelWrite::execute(ExecutionModel& m) {
  if (!selectNestedPage(m))
    return;
  FixedRef& in = m.getFirstInputRef();
  for (std::size_t k = 0; k < m_inAddr.size(); ++k) {
    // The same reference is bound again for each address, so each value must be handed to the
    // nested model before the next pass.
    m.bindToStorage(in, m_inAddr[k]);
    m_model->write(m_group, static_cast<unsigned>(k), in.getRef());
  }
  m_model->executeSteps(m_group);
}

void ExecStepModelWrite::transcribeOp(TranscriptionStep& t) const {
  transcribeNested(t, TranscriptionStep::s_modelWrite);
}

std::string ExecStepModelWrite::getClassName() const { return simulationClassName("ExecStepModelWrite"); }

// ---------------------------------------------------------------------------
// ExecStepDualMemory

ExecStepDualMemory::ExecStepDualMemory(const OperatorInfo& info, const std::vector<int>& outs,
                                       const std::vector<int>& ins)
    : m_memory(info) {
  // One operand per present input port, indexed by its position among the
  // present ports: the two write-data ports are data operands, the others
  // control operands. The memory finds its operands by these orders.
  unsigned present = 0;
  // Relies on the port enumerators being consecutive from I_DATA_A to I_EN_B. Absent ports take no
  // index: if the first and third ports are present and the second is not, the third gets index 1
  // and its address is ins[1].
  for (int p = PDualMemory::I_DATA_A; p <= PDualMemory::I_EN_B; ++p) {
    const auto port = static_cast<PDualMemory::InputPort>(p);
    if (!m_memory.hasInputPort(port))
      continue;
    if (port == PDualMemory::I_DATA_A || port == PDualMemory::I_DATA_B)
      m_inOps.addData(present, &WideFixedType::legacy);
    else
      m_inOps.addControl(present, &WideFixedType::legacy);
    ++present;
  }
  // Both read-data outputs are registered whichever ports are present, which is why at least two
  // output addresses are required below.
  m_outOps.addData(0, &WideFixedType::legacy);
  m_outOps.addData(1, &WideFixedType::legacy);

  const bool hasFrame = SIM_CHECK_MSG(info.m_intParams.size() > 5, kSource,
                                      "A dual-memory step takes its frame location from integer parameter 5.");
  // The 0 is only a filler: without the parameter m_consistent ends up false and execute returns
  // before using the location.
  m_frameLocation = hasFrame ? info.m_intParams[5] : 0;
  m_outAddr = outs;
  m_inAddr = ins;
  const bool inputsMatch =
      SIM_CHECK_MSG(ins.size() == present, kSource,
                    "A dual-memory step needs one input address per present memory input port.");
  const bool outputsMatch = SIM_CHECK_MSG(outs.size() >= 2, kSource,
                                          "A dual-memory step needs the read-data addresses of both ports.");
  // The three checks are evaluated separately before being combined, so each one that fails is
  // reported; a single && chain would stop at the first. This flag is what keeps the address
  // indexing in execute within range.
  m_consistent = hasFrame && inputsMatch && outputsMatch;
}

void ExecStepDualMemory::execute(ExecutionModel& m) {
  if (!m_consistent) [[unlikely]]
    return;
  // Looked up on every run because the frame belongs to the model's current page, which can differ
  // from one run to the next.
  m_memory.setStorageRef(m.getStorageRef(m_frameLocation));
  // Control and data references sit in separate lists but share one address list, so the stored
  // index, not the loop counter, selects the address.
  for (std::size_t i = 0; i < m_inOps.m_ctrlRefs.size(); ++i)
    m.bindToStorage(*m_inOps.m_ctrlRefs[i], m_inAddr[m_inOps.m_ctrlIndices[i]]);
  for (std::size_t i = 0; i < m_inOps.m_dataRefs.size(); ++i)
    m.bindToStorage(*m_inOps.m_dataRefs[i], m_inAddr[m_inOps.m_dataIndices[i]]);
  for (std::size_t i = 0; i < m_outOps.m_dataRefs.size(); ++i)
    m.bindToStorage(*m_outOps.m_dataRefs[i], m_outAddr[m_outOps.m_dataIndices[i]]);
  // Comes last, since the operation works through the storage and operand references bound above.
  m_memory.applyOp(m_outOps, m_inOps);
}

void ExecStepDualMemory::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_dualMem); }

std::string ExecStepDualMemory::getClassName() const { return simulationClassName("ExecStepDualMemory"); }

// ---------------------------------------------------------------------------
// Temporaries

void ExecModelTemporary::apply(ExecutionModel& m) { m.setTemporaryBitWidth(m_index, m_width); }

// The index is written as stored, although the location it describes is -index.
void ExecModelTemporary::transcribe(TranscriptionStep& t) const {
  t.putParam("index", m_index);
  t.putParam("width", m_width);
}

// The call is made here, where *this has its concrete type, so that overload resolution picks the
// visitor's operation for this kind of step.
void ExecModelTemporary::accept(cmodel::StepVisitorCpp03& v) const { v(*this); }

std::string ExecModelTemporary::getClassName() const { return simulationClassName("ExecModelTemporary"); }

void ExecResetTemporaries::apply(ExecutionModel& m) { m.resetTemporaries(); }

void ExecResetTemporaries::transcribe(TranscriptionStep&) const {}

void ExecResetTemporaries::accept(cmodel::StepVisitorCpp03& v) const { v(*this); }

std::string ExecResetTemporaries::getClassName() const { return simulationClassName("ExecResetTemporaries"); }

} // namespace simulation
