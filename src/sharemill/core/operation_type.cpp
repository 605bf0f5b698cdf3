/*
 * Builds, compares, orders and logs the shared record behind an operation type handle. The
 * constructors that take parts and both from() paths end in buildOperationType, which checks the
 * list lengths and fills a record with a count of one; afterwards only that count changes. Copying
 * a handle raises it, and release() lowers it and deletes the record at zero. Getters pass through
 * record(), which stops an empty handle before its pointer is used. Equality compares the stored
 * parts, while the order relies on a sort key computed once at build time.
 */
#include "sharemill/core/operation_type.h"

#include <sstream>

#include "sharemill/core/folder_log.h"
#include "sharemill/core/folder_utils.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/node.h"
#include "vorsk/nodevalue.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::PureValueRef;
using vorsk::Value;
using vorsk::ValueRefBase;

// ParamMap iterates in this order, and the parameter part of the sort key, getParamsList and the
// lockstep walk in operator== all depend on that sequence.
bool PureValueContentLess::operator()(const PureValueRef& lhs, const PureValueRef& rhs) const {
  return vorsk::NameCmp::less(lhs.get_ptr(), rhs.get_ptr());
}

// Several handles may point to one record, so nothing but refCount may be written once it is
// built; a change through one handle would show in the others and leave name and sortKey stale.
struct OperationType::OperationTypeInternal {
  int refCount = 0;
  PureValueRef blockType;
  ParamMap paramToValsMap;
  int numInputs = 0;
  int numOutputs = 0;
  PureValueRef name;
  ValueRefBase<Value> sortKey;
  NameList inputNames;
  NameList outputNames;
  NameList inputTypes;
  NameList outputTypes;
  NameList inputDomains;
  NameList outputDomains;
};

