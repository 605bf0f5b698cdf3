#pragma once
// The unit blocks that the widening and the operation mapping leave in a
// model to be folded: adder, multiply, double-cast, wide look-up-table and
// sensitive units. Each stands for a kit block together with the casts
// around it; its parameters record the types its inputs are cast to and
// the type of its result.
//
// The type-inference handlers let the kit type the units while they are in
// a model; DecomposeWideUnitsPass turns every unit back into kit blocks (the
// operation with its casts) before the model is generated or measured.

#include "vorsk/handler_kinds.h"
#include "vorsk/pass.h"

namespace vorsk {
class Context;
class TypeInferAPI2;
} // namespace vorsk

namespace folder {

// Adder and multiply units: the opcode port of an adder unit is one bit;
// the result takes the unit's output type, else the union of the two
// (fixed-point) input types.
class AddMulUnitTypeHandler : public vorsk::TypeInferHandler2 {
public:
  void inferStatic(vorsk::TypeInferAPI2& api) const override;
  void inferForward(vorsk::TypeInferAPI2& api) const override;
};

// Double-cast units: the result and the clip wire take their recorded
// types; the input keeps the type that arrives.
class DblCastUnitTypeHandler : public vorsk::TypeInferHandler2 {
public:
  void inferStatic(vorsk::TypeInferAPI2& api) const override;
  void inferForward(vorsk::TypeInferAPI2& api) const override;
};

// Wide look-up tables: the result takes the unit's output type, else the
// table's own type with the decorations of its data, else the type that
// holds all its data; the address keeps the type that arrives.
class WideLutUnitTypeHandler : public vorsk::TypeInferHandler2 {
public:
  void inferStatic(vorsk::TypeInferAPI2& api) const override;
  void inferForward(vorsk::TypeInferAPI2& api) const override;
};

// Sensitive units: each wire takes its recorded type; a port takes the
// type that arrives when it has no recorded type or the same one. A
// different arriving type is reported as "SENSITIVE_UNIT_WRONG_INPUT_TYPE"
// ("portName", "requiredType", "forwardingType") and leaves the port
// untyped.
class SensitiveUnitTypeHandler : public vorsk::TypeInferHandler2 {
public:
  void inferStatic(vorsk::TypeInferAPI2& api) const override;
  void inferForward(vorsk::TypeInferAPI2& api) const override;
};

// Turns every unit of a model (with a reference chain) into kit blocks named
// (unit name, role): "wideAddSub" or "wideMult" with their "preCast0",
// "preCast1" and "postCast"; "preCast", "mainCast", "clipCast" and
// "postCast" of a double cast; a look-up table (the unit itself) behind its
// "preCast" and before its "postCast"; the block of a sensitive unit's
// stored type ("sensitive") between (unit, port, "preCast") and (unit, wire,
// "postCast") casts. No unit block remains. The model's schedule-domain
// boundaries on a unit's input port or output wire move to the block that
// took that point over (the cast in front of the input where there is one,
// else the operation; the cast behind the output where there is one, else
// the rebuilt block), so that they still name an existing block.
class DecomposeWideUnitsPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(DecomposeWideUnitsPass);

public:
  DecomposeWideUnitsPass();
  ~DecomposeWideUnitsPass() override;
  void declare(vorsk::PassDeclarations& declarations) override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;
};

} // namespace folder

extern "C" {
// Registers DecomposeWideUnitsPass and the type handlers of the unit blocks
// of the context, then the widening and the mapping registrations.
void init_cfunc_wide_units(vorsk::Context* context);
}
