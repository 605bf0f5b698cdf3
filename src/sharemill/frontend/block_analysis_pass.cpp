/*
 * Summarises each model by the distinct shapes of its blocks. The pass obtains a reference chain
 * and the inferred types, then reduces every block of the model to a signature; an ordered set
 * whose comparison is keyLess drops the repeats before the rest are printed. A signature holds
 * only collected handles, and its key tuple is rebuilt for each comparison and again for printing,
 * so whatever constructKey leaves out neither separates two blocks nor shows in the log.
 */
#include "sharemill/frontend/block_analysis_pass.h"

#include <fstream>
#include <set>

#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::PureValueRef;
using vorsk::TupleValue;
using vorsk::Value;
using vorsk::ValueRefBase;

// An empty parameter gives a null pointer, which the cast passes through as null, so callers need
// no check of their own.
vorsk::Model* modelOfNodeParam(const ValueRefBase<const Value>& param) {
  const auto* node = dynamic_cast<const vorsk::NodeValue*>(param.get_ptr());
  return node ? dynamic_cast<vorsk::Model*>(node->getNode()) : nullptr;
}

VORSK_PASS_DEFINITIONS(BlockAnalysisPass)
BlockAnalysisPass::BlockAnalysisPass() = default;
BlockAnalysisPass::~BlockAnalysisPass() = default;

void BlockAnalysisPass::declare(vorsk::PassDeclarations& declarations) {
  // These are the two passes that apply fetches from the context; a pass fetched there has to be
  // declared here as well.
  declarations.requirePass(vorsk::ModelTreePass::sName, vorsk::ParamContext());
  declarations.requirePass(vorsk::GlobalTypePass::sName, vorsk::ParamContext());
}

void BlockAnalysisPass::apply(vorsk::PassContext& context) {
  auto* tree = context.getPass<vorsk::ModelTreePass>();
  auto* types = context.getPass<vorsk::GlobalTypePass>();
  // A file that cannot be opened leaves the stream failed: nothing is
  // written, and the walk goes on.
  std::ofstream os("block_analysis.log", std::ios::out | std::ios::trunc);
  for (const vorsk::Model& model : context.getDesign()) {
    // The chain starts empty for each model, and a model without one gets no header line either.
    BlockAnalysisPassImpl::RefChain chain;
    if (tree->getRefChain(model, chain)) BlockAnalysisPassImpl::analyseModel(os, model, chain, *types);
  }
  os.flush();
  os.close();
}

namespace BlockAnalysisPassImpl {

namespace {

// The handle type takes a non-const value, hence the cast; the signature code only reads through
// it.
ValueRefBase<Value> handleOf(const Value* value) {
  return ValueRefBase<Value>(vorsk::FromPtr<Value>(const_cast<Value*>(value)));
}

// A tuple of the values, empty elements kept.
ValueRefBase<Value> tupleOf(const std::vector<ValueRefBase<Value>>& values, vorsk::Context* ctx) {
  std::vector<PureValueRef> pure;
  // Empty elements do not count against purity: a pure value and an empty one still give a pure
  // tuple, while one valid value with no pure form makes the whole tuple an ordinary one.
  bool allPure = true;
  for (const ValueRefBase<Value>& value : values) {
    pure.push_back(PureValueRef(value));
    if (value.valid() && !pure.back().valid()) allPure = false;
  }
  if (allPure) return vorsk::PureTupleValue::get(pure, ctx);
  return TupleValue::get(values, ctx);
}

} // namespace

Blockdex::Blockdex(const Block& block, vorsk::GlobalTypePass& types, const RefChain& chain) {
  vorsk::Context* ctx = block.getContext();
  const PureValueRef blockType = vorsk::A_BLOCK_TYPE.get(ctx);
  m_blockType = handleOf(block[blockType].get_ptr());
  for (auto param = block.param_begin(); param != block.param_end(); ++param) {
    const ValueRefBase<Value> key(param->first);
    // Names and types are pushed in pairs, so index i of both port lists means the same port. The
    // block type is kept out of the parameters because it is the key's first element.
    if (dynamic_cast<const vorsk::NodeValue*>(param->second.get_ptr())) {
      m_portNames.push_back(key);
      m_portTypes.push_back(types.getType(block.getPort(param->first), chain));
    } else if (!(param->first == blockType)) {
      m_paramNames.push_back(key);
      m_paramValueMap[key] = param->second;
    }
  }
  for (const vorsk::Wire& wire : block) {
    m_wireNames.push_back(wire.getName());
    m_wireTypes.push_back(types.getType(wire, chain));
  }
}

ValueRefBase<Value> Blockdex::constructKey() const {
  vorsk::Context* ctx = vorsk::ContextMgr::get();
  std::vector<ValueRefBase<Value>> params;
  // Walking the name list, not the map, keeps the parameters in the order the block gave them.
  for (const ValueRefBase<Value>& name : m_paramNames) {
    auto mapIt = m_paramValueMap.find(name);
    ZARN_ASSERT(mapIt != m_paramValueMap.end(), nullptr);
    params.push_back(TupleValue::get(name, mapIt->second, ctx));
  }
  const TupleValue::Elements key = {m_blockType,           tupleOf(m_portNames, ctx), tupleOf(m_wireNames, ctx),
                                    tupleOf(m_portTypes, ctx), tupleOf(m_wireTypes, ctx), tupleOf(params, ctx)};
  return TupleValue::get(key, ctx);
}

// Two signatures without a key are equivalent, since neither is less than the other, so the set
// keeps one of them.
bool keyLess(const Blockdex& lhs, const Blockdex& rhs) {
  const ValueRefBase<Value> a = lhs.constructKey();
  const ValueRefBase<Value> b = rhs.constructKey();
  // A block without a block type has no key; such blocks come first.
  if (!a.valid() || !b.valid()) return !a.valid() && b.valid();
  return vorsk::DeepValueCmp()(a, b);
}

void analyseModel(std::ostream& os, const vorsk::Model& model, const RefChain& chain, vorsk::GlobalTypePass& types) {
  writeModelHeader(os, 0, model);
  std::set<Blockdex, bool (*)(const Blockdex&, const Blockdex&)> signatures(&keyLess);
  for (const Block& block : model) signatures.insert(Blockdex(block, types, chain));
  for (const Blockdex& signature : signatures) writeKeyLine(signature, os, 1);
}

void writeModelHeader(std::ostream& os, int depth, const vorsk::Node& node) {
  os << makeIndent(depth) << node.getName()->toString() << ":" << std::endl;
}

void writeKeyLine(const Blockdex& signature, std::ostream& os, int depth) {
  os << makeIndent(depth) << signature.constructKey() << std::endl;
}

// A negative depth is clamped to 0, because converted to an unsigned size it would ask for an
// enormous string: 2 gives two tabs, -1 none.
std::string makeIndent(int depth) { return std::string(static_cast<std::size_t>(depth > 0 ? depth : 0), '\t'); }

} // namespace BlockAnalysisPassImpl
} // namespace folder
