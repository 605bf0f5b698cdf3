/*
 * Appends to one generated C++ function the text that carries out execution steps, with one
 * operator per step kind. An operator passes the step's operand locations to Name, which turns
 * them into cell text through the class model, and writes lines such as Step...::Execute calls,
 * whose template arguments hold what is fixed when the model is built. The operators share the
 * function being written and its class, so lines run in the order the steps are visited, and a
 * temporary declaration changes the names that later steps get. Lookup steps and some multiplexers
 * also add a static table to the class. Checks that refuse a step come before its first line, so a
 * refused step leaves no partial text.
 */
#include "simulation/cmodel_visitor.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <boost/format.hpp>

#include "simulation/c_model_class.h"
#include "simulation/c_model_writer.h"
#include "simulation/simulation_messages.h"
#include "simulation/step_factories.h"
#include "util/zarn_assert.h"

namespace simulation::cmodel {

namespace {

constexpr const char* kSource = "src/simulation/cmodel_visitor";

// Name the lookup tables ("lut0", "lut1", ...) and the multiplexer tables
// ("muxLookup0", ...) of every class built in the process, each kind apart.
int g_lookupTableCounter = 0;
// Neither counter is reset when a new class is begun, so table names do not repeat within a
// process, but building the same model a second time gives its tables other numbers.
int g_muxTableCounter = 0;

// The fold feeds the arguments to boost::format from left to right. Boost formats by the
// argument's real type, so "%d" also accepts a string, which the lookup tables below rely on; a
// count of arguments that differs from the placeholders throws.
template <class... A> std::string fmt(const char* format, const A&... arguments) {
  boost::format f(format);
  (f % ... % arguments);
  return f.str();
}

// Template arguments are written as words, because streaming a bool through the format would print
// 1 or 0.
const char* boolText(bool b) { return b ? "true" : "false"; }

std::string decimal(const MPZ& v) { return mpzToString(v, 10); }

// A value of at most 63 significant bits is written as a plain decimal
// literal, which every C++ compiler takes as a signed 64-bit number; a wider
// one (including those of exactly 64 bits) as decimal text for mp_int, so
// that no bit is lost.
bool fitsNativeLiteral(const MPZ& v) { return mpz_sizeinbase(v.value, 2) <= 63; }

// The low 32 bits of the lowest limb of the magnitude (0 for zero): what the
// counter's unsigned 32-bit template arguments carry.
std::uint32_t low32OfMagnitude(const MPZ& v) { return static_cast<std::uint32_t>(mpz_getlimbn(v.value, 0)); }

// True when the template argument carries the value as the execution model
// uses it: offset and increment must lie in [0, 2^32), the modulo (which the
// counter uses as |modulo|) must have a magnitude below 2^32.
bool counterParameterFits(const MPZ& v, bool magnitudeOnly) {
  // The sign has to be tested apart from the size, since low32OfMagnitude drops it: an increment
  // of -1 would be written as 1. A modulo of -10 passes, as it is used as 10 anyway.
  if (!magnitudeOnly && mpz_sgn(v.value) < 0)
    return false;
  // The bit count is that of the magnitude: 2^32 - 1 has 32 bits and fits, 2^32 has 33 and does
  // not. Zero counts as one bit and fits.
  return mpz_sizeinbase(v.value, 2) <= 32;
}

} // namespace

StepVisitorCpp03::~StepVisitorCpp03() = default;

// The lookup needs the function as well as the class, because a location may stand for one of this
// function's temporaries. Take the name at the time the line is written: a later declaration can
// move the same temporary from the "n" array to "w".
std::string StepVisitorCpp03::Name(int location) const { return m_class.GetVariableName(m_function, location); }

// Opens a block that runs only while the step's enable cell is non-zero. The step operators do not
// open it themselves, so it has to be called before the step's own lines, and WriteEnabledEnd with
// the same step after them; otherwise braces and indentation no longer match.
void StepVisitorCpp03::WriteEnabledStart(const ExecutionStep& step) {
  if (!step.hasEnabled())
    return;
  m_function.WriteLine(fmt("if (%s != 0)", Name(step.getEnable())));
  m_function.WriteLine("{");
  m_function.Indent();
}

void StepVisitorCpp03::WriteEnabledEnd(const ExecutionStep& step) {
  if (!step.hasEnabled())
    return;
  // The level drops before the brace is written, so that the brace lines up with the "{" that was
  // written before Indent.
  m_function.Outdent();
  m_function.WriteLine("}");
}

// Takes the steps that have no form of their own. It writes no line into the function and only
// reports the step's class name; the message stays in a local string so that its characters
// outlive the report call.
void StepVisitorCpp03::operator()(const ExecutionStep& step) {
  const std::string message = "Step kind " + step.getClassName() + " has no C++ model form";
  SIM_REPORT(kSource, message.c_str());
}

// The written call names the destination first and the source second. Only output 0 and input 0
// are used and neither index is checked, so the step must have both.
void StepVisitorCpp03::WriteUnary(const std::string& stepText, const ExecutionStep& step) {
  m_function.WriteLine(fmt("%s::Execute(%s, %s);", stepText, Name(step.getOutputs()[0]), Name(step.getInputs()[0])));
}

// Operands keep the step's own order, which matters for subtraction and for the other operations
// that do not commute. The step must have an output and two inputs.
void StepVisitorCpp03::WriteBinary(const std::string& stepText, const ExecutionStep& step) {
  m_function.WriteLine(fmt("%s::Execute(%s, %s, %s);", stepText, Name(step.getOutputs()[0]),
                           Name(step.getInputs()[0]), Name(step.getInputs()[1])));
}

void StepVisitorCpp03::WriteMarker(const char* word) { m_function.WriteLine(word); }

// --- temporaries ------------------------------------------------------------------------------

void StepVisitorCpp03::operator()(const ExecModelTemporary& step) {
  // Writes no text, but decides which cell later lines use for this index. A first declaration of
  // 32 bits may give n[0]; declaring the same index with 100 bits switches it to a "w" cell, and a
  // return to 32 bits picks n[0] again rather than a new element.
  m_function.DeclareTemporary(step.getIndex(), step.getWidth());
}

// Nothing is written and no slot is cleared: an index keeps its cell and kind until its next
// declaration.
void StepVisitorCpp03::operator()(const ExecResetTemporaries&) {}

// --- plain steps ---------------------------------------------------------------------------------

template <> void StepVisitorCpp03::operator()<ExecStepConst>(const ExecStepConst& step) {
  const MPZ& value = step.getValue();
  const std::string out = Name(step.getOutputs()[0]);
  // 2^63 - 1 has 63 bits and goes in as a plain literal, while 2^63 and -2^63 have 64 and are
  // built from text. The braces around that second form keep const_value local, so that several
  // wide constants can stand in one function.
  if (fitsNativeLiteral(value))
    m_function.WriteLine(fmt("StepConst::Execute(%s, %s);", out, decimal(value)));
  else
    m_function.WriteLine(
        fmt("{ mp_int const_value(\"%s\"); StepConst::Execute(%s, const_value); }", decimal(value), out));
}

template <> void StepVisitorCpp03::operator()<ExecStepMask>(const ExecStepMask& step) { WriteUnary(fmt("StepMask<%d>", step.getWidth()), step); }

template <> void StepVisitorCpp03::operator()<ExecStepReduce>(const ExecStepReduce& step) {
  WriteUnary(fmt("StepReduce<%d>", step.getWidth()), step);
}

template <> void StepVisitorCpp03::operator()<ExecStepSetBit>(const ExecStepSetBit& step) {
  WriteUnary(fmt("StepSetBit<%d>", step.getPosition()), step);
}

template <> void StepVisitorCpp03::operator()<ExecStepTestBit>(const ExecStepTestBit& step) {
  WriteUnary(fmt("StepTestBit<%d>", step.getPosition()), step);
}

template <> void StepVisitorCpp03::operator()<ExecStepShiftRight>(const ExecStepShiftRight& step) {
  WriteUnary(fmt("StepShiftRight<%d>", step.getShiftAmount()), step);
}

template <> void StepVisitorCpp03::operator()<ExecStepLookupMap>(const ExecStepLookupMap& step) {
  const ExecStepLookupMap::Map& map = step.getMap();
  // Keys and values get their types independently, and one wide entry decides for its whole
  // column, because a std::map has a single key type and a single value type. With keys 1 and 2
  // and the values 5 and 2^63, the table maps int64_t to mp_int.
  bool wideKeys = false;
  bool wideValues = false;
  for (const auto& [key, value] : map) {
    wideKeys = wideKeys || !fitsNativeLiteral(key);
    wideValues = wideValues || !fitsNativeLiteral(value);
  }
  const char* keyType = wideKeys ? "mp_int" : "int64_t";
  const char* valueType = wideValues ? "mp_int" : "int64_t";
  // An entry too wide for a literal is decimal text, from which mp_int is
  // built.
  const auto entry = [](const MPZ& v) {
    // The choice is made per entry and not per column, so a narrow value in an mp_int column stays
    // a plain number and only the wide ones are quoted.
    return fitsNativeLiteral(v) ? decimal(v) : "\"" + decimal(v) + "\"";
  };
  std::string entries;
  for (const auto& [key, value] : map) {
    if (!entries.empty())
      entries += ", ";
    // The "%d" places receive ready-made text from the helper above, quotes included where the
    // entry is wide.
    entries += fmt("std::pair<%s, %s>(%d, %s)", keyType, valueType, entry(key), entry(value));
  }
  const std::string table = fmt("lut%d", g_lookupTableCounter++);
  const std::string declaration =
      fmt("static const std::pair<%s, %s> %sData[] = { %s };", keyType, valueType, table, entries);
  // The map is filled from a plain array by its begin and end pointers, so the number added must
  // equal the number of pairs written. Three entries in table lut0 give std::map<...>(lut0Data,
  // lut0Data + 3).
  const std::string init = fmt("std::map<%s, %s>(%sData, %sData + %d)", keyType, valueType, table, table, map.size());
  m_class.AddStaticMember(table, fmt("std::map<%s, %s>", keyType, valueType), true, init, declaration);
  const std::vector<int>& outs = step.getOutputs();
  // A second output, where the step has one, goes between the first output and the input in the
  // argument list.
  if (outs.size() <= 1)
    m_function.WriteLine(fmt("StepLookupMap::Execute(%s, %s, %s);", table, Name(outs[0]), Name(step.getInputs()[0])));
  else
    m_function.WriteLine(fmt("StepLookupMap::Execute(%s, %s, %s, %s);", table, Name(outs[0]), Name(outs[1]),
                             Name(step.getInputs()[0])));
}

template <> void StepVisitorCpp03::operator()<ExecStepModelInOut<ExecStepModelRead>>(const ExecStepModelInOut<ExecStepModelRead>&) { WriteMarker("StepModelRead"); }

template <> void StepVisitorCpp03::operator()<ExecStepModelInOut<ExecStepModelWrite>>(const ExecStepModelInOut<ExecStepModelWrite>&) { WriteMarker("StepModelWrite"); }

// --- one input -------------------------------------------------------------------------------------

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PIdentity<FixedRef>>>(const ExecStepUnaryOp<PIdentity<FixedRef>>& step) { WriteUnary("StepForward", step); }

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PNot>>(const ExecStepUnaryOp<PNot>& step) { WriteUnary("StepNot", step); }

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PBitRev>>(const ExecStepUnaryOp<PBitRev>& step) {
  WriteUnary(fmt("StepBitReverse<%d>", step.getOp().getWidth()), step);
}

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PSignBit<0>>>(const ExecStepUnaryOp<PSignBit<0>>& step) {
  WriteUnary(fmt("StepSignBit<%d>", step.getOp().getWidth()), step);
}

// A primitive's template argument of 1 stands for the negated form, here and in the reductions
// below; in the generated text only the extra "N" in the step's name tells the two apart.
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PSignBit<1>>>(const ExecStepUnaryOp<PSignBit<1>>& step) {
  WriteUnary(fmt("StepNSignBit<%d>", step.getOp().getWidth()), step);
}

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PBiasedRound>>(const ExecStepUnaryOp<PBiasedRound>& step) {
  WriteUnary(fmt("StepBiasedRound<%d>", step.getOp().getBit()), step);
}

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PUnbiasedRound>>(const ExecStepUnaryOp<PUnbiasedRound>& step) {
  WriteUnary(fmt("StepUnbiasedRound<%d>", step.getOp().getBit()), step);
}

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PXOrReduce<0>>>(const ExecStepUnaryOp<PXOrReduce<0>>& step) {
  WriteUnary(fmt("StepXOrReduce<%d>", step.getOp().getWidth()), step);
}

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PXOrReduce<1>>>(const ExecStepUnaryOp<PXOrReduce<1>>& step) {
  WriteUnary(fmt("StepNXOrReduce<%d>", step.getOp().getWidth()), step);
}

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PAndReduce<0>>>(const ExecStepUnaryOp<PAndReduce<0>>& step) {
  const PAndReduce<0>& op = step.getOp();
  WriteUnary(fmt("StepAndReduce<%d, %s>", static_cast<unsigned>(op.getWidth()), boolText(op.isSigned())), step);
}

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PAndReduce<1>>>(const ExecStepUnaryOp<PAndReduce<1>>& step) {
  const PAndReduce<1>& op = step.getOp();
  WriteUnary(fmt("StepNAndReduce<%d, %s>", static_cast<unsigned>(op.getWidth()), boolText(op.isSigned())), step);
}

// No width is passed, unlike for the and-reduction: whether some bit is set follows from the value
// being non-zero, whereas "all bits set" depends on how many bits there are.
template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<POrReduce<0>>>(const ExecStepUnaryOp<POrReduce<0>>& step) { WriteUnary("StepOrReduce", step); }

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<POrReduce<1>>>(const ExecStepUnaryOp<POrReduce<1>>& step) { WriteUnary("StepNOrReduce", step); }

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PBitExtract>>(const ExecStepUnaryOp<PBitExtract>& step) {
  const PBitExtract& op = step.getOp();
  // The step reads the field at its first position; without one it is
  // refused, as the step itself refuses it when it runs.
  if (!SIM_CHECK_MSG(!op.getBitPositions().empty(), kSource, "A bit extraction needs a position."))
    return;
  // Only the first position is written; the width gives the extent of the field from there. A
  // width of 8 without sign extension and a first position of 4 gives StepBitExtract<8, false, 4>.
  WriteUnary(fmt("StepBitExtract<%d, %s, %d>", op.getWidth(), boolText(op.isSignExtended()), op.getBitPositions()[0]),
             step);
}

template <> void StepVisitorCpp03::operator()<ExecStepUnaryOp<PChooseBits>>(const ExecStepUnaryOp<PChooseBits>& step) {
  const std::vector<int>& positions = step.getOp().getBitPositions();
  const std::string in = Name(step.getInputs()[0]);
  // Up to 31 result bits fit the int expression; a longer list builds the
  // result as an mp_int so that no shift overflows and no bit is lost.
  const bool wide = positions.size() > 31;
  // Bit i of the result is the input's bit positions[i]. The leading zero lets each term start
  // with " | " and is the whole result for an empty list. For positions {5, 2} the terms are bit 5
  // shifted by 0 and bit 2 shifted by 1, so an input of 32 gives 1 and an input of 4 gives 2. With
  // 31 positions the largest shift is 30, which stays clear of the sign bit of a 32-bit int.
  std::string expression = wide ? "mp_int(0)" : "0";
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (wide)
      expression += fmt(" | (mp_int(TestBit<%i>(%s) ? 1 : 0) << %i)", positions[i], in, i);
    else
      expression += fmt(" | ((TestBit<%i>(%s) ? 1 : 0) << %i)", positions[i], in, i);
  }
  m_function.WriteLine(fmt("Set(%s, %s); // ChooseBits", Name(step.getOutputs()[0]), expression));
}

