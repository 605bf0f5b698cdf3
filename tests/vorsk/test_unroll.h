#pragma once
// Fixtures of the design kit's compound-type and unrolling tests, beside the
// design fixture of test_design.h:
//  - indices in a compact text form, read and written both ways:
//      "[aggregate 0][vector 2][complex real]", "[complex imaginary]",
//      "[]" (a valid index without steps), "invalid";
//  - a notifier that logs every unroll report as a text line;
//  - a structural dump of a model, sorted, so that trees of blocks and
//    rewired designs compare as text;
//  - a reference evaluator of test designs over exact integers and trees of
//    them, to check that a rewritten design computes what it computed before.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/compoundportcorrespondence.h"
#include "vorsk/design.h"
#include "vorsk/refbase.h"
#include "vorsk/unroller.h"
#include "vorsk/wire.h"

namespace test_design {

// ---------------------------------------------------------------- indices

// The index of a text in the form above; a malformed text fails the test
// and gives an invalid index.
vorsk::CompoundDecorIndex indexFromText(const std::string& text);
std::string indexText(const vorsk::CompoundDecorIndex& index);

// Every entry of the mappings as "<old name><index> -> <unrolled name>", old
// names in the mappings' order and indices in index order, e.g.
// "x[vector 1][complex real] -> x1r".
std::vector<std::string> mappingLines(const vorsk::UnrollMappings& mappings);

// ---------------------------------------------------------------- notifier

// Logs "port <old block>.<old name> -> <new block>.<new name>" and the same
// with "wire", in report order; names in their text form.
class RecordingUnrollerNotifier : public vorsk::UnrollerNotifier {
public:
  void unrollPort(const vorsk::Block& oldBlock, vorsk::PureValueRef oldPortName, const vorsk::Block& newBlock,
                  vorsk::PureValueRef newPortName) override;
  void unrollWire(const vorsk::Block& oldBlock, vorsk::PureValueRef oldWireName, const vorsk::Block& newBlock,
                  vorsk::PureValueRef newWireName) override;

  std::vector<std::string> reports;
};

// ---------------------------------------------------------------- structure

// Every block, wire and connection of the model, sorted:
//   "block <name> <type> <key>=<value> ..."  (parameters other than the
//      block type and the input connections, in key order)
//   "wire <block>.<wire>"
//   "conn <block>.<port> <- <block>.<wire>"
// Names and values in their text form; a block without a type shows "-".
std::vector<std::string> structureLines(const vorsk::Model& model);

// ---------------------------------------------------------------- evaluation

// A value of a test design: an exact integer, or a vector, complex value or
// aggregate of values. Text form: "3", "-2", "[1,2]" (vector), "c(1,-2)"
// (complex), "{1,[2,3]}" (aggregate).
struct EvalValue {
  enum Kind { INT, VECTOR, COMPLEX, AGGREGATE };

  Kind kind = INT;
  mpz_class number;
  std::vector<EvalValue> items;

  static EvalValue integer(long value);
  // The value of a text; a malformed text fails the test and gives 0.
  static EvalValue parse(const std::string& text);
  std::string text() const;
  bool operator==(const EvalValue& other) const;
};

// Evaluates a model of a test design for given inputs. Input blocks give the
// inputs by wire name, output blocks collect the outputs by port name (names
// in their text form); model blocks evaluate their model with the values at
// their ports. Known block types: constants ("constValue": an integer, or a
// rolled value (vectorRollTag ...) / (complexRollTag re im)), add, sub and
// mult (element by element, a vector with a scalar too; complex products as
// such; a complex operand with an integer one), cast (the test types are integers, so identity),
// delay (a plain connection), and the pack and unpack blocks of vectors,
// complex values and aggregates. Anything it cannot evaluate is an error,
// listed by errors().
class ReferenceEvaluator {
public:
  using Values = std::map<std::string, EvalValue>;

  // The outputs of the model for the inputs.
  Values run(const vorsk::Model& model, const Values& inputs);
  const std::vector<std::string>& errors() const { return mErrors; }

private:
  struct Instance;
  EvalValue wireValue(Instance& instance, const vorsk::Wire& wire);
  EvalValue portValue(Instance& instance, const vorsk::Block& block, const vorsk::PureValueRef& port);
  EvalValue blockOutput(Instance& instance, const vorsk::Block& block, const vorsk::Wire& wire);
  Values runInstance(const vorsk::Model& model, const Values& inputs, int depth);
  EvalValue fail(const std::string& message);

  std::vector<std::string> mErrors;
};

} // namespace test_design
