#pragma once

// Contents of one parameter file as written, before it is merged into a
// manager. Internal to the parameters library; keeps the XML parser out of
// the public headers.

#include "parameters/parameter_manager.h"

#include <optional>
#include <string>
#include <vector>

namespace parameters::detail {

struct FileParam {
  std::string name;
  std::string value;
  std::optional<ParameterType> type;
  std::optional<bool> evaluable;
};

struct FileInstance {
  std::string id;
  std::vector<FileParam> params;
};

struct FileGroup {
  std::string name;
  std::vector<FileInstance> instances;
};

struct ParameterFile {
  std::vector<FileParam> params;
  std::vector<FileGroup> groups;
};

// Parses the file at `path`, validating it against the schema at
// `schemaPath` when that is not empty. Structural rules (element and
// attribute names, types, unique names) are checked in any case. Throws
// ParameterError naming the file on any failure.
ParameterFile readParameterFile(const std::string& path, const std::string& schemaPath);

// Parses a type spelling ("string", "integer", "double", "boolean").
std::optional<ParameterType> parseTypeName(const std::string& text);

} // namespace parameters::detail
