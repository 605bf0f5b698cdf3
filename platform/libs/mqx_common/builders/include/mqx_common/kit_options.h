#pragma once
// The options of the core model generated from a design-kit model, read from
// the kit model's parameters (by kit generation, mqx_common/kit_generator.h,
// and by the builders' queries on kit signals), and its latency constraint.

#include <memory>
#include <string>

#include "mqx_common/options.h"
#include "vorsk/refbase.h"

class CModel;

namespace vorsk {
class Model;
} // namespace vorsk

namespace mqx {

// The options of a core model generated from the kit model, read from its
// parameters: "synthClockFreq" (clockFrequencyMHz), "synthDeviceFamily",
// "synthDeviceSubFamily", "synthDeviceSpeedGrade" and "synthDevicePart" (the
// device; none without a family, unknown ones the keyed error
// MQX_KIT_DEVICE_UNKNOWN), "synthDeviceEnableHardFP"
// (floatOption::enableHardFP), "synthCombinatorial"
// (synthOption::forceCombinational), "synthATBUnitRigurousTesting"
// (synthOption::rigorousTesting), "synthATBSubnormals"
// (floatOption::subnormals), "synthATBUnitULPValues" (errors, a number or a
// tuple of numbers) and "synthATBSTMFileMode" binary (stimulusBase2); from
// the design, "generateLanguage" (setLanguage through GetLanguageFromName,
// VHDL without one). Switches are on when their value is "true". Files are
// flat; the directory is the design's "generateOutputPath", else ".". A
// clock frequency that is not a positive number is the keyed error
// MQX_KIT_MODEL_PARAMETER.
std::unique_ptr<CModelOptions> kitModelOptions(const vorsk::Model& model, std::string* outputDirectory);

// The model's latency constraint from "synthLConstraintMode" (one of the
// five comparison keys, relations 0 to 4) and "synthLConstraintValue"; none
// without both. A value that is not a whole number from 0 to 2^20 is the
// keyed error MQX_KIT_MODEL_PARAMETER.
void applyKitLatencyConstraint(CModel& target, const vorsk::Model& model);

// The text of a kit name: a string's own text, any other value's text form.
std::string kitNameText(const vorsk::PureValueRef& name);

} // namespace mqx
