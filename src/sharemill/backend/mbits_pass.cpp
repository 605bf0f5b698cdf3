/*
 * Exports a design as a MATLAB script that rebuilds it block by block. Tables filled in the
 * constructor map block types to MATLAB constructors, parameters and output naming. performPass
 * opens the file, writes the preamble and picks the models, generateModel orders a model's blocks
 * so that drivers come before their readers, and declareBlock writes one block's statements. The
 * pieces meet in mbitsWireMapping: declaring a block stores the MATLAB expression of its output
 * wires, and later blocks read their arguments from there. exportState carries the chain of model
 * blocks entered so far, which selects the inferred types, together with the loop tags and the
 * flags telling whether a MATLAB map was already created.
 */
#include "sharemill/backend/mbits_pass.h"

#include <boost/format.hpp>
#include <cctype>
#include <deque>
#include <iostream>
#include <sstream>
#include <utility>

#include "mqx_common/messages.h"
#include "sharemill/folder_key_constants.h"
#include "util/feature_map.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferdebug.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::Value;
using vorsk::ValueRefBase;
using vorsk::Wire;

namespace {

// Process-wide: the number of the next declared block, the names handed out
// and whether the type trace was started. Never reset.
int matlabBlockCounter = 1;
std::set<std::string> usedMatlabNames;
bool typeTraceStarted = false;

// The block's "blockType" value as a string (empty when it has none).
MbitsPass::TypeKey blockTypeOf(const Block& block) {
  return vorsk::dynamic_ref_cast<MbitsPass::TypeKey>(block.getParam(PureValueRef(vorsk::A_BLOCK_TYPE)));
}

// The value of a block-type constant in the current context.
MbitsPass::TypeKey keyOf(const vorsk::StaticString& constant) { return constant.get(vorsk::ContextMgr::get()); }

// Compares addresses, not text, so it relies on equal strings being one object. A block without a
// type matches no constant.
bool isType(const MbitsPass::TypeKey& type, const vorsk::StaticString& constant) {
  return type.valid() && type.get_ptr() == constant.get_ptr();
}

// Also an address comparison. A missing parameter gives false, so an absent flag counts as
// switched off.
bool paramIs(const vorsk::Node& node, const vorsk::StaticString& key, const vorsk::StaticString& value) {
  const ValueRefBase<const Value> v = node.getParam(PureValueRef(key));
  return v.valid() && v.get_ptr() == static_cast<const Value*>(value.get_ptr());
}

// The model a model block refers to (null when it refers to none).
const Model* referredModel(const Block& block) {
  // Null comes back both when the parameter is no node value and when the node it holds is not a
  // model; callers assert where they need a model.
  const ValueRefBase<const Value> param = block.getParam(PureValueRef(vorsk::A_MODEL_NODE));
  const auto* node = dynamic_cast<const vorsk::NodeValue*>(param.get_ptr());
  return node ? dynamic_cast<const Model*>(node->getNode()) : nullptr;
}

// A wire belongs to the block that drives it and a port to the block that reads through it, so
// wires count outputs and ports count inputs.
int outputCount(const Block& block) { return static_cast<int>(block.getWireCount()); }
int inputCount(const Block& block) { return static_cast<int>(block.getPortCount()); }

std::string quoted(const std::string& text) { return (boost::format("'%s'") % text).str(); }

} // namespace

// ---------------------------------------------------------------- format managers

MbitsFormatManager::~MbitsFormatManager() = default;

// The base scheme keeps all outputs of a block in one MATLAB array. The zero-based i becomes a
// one-based index: output 1 of 3 of "nM4_x" is "nM4_x(2)", while a lone output is the bare name.
std::string MbitsFormatManager::getOutputNameFromIndex(std::string name, int numInputs, int i) const {
  ZARN_ASSERT(numInputs > 0 && i < numInputs, nullptr);
  if (numInputs == 1) return name;
  return name + "(" + std::to_string(i + 1) + ")";
}

// One array variable takes all outputs, so the left side of the statement does not depend on their
// number.
std::string MbitsFormatManager::getOutputsFormat(std::string name, int numInputs) const {
  ZARN_ASSERT(numInputs > 0, nullptr);
  return name;
}

// The first output leads to the hardware object. The index also works for a lone output, since
// MATLAB lets a scalar be indexed with 1.
std::string MbitsFormatManager::getHardwareFormat(std::string name) const { return name + "(1).p_hardware"; }

// Here every output has a variable of its own, "x_1", "x_2" and so on, or plain "x" for one.
// declareBlock spells the same names itself when it writes the aInPort and aOutPort lines, so both
// places must change together.
std::string IOFormatManager::getOutputNameFromIndex(std::string name, int numInputs, int i) const {
  ZARN_ASSERT(numInputs > 0 && i < numInputs, nullptr);
  if (numInputs == 1) return name;
  return name + "_" + std::to_string(i + 1);
}

// Two outputs of "x" give "[x_1 x_2]", MATLAB's form for assigning several results.
std::string IOFormatManager::getOutputsFormat(std::string name, int numInputs) const {
  ZARN_ASSERT(numInputs > 0, nullptr);
  if (numInputs == 1) return name;
  std::string list = "[";
  for (int i = 0; i < numInputs; ++i) {
    if (i > 0) list += " ";
    // Through the object, so that a further subclass names the list too.
    list += this->getOutputNameFromIndex(name, numInputs, i);
  }
  return list + "]";
}

std::string IOFormatManager::getHardwareFormat(std::string name) const { return name + ".p_hardware"; }

// Outputs are members of the Block object, even when there is one: output 0 of "sub" is
// "sub.p_outPorts(1)". The name passed in must be the nested model's variable, not the block's own
// nM name.
std::string SubsystemBlockFormatManager::getOutputNameFromIndex(std::string name, int numInputs, int i) const {
  ZARN_ASSERT(numInputs > 0 && i < numInputs, nullptr);
  return name + ".p_outPorts(" + std::to_string(i + 1) + ")";
}

std::string SubsystemBlockFormatManager::getOutputsFormat(std::string name, int) const { return name; }

// The Block variable is itself the object whose p_index serves as map key, so nothing is appended.
std::string SubsystemBlockFormatManager::getHardwareFormat(std::string name) const { return name; }

// The first two outputs have their own variables and the rest share the third as an array. With
// five outputs, i = 1 gives "x_2", i = 2 gives "x_3(1)" and i = 4 gives "x_3(3)".
std::string ChannelInAndOutFormatManager::getOutputNameFromIndex(std::string name, int numInputs, int i) const {
  ZARN_ASSERT(numInputs >= 3 && i < numInputs, nullptr);
  if (i < 2) return name + "_" + std::to_string(i + 1);
  return name + "_3(" + std::to_string(i - 1) + ")";
}

// The left side has three variables however many outputs there are, because the third one holds
// the remainder.
std::string ChannelInAndOutFormatManager::getOutputsFormat(std::string name, int numInputs) const {
  ZARN_ASSERT(numInputs >= 3, nullptr);
  return "[" + name + "_1 " + name + "_2 " + name + "_3]";
}

// Any of the three variables would have to be indexed differently; the first is a single signal,
// so its member can be read directly.
std::string ChannelInAndOutFormatManager::getHardwareFormat(std::string name) const {
  return name + "_1.p_hardware";
}

// The map holds plain pointers to managers that the registry owns, so they are valid as long as
// the registry lives. Keys are the type's text, which makes this lookup independent of object
// identity, unlike isType.
MbitsFormatManagerRegistry::MbitsFormatManagerRegistry()
    : m_base(std::make_unique<MbitsFormatManager>()), m_channel(std::make_unique<ChannelInAndOutFormatManager>()),
      m_subsystem(std::make_unique<SubsystemBlockFormatManager>()), m_io(std::make_unique<IOFormatManager>()) {
  m_managers[vorsk::A_CHANNEL_IN_BLOCK.getString()] = m_channel.get();
  m_managers[vorsk::A_CHANNEL_OUT_BLOCK.getString()] = m_channel.get();
  m_managers[vorsk::A_MODEL_BLOCK.getString()] = m_subsystem.get();
  m_managers[vorsk::A_INPUT_BLOCK.getString()] = m_io.get();
  m_managers[vorsk::A_OUTPUT_BLOCK.getString()] = m_io.get();
  m_initialised = true;
}