// --- two inputs ------------------------------------------------------------------------------------

template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PAddOp<FixedRef>>>(const ExecStepBinaryOp<PAddOp<FixedRef>>& step) { WriteBinary("StepAdd", step); }

template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PSubOp<FixedRef>>>(const ExecStepBinaryOp<PSubOp<FixedRef>>& step) { WriteBinary("StepSub", step); }

template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PMultOp<FixedRef>>>(const ExecStepBinaryOp<PMultOp<FixedRef>>& step) { WriteBinary("StepMul", step); }

template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PAnd<0>>>(const ExecStepBinaryOp<PAnd<0>>& step) { WriteBinary("StepAnd", step); }

template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PCompareEQ<FixedRef>>>(const ExecStepBinaryOp<PCompareEQ<FixedRef>>& step) {
  WriteBinary("StepEqual", step);
}

template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PCompareNE<FixedRef>>>(const ExecStepBinaryOp<PCompareNE<FixedRef>>& step) {
  WriteBinary("StepNotEqual", step);
}

template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PFloatAddFlush>>(const ExecStepBinaryOp<PFloatAddFlush>&) { WriteMarker("StepFPAdd"); }

template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PFloatSubFlush>>(const ExecStepBinaryOp<PFloatSubFlush>&) { WriteMarker("StepFPSub"); }

