/*
 * Turns a flat vorsk model into a graph of operations and supports queries and edits on that
 * graph. newFromVORSK first decides which casts can be bridged, then creates an operation for each
 * remaining block, records the signposts, connects the operations past the bridged blocks and
 * finally splits shared constants. One set of ignorable casts must serve all these steps, because
 * a block skipped in one step and kept in another would leave a connection without an end.
 * Operations are built on the description's connectivity index, so an edit has to keep the index
 * and the operation list in agreement.
 */
#include "sharemill/core/input_description.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include <boost/format.hpp>

#include "sharemill/folder_key_constants.h"
#include "sharemill/core/folder_log.h"
#include "sharemill/core/folder_utils.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::A_BLOCK_TYPE;
using vorsk::A_CAST_BLOCK;
using vorsk::A_CONST_BLOCK;
using vorsk::A_PRIM_WIRE_OUT;
using vorsk::A_TYPE_PIN_BLOCK;
using vorsk::Block;
using vorsk::Port;
using vorsk::PureValueRef;
using vorsk::Wire;

// ---------------------------------------------------------------- the description

InputDescription::InputDescription() : m_numChannels(0), m_nextUniqueIdentifier(1), m_device(nullptr) {}

InputDescription::InputDescription(int numChannels, const device::Device* device)
    : m_connectivity(std::make_shared<OperationConnectivity>()), m_numChannels(numChannels),
      m_nextUniqueIdentifier(1), m_device(device) {}

InputDescription::~InputDescription() {
  // The operations go before the index, because each was constructed with a reference to it.
  for (Operation* op : m_operations) delete op;
  m_operations.clear();
  m_connectivity.reset();
}

std::vector<const Operation*> InputDescription::getOperationsConst() const {
  return std::vector<const Operation*>(m_operations.begin(), m_operations.end());
}

OperationConnectivity& InputDescription::getConnectivity() {
  // A description from the default constructor has no index, so creating, connecting or removing
  // an operation there ends in this assertion.
  ZARN_ASSERT(m_connectivity != NULL, "the description has a connectivity index");
  return *m_connectivity;
}

const OperationConnectivity& InputDescription::getConnectivity() const {
  ZARN_ASSERT(m_connectivity != NULL, "the description has a connectivity index");
  return *m_connectivity;
}

void InputDescription::addInputSignpostDescription(const InputSignpostDescription& signpost) {
  ZARN_ASSERT(operationExists(signpost.getOperation()), nullptr);
  m_signposts.push_back(signpost);
}

// A linear search by address. The pointer is not read through, so a null pointer or one to a
// deleted operation may be asked about.
bool InputDescription::operationExists(const Operation* op) const {
  return std::find(m_operations.begin(), m_operations.end(), op) != m_operations.end();
}

bool InputDescription::variableExists(const Variable& variable) const {
  const Operation* op = variable.getOperation();
  // The list check comes first: it keeps numOutputs from being called on an operation that is
  // gone.
  return operationExists(op) && variable.getPortNum() >= 0 && variable.getPortNum() < op->numOutputs() &&
         variable.getChannelNum() >= 0 && variable.getChannelNum() < m_numChannels;
}

Operation* InputDescription::createOperation(const OperationType& type, int numChannels, const std::string& name) {
  // The identifier is used up here, before the operation is listed. The caller must add the result
  // to m_operations, or the destructor will not delete it.
  return new Operation(getConnectivity(), type, name, numChannels, getAndIncrementOperationsUniqueID());
}

Operation* InputDescription::addNewOperation(const OperationType& type, int numChannels, const std::string& name) {
  Operation* op = createOperation(type, numChannels, name);
  m_operations.push_back(op);
  return op;
}

void InputDescription::addConnection(const Operation* a, int aOutPort, const Operation* b, int bInPort) {
  getConnectivity().setConnection(*a, aOutPort, *b, bInPort);
}

void InputDescription::addConnection(const Operation* a, int aOutPort, int aChannel, const Operation* b, int bInPort,
                                     int bChannel) {
  getConnectivity().setConnection(*a, aOutPort, aChannel, *b, bInPort, bChannel);
}