namespace {

std::string text(const PureValueRef& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

std::string text(const ValueRefBase<Value>& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// "a, b, c" of the values' text forms.
std::string listText(const OperationType::NameList& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += text(values[i]);
    if (i + 1 < values.size()) out += ", ";
  }
  return out;
}

bool sameValues(const OperationType::NameList& a, const OperationType::NameList& b) {
  // Checked first, because the loop indexes b with a's range. Position counts: the same distinct
  // names in another order compare unequal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

OperationType::NameList defaultDomains(std::size_t count) {
  return OperationType::NameList(count, PureValueRef(vorsk::A_SCHEDULE_DOMAIN_DEFAULT));
}

} // namespace

OperationType::OperationType() : m_internal(nullptr) {}

OperationType::OperationType(const PureValueRef& blockType, const ParamMap& params, const NameList& inputNames,
                             const NameList& outputNames, const NameList& inputTypes, const NameList& outputTypes)
    : m_internal(nullptr) {
  buildOperationType(blockType, params, inputNames, outputNames, inputTypes, outputTypes,
                     defaultDomains(inputNames.size()), defaultDomains(outputNames.size()));
}

OperationType::OperationType(const PureValueRef& blockType, const ParamMap& params, const NameList& inputNames,
                             const NameList& outputNames, const NameList& inputTypes, const NameList& outputTypes,
                             const NameList& inputDomains, const NameList& outputDomains)
    : m_internal(nullptr) {
  buildOperationType(blockType, params, inputNames, outputNames, inputTypes, outputTypes, inputDomains,
                     outputDomains);
}

OperationType::OperationType(const OperationType& other) : m_internal(other.m_internal) {
  if (m_internal) ++m_internal->refCount;
}

OperationType& OperationType::operator=(const OperationType& other) {
  OperationTypeInternal* shared = other.m_internal;
  // Counts the new reference before dropping the old one. In a self-assignment of the only handle
  // the count goes 1, 2, 1; with release() first it would reach zero and delete the record about
  // to be shared.
  if (shared) ++shared->refCount;
  release();
  m_internal = shared;
  return *this;
}

OperationType::~OperationType() { release(); }

void OperationType::release() {
  // The pointer is cleared even when other handles keep the record alive, so a second release() on
  // this handle does nothing and cannot lower the count twice.
  if (m_internal && --m_internal->refCount == 0) delete m_internal;
  m_internal = nullptr;
}

int OperationType::recordUseCount() const { return m_internal ? m_internal->refCount : 0; }

// The returned reference is valid only while some handle still holds the record; it does not raise
// the count itself.
const OperationType::OperationTypeInternal& OperationType::record() const {
  ZARN_ASSERT(m_internal != NULL, "query on an empty operation type");
  return *m_internal;
}

namespace {

// The parts of a kit block's operation type; the domains only with an
// analysis ("scheduleDomainDefault" where it has none).
OperationType typeOfBlock(const vorsk::Block& block, const vorsk::RefChain& refChain, vorsk::GlobalTypePass& typePass,
                          const vorsk::DomainAnalysisInfo* domains) {
  OperationType::NameList inputNames, outputNames, inputTypes, outputTypes, inputDomains, outputDomains;
  OperationType::ParamMap params;
  const PureValueRef defaultDomain(vorsk::A_SCHEDULE_DOMAIN_DEFAULT);
  // An invalid domain covers two cases, no analysis at all and an analysis without a domain for
  // the node, and both fall back to the default.
  auto domainOf = [&](const auto& node) {
    const PureValueRef domain = domains ? domains->getDomain(node, refChain) : PureValueRef();
    return domain.valid() ? domain : defaultDomain;
  };
  for (auto it = block.param_begin(); it != block.param_end(); ++it) {
    // Being node-valued is not enough: the key must also name a port of the block. A node-valued
    // entry without such a port goes to the else branch and is kept as an ordinary parameter.
    const vorsk::Port* port = dynamic_cast<const vorsk::NodeValue*>(it->second.get_ptr()) ? block.getPort(it->first)
                                                                                           : nullptr;
    if (port) {
      inputNames.push_back(it->first);
      inputTypes.push_back(typePass.getType(*port, refChain));
      inputDomains.push_back(domainOf(*port));
    } else {
      params.emplace(it->first, it->second);
    }
  }
  for (const vorsk::Wire& wire : block) {
    outputNames.push_back(wire.getName());
    outputTypes.push_back(typePass.getType(wire, refChain));
    outputDomains.push_back(domainOf(wire));
  }
  return OperationType(vorsk::to_pure(block[vorsk::A_BLOCK_TYPE]), params, inputNames, outputNames, inputTypes,
                       outputTypes, inputDomains, outputDomains);
}

} // namespace

OperationType OperationType::from(const vorsk::Block& block, const vorsk::RefChain& refChain,
                                  vorsk::GlobalTypePass& typePass) {
  return typeOfBlock(block, refChain, typePass, nullptr);
}

OperationType OperationType::from(const vorsk::Block& block, const vorsk::RefChain& refChain,
                                  vorsk::GlobalTypePass& typePass, const vorsk::DomainAnalysisInfo& domains) {
  return typeOfBlock(block, refChain, typePass, &domains);
}

void OperationType::buildOperationType(const PureValueRef& blockType, const ParamMap& params,
                                       const NameList& inputNames, const NameList& outputNames,
                                       const NameList& inputTypes, const NameList& outputTypes,
                                       const NameList& inputDomains, const NameList& outputDomains) {
  const int numInputs = static_cast<int>(inputNames.size());
  const int numOutputs = static_cast<int>(outputNames.size());
  // The sort key loops below index types and domains by the name count, so the three lists of each
  // side must be equally long. Two input names with one type would make inputTypes[1] run past the
  // end.
  ZARN_ASSERT((int)inputTypes.size() == numInputs, nullptr);
  ZARN_ASSERT((int)outputTypes.size() == numOutputs, nullptr);
  ZARN_ASSERT((int)inputDomains.size() == numInputs, nullptr);
  ZARN_ASSERT((int)outputDomains.size() == numOutputs, nullptr);
  ZARN_ASSERT(blockType.valid(), "an operation type needs a block type");

  vorsk::Context* ctx = vorsk::ContextMgr::get();
  auto* internal = new OperationTypeInternal();
  internal->refCount = 1;
  internal->blockType = blockType;
  internal->paramToValsMap = params;
  internal->numInputs = numInputs;
  internal->numOutputs = numOutputs;
  internal->name = vorsk::PureTupleValue::get(vorsk::StringValue::get("opType", ctx), blockType, ctx);
  internal->inputNames = inputNames;
  internal->outputNames = outputNames;
  internal->inputTypes = inputTypes;
  internal->outputTypes = outputTypes;
  internal->inputDomains = inputDomains;
  internal->outputDomains = outputDomains;

  // The sort key: the block type, the parameters but "modelNode" in key
  // order, then ("port" name type domain) and ("wire" name type domain).
  vorsk::TupleValue::Elements key;
  // For a block type T with one parameter p = 3, one input a and one output o, the key is (T
  // ("param" p 3) ("port" a type domain) ("wire" o type domain)).
  key.push_back(blockType);
  const ValueRefBase<Value> paramTag = vorsk::StringValue::get("param", ctx);
  const PureValueRef portTag = vorsk::StringValue::get("port", ctx);
  const PureValueRef wireTag = vorsk::StringValue::get("wire", ctx);
  const PureValueRef modelNode(vorsk::A_MODEL_NODE);
  for (const auto& [paramKey, value] : params) {
    // Types that differ only in this parameter get equal sort keys, so operator< puts neither
    // before the other and a std::map or std::set keyed by the type holds a single entry for them.
    if (paramKey == modelNode) continue;
    key.push_back(vorsk::TupleValue::get(paramTag, paramKey, value, ctx));
  }
  for (int i = 0; i < numInputs; ++i)
    key.push_back(vorsk::PureTupleValue::get(portTag, inputNames[i], inputTypes[i], inputDomains[i], ctx));
  for (int i = 0; i < numOutputs; ++i)
    key.push_back(vorsk::PureTupleValue::get(wireTag, outputNames[i], outputTypes[i], outputDomains[i], ctx));
  internal->sortKey = vorsk::TupleValue::get(key, ctx);

  // A constructor arrives here with a null pointer, for which release() does nothing.
  release();
  m_internal = internal;
}

PureValueRef OperationType::getBlockTypeRef() const { return record().blockType; }
PureValueRef OperationType::getName() const { return record().name; }
int OperationType::getNumInputs() const { return record().numInputs; }
int OperationType::getNumOutputs() const { return record().numOutputs; }

// record() is called for its null check alone; the range check then reads m_internal directly.
// With two inputs, 0 and 1 pass, while -1 and 2 fail.
PureValueRef OperationType::getInputName(int input) const {
  record();
  ZARN_ASSERT(input >= 0 && input < (int)m_internal->inputNames.size(), nullptr);
  return m_internal->inputNames[input];
}

PureValueRef OperationType::getOutputName(int output) const {
  record();
  ZARN_ASSERT(output >= 0 && output < (int)m_internal->outputNames.size(), nullptr);
  return m_internal->outputNames[output];
}

PureValueRef OperationType::getInputType(int input) const {
  record();
  ZARN_ASSERT(input >= 0 && input < (int)m_internal->inputTypes.size(), nullptr);
  return m_internal->inputTypes[input];
}

PureValueRef OperationType::getOutputType(int output) const {
  record();
  ZARN_ASSERT(output >= 0 && output < (int)m_internal->outputTypes.size(), nullptr);
  return m_internal->outputTypes[output];
}

PureValueRef OperationType::getInputDomain(int input) const {
  record();
  ZARN_ASSERT(input >= 0 && input < (int)m_internal->inputDomains.size(), nullptr);
  return m_internal->inputDomains[input];
}

PureValueRef OperationType::getOutputDomain(int output) const {
  record();
  ZARN_ASSERT(output >= 0 && output < (int)m_internal->outputDomains.size(), nullptr);
  return m_internal->outputDomains[output];
}

bool OperationType::getInputIsRegisterFree(int input) const {
  return getInputDomain(input) == PureValueRef(vorsk::A_SCHEDULE_DOMAIN_IGNORE);
}

bool OperationType::getOutputIsRegisterFree(int output) const {
  return getOutputDomain(output) == PureValueRef(vorsk::A_SCHEDULE_DOMAIN_IGNORE);
}

int OperationType::getInputBitWidth(int input) const { return FolderUtils::getBitWidth(getInputType(input)); }

int OperationType::getOutputBitWidth(int output) const { return FolderUtils::getBitWidth(getOutputType(output)); }

// Undoes getInputName only while the names are distinct: for the names a, b, a, position 2 gives
// a, which leads back to 0.
int OperationType::getInputNumber(const PureValueRef& name) const {
  const NameList& names = record().inputNames;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  ZARN_FAIL("Code should be unreachable");
}

int OperationType::getOutputNumber(const PureValueRef& name) const {
  const NameList& names = record().outputNames;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  ZARN_FAIL("Code should be unreachable");
}

bool OperationType::isParam(const PureValueRef& key) const { return record().paramToValsMap.count(key) != 0; }

// A missing key is a failed assertion and not an empty result, so a caller that is unsure asks
// isParam first.
ValueRefBase<Value> OperationType::getParamValue(const PureValueRef& key) const {
  record();
  auto it = m_internal->paramToValsMap.find(key);
  ZARN_ASSERT(it != m_internal->paramToValsMap.end(), nullptr);
  return it->second;
}

std::vector<PureValueRef> OperationType::getParamsList() const {
  std::vector<PureValueRef> keys;
  for (const auto& entry : record().paramToValsMap) keys.push_back(entry.first);
  return keys;
}

bool OperationType::isScheduledOpType() const {
  const PureValueRef& blockType = record().blockType;
  return !(blockType == PureValueRef(vorsk::A_CONST_BLOCK)) && !(blockType == PureValueRef(vorsk::A_MM_REGISTER_BLOCK));
}

bool OperationType::operator==(const OperationType& other) const {
  // Besides saving work, this makes two empty handles compare equal; with only one of them empty,
  // record() fails below.
  if (m_internal == other.m_internal) return true;
  const OperationTypeInternal& a = record();
  const OperationTypeInternal& b = other.record();
  if (!(a.blockType == b.blockType) || a.numInputs != b.numInputs || a.numOutputs != b.numOutputs ||
      !(a.name == b.name))
    return false;
  if (!sameValues(a.inputNames, b.inputNames) || !sameValues(a.outputNames, b.outputNames) ||
      !sameValues(a.inputTypes, b.inputTypes) || !sameValues(a.outputTypes, b.outputTypes) ||
      !sameValues(a.inputDomains, b.inputDomains) || !sameValues(a.outputDomains, b.outputDomains))
    return false;
  // Needed by the walk at the end, which tests only ia against its end. It comes before the
  // model-block case and so applies there too.
  if (a.paramToValsMap.size() != b.paramToValsMap.size()) return false;
  const PureValueRef modelBlock(vorsk::A_MODEL_BLOCK);
  if (a.blockType == modelBlock && b.blockType == modelBlock) {
    // Instances of one folding kernel are one kind of operation, whichever
    // model node they refer to; nothing else of their parameters counts.
    const PureValueRef tag(vorsk::A_FOLDING_KERNEL_TAG);
    // Both tags must be present. Two model-block types without a tag are unequal even when all
    // their parameters agree, unless the handles share one record, which has already returned true
    // above.
    auto ta = a.paramToValsMap.find(tag);
    auto tb = b.paramToValsMap.find(tag);
    return ta != a.paramToValsMap.end() && tb != b.paramToValsMap.end() && ta->second == tb->second;
  }
  // Both maps are sorted by the same content order and have equal sizes, so equal maps line up
  // entry by entry and the first mismatch decides.
  for (auto ia = a.paramToValsMap.begin(), ib = b.paramToValsMap.begin(); ia != a.paramToValsMap.end();
       ++ia, ++ib) {
    if (!(ia->first == ib->first) || !(ia->second == ib->second)) return false;
  }
  return true;
}

bool OperationType::operator<(const OperationType& other) const {
  // A handle is not less than itself, as a strict order requires, and two empty handles are
  // equivalent. An empty handle against a filled one fails in record().
  if (m_internal == other.m_internal) return false;
  return vorsk::DeepValueCmp()(record().sortKey, other.record().sortKey);
}

void OperationType::logOpType() const {
  ZARN_ASSERT(g_folderLog != NULL, nullptr);
  const OperationTypeInternal& r = record();
  g_folderLog->log(1, "OpType(" + text(r.blockType));
  // The details are put together only when level 4 will be printed, since that turns every name,
  // type and parameter into text. The closing parenthesis stays outside, so the level 1 output is
  // balanced either way.
  if (g_folderLog->willPrint(4)) {
    std::string details = ", inputNames: [" + listText(r.inputNames) + "], outputNames: [" +
                          listText(r.outputNames) + "], inputTypes: [" + listText(r.inputTypes) +
                          "], outputTypes: [" + listText(r.outputTypes) + "], parameters: [";
    bool first = true;
    for (const auto& [key, value] : r.paramToValsMap) {
      if (!first) details += " ";
      first = false;
      details += "(PARAM: " + text(key) + " VALUE: " + text(value) + ")";
    }
    details += "]";
    g_folderLog->log(4, details);
  }
  g_folderLog->log(1, ")");
}

} // namespace folder
