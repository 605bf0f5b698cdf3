// The unit factories of the function cores: what each reads from its block
// and which core it builds.

#include "nomora/framework/unit_factories.h"

#include <algorithm>

#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "nomora/fp/hw_fp_abs.h"
#include "nomora/fp/hw_fp_compare.h"
#include "nomora/fused/hw_fp_compare_fused.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/fused/hw_fp_fused_minmax.h"
#include "nomora/fp/hw_fp_ldexp.h"
#include "nomora/fp/hw_fp_minmax.h"
#include "nomora/fxp/hw_fp_to_fxp.h"
#include "nomora/fused/hw_fpc_adder_tree.h"
#include "nomora/fused/hw_fpc_dot_product.h"
#include "nomora/fused/hw_fpc_ieee_adder_tree.h"
#include "nomora/fused/hw_fpc_ieee_dot_product.h"
#include "nomora/fxp/hw_fxp_div.h"
#include "nomora/fxp/hw_fxp_fused_multifunction.h"
#include "nomora/fxp/hw_fxp_reciprocal.h"
#include "nomora/fxp/hw_fxp_sincospi.h"
#include "nomora/fxp/hw_fxp_to_fp.h"
#include "nomora/fxp/hw_ieee_to_ieee.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/generator_types.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"

namespace {

using KeyRef = vorsk::ValueRefBase<const vorsk::Value>;

// An absent parameter matches no key, so callers treat it like a value they don't recognise.
bool isKey(const KeyRef& value, const vorsk::StaticString& key) { return value.valid() && value == key; }

// The adder tree or dot product of intParams[0] inputs and rounding type
// intParams[1]: the FPC form, renormalised every method levels, when method
// is above 0, else the IEEE form.
template <class Fpc, class Ieee> DecomposeMathFunc* buildSumCore(const FuncUnitInfo& info) {
  // Neither branch checks the length of intParams; the create methods that call this first require
  // two elements. A method of 2 passes 2 as the fifth argument of the FPC core, while 0 or a
  // negative value selects the IEEE core, which takes no such argument.
  if (info.method > 0) return new Fpc(info.wE, info.wF, info.intParams[0], info.intParams[1], info.method);
  return new Ieee(info.wE, info.wF, info.intParams[0], info.intParams[1]);
}

// The port map of a unit whose select (unit input 2) is a named block port.
std::pair<KeyRef, int> selectPortMap(int i, const vorsk::StaticString& selectPort) {
  // Inputs other than the select get an empty key, with the same -1 as second element.
  if (i == 2) return {KeyRef(selectPort), -1};
  return {KeyRef(), -1};
}

// The port and wire maps of the multi-function units: inputs 3 and 4 are the
// select and opcode ports, output 0 the result wire, any other the flag.
std::pair<KeyRef, int> multiFunctionPortMap(int i, const vorsk::StaticString& select,
                                            const vorsk::StaticString& opcode) {
  // The second element differs between the cases: -1 goes with a named port, 0 with the empty key
  // that inputs 0 to 2 get.
  if (i == 3) return {KeyRef(select), -1};
  if (i == 4) return {KeyRef(opcode), -1};
  return {KeyRef(), 0};
}

KeyRef multiFunctionWireMap(int i, const vorsk::StaticString& out, const vorsk::StaticString& flag) {
  // Both factories that use this map declare two outputs, so within their range the flag is output
  // 1.
  return i == 0 ? KeyRef(out) : KeyRef(flag);
}

} // namespace

void readRoundingMode(FuncUnitInfo& info, const vorsk::Block& block) {
  // Set before the parameter is looked at, so a rounding value already in the record never
  // survives, even when the block says nothing.
  info.rounding = 1;
  const KeyRef mode = block.getParam(vorsk::A_FLOAT_ROUNDING);
  if (isKey(mode, vorsk::A_CORRECT_ROUNDING))
    info.rounding = 1;
  else if (isKey(mode, vorsk::A_FAITHFUL_ROUNDING))
    info.rounding = 0;
}

