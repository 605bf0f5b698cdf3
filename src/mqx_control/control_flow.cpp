// The control block's start: the generation flow, with the pieces of the
// other callbacks that do not touch the module's own state.

#include "control_flow.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unordered_map>

#include "build_model.h"
#include "create_blocks.h"
#include "emitkit/vorsk_generation.h"
#include "design_cache.h"
#include "feature_settings.h"
#include "matrix.h"
#include "mex.h"
#include "model_cache.h"
#include "mqx_control.h"
#include "mqx_common/file_desc.h"
#include "mqx_common/frontend_utils.h"
#include "mqx_common/memory_map.h"
#include "mqx_common/messages.h"
#include "mqx_common/modelgen_database.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
#include "mqx_common/synth.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/install.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/sim_parameters.h"
#include "mqx_sfunc_common/tblock.h"
#include "nomora/framework/core_registry.h"
#include "parameters/param_keys.h"
#include "sharemill/backend/folder_generation.h"
#include "sim_util/sim_util.h"
#include "simulation/float_packing.h"
#include "simulation/temp_stacks.h"
#include "util/file_util.h"
#include "util/path_util.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/flatten/deadblockpass.h"
#include "vorsk/passes/flatten/elidefromgotopass.h"
#include "vorsk/passes/flatten/elideterminalunpackpass.h"
#include "vorsk/xmlservices.h"

namespace {

const char* const kGeneratorText = "Ostrel 16.0 b211 ";

// The cache pointer sits in the user data of the root SimStruct, so every block of one model
// reaches the same cache. It is null once releaseModelCache has cleared the slot, and callers test
// for that.
CModelCache* rootCache(SimStruct* S) { return static_cast<CModelCache*>(ssGetUserData(ssGetRootSS(S))); }

// The test is pointer identity with the true value of the current context, so a ContextMgr scope
// for the right context must be active. A value that did not parse is not valid and counts as
// false.
bool isKitTrue(const vorsk::PureValueRef& value) {
  return value.valid() && value.get_ptr() == vorsk::A_TRUE.get(vorsk::ContextMgr::get()).get_ptr();
}

// The raw text of a design parameter, read from the parameter layer under
// the kit value: a value that did not parse still has its text.
struct RawParameters : vorsk::Parameters {
  static std::string text(const vorsk::Parameters& p, const std::string& group, const std::string& name) {
    // Naming the member through the derived class satisfies the access rule for protected members,
    // while the resulting pointer still has the base's type. That is why it can be applied to a
    // plain Parameters object that is no RawParameters.
    const parameters::ReadWriteParameterManager& m = p.*(&RawParameters::manager);
    return group.empty() ? m.getParam(name) : m.getParam(group, param::DEFAULT_ID, name);
  }
};

// False means that designText has already set the block's error status, so the caller only has to
// return. The value comes from the SimParameters instance, which must have been reset for this run
// before.
bool readTextParameter(SimStruct* S, const std::string& name, std::string& out) {
  return designText(S, name, SimParameters::getInstance().getParam(name), out);
}

// The kit's diagnostics of a run: information and warnings go to the
// message handler and the run goes on; an error says that the design cannot
// be generated as it stands, so it ends the run as a keyed error with the
// kit's id and parameters, which the start guard makes the block's error
// status. Nothing is generated from a design the kit has refused.
class ControlKitListener final : public OSRLAContextListener {
public:
  using OSRLAContextListener::OSRLAContextListener;