MbitsFormatManagerRegistry::~MbitsFormatManagerRegistry() { m_initialised = false; }

const MbitsFormatManager&
MbitsFormatManagerRegistry::getFormatManager(const ValueRefBase<const Value>& blockType) const {
  // A missing type, a value that is not a string and a type outside the table all end at the base
  // manager, so a new block type gets array naming unless it is registered.
  const auto* text = dynamic_cast<const vorsk::StringValue*>(blockType.get_ptr());
  if (!text) return *m_base;
  const auto found = m_managers.find(text->getString());
  return found == m_managers.end() ? *m_base : *found->second;
}

// Turns "_a.b" into "m_a_b". Different names can become equal ("a.b" and "a_b"), so a caller that
// needs a unique variable must add something, as declareBlock does. A missing name gives an empty
// string.
std::string getMatlabIdentifier(PureValueRef name) {
  std::string text = name.valid() ? name->toString() : std::string();
  for (char& c : text) {
    // isalnum is undefined for negative values, hence the unsigned byte. The limit of 128 keeps
    // the locale from accepting bytes outside ASCII, so each byte of a multi-byte character
    // becomes its own underscore.
    const auto u = static_cast<unsigned char>(c);
    if (!(u < 128 && std::isalnum(u))) c = '_';
  }
  // A MATLAB identifier may not start with an underscore.
  if (!text.empty() && text[0] == '_') text = (boost::format("m%s") % text).str();
  return text;
}

// ---------------------------------------------------------------- the failure

MbitsPass::MBitsPassFailedException::MBitsPassFailedException(std::string messageId)
    : m_messageId(std::move(messageId)), m_hasParameters(false) {}

// The flag is set even for an empty map, so the handler can tell a failure with parameters from
// one without.
MbitsPass::MBitsPassFailedException::MBitsPassFailedException(std::string messageId,
                                                              std::map<std::string, std::string> parameters)
    : m_messageId(std::move(messageId)), m_parameters(std::move(parameters)), m_hasParameters(true) {}

MbitsPass::MBitsPassFailedException::MBitsPassFailedException(const MBitsPassFailedException& other)
    : m_messageId(other.m_messageId), m_parameters(other.m_parameters), m_hasParameters(other.m_hasParameters) {}

// Clears what belongs to one run. typePass is left alone and is set by performPass right
// afterwards; a chain given through setTypeContext does not survive this call. The three flags
// return to false because a new script has to create its maps again.
void MbitsExportState::reset() {
  gotoTags.clear();
  fromTags.clear();
  refChain.clear();
  loopBreakCount = 0;
  typeInfoMappingStarted = false;
  vectorWidthMapStarted = false;
  latencyMappingStarted = false;
}

// ---------------------------------------------------------------- tables

VORSK_PASS_DEFINITIONS(MbitsPass)

MbitsPass::MbitsPass() : defaultPortOrdering(std::make_unique<vorsk::DefaultPortOrderingHandler>()) {
  // The tables take their keys from the current context through keyOf, so one must be current when
  // the pass is constructed.
  vorskBlockToMbitsConstructorMapping();
  setHasTypeInfoSet();
  setParameterMapping();
  registerParameterGenerators();
  exportState = std::make_unique<MbitsExportState>();
  exportState->reset();
  formatManagers = std::make_unique<MbitsFormatManagerRegistry>();
}

MbitsPass::~MbitsPass() {
  // apply closes the file after a normal run or a failure it handles. This covers an exception of
  // another kind, which leaves apply before its close.
  if (out.is_open()) out.close();
}

void MbitsPass::vorskBlockToMbitsConstructorMapping() {
  using namespace vorsk;
  // Types that share a constructor are told apart by their arguments: the aTrig and aMath types
  // get a function name from their parameter generator. The type pin is left out because
  // declareBlock handles it when this lookup fails. The names for model, input and output blocks
  // are not written from here, but their entries are needed for the lookup to succeed.
  const std::vector<std::pair<const char*, std::vector<const StaticString*>>> table = {
      {"aChannelIn", {&A_CHANNEL_IN_BLOCK}},
      {"aChannelOut", {&A_CHANNEL_OUT_BLOCK}},
      {"aConst", {&A_CONST_BLOCK}},
      {"aConvert", {&A_CAST_BLOCK}},
      {"aCmpEQ", {&A_CMP_EQ_BLOCK}},
      {"aCmpNE", {&A_CMP_NE_BLOCK}},
      {"aCmpGE", {&A_CMP_GE_BLOCK}},
      {"aCmpLT", {&A_CMP_LT_BLOCK}},
      {"aAnd", {&A_AND_BLOCK, &A_AND_REDUCE_BLOCK}},
      {"aNand", {&A_NAND_BLOCK, &A_NAND_REDUCE_BLOCK}},
      {"aOr", {&A_OR_BLOCK, &A_OR_REDUCE_BLOCK}},
      {"aNor", {&A_NOR_BLOCK, &A_NOR_REDUCE_BLOCK}},
      {"aXor", {&A_XOR_BLOCK, &A_XOR_REDUCE_BLOCK}},
      {"aXnor", {&A_XNOR_BLOCK, &A_XNOR_REDUCE_BLOCK}},
      {"aNot", {&A_NOT_BLOCK}},
      {"aBitReverse", {&A_REVERSE_BLOCK}},
      {"aLShift", {&A_BARREL_LEFT_BLOCK}},
      {"aRShift", {&A_BARREL_RIGHT_BLOCK}},
      {"aDelay", {&A_DELAY_BLOCK}},
      {"aAdd", {&A_ADD_BLOCK, &A_ADD_REDUCE_BLOCK}},
      {"aSub", {&A_SUB_BLOCK}},
      {"aNeg", {&A_NEG_BLOCK}},
      {"aMul", {&A_MULT_BLOCK}},
      {"aMin", {&A_MIN_BLOCK}},
      {"aMax", {&A_MAX_BLOCK}},
      {"aAbs", {&A_ABS_BLOCK}},
      {"aSaturate", {&A_SATURATE_BLOCK}},
      {"aMinMaxCtrl", {&A_MINMAX_BLOCK}},
      {"aReciprocal", {&A_RECIPROCAL_BLOCK}},
      {"aRecipSqrt", {&A_RECIP_SQRT_BLOCK}},
      {"aLog", {&A_LOG_BLOCK}},
      {"aExp", {&A_EXP_BLOCK}},
      {"aLdExp", {&A_LOAD_EXP_BLOCK, &A_MULT_POW2_BLOCK}},
      {"aDivide", {&A_DIVIDE_BLOCK}},
      {"aMath", {&A_HYPOT_BLOCK}},
      {"aTrig",
       {&A_COT_BLOCK, &A_SINPIX_BLOCK, &A_COSPIX_BLOCK, &A_TANPIX_BLOCK, &A_COTPIX_BLOCK, &A_ARCCOSPI_BLOCK,
        &A_ARCSINPI_BLOCK, &A_ARCTANPI_BLOCK, &A_ARCTAN2_BLOCK, &A_SINCOSFUSED_BLOCK}},
      {"aCbrt", {&A_CUBEROOT_BLOCK}},
      {"aRInt", {&A_RINT_BLOCK}},
      {"aRound", {&A_ROUND_BLOCK}},
      {"aDim", {&A_DIM_BLOCK}},
      {"aMagMin", {&A_MAGMIN_BLOCK}},
      {"aMagMax", {&A_MAGMAX_BLOCK}},
      {"aAddSubFused", {&A_ADDSUBFUSED_BLOCK}},
      {"aFloor", {&A_FLOOR_BLOCK}},
      {"aCeil", {&A_CEIL_BLOCK}},
      {"aMod", {&A_MOD_BLOCK}},
      {"aSqrt", {&A_SQRT_BLOCK}},
      {"aSin", {&A_SIN_BLOCK}},
      {"aCos", {&A_COS_BLOCK}},
      {"aTan", {&A_TAN_BLOCK}},
      {"aASin", {&A_ASIN_BLOCK}},
      {"aACos", {&A_ACOS_BLOCK}},
      {"aATan", {&A_ATAN_BLOCK}},
      {"aAcc", {&A_ACC_BLOCK}},
      {"aBitCombine", {&A_BIT_JOIN_BLOCK, &A_BIT_JOIN_REDUCE_BLOCK}},
      {"aBitExtract", {&A_RAW_SHIFT_BLOCK}},
      {"aSelect", {&A_SELECT_BLOCK}},
      {"aAddSLoad", {&A_ADD_SLOAD_BLOCK}},
      {"aAddSub", {&A_ADDSUB_BLOCK}},
      {"aCompareCtrl", {&A_COMPARECTRL_BLOCK}},
      {"aCordic", {&A_CORDIC_BLOCK}},
      {"aMux", {&A_MUX_BLOCK}},
      {"aLut", {&A_LUT_BLOCK}},
      {"aDualMem", {&A_DUAL_MEM_BLOCK}},
      {"aBitCount", {&A_BIT_COUNT_BLOCK}},
      {"aCounter", {&A_COUNTER_BLOCK}},
      {"aSequence", {&A_SEQUENCE_BLOCK}},
      {"Block", {&A_MODEL_BLOCK}},
      {"aInPort", {&A_INPUT_BLOCK}},
      {"aOutPort", {&A_OUTPUT_BLOCK}},
      {"aRealImag2Complex", {&A_CPACK_BLOCK}},
      {"aComplex2RealImag", {&A_CUNPACK_BLOCK}},
      {"aSMux", {&A_VPACK_BLOCK, &A_VCONCAT_BLOCK}},
      {"aSDemux", {&A_VUNPACK_BLOCK, &A_VSPLIT_BLOCK}},
  };
  // Turns the table around, to one constructor per type. A type listed twice would keep the later
  // constructor.
  for (const auto& [constructor, types] : table)
    for (const StaticString* type : types) constructorMapping[keyOf(*type)] = constructor;
}

