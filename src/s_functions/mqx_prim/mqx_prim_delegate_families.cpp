// Every member of the unary, two-operand, stacking, fused-pair, complex
// re/im and unrolled delegate families, compiled once in this unit. The
// members over the constant multipliers come with those operators.

#include "mqx_prim_ops.h"

#include "simulation/dualmem_ops.h"
#include "simulation/execution_ops.h"
#include "simulation/loop_ops.h"

// Generates in this one unit the complete code of each delegate class listed. A line binds a
// delegate template to an operator and, where the delegate takes them, to the value kinds it works
// on: SingleRef, DoubleRef, VarFloatRef or FixedRef. The lines hold no state and need no order
// among themselves, except that a macro must be defined before its use. They run from one-operand
// delegates through two-operand, stacked, fused and complex ones to comparisons, control inputs,
// operand sets and sources. One argument list may be defined only once in the whole program, so a
// line must not be repeated.
template class CxDUnary<mqx_prim::PSin<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PSin<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PSin<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
// An explicit instantiation compiles each non-template member of the class, called or not. An
// operator that lacks something the delegate uses therefore fails to compile at its line here, not
// at the first call. When a delegate template gains a member, the operators listed with it have to
// support what that member does.
template class CxDUnary<mqx_prim::PCos<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PCos<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PCos<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
// The kind appears three times per line: inside the operator and as the two kind arguments of the
// delegate. For these functions all three agree. Changing one of them names a different class, and
// an extern template declaration of the old one would then find no definition at link time.
template class CxDUnary<mqx_prim::PTan<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PTan<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PTan<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PCot<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PCot<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PCot<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
// The inverse functions are bound to the three floating kinds. Fixed-point operands reach some
// functions by another way, the PUnaryFixed wrapper further down, so a FixedRef line in this
// pattern would ask the operator itself to handle fixed point.
template class CxDUnary<mqx_prim::PASin<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PASin<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PASin<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PACos<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PACos<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PACos<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PATan<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PATan<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PATan<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
// These are templates of their own, not options of PASin, PACos and PATan. In the C library's
// naming asinpi(1) is 0.5 where asin(1) is about 1.5708. Both sets fit the delegate equally well,
// so the compiler does not notice when one is bound in place of the other.
template class CxDUnary<mqx_prim::PASinPi<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PASinPi<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PASinPi<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PACosPi<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PACosPi<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PACosPi<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PATanPi<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PATanPi<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PATanPi<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PCbrt<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PCbrt<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PCbrt<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
// The base is chosen by the operator type alone. For 8 the natural logarithm is about 2.079, the
// base 2 logarithm is 3 and the base 10 logarithm about 0.903. The delegate arguments look the
// same for each, so the operator name is the only thing that tells them apart.
template class CxDUnary<mqx_prim::PLog<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PLog<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PLog<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PLog2<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PLog2<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PLog2<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PLog10<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PLog10<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PLog10<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
// Adding 1 before taking a logarithm loses small operands: in single precision 1 + 1e-9 rounds to
// 1, whose logarithm is 0, while log1p of 1e-9 is about 1e-9. PLog on a sum is therefore no
// replacement for this operator.
template class CxDUnary<mqx_prim::PLog1p<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PLog1p<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PLog1p<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PExp<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PExp<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PExp<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PExp2<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PExp2<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PExp2<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PExp10<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PExp10<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PExp10<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
// The counterpart of the log1p case: in single precision the exponential of 1e-9 rounds to 1, and
// subtracting 1 leaves 0, while expm1 gives about 1e-9. The subtraction has to be part of the
// operator, before the result is rounded.
template class CxDUnary<mqx_prim::PExpm1<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PExpm1<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PExpm1<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
// The VarFloatRef forms of PReciprocal and PSqrt are also the arguments of PUnaryFixed further
// down. A change to either operator for that kind therefore has to be checked against the
// fixed-point delegates too.
template class CxDUnary<mqx_prim::PReciprocal<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PReciprocal<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PReciprocal<simulation::VarFloatRef>, simulation::VarFloatRef,
                        simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PSqrt<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PSqrt<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PSqrt<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
// From PRint to PNeg each operator and kind comes as a pair, CxDUnary and CxDUnaryElementwise over
// the same three arguments. To the linker these are two separate classes, and defining one does
// not define the other. A kind added to one of these operators needs both lines if both delegates
// are to be used with it.
template class CxDUnary<mqx_prim::PRint<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnaryElementwise<mqx_prim::PRint<simulation::SingleRef>, simulation::SingleRef,
                                   simulation::SingleRef>;
template class CxDUnary<mqx_prim::PRint<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnaryElementwise<mqx_prim::PRint<simulation::DoubleRef>, simulation::DoubleRef,
                                   simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PRint<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnaryElementwise<mqx_prim::PRint<simulation::VarFloatRef>, simulation::VarFloatRef,
                                   simulation::VarFloatRef>;
// Rounding to nearest has two common rules for ties. In the C library rint(2.5) is 2 in the
// default rounding mode, and round(2.5) is 3. PRint and PRound are distinct types, so values that
// end in .5 are the ones to try when either changes.
template class CxDUnary<mqx_prim::PRound<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnaryElementwise<mqx_prim::PRound<simulation::SingleRef>, simulation::SingleRef,
                                   simulation::SingleRef>;
template class CxDUnary<mqx_prim::PRound<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnaryElementwise<mqx_prim::PRound<simulation::DoubleRef>, simulation::DoubleRef,
                                   simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PRound<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnaryElementwise<mqx_prim::PRound<simulation::VarFloatRef>, simulation::VarFloatRef,
                                   simulation::VarFloatRef>;
// Floor and ceiling move in fixed directions, not toward zero: -1.5 has floor -2 and ceiling -1,
// while 1.5 has floor 1 and ceiling 2. A test of these operators needs a negative operand with a
// fraction, since for positive ones floor and truncation agree.
template class CxDUnary<mqx_prim::PFloor<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnaryElementwise<mqx_prim::PFloor<simulation::SingleRef>, simulation::SingleRef,
                                   simulation::SingleRef>;
template class CxDUnary<mqx_prim::PFloor<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnaryElementwise<mqx_prim::PFloor<simulation::DoubleRef>, simulation::DoubleRef,
                                   simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PFloor<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnaryElementwise<mqx_prim::PFloor<simulation::VarFloatRef>, simulation::VarFloatRef,
                                   simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PCeil<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnaryElementwise<mqx_prim::PCeil<simulation::SingleRef>, simulation::SingleRef,
                                   simulation::SingleRef>;
