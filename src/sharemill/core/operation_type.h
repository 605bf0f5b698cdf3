#pragma once
// The kind of one operation of a design that is to be folded: the block
// type, the block's ordinary parameters, and the names, number types and
// schedule domains of its inputs and outputs. Operations of equal type can
// share a functional unit, so the type keys the counting, allocation,
// latencies and generation of units.
//
// An OperationType is a small handle: copies share one immutable record
// with a plain (non-atomic) count. A default handle is empty, and every
// query or comparison on an empty handle is an internal restriction.

#include <map>
#include <string>
#include <vector>

#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {
class Block;
class GlobalTypePass;
} // namespace vorsk

namespace folder {

// Orders kit values by content (the kit's deep value order), never by the
// address of the interned value, so that maps keyed by names and keys
// iterate alike in every process.
struct PureValueContentLess {
  bool operator()(const vorsk::PureValueRef& lhs, const vorsk::PureValueRef& rhs) const;
};

class OperationType {
public:
  using ParamMap = std::map<vorsk::PureValueRef, vorsk::ValueRefBase<vorsk::Value>, PureValueContentLess>;
  using NameList = std::vector<vorsk::PureValueRef>;

  OperationType();
  // Every input and output in the domain "scheduleDomainDefault".
  OperationType(const vorsk::PureValueRef& blockType, const ParamMap& params, const NameList& inputNames,
                const NameList& outputNames, const NameList& inputTypes, const NameList& outputTypes);
  OperationType(const vorsk::PureValueRef& blockType, const ParamMap& params, const NameList& inputNames,
                const NameList& outputNames, const NameList& inputTypes, const NameList& outputTypes,
                const NameList& inputDomains, const NameList& outputDomains);
  OperationType(const OperationType& other);
  OperationType& operator=(const OperationType& other);
  ~OperationType();

  // The type of a kit block under the chain of model blocks above its
  // model: inputs are the node-valued parameters that name a port of the
  // block (in parameter order), outputs the block's wires (in wire order),
  // with their types from the type pass and, when a domain analysis is
  // given, their domains ("scheduleDomainDefault" where it has none).
  static OperationType from(const vorsk::Block& block, const vorsk::RefChain& refChain,
                            vorsk::GlobalTypePass& typePass);
  static OperationType from(const vorsk::Block& block, const vorsk::RefChain& refChain,
                            vorsk::GlobalTypePass& typePass, const vorsk::DomainAnalysisInfo& domains);

  vorsk::PureValueRef getBlockTypeRef() const;
  // The pure tuple ("opType" blockType).
  vorsk::PureValueRef getName() const;
  int getNumInputs() const;
  int getNumOutputs() const;

  vorsk::PureValueRef getInputName(int input) const;
  vorsk::PureValueRef getOutputName(int output) const;
  vorsk::PureValueRef getInputType(int input) const;
  vorsk::PureValueRef getOutputType(int output) const;
  vorsk::PureValueRef getInputDomain(int input) const;
  vorsk::PureValueRef getOutputDomain(int output) const;
  // The domain is "scheduleDomainIgnore": the port needs no register.
  bool getInputIsRegisterFree(int input) const;
  bool getOutputIsRegisterFree(int output) const;
  int getInputBitWidth(int input) const;
  int getOutputBitWidth(int output) const;
  // The position of the name (first match by identity); a missing name is
  // an internal restriction.
  int getInputNumber(const vorsk::PureValueRef& name) const;
  int getOutputNumber(const vorsk::PureValueRef& name) const;

  bool isParam(const vorsk::PureValueRef& key) const;
  vorsk::ValueRefBase<vorsk::Value> getParamValue(const vorsk::PureValueRef& key) const;
  // The parameter keys in the kit's deep value order.
  std::vector<vorsk::PureValueRef> getParamsList() const;

  // False for constants and memory-mapped registers, which the scheduler
  // does not place; true for every other block type.
  bool isScheduledOpType() const;

  // Equal records by identity of their interned values; model-block types
  // compare their folding kernel tags instead of their parameters.
  bool operator==(const OperationType& other) const;
  bool operator!=(const OperationType& other) const { return !(*this == other); }
  // The deep value order of the sort keys (which leave out "modelNode").
  bool operator<(const OperationType& other) const;

  // Writes the type to the folder log: "OpType(<block type>" and ")" at
  // level 1, the ports, types and parameters between them at level 4.
  void logOpType() const;

  // The number of handles sharing this handle's record (0 for an empty
  // handle).
  int recordUseCount() const;

private:
  struct OperationTypeInternal;

  void buildOperationType(const vorsk::PureValueRef& blockType, const ParamMap& params, const NameList& inputNames,
                          const NameList& outputNames, const NameList& inputTypes, const NameList& outputTypes,
                          const NameList& inputDomains, const NameList& outputDomains);
  void release();
  const OperationTypeInternal& record() const;

  OperationTypeInternal* m_internal;
};

} // namespace folder