void MbitsPass::setHasTypeInfoSet() {
  using namespace vorsk;
  // For these types defaultParamGenerator adds the type of output 0 as a constructor argument.
  // Adding a type here therefore changes the argument list of its statement.
  for (const StaticString* type : {&A_CONST_BLOCK, &A_CAST_BLOCK, &A_LUT_BLOCK, &A_DUAL_MEM_BLOCK, &A_COUNTER_BLOCK})
    typeInfoBlockTypes.insert(keyOf(*type));
}

void MbitsPass::setParameterMapping() {
  using namespace vorsk;
  // The order of the keys is the order of the arguments in the script. Options of 0 are not
  // stored, since getParameterOptions answers 0 for whatever it does not find.
  const auto map = [this](const StaticString& type, std::vector<const StaticString*> keys, unsigned options) {
    std::vector<PureValueRef>& list = parameterMapping[keyOf(type)];
    for (const StaticString* key : keys) {
      list.push_back(PureValueRef(*key));
      if (options != 0) parameterOptions[keyOf(type)][PureValueRef(*key)] = options;
    }
  };
  // With this option a one-element tuple is written as a scalar, 5 instead of [5].
  map(A_CONST_BLOCK, {&A_CONST_VALUE}, PARAM_OPTION_SCALAR_IF_SINGLE);
  map(A_DELAY_BLOCK, {&A_DELAY_LENGTH}, PARAM_OPTION_SCALAR_IF_SINGLE);
  map(A_RAW_SHIFT_BLOCK, {&A_RAW_SHIFT_VALUE}, PARAM_OPTION_SCALAR_IF_SINGLE);
  // The whole table goes into the script as one MATLAB string, such as '[1 2 3]'.
  map(A_LUT_BLOCK, {&A_LUT_DATA}, PARAM_OPTION_QUOTED);
  map(A_DUAL_MEM_BLOCK, {&A_DUAL_MEM_DATA}, PARAM_OPTION_QUOTED);
  // Three separate unquoted arguments, in this order.
  map(A_SEQUENCE_BLOCK, {&A_SEQUENCE_PHASE, &A_SEQUENCE_STEP, &A_SEQUENCE_PERIOD}, 0);
}

unsigned MbitsPass::getParameterOptions(const TypeKey& blockType, const PureValueRef& key) const {
  const auto type = parameterOptions.find(blockType);
  if (type == parameterOptions.end()) return 0;
  const auto entry = type->second.find(key);
  return entry == type->second.end() ? 0 : entry->second;
}

void MbitsPass::unsetParamOption(unsigned& options, unsigned mask) const { options &= ~mask; }

// ---------------------------------------------------------------- parameter generators

namespace {

// Fixes the common argument order: mapped parameters, input signals, output type, 'grow', block
// name. It appends to params, so the special generators put their own arguments in front by adding
// them before they call it. A constant 5 in a signed 16-bit type with 8 fraction bits gets 5,
// Type(16, 8, true) and 'block_' with its name.
void defaultParamGenerator(std::vector<std::string>& params, const std::vector<std::string>& inputs,
                           const Block* block, const MbitsPass* pass) {
  const MbitsPass::TypeKey type = blockTypeOf(*block);
  const auto keys = pass->getParameterMapping().find(type);
  if (keys != pass->getParameterMapping().end()) {
    for (const PureValueRef& key : keys->second) {
      const ValueRefBase<const Value> paramValue = block->getParam(key);
      // A mapped parameter is mandatory: leaving it out would shift every later argument by one
      // place.
      ZARN_ASSERT(paramValue.valid(), nullptr);
      params.push_back(pass->getSimulinkSerialisation(paramValue, pass->getParameterOptions(type, key)));
    }
  }
  params.insert(params.end(), inputs.begin(), inputs.end());
  // The type describes output 0 alone, looked up for the chain of model blocks the export is in at
  // this moment.
  if (pass->blockCanSetTypeInfo(block)) params.push_back(pass->getTypeInfoString(block, false, 0));
  // The word stands between the type and the name, so its place in the list must be kept.
  if (isType(type, vorsk::A_ABS_BLOCK) || isType(type, vorsk::A_ADD_BLOCK) || isType(type, vorsk::A_ADD_SLOAD_BLOCK) ||
      isType(type, vorsk::A_SUB_BLOCK))
    params.push_back("'grow'");
  params.push_back((boost::format("'block_%1%'") % getMatlabIdentifier(block->getName())).str());
}

// Puts the three numbers into one quoted vector ahead of the common arguments: initial 0, limit 15
// and step 1 give '[0 15 1]'. All three must be present as numbers.
void counterParamGenerator(std::vector<std::string>& params, const std::vector<std::string>& inputs,
                           const Block* block, const MbitsPass* pass) {
  const auto number = [block](const vorsk::StaticString& key) {
    return vorsk::dynamic_ref_cast<ValueRefBase<const vorsk::NumberValue>>(block->getParam(PureValueRef(key)));
  };
  const auto initialValueRef = number(vorsk::A_COUNTER_INITIAL);
  const auto limitValueRef = number(vorsk::A_COUNTER_LIMIT);
  const auto stepValueRef = number(vorsk::A_COUNTER_STEP);
  ZARN_ASSERT(initialValueRef.valid() && stepValueRef.valid() && limitValueRef.valid(), nullptr);
  params.push_back("'[" + std::to_string(initialValueRef->toInt()) + " " + std::to_string(limitValueRef->toInt()) +
                   " " + std::to_string(stepValueRef->toInt()) + "]'");
  defaultParamGenerator(params, inputs, block, pass);
}

// One input stands alone and the others are counted in pairs, so five inputs give 2.
void selectParamGenerator(std::vector<std::string>& params, const std::vector<std::string>& inputs,
                          const Block* block, const MbitsPass* pass) {
  params.push_back(std::to_string((inputCount(*block) - 1) / 2));
  defaultParamGenerator(params, inputs, block, pass);
}

// The output count has to be an argument because these types use the base naming, where the left
// side is one array variable and does not show how many outputs there are.
void outputCountParamGenerator(std::vector<std::string>& params, const std::vector<std::string>& inputs,
                               const Block* block, const MbitsPass* pass) {
  params.push_back(std::to_string(outputCount(*block)));
  defaultParamGenerator(params, inputs, block, pass);
}

// The name is captured by value, since the returned function is stored in the table and outlives
// the argument.
MbitsPass::ParameterGenerator functionNameParamGenerator(const std::string& function) {
  return [function](std::vector<std::string>& params, const std::vector<std::string>& inputs, const Block* block,
                    const MbitsPass* pass) {
    params.push_back(quoted(function));
    defaultParamGenerator(params, inputs, block, pass);
  };
}

// The mode is written as the text the constructor takes. A block whose mode is none of the three
// gets an empty string ''.
void bitCountParamGenerator(std::vector<std::string>& params, const std::vector<std::string>& inputs,
                            const Block* block, const MbitsPass* pass) {
  std::string mode;
  if (paramIs(*block, vorsk::A_BIT_COUNT_MODE, vorsk::A_BIT_COUNT_MODE_LEAD_ZEROS))
    mode = "Count Leading Zeros";
  else if (paramIs(*block, vorsk::A_BIT_COUNT_MODE, vorsk::A_BIT_COUNT_MODE_LEAD_ONES))
    mode = "Count Leading Ones";
  else if (paramIs(*block, vorsk::A_BIT_COUNT_MODE, vorsk::A_BIT_COUNT_MODE_LEAD_DIGITS))
    mode = "Count Leading Digits";
  params.push_back(quoted(mode));
  defaultParamGenerator(params, inputs, block, pass);
}

} // namespace