template class CxDUnary<mqx_prim::PCeil<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnaryElementwise<mqx_prim::PCeil<simulation::DoubleRef>, simulation::DoubleRef,
                                   simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PCeil<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnaryElementwise<mqx_prim::PCeil<simulation::VarFloatRef>, simulation::VarFloatRef,
                                   simulation::VarFloatRef>;
// For negative operands a fractional part depends on the convention: -1.25 gives 0.75 when
// measured from the floor and -0.25 when measured from the truncated value. Nothing in the
// template arguments expresses that choice, so it has to be looked up in PFrac.
template class CxDUnary<mqx_prim::PFrac<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnaryElementwise<mqx_prim::PFrac<simulation::SingleRef>, simulation::SingleRef,
                                   simulation::SingleRef>;
template class CxDUnary<mqx_prim::PFrac<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnaryElementwise<mqx_prim::PFrac<simulation::DoubleRef>, simulation::DoubleRef,
                                   simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PFrac<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnaryElementwise<mqx_prim::PFrac<simulation::VarFloatRef>, simulation::VarFloatRef,
                                   simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PAbs<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnaryElementwise<mqx_prim::PAbs<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PAbs<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnaryElementwise<mqx_prim::PAbs<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PAbs<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnaryElementwise<mqx_prim::PAbs<simulation::VarFloatRef>, simulation::VarFloatRef,
                                   simulation::VarFloatRef>;
// PAbs and PNeg are the first operators in the list that also take FixedRef. In two's complement
// the most negative value has no positive counterpart: in 8 bits the magnitude of -128 is 128,
// beyond the largest value 127. The arguments name a kind and no width, so the compiler cannot
// check here that a result has the extra bit.
template class CxDUnary<mqx_prim::PAbs<simulation::FixedRef>, simulation::FixedRef, simulation::FixedRef>;
template class CxDUnaryElementwise<mqx_prim::PAbs<simulation::FixedRef>, simulation::FixedRef, simulation::FixedRef>;
template class CxDUnary<mqx_prim::PNeg<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnaryElementwise<mqx_prim::PNeg<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PNeg<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnaryElementwise<mqx_prim::PNeg<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PNeg<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnaryElementwise<mqx_prim::PNeg<simulation::VarFloatRef>, simulation::VarFloatRef,
                                   simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PNeg<simulation::FixedRef>, simulation::FixedRef, simulation::FixedRef>;
template class CxDUnaryElementwise<mqx_prim::PNeg<simulation::FixedRef>, simulation::FixedRef, simulation::FixedRef>;
// The operator comes from namespace simulation, unlike those above, and is bound to the four kinds
// with CxDUnary alone. The namespace is part of the type: a template of the same name in mqx_prim
// would be another operator and need its own lines.
template class CxDUnary<simulation::PIdentity<simulation::SingleRef>, simulation::SingleRef, simulation::SingleRef>;
template class CxDUnary<simulation::PIdentity<simulation::DoubleRef>, simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<simulation::PIdentity<simulation::VarFloatRef>, simulation::VarFloatRef,
                        simulation::VarFloatRef>;
template class CxDUnary<simulation::PIdentity<simulation::FixedRef>, simulation::FixedRef, simulation::FixedRef>;
// The sine of pi times an integer is exactly 0, but multiplying by a rounded pi first leaves a
// small residue that grows with the operand. An operator that takes the factor pi into itself is
// therefore not the same as PSin on a scaled operand. The four operators of this group are bound
// directly to VarFloatRef only.
template class CxDUnary<mqx_prim::PSinPiX<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PCosPiX<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PTanPiX<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PCotPiX<simulation::VarFloatRef>, simulation::VarFloatRef, simulation::VarFloatRef>;
// The reciprocal square root is spread over two templates: PRecipSqrt for VarFloatRef, and
// PRecipSqrtLegacy for SingleRef and DoubleRef. An edit to one does not reach the kinds of the
// other, so a change meant for the three floating kinds has to be made in both.
template class CxDUnary<mqx_prim::PRecipSqrt<simulation::VarFloatRef>, simulation::VarFloatRef,
                        simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PRecipSqrtLegacy<simulation::SingleRef>, simulation::SingleRef,
                        simulation::SingleRef>;
template class CxDUnary<mqx_prim::PRecipSqrtLegacy<simulation::DoubleRef>, simulation::DoubleRef,
                        simulation::DoubleRef>;
// Result and operand differ in kind here. The kind after the operator is that of the result,
// FixedRef for an integer exponent, and the last one is the floating operand: 10 is 1.25 * 2^3, so
// its exponent is 3. The operator itself is written with the operand's kind. Swapping the last two
// arguments would describe a fixed-point operand with a floating result.
template class CxDUnary<mqx_prim::PILogB<simulation::SingleRef>, simulation::FixedRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PILogB<simulation::DoubleRef>, simulation::FixedRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PILogB<simulation::VarFloatRef>, simulation::FixedRef, simulation::VarFloatRef>;
// PUnaryFixed takes a VarFloatRef operator as its argument, while the delegate around it sees
// FixedRef on both sides. The inner kind must therefore stay VarFloatRef even though the line is
// for fixed point. Each of the seven inner operators used this way is also bound to VarFloatRef
// directly further up.
template class CxDUnary<mqx_prim::PUnaryFixed<mqx_prim::PSinPiX<simulation::VarFloatRef>>, simulation::FixedRef,
                        simulation::FixedRef>;
template class CxDUnary<mqx_prim::PUnaryFixed<mqx_prim::PCosPiX<simulation::VarFloatRef>>, simulation::FixedRef,
                        simulation::FixedRef>;
template class CxDUnary<mqx_prim::PUnaryFixed<mqx_prim::PTanPiX<simulation::VarFloatRef>>, simulation::FixedRef,
                        simulation::FixedRef>;
template class CxDUnary<mqx_prim::PUnaryFixed<mqx_prim::PCotPiX<simulation::VarFloatRef>>, simulation::FixedRef,
                        simulation::FixedRef>;
// The remaining wrapped functions are not defined for every operand: zero has no reciprocal and a
// negative number no real square root. A fixed-point result has no NaN or infinity to show this,
// so callers cannot recognise such an operand from the kind of the result.
template class CxDUnary<mqx_prim::PUnaryFixed<mqx_prim::PRecipSqrt<simulation::VarFloatRef>>, simulation::FixedRef,
                        simulation::FixedRef>;
