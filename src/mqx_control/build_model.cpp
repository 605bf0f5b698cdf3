// The library IP model dispatch and its builders.

#include "build_model.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "create_blocks.h"
#include "mex.h"
#include "model_cache.h"
#include "mqx_common/frontend_utils.h"
#include "mqx_common/ip_models.h"
#include "mqx_common/messages.h"
#include "mqx_common/names.h"
#include "mqx_common/options.h"
#include "mqx_common/synth.h"
#include "mqx_control.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/tblock.h"
#include "util/feature_map.h"
#include "util/zarn_assert.h"

namespace {

using mqx::control::restrictTo;

// Filled on first use by whichever of the two public functions below runs first.
std::map<std::string, ModelBuilder> g_builders;

// The last message of the dispatch: the error status points into it, so it
// stays valid until the next message replaces it.
std::string g_status;

void setStatus(SimStruct* S, std::string message) {
  // The text is stored before its pointer is handed over, because Simulink keeps the pointer and
  // not a copy.
  g_status = std::move(message);
  ssSetErrorStatus(S, g_status.c_str());
}

std::string format(const char* pattern, const std::string& text) {
  // The first pass only measures. For the pattern "Hi %s" and the text "abc" it returns 6, the
  // string gets 6 characters, and the second pass may write 7 bytes because the string has room
  // for the terminator. The pattern must hold exactly one %s.
  const int n = std::snprintf(nullptr, 0, pattern, text.c_str());
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, pattern, text.c_str());
  return out;
}

// The keys are compared exactly with the block's library model name, including case and spaces:
// "DecimatingCIC" has no space while "Interpolating CIC" has one.
void fillTable() {
  g_builders = {{"DecimatingCIC", buildDecimatingCIC},
                {"Interpolating CIC", buildInterpolatingCIC},
                {"Single Rate FIR", buildSingleRateFIR},
                {"Interpolating FIR", buildInterpolatingFIR},
                {"Decimating FIR", buildDecimatingFIR},
                {"Fractional FIR", buildFractionalFIR},
                {"Scale", buildScale},
                {"Mixer", buildMixer},
                {"ComplexMixer", buildComplexMixer},
                {"NCO", buildNCO},
                {"Channel Viewer", buildChannelViewer},
                {"Reciprocal", buildReciprocal},
                {"Divide", buildDivide}};
}

// The cache hangs on the root SimStruct, so blocks at any depth of the model find the same one. A
// null result means there is no cache or the cache has no control.
CControl* registeredControl(SimStruct* S) {
  auto* cache = static_cast<CModelCache*>(ssGetUserData(ssGetRootSS(S)));
  return cache ? cache->getControl() : nullptr;
}

// After a model is settled: its Simulink path, for a new one the flat
// files and the design name, and its registration under the path.
void finishModel(TBlock* node, SimStruct* S, CModel* model, CModelOptions* options, bool isNew) {
  model->SetSimulinkPath(node->m_path);
  // Options are touched only for a new model, so a reused one keeps what was set when it was
  // built. The design name is left alone when the control or its top block is absent.
  if (isNew && options) {
    options->setCreateFlatFileStructure(true);
    if (node->m_control && node->m_control->m_topBlock) options->setDesignName(node->m_control->m_topBlock->get_name());
  }
  static_cast<CModelCache*>(ssGetUserData(ssGetRootSS(S)))->registerModel(node->m_path, model);
}

void buildSubsystemModel(TSubSystemBlock* node, SimStruct* S) {
  // An ignored subsystem gets neither a model nor a registration.
  if (node->m_ignore) return;
  CModelOptions* options = node->FindModelOptions();
  const bool isNew = !node->HasModel();
  CModel* model = node->GetModel();
  if (isNew) {
    // The synthesis style and the simulation mode are set before the node receives the model. A
    // subsystem that already has one skips this and is only registered again.
    auto* synth = new CSynth(options, SanitiseName(node->m_path, 1));
    synth->setSynthesisStyle(node->getSynthesisStyle());
    synth->setWideSimulation(node->isBitAccurate());
    node->SetModel(synth);
    model = synth;
  }
  finishModel(node, S, model, options, isNew);
}