  void logMessage(int level, const std::string& messageId, const vorsk::log::LogParams& params) override {
    if (level >= OSRLAMessageHandler::ERROR) OSRLA_showErrorMessage(messageId, params.entries());
    OSRLAContextListener::logMessage(level, messageId, params);
  }
};

// Lets go of what a finished or failed flow leaves: the generation
// database of each root model's run stays until its model cache goes, so
// that the generated models whose ownership passed to the cache and those
// still held by the database both live as long as the blocks that use them.
std::map<CModelCache*, vorsk::CModelDatabaseHandle>& generatedDatabases() {
  // The key is the address of the cache, so an entry must be erased when its cache is deleted.
  // Otherwise a later cache at the same address would find the database of a model that is gone.
  static std::map<CModelCache*, vorsk::CModelDatabaseHandle> databases;
  return databases;
}

// The models of the database that the cache now owns leave the database.
void handOverToCache(CModelCache* cache, const vorsk::CModelDatabaseHandle& handle) {
  mqx::ModelDatabase* database = handle.database();
  if (!database) return;
  for (size_t i = 0; i < database->size(); ++i) {
    mqx::GeneratedCore* core = database->core(static_cast<int>(i));
    CModel* model = core ? core->model.get() : nullptr;
    if (!model) continue;
    // A model may be registered under its internal name, as "_vorsk_internal_/fir1" for a model
    // named "fir1", or under its Simulink path. Comparing the found pointer with the model matters
    // because another model may hold the same key.
    const bool owned = cache->find("_vorsk_internal_/" + model->GetName()) == model ||
                       (!model->GetSimulinkPath().empty() && cache->find(model->GetSimulinkPath()) == model);
    // The released pointer is dropped on purpose: the cache deletes this model, and a database
    // that still held it would delete it a second time. A later pass finds the slot null and skips
    // it.
    if (owned) (void)core->model.release();
  }
}

void keepDatabase(CModelCache* cache, const vorsk::CModelDatabaseHandle& handle) {
  auto& databases = generatedDatabases();
  auto found = databases.find(cache);
  // A further run of the same root model replaces the stored handle. The older database must first
  // give up what the cache owns, or dropping it could destroy models still registered there.
  if (found != databases.end()) handOverToCache(cache, found->second);
  databases[cache] = handle;
}

// The XML cache file of a run: moved to its fail name when the run ends
// while the count is above 0. A failure to move it is a warning, so that
// the error that ends the run stands.
class CacheFileGuard {
public:
  // The count starts at 1, so a run that leaves early by a return or an exception marks its file
  // as failed without further code. Only a path that lowers the count to 0 keeps the file's name.
  explicit CacheFileGuard(std::string path) : m_path(std::move(path)), count(1) {}
  CacheFileGuard(const CacheFileGuard&) = delete;
  CacheFileGuard& operator=(const CacheFileGuard&) = delete;
  ~CacheFileGuard() {
    if (count <= 0) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(m_path, ec)) return;
    // Only the extension changes: "dut_simulink.xml" becomes "dut_simulink.fail" in the same
    // folder. A fail file of an earlier run is removed first, so just the latest failure is kept.
    const fs::path failed = fs::path(m_path).replace_extension("fail");
    try {
      if (fs::exists(failed, ec)) fs::remove(failed);
      fs::rename(m_path, failed);
    } catch (const fs::filesystem_error& e) {
      try {
        OSRLA_showWarningMessage("CACHE_FILE_MOVE_FAILED", {{"path", m_path}, {"reason", e.code().message()}});
      } catch (...) {
        // A warning handler that throws must not end the unwinding run.
      }
    }
  }
  const std::string& path() const { return m_path; }

private:
  std::string m_path;

public:
  int count;
};

struct MxArrayDeleter {
  void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using MxPtr = std::unique_ptr<mxArray, MxArrayDeleter>;

// bdroot, then the list of all blocks of that root.
MxPtr fetchBlockList() {
  mxArray* root = nullptr;
  mexCallMATLAB(1, &root, 0, nullptr, "bdroot");
  // The holder frees the bdroot result when the function returns. The next call still reads the
  // raw pointer as its input, so the holder has to live past it.
  MxPtr rootHolder(root);
  mxArray* list = nullptr;
  mexCallMATLAB(1, &list, 1, &root, "getBlocksAndParametersForKitcore");
  return MxPtr(list);
}

void setText(vorsk::Node& node, const vorsk::StaticString& key, const std::string& text) {
  // Key and value are both taken from the current context, so the caller needs an active
  // ContextMgr scope for the context that the node belongs to.
  vorsk::Context* ctx = vorsk::ContextMgr::get();
  node.setParam(key.get(ctx), vorsk::StringValue::get(text, ctx));
}

} // namespace

// ------------------------------------------------------------ library and help

