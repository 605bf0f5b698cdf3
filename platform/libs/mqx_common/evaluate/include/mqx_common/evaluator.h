#pragma once
// The bit-exact evaluator of a made model.
//
// The model is compiled once into a flat list of instructions in
// topological order (ties broken by creation order), reused for every input
// vector: nothing is looked up, walked or allocated per evaluation for the
// nets of up to 64 bits. The default engine (Engine::Words) holds each such
// net in a machine word and computes a node on machine integers when its
// operands and results are such nets and its intermediate values fit 128
// bits; wider nets hold a preallocated GMP integer, and the nodes that read
// or write them, and the float nodes, are computed with GMP. The reference
// engine (Engine::Reference) computes every node with GMP on GMP integers;
// it is kept as the oracle of the word engine, which gives the same value
// on every net, the same findings and the same errors. Every net is computed exactly: value
// nodes align their operands, compute on integers and floor or wrap only
// where their builder says so; the nodes whose format must hold the exact
// result are checked, and a wrap there is an internal restriction (a fault
// of the layer). Registers and the stages of float nodes and memory tables
// are wires here: this is the combinational oracle mode of core tests.
// Nested models are evaluated in place of the units that hold them. A model
// with a feedback register (a multiply-accumulator) has no combinational
// evaluation: compiling it is the keyed error MQX_COMBINATIONAL_CYCLE; the
// cycle simulator runs it.
//
// Inputs are the data ports of the model's input units (CModel::
// GetInputDataPorts), outputs the data ports of its output units. The model
// must outlive the evaluator and must not change after it was compiled.
//
// mqx::CycleSimulator runs the same program cycle by cycle with its
// registers; CModel::Reset and CModel::Execute use it.

#include <cstddef>
#include <memory>
#include <string>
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
  enum class Engine { Words, Reference };

  // Compiles a made model; the lint mode is the model's.
  explicit Evaluator(CModel& model);
  Evaluator(CModel& model, LintMode mode, Engine engine = Engine::Words);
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
  // The integer stays valid as long as the evaluator and shows the net's
  // value after every later evaluation.
  mpz_srcptr output(int k) const;
  mpz_srcptr net(const CNet* net) const;
  mpz_srcptr value(const vorsk::Signal* signal) const;

  // Every net the evaluator computes (the nets of nested models once), in
  // an order that depends on the model alone: two evaluators of one model
  // number the nets alike. The value is copied out; the name is the net's,
  // or its driving node's when the net has none.
  std::size_t countNets() const;
  void netValue(std::size_t index, mpz_ptr out) const;
  std::string netName(std::size_t index) const;

  // The findings of the model's Make and of every evaluation so far, per
  // node; evaluation findings of the kinds that throw in the lint mode
  // throw LintError instead.
  LintReport findings() const;
  void clearFindings();

  LintMode lintMode() const;
  Engine engine() const;
  // Number of instructions (nodes evaluated per run).
  std::size_t size() const;
  // Number of nodes the word engine computes without GMP: on machine
  // integers, or not at all (registers and slices that are bits of another
  // net's word, constants written once); 0 for the reference engine.
  std::size_t wordNodes() const;

  struct Program;

private:
  std::unique_ptr<Program> m_program;
};

// Cycle simulation of a made model. Each register (inserted or explicit)
// and each float node or memory table with s pipeline stages holds a delay
// line of s values that moves only in cycles where the global enable (the
// model's "en" input, 1 without one) and the node's enable are both 1. A
// feedback cycle must pass through such a node.
class CycleSimulator {
public:
  explicit CycleSimulator(CModel& model);
  ~CycleSimulator();
  CycleSimulator(const CycleSimulator&) = delete;
  CycleSimulator& operator=(const CycleSimulator&) = delete;

  // Every delay line to 0.
  void reset();
  // One cycle: reads the values held by the input units (and the global
  // enable input), computes every node, publishes the output units' values,
  // then commits the delay lines.
  void step();
  // Whether the simulator was compiled from the model in its current state.
  bool current() const;
  // Delay lines (nodes with stages).
  std::size_t stagedNodes() const;

private:
  std::unique_ptr<Evaluator::Program> m_program;
};

} // namespace mqx
