#pragma once
// The no-op values of block inputs: the value under which an operation does
// nothing (0 on an enable, write-enable, load, read-acknowledge or go input
// of a state-holding block, on every input of an accumulator, counter,
// sequence or output block, and the values an external interface block
// gives for its protected ports). A shared functional unit must see that
// value on such an input while it executes none of its operations.

#include <map>
#include <utility>

#include "sharemill/core/operation_type.h"
#include "vorsk/corevalues.h"

namespace folder {

class NoOpQuery {
public:
  NoOpQuery();
  NoOpQuery(const NoOpQuery&) = default;
  NoOpQuery& operator=(const NoOpQuery&) = default;
  ~NoOpQuery() = default;

  // Whether the input needs a no-op value; never for an input in the
  // domain "scheduleDomainIgnore". An input number out of range is an
  // internal restriction.
  bool inputRequiresNoOpValue(OperationType opType, int inputNum) const;
  // The no-op value of an input that needs one; any other input is an
  // internal restriction.
  vorsk::ValueRefBase<vorsk::NumberValue> noOpValueOfInput(OperationType opType, int inputNum) const;

private:
  // (block type, input name), ordered by the content of both values.
  using NoOpInputTableEntry = std::pair<vorsk::PureValueRef, vorsk::PureValueRef>;
  struct EntryLess {
    bool operator()(const NoOpInputTableEntry& a, const NoOpInputTableEntry& b) const;
  };

  static NoOpInputTableEntry constructTableEntry(const vorsk::PureValueRef& blockType,
                                                 const vorsk::PureValueRef& inputName);
  static NoOpInputTableEntry constructTableEntry(const OperationType& opType, int inputNum);
  // The number of the first protected-port pair of an external interface
  // block that names the input and holds a number; empty where none does.
  static vorsk::ValueRefBase<vorsk::NumberValue> protectedPortValue(const OperationType& opType, int inputNum);

  std::map<NoOpInputTableEntry, vorsk::ValueRefBase<vorsk::NumberValue>, EntryLess> mInputTable;
  std::map<vorsk::PureValueRef, vorsk::ValueRefBase<vorsk::NumberValue>, PureValueContentLess> mAllInputsTable;
};

} // namespace folder
