/*
 * Keeps parameters as text with a declared type and an evaluable flag, in one map for ungrouped
 * parameters and one keyed by group, then instance id, then name. The constructor loads the
 * default file and readFromFile lays further files over it, both by way of readParameterFile and
 * mergeFile. Getters find an entry through the entry and instance helpers and convert its text on
 * every call. The read-write class edits the same maps directly and can write the whole merged
 * state out as XML in the layout the reader expects.
 */
#include "parameters/parameter_manager.h"

#include "parameters/param_keys.h"
#include "parameters/parameter_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace parameters {

// These spellings are written to files by writeEntries and must be ones parseTypeName accepts.
const char* parameterTypeName(ParameterType type) {
  switch (type) {
  case PARAM_TYPE_STRING: return "string";
  case PARAM_TYPE_INTEGER: return "integer";
  case PARAM_TYPE_DOUBLE: return "double";
  case PARAM_TYPE_BOOLEAN: return "boolean";
  // Listing this enumerator instead of a default label lets the compiler warn when a new type is
  // not handled.
  case PARAM_TYPE_UNKNOWN: break;
  }
  return "unknown";
}

ParameterError::ParameterError(const std::string& message) : std::runtime_error(message) {}

namespace {

// Whole-text stream extraction: blanks are not skipped and nothing may be
// left over.
template <typename T>
bool parseWhole(const std::string& text, T& value) {
  std::istringstream in(text);
  in.unsetf(std::ios::skipws);
  // Reads into a local so that the caller's value is untouched when parsing fails.
  T read{};
  in >> read;
  // The extraction must succeed and the next read must hit the end. "12" gives 12; "12x" stops
  // with x left over; " 12" and an empty string fail at the extraction. A number outside T's range
  // also sets the fail bit.
  if (in.fail() || in.get() != std::char_traits<char>::eof()) {
    return false;
  }
  value = read;
  return true;
}

std::string describe(const std::string& group, const std::string& id, const std::string& name) {
  return "parameter '" + name + "' of instance '" + id + "' of group '" + group + "'";
}

using Entries = std::map<std::string, ParameterEntry>;

// Merges the parameters read for one scope into `entries`. A parameter
// already declared keeps its type (a file that states another type is an
// error); a new one is declared with the file's type, text by default.
void mergeParams(const std::string& path, const std::vector<detail::FileParam>& params, Entries& entries,
                 const std::string& scope) {
  for (const detail::FileParam& param : params) {
    auto it = entries.find(param.name);
    // A name not seen before is added, not refused, so a later file can declare parameters of its
    // own.
    if (it == entries.end()) {
      ParameterEntry entry;
      entry.value = param.value;
      entry.type = param.type.value_or(PARAM_TYPE_STRING);
      entry.evaluable = param.evaluable.value_or(false);
      entries.emplace(param.name, std::move(entry));
      continue;
    }
    ParameterEntry& entry = it->second;
    // Checked before anything is assigned to the entry. A file that omits the type is accepted for
    // an entry of whatever type.
    if (param.type && *param.type != entry.type) {
      throw ParameterError("parameter file '" + path + "': parameter '" + param.name + "'" + scope +
                           " is declared as " + parameterTypeName(entry.type) + ", the file gives " +
                           parameterTypeName(*param.type));
    }
    entry.value = param.value;
    // An omitted flag leaves the current one in place, unlike for a new entry, where it means
    // false.
    if (param.evaluable) {
      entry.evaluable = *param.evaluable;
    }
  }
}

// Merges a whole file. Within a group the default instance is merged first,
// so that new instances start from the merged defaults.
void mergeFile(const std::string& path, const detail::ParameterFile& file, Entries& params,
               std::map<std::string, std::map<std::string, Entries>>& groups) {
  mergeParams(path, file.params, params, "");
  for (const detail::FileGroup& group : file.groups) {
    // operator[] adds the group when it is not known yet.
    auto& instances = groups[group.name];
    // Holds pointers into the file's own instances, which stay put for the whole merge. Ids are
    // unique in a group, so at most one entry is moved to the front.
    std::vector<const detail::FileInstance*> ordered;
    for (const detail::FileInstance& instance : group.instances) {
      if (instance.id == param::DEFAULT_ID) {
        ordered.insert(ordered.begin(), &instance);
      } else {
        ordered.push_back(&instance);
      }
    }
    for (const detail::FileInstance* instance : ordered) {
      auto it = instances.find(instance->id);
      if (it == instances.end()) {
        // Suppose the default has DataWidth 32 and the file sets it to 64 but lists a new instance
        // "a" first. The default is merged first, so "a" is created with 64 and then takes its own
        // values. An instance that already existed keeps its old values, because the defaults are
        // copied only on creation.
        auto defaults = instances.find(param::DEFAULT_ID);
        it = instances.emplace(instance->id, defaults != instances.end() ? defaults->second : Entries{}).first;
      }
      mergeParams(path, instance->params, it->second,
                  " in instance '" + instance->id + "' of group '" + group.name + "'");
    }
  }
}

} // namespace

