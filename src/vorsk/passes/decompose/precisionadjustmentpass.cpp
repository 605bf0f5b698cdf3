/*
 * Rewrites the output precision of blocks in place, model by model. ModelTreePass only decides
 * which models take part; the chain itself is not used further.
 */
#include "vorsk/passes/decompose/precisionadjustmentpass.h"

#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {

VORSK_PASS_DEFINITIONS(PrecisionAdjustmentPass)
PrecisionAdjustmentPass::PrecisionAdjustmentPass() = default;
PrecisionAdjustmentPass::~PrecisionAdjustmentPass() = default;

void PrecisionAdjustmentPass::declare(PassDeclarations& declarations) {
  declarations.requirePass(GlobalTypePass::sName, ParamContext());
  declarations.requirePass(ModelTreePass::sName, ParamContext());
}

void PrecisionAdjustmentPass::apply(PassContext& context) {
  ModelTreePass& tree = *context.getPass<ModelTreePass>();
  Design& design = context.getDesign();
  Context* ctx = design.getContext();
  const PureValueRef precisionKey = A_OUTPUT_PRECISION.get(ctx);
  const PureValueRef fraction = A_FRACTION_SPECIFIED.get(ctx);
  for (Model& model : design) {
    std::vector<const Block*> chain;
    if (!tree.getRefChain(model, chain)) continue;
    for (Block& block : model) {
      const TupleValue* precision = dynamic_cast<const TupleValue*>(block.findParam(precisionKey.get_ptr()));
      // Values that are not tuples, and tuples with fewer than two elements, stay as they are.
      if (!precision || precision->size() <= 1) continue;
      // A value (x, 8, 3) becomes ("fractionSpecified", 8), and later elements are dropped.
      // Applying the pass again gives the same pair. The new tuple is complete before setParam
      // replaces the old one it was read from.
      block.setParam(precisionKey,
                     ValueRefBase<Value>(PureTupleValue::get(fraction, to_pure(precision->at(1)), ctx)));
    }
  }
}

} // namespace vorsk