namespace nomora {

// Declared [[noreturn]], so the message call must itself leave by an exception or by ending the
// program; coming back from here would be undefined behaviour, and callers go on to dereference
// what they had just found invalid. A null value is allowed and is reported as "nothing".
void refuseBlockParameter(const std::string& factory, const vorsk::Block& block, const std::string& parameter,
                          const vorsk::Value* value, const std::string& expected) {
  OSRLA_showErrorMessage("NOMORA_BLOCK_PARAMETER_UNREADABLE",
                         {{"factory", factory},
                          {"block", block.value()->getPath()},
                          {"parameter", parameter},
                          {"value", value != nullptr ? value->toString() : std::string("nothing")},
                          {"expected", expected}});
}

std::optional<std::int32_t> readIntParam(const std::string& factory, const vorsk::Block& block,
                                         const vorsk::StaticString& key) {
  const KeyRef value = block.getParam(key);
  // Absence has to be tested before the cast: afterwards a missing parameter and one of the wrong
  // kind would both be invalid references, and the first must give an empty result while the
  // second is refused.
  if (!value.valid()) return std::nullopt;
  const auto number = vorsk::dynamic_ref_cast<vorsk::ValueRefBase<const vorsk::NumberValue>>(value);
  if (!number.valid() || !number->isInt())
    refuseBlockParameter(factory, block, key.getString(), value.get_ptr(), "a whole number of 32 bits");
  return number->toInt();
}

// Defined here because the header only forward-declares DMFxPReciprocal, and new needs the
// complete type. The two fixed-point types are indexed unchecked; CVarMathFlFiFactory::create
// requires them beforehand.
template <> DMFxPReciprocal* buildFixedCore<DMFxPReciprocal>(const FuncUnitInfo& info) {
  return new DMFxPReciprocal(info.fixedTypes[0], info.fixedTypes[1], info.inputInterval1To2, info.method, 0);
}

// Returns the base type so that the templates in the header can wrap the core without knowing
// DMFxPSinCosPiX. They pass functionSelect 1 for the sine, 2 for the cosine and 0 for both.
DecomposeMathFunc* buildFixedSinCosPi(const FuncUnitInfo& info, int wA, int functionSelect) {
  return new DMFxPSinCosPiX(info.fixedTypes[0], info.fixedTypes[1], wA, functionSelect);
}

// Reduction is the default; only an explicit "false" turns it off. CVarTrigFuncFactory::create
// inverts the number: 0 becomes true for the core's argument "without reduction", 1 becomes false.
std::int32_t trigRangeReductionOf(const vorsk::Block& block) {
  return isKey(block.getParam(vorsk::A_TRIG_RANGE_REDUCTION), vorsk::A_FALSE) ? 0 : 1;
}

// The interval flag is overwritten on every call, whereas method keeps the record's value when the
// block gives none.
void readFloatFixedParams(FuncUnitInfo& info, const vorsk::Block& block) {
  info.inputInterval1To2 = isKey(block.getParam(vorsk::A_MATH_INPUT_INTERVAL_1TO2), vorsk::A_TRUE);
  if (const auto method = readIntParam("CVarMathFlFiFactory", block, vorsk::A_MATH_METHOD)) info.method = *method;
}

// Grows with the input's fraction until the cap: 8 fraction bits give 6, 12 give 10, and 23 still
// give 10.
int sinCosPiTableWidth(const FuncUnitInfo& info) { return std::min(info.fixedTypes[0]->fraction() - 2, 10); }

// A step with nothing between the two widths: 12 fraction bits give 6, 13 give 10.
int fusedSinCosPiTableWidth(const FuncUnitInfo& info) { return info.fixedTypes[0]->fraction() > 12 ? 10 : 6; }

// A block value of 0 or below acts like a missing one, because create replaces every wA that is
// not positive with fusedSinCosPiTableWidth.
void readSinCosPiTableWidth(FuncUnitInfo& info, const vorsk::Block& block) {
  // Without a value create supplies the default width.
  if (const auto wA = readIntParam("CVarMathSinCosPiFlFiFactory", block, vorsk::A_MATH_SINCOSPI_WA)) info.wA = *wA;
}

// Keeps DMFloatMinMax out of the header: the CVarPrecMinMaxFactory template needs only this
// declaration.
DecomposeMathFunc* buildMinMaxCore(const FuncUnitInfo& info, bool maximum) {
  return new DMFloatMinMax(info.wE, info.wF, maximum, false);
}

} // namespace nomora

