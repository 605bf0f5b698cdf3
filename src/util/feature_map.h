#pragma once
// The process-wide feature map: named settings that switch or tune the
// behaviour of the libraries. A front end fills it before work starts; the
// libraries read single features, nearly always with a default.
//
// Names are case-sensitive. A value holds one of: Boolean, 32-bit integer,
// double, string, list of strings, or a hash map from string to string.
// Kind mismatches of the Boolean and integer getters are reported as keyed
// errors through util's current message interface; the list getter reports a
// keyed warning; the double, string and map accessors throw
// boost::bad_any_cast.
//
// The map is plain process-wide data without locking.

#include <string>
#include <unordered_map>
#include <vector>

namespace util {

using FeatureMapValue = std::unordered_map<std::string, std::string>;
using FeatureListValue = std::vector<std::string>;

// True when the name is a key of the map, whatever its value.
bool FeatureIsDefined(const std::string& name);

// Removes every entry.
void ClearFeatures();

// Removes the entry of the name, when there is one.
void RemoveFeature(const std::string& name);

// Create the entry or replace its value, of whatever kind, with the given one.
void SetFeatureBoolean(const std::string& name, bool value);
void SetFeatureInteger(const std::string& name, int value);
void SetFeatureDouble(const std::string& name, double value);
void SetFeatureString(const std::string& name, const std::string& value);

// Plain getters: a name that is not in the map is inserted with the empty
// value first, so it is defined afterwards.
//
// Boolean: a Boolean gives itself, a double gives (value != 0.0); anything
// else reports FEATURE_DOES_NOT_HAVE_A_BOOLEAN_VALUE and gives false.
bool GetFeatureBoolean(const std::string& name);
// Integer: a Boolean gives 0 or 1, an integer itself, a double its value
// truncated toward zero (clamped to the int range, NaN gives 0); anything else
// reports FEATURE_DOES_NOT_HAVE_AN_INTEGER_VALUE and gives 0.
int GetFeatureInteger(const std::string& name);
// Double, string and map accept only their own kind and throw
// boost::bad_any_cast otherwise.
double GetFeatureDouble(const std::string& name);
std::string GetFeatureString(const std::string& name);
// The stored map, changeable in place; valid until the entry is replaced or
// cleared.
FeatureMapValue& GetFeatureMap(const std::string& name);

// A copy of the stored list; an undefined name gives an empty list silently,
// a value of another kind reports the keyed warning
// FEATURE_DOES_NOT_HAVE_LIST_VALUE and gives an empty list. Adds nothing.
FeatureListValue GetFeatureList(const std::string& name);

// The plain getter's result when the name is defined, else the default.
// These never add an entry.
bool GetFeatureBooleanWithDefault(const std::string& name, bool defaultValue);
int GetFeatureIntegerWithDefault(const std::string& name, int defaultValue);
double GetFeatureDoubleWithDefault(const std::string& name, double defaultValue);
std::string GetFeatureStringWithDefault(const std::string& name, const std::string& defaultValue);

// Sets the pair key -> value in a map-valued feature, creating the map when
// the name is undefined. A defined value that is not a map throws
// boost::bad_any_cast.
void AddToFeatureMap(const std::string& name, const std::string& key, const std::string& value);

// Appends an item (duplicates included) to a list-valued feature, creating the
// list when the name is undefined. A defined value of another kind is left
// unchanged and the keyed warning FEATURE_DOES_NOT_HAVE_LIST_VALUE is given.
void AddToFeatureList(const std::string& name, const std::string& item);

// True when both strings have the same length and agree character by
// character after conversion to upper case in the current global locale.
bool caseInsensitiveEquals(const std::string& a, const std::string& b);

} // namespace util
