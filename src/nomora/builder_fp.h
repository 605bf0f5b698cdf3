#pragma once
// Builders with which the function cores assemble their datapaths: each
// adds a function-core unit (or, on a design-kit model, the core's kernel)
// to the datapath its operands lie on and returns the result signals.
//
// Operands lie either on a generation model (CModel, connections CNet) or
// on a design-kit model (vorsk::Model, connections vorsk::Wire); the first
// operand decides the path. An absent enable signal means the generation
// model's own enable net. Builders free nothing they create: cores, units,
// nets, formats and signals stay with the model. Misuse ends the process
// with an internal restriction naming the builder.

#include <cstdint>
#include <string>
#include <vector>

#include <mpfr.h>

#include "nomora/hw_fxp_table_generator.h"

namespace vorsk {
class FixedPoint;
class Signal;
} // namespace vorsk

// ---------------------------------------------------------------- polynomials

// The coefficients of a table together with how the table was addressed.
struct CoeffTableSignalBus {
  // coefficient k of the k-th power of the argument, k = 0, 1, ...
  std::vector<vorsk::Signal*> coefficients;
  // leading argument bits that select the table row
  std::uint32_t addressBits;
  // the formats of the coefficients, in the same order
  std::vector<vorsk::FixedPoint*> coefficientFormats;
  // leading argument bits that address and reduced argument take together
  std::uint32_t usedInputBits;
  // fraction bits of the polynomial's value that polyEval returns
  std::uint32_t resultBits;
};

// The polynomial of the bus at the reduced argument (the bits of x below
// its addressBits leading bits, down to its usedInputBits-th bit), as the
// resultBits leading fraction bits of the evaluator's output: an unsigned
// fraction signal. Generation models only.
vorsk::Signal* polyEval(CoeffTableSignalBus* bus, vorsk::Signal* x, vorsk::Signal* enable, std::string name);

// The polynomial with the coefficient signals (coefficient k of x^k) at x,
// in the evaluator's output format. On a generation model the evaluator is a
// unit named "invPolyEval" and the result is named "peOut", whatever the
// name says; on a design-kit model the evaluator's kernel is built on the
// kit signals.
vorsk::Signal* polynomialEvaluator(vorsk::Signal* x, std::vector<vorsk::Signal*> coefficients, vorsk::Signal* enable,
                                   std::string name);

// A restricted-range fused Horner evaluator of constant coefficients (one
// list per segment) at the floating-point x, in x's format; the five
// trailing arguments (maxCS, guard bits, pOut, pIn, maxInExp) go to the
// core unchanged. Generation models only.
vorsk::Signal* fpHornerReducedExpert(vorsk::Signal* x, vorsk::Signal* enable, std::string name,
                                     std::vector<std::vector<mpfr_ptr>> coefficients, int maxCS, int guardBits,
                                     bool pOut, bool pIn, int maxInExp);

// ---------------------------------------------------------------- coefficient tables

// The argument of tableGenerator: one request per cache file.
struct TableGeneratorOptions {
  TableGeneratorOptions(TabGenParams params, bool generatorFlag, std::string tableName);
  TableGeneratorOptions(std::vector<TabGenParams> params, bool generatorFlag, std::vector<std::string> tableNames);
  TableGeneratorOptions(const TableGeneratorOptions& other);
  TableGeneratorOptions& operator=(const TableGeneratorOptions& other);
  ~TableGeneratorOptions();

  // one request per table, at least one; the first fixes the degree
  std::vector<TabGenParams> params;
  // the table generator's fuse flag: one memory for all coefficients
  bool generatorFlag;
  // one cache file name per request, in the same order
  std::vector<std::string> tableNames;
};

// The result of tableGenerator, owned by the caller.
struct TableGeneratorOutput {
  TableGeneratorOutput(std::vector<vorsk::Signal*> coefficients, std::int32_t addressBits);

  // coefficient k for k = 0 .. degree
  std::vector<vorsk::Signal*> coefficients;
  // leading argument bits that address the tables
  std::int32_t addressBits;
};

// The coefficient signals of the row that the leading bits of y address,
// read from the cache files of the options (a unit of a DMFxPTableGenerator
// named `name`; its signals are named "<name>_coef<k>"). A missing file or
// table is thrown by the table generator as a C string.
TableGeneratorOutput* tableGenerator(vorsk::Signal* y, vorsk::Signal* enable, TableGeneratorOptions options,
                                     std::string name);
