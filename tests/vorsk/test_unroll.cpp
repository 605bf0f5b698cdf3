// Fixtures of the compound-type and unrolling tests (see test_unroll.h).

#include "test_unroll.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <typeinfo>

#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/passes/unrolling/karatsuba_complex_unroller.h"
#include "vorsk/key_constants.h"
#include "vorsk/module_key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/pass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"
#include "vorsk/vorskutils.h"

namespace test_design {

namespace {

// Stands in "<empty>" for an invalid reference, so a missing name shows up in a compared line
// instead of being dereferenced.
std::string nameText(const vorsk::PureValueRef& name) { return name.valid() ? name->toString() : "<empty>"; }

// The same fallback for value references of any element type; structureLines uses it for parameter
// values.
template <class T> std::string valueText(const vorsk::ValueRefBase<T>& value) {
  return value.valid() ? value->toString() : "<empty>";
}

// ---------------------------------------------------------------- index text

class IndexTextReader {
public:
  // Keeps a reference, not a copy, so the text must outlive the reader. indexFromText meets this
  // by creating and using the reader within one expression.
  explicit IndexTextReader(const std::string& text) : mText(text) {}

  // Turns text such as "[vector 3][complex real]" into an index by reading one bracketed step
  // after another and chaining them with <<. Malformed text adds a test failure and gives an
  // invalid index, while the word "invalid" gives an invalid index without a failure.
  vorsk::CompoundDecorIndex read() {
    if (mText == "invalid") return vorsk::CompoundDecorIndex();
    vorsk::Context* ctx = vorsk::ContextMgr::get();
    // The empty index has no step to chain, so it is built directly from a tuple that holds
    // nothing but the tag. It has to be caught here, because readStep rejects "[]" for lack of a
    // kind word and a space.
    if (mText == "[]")
      return vorsk::CompoundDecorIndex::fromValue(
          vorsk::PureTupleValue::get(vorsk::local_keys::L_COMPOUND_DECOR_INDEX_TAG.get(ctx), ctx));
    vorsk::CompoundDecorIndex result;
    while (mPos < mText.size()) {
      vorsk::CompoundDecorIndex step = readStep();
      if (!step.valid()) {
        ADD_FAILURE() << "malformed index text " << mText;
        return vorsk::CompoundDecorIndex();
      }
      // The first step becomes the result itself, since a default index is invalid and has nothing
      // to append to.
      result = result.valid() ? result << step : step;
    }
    // Reached with an invalid result when the text is empty, as the loop then never runs.
    if (!result.valid()) ADD_FAILURE() << "malformed index text " << mText;
    return result;
  }

private:
  // Reads one step of the form "[kind position]" and moves mPos past it. An unknown kind or
  // complex part leaves the step invalid without an early return, so read() reports it in the same
  // way as a missing bracket.
  vorsk::CompoundDecorIndex readStep() {
    if (!expect('[')) return {};
    const std::string kind = word();
    if (!expect(' ')) return {};
    vorsk::CompoundDecorIndex step;
    if (kind == "complex") {
      const std::string part = word();
      if (part == "real") step = vorsk::CompoundDecorIndex::createComplexIndex(vorsk::CompoundDecorIndex::REAL);
      if (part == "imaginary")
        step = vorsk::CompoundDecorIndex::createComplexIndex(vorsk::CompoundDecorIndex::IMAGINARY);
    } else {
      // Remembers where the digits begin, to tell a missing number from a written 0. For "[vector
      // 12]" the loop takes number from 0 to 1 to 12.
      const std::size_t start = mPos;
      int number = 0;
      while (mPos < mText.size() && std::isdigit(static_cast<unsigned char>(mText[mPos])))
        number = number * 10 + (mText[mPos++] - '0');
      if (mPos == start) return {};
      if (kind == "aggregate") step = vorsk::CompoundDecorIndex::createAggregateIndex(number);
      if (kind == "vector") step = vorsk::CompoundDecorIndex::createVectorIndex(number);
    }
    if (!expect(']')) return {};
    return step;
  }

  // Takes the letters from the current position and may return an empty string; the callers notice
  // that through the next expect() or through the unmatched kind.
  std::string word() {
    std::string w;
    while (mPos < mText.size() && std::isalpha(static_cast<unsigned char>(mText[mPos]))) w += mText[mPos++];
    return w;
  }

  // Consumes the character when it matches and otherwise leaves the position alone. The end of the
  // text counts as a mismatch.
  bool expect(char c) {
    if (mPos >= mText.size() || mText[mPos] != c) return false;
    ++mPos;
    return true;
  }

