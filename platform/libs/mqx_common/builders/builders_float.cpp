// Float nodes and the hard floating-point queries.

#include <memory>

#include "device/device.h"
#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/kit_options.h"
#include "mqx_common/netlist.h"
#include "vorsk/signal.h"

using namespace mqx;
using namespace mqx::detail;

namespace mqx::detail {

// Turns each floating-point operation into one node of the model its operands lie on, and answers
// whether a model may use hard floating-point blocks. The arithmetic builders pick a result
// format, from operand a or from a given type, and hand over to floatNode, which resolves the
// operands, checks them, creates the node and attaches its flags. Two switch functions translate
// between FloatOp and Opcode and must stay mirror images. The queries first fetch an option set,
// from a generation model directly or built for a kit model, then read the device and the flags
// from it.
FloatOp floatOpOf(Opcode opcode) {
  switch (opcode) {
  case Opcode::FloatSub: return FloatOp::Sub;
  case Opcode::FloatMul: return FloatOp::Mul;
  case Opcode::FloatMultAdd: return FloatOp::MultAdd;
  case Opcode::FloatMultSub: return FloatOp::MultSub;
  default: break;
  }
  // FloatAdd ends here, but so does an opcode that is no float operation, so the caller has to
  // know that the opcode is one before trusting the answer.
  return FloatOp::Add;
}

// Inverse of floatOpOf for the five operations listed. An operation added to one switch but not
// the other would silently become an add on the way through.
Opcode floatOpcodeOf(FloatOp op) {
  switch (op) {
  case FloatOp::Add: return Opcode::FloatAdd;
  case FloatOp::Sub: return Opcode::FloatSub;
  case FloatOp::Mul: return Opcode::FloatMul;
  case FloatOp::MultAdd: return Opcode::FloatMultAdd;
  case FloatOp::MultSub: return Opcode::FloatMultSub;
  }
  return Opcode::FloatAdd;
}

vorsk::Signal* floatNode(const char* builder, FloatOp op, const std::vector<vorsk::Signal*>& operands,
                         const Format& resultFormat, vorsk::Signal* enable, const std::string& name, bool hard,
                         bool subnormals, FloatTie tie, AdderDatapath datapath) {
  const Operands resolved = resolve(builder, operands, enable);
  // The operand lists are built by hand in each builder, so the count is compared with what the
  // operation takes before a node exists.
  builderCheck(static_cast<int>(operands.size()) == floatOpArity(op), builder, "wrong number of operands");
  // Formats and operands share their index, which lets the message name the offending signal.
  // Nothing in these checks asks the operands to have equal formats.
  for (std::size_t i = 0; i < resolved.formats.size(); ++i)
    builderCheck(resolved.formats[i].isFloat(), builder,
                 "operand '" + operands[i]->name() + "' is not floating point (" + resolved.formats[i].toString() +
                     ")");
  // With wE = 1 an IEEE exponent could only be 0 or 1, both reserved, leaving no normal numbers;
  // with wF = 0 an IEEE fraction could not tell a NaN from an infinity.
  builderCheck(resultFormat.isFloat() && resultFormat.wE >= 2 && resultFormat.wF >= 1, builder,
               "the result format " + resultFormat.toString() + " is not a floating-point format");
  for (const Format& f : resolved.formats)
    builderCheck(f.wE >= 2 && f.wF >= 1, builder, "the operand format " + f.toString() + " is too narrow");
  const bool plainDatapath = datapath == AdderDatapath{};
  builderCheck(plainDatapath || op == FloatOp::Add || op == FloatOp::Sub, builder,
               "only an add or subtract has a dual-path or ones'-complement datapath");
  PlacedNode node = makeNode(builder, resolved, floatOpcodeOf(op), {resultFormat}, name);
  // The positions are fixed: hard, subnormals, ties away from zero.
  std::vector<long> ints{hard ? 1 : 0, subnormals ? 1 : 0, tie == FloatTie::Away ? 1 : 0};
  // The two adder flags are appended only when one is set, so the list has three or five entries.
  // A dual-path add with the other flags off stores 0, 0, 0, 1, 0.
  if (!plainDatapath) ints.insert(ints.end(), {datapath.dualPath ? 1 : 0, datapath.onesComplement ? 1 : 0});
  node.setInts(std::move(ints));
  return result(node, 0, name, resolved.base);
}

} // namespace mqx::detail