template class CxDUnary<mqx_prim::PUnaryFixed<mqx_prim::PReciprocal<simulation::VarFloatRef>>, simulation::FixedRef,
                        simulation::FixedRef>;
template class CxDUnary<mqx_prim::PUnaryFixed<mqx_prim::PSqrt<simulation::VarFloatRef>>, simulation::FixedRef,
                        simulation::FixedRef>;
// A conversion spells its pair of kinds twice, once for PConvertWithShift and once for the
// delegate, result kind first in both places. The three floating result kinds take four operand
// kinds each and FixedRef takes the three floating ones, which makes 15 pairs. With two delegates
// per pair that is 30 definitions.
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::SingleRef, simulation::SingleRef>,
                        simulation::SingleRef, simulation::SingleRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::SingleRef, simulation::SingleRef>,
                                   simulation::SingleRef, simulation::SingleRef>;
// The order of the pair matters: SingleRef from DoubleRef and DoubleRef from SingleRef are
// different classes, and both are listed. The first direction can round, since a double such as
// 0.1 has no exact single, whereas any finite single is also exactly a double.
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::SingleRef, simulation::DoubleRef>,
                        simulation::SingleRef, simulation::DoubleRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::SingleRef, simulation::DoubleRef>,
                                   simulation::SingleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::SingleRef, simulation::VarFloatRef>,
                        simulation::SingleRef, simulation::VarFloatRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::SingleRef, simulation::VarFloatRef>,
                                   simulation::SingleRef, simulation::VarFloatRef>;
// A fixed-point operand may have more digits than the floating result can hold. The integer
// 16777217, which is 2^24 + 1, has no single precision value and has to become a neighbour, while
// a double still holds it exactly and reaches the same limit only beyond 2^53.
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::SingleRef, simulation::FixedRef>, simulation::SingleRef,
                        simulation::FixedRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::SingleRef, simulation::FixedRef>,
                                   simulation::SingleRef, simulation::FixedRef>;
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::DoubleRef, simulation::SingleRef>,
                        simulation::DoubleRef, simulation::SingleRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::DoubleRef, simulation::SingleRef>,
                                   simulation::DoubleRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::DoubleRef, simulation::DoubleRef>,
                        simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::DoubleRef, simulation::DoubleRef>,
                                   simulation::DoubleRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::DoubleRef, simulation::VarFloatRef>,
                        simulation::DoubleRef, simulation::VarFloatRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::DoubleRef, simulation::VarFloatRef>,
                                   simulation::DoubleRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::DoubleRef, simulation::FixedRef>, simulation::DoubleRef,
                        simulation::FixedRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::DoubleRef, simulation::FixedRef>,
                                   simulation::DoubleRef, simulation::FixedRef>;
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::VarFloatRef, simulation::SingleRef>,
                        simulation::VarFloatRef, simulation::SingleRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::VarFloatRef, simulation::SingleRef>,
                                   simulation::VarFloatRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::VarFloatRef, simulation::DoubleRef>,
                        simulation::VarFloatRef, simulation::DoubleRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::VarFloatRef, simulation::DoubleRef>,
                                   simulation::VarFloatRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::VarFloatRef, simulation::VarFloatRef>,
                        simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::VarFloatRef, simulation::VarFloatRef>,
                                   simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::VarFloatRef, simulation::FixedRef>,
                        simulation::VarFloatRef, simulation::FixedRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::VarFloatRef, simulation::FixedRef>,
                                   simulation::VarFloatRef, simulation::FixedRef>;
// With FixedRef as the result, the operand can hold things the result cannot: NaN, infinities,
// magnitudes out of range and fractions finer than the last bit. The arguments only join the kinds
// and say nothing about rounding or overflow, so those cases must be considered wherever the
// operator is set up.
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::FixedRef, simulation::SingleRef>, simulation::FixedRef,
                        simulation::SingleRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::FixedRef, simulation::SingleRef>,
                                   simulation::FixedRef, simulation::SingleRef>;
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::FixedRef, simulation::DoubleRef>, simulation::FixedRef,
                        simulation::DoubleRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::FixedRef, simulation::DoubleRef>,
                                   simulation::FixedRef, simulation::DoubleRef>;
template class CxDUnary<mqx_prim::PConvertWithShift<simulation::FixedRef, simulation::VarFloatRef>,
                        simulation::FixedRef, simulation::VarFloatRef>;
template class CxDUnaryElementwise<mqx_prim::PConvertWithShift<simulation::FixedRef, simulation::VarFloatRef>,
                                   simulation::FixedRef, simulation::VarFloatRef>;