  const std::string& mText;
  std::size_t mPos = 0;
};

} // namespace

vorsk::CompoundDecorIndex indexFromText(const std::string& text) { return IndexTextReader(text).read(); }

// The counterpart of indexFromText: it reads the stored tuple back into text, so tests can compare
// indices as strings. A stored value of another shape gives "<unreadable>" instead of a failure.
std::string indexText(const vorsk::CompoundDecorIndex& index) {
  if (!index.valid()) return "invalid";
  const vorsk::PureValueRef stored = index.toValue();
  const auto* tuple = dynamic_cast<const vorsk::PureTupleValue*>(stored.get_ptr());
  if (!tuple || tuple->size() == 0) return "<unreadable>";
  // Element 0 is the tag, so a tuple of size 1 has no steps and is the empty index.
  if (tuple->size() == 1) return "[]";
  std::string text;
  for (std::size_t i = 1; i < tuple->size(); ++i) {
    // A step is itself a tuple of exactly two elements, its kind followed by its position.
    const auto* step = dynamic_cast<const vorsk::PureTupleValue*>(tuple->maybeAt(i).get_ptr());
    if (!step || step->size() != 2) return "<unreadable>";
    const std::string kind = step->maybeAt(0)->toString();
    const std::string position = step->maybeAt(1)->toString();
    // The kind is compared as text with the two numbered kinds; whatever matches neither is
    // printed as a complex step, where position 0 is the real part.
    if (kind == vorsk::local_keys::L_COMPOUND_INDEX_TYPE_AGGREGATE.getString())
      text += "[aggregate " + position + "]";
    else if (kind == vorsk::local_keys::L_COMPOUND_INDEX_TYPE_VECTOR.getString())
      text += "[vector " + position + "]";
    else
      text += std::string("[complex ") + (position == "0" ? "real" : "imaginary") + "]";
  }
  return text;
}

// Flattens the two-level map to one line per old port and index, for example "p[vector 0] -> p0".
// The lines follow the order of the maps and are not sorted here.
std::vector<std::string> mappingLines(const vorsk::UnrollMappings& mappings) {
  std::vector<std::string> result;
  for (const auto& [oldName, entries] : mappings.getPortMappings())
    for (const auto& [index, name] : entries)
      result.push_back(nameText(oldName) + indexText(index) + " -> " + nameText(name));
  return result;
}

// ---------------------------------------------------------------- notifier

void RecordingUnrollerNotifier::unrollPort(const vorsk::Block& oldBlock, vorsk::PureValueRef oldPortName,
                                           const vorsk::Block& newBlock, vorsk::PureValueRef newPortName) {
  // Logs the old and new port as "block.port", so the order of reports is the order in which the
  // notifier was called.
  reports.push_back("port " + nameText(oldBlock.getName()) + "." + nameText(oldPortName) + " -> " +
                    nameText(newBlock.getName()) + "." + nameText(newPortName));
}

void RecordingUnrollerNotifier::unrollWire(const vorsk::Block& oldBlock, vorsk::PureValueRef oldWireName,
                                           const vorsk::Block& newBlock, vorsk::PureValueRef newWireName) {
  reports.push_back("wire " + nameText(oldBlock.getName()) + "." + nameText(oldWireName) + " -> " +
                    nameText(newBlock.getName()) + "." + nameText(newWireName));
}

// ---------------------------------------------------------------- structure

std::vector<std::string> structureLines(const vorsk::Model& model) {
  // Dumps the model as sorted text with three kinds of line: "block name type param=value...",
  // "wire block.wire" and "conn block.port <- block.wire". The fixture helpers search these lines
  // by prefix, so a change to the spacing or the arrow must be made there too.
  vorsk::Context* ctx = model.getContext();
  const vorsk::PureValueRef typeKey = vorsk::A_BLOCK_TYPE.get(ctx);
  std::vector<std::string> result;
  for (const vorsk::Block& block : model) {
    const std::string name = nameText(block.getName());
    const vorsk::ValueRefBase<const vorsk::Value> type = block.getParam(typeKey);
    // The type has a fixed place right after the name, with "-" when the block has none; hasBlock
    // relies on the space that follows the name.
    std::string line = "block " + name + " " + (type.valid() ? type->toString() : "-");
    for (auto it = block.param_begin(); it != block.param_end(); ++it) {
      // Already printed as the type. The keys are compared by pointer, which relies on equal keys
      // of one context being the same object.
      if (it->first.get_ptr() == typeKey.get_ptr()) continue;
      const auto* node = dynamic_cast<const vorsk::NodeValue*>(it->second.get_ptr());
      // Parameters that hold a wire are left out of the block line; connections get their own
      // "conn" lines below.
      if (node && dynamic_cast<const vorsk::Wire*>(node->getNode())) continue;
      line += " " + nameText(it->first) + "=" + valueText(it->second);
    }
    result.push_back(line);
    for (const vorsk::Wire& wire : block) result.push_back("wire " + name + "." + nameText(wire.getName()));
    for (const vorsk::Port& port : block.ports())
      result.push_back("conn " + name + "." + nameText(port.getName()) + " <- " +
                       nameText(port.getWire().getBlock().getName()) + "." + nameText(port.getWire().getName()));
  }
  // Sorting makes the dump independent of the order in which blocks, wires and ports are visited,
  // so two models can be compared line by line.
  std::sort(result.begin(), result.end());
  return result;
}

// ---------------------------------------------------------------- values

EvalValue EvalValue::integer(long value) {
  // Sets the number alone and relies on a new EvalValue being of kind INT, as the reader and the
  // arithmetic below also do.
  EvalValue v;
  v.number = value;
  return v;
}

namespace {

// Recursive reader of value text without whitespace: integers, "[...]" vectors, "{...}" aggregates
// and "c(re,im)" complex values, nested freely. It holds a reference to the text, which must
// outlive it.
class EvalTextReader {
public:
  explicit EvalTextReader(const std::string& text) : mText(text) {}

  // The whole text must be used up, so a valid value followed by something else, as in "[1]2", is
  // rejected.
  bool readAll(EvalValue& out) { return read(out) && mPos == mText.size(); }

private:
  bool read(EvalValue& out) {
    if (mPos >= mText.size()) return false;
    const char c = mText[mPos];
    if (c == '[') return list(out, EvalValue::VECTOR, '[', ']');
    if (c == '{') return list(out, EvalValue::AGGREGATE, '{', '}');
    // The prefix "c" is skipped first, so that list() finds the round bracket at the current
    // position. A complex value must have exactly two parts, so "c(1)" and "c(1,2,3)" both fail.
    if (c == 'c') {
      ++mPos;
      if (!list(out, EvalValue::COMPLEX, '(', ')')) return false;
      return out.items.size() == 2;
    }
    std::string digits;
    if (c == '-') digits += mText[mPos++];
    while (mPos < mText.size() && std::isdigit(static_cast<unsigned char>(mText[mPos]))) digits += mText[mPos++];
    // Catches text without digits, including a lone minus sign, before mpz_class sees it, since
    // its constructor throws on a string that is no number.
    if (digits.empty() || digits == "-") return false;
    out = EvalValue();
    out.number = mpz_class(digits);
    return true;
  }

  // Reads items separated by commas up to the closing bracket. At least one item is required: for
  // "[]" the first read() meets the bracket, finds no digits and fails. A trailing comma fails for
  // the same reason.
  bool list(EvalValue& out, EvalValue::Kind kind, char open, char close) {
    if (mPos >= mText.size() || mText[mPos] != open) return false;
    ++mPos;
    // Clears whatever the caller's value held before, so items of an earlier use cannot mix with
    // the new ones.
    out = EvalValue();
    out.kind = kind;
    for (;;) {
      EvalValue item;
      if (!read(item)) return false;
      out.items.push_back(item);
      if (mPos < mText.size() && mText[mPos] == ',') {
        ++mPos;
        continue;
      }
      if (mPos < mText.size() && mText[mPos] == close) {
        ++mPos;
        return true;
      }
      return false;
    }
  }

