#pragma once
// What an operator is built from: the description of one block instance
// (OperatorInfo), the object that keeps its state between cycles
// (OperationState and its derivatives), the record of its control inputs
// (ControlSignals) and the operand sets through which it receives its values
// (POperands).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simulation/amath.h"
#include "simulation/value_refs.h"
#include "simulation/value_types.h"
#include "simulation/var_float_ref.h"

namespace simulation {

class OperationState;

// The description of one block instance: port types, which ports are data
// and which are control signals, parameters and state placement.
struct OperatorInfo {
  using DataPort = std::pair<unsigned, const VarType*>;

  OperatorInfo() = default;
  OperatorInfo(const OperatorInfo&) = default;
  OperatorInfo& operator=(const OperatorInfo&) = default;
  // Not virtual: an information is used by value or by reference and
  // destroyed as the class it was made as.
  ~OperatorInfo() = default;

  // Element `index` of the block's array parameter (its imaginary part when
  // `imaginary`). The base leaves `value` as it is.
  virtual void initFixedParam(mpz_ptr value, unsigned index, bool imaginary) const;
  // Element `index` of the block's array parameter as a double; the base
  // gives 0.0.
  virtual double getDoubleParam(unsigned index, bool imaginary) const;

  // Appends (position, t) to the data inputs (outputs); a null type records
  // the legacy fixed type. Returns the new entry's index.
  std::uint64_t addDataPortIn(unsigned position, const VarType* t);
  std::uint64_t addDataPortOut(unsigned position, const VarType* t);
  // Appends a control input (output) position; returns the entry's index.
  std::uint64_t addControlPortIn(unsigned position);
  std::uint64_t addControlPortOut(unsigned position);

  // m_inTypes[i] when i is a valid index, otherwise the first output type.
  const VarType* getVarTypeIn(int i) const;
  // m_outTypes[i]; throws std::out_of_range("invalid vector<T> subscript")
  // outside the list.
  const VarType* getVarTypeOut(int i) const;

  std::vector<const VarType*> m_outTypes;
  std::vector<const VarType*> m_inTypes;
  std::vector<int> m_intParams;
  std::vector<std::int64_t> m_int64Params;
  std::vector<unsigned> m_ctrlPortsIn;
  std::vector<unsigned> m_ctrlPortsOut;
  std::vector<DataPort> m_dataPortsIn;
  std::vector<DataPort> m_dataPortsOut;
  // Which optional input ports the block has.
  std::vector<bool> m_inPortsPresent;
  // Carried with the information; nothing in this library reads it.
  std::vector<bool> m_auxFlags;
  OperationState* m_state = nullptr; // not owned
  int m_stateOffset = 0;

  // Set by the host before it runs a block: the block's path and its sample
  // time, used in the parameters of operator warnings.
  static std::string m_blockPath;
  static int m_sampleTime;
};

// Where an operator keeps its values between simulation cycles. A state
// answers only for its own reference kind; every other request is a
// restriction report.
class OperationState {
public:
  OperationState() = default;
  OperationState(const OperationState&) = default;
  OperationState& operator=(const OperationState&) = default;
  virtual ~OperationState();

  virtual const VarType* getVarType() const = 0;
  // Points the given vector reference at the state's value vector.
  virtual void copyVectorRefTo(VarFloatRef::VectorRef* v);
  virtual void copyVectorRefTo(DoubleRef::VectorRef* v);
  virtual void copyVectorRefTo(SingleRef::VectorRef* v);
  virtual void copyVectorRefTo(FixedRef::VectorRef* v);
  // The state's flag array.
  virtual bool* getBoolVectorRef() const;
};

// n integers, all 0, of the legacy fixed type.
class OperationFixedState : public OperationState {
public:
  explicit OperationFixedState(int n);
  OperationFixedState(const OperationFixedState&) = default;
  OperationFixedState& operator=(const OperationFixedState&) = default;

  const VarType* getVarType() const override;
  using OperationState::copyVectorRefTo;
  void copyVectorRefTo(FixedRef::VectorRef* v) override;

  std::vector<MPZ>& values() { return m_values; }
  const std::vector<MPZ>& values() const { return m_values; }

private:
  std::vector<MPZ> m_values;
};

// n flags, all false. The flags are owned and their count is not kept, so
// the object is neither copied nor assigned.
class OperationFlagsState : public OperationState {
public:
  explicit OperationFlagsState(int n);
  OperationFlagsState(const OperationFlagsState&) = delete;
  OperationFlagsState& operator=(const OperationFlagsState&) = delete;
  ~OperationFlagsState() override;

