/*
 * Spreads schedule domains from declared begin and end boundaries over the ports and wires of
 * scheduled models, with a separate result for each instance path. inferDomains descends from the
 * root models and hands the first scheduled model on each path to a DomainInferencer. That turns
 * the boundaries into points, seeds its worklists with them and alternates steps through blocks
 * with steps along connections until nothing new is found. The domains of all runs collect in one
 * DomainAnalysisInfo, while signposts, instance table and initial points are rebuilt for each run.
 */
#include "vorsk/passes/types/domaininfer.h"

#include <deque>
#include <set>
#include <string>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/log.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

// A check whose report carries the given text in place of the expression.
#define DOMAIN_CHECK(cond, text)                                                                         \
  ((cond) ? static_cast<void>(0)                                                                         \
          : ::vorsk::vorskAssertHandler((text), ::vorsk::internal::sourcePath(__FILE__), __LINE__,       \
                                        __PRETTY_FUNCTION__, nullptr))

namespace vorsk {

namespace {

// Gives error parameters a printable text even for an empty reference, which must not be
// dereferenced.
std::string text(const PureValueRef& value) { return value.valid() ? value->toString() : std::string("*INVALID*"); }

log::LogParams param(const std::string& key, const PureValueRef& value) { return log::LogParams(key, text(value)); }

// Orders chains by block address, with a prefix before its extensions: [x] comes before [x, y].
// The addresses are compared as integers because < on unrelated pointers has no specified result.
// This order can change between runs of the program, so it suits map keys but not anything visible
// in the output.
bool lexLess(const RefChain& a, const RefChain& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto pa = reinterpret_cast<std::uintptr_t>(a[i]);
    const auto pb = reinterpret_cast<std::uintptr_t>(b[i]);
    if (pa != pb) return pa < pb;
  }
  return a.size() < b.size();
}

// Compares addresses, not contents, so it holds only while the parameter refers to the same value
// object as the constant.
bool isModelBlock(const Block& block) { return block.findParam(A_BLOCK_TYPE.get_ptr()) == A_MODEL_BLOCK.get_ptr(); }

bool hasBlockType(const Block& block, const StaticString& type) {
  return block.findParam(A_BLOCK_TYPE.get_ptr()) == type.get_ptr();
}

// Only these three output modes start an inference; a model with another mode, or none, is reached
// only through model blocks.
bool isRootModel(const Model& model) {
  const Value* mode = model.findParam(A_SYNTH_OUTPUT_MODE.get_ptr());
  return mode && (mode == A_SYNTH_OUTPUT_HDL_ROOT.get_ptr() || mode == A_SYNTH_OUTPUT_INTERNAL_ROOT.get_ptr() ||
                  mode == A_SYNTH_OUTPUT_STANDALONE_ROOT.get_ptr());
}

} // namespace

// ---------------------------------------------------------------- points

const Wire& DomainPoint::wire() const {
  VORSK_ASSERT(isWire());
  return *mWire;
}

const Port& DomainPoint::port() const {
  VORSK_ASSERT(isPort());
  return *mPort;
}

const Block& DomainPoint::block() const {
  VORSK_ASSERT(valid());
  // Exactly one of the two pointers is set in a valid point, so a null wire means the port is
  // there.
  return mWire ? mWire->getBlock() : mPort->getBlock();
}

// The chain is part of the identity: the same port in two instances of its model makes two
// different points.
bool DomainPoint::operator==(const DomainPoint& other) const {
  return mWire == other.mWire && mPort == other.mPort && mRefChain == other.mRefChain;
}

// Must compare the same three members as operator==, or the sets and maps keyed by points would
// merge distinct points or keep equal ones twice.
bool DomainPoint::operator<(const DomainPoint& other) const {
  const auto wa = reinterpret_cast<std::uintptr_t>(mWire);
  const auto wb = reinterpret_cast<std::uintptr_t>(other.mWire);
  if (wa != wb) return wa < wb;
  const auto pa = reinterpret_cast<std::uintptr_t>(mPort);
  const auto pb = reinterpret_cast<std::uintptr_t>(other.mPort);
  if (pa != pb) return pa < pb;
  return lexLess(mRefChain, other.mRefChain);
}

