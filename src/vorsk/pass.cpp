#include "vorsk/pass.h"

#include <list>
#include <utility>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"

namespace vorsk {

// ---------------------------------------------------------------- parameter sets

ParamContext::ParamContext() = default;
ParamContext::ParamContext(const ParamMap& params) : mParams(params) {}
ParamContext::ParamContext(const ParamContext& other) = default;
ParamContext& ParamContext::operator=(const ParamContext& other) = default;
ParamContext::~ParamContext() = default;

ParamContext ParamContext::operator&(const ParamContext& rhs) const {
  ParamContext result(mParams);
  for (const auto& [name, value] : rhs.mParams) result.mParams[name] = value;
  result.mReturnTarget = rhs.mReturnTarget ? rhs.mReturnTarget : mReturnTarget;
  return result;
}

ParamContext ParamContext::operator&(ParamMap* returnTarget) const {
  ParamContext result(*this);
  result.mReturnTarget = returnTarget;
  return result;
}

// Lexicographic over (name, value identity) pairs in name order.
bool ParamContext::operator<(const ParamContext& rhs) const {
  auto a = mParams.begin();
  auto b = rhs.mParams.begin();
  for (; a != mParams.end() && b != rhs.mParams.end(); ++a, ++b) {
    if (a->first != b->first) return a->first < b->first;
    if (a->second.get_ptr() != b->second.get_ptr()) return a->second.get_ptr() < b->second.get_ptr();
  }
  return a == mParams.end() && b != rhs.mParams.end();
}

bool ParamContext::operator==(const ParamContext& rhs) const {
  if (mParams.size() != rhs.mParams.size()) return false;
  for (auto a = mParams.begin(), b = rhs.mParams.begin(); a != mParams.end(); ++a, ++b)
    if (a->first != b->first || a->second.get_ptr() != b->second.get_ptr()) return false;
  return true;
}

bool ParamContext::operator!=(const ParamContext& rhs) const { return !(*this == rhs); }

bool ParamContext::hasParam(const std::string& paramName) const { return mParams.count(paramName) != 0; }

PureValueRef ParamContext::getParam(const std::string& paramName) const {
  VORSK_ASSERT(hasParam(paramName));
  return mParams.find(paramName)->second;
}

std::vector<std::string> ParamContext::getParamNames() const {
  std::vector<std::string> names;
  names.reserve(mParams.size());
  for (const auto& entry : mParams) names.push_back(entry.first);
  return names;
}

void ParamContext::returnParam(const std::string& paramName, const PureValueRef& value) const {
  if (mReturnTarget) (*mReturnTarget)[paramName] = value;
}

WithParam::WithParam(const std::string& paramName, const PureValueRef& value)
    : ParamContext(ParamMap{{paramName, value}}) {}
WithParam::WithParam(const WithParam& other) = default;
WithParam& WithParam::operator=(const WithParam& other) = default;
WithParam::~WithParam() = default;

// ---------------------------------------------------------------- requests and settings

namespace internal {

PassRequest::PassRequest(const std::string& passName, const ParamContext& passParams)
    : name(passName), params(passParams) {}
PassRequest::PassRequest(const PassRequest& other) = default;
PassRequest& PassRequest::operator=(const PassRequest& other) = default;
PassRequest::~PassRequest() = default;

bool PassRequest::operator<(const PassRequest& rhs) const {
  if (name != rhs.name) return name < rhs.name;
  return params < rhs.params;
}

bool PassRequest::operator==(const PassRequest& rhs) const { return name == rhs.name && params == rhs.params; }

bool PassRequest::operator!=(const PassRequest& rhs) const { return !(*this == rhs); }

DefaultParamSettings::DefaultParamSettings() = default;
DefaultParamSettings::~DefaultParamSettings() = default;

PureValueRef DefaultParamSettings::getParam(const std::string& param) const {
  VORSK_ASSERT(hasParam(param));  // reported as line 100 of this file; keep it there
  return index.find(param)->second->getDefaultValue();
}

void DefaultParamSettings::addDeclaration(const DefaultParamDeclBase* declaration) {
  declarations.push_back(declaration);
}

// The index is built once, from the declarations appended at load time.
void DefaultParamSettings::buildIndex() const {
  if (!index.empty()) return;
  for (const DefaultParamDeclBase* declaration : declarations) index[declaration->getName()] = declaration;
}

bool DefaultParamSettings::hasParam(const std::string& param) const {
  buildIndex();
  return index.count(param) != 0;
}

std::map<std::string, PassCreateFunction>& passFactoryRegistry() {
  static std::map<std::string, PassCreateFunction> gPassFactoryRegistry;
  return gPassFactoryRegistry;
}

std::map<std::string, DefaultParamSettings*>& defaultParamsRegistry() {
  static std::map<std::string, DefaultParamSettings*> gDefaultParamsRegistry;
  return gDefaultParamsRegistry;
}

void registerPass(const std::string& name, PassCreateFunction create, DefaultParamSettings* settings) {
  passFactoryRegistry()[name] = create;
  defaultParamsRegistry()[name] = settings;
}

const DefaultParamSettings& PassInternalInterface::getDefaultParamSettings(const Pass& pass) {
  return pass.__get_class_default_param_settings();
}

const DefaultParamSettings& PassInternalInterface::getDefaultParamSettings(const std::string& passName) {
  const auto& gDefaultParamsRegistry = defaultParamsRegistry();
  auto it = gDefaultParamsRegistry.find(passName);
  VORSK_ASSERT(it != gDefaultParamsRegistry.end() && "Unregistered pass");
  return *it->second;
}

bool PassRequest::paramsOnRequestValid() const {
  const DefaultParamSettings& settings = PassInternalInterface::getDefaultParamSettings(name);
  for (const auto& entry : params.getParams())
    if (!settings.hasParam(entry.first)) return false;
  return true;
}

// The results of one run: the pass instances by request, the request and
// parameter set of each instance, and the design listener that forwards
// changes to the instances.
class PassResultsImpl : public DesignListener {
public:
  PassResultsImpl(Design& design, PassSchedulerState* state) : mDesign(design), mState(state) {
    mDesign.addDesignListener(this);
  }
  PassResultsImpl(const PassResultsImpl&) = delete;
  PassResultsImpl& operator=(const PassResultsImpl&) = delete;

