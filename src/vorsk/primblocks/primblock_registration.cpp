/*
 * Maps each primitive block type to the handler classes that serve it in the passes, and installs
 * that mapping in a context. Small helper templates each fix one handler kind and turn a block
 * type's key into a table row; the table is built once and shared. Installing walks the rows,
 * creates one handler per row and hands it to the context's class for that block type. Rows hold a
 * way to create a handler rather than a handler, so contexts share the table but not the objects.
 * Linking comes after the last row because it relies on the handlers being in place.
 */
#include "vorsk/primblocks/primblock_registration.h"

#include <memory>
#include <type_traits>

#include "vorsk/blockclass.h"
#include "vorsk/context.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/nons.h"
#include "vorsk/passes/unrolling/karatsuba_complex_unroller.h"
#include "vorsk/primblocks/addertyperules.h"
#include "vorsk/primblocks/boundaryunrollers.h"
#include "vorsk/primblocks/comparetyperules.h"
#include "vorsk/primblocks/complexunrollers.h"
#include "vorsk/primblocks/consttyperules.h"
#include "vorsk/primblocks/countertyperules.h"
#include "vorsk/primblocks/domainhandlers.h"
#include "vorsk/primblocks/floatfunctyperules.h"
#include "vorsk/primblocks/looptyperules.h"
#include "vorsk/primblocks/multtyperules.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/primblocks/productunrollers.h"
#include "vorsk/primblocks/selecttyperules.h"
#include "vorsk/primblocks/shifttyperules.h"
#include "vorsk/primblocks/tabletyperules.h"
#include "vorsk/primblocks/floatdecompose.h"
#include "vorsk/primblocks/unrelaxhandlers.h"
#include "vorsk/primblocks/vectorunrollers.h"
#include "vorsk/primblocks/decompose/castdecompose.h"
#include "vorsk/primblocks/decompose/composite_decompose.h"
#include "vorsk/primblocks/fusefloat/fusefloat_handlers.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/unrolling/unrollaggpass.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"