// Types not registered here go through the default generator. The special ones add arguments in
// front and then call the same default.
void MbitsPass::registerParameterGenerators() {
  using namespace vorsk;
  parameterGenerators[keyOf(A_COUNTER_BLOCK)] = counterParamGenerator;
  parameterGenerators[keyOf(A_SELECT_BLOCK)] = selectParamGenerator;
  parameterGenerators[keyOf(A_VUNPACK_BLOCK)] = outputCountParamGenerator;
  parameterGenerators[keyOf(A_VSPLIT_BLOCK)] = outputCountParamGenerator;
  const std::vector<std::pair<const StaticString*, const char*>> functions = {
      {&A_COT_BLOCK, "COT"},           {&A_SINPIX_BLOCK, "SINPIX"},     {&A_COSPIX_BLOCK, "COSPIX"},
      {&A_TANPIX_BLOCK, "TANPIX"},     {&A_COTPIX_BLOCK, "COTPIX"},     {&A_ARCCOSPI_BLOCK, "ARCCOSPI"},
      {&A_ARCSINPI_BLOCK, "ARCSINPI"}, {&A_ARCTANPI_BLOCK, "ARCTANPI"}, {&A_HYPOT_BLOCK, "HYPOT"},
      {&A_ARCTAN2_BLOCK, "ARCTAN2"},   {&A_SINCOSFUSED_BLOCK, "SINCOSFUSED"}};
  for (const auto& [type, function] : functions) parameterGenerators[keyOf(*type)] = functionNameParamGenerator(function);
  parameterGenerators[keyOf(A_BIT_COUNT_BLOCK)] = bitCountParamGenerator;
}

void MbitsPass::defaultParameterGenerator(std::vector<std::string>& params, const std::vector<std::string>& inputs,
                                          const Block* block) const {
  defaultParamGenerator(params, inputs, block, this);
}

// inputs must be the driver expressions in port-number order, as declareBlock collects them, since
// they are copied into the argument list unchanged.
std::vector<std::string> MbitsPass::generateParameters(const Block* block,
                                                       const std::vector<std::string>& inputs) const {
  std::vector<std::string> params;
  const auto generator = parameterGenerators.find(blockTypeOf(*block));
  if (generator != parameterGenerators.end())
    generator->second(params, inputs, block, this);
  else
    defaultParameterGenerator(params, inputs, block);
  return params;
}

// ---------------------------------------------------------------- values

std::string MbitsPass::getSimulinkSerialisation(ValueRefBase<const Value> value, unsigned options) const {
  // Tries tuple, number and string in turn and adds the outer quotes once, at the end.
  std::string body;
  if (const auto tuple = vorsk::dynamic_ref_cast<ValueRefBase<const vorsk::TupleValue>>(value); tuple.valid()) {
    // The elements lose the quote option because the quotes go around the whole: a quoted tuple of
    // 1 and 2 is '[1 2]', without quotes inside the brackets for each number.
    unsigned elementOptions = options;
    unsetParamOption(elementOptions, PARAM_OPTION_QUOTED);
    body = getSimulinkSerialisationTuple(tuple, elementOptions);
  } else if (const auto number = vorsk::dynamic_ref_cast<ValueRefBase<const vorsk::NumberValue>>(value);
             number.valid()) {
    body = getSimulinkSerialisationNumber(number, options);
  } else if (const auto text = vorsk::dynamic_ref_cast<ValueRefBase<const vorsk::StringValue>>(value);
             text.valid()) {
    body = getSimulinkSerialisationString(text, options);
  } else {
    ZARN_ASSERT(false, "only tuples, numbers and strings are serialised");
  }
  if (options & PARAM_OPTION_QUOTED) return "'" + body + "'";
  return body;
}

std::string MbitsPass::getSimulinkSerialisationNumber(ValueRefBase<const vorsk::NumberValue> number,
                                                      unsigned) const {
  // Integers are written without a decimal point. Other numbers get up to 64 significant digits,
  // more than the 17 a double needs to be read back unchanged; 0.5 still prints as 0.5 because
  // trailing zeros are dropped.
  if (number->isInt()) return std::to_string(number->toInt());
  std::ostringstream os;
  os.precision(64);
  os << number->toDouble();
  return os.str();
}

// A string is quoted whatever the options say, also inside a tuple.
std::string MbitsPass::getSimulinkSerialisationString(ValueRefBase<const vorsk::StringValue> text, unsigned) const {
  return "'" + text->getString() + "'";
}