void buildLibraryModel(TModelBlock* node, SimStruct* S) {
  // The last two values are the builders' error channel: ok starts true with an empty message, and
  // a builder that fails changes both.
  BuildModelInfo info{node, S, node->FindModelOptions(), SanitiseName(node->m_path, 1), true, ""};
  const std::string modelName = node->GetLibraryModelName();
  std::string message;
  // Owns a new model until the node takes it. The early return below therefore destroys a model
  // whose builder reported failure.
  std::unique_ptr<CModel> made;
  const bool isNew = !node->HasModel();
  CModel* model = nullptr;
  // The checks run from the outside in and the first failure decides the message, so no builder
  // runs without a control and an enclosing Signals block.
  if (!registeredControl(S)) {
    message = format("Block '%s': No control block found\n", node->m_path);
  } else if (!node->FindTSignalsBlock()) {
    message = format("Block '%s' has no enclosing Signals Block - add one\n", node->m_path);
  } else {
    // An existing model is reused as it is, without reading the block's parameters again.
    if (!isNew) {
      model = node->GetModel();
    } else {
      // A name outside the table leaves model null, which the check below turns into an error
      // status.
      auto found = g_builders.find(modelName);
      if (found != g_builders.end()) {
        made.reset(found->second(info));
        model = made.get();
      }
    }
    // The builder's own message comes first, since a builder may return a model and still report
    // failure.
    if (!info.ok) message = info.message;
    else if (!model) message = format("Failed to allocate memory for %s, unable to build", modelName);
  }
  if (!message.empty()) {
    setStatus(S, message);
    return;
  }
  setModelLibraryAndHelp(model, node->m_path.c_str());
  model->EnableGeneration(3);
  if (isNew) {
    // Ownership passes to the node here, while model keeps pointing at the same object. The node
    // needs its model before the three build steps, which run in this order and only for a new
    // model.
    node->SetModel(made.release());
    node->PreBuild();
    node->Build();
    node->PostBuild();
  }
  finishModel(node, S, model, info.options, isNew);
}

// ---------------------------------------------------------------------------
// Reading a builder's block

const char* pathOf(const BuildModelInfo& info) { return info.block->m_path.c_str(); }

// Ports are addressed by their position on the block. The range check has to come before the
// vector access, which does none itself.
TPort& input(const BuildModelInfo& info, size_t i) {
  restrictTo(i < info.block->m_inputs.size(), "port < block->m_inputs.size()");
  return *info.block->m_inputs[i];
}

TPort& output(const BuildModelInfo& info, size_t i) {
  restrictTo(i < info.block->m_outputs.size(), "port < block->m_outputs.size()");
  return *info.block->m_outputs[i];
}

std::string text(const BuildModelInfo& info, const char* name, int size = 50) {
  std::vector<char> buffer(static_cast<size_t>(size), '\0');
  // The value may point into the local buffer, so it is copied into the returned string. A null
  // value becomes an empty string, which callers then compare like any other text.
  const char* value = getStringParamFromPath(pathOf(info), name, buffer.data(), size, false);
  return value ? value : "";
}

// Only the exact lower-case text counts, so a missing parameter reads as off.
bool isOn(const BuildModelInfo& info, const char* name) { return text(info, name) == "on"; }

// The mixers' port checks: an unequal pair is the user's setting.
void requireMatch(const BuildModelInfo& info, bool equal, const char* check) {
  if (!equal) OSRLA_showErrorMessage("MIXER_PORTS_MISMATCH", {{"block", info.block->m_path}, {"check", check}});
}

struct RWFlags {
  bool read = false, write = false, constant = false;
};

RWFlags rwFlags(const BuildModelInfo& info) {
  const int mode = GetRWMode(text(info, "rwmode").c_str());
  // Mode 1 reads, 2 writes, 3 does both and 4 is constant. Any other mode leaves all three flags
  // false.
  return RWFlags{mode == 1 || mode == 3, mode == 2 || mode == 3, mode == 4};
}

struct CicSettings {
  double inputRate, rate;
  int stages, channels, delay, width;
};

CicSettings readCic(const BuildModelInfo& info) {
  CicSettings s{};
  s.inputRate = getDoubleParamFromPath(pathOf(info), "nInputRate", false);
  s.rate = getDoubleParamFromPath(pathOf(info), "nRate", false);
  s.stages = getIntParamFromPath(pathOf(info), "nstages", false);
  s.channels = getIntParamFromPath(pathOf(info), "nchan", false);
  s.delay = getIntParamFromPath(pathOf(info), "ndelay", false);
  // The width comes from the connected port, unlike the other settings, which are mask parameters.
  s.width = input(info, 0).m_bitWidth;
  return s;
}

} // namespace