namespace vorsk {
namespace internal {

namespace {

// A registration of a new Handler object under the handler kind Kind.
template <class Kind, class Handler> PrimHandlerRegistration entry(const StaticString& blockType) {
  // Checks the pairing when the table is compiled. The factory below returns a plain BlockHandler
  // pointer, so without this check a handler filed under an unrelated kind would still compile,
  // and code that looks it up by that kind would get an object of the wrong class. A kind counts
  // as its own base here, which lets a kind be registered as its own handler. The check needs the
  // full definition of the handler class, so its header has to be included above.
  static_assert(std::is_base_of_v<Kind, Handler>, "a handler is registered under a kind it implements");
  // The row keeps the address of the key, not a copy, so the argument must be an object that
  // outlives the table; a temporary would bind to the const reference and leave a dangling
  // pointer. The type_info object lives until the program ends. The kind recorded is Kind and not
  // the handler's own class: AddFuseFloatJoinHandler is filed under FuseFloatJoinHandler. The
  // lambda captures nothing, since the class to create is fixed by the template argument; it needs
  // a default constructor, and whoever calls it owns the new object.
  return PrimHandlerRegistration{&blockType, &typeid(Kind), []() -> BlockHandler* { return new Handler(); }};
}

// The type rule of a block type, under the protocol its class implements.
template <class Handler> PrimHandlerRegistration typeRule(const StaticString& blockType) {
  using Kind = std::conditional_t<std::is_base_of_v<TypeInferHandler2, Handler>, TypeInferHandler2, TypeInferHandler>;
  // The choice is made at compile time from the base classes. ForLoopTypeHandler derives from
  // TypeInferHandler2 and is filed there; LoopTypeHandler does not and falls to TypeInferHandler.
  // A class with both bases would go to TypeInferHandler2. The second branch is a fallback and not
  // a test of its own: for a class that has neither base, the assertion in entry stops the build.
  // Moving a rule to the other protocol therefore takes a change of its base class and no change
  // to its rows.
  return entry<Kind, Handler>(blockType);
}

// The handler class cannot be deduced from the argument, so each row has to name it. This kind is
// separate from the floating-point one below, which lets A_CAST_BLOCK have a row in both groups:
// CastDecomposeHandler here and DecomposeCastFloatHandler there.
template <class Handler> PrimHandlerRegistration composite(const StaticString& blockType) {
  return entry<DecomposeCompositeHandler, Handler>(blockType);
}

// The handler may be the kind itself. Many rows pass DecomposeFloatHandler and so get its own
// behaviour, while blocks that need more name a derived class, such as
// DecomposeFloatAdderTreeHandler for A_ADD_BLOCK. DecomposeFloatHandler must therefore stay a
// class that can be created directly: a pure virtual method added to it would break those rows at
// compile time.
template <class Handler> PrimHandlerRegistration floatDecomposition(const StaticString& blockType) {
  return entry<DecomposeFloatHandler, Handler>(blockType);
}
// Split has rows for the two combined add/subtract blocks only. The adds, subtracts and negates it
// leaves behind are of block types that have rows in the join or negation groups, so a combined
// block can reach a multiply-add only by way of its split form.
template <class Handler> PrimHandlerRegistration fuseFloatSplit(const StaticString& blockType) {
  return entry<FuseFloatSplitHandler, Handler>(blockType);
}
// One class serves both A_ADD_BLOCK and A_SUB_BLOCK. The factory passes nothing to the
// constructor, so the handler is not told which row it came from and has to tell a sum from a
// difference by the block it is given. The two rows still create two separate objects.
template <class Handler> PrimHandlerRegistration fuseFloatJoin(const StaticString& blockType) {
  return entry<FuseFloatJoinHandler, Handler>(blockType);
}
// A_ADD_BLOCK and A_SUB_BLOCK have a row here as well as one for join. The rule of one handler per
// kind still holds, because the two rewrites are different kinds and are looked up apart.
template <class Handler> PrimHandlerRegistration fuseFloatNeg(const StaticString& blockType) {
  return entry<FuseFloatNegHandler, Handler>(blockType);
}

// The element-wise vector unroller and the real-and-imaginary complex one:
// objects of the handler kinds themselves.
PrimHandlerRegistration vectorDefault(const StaticString& blockType) {
  // There is no handler class to choose, so this is a plain function and not a template. It
  // creates a VectorUnrollHandler object, which means that class has to stay concrete. The default
  // is not applied by itself: a block type gets it from this table only through a row that names
  // it, so a new block type needs its own row.
  return entry<VectorUnrollHandler, VectorUnrollHandler>(blockType);
}

// Takes an unroller class and not a handler, unlike the decomposition and fuse-float helpers
// above. A row names the bare unroller, such as LoopVecUnroller, and the wrapper template turns it
// into a handler.
template <class Unroller> PrimHandlerRegistration vectorUnroller(const StaticString& blockType) {
  // The assertion in entry is applied to the wrapper, so it proves that the wrapper is a vector
  // unroll handler and says nothing about the unroller inside. A block type has either this row or
  // the default one, since both file under the same kind: A_LOOP_BLOCK has its own unroller, while
  // A_FOR_LOOP_BLOCK uses the default.
  return entry<VectorUnrollHandler, VectorUnrollHandlerT<Unroller>>(blockType);
}

// Fits blocks that can treat the real and the imaginary part apart. Addition is one: (1+2i) +
// (3+4i) is 4+6i, which is just 1+3 and 2+4. Fewer block types are listed than for vectors;
// A_AND_BLOCK, for example, has a vector row and no complex one, so this table gives it no complex
// unroller.
PrimHandlerRegistration complexDefault(const StaticString& blockType) {
  return entry<ComplexUnrollHandler, ComplexUnrollHandler>(blockType);
}

// For blocks whose parts mix, where working part by part would give a wrong result. In a product,
// (1+2i) * (3+4i) is -5+10i, while multiplying the parts separately would give 3+8i. A_MULT_BLOCK
// therefore names MultiplyKaratsubaComplexUnroller and must not be moved to the default.
template <class Unroller> PrimHandlerRegistration complexUnroller(const StaticString& blockType) {
  return entry<ComplexUnrollHandler, ComplexUnrollHandlerT<Unroller>>(blockType);
}

// This kind has no default helper, so each row names its unroller. The signal and channel blocks
// share the boundary unroller; A_DELAY_BLOCK, A_REGISTER_BLOCK and A_MUX_BLOCK share the simple
// one. No other block type gets an aggregate unroller from this table.
template <class Unroller> PrimHandlerRegistration aggregateUnroller(const StaticString& blockType) {
  return entry<AggregateUnrollHandler, AggregateUnrollHandlerT<Unroller>>(blockType);
}

// Used for the signal and channel blocks alone. The two directions of a block share a handler
// class, but signals and channels do not: signals take PassthroughDomainHandler and channels
// ChannelBoundaryDomainHandler.
template <class Handler> PrimHandlerRegistration domain(const StaticString& blockType) {
  return entry<DomainPropagationHandler, Handler>(blockType);
}

// Has a single row, for A_ENABLE_SINK_BLOCK. Its counterpart A_ENABLE_SRC_BLOCK shares the same
// type rule but has no row of this kind.
template <class Handler> PrimHandlerRegistration deadBlock(const StaticString& blockType) {
  return entry<DeadBlockHandler, Handler>(blockType);
}

// A block type needs a row here when its control ports may be given relaxed Booleans and the block
// has to see strict ones. A_COUNTER_BLOCK and A_SEQUENCE_BLOCK use the same class, while
// A_LD_COUNTER_BLOCK has one of its own.
template <class Handler> PrimHandlerRegistration unrelax(const StaticString& blockType) {
  return entry<UnrelaxBoolsHandler, Handler>(blockType);
}

} // namespace

// Each group follows the order of the primitive block types; a block type
// gets at most one handler of each kind. Groups of further kinds are added
// as their handler classes are built.
const std::vector<PrimHandlerRegistration>& primBlockRegistrations() {
  // Built on the first call and kept until the program ends; the language makes that first
  // construction run once even when several threads arrive together. Building it takes the
  // addresses of the keys and does not resolve them, so no context is needed yet. A block type
  // appears once per kind it supports: A_ADD_BLOCK has six rows, for its type rule, floating-point
  // decomposition, join, negation, vector unrolling and complex unrolling. When adding a row, look
  // for one with the same block type under the same kind, as neither the compiler nor this
  // function detects a duplicate.
  static const std::vector<PrimHandlerRegistration> table = {
      // Type rules.
      typeRule<SignalTypeHandler>(A_SIGNAL_IN_BLOCK),
      typeRule<SignalTypeHandler>(A_SIGNAL_OUT_BLOCK),
      typeRule<ChannelTypeHandler>(A_CHANNEL_IN_BLOCK),
      typeRule<ChannelTypeHandler>(A_CHANNEL_OUT_BLOCK),
      typeRule<ConstTypeHandler>(A_CONST_BLOCK),
      typeRule<CastTypeHandler>(A_CAST_BLOCK),
      typeRule<RoundTypeHandler>(A_TRUNCATE_BLOCK),
      typeRule<RoundTypeHandler>(A_TRUNCATE_TO_ZERO_BLOCK),
      typeRule<RoundTypeHandler>(A_BIASED_ROUND_BLOCK),
      typeRule<RoundTypeHandler>(A_UNBIASED_ROUND_BLOCK),
      typeRule<EqualityTypeHandler>(A_CMP_EQ_BLOCK),
      typeRule<EqualityTypeHandler>(A_CMP_NE_BLOCK),
      typeRule<CompareTypeHandler>(A_CMP_GE_BLOCK),
      typeRule<CompareTypeHandler>(A_CMP_LT_BLOCK),
      typeRule<LogicalTypeHandler>(A_AND_BLOCK),
      typeRule<LogicalReduceTypeHandler>(A_AND_REDUCE_BLOCK),
      typeRule<LogicalTypeHandler>(A_NAND_BLOCK),
      typeRule<LogicalReduceTypeHandler>(A_NAND_REDUCE_BLOCK),
      typeRule<LogicalTypeHandler>(A_OR_BLOCK),
      typeRule<LogicalReduceTypeHandler>(A_OR_REDUCE_BLOCK),
      typeRule<LogicalTypeHandler>(A_NOR_BLOCK),
      typeRule<LogicalReduceTypeHandler>(A_NOR_REDUCE_BLOCK),
      typeRule<LogicalTypeHandler>(A_XOR_BLOCK),
      typeRule<LogicalReduceTypeHandler>(A_XOR_REDUCE_BLOCK),
      typeRule<LogicalTypeHandler>(A_XNOR_BLOCK),
      typeRule<LogicalReduceTypeHandler>(A_XNOR_REDUCE_BLOCK),
      typeRule<UnaryIdentityTypeHandler>(A_NOT_BLOCK),
      typeRule<UnaryIdentityTypeHandler>(A_REVERSE_BLOCK),
      typeRule<UnaryIdentityTypeHandler>(A_DELAY_BLOCK),
      typeRule<RegisterTypeHandler>(A_REGISTER_BLOCK),
      typeRule<SyncRegisterTypeHandler>(A_SYNC_REGISTER_BLOCK),
      typeRule<FanoutTypeHandler>(A_FANOUT_BLOCK),
      typeRule<NegateTypeHandler>(A_NEG_BLOCK),
      typeRule<BarrelTypeHandler>(A_BARREL_LEFT_BLOCK),
      typeRule<BarrelTypeHandler>(A_BARREL_RIGHT_BLOCK),
      typeRule<BarrelLzcTypeHandler>(A_BARREL_RIGHT_LZC_BLOCK),
      typeRule<AddTypeHandler>(A_ADD_BLOCK),
      typeRule<AddReduceTypeHandler>(A_ADD_REDUCE_BLOCK),
      typeRule<SubtractTypeHandler>(A_SUB_BLOCK),
      typeRule<AddSubTypeHandler>(A_ADDSUB_BLOCK),
      typeRule<CompareCtrlTypeHandler>(A_COMPARECTRL_BLOCK),
      typeRule<MultiplyTypeHandler>(A_MULT_BLOCK),
      typeRule<FloatMultAddTypeHandler>(A_FLOAT_MULTADD_BLOCK),
      typeRule<FloatMultAddTypeHandler>(A_FLOAT_MULTSUB_BLOCK),
      typeRule<FloatMultAccTypeHandler>(A_FLOAT_MULTACC_BLOCK),
      typeRule<FloatAccTypeHandler>(A_FLOAT_ACC_BLOCK),
      typeRule<ScalarProductTypeHandler>(A_SCALAR_PRODUCT_BLOCK),
      typeRule<UnaryConstMultTypeHandler>(A_CONSTMULT_BLOCK),
      typeRule<AccTypeHandler>(A_ACC_BLOCK),
      typeRule<FloatClassifierTypeHandler>(A_FLOAT_CLASS_BLOCK),
      typeRule<WidestTypeHandler>(A_MIN_BLOCK),
      typeRule<WidestTypeHandler>(A_MAX_BLOCK),
      typeRule<AbsTypeHandler>(A_ABS_BLOCK),
      typeRule<WidestTypeHandler>(A_SATURATE_BLOCK),
      typeRule<MinMaxTypeHandler>(A_MINMAX_BLOCK),
      typeRule<UnaryIdentityTypeHandler>(A_RECIPROCAL_BLOCK),
      typeRule<UnaryIdentityTypeHandler>(A_RECIP_SQRT_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_LOG_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_EXP_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_SIN_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_COS_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_TAN_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_COT_BLOCK),
      typeRule<SinCosTypeHandler>(A_SINPIX_BLOCK),
      typeRule<SinCosTypeHandler>(A_COSPIX_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_TANPIX_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_COTPIX_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_ARCCOSPI_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_ARCSINPI_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_ARCTANPI_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_CUBEROOT_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_RINT_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_ROUND_BLOCK),
      typeRule<NAryFloatTypeHandler>(A_HYPOT_BLOCK),
      typeRule<NAryFloatTypeHandler>(A_HYPOT3D_BLOCK),
      typeRule<NAryFloatTypeHandler>(A_ARCTAN2_BLOCK),
      typeRule<WidestTypeHandler>(A_DIM_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_SINCOSFUSED_BLOCK),
      typeRule<SinCosTypeHandler>(A_SINCOSPIXFUSED_BLOCK),
      typeRule<AddSubFusedTypeHandler>(A_ADDSUBFUSED_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_FLOOR_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_CEIL_BLOCK),
      typeRule<NAryFloatTypeHandler>(A_MOD_BLOCK),
      typeRule<UnaryIdentityTypeHandler>(A_SQRT_BLOCK),
      typeRule<WidestTypeHandler>(A_MAGMIN_BLOCK),
      typeRule<WidestTypeHandler>(A_MAGMAX_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_EXP2_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_EXP10_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_LOG2_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_LOG10_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_EXPM1_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_LOG1P_BLOCK),
      typeRule<NAryFloatTypeHandler>(A_POW_BLOCK),
      typeRule<NAryFloatTypeHandler>(A_POWR_BLOCK),
      typeRule<LdExpFloatTypeHandler>(A_POWN_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_FRAC_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_ASIN_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_ACOS_BLOCK),
      typeRule<UnaryFloatTypeHandler>(A_ATAN_BLOCK),
      typeRule<AddSloadTypeHandler>(A_ADD_SLOAD_BLOCK),
      typeRule<UnaryFloatSelectTypeHandler>(A_POLYNOMIAL_BLOCK),
      typeRule<DivideTypeHandler>(A_DIVIDE_BLOCK),
      typeRule<NegateTypeHandler>(A_COMPLEX_CONJUGATE_BLOCK),
      typeRule<LdExpFloatTypeHandler>(A_MULT_POW2_BLOCK),
      typeRule<ILogBTypeHandler>(A_ILOGB_BLOCK),
      typeRule<BitJoinTypeHandler>(A_BIT_JOIN_BLOCK),
      typeRule<BitJoinReduceTypeHandler>(A_BIT_JOIN_REDUCE_BLOCK),
      typeRule<BitSelectTypeHandler>(A_BIT_SELECT_BLOCK),
      typeRule<ChooseBitsTypeHandler>(A_CHOOSE_BITS_BLOCK),
      typeRule<RawShiftTypeHandler>(A_RAW_SHIFT_BLOCK),
      typeRule<SelectTypeHandler>(A_SELECT_BLOCK),
      typeRule<CordicTypeHandler>(A_CORDIC_BLOCK),
      typeRule<MuxTypeHandler>(A_MUX_BLOCK),
      typeRule<DemuxTypeHandler>(A_DEMUX_BLOCK),
      typeRule<LUTTypeHandler>(A_LUT_BLOCK),
      typeRule<DualMemTypeHandler>(A_DUAL_MEM_BLOCK),
      typeRule<BitCountTypeHandler>(A_BIT_COUNT_BLOCK),
      typeRule<CounterTypeHandler>(A_COUNTER_BLOCK),
      typeRule<SequenceTypeHandler>(A_SEQUENCE_BLOCK),
      typeRule<LdCounterTypeHandler>(A_LD_COUNTER_BLOCK),
      typeRule<FIFOTypeHandler>(A_FIFO_BLOCK),
      typeRule<LoopTypeHandler>(A_LOOP_BLOCK),
      typeRule<ForLoopTypeHandler>(A_FOR_LOOP_BLOCK),
      typeRule<DecodeTypeHandler>(A_DECODE_BLOCK),
      typeRule<FixedMFuncTypeHandler>(A_FIXED_MFUNC_BLOCK),
      typeRule<FloatMFuncTypeHandler>(A_FLOAT_MFUNC_BLOCK),
      typeRule<EnableTypeHandler>(A_ENABLE_SINK_BLOCK),
      typeRule<EnableTypeHandler>(A_ENABLE_SRC_BLOCK),
      typeRule<ReadyTypeHandler>(A_READY_BLOCK),

      // Composite decomposition.
      composite<CastDecomposeHandler>(A_CAST_BLOCK),

      // Composite decomposition (the other blocks).
      composite<SyncRegisterDecomposeHandler>(A_SYNC_REGISTER_BLOCK),
      composite<FloatClassifierDecomposeHandler>(A_FLOAT_CLASS_BLOCK),
      composite<MinDecomposeHandler>(A_MIN_BLOCK),
      composite<MaxDecomposeHandler>(A_MAX_BLOCK),
      composite<AbsDecomposeHandler>(A_ABS_BLOCK),
      composite<SaturateDecomposeHandler>(A_SATURATE_BLOCK),
      composite<DimDecomposeHandler>(A_DIM_BLOCK),
      composite<AddSubFusedDecomposeHandler>(A_ADDSUBFUSED_BLOCK),
      composite<MagMinDecomposeHandler>(A_MAGMIN_BLOCK),
      composite<MagMaxDecomposeHandler>(A_MAGMAX_BLOCK),
      composite<MultPow2DecomposeHandler>(A_MULT_POW2_BLOCK),
      composite<DemuxDecomposeHandler>(A_DEMUX_BLOCK),

      // Floating-point decomposition.
      floatDecomposition<DecomposeCastFloatHandler>(A_CAST_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_NEG_BLOCK),
      floatDecomposition<DecomposeFloatAdderTreeHandler>(A_ADD_BLOCK),
      floatDecomposition<DecomposeFloatAdderHandler>(A_SUB_BLOCK),
      floatDecomposition<DecomposeFloatAdderHandler>(A_ADDSUB_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_COMPARECTRL_BLOCK),
      floatDecomposition<DecomposeFloatRoundingHandler>(A_MULT_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_FLOAT_MULTADD_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_FLOAT_MULTSUB_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_FLOAT_MULTACC_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_FLOAT_ACC_BLOCK),
      floatDecomposition<DecomposeScalarProductFloatHandler>(A_SCALAR_PRODUCT_BLOCK),
      floatDecomposition<DecomposeConstMultFloatHandler>(A_CONSTMULT_BLOCK),
      floatDecomposition<DecomposeAccFloatHandler>(A_ACC_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_MIN_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_MAX_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_ABS_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_SATURATE_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_MINMAX_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_RECIPROCAL_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_RECIP_SQRT_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_LOG_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_EXP_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_SIN_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_COS_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_TAN_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_COT_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_SINPIX_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_COSPIX_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_TANPIX_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_COTPIX_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_ARCCOSPI_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_ARCSINPI_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_ARCTANPI_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_CUBEROOT_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_RINT_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_ROUND_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_HYPOT_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_HYPOT3D_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_ARCTAN2_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_DIM_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_SINCOSFUSED_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_SINCOSPIXFUSED_BLOCK),
      floatDecomposition<DecomposeFloatRoundingHandler>(A_ADDSUBFUSED_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_CEIL_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_MOD_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_SQRT_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_MAGMIN_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_MAGMAX_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_EXP2_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_EXP10_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_LOG2_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_LOG10_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_EXPM1_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_LOG1P_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_POW_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_POWR_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_POWN_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_FRAC_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_ASIN_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_ACOS_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_ATAN_BLOCK),
      floatDecomposition<DecomposeAddSloadFloatHandler>(A_ADD_SLOAD_BLOCK),
      floatDecomposition<DecomposePolynomialFloatHandler>(A_POLYNOMIAL_BLOCK),
      floatDecomposition<DecomposeFloatRoundingHandler>(A_DIVIDE_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_MULT_POW2_BLOCK),
      floatDecomposition<DecomposeFloatHandler>(A_ILOGB_BLOCK),

      // Fuse-float split.
      fuseFloatSplit<AddSubFuseFloatSplitHandler>(A_ADDSUB_BLOCK),
      fuseFloatSplit<AddSubFusedFuseFloatSplitHandler>(A_ADDSUBFUSED_BLOCK),

      // Fuse-float join.
      fuseFloatJoin<AddFuseFloatJoinHandler>(A_ADD_BLOCK),
      fuseFloatJoin<AddFuseFloatJoinHandler>(A_SUB_BLOCK),

      // Fuse-float negation.
      fuseFloatNeg<NegFuseFloatNegHandler>(A_NEG_BLOCK),
      fuseFloatNeg<AddFuseFloatNegHandler>(A_ADD_BLOCK),
      fuseFloatNeg<AddFuseFloatNegHandler>(A_SUB_BLOCK),

      // Vector unrolling: the element-wise default.
      vectorDefault(A_CONST_BLOCK),
      vectorDefault(A_CAST_BLOCK),
      vectorDefault(A_TRUNCATE_BLOCK),
      vectorDefault(A_TRUNCATE_TO_ZERO_BLOCK),
      vectorDefault(A_BIASED_ROUND_BLOCK),
      vectorDefault(A_UNBIASED_ROUND_BLOCK),
      vectorDefault(A_CMP_EQ_BLOCK),
      vectorDefault(A_CMP_NE_BLOCK),
      vectorDefault(A_CMP_GE_BLOCK),
      vectorDefault(A_CMP_LT_BLOCK),
      vectorDefault(A_AND_BLOCK),
      vectorDefault(A_AND_REDUCE_BLOCK),
      vectorDefault(A_NAND_BLOCK),
      vectorDefault(A_NAND_REDUCE_BLOCK),
      vectorDefault(A_OR_BLOCK),
      vectorDefault(A_OR_REDUCE_BLOCK),
      vectorDefault(A_NOR_BLOCK),
      vectorDefault(A_NOR_REDUCE_BLOCK),
      vectorDefault(A_XOR_BLOCK),
      vectorDefault(A_XOR_REDUCE_BLOCK),
      vectorDefault(A_XNOR_BLOCK),
      vectorDefault(A_XNOR_REDUCE_BLOCK),
      vectorDefault(A_NOT_BLOCK),
      vectorDefault(A_REVERSE_BLOCK),
      vectorDefault(A_DELAY_BLOCK),
      vectorDefault(A_REGISTER_BLOCK),
      vectorDefault(A_FANOUT_BLOCK),
      vectorDefault(A_NEG_BLOCK),
      vectorDefault(A_BARREL_LEFT_BLOCK),
      vectorDefault(A_BARREL_RIGHT_BLOCK),
      vectorDefault(A_BARREL_RIGHT_LZC_BLOCK),
      vectorDefault(A_ADD_BLOCK),
      vectorDefault(A_SUB_BLOCK),
      vectorDefault(A_ADDSUB_BLOCK),
      vectorDefault(A_COMPARECTRL_BLOCK),
      vectorDefault(A_MULT_BLOCK),
      vectorDefault(A_FLOAT_MULTACC_BLOCK),
      vectorDefault(A_FLOAT_ACC_BLOCK),
      vectorDefault(A_CONSTMULT_BLOCK),
      vectorDefault(A_ACC_BLOCK),
      vectorDefault(A_FLOAT_CLASS_BLOCK),
      vectorDefault(A_MIN_BLOCK),
      vectorDefault(A_MAX_BLOCK),
      vectorDefault(A_ABS_BLOCK),
      vectorDefault(A_SATURATE_BLOCK),
      vectorDefault(A_MINMAX_BLOCK),
      vectorDefault(A_RECIPROCAL_BLOCK),
      vectorDefault(A_RECIP_SQRT_BLOCK),
      vectorDefault(A_LOG_BLOCK),
      vectorDefault(A_EXP_BLOCK),
      vectorDefault(A_SIN_BLOCK),
      vectorDefault(A_COS_BLOCK),
      vectorDefault(A_TAN_BLOCK),
      vectorDefault(A_COT_BLOCK),
      vectorDefault(A_SINPIX_BLOCK),
      vectorDefault(A_COSPIX_BLOCK),
      vectorDefault(A_TANPIX_BLOCK),
      vectorDefault(A_COTPIX_BLOCK),
      vectorDefault(A_ARCCOSPI_BLOCK),
      vectorDefault(A_ARCSINPI_BLOCK),
      vectorDefault(A_ARCTANPI_BLOCK),
      vectorDefault(A_CUBEROOT_BLOCK),
      vectorDefault(A_RINT_BLOCK),
      vectorDefault(A_ROUND_BLOCK),
      vectorDefault(A_HYPOT_BLOCK),
      vectorDefault(A_HYPOT3D_BLOCK),
      vectorDefault(A_ARCTAN2_BLOCK),
      vectorDefault(A_DIM_BLOCK),
      vectorDefault(A_SINCOSFUSED_BLOCK),
      vectorDefault(A_SINCOSPIXFUSED_BLOCK),
      vectorDefault(A_ADDSUBFUSED_BLOCK),
      vectorDefault(A_FLOOR_BLOCK),
      vectorDefault(A_CEIL_BLOCK),
      vectorDefault(A_MOD_BLOCK),
      vectorDefault(A_SQRT_BLOCK),
      vectorDefault(A_MAGMIN_BLOCK),
      vectorDefault(A_MAGMAX_BLOCK),
      vectorDefault(A_EXP2_BLOCK),
      vectorDefault(A_EXP10_BLOCK),
      vectorDefault(A_LOG2_BLOCK),
      vectorDefault(A_LOG10_BLOCK),
      vectorDefault(A_EXPM1_BLOCK),
      vectorDefault(A_LOG1P_BLOCK),
      vectorDefault(A_POW_BLOCK),
      vectorDefault(A_POWR_BLOCK),
      vectorDefault(A_POWN_BLOCK),
      vectorDefault(A_FRAC_BLOCK),
      vectorDefault(A_ASIN_BLOCK),
      vectorDefault(A_ACOS_BLOCK),
      vectorDefault(A_ATAN_BLOCK),
      vectorDefault(A_ADD_SLOAD_BLOCK),
      vectorDefault(A_POLYNOMIAL_BLOCK),
      vectorDefault(A_DIVIDE_BLOCK),
      vectorDefault(A_COMPLEX_CONJUGATE_BLOCK),
      vectorDefault(A_MULT_POW2_BLOCK),
      vectorDefault(A_ILOGB_BLOCK),
      vectorDefault(A_BIT_JOIN_BLOCK),
      vectorDefault(A_BIT_SELECT_BLOCK),
      vectorDefault(A_CHOOSE_BITS_BLOCK),
      vectorDefault(A_RAW_SHIFT_BLOCK),
      vectorDefault(A_SELECT_BLOCK),
      vectorDefault(A_CORDIC_BLOCK),
      vectorDefault(A_MUX_BLOCK),
      vectorDefault(A_DUAL_MEM_BLOCK),
      vectorDefault(A_BIT_COUNT_BLOCK),
      vectorDefault(A_COUNTER_BLOCK),
      vectorDefault(A_SEQUENCE_BLOCK),
      vectorDefault(A_LD_COUNTER_BLOCK),
      vectorDefault(A_FIFO_BLOCK),
      vectorDefault(A_FOR_LOOP_BLOCK),
      vectorDefault(A_DECODE_BLOCK),

      // Vector unrolling: blocks whose vector form means something else.
      vectorUnroller<PrimBoundaryVectorUnroller>(A_SIGNAL_IN_BLOCK),
      vectorUnroller<PrimBoundaryVectorUnroller>(A_SIGNAL_OUT_BLOCK),
      vectorUnroller<PrimBoundaryVectorUnroller>(A_CHANNEL_IN_BLOCK),
      vectorUnroller<PrimBoundaryVectorUnroller>(A_CHANNEL_OUT_BLOCK),
      vectorUnroller<PrimReduceVectorUnroller>(A_ADD_REDUCE_BLOCK),
      vectorUnroller<ScalarProductVectorUnroller>(A_SCALAR_PRODUCT_BLOCK),
      vectorUnroller<PrimReduceVectorUnroller>(A_BIT_JOIN_REDUCE_BLOCK),
      vectorUnroller<DemuxVectorUnroller>(A_DEMUX_BLOCK),
      vectorUnroller<LUTVectorUnroller>(A_LUT_BLOCK),
      vectorUnroller<LoopVecUnroller>(A_LOOP_BLOCK),

      // Complex unrolling.
      complexUnroller<PrimBoundaryComplexUnroller>(A_SIGNAL_IN_BLOCK),
      complexUnroller<PrimBoundaryComplexUnroller>(A_SIGNAL_OUT_BLOCK),
      complexUnroller<PrimBoundaryComplexUnroller>(A_CHANNEL_IN_BLOCK),
      complexUnroller<PrimBoundaryComplexUnroller>(A_CHANNEL_OUT_BLOCK),
      complexDefault(A_CONST_BLOCK),
      complexDefault(A_CAST_BLOCK),
      complexDefault(A_TRUNCATE_BLOCK),
      complexDefault(A_TRUNCATE_TO_ZERO_BLOCK),
      complexDefault(A_BIASED_ROUND_BLOCK),
      complexDefault(A_UNBIASED_ROUND_BLOCK),
      complexUnroller<EqualityComplexUnroller>(A_CMP_EQ_BLOCK),
      complexUnroller<EqualityComplexUnroller>(A_CMP_NE_BLOCK),
      complexDefault(A_DELAY_BLOCK),
      complexDefault(A_REGISTER_BLOCK),
      complexDefault(A_FANOUT_BLOCK),
      complexDefault(A_NEG_BLOCK),
      complexUnroller<BarrelComplexUnroller>(A_BARREL_LEFT_BLOCK),
      complexUnroller<BarrelComplexUnroller>(A_BARREL_RIGHT_BLOCK),
      complexDefault(A_ADD_BLOCK),
      complexDefault(A_ADD_REDUCE_BLOCK),
      complexDefault(A_SUB_BLOCK),
      complexUnroller<AddSubComplexUnroller>(A_ADDSUB_BLOCK),
      complexUnroller<MultiplyKaratsubaComplexUnroller>(A_MULT_BLOCK),
      complexUnroller<FloatAccComplexUnroller>(A_FLOAT_ACC_BLOCK),
      complexUnroller<ScalarProductComplexUnroller>(A_SCALAR_PRODUCT_BLOCK),
      complexUnroller<ConstMultComplexUnroller>(A_CONSTMULT_BLOCK),
      complexDefault(A_ACC_BLOCK),
      complexDefault(A_FLOAT_CLASS_BLOCK),
      complexDefault(A_SATURATE_BLOCK),
      complexDefault(A_RINT_BLOCK),
      complexDefault(A_ROUND_BLOCK),
      complexDefault(A_ADDSUBFUSED_BLOCK),
      complexDefault(A_FLOOR_BLOCK),
      complexDefault(A_CEIL_BLOCK),
      complexDefault(A_FRAC_BLOCK),
      complexUnroller<AddSloadComplexUnroller>(A_ADD_SLOAD_BLOCK),
      complexUnroller<ConjugateComplexUnroller>(A_COMPLEX_CONJUGATE_BLOCK),
      complexDefault(A_BIT_JOIN_BLOCK),
      complexDefault(A_BIT_SELECT_BLOCK),
      complexDefault(A_CHOOSE_BITS_BLOCK),
      complexUnroller<SelectComplexUnroller>(A_SELECT_BLOCK),
      complexUnroller<CordicComplexUnroller>(A_CORDIC_BLOCK),
      complexUnroller<MuxComplexUnroller>(A_MUX_BLOCK),
      complexUnroller<DemuxComplexUnroller>(A_DEMUX_BLOCK),
      complexUnroller<LUTComplexUnroller>(A_LUT_BLOCK),
      complexUnroller<DualMemComplexUnroller>(A_DUAL_MEM_BLOCK),
      complexUnroller<FIFOComplexUnroller>(A_FIFO_BLOCK),

      // Aggregate unrolling.
      aggregateUnroller<PrimBoundaryAggregateUnroller>(A_SIGNAL_IN_BLOCK),
      aggregateUnroller<PrimBoundaryAggregateUnroller>(A_SIGNAL_OUT_BLOCK),
      aggregateUnroller<PrimBoundaryAggregateUnroller>(A_CHANNEL_IN_BLOCK),
      aggregateUnroller<PrimBoundaryAggregateUnroller>(A_CHANNEL_OUT_BLOCK),
      aggregateUnroller<SimplePrimAggregateUnroller>(A_DELAY_BLOCK),
      aggregateUnroller<SimplePrimAggregateUnroller>(A_REGISTER_BLOCK),
      aggregateUnroller<SimplePrimAggregateUnroller>(A_MUX_BLOCK),

      // Clock-domain propagation.
      domain<PassthroughDomainHandler>(A_SIGNAL_IN_BLOCK),
      domain<PassthroughDomainHandler>(A_SIGNAL_OUT_BLOCK),
      domain<ChannelBoundaryDomainHandler>(A_CHANNEL_IN_BLOCK),
      domain<ChannelBoundaryDomainHandler>(A_CHANNEL_OUT_BLOCK),

      // Dead-block removal.
      deadBlock<EnableDeadBlockHandler>(A_ENABLE_SINK_BLOCK),

      // Boolean control ports of blocks that accept relaxed Booleans.
      unrelax<SelectUnrelaxHandler>(A_SELECT_BLOCK),
      unrelax<DualMemUnrelaxHandler>(A_DUAL_MEM_BLOCK),
      unrelax<CounterSequenceUnrelaxHandler>(A_COUNTER_BLOCK),
      unrelax<CounterSequenceUnrelaxHandler>(A_SEQUENCE_BLOCK),
      unrelax<LdCounterUnrelaxHandler>(A_LD_COUNTER_BLOCK),
      unrelax<FIFOUnrelaxHandler>(A_FIFO_BLOCK),
  };
  // Returned by reference, so callers read one shared table and copy no rows. It is const because
  // a change would reach each context registered later.
  return table;
}

// The table is a parameter, so the function works for a list other than the built-in one. The
// context must exist, as it is dereferenced for each row. Nothing is rolled back: if an exception
// leaves the loop, the rows before it stay registered and the linking step does not run.
void registerHandlerTable(Context* ctx, const std::vector<PrimHandlerRegistration>& table) {
  // Key constants resolve in the current context.
  ContextMgr scope(ctx);
  // Rows are installed in table order, one handler for each. A block type with several rows comes
  // up several times, and its class is then looked up again and given one more handler of a
  // different kind.
  for (const PrimHandlerRegistration& registration : table) {
    // The stored key is resolved here, against the context being filled. This late step is what
    // lets one table serve many contexts. The result is used straight away, so each block type
    // named in the table must have a class that the context can return.
    BlockClass* blockClass = ctx->getBlockClass(registration.blockType->get(ctx));
    // Held until the class owns it, so that an exception frees it.
    std::unique_ptr<BlockHandler> handler(registration.create());
    // The handler is filed under the type_info of the row's kind and not under its own dynamic
    // type, so a lookup by TypeInferHandler2 finds ForLoopTypeHandler without knowing that class.
    // The call gets a plain pointer, and the local owner still holds the object while it runs.
    blockClass->registerHandler(*registration.kind, handler.get(), true);
    // Gives up ownership without deleting the object. It has to follow the registration: placed
    // earlier, it would leak the handler if registering threw. Left out, the handler would be
    // deleted at the end of this pass through the loop while the block class still pointed to it.
    handler.release();
  }
  // Last, once the kit classes hold their handlers.
  linkNONSHandlers(*ctx);
}

} // namespace internal

// The way in from outside the internal namespace: it pairs the given context with the built-in
// table. The first call in the program also builds that table; later calls reuse it. Each call
// creates a complete new set of handlers, one for every row, so two contexts do not share handler
// objects.
void registerPrimBlockHandlers(Context* ctx) { internal::registerHandlerTable(ctx, internal::primBlockRegistrations()); }

} // namespace vorsk
