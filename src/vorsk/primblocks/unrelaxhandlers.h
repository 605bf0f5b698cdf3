#pragma once
// The Boolean control ports of the primitive blocks that accept relaxed
// Booleans, for UnrelaxBoolsPass. Names are compared with key constants by
// identity of their interned values in the current context.

#include "vorsk/handler_kinds.h"
#include "vorsk/refbase.h"

namespace vorsk {
namespace internal {

// The two write enables of a dual-port memory.
class DualMemUnrelaxHandler : public UnrelaxBoolsHandler {
public:
  bool isBoolPort(PureValueRef portName) const override;
};

// The enable of a counter or a sequence.
class CounterSequenceUnrelaxHandler : public UnrelaxBoolsHandler {
public:
  bool isBoolPort(PureValueRef portName) const override;
};

// The enable and the load of a loadable counter.
class LdCounterUnrelaxHandler : public UnrelaxBoolsHandler {
public:
  bool isBoolPort(PureValueRef portName) const override;
};

// The write enable, read acknowledge and flush of a FIFO.
class FIFOUnrelaxHandler : public UnrelaxBoolsHandler {
public:
  bool isBoolPort(PureValueRef portName) const override;
};

// The control ports of a select block: names (selectPortkeyCtrl x).
class SelectUnrelaxHandler : public UnrelaxBoolsHandler {
public:
  bool isBoolPort(PureValueRef portName) const override;
};

} // namespace internal
} // namespace vorsk