// ---------------------------------------------------------------- the base

CVarMathFuncInterface::~CVarMathFuncInterface() = default;

// An override whose create uses requireFixedTypes or requireIntParams must call this version, or
// their messages would name the block of an earlier call.
void CVarMathFuncInterface::initParam(const vorsk::Block& block, bool flag) {
  m_blockPath = block.value()->getPath();
  UnitFactory::initParam(block, flag);
}

CMathFunc* CVarMathFuncInterface::wrapCore(CModel* model, const std::string& name, DecomposeMathFunc* core) {
  auto* unit = new CMathFunc(model, name, core, true);
  // Relies on countInputs including the enable and on the enable being last: a core with two data
  // inputs reports 3, and port 2 is tied. A core that left the enable out of its count would have
  // its last data input tied to one instead.
  unit->getInPort(core->countInputs() - 1)->Connect(unit->GetVCC());
  return unit;
}

// Must run before fixedTypes is indexed, since operator[] of a vector checks no bounds. Extra
// types are accepted.
void CVarMathFuncInterface::requireFixedTypes(const FuncUnitInfo& info, std::size_t count, const char* factory) const {
  ZARN_ASSERT(info.fixedTypes.size() >= count,
              (std::string(factory) + ": block '" + m_blockPath + "' has " + std::to_string(info.fixedTypes.size()) +
               " fixed-point types, the core needs " + std::to_string(count))
                  .c_str());
}

// The count is one more than the highest element read: a core that takes intParams[2] asks for 3.
void CVarMathFuncInterface::requireIntParams(const FuncUnitInfo& info, std::size_t count, const char* factory) const {
  ZARN_ASSERT(info.intParams.size() >= count,
              (std::string(factory) + ": block '" + m_blockPath + "' has " + std::to_string(info.intParams.size()) +
               " integer parameters, the core needs " + std::to_string(count))
                  .c_str());
}

// ---------------------------------------------------------------- the FPC and basic operators

CMathFunc* CMultPow2Factory::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  return wrapCore(model, name,
                  new DMFloatLdExp(static_cast<int>(info.wE), static_cast<int>(info.wF), 1, 8));
}

CMathFunc* CVarPrecCompareFactory::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  // The meaning of info.method depends on the factory: here it is the comparison kind, in
  // CVarCastFactory the choice of core, and in the sum factories the renormalisation interval.
  return wrapCore(model, name, new DMFloatCompare(info.wE, info.wF, info.method));
}

// Read for both kinds of divider, though only the floating-point branch of create uses it.
void CVarDivideFactory::setupParam(FuncUnitInfo& info, const vorsk::Block& block) { readRoundingMode(info, block); }

CMathFunc* CVarDivideFactory::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  if (m_isFloat)
    return wrapCore(model, name, new DMFloatDiv(info.wE, info.wF, info.rounding == 1, 0, SUBNORM_FROM_MODEL));
  // Checked only on this path, as the floating-point divider takes its format from wE and wF and
  // needs no fixed-point types.
  requireFixedTypes(info, 3, "CVarDivideFactory");
  return wrapCore(model, name, new DMFxPDiv(info.fixedTypes[0], info.fixedTypes[1], info.fixedTypes[2]));
}

CMathFunc* CVarCompareCtrlFactory::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  return wrapCore(model, name, new DMFloatCompareFused(info.wE, info.wF));
}

// The select is the last of the three inputs that numInputs reports; the core's enable is not
// among them, because wrapCore ties it.
std::pair<KeyRef, int> CVarCompareCtrlFactory::portMap(int i) { return selectPortMap(i, vorsk::A_COMPARE_PORT_SELECT); }

CMathFunc* CVarMinMaxCtrlFactory::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  return wrapCore(model, name, new DMFloatFusedMinMax(info.wE, info.wF, false));
}