namespace {

// Runs while the arguments of floatNode are evaluated, before resolve has seen the operands, so
// the null test has to come before the type is read here.
Format firstFormat(const char* builder, vorsk::Signal* a) {
  builderCheck(a != nullptr, builder, "operand 0 is null");
  return Format::of(a->getType());
}

// The options a query reads: a generation model's own, or those a kit
// model's parameters give its generated model.
struct QueryOptions {
  // Points into the model or into kitOptions, so it must not outlive either.
  const CModelOptions* options = nullptr;
  // Stays null for a generation model, whose options are borrowed.
  std::unique_ptr<CModelOptions> kitOptions;
};

QueryOptions optionsOf(const char* query, vorsk::GenericModel* model) {
  const Operands target = resolveModel(query, model);
  QueryOptions out;
  if (target.model) {
    out.options = &target.model->GetOptions();
  } else {
    out.kitOptions = kitModelOptions(*target.kit, nullptr);
    // Moving the unique_ptr out of this function leaves the options object where it is, so this
    // pointer remains valid in the returned struct.
    out.options = out.kitOptions.get();
  }
  return out;
}

bool supportsSPMultAdd(const CModelOptions& options) {
  device::Device* device = options.getDevice();
  return device != nullptr && device->SupportsSPMultAdd();
}

} // namespace

// Operand order decides the rounding: with a at wF = 23 and b at wF = 52 the sum is rounded to 23
// fraction bits, and swapping them keeps 52.
vorsk::Signal* fpAdd(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name, bool hard,
                     bool subnormals) {
  return floatNode("fpAdd", FloatOp::Add, {a, b}, firstFormat("fpAdd", a), enable, name, hard, subnormals,
                   FloatTie::Even);
}

vorsk::Signal* fpSub(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name, bool hard,
                     bool subnormals) {
  return floatNode("fpSub", FloatOp::Sub, {a, b}, firstFormat("fpSub", a), enable, name, hard, subnormals,
                   FloatTie::Even);
}

vorsk::Signal* fpMul(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name, bool hard,
                     bool subnormals) {
  return floatNode("fpMul", FloatOp::Mul, {a, b}, firstFormat("fpMul", a), enable, name, hard, subnormals,
                   FloatTie::Even);
}

vorsk::Signal* fpMulInto(vorsk::Signal* a, vorsk::Signal* b, vorsk::Type* result, vorsk::Signal* enable,
                         const std::string& name, bool subnormals) {
  // Must precede the call below, whose arguments already read the type.
  builderCheck(result != nullptr, "fpMulInto", "the result type is null");
  // The fixed false is the hard flag: this builder has no way to ask for a hard block.
  return floatNode("fpMulInto", FloatOp::Mul, {a, b}, Format::of(result), enable, name, false, subnormals,
                   FloatTie::Even);
}

vorsk::Signal* fpMultAdd(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* enable,
                         const std::string& name, bool hard, bool subnormals) {
  // Only a sets the result format; a wider c takes part in the sum but does not widen the result.
  return floatNode("fpMultAdd", FloatOp::MultAdd, {a, b, c}, firstFormat("fpMultAdd", a), enable, name, hard,
                   subnormals, FloatTie::Even);
}

vorsk::Signal* fpMultSub(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* enable,
                         const std::string& name, bool hard, bool subnormals) {
  return floatNode("fpMultSub", FloatOp::MultSub, {a, b, c}, firstFormat("fpMultSub", a), enable, name, hard,
                   subnormals, FloatTie::Even);
}

bool deviceSupportsSPMultAdd(vorsk::GenericModel* model) {
  // The temporary QueryOptions lives until the end of the full expression, so options built for a
  // kit model still exist during the call.
  return supportsSPMultAdd(*optionsOf("deviceSupportsSPMultAdd", model).options);
}

bool hardFPEnabledOnModel(vorsk::GenericModel* model) {
  // Held in a named variable because the options are read several times below.
  const QueryOptions query = optionsOf("hardFPEnabledOnModel", model);
  if (!query.options->getOptionValue(floatOption::enableHardFP)) return false;
  // Simulation stands in for a missing device block but not for the enable option: enable 1, no
  // device and simulate 1 gives true, while enable 0 has already returned false.
  return supportsSPMultAdd(*query.options) || query.options->getOptionValue(floatOption::simulateHardFP) != 0;
}