  ~PassResultsImpl() override {
    mDesign.removeDesignListener(this);
    for (auto& entry : mPassMap) delete entry.second;
    mPassMap.clear();
    mPassRequests.clear();
    mPassParams.clear();
  }

  void notifyUnprocessed(Block* block) override {
    forEachPass([block](Pass* pass) { pass->invalidate(*block); });
  }
  void notifyUnprocessed(Model* model) override {
    forEachPass([model](Pass* pass) { pass->invalidate(*model); });
  }
  void notifyUnprocessed(Design* design) override {
    forEachPass([design](Pass* pass) { pass->invalidate(*design); });
  }

  // The instance of the request, made with the registered create function
  // when the run holds none yet.
  Pass* getAddPass(const PassRequest& request, bool* created) {
    *created = false;
    auto found = mPassMap.find(request);
    if (found != mPassMap.end()) return found->second;
    const auto& factories = passFactoryRegistry();
    auto factory = factories.find(request.name);
    Pass* pass = factory == factories.end() ? nullptr : factory->second();
    VORSK_ASSERT(pass && "Missing Pass");
    mPassMap.emplace(request, pass);
    mPassRequests.emplace(pass, request);
    mPassParams.emplace(pass, request.params);
    *created = true;
    return pass;
  }

  void discard(Pass* pass) {
    auto request = mPassRequests.find(pass);
    VORSK_ASSERT(request != mPassRequests.end());
    mPassMap.erase(request->second);
    mPassParams.erase(pass);
    mPassRequests.erase(request);
    delete pass;
  }