void setModelLibraryAndHelp(CModel* model, const char* blockPath) {
  char functionName[200];
  const char* name = getStringParamFromPath(blockPath, "FunctionName", functionName, sizeof functionName, false);
  // A block without a readable FunctionName gives a null name, which is passed on as an empty text
  // because findInstall is given a character pointer to search for.
  model->SetLibrary(findInstall(name ? name : ""));
  // The help file is named after the model type: a type "Scale" looks for "Scale_help.html". When
  // it is not found the model's help path is left as it was.
  const std::string help = findInstall((model->getModelType() + "_help.html").c_str());
  if (!help.empty()) model->SetHelpPath(help);
}

// ------------------------------------------------------------ progress bar

bool showProgressBarEnabled() { return control_features::showProgressBar(); }

ProgressBarDestroyer::~ProgressBarDestroyer() {
  // This closes the bar after a run that returned normally, where the count is still 1, and during
  // the unwinding of an exception that guardedStart passes on. After a keyed exception the count
  // is already 0 and nothing happens here.
  if (count > 0 && showProgressBarEnabled()) mexEvalString("osrla.closeProgressBar(gcs);");
}

// ------------------------------------------------------------ guards

void runGuarded(SimStruct* S, void (*body)(SimStruct*)) {
  // The handler lives on this stack frame, so each way out must put the previous one back first. A
  // path that forgot it would leave a pointer to a dead object registered.
  OSRLAExceptionErrorHandler handler;
  OSRLAExceptionErrorHandler* previous = registerExceptionHandler(&handler);
  try {
    body(S);
  } catch (const OSRLAException& e) {
    // The previous handler is restored before the report, so an error raised while reporting goes
    // to the outer handler and not to the one of the finished body.
    restoreExceptionHandler(previous);
    reportExceptionToSimulink(S, e);
    return;
  } catch (...) {
    restoreExceptionHandler(previous);
    throw;
  }
  restoreExceptionHandler(previous);
}

void guardedStart(SimStruct* S) {
  // Declared outside the try block so that the catch clause can still read the count that
  // runMdlStart raised.
  ProgressBarDestroyer progress;
  OSRLA_loadMessageHandler();
  OSRLAExceptionErrorHandler handler;
  OSRLAExceptionErrorHandler* previous = registerExceptionHandler(&handler);
  try {
    runMdlStart(S, progress);
  } catch (const OSRLAException& e) {
    restoreExceptionHandler(previous);
    reportExceptionToSimulink(S, e);
    // Lowering the count here is what keeps the destructor from closing the bar again: 1 becomes
    // 0, the bar is closed once, and the destructor then sees 0.
    if (progress.count > 0 && --progress.count == 0 && showProgressBarEnabled())
      mexEvalString("osrla.closeProgressBar(gcs);");
    return;
  } catch (...) {
    restoreExceptionHandler(previous);
    throw;
  }
  restoreExceptionHandler(previous);
}

// ------------------------------------------------------------ paths

namespace {
bool isAbsolute(const std::string& path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  // A letter followed by a colon is enough, as in "C:/rtl", while "rtl" and "../rtl" are relative.
  // The cast is needed because std::isalpha is undefined for negative char values.
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}
} // namespace

std::string rtlDirectoryFor(const std::string& directory, bool separateDirectory, const std::string& currentFolder) {
  std::string path = directory;
  // Without a separate directory a relative path stays relative here, and absoluteOutputPath joins
  // it to the current folder later. An absolute path is only converted to Unix form.
  if (separateDirectory && !isAbsolute(directory)) {
    char buffer[260];
    path = util::io::GetAbsolutePath(currentFolder.c_str(), directory.c_str(), buffer, sizeof buffer);
  }
  // The extra character leaves room for a terminator, and the resize below drops it again: 5
  // characters get a buffer of 6 and end as 5. This counts on Unixify keeping the length of the
  // path.
  std::string out(path.size() + 1, '\0');
  util::io::Unixify(path.c_str(), out.data());
  out.resize(path.size());
  return out;
}

