// Loads the feature settings from the base workspace, as the control block
// does at the start of a run, and prints what they became, so that a MATLAB
// host (GNU Octave here) can check the conversion of its own arrays.
//
// mctl_feature_probe(name1, kind1, name2, kind2, ...) prints one line per
// keyed warning of the load, "warning <id>: <text>", then one line per
// pair, "<name>: <value>": "undefined" when the feature is not set, else
// the value read as the kind: boolean ("true"/"false"), double (%.17g, or
// "not double" for a value of another kind), string ('text'), list (the
// texts joined by ",") or map (the sorted "key=value" pairs joined by ",").

#include <boost/any.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "feature_settings.h"
#include "mex.h"
#include "mqx_common/messages.h"
#include "util/feature_map.h"

namespace {

class PrintWarnings : public OSRLAMessageHandler {
public:
  PrintWarnings() : m_previous(OSRLAMessageHandler::setMessageHandler(this)) {}
  ~PrintWarnings() override { OSRLAMessageHandler::setMessageHandler(m_previous); }
  void handleMessage(Severity severity, const std::string& id, const std::string& text) override {
    if (severity == WARNING) mexPrintf("warning %s: %s\n", id.c_str(), text.c_str());
  }

private:
  OSRLAMessageHandler* m_previous;
};

std::string textOf(const mxArray* a) {
  char* s = mxArrayToString(a);
  std::string out = s ? s : "";
  mxFree(s);
  return out;
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& i : items) out += (out.empty() ? "" : ",") + i;
  return out;
}

std::string valueOf(const std::string& name, const std::string& kind) {
  if (!util::FeatureIsDefined(name)) return "undefined";
  try {
    if (kind == "boolean") return util::GetFeatureBoolean(name) ? "true" : "false";
    if (kind == "double") {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.17g", util::GetFeatureDouble(name));
      return buffer;
    }
    if (kind == "string") return "'" + util::GetFeatureString(name) + "'";
    if (kind == "list") return join(util::GetFeatureList(name));
    if (kind == "map") {
      std::vector<std::string> pairs;
      for (const auto& [k, v] : util::GetFeatureMap(name)) pairs.push_back(k + "=" + v);
      std::sort(pairs.begin(), pairs.end());
      return join(pairs);
    }
  } catch (const boost::bad_any_cast&) {
    return "not " + kind;
  }
  return "unknown kind " + kind;
}

} // namespace

extern "C" void mexFunction(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  {
    PrintWarnings warnings;
    loadFeaturesFromWorkspace();
  }
  for (int i = 0; i + 1 < nrhs; i += 2) {
    const std::string name = textOf(prhs[i]);
    mexPrintf("%s: %s\n", name.c_str(), valueOf(name, textOf(prhs[i + 1])).c_str());
  }
  util::ClearFeatures();
}
