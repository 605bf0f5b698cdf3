// The options a design-kit model's parameters give its generated model, its
// latency constraint, and the readers of kit parameters.

#include "mqx_common/kit_options.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "device/device.h"
#include "mqx_common/builders/internal/kit_params.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"

namespace mqx {

namespace [[gnu::visibility("hidden")]] kitparam {

// Turns the parameters on a kit model and its design into the options and the scheduler constraint
// used to build the generated model. Keywords are matched by the identity of the value held in the
// node's context, not by their text, while numbers and strings go through casts that give null or
// an empty string when a parameter is absent or of another type. kitModelOptions returns an
// options object the caller owns, whereas applyKitLatencyConstraint writes straight into an
// existing model. Values outside the accepted range are reported with the model's name, the
// parameter and the offending value.
bool isKey(const vorsk::Value* value, const vorsk::StaticString& key, vorsk::Context* ctx) {
  return value && value == static_cast<const vorsk::Value*>(key.get(ctx).get_ptr());
}

const vorsk::Value* param(const vorsk::Node& node, const vorsk::StaticString& key) {
  return node.findParam(key.get(node.getContext()).get_ptr());
}

bool isParam(const vorsk::Node& node, const vorsk::StaticString& key, const vorsk::StaticString& value) {
  return isKey(param(node, key), value, node.getContext());
}

const vorsk::NumberValue* numberParam(const vorsk::Node& node, const vorsk::StaticString& key) {
  // The cast passes null through, so an absent parameter and one of another type look the same to
  // the caller.
  return dynamic_cast<const vorsk::NumberValue*>(param(node, key));
}

std::string textParam(const vorsk::Node& node, const vorsk::StaticString& key) {
  const auto* text = dynamic_cast<const vorsk::StringValue*>(param(node, key));
  return text ? text->text() : std::string();
}

// Null has a text of its own so that an error message can be formed for a parameter that is not
// set.
std::string valueText(const vorsk::Value* value) { return value ? value->toString() : std::string("(none)"); }

} // namespace gnu::visibility("hidden")]]kitparam

using namespace kitparam;
using vorsk::PureValueRef;

std::string kitNameText(const PureValueRef& name) {
  // An invalid reference has to leave here, since the fallback below dereferences the name.
  if (!name.valid()) return std::string();
  if (const auto* text = dynamic_cast<const vorsk::StringValue*>(name.get_ptr())) return text->text();
  return name->toString();
}

std::unique_ptr<CModelOptions> kitModelOptions(const vorsk::Model& model, std::string* outputDirectory) {
  using namespace vorsk;
  auto options = std::make_unique<CModelOptions>(true);
  const Design& design = model.getDesign();
  auto refuse = [&](const StaticString& key) {
    OSRLA_showErrorMessage("MQX_KIT_MODEL_PARAMETER", {{"model", kitNameText(model.getName())},
                                                       {"parameter", key.getString()},
                                                       {"value", valueText(param(model, key))}});
  };
  // A clock that is absent or not a number leaves the default of CModelOptions in place and is not
  // refused.
  if (const NumberValue* clock = numberParam(model, A_SYNTH_CLOCK_FREQ)) {
    options->clockFrequencyMHz = clock->toDouble();
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // values; isfinite then catches infinity.
    if (!(options->clockFrequencyMHz > 0.0) || !std::isfinite(options->clockFrequencyMHz)) refuse(A_SYNTH_CLOCK_FREQ);
  }
  const std::string family = textParam(model, A_SYNTH_DEVICE_FAMILY);
  // Without a family no device is looked up, and a subfamily, speed grade or part given alone has
  // no effect.
  if (!family.empty()) {
    const std::string subFamily = textParam(model, A_SYNTH_DEVICE_SUBFAMILY);
    std::string speed = textParam(model, A_SYNTH_DEVICE_SPEED_GRADE);
    std::string part = textParam(model, A_SYNTH_DEVICE_PART);
    // Speed grade and part have defaults, but an empty subfamily is passed on as it is.
    if (speed.empty()) speed = "fast";
    if (part.empty()) part = "auto";
    device::Device* dev = device::deviceFactory.GetDevice(family, subFamily, speed, part);
    if (!dev)
      OSRLA_showErrorMessage("MQX_KIT_DEVICE_UNKNOWN", {{"model", kitNameText(model.getName())},
                                                        {"family", family},
                                                        {"subfamily", subFamily},
                                                        {"speedgrade", speed},
                                                        {"part", part}});
    options->setDevice(dev);
  }
  // These switches can only turn an option on: a value other than A_TRUE, or none, leaves the
  // default untouched.
  auto on = [&](const StaticString& key) { return isParam(model, key, A_TRUE); };
  if (on(A_SYNTH_DEVICE_ENABLE_HARDFP)) options->setOptionValue(floatOption::enableHardFP, 1);
  if (on(A_SYNTH_COMBINATORIAL)) options->setOptionValue(synthOption::forceCombinational, 1);
  if (on(A_SYNTH_ATB_UNIT_RIGUROUS_TESTING)) options->setOptionValue(synthOption::rigorousTesting, 1);
  if (on(A_SYNTH_ATB_SUBNORMALS)) options->setOptionValue(floatOption::subnormals, 1);
  // Accepts one number or a tuple of numbers, so 0.5 adds one error bound and (0.5, 1) adds two in
  // that order. Other kinds of value or element are skipped without a message.
  if (const Value* ulps = param(model, A_SYNTH_ATB_UNIT_ULP_VALUES)) {
    if (const auto* number = dynamic_cast<const NumberValue*>(ulps)) {
      options->errors.push_back(static_cast<float>(number->toDouble()));
    } else if (const auto* tuple = dynamic_cast<const PureTupleValue*>(ulps)) {
      for (const PureValueRef& element : *tuple)
        if (const auto* n = dynamic_cast<const NumberValue*>(element.get_ptr()))
          options->errors.push_back(static_cast<float>(n->toDouble()));
    }
  }
  options->stimulusBase2 = isParam(model, A_SYNTH_ATB_STM_FILE_MODE, A_SYNTH_ATB_STM_FILE_MODE_BINARY);
  // Language and output path are read from the design, unlike the options above, which belong to
  // the single model.
  const std::string language = textParam(design, A_GENERATE_LANGUAGE);
  options->setLanguage(language.empty() ? LANGUAGE_VHDL : GetLanguageFromName(language));
  options->setCreateFlatFileStructure(true);
  // A null pointer means the caller does not want the directory; otherwise an unset path becomes
  // the current directory.
  if (outputDirectory) {
    *outputDirectory = textParam(design, A_GENERATE_OUTPUT_PATH);
    if (outputDirectory->empty()) *outputDirectory = ".";
  }
  return options;
}

void applyKitLatencyConstraint(CModel& target, const vorsk::Model& model) {
  using namespace vorsk;
  const Value* mode = param(model, A_SYNTH_LATENCY_CONSTRAINT_MODE);
  const NumberValue* value = numberParam(model, A_SYNTH_LATENCY_CONSTRAINT_VALUE);
  // Mode and value count only as a pair, so one without the other leaves the target's constraint
  // as it was.
  if (!mode || !value) return;
  // A latency beyond any schedule would be built as that many registers.
  if (!value->isInt() || value->toInt() < 0 || value->toInt() > (1 << 20))
    OSRLA_showErrorMessage("MQX_KIT_MODEL_PARAMETER", {{"model", kitNameText(model.getName())},
                                                       {"parameter", A_SYNTH_LATENCY_CONSTRAINT_VALUE.getString()},
                                                       {"value", valueText(value)}});
  Context* ctx = model.getContext();
  // Maps each mode keyword to the scheduler's relation. A mode that matches no row sets neither
  // relation nor limit.
  const std::pair<const StaticString*, int> relations[] = {
      {&A_SYNTH_LATENCY_CONSTRAINT_LT, ModelSchedulerConstraints::LT},
      {&A_SYNTH_LATENCY_CONSTRAINT_LE, ModelSchedulerConstraints::LE},
      {&A_SYNTH_LATENCY_CONSTRAINT_EQ, ModelSchedulerConstraints::EQ},
      {&A_SYNTH_LATENCY_CONSTRAINT_GE, ModelSchedulerConstraints::GE},
      {&A_SYNTH_LATENCY_CONSTRAINT_GT, ModelSchedulerConstraints::GT}};
  for (const auto& [key, relation] : relations)
    if (isKey(mode, *key, ctx)) {
      target.GetSchedulerConstraints().setConstraintRelation(relation);
      target.GetSchedulerConstraints().setConstraintLimit(value->toInt());
    }
}

} // namespace mqx