void InputDescription::removeAndDeleteOperation(Operation* op) {
  // Fetched before the list is changed, so a missing index is noticed while the operation is still
  // listed.
  OperationConnectivity& connectivity = getConnectivity();
  auto it = std::find(m_operations.begin(), m_operations.end(), op);
  if (it != m_operations.end()) m_operations.erase(it);
  // Disconnecting needs the live object, so it has to come before the delete. Afterwards the
  // pointers that callers still hold to this operation are dangling.
  connectivity.disconnect(*op);
  delete op;
}

// The address finds a listed operation, then the identifiers must agree. If operation 3 was
// deleted and operation 7 now occupies its address, the pointers match but 3 and 7 do not, so the
// answer is false.
bool InputDescription::signpostIsLive(const InputSignpostDescription& signpost) const {
  // Only the pointer of a removed operation is compared, never read through.
  for (const Operation* op : m_operations)
    if (op == signpost.getOperation()) return op->getUniqueIdentifier() == signpost.getOperationIdentifier();
  return false;
}

std::vector<VariableRead> InputDescription::getVariableReadOps(const Variable& variable) const {
  std::vector<VariableRead> reads;
  // The operation is read through here, so the variable must belong to a live one; variableExists
  // can tell beforehand.
  const Operation* op = variable.getOperation();
  for (const TerminalSpecification& drivenSpec : op->getDrivenList(variable.getPortNum(), variable.getChannelNum())) {
    // The lookup was for one channel, so each answer has to span exactly one; a wider one would
    // lose its other channels in the VariableRead below.
    ZARN_ASSERT(drivenSpec.getNumChannels() == 1, nullptr);
    reads.push_back(VariableRead(variable, drivenSpec.getOpPortPair().first, drivenSpec.getOpPortPair().second,
                                 drivenSpec.getBaseChannelNum()));
  }
  return reads;
}

std::vector<VariableRead> InputDescription::getVariableReadsFromInPort(const Operation* op, int inPortNum) const {
  ZARN_ASSERT(inPortNum >= 0, nullptr);
  ZARN_ASSERT(inPortNum < op->numInputs(), nullptr);
  std::vector<VariableRead> reads;
  for (int c = 0; c < op->getNumChannels(); ++c) {
    // The driver is looked up per channel, since the channels of one input may come from different
    // operations or from different channels of one output.
    const TerminalSpecification driverSpec = op->getDriver(inPortNum, c);
    ZARN_ASSERT(driverSpec.getNumChannels() == 1, nullptr);
    const OpPortPair driver = driverSpec.getOpPortPair();
    reads.push_back(
        VariableRead(driver.first->getPortVariable(driver.second, driverSpec.getBaseChannelNum()), op, inPortNum, c));
  }
  return reads;
}

std::vector<VariableRead> InputDescription::getVariableReadsInConnection(
    const ConnectionSpecification& connection) const {
  const TerminalSpecification out = connection.getOutputSpecification();
  const TerminalSpecification in = connection.getInputSpecification();
  std::vector<VariableRead> reads;
  // Channels pair up by their distance from the two bases. With output base 2, input base 0 and
  // three channels, input channels 0, 1 and 2 read output channels 2, 3 and 4.
  for (int k = 0; k < connection.getNumChannels(); ++k)
    reads.push_back(VariableRead(
        out.getOpPortPair().first->getPortVariable(out.getOpPortPair().second, out.getBaseChannelNum() + k),
        in.getOpPortPair().first, in.getOpPortPair().second, in.getBaseChannelNum() + k));
  return reads;
}

std::vector<OperationType> InputDescription::getOperationTypes() const {
  // The set both removes duplicates and gives the order of the result.
  std::set<OperationType> types;
  for (const Operation* op : m_operations) types.insert(op->getOpType());
  return std::vector<OperationType>(types.begin(), types.end());
}

void InputDescription::log() const {
  ZARN_ASSERT(g_folderLog != NULL, nullptr);
  g_folderLog->log(1, "Operations:\n");
  for (const Operation* op : m_operations) {
    g_folderLog->log(1, boost::format("\t%d: %s ") % op->getUniqueIdentifier() % op->getName());
    op->getOpType().logOpType();
    g_folderLog->log(1, "\n");
  }
}

// ---------------------------------------------------------------- bridging casts and type pins