  Design& mDesign;
  int mCount = 1;
  PassSchedulerState* mState;
  PassContext::PassMap mPassMap;
  std::map<const Pass*, PassRequest> mPassRequests;
  PassContext::PassParamMap mPassParams;

private:
  // In request order, over a snapshot so that an instance may look at the
  // results while it is told.
  template <class F> void forEachPass(F call) {
    std::vector<Pass*> passes;
    passes.reserve(mPassMap.size());
    for (const auto& entry : mPassMap) passes.push_back(entry.second);
    for (Pass* pass : passes) call(pass);
  }
};

} // namespace internal

PassDeclarations::PassDeclarations() = default;
PassDeclarations::PassDeclarations(const PassDeclarations& other) = default;
PassDeclarations& PassDeclarations::operator=(const PassDeclarations& other) = default;
PassDeclarations::~PassDeclarations() = default;

void PassDeclarations::requirePass(const std::string& passName, const ParamContext& params) {
  internal::PassRequest passRequest(passName, params);
  VORSK_ASSERT(passRequest.paramsOnRequestValid() && "Params in context must be declared for the pass");
  requests.push_back(passRequest);
}

// ---------------------------------------------------------------- passes

Pass::Pass() = default;
Pass::~Pass() = default;
void Pass::apply(PassContext&) {}
void Pass::invalidate(Block&) {}
void Pass::invalidate(Model&) {}
void Pass::invalidate(Design&) {}
void Pass::declare(PassDeclarations&) {}

ModelPass::ModelPass() = default;
ModelPass::~ModelPass() = default;

// The next model is found after each call returns, so a pass may delete or
// add models as it goes: when the model it was given is gone, the walk goes
// on with the first model whose name sorts after that model's name.
void ModelPass::apply(PassContext& context) {
  before(context);
  Design& design = context.getDesign();
  for (Design::iterator it = design.begin(); it != design.end();) {
    Model& model = *it;
    if (!isApplicable(model)) {
      ++it;
      continue;
    }
    PureValueRef name = model.getName();
    ModelPassContext modelContext(model, context);
    apply(modelContext);
    if (design.getModel(name) == &model) {
      ++it;
      continue;
    }
    it = design.begin();
    while (it != design.end() && !NameCmp::less(name.get_ptr(), it->getName().get_ptr())) ++it;
  }
  after(context);
}

void ModelPass::apply(ModelPassContext&) {}
void ModelPass::before(PassContext&) {}
void ModelPass::after(PassContext&) {}
bool ModelPass::isApplicable(const Model&) { return true; }

// ---------------------------------------------------------------- scheduler state

PassSchedulerStateItem::PassSchedulerStateItem() = default;
PassSchedulerStateItem::PassSchedulerStateItem(const PassSchedulerStateItem&) = default;
PassSchedulerStateItem& PassSchedulerStateItem::operator=(const PassSchedulerStateItem&) = default;
PassSchedulerStateItem::~PassSchedulerStateItem() = default;

PassSchedulerState::PassSchedulerState() = default;
PassSchedulerState::PassSchedulerState(const PassSchedulerState& other) = default;
PassSchedulerState& PassSchedulerState::operator=(const PassSchedulerState& other) = default;
PassSchedulerState::~PassSchedulerState() { mItems.clear(); }

void PassSchedulerState::setItemOfState(PureValueRef key, PassSchedulerStateItem* item) {
  mItems[std::move(key)] = item;
}

PassSchedulerStateItem* PassSchedulerState::getItemOfState(PureValueRef key) const {
  auto it = mItems.find(key);
  return it == mItems.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- contexts

PassContext::PassContext(Design& design, PassMap& passes, PassParamMap& passParams, PassSchedulerState* state)
    : mDesign(design), mPassMap(passes), mPassParams(passParams), mState(state) {}

PassSchedulerStateItem* PassContext::lookupStateItem(PureValueRef key) const {
  return mState ? mState->getItemOfState(std::move(key)) : nullptr;
}

Pass* PassContext::getPass(const std::string& passName, const ParamContext& params) const {
  auto it = mPassMap.find(internal::PassRequest(passName, params));
  VORSK_ASSERT(it != mPassMap.end());
  return it->second;
}

Pass* PassContext::getPass(const std::string& passName) const {
  internal::PassRequest plain(passName, ParamContext());
  auto it = mPassMap.lower_bound(plain);
  if (it != mPassMap.end() && it->first == plain) return it->second;
  // The empty set sorts first among the requests of a name.
  int passCount = 0;
  Pass* pass = nullptr;
  for (; it != mPassMap.end() && it->first.name == passName; ++it) {
    ++passCount;
    pass = it->second;
  }
  VORSK_ASSERT(passCount == 1 && "More than one of named pass in context");
  return pass;
}

bool PassContext::hasParam(const Pass* pass, const std::string& paramName) const {
  VORSK_ASSERT(pass != NULL);
  return internal::PassInternalInterface::getDefaultParamSettings(*pass).hasParam(paramName);
}

PureValueRef PassContext::getParam(const Pass* pass, const std::string& paramName) const {
  VORSK_ASSERT(pass != NULL);
  VORSK_ASSERT(hasParam(pass, paramName));
  auto params = mPassParams.find(pass);
  if (params != mPassParams.end() && params->second.hasParam(paramName)) return params->second.getParam(paramName);
  return internal::PassInternalInterface::getDefaultParamSettings(*pass).getParam(paramName);
}

void PassContext::returnParam(const Pass* pass, const std::string& paramName, const PureValueRef& value) const {
  auto params = mPassParams.find(pass);
  if (params != mPassParams.end()) params->second.returnParam(paramName, value);
}

ModelPassContext::ModelPassContext(Model& model, PassMap& passes, PassParamMap& passParams,
                                   PassSchedulerState* state)
    : PassContext(model.getDesign(), passes, passParams, state), mModel(model) {}

ModelPassContext::ModelPassContext(Model& model, PassContext& context)
    : PassContext(context.getDesign(), context.mPassMap, context.mPassParams, context.state()), mModel(model) {}

// ---------------------------------------------------------------- results

PassResults::PassResults() : mImpl(nullptr) {}

PassResults::PassResults(internal::PassResultsImpl* impl) : mImpl(impl) {}

PassResults::PassResults(const PassResults& other) : mImpl(other.mImpl) {
  VORSK_ASSERT(mImpl);
  ++mImpl->mCount;
}

PassResults& PassResults::operator=(const PassResults& other) {
  if (other.mImpl == mImpl) return *this;
  if (other.mImpl) ++other.mImpl->mCount;
  release();
  mImpl = other.mImpl;
  return *this;
}

PassResults::~PassResults() { release(); }

void PassResults::release() {
  internal::PassResultsImpl* impl = mImpl;
  mImpl = nullptr;
  if (impl && --impl->mCount == 0) delete impl;
}

Pass* PassResults::getPass(const std::string& passName, const ParamContext& params) const {
  VORSK_ASSERT(mImpl);
  auto it = mImpl->mPassMap.find(internal::PassRequest(passName, params));
  Pass* pass = it == mImpl->mPassMap.end() ? nullptr : it->second;
  VORSK_ASSERT(pass && "Pass must be required");
  return pass;
}

Pass* PassResults::getPass(const std::string& passName) const {
  VORSK_ASSERT(mImpl);
  const auto& passes = mImpl->mPassMap;
  internal::PassRequest plain(passName, ParamContext());
  auto it = passes.lower_bound(plain);
  Pass* pass = nullptr;
  if (it != passes.end() && it->first == plain) {
    pass = it->second;
  } else {
    int passCount = 0;
    for (; it != passes.end() && it->first.name == passName; ++it, ++passCount) pass = it->second;
    if (passCount != 1) pass = nullptr;
  }
  VORSK_ASSERT(pass && "Pass must be required");
  return pass;
}

// Every request is expanded into a post-order of its declaration tree
// before the first pass is applied; instances that only the expansion made
// are deleted after the last apply.
void PassResults::run(const std::vector<internal::PassRequest>& addedRequests,
                      const std::set<internal::PassRequest>& requiredRequests) {
  VORSK_ASSERT(mImpl);
  internal::PassResultsImpl& impl = *mImpl;
  bool created = false;
  for (const internal::PassRequest& request : requiredRequests) impl.getAddPass(request, &created);

  std::vector<Pass*> applySteps;
  std::vector<Pass*> temporaries;
  for (const internal::PassRequest& root : addedRequests) {
    std::list<Pass*> work;
    std::map<internal::PassRequest, std::set<internal::PassRequest>> depends;
    auto cursor = work.end();
    const internal::PassRequest* declarer = nullptr;
    std::vector<internal::PassRequest> declared{root};
    while (true) {
      for (const internal::PassRequest& passRequest : declared) {
        VORSK_ASSERT(passRequest.paramsOnRequestValid() && "Params in context must be declared for the pass");
        const internal::PassRequest& depRequest = passRequest;
        if (declarer) {
          std::set<internal::PassRequest>& ancestors = depends[depRequest];
          ancestors.insert(*declarer);
          auto declarerAncestors = depends.find(*declarer);
          if (declarerAncestors != depends.end())
            ancestors.insert(declarerAncestors->second.begin(), declarerAncestors->second.end());
        }
        VORSK_ASSERT((depends[depRequest].count(depRequest) == 0) && "Pass dependency cycle");
        Pass* pass = impl.getAddPass(depRequest, &created);
        if (created) temporaries.push_back(pass);
        work.insert(cursor, pass);
      }
      if (cursor == work.begin()) break;
      --cursor;
      PassDeclarations declarations;
      (*cursor)->declare(declarations);
      declared = declarations.getRequiredPasses();
      declarer = &impl.mPassRequests.find(*cursor)->second;
    }
    applySteps.insert(applySteps.end(), work.begin(), work.end());
  }

  for (Pass* pass : applySteps) {
    PassContext context(impl.mDesign, impl.mPassMap, impl.mPassParams, impl.mState);
    pass->apply(context);
  }
  for (Pass* pass : temporaries) impl.discard(pass);
}

// ---------------------------------------------------------------- scheduler

PassScheduler::PassScheduler() : state(nullptr) {}
PassScheduler::PassScheduler(PassSchedulerState* schedulerState) : state(schedulerState) {}
PassScheduler::PassScheduler(const PassScheduler& other) = default;
PassScheduler& PassScheduler::operator=(const PassScheduler& other) = default;
PassScheduler::~PassScheduler() = default;

void PassScheduler::addPass(const std::string& passName, const ParamContext& params) {
  internal::PassRequest passRequest(passName, params);
  VORSK_ASSERT(passRequest.paramsOnRequestValid() && "Params in context must be declared for the pass");
  added.push_back(passRequest);
}

void PassScheduler::requirePass(const std::string& passName, const ParamContext& params) {
  internal::PassRequest passRequest(passName, params);
  VORSK_ASSERT(passRequest.paramsOnRequestValid() && "Params in context must be declared for the pass");
  bool present = false;
  for (const internal::PassRequest& request : added) present = present || request == passRequest;
  if (!present) added.push_back(passRequest);
  required.insert(passRequest);
}

PassResults PassScheduler::apply(Design& design) const {
  PassResults results(new internal::PassResultsImpl(design, state));
  ContextMgr scope(design.getContext());
  results.run(added, required);
  return results;
}

} // namespace vorsk
