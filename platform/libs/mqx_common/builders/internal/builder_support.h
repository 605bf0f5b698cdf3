#pragma once
// The skeleton shared by the signal builders (not part of the interface).

#include <string>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/float_arith.h"
#include "mqx_common/format.h"
#include "mqx_common/operator.h"

namespace vorsk {
class Block;
class GenericModel;
class Model;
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

// The operands of one builder call: their model (a generation model, or a
// design-kit model for the kit path), their signals and format snapshots,
// their nets on a generation model, the given enable (its net; null for the
// model's enable net) and the base name of the first operand.
struct Operands {
  CModel* model = nullptr;
  vorsk::Model* kit = nullptr;
  std::vector<CNet*> nets;
  std::vector<Format> formats;
  std::vector<vorsk::Signal*> signals;
  CNet* enable = nullptr;
  vorsk::Signal* enableSignal = nullptr;
  std::string base;

  // No operands left (a node that reads none, such as a constant).
  void dropOperands() {
    nets.clear();
    formats.clear();
    signals.clear();
  }
};

// Every operand (and the enable, when given) must lie on one model: one
// generation model, or one design-kit model (on its wires, or without a
// connection for a width-0 signal). Two models, no model, a mix of the two
// kinds or a null operand end with a restriction naming the builder.
Operands resolve(const char* builder, const std::vector<vorsk::Signal*>& operands, vorsk::Signal* enable);
// The model of a constant builder: a generation model or a design-kit model.
Operands resolveModel(const char* builder, vorsk::GenericModel* model);

// Checks of operand kinds.
void requireFixed(const char* builder, const Operands& operands);
void requireKnown(const char* builder, const Operands& operands);
// The format of a type argument (a restriction when it has none).
Format typeFormat(const char* builder, vorsk::Type* type);
Format fixedTypeFormat(const char* builder, vorsk::Type* type);

// The node a builder placed: a COperator on a generation model, or a block
// of the layer's own type on a design-kit model (see mqx_common/
// kit_blocks.h), carrying the same opcode, formats and attributes.
class PlacedNode {
public:
  explicit PlacedNode(COperator* op);
  PlacedNode(vorsk::Model* kit, vorsk::Block* block, std::vector<Format> results);

  const std::string& name() const { return m_name; }
  void setInts(std::vector<long> ints);
  void setValues(std::vector<simulation::MPZ> values);
  void setFlag(bool flag);

  // A new signal on result k.
  vorsk::Signal* result(int k, const std::string& name, const std::string& base) const;

private:
  COperator* m_op = nullptr;
  vorsk::Model* m_kit = nullptr;
  vorsk::Block* m_block = nullptr;
  std::vector<Format> m_results;
  std::string m_name;
};

// Creates the node named CreateLocalName(name or the builder's name, base)
// (on a kit model: a block named as CreateLocalName would, unique in the kit
// model) and returns it.
PlacedNode makeNode(const char* builder, const Operands& operands, Opcode opcode, std::vector<Format> results,
                    const std::string& name, int subOp = 0);
// A new signal on result k of the node; named name, else after the node.
vorsk::Signal* result(const PlacedNode& node, int k, const std::string& name, const std::string& base);
// The node's first result.
vorsk::Signal* single(const char* builder, const Operands& operands, Opcode opcode, const Format& resultFormat,
                      const std::string& name, int subOp = 0);

// The signal itself with a new format on the same net (no node). On a
// design-kit model the new format needs a wire of its own: a reinterpreting
// cast of the kit carries it.
vorsk::Signal* retype(const char* builder, vorsk::Signal* s, const Format& format, const std::string& name);

// A float node of the operation on the signals, its result in the given
// floating-point format (see fpAdd); an add or subtract may ask for another
// datapath than the single two's-complement path (the value is the same).
vorsk::Signal* floatNode(const char* builder, FloatOp op, const std::vector<vorsk::Signal*>& operands,
                         const Format& resultFormat, vorsk::Signal* enable, const std::string& name, bool hard,
                         bool subnormals, FloatTie tie, AdderDatapath datapath = {});
// The float node's operation.
FloatOp floatOpOf(Opcode opcode);
Opcode floatOpcodeOf(FloatOp op);

// fxpCstMult's plan for an operand format, a constant and p result bits: the
// integer M of the constant rounded to nearest at min(prec(c), p + 2)
// significant bits, the bits cut from the exact product x * M, and the
// result format.
struct ConstMultPlan {
  mpz_class multiplier = 0;
  long cut = 0;
  Format result;
};
ConstMultPlan planConstMult(const Format& x, mpfr_srcptr c, int p);

// A register node of the stages reading the net (explicit: it stays when the
// model is made again), in the raw format of the net's width; its enable is
// the given net or the model's enable.
COperator* explicitRegister(CModel* model, CNet* input, int stages, CNet* enable, const std::string& name);
// Drives target (a net without driver) with the result's bits through a
// bit select typed as the format; the result must be as wide as the format.
void joinToNet(CModel* model, CNet* target, vorsk::Signal* result, const Format& format, const std::string& name);

// Exact-range arithmetic on formats: the smallest and largest integer of a
// fixed-point format scaled to F fraction bits (F >= f).
void scaledRange(const Format& format, int F, mpz_class& lo, mpz_class& hi);
// The fewest bits (at least 1) that hold [lo, hi] with F fraction bits.
Format fitRange(const mpz_class& lo, const mpz_class& hi, int F, bool isSigned);
// Bits of a non-negative integer (0 for 0).
int bitLength(const mpz_class& v);

// ---------------------------------------------------------------- the kit path

// The kit path of makeNode, PlacedNode and retype (builder_kit.cpp).
PlacedNode placeKitNode(const char* builder, const Operands& operands, Opcode opcode, std::vector<Format> results,
                        const std::string& name, int subOp);
vorsk::Signal* kitRetype(const char* builder, const Operands& operands, const Format& format, const std::string& name);
// A format of the kit model as a type owned with the model's other builder
// types (freed when the kit model dies).
vorsk::Type* kitType(vorsk::Model& model, const Format& format);
// CreateLocalName on a kit model: "component_stem", then with "_2", "_3",
// ... appended while a block of the model, or a name handed out before,
// has it.
std::string kitLocalName(vorsk::Model& model, const std::string& stem, const std::string& component);

} // namespace mqx::detail