std::string absoluteOutputPath(const std::string& currentFolder, const std::string& rtlDirectory) {
  // An RTL directory that is absolute already names its folder; joined to
  // the current folder it would name none.
  if (isAbsolute(rtlDirectory)) return rtlDirectory;
  return currentFolder + "/" + rtlDirectory;
}

bool designText(SimStruct* S, const std::string& name, const vorsk::PureValueRef& value, std::string& out) {
  if (auto* text = dynamic_cast<const vorsk::StringValue*>(value.get_ptr())) {
    out = text->getString();
    return true;
  }
  // ssSetErrorStatus keeps the pointer and does not copy the text, so the string must outlive this
  // call. The next failure overwrites it.
  static std::string status;
  status = "Illegal value for " + name + " (" + kitText(value, "", name) + "), expected a text";
  ssSetErrorStatus(S, status.c_str());
  return false;
}

std::string designParameterText(const std::string& group, const std::string& name) {
  SimParameters& params = SimParameters::getInstance();
  // An empty group selects a parameter of the top level; otherwise the value is taken from the
  // named group. Both go through kitText, which falls back to the raw text.
  return kitText(group.empty() ? params.getParam(name) : params.getParameterGroup(group)[name], group, name);
}

std::string kitText(const vorsk::PureValueRef& value, const std::string& group, const std::string& name) {
  if (value.valid()) {
    // A text value gives its own characters, any other valid value its printed form. Only a value
    // that is not valid reaches the lookup in the parameter layer below.
    if (auto* text = dynamic_cast<const vorsk::StringValue*>(value.get_ptr())) return text->getString();
    return value->toString();
  }
  return RawParameters::text(SimParameters::getInstance(), group, name);
}

// ------------------------------------------------------------ start

