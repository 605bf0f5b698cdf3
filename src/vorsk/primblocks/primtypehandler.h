#pragma once
// The shared machinery of the primitive blocks' type rules and the rules that
// are thin uses of it. A type rule reads the block's parameters and the types
// known on its inputs and records types on ports and wires; what it cannot
// decide it leaves unset (an invalid NumTypeSpec becomes the empty type,
// which records nothing), and type inference asks again later.
//
// Data inputs of primitive blocks are the ports named by the numbers 0, 1,
// 2 ...; the main output is the wire "primWireOut", an auxiliary output the
// wire "primWireAux".

#include <cstdint>
#include <initializer_list>

#include "vorsk/handler_kinds.h"
#include "vorsk/refbase.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/value.h"

namespace vorsk {

class Context;
class NumberValue;
class StaticString;
class Port;
class Wire;

namespace internal {

// ---------------------------------------------------------------- helpers

// The type specification of a type value (invalid for an empty or non-type value).
NumTypeSpec typeSpec(const PureValueRef& type, Context* ctx);
// The type value of a spec (empty for an invalid one).
PureValueRef typeValue(const NumTypeSpec& spec, Context* ctx);
// The Boolean type: unsigned fixed point, 1 integer bit, 0 fraction bits.
NumTypeSpec boolSpec();
// Sets the widths of a fixed-point spec from arithmetic done in 64 bits; a
// width outside the int range, or a total width below one bit, invalidates
// the type specification (its type value would read back as no type).
void setCheckedFixedBits(NumTypeSpec& spec, std::int64_t intBits, std::int64_t fracBits);
// True when the value is the key value "true" itself (by identity).
bool isTrueKey(const ValueRefBase<const Value>& value);
// The number a port or wire name holds, when the name is a number.
bool nameNumber(const PureValueRef& name, int& number);
// The name of the numbered port or wire n.
PureValueRef numberName(int n, Context* ctx);
// The value as a number, when it is one and not one of the special values
// (NaN and the infinities); null otherwise.
const NumberValue* plainNumber(const ValueRefBase<const Value>& value);
// Sets the type of the type specification (nothing for an invalid one or a
// null port or wire).
void setSpec(TypeInferAPI& api, const Port* port, const NumTypeSpec& spec);
void setSpec(TypeInferAPI& api, const Wire* wire, const NumTypeSpec& spec);
// Sets the one-bit flag type shaped like the type specification (its vector
// lengths and complex flag; the plain flag for an invalid one) on each wire,
// in order.
void setFlagWires(TypeInferAPI2& api, const NumTypeSpec& shape, std::initializer_list<const StaticString*> wires);

// ---------------------------------------------------------------- the base

// Base of the primitive type rules that merge the types of all numbered
// inputs. Its own inferTypes does nothing.
class AbstractPrimTypeHandler : public TypeInferHandler {
public:
  enum AccumMode {
    ACCUM_WIDEST = 0,      // widest common type
    ACCUM_FLOAT = 1,       // widest, every input floating point
    ACCUM_LOGICAL = 2,     // bitwise logic
    ACCUM_ADD = 3,         // widest plus a carry bit per further input
    ACCUM_ADD_SIGNED = 4,  // as ACCUM_ADD, the result made signed
    ACCUM_MULTIPLY = 5,    // products
    ACCUM_BIT_JOIN = 6     // bit concatenation, every input fixed point
  };

  void inferTypes(TypeInferAPI& api) const override;

  // Merges the types of the block's numbered ports in port order by the
  // mode and sets each usable type on its port. One input without a usable
  // type makes the result invalid (the others still get their port types).
  // highest, when given, receives the highest port number (-1 without
  // numbered ports). A mode outside 0-6 is a kit restriction.
  NumTypeSpec accumInputs(TypeInferAPI& api, AccumMode mode, int* highest = nullptr) const;
};

// ---------------------------------------------------------------- thin rules

// "primWireOut" gets the widest common type of the inputs (minimum, maximum,
// saturation, positive difference, magnitude minimum and maximum).
class WidestTypeHandler : public AbstractPrimTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// "primWireOut" gets the logical merge of the inputs (and, or, xor and their
// negations).
class LogicalTypeHandler : public AbstractPrimTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// "primWireOut" and, where the block has it, "primWireAux" get the widest of
// the inputs, which must all be floating point (n-ary float functions).
class NAryFloatTypeHandler : public AbstractPrimTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// "primWireOut" gets the concatenation of the inputs, port 0 least
// significant.
class BitJoinTypeHandler : public AbstractPrimTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// ---------------------------------------------------------------- boundaries

// Signal in and out blocks: each numbered port and the wire of the same name
// share one type; the input side wins, a type known only on the output side
// flows back to both.
class SignalTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Channel in and out blocks: Boolean valid and packet-begin controls, an
// 8-bit channel number wire for a real scalar fixed-point channel input, and
// the numbered data ports passed to the wires of the same names.
class ChannelTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

} // namespace internal
} // namespace vorsk