// ---------------------------------------------------------------- handlers

std::vector<std::pair<DomainPoint, PureValueRef>> DomainPropagationHandler::inferStatic(const Block&,
                                                                                        const RefChain&) const {
  // By default a block fixes no domains itself, so its points get theirs only from boundaries and
  // propagation.
  return {};
}

// Nothing crosses the block, so each of its points must be reached from a boundary, a static
// domain or a connection.
std::vector<DomainPoint> IndependentPortsDomainHandler::propagateFromPoint(const DomainPoint&) const { return {}; }

// Pairs ports and wires by name: a domain on port "a" moves to wire "a" and back, and to no other
// point of the block. A name without a partner ends the spread there.
std::vector<DomainPoint> PassthroughDomainHandler::propagateFromPoint(const DomainPoint& point) const {
  std::vector<DomainPoint> result;
  if (!point.valid()) return result;
  const Block& block = point.block();
  const RefChain chain = point.refChain();
  if (point.isPort()) {
    if (const Wire* wire = block.getWire(point.port().getName())) result.emplace_back(*wire, chain);
  } else {
    if (const Port* port = block.getPort(point.wire().getName())) result.emplace_back(*port, chain);
  }
  return result;
}

// Treats the block as one unit: a domain on any port or wire reaches all the others. With two
// ports and one wire, a point on the first port yields the wire and the second port. The starting
// point is left out by address.
std::vector<DomainPoint> DefaultDomainPropagationHandler::propagateFromPoint(const DomainPoint& point) const {
  std::vector<DomainPoint> result;
  if (!point.valid()) return result;
  const Block& block = point.block();
  const RefChain chain = point.refChain();
  for (const Wire& wire : block) {
    if (point.isWire() && &point.wire() == &wire) continue;
    result.emplace_back(wire, chain);
  }
  for (const Port& port : block.ports()) {
    if (point.isPort() && &point.port() == &port) continue;
    result.emplace_back(port, chain);
  }
  return result;
}

// ---------------------------------------------------------------- results

PureValueRef DomainAnalysisInfo::getDomain(const Port& port, const RefChain& refChain) const {
  // Looks up the pair of port and chain. An empty reference means no domain has been recorded,
  // which setPointDomain takes as a new point.
  auto it = mPortDomains.find(PortKey(&port, refChain));
  return it == mPortDomains.end() ? PureValueRef() : it->second;
}

PureValueRef DomainAnalysisInfo::getDomain(const Wire& wire, const RefChain& refChain) const {
  auto it = mWireDomains.find(WireKey(&wire, refChain));
  return it == mWireDomains.end() ? PureValueRef() : it->second;
}

PureValueRef DomainAnalysisInfo::getDomain(const DomainPoint& point) const {
  if (point.isPort()) return getDomain(point.port(), point.chain());
  if (point.isWire()) return getDomain(point.wire(), point.chain());
  return PureValueRef();
}

// Replaces any earlier entry without a report; detecting conflicts is left to setPointDomain.
void DomainAnalysisInfo::setDomain(const Port& port, const RefChain& refChain, const PureValueRef& domain) {
  mPortDomains[PortKey(&port, refChain)] = domain;
}

void DomainAnalysisInfo::setDomain(const Wire& wire, const RefChain& refChain, const PureValueRef& domain) {
  mWireDomains[WireKey(&wire, refChain)] = domain;
}

void DomainAnalysisInfo::setDomain(const DomainPoint& domainPoint, const PureValueRef& domain) {
  VORSK_ASSERT(domainPoint.valid());
  if (domainPoint.isPort())
    setDomain(domainPoint.port(), domainPoint.chain(), domain);
  else
    setDomain(domainPoint.wire(), domainPoint.chain(), domain);
}

