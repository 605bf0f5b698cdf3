// The design cache of the control block and its folding-mode check.

#include "design_cache.h"

#include <fstream>

#include "feature_settings.h"
#include "mex.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/tblock.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/nodevalue.h"
#include "vorsk/xmlservices.h"

namespace {

// While it lives, the kit's diagnostics of the context are dropped: the
// cache file is read silently, and a file that cannot be read only turns
// caching off.
class SilentKit : public vorsk::ContextListener {
public:
  explicit SilentKit(vorsk::Context* context) : m_context(context), m_previous(context->getListener()) {
    m_context->setListener(this);
  }
  ~SilentKit() { m_context->setListener(m_previous); }
  SilentKit(const SilentKit&) = delete;
  SilentKit& operator=(const SilentKit&) = delete;
  void logMessage(int, const std::string&, const vorsk::log::LogParams&) override {}

private:
  vorsk::Context* m_context;
  vorsk::ContextListener* m_previous;
};

// Fills the design from the cache file; false when the file is missing or
// could not be read whole.
bool readCacheFile(const std::string& path, vorsk::Design& cacheDesign) {
  std::ifstream in(path, std::ios::binary);
  if (!in.good()) return false;
  SilentKit silent(cacheDesign.getContext());
  vorsk::XMLServices xml;
  xml.fromXML(in, cacheDesign, vorsk::XMLServices::silentErrorFunc);
  return in.good();
}

} // namespace

CacheCheckState::CacheCheckState() = default;
CacheCheckState::~CacheCheckState() = default;

bool valuesMatch(const vorsk::Value* a, const vorsk::Value* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (const auto* na = dynamic_cast<const vorsk::NodeValue*>(a)) {
    const auto* nb = dynamic_cast<const vorsk::NodeValue*>(b);
    return nb && na->getPath() == nb->getPath();
  }
  if (const auto* ta = dynamic_cast<const vorsk::TupleValue*>(a)) {
    const auto* tb = dynamic_cast<const vorsk::TupleValue*>(b);
    if (!tb || ta->size() != tb->size()) return false;
    for (size_t i = 0; i < ta->size(); ++i)
      if (!valuesMatch(ta->at(i).get_ptr(), tb->at(i).get_ptr())) return false;
    return true;
  }
  return false;
}

bool paramsMatch(const vorsk::Node& a, const vorsk::Node& b) {
  if (a.param_size() != b.param_size()) return false;
  for (auto it = a.param_begin(); it != a.param_end(); ++it)
    if (!valuesMatch(it->second.get_ptr(), b.getParam(it->first).get_ptr())) return false;
  return true;
}

bool nodesMatch(const vorsk::Node& a, const vorsk::Node& b) {
  if (a.size() != b.size() || !paramsMatch(a, b)) return false;
  for (const vorsk::Node& child : a) {
    const vorsk::Node* other = b.getChild(child.getName());
    if (!other || !nodesMatch(child, *other)) return false;
  }
  return true;
}

bool hasNoUnsupportedBlocks(const vorsk::Model& model) {
  const vorsk::Value* unsupported = vorsk::A_UNSUPPORTED_BLOCK.get(model.getContext()).get_ptr();
  const vorsk::PureValueRef typeKey = vorsk::A_BLOCK_TYPE.get(model.getContext());
  for (const vorsk::Block& block : model)
    if (block.getParam(typeKey).get_ptr() == unsupported) return false;
  return true;
}

void checkSubsystemAgainstCache(TBlock* block, void* context) {
  auto* subsystem = dynamic_cast<TSubSystemBlock*>(block);
  if (!subsystem || !subsystem->GetKitModel()) return;
  auto& state = *static_cast<CacheCheckState*>(context);
  const vorsk::Model& model = *subsystem->GetKitModel();
  const vorsk::Node* cached =
      state.cachingEnabled && state.cacheDesign ? state.cacheDesign->getChild(model.getName()) : nullptr;
  CacheResult result;
  result.subsystem = subsystem;
  if (!state.cachingEnabled) result.reason = "caching disabled";
  else if (!hasNoUnsupportedBlocks(model)) result.reason = "found unsupported blocks";
  else if (!cached) result.reason = "not found in cache";
  else if (nodesMatch(model, *cached)) result.regenerate = false;
  else result.reason = "does not match cache";
  state.results.push_back(std::move(result));
}

void readDesignCache(CacheCheckState& state, const vorsk::Design& design, TSubSystemBlock* top,
                     const std::string& cacheFilePath) {
  state.cachingEnabled = control_features::enableCaching();
  state.logCaching = control_features::logCaching();
  if (state.logCaching) mexPrintf("OSRLA: Caching is %s.\n", state.cachingEnabled ? "enabled" : "disabled");
  if (state.cachingEnabled) {
    state.cacheDesign = std::make_unique<vorsk::Design>(design.getContext());
    if (!readCacheFile(cacheFilePath, *state.cacheDesign)) {
      state.cachingEnabled = false;
      if (state.logCaching) mexPrintf("OSRLA: Cannot read cache file, caching disabled.\n");
    }
  }
  if (state.cachingEnabled && !paramsMatch(design, *state.cacheDesign)) {
    state.cachingEnabled = false;
    if (state.logCaching) mexPrintf("OSRLA: Design-level parameters mismatch, caching disabled.\n");
  }
  if (top) top->ApplyToAllBlocks(checkSubsystemAgainstCache, &state);
}

void applyCacheResults(const CacheCheckState& state) {
  for (const CacheResult& result : state.results) {
    TSubSystemBlock* subsystem = result.subsystem;
    if (result.regenerate) {
      TSubSystemBlock* target = subsystem;
      for (TSubSystemBlock* s = subsystem; s; s = s->m_parent) {
        if (s->getSynthesisStyle() != 0) {
          target = s;
          break;
        }
      }
      if (CModel* model = target->GetModel()) model->EnableGeneration(4);
      if (state.logCaching)
        mexPrintf("OSRLA: Generation enabled for '%s' (%s)\n", subsystem->m_path.c_str(), result.reason.c_str());
    } else {
      if (CModel* model = subsystem->GetModel()) model->EnableGeneration(0);
      if (state.logCaching) mexPrintf("OSRLA: Generation disabled for '%s' (%s)\n", subsystem->m_path.c_str(), "cache valid");
    }
  }
}

namespace {

void checkFoldingBlock(TBlock* block, void*) {
  auto* subsystem = dynamic_cast<TSubSystemBlock*>(block);
  if (!subsystem) return;
  const auto* folding = dynamic_cast<const TFoldingBlock*>(subsystem->FindTBlock(mqx::sfunc::BLOCK_TYPE_FOLDING));
  if (folding && !folding->getSimRate()) OSRLA_showErrorMessage("ALUFOLDING_HWGENOFF_WITH_CLOCKRATE_ERROR");
}

} // namespace

void CheckForNonWorkingShareMillMode(CControl* control) {
  ZARN_ASSERT(control != NULL, nullptr);
  if (control_features::skipShareMillHWGenOffErrorTest() || control->m_generateHardware) return;
  // Every subsystem of the tree, the top included, once each.
  if (control->m_topBlock) control->m_topBlock->ApplyToAllBlocks(checkFoldingBlock, nullptr);
}