  const std::string& mText;
  std::size_t mPos = 0;
};

} // namespace

EvalValue EvalValue::parse(const std::string& text) {
  // Whitespace is dropped before reading, so "[1, 2]" and "[1,2]" give the same value and the
  // reader needs no handling of blanks.
  std::string compact;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
  EvalValue value;
  if (!EvalTextReader(compact).readAll(value)) {
    // Malformed text marks the running test as failed but still returns a value, the integer 0, so
    // the caller can go on.
    ADD_FAILURE() << "malformed value text " << text;
    return integer(0);
  }
  return value;
}

// Writes the notation that parse reads, without spaces, for example "{1,c(2,-3)}". This compact
// form also goes into the evaluator's error messages.
std::string EvalValue::text() const {
  if (kind == INT) return number.get_str();
  std::string body;
  for (std::size_t i = 0; i < items.size(); ++i) body += (i ? "," : "") + items[i].text();
  if (kind == VECTOR) return "[" + body + "]";
  if (kind == COMPLEX) return "c(" + body + ")";
  return "{" + body + "}";
}

bool EvalValue::operator==(const EvalValue& other) const {
  if (kind != other.kind) return false;
  // Compares just the field that the kind uses: the number for integers, the items for the rest.
  // Comparing items calls this operator again for nested values, so lengths and inner kinds must
  // match too.
  return kind == INT ? number == other.number : items == other.items;
}

// ---------------------------------------------------------------- evaluation

struct ReferenceEvaluator::Instance {
  const vorsk::Model* model;
  Values inputs;
  int depth;
  // Finished wires; a wire with many readers is computed once.
  std::map<const vorsk::Wire*, EvalValue> done;
  // Wires whose value is being computed further up the call chain. Meeting one of them again means
  // that the wire depends on itself.
  std::set<const vorsk::Wire*> busy;
  // Outputs of nested models, kept per model block, so that reading several output wires of a
  // block runs its model once.
  std::map<const vorsk::Block*, Values> modelBlockOutputs;
};

namespace {

// Compares the type value by pointer with the constant of the block's own context, so it relies on
// a constant being one object per context. A block without a type matches nothing.
bool isType(const vorsk::Block& block, const vorsk::StaticString& type) {
  vorsk::Context* ctx = block.getContext();
  const vorsk::Value* value = block.findParam(vorsk::A_BLOCK_TYPE.get(ctx).get_ptr());
  return value && value == type.get(ctx).get_ptr();
}

// Also a pointer comparison; the constant is fetched from the name's own context, and an invalid
// name gives false before that context is asked for.
bool isName(const vorsk::PureValueRef& name, const vorsk::StaticString& constant) {
  return name.valid() && name.get_ptr() == constant.get(name->getContext()).get_ptr();
}

// The element number of a numbered port or wire, or -1.
int elementNumber(const vorsk::PureValueRef& name) {
  const auto* number = dynamic_cast<const vorsk::NumberValue*>(name.get_ptr());
  return number && number->isInt() ? number->toInt() : -1;
}

enum class Op { ADD, SUB, MULT };

} // namespace

EvalValue ReferenceEvaluator::fail(const std::string& message) {
  mErrors.push_back(message);
  return EvalValue::integer(0);
}

namespace {
// Element-by-element arithmetic; a complex operand meets an integer one as
// the integer with a zero imaginary part, complex products multiply out, and
// a vector meets a scalar element by element.
bool arith(Op op, const EvalValue& a, const EvalValue& b, EvalValue& out, std::string& error) {
  // This is where the recursion ends. The result object must not be one of the operands, because
  // it is cleared before they are read; the recursive calls below write to separate objects or to
  // elements of a new value.
  if (a.kind == EvalValue::INT && b.kind == EvalValue::INT) {
    out = EvalValue();
    if (op == Op::ADD)
      out.number = a.number + b.number;
    else if (op == Op::SUB)
      out.number = a.number - b.number;
    else
      out.number = a.number * b.number;
    return true;
  }
  // Lifts an integer n to n + 0i; a value that is complex already is copied as it is.
  auto asComplex = [](const EvalValue& v) {
    if (v.kind == EvalValue::COMPLEX) return v;
    EvalValue c;
    c.kind = EvalValue::COMPLEX;
    c.items = {v, EvalValue::integer(0)};
    return c;
  };
  // Complex arithmetic applies when both sides are complex or one is complex and the other an
  // integer. A complex value with a vector falls through to the scalar rule below, and with an
  // aggregate it ends in the shape error.
  if ((a.kind == EvalValue::COMPLEX || b.kind == EvalValue::COMPLEX) &&
      (a.kind == EvalValue::INT || b.kind == EvalValue::INT || a.kind == b.kind)) {
    const EvalValue x = asComplex(a), y = asComplex(b);
    out = EvalValue();
    out.kind = EvalValue::COMPLEX;
    // Sums and differences work on each part separately. The items must be resized first, as the
    // calls write straight into them.
    if (op != Op::MULT) {
      out.items.resize(2);
      return arith(op, x.items[0], y.items[0], out.items[0], error) &&
             arith(op, x.items[1], y.items[1], out.items[1], error);
    }
    // Multiplies out (a+bi)(c+di) as (ac-bd) + (ad+bc)i. For c(1,2) times c(3,4): rr=3, ii=8, ri=4
    // and ir=6, so the result is c(-5,10).
    EvalValue rr, ii, ri, ir, re, im;
    if (!arith(Op::MULT, x.items[0], y.items[0], rr, error) || !arith(Op::MULT, x.items[1], y.items[1], ii, error) ||
        !arith(Op::MULT, x.items[0], y.items[1], ri, error) || !arith(Op::MULT, x.items[1], y.items[0], ir, error) ||
        !arith(Op::SUB, rr, ii, re, error) || !arith(Op::ADD, ri, ir, im, error))
      return false;
    out.items = {re, im};
    return true;
  }
  // A vector meets a scalar (integer or complex) element by element.
  const bool scalarA = a.kind == EvalValue::INT || a.kind == EvalValue::COMPLEX;
  const bool scalarB = b.kind == EvalValue::INT || b.kind == EvalValue::COMPLEX;
  // The scalar is reused for each element, so [1,2] plus 10 gives [11,12]. The side on which the
  // scalar stands is kept, which matters for subtraction: 10 minus [1,2] gives [9,8].
  if ((a.kind == EvalValue::VECTOR && scalarB) || (scalarA && b.kind == EvalValue::VECTOR)) {
    const EvalValue& vector = a.kind == EvalValue::VECTOR ? a : b;
    out = EvalValue();
    out.kind = EvalValue::VECTOR;
    out.items.resize(vector.items.size());
    for (std::size_t i = 0; i < vector.items.size(); ++i) {
      const EvalValue& x = scalarA ? a : a.items[i];
      const EvalValue& y = scalarB ? b : b.items[i];
      if (!arith(op, x, y, out.items[i], error)) return false;
    }
    return true;
  }
  // Two vectors or two aggregates of equal length are combined item by item. The rules apply again
  // to the items, so [[1,2],[3,4]] plus [10,20] gives [[11,12],[23,24]].
  if (a.kind == b.kind && a.kind != EvalValue::INT && a.items.size() == b.items.size()) {
    out = EvalValue();
    out.kind = a.kind;
    out.items.resize(a.items.size());
    for (std::size_t i = 0; i < a.items.size(); ++i)
      if (!arith(op, a.items[i], b.items[i], out.items[i], error)) return false;
    return true;
  }
  // What is left are vectors or aggregates of unequal length and an aggregate paired with another
  // kind.
  error = "operands of different shapes: " + a.text() + " and " + b.text();
  return false;
}

// The value of a constant's stored value: an integer or a rolled value.
bool constantValue(const vorsk::PureValueRef& stored, EvalValue& out) {
  // A plain number must be an integer; a fraction is refused rather than rounded.
  if (const auto* number = dynamic_cast<const vorsk::NumberValue*>(stored.get_ptr())) {
    if (!number->isInteger()) return false;
    mpz_class z;
    number->toScaledMPZ(z.get_mpz_t(), 0);
    out = EvalValue();
    out.number = z;
    return true;
  }
  const auto* tuple = dynamic_cast<const vorsk::PureTupleValue*>(stored.get_ptr());
  // A rolled value has its tag in element 0 and its items after it, so fewer than two elements
  // cannot hold a value.
  if (!tuple || tuple->size() < 2) return false;
  const bool vector = isName(tuple->maybeAt(0), vorsk::A_VECTOR_ROLL_TAG);
  const bool complex = isName(tuple->maybeAt(0), vorsk::A_COMPLEX_ROLL_TAG);
  // A complex value needs the tag and exactly two parts, which makes a size of 3. A vector may
  // have any length from one up, and tuples with other tags are refused.
  if (!vector && !(complex && tuple->size() == 3)) return false;
  out = EvalValue();
  out.kind = vector ? EvalValue::VECTOR : EvalValue::COMPLEX;
  for (std::size_t i = 1; i < tuple->size(); ++i) {
    EvalValue item;
    // Items may be rolled values themselves, such as a vector of complex numbers. On failure the
    // result may be partly filled, so callers must go by the returned flag.
    if (!constantValue(tuple->maybeAt(i), item)) return false;
    out.items.push_back(item);
  }
  return true;
}
} // namespace

ReferenceEvaluator::Values ReferenceEvaluator::run(const vorsk::Model& model, const Values& inputs) {
  return runInstance(model, inputs, 0);
}

ReferenceEvaluator::Values ReferenceEvaluator::runInstance(const vorsk::Model& model, const Values& inputs,
                                                           int depth) {
  // Stops models that contain themselves. The loop check in wireValue cannot see such a case,
  // because its busy set belongs to a single instance, while each nested model starts a new one.
  // The outermost model has depth 0.
  if (depth > 64) {
    fail("model blocks nested too deeply at " + nameText(model.getName()));
    return {};
  }
  Instance instance{&model, inputs, depth, {}, {}, {}};
  Values outputs;
  // Evaluation is driven by demand: it starts at the ports of output blocks and works back through
  // their wires. A block that no output depends on is not computed, so it cannot cause an error
  // either.
  for (const vorsk::Block& block : model) {
    if (!isType(block, vorsk::A_OUTPUT_BLOCK)) continue;
    for (const vorsk::Port& port : block.ports())
      outputs[nameText(port.getName())] = wireValue(instance, port.getWire());
  }
  return outputs;
}

EvalValue ReferenceEvaluator::wireValue(Instance& instance, const vorsk::Wire& wire) {
  // Finished wires are looked up before the busy check, so a wire that is merely read twice is not
  // taken for a loop.
  auto found = instance.done.find(&wire);
  if (found != instance.done.end()) return found->second;
  // insert() reports false when the wire is already in the set, which means this call was reached
  // while computing that same wire. The 0 that fail() returns breaks the recursion.
  if (!instance.busy.insert(&wire).second)
    return fail("loop through " + nameText(wire.getBlock().getName()) + "." + nameText(wire.getName()));
  const EvalValue value = blockOutput(instance, wire.getBlock(), wire);
  instance.busy.erase(&wire);
  instance.done[&wire] = value;
  return value;
}

EvalValue ReferenceEvaluator::portValue(Instance& instance, const vorsk::Block& block,
                                        const vorsk::PureValueRef& port) {
  // An unconnected or missing input is recorded as an error and evaluated as 0.
  const vorsk::Port* p = block.getPort(port);
  if (!p) return fail("block " + nameText(block.getName()) + " has no input " + nameText(port));
  return wireValue(instance, p->getWire());
}

// Gives the value of one output wire by dispatching on the block's type. Inputs are fetched
// through portValue, which leads back to wireValue, so the recursion walks against the direction
// of the data.
EvalValue ReferenceEvaluator::blockOutput(Instance& instance, const vorsk::Block& block, const vorsk::Wire& wire) {
  vorsk::Context* ctx = block.getContext();
  const std::string blockName = nameText(block.getName());
  const std::string wireName = nameText(wire.getName());
  // Arithmetic and pack blocks have ports named by number, while unpack and complex pack blocks
  // use named key constants; these two helpers cover both.
  auto port = [&](int n) { return portValue(instance, block, vorsk::NumberValue::get(n, ctx)); };
  auto keyPort = [&](const vorsk::StaticString& name) { return portValue(instance, block, name.get(ctx)); };

  if (isType(block, vorsk::A_INPUT_BLOCK)) {
    // Input blocks take their values by wire name, so the keys of the given inputs must be the
    // names of the input block's wires.
    auto it = instance.inputs.find(wireName);
    if (it == instance.inputs.end()) return fail("no value for input " + wireName);
    return it->second;
  }
  if (isType(block, vorsk::A_MODEL_BLOCK)) {
    // The nested model is run on the first request for any output of this block. All its ports are
    // evaluated then, even those that the wanted output does not use.
    auto cached = instance.modelBlockOutputs.find(&block);
    if (cached == instance.modelBlockOutputs.end()) {
      const vorsk::Model* referred = vorsk::getModelFromParam(block.getParam(vorsk::A_MODEL_NODE.get(ctx)));
      if (!referred) return fail("model block " + blockName + " refers to no model");
      Values inputs;
      // Port names of the model block become the input names of the nested model, matched against
      // the wires of its input block. The outputs come back under the port names of its output
      // block.
      for (const vorsk::Port& p : block.ports()) inputs[nameText(p.getName())] = wireValue(instance, p.getWire());
      cached = instance.modelBlockOutputs.emplace(&block, runInstance(*referred, inputs, instance.depth + 1)).first;
    }
    auto it = cached->second.find(wireName);
    if (it == cached->second.end()) return fail("model block " + blockName + " gives no output " + wireName);
    return it->second;
  }
  if (isType(block, vorsk::A_CONST_BLOCK)) {
    EvalValue value;
    if (!constantValue(vorsk::to_pure(block.getParam(vorsk::A_CONST_VALUE.get(ctx))), value))
      return fail("constant " + blockName + " holds no integer value");
    return value;
  }
  const bool add = isType(block, vorsk::A_ADD_BLOCK);
  const bool sub = isType(block, vorsk::A_SUB_BLOCK);
  // The operands are ports 0 and 1, in that order, which matters for subtraction.
  if (add || sub || isType(block, vorsk::A_MULT_BLOCK)) {
    EvalValue result;
    std::string error;
    if (!arith(add ? Op::ADD : sub ? Op::SUB : Op::MULT, port(0), port(1), result, error))
      return fail(blockName + ": " + error);
    return result;
  }
  // Casts and delays pass their input through unchanged, so rounding, overflow and timing play no
  // part in the result. A feedback path through a delay is therefore reported as a loop.
  if (isType(block, vorsk::A_CAST_BLOCK) || isType(block, vorsk::A_DELAY_BLOCK)) return port(0);

  const bool vectorUnpack = isType(block, vorsk::A_VUNPACK_BLOCK);
  const bool aggregateUnpack = isType(block, vorsk::A_AUNPACK_BLOCK);
  if (vectorUnpack || aggregateUnpack) {
    const EvalValue in = keyPort(vectorUnpack ? vorsk::A_VUNPACK_PORT_IN : vorsk::A_AUNPACK_PORT_IN);
    // Output wires of an unpack block are named by element number; any other name gives -1 and is
    // rejected below together with numbers past the end.
    const int n = elementNumber(wire.getName());
    if (in.kind != (vectorUnpack ? EvalValue::VECTOR : EvalValue::AGGREGATE) || n < 0 ||
        n >= static_cast<int>(in.items.size()))
      return fail(blockName + " cannot give element " + wireName + " of " + in.text());
    return in.items[static_cast<std::size_t>(n)];
  }
  if (isType(block, vorsk::A_CUNPACK_BLOCK)) {
    const EvalValue in = keyPort(vorsk::A_CUNPACK_PORT_IN);
    if (in.kind != EvalValue::COMPLEX) return fail(blockName + " unpacks no complex value: " + in.text());
    if (isName(wire.getName(), vorsk::A_CUNPACK_WIRE_REAL)) return in.items[0];
    if (isName(wire.getName(), vorsk::A_CUNPACK_WIRE_IMAG)) return in.items[1];
    return fail(blockName + " has no complex part " + wireName);
  }
  const bool vectorPack = isType(block, vorsk::A_VPACK_BLOCK);
  if (vectorPack || isType(block, vorsk::A_APACK_BLOCK)) {
    EvalValue out;
    out.kind = vectorPack ? EvalValue::VECTOR : EvalValue::AGGREGATE;
    // Element i comes from port i, so the ports have to be numbered from 0 without gaps; a gap is
    // reported by portValue.
    for (int i = 0; i < static_cast<int>(block.getPortCount()); ++i) out.items.push_back(port(i));
    return out;
  }
  if (isType(block, vorsk::A_CPACK_BLOCK)) {
    EvalValue out;
    out.kind = EvalValue::COMPLEX;
    out.items = {keyPort(vorsk::A_CPACK_PORT_REAL), keyPort(vorsk::A_CPACK_PORT_IMAG)};
    return out;
  }
  // Block types without a rule here are errors, so a model under evaluation must be built from the
  // types handled above.
  return fail("cannot evaluate block " + blockName);
}

} // namespace test_design

