#pragma once
// The typed operator table of the core generator's design-kit flow: the
// operators this flow knows, each with its parameter count and the formats
// of its ports written as rules over the parameters, and the reader that
// finds the operator on the command line and turns its parameters into the
// formats of its ports.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmd_tools/kit_flow_records.h"
#include "cmd_tools/testing_options.h"
#include "mqx_common/port_spec.h"

namespace vorsk {
class Type;
}
struct KitForm;
struct OperatorTableRow;

// The format of a port as a rule over the operator's integer parameters p:
// the values held are parameter positions, or (for the Val kinds) widths.
class TypeParam : public std::vector<std::int32_t> {
public:
  virtual ~TypeParam() = default;

protected:
  TypeParam() = default;
};

// Floating point (IEEE) of exponent width p[i] and fraction width p[j].
class TypeParamFP : public TypeParam {
public:
  TypeParamFP(std::int32_t i, std::int32_t j);
};
// Fixed point of width p[i] with p[j] fraction bits, signed when p[k] == 1.
class TypeParamFXP : public TypeParam {
public:
  TypeParamFXP(std::int32_t i, std::int32_t j, std::int32_t k);
};
// One unsigned bit.
class TypeParamBool : public TypeParam {
public:
  TypeParamBool() = default;
};
// An unsigned integer of width p[i].
class TypeParamUnsigned : public TypeParam {
public:
  explicit TypeParamUnsigned(std::int32_t i);
};
// A signed integer of width p[i].
class TypeParamSigned : public TypeParam {
public:
  explicit TypeParamSigned(std::int32_t i);
};
// An unsigned integer of width w (the value itself).
class TypeParamUnsignedVal : public TypeParam {
public:
  explicit TypeParamUnsignedVal(std::int32_t w);
};
// A signed integer of width w (the value itself).
class TypeParamSignedVal : public TypeParam {
public:
  explicit TypeParamSignedVal(std::int32_t w);
};

// A new kit type of the rule's format for the parameters (the caller owns
// it); null for a rule of another kind. A position beyond the parameters
// reads 0.
vorsk::Type* kitTypeOf(const TypeParam& rule, const std::vector<int>& p);

using PortParam = std::pair<std::string, TypeParam*>;
using PortParamList = std::vector<PortParam>;

PortParamList makePortParamList(PortParam a);
PortParamList makePortParamList(PortParam a, PortParam b);
PortParamList makePortParamList(PortParam a, PortParam b, PortParam c);
PortParamList makePortParamList(PortParam a, PortParam b, PortParam c, PortParam d, PortParam e);

// One row of the operator table. Copies share the rules.
class OperatorEntry {
public:
  OperatorEntry(componentType type, std::string name, std::int32_t paramCount, PortParamList inputs,
                PortParamList outputs, bool exception);

  PortParamList getInputs() const { return m_inputs; }
  PortParamList getOutputs() const { return m_outputs; }
  componentType getType() const { return m_type; }
  const std::string& getName() const { return m_name; }
  std::int32_t getParamCount() const { return m_paramCount; }
  // Several rows share the name: exceptionHandler chooses among them.
  bool isException() const { return m_exception; }

private:
  componentType m_type;
  std::string m_name;
  std::int32_t m_paramCount;
  PortParamList m_inputs;
  PortParamList m_outputs;
  bool m_exception;
};

// The operator table: its rows in order, and the rules they refer to,
// which the table owns.
class OperatorTable {
public:
  OperatorTable() = default;
  OperatorTable(const OperatorTable&) = delete;
  OperatorTable& operator=(const OperatorTable&) = delete;
  OperatorTable(OperatorTable&&) = default;
  OperatorTable& operator=(OperatorTable&&) = default;

  // A new rule kept by the table.
  template <typename Rule, typename... Args> TypeParam* rule(Args... args) {
    m_rules.push_back(std::make_unique<Rule>(args...));
    return m_rules.back().get();
  }
  void add(OperatorEntry entry) { m_rows.push_back(std::move(entry)); }

