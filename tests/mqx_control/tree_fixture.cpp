#include "tree_fixture.h"

#include "mqx_sfunc_common/sim_parameters.h"


namespace mctl_test {

simhost::SFunctionBlock& addControl(simhost::Model& m, const std::string& path) {
  return m.addSFunction(path, "mctl_test_control", {})
      .maskType(product("Control Block"))
      .referenceBlock("advanced_lib/Control Block")
      .priority(1000);
}

simhost::StructureBlock& addSignals(simhost::Model& m, const std::string& path) {
  return m.addSubsystem(path).maskType(product("Signals Block"));
}

simhost::StructureBlock& addDevice(simhost::Model& m, const std::string& path) {
  return m.addSubsystem(path).maskType(product("Device Block"));
}

simhost::SFunctionBlock& addPrimitive(simhost::Model& m, const std::string& path, const std::string& kind, int inputs,
                                      int outputs, const std::string& outputTypes) {
  std::vector<std::string> parameters = {"'" + kind + "'", std::to_string(inputs), std::to_string(outputs)};
  if (!outputTypes.empty()) parameters.push_back("'" + outputTypes + "'");
  return m.addSFunction(path, "sfc_test_prim", parameters)
      .maskType(kPrimitive)
      .functionName(kind)
      .referenceBlock("advanced_lib/" + kind);
}

void addDesign(simhost::Model& m) {
  addControl(m, "top/Control");
  addSignals(m, "top/Signals");
}

TreeRun::TreeRun(simhost::Model& model, const std::string& controlPath) : sim(model) {
  // The design parameters are kit values of the context current when they
  // are read: each run reads them in its own context.
  SimParameters::resetInstance();
  if (!sim.compile() || !sim.start()) {
    m_problem = sim.errorText();
    return;
  }
  scope = std::make_unique<matlab::CurrentHost>(sim.host());
  S = sim.block(controlPath).simstruct();
  cache = new CModelCache(vorsk::ContextMgr::get());
  control = sfunc_test::newControl(controlPath).release();
  cache->registerModel(controlPath, control);
  ssSetUserData(ssGetRootSS(S), cache);
  ssGetPWork(S)[0] = control;
}

TreeRun::~TreeRun() {
  if (control) {
    mqx::sfunc::deleteBlockTree(control->m_topBlock);
    control->m_topBlock = nullptr;
  }
  if (S) ssSetUserData(ssGetRootSS(S), nullptr);
  delete cache;
  SimParameters::resetInstance();
}

matlab::ArrayPtr TreeRun::blockList() {
  matlab::CallResult root = sim.host().call("bdroot", 1, {});
  EXPECT_TRUE(root.ok) << root.error;
  matlab::CallResult r = sim.host().call("getBlocksAndParametersForKitcore", 1, {root.outputs.at(0).get()});
  EXPECT_TRUE(r.ok) << r.error;
  return std::move(r.outputs.at(0));
}

std::int32_t TreeRun::create() {
  matlab::ArrayPtr list = blockList();
  return create(list.get());
}

std::int32_t TreeRun::create(const mxArray* list) {
  if (control->m_topBlock) {
    mqx::sfunc::deleteBlockTree(control->m_topBlock);
    control->m_topBlock = nullptr;
  }
  handles.clear();
  return CreateBlocks(S, list, handles);
}

void setCell(const mxArray* list, size_t row, size_t column, mxArray* value) {
  const size_t rows = mxGetM(list);
  mxArray* l = const_cast<mxArray*>(list);
  mxArray* old = mxGetCell(l, row + rows * column);
  mxSetCell(l, row + rows * column, value);
  mxDestroyArray(old); // a replaced element is the caller's to free
}

size_t rowOf(const mxArray* list, const std::string& path) {
  const size_t rows = mxGetM(list);
  for (size_t r = 0; r < rows; ++r) {
    char* text = mxArrayToString(mxGetCell(list, r));
    const bool same = text && path == text;
    mxFree(text);
    if (same) return r;
  }
  ADD_FAILURE() << "no row " << path;
  return 0;
}

} // namespace mctl_test