template <> void StepVisitorCpp03::operator()<ExecStepBinaryOp<PFloatMultFlush>>(const ExecStepBinaryOp<PFloatMultFlush>&) { WriteMarker("StepFPMult"); }

template <> void StepVisitorCpp03::operator()<ExecStepSelectCtrl<PLdExp<FixedRef>>>(const ExecStepSelectCtrl<PLdExp<FixedRef>>& step) {
  // Reversal is passed on as a template argument; the two operands are not swapped here.
  WriteBinary(fmt("StepLdExp<%s>", boolText(step.getOp().isReversed())), step);
}

template <> void StepVisitorCpp03::operator()<ExecStepBinaryOpCtrl<PAddSubCtrl<FixedRef>>>(const ExecStepBinaryOpCtrl<PAddSubCtrl<FixedRef>>&) { WriteMarker("StepAddSub"); }

// --- blocks: multiplexer, selector, dual-port memory -------------------------------------------

template <> void StepVisitorCpp03::operator()<ExecStepSelectCtrl<PMux>>(const ExecStepSelectCtrl<PMux>& step) {
  // Input 0 is the select value and inputs 1 onwards are the data, so select value j picks
  // inputs[j + 1]. The step becomes a constant, an indexed read of a temporary array or a switch,
  // depending on what cells the data inputs are.
  const std::vector<int>& inputs = step.getInputs();
  const std::string out = Name(step.getOutputs()[0]);
  if (inputs.size() < 2) {
    // Without data inputs the step selects nothing and gives 0.
    m_function.WriteLine(fmt("StepConst::Execute(%s, 0);", out));
    return;
  }
  // The select is requested in native form because it serves as a switch selector or as a size_t
  // map key, and a switch needs an integer.
  const std::string select = m_class.GetVariableExpression(m_class.GetVariable(m_function, inputs[0]), Native);
  std::vector<const Variable*> data;
  for (std::size_t j = 1; j < inputs.size(); ++j)
    data.push_back(&m_class.GetVariable(m_function, inputs[j]));
  // All data cells are compared with the first one, which exists because the early return has
  // dealt with a step without data. One indexed expression can serve them all only if they lie in
  // the same array.
  bool alike = true;
  for (const Variable* v : data)
    alike = alike && v->IsTemporary() == data[0]->IsTemporary() && v->kind == data[0]->kind;
  if (alike && data[0]->IsTemporary()) {
    // Temporaries of one kind: a table from the select value to the
    // element of the temporary array.
    std::string entries;
    for (std::size_t j = 0; j < data.size(); ++j) {
      if (!entries.empty())
        entries += ", ";
      // The table is needed because the temporaries need not be neighbours or in order. Data
      // inputs n[4], n[1] and n[7] give the pairs (0, 4), (1, 1) and (2, 7), so a select of 2
      // reads n[muxLookup0.at(2)], which is n[7].
      entries += fmt("std::pair<size_t, size_t>(%d, %s)", std::uint64_t{j}, data[j]->index);
    }
    const std::string table = fmt("muxLookup%d", g_muxTableCounter++);
    m_class.AddStaticMember(table, "std::map<size_t, size_t>", true,
                            fmt("std::map<size_t, size_t>(%sData, %sData + %d)", table, table, data.size()),
                            fmt("static const std::pair<size_t, size_t> %sData[] = { %s };", table, entries));
    // The array letters must agree with those the Temporary constructor puts into its names. A
    // select value without an entry makes at() throw std::out_of_range in the generated model.
    const std::string element = fmt("%s[%s]", data[0]->kind == Native ? "n" : "w", fmt("%s.at(%s)", table, select));
    m_function.WriteLine(fmt("StepForward::Execute(%s, %s);", out, element));
    return;
  }
  // Page cells, or inputs of different kinds: a switch.
  SwitchScope scope(m_function, select);
  for (std::size_t j = 0; j < data.size(); ++j)
    scope.AddCase(fmt("%d", std::uint64_t{j}), fmt("StepForward::Execute(%s, %s);", out, Name(inputs[j + 1])));
  // Reached by a select value with no data input, for example 3 when there are three. The whole
  // statement is written only when the scope object is destroyed on return, so a line written to
  // the function after the scope is created would come out ahead of the switch.
  scope.SetDefault("vokra::Fatal(\"Invalid mux input\");");
}