namespace DomainInference {

// ---------------------------------------------------------------- model instances

namespace internal {

// Null covers every failing case: another block type, a missing parameter, a value that is not a
// node value, or a node that is not a model. Callers need just the one test.
const Model* referredModel(const Block& block) {
  if (!isModelBlock(block)) return nullptr;
  const NodeValue* nodeValue = dynamic_cast<const NodeValue*>(block.findParam(A_MODEL_NODE.get_ptr()));
  return nodeValue ? dynamic_cast<const Model*>(nodeValue->getNode()) : nullptr;
}

// Following the block is a cycle when the referred model is the block's own model or holds one of
// the chain's blocks. With chain [b1], b1 lying in model R, a block that refers to R again closes
// a cycle. It reports the cycle itself, so callers only skip the block.
bool closesModelCycle(const Block& modelBlock, const Model& referred, const RefChain& refChain) {
  bool cycle = &modelBlock.getModel() == &referred;
  for (const Block* outer : refChain)
    if (outer && &outer->getModel() == &referred) cycle = true;
  if (cycle) util::reportRecursiveModelReference(modelBlock, referred);
  return cycle;
}

} // namespace internal

namespace {

// Records one chain per path, so a model used by two blocks of the same parent gets two entries.
// The chain is a single shared buffer: the table takes a copy, and each push must be undone by the
// pop, or sibling blocks would inherit a wrong path. The cycle test is what ends the recursion
// when models refer to each other.
void collectRecursive(ModelInstanceTable& table, const Model& model, RefChain& chain) {
  table[&model].push_back(chain);
  for (const Block& block : model) {
    const Model* referred = internal::referredModel(block);
    if (!referred || internal::closesModelCycle(block, *referred, chain)) continue;
    chain.push_back(&block);
    collectRecursive(table, *referred, chain);
    chain.pop_back();
  }
}

} // namespace

// Appends to the table without clearing it, so calls for several starting models add up. The
// working copy leaves the caller's chain untouched.
void collectModelInstances(ModelInstanceTable& table, const Model& model, const RefChain& refChain) {
  RefChain chain = refChain;
  collectRecursive(table, model, chain);
}

// ---------------------------------------------------------------- parameter

DomainDeliminators parseScheduledDomainsParameter(const Model& model) {
  DomainDeliminators result;
  // A missing parameter and one that is not a tuple both end up as null here and mean a model
  // without boundaries.
  const PureTupleValue* specs = dynamic_cast<const PureTupleValue*>(model.findParam(A_SYNTH_SCHEDULE_DOMAINS.get_ptr()));
  if (!specs) return result;

  const log::LogParams modelName = param("modelName", model.getName());
  for (const PureValueRef& spec : *specs) {
    const log::LogParams specParams = param("boundarySpec", spec) % modelName;
    const PureTupleValue* specTuple = dynamic_cast<const PureTupleValue*>(spec.get_ptr());
    // Each entry has the form (domain, begin or end word, signpost), and the signpost is itself a
    // triple of block name, wire or port tag, and point name. A malformed entry is reported and
    // skipped, while the remaining ones are still read.
    if (!specTuple || specTuple->size() != 3) {
      log::error("BAD_DOMAIN_BOUNDARY_SPEC", specParams);
      continue;
    }
    const PureValueRef domain = specTuple->maybeAt(0);
    const PureValueRef word = specTuple->maybeAt(1);
    const PureValueRef signpost = specTuple->maybeAt(2);

    const bool isBegin = word == A_SCHEDULE_DOMAIN_BEGIN;
    if (!isBegin && !(word == A_SCHEDULE_DOMAIN_END))
      log::error("BAD_DOMAIN_BOUNDARY_SPEC_BEGINEND", param("beginOrEnd", word) % specParams);
    if (!domain.valid()) {
      log::error("BAD_DOMAIN_BOUNDARY_SPEC_INVALIDDOMAIN", specParams);
      continue;
    }

    const PureTupleValue* post = dynamic_cast<const PureTupleValue*>(signpost.get_ptr());
    if (!post || post->size() != 3) {
      // A signpost that is not a tuple is logged as "*INVALID*"; a tuple of the wrong size is
      // logged with its contents.
      log::error("BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST",
                 param("signpost", post ? signpost : PureValueRef()) % specParams);
      continue;
    }
    const log::LogParams postParams = param("signpost", signpost) % specParams;
    const PureValueRef blockName = post->maybeAt(0);
    const PureValueRef tag = post->maybeAt(1);
    const PureValueRef pointName = post->maybeAt(2);
    if (!blockName.valid()) {
      log::error("BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST", postParams);
      continue;
    }
    const bool isWireTag = tag == A_WIRE_TAG;
    if (!isWireTag && !(tag == A_PORT_TAG)) log::error("BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST", postParams);
    if (!pointName.valid()) {
      log::error("BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST", postParams);
      continue;
    }

    // Names are resolved within this model only, so a boundary cannot refer to a block inside a
    // model that it instantiates.
    const Block* block = model.getBlock(blockName);
    const log::LogParams blockParams = param("blockName", blockName) % postParams;
    if (!block) {
      log::error("BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST_NOBLOCK", blockParams);
      continue;
    }

    DomainDeliminator entry;
    entry.domain = domain;
    // 0 is a begin and 1 an end; both propagation steps test these numbers to decide which
    // directions are closed.
    entry.kind = isBegin ? 0 : 1;
    entry.block = block;
    if (isWireTag) {
      entry.wire = block->getWire(pointName);
      if (!entry.wire) {
        log::error("BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST_NOWIRE", param("wireName", pointName) % blockParams);
        continue;
      }
    } else {
      entry.port = block->getPort(pointName);
      if (!entry.port) {
        log::error("BAD_DOMAIN_BOUNDARY_SPEC_BADSIGNPOST_NOPORT", param("portName", pointName) % blockParams);
        continue;
      }
    }
    (entry.kind == 0 ? result.begins : result.ends).push_back(entry);
  }
  return result;
}

// ---------------------------------------------------------------- inference

// The working state of one inferDomains call.
class DomainInferencer {
public:
  // Inside the initializer, info names the parameter, so the member holds the address of the
  // caller's object. That object must outlive the inferencer.
  DomainInferencer(const Design& design, DomainAnalysisInfo& info) : mDesign(design), info(&info) {}

