#pragma once
// The operator cases of the classic flow as data: one row per operator
// name with its arguments, its report texts, its port lists and the unit it
// places in each model. ClassicRun builds a case from its row. The operator
// table (operator_table.h) gives each row's name and code and names the
// builder of the rest (operator_builders.h): the builders of the generation
// layer's units live in operator_cases.cpp, those of the basic and
// trigonometric floating-point cores in operator_core_rows.cpp, those of
// the fused, FPC, exponential, logarithm and power cores in
// operator_function_rows.cpp, those of the fixed-point function and
// conversion cores in operator_fixed_rows.cpp.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cmd_tools/classic_flow.h"

class CModel;
class DecomposeMathFunc;

// The arguments a case read, by the names its row gives them.
class CaseValues {
public:
  void set(const std::string& name, int value) { m_integers.emplace_back(name, value); }
  // A whole number as typed: its value, clamped to 32 bits, and its text.
  void set(const std::string& name, long long value, const std::string& text);
  // The value read under the name (an internal restriction when the row has
  // no such argument).
  int operator[](const std::string& name) const;
  // The text typed for the argument when its value is beyond 32 bits, else
  // none.
  const std::string* beyond32Bits(const std::string& name) const;
  // The constant of the constant multipliers, as the row rounded it.
  double constant = 0.0;
  // Its text as typed.
  std::string constantText;
  // The words read after the arguments (OperatorRow::wordCount), as typed.
  std::vector<std::string> words;

private:
  std::vector<std::pair<std::string, int>> m_integers;
  std::vector<std::pair<std::string, std::string>> m_wide;
};

// The values one argument of an operator may take. The bounds may depend on
// arguments whose ranges come before it in the row (they are checked in the
// row's order); what names the argument in the refusal "    Operator
// 'NAME' needs WHAT from LO to HI, got VALUE".
struct ArgumentRange {
  std::string argument;
  std::string what;
  std::function<long long(const CaseValues&)> lo;
  std::function<long long(const CaseValues&)> hi;
  // When not empty, the values taken, in ascending order from lo to hi;
  // the refusal reads "needs WHAT of A, B or C, got VALUE".
  std::vector<long long> values = {};
};
// A range of the listed values only.
ArgumentRange argumentValues(const std::string& argument, const std::string& what, std::vector<long long> values);
// A range of fixed bounds.
ArgumentRange argumentRange(const std::string& argument, const std::string& what, long long lo, long long hi);
// A flag: 0 or 1.
ArgumentRange flagRange(const std::string& argument, const std::string& what);
// The ranges of a floating-point format (wE, wF): exponent widths from 2 to
// 30, fraction widths from 1 to 112 (or the bounds given), named "an
// exponent width" and "a fraction width" followed by the names when given.
std::vector<ArgumentRange> floatFormatRanges(const std::string& wE = "wE", const std::string& wF = "wF",
                                             const std::string& wEName = std::string(),
                                             const std::string& wFName = std::string(), int minExponent = 2,
                                             int minFraction = 1, int maxExponent = 30, int maxFraction = 112);
// A fixed-point width (1 to 128 bits) and a binary point (-1024 to 1024).
ArgumentRange fixedWidthRange(const std::string& argument, const std::string& what);
ArgumentRange fixedFractionRange(const std::string& argument, const std::string& what);

// One port of a list: its name and a new kit type of its format (the run
// keeps it).
struct PortRow {
  std::string name;
  std::unique_ptr<vorsk::Type> type;
};
using PortsOf = std::function<std::vector<PortRow>(const CaseValues&)>;
using TypeOf = std::function<std::unique_ptr<vorsk::Type>(const CaseValues&)>;
using MethodOf = std::function<std::optional<std::string>(const CaseValues&)>;

// How a case sets the formats of its units' ports from the lists.
enum class UnitPortFormats {
  // setIEEE or setFixedPoint with the format of the list entry.
  Formats,
  // setFxPWidth with the width of the list entry.
  Widths,
  // None: the unit's constructor gave them.
  None
};

struct OperatorRow {
  std::string name;
  // Argument names in command-line order. "wE" and "wF" are the widths of
  // the run (checked and kept in exponentWidth and fractionWidth);
  // "constant" is read as a real number, every other one as a whole number.
  std::vector<std::string> arguments;
  componentType code = 0;
  // The name the reports give the operator; empty: its own name.
  std::string reportedName;
  // The method text; no text leaves the current one.
  MethodOf method;
  PortsOf inputs;
  PortsOf outputs;
  std::string unitName;
  std::string testBenchUnitName;
  // The function-core class of a unit that wraps a core; empty for a unit of
  // the generation layer.
  std::string coreClass;
  // The unit in the model, under the name.
  std::function<CFuncUnit*(ClassicRun&, const CaseValues&, CModel*, const std::string&)> makeUnit;
  // The unit's port index of each list entry, in list order; empty: the
  // entry's position.
  std::vector<int> unitInputs;
  std::vector<int> unitOutputs;
  UnitPortFormats unitPorts = UnitPortFormats::Formats;
  // The number of words the case reads after its arguments, from the
  // arguments read; it refuses (refuseCommandLine) values that would ask
  // for more than the case accepts, and the run stops when fewer words
  // follow, before any is kept. No function: none.
  std::function<long long(const CaseValues&)> wordCount;
  // The values each argument may take, checked in this order once every
  // argument is read; every argument but "constant" has one. A row with the
  // arguments wE and wF and no range of its own for them gets
  // floatFormatRanges() first.
  std::vector<ArgumentRange> ranges;
  // Refusals of argument values and words, after the ranges are checked and
  // before any port or model is made (refuseCommandLine).
  std::function<void(ClassicRun&, const CaseValues&)> check;
  // Called on each unit after its ports are set.
  std::function<void(CFuncUnit*)> finishUnit;
  // The output format a unit computes (the fixed-point constant
  // multipliers): the models are made with no output, the units' outputs
  // take the format of the unit in the unit model, and the output list, one
  // port "q" of that format, replaces the models' lists at the end.
  std::function<vorsk::FixedPoint*(CFuncUnit*)> outputFromUnit;
};