  bool* getBoolVectorRef() const override { return m_flags; }

private:
  bool* m_flags;
};

// The state of an accumulator over reference kind R: `flags` flags, then a
// matrix of `values` rows and one column of type t.
template <class R> class OperationFloatAccState : public OperationFlagsState {
public:
  OperationFloatAccState(const VarType* t, int values, int flags)
      : OperationFlagsState(flags), m_type(t), m_values(t, static_cast<unsigned>(values < 0 ? 0 : values), 1) {}

  const VarType* getVarType() const override { return m_type; }
  using OperationFlagsState::copyVectorRefTo;
  void copyVectorRefTo(typename R::VectorRef* v) override { v->setReference(m_values); }

  typename R::Array2D& values() { return m_values; }

private:
  const VarType* m_type;
  typename R::Array2D m_values;
};

// The control inputs of an operator: their positions in the step's input
// list in registration order, and the value each had at the last execution.
struct ControlSignals {
  // Appends a control input position with the value 0.
  void controlPort(unsigned position) {
    m_ctrlPorts.push_back(position);
    m_ctrlValues.push_back(0);
  }

  std::vector<unsigned> m_ctrlPorts;
  std::vector<int> m_ctrlValues;
};

// One side (inputs or outputs) of an operator's operands: control operands
// (integers) and data operands (of the reference kind R), each a position in
// the step's list and an owned reference. Copies own new references, so
// each set deletes only its own.
template <class R> struct POperands {
  enum Side { INPUTS, OUTPUTS };

  POperands() = default;

  // The operands of one side of `info`: its control ports in order, then its
  // data ports in order. Control references are always integers of the
  // legacy fixed type, whatever the reference kind of the data: a control
  // port carries an integer (a load, an enable, a flag), also beside float
  // data. Data references are of the legacy fixed type too, unless
  // `recordedTypes` is set: then each takes its port's recorded type (float
  // reference kinds need this).
  POperands(const OperatorInfo& info, Side side, bool recordedTypes = false) {
    const bool in = side == INPUTS;
    const std::vector<unsigned>& ctrl = in ? info.m_ctrlPortsIn : info.m_ctrlPortsOut;
    const std::vector<OperatorInfo::DataPort>& data = in ? info.m_dataPortsIn : info.m_dataPortsOut;
    m_ctrlIndices.reserve(ctrl.size());
    m_ctrlRefs.reserve(ctrl.size());
    for (unsigned p : ctrl)
      addControl(p);
    m_dataIndices.reserve(data.size());
    m_dataRefs.reserve(data.size());
    for (const auto& [p, type] : data)
      addData(p, recordedTypes ? type : &WideFixedType::legacy);
  }

  POperands(const POperands& other)
      : m_ctrlIndices(other.m_ctrlIndices), m_dataIndices(other.m_dataIndices) {
    duplicate(other);
  }
  POperands& operator=(const POperands& other) {
    if (this != &other) {
      release();
      m_ctrlIndices = other.m_ctrlIndices;
      m_dataIndices = other.m_dataIndices;
      duplicate(other);
    }
    return *this;
  }
  ~POperands() { release(); }

  // A control operand: an integer reference of the fixed-point type t.
  void addControl(unsigned position, const VarType* t = &WideFixedType::legacy) {
    m_ctrlIndices.push_back(position);
    m_ctrlRefs.push_back(new FixedRef(t));
  }
  void addData(unsigned position, const VarType* t) {
    m_dataIndices.push_back(position);
    m_dataRefs.push_back(new R(t));
  }

  std::vector<unsigned> m_ctrlIndices;
  std::vector<FixedRef*> m_ctrlRefs;
  std::vector<unsigned> m_dataIndices;
  std::vector<R*> m_dataRefs;

private:
  // New reference objects bound where the source's are.
  void duplicate(const POperands& other) {
    m_ctrlRefs.clear();
    m_dataRefs.clear();
    m_ctrlRefs.reserve(other.m_ctrlRefs.size());
    m_dataRefs.reserve(other.m_dataRefs.size());
    for (const FixedRef* r : other.m_ctrlRefs)
      m_ctrlRefs.push_back(new FixedRef(*r));
    for (const R* r : other.m_dataRefs)
      m_dataRefs.push_back(new R(*r));
  }
  void release() {
    for (FixedRef* r : m_ctrlRefs)
      delete r;
    for (R* r : m_dataRefs)
      delete r;
    m_ctrlRefs.clear();
    m_dataRefs.clear();
  }
};

} // namespace simulation
