#pragma once
// Parameter files as kit values. A Parameters object owns a read-write
// manager of the parameter-file library and hands out each parameter's text
// converted by the type the library declares for it: integers and floating
// point numbers as number values, everything else as string values.

#include <filesystem>
#include <set>
#include <string>

#include "parameters/parameter_manager.h"
#include "vorsk/refbase.h"

namespace vorsk {

class ParameterGroup;

class Parameters {
public:
  // The manager starts from the library's default parameter file and schema.
  explicit Parameters(const std::filesystem::path& path);
  Parameters(const std::filesystem::path& path, const std::filesystem::path& defaultFilePath,
             const std::filesystem::path& schemaFilePath);
  Parameters(const Parameters&) = default;
  Parameters& operator=(const Parameters&) = default;
  virtual ~Parameters() = default;

  // Reads the file at path into the manager; the constructors read nothing.
  virtual void readFile();

  // The value of a parameter in the thread's current context (see
  // stringToValRef). Unknown names are the library's errors.
  PureValueRef getParam(const std::string& name) const;
  PureValueRef operator[](const std::string& name) const { return getParam(name); }
  PureValueRef getParam(const std::string& group, const std::string& id, const std::string& name) const;

  ParameterGroup getParameterGroup(const std::string& group, const std::string& id);
  // The group's default instance.
  ParameterGroup getParameterGroup(const std::string& group);

  std::set<std::string> getParamNames() const;
  std::set<std::string> getParamNames(const std::string& group, const std::string& id) const;
  std::set<std::string> getGroupNames() const;
  std::set<std::string> getGroupIDsForName(const std::string& group) const;

  const std::filesystem::path& getPath() const { return path; }

protected:
  bool isEvaluable(const std::string& name) const;
  bool isEvaluable(const std::string& group, const std::string& id, const std::string& name) const;
  void updateParam(const std::string& name, const std::string& value);
  void updateParam(const std::string& group, const std::string& id, const std::string& name,
                   const std::string& value);

  // Type 2: a number value of the whole text read as a 32-bit integer; type
  // 3: of the whole text read as a double; any other type: the text as a
  // string value. A text that is not a number of its declared type is
  // reported as the error "BAD_PARAMETER_VALUE" and gives an empty reference,
  // so that callers can tell it from a value.
  PureValueRef stringToValRef(const std::string& name, const std::string& text, int type) const;

  std::filesystem::path path;
  parameters::ReadWriteParameterManager manager;
};

// One instance of one group of a Parameters object (not owned).
class ParameterGroup {
public:
  ParameterGroup(Parameters* owner, std::string group, std::string id);
  ParameterGroup(const ParameterGroup&) = default;
  ParameterGroup& operator=(const ParameterGroup&) = default;

  PureValueRef getParam(const std::string& name) const;
  PureValueRef operator[](const std::string& name) const { return getParam(name); }

  Parameters* getOwner() const { return owner; }
  const std::string& getGroup() const { return group; }
  const std::string& getId() const { return id; }

private:
  Parameters* owner;
  std::string group;
  std::string id;
};

} // namespace vorsk

