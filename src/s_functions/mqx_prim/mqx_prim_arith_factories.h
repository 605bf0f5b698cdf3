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

#include "mqx_prim_helper.h"

class PVectorReduce2InputReduce;

// Elementary functions of one real float operand: one input, one real
// output of a float kind (null for fixed point). A PVectorMap over
// CxDUnary<Op<R>, R, R> of the output's kind.
PWork* createSinWork(SimStruct* S, PBlockPortInfo& ports);    // 64
PWork* createCosWork(SimStruct* S, PBlockPortInfo& ports);    // 65
PWork* createTanWork(SimStruct* S, PBlockPortInfo& ports);    // 66
PWork* createCotWork(SimStruct* S, PBlockPortInfo& ports);    // 67
PWork* createASinWork(SimStruct* S, PBlockPortInfo& ports);   // 103
PWork* createACosWork(SimStruct* S, PBlockPortInfo& ports);   // 104
PWork* createATanWork(SimStruct* S, PBlockPortInfo& ports);   // 105
PWork* createASinPiWork(SimStruct* S, PBlockPortInfo& ports); // 73
PWork* createACosPiWork(SimStruct* S, PBlockPortInfo& ports); // 72
PWork* createATanPiWork(SimStruct* S, PBlockPortInfo& ports); // 74
PWork* createCbrtWork(SimStruct* S, PBlockPortInfo& ports);   // 75
PWork* createLogWork(SimStruct* S, PBlockPortInfo& ports);    // 61
PWork* createLog2Work(SimStruct* S, PBlockPortInfo& ports);   // 93
PWork* createLog10Work(SimStruct* S, PBlockPortInfo& ports);  // 94
PWork* createLog1pWork(SimStruct* S, PBlockPortInfo& ports);  // 96
PWork* createExpWork(SimStruct* S, PBlockPortInfo& ports);    // 62
PWork* createExp2Work(SimStruct* S, PBlockPortInfo& ports);   // 91
PWork* createExp10Work(SimStruct* S, PBlockPortInfo& ports);  // 92
PWork* createExpm1Work(SimStruct* S, PBlockPortInfo& ports);  // 95

// Functions of pi*x: one input, one real output. Float outputs compute in
// variable precision ("float32_m23" for single, "float64_m52" for double,
// else the port's own precision, with "floatSilver" as the working type).
// Fixed-point outputs wrap the operator in PUnaryFixed over a temporary
// "tmpFloat" type (11 exponent bits, the larger word length as fraction
// bits) with parameters [input fraction, output fraction, -output width].
PWork* createSinPiXWork(SimStruct* S, PBlockPortInfo& ports); // 68
PWork* createCosPiXWork(SimStruct* S, PBlockPortInfo& ports); // 69
PWork* createTanPiXWork(SimStruct* S, PBlockPortInfo& ports); // 70
PWork* createCotPiXWork(SimStruct* S, PBlockPortInfo& ports); // 71

// Rounding, fractional part, absolute value and negation: one input, one
// output; complex outputs act part by part. Only the absolute value and the
// negation accept fixed point.
PWork* createRintWork(SimStruct* S, PBlockPortInfo& ports);  // 76
PWork* createRoundWork(SimStruct* S, PBlockPortInfo& ports); // 77
PWork* createFloorWork(SimStruct* S, PBlockPortInfo& ports); // 85
PWork* createCeilWork(SimStruct* S, PBlockPortInfo& ports);  // 86
PWork* createFracWork(SimStruct* S, PBlockPortInfo& ports);  // 100
PWork* createAbsWork(SimStruct* S, PBlockPortInfo& ports);   // 31
PWork* createNegWork(SimStruct* S, PBlockPortInfo& ports);   // 7

// Two-operand float functions of input 0 and input 1: two inputs, one real
// float output. The remainder uses fmod for single and double and the
// truncated-quotient remainder for variable precision.
PWork* createATan2Work(SimStruct* S, PBlockPortInfo& ports); // 80
PWork* createHypotWork(SimStruct* S, PBlockPortInfo& ports); // 78
PWork* createPowWork(SimStruct* S, PBlockPortInfo& ports);   // 97
PWork* createPowrWork(SimStruct* S, PBlockPortInfo& ports);  // 98
PWork* createModWork(SimStruct* S, PBlockPortInfo& ports);   // 87

// Two-operand arithmetic and selection: two inputs, one output of any kind;
// complex outputs act part by part (a real input's imaginary part is 0).
PWork* createSubWork(SimStruct* S, PBlockPortInfo& ports);    // 2
PWork* createMaxWork(SimStruct* S, PBlockPortInfo& ports);    // 30
PWork* createMinWork(SimStruct* S, PBlockPortInfo& ports);    // 29
PWork* createMagMaxWork(SimStruct* S, PBlockPortInfo& ports); // 90
PWork* createMagMinWork(SimStruct* S, PBlockPortInfo& ports); // 89
PWork* createDimWork(SimStruct* S, PBlockPortInfo& ports);    // 81

// Sine to output 0 and cosine to output 1: one input, two outputs, output 0
// real and of a float kind.
PWork* createSinCosWork(SimStruct* S, PBlockPortInfo& ports); // 82
// Complex conjugate: one input, one output; a real value is copied.
PWork* createConjugateWork(SimStruct* S, PBlockPortInfo& ports); // 53

// Multiplier: two inputs, one output. Fixed-point products are shifted to
// the output's fraction bits unless the model's control object has the
// reinterpret setting on. Mixed single and double ports compute in
// variable precision. Every input keeps its own fraction length. A float
// output over a fixed-point input raises PRIM_MIXED_FIXED_FLOAT_PORTS.
PWork* createMultWork(SimStruct* S, PBlockPortInfo& ports); // 4
// Divider: two inputs, one real output; fixed point divides the raw
// integers with the widths and sign positions of the ports.
PWork* createDivideWork(SimStruct* S, PBlockPortInfo& ports); // 63

// Sum (1 and 52): one output. One input sums its elements, several inputs
// sum element by element; float kinds add in balanced-tree order, fixed
// point exactly (the inputs aligned to the largest fraction length).
PWork* createSumWork(SimStruct* S, PBlockPortInfo& ports);

// Dot product (6): two inputs, one output; the products rounded to the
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