void runMdlStart(SimStruct* S, ProgressBarDestroyer& progress) {
  tic();
  // The features must be loaded before the first query of control_features, which is the progress
  // bar test on the next line.
  loadFeaturesFromWorkspace();
  if (++progress.count == 1 && showProgressBarEnabled()) mexEvalString("osrla.openProgressBar(gcs);");

  CModelCache* cache = rootCache(S);
  if (!cache) {
    ssSetErrorStatus(S, "The control block's model has no model cache");
    return;
  }
  // Makes the cache's context the current one for the rest of the run. isKitTrue, setText and the
  // design all fetch it through ContextMgr::get(), so this has to come before them.
  vorsk::ContextMgr scope(cache->getContext());
  ControlKitListener listener(*cache->getContext(), OSRLAMessageHandler::getMessageHandler());

  // The reset comes before the reference is taken, so that the parameters are those of this block
  // and not of an earlier run.
  SimParameters::resetInstance();
  SimParameters& params = SimParameters::getInstance();

  // The texts the run needs are checked before anything is built.
  std::string hwDestDir;
  if (!readTextParameter(S, param::HW_DEST_DIR, hwDestDir)) return;
  std::string language;
  if (!readTextParameter(S, param::HDL_LANGUAGE, language)) return;
  // The feature has the last word on the language; the design parameter is only its input. A
  // design parameter that is no text has already ended the run.
  language = control_features::generateLanguage(language);

  osrla_set_logging(control_features::debugMessages());
  osrla_open_log_file(control_features::debugMessagesFile());
  util::io::ResetPathUtility();
  util::io::SetMultipleFileWriteWarning(control_features::multipleFileWriteWarning());
  zarn_log_printf("mqx_control::mdlStart\n");

  CControl* control = getControl(S);
  if (!control) {
    ssSetErrorStatus(S, "The control block has no control object");
    return;
  }
  // The work vector only borrows the object: the model cache holds it, and releaseModelCache
  // destroys it together with the cache.
  ssGetPWork(S)[0] = control;
  control->ExecutePreCommands();

  // The design parameter is the default and the feature may override it. CreateBlocks can still
  // force the flag to false below.
  control->m_generateHardware =
      control_features::generateFromScript(isKitTrue(params.getParam(param::GENERATE_HARDWARE)));

  const std::string currentFolder = findCWD();
  control->setRTLDirectory(rtlDirectoryFor(control_features::overrideRTLPath(hwDestDir),
                                           isKitTrue(params.getParam(param::USE_SEPARATE_FABRIX_DIR)), currentFolder));

  simulation::VarFloatPacker::flushSubnormalsToZero(control_features::flushSubnormalsToZero());
  g_debug = control_features::debug() ? 1 : 0;

  MxPtr blocks = fetchBlockList();

  // Filled by CreateBlocks, keyed by numeric block handle, and then read by CreatePorts to connect
  // the same blocks. Both calls must therefore work on the same block list.
  std::unordered_map<double, std::string> handles;
  if (CreateBlocks(S, blocks.get(), handles) < 0) {
    // A block of a device subsystem has a port type that cannot be
    // synthesised: this run only simulates.
    control->m_generateHardware = false;
    control->m_createTestbenches = false;
    if (control->m_modelOptions) control->m_modelOptions->automaticTestBench = false;
  }
  // Read only after CreateBlocks, which builds the tree. A null top block means there was nothing
  // to build, and everything below depends on it.
  TSubSystemBlock* top = control->m_topBlock;
  if (!top) {
    ssSetErrorStatus(S, "The model has no blocks to simulate");
    return;
  }
  control->m_modelOptions = top->FindModelOptions();
  zarn_log_printf("mqx_control::mdlStart took %.2fs (up till before CreatePorts)\n", toc());

  CreatePorts(S, blocks.get(), handles);
  zarn_log_printf("mqx_control::mdlStart took %.2fs (up till after CreatePorts)\n", toc());
  // Neither the handles nor the MATLAB list is used after the ports exist, so their memory is
  // given back before the long generation part.
  handles.clear();
  blocks.reset();

  // The folder has to exist before the XML cache file is opened inside it further down.
  if (!control->CreateDestRootDirectory()) {
    ssSetErrorStatus(S, "Pendric Ostrel Advanced cannot create RTL directory\n");
    return;
  }
  zarn_log_printf("mqx_control::mdlStart took %.2fs (up till just before generate)\n", toc());
  CheckForNonWorkingShareMillMode(control);

  // Read once, after the steps above that can still switch hardware generation off, so that all
  // later steps agree on one mode. When it is false the run builds models for simulation but
  // writes no HDL.
  const bool generating = control->m_generateHardware;
  // For the RTL directory "C:/work/rtl" and the top block "dut" the path is
  // "C:/work/rtl/dut_simulink.xml". From here on each early return or exception renames an
  // existing file unless the count was lowered.
  CacheFileGuard guard((std::filesystem::path(control->getRTLDirectory()) / (std::string(top->get_name()) + "_simulink.xml")).string());
  vorsk::Design design(vorsk::ContextMgr::get());
  // Filled only when generating; a run that just simulates passes it on in its initial state to
  // applyCacheResults.
  CacheCheckState cacheState;

  if (generating) {
    setText(design, vorsk::A_DESIGN_GENERATOR, kGeneratorText);
    top->AddModelToHierarchy(design);
    simulation::allocateTempVarStacks();
    requireMathematicalFunctions();
    {
      // The passes run before the cache is read and the XML is written, so that both see the
      // simplified design. The scheduler's own block ends its life before the design is used
      // further.
      vorsk::PassScheduler scheduler;
      scheduler.addPass(vorsk::ElideFromGotoPass::sName, vorsk::ParamContext());
      scheduler.addPass(vorsk::AggressiveDeadBlockPass::sName, vorsk::ParamContext());
      scheduler.addPass(vorsk::ElideTerminalPass::sName, vorsk::ParamContext());
      scheduler.apply(design);
    }
    setText(design, vorsk::A_GENERATE_OUTPUT_PATH, control->getRTLDirectory());
    setText(design, vorsk::A_GENERATE_ABSOLUTE_OUTPUT_PATH, absoluteOutputPath(currentFolder, control->getRTLDirectory()));
    setText(design, vorsk::A_GENERATE_SUB_PATH, top->get_name());
    setText(design, vorsk::A_GENERATE_LANGUAGE, language);

    // This must come before the stream below opens the same path, because opening with trunc
    // destroys what an earlier run left there.
    readDesignCache(cacheState, design, top, guard.path());

    {
      std::ofstream xml(guard.path(), std::ios::out | std::ios::trunc);
      vorsk::XMLServices().toXML(xml, design);
      xml.flush();
      if (control_features::dumpXMLAndExit()) {
        xml.close();
        // The dump is the wanted result here, so the count drops to 0 and the file keeps its name
        // although the run ends with an error status.
        --guard.count;
        ssSetErrorStatus(S, "Simulation aborted to just dump XML");
        return;
      }
    }

    vorsk::Context* ctx = vorsk::ContextMgr::get();
    // Set after the XML was written, so this choice does not appear in the cache file.
    const vorsk::PureValueRef atbs = (control->m_busTestbenches ? vorsk::A_TRUE : vorsk::A_FALSE).get(ctx);
    for (vorsk::Model& model : design) model.setParam(vorsk::A_BUS_ATBS_ENABLED.get(ctx), vorsk::ValueRefBase<vorsk::Value>(atbs));

    vorskGenerationSetSimulinkSynth(design);
    (void)folder::DoFolding(design);
    vorsk::CModelDatabaseHandle handle = runVorskGeneration(design);
    // The run's database stays with the root model until its cache goes;
    // the models handed to the cache leave it then.
    keepDatabase(cache, handle);
    // Both levels are visited, each model itself and then its blocks, because either can stand for
    // a node of the block tree that needs its generated model.
    for (vorsk::Model& model : design) {
      PatchTBlock(model, handle, top, cache);
      for (vorsk::Block& block : model) PatchTBlock(block, handle, top, cache);
    }
    handle.releaseCModels();
  }

  // Runs in both modes, since a simulation needs the models too. A problem shows only as error
  // status, so it is tested right after, and returning there leaves the cache file marked as
  // failed.
  top->ApplyToAllBlocks(buildBlockModel, S);
  if (ssGetErrorStatus(S)) return;

  applyCacheResults(cacheState);

  // Fetched after buildBlockModel, which gives the subsystem nodes their models. It may still be
  // null, hence the tests before each use.
  CModel* topModel = top->GetModel();
  if (generating) {
    // The build steps depend on their order: the external memory interface is built between Build
    // and PostBuild, the memory interface after both, and HDL is written only when all of them are
    // done.
    top->PreBuild();
    top->Build();
    if (topModel) topModel->BuildExternalMemoryInterface();
    top->PostBuild();
    top->BuildMemoryInterface(false);
    top->DumpBlockDot(cache->getControlPath().c_str());
    if (topModel) {
      topModel->GenerateWholeSystem();
      if (control->m_createTestbenches) topModel->WriteAutomaticTestBenches(1);
    }
  }

  MemoryMap* map = top->GetMemMapCollections("");
  // No memory map counts as valid. The result is only remembered here, so the header and the
  // metadata are still written before a clash is reported.
  const bool mapValid = map ? map->Validate() : true;
  if (generating && map && topModel) {
    const CFileDesc desc = topModel->GetFileInModelDir(SanitiseName(top->get_name(), 0), "_mmap.h", 5, false, true, true, true);
    if (std::FILE* header = topModel->OpenFileDesc(desc, "w+")) {
      map->WriteH(header);
      std::fclose(header);
    }
  }

  top->WriteMetaData(cache->getControlPath().c_str());

  // An invalid result implies that there is a map, so the pointer is not null here. The feature
  // decides whether a clash is raised as an error or shown as a warning, after which the run goes
  // on.
  if (!mapValid) {
    if (control_features::addressClashesAreFatal())
      OSRLA_showErrorMessageNoLookup(map->GetValidationError());
    OSRLA_showWarningMessageNoLookup(map->GetValidationError());
  }

  if (generating) {
    top->WriteModelSimFileList(cache->getControlPath().c_str());
    if (topModel) topModel->WriteGenerationReport();
  }

  control->ExecutePostCommands();
  // Lowered only after the post commands, so that an exception from one of them still marks the
  // cache file as failed.
  --guard.count;
  zarn_log_printf("mqx_control::mdlStart took %.2fs\n", toc());
}