const std::map<std::string, ModelBuilder>& modelBuilderTable() {
  if (g_builders.empty()) fillTable();
  return g_builders;
}

void buildBlockModel(TBlock* node, void* context) {
  // The table is filled here as well because this function may run before modelBuilderTable is
  // ever called.
  if (g_builders.empty()) fillTable();
  auto* S = static_cast<SimStruct*>(context);
  // BlockType is what makes the static casts below valid, so it must agree with the node's real
  // class. Other block types are left without a model.
  if (node->BlockType == mqx::sfunc::BLOCK_TYPE_SUBSYSTEM) {
    buildSubsystemModel(static_cast<TSubSystemBlock*>(node), S);
  } else if (node->BlockType == mqx::sfunc::BLOCK_TYPE_MODEL) {
    buildLibraryModel(static_cast<TModelBlock*>(node), S);
  }
}

// ---------------------------------------------------------------------------
// CIC filters, mixers, channel viewer, scale

CModel* buildInterpolatingCIC(BuildModelInfo& info) {
  const CicSettings s = readCic(info);
  const int decimation = getIntParamFromPath(pathOf(info), "ndecimation", false);
  auto* model = new CICIC(info.options, info.name);
  // A failed Init still returns the model. buildLibraryModel sees ok as false, reports the message
  // and deletes the object.
  info.ok = model->Init(s.inputRate, s.rate, s.stages, s.channels, s.delay, s.width, decimation, info.message);
  return model;
}

CModel* buildDecimatingCIC(BuildModelInfo& info) {
  const CicSettings s = readCic(info);
  // Takes the same shared settings as the interpolating filter but has no separate decimation
  // parameter.
  auto* model = new CDCIC(info.options, info.name);
  info.ok = model->Init(s.inputRate, s.rate, s.stages, s.channels, s.delay, s.width, info.message);
  return model;
}

CModel* buildMixer(BuildModelInfo& info) {
  const TPort& data = input(info, 0);
  // Sine and cosine sit at inputs 3 and 4 here. The complex mixer has a second data input, which
  // moves them to 4 and 5.
  const TPort& sin = input(info, 3);
  const TPort& cos = input(info, 4);
  requireMatch(info, sin.m_vecWidth == cos.m_vecWidth, "sinWires == cosWires");
  return new CMixer(info.options, info.name, data.m_vecWidth, sin.m_vecWidth, data.m_bitWidth, sin.m_bitWidth,
                    output(info, 0).m_bitWidth);
}

CModel* buildComplexMixer(BuildModelInfo& info) {
  const TPort& dataI = input(info, 0);
  const TPort& dataQ = input(info, 1);
  const TPort& sin = input(info, 4);
  const TPort& cos = input(info, 5);
  // The constructor takes one width and one wire count for both data inputs, read from the first,
  // so the pair must agree beforehand. The same goes for the sine and cosine wires.
  requireMatch(info, dataI.m_bitWidth == dataQ.m_bitWidth, "dataIBitWidth == dataQBitWidth");
  requireMatch(info, dataI.m_vecWidth == dataQ.m_vecWidth, "inIWires == inQWires");
  requireMatch(info, sin.m_vecWidth == cos.m_vecWidth, "sinWires == cosWires");
  return new CMixerComplex(info.options, info.name, dataI.m_vecWidth, sin.m_vecWidth, dataI.m_bitWidth,
                           sin.m_bitWidth, output(info, 0).m_bitWidth);
}

CModel* buildChannelViewer(BuildModelInfo& info) {
  const TPort& in = input(info, 0);
  const bool outputsValid = getBoolParamFromPath(pathOf(info), "outsvalid", false);
  const int channels = getIntParamFromPath(pathOf(info), "nchans", false);
  int count = 0;
  // The call also fills count, so it must come before the constructor that receives both. The
  // array is freed when this function returns.
  std::unique_ptr<double[]> selected(getArrayParamFromPath(pathOf(info), "chan_vector", count, false));
  return new CChanView(info.options, info.name, in.m_bitWidth, in.m_signed, in.m_vecWidth, channels, count,
                       selected.get(), outputsValid);
}