namespace fromVORSKUtils {

namespace {

vorsk::Context* context() { return vorsk::ContextMgr::get(); }

vorsk::NumTypeSpec spec(const PureValueRef& type) { return vorsk::NumTypeSpec(type, context()); }

// Reads the fixed-point width, so callers rule out floating-point types first.
int widthOf(const PureValueRef& type) { return spec(type).fixedBits(); }

// The wires of the block that drive at least one port. A wire that drives
// nothing carries nothing past the block, so bridging counts only these.
std::vector<const Wire*> drivingWires(const Block& block) {
  std::vector<const Wire*> wires;
  for (const Wire& wire : block)
    if (wire.port_size() > 0) wires.push_back(&wire);
  return wires;
}

bool isTypePin(const Block& block) { return block[A_BLOCK_TYPE] == A_TYPE_PIN_BLOCK; }

} // namespace

bool isCastBlock(const Block& block) {
  return block[A_BLOCK_TYPE] == A_CAST_BLOCK || block[A_BLOCK_TYPE] == A_DBLCAST_UNIT_BLOCK;
}

bool castHasClipWire(const Block& block) {
  if (block[A_BLOCK_TYPE] == A_DBLCAST_UNIT_BLOCK) return block[A_DBLCAST_UNIT_CLIP_TYPE].valid();
  ZARN_ASSERT(block[A_BLOCK_TYPE] == A_CAST_BLOCK, nullptr);
  const Wire* clip = block.getWire(vorsk::A_CAST_WIRE_CLIP);
  return clip != nullptr && clip->port_size() > 0;
}

PureValueRef getCastInputType(const Block& block, const vorsk::RefChain& refChain, vorsk::GlobalTypePass& typePass) {
  auto first = block.port_begin();
  // A block without ports yields an empty type reference, which callers have to expect.
  if (first == block.port_end()) return PureValueRef();
  return typePass.getType(*first, refChain);
}

PureValueRef getCastOutputType(const Block& block, const vorsk::RefChain& refChain, vorsk::GlobalTypePass& typePass) {
  const Wire* outWire = block.getWire(A_PRIM_WIRE_OUT);
  ZARN_ASSERT(outWire != NULL, nullptr);
  return typePass.getType(*outWire, refChain);
}

// Compares the two formats and does not look at values. Truncation and zero extension are what a
// bridged connection can stand for, so each case that would shift, clip or sign-extend the pattern
// must be refused.
bool conversionKeepsBitPattern(const PureValueRef& from, const PureValueRef& to, const PureValueRef& saturation) {
  const vorsk::NumTypeSpec a = spec(from);
  const vorsk::NumTypeSpec b = spec(to);
  // Only fixed-point values have a pattern that a conversion can keep.
  if (!a.isFixed() || !b.isFixed()) return false;
  // Different fraction widths mean a shift: 1.0 is 0x10 with four fraction bits but 0x100 with
  // eight.
  if (a.fracBits() != b.fracBits()) return false;
  // A missing saturation mode counts as wrapping. This matters for narrowing, where 0x1234 wraps
  // to 0x34 in eight bits but would be clipped to 0xFF as an unsigned value, and for unsigned 200
  // into signed eight bits, which wraps to the same 0xC8 but would be clipped to 127.
  const bool wraps = !saturation.valid() || saturation == PureValueRef(vorsk::A_SATURATE_NONE);
  // Narrowing: the pattern is truncated, unless saturation clips it.
  if (b.fixedBits() < a.fixedBits()) return wraps;
  // Widening a signed value extends its sign, not zeros.
  if (a.isSigned()) return false;
  // An unsigned value into a signed type of its own width: the upper half
  // wraps to the same pattern, but saturation would clip it.
  if (b.isSigned() && b.fixedBits() == a.fixedBits()) return wraps;
  // What remains is an unsigned value going into an unsigned type at least as wide, or into a
  // wider signed one. Each value fits, so saturation has nothing to clip: 200 in eight bits
  // becomes 0x00C8 in sixteen.
  return true;
}

// Follows the value through the stages of the block and accepts it when the whole chain equals one
// truncation or zero extension from in to out. For a double-cast unit it is not enough that each
// stage keeps its pattern: the widths along the way must not lose bits that a direct connection
// would still carry.
bool canTreatConvertAsReinterp(const Block& convertBlock, const PureValueRef& in, const PureValueRef& out) {
  if (convertBlock[A_BLOCK_TYPE] == A_CAST_BLOCK)
    return conversionKeepsBitPattern(in, out, vorsk::to_pure(convertBlock[vorsk::A_CAST_SATURATE_MODE]));
  ZARN_ASSERT(convertBlock[A_BLOCK_TYPE] == A_DBLCAST_UNIT_BLOCK, nullptr);
  const PureValueRef preParam = vorsk::to_pure(convertBlock[A_DBLCAST_UNIT_PRE_TYPE]);
  const bool hasPre = preParam.valid();
  // Without a pre type the first stage changes nothing, so the input type stands in for it in the
  // width checks.
  const PureValueRef pre = hasPre ? preParam : in;
  const PureValueRef mid = vorsk::to_pure(convertBlock[vorsk::A_CAST_OUTPUT_TYPE]);
  const PureValueRef post = vorsk::to_pure(convertBlock[A_DBLCAST_UNIT_POST_TYPE]);
  // Has to precede the width checks, which read fixed-point widths.
  if (spec(in).isFloat() || spec(pre).isFloat() || spec(mid).isFloat() || spec(out).isFloat()) return false;
  const int wIn = widthOf(in);
  // m1 is the number of low input bits that survive the first stage, and m2 below the number that
  // survive the second.
  const int m1 = std::min(wIn, widthOf(pre));
  // Bits were dropped and the next type is wider again. With widths 16, 8 and 16 for in, pre and
  // mid, m1 is 8 and 0x1234 arrives as 0x0034, whereas a direct connection would deliver 0x1234.
  if (m1 < wIn && m1 < widthOf(mid)) return false;
  const int m2 = std::min(m1, widthOf(mid));
  // The same test for the final type. Widths 16, 12, 8 and 12 give m2 = 8, which is below both 16
  // and 12, so the answer is false. With a final width of 8 the check passes, because the lost
  // bits do not come back.
  if (m2 < wIn && m2 < widthOf(out)) return false;
  const PureValueRef none(vorsk::A_SATURATE_NONE);
  bool ok = true;
  PureValueRef current = in;
  if (hasPre) {
    // The first stage is judged as wrapping; the block's saturation mode applies to the conversion
    // into mid below.
    ok = conversionKeepsBitPattern(in, pre, none);
    current = pre;
  }
  // A reinterpreting middle stage keeps the pattern by definition, so its types need no
  // comparison. The width checks above still apply to it.
  if (ok)
    ok = convertBlock[vorsk::A_CAST_MODE] == vorsk::A_CAST_MODE_REINTERP ||
         conversionKeepsBitPattern(current, mid, vorsk::to_pure(convertBlock[vorsk::A_CAST_SATURATE_MODE]));
  return ok && conversionKeepsBitPattern(mid, post, none);
}

bool castChangesOnlyBitPattern(const Block& castBlock, const PureValueRef& in, const PureValueRef& out) {
  ZARN_ASSERT(isCastBlock(castBlock), nullptr);
  if (castBlock[A_BLOCK_TYPE] == A_CAST_BLOCK) {
    // Equal types and the reinterpret mode are accepted before any format is examined, so
    // floating-point types can pass here too.
    if (in == out || castBlock[vorsk::A_CAST_MODE] == vorsk::A_CAST_MODE_REINTERP) return true;
    return canTreatConvertAsReinterp(castBlock, in, out);
  }
  ZARN_ASSERT(castBlock[A_BLOCK_TYPE] == A_DBLCAST_UNIT_BLOCK, nullptr);
  const PureValueRef pre = vorsk::to_pure(castBlock[A_DBLCAST_UNIT_PRE_TYPE]);
  const PureValueRef mid = vorsk::to_pure(castBlock[vorsk::A_CAST_OUTPUT_TYPE]);
  // With equal types on all sides there is nothing to convert, even for signed or floating-point
  // values that the stricter test below would refuse. A pre type that differs could still alter
  // the value, so it must be absent or equal as well.
  if (in == mid && mid == out && (!pre.valid() || pre == in)) return true;
  return canTreatConvertAsReinterp(castBlock, in, out);
}

// Spots casts that touch the ignored domain and also change the type. determineCastsWeCanIgnore
// refuses to bridge these, so they keep an operation of their own.
bool castInIgnoredDomainChangesType(const Block& block, const vorsk::RefChain& refChain,
                                    vorsk::GlobalTypePass& typePass, const vorsk::DomainAnalysisInfo& domains) {
  const PureValueRef ignore(vorsk::A_SCHEDULE_DOMAIN_IGNORE);
  const Port* port = block.getPort(vorsk::NumberValue::get(0, context()));
  const Wire* wire = block.getWire(A_PRIM_WIRE_OUT);
  // The port and the wire may each be missing, and the domain is asked for those that exist. One
  // ignored side is enough to go on to the type comparison.
  const bool portIgnored = port != nullptr && domains.getDomain(*port, refChain) == ignore;
  const bool wireIgnored = wire != nullptr && domains.getDomain(*wire, refChain) == ignore;
  if (!portIgnored && !wireIgnored) return false;
  return !(getCastOutputType(block, refChain, typePass) == getCastInputType(block, refChain, typePass));
}

// Works in two passes over the model, since the verdict on a narrowing depends on which blocks
// behind it are bridged. The first pass needs the types of the cast alone; the second looks
// through the casts gathered so far.
BlockSet determineCastsWeCanIgnore(const vorsk::Model& model, const vorsk::RefChain& refChain,
                                   vorsk::GlobalTypePass& typePass, const vorsk::DomainAnalysisInfo& domains) {
  BlockSet ignorable;
  auto candidate = [&](const Block& block) {
    // The kind is tested first, because castHasClipWire asserts that it is given a cast. A used
    // clip wire is a second result, which a plain connection could not supply.
    return isCastBlock(block) && !castInIgnoredDomainChangesType(block, refChain, typePass, domains) &&
           !castHasClipWire(block);
  };
  // Reinterpretations and widenings.
  for (const Block& block : model) {
    if (!candidate(block)) continue;
    const PureValueRef in = getCastInputType(block, refChain, typePass);
    const PureValueRef out = getCastOutputType(block, refChain, typePass);
    if (castChangesOnlyBitPattern(block, in, out) &&
        FolderUtils::getBitWidth(out) >= FolderUtils::getBitWidth(in))
      ignorable.insert(&block);
  }
  // Narrowings whose consumers, past what is bridged already, need no bit
  // the cast drops.
  for (const Block& block : model) {
    if (!candidate(block)) continue;
    const PureValueRef in = getCastInputType(block, refChain, typePass);
    const PureValueRef out = getCastOutputType(block, refChain, typePass);
    const int wOut = FolderUtils::getBitWidth(out);
    // Casts of equal or greater output width were settled in the first pass, so just true
    // narrowings go on.
    if (!(wOut < FolderUtils::getBitWidth(in)) || !castChangesOnlyBitPattern(block, in, out)) continue;
    const Wire* castOutputWire = block.getWire(A_PRIM_WIRE_OUT);
    ZARN_ASSERT(castOutputWire != NULL, nullptr);
    bool consumersFit = true;
    // A narrowing from 16 to 8 bits can go if the ports behind it take at most 8 bits. If it feeds
    // a bridged widening back to 16, the port behind that widening has 16 bits and would see the
    // dropped upper half, so the cast stays. An output without consumers passes.
    for (auto it = castOutputWire->port_begin(); it != castOutputWire->port_end() && consumersFit; ++it) {
      std::vector<const Port*> consumers;
      if (skipOverBlock(it->getBlock(), ignorable))
        consumers = getNewPortsFromSkippedOver(*it, ignorable);
      else
        consumers.push_back(&*it);
      for (const Port* consumer : consumers)
        if (FolderUtils::getBitWidth(typePass.getType(*consumer, refChain)) > wOut) consumersFit = false;
    }
    // Inserted at once, so narrowings visited later look past this one as well. The result can
    // therefore depend on model order.
    if (consumersFit) ignorable.insert(&block);
  }
  return ignorable;
}

// Decides whether a block is left out of the graph. Operation creation and connection bridging
// both ask here and must pass the same set, so that a port is either bridged or has an operation
// to end at.
bool skipOverBlock(const Block& block, const BlockSet& ignorableCasts) {
  if (ignorableCasts.count(&block)) return true;
  if (isTypePin(block)) {
    const std::size_t wires = drivingWires(block).size();
    // A type pin can be replaced by a connection when there is one way in and one way out, or
    // dropped when nothing reads it. One with two ports and a used wire stays an operation,
    // because its result has no single source.
    return wires == 0 || (block.port_size() == 1 && wires == 1);
  }
  if (block[A_BLOCK_TYPE] == A_CONST_BLOCK) {
    const Wire* outWire = block.getWire(A_PRIM_WIRE_OUT);
    ZARN_ASSERT(outWire != NULL, nullptr);
    for (auto it = outWire->port_begin(); it != outWire->port_end(); ++it)
      if (!isTypePin(it->getBlock())) return false;
    return true;
  }
  return false;
}

// Expects a port of a block for which skipOverBlock answers true. Skipped blocks are expanded in
// turn, and ports on kept blocks are collected.
std::vector<const Port*> getNewPortsFromSkippedOver(const Port& port, const BlockSet& ignorableCasts) {
  std::vector<const Port*> result;
  std::deque<const Port*> queue{&port};
  // Marks ports as they are found, so a loop of skipped blocks ends and no port is reported twice.
  std::set<const Port*> visited{&port};
  while (!queue.empty()) {
    const Block& blockToSkip = queue.front()->getBlock();
    queue.pop_front();
    ZARN_ASSERT(blockToSkip[A_BLOCK_TYPE] == A_TYPE_PIN_BLOCK || blockToSkip[A_BLOCK_TYPE] == A_CAST_BLOCK ||
                    blockToSkip[A_BLOCK_TYPE] == A_DBLCAST_UNIT_BLOCK,
                nullptr);
    const std::vector<const Wire*> wires = drivingWires(blockToSkip);
    const bool noOutputBlock = wires.empty();
    const bool inlineBlock = blockToSkip.port_size() == 1 && wires.size() == 1;
    // Casts are checked here as well as pins: a bridged block with two inputs or two used outputs
    // would make the continuation ambiguous.
    ZARN_ASSERT(noOutputBlock || inlineBlock, nullptr);
    // Nothing lies behind this block, so the branch adds no port. The result may end up empty, and
    // then no connection is made.
    if (noOutputBlock) continue;
    for (auto it = wires.front()->port_begin(); it != wires.front()->port_end(); ++it) {
      const Port* next = &*it;
      if (!visited.insert(next).second) continue;
      if (skipOverBlock(next->getBlock(), ignorableCasts))
        queue.push_back(next);
      else
        result.push_back(next);
    }
  }
  return result;
}

} // namespace fromVORSKUtils