// These operators are plain classes and not templates over a kind, so no angle brackets follow
// their names. The delegate still needs its two kinds, and FixedRef has to be given for both
// result and operand.
template class CxDUnary<simulation::PBitExtract, simulation::FixedRef, simulation::FixedRef>;
template class CxDUnaryElementwise<simulation::PBitExtract, simulation::FixedRef, simulation::FixedRef>;
template class CxDUnary<simulation::PChooseBits, simulation::FixedRef, simulation::FixedRef>;
template class CxDUnaryElementwise<simulation::PChooseBits, simulation::FixedRef, simulation::FixedRef>;
// The complement and the reversal of a bit pattern depend on its width and not just on its value.
// Reversing 0001 in 4 bits gives 1000, and the same value held in 8 bits gives 10000000. An
// operand whose declared width is off thus yields another result even when its value is right.
template class CxDUnary<simulation::PNot, simulation::FixedRef, simulation::FixedRef>;
template class CxDUnary<simulation::PBitRev, simulation::FixedRef, simulation::FixedRef>;
// The integer argument is part of the type, so the forms with 0 and 1 are two classes and each
// needs its line; another number would name a class without a definition here. A reduction folds
// the bits of one operand: for 1011 the and is 0, the or is 1 and the exclusive or is 1.
template class CxDUnary<simulation::PAndReduce<0>, simulation::FixedRef, simulation::FixedRef>;
template class CxDUnary<simulation::PAndReduce<1>, simulation::FixedRef, simulation::FixedRef>;
template class CxDUnary<simulation::POrReduce<0>, simulation::FixedRef, simulation::FixedRef>;
template class CxDUnary<simulation::POrReduce<1>, simulation::FixedRef, simulation::FixedRef>;
template class CxDUnary<simulation::PXOrReduce<0>, simulation::FixedRef, simulation::FixedRef>;
template class CxDUnary<simulation::PXOrReduce<1>, simulation::FixedRef, simulation::FixedRef>;
// CxDReduce2Op has one kind argument where CxDUnary has two, so a line cannot name a result kind
// apart from the operands. The operators from here to PPowr are bound to the three floating kinds
// with this delegate alone. Operand order counts for a quotient: 6 over 3 is 2, and 3 over 6 is
// 0.5.
template class CxDReduce2Op<mqx_prim::PDivOp<simulation::SingleRef>, simulation::SingleRef>;
template class CxDReduce2Op<mqx_prim::PDivOp<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDReduce2Op<mqx_prim::PDivOp<simulation::VarFloatRef>, simulation::VarFloatRef>;
// The C function atan2 takes the y coordinate first: atan2(1, 0) is about 1.5708 and atan2(0, 1)
// is 0. Exchanged operands still compile and run, so the order has to be checked by value.
template class CxDReduce2Op<mqx_prim::PATan2<simulation::SingleRef>, simulation::SingleRef>;
template class CxDReduce2Op<mqx_prim::PATan2<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDReduce2Op<mqx_prim::PATan2<simulation::VarFloatRef>, simulation::VarFloatRef>;
// A hypotenuse built from separate products can overflow although its result fits. In single
// precision the square of 1e30 is out of range, yet the hypotenuse of 1e30 and 1e30 is about
// 1.41e30. Two PMultOp steps, a sum and PSqrt are for that reason no equal substitute.
template class CxDReduce2Op<mqx_prim::PHypot<simulation::SingleRef>, simulation::SingleRef>;
template class CxDReduce2Op<mqx_prim::PHypot<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDReduce2Op<mqx_prim::PHypot<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDReduce2Op<mqx_prim::PPow<simulation::SingleRef>, simulation::SingleRef>;
template class CxDReduce2Op<mqx_prim::PPow<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDReduce2Op<mqx_prim::PPow<simulation::VarFloatRef>, simulation::VarFloatRef>;
// In OpenCL terms powr is meant for bases of zero or more, while pow also takes a negative base
// with an integer exponent, as in (-2)^3 = -8. PPow and PPowr share the delegate and the kinds, so
// only the operator name separates the two behaviours.
template class CxDReduce2Op<mqx_prim::PPowr<simulation::SingleRef>, simulation::SingleRef>;
template class CxDReduce2Op<mqx_prim::PPowr<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDReduce2Op<mqx_prim::PPowr<simulation::VarFloatRef>, simulation::VarFloatRef>;
// From here to PDim on FixedRef each operator comes with three delegates: the plain one, a
// componentwise wrapper and an elementwise one. Seven operators over four kinds make 84
// definitions, in four blocks of 21 with the operators in the same order. A new operator for this
// group needs its three lines in each block whose kind it supports.
template class CxDReduce2Op<simulation::PMultOp<simulation::SingleRef>, simulation::SingleRef>;
// The argument here is a whole delegate class and not an operator, so the CxDReduce2Op type is
// written out inside. It has to match the line above exactly. The wrapper receives its operator
// and kind through that inner type only, so changing the kind means changing it in both inner
// places.
template class CxDComponentwiseReduce<CxDReduce2Op<simulation::PMultOp<simulation::SingleRef>, simulation::SingleRef>>;
// This delegate takes the operator and the kind directly, unlike the wrapper above. Nesting a
// CxDReduce2Op type here would put a delegate where an operator is expected.
template class CxD2InputsElementwise<simulation::PMultOp<simulation::SingleRef>, simulation::SingleRef>;
// A difference is not symmetric: 5 - 3 is 2 and 3 - 5 is -2. The three delegates of this operator
// must therefore agree on which input is the first operand.
template class CxDReduce2Op<simulation::PSubOp<simulation::SingleRef>, simulation::SingleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<simulation::PSubOp<simulation::SingleRef>, simulation::SingleRef>>;
template class CxD2InputsElementwise<simulation::PSubOp<simulation::SingleRef>, simulation::SingleRef>;
template class CxDReduce2Op<mqx_prim::PMax<simulation::SingleRef>, simulation::SingleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMax<simulation::SingleRef>, simulation::SingleRef>>;
template class CxD2InputsElementwise<mqx_prim::PMax<simulation::SingleRef>, simulation::SingleRef>;
template class CxDReduce2Op<mqx_prim::PMin<simulation::SingleRef>, simulation::SingleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMin<simulation::SingleRef>, simulation::SingleRef>>;
template class CxD2InputsElementwise<mqx_prim::PMin<simulation::SingleRef>, simulation::SingleRef>;
// Order by magnitude is not order by value: of -5 and 3 the first is larger in magnitude and the
// second larger in value. PMagMax and PMagMin are separate types from PMax and PMin, and the two
// pairs agree only while the operands are not negative.
template class CxDReduce2Op<mqx_prim::PMagMax<simulation::SingleRef>, simulation::SingleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMagMax<simulation::SingleRef>, simulation::SingleRef>>;
template class CxD2InputsElementwise<mqx_prim::PMagMax<simulation::SingleRef>, simulation::SingleRef>;
template class CxDReduce2Op<mqx_prim::PMagMin<simulation::SingleRef>, simulation::SingleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMagMin<simulation::SingleRef>, simulation::SingleRef>>;
template class CxD2InputsElementwise<mqx_prim::PMagMin<simulation::SingleRef>, simulation::SingleRef>;
// The C function fdim is the positive difference: fdim(5, 3) is 2 and fdim(3, 5) is 0. It is thus
// neither PSubOp nor the absolute value of a difference, and it depends on operand order as well.
template class CxDReduce2Op<mqx_prim::PDim<simulation::SingleRef>, simulation::SingleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PDim<simulation::SingleRef>, simulation::SingleRef>>;
template class CxD2InputsElementwise<mqx_prim::PDim<simulation::SingleRef>, simulation::SingleRef>;
// The DoubleRef block repeats the SingleRef block line by line. Keeping the operators in the same
// order lets the blocks be compared directly, which is the easiest way to see that an operator was
// added to each kind.
template class CxDReduce2Op<simulation::PMultOp<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<simulation::PMultOp<simulation::DoubleRef>, simulation::DoubleRef>>;
template class CxD2InputsElementwise<simulation::PMultOp<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDReduce2Op<simulation::PSubOp<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<simulation::PSubOp<simulation::DoubleRef>, simulation::DoubleRef>>;
template class CxD2InputsElementwise<simulation::PSubOp<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDReduce2Op<mqx_prim::PMax<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMax<simulation::DoubleRef>, simulation::DoubleRef>>;
template class CxD2InputsElementwise<mqx_prim::PMax<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDReduce2Op<mqx_prim::PMin<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMin<simulation::DoubleRef>, simulation::DoubleRef>>;
template class CxD2InputsElementwise<mqx_prim::PMin<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDReduce2Op<mqx_prim::PMagMax<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMagMax<simulation::DoubleRef>, simulation::DoubleRef>>;
template class CxD2InputsElementwise<mqx_prim::PMagMax<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDReduce2Op<mqx_prim::PMagMin<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMagMin<simulation::DoubleRef>, simulation::DoubleRef>>;
template class CxD2InputsElementwise<mqx_prim::PMagMin<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDReduce2Op<mqx_prim::PDim<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PDim<simulation::DoubleRef>, simulation::DoubleRef>>;
template class CxD2InputsElementwise<mqx_prim::PDim<simulation::DoubleRef>, simulation::DoubleRef>;
// The same 21 definitions for VarFloatRef. Some wrapper types are broken over two lines for length
// only; the inner CxDReduce2Op type is still the one defined just before.
template class CxDReduce2Op<simulation::PMultOp<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDComponentwiseReduce<
    CxDReduce2Op<simulation::PMultOp<simulation::VarFloatRef>, simulation::VarFloatRef>>;