// Writes a tuple as a MATLAB row vector and shortens long runs of equal elements, which keeps
// large memory contents readable in size. An empty tuple gives "[]".
std::string MbitsPass::getSimulinkSerialisationTuple(ValueRefBase<const vorsk::TupleValue> tuple,
                                                     unsigned options) const {
  // The option is passed on, so a single element nested in a single element is unwrapped as well:
  // ((5)) gives 5.
  if ((options & PARAM_OPTION_SCALAR_IF_SINGLE) && tuple->size() == 1)
    return getSimulinkSerialisation(tuple->at(0), options);
  // Inside a real vector the scalar form is switched off, so a nested one-element tuple keeps its
  // brackets.
  unsigned elementOptions = options;
  unsetParamOption(elementOptions, PARAM_OPTION_SCALAR_IF_SINGLE);
  vorsk::Context* ctx = tuple->getContext();
  // Fetched from the tuple's own context because runs are found by address. Equal numbers join a
  // run only where the context hands out one object for them.
  const ValueRefBase<const Value> zero(vorsk::NumberValue::get(0, ctx));
  const ValueRefBase<const Value> one(vorsk::NumberValue::get(1, ctx));

  std::string text = "[";
  ValueRefBase<const Value> previous;
  std::size_t run = 0;
  // Writes the run of `previous` that ends before a different element.
  const auto finishedRun = [&]() {
    // From four equal elements on, zeros and ones are shortened: five zeros and a 3 become
    // "[zeros(1, 5) 3]". The trailing space is right here, as another element follows this run.
    if (run >= 4 && previous.get_ptr() == zero.get_ptr()) {
      text += "zeros(1, " + std::to_string(run) + ") ";
    } else if (run >= 4 && previous.get_ptr() == one.get_ptr()) {
      text += "ones(1, " + std::to_string(run) + ") ";
    } else {
      // Other values are repeated in full when something follows them: four 7s and a 3 give "[7 7
      // 7 7 3]".
      const std::string element = getSimulinkSerialisation(previous, elementOptions);
      for (std::size_t k = 0; k < run; ++k) text += element + " ";
    }
  };
  for (const ValueRefBase<const Value>& element : *tuple) {
    ZARN_ASSERT(element.valid(), nullptr);
    if (run > 0 && element.get_ptr() == previous.get_ptr()) {
      ++run;
      continue;
    }
    if (run > 0) finishedRun();
    previous = element;
    run = 1;
  }
  // The last run is written apart from the others because no space may follow it and because it
  // has one more short form. When a number of four or more copies fills the whole tuple, it is
  // written as a product: eight 7s give "[ones(1, 8)*7]". Strings and nested tuples are repeated,
  // as they cannot be multiplied this way.
  if (run > 0) {
    const auto spaced = [&]() {
      const std::string element = getSimulinkSerialisation(previous, elementOptions);
      for (std::size_t k = 0; k < run; ++k) text += (k > 0 ? " " : "") + element;
    };
    if (run < 4)
      spaced();
    else if (previous.get_ptr() == zero.get_ptr())
      text += "zeros(1, " + std::to_string(run) + ")";
    else if (previous.get_ptr() == one.get_ptr())
      text += "ones(1, " + std::to_string(run) + ")";
    else if (run == tuple->size() && vorsk::dynamic_ref_cast<ValueRefBase<const vorsk::NumberValue>>(previous).valid())
      text += "ones(1, " + std::to_string(run) + ")*" + getSimulinkSerialisation(previous, elementOptions);
    else
      spaced();
  }
  return text + "]";
}

// ---------------------------------------------------------------- type information

bool MbitsPass::blockCanSetTypeInfo(const Block* block) const {
  return typeInfoBlockTypes.count(blockTypeOf(*block)) != 0;
}

// Supplies what getTypeInfoString needs when it is called outside a run. performPass replaces both
// values with its own.
void MbitsPass::setTypeContext(vorsk::GlobalTypePass* typePass, const RefChain& refChain) {
  exportState->typePass = typePass;
  exportState->refChain = refChain;
}

// Types, argument signals and output names are all numbered through this handler. Walking the
// ports in another order would pair arguments with the wrong types.
const vorsk::PortOrderingHandler& MbitsPass::portOrdering(const Block* block) const {
  if (block->getClass())
    if (const auto* handler = block->getHandler<vorsk::PortOrderingHandler>()) return *handler;
  return *defaultPortOrdering;
}

// Searches forward, breadth first, from the wire to its readers for a type pin or cast marked as
// boolean. It passes through model boundaries and unpack blocks; a block of another type, or a pin
// or cast without the mark, ends its branch. Each queue entry has its own chain of entered model
// blocks, so that leaving a model returns to the right place.
bool MbitsPass::isBooleanOutput(const Wire& wire) const {
  std::deque<std::pair<const vorsk::Port*, RefChain>> queue;
  for (const vorsk::Port& port : wire.ports()) queue.emplace_back(&port, exportState->refChain);
  while (!queue.empty()) {
    // A copy, because the entry is removed from the queue before it is used.
    const auto [port, chain] = queue.front();
    queue.pop_front();
    const Block& block = port->getBlock();
    const TypeKey type = blockTypeOf(block);
    if (isType(type, vorsk::A_TYPE_PIN_BLOCK) || isType(type, vorsk::A_CAST_BLOCK)) {
      if (paramIs(block, vorsk::A_HAS_BOOLEAN_TYPE, vorsk::A_TRUE)) return true;
    } else if (isType(type, vorsk::A_MODEL_BLOCK)) {
      // Going down into a model: the port's name picks the wire of the same name on the model's
      // input block, and the search goes on at that wire's readers with this block added to the
      // chain.
      const Model* model = referredModel(block);
      ZARN_ASSERT(model != nullptr, "a model block refers to a model");
      RefChain inner = chain;
      inner.push_back(&block);
      const Block* input = nullptr;
      int inputs = 0;
      for (const Block& candidate : *model)
        if (isType(blockTypeOf(candidate), vorsk::A_INPUT_BLOCK)) {
          input = &candidate;
          ++inputs;
        }
      ZARN_ASSERT(inputs == 1, "a model entered through a model block has exactly one input block");
      ZARN_ASSERT(port->getName().valid(), nullptr);
      const Wire* next = input->getWire(port->getName());
      ZARN_ASSERT(next != nullptr, "the input block has a wire of the port's name");
      for (const vorsk::Port& p : next->ports()) queue.emplace_back(&p, inner);
    } else if (isType(type, vorsk::A_OUTPUT_BLOCK)) {
      // An empty chain means the signal leaves the outermost model, so there is nothing further to
      // follow on this branch.
      if (chain.empty()) continue;
      // Going up: the last model block of the chain is the one this model was entered through. Its
      // wire with the port's name carries the signal outside, and the chain gets shorter by that
      // block.
      const Block* enclosing = chain.back();
      RefChain outer(chain.begin(), chain.end() - 1);
      ZARN_ASSERT(port->getName().valid(), nullptr);
      if (const Wire* next = enclosing->getWire(port->getName()))
        for (const vorsk::Port& p : next->ports()) queue.emplace_back(&p, outer);
    } else if (isType(type, vorsk::A_VUNPACK_BLOCK)) {
      // Any output may carry the mark, so all of them are followed.
      for (const Wire& next : block)
        for (const vorsk::Port& p : next.ports()) queue.emplace_back(&p, chain);
    }
  }
  return false;
}

// Gives the MATLAB expression for the type of one input or output, for example
// "createVectorType(Type(16, 8, true), 4)". The result depends on exportState->refChain, because
// the same wire can have different types in different uses of its model.
std::string MbitsPass::getTypeInfoString(const Block* block, bool input, int number) const {
  const vorsk::PortOrderingHandler& handler = portOrdering(block);
  const Wire& wire = input ? handler.getInputPortByNumber(*block, number).getWire()
                           : handler.getOutputWireByNumber(*block, number);
  ZARN_ASSERT(exportState->typePass != nullptr, "types are inferred before the export");
  const PureValueRef type = exportState->typePass->getType(wire, exportState->refChain);
  if (!type.valid()) {
    // No type was inferred. By default a trace is written and the export stops; with
    // TypeDebugStopAfterFailure off, the caller gets an empty string and goes on.
    const bool debug = util::GetFeatureBooleanWithDefault("TypeDebug", true);
    const bool general = util::GetFeatureBooleanWithDefault("TypeDebugGeneral", true);
    const bool trace = util::GetFeatureBooleanWithDefault("TypeDebugTrace", true);
    const bool stop = util::GetFeatureBooleanWithDefault("TypeDebugStopAfterFailure", true);
    if (debug) {
      // The first failure in the process starts the file anew and later ones append, so traces of
      // several failures stay together.
      std::ofstream file("typeTrace.txt", typeTraceStarted ? std::ios::out | std::ios::app
                                                           : std::ios::out | std::ios::trunc);
      typeTraceStarted = true;
      vorsk::TypeInferDebug debugger(*exportState->typePass, block->getModel().getDesign());
      if (general) debugger.getLikelyFailureCause(file);
      if (trace) {
        // A copy, so the chain of the export stays as it is whatever the trace does with its
        // argument.
        RefChain chain = exportState->refChain;
        debugger.getLikelyFailureTrace(file, *block, chain);
      }
      file.close();
    }
    if (stop) throw MBitsPassFailedException("MBITS_PASS_TYPE_INFRERENCE_FAILED");
    return std::string();
  }
  const vorsk::NumTypeSpec numType(type, block->getContext());
  if (!numType.valid()) throw MBitsPassFailedException("MBITS_PASS_TYPE_INFRERENCE_FAILED");
  std::string base;
  // Comes before the numeric cases, since this wire's inferred type may be numeric as well. What
  // makes the output boolean is how its readers use it.
  if (isType(blockTypeOf(*block), vorsk::A_CHANNEL_OUT_BLOCK) && !input && isBooleanOutput(wire)) {
    base = "Boolean()";
  } else if (numType.isFixed()) {
    // The first number is the total width: 8 integer and 8 fraction bits, signed, give "Type(16,
    // 8, true)".
    base = "Type(" + std::to_string(numType.intBits() + numType.fracBits()) + ", " + std::to_string(numType.fracBits()) +
           ", " + (numType.isSigned() ? "true" : "false") + ")";
  } else if (numType.isFloat()) {
    // The sum of the widths separates the two formats: single precision has 8 + 24 = 32, double
    // has 11 + 53 = 64. Any other float falls on one side of 48 and is written as that format.
    base = numType.exponentWidth() + numType.significandWidth() > 48 ? "Double()" : "Single()";
  } else {
    throw MBitsPassFailedException("MBITS_PASS_TYPE_INFRERENCE_FAILED");
  }
  if (numType.isVector()) return "createVectorType(" + base + ", " + std::to_string(numType.vectorLength(0)) + ")";
  return base;
}