std::pair<KeyRef, int> CVarMinMaxCtrlFactory::portMap(int i) { return selectPortMap(i, vorsk::A_MINMAX_PORT_SELECT); }

CMathFunc* CVarFusedMfuncFixedFactory::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  requireIntParams(info, 1, "CVarFusedMfuncFixedFactory");
  return wrapCore(model, name, new DMFxPFusedMultiFunction(info.intParams[0]));
}

std::pair<KeyRef, int> CVarFusedMfuncFixedFactory::portMap(int i) {
  return multiFunctionPortMap(i, vorsk::A_FIXED_MFUNC_PORT_S, vorsk::A_FIXED_MFUNC_PORT_OPCODE);
}

KeyRef CVarFusedMfuncFixedFactory::wireMap(int i) {
  return multiFunctionWireMap(i, vorsk::A_FIXED_MFUNC_WIRE_OUT, vorsk::A_FIXED_MFUNC_WIRE_FLAG);
}

// Only the maps are specific to this unit; create is inherited from CVarMathFuncFactory and builds
// the core from wE and wF, so no integer parameter is needed, unlike in the fixed-point unit.
std::pair<KeyRef, int> CVarFusedMfuncFloatFactory::portMap(int i) {
  return multiFunctionPortMap(i, vorsk::A_FLOAT_MFUNC_PORT_S, vorsk::A_FLOAT_MFUNC_PORT_OPCODE);
}

KeyRef CVarFusedMfuncFloatFactory::wireMap(int i) {
  return multiFunctionWireMap(i, vorsk::A_FLOAT_MFUNC_WIRE_OUT, vorsk::A_FLOAT_MFUNC_WIRE_FLAG);
}

CMathFunc* CVarCastFactory::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  // Needs no length check because this conversion reads no integer parameters.
  if (info.method == 0) return wrapCore(model, name, new DMFxPToFP(info.wE, info.wF));
  if (info.method == 1) {
    requireIntParams(info, 3, "CVarCastFactory");
    return wrapCore(model, name,
                    new DMFPToFxP(info.wE, info.wF, info.intParams[0], info.intParams[1], info.intParams[2], 1));
  }
  // Reached for every method other than 0 and 1, negative ones included; only two elements are
  // read here, against three above.
  requireIntParams(info, 2, "CVarCastFactory");
  return wrapCore(model, name,
                  new DMFPIEEEToFPIEEE(info.wE, info.wF, static_cast<unsigned>(info.intParams[0]),
                                       static_cast<unsigned>(info.intParams[1])));
}

// The record goes unused, since the core is built without any widths.
CMathFunc* CVarPrecAbsFactory::create(CModel* model, const std::string& name, FuncUnitInfo&) {
  return wrapCore(model, name, new DMFloatAbs());
}

void CVarAdderTreeFactory::initParam(const vorsk::Block& block, bool flag) {
  // The count has to be kept here because numInputs receives no block. It serves only numInputs:
  // the input count of the core itself comes from intParams[0].
  m_numPorts = block.port_size();
  CVarMathFuncInterface::initParam(block, flag);
}

CMathFunc* CVarAdderTreeFactory::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  // Covers the two elements that buildSumCore reads whichever form it picks.
  requireIntParams(info, 2, "CVarAdderTreeFactory");
  return wrapCore(model, name, buildSumCore<DMFloatFPCAdderTree, DMFloatFPCIEEEAdderTree>(info));
}

// The port count belongs to this class alone, not to the shared base, so it is recorded separately
// from the adder tree's.
void CVarScalarProductFactory::initParam(const vorsk::Block& block, bool flag) {
  m_numPorts = block.port_size();
  CVarMathFuncInterface::initParam(block, flag);
}

CMathFunc* CVarScalarProductFactory::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  requireIntParams(info, 2, "CVarScalarProductFactory");
  // Same choice by method as for the adder tree; only the pair of core classes differs, and both
  // must accept the constructor arguments that buildSumCore passes.
  return wrapCore(model, name, buildSumCore<DMFloatFPCDotProduct, DMFloatFPCIEEEDotProduct>(info));
}
