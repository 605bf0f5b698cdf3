/*
 * A stand-in for the control block in the primitive-block tests, playing
 * only what the primitive blocks rely on:
 * - at size initialisation it hangs a model cache holding a control object
 *   under its own path on the root model (generate hardware and test
 *   benches on);
 * - at start (it has the highest priority value, so it starts after every
 *   primitive block) it builds the block tree from the host's block list,
 *   calls the test's hook with the phase "control-tree" (to hang generated
 *   models on the tree's subsystems), runs the control object's
 *   pre-compile commands, calls the hook with "control-validated", and
 *   runs the post-compile commands unless its parameter 0 is 0;
 * - at terminate it deletes the tree, the cache (with the control object)
 *   and the kit context, and clears the root's user data.
 *
 * Parameters: 0 run the post-compile commands (1) or not (0).
 */
#define S_FUNCTION_NAME mqx_prim_control_standin
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#include <unordered_map>

#include "create_blocks.h"
#include "mqx_control/model_cache.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/sim_parameters.h"
#include "mqx_sfunc_common/tblock.h"
#include "probe_hook.h"
#include "vorsk/context.h"

#define MDL_START

namespace {

struct StandIn {
  vorsk::Context* context = nullptr;
  CModelCache* cache = nullptr;
  CControl* control = nullptr;
};
StandIn g_standIn;

void release(SimStruct* S) {
  if (!g_standIn.cache) return;
  if (g_standIn.control && g_standIn.control->m_topBlock) {
    mqx::sfunc::deleteBlockTree(g_standIn.control->m_topBlock);
    g_standIn.control->m_topBlock = nullptr;
  }
  if (ssGetUserData(ssGetRootSS(S)) == g_standIn.cache) ssSetUserData(ssGetRootSS(S), nullptr);
  delete g_standIn.cache;
  delete g_standIn.context;
  g_standIn = StandIn{};
}

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, 1);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  if (!ssSetNumInputPorts(S, 0) || !ssSetNumOutputPorts(S, 0)) return;
  ssSetNumSampleTimes(S, 1);
  ssSetNumPWork(S, 1);
  if (ssGetSimMode(S) == SS_SIMMODE_SIZES_CALL_ONLY) return;
  release(S);
  // Design parameters are kit values of the context of their first read.
  SimParameters::resetInstance();
  g_standIn.context = vorsk::Context::create();
  g_standIn.cache = new CModelCache(g_standIn.context);
  g_standIn.control = new CControl(new CModelOptions(false), ssGetPath(S), true, true, 32, 32, "", false, 256, 4096,
                                   16384, 18, false, false, false, 0.0, 0.0);
  g_standIn.cache->registerModel(ssGetPath(S), g_standIn.control);
  ssSetUserData(ssGetRootSS(S), g_standIn.cache);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}

static void mdlStart(SimStruct* S) {
  ssSetPWorkValue(S, 0, g_standIn.control);
  mxArray* root = nullptr;
  mexCallMATLAB(1, &root, 0, nullptr, "bdroot");
  mxArray* list = nullptr;
  mexCallMATLAB(1, &list, 1, &root, "getBlocksAndParametersForKitcore");
  std::unordered_map<double, std::string> handles;
  vorsk::ContextMgr scope(g_standIn.context);
  CreateBlocks(S, list, handles);
  mxDestroyArray(list);
  mxDestroyArray(root);
  mqx_prim_testing::callProbeHook(S, "control-tree");
  g_standIn.control->ExecutePreCommands();
  mqx_prim_testing::callProbeHook(S, "control-validated");
  if (mxGetScalar(ssGetSFcnParam(S, 0)) != 0) g_standIn.control->ExecutePostCommands();
}

static void mdlOutputs(SimStruct*, int_T) {}

static void mdlTerminate(SimStruct* S) { release(S); }

#include "sfunction_template.inc"