CModel* buildScale(BuildModelInfo& info) {
  const std::string rounding = text(info, "rndmethod");
  // The default is also the last accepted choice: text that is neither "Truncate" nor "Biased"
  // must be "Unbiased", so an unknown word goes to restrictTo instead of passing as the default.
  // Case does not matter. Saturation below follows the same pattern.
  CScaleBlock::RNDMODE rnd = CScaleBlock::RND_UNBIASED;
  if (util::caseInsensitiveEquals(rounding, "Truncate")) rnd = CScaleBlock::RND_TRUNCATE;
  else if (util::caseInsensitiveEquals(rounding, "Biased")) rnd = CScaleBlock::RND_BIASED;
  else restrictTo(util::caseInsensitiveEquals(rounding, "Unbiased"), "util::caseInsensitiveEquals(rndmethod, \"Unbiased\")");
  const std::string saturation = text(info, "satmethod");
  CScaleBlock::SATMODE sat = CScaleBlock::SAT_SYMMETRIC;
  if (util::caseInsensitiveEquals(saturation, "None")) sat = CScaleBlock::SAT_NONE;
  else if (util::caseInsensitiveEquals(saturation, "Asymmetric")) sat = CScaleBlock::SAT_ASYMMETRIC;
  else restrictTo(util::caseInsensitiveEquals(saturation, "Symmetric"), "util::caseInsensitiveEquals(satmethod, \"Symmetric\")");
  const TPort& in = input(info, 0);
  const TPort& out = output(info, 0);
  int count = 0;
  std::unique_ptr<double[]> shifts(getArrayParamFromPath(pathOf(info), "shift_vec", count, false));
  auto* model = new CScaleBlock(info.options, info.name, in.m_vecWidth, 2, in.m_bitWidth, out.m_bitWidth,
                                in.m_fracWidth, out.m_fracWidth, rnd, sat, count, shifts.get());
  // This setting is not a constructor argument, so it is applied before the model is handed back.
  model->setWideSimulation(getBoolParamFromPath(pathOf(info), "wideSimulation", false));
  return model;
}

// There is no return statement, so the body counts on OSRLA_showErrorMessage not coming back. The
// table entry makes the user see this message instead of the general one for an unknown name.
CModel* buildReciprocal(BuildModelInfo&) { OSRLA_showErrorMessage("RECIPROCAL_BLOCK_NOT_SUPPORTED"); }

CModel* buildDivide(BuildModelInfo&) { OSRLA_showErrorMessage("DIVIDE_BLOCK_NOT_SUPPORTED"); }

// ---------------------------------------------------------------------------
// FIR filters and the NCO