template <>
void StepVisitorCpp03::operator()<ExecStepSelectCtrl<PSelector>>(const ExecStepSelectCtrl<PSelector>& step) {
  const PSelector& op = step.getOp();
  const std::vector<int>& inputs = step.getInputs();
  const std::vector<unsigned>& controls = op.controlVector()->m_ctrlPorts;
  const std::string out = Name(step.getOutputs()[0]);
  // Alternatives 1 .. count-1, as far as the step has their controls.
  const std::size_t count = op.getDataInputCount();
  // The test for count > 1 keeps count - 1 from wrapping around in unsigned arithmetic when there
  // are no data inputs. With 4 data inputs and 2 controls, min(3, 2) leaves 2 alternatives.
  const std::size_t alternatives = count > 1 ? std::min<std::size_t>(count - 1, controls.size()) : 0;
  // The block gives "valid" a scope of its own, so one function can hold several selectors.
  m_function.WriteLine("{");
  m_function.Indent();
  m_function.WriteLine("// Selector");
  m_function.WriteLine("bool valid = true;");
  for (std::size_t i = 1; i <= alternatives; ++i) {
    // The step selects the first alternative whose control is non-zero.
    m_function.WriteLine(fmt("%s (%s != 0)", i == 1 ? "if" : "else if", Name(inputs[controls[i - 1]])));
    m_function.WriteLine("{");
    m_function.Indent();
    // Data of alternative i is input 2 * i, while its control is found through the port list. With
    // two alternatives the chain forwards input 2 if the first control is set, else input 4 if the
    // second is, else input 0. When both controls are set, the first wins.
    m_function.WriteLine(fmt("StepForward::Execute(%s, %s);", out, Name(inputs[2 * i])));
    // Alternatives from the first invalid one on still forward their data but clear the flag: with
    // a first invalid of 2, alternative 1 leaves it true and alternative 2 makes it false.
    if (i >= op.getFirstInvalid())
      m_function.WriteLine("valid = false;");
    m_function.Outdent();
    m_function.WriteLine("}");
  }
  // No control set: input 0, invalid.
  if (alternatives > 0) {
    // An "else" is legal only after an "if", so without alternatives the fallback is written as
    // plain statements in the outer block.
    m_function.WriteLine("else");
    m_function.WriteLine("{");
    m_function.Indent();
  }
  m_function.WriteLine(fmt("StepForward::Execute(%s, %s);", out, Name(inputs[0])));
  m_function.WriteLine("valid = false;");
  if (alternatives > 0) {
    m_function.Outdent();
    m_function.WriteLine("}");
  }
  // The second output is optional and receives the flag; it is assigned after the chain, once the
  // flag is final.
  if (step.getOutputs().size() >= 2)
    m_function.WriteLine(fmt("%s = valid;", Name(step.getOutputs()[1])));
  m_function.Outdent();
  m_function.WriteLine("}");
}

