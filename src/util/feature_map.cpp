/*
 * Holds named settings in one process-wide table of type-erased values and converts them on
 * reading. A setter replaces the whole value, so the kind a reader meets is that of the last
 * write. The plain getters look names up with operator[], which inserts an empty value for an
 * unknown name, while the list functions and AddToFeatureMap use find. The getters with a default
 * test for the name first and then delegate, so the default covers a missing name but not a value
 * of the wrong kind.
 */
#include "util/feature_map.h"

#include "util/message_interface.h"

#include <boost/any.hpp>

#include <cmath>
#include <limits>
#include <locale>
#include <map>

namespace util {

namespace {

// Built on the first call, so features can be set even while other static objects are being
// initialised.
std::map<std::string, boost::any>& Features() {
  static std::map<std::string, boost::any> features;
  return features;
}

MessageInterface::Parameters FeatureParameter(const std::string& name) { return {{"feature", name}}; }

// Truncates toward zero, clamping to the int range; NaN gives 0.
int DoubleToInt(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  double truncated = std::trunc(value);
  // Both int limits are exact as doubles, so the final cast only sees values that fit: 1e10 and
  // infinity stop here, while -2.9 becomes -2 and goes through.
  if (truncated >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (truncated <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(truncated);
}

} // namespace

bool FeatureIsDefined(const std::string& name) { return Features().count(name) != 0; }

void ClearFeatures() { Features().clear(); }

void RemoveFeature(const std::string& name) { Features().erase(name); }

// The stored type is exactly the parameter's type, and any_cast matches exact types only: a
// feature set to the integer 3 makes GetFeatureDouble throw.
void SetFeatureBoolean(const std::string& name, bool value) { Features()[name] = value; }
void SetFeatureInteger(const std::string& name, int value) { Features()[name] = value; }
void SetFeatureDouble(const std::string& name, double value) { Features()[name] = value; }
void SetFeatureString(const std::string& name, const std::string& value) { Features()[name] = value; }

bool GetFeatureBoolean(const std::string& name) {
  const boost::any& value = Features()[name];
  // The pointer form of any_cast gives null on a mismatch instead of throwing, so the kinds can be
  // tried in turn. An integer is not tried: 1 ends at the error.
  if (const bool* b = boost::any_cast<bool>(&value)) return *b;
  if (const double* d = boost::any_cast<double>(&value)) return *d != 0.0;
  currentMessageInterface().error("FEATURE_DOES_NOT_HAVE_A_BOOLEAN_VALUE", FeatureParameter(name));
  return false;
}

int GetFeatureInteger(const std::string& name) {
  const boost::any& value = Features()[name];
  if (const bool* b = boost::any_cast<bool>(&value)) return *b ? 1 : 0;
  if (const double* d = boost::any_cast<double>(&value)) return DoubleToInt(*d);
  if (const int* i = boost::any_cast<int>(&value)) return *i;
  currentMessageInterface().error("FEATURE_DOES_NOT_HAVE_AN_INTEGER_VALUE", FeatureParameter(name));
  return 0;
}

// For an unknown name the empty value is inserted before the cast throws, so the name stays
// defined and a later call with a default throws too.
double GetFeatureDouble(const std::string& name) { return boost::any_cast<double>(Features()[name]); }

std::string GetFeatureString(const std::string& name) { return boost::any_cast<std::string>(Features()[name]); }

FeatureMapValue& GetFeatureMap(const std::string& name) {
  // Refers into the table itself; std::map does not move its elements, so adding other features
  // leaves the reference valid.
  return boost::any_cast<FeatureMapValue&>(Features()[name]);
}

FeatureListValue GetFeatureList(const std::string& name) {
  // An empty value inserted here would make a later AddToFeatureList warn and drop its item.
  auto it = Features().find(name);
  if (it == Features().end()) return {};
  if (const FeatureListValue* list = boost::any_cast<FeatureListValue>(&it->second)) return *list;
  currentMessageInterface().warning("FEATURE_DOES_NOT_HAVE_LIST_VALUE", FeatureParameter(name));
  return {};
}

bool GetFeatureBooleanWithDefault(const std::string& name, bool defaultValue) {
  return FeatureIsDefined(name) ? GetFeatureBoolean(name) : defaultValue;
}

int GetFeatureIntegerWithDefault(const std::string& name, int defaultValue) {
  return FeatureIsDefined(name) ? GetFeatureInteger(name) : defaultValue;
}

double GetFeatureDoubleWithDefault(const std::string& name, double defaultValue) {
  return FeatureIsDefined(name) ? GetFeatureDouble(name) : defaultValue;
}

std::string GetFeatureStringWithDefault(const std::string& name, const std::string& defaultValue) {
  return FeatureIsDefined(name) ? GetFeatureString(name) : defaultValue;
}

void AddToFeatureMap(const std::string& name, const std::string& key, const std::string& value) {
  auto it = Features().find(name);
  if (it == Features().end()) {
    Features()[name] = FeatureMapValue{{key, value}};
    return;
  }
  // An existing key gets the new value; the cast throws before anything is changed.
  boost::any_cast<FeatureMapValue&>(it->second)[key] = value;
}

void AddToFeatureList(const std::string& name, const std::string& item) {
  auto it = Features().find(name);
  if (it == Features().end()) {
    Features()[name] = FeatureListValue{item};
    return;
  }
  if (FeatureListValue* list = boost::any_cast<FeatureListValue>(&it->second)) {
    list->push_back(item);
    return;
  }
  // Never overwrite a value of another kind: keep it and say so.
  currentMessageInterface().warning("FEATURE_DOES_NOT_HAVE_LIST_VALUE", FeatureParameter(name));
}

bool caseInsensitiveEquals(const std::string& a, const std::string& b) {
  // Equal sizes also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  std::locale locale;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(a[i], locale) != std::toupper(b[i], locale)) return false;
  }
  return true;
}

} // namespace util
