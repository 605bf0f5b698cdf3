#pragma once
// The concrete step kinds that are not operator wrappers: bit-level work on
// one value (reduce to a signed width, mask to an unsigned width, shift, set
// and test one bit), constants, a sparse look-up table, read and write of a
// nested model, a dual-port memory on model storage, and the two steps that
// describe the model's temporaries.
//
// Every kind but the two temporary steps is an ExecStepNode and follows its
// rules (enable test in apply, transcript of the operation then "in" then
// "out" lines, hand-over to the C++ model writer as its own kind). As
// everywhere in the library, constructors take the output before the inputs.

#include <map>
#include <string>
#include <vector>

#include "simulation/amath.h"
#include "simulation/dualmem_ops.h"
#include "simulation/execution_model.h"
#include "simulation/execution_steps.h"
#include "simulation/operator_info.h"

namespace simulation {

// out = value.
class ExecStepConst : public ExecStepNode<ExecStepConst> {
public:
  ExecStepConst() = default;
  ExecStepConst(const MPZ& value, int out);
  ExecStepConst(const ExecStepConst&) = default;
  ExecStepConst& operator=(const ExecStepConst&) = default;

  void execute(ExecutionModel& m) override;
  void transcribeOp(TranscriptionStep& t) const override;
  std::string getClassName() const override;

  const MPZ& getValue() const { return m_value; }

private:
  MPZ m_value;
};

// The low `width` bits of the input read as a width-bit two's-complement
// number. A zero width gives 0.
class ExecStepReduce : public ExecStep1Op<ExecStepReduce> {
public:
  ExecStepReduce() = default;
  ExecStepReduce(unsigned width, int out, int in);
  ExecStepReduce(const ExecStepReduce&) = default;
  ExecStepReduce& operator=(const ExecStepReduce&) = default;

  void execute(ExecutionModel& m) override;
  void transcribeOp(TranscriptionStep& t) const override;
  std::string getClassName() const override;

  unsigned getWidth() const { return m_width; }

private:
  unsigned m_width = 0;
};

// The low `width` bits of the input read as an unsigned number.
class ExecStepMask : public ExecStep1Op<ExecStepMask> {
public:
  ExecStepMask() = default;
  ExecStepMask(unsigned width, int out, int in);
  ExecStepMask(const ExecStepMask&) = default;
  ExecStepMask& operator=(const ExecStepMask&) = default;

  void execute(ExecutionModel& m) override;
  void transcribeOp(TranscriptionStep& t) const override;
  std::string getClassName() const override;

  unsigned getWidth() const { return m_width; }

private:
  unsigned m_width = 0;
};

// shift > 0: arithmetic shift right (floor of in / 2^shift);
// shift <= 0: in * 2^-shift.
class ExecStepShiftRight : public ExecStep1Op<ExecStepShiftRight> {
public:
  ExecStepShiftRight() = default;
  ExecStepShiftRight(int shift, int out, int in);
  ExecStepShiftRight(const ExecStepShiftRight&) = default;
  ExecStepShiftRight& operator=(const ExecStepShiftRight&) = default;

  void execute(ExecutionModel& m) override;
  void transcribeOp(TranscriptionStep& t) const override;
  std::string getClassName() const override;

  int getShiftAmount() const { return m_shift; }

private:
  int m_shift = 0;
};

// Sets bit `position` of the output when the input is non-zero and clears it
// when the input is zero; the output's other bits keep their value.
class ExecStepSetBit : public ExecStep1Op<ExecStepSetBit> {
public:
  ExecStepSetBit() = default;
  ExecStepSetBit(unsigned position, int out, int in);
  ExecStepSetBit(const ExecStepSetBit&) = default;
  ExecStepSetBit& operator=(const ExecStepSetBit&) = default;

  void execute(ExecutionModel& m) override;
  void transcribeOp(TranscriptionStep& t) const override;
  std::string getClassName() const override;

  unsigned getPosition() const { return m_position; }

private:
  unsigned m_position = 0;
};

// out = bit `position` of the input (two's complement), as 1 or 0.
class ExecStepTestBit : public ExecStep1Op<ExecStepTestBit> {
public:
  ExecStepTestBit() = default;
  ExecStepTestBit(unsigned position, int out, int in);
  ExecStepTestBit(const ExecStepTestBit&) = default;
  ExecStepTestBit& operator=(const ExecStepTestBit&) = default;