template <> void StepVisitorCpp03::operator()<ExecStepDualMemory>(const ExecStepDualMemory& step) {
  using Port = PDualMemory::InputPort;
  const PDualMemory& memory = step.getPrimitive();
  const std::vector<bool>& present = memory.getInOutPortsPresent();
  const std::vector<int>& inputs = step.getInputs();
  const std::vector<int>& outputs = step.getOutputs();
  const std::vector<unsigned>& outData = step.getOutOps().m_dataIndices;
  // A port number beyond the end of the vector counts as absent.
  const auto has = [&](Port p) { return static_cast<std::size_t>(p) < present.size() && present[p]; };
  // Reports the step by the names of its outputs. Callers must return afterwards; all of them do
  // so before the block is opened, so nothing is written for a refused memory.
  const auto refuse = [&](const char* why) {
    std::string outs;
    for (int o : outputs)
      outs += (outs.empty() ? "" : ", ") + Name(o);
    const std::string message = "The dual-port memory step writing " + outs + " " + why;
    SIM_REPORT(kSource, message.c_str());
  };
  if (outData.size() < 2 || !has(PDualMemory::I_ADDR_A) || !has(PDualMemory::I_ADDR_B)) {
    refuse("has no C++ model form without both address ports and both read outputs.");
    return;
  }
  if ((has(PDualMemory::I_WE_A) && !has(PDualMemory::I_DATA_A)) ||
      (has(PDualMemory::I_WE_B) && !has(PDualMemory::I_DATA_B))) {
    refuse("has no C++ model form: a port with a write enable has no write data.");
    return;
  }
  // The memory's bytes: M locations from the frame location, which must be
  // consecutive cells of one kind of the page.
  const int bytes = memory.getMemorySizeInBytes();
  const int frame = step.getFrameLocation();
  const std::map<int, PageIndex>& cells = m_class.GetImpl().GetCells();
  VariableKind kind = Wide;
  long long first = 0;
  for (int k = 0; k < bytes; ++k) {
    const auto cell = cells.find(frame + k);
    // A location without a page cell gets -1 here, and the test below refuses it by the failed
    // lookup itself.
    const long long position = cell == cells.end() ? -1 : std::stoll(cell->second.index);
    if (k == 0 && cell != cells.end()) {
      kind = cell->second.kind;
      first = position;
    }
    // The generated step knows the memory only by kind, size and first cell, so a gap or a change
    // of kind could not be expressed. With a frame whose first byte is Page.N[7], the next must be
    // N[8] and then N[9]; finding N[12] as the third refuses the step.
    if (cell == cells.end() || cell->second.kind != kind || position != first + k) {
      refuse("has no C++ model form: its memory bytes are not consecutive page cells of one kind.");
      return;
    }
  }

  // A port leads to its input in three hops: port to control number, control number to input
  // index, input index to location. Use it only for ports known to be present; the data lookup
  // below works likewise.
  const auto ctrl = [&](Port p) {
    return Name(inputs[step.getInOps().m_ctrlIndices[static_cast<std::size_t>(memory.getCtrlPortIndex(p))]]);
  };
  const auto data = [&](Port p) {
    return Name(inputs[step.getInOps().m_dataIndices[static_cast<std::size_t>(memory.getDataPortIndex(p))]]);
  };
  const int a = memory.getPortASizeInBytes();
  const int b = memory.getPortBSizeInBytes();
  const int w = memory.getByteWidth();
  // A word holds its bytes times the byte width in bits.
  const auto wordType = [&](int n) { return static_cast<long long>(n) * w > 64 ? "mp_int" : "int64_t"; };
  // The kind is written as its number, 0 for wide and 1 for native, so the values of VariableKind
  // are part of the generated text. A native memory of 1024 bytes of 8 bits starting at cell 7
  // gives StepDualMem<1, 1024, 8, 7>.
  const std::string mem =
      fmt("StepDualMem<%d, %d, %d, %d>", static_cast<int>(kind), bytes, w, static_cast<int>(first));
  const std::string out = Name(outputs[outData[0]]);
  const std::string out1 = Name(outputs[outData[1]]);
  const bool separate = memory.hasSeparateInputAndOutputEnables();

  Function& f = m_function;
  f.WriteLine("// StepDualMemory");
  f.WriteLine("{");
  f.Indent();
  // A missing enable port means enabled. Without separate enables the read side simply takes over
  // the write side's condition.
  f.WriteLine(fmt("const bool writePortEn = %s;",
                  has(PDualMemory::I_EN_A) ? fmt("(%s != 0)", ctrl(PDualMemory::I_EN_A)) : std::string("true")));
  if (separate)
    f.WriteLine(fmt("const bool readPortEn = %s;",
                    has(PDualMemory::I_EN_B) ? fmt("(%s != 0)", ctrl(PDualMemory::I_EN_B)) : std::string("true")));
  else
    f.WriteLine("const bool readPortEn = writePortEn;");
  if (has(PDualMemory::I_WE_A))
    f.WriteLine(fmt("const bool wenA = (%s != 0);", ctrl(PDualMemory::I_WE_A)));
  if (has(PDualMemory::I_WE_B))
    f.WriteLine(fmt("const bool wenB = (%s != 0);", ctrl(PDualMemory::I_WE_B)));
  // Both words are fetched before either port writes, so neither port sees what the other writes
  // in the same step. If both address a byte holding 1 and port A writes 9, the first output
  // becomes 9, because tmpA is replaced by the write data, and the second still gets 1. A word of
  // 8 bytes of 8 bits is 64 bits and fits int64_t; with 9-bit bytes it has 72 and becomes mp_int.
  f.WriteLine(fmt("%s tmpA;", wordType(a)));
  f.WriteLine(fmt("%s::GetWord(Page, tmpA, %s, %d);", mem, ctrl(PDualMemory::I_ADDR_A), a));
  f.WriteLine(fmt("%s tmpB;", wordType(b)));
  f.WriteLine(fmt("%s::GetWord(Page, tmpB, %s, %d);", mem, ctrl(PDualMemory::I_ADDR_B), b));
  if (has(PDualMemory::I_WE_A)) {
    f.WriteLine("const bool updateWriteInput = writePortEn;");
    f.WriteLine("if (wenA && updateWriteInput)");
    f.WriteLine("{");
    f.Indent();
    f.WriteLine(fmt("Set(tmpA, %s);", data(PDualMemory::I_DATA_A)));
    f.WriteLine(fmt("%s::PutWord(Page, tmpA, %s, %d);", mem, ctrl(PDualMemory::I_ADDR_A), a));
    f.Outdent();
    f.WriteLine("}");
  }
  if (has(PDualMemory::I_WE_B)) {
    // Both spellings come to the same condition: without separate enables readPortEn is itself a
    // copy of writePortEn. Port B's write comes after port A's, so B's data remains where the two
    // overlap.
    f.WriteLine(fmt("const bool updateReadInput = %s;", separate ? "writePortEn" : "readPortEn"));
    f.WriteLine("if (wenB && updateReadInput)");
    f.WriteLine("{");
    f.Indent();
    f.WriteLine(fmt("Set(tmpB, %s);", data(PDualMemory::I_DATA_B)));
    f.WriteLine(fmt("%s::PutWord(Page, tmpB, %s, %d);", mem, ctrl(PDualMemory::I_ADDR_B), b));
    f.Outdent();
    f.WriteLine("}");
  }
  // With reading disabled the output cells keep their former values. They are set last, after the
  // final use of the address and data cells, so an output that shares a cell with an input cannot
  // disturb the accesses above.
  f.WriteLine("const bool updateReadOutput = readPortEn;");
  f.WriteLine("if (updateReadOutput)");
  f.WriteLine("{");
  f.Indent();
  f.WriteLine(fmt("Set(%s, %s);", out, "tmpA"));
  f.WriteLine(fmt("Set(%s, %s);", out1, "tmpB"));
  f.Outdent();
  f.WriteLine("}");
  f.Outdent();
  f.WriteLine("}");
}