// Collects every path of model blocks from start down to target. If root holds two blocks a and b
// that both refer to the target, the result is the chains (a) and (b). A start equal to target
// gives the prefix itself, which is the empty chain for a root. The recursion relies on the model
// hierarchy having no cycles.
std::vector<MbitsPass::RefChain> MbitsPass::getAllRefChainsToModel(const Model* start, const Model* target,
                                                                   RefChain prefix) const {
  std::vector<RefChain> chains;
  if (start == target) {
    chains.push_back(prefix);
    return chains;
  }
  for (const Block& block : *start) {
    if (!isType(blockTypeOf(block), vorsk::A_MODEL_BLOCK)) continue;
    const Model* sub = referredModel(block);
    ZARN_ASSERT(sub != nullptr, "a model block refers to a model");
    // Pushed for the search below this block and popped after it, so the next sibling starts from
    // the same prefix.
    prefix.push_back(&block);
    if (sub == target) {
      chains.push_back(prefix);
    } else {
      for (RefChain& chain : getAllRefChainsToModel(sub, target, prefix)) chains.push_back(std::move(chain));
    }
    prefix.pop_back();
  }
  return chains;
}

// ---------------------------------------------------------------- the export

void MbitsPass::declare(vorsk::PassDeclarations& declarations) {
  // performPass fetches this pass from the context, so its types must exist before the export
  // starts.
  declarations.requirePass(vorsk::GlobalTypePass::sName, vorsk::ParamContext());
}

void MbitsPass::apply(vorsk::PassContext& context) {
  // Turns this pass's own failures into an error message; other exceptions go through to the
  // caller.
  try {
    performPass(context);
  } catch (const MBitsPassFailedException& failure) {
    // What was written so far stays in the file.
    if (out.is_open()) out.flush();
    if (failure.hasParameters()) OSRLA_showErrorMessage(failure.getMessageId(), failure.getParameters());
    OSRLA_showErrorMessage(failure.getMessageId());
  }
  if (out.is_open()) out.close();
}

// A model that was not exported gives an empty name, and asking for it adds an entry.
std::string MbitsPass::getMbitsRootModelNames(const Model* model) { return rootModelNames[model]; }

// Makes a name unique in the process and at most 30 characters long, keeping the end of a long
// name. If "add" is taken the next is "add1", then "add2". A 40-character name is cut to its last
// 30, and if that is taken, to its last 29 plus "1". Such a cut may start with a digit or
// underscore; the "nM" prefix set by declareBlock keeps the variable valid.
std::string MbitsPass::getNameForMatlab(std::string name) {
  if (!name.empty() && name[0] == '_') name = "m" + name;
  const std::string base = name;
  int counter = 0;
  for (;;) {
    if (name.size() > 30) {
      name = name.substr(name.size() - 30);
    } else if (usedMatlabNames.count(name)) {
      ++counter;
      const std::string digits = std::to_string(counter);
      // The number is added to the original name, not to the last attempt, so digits do not pile
      // up.
      std::string cut = base;
      if (cut.size() + digits.size() > 30) cut = cut.substr(cut.size() - (30 - digits.size()));
      name = cut + digits;
    } else {
      break;
    }
  }
  usedMatlabNames.insert(name);
  return name;
}

void MbitsPass::performPass(vorsk::PassContext& context) {
  // Must come before anything is written, since left-over started flags would make the new script
  // add to maps it never created.
  exportState->reset();
  vorsk::Design& design = context.getDesign();
  const ValueRefBase<const Value> fileName = design.getParam(PureValueRef(A_MBITS_PASS_FILENAME_OUT));
  const bool performGeneration = paramIs(design, A_MBITS_PASS_PERFORM_GENERATION, vorsk::A_TRUE);
  const auto fileText = vorsk::dynamic_ref_cast<ValueRefBase<const vorsk::StringValue>>(fileName);
  // Thrown before the file is opened, so no file is created or emptied without a name.
  if (!fileText.valid()) throw MBitsPassFailedException("MBITS_NO_FILENAME");
  out.open(fileText->getString(), std::ios::out | std::ios::trunc);
  exportState->typePass = context.getPass<vorsk::GlobalTypePass>();

  // Gives every variable used later a first value. The two maps start as [] and are replaced by a
  // containers.Map at their first entry, so a design without entries still defines them.
  for (const char* line : {"import MGen.*;", "layout = GridLayoutManager('right');", "control = Control();",
                           "tb = Block([], 'testBench');", "blockTypeInfoMappingList = Folder.List();",
                           "chanInOutVectorWidthMap = [];", "blockLatencyMapping = [];"})
    out << line << '\n';

  // Needed in both scopes: even when single models are chosen, the chains that select their types
  // start at a root.
  std::vector<const Model*> roots;
  for (const Model& model : design)
    if (paramIs(model, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT)) roots.push_back(&model);
  std::vector<const Model*> exported;
  if (paramIs(design, A_MBITS_PASS_MBITS_GENERATION_SCOPE, A_MBITS_PERFORM_GLOBALLY)) {
    exported = roots;
  } else {
    for (const Model& model : design)
      if (paramIs(model, A_MBITS_PASS_GENERATE_FOR_MODEL, vorsk::A_TRUE)) exported.push_back(&model);
  }

  for (const Model* model : exported) {
    const std::string id = getMatlabIdentifier(model->getName());
    std::vector<RefChain> refChains;
    for (const Model* root : roots)
      for (RefChain& chain : getAllRefChainsToModel(root, model, RefChain())) refChains.push_back(std::move(chain));
    // The types are looked up for one chain, so an exported model must be reached in exactly one
    // way. A model used by two model blocks, or by none under a root, stops here. A root reached
    // only from itself has the empty chain.
    ZARN_ASSERT(refChains.size() == 1, nullptr);
    exportState->refChain = refChains.front();
    generateTypeMapping = paramIs(*model, A_MBITS_PASS_GENERATE_TYPE_MAPPING, vorsk::A_TRUE);
    // Removes the objects of the previous model, so each exported model gets a test bench of its
    // own.
    for (const char* line : {"clear layout;", "clear control;", "clear tb;", "layout = GridLayoutManager('right');",
                             "control = Control();"})
      out << line << '\n';
    out << "tb = Block([], '" << id << "_testBench');\n";
    if (generateTypeMapping) out << "blockTypeInfoMapping = [];\n";
    // The type map begins again for each exported model and is put into the list at the end. The
    // width and latency flags are not reset here, so those maps go on across all exported models.
    exportState->typeInfoMappingStarted = false;

    const Block* inputBlock = nullptr;
    for (const Block& block : *model)
      if (isType(blockTypeOf(block), vorsk::A_INPUT_BLOCK)) inputBlock = &block;
    std::vector<std::string> inputs;
    // The outermost model has no driver for its inputs, so each gets a variable holding [], such
    // as "fooInput_0". They are written before generateModel because the aInPort lines refer to
    // them.
    if (inputBlock) {
      for (int i = 0; i < outputCount(*inputBlock); ++i) {
        const std::string name = id + "Input_" + std::to_string(i);
        inputs.push_back(name);
        out << name << " = [];\n";
      }
    }
    rootModelNames.emplace(model, id);
    generateModel(model, "tb", inputs);
    // Layout and generation work on the finished test bench, so they follow the last block of the
    // model.
    out << "layout.ReLayout(tb);\n";
    if (performGeneration) out << "tb.GenerateTop(control);\n" << "tb.AddStandardBlocks();\n";
    if (generateTypeMapping)
      out << "blockTypeInfoMappingListElement.mapping = blockTypeInfoMapping;\n"
          << "blockTypeInfoMappingListElement.modelName = '" << id << "';\n"
          << "blockTypeInfoMappingList.insert(blockTypeInfoMappingListElement);\n";
  }

  // Lists the whole design on standard output, including models that were not exported.
  for (const Model& model : design) {
    std::cout << "Model: " << getMatlabIdentifier(model.getName()) << '\n';
    for (const Block& block : model) std::cout << "\tBlock: " << getMatlabIdentifier(block.getName()) << '\n';
  }
}