template class CxD2InputsElementwise<simulation::PMultOp<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDReduce2Op<simulation::PSubOp<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDComponentwiseReduce<
    CxDReduce2Op<simulation::PSubOp<simulation::VarFloatRef>, simulation::VarFloatRef>>;
template class CxD2InputsElementwise<simulation::PSubOp<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDReduce2Op<mqx_prim::PMax<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMax<simulation::VarFloatRef>, simulation::VarFloatRef>>;
template class CxD2InputsElementwise<mqx_prim::PMax<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDReduce2Op<mqx_prim::PMin<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMin<simulation::VarFloatRef>, simulation::VarFloatRef>>;
template class CxD2InputsElementwise<mqx_prim::PMin<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDReduce2Op<mqx_prim::PMagMax<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDComponentwiseReduce<
    CxDReduce2Op<mqx_prim::PMagMax<simulation::VarFloatRef>, simulation::VarFloatRef>>;
template class CxD2InputsElementwise<mqx_prim::PMagMax<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDReduce2Op<mqx_prim::PMagMin<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDComponentwiseReduce<
    CxDReduce2Op<mqx_prim::PMagMin<simulation::VarFloatRef>, simulation::VarFloatRef>>;
template class CxD2InputsElementwise<mqx_prim::PMagMin<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDReduce2Op<mqx_prim::PDim<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PDim<simulation::VarFloatRef>, simulation::VarFloatRef>>;
template class CxD2InputsElementwise<mqx_prim::PDim<simulation::VarFloatRef>, simulation::VarFloatRef>;
// Fixed-point results can outgrow their operands. The product of the 4-bit unsigned values 15 and
// 15 is 225 and needs 8 bits, and the unsigned difference 3 - 5 is -2 and needs a sign. FixedRef
// carries no width in its type, so these definitions compile whatever formats are used later.
template class CxDReduce2Op<simulation::PMultOp<simulation::FixedRef>, simulation::FixedRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<simulation::PMultOp<simulation::FixedRef>, simulation::FixedRef>>;
template class CxD2InputsElementwise<simulation::PMultOp<simulation::FixedRef>, simulation::FixedRef>;
template class CxDReduce2Op<simulation::PSubOp<simulation::FixedRef>, simulation::FixedRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<simulation::PSubOp<simulation::FixedRef>, simulation::FixedRef>>;
template class CxD2InputsElementwise<simulation::PSubOp<simulation::FixedRef>, simulation::FixedRef>;
template class CxDReduce2Op<mqx_prim::PMax<simulation::FixedRef>, simulation::FixedRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMax<simulation::FixedRef>, simulation::FixedRef>>;
template class CxD2InputsElementwise<mqx_prim::PMax<simulation::FixedRef>, simulation::FixedRef>;
template class CxDReduce2Op<mqx_prim::PMin<simulation::FixedRef>, simulation::FixedRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMin<simulation::FixedRef>, simulation::FixedRef>>;
template class CxD2InputsElementwise<mqx_prim::PMin<simulation::FixedRef>, simulation::FixedRef>;
template class CxDReduce2Op<mqx_prim::PMagMax<simulation::FixedRef>, simulation::FixedRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMagMax<simulation::FixedRef>, simulation::FixedRef>>;
template class CxD2InputsElementwise<mqx_prim::PMagMax<simulation::FixedRef>, simulation::FixedRef>;
template class CxDReduce2Op<mqx_prim::PMagMin<simulation::FixedRef>, simulation::FixedRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PMagMin<simulation::FixedRef>, simulation::FixedRef>>;
template class CxD2InputsElementwise<mqx_prim::PMagMin<simulation::FixedRef>, simulation::FixedRef>;
template class CxDReduce2Op<mqx_prim::PDim<simulation::FixedRef>, simulation::FixedRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<mqx_prim::PDim<simulation::FixedRef>, simulation::FixedRef>>;
template class CxD2InputsElementwise<mqx_prim::PDim<simulation::FixedRef>, simulation::FixedRef>;
// The remainder uses PModOp for SingleRef and DoubleRef but PModTrunc for VarFloatRef. A remainder
// from a truncated quotient takes the sign of the dividend, so -7 by 3 leaves -1, while a floored
// quotient leaves 2. When one of the two templates changes, negative operands should be compared
// across the kinds.
template class CxDReduce2Op<mqx_prim::PModOp<simulation::SingleRef>, simulation::SingleRef>;
template class CxDReduce2Op<mqx_prim::PModOp<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDReduce2Op<mqx_prim::PModTrunc<simulation::VarFloatRef>, simulation::VarFloatRef>;
// Fixed-point addition has the same three delegates as the operators above. For the floating kinds
// PAddOp is bound through the stack delegates further down instead, so an edit to CxDReduce2Op
// touches fixed-point sums but not the floating ones listed here.
template class CxDReduce2Op<simulation::PAddOp<simulation::FixedRef>, simulation::FixedRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<simulation::PAddOp<simulation::FixedRef>, simulation::FixedRef>>;
template class CxD2InputsElementwise<simulation::PAddOp<simulation::FixedRef>, simulation::FixedRef>;
// PMultWithShift stands beside PMultOp for FixedRef as a class of its own, with its own three
// delegates. Code that picks between them picks between two delegate types and not between two
// settings of one object.
template class CxDReduce2Op<mqx_prim::PMultWithShift<simulation::FixedRef>, simulation::FixedRef>;
template class CxDComponentwiseReduce<
    CxDReduce2Op<mqx_prim::PMultWithShift<simulation::FixedRef>, simulation::FixedRef>>;