// --- any number of inputs ------------------------------------------------------------------------

void StepVisitorCpp03::WriteNAryLogical(const std::string& op, bool negate, int width, bool flag, int output,
                                        const std::vector<int>& inputs) {
  if (!SIM_CHECK_MSG(inputs.size() >= 2, kSource, "A logical step needs at least two inputs."))
    return;
  const char* const flagText = boolText(flag);
  const std::string out = Name(output);
  const std::size_t k = inputs.size();
  // Only the last operation of the chain may negate. For a three-input nand the text is And(out,
  // a, b), then NAnd(out, out, c); with all inputs 1 that gives 0, whereas negating at both places
  // would give 1. With two inputs the first operation is also the last.
  const std::string first = (k == 2 && negate) ? "N" + op : op;
  m_function.WriteLine(fmt("StepLogical%s<%d, %s>::Execute(%s, %s, %s);", first, width, flagText, out,
                           Name(inputs[0]), Name(inputs[1])));
  // The output cell doubles as the accumulator and is overwritten by the first line, so inputs
  // from index 2 on must not live in that same cell.
  for (std::size_t i = 2; i < k; ++i) {
    const std::string word = (i == k - 1 && negate) ? "N" + op : op;
    m_function.WriteLine(
        fmt("StepLogical%s<%d, %s>::Execute(%s, %s, %s);", word, width, flagText, out, out, Name(inputs[i])));
  }
}