// ================================================================ unrolling passes

namespace test_design {

const char* const kUnrollRecordBlock = "testUnrollRecordBlock";

// Prints the lengths in the order the spec gives them, for example "(4 2)". A valid spec without
// vectors prints as "()", which keeps it apart from "invalid".
std::string specText(const vorsk::VectorDecorSpec& spec) {
  if (!spec.valid()) return "invalid";
  std::string text;
  for (std::int32_t length : spec.vectors()) text += (text.empty() ? "" : " ") + std::to_string(length);
  return "(" + text + ")";
}

namespace {

std::string indicesText(const std::vector<int>& indices) {
  std::string text;
  for (int i : indices) text += (text.empty() ? "" : " ") + std::to_string(i);
  return "[" + text + "]";
}

std::string portText(const vorsk::Port& port) {
  return nameText(port.getBlock().getName()) + "." + nameText(port.getName());
}

std::string wireText(const vorsk::Wire& wire) {
  return nameText(wire.getBlock().getName()) + "." + nameText(wire.getName());
}

// The script of a block, or the default one.
UnrollScript scriptOf(const UnrollTestLog* log, const std::string& blockName) {
  // Returns a copy, so later changes to the log's scripts do not reach an unroller that already
  // exists.
  auto it = log->scripts.find(blockName);
  return it == log->scripts.end() ? UnrollScript() : it->second;
}

// Looks up an answer under a key such as "wire out" or "port in" and casts the stored value to the
// caller's attach mode. As the fallback is an ordinary argument, the default unroller is asked
// even when the script overrides its answer.
template <class Mode> Mode scriptedMode(const UnrollScript& script, const std::string& what, Mode fallback) {
  auto it = script.modes.find(what);
  return it == script.modes.end() ? fallback : static_cast<Mode>(it->second);
}

// An element-wise vector unroller that logs every call and answers its
// block's script.
class RecordingVectorUnroller : public vorsk::DefaultVectorUnroller {
public:
  RecordingVectorUnroller(vorsk::Block& block, UnrollTestLog* log)
      : DefaultVectorUnroller(block), mLog(log), mName(nameText(block.getName())), mScript(scriptOf(log, mName)) {}

