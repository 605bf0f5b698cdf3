#pragma once
// The operator table of the core generator: one row per operator, in the
// order of the usage text. Every list of operators the program keeps is
// read from it: the operator names and their other spellings, the cases of
// the classic flow (findOperatorRow, and the rows the row builders make),
// the usage text, the error bounds, the formats of the cores that build
// fewer than the command line takes, the design-kit flow's operator table,
// and the block types and cores of the design builder.
//
// Adding an operator is one row here, with its row builder
// (operator_builders.h; a core of (wE, wF) with IEEE ports needs none of
// its own).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cmd_tools/operator_rows.h"

class CFuncUnitFunctionInterface;
namespace vorsk {
class StaticString;
}

// An option that an operator does not take: a run that gives it is refused
// before anything is written (option_refusals.h).
struct OptionRefusal {
  // The option as the refusal names it, with the value refused where it
  // takes one: "-subnormals 1" (a name of refusableOptions()).
  std::string option;
  // Why the operator's core cannot honour it, as the refusal's line ends.
  std::string reason;
};

// The error bounds of an operator's outputs, in units in the last place,
// kept with -correctRounding (operator_accuracy.h). Each list gives one
// bound per output, its last one for the outputs beyond it.
struct ErrorBounds {
  // For fraction widths up to 23 and above 23; empty: the default (1, or
  // 0.5 with -correctRounding).
  std::vector<float> narrow;
  std::vector<float> wide;
  // On the hard floating-point nodes of a device (single precision, the one
  // format they take); empty: the bounds above.
  std::vector<float> hard = {};
};
// The same bounds for both classes of fraction widths.
inline ErrorBounds boundsOf(std::vector<float> bounds) { return ErrorBounds{bounds, bounds}; }

// The formats (wE, wF) a core builds, in both flows, where they are fewer
// than the command line takes: these replace the row's ranges of wE and wF.
struct FormatLimits {
  int minExponent, maxExponent, minFraction;
  int maxFraction = kMaxFractionWidth;
};
// The widest fraction of the cores whose coefficient tables serve fractions
// of double precision at most.
constexpr int kWidestTableFraction = 52;

// What the design builder makes a core of the design-kit flow from: the
// operator's format, its parameters and the run's rounding.
struct CoreArgs {
  unsigned wE = 8, wF = 23;
  std::vector<int> p;
  bool faithful = true;
  // The width of a fixed-point input "b" (ldexp's integer).
  int integerWidth = 8;
  int param(std::size_t k) const { return k < p.size() ? p[k] : 0; }
};
using MakeCore = std::function<CFuncUnitFunctionInterface*(const CoreArgs&)>;

// The format of a port of the design-kit flow's table as a rule over the
// operator's parameters p (the TypeParam kinds of kit_flow_operators.h).
struct KitRule {
  enum Kind { FloatingPoint, FixedPoint, Bool, Unsigned, Signed, UnsignedValue, SignedValue };
  Kind kind;
  std::vector<int> values;
};
// IEEE (p[i], p[j]).
inline KitRule kitIEEE(int i, int j) { return {KitRule::FloatingPoint, {i, j}}; }
// Fixed point (p[i], p[j] fraction bits, signed when p[k] == 1).
inline KitRule kitFixed(int i, int j, int k) { return {KitRule::FixedPoint, {i, j, k}}; }
// One unsigned bit.
inline KitRule kitBit() { return {KitRule::Bool, {}}; }
// A signed integer of p[i] bits.
inline KitRule kitSigned(int i) { return {KitRule::Signed, {i}}; }
// An unsigned integer of w bits (the width itself).
inline KitRule kitBits(int w) { return {KitRule::UnsignedValue, {w}}; }

struct KitPort {
  std::string name;
  KitRule rule;
};

// One row of the design-kit flow's table (kit_flow_operators.h) with what
// its design builder makes for it (system_generator_vorsk.h).
struct KitForm {
  // Its place in the flow's table, counted from 1 (a new form takes the
  // next): the order in which the flow looks for the operator on the
  // command line.
  int row;
  componentType code;
  int paramCount;
  std::vector<KitPort> inputs;
  std::vector<KitPort> outputs;
  // Several rows share the operator's name: exceptionHandler chooses.
  bool ambiguous = false;
  // The block type of the kit that unit mode 0 places; null: none.
  const vorsk::StaticString* blockType = nullptr;
  // The function-core class (or the generation layer's unit) the design
  // builder makes.
  std::string coreClass = {};
  // The core of unit mode 1; empty where the design builder makes it
  // itself.
  MakeCore make = {};
  // The parameters the design builder reads after those typed.
  std::vector<std::string> trailing = {};
  // The options this flow's core does not take, besides the operator's.
  std::vector<OptionRefusal> refusedOptions = {};
};

// One operator.
struct OperatorTableRow {
  std::string name;
  // The componentType code of the classic flow's case.
  componentType code;
  // Its place in the order in which the classic flow compares the names,
  // counted from 1 (operatorNames; a new operator takes the next).
  int compared;
  // The usage lines printed before its entry (titles of groups), and its
  // entry (its name and parameters) with the lines that explain it, each as
  // printed.
  std::vector<std::string> heading;
  std::vector<std::string> usage;
  // The builder of its case.
  RowOf row;
  ErrorBounds bounds = {};
  std::optional<FormatLimits> formats = {};
  // Its rows of the design-kit flow; none: the flow does not build it.
  std::vector<KitForm> kit = {};
  // Other spellings that stored command lines may use.
  std::vector<std::string> aliases = {};
  // The options it does not take, in both flows.
  std::vector<OptionRefusal> refusedOptions = {};
};

// The table, in the order of the usage text.
const std::vector<OperatorTableRow>& operatorTable();
// The table's row of an operator name, null when there is none.
const OperatorTableRow* findOperatorTableRow(const std::string& name);