  // Leaves the results alone, because they accumulate over all scheduled models of the design.
  void reset() {
    modelInstances.clear();
    signposts.clear();
    mInitialPoints.clear();
  }

  DomainDeliminators gatherDeliminators(const Model& model);
  void setUpSignposts(const Model& model, const RefChain& refChain, const DomainDeliminators& deliminators);
  std::vector<DomainPoint> setAndGetInitialPoints(const DomainDeliminators& deliminators);
  bool setPointDomain(const DomainPoint& point, const PureValueRef& domain);
  std::vector<DomainPoint> propagateBlocksStep(const std::vector<DomainPoint>& points);
  std::vector<DomainPoint> propagateConnectionsStep(const std::vector<DomainPoint>& points);
  void inferScheduledModel(const Model& model, const RefChain& refChain);

private:
  // Relies on the parser setting exactly one of wire and port in every entry it returns.
  static DomainPoint pointOf(const DomainDeliminator& entry, const RefChain& chain) {
    return entry.wire ? DomainPoint(*entry.wire, chain) : DomainPoint(*entry.port, chain);
  }
  const DomainDeliminator* signpostAt(const DomainPoint& point) const {
    auto it = signposts.find(point);
    return it == signposts.end() ? nullptr : &it->second;
  }
  const std::vector<RefChain>& chainsOf(const Model& model) const {
    // Static because a reference to it is returned; a local vector would be gone by then.
    static const std::vector<RefChain> kNone;
    auto it = modelInstances.find(&model);
    return it == modelInstances.end() ? kNone : it->second;
  }
  // Only points whose domain is new go on the worklist. Without this filter a feedback loop would
  // keep the propagation running forever.
  void offer(const DomainPoint& point, const PureValueRef& domain, std::vector<DomainPoint>& found) {
    if (setPointDomain(point, domain)) found.push_back(point);
  }

