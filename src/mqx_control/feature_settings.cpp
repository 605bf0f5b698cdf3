// Feature settings from the base workspace, and the features the control
// block reads.

#include "feature_settings.h"

#include <map>
#include <string>

#include "mex.h"
#include "mqx_common/messages.h"
#include "util/feature_map.h"

namespace {

// A text of an mxArray, freed with mxFree when the holder goes.
class MxText {
public:
  // mxArrayToString allocates a new buffer, and gives null when it can't make a text, so m_text
  // may be null for the holder's whole life.
  explicit MxText(const mxArray* array) : m_text(mxArrayToString(array)) {}
  ~MxText() { mxFree(m_text); }
  // Two holders of one buffer would free it twice, so copying is ruled out.
  MxText(const MxText&) = delete;
  MxText& operator=(const MxText&) = delete;
  // The returned string is its own copy, so it outlives a temporary holder, as in
  // MxText(value).str(). A null text reads as empty.
  std::string str() const { return m_text ? m_text : ""; }

private:
  char* m_text;
};

// Used for the warning texts only; the kind of a feature is chosen by class ID, not by this name.
std::string className(const mxArray* value) {
  const char* name = mxGetClassName(value);
  return name ? name : "";
}

// One field of the structure: its value's class decides the feature's kind.
void loadField(const std::string& name, const mxArray* value) {
  // The key shared by the warnings that concern the field as a whole.
  const std::map<std::string, std::string> field{{"fieldname", name}};
  // A field of a structure that was never assigned reads as a null array:
  // an empty double in the workspace's own terms.
  if (!value) {
    OSRLA_showWarningMessage("FIELD_IS_NON_SCALAR_DOUBLE", field);
    return;
  }
  // The workspace class alone picks the setter: a field holding true becomes a Boolean feature,
  // while one holding 1 becomes a double.
  switch (mxGetClassID(value)) {
  case mxLOGICAL_CLASS:
    // The count must be exactly one, so an empty logical is warned about just like a vector.
    if (mxGetNumberOfElements(value) == 1) util::SetFeatureBoolean(name, mxGetLogicals(value)[0] != 0);
    else OSRLA_showWarningMessage("FIELD_IS_NON_SCALAR_LOGICAL", field);
    break;
  case mxDOUBLE_CLASS:
    if (mxGetNumberOfElements(value) == 1) util::SetFeatureDouble(name, mxGetPr(value)[0]);
    else OSRLA_showWarningMessage("FIELD_IS_NON_SCALAR_DOUBLE", field);
    break;
  case mxCHAR_CLASS:
    // A char field has no size check: an empty one still sets the feature, to an empty text.
    util::SetFeatureString(name, MxText(value).str());
    break;
  case mxCELL_CLASS: {
    const size_t count = mxGetNumberOfElements(value);
    // Linear indexing walks the cell column by column, so a 2x2 cell is added in the order (1,1),
    // (2,1), (1,2), (2,2). An empty cell adds nothing.
    for (size_t i = 0; i < count; ++i) {
      const mxArray* element = mxGetCell(value, i);
      // A cell element that was never assigned is null, so it must be tested before mxIsChar looks
      // at it.
      if (element && mxIsChar(element)) {
        util::AddToFeatureList(name, MxText(element).str());
      } else {
        // The index is reported one-based, as the workspace counts: a bad element at i = 0 is
        // named 1. The loop goes on, so the texts around it still enter the list.
        OSRLA_showWarningMessage("CELLARRAY_ELEMENT_IS_NOT_A_STRING",
                                 {{"fieldname", name},
                                  {"cellelementtype", element ? className(element) : "double"},
                                  {"cellelementindex", std::to_string(i + 1)}});
      }
    }
    break;
  }
  case mxSTRUCT_CLASS: {
    // The subfields of the first element; an empty structure has none.
    if (mxGetNumberOfElements(value) == 0) break;
    const int fields = mxGetNumberOfFields(value);
    for (int f = 0; f < fields; ++f) {
      const char* subfield = mxGetFieldNameByNumber(value, f);
      const mxArray* text = mxGetFieldByNumber(value, 0, f);
      if (text && mxIsChar(text)) {
        util::AddToFeatureMap(name, subfield, MxText(text).str());
      } else {
        // As with cells, only this subfield is dropped; the loop carries on with the next one.
        OSRLA_showWarningMessage("SUBFIELD_IS_NOT_A_STRING", {{"fieldname", name}, {"subfieldname", subfield}});
      }
    }
    break;
  }
  // Numeric classes other than double land here even when scalar, so int32(1) or single(1) sets
  // nothing and is reported with its class name.
  default:
    OSRLA_showWarningMessage("UNSUPPORTED_FIELD_TYPE", {{"fieldname", name}, {"fieldtype", className(value)}});
    break;
  }
}

} // namespace