// ---------------------------------------------------------------- the graph of a kit model

InputDescription* InputDescription::newFromVORSK(const vorsk::Model& model, const std::vector<const Block*>& refChain,
                                                 int numChannels, vorsk::GlobalTypePass& typePass,
                                                 const vorsk::DomainAnalysisInfo& domains,
                                                 const device::Device* device) {
  using namespace fromVORSKUtils;
  auto* description = new InputDescription(numChannels, device);
  OperationConnectivity& connectivity = description->getConnectivity();
  // Computed once and passed to each later skipOverBlock call, which keeps operations and
  // connections consistent.
  const BlockSet ignorable = determineCastsWeCanIgnore(model, refChain, typePass, domains);

  // One operation per block that is not bridged, in model order.
  std::map<const Block*, Operation*> blockToOp;
  for (const Block& block : model) {
    // Bridged blocks get no entry in blockToOp, and the steps below recognise them by that.
    if (skipOverBlock(block, ignorable)) continue;
    const OperationType type = OperationType::from(block, refChain, typePass, domains);
    blockToOp[&block] = description->addNewOperation(type, numChannels, block.getName()->toString());
  }

  // Signposts: every begin record, then every end record.
  const vorsk::DomainInference::DomainDeliminators records =
      vorsk::DomainInference::parseScheduledDomainsParameter(model);
  auto addSignposts = [&](const std::vector<vorsk::DomainInference::DomainDeliminator>& list,
                          InputSignpostDescription::StartOrEndPost post) {
    for (const auto& record : list) {
      auto it = blockToOp.find(record.block);
      // A signpost on a bridged block has no operation to name and is dropped.
      if (it == blockToOp.end()) continue;
      const OperationType type = it->second->getOpType();
      // A record with a port marks an input; otherwise its wire marks an output. The number comes
      // from the operation type, looked up by name.
      if (record.port)
        description->m_signposts.emplace_back(InputSignpostDescription::Input, it->second,
                                              type.getInputNumber(record.port->getName()), post);
      else
        description->m_signposts.emplace_back(InputSignpostDescription::Output, it->second,
                                              type.getOutputNumber(record.wire->getName()), post);
    }
  };
  addSignposts(records.begins, InputSignpostDescription::StartPost);
  addSignposts(records.ends, InputSignpostDescription::EndPost);

  // Connections, whole port to whole port, bridged past the skipped blocks.
  for (const Block& block : model) {
    auto sourceIt = blockToOp.find(&block);
    if (sourceIt == blockToOp.end()) continue;
    // Output ports are numbered by the position of the wire in the block. Wires without readers
    // count too: if the first wire is unused, the second is still output 1.
    int outPort = 0;
    for (const Wire& wire : block) {
      for (auto portIt = wire.port_begin(); portIt != wire.port_end(); ++portIt) {
        std::vector<const Port*> targets;
        if (skipOverBlock(portIt->getBlock(), ignorable))
          targets = getNewPortsFromSkippedOver(*portIt, ignorable);
        else
          targets.push_back(&*portIt);
        // One bridged port can lead to several inputs or to none.
        for (const Port* target : targets) {
          auto destIt = blockToOp.find(&target->getBlock());
          if (destIt == blockToOp.end()) {
            // A wire reaches a block that has no operation: the model is not
            // flat (the port belongs to another model's block).
            const std::string message = "the model is not flat: no operation reads port " +
                                        target->getName()->toString() + " of block " +
                                        target->getBlock().getName()->toString();
            zarn_assert_handler("destIt != blockToOp.end()", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                                message.c_str());
          }
          const Operation* dest = destIt->second;
          // The input number belongs to the port finally reached, not to the port of the bridged
          // block that the wire enters.
          connectivity.setConnection(*sourceIt->second, outPort, *dest,
                                     dest->getOpType().getInputNumber(target->getName()));
        }
      }
      ++outPort;
    }
  }

  // A constant that feeds several inputs becomes one constant per input.
  std::vector<Operation*> opsToErase;
  std::vector<Operation*> newConstants;
  const PureValueRef constBlock(A_CONST_BLOCK);
  for (Operation* op : description->m_operations) {
    if (!(op->getOpType().getBlockTypeRef() == constBlock)) continue;
    ZARN_ASSERT(op->numOutputs() == 1, nullptr);
    // Taken as a copy, because the disconnect below removes these connections from the index.
    const std::vector<TerminalSpecification> driven = connectivity.lookupFromOutput(*op, 0);
    if (driven.size() <= 1) continue;
    opsToErase.push_back(op);
    // Frees the inputs before the copies are connected to them.
    connectivity.disconnect(*op);
    for (const TerminalSpecification& spec : driven) {
      // Created but not yet listed, since appending to m_operations would invalidate the loop that
      // is running over it.
      Operation* copy = description->createOperation(op->getOpType(), numChannels, "dupConst");
      newConstants.push_back(copy);
      connectivity.setConnection(*copy, 0, *spec.getOpPortPair().first, spec.getOpPortPair().second);
    }
  }
  // opsToErase was filled in list order, so one iterator moving alongside the list finds each
  // entry. The assertion after the loop confirms that none was missed.
  auto toEraseIt = opsToErase.begin();
  std::vector<Operation*> kept;
  for (Operation* op : description->m_operations) {
    if (toEraseIt != opsToErase.end() && *toEraseIt == op) {
      ++toEraseIt;
      delete op;
    } else {
      kept.push_back(op);
    }
  }
  ZARN_ASSERT(toEraseIt == opsToErase.end(), nullptr);
  // The copies go to the end. If constant 1 feeds three inputs of operation 2, the copies get
  // identifiers 3, 4 and 5, and the list becomes 2, 3, 4, 5.
  kept.insert(kept.end(), newConstants.begin(), newConstants.end());
  // Until this assignment the old list still holds pointers to the constants deleted above, so
  // nothing may walk it in between.
  description->m_operations = kept;
  return description;
}

} // namespace folder
