#pragma once
// A test-only evaluator of small integer networks of primitive blocks with
// delays, cycle by cycle: constants, subtract, the >= and < compares,
// bitwise AND and XOR, NOT of a one-bit value, the two-input multiplexer
// (select 0 takes input 0) and delays of length 1 (starting at 0). Values
// are signed 64-bit integers, so a subtraction may go below zero and the
// compares see the sign. The test drives the wires no evaluated block
// drives, reads any wire and advances the clock with tick(); whatever it
// cannot evaluate (another block type, an undriven input, a loop without a
// delay) is listed in errors() and evaluates to 0.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vorsk {
class Block;
class Model;
class Wire;
} // namespace vorsk

namespace seqnet_eval {

class SeqNetEvaluator {
public:
  // Evaluates the blocks of the model (its delays are clocked by tick()).
  explicit SeqNetEvaluator(const vorsk::Model& model);
  // The value the wire carries from now on (until set again).
  void set(const vorsk::Wire& wire, std::int64_t value);
  // The value on the wire in this cycle.
  std::int64_t value(const vorsk::Wire& wire);
  // A clock edge: every delay takes the value of its input in this cycle.
  void tick();

  const std::vector<std::string>& errors() const { return mErrors; }

private:
  std::int64_t compute(const vorsk::Wire& wire);
  std::int64_t input(const vorsk::Block& block, int number);
  std::int64_t input(const vorsk::Block& block, const std::string& key);
  std::int64_t fail(const std::string& message);

  std::map<const vorsk::Wire*, std::int64_t> mDriven;
  std::map<const vorsk::Wire*, std::int64_t> mComputed;
  std::set<const vorsk::Wire*> mInProgress;
  std::map<const vorsk::Block*, std::int64_t> mDelayState;
  std::set<const vorsk::Block*> mDelays;
  std::vector<std::string> mErrors;
};

} // namespace seqnet_eval