// Accepts decimal text that fits an int, with an optional sign; "1.5" fails because ".5" is left
// over.
bool parseInteger(const std::string& text, int& value) { return parseWhole(text, value); }

bool parseDouble(const std::string& text, double& value) { return parseWhole(text, value); }

// Takes only the two lower-case words. The digits 1 and 0, which the evaluable attribute of a file
// allows, are not accepted as a parameter's value.
bool parseBoolean(const std::string& text, bool& value) {
  if (text == "true") {
    value = true;
    return true;
  }
  if (text == "false") {
    value = false;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// ReadOnlyParameterManager

ReadOnlyParameterManager::ReadOnlyParameterManager(const std::string& defaultFilePath,
                                                   const std::string& schemaFilePath)
    : defaultFilePath_(defaultFilePath), schemaFilePath_(schemaFilePath) {
  // The maps start empty, so everything in the default file counts as a new declaration and fixes
  // the types that later files are checked against. A failure throws out of the constructor and no
  // manager comes into being.
  const detail::ParameterFile file = detail::readParameterFile(defaultFilePath_, schemaFilePath_);
  mergeFile(defaultFilePath_, file, params_, groups_);
}

ReadOnlyParameterManager::~ReadOnlyParameterManager() = default;

void ReadOnlyParameterManager::readFromFile(const std::string& path) {
  const detail::ParameterFile file = detail::readParameterFile(path, schemaFilePath_);
  // Merge into copies so that a failure part way leaves this manager as it was.
  Entries params = params_;
  Groups groups = groups_;
  mergeFile(path, file, params, groups);
  // Swapping maps does not throw, so once the merge has succeeded both are replaced together. The
  // old contents die with the locals at return, and with them any reference taken from entry or
  // instance earlier.
  params_.swap(params);
  groups_.swap(groups);
}

// Returns a reference into the map, not a copy; the public getters copy the field they need out of
// it.
const ParameterEntry& ReadOnlyParameterManager::entry(const std::string& name) const {
  auto it = params_.find(name);
  if (it == params_.end()) {
    throw ParameterError("unknown parameter '" + name + "'");
  }
  return it->second;
}

// Finds without creating. An instance that was neither read from a file nor made by updateParam is
// an error here, even when the group has defaults.
const ReadOnlyParameterManager::Entries& ReadOnlyParameterManager::instance(const std::string& group,
                                                                            const std::string& id) const {
  auto g = groups_.find(group);
  if (g == groups_.end()) {
    throw ParameterError("unknown parameter group '" + group + "'");
  }
  auto i = g->second.find(id);
  if (i == g->second.end()) {
    throw ParameterError("parameter group '" + group + "' has no instance '" + id + "'");
  }
  return i->second;
}

const ParameterEntry& ReadOnlyParameterManager::entry(const std::string& group, const std::string& id,
                                                      const std::string& name) const {
  // An unknown group or instance is reported by this call, so the message below concerns only the
  // parameter name.
  const Entries& entries = instance(group, id);
  auto it = entries.find(name);
  if (it == entries.end()) {
    throw ParameterError("unknown " + describe(group, id, name));
  }
  return it->second;
}

// Gives the stored text as it is, whatever the declared type.
std::string ReadOnlyParameterManager::getParam(const std::string& name) const { return entry(name).value; }

std::string ReadOnlyParameterManager::getParam(const std::string& group, const std::string& id,
                                               const std::string& name) const {
  return entry(group, id, name).value;
}

ParameterType ReadOnlyParameterManager::getParamType(const std::string& name) const { return entry(name).type; }

ParameterType ReadOnlyParameterManager::getParamType(const std::string& group, const std::string& id,
                                                     const std::string& name) const {
  return entry(group, id, name).type;
}

bool ReadOnlyParameterManager::isEvaluable(const std::string& name) const { return entry(name).evaluable; }

bool ReadOnlyParameterManager::isEvaluable(const std::string& group, const std::string& id,
                                           const std::string& name) const {
  return entry(group, id, name).evaluable;
}

namespace {

// Turns a parser's success flag and output argument into an optional, so the typed getters share
// one conversion path.
template <typename T, typename Parse>
std::optional<T> checked(const std::string& text, Parse parse) {
  T value{};
  if (!parse(text, value)) {
    return std::nullopt;
  }
  return value;
}

} // namespace

// There are two kinds of failure: an unknown name throws from entry, while text that is not an
// integer gives nullopt. The declared type is not consulted, so a string parameter holding "12"
// reads as 12.
std::optional<int> ReadOnlyParameterManager::getIntegerParam(const std::string& name) const {
  return checked<int>(entry(name).value, parseInteger);
}

// Also throws for an unknown group or instance; nullopt still means only that the text does not
// parse.
std::optional<int> ReadOnlyParameterManager::getIntegerParam(const std::string& group, const std::string& id,
                                                             const std::string& name) const {
  return checked<int>(entry(group, id, name).value, parseInteger);
}

std::optional<double> ReadOnlyParameterManager::getDoubleParam(const std::string& name) const {
  return checked<double>(entry(name).value, parseDouble);
}

std::optional<double> ReadOnlyParameterManager::getDoubleParam(const std::string& group, const std::string& id,
                                                               const std::string& name) const {
  return checked<double>(entry(group, id, name).value, parseDouble);
}

// Text such as "1" or "True" gives nullopt, not true, so callers must test the optional before
// using its value.
std::optional<bool> ReadOnlyParameterManager::getBooleanParam(const std::string& name) const {
  return checked<bool>(entry(name).value, parseBoolean);
}

std::optional<bool> ReadOnlyParameterManager::getBooleanParam(const std::string& group, const std::string& id,
                                                              const std::string& name) const {
  return checked<bool>(entry(group, id, name).value, parseBoolean);
}

bool ReadOnlyParameterManager::hasParam(const std::string& name) const { return params_.count(name) != 0; }

bool ReadOnlyParameterManager::hasParam(const std::string& group, const std::string& id,
                                        const std::string& name) const {
  // Unlike the getters, this answers false for an unknown group or instance. The test also
  // guarantees that the at() calls below find their keys.
  if (!hasGroupInstance(group, id)) {
    return false;
  }
  return groups_.at(group).at(id).count(name) != 0;
}

bool ReadOnlyParameterManager::hasGroup(const std::string& group) const { return groups_.count(group) != 0; }

bool ReadOnlyParameterManager::hasGroupInstance(const std::string& group, const std::string& id) const {
  auto g = groups_.find(group);
  return g != groups_.end() && g->second.count(id) != 0;
}

// Returns a snapshot: later reads or updates do not change a set already handed out.
std::set<std::string> ReadOnlyParameterManager::getParamNames() const {
  std::set<std::string> names;
  for (const auto& [name, unused] : params_) {
    names.insert(name);
  }
  return names;
}

std::set<std::string> ReadOnlyParameterManager::getParamNames(const std::string& group, const std::string& id) const {
  std::set<std::string> names;
  // Throws through instance when the group or id is unknown, so an empty set means an instance
  // that exists but has no parameters.
  for (const auto& [name, unused] : instance(group, id)) {
    names.insert(name);
  }
  return names;
}

std::set<std::string> ReadOnlyParameterManager::getParamGroupNames() const {
  std::set<std::string> names;
  for (const auto& [name, unused] : groups_) {
    names.insert(name);
  }
  return names;
}

std::set<std::string> ReadOnlyParameterManager::getParamGroupIDs(const std::string& group) const {
  auto g = groups_.find(group);
  // An unknown group throws instead of giving an empty set; callers that are unsure can ask
  // hasGroup first.
  if (g == groups_.end()) {
    throw ParameterError("unknown parameter group '" + group + "'");
  }
  std::set<std::string> ids;
  for (const auto& [id, unused] : g->second) {
    ids.insert(id);
  }
  return ids;
}

// ---------------------------------------------------------------------------
// ReadWriteParameterManager

ReadWriteParameterManager::ReadWriteParameterManager(const std::string& defaultFilePath,
                                                     const std::string& schemaFilePath)
    : ReadOnlyParameterManager(defaultFilePath, schemaFilePath) {}

ReadWriteParameterManager::~ReadWriteParameterManager() = default;

// Changes the text only; type and evaluable flag stay. The new text is not compared with the type,
// so "abc" stored in an integer parameter shows up later as nullopt from getIntegerParam. New
// names cannot be declared this way.
void ReadWriteParameterManager::updateParam(const std::string& name, const std::string& value) {
  auto it = params_.find(name);
  if (it == params_.end()) {
    throw ParameterError("unknown parameter '" + name + "'");
  }
  it->second.value = value;
}

// Updates an existing instance in place, or creates the instance from the group's defaults.
// Neither the group nor the parameter name is ever created.
void ReadWriteParameterManager::updateParam(const std::string& group, const std::string& id, const std::string& name,
                                            const std::string& value) {
  auto g = groups_.find(group);
  if (g == groups_.end()) {
    throw ParameterError("unknown parameter group '" + group + "'");
  }
  Instances& instances = g->second;
  auto i = instances.find(id);
  if (i != instances.end()) {
    auto it = i->second.find(name);
    if (it == i->second.end()) {
      // An instance that exists must already hold the name; the group's defaults are not searched
      // as a fallback.
      throw ParameterError("unknown " + describe(group, id, name));
    }
    it->second.value = value;
    return;
  }
  // A new instance starts from the group's defaults; it is added only when
  // the update succeeds.
  auto defaults = instances.find(param::DEFAULT_ID);
  if (defaults == instances.end()) {
    throw ParameterError("parameter group '" + group + "' has no instance '" + id +
                         "' and no default instance to create it from");
  }
  // Works on a full copy of the defaults. With defaults AddressWidth 8 and DataWidth 32, setting
  // DataWidth to 64 on a new id stores 8 and 64 there and leaves the default at 32.
  Entries created = defaults->second;
  auto it = created.find(name);
  if (it == created.end()) {
    throw ParameterError("unknown " + describe(group, id, name));
  }
  it->second.value = value;
  instances.emplace(id, std::move(created));
}

namespace {

// Attribute text with the characters that attribute-value normalisation
// would change written as references.
std::string escapeAttribute(const std::string& text, const std::string& what) {
  std::string out;
  out.reserve(text.size());
  // Each input character is handled once, so the ampersands of the inserted references are not
  // escaped again: a<b becomes a&lt;b.
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\t': out += "&#9;"; break;
    // A raw line break in an attribute would be read back as a space; the character reference
    // survives parsing.
    case '\n': out += "&#10;"; break;
    case '\r': out += "&#13;"; break;
    default:
      // XML 1.0 has no way to write these characters, not even as references. The cast matters
      // where char is signed: bytes of 0x80 and above, as in UTF-8 sequences, would be negative
      // and be taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        throw ParameterError(what + " holds a control character that a parameter file cannot hold");
      }
      out += c;
    }
  }
  return out;
}