template <class S> void StepVisitorCpp03::WriteLogical(const S& step, const char* word, bool negate) {
  const auto& op = step.getOp();
  // The word must be the plain operation name even for the negated forms, since WriteNAryLogical
  // adds the "N" itself.
  WriteNAryLogical(word, negate, op.getWidth(), op.getWidthAndMask().m_mask, step.getOutputs()[0], step.getInputs());
}

template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<PAnd<0>>>(const ExecStepLogicalBitwise<PAnd<0>>& step) {
  WriteLogical(step, "And", false);
}

template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<PAnd<1>>>(const ExecStepLogicalBitwise<PAnd<1>>& step) {
  WriteLogical(step, "And", true);
}

template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<POr<0>>>(const ExecStepLogicalBitwise<POr<0>>& step) {
  WriteLogical(step, "Or", false);
}

template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<POr<1>>>(const ExecStepLogicalBitwise<POr<1>>& step) {
  WriteLogical(step, "Or", true);
}

template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<PXOr<0>>>(const ExecStepLogicalBitwise<PXOr<0>>& step) {
  WriteLogical(step, "XOr", false);
}

template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<PXOr<1>>>(const ExecStepLogicalBitwise<PXOr<1>>& step) {
  WriteLogical(step, "XOr", true);
}

template <> void StepVisitorCpp03::operator()<ExecStepLogicalBitwise<PBitCombine>>(const ExecStepLogicalBitwise<PBitCombine>& step) {
  const std::vector<int>& positions = step.getOp().getBitPositions();
  const std::vector<int>& inputs = step.getInputs();
  const std::size_t k = inputs.size();
  if (!SIM_CHECK_MSG(k >= 2 && positions.size() >= k, kSource,
                     "A bit packing needs at least two inputs and a position for each."))
    return;
  // The first argument counts the positions, which may outnumber the inputs; in that case the last
  // input's field has an end too.
  const std::uint64_t n = positions.size();
  // The field of input i ends at the next position when there is one (the
  // last input's field, without a following position, is not cut).
  const auto end = [&](std::size_t i) { return i + 1 < positions.size() ? positions[i + 1] : 0; };
  const std::string out = Name(step.getOutputs()[0]);
  // Each call adds one input to the result so far. Three inputs at positions {0, 4, 12} give
  // StepBitCombine<3, 1, 4, 12> on inputs 0 and 1, then StepBitCombine<3, 2, 12, 0> on the output
  // and input 2, where the last 0 says that no position follows. The position of input 0 is not
  // passed.
  m_function.WriteLine(fmt("StepBitCombine<%d, %d, %d, %d>::Execute(%s, %s, %s);", n, 1, positions[1], end(1), out,
                           Name(inputs[0]), Name(inputs[1])));
  for (std::size_t i = 2; i < k; ++i)
    m_function.WriteLine(fmt("StepBitCombine<%d, %d, %d, %d>::Execute(%s, %s, %s);", n, std::uint64_t{i},
                             positions[i], end(i), out, out, Name(inputs[i])));
}