// Declares the blocks of one model so that a variable is assigned before it is used. It searches
// depth first against the signal flow: a block stays on the stack while an undeclared driver is
// above it and is declared once all its ports have a declared driver or a From. declareBlock calls
// back into this method for a model block, so the sets are local to the call.
void MbitsPass::generateModel(const Model* model, std::string parent, const std::vector<std::string>& inputs) {
  const std::string id = getMatlabIdentifier(model->getName());
  out << id << " = Block(" << parent << ", '" << id << "');\n";

  std::set<const Block*> declared;
  // Every block serves as a starting point, so blocks whose outputs nobody reads are declared too.
  for (const Block& root : *model) {
    if (declared.count(&root)) continue;
    std::vector<const Block*> stack{&root};
    std::set<const Block*> inProgress{&root};
    while (!stack.empty()) {
      const Block* top = stack.back();
      if (declared.count(top)) {
        stack.pop_back();
        continue;
      }
      bool ready = true;
      const Block* lastPushed = nullptr;
      for (const vorsk::Port& port : top->ports()) {
        // This port reads from a From that is already in the script, so its driver may come later.
        if (exportState->fromTags.count(&port)) continue;
        const Wire& wire = port.getWire();
        const Block* driver = &wire.getBlock();
        if (declared.count(driver)) continue;
        stack.push_back(driver);
        lastPushed = driver;
        ready = false;
        if (inProgress.count(driver)) {
          // A feedback loop closes at this port: its signal comes through a
          // From of the driving wire's tag.
          auto tag = exportState->gotoTags.find(&wire);
          // One tag and one From serve every such reader of the wire. The From is written at once,
          // before any statement that uses it. The driver is not declared yet at this point, so
          // declareBlock will find the tag and write the matching Goto.
          if (tag == exportState->gotoTags.end()) {
            const std::string label = "loopBreakLabel_" + std::to_string(++exportState->loopBreakCount);
            tag = exportState->gotoTags.emplace(&wire, label).first;
            declareFrom(model, label);
          }
          exportState->fromTags[&port] = tag->second;
          // The search begins again from the root, and the port now counts as settled. Each
          // restart settles one more port, so the number of restarts is bounded by the number of
          // ports.
          stack.assign(1, &root);
          inProgress = {&root};
        }
      }
      if (ready) {
        declareBlock(top, model, parent, inputs);
        stack.pop_back();
        declared.insert(top);
      } else {
        inProgress.insert(lastPushed);
      }
    }
  }
}

// The variable is "from_" plus the tag, a name that declareBlock builds again for its arguments;
// the two must match.
void MbitsPass::declareFrom(const Model* model, const std::string& tag) {
  out << "from_" << tag << " = aSFrom(" << getMatlabIdentifier(model->getName()) << ", '" << tag << "');\n";
}

// Has no result variable: the tag text alone joins it to its From.
void MbitsPass::declareGoto(const Model* model, const std::string& signal, const std::string& tag) {
  out << "aSGoto(" << getMatlabIdentifier(model->getName()) << ", '" << tag << "', " << signal << ");\n";
}

