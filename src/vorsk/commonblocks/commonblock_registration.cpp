#include "vorsk/commonblocks/commonblock_registration.h"

#include "vorsk/commonblocks/commonblocks.h"
#include "vorsk/commonblocks/compoundpackblocks.h"
#include "vorsk/commonblocks/vectorblocks.h"
#include "vorsk/commonblocks/vectorselector.h"
#include "vorsk/context.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/latencyplaceholder.h"
#include "vorsk/scheduledmodeltypehandler.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/typepin.h"
#include "vorsk/passes/unrolling/unrollaggpass.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"

namespace vorsk {

using internal::registerNewHandler;

namespace {

void registerIfaceBlock(BlockClass& blockClass) {
  registerNewHandler<TypeInferHandler2, internal::IfaceTypeHandler>(blockClass);
  registerNewHandler<DeadBlockHandler, internal::IfaceDeadBlockHandler>(blockClass);
  registerNewHandler<DomainPropagationHandler, IndependentPortsDomainHandler>(blockClass);
}

} // namespace

void registerCommonBlockHandlers(Context* ctx) {
  ContextMgr scope(ctx);
  auto blockClass = [ctx](const StaticString& blockType) -> BlockClass& {
    return *ctx->getBlockClass(blockType.get(ctx));
  };

  registerNewHandler<TypeInferHandler2, internal::UnsupportedTypeHandler>(blockClass(A_UNSUPPORTED_BLOCK));

  {
    BlockClass& input = blockClass(A_INPUT_BLOCK);
    registerNewHandler<DeadBlockHandler, internal::VeryUnDeadBlockHandler>(input);
    registerNewHandler<TypeInferHandler, internal::InOutTypeHandler>(input);
    registerNewHandler<DomainPropagationHandler, IndependentPortsDomainHandler>(input);
  }
  {
    BlockClass& output = blockClass(A_OUTPUT_BLOCK);
    registerNewHandler<DeadBlockHandler, internal::VeryUnDeadBlockHandler>(output);
    registerNewHandler<TypeInferHandler, internal::InOutTypeHandler>(output);
    registerNewHandler<DomainPropagationHandler, IndependentPortsDomainHandler>(output);
  }
  {
    BlockClass& terminal = blockClass(A_TERMINAL_BLOCK);
    registerNewHandler<TypeInferHandler, internal::TerminalTypeHandler>(terminal);
    registerNewHandler<DomainPropagationHandler, PassthroughDomainHandler>(terminal);
  }

  {
    BlockClass& pin = blockClass(A_TYPE_PIN_BLOCK);
    registerNewHandler<TypeInferHandler, internal::TypePinTypeHandler>(pin);
    registerNewHandler<DeadBlockHandler, internal::TypePinDeadBlockHandler>(pin);
    registerNewHandler<AggregateUnrollHandler, AggregateUnrollHandlerT<internal::TypePinAggregateUnroller>>(pin);
    registerNewHandler<VectorUnrollHandler, VectorUnrollHandlerT<internal::TypePinVectorUnroller>>(pin);
    registerNewHandler<ComplexUnrollHandler, ComplexUnrollHandlerT<internal::TypePinComplexUnroller>>(pin);
    registerNewHandler<DomainPropagationHandler, IndependentPortsDomainHandler>(pin);
  }

  {
    BlockClass& model = blockClass(A_MODEL_BLOCK);
    registerNewHandler<TypeInferHandler, internal::InOutTypeHandler>(model);
    registerNewHandler<DeadBlockHandler, internal::UnDeadBlockHandler>(model);
    registerNewHandler<DomainPropagationHandler, IndependentPortsDomainHandler>(model);
  }
  registerNewHandler<DeadBlockHandler, internal::UnDeadBlockHandler>(blockClass(A_GOTO_BLOCK));

  registerNewHandler<TypeInferHandler2, internal::VecPackTypeHandler>(blockClass(A_VPACK_BLOCK));
  registerNewHandler<TypeInferHandler, internal::VecUnpackTypeHandler>(blockClass(A_VUNPACK_BLOCK));
  {
    BlockClass& concat = blockClass(A_VCONCAT_BLOCK);
    registerNewHandler<TypeInferHandler, internal::VecConcatTypeHandler>(concat);
    registerNewHandler<VectorUnrollHandler, VectorUnrollHandlerT<internal::VecConcatUnroller>>(concat);
  }
  {
    BlockClass& split = blockClass(A_VSPLIT_BLOCK);
    registerNewHandler<TypeInferHandler, internal::VecSplitTypeHandler>(split);
    registerNewHandler<VectorUnrollHandler, VectorUnrollHandlerT<internal::VecSplitUnroller>>(split);
  }
  {
    BlockClass& selector = blockClass(A_VSELECTOR_BLOCK);
    registerNewHandler<TypeInferHandler2, internal::VecSelectorTypeHandler>(selector);
    registerNewHandler<VectorUnrollHandler, VectorUnrollHandlerT<internal::VecSelectorUnroller>>(selector);
  }
  // The complex pack and unpack blocks are unrolled element-wise, one copy
  // per vector element.
  {
    BlockClass& complexPack = blockClass(A_CPACK_BLOCK);
    registerNewHandler<TypeInferHandler, internal::ComplexPackTypeHandler>(complexPack);
    registerNewHandler<VectorUnrollHandler, VectorUnrollHandler>(complexPack);
  }
  {
    BlockClass& complexUnpack = blockClass(A_CUNPACK_BLOCK);
    registerNewHandler<TypeInferHandler, internal::ComplexUnpackTypeHandler>(complexUnpack);
    registerNewHandler<VectorUnrollHandler, VectorUnrollHandler>(complexUnpack);
  }
  registerNewHandler<TypeInferHandler2, internal::AggPackTypeHandler>(blockClass(A_APACK_BLOCK));
  registerNewHandler<TypeInferHandler2, internal::AggUnpackTypeHandler>(blockClass(A_AUNPACK_BLOCK));

  registerNewHandler<TypeInferHandler2, internal::UnschedTypeHandler>(blockClass(A_UNSCHED_BLOCK));
  {
    BlockClass& boundary = blockClass(A_BOUNDARY_BLOCK);
    registerNewHandler<TypeInferHandler2, internal::BoundaryTypeHandler>(boundary);
    registerNewHandler<DomainPropagationHandler, PassthroughDomainHandler>(boundary);
  }
  {
    BlockClass& placeholder = blockClass(A_LATENCY_PLACEHOLDER_BLOCK);
    registerNewHandler<TypeInferHandler2, internal::LatencyPlaceholderTypeHandler>(placeholder);
    registerNewHandler<AggregateUnrollHandler,
                       AggregateUnrollHandlerT<internal::LatencyPlaceholderAggregateUnroller>>(placeholder);
    registerNewHandler<VectorUnrollHandler, VectorUnrollHandlerT<internal::LatencyPlaceholderVectorUnroller>>(
        placeholder);
    registerNewHandler<ComplexUnrollHandler, ComplexUnrollHandlerT<internal::LatencyPlaceholderComplexUnroller>>(
        placeholder);
    registerNewHandler<DeadBlockHandler, internal::VeryUnDeadBlockHandler>(placeholder);
  }
  {
    BlockClass& scheduled = blockClass(A_SCHEDULED_MODEL_BLOCK);
    registerNewHandler<TypeInferHandler2, internal::ScheduledModelTypeHandler>(scheduled);
    registerNewHandler<DomainPropagationHandler, internal::ScheduledModelDomainHandler>(scheduled);
  }

  registerIfaceBlock(blockClass(A_HIDDEN_IFACE_BLOCK));
  registerIfaceBlock(blockClass(A_EXT_IFACE_BLOCK));
}

} // namespace vorsk