// --- operand sets and state ------------------------------------------------------------------------

template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PCounter>>(const ExecStepPrimitive<PCounter>& step) {
  const PCounter& op = step.getOp();
  // The count lives in the cell at the step's frame location, apart from the output cell, and both
  // are handed to the generated call.
  const std::string state = m_class.GetVariableName(m_class.GetVariable(m_function, step.getFrameLocation()));
  const std::string out = Name(step.getOutputs()[step.getOutOps().m_ctrlIndices[0]]);
  const std::string enable = Name(step.getInputs()[step.getInOps().m_ctrlIndices[0]]);
  // The template arguments carry unsigned 32-bit numbers; a parameter they
  // cannot carry is reported, since the generated model then counts
  // differently.
  const struct {
    const char* what;
    const MPZ& value;
    bool magnitudeOnly;
  } parameters[] = {{"offset", op.getOffset(), false},
                    {"increment", op.getIncrement(), false},
                    {"modulo", op.getModulo(), true}};
  // A parameter that does not fit brings a warning but does not stop the step: the line below is
  // still written with the low 32 bits, so an offset of 2^32 + 5 appears as 5.
  for (const auto& p : parameters)
    if (!counterParameterFits(p.value, p.magnitudeOnly))
      zarn_warning_printf("C simulation model: the counter step writing %s has the %s %s, which its unsigned 32-bit "
                          "template argument cannot carry; the generated model counts differently",
                          out.c_str(), p.what, decimal(p.value).c_str());
  m_function.WriteLine(fmt("StepCounter<%d, %d, %d>::Execute(%s, %s, %s);", low32OfMagnitude(op.getOffset()),
                           low32OfMagnitude(op.getIncrement()), low32OfMagnitude(op.getModulo()), state, out, enable));
}

template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PLoadableCounter>>(const ExecStepPrimitive<PLoadableCounter>&) { WriteMarker("StepLoadableCounter"); }

template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PSequencer>>(const ExecStepPrimitive<PSequencer>&) { WriteMarker("StepSequencer"); }

template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PNestedLoops>>(const ExecStepPrimitive<PNestedLoops>&) { WriteMarker("StepLoops"); }

template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PForLoopA>>(const ExecStepPrimitive<PForLoopA>&) { WriteMarker("StepForLoopA"); }

template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PDecode>>(const ExecStepPrimitive<PDecode>&) { WriteMarker("StepDecode"); }

template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PFloatAcc>>(const ExecStepPrimitive<PFloatAcc>&) { WriteMarker("StepFPAcc"); }

template <> void StepVisitorCpp03::operator()<ExecStepPrimitive<PFloatMultAcc>>(const ExecStepPrimitive<PFloatMultAcc>&) { WriteMarker("StepFPMultAcc"); }

template <> void StepVisitorCpp03::operator()<ExecStepUpdate<PForLoopB>>(const ExecStepUpdate<PForLoopB>&) { WriteMarker("StepForLoopB"); }

template <> void StepVisitorCpp03::operator()<ExecStepUpdate<PFIFO>>(const ExecStepUpdate<PFIFO>&) { WriteMarker("StepFIFO"); }

} // namespace simulation::cmodel
