#pragma once
// Type-inference handlers of the benchmarks' test block types: a source that
// gives every wire one type, and a block that passes the type of its first
// port on to every wire.

#include <utility>

#include "vorsk/handler_kinds.h"
#include "vorsk/refbase.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace bench {

class SourceTypes : public vorsk::TypeInferHandler2 {
public:
  explicit SourceTypes(vorsk::PureValueRef type) : mType(std::move(type)) {}
  void inferStatic(vorsk::TypeInferAPI2& api) const override {
    vorsk::NameEnumerator wires = api.getWireNames();
    while (wires.next()) api.setWireType(wires.get(), mType);
  }

private:
  vorsk::PureValueRef mType;
};

class PassTypes : public vorsk::TypeInferHandler2 {
public:
  void inferForward(vorsk::TypeInferAPI2& api) const override {
    vorsk::NameEnumerator ports = api.getPortNames();
    vorsk::PureValueRef type = ports.next() ? api.getPortType(ports.get()) : vorsk::PureValueRef();
    vorsk::NameEnumerator wires = api.getWireNames();
    while (wires.next()) api.setWireType(wires.get(), type);
  }
};

} // namespace bench