  bool mandatoryUnrolling() const override {
    record("mandatoryUnrolling " + mName + " -> " + (mScript.mandatory ? "1" : "0"));
    return mScript.mandatory;
  }
  AttachMode originalWire(vorsk::Wire& wire, const vorsk::VectorDecorSpec& spec) override {
    const AttachMode mode = scriptedMode(mScript, "wire " + nameText(wire.getName()),
                                         DefaultVectorUnroller::originalWire(wire, spec));
    record("originalWire " + wireText(wire) + " " + specText(spec) + " -> " + std::to_string(mode));
    return mode;
  }
  AttachMode originalPort(vorsk::Port& port, const vorsk::VectorDecorSpec& spec) override {
    const AttachMode mode = scriptedMode(mScript, "port " + nameText(port.getName()),
                                         DefaultVectorUnroller::originalPort(port, spec));
    record("originalPort " + portText(port) + " " + specText(spec) + " -> " + std::to_string(mode));
    return mode;
  }
  // Logs the spec and whether the type pass is frozen at this point, then hands on to
  // VectorUnroller. The passive switch is tested in preAttach and not here.
  void preAttachExtended(const vorsk::VectorDecorSpec& expandSpec, vorsk::GlobalTypePass& types,
                         const std::vector<const vorsk::Block*>& refChain) override {
    record("preAttachExtended " + mName + " " + specText(expandSpec) + (types.getImpl().frozen() ? " frozen" : ""));
    VectorUnroller::preAttachExtended(expandSpec, types, refChain);
  }
  void preAttach(const vorsk::VectorDecorSpec& expandSpec) override {
    // A passive script leaves out the default work while the other calls are still logged, so a
    // test can look at the sequence of calls on its own.
    if (!mScript.passive) DefaultVectorUnroller::preAttach(expandSpec);
  }
  void attachPort(vorsk::Port& port, const vorsk::VectorDecorSpec& spec, const std::vector<int>& indices,
                  vorsk::Wire& source) override {
    // Logged before the default action runs, so the line shows the port and its source as they
    // were passed in.
    record("attachPort " + portText(port) + " " + specText(spec) + " " + indicesText(indices) + " <- " +
           wireText(source));
    if (!mScript.passive) DefaultVectorUnroller::attachPort(port, spec, indices, source);
  }
  void attachWire(vorsk::Wire& wire, const vorsk::VectorDecorSpec& spec, const std::vector<int>& indices,
                  vorsk::MaybePort& target) override {
    record("attachWire " + wireText(wire) + " " + specText(spec) + " " + indicesText(indices) + " -> " +
           nameText(target.getBlock().getName()) + "." + nameText(target.getName()));
    if (!mScript.passive) DefaultVectorUnroller::attachWire(wire, spec, indices, target);
  }
  void postAttach() override {
    record("postAttach " + mName);
    if (!mScript.passive) DefaultVectorUnroller::postAttach();
  }

private:
  // Can be const because it changes the log behind the pointer and not the unroller;
  // mandatoryUnrolling, which is const, needs that.
  void record(const std::string& line) const { mLog->calls.push_back(line); }