// ------------------------------------------------------------ outputs

void publishAugmentedSampleDelays(SimStruct* S) {
  // The output callback runs at each step, but the grown delays need to be published only once, at
  // the start of the simulation.
  if (ssGetT(S) != 0.0) return;
  CControl* control = getControl(S);
  if (!control || !control->m_generateHardware) return;
  const int n = control->CountDelaysIncremented();
  // With nothing grown the workspace variable is not touched, so one from an earlier run stays.
  if (n <= 0) return;
  MxPtr cells(mxCreateCellMatrix(static_cast<size_t>(n), 2));
  for (int i = 0; i < n; ++i) {
    const auto [path, increment] = control->GetDelayIncrement(i);
    const std::string text = std::to_string(increment);
    mxArray* arguments[3] = {mxCreateString(path.c_str()), mxCreateString("augmented"), mxCreateString(text.c_str())};
    mexCallMATLAB(0, nullptr, 3, arguments, "set_param");
    // mexCallMATLAB does not take over its inputs, so they are freed here. The cell below gets a
    // new string of its own, because mxSetCell hands ownership to the cell array.
    for (mxArray* a : arguments) mxDestroyArray(a);
    mxSetCell(cells.get(), static_cast<size_t>(i), mxCreateString(path.c_str()));
    // Cell arrays are stored by column, so index i + n is row i of the second column. With n = 3
    // and i = 1 the path goes to index 1 and the increment to index 4.
    mxSetCell(cells.get(), static_cast<size_t>(i + n), mxCreateDoubleScalar(increment));
  }
  mexPutVariable("base", "augmentedSampleDelays", cells.get());
}