  const Design& mDesign;
  ModelInstanceTable modelInstances;
  std::map<DomainPoint, DomainDeliminator> signposts;
  DomainAnalysisInfo* info;
  DefaultDomainPropagationHandler defaultHandler;
  // The boundary points already given their initial domain in this run.
  std::set<DomainPoint> mInitialPoints;
};

// Collects the boundaries of the model and of the scheduled models reachable through scheduled
// ones. The visited set makes each model contribute once, even when several blocks refer to it,
// and ends the walk on cyclic references. Instances play no part yet; setUpSignposts multiplies
// the entries by chain.
DomainDeliminators DomainInferencer::gatherDeliminators(const Model& model) {
  DomainDeliminators result;
  std::set<const Model*> visited;
  std::deque<const Model*> queue{&model};
  while (!queue.empty()) {
    const Model* current = queue.front();
    queue.pop_front();
    if (!visited.insert(current).second) continue;
    DomainDeliminators own = parseScheduledDomainsParameter(*current);
    result.begins.insert(result.begins.end(), own.begins.begin(), own.begins.end());
    result.ends.insert(result.ends.end(), own.ends.begin(), own.ends.end());
    for (const Block& block : *current) {
      const Model* referred = internal::referredModel(block);
      if (referred && util::isScheduledModel(*referred)) queue.push_back(referred);
    }
  }
  return result;
}

void DomainInferencer::setUpSignposts(const Model& model, const RefChain& refChain,
                                      const DomainDeliminators& deliminators) {
  // The table must be rebuilt before the loops below, since chainsOf reads it both here and when
  // the initial points are set.
  modelInstances.clear();
  collectModelInstances(modelInstances, model, refChain);
  for (const auto* list : {&deliminators.begins, &deliminators.ends}) {
    for (const DomainDeliminator& entry : *list) {
      DOMAIN_CHECK(entry.block != nullptr, "postInfo.blockPtr != NULL");
      const Model& entryModel = entry.block->getModel();
      // One entry becomes a signpost in every instance of its model: with chains [b1] and [b2], a
      // boundary on a wire yields two points.
      for (const RefChain& chain : chainsOf(entryModel)) {
        const DomainPoint point = pointOf(entry, chain);
        if (signposts.count(point))
          log::error("BAD_DOMAIN_MULTIPLE_SIGNPOSTS",
                     param("blockName", point.block().getName()) % param("modelName", entryModel.getName()));
        // The later entry wins. Begins are entered before ends, so an end replaces a begin at the
        // same point.
        signposts[point] = entry;
      }
    }
  }
}

// Needs the signposts and the instance table already filled. It records the starting domains
// directly and returns their points, which seed both worklists of the propagation.
std::vector<DomainPoint> DomainInferencer::setAndGetInitialPoints(const DomainDeliminators& deliminators) {
  std::vector<DomainPoint> result;
  for (const auto* list : {&deliminators.begins, &deliminators.ends}) {
    for (const DomainDeliminator& entry : *list) {
      DOMAIN_CHECK(entry.block != nullptr, "postInfo.blockPtr != NULL");
      for (const RefChain& chain : chainsOf(entry.block->getModel())) {
        const DomainPoint point = pointOf(entry, chain);
        // A point named by two boundaries was reported when the signposts
        // were set up; it starts once, with the boundary that won there.
        if (!mInitialPoints.insert(point).second) continue;
        // Runs start from different chains, so no earlier run can have given this point a domain,
        // and this run has not begun to spread any.
        const PureValueRef existingDomain = info->getDomain(point);
        DOMAIN_CHECK(!existingDomain.valid(), "!existingDomain.valid()");
        const DomainDeliminator* post = signpostAt(point);
        info->setDomain(point, post ? post->domain : entry.domain);
        result.push_back(point);
      }
    }
  }
  // Static domains, model by model in the design's (name) order so that the
  // outcome never depends on where the models lie in memory.
  for (const Model& model : mDesign) {
    // Only models instantiated below the current scheduled model take part; the others have no
    // chains here.
    auto it = modelInstances.find(&model);
    if (it == modelInstances.end()) continue;
    for (const RefChain& chain : it->second) {
      for (const Block& block : model) {
        const DomainPropagationHandler* handler = block.getHandler<DomainPropagationHandler>();
        if (!handler) continue;
        for (const auto& [point, domain] : handler->inferStatic(block, chain)) {
          // An empty domain would make the point look new on every visit.
          if (!point.valid() || !domain.valid()) continue;
          info->setDomain(point, domain);
          result.push_back(point);
        }
      }
    }
  }
  return result;
}

// Returns true only when the point had no domain before, which bounds the propagation by the
// number of points. At a signpost the boundary's own domain takes the place of the offered one: if
// A arrives at a boundary of B, the comparison is B with B, and the spread of A ends there without
// an error. Elsewhere a different domain is reported and the first one stays.
bool DomainInferencer::setPointDomain(const DomainPoint& point, const PureValueRef& givenDomain) {
  const DomainDeliminator* post = signpostAt(point);
  const PureValueRef domain = post ? post->domain : givenDomain;
  if (!domain.valid()) return false;
  const PureValueRef existing = info->getDomain(point);
  if (!existing.valid()) {
    info->setDomain(point, domain);
    return true;
  }
  if (existing == domain) return false;

  const Block& block = point.block();
  const log::LogParams common = param("overwritingDomain", domain) % param("existingDomain", existing) %
                                param("blockName", block.getName()) %
                                param("modelName", block.getModel().getName());
  if (point.isPort()) {
    log::error("BAD_DOMAIN_OVERWRITING_DOMAIN_INPUT", param("portName", point.port().getName()) % common);
  } else {
    DOMAIN_CHECK(point.isWire(), "point.isWire()");
    log::error("BAD_DOMAIN_OVERWRITING_DOMAIN_OUTPUT", param("wireName", point.wire().getName()) % common);
  }
  return false;
}

// Carries each point's domain through its block with the block's handler, or the default one if it
// has none.
std::vector<DomainPoint> DomainInferencer::propagateBlocksStep(const std::vector<DomainPoint>& points) {
  std::vector<DomainPoint> found;
  for (const DomainPoint& point : points) {
    if (const DomainDeliminator* post = signpostAt(point)) {
      // An end on a port keeps the domain in front of the block, and a begin on a wire keeps it
      // behind. The other two cases go through: a begin on a port enters the block, and an end on
      // a wire reaches back into it.
      if ((post->kind == 1 && point.isPort()) || (post->kind == 0 && point.isWire())) continue;
    }
    const Block& block = point.block();
    const DomainPropagationHandler* handler = block.getHandler<DomainPropagationHandler>();
    if (!handler) handler = &defaultHandler;
    const std::vector<DomainPoint> targets = handler->propagateFromPoint(point);
    const PureValueRef domain = info->getDomain(point);
    for (const DomainPoint& target : targets) offer(target, domain, found);
  }
  return found;
}

// Makes one step along connections and across model borders; longer paths come from repeated
// calls. Down follows the data from a wire to the ports it drives, up goes back from a port to its
// wire.
std::vector<DomainPoint> DomainInferencer::propagateConnectionsStep(const std::vector<DomainPoint>& points) {
  std::vector<DomainPoint> found;
  for (const DomainPoint& point : points) {
    const DomainDeliminator* post = signpostAt(point);
    // An end closes the downward direction and a begin the upward one. A point without a signpost
    // spreads both ways.
    const bool down = !(post && post->kind == 1);
    const bool up = !(post && post->kind == 0);
    const PureValueRef domain = info->getDomain(point);
    const RefChain& chain = point.chain();
    const Block& block = point.block();

    if (point.isWire()) {
      const Wire& wire = point.wire();
      if (down)
        for (const Port& port : wire.ports()) offer(DomainPoint(port, chain), domain, found);
      // A wire of an input block is continued outside by the port of the same name on the
      // enclosing model block. An empty chain has no enclosing block.
      if (up && hasBlockType(block, A_INPUT_BLOCK) && !chain.empty()) {
        const Block* parentModelBlockPtr = chain.back();
        DOMAIN_CHECK(parentModelBlockPtr != nullptr, "parentModelBlockPtr != NULL");
        // Leaving the instance drops its last block: from chain [b1, b2] the point moves to a port
        // of b2 with chain [b1].
        const RefChain outer(chain.begin(), chain.end() - 1);
        const Port* port = parentModelBlockPtr->getPort(wire.getName());
        // The domain stays among scheduled models. For the topmost one the parent is not
        // scheduled, so the spread stops at its border.
        if (port && util::isScheduledModel(parentModelBlockPtr->getModel()))
          offer(DomainPoint(*port, outer), domain, found);
      }
      if (up) {
        const Model* referred = internal::referredModel(block);
        if (referred && util::isScheduledModel(*referred)) {
          // Entering the referred model adds this block: from chain [b1] at block b2, the output
          // block's port is addressed with [b1, b2].
          RefChain inner = chain;
          inner.push_back(&block);
          const Block* output = referred->getOutputBlock();
          const Port* port = output ? output->getPort(wire.getName()) : nullptr;
          if (port) offer(DomainPoint(*port, inner), domain, found);
        }
      }
    } else {
      const Port& port = point.port();
      if (up) offer(DomainPoint(port.getWire(), chain), domain, found);
      // The mirror of the input case: a port of an output block continues at the enclosing model
      // block's wire of the same name.
      if (down && hasBlockType(block, A_OUTPUT_BLOCK) && !chain.empty()) {
        const Block* parentModelBlockPtr = chain.back();
        DOMAIN_CHECK(parentModelBlockPtr != nullptr, "parentModelBlockPtr != NULL");
        const RefChain outer(chain.begin(), chain.end() - 1);
        const Wire* wire = parentModelBlockPtr->getWire(port.getName());
        if (wire && util::isScheduledModel(parentModelBlockPtr->getModel()))
          offer(DomainPoint(*wire, outer), domain, found);
      }
      if (down) {
        const Model* referred = internal::referredModel(block);
        if (referred && util::isScheduledModel(*referred)) {
          RefChain inner = chain;
          inner.push_back(&block);
          // Going down into a model leads from the model block's port to the input block's wire of
          // the same name.
          const Block* input = referred->getInputBlock();
          const Wire* wire = input ? input->getWire(port.getName()) : nullptr;
          if (wire) offer(DomainPoint(*wire, inner), domain, found);
        }
      }
    }
  }
  return found;
}

// The order is fixed: reset drops the previous run's state, signposts need the gathered
// boundaries, and the initial points need the signposts.
void DomainInferencer::inferScheduledModel(const Model& model, const RefChain& refChain) {
  reset();
  const DomainDeliminators deliminators = gatherDeliminators(model);
  setUpSignposts(model, refChain, deliminators);
  const std::vector<DomainPoint> initial = setAndGetInitialPoints(deliminators);

  // Initial points go both ways, as nothing has been tried from them yet.
  std::vector<DomainPoint> throughBlocks = initial;
  std::vector<DomainPoint> alongConnections = initial;
  while (!throughBlocks.empty() || !alongConnections.empty()) {
    const std::vector<DomainPoint> fromBlocks = propagateBlocksStep(throughBlocks);
    throughBlocks.clear();
    // Points reached through a block are followed only along connections, not through the block
    // again. A handler therefore has to return everything its block links to the point, not just
    // the nearest part.
    alongConnections.insert(alongConnections.end(), fromBlocks.begin(), fromBlocks.end());
    const std::vector<DomainPoint> fromConnections = propagateConnectionsStep(alongConnections);
    alongConnections.clear();
    // Points reached along a connection need both steps: a port may lead into its block, and a
    // wire found from one port also drives others.
    throughBlocks.insert(throughBlocks.end(), fromConnections.begin(), fromConnections.end());
    alongConnections.insert(alongConnections.end(), fromConnections.begin(), fromConnections.end());
  }
}

// Walks each root breadth first, carrying the chain of model blocks. For a root with block b1
// referring to scheduled model M, M is inferred with chain [b1].
DomainAnalysisInfo inferDomains(const Design& design) {
  DomainAnalysisInfo result;
  DomainInferencer inferencer(design, result);
  for (const Model& root : design) {
    if (!isRootModel(root)) continue;
    std::deque<std::pair<const Model*, RefChain>> queue;
    queue.emplace_back(&root, RefChain());
    while (!queue.empty()) {
      // Copied by value, because pop_front destroys the element that a reference would point into.
      const auto [model, chain] = queue.front();
      queue.pop_front();
      if (util::isScheduledModel(*model)) {
        inferencer.inferScheduledModel(*model, chain);
        // The walk does not go below a scheduled model. Its scheduled submodels are covered by the
        // same run, and visiting them again would seed points that already have a domain.
        continue;
      }
      for (const Block& block : *model) {
        const Model* referred = internal::referredModel(block);
        if (!referred || internal::closesModelCycle(block, *referred, chain)) continue;
        RefChain inner = chain;
        inner.push_back(&block);
        queue.emplace_back(referred, std::move(inner));
      }
    }
  }
  return result;
}

} // namespace DomainInference

} // namespace vorsk