  UnrollTestLog* mLog;
  // Must stay declared before mScript: members are initialised in order of declaration, and the
  // script is looked up by this name.
  std::string mName;
  UnrollScript mScript;
};

// Creates a new recording unroller for each block; all of them write to the same log, which must
// outlive the block class that holds this handler.
class RecordingVectorUnrollHandler : public vorsk::VectorUnrollHandler {
public:
  explicit RecordingVectorUnrollHandler(UnrollTestLog* log) : mLog(log) {}
  vorsk::VectorUnroller* createUnroller(vorsk::Block& block) const override {
    return new RecordingVectorUnroller(block, mLog);
  }

private:
  UnrollTestLog* mLog;
};

std::string complexSpecText(const vorsk::ComplexDecorSpec& spec) {
  return !spec.valid() ? "invalid" : spec.isComplex() ? "complex" : "real";
}

// A complex unroller of real and imaginary copies that logs every call and
// answers its block's script.
class RecordingComplexUnroller : public vorsk::DefaultComplexUnroller {
public:
  RecordingComplexUnroller(vorsk::Block& block, UnrollTestLog* log)
      : DefaultComplexUnroller(block), mLog(log), mName(nameText(block.getName())), mScript(scriptOf(log, mName)) {}

  AttachMode originalWire(vorsk::Wire& wire, const vorsk::ComplexDecorSpec& spec) override {
    const AttachMode mode = scriptedMode(mScript, "wire " + nameText(wire.getName()),
                                         DefaultComplexUnroller::originalWire(wire, spec));
    record("originalWire " + wireText(wire) + " " + complexSpecText(spec) + " -> " + std::to_string(mode));
    return mode;
  }
  AttachMode originalPort(vorsk::Port& port, const vorsk::ComplexDecorSpec& spec) override {
    const AttachMode mode = scriptedMode(mScript, "port " + nameText(port.getName()),
                                         DefaultComplexUnroller::originalPort(port, spec));
    record("originalPort " + portText(port) + " " + complexSpecText(spec) + " -> " + std::to_string(mode));
    return mode;
  }
  void preAttach() override {
    // Notes whether a type pass is present and, if so, frozen, followed by the reference chain or
    // "none". Both are pointers that may be null, so they are tested before use.
    const char* types = !getTypePass() ? "no types" : getTypePass()->getImpl().frozen() ? "frozen" : "thawed";
    record("preAttach " + mName + " " + types + " @" + (getRefChain() ? chainText(*getRefChain()) : "none"));
    if (!mScript.passive) DefaultComplexUnroller::preAttach();
  }
  void attachPort(vorsk::Port& port, const vorsk::ComplexDecorSpec& spec, bool imag, vorsk::Wire& source) override {
    record("attachPort " + portText(port) + " " + complexSpecText(spec) + (imag ? " imag" : " real") + " <- " +
           wireText(source));
    if (!mScript.passive) DefaultComplexUnroller::attachPort(port, spec, imag, source);
  }
  void attachWire(vorsk::Wire& wire, const vorsk::ComplexDecorSpec& spec, bool imag,
                  vorsk::MaybePort& target) override {
    record("attachWire " + wireText(wire) + " " + complexSpecText(spec) + (imag ? " imag" : " real") + " -> " +
           nameText(target.getBlock().getName()) + "." + nameText(target.getName()));
    if (!mScript.passive) DefaultComplexUnroller::attachWire(wire, spec, imag, target);
  }
  void postAttach() override {
    record("postAttach " + mName);
    if (!mScript.passive) DefaultComplexUnroller::postAttach();
  }

private:
  void record(const std::string& line) const { mLog->calls.push_back(line); }