  void execute(ExecutionModel& m) override;
  void transcribeOp(TranscriptionStep& t) const override;
  std::string getClassName() const override;

  unsigned getPosition() const { return m_position; }

private:
  unsigned m_position = 0;
};

// Orders wide integers by value.
struct MPZLess {
  bool operator()(const MPZ& a, const MPZ& b) const { return mpz_cmp(a.value, b.value) < 0; }
};

// A sparse table: out = the table's value for the input, 0 when the input is
// not a key. With a second output (the hit output) that location receives 1
// on a hit and 0 on a miss.
class ExecStepLookupMap : public ExecStepNode<ExecStepLookupMap> {
public:
  using Map = std::map<MPZ, MPZ, MPZLess>;

  ExecStepLookupMap() = default;
  ExecStepLookupMap(int out, int in);
  // Copies own their table (keys and values duplicated).
  ExecStepLookupMap(const ExecStepLookupMap&) = default;
  ExecStepLookupMap& operator=(const ExecStepLookupMap&) = default;

  void execute(ExecutionModel& m) override;
  // "LookUpTable", then one key:value line per entry in ascending key order.
  void transcribeOp(TranscriptionStep& t) const override;
  std::string getClassName() const override;

  // Inserts or overwrites the entry for key.
  void addToMap(const MPZ& key, const MPZ& value);
  // Makes l the hit output: replaces the second output when there are two
  // or more outputs, else appends l.
  void hitOutput(int l);

  const Map& getMap() const { return m_map; }

private:
  Map m_map;
  // The key being looked up, kept so that a look-up does not allocate.
  MPZ m_key;
};

// The common part of the steps that drive a nested model: the nested model
// (not owned), one of its in/out groups and the instance index of the
// nested instance. The k-th address of the step pairs with port k of the
// group. The nested model's page is the running model's page path followed
// by the instance index, selected with the running model's simulation label,
// so each instance keeps its own state for the length of a run.
template <class T> class ExecStepModelInOut : public ExecStepNode<ExecStepModelInOut<T>> {
public:
  ExecutionModel* getModel() const { return m_model; }
  InOutLocations* getInOut() const { return m_group; }
  unsigned getIndex() const { return m_index; }

protected:
  ExecStepModelInOut() = default;
  // A null model or group is refused with a restriction report; such a step
  // does nothing when it runs.
  ExecStepModelInOut(ExecutionModel* model, InOutLocations* group, unsigned index);
  ExecStepModelInOut(const ExecStepModelInOut&) = default;
  ExecStepModelInOut& operator=(const ExecStepModelInOut&) = default;

  // Selects the nested model's page for this instance; false when the step
  // has no nested model or group.
  bool selectNestedPage(ExecutionModel& m);
  // The operation name, then "model", one "port_loc" per port of the group
  // and "bb_index".
  void transcribeNested(TranscriptionStep& t, const char* name) const;

  ExecutionModel* m_model = nullptr;
  InOutLocations* m_group = nullptr;
  unsigned m_index = 0;

private:
  // The nested page path, kept so that a run does not allocate.
  std::vector<unsigned> m_path;
};

// Runs the nested model for the group, then copies the group's ports to the
// step's output addresses.
class ExecStepModelRead : public ExecStepModelInOut<ExecStepModelRead> {
public:
  ExecStepModelRead() = default;
  ExecStepModelRead(int out, ExecutionModel* model, InOutLocations* group, unsigned index);
  ExecStepModelRead(const std::vector<int>& outs, ExecutionModel* model, InOutLocations* group,
                    unsigned index);
  ExecStepModelRead(const ExecStepModelRead&) = default;
  ExecStepModelRead& operator=(const ExecStepModelRead&) = default;

  void execute(ExecutionModel& m) override;
  void transcribeOp(TranscriptionStep& t) const override;
  std::string getClassName() const override;
};

// Copies the step's input addresses to the group's ports, then runs the
// nested model for the group.
class ExecStepModelWrite : public ExecStepModelInOut<ExecStepModelWrite> {
public:
  ExecStepModelWrite() = default;
  ExecStepModelWrite(int in, ExecutionModel* model, InOutLocations* group, unsigned index);
  ExecStepModelWrite(const std::vector<int>& ins, ExecutionModel* model, InOutLocations* group,
                     unsigned index);
  ExecStepModelWrite(const ExecStepModelWrite&) = default;
  ExecStepModelWrite& operator=(const ExecStepModelWrite&) = default;

