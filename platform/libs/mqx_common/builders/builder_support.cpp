// The skeleton shared by the signal builders.

#include "mqx_common/builders/internal/builder_support.h"

#include <algorithm>

#include "mqx_common/netlist.h"
#include "util/zarn_assert.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"
#include "vorsk/wire.h"

namespace mqx::detail {

// Checks what a signal builder was given and places the node that computes its result. Control
// starts in resolve or resolveModel, which fill an Operands with either a generation model or a
// kit model; later steps branch on which one is set. makeNode then creates an operator or hands
// over to placeKitNode, and single also makes the signal for result 0. Failed checks end in the
// assertion handler, with the builder's name in front of the text. The functions at the end
// compute value ranges and the fixed-point format that holds them.
void builderFailure(const char* builder, const std::string& message) {
  const std::string text = std::string(builder) + ": " + message;
  zarn_assert_handler(nullptr, __FILE__, __LINE__, builder, text.c_str());
}

namespace {

std::string describe(const vorsk::Signal* s) { return s ? "'" + s->name() + "'" : "null"; }

} // namespace

Operands resolve(const char* builder, const std::vector<vorsk::Signal*>& operands, vorsk::Signal* enable) {
  // Comes first because front() on an empty vector, used below, is undefined.
  builderCheck(!operands.empty(), builder, "no operands were given");
  std::vector<vorsk::Signal*> all = operands;
  // The enable joins the list so that it is held to the same model as the operands. It goes last,
  // which keeps operand numbers in the messages right.
  if (enable) all.push_back(enable);
  for (std::size_t i = 0; i < all.size(); ++i)
    builderCheck(all[i] != nullptr, builder, "operand " + std::to_string(i) + " is null");
  Operands result;
  result.signals = operands;
  result.base = operands.front()->basename();
  // Generation models are tried first, then kit models. When both fail, the block below only looks
  // for the most precise message: a signal without a model first, then a mix of the two model
  // sorts, then different models of one sort.
  if (!validCModels(all)) {
    if (!validVORSKModels(all)) {
      const std::vector<CModel*> models = getCModels(all);
      const std::vector<vorsk::Model*> kits = getVORSKModels(all);
      bool onGeneration = false, onKit = false;
      for (std::size_t i = 0; i < all.size(); ++i) {
        builderCheck(models[i] != nullptr || kits[i] != nullptr, builder,
                     "signal " + describe(all[i]) + " lies on no generation model (or on one that no longer exists)");
        (models[i] ? onGeneration : onKit) = true;
      }
      if (onGeneration && onKit)
        builderFailure(builder, "the operands lie on a generation model and a design-kit model");
      builderFailure(builder, "the operands lie on different models");
    }
    // The kit path: each signal on a wire of the model (or, at width 0, on
    // none). The formats are read only once the model is known to live (a
    // dead generation model took its signals' types with it).
    result.kit = getVORSKModels({operands.front()}).front();
    for (vorsk::Signal* s : operands) result.formats.push_back(Format::of(s->getType()));
    for (vorsk::Signal* s : all) {
      const vorsk::GenericConnection* connection = s->getConnection();
      const auto* wire = dynamic_cast<const vorsk::Wire*>(connection);
      // A connected signal must sit on a wire of this very model. An unconnected one passes only
      // at width 0, where there are no bits to carry.
      builderCheck(connection ? wire && &wire->getBlock().getModel() == result.kit
                              : Format::of(s->getType()).width() == 0,
                   builder, "signal " + describe(s) + " is not on a wire of its design-kit model");
    }
    if (enable) {
      // The connection is required as well as the width, because placeKitNode dereferences the
      // enable's wire without a test.
      builderCheck(Format::of(enable->getType()).width() == 1 && enable->getConnection(), builder,
                   "the enable " + describe(enable) + " is not one bit wide");
      result.enableSignal = enable;
    }
    return result;
  }
  result.model = getCModels({operands.front()}).front();
  for (vorsk::Signal* s : operands) {
    // The unchecked cast relies on validCModels having accepted these signals. nets and formats
    // are filled together, so one index fits both.
    result.nets.push_back(static_cast<CNet*>(s->getConnection()));
    result.formats.push_back(Format::of(s->getType()));
  }
  if (enable) {
    result.enable = static_cast<CNet*>(enable->getConnection());
    result.enableSignal = enable;
    builderCheck(result.enable->GetWidth() == 1, builder, "the enable " + describe(enable) + " is not one bit wide");
  }
  return result;
}

// For builders that start from a model instead of signals: signals, nets, formats and base stay
// empty.
Operands resolveModel(const char* builder, vorsk::GenericModel* model) {
  builderCheck(model != nullptr, builder, "no model was given");
  Operands result;
  if (auto* cmodel = dynamic_cast<CModel*>(model)) {
    result.model = cmodel;
    return result;
  }
  result.kit = dynamic_cast<vorsk::Model*>(model);
  builderCheck(result.kit != nullptr, builder, "the model is not a generation model");
  return result;
}

void requireFixed(const char* builder, const Operands& operands) {
  for (std::size_t i = 0; i < operands.formats.size(); ++i)
    builderCheck(operands.formats[i].isFixed(), builder,
                 "operand " + describe(operands.signals[i]) + " is not fixed point (" + operands.formats[i].toString() +
                     ")");
}

// Weaker than requireFixed: floating-point operands pass, and only those without a format fail.
void requireKnown(const char* builder, const Operands& operands) {
  for (std::size_t i = 0; i < operands.formats.size(); ++i)
    builderCheck(operands.formats[i].kind != Format::NONE, builder,
                 "operand " + describe(operands.signals[i]) + " has no number format");
}

Format typeFormat(const char* builder, vorsk::Type* type) {
  const Format format = Format::of(type);
  builderCheck(format.kind != Format::NONE, builder, "the type is not a fixed-point or floating-point format");
  return format;
}

Format fixedTypeFormat(const char* builder, vorsk::Type* type) {
  const Format format = Format::of(type);
  builderCheck(format.isFixed(), builder, "the type is not a fixed-point format");
  return format;
}

// Takes the operator's final name, after any numbering, so that unnamed result signals are called
// after the node.
PlacedNode::PlacedNode(COperator* op) : m_op(op), m_name(op->GetName()) {}

PlacedNode makeNode(const char* builder, const Operands& operands, Opcode opcode, std::vector<Format> results,
                    const std::string& name, int subOp) {
  // Checked before the two paths part, so a bad format leaves nothing half placed in either model.
  // Width 0 is allowed.
  for (const Format& format : results)
    builderCheck(format.width() >= 0, builder, "the result format " + format.toString() + " has a negative width");
  if (operands.kit) return placeKitNode(builder, operands, opcode, std::move(results), name, subOp);
  const std::string nodeName = operands.model->CreateLocalName(name.empty() ? builder : name, operands.base);
  // Without an enable of its own the node follows the model's enable net.
  CNet* enable = operands.enable ? operands.enable : operands.model->GetEnableNet();
  return PlacedNode(
      new COperator(operands.model, nodeName, opcode, operands.nets, operands.formats, results, enable, subOp));
}

vorsk::Signal* result(const PlacedNode& node, int k, const std::string& name, const std::string& base) {
  return node.result(k, name, base);
}

// The name serves twice, as stem of the node's name and as name of the signal. If it is empty, the
// node is named after the builder and the signal after the node.
vorsk::Signal* single(const char* builder, const Operands& operands, Opcode opcode, const Format& resultFormat,
                      const std::string& name, int subOp) {
  const PlacedNode node = makeNode(builder, operands, opcode, {resultFormat}, name, subOp);
  return result(node, 0, name, operands.base);
}

// Changes how bits are read, not the bits: the pattern 16 in an 8-bit format means 16 with no
// fraction bits and 1 with four. On a generation model the new signal shares the old net and no
// operator is added, which is why the widths must match.
vorsk::Signal* retype(const char* builder, vorsk::Signal* s, const Format& format, const std::string& name) {
  const Operands operands = resolve(builder, {s}, nullptr);
  builderCheck(format.width() == operands.formats[0].width(), builder,
               "the new format " + format.toString() + " is not as wide as " + operands.formats[0].toString());
  if (operands.kit) return kitRetype(builder, operands, format, name);
  return new vorsk::Signal(operands.model, operands.nets[0], operands.model->newType(format),
                           name.empty() ? s->name() : name, s->basename());
}

COperator* explicitRegister(CModel* model, CNet* input, int stages, CNet* enable, const std::string& name) {
  builderCheck(stages >= 1, "register", "a register needs at least one stage");
  // The register only passes bits on, so the input is treated as a plain unsigned integer of its
  // width.
  const Format format = Format::fixed(input->GetWidth(), 0, false);
  auto* reg = new COperator(model, model->CreateLocalName(name, ""), Opcode::Reg, {input}, {format}, {format},
                            enable ? enable : model->GetEnableNet());
  reg->SetStages(stages);
  return reg;
}

void joinToNet(CModel* model, CNet* target, vorsk::Signal* result, const Format& format, const std::string& name) {
  // The cast gives null for a missing connection and for a kit wire, so both fail the check below.
  auto* net = dynamic_cast<CNet*>(result->getConnection());
  builderCheck(net != nullptr && net->GetModel() == model, "join", "the result is not a signal of the model");
  builderCheck(Format::of(result->getType()).width() == format.width(), "join",
               "the result '" + result->name() + "' is " + Format::of(result->getType()).toString() +
                   ", the port expects " + format.toString());
  // Selects every bit, for example 7 down to 0 at width 8, so it acts as a plain connection onto a
  // net that already exists.
  auto* select = new CBitSelect(model, model->CreateLocalName(name, ""), format.width() - 1, 0);
  select->Connect(target, net);
  // Only the widths were compared, so the result may differ in sign or fraction bits; the output
  // gets the format the port expects.
  select->getOutPort(CBitSelect::O_DATA0)->setFormat(format);
  select->PropagateClocksAndWidths(nullptr);
}

// Gives the format's limits as integers in units of 2^-F, so that ranges of different formats can
// be compared. Signed 8 bits with f = 2 spans -128 to 127; for F = 4 the shift is 2 and the range
// becomes -512 to 508. F should be at least format.f, since a negative shift is not applied.
void scaledRange(const Format& format, int F, mpz_class& lo, mpz_class& hi) {
  fixedMin(lo.get_mpz_t(), format);
  fixedMax(hi.get_mpz_t(), format);
  const int shift = F - format.f;
  if (shift > 0) {
    mpz_mul_2exp(lo.get_mpz_t(), lo.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
    mpz_mul_2exp(hi.get_mpz_t(), hi.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
  }
}

// Zero needs its own case because mpz_sizeinbase returns 1 for it. 255 gives 8 and 256 gives 9.
int bitLength(const mpz_class& v) { return sgn(v) <= 0 ? 0 : static_cast<int>(mpz_sizeinbase(v.get_mpz_t(), 2)); }

Format fitRange(const mpz_class& lo, const mpz_class& hi, int F, bool isSigned) {
  int width;
  if (isSigned) {
    // Two's complement reaches one further below zero than above, hence the -1: lo = -128 gives
    // 127, 7 bits and width 8, while lo = -129 gives 128 and width 9.
    const mpz_class negative = -lo - 1;
    width = 1 + std::max(bitLength(hi), bitLength(negative));
  } else {
    // At least one bit, even for a range of only zero. lo is not looked at here, so an unsigned
    // range must not go below zero.
    width = std::max(1, bitLength(hi));
  }
  return Format::fixed(width, F, isSigned);
}

} // namespace mqx::detail
