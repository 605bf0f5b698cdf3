#pragma once
// Feature settings of the advanced blockset: named switches held in util's
// process-wide feature map. Every run of the control block empties the map
// and refills it from the base-workspace structure "OSRLA_Features"; a field
// the structure lacks leaves its feature at the default.

#include <string>

// Empties the feature map and refills it from the base-workspace variable
// "OSRLA_Features" (a 1x1 structure): a logical or double scalar field sets
// a Boolean or double, a char field a text, a cell field of texts a list, a
// structure field of texts a map. Every other value is a keyed warning and
// leaves that feature (or only the offending cell element or subfield)
// unset; no setting stops the run.
void loadFeaturesFromWorkspace();

// The features the control block reads, each with its default.
namespace control_features {

// "ShowProgressBar", default true: the progress bar is opened and closed.
bool showProgressBar();
// "DebugMessages", default false: logging on.
bool debugMessages();
// "DebugMessagesFile", default empty: the log file.
std::string debugMessagesFile();
// "multipleFileWriteWarning", default false: warn about a file written
// twice in one run.
bool multipleFileWriteWarning();
// "GenerateFromScript", default whether the design parameter asks for
// hardware generation.
bool generateFromScript(bool designGeneratesHardware);
// "OverrideRTLPath", default the design parameter's RTL directory.
std::string overrideRTLPath(const std::string& designRTLDirectory);
// "flushSubnormalsToZero", default true.
bool flushSubnormalsToZero();
// "Debug", default false: the generation library's debug prints.
bool debug();
// "GenerateLanguage", default the design parameter's HDL language.
std::string generateLanguage(const std::string& designLanguage);
// "EnableCaching", default false: the design cache is used.
bool enableCaching();
// "LogCaching", default false: cache decisions are printed.
bool logCaching();
// "DumpXMLAndExit", default false: the run stops after writing the design
// XML.
bool dumpXMLAndExit();
// "AddressClashesAreFatal", default true: an invalid memory map is an error
// rather than a warning.
bool addressClashesAreFatal();
// "SkipShareMillHWGenOffErrorTest", default false: the folding-mode check
// is skipped.
bool skipShareMillHWGenOffErrorTest();

} // namespace control_features