// Writes one block in a fixed order: input types, the statement itself, outputs, then the map
// entries that refer to its variable. Each input must already have a From or an entry in
// mbitsWireMapping, which the order kept by generateModel provides.
void MbitsPass::declareBlock(const Block* block, const Model* model, std::string,
                             const std::vector<std::string>& inputs) {
  const TypeKey type = blockTypeOf(*block);
  const std::string modelId = getMatlabIdentifier(model->getName());
  // Input and output blocks stand for the model's boundary and get neither type nor latency
  // entries.
  const bool io = isType(type, vorsk::A_INPUT_BLOCK) || isType(type, vorsk::A_OUTPUT_BLOCK);
  const bool typed = generateTypeMapping && !io;

  if (isType(type, vorsk::A_UNSUPPORTED_BLOCK)) throw MBitsPassFailedException("MBITS_PASS_UNSUPPORTED_BLOCK_IN_VORSK");
  const auto constructorEntry = constructorMapping.find(type);
  if (constructorEntry == constructorMapping.end()) {
    if (isType(type, vorsk::A_TYPE_PIN_BLOCK)) {
      // Transparent: its output carries the expression of its input. A
      // loop may close at the pin's input (the signal is then the From) or
      // at a port that reads the pin's output (the Goto then sends the
      // expression the pin passes on).
      if (outputCount(*block) > 0) {
        // No variable is created and no counter used; readers of the pin get the text its driver
        // was given. A pin without outputs writes nothing.
        const vorsk::PortOrderingHandler& handler = portOrdering(block);
        const vorsk::Port& port = handler.getInputPortByNumber(*block, 0);
        std::string signal;
        if (const auto from = exportState->fromTags.find(&port); from != exportState->fromTags.end()) {
          signal = "from_" + from->second;
        } else {
          const Wire* drivingWire = &port.getWire();
          ZARN_ASSERT(mbitsWireMapping.find(drivingWire) != mbitsWireMapping.end(), nullptr);
          signal = mbitsWireMapping.find(drivingWire)->second;
        }
        const Wire& outWire = handler.getOutputWireByNumber(*block, 0);
        if (const auto tag = exportState->gotoTags.find(&outWire); tag != exportState->gotoTags.end())
          declareGoto(model, signal, tag->second);
        mbitsWireMapping[&outWire] = signal;
      }
      return;
    }
    throw MBitsPassFailedException("MBITS_PASS_UNSUPPORTED_BLOCK_IN_MBITS",
                                   {{"Block_type", type.valid() ? type->getString() : std::string()}});
  }
  std::string constructor = constructorEntry->second;
  if (isType(type, vorsk::A_CAST_BLOCK) && paramIs(*block, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP))
    constructor = "aReinterpretCast";

  // The running number alone makes the variable unique; the name after it is there for the reader
  // of the script.
  const std::string var =
      "nM" + std::to_string(matlabBlockCounter++) + "_" + getNameForMatlab(getMatlabIdentifier(block->getName()));
  const vorsk::PortOrderingHandler& handler = portOrdering(block);
  const MbitsFormatManager& format = formatManagers->getFormatManager(block->getParam(PureValueRef(vorsk::A_BLOCK_TYPE)));

  // The cell arrays are created first, because the lines below append to them with {end+1}.
  if (typed) out << var << "_inTypesCellArr = {};\n" << var << "_outTypesCellArr = {};\n";
  std::vector<std::string> signals;
  for (int i = 0; i < inputCount(*block); ++i) {
    if (typed) {
      const std::string typeInfo = getTypeInfoString(block, true, i);
      out << var << "_inType" << i << " = " << typeInfo << ";\n";
      out << var << "_inTypesCellArr{end+1} = " << var << "_inType" << i << ";\n";
    }
    const vorsk::Port& port = handler.getInputPortByNumber(*block, i);
    // Looked up before the wire mapping, since the driver on a loop may not be declared yet and
    // would have no entry there.
    const auto from = exportState->fromTags.find(&port);
    if (from != exportState->fromTags.end()) {
      signals.push_back("from_" + from->second);
    } else {
      const Wire* drivingWire = &port.getWire();
      ZARN_ASSERT(mbitsWireMapping.find(drivingWire) != mbitsWireMapping.end(), nullptr);
      signals.push_back(mbitsWireMapping.find(drivingWire)->second);
    }
  }

  // The variable the outputs and the latency are named after: a model
  // block's outputs are those of the model's own Block.
  std::string outputVar = var;
  if (isType(type, vorsk::A_MODEL_BLOCK)) {
    const auto nodeRef = vorsk::dynamic_ref_cast<ValueRefBase<const vorsk::NodeValue>>(
        block->getParam(PureValueRef(vorsk::A_MODEL_NODE)));
    ZARN_ASSERT(nodeRef.valid(), nullptr);
    const Model* nested = dynamic_cast<const Model*>(nodeRef->getNode());
    ZARN_ASSERT(nested != nullptr, "a model block refers to a model");
    // Types inside the nested model are looked up with this block at the end of the chain. Taking
    // it off again afterwards is what keeps the types of the following blocks in this model right.
    // The signals become the nested model's inputs.
    exportState->refChain.push_back(block);
    generateModel(nested, modelId, signals);
    exportState->refChain.pop_back();
    // From here on the outputs are named after the Block that generateModel just wrote, giving
    // "sub.p_outPorts(1)". The type arrays keep the name in var.
    outputVar = getMatlabIdentifier(nested->getName());
  } else if (isType(type, vorsk::A_INPUT_BLOCK)) {
    const int n = outputCount(*block);
    // inputs comes from the model's user and is matched by position, so output i of the input
    // block takes expression i.
    ZARN_ASSERT(static_cast<int>(inputs.size()) >= n, "the model's inputs cover its input block");
    for (int i = 0; i < n; ++i) {
      const std::string name = getMatlabIdentifier(handler.getOutputWireByNumber(*block, i).getName());
      // With two outputs this writes "x_1" and "x_2", the names IOFormatManager returns below when
      // the wires are recorded.
      out << (n == 1 ? var : var + "_" + std::to_string(i + 1)) << " = aInPort(" << modelId << ", " << inputs[i]
          << ", '" << name << "');\n";
    }
  } else if (isType(type, vorsk::A_OUTPUT_BLOCK)) {
    // One aOutPort for each signal that arrives, named after the port so that it can be matched
    // from outside the model.
    const int n = static_cast<int>(signals.size());
    for (int k = 0; k < n; ++k) {
      const std::string name = getMatlabIdentifier(handler.getInputPortByNumber(*block, k).getName());
      out << (n == 1 ? var : var + "_" + std::to_string(k + 1)) << " = aOutPort(" << modelId << ", " << signals[k]
          << ", '" << name << "');\n";
    }
  } else {
    const std::vector<std::string> params = generateParameters(block, signals);
    // A block without outputs is written as a bare call. A channel gives a left side such as
    // "[nM5_c_1 nM5_c_2 nM5_c_3]".
    if (outputCount(*block) > 0) out << format.getOutputsFormat(var, outputCount(*block)) << " = ";
    out << constructor << "(" << modelId;
    for (const std::string& param : params) out << ", " << param;
    out << ");\n";
  }

  for (int i = 0; i < outputCount(*block); ++i) {
    if (typed) {
      const std::string typeInfo = getTypeInfoString(block, false, i);
      out << var << "_outType" << i << " = " << typeInfo << ";\n";
      out << var << "_outTypesCellArr{end+1} = " << var << "_outType" << i << ";\n";
    }
    // Runs after the statement, as the names exist only from then on. A wire with a tag also gets
    // its Goto here, which closes the loop for the readers that use the From.
    const Wire& wire = handler.getOutputWireByNumber(*block, i);
    const std::string name = format.getOutputNameFromIndex(outputVar, outputCount(*block), i);
    const auto tag = exportState->gotoTags.find(&wire);
    if (tag != exportState->gotoTags.end()) declareGoto(model, name, tag->second);
    mbitsWireMapping[&wire] = name;
  }

  if (typed) {
    out << var << "_typesCellArr = {" << var << "_inTypesCellArr, " << var << "_outTypesCellArr};\n";
    // The key names the hardware object, which for a model block is the
    // model's own Block.
    const std::string key = format.getHardwareFormat(outputVar) + ".p_index";
    // The first entry has to create the containers.Map, because the variable still holds []; later
    // entries are added by key.
    if (exportState->typeInfoMappingStarted) {
      out << "blockTypeInfoMapping(" << key << ") = " << var << "_typesCellArr;\n";
    } else {
      out << "blockTypeInfoMapping = containers.Map(" << key << ", " << var << "_typesCellArr);\n";
      exportState->typeInfoMappingStarted = true;
    }
  }

  // The latency is optional and a block without it gets no entry. The map is keyed by the hardware
  // index, as the type map is, so both can be read for the same block.
  const auto latencyValueRef =
      vorsk::dynamic_ref_cast<ValueRefBase<const vorsk::NumberValue>>(block->getParam(PureValueRef(A_LATENCY_OF_BLOCK)));
  if (latencyValueRef.valid() && !io) {
    ZARN_ASSERT(latencyValueRef->isInt(), nullptr);
    const std::string key = format.getHardwareFormat(outputVar) + ".p_index";
    out << outputVar << "_latency = " << latencyValueRef->toInt() << ";\n";
    if (exportState->latencyMappingStarted) {
      out << "blockLatencyMapping(" << key << ") = " << outputVar << "_latency;\n";
    } else {
      out << "blockLatencyMapping = containers.Map(" << key << ", " << outputVar << "_latency);\n";
      exportState->latencyMappingStarted = true;
    }
  }

  // Channels record their vector widths under the index of their first variable. The entry is
  // written even when the block has no widths, with an empty cell array.
  if (isType(type, vorsk::A_CHANNEL_IN_BLOCK) || isType(type, vorsk::A_CHANNEL_OUT_BLOCK)) {
    out << var << "_vectorWidth = {};\n";
    const auto widths =
        vorsk::dynamic_ref_cast<ValueRefBase<const vorsk::TupleValue>>(block->getParam(PureValueRef(A_REC_VECTOR_WIDTHS)));
    // Serialised without options, so a one-element tuple keeps its brackets, as in [4]. The cell
    // array is then wrapped in a struct, which makes it one value of the map.
    if (widths.valid())
      for (const ValueRefBase<const Value>& width : *widths)
        out << var << "_vectorWidth{end+1} = {" << getSimulinkSerialisation(width, 0) << "};\n";
    out << var << "_vectorWidthStruct.cellArray = " << var << "_vectorWidth;\n";
    if (exportState->vectorWidthMapStarted) {
      out << "chanInOutVectorWidthMap(" << var << "_1.p_hardware.p_index) = " << var << "_vectorWidthStruct;\n";
    } else {
      out << "chanInOutVectorWidthMap = containers.Map(" << var << "_1.p_hardware.p_index, " << var
          << "_vectorWidthStruct);\n";
      exportState->vectorWidthMapStarted = true;
    }
  }
}

} // namespace folder