  std::size_t size() const { return m_rows.size(); }
  const OperatorEntry& operator[](std::size_t i) const { return m_rows[i]; }
  std::vector<OperatorEntry>::const_iterator begin() const { return m_rows.begin(); }
  std::vector<OperatorEntry>::const_iterator end() const { return m_rows.end(); }

private:
  std::vector<OperatorEntry> m_rows;
  std::vector<std::unique_ptr<TypeParam>> m_rules;
};

// The operators of the design-kit flow, in table order, spelled and
// counted as the classic flow spells and counts them: the kit forms of the
// operator table (operator_table.h) by their places.
OperatorTable buildOperatorTable();
// The same forms with their operators, by their places.
const std::vector<std::pair<const OperatorTableRow*, const KitForm*>>& kitFlowForms();

// The component codes of the FPC-IEEE and FPC adder trees in the
// design-kit flow (the classic flow gives both 94). Their rows take wE, wF
// and n, and their inputs are n numbers "a0", "a1", ... (from 11 inputs on
// "a00", "a01", ..., so that name order is input order); each is built as
// one adder block of the kit, which the core library's unit factory turns
// into the tree (rounding type 0; the FPC form with the normalisation
// period 4 of the classic flow). The dot products have no rows: the kit's
// decomposition of floating-point blocks splits a scalar product into
// multipliers and an adder before generation.
constexpr componentType kKitFPCIEEEAdderTree = 94;
constexpr componentType kKitFPCAdderTree = 100;
inline bool isKitFlowTree(componentType type) { return type == kKitFPCIEEEAdderTree || type == kKitFPCAdderTree; }

// The component code of the comparison of one type (-2 LT, -1 LE, 0 EQ,
// 1 GE, 2 GT, 3 NEQ) among the design-kit flow's rows of "FPCompare".
constexpr componentType kitComparisonCode(int type) { return 51 + type; }

// Each text converted as atoi converts it (leading blanks and a sign, the
// digits that follow, 0 when no digit comes first).
std::vector<std::int32_t> parseIntParameters(std::vector<std::string> texts);

// The row of an operator name that several rows share, chosen by the
// parameters: "FPCompare" 51 + its comparison type (-2 to 3), "FPDiv" 20 or
// 21 for architecture 0 or 1, "FPToFXP" 12 when its sixth parameter is -1,
// else 11; 0 for every other name. A wrong parameter count or an
// unsupported comparison type or architecture ends the process through the
// assertion handler.
componentType exceptionHandler(std::string name, std::vector<std::string> parameters);

// Finds the one operator of the table among the arguments (other
// spellings, operatorAliases, replaced by the names in args), reads its
// parameters, prints "Detected component %s with param list: " with the
// integers, appends the operator's ports to inputs and outputs (new types
// the caller owns; releasePortTypes frees them) and sets testing.component.
// Returns the parameter texts, with kitFlowTrailingParameters after them.
//
// Refused with a message and ArithforgeStop{-1}, before anything is
// appended: no operator of the table, two of them, parameters missing at
// the end of the command line, a parameter that is no whole number or is
// beyond 32 bits, and formats and values the classic flow refuses
// (floating-point widths, fixed-point widths and fractions, the rounding of
// "FPToFXPExpert"), and the variants the table has no row for (a comparison
// type of "FPCompare" outside -2 to 3, a version of "FPDiv" other than 0
// and 1), so that exceptionHandler is never asked for one.
std::vector<std::string> fetchUnitOperator(Options& args, PortSpecList& inputs, PortSpecList& outputs,
                                           TestingOptions& testing);

// The parameters the design builder reads after those typed for the
// operator: the rounding of "FPToFXP" (1, to nearest) and "FPToFXPFused"
// (-1, from its input); none for the others.
std::vector<std::string> kitFlowTrailingParameters(const std::string& name);

// Deletes the types of the list's ports and empties it.
void releasePortTypes(PortSpecList& list);
