#pragma once

// Parameter files: named texts, some of them in groups with any number of
// instances, read from an XML file and optionally validated against a schema.
//
// A manager starts from a default parameter file, which declares every
// parameter with its type and default text. Further files read with
// readFromFile overlay those defaults. Values are kept as the texts written
// in the file; callers convert them according to the declared type, and the
// checked readers below tell a malformed number apart from a value.
//
// A group has a name and instances named by ids; the instance with the id
// param::DEFAULT_ID holds the group's defaults. A new instance of a group
// starts as a copy of that default instance.

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace parameters {

// Declared type of a parameter, as a number. Callers treat 2 and 3 as
// numbers and every other value as text. The underlying type is fixed so
// that any int is a value of the type (callers read it as a number).
enum ParameterType : int {
  PARAM_TYPE_UNKNOWN = 0,
  PARAM_TYPE_STRING = 1,
  PARAM_TYPE_INTEGER = 2,
  PARAM_TYPE_DOUBLE = 3,
  PARAM_TYPE_BOOLEAN = 4,
};

// Spelling of a type in a parameter file ("string", "integer", "double",
// "boolean"); "unknown" for PARAM_TYPE_UNKNOWN.
const char* parameterTypeName(ParameterType type);

// Every failure of the layer: unreadable or invalid files, unknown names,
// groups or ids, and updates that would break the declarations.
class ParameterError : public std::runtime_error {
public:
  explicit ParameterError(const std::string& message);
};

// Strict conversions of a parameter text: the whole text must be one number
// as a stream extraction reads it, without leading blanks skipped and with
// no character left over. On failure `value` is left unchanged.
bool parseInteger(const std::string& text, int& value);
bool parseDouble(const std::string& text, double& value);

// Boolean texts are exactly "true" and "false".
bool parseBoolean(const std::string& text, bool& value);

// Paths of the default parameter file and of its schema, in the "parameters"
// folder found by searching upward from this library's own directory.
// Throws ParameterError when no such folder holds the default file.
std::string getParameterDefaultFilePath();
std::string getParameterXSDFilePath();

// File names inside the "parameters" folder.
extern const char* const DEFAULT_PARAMETER_FILE_NAME;
extern const char* const PARAMETER_SCHEMA_FILE_NAME;

// One declared parameter: its text, type and whether the text may be an
// expression that the caller evaluates.
struct ParameterEntry {
  std::string value;
  ParameterType type = PARAM_TYPE_STRING;
  bool evaluable = false;

  bool operator==(const ParameterEntry&) const = default;
};

// Read access to a parameter file. Copies are independent.
class ReadOnlyParameterManager {
public:
  // Reads the default parameter file, validated against the schema when
  // `schemaFilePath` is not empty. Throws ParameterError on any failure.
  ReadOnlyParameterManager(const std::string& defaultFilePath, const std::string& schemaFilePath);
  ReadOnlyParameterManager(const ReadOnlyParameterManager&) = default;
  ReadOnlyParameterManager& operator=(const ReadOnlyParameterManager&) = default;
  ReadOnlyParameterManager(ReadOnlyParameterManager&&) = default;
  ReadOnlyParameterManager& operator=(ReadOnlyParameterManager&&) = default;
  virtual ~ReadOnlyParameterManager();

  // Overlays the values of the file at `path` (validated against the same
  // schema). On failure nothing changes and ParameterError is thrown.
  void readFromFile(const std::string& path);

  // Text of a parameter; throws ParameterError for an unknown name,
  // group or id.
  std::string getParam(const std::string& name) const;
  std::string getParam(const std::string& group, const std::string& id, const std::string& name) const;

  ParameterType getParamType(const std::string& name) const;
  ParameterType getParamType(const std::string& group, const std::string& id, const std::string& name) const;

  bool isEvaluable(const std::string& name) const;
  bool isEvaluable(const std::string& group, const std::string& id, const std::string& name) const;

  // Checked reads: no value when the text is not of the asked kind.
  // Unknown names still throw.
  std::optional<int> getIntegerParam(const std::string& name) const;
  std::optional<int> getIntegerParam(const std::string& group, const std::string& id, const std::string& name) const;
  std::optional<double> getDoubleParam(const std::string& name) const;
  std::optional<double> getDoubleParam(const std::string& group, const std::string& id, const std::string& name) const;
  std::optional<bool> getBooleanParam(const std::string& name) const;
  std::optional<bool> getBooleanParam(const std::string& group, const std::string& id, const std::string& name) const;

  bool hasParam(const std::string& name) const;
  bool hasParam(const std::string& group, const std::string& id, const std::string& name) const;
  bool hasGroup(const std::string& group) const;
  bool hasGroupInstance(const std::string& group, const std::string& id) const;

  // Names of the ungrouped parameters; names of the parameters of one
  // group instance (throws for an unknown group or id).
  std::set<std::string> getParamNames() const;
  std::set<std::string> getParamNames(const std::string& group, const std::string& id) const;
  std::set<std::string> getParamGroupNames() const;
  // Instance ids of a group; throws for an unknown group.
  std::set<std::string> getParamGroupIDs(const std::string& group) const;

  const std::string& getDefaultFilePath() const { return defaultFilePath_; }
  const std::string& getSchemaFilePath() const { return schemaFilePath_; }

protected:
  using Entries = std::map<std::string, ParameterEntry>;
  using Instances = std::map<std::string, Entries>;
  using Groups = std::map<std::string, Instances>;

  const ParameterEntry& entry(const std::string& name) const;
  const ParameterEntry& entry(const std::string& group, const std::string& id, const std::string& name) const;
  const Entries& instance(const std::string& group, const std::string& id) const;

  std::string defaultFilePath_;
  std::string schemaFilePath_;
  Entries params_;
  Groups groups_;
};

// Read access plus changes of parameter texts and saving to a file.
class ReadWriteParameterManager : public ReadOnlyParameterManager {
public:
  ReadWriteParameterManager(const std::string& defaultFilePath, const std::string& schemaFilePath);
  ReadWriteParameterManager(const ReadWriteParameterManager&) = default;
  ReadWriteParameterManager& operator=(const ReadWriteParameterManager&) = default;
  ReadWriteParameterManager(ReadWriteParameterManager&&) = default;
  ReadWriteParameterManager& operator=(ReadWriteParameterManager&&) = default;
  ~ReadWriteParameterManager() override;

  // Replaces the text of a declared ungrouped parameter. The text is kept
  // as given, like a text read from a file; throws for an unknown name.
  void updateParam(const std::string& name, const std::string& value);

  // Replaces the text of a parameter of a group instance. An id that the
  // group lacks creates that instance from the group's default instance
  // first. Throws for an unknown group, or a name that the instance does
  // not declare; nothing changes then.
  void updateParam(const std::string& group, const std::string& id, const std::string& name, const std::string& value);

  // Writes every parameter, group and instance in the file format, so that
  // reading the file back over the same defaults gives the same values.
  // Throws ParameterError when the file cannot be written.
  void writeToFile(const std::string& path) const;
};

} // namespace parameters