void writeEntries(std::ostream& out, const Entries& entries, const std::string& indent, const std::string& scope) {
  // The map iterates in name order, so equal contents give the same text. The type is written each
  // time, since a new parameter read back without one would be declared as a string.
  for (const auto& [name, entry] : entries) {
    const std::string what = "parameter '" + name + "'" + scope;
    out << indent << "<param name=\"" << escapeAttribute(name, what) << "\" type=\"" << parameterTypeName(entry.type)
        << "\" value=\"" << escapeAttribute(entry.value, what) << "\"";
    if (entry.evaluable) {
      out << " evaluable=\"true\"";
    }
    out << "/>\n";
  }
}

} // namespace

// Writes the complete merged state, defaults included, not just what was changed. Encoding errors,
// failed writes and a failed rename all end in ParameterError.
void ReadWriteParameterManager::writeToFile(const std::string& path) const {
  // Build the whole text first: an unwritable value leaves no file behind.
  std::ostringstream text;
  text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n";
  writeEntries(text, params_, "  ", "");
  for (const auto& [group, instances] : groups_) {
    text << "  <group name=\"" << escapeAttribute(group, "group '" + group + "'") << "\">\n";
    for (const auto& [id, entries] : instances) {
      const std::string scope = " in instance '" + id + "' of group '" + group + "'";
      text << "    <instance id=\"" << escapeAttribute(id, "instance" + scope) << "\">\n";
      writeEntries(text, entries, "      ", scope);
      text << "    </instance>\n";
    }
    text << "  </group>\n";
  }
  text << "</parameters>\n";

  // Write beside the target and rename, so that a failed write never
  // leaves a half-written parameter file.
  const std::string temporary = path + ".tmp";
  {
    // Binary mode keeps line ends as built on all platforms, and trunc discards a temporary left
    // by an earlier run.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      throw ParameterError("cannot write parameter file '" + path + "'");
    }
    const std::string contents = text.str();
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Closing flushes the buffer, so an error such as a full disk may appear only now. The stream
    // has to be tested after this call, not just after write.
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      throw ParameterError("cannot write parameter file '" + path + "'");
    }
  }
  std::error_code ec;
  // The temporary lies in the target's directory, so the rename normally stays within one file
  // system and replaces an existing target in one step. If it fails, the old target is kept and
  // the temporary is removed.
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::remove(temporary.c_str());
    throw ParameterError("cannot write parameter file '" + path + "': " + ec.message());
  }
}

} // namespace parameters