// The rows of one builder file (the lists below).
enum class RowFamily {
  // Units of the generation layer.
  Layer,
  // The basic and trigonometric floating-point cores.
  FloatCore,
  // The fused, FPC, exponential, logarithm and power cores.
  FunctionCore,
  // The fixed-point function cores and the conversion cores.
  FixedCore
};

// How the operator table builds an operator's row: every field but the
// name and the code, which the table sets (the builder is given the name
// for its messages).
struct RowOf {
  RowFamily family;
  std::function<OperatorRow(const std::string& name)> build;
};

// The row of an operator name, null when no case builds it.
const OperatorRow* findOperatorRow(const std::string& name);
// The ranges of a row as they are checked: its own, after those of wE and
// wF when it has these arguments and no range for them.
std::vector<ArgumentRange> rangesOfRow(const OperatorRow& row);
// Refuses the first value outside its range, in the order of the ranges
// (refuseCommandLine); then a value beyond 32 bits that has no range.
void checkArgumentRanges(const OperatorRow& row, const CaseValues& values);
// The arguments of the row read from their texts, as its case reads them:
// a text that is no whole number is refused naming it, then the ranges are
// checked (refuseCommandLine); "constant" is kept as its text.
CaseValues readCaseValues(const OperatorRow& row, const std::vector<std::string>& texts);
// The rows on the basic and trigonometric floating-point cores, in table
// order (RowFamily::FloatCore).
const std::vector<OperatorRow>& coreOperatorRows();
// The rows on the fused, FPC, exponential, logarithm and power cores
// (RowFamily::FunctionCore).
const std::vector<OperatorRow>& functionOperatorRows();
// The rows on the fixed-point function cores and the conversion cores
// (RowFamily::FixedCore).
const std::vector<OperatorRow>& fixedOperatorRows();

// ---------------------------------------------------------------- helpers of the rows

// The message of an argument outside its range: "    Operator 'NAME' needs
// WHAT from LO to HI, got VALUE\n", then the run stops with status -1.
void requireInRange(const std::string& operatorName, const std::string& what, long long value, long long lo,
                    long long hi);
// A floating-point format (wE, wF) the cases accept: exponent widths from
// 2 to 30, fraction widths from 1 to 112. The message names the widths
// "an exponent width" and "a fraction width", followed by the arguments'
// names when they are given.
void requireFloatFormat(const std::string& operatorName, long long wE, long long wF,
                        const std::string& wEName = std::string(), const std::string& wFName = std::string());
// A fixed-point width or precision the cases accept: 1 to 128 bits.
void requireFixedWidth(const std::string& operatorName, const std::string& what, long long value);
// A binary point the cases accept: -1024 to 1024 fraction bits.
void requireFixedFraction(const std::string& operatorName, const std::string& what, long long value);

// Floating-point formats the cases accept: wider exponents overflow the
// 32-bit exponent arithmetic of the test-vector writers, and wider
// fractions than quadruple precision are not supported.
constexpr int kMinExponentWidth = 2;
constexpr int kMaxExponentWidth = 30;
constexpr int kMinFractionWidth = 1;
constexpr int kMaxFractionWidth = 112;

// Fixed-point widths the cases accept: at most 128 bits (the test vectors
// hold fixed-point results exactly up to 200 bits).
constexpr int kMaxFixedPointWidth = 128;

// The longest vectors of the dot products.
constexpr int kMaxDotProductLength = 64;

// Port lists of fixed names and formats.
PortsOf portList(std::vector<std::pair<std::string, TypeOf>> ports);
// The inputs a0, b0, a1, b1, ... of a dot product of n pairs, IEEE (wE, wF).
PortsOf pairedInputs();
// The IEEE format of the arguments wE and wF (or of the arguments named).
TypeOf ieeeFormat(const std::string& wE = "wE", const std::string& wF = "wF");
// Unsigned integers of a fixed width.
TypeOf unsignedBits(int width);
// A fixed method text.
MethodOf fixedMethod(const std::string& text);
// A function core made for a model from the run and the arguments.
using CoreOf = std::function<DecomposeMathFunc*(ClassicRun&, const CaseValues&)>;
// A unit that wraps the core made for each model.
std::function<CFuncUnit*(ClassicRun&, const CaseValues&, CModel*, const std::string&)> wrapCore(CoreOf core);
// The row of an operator that wraps a function core of the class named in
// a CMathFunc unit, a core of its own for each model (the operator table
// gives the code).
OperatorRow rowOnCore(const std::string& name, std::vector<std::string> arguments, const std::string& reportedName,
                      MethodOf method, PortsOf inputs, PortsOf outputs, const std::string& unitName,
                      const std::string& testBenchUnitName, const std::string& coreClass, CoreOf core);
// The arguments wE and wF as the cores take them.
inline unsigned widthE(const CaseValues& v) { return static_cast<unsigned>(v["wE"]); }
inline unsigned widthF(const CaseValues& v) { return static_cast<unsigned>(v["wF"]); }
// A core of (wE, wF) alone.
template <typename Core> CoreOf plainCore() {
  return [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* { return new Core(widthE(v), widthF(v)); };
}
// A core of (wE, wF) and fixed further arguments.
template <typename Core, typename... Extra> CoreOf coreOf(Extra... extra) {
  return [=](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
    return new Core(widthE(v), widthF(v), extra...);
  };
}