namespace {

// The limit applies to each set, not to the total: two sets of 2048 coefficients pass.
constexpr int kMaxCoefficients = 2048;

// A scalar of a MATLAB "get" of the value, truncated.
int fiProperty(mxArray* value, const char* property) {
  mxArray* result[1] = {nullptr};
  // Only the property string is created here and destroyed after the call. The value belongs to
  // the caller and must survive, as it is queried more than once.
  mxArray* arguments[2] = {value, mxCreateString(property)};
  mexCallMATLAB(1, result, 2, arguments, "get");
  mxDestroyArray(arguments[1]);
  const mqx::control::OwnedArray owned(result[0]);
  // A missing result reads as 0.
  return owned ? static_cast<int>(mxGetScalar(owned.get())) : 0;
}

// The stored integers of the block's "coef" as sets; false when there are
// more than maxCount coefficients.
bool readFIRCoefficients(const char* path, int maxCount, int& count, Vector& sets, int& wordLength,
                         int& fractionLength, int& setCount) {
  // Owned until the function ends, because the word and fraction lengths are asked of the original
  // value after its integers have been read.
  const mqx::control::OwnedArray coef(resolveBeyondChar(path, "coef"));
  mxArray* value = coef.get();
  mxArray* result[1] = {nullptr};
  mxArray* arguments[2] = {value, mxCreateString("int")};
  mexCallMATLAB(1, result, 2, arguments, "get");
  mxDestroyArray(arguments[1]);
  const mqx::control::OwnedArray ints(result[0]);
  const size_t rows = mxGetM(ints.get());
  const size_t cols = mxGetN(ints.get());
  setCount = static_cast<int>(rows);
  count = static_cast<int>(cols);
  // Rows are sets and columns are coefficients, except that a single column counts as one set. A
  // 4x37 matrix gives 4 sets of 37, while 37x1 and 1x37 both give one set of 37.
  if (cols == 1 && rows >= 2) {
    setCount = 1;
    count = static_cast<int>(rows);
  }
  if (g_debug) mexPrintf("nCoef=%d\n", count);
  // The count is already stored, so the caller can name it in its message. The sets and both
  // lengths stay as the caller initialised them.
  if (count > maxCount) return false;
  sets.assign(static_cast<size_t>(setCount), {});
  const mxClassID category = mxGetClassID(ints.get());
  // A generic lambda lets one loop serve the three integer types, each value being widened to 64
  // bits.
  auto take = [&](auto* data) {
    for (int r = 0; r < setCount; ++r)
      for (int i = 0; i < count; ++i) {
        // MATLAB stores matrices by column, so neighbouring coefficients of a set lie setCount
        // elements apart. With 2 sets, coefficient 3 of set 1 is data[1 + 3 * 2], which is
        // data[7].
        const std::int64_t v = data[r + static_cast<size_t>(i) * static_cast<size_t>(setCount)];
        if (g_debug) mexPrintf(" %d", static_cast<int>(v));
        sets[static_cast<size_t>(r)].push_back(v);
      }
    if (g_debug) mexPrintf("\n");
  };
  switch (category) {
  case mxINT8_CLASS:
    take(static_cast<const std::int8_t*>(mxGetData(ints.get())));
    break;
  case mxINT16_CLASS:
    take(static_cast<const std::int16_t*>(mxGetData(ints.get())));
    break;
  case mxINT32_CLASS:
    take(static_cast<const std::int32_t*>(mxGetData(ints.get())));
    break;
  // Only signed 8, 16 and 32-bit storage is read. Unsigned, 64-bit and floating-point data end
  // here.
  default:
    OSRLA_showErrorMessage("COEFFICIENT_TYPE_FAILURE",
                           {{"path", path}, {"category", std::to_string(static_cast<int>(category))}});
  }
  wordLength = fiProperty(value, "WordLength");
  fractionLength = fiProperty(value, "FractionLength");
  return true;
}

// Shared by the four FIR builders, which differ only in the kind text and the two rates. Mind that
// decimation comes before interpolation in this parameter list.
CModel* buildFIR(BuildModelInfo& info, const char* kind, int decimation, int interpolation) {
  const char* path = pathOf(info);
  const TPort& in = input(info, 0);
  int count = 0, wordLength = 0, fractionLength = 0, setCount = 0;
  Vector sets;
  if (!readFIRCoefficients(path, kMaxCoefficients, count, sets, wordLength, fractionLength, setCount)) {
    char message[512];
    std::snprintf(message, sizeof message, "Block '%s': Too many coefficients specified(%d). maximum is %d", path,
                  count, kMaxCoefficients);
    info.message = message;
    // The function carries on with empty sets and still returns a model. The cleared flag makes
    // buildLibraryModel show the message and discard that model.
    info.ok = false;
  }
  const int channels = getIntParamFromPath(path, "nchan", false);
  if (g_debug) mexPrintf("nchan=%d\n", channels);
  const int bands = getIntParamFromPath(path, "nband", false);
  const double inputRate = getDoubleParamFromPath(path, "ninputRate", false);
  if (g_debug) mexPrintf("inRate=%g\n", inputRate);
  const int address = getIntParamFromPath(path, "addr", false);
  if (g_debug) mexPrintf("addr=%d\n", address);
  const bool exposeBus = isOn(info, "exposebus");
  const RWFlags rw = rwFlags(info);
  const std::string symmetry = text(info, "symmetry");
  // Text that matches neither name below leaves the filter without symmetry. The comparison is
  // exact, unlike that in buildScale.
  SYMMETRY_TYPE_ENUM type = SYMMETRY_NONE;
  SYMMETRY_SIZE_ENUM size = SYMMETRY_SIZE_1;
  if (symmetry == "Symmetrical") {
    type = SYMMETRY_SYMMETRICAL;
    size = SYMMETRY_SIZE_2;
  } else if (symmetry == "Anti-Symmetrical") {
    type = SYMMETRY_ANTI_SYMMETRICAL;
    size = SYMMETRY_SIZE_2;
  }
  const bool recon = isOn(info, "recon");
  std::vector<std::vector<int>> reconfiguration;
  int n = 0;
  std::vector<int> dims;
  // The matrix is fetched in any case, but its rows are used only when "recon" is on and it has at
  // least two dimensions.
  std::unique_ptr<double[]> mm(getArrayAndDimsParamFromPath(path, "MM", n, dims, false));
  if (recon && mm && dims.size() >= 2) {
    const int rows = dims[0];
    // The lower bound of 1 prevents a division by zero for an empty matrix, whose row loop then
    // does not run.
    const int cols = n / std::max(rows, 1);
    for (int i = 0; i < rows; ++i) {
      std::vector<int> row;
      // The data is stored by column. For a 2x3 matrix n is 6 and cols is 3, and row 1 collects
      // elements 1, 3 and 5.
      for (int j = 0; j < cols; ++j) row.push_back(static_cast<int>(mm[static_cast<size_t>(i + rows * j)]));
      reconfiguration.push_back(std::move(row));
    }
  }
  std::printf("FIR: THIS MESSAGE SHOULD NOT BE PRINTED\n");
  // The constructor takes interpolation before decimation, the reverse of this function's own
  // order, so swapping them would compile unnoticed. The options must exist here, since the bus
  // name is read from them.
  return new CFIRBase(info.options, info.name, kind, channels, inputRate, count, interpolation, decimation, size, type,
                      bands, setCount, in.m_bitWidth, in.m_fracWidth, wordLength, fractionLength, address, rw.read,
                      rw.write, true, exposeBus, info.options->getBusName(), sets, recon, reconfiguration);
}

} // namespace