template class CxD2InputsElementwise<mqx_prim::PMultWithShift<simulation::FixedRef>, simulation::FixedRef>;
// PBitCombine has no kind argument, so FixedRef appears only as the delegate's. Joining 10 and 01
// gives 1001 or 0110 depending on which operand comes first, so unlike a sum its operands cannot
// be exchanged.
template class CxDReduce2Op<simulation::PBitCombine, simulation::FixedRef>;
template class CxDComponentwiseReduce<CxDReduce2Op<simulation::PBitCombine, simulation::FixedRef>>;
template class CxD2InputsElementwise<simulation::PBitCombine, simulation::FixedRef>;
// PDivOp above covers the floating kinds, and fixed point has this operator. A plain integer
// quotient drops the fraction: 7 / 2 is 3. Shifting the dividend left by 2 bits first gives 28 / 2
// = 14, which read with two fraction bits is 3.5.
template class CxDReduce2Op<mqx_prim::PDivWithShift<simulation::FixedRef>, simulation::FixedRef>;
// As with the reductions, the integer argument makes two classes of each operator, and both are
// defined. These combine two operands bit by bit instead of folding one. The and and or forms with
// 0 also return as merge operators in the complex comparisons below.
template class CxDReduce2Op<simulation::PAnd<0>, simulation::FixedRef>;
template class CxDReduce2Op<simulation::PAnd<1>, simulation::FixedRef>;
template class CxDReduce2Op<simulation::POr<0>, simulation::FixedRef>;
template class CxDReduce2Op<simulation::POr<1>, simulation::FixedRef>;
template class CxDReduce2Op<simulation::PXOr<0>, simulation::FixedRef>;
template class CxDReduce2Op<simulation::PXOr<1>, simulation::FixedRef>;
// PAddOp is the one operator bound to the stack delegates. Where more than two floating values are
// added, the grouping shows in the result: in single precision (1e8 - 1e8) + 1 is 1, while 1e8 +
// (-1e8 + 1) is 0. Changing the order in which a stack adds can therefore change simulated values;
// fixed-point sums without overflow do not have this effect.
template class CxDBinaryStack<simulation::PAddOp<simulation::FixedRef>, simulation::FixedRef>;
template class CxDBinaryStack<simulation::PAddOp<simulation::SingleRef>, simulation::SingleRef>;
template class CxDBinaryStack<simulation::PAddOp<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDBinaryStack<simulation::PAddOp<simulation::VarFloatRef>, simulation::VarFloatRef>;
// As with the reduce wrapper, the argument is a complete delegate type that must equal a
// CxDBinaryStack defined above. The wrapper and its elementwise partner are listed for the three
// floating kinds; FixedRef has its componentwise and elementwise sums among the two-input
// delegates.
template class CxDComponentwiseStack<CxDBinaryStack<simulation::PAddOp<simulation::SingleRef>, simulation::SingleRef>>;
template class CxDElementwiseBinaryStack<simulation::PAddOp<simulation::SingleRef>, simulation::SingleRef>;
template class CxDComponentwiseStack<CxDBinaryStack<simulation::PAddOp<simulation::DoubleRef>, simulation::DoubleRef>>;
template class CxDElementwiseBinaryStack<simulation::PAddOp<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDComponentwiseStack<
    CxDBinaryStack<simulation::PAddOp<simulation::VarFloatRef>, simulation::VarFloatRef>>;
template class CxDElementwiseBinaryStack<simulation::PAddOp<simulation::VarFloatRef>, simulation::VarFloatRef>;
// Two operators share one delegate here, and their order belongs to the type: with sine first and
// cosine second, an exchanged pair is another class with the two functions in each other's place.
// Both functions of a pair work on the same operand and result kinds, which are given once after
// them.
template class CxDFusedUnaryPair<mqx_prim::PSin<simulation::SingleRef>, mqx_prim::PCos<simulation::SingleRef>,
                                 simulation::SingleRef, simulation::SingleRef>;
template class CxDFusedUnaryPair<mqx_prim::PSin<simulation::DoubleRef>, mqx_prim::PCos<simulation::DoubleRef>,
                                 simulation::DoubleRef, simulation::DoubleRef>;
template class CxDFusedUnaryPair<mqx_prim::PSin<simulation::VarFloatRef>, mqx_prim::PCos<simulation::VarFloatRef>,
                                 simulation::VarFloatRef, simulation::VarFloatRef>;
template class CxDFusedUnaryPair<mqx_prim::PSinPiX<simulation::VarFloatRef>, mqx_prim::PCosPiX<simulation::VarFloatRef>,
                                 simulation::VarFloatRef, simulation::VarFloatRef>;
// Each half of the pair is wrapped in PUnaryFixed on its own, since the wrapper takes a single
// operator. The inner kind stays VarFloatRef and the delegate's kinds are FixedRef, as in the
// single fixed-point functions.
template class CxDFusedUnaryPair<mqx_prim::PUnaryFixed<mqx_prim::PSinPiX<simulation::VarFloatRef>>,
                                 mqx_prim::PUnaryFixed<mqx_prim::PCosPiX<simulation::VarFloatRef>>,
                                 simulation::FixedRef, simulation::FixedRef>;
