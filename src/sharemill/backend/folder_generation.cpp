/*
 * Runs folding over a whole design and offers the same work for a single model instance. DoFolding
 * prepares the design, computes the model tree once, then takes each marked model through its
 * settings checks to a folding factor and hands it to a Sharemill driver. A last loop over the
 * design marks the folded hierarchy tops, including ones that exist only since the driver ran. The
 * checks lean on the error calls not returning: the lines after a failed check use the value as
 * valid.
 */
#include "sharemill/backend/folder_generation.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include <boost/format.hpp>

#include "emitkit/vorsk_generation.h"
#include "mqx_common/messages.h"
#include "sharemill/backend/sharemill2.h"
#include "sharemill/sharemill_exception.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "simulation/amath.h"
#include "util/feature_map.h"
#include "util/zarn_assert.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/pass.h"

namespace folder {

using vorsk::PureValueRef;

namespace {

// Gives null for a parameter that holds something other than a number, so callers test the pointer
// before the value. The raw pointer does not keep the value alive; the callers here read the
// number before they write any parameter.
const vorsk::NumberValue* numberParam(const vorsk::Model& model, const vorsk::StaticString& key) {
  const auto value = model.getParam(PureValueRef(key));
  return dynamic_cast<const vorsk::NumberValue*>(value.get_ptr());
}

// The attribute holds only because showing the error does not return. DoFolding counts on it, as
// it has no code for going on after a caught exception.
[[noreturn]] void reportException(const SharemillException& e) {
  OSRLA_showErrorMessage("ALUFOLDING_EXCEPTION", {{"exceptionMessage", e.getErrorMessage()}});
}

} // namespace

// The returned mapping comes from preprocessing alone and the folding loop does not touch it. A
// design that needs no folding gives a default mapping, though the static setup and the sanitizing
// have run by then.
vorsk::BoundaryUnrollMappingStateItem DoFolding(vorsk::Design& design) {
  vorsk::setupStaticsForGeneration();
  vorsk::checkAndSanitizeDesign(design);
  vorsk::BoundaryUnrollMappingStateItem result;
  const bool folderTesting = util::GetFeatureBooleanWithDefault("FolderTesting", false);
  if (!SharemillPreparation::determineIfFoldingRequired(design)) return result;
  try {
    result = SharemillPreparation::doPreProcessing(design);
  } catch (const SharemillException& e) {
    reportException(e);
  }

  // The tree is computed after preprocessing, so that it describes the prepared design, and this
  // one result serves every model in the loop.
  vorsk::PassScheduler scheduler;
  scheduler.requirePass(vorsk::ModelTreePass::sName);
  vorsk::PassResults results = scheduler.apply(design);
  vorsk::ModelTreePass* tree = results.getPass<vorsk::ModelTreePass>();
  ZARN_ASSERT(tree != nullptr, nullptr);

  // The loop below walks this snapshot and not the design, because the driver gets the design to
  // work on while the loop is running. Models added by a fold are not visited here.
  std::vector<vorsk::Model*> models;
  for (vorsk::Model& model : design) models.push_back(&model);
  vorsk::Context* ctx = design.getContext();
  for (vorsk::Model* model : models) {
    if (!vorsk::util::hasParamValue(*model, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, vorsk::A_TRUE)) continue;
    std::vector<const vorsk::Block*> refChain;
    if (!tree->getRefChain(*model, refChain)) continue;

    // A sample rate or a clock rate that is not a positive finite number
    // gives no folding factor: each is reported as invalid.
    const vorsk::NumberValue* sampleRateValue = numberParam(*model, vorsk::A_FOLDING_SAMPLE_RATE);
    // The finite test is needed beside the comparison: NaN and positive infinity both pass a plain
    // "<= 0" test as if they were usable rates.
    if (!sampleRateValue || !std::isfinite(sampleRateValue->toDouble()) || sampleRateValue->toDouble() <= 0)
      OSRLA_showErrorMessage("ALUFOLDING_SAMPLE_RATE_INVALID");
    const vorsk::NumberValue* channels = numberParam(*model, vorsk::A_FOLDING_NUM_CHANNELS);
    if (!channels || !channels->isInt() || channels->toInt() <= 0)
      OSRLA_showErrorMessage("ALUFOLDING_NUM_CHANNELS_INVALID");
    const int numChannels = channels->toInt();
    const bool hasIdleState = vorsk::util::hasParamValue(*model, vorsk::A_FOLDING_HAS_IDLE_STATE, vorsk::A_TRUE);
    const vorsk::NumberValue* latency = numberParam(*model, vorsk::A_FOLDING_MAX_LATENCY);
    // Only the kind of number is checked; unlike the channel count, the sign is passed on to the
    // driver as it is.
    if (!latency || !latency->isInt()) OSRLA_showErrorMessage("ALUFOLDING_LATENCY_CONSTRAINT_INVALID");
    const int maxLatency = latency->toInt();
    const double sampleRate = sampleRateValue->toDouble();
    const vorsk::NumberValue* clockValue = numberParam(*model, vorsk::A_SYNTH_CLOCK_FREQ);
    if (!clockValue || !std::isfinite(clockValue->toDouble()) || clockValue->toDouble() <= 0)
      OSRLA_showErrorMessage("ALUFOLDING_CLOCK_RATE_INVALID");
    const double clockRate = clockValue->toDouble();
    if (folderTesting) {
      // The file is truncated for each model, so after several folds it holds the clock rate of
      // the last one. It is written before the ratio is checked.
      std::ofstream fmax("target_fmax", std::ios::out | std::ios::trunc);
      fmax << clockRate;
    }
    const bool latchOutputs = vorsk::util::hasParamValue(*model, vorsk::A_FOLDING_LATCH_OUTPUTS, vorsk::A_TRUE);

    // The folding factor: clock rate / sample rate as an integer within
    // 1e-8. A ratio beyond the int range gives no factor either.
    const double ratio = clockRate / sampleRate;
    // Two finite rates can still divide to infinity, for example 1e300 by 1e-300. The negated
    // comparison rejects that along with large finite ratios, before the conversion to int.
    if (!(ratio < static_cast<double>(INT_MAX))) OSRLA_showErrorMessage("ALUFOLDING_CLOCK_RATE_INVALID");
    int numerator = 0, denominator = 0;
    simulation::rational(ratio, &numerator, &denominator, 1e-8);
    // A clock of 200 and a sample rate of 50 give 4/1 and the factor 4. A clock of 100 and a
    // sample rate of 40 give 5/2, and the denominator 2 is reported as an error.
    if (denominator != 1)
      OSRLA_showErrorMessage("ALUFOLDING_CLOCK_RATE_NOT_INT_MULTIPLE",
                             {{"clockRate", (boost::format("%.2f") % clockRate).str()},
                              {"sampleRate", (boost::format("%.2f") % sampleRate).str()}});
    const int foldingFactor = numerator;
    model->setParam(PureValueRef(vorsk::A_FOLDING_FOLDING_FACTOR), vorsk::NumberValue::get(foldingFactor, ctx));
    std::vector<vorsk::Model*> ancestors;
    tree->getAncestryList(*model, ancestors);
    const auto padInputs = model->getParam(PureValueRef(vorsk::A_FOLDING_PAD_INPUTS));
    // The models above get the same factor and the same input padding setting as the folded model,
    // and they get them before the driver runs.
    for (vorsk::Model* ancestor : ancestors) {
      ancestor->setParam(PureValueRef(vorsk::A_FOLDING_FOLDING_FACTOR), vorsk::NumberValue::get(foldingFactor, ctx));
      ancestor->setParam(PureValueRef(vorsk::A_FOLDING_PAD_INPUTS), padInputs);
    }

    try {
      Sharemill driver(&design, model, refChain, foldingFactor, numChannels, maxLatency, hasIdleState, latchOutputs);
      driver.generateFoldedModel();
    } catch (const SharemillException& e) {
      reportException(e);
    }
  }

  for (vorsk::Model& model : design) {
    if (!vorsk::util::hasParamValue(model, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE)) continue;
    const vorsk::NumberValue* latency = numberParam(model, vorsk::A_FOLDING_LATENCY);
    // The flattening mark is set only once the recorded latency is known to be a non-negative
    // integer.
    ZARN_ASSERT(latency && latency->isInt() && latency->toInt() >= 0,
                "a folded hierarchy top holds the latency the driver recorded");
    model.setParam(PureValueRef(vorsk::A_MODEL_TO_BE_FLATTENED), PureValueRef(vorsk::A_TRUE));
  }
  return result;
}

// The lambda is the folding step that the generation services call on the scratch design. The
// mapping that DoFolding returns is dropped here.
vorsk::ScheduledModelHandle runALUFoldingGeneration(vorsk::CModelGenContext& context, vorsk::Model& model,
                                                    const std::vector<const vorsk::Block*>& refChain) {
  return vorsk::runModelGeneration(context, model, refChain, [](vorsk::Design& scratch) { DoFolding(scratch); });
}

} // namespace folder
