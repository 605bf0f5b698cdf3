#pragma once
// The bit-exact evaluator of a made model.
//
// The model is compiled once into a flat list of instructions in
// topological order (ties broken by creation order), each net holding one
// preallocated GMP integer, so an evaluation allocates nothing for values
// that fit the integers' earlier sizes. Every net is computed exactly: value
// nodes align their operands, compute on integers and floor or wrap only
// where their builder says so; the nodes whose format must hold the exact
// result are checked, and a wrap there is an internal restriction (a fault
// of the layer). Registers, when models have them, are wires here: this is
// the combinational oracle mode of core tests.
//
// Inputs are the model's input units in creation order (CModel::AddInputPort),
// outputs its output units in creation order. The model must outlive the
// evaluator and must not change after it was compiled.

#include <cstddef>
#include <memory>
#include <vector>

#include <gmp.h>

#include "mqx_common/format.h"
#include "mqx_common/lint.h"

namespace vorsk {
class Signal;
}

class CModel;
class CNet;

namespace mqx {

class Evaluator {
public:
  // Compiles a made model; the lint mode is the model's.
  explicit Evaluator(CModel& model);
  Evaluator(CModel& model, LintMode mode);
  ~Evaluator();
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  int numInputs() const;
  int numOutputs() const;
  const Format& inputFormat(int k) const;
  const Format& outputFormat(int k) const;

  // Raw bits of input k, cut to its width (negative values give their two's
  // complement pattern).
  void setInput(int k, mpz_srcptr raw);
  void setInput(int k, long raw);

  // Computes every net from the inputs.
  void evaluate();

  // Raw bits of output k, of any net of the model, or of a signal's net.
  mpz_srcptr output(int k) const;
  mpz_srcptr net(const CNet* net) const;
  mpz_srcptr value(const vorsk::Signal* signal) const;

  // The findings of the model's Make and of every evaluation so far, per
  // node; evaluation findings of the kinds that throw in the lint mode
  // throw LintError instead.
  LintReport findings() const;
  void clearFindings();

  LintMode lintMode() const;
  // Number of instructions (nodes evaluated per run).
  std::size_t size() const;

  struct Program;

private:
  std::unique_ptr<Program> m_program;
};

} // namespace mqx