// A complex product mixes the parts of both operands: (1 + 2i)(3 + 4i) is -5 + 10i. Multiplying
// part by part, as a componentwise delegate does, would give 3 and 8 instead. The operator
// therefore has to receive real and imaginary parts together.
template class CxD2InputsReIm<mqx_prim::PComplexMultOp<simulation::FixedRef>, simulation::FixedRef>;
template class CxD2InputsReIm<mqx_prim::PComplexSubAdd<simulation::FixedRef>, simulation::FixedRef>;
// Conjugation keeps the real part and negates the imaginary one, so 3 + 4i becomes 3 - 4i. The two
// parts are treated differently, which is why the componentwise use of one scalar operator cannot
// express it. The delegate takes a single kind for operand and result.
template class CxDUnaryReIm<mqx_prim::PComplexConjugate<simulation::FixedRef>, simulation::FixedRef>;
// The three complex operators are repeated for each floating kind in the same order as for
// FixedRef, which makes twelve definitions for the group.
template class CxD2InputsReIm<mqx_prim::PComplexMultOp<simulation::SingleRef>, simulation::SingleRef>;
template class CxD2InputsReIm<mqx_prim::PComplexSubAdd<simulation::SingleRef>, simulation::SingleRef>;
template class CxDUnaryReIm<mqx_prim::PComplexConjugate<simulation::SingleRef>, simulation::SingleRef>;
template class CxD2InputsReIm<mqx_prim::PComplexMultOp<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxD2InputsReIm<mqx_prim::PComplexSubAdd<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDUnaryReIm<mqx_prim::PComplexConjugate<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxD2InputsReIm<mqx_prim::PComplexMultOp<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxD2InputsReIm<mqx_prim::PComplexSubAdd<simulation::VarFloatRef>, simulation::VarFloatRef>;
template class CxDUnaryReIm<mqx_prim::PComplexConjugate<simulation::VarFloatRef>, simulation::VarFloatRef>;
// The complex counterpart of PMultWithShift, bound to FixedRef alone. It is a separate class from
// PComplexMultOp, so a change to complex multiplication in fixed point has to be considered in
// both.
template class CxD2InputsReIm<mqx_prim::PComplexMultWithShift<simulation::FixedRef>, simulation::FixedRef>;
// PNestedLoops is a plain class, so the kinds are stated only to the delegate, with FixedRef for
// result and operand.
template class CxDUnrolledScalar<simulation::PNestedLoops, simulation::FixedRef, simulation::FixedRef>;

// The comparison delegates over the four comparisons and every kind, and
// their complex merges.
#define MQX_PRIM_COMPARE_MEMBERS(CMP, MERGE, R)                                                                        \
  template class CxDBinary<CMP<simulation::R>, simulation::FixedRef, simulation::R>;                                   \
  template class CxDBinaryCompMerge<CMP<simulation::R>, MERGE, simulation::FixedRef, simulation::R>;
// CMP is passed as a bare template name, because the inner macro adds the kind, and the kinds are
// passed without their namespace, because the inner macro writes it. MERGE is a finished type; it
// may hold angle brackets but no comma, which the preprocessor would take as the end of the
// argument. One use expands to eight definitions, two for each of the four kinds.
#define MQX_PRIM_COMPARE_KINDS(CMP, MERGE)                                                                             \
  MQX_PRIM_COMPARE_MEMBERS(CMP, MERGE, SingleRef)                                                                      \
  MQX_PRIM_COMPARE_MEMBERS(CMP, MERGE, DoubleRef)                                                                      \
  MQX_PRIM_COMPARE_MEMBERS(CMP, MERGE, VarFloatRef)                                                                    \
  MQX_PRIM_COMPARE_MEMBERS(CMP, MERGE, FixedRef)
// The merge joins the answers for the real and imaginary parts. For 1 + 2i and 1 + 3i equality
// gives 1 and 0, and the and gives 0; inequality gives 0 and 1, and the or gives 1, so these two
// stay opposites. Less-than and greater-or-equal both merge by and: for 1 + 5i and 2 + 3i both
// give 0. For complex operands one of them is therefore not the negation of the other.
MQX_PRIM_COMPARE_KINDS(mqx_prim::PCompareLT, simulation::PAnd<0>)
MQX_PRIM_COMPARE_KINDS(mqx_prim::PCompareGTE, simulation::PAnd<0>)
MQX_PRIM_COMPARE_KINDS(simulation::PCompareEQ, simulation::PAnd<0>)
MQX_PRIM_COMPARE_KINDS(simulation::PCompareNE, simulation::POr<0>)
#undef MQX_PRIM_COMPARE_KINDS
#undef MQX_PRIM_COMPARE_MEMBERS

// The delegates with control inputs over every kind.
#define MQX_PRIM_CTRL_MEMBERS(R)                                                                                       \
  template class CxDCtrlBinary<mqx_prim::PCompareCtrl<simulation::R>, simulation::FixedRef, simulation::R>;            \
  template class CxDCtrl2Inputs<simulation::PAddSubCtrl<simulation::R>, simulation::R>;                                \
  template class CxDCtrl2InputsElementwise<simulation::PAddSubCtrl<simulation::R>, simulation::R>;                     \
  template class CxDCtrl2Inputs<mqx_prim::PMinMaxCtrl<simulation::R>, simulation::R>;                                  \
  template class CxDCtrl2InputsElementwise<mqx_prim::PMinMaxCtrl<simulation::R>, simulation::R>;
MQX_PRIM_CTRL_MEMBERS(SingleRef)
MQX_PRIM_CTRL_MEMBERS(DoubleRef)
MQX_PRIM_CTRL_MEMBERS(VarFloatRef)
MQX_PRIM_CTRL_MEMBERS(FixedRef)
#undef MQX_PRIM_CTRL_MEMBERS

// The delegates of ldexp, integer power and polynomial banks, and of the
// multiplexer and the priority selector.
template class CxDCtrlUnary<simulation::PLdExp<simulation::FixedRef>, simulation::FixedRef>;
// This PLdExp is from mqx_prim, while the FixedRef line above uses the template of the same name
// in simulation. They are unrelated types, so the qualifier must be kept, and a change to scaling
// by a power of two has to be made in both to reach the four kinds.
template class CxDCtrlUnary<mqx_prim::PLdExp<simulation::SingleRef>, simulation::SingleRef>;
template class CxDCtrlUnary<mqx_prim::PLdExp<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDCtrlUnary<mqx_prim::PLdExp<simulation::VarFloatRef>, simulation::VarFloatRef>;
// The delegate names one kind only, so the integer exponent does not show in the type. Exponents
// of zero and below deserve a test of their own: 2 to the power 0 is 1 and to the power -2 is
// 0.25.
template class CxDCtrlUnary<mqx_prim::PPown<simulation::VarFloatRef>, simulation::VarFloatRef>;
// The polynomial bank goes through the same delegate as PLdExp and PPown, so a change to
// CxDCtrlUnary reaches these otherwise different operators at once.
template class CxDCtrlUnary<mqx_prim::PPolynomialBank<simulation::SingleRef>, simulation::SingleRef>;
template class CxDCtrlUnary<mqx_prim::PPolynomialBank<simulation::DoubleRef>, simulation::DoubleRef>;
template class CxDCtrlUnary<mqx_prim::PPolynomialBank<simulation::VarFloatRef>, simulation::VarFloatRef>;
// PMux and PSelector are plain classes and the delegate takes no kind at all, so one definition
// serves them whatever values they pass on. Both operators have both delegates, which makes the
// four lines of this group.
template class CxDSelUnary<simulation::PMux>;
template class CxDSelUnary<simulation::PSelector>;
template class CxDSelUnaryElementwise<simulation::PMux>;
template class CxDSelUnaryElementwise<simulation::PSelector>;