void loadFeaturesFromWorkspace() {
  // Clearing comes before any check, so each early return below leaves an empty map, and settings
  // of an earlier run don't linger.
  util::ClearFeatures();
  // The pointer refers to the workspace's own variable, so it is only read and not freed here.
  const mxArray* features = mexGetVariablePtr("base", "OSRLA_Features");
  // A missing variable is the ordinary case of no settings and gives no warning, unlike a variable
  // of the wrong shape.
  if (!features) return;
  if (!mxIsStruct(features)) {
    OSRLA_showWarningMessage("OSRLA_FEATURES_VARIABLE_NOT_STRUCT");
    return;
  }
  // This turns away an empty structure as well as an array, so element 0 exists when the loop
  // reads it.
  if (mxGetNumberOfElements(features) != 1) {
    OSRLA_showWarningMessage("OSRLA_FEATURES_MULTIPLE_ELEMENTS");
    return;
  }
  const int fields = mxGetNumberOfFields(features);
  for (int f = 0; f < fields; ++f) loadField(mxGetFieldNameByNumber(features, f), mxGetFieldByNumber(features, 0, f));
}

namespace control_features {

bool showProgressBar() { return util::GetFeatureBooleanWithDefault("ShowProgressBar", true); }
bool debugMessages() { return util::GetFeatureBooleanWithDefault("DebugMessages", false); }
std::string debugMessagesFile() { return util::GetFeatureStringWithDefault("DebugMessagesFile", ""); }
bool multipleFileWriteWarning() { return util::GetFeatureBooleanWithDefault("multipleFileWriteWarning", false); }
// The caller's value counts only when the feature is unset: with the design asking for hardware, a
// field set to false still yields false.
bool generateFromScript(bool designGeneratesHardware) {
  return util::GetFeatureBooleanWithDefault("GenerateFromScript", designGeneratesHardware);
}
std::string overrideRTLPath(const std::string& designRTLDirectory) {
  return util::GetFeatureStringWithDefault("OverrideRTLPath", designRTLDirectory);
}
bool flushSubnormalsToZero() { return util::GetFeatureBooleanWithDefault("flushSubnormalsToZero", true); }
bool debug() { return util::GetFeatureBooleanWithDefault("Debug", false); }
std::string generateLanguage(const std::string& designLanguage) {
  return util::GetFeatureStringWithDefault("GenerateLanguage", designLanguage);
}
bool enableCaching() { return util::GetFeatureBooleanWithDefault("EnableCaching", false); }
bool logCaching() { return util::GetFeatureBooleanWithDefault("LogCaching", false); }
bool dumpXMLAndExit() { return util::GetFeatureBooleanWithDefault("DumpXMLAndExit", false); }
bool addressClashesAreFatal() { return util::GetFeatureBooleanWithDefault("AddressClashesAreFatal", true); }
bool skipShareMillHWGenOffErrorTest() {
  return util::GetFeatureBooleanWithDefault("SkipShareMillHWGenOffErrorTest", false);
}

} // namespace control_features
