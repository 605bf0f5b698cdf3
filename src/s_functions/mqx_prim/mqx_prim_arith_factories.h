#pragma once
// Work-object factories of the arithmetic primitive blocks: elementary
// functions, rounding, absolute value and negation, two-operand functions
// and arithmetic, fused sine-cosine, complex conjugate, multiplier,
// divider, sum and dot product. Each takes the block and its port
// description and answers a new work object, or null for a port layout it
// does not serve (the caller then builds the general work object).
//
// The value kind of a port follows its float precision: the built-in
// single, the built-in double, any other float precision (variable
// precision), or none (fixed point).
//
// The kinds each of them serves are the rows of mqx_prim_kinds.def.

#include "mqx_prim_helper.h"

class PVectorReduce2InputReduce;

// Elementary functions of one real float operand: one input, one real
// output of a float kind (null for fixed point). A PVectorMap over
// CxDUnary<Op<R>, R, R> of the output's kind.
PWork* createSinWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createCosWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createTanWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createCotWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createASinWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createACosWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createATanWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createASinPiWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createACosPiWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createATanPiWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createCbrtWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createLogWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createLog2Work(SimStruct* S, PBlockPortInfo& ports);
PWork* createLog10Work(SimStruct* S, PBlockPortInfo& ports);
PWork* createLog1pWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createExpWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createExp2Work(SimStruct* S, PBlockPortInfo& ports);
PWork* createExp10Work(SimStruct* S, PBlockPortInfo& ports);
PWork* createExpm1Work(SimStruct* S, PBlockPortInfo& ports);

// Functions of pi*x: one input, one real output. Float outputs compute in
// variable precision ("float32_m23" for single, "float64_m52" for double,
// else the port's own precision, with "floatSilver" as the working type).
// Fixed-point outputs wrap the operator in PUnaryFixed over a temporary
// "tmpFloat" type (11 exponent bits, the larger word length as fraction
// bits) with parameters [input fraction, output fraction, -output width].
PWork* createSinPiXWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createCosPiXWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createTanPiXWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createCotPiXWork(SimStruct* S, PBlockPortInfo& ports);

// Rounding, fractional part, absolute value and negation: one input, one
// output; complex outputs act part by part. Only the absolute value and the
// negation accept fixed point.
PWork* createRintWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createRoundWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createFloorWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createCeilWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createFracWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createAbsWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createNegWork(SimStruct* S, PBlockPortInfo& ports);

// Two-operand float functions of input 0 and input 1: two inputs, one real
// float output. The remainder uses fmod for single and double and the
// truncated-quotient remainder for variable precision.
PWork* createATan2Work(SimStruct* S, PBlockPortInfo& ports);
PWork* createHypotWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createPowWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createPowrWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createModWork(SimStruct* S, PBlockPortInfo& ports);

// Two-operand arithmetic and selection: two inputs, one output of any kind;
// complex outputs act part by part (a real input's imaginary part is 0).
PWork* createSubWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createMaxWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createMinWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createMagMaxWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createMagMinWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createDimWork(SimStruct* S, PBlockPortInfo& ports);

// Sine to output 0 and cosine to output 1: one input, two outputs, output 0
// real and of a float kind.
PWork* createSinCosWork(SimStruct* S, PBlockPortInfo& ports);
// Complex conjugate: one input, one output; a real value is copied.
PWork* createConjugateWork(SimStruct* S, PBlockPortInfo& ports);

// Multiplier: two inputs, one output. Fixed-point products are shifted to
// the output's fraction bits unless the model's control object has the
// reinterpret setting on. Mixed single and double ports compute in
// variable precision. Every input keeps its own fraction length. A float
// output over a fixed-point input raises PRIM_MIXED_FIXED_FLOAT_PORTS.
PWork* createMultWork(SimStruct* S, PBlockPortInfo& ports);
// Divider: two inputs, one real output; fixed point divides the raw
// integers with the widths and sign positions of the ports.
PWork* createDivideWork(SimStruct* S, PBlockPortInfo& ports);

// Sum (P_ADD and P_SUM): one output. One input sums its elements, several inputs
// sum element by element; float kinds add in balanced-tree order, fixed
// point exactly (the inputs aligned to the largest fraction length).
PWork* createSumWork(SimStruct* S, PBlockPortInfo& ports);

// Dot product (P_SCALARPRODUCT): two inputs, one output; the products rounded to the
// output's kind, then summed in tree order; complex values without
// conjugation. Every input keeps its own fraction length. A float output
// over a fixed-point input raises PRIM_MIXED_FIXED_FLOAT_PORTS.
PWork* createDotProductWork(SimStruct* S, PBlockPortInfo& ports);
template <class Ref>
PVectorReduce2InputReduce* buildRealDotProduct(SimStruct* S, PBlockPortInfo& ports, const POperatorInfo& product,
                                               const POperatorInfo& sum);
template <class Ref>
PVectorReduce2InputReduce* buildComplexDotProduct(SimStruct* S, PBlockPortInfo& ports, const POperatorInfo& product,
                                                  const POperatorInfo& sum);