  UnrollTestLog* mLog;
  // Here too the name must be declared before the script, which is looked up by it.
  std::string mName;
  UnrollScript mScript;
};

class RecordingComplexUnrollHandler : public vorsk::ComplexUnrollHandler {
public:
  explicit RecordingComplexUnrollHandler(UnrollTestLog* log) : mLog(log) {}
  vorsk::ComplexUnroller* createUnroller(vorsk::Block& block) const override {
    return new RecordingComplexUnroller(block, mLog);
  }

private:
  UnrollTestLog* mLog;
};

// ---------------------------------------------------------------- test type rules

vorsk::NumTypeSpec numType(vorsk::TypeInferAPI2& api, const vorsk::PureValueRef& port) {
  return vorsk::NumTypeSpec(api.getPortType(port), vorsk::ContextMgr::get());
}

// Copies the names out first, so the type rules can count or index them and set types without an
// enumeration still in progress. next() has to be called before the first get().
std::vector<vorsk::PureValueRef> namesOf(vorsk::NameEnumerator names) {
  std::vector<vorsk::PureValueRef> result;
  while (names.next()) result.push_back(names.get());
  return result;
}

// Gives the same type to all outputs of a block, which suits the rules below, whose outputs do not
// differ in type.
void setEveryWire(vorsk::TypeInferAPI2& api, const vorsk::NumTypeSpec& type) {
  const vorsk::PureValueRef value = type.toValue(vorsk::ContextMgr::get());
  for (const vorsk::PureValueRef& wire : namesOf(api.getWireNames())) api.setWireType(wire, value);
}

// The widest type of the inputs.
vorsk::NumTypeSpec widestInput(vorsk::TypeInferAPI2& api) {
  vorsk::NumTypeSpec widest;
  // The first type is taken as it is, so that the default-constructed spec does not enter the
  // comparison. Without inputs that default is returned, and the callers test the result before
  // using it.
  bool first = true;
  for (const vorsk::PureValueRef& port : namesOf(api.getPortNames())) {
    const vorsk::NumTypeSpec type = numType(api, port);
    widest = first ? type : vorsk::NumTypeSpec::typeOp(widest, type, vorsk::NumTypeSpec::OP_WIDEST);
    first = false;
  }
  return widest;
}

// Types a product from its first two inputs, then lets the multiply type parameter replace the
// element type. The shape still comes from the operands.
class TestMultTypeRule : public vorsk::TypeInferHandler2 {
public:
  void inferForward(vorsk::TypeInferAPI2& api) const override {
    vorsk::Context* ctx = vorsk::ContextMgr::get();
    const std::vector<vorsk::PureValueRef> ports = namesOf(api.getPortNames());
    if (ports.size() < 2) return;
    vorsk::NumTypeSpec product =
        vorsk::NumTypeSpec::typeOp(numType(api, ports[0]), numType(api, ports[1]), vorsk::NumTypeSpec::OP_MULT);
    const vorsk::NumTypeSpec given(api.getParam(vorsk::A_MULT_TYPE.get(ctx)), ctx);
    if (given.valid() && product.valid()) {
      // The given type contributes its element type; its own vector dimensions are dropped in
      // favour of the product's. With vector inputs of length 4 and a plain given type, the result
      // is a vector of 4 of the given type, complex if either the product or the given type is.
      vorsk::NumTypeSpec shaped = given;
      shaped.stripVectors();
      shaped.setComplex(product.isComplex() || given.isComplex());
      shaped.setVectors(product);
      product = shaped;
    }
    setEveryWire(api, product);
  }
};

// The output is a vector whose length is the number of ports and whose element is the widest input
// type: three ports give a vector of length 3. Without ports or a valid input type the wires are
// left alone.
class TestVectorPackTypeRule : public vorsk::TypeInferHandler2 {
public:
  void inferForward(vorsk::TypeInferAPI2& api) const override {
    vorsk::NumTypeSpec element = widestInput(api);
    const std::size_t count = namesOf(api.getPortNames()).size();
    if (count == 0 || !element.valid()) return;
    element.addVector(static_cast<int>(count));
    setEveryWire(api, element);
  }
};

// Takes one vector level off the input type, so each element wire of a nested vector is still a
// vector. An input that is no vector sets no types.
class TestVectorUnpackTypeRule : public vorsk::TypeInferHandler2 {
public:
  void inferForward(vorsk::TypeInferAPI2& api) const override {
    vorsk::NumTypeSpec element = widestInput(api);
    if (!element.isVector()) return;
    element.removeVector();
    setEveryWire(api, element);
  }
};

// Marks the widest type of the two parts as complex, so parts of different width share one type.
class TestComplexPackTypeRule : public vorsk::TypeInferHandler2 {
public:
  void inferForward(vorsk::TypeInferAPI2& api) const override {
    vorsk::NumTypeSpec element = widestInput(api);
    if (!element.valid()) return;
    element.setComplex(true);
    setEveryWire(api, element);
  }
};

// The reverse of the complex pack rule: both part wires get the input type with the complex mark
// taken off.
class TestComplexUnpackTypeRule : public vorsk::TypeInferHandler2 {
public:
  void inferForward(vorsk::TypeInferAPI2& api) const override {
    vorsk::NumTypeSpec element = widestInput(api);
    if (!element.valid()) return;
    element.setComplex(false);
    setEveryWire(api, element);
  }
};

// Finds the block class by the type value; the overload below takes a plain string for the types
// that the tests define themselves.
vorsk::BlockClass* classOf(vorsk::Context* ctx, const vorsk::StaticString& type) {
  return ctx->getBlockClass(vorsk::ValueRefBase<vorsk::Value>(type.get(ctx)));
}

vorsk::BlockClass* classOf(vorsk::Context* ctx, const char* type) {
  return ctx->getBlockClass(vorsk::ValueRefBase<vorsk::Value>(vorsk::StringValue::get(type, ctx)));
}

} // namespace

// Gives the block types used by the tests their unroll handlers and type rules. The recording
// handlers keep the log pointer, so the log must live as long as blocks of this context are
// unrolled.
void registerUnrollTestClasses(vorsk::Context* ctx, UnrollTestLog* log) {
  classOf(ctx, kPassBlock)->registerOwned<vorsk::VectorUnrollHandler>(new vorsk::VectorUnrollHandler());
  classOf(ctx, kPassBlock)->registerOwned<vorsk::ComplexUnrollHandler>(new vorsk::ComplexUnrollHandler());
  vorsk::BlockClass* record = classOf(ctx, kUnrollRecordBlock);
  // The recording block takes over just the type inference of the pass block. That handler has to
  // be registered on the pass block beforehand, and the unroll handlers are left out because
  // recording ones follow.
  record->copyHandlersFrom({&typeid(vorsk::TypeInferHandler2)}, *classOf(ctx, kPassBlock));
  record->registerOwned<vorsk::VectorUnrollHandler>(new RecordingVectorUnrollHandler(log));
  record->registerOwned<vorsk::ComplexUnrollHandler>(new RecordingComplexUnrollHandler(log));
  // These blocks use the plain unroll handlers, with one exception: a complex product mixes real
  // and imaginary parts, so multiply gets the Karatsuba unroller. The comparison works on
  // addresses, as the list holds pointers to the constants themselves.
  for (const vorsk::StaticString* type :
       {&vorsk::A_ADD_BLOCK, &vorsk::A_SUB_BLOCK, &vorsk::A_MULT_BLOCK, &vorsk::A_CAST_BLOCK, &vorsk::A_CONST_BLOCK}) {
    classOf(ctx, *type)->registerOwned<vorsk::VectorUnrollHandler>(new vorsk::VectorUnrollHandler());
    classOf(ctx, *type)->registerOwned<vorsk::ComplexUnrollHandler>(
        type == &vorsk::A_MULT_BLOCK ? new vorsk::ComplexUnrollHandlerT<vorsk::MultiplyKaratsubaComplexUnroller>()
                                     : new vorsk::ComplexUnrollHandler());
  }
  classOf(ctx, vorsk::A_MULT_BLOCK)->registerOwned<vorsk::TypeInferHandler2>(new TestMultTypeRule());
  classOf(ctx, vorsk::A_VPACK_BLOCK)->registerOwned<vorsk::TypeInferHandler2>(new TestVectorPackTypeRule());
  classOf(ctx, vorsk::A_VUNPACK_BLOCK)->registerOwned<vorsk::TypeInferHandler2>(new TestVectorUnpackTypeRule());
  classOf(ctx, vorsk::A_CPACK_BLOCK)->registerOwned<vorsk::TypeInferHandler2>(new TestComplexPackTypeRule());
  classOf(ctx, vorsk::A_CUNPACK_BLOCK)->registerOwned<vorsk::TypeInferHandler2>(new TestComplexUnpackTypeRule());
}

// The order matters: aggregates are unrolled first, then vectors, then complex values, and for
// each kind the cross-model pass comes before the pass within models. The list is static, so the
// returned reference stays valid.
const std::vector<std::string>& generationUnrollPasses() {
  static const std::vector<std::string> passes{
      "UnrollScheduledModelPass", "UnrollAggregateCrossModelPass", "UnrollAggregatePass",
      "UnrollVectorCrossModelPass", "UnrollVectorPass", "UnrollComplexCrossModelPass",
      "UnrollComplexPass"};
  return passes;
}

void runUnrollPasses(vorsk::Design& design, const std::vector<std::string>& passes,
                     vorsk::BoundaryUnrollMappingStateItem* item) {
  // The state is declared before the scheduler that points to it, so it is destroyed after it. The
  // item is handed over as a plain pointer and stays with the caller; a null item leaves the state
  // without one.
  vorsk::PassSchedulerState state;
  if (item) state.setItemOfState(vorsk::A_BOUNDARY_UNROLL_STATE_KEY.get(design.getContext()), item);
  vorsk::PassScheduler scheduler(&state);
  for (const std::string& pass : passes) scheduler.addPass(pass);
  scheduler.apply(design);
}

std::unique_ptr<vorsk::BoundaryUnrollMappingStateItem> runUnrollPasses(vorsk::Design& design,
                                                                       const std::vector<std::string>& passes,
                                                                       bool withItem) {
  // Owns the item during the run and then returns it, so a test can read the collected mappings
  // afterwards. With withItem false the result is null.
  std::unique_ptr<vorsk::BoundaryUnrollMappingStateItem> item;
  if (withItem) item = std::make_unique<vorsk::BoundaryUnrollMappingStateItem>();
  runUnrollPasses(design, passes, item.get());
  return item;
}

// The handlers get the address of the fixture's own log, so the context must not unroll blocks
// after the fixture is gone.
UnrollDesignTest::UnrollDesignTest() { registerUnrollTestClasses(ctx, &unrolls); }

// Adds a block whose inputs come from the "out" wires of the given blocks. As it gets an "out"
// wire too, it can serve as a source for the next reader, which lets tests build chains.
vorsk::Block* UnrollDesignTest::reader(vorsk::Model* m, const std::string& name, const char* blockType,
                                       const std::vector<std::pair<std::string, vorsk::Block*>>& inputs) {
  vorsk::Block* b = block(m, name, blockType);
  for (const auto& [port, src] : inputs) connect(src->getWire(str("out")), b, port);
  wire(b, "out");
  return b;
}

// Adds an end point that reads any wire through its port "in" and states the port type it expects
// by parameter.
vorsk::Block* UnrollDesignTest::sink(vorsk::Model* m, const std::string& name, vorsk::Wire* in,
                                     const std::string& shortType) {
  vorsk::Block* b = block(m, name, kSourceBlock);
  b->setParam(str(kSourcePortTypeParam), type(shortType));
  connect(in, b, "in");
  return b;
}

// Builds a model around one block and gives each wire of the case a reader named after it with
// "_rd" added. After unrolling, the port "in" of that reader shows what now drives the old wire.
vorsk::Model* UnrollDesignTest::build(const std::string& modelName, const std::string& blockName,
                                      const PrimBlockCase& c) {
  vorsk::Model* m = model(modelName);
  vorsk::Block* b = primBlock(m, blockName, c);
  for (const std::string& w : c.wires) {
    vorsk::Block* rd = block(m, w + "_rd", kSourceBlock);
    connect(b->getWire(nameValue(w)), rd, "in");
  }
  return m;
}

// Works on a fresh dump of the model at each call, so it shows the present state; the matches keep
// the sorted order.
std::vector<std::string> UnrollDesignTest::linesStarting(const vorsk::Model& m, const std::string& prefix) {
  std::vector<std::string> result;
  for (const std::string& line : structureLines(m))
    if (line.compare(0, prefix.size(), prefix) == 0) result.push_back(line);
  return result;
}

// Returns the "block.wire" that feeds a port, or "-" if the port is not connected. For the line
// "conn b.in <- a.out" and the argument "b.in" the result is "a.out". The arrow in the prefix
// keeps "b.1" from matching "b.10".
std::string UnrollDesignTest::driver(const vorsk::Model& m, const std::string& blockDotPort) {
  const std::string prefix = "conn " + blockDotPort + " <- ";
  const std::vector<std::string> found = linesStarting(m, prefix);
  return found.empty() ? "-" : found.front().substr(prefix.size());
}

bool UnrollDesignTest::hasBlock(const vorsk::Model& m, const std::string& name) {
  // The space after the name makes the match exact, so looking for "mul" does not find a block
  // called "mul_re".
  return !linesStarting(m, "block " + name + " ").empty();
}

// Returns a pointer to the model's own block, or null if none has the name. A pass may replace
// blocks, so look the block up again after running one.
vorsk::Block* UnrollDesignTest::blockNamed(vorsk::Model& m, const std::string& name) {
  for (vorsk::Block& b : m)
    if (b.getName()->toString() == name) return &b;
  return nullptr;
}

// The matches keep the order in which the calls were logged, so tests can check the sequence as
// well as the content.
std::vector<std::string> UnrollDesignTest::callsStartingWith(const std::string& prefix) const {
  std::vector<std::string> result;
  for (const std::string& call : unrolls.calls)
    if (call.compare(0, prefix.size(), prefix) == 0) result.push_back(call);
  return result;
}

// Looks for a whole line that is equal, not for a prefix.
bool UnrollDesignTest::holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace test_design
