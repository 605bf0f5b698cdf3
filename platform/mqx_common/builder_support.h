#pragma once
// The skeleton shared by the signal builders (not part of the interface).

#include <string>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/format.h"
#include "mqx_common/operator.h"

namespace vorsk {
class GenericModel;
class Signal;
class Type;
} // namespace vorsk

class CModel;
class CNet;

namespace mqx::detail {

// Ends the process with an internal restriction naming the builder.
[[noreturn]] void builderFailure(const char* builder, const std::string& message);
inline void builderCheck(bool condition, const char* builder, const std::string& message) {
  if (!condition) builderFailure(builder, message);
}

// The operands of one builder call: their model, nets, format snapshots, the
// given enable's net (null for the model's enable net) and the base name of
// the first operand.
struct Operands {
  CModel* model = nullptr;
  std::vector<CNet*> nets;
  std::vector<Format> formats;
  std::vector<vorsk::Signal*> signals;
  CNet* enable = nullptr;
  std::string base;
};

// Every operand (and the enable, when given) must lie on one generation
// model; a design-kit model, two models, no model or a null operand end with
// a restriction naming the builder.
Operands resolve(const char* builder, const std::vector<vorsk::Signal*>& operands, vorsk::Signal* enable);
// The model of a constant builder.
CModel* resolveModel(const char* builder, vorsk::GenericModel* model);

// Checks of operand kinds.
void requireFixed(const char* builder, const Operands& operands);
void requireKnown(const char* builder, const Operands& operands);
// The format of a type argument (a restriction when it has none).
Format typeFormat(const char* builder, vorsk::Type* type);
Format fixedTypeFormat(const char* builder, vorsk::Type* type);

// Creates the node named CreateLocalName(name or the builder's name, base)
// and returns it.
COperator* makeNode(const char* builder, const Operands& operands, Opcode opcode, std::vector<Format> results,
                    const std::string& name, int subOp = 0);
// A new signal on result k of the node.
vorsk::Signal* result(COperator* node, int k, const std::string& name, const std::string& base);
// The node's first result.
vorsk::Signal* single(const char* builder, const Operands& operands, Opcode opcode, const Format& resultFormat,
                      const std::string& name, int subOp = 0);

// The signal itself with a new format on the same net (no node).
vorsk::Signal* retype(const char* builder, vorsk::Signal* s, const Format& format, const std::string& name);

// Exact-range arithmetic on formats: the smallest and largest integer of a
// fixed-point format scaled to F fraction bits (F >= f).
void scaledRange(const Format& format, int F, mpz_class& lo, mpz_class& hi);
// The fewest bits (at least 1) that hold [lo, hi] with F fraction bits.
Format fitRange(const mpz_class& lo, const mpz_class& hi, int F, bool isSigned);
// Bits of a non-negative integer (0 for 0).
int bitLength(const mpz_class& v);

} // namespace mqx::detail