// Both rates are 1, so the output rate equals the input rate.
CModel* buildSingleRateFIR(BuildModelInfo& info) { return buildFIR(info, "FIRS", 1, 1); }

CModel* buildDecimatingFIR(BuildModelInfo& info) {
  const int decimation = getIntParamFromPath(pathOf(info), "decim", false);
  if (g_debug) mexPrintf("decim=%d\n", decimation);
  return buildFIR(info, "FIRD", decimation, 1);
}

CModel* buildInterpolatingFIR(BuildModelInfo& info) {
  const int interpolation = getIntParamFromPath(pathOf(info), "interp", false);
  if (g_debug) mexPrintf("interp=%d\n", interpolation);
  return buildFIR(info, "FIRI", 1, interpolation);
}

CModel* buildFractionalFIR(BuildModelInfo& info) {
  const int interpolation = getIntParamFromPath(pathOf(info), "interp", false);
  const int decimation = getIntParamFromPath(pathOf(info), "decim", false);
  if (g_debug) mexPrintf("interp/decim=%d/%d\n", interpolation, decimation);
  // The parameters are read as interpolation then decimation but passed the other way round, to
  // fit buildFIR.
  return buildFIR(info, "FIRF", decimation, interpolation);
}

CModel* buildNCO(BuildModelInfo& info) {
  const char* path = pathOf(info);
  const int tableSize = getIntParamFromPath(path, "tableSize", false);
  const int accumulatorWidth = getIntParamFromPath(path, "accumBitWidth", false);
  int n = 0;
  std::vector<int> dims;
  std::unique_ptr<double[]> increments(getArrayAndDimsParamFromPath(path, "phaseIncrAndInv", n, dims, false));
  // The columns give the number of channels and the rows the number of increment values per
  // channel. A missing dimension counts as 0.
  const int rows = dims.size() > 0 ? dims[0] : 0;
  const int channels = dims.size() > 1 ? dims[1] : 0;
  if (g_debug) mexPrintf("nChan=%d\n", channels);
  const bool exposeBus = isOn(info, "exposebus");
  const RWFlags rw = rwFlags(info);
  int mapCount = 0;
  std::vector<int> mapDims;
  std::unique_ptr<double[]> map(getArrayAndDimsParamFromPath(path, "phaseIncrAndInvMap", mapCount, mapDims, false));
  // The map serves only to deliver one base address, so anything but a 1x1 value is refused. The
  // check must stop the build, because the next statement reads the first element of the array.
  if (!map || mapDims.size() != 2 || mapDims[0] != 1 || mapDims[1] != 1)
    zarn_error_printf("Incorrect Parameters for %s. Use of the Base Address parameter with non-scalar values is no "
                      "longer allowed.",
                      path);
  const int baseAddress = static_cast<int>(map[0]);
  const TPort& out = output(info, 0);
  std::printf("NCO: THIS MESSAGE SHOULD NOT BE PRINTED\n");
  // The constant flag from rwFlags is passed on here, whereas the FIR filters use only read and
  // write. The bus name is a fixed text and not taken from the options.
  return new CNCO(info.options, info.name, channels, rows, out.m_vecWidth, accumulatorWidth, tableSize,
                  out.m_bitWidth, rw.read, rw.write, true, increments.get(), exposeBus, rw.constant, baseAddress,
                  "bus");
}