  void execute(ExecutionModel& m) override;
  void transcribeOp(TranscriptionStep& t) const override;
  std::string getClassName() const override;
};

// A dual-port memory whose bytes live in the model's store, starting at the
// frame location (integer parameter 5 of the operator information) of the
// current page. The input addresses are those of the memory's present input
// ports in port order; outputs 0 and 1 are the read data of ports A and B.
class ExecStepDualMemory : public ExecStepNode<ExecStepDualMemory> {
public:
  ExecStepDualMemory() = default;
  // An input list whose length differs from the number of present ports, an
  // output list of fewer than two addresses or a missing frame location is
  // refused with a restriction report; such a step does nothing when it runs.
  ExecStepDualMemory(const OperatorInfo& info, const std::vector<int>& outs, const std::vector<int>& ins);
  ExecStepDualMemory(const ExecStepDualMemory&) = default;
  ExecStepDualMemory& operator=(const ExecStepDualMemory&) = default;

  void execute(ExecutionModel& m) override;
  void transcribeOp(TranscriptionStep& t) const override;
  std::string getClassName() const override;

  const PDualMemory& getPrimitive() const { return m_memory; }
  int getFrameLocation() const { return m_frameLocation; }
  const POperands<FixedRef>& getInOps() const { return m_inOps; }
  const POperands<FixedRef>& getOutOps() const { return m_outOps; }

private:
  PDualMemory m_memory;
  POperands<FixedRef> m_inOps;
  POperands<FixedRef> m_outOps;
  int m_frameLocation = 0;
  bool m_consistent = false;
};

// Declares the bit width of temporary location -index.
class ExecModelTemporary : public ExecStepBase {
public:
  ExecModelTemporary() = default;
  ExecModelTemporary(unsigned width, int index) : m_width(width), m_index(index) {}
  ExecModelTemporary(const ExecModelTemporary&) = default;
  ExecModelTemporary& operator=(const ExecModelTemporary&) = default;

  void apply(ExecutionModel& m) override;
  // "index" and "width"; no name and no address lines.
  void transcribe(TranscriptionStep& t) const override;
  // Straight to the writer's operation for temporaries, without the enable
  // calls.
  void accept(cmodel::StepVisitorCpp03& v) const override;
  std::string getClassName() const override;

  unsigned getWidth() const { return m_width; }
  int getIndex() const { return m_index; }

private:
  unsigned m_width = 0;
  int m_index = 0;
};

// Resets the widths of all of the model's temporaries.
class ExecResetTemporaries : public ExecStepBase {
public:
  ExecResetTemporaries() = default;
  ExecResetTemporaries(const ExecResetTemporaries&) = default;
  ExecResetTemporaries& operator=(const ExecResetTemporaries&) = default;

  void apply(ExecutionModel& m) override;
  // Writes nothing.
  void transcribe(TranscriptionStep& t) const override;
  void accept(cmodel::StepVisitorCpp03& v) const override;
  std::string getClassName() const override;
};

// ---------------------------------------------------------------------------
// ExecStepModelInOut

namespace detail {
inline constexpr const char* kPlainStepsSource = "src/simulation/plain_steps";
}

template <class T>
ExecStepModelInOut<T>::ExecStepModelInOut(ExecutionModel* model, InOutLocations* group, unsigned index)
    : m_model(model), m_group(group), m_index(index) {
  SIM_CHECK_MSG(model != nullptr && group != nullptr, detail::kPlainStepsSource,
                "A nested-model step needs the nested model and one of its groups.");
}

template <class T> bool ExecStepModelInOut<T>::selectNestedPage(ExecutionModel& m) {
  if (!m_model || !m_group) [[unlikely]]
    return false;
  m.extendBlackBoxPath(m_path, m_index);
  m_model->selectStoragePage(m_path, m.currentUniqueSimLabel());
  return true;
}

template <class T>
void ExecStepModelInOut<T>::transcribeNested(TranscriptionStep& t, const char* name) const {
  t.putName(name);
  t.putParam("model", m_model ? m_model->getId() : -1);
  if (m_group)
    for (const ExecModelPortInfo& port : m_group->m_ports)
      t.putParam("port_loc", port.getLocation());
  t.putParam("bb_index", m_index);
}

} // namespace simulation
