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
//    them, to check that a rewritten design computes what it computed before;
//  - the classes and handlers of the unrolling-pass tests, recording
//    unrollers with scripted answers, and a run of the unrolling passes in
//    the generation order with a state item.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/refbase.h"
#include "vorsk/types.h"
#include "test_design.h"
#include "vorsk/passes/unrolling/unroller.h"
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

// ---------------------------------------------------------------- unrolling passes

// The block type of the recording unrollers' test class; its types pass
// through like those of kPassBlock (every wire gets the first port's type).
extern const char* const kUnrollRecordBlock;

// What a recording unroller answers for one block.
struct UnrollScript {
  // Attach modes by "port <name>" or "wire <name>" (names in text form);
  // the others get the base unroller's answer.
  std::map<std::string, int> modes;
  bool mandatory = false;
  // Only record: build nothing, attach nothing, keep the block.
  bool passive = false;
};

// The calls of the recording unrollers and their scripts by block name
// (text form).
struct UnrollTestLog {
  std::vector<std::string> calls;
  std::map<std::string, UnrollScript> scripts;
};

// Registers in the context:
//  - on kPassBlock, the element-wise class: the plain VectorUnrollHandler
//    and ComplexUnrollHandler;
//  - on kUnrollRecordBlock: kPassBlock's type rule and vector and complex
//    unroll handlers whose unrollers behave as the element-wise ones and as
//    the real and imaginary copies (unless their script is passive) and log
//    every call into log->calls. Vector unrollers:
//      "originalWire b.w <spec> -> <mode>", "originalPort b.p <spec> -> <mode>",
//      "mandatoryUnrolling b -> <0|1>", "preAttachExtended b <spec>[ frozen]",
//      "attachPort b.p <spec> <indices> <- <block>.<wire>",
//      "attachWire b.w <spec> <indices> -> <block>.<port>", "postAttach b"
//    where a spec prints its lengths innermost first, "(4 3)", "()" for a
//    scalar and "invalid", and a multi-index as "[1 0]". Complex unrollers:
//      "originalWire b.w <spec> -> <mode>", "originalPort b.p <spec> -> <mode>",
//      "preAttach b <frozen|thawed|no types> @<chain>",
//      "attachPort b.p <spec> <real|imag> <- <block>.<wire>",
//      "attachWire b.w <spec> <real|imag> -> <block>.<port>", "postAttach b"
//    where a spec is "complex", "real" or "invalid" and the chain prints as
//    chainText does;
//  - on the kit's add, subtract, multiply, cast and constant blocks: the
//    plain VectorUnrollHandler, and the plain ComplexUnrollHandler except on
//    the multiply, which gets the Karatsuba multiply unroller's handler;
//  - type rules for the multiply (the product of the inputs, whose number
//    type "multType" fixes when given, shaped by the inputs) and for the
//    vector and complex pack and unpack blocks (the adder, subtractor, cast
//    and constant have their own rules in every context).
void registerUnrollTestClasses(vorsk::Context* ctx, UnrollTestLog* log);

// "(4 3)", "()", "invalid".
std::string specText(const vorsk::VectorDecorSpec& spec);

// The unrolling passes in the generation order: scheduled models,
// aggregates, vectors, complex values, each family's cross-model pass first.
const std::vector<std::string>& generationUnrollPasses();

// Runs the passes over the design with a BoundaryUnrollMappingStateItem in
// the scheduler state under "boundaryUnrollStateKey" and hands the item
// back; with withItem false the state holds no item and null comes back.
std::unique_ptr<vorsk::BoundaryUnrollMappingStateItem>
runUnrollPasses(vorsk::Design& design, const std::vector<std::string>& passes = generationUnrollPasses(),
                bool withItem = true);
// The same with the caller's item (none when null).
void runUnrollPasses(vorsk::Design& design, const std::vector<std::string>& passes,
                     vorsk::BoundaryUnrollMappingStateItem* item);

// A type-inference test with the unrolling classes registered and their log
// (`unrolls`).
class UnrollDesignTest : public TypeDesignTest {
protected:
  UnrollDesignTest();

  // A block of the type that reads the wire "out" of each source under the
  // port name given, with an output wire "out".
  vorsk::Block* reader(vorsk::Model* m, const std::string& name, const char* blockType,
                       const std::vector<std::pair<std::string, vorsk::Block*>>& inputs);
  // A sink that knows the type of its input "in", which types the wire it
  // reads.
  vorsk::Block* sink(vorsk::Model* m, const std::string& name, vorsk::Wire* in, const std::string& shortType);
  // The recorded calls that start with the prefix, in order.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;
  // Whether the lines hold the line.
  static bool holds(const std::vector<std::string>& lines, const std::string& line);

  // The primitive block case's block in a new model of its own, its inputs
  // driven by sources, each listed wire read by a source block
  // "<wire>_rd" (which neither types nor unrolls anything).
  vorsk::Model* build(const std::string& modelName, const std::string& blockName, const PrimBlockCase& c);
  // The structure lines of the model that start with the prefix.
  static std::vector<std::string> linesStarting(const vorsk::Model& m, const std::string& prefix);
  // What drives "<block>.<port>" of the model, as "<block>.<wire>" ("-"
  // for nothing); names as structureLines prints them.
  static std::string driver(const vorsk::Model& m, const std::string& blockDotPort);
  // Whether the model holds a block whose name prints as the text.
  static bool hasBlock(const vorsk::Model& m, const std::string& name);
  // The block whose name prints as the text, or null.
  static vorsk::Block* blockNamed(vorsk::Model& m, const std::string& name);

  UnrollTestLog unrolls;
};

} // namespace test_design