// ------------------------------------------------------------ termination

bool writeSimulationOutputList(CControl* control) {
  if (!control || !control->m_generateHardware || !control->m_createTestbenches) return false;
  if (!control->m_modelOptions || !control->m_modelOptions->automaticTestBench) return false;
  TSubSystemBlock* top = control->m_topBlock;
  // The cast gives null both for a top block without a model and for a model of another type, so
  // one test covers the two cases.
  auto* synth = top ? dynamic_cast<CSynth*>(top->GetModel()) : nullptr;
  if (!synth) return false;
  const std::string path =
      (std::filesystem::path(control->getRTLDirectory()) / (std::string(synth->GetFileName()) + ".atbout")).string();
  std::FILE* file = std::fopen(path.c_str(), "w+");
  if (!file) {
    OSRLA_showWarningMessage("SIM_OUTPUT_LIST_WRITE_FAILED", {{"file", path}, {"reason", std::strerror(errno)}});
    return false;
  }
  // Each call hands out one entry until the answer is false. A set flag with the entry "out.stm"
  // gives the line "1:out.stm".
  bool flag = false;
  std::string entry;
  while (synth->popSimOutputPath(flag, entry)) std::fprintf(file, "%d:%s\n", flag ? 1 : 0, entry.c_str());
  std::fclose(file);
  return true;
}

bool releaseModelCache(SimStruct* S) {
  CModelCache* cache = rootCache(S);
  if (!cache) return false;
  vorsk::ContextMgr scope(cache->getContext());
  if (CControl* control = cache->getControl()) {
    // Has to come before the tree is deleted, because it reads the model through the top block.
    writeSimulationOutputList(control);
    if (control->m_topBlock) {
      // The tree's options go with it: the control object's own stay.
      mqx::sfunc::deleteBlockTree(control->m_topBlock);
      // The control object lives on until the cache is deleted below, so it must not keep a
      // pointer to the deleted tree.
      control->m_topBlock = nullptr;
    }
  }
  auto& databases = generatedDatabases();
  auto found = databases.find(cache);
  // Done while the cache still exists, because ownership is found by looking models up in it.
  // Without this step the cache and the database would both delete the same models.
  if (found != databases.end()) handOverToCache(cache, found->second);
  delete cache;
  // Erased only after the cache is gone, so the models still held by the database live at least as
  // long as the cache.
  if (found != databases.end()) databases.erase(found);
  // With the slot cleared a second call finds no cache and answers false instead of deleting it
  // twice.
  ssSetUserData(ssGetRootSS(S), nullptr);
  return true;
}