// The families over operand sets with the block-local operators, and the
// sources.
#define MQX_PRIM_GENERAL_MEMBERS(R)                                                                                    \
  template class CxDCtrlGeneralScalar<mqx_prim::PAddSload<simulation::R>, simulation::R>;                              \
  template class CxDCtrlGeneralElementwise<mqx_prim::PAddSload<simulation::R>, simulation::R>;                         \
  template class CxDGeneralScalar<mqx_prim::PAddSubFused<simulation::R>, simulation::R>;                               \
  template class CxDGeneralElementwise<mqx_prim::PAddSubFused<simulation::R>, simulation::R>;                          \
  template class CxDGeneralScalar<mqx_prim::PSaturate<simulation::R>, simulation::R>;                                  \
  template class CxDGeneralElementwise<mqx_prim::PSaturate<simulation::R>, simulation::R>;
// Each use expands to six definitions, three operators with a scalar and an elementwise delegate,
// so the four uses make 24. The kind is given without its namespace because the macro adds it.
// PAddSload goes through the delegates with control inputs, the other two through those without.
MQX_PRIM_GENERAL_MEMBERS(SingleRef)
MQX_PRIM_GENERAL_MEMBERS(DoubleRef)
MQX_PRIM_GENERAL_MEMBERS(VarFloatRef)
MQX_PRIM_GENERAL_MEMBERS(FixedRef)
#undef MQX_PRIM_GENERAL_MEMBERS
template class CxDGeneralScalar<mqx_prim::PHypot3d<simulation::VarFloatRef>, simulation::VarFloatRef>;
// The classifier reads a floating operand and answers in fixed point, so the kinds stand in the
// order result, operand, as for the comparisons. The delegate takes a second kind here that other
// uses of it leave out; it must be written whenever operand and result differ.
template class CxDGeneralScalar<mqx_prim::PFloatClassifier<simulation::SingleRef>, simulation::FixedRef,
                                simulation::SingleRef>;
// The elementwise partner needs the same explicit operand kind. Leaving it out would name another
// class, one without the floating operand kind in its arguments.
template class CxDGeneralElementwise<mqx_prim::PFloatClassifier<simulation::SingleRef>, simulation::FixedRef,
                                     simulation::SingleRef>;
template class CxDGeneralScalar<mqx_prim::PFloatClassifier<simulation::DoubleRef>, simulation::FixedRef,
                                simulation::DoubleRef>;
template class CxDGeneralElementwise<mqx_prim::PFloatClassifier<simulation::DoubleRef>, simulation::FixedRef,
                                     simulation::DoubleRef>;
template class CxDGeneralScalar<mqx_prim::PFloatClassifier<simulation::VarFloatRef>, simulation::FixedRef,
                                simulation::VarFloatRef>;
template class CxDGeneralElementwise<mqx_prim::PFloatClassifier<simulation::VarFloatRef>, simulation::FixedRef,
                                     simulation::VarFloatRef>;
// PFanout is bound to FixedRef only, with both delegates. Operand and result share that kind, so
// the second kind argument is left out again.
template class CxDGeneralScalar<mqx_prim::PFanout<simulation::FixedRef>, simulation::FixedRef>;
template class CxDGeneralElementwise<mqx_prim::PFanout<simulation::FixedRef>, simulation::FixedRef>;
// A source has no operand whose kind could be named, so the operator is the only argument. The
// kind of the value it produces is consequently not visible in the type.
template class CxDSource<simulation::PConst>;
template class CxDSourceElementwise<simulation::PConst>;
// PLookup uses the source delegates with control inputs, which PConst does not need. The kind is
// again left out, so changing what a lookup holds does not call for another definition here.
template class CxDCtrlSource<simulation::PLookup>;
template class CxDCtrlSourceElementwise<simulation::PLookup>;
// From here on the operators have to carry something from one step to the next, as a count does: a
// counter at 3 that advances by 1 shows 4 next. They share the CxDCtrlGeneral delegates with
// PAddSload, so a change made to these templates for one of them has to suit the others too.
template class CxDCtrlGeneralScalar<simulation::PSequencer, simulation::FixedRef>;
template class CxDCtrlGeneralElementwise<simulation::PSequencer, simulation::FixedRef>;
template class CxDCtrlGeneralScalar<simulation::PCounter, simulation::FixedRef>;
template class CxDCtrlGeneralElementwise<simulation::PCounter, simulation::FixedRef>;
// The loadable counter is a class separate from PCounter and not a mode of it, with its own scalar
// and elementwise definitions. A fix to counting in one does not carry over to the other.
template class CxDCtrlGeneralScalar<simulation::PLoadableCounter, simulation::FixedRef>;
template class CxDCtrlGeneralElementwise<simulation::PLoadableCounter, simulation::FixedRef>;
// PForLoopA uses the general delegate without control inputs, while PForLoopB below goes through
// CxDGeneralNonComb. The two loop operators thus depend on different templates, and an edit to
// either template affects only one of them.
template class CxDGeneralScalar<simulation::PForLoopA, simulation::FixedRef>;
// The memory goes through the same two templates as the counters, with FixedRef as its one kind.
// Reads and writes of one address in the same step are the case to watch when that template's
// order of work changes, since the order decides whether the old or the new word is seen.
template class CxDCtrlGeneralScalar<simulation::PDualMemory, simulation::FixedRef>;
template class CxDCtrlGeneralElementwise<simulation::PDualMemory, simulation::FixedRef>;
// CxDGeneralNonComb takes the operator alone, without a kind. It is a template apart from
// CxDGeneralScalar, so a member added to the general delegates does not appear here by itself.
template class CxDGeneralNonComb<simulation::PForLoopB>;
// PFIFO has both the plain and the elementwise form of this delegate, and PForLoopB above has the
// plain one. A queue returns entries in the order they came in: after 5 and then 7 are stored, 5
// leaves first. Calls that skip or repeat a step therefore shift each later value.
template class CxDGeneralNonComb<simulation::PFIFO>;
template class CxDGeneralNonCombElementwise<simulation::PFIFO>;
