// The kit's typed view of parameter files.

#include "vorsk/parameters.h"

#include <utility>

#include "parameters/param_keys.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/log.h"

namespace vorsk {

Parameters::Parameters(const std::filesystem::path& path)
    : path(path), manager(parameters::getParameterDefaultFilePath(), parameters::getParameterXSDFilePath()) {}

Parameters::Parameters(const std::filesystem::path& path, const std::filesystem::path& defaultFilePath,
                       const std::filesystem::path& schemaFilePath)
    : path(path), manager(defaultFilePath.string(), schemaFilePath.string()) {}

void Parameters::readFile() { manager.readFromFile(path.string()); }

PureValueRef Parameters::getParam(const std::string& name) const {
  const std::string text = manager.getParam(name);
  return stringToValRef(name, text, static_cast<int>(manager.getParamType(name)));
}

PureValueRef Parameters::getParam(const std::string& group, const std::string& id, const std::string& name) const {
  const std::string text = manager.getParam(group, id, name);
  return stringToValRef(name, text, static_cast<int>(manager.getParamType(group, id, name)));
}

ParameterGroup Parameters::getParameterGroup(const std::string& group, const std::string& id) {
  return ParameterGroup(this, group, id);
}

ParameterGroup Parameters::getParameterGroup(const std::string& group) {
  return ParameterGroup(this, group, param::DEFAULT_ID);
}

std::set<std::string> Parameters::getParamNames() const { return manager.getParamNames(); }

std::set<std::string> Parameters::getParamNames(const std::string& group, const std::string& id) const {
  return manager.getParamNames(group, id);
}

std::set<std::string> Parameters::getGroupNames() const { return manager.getParamGroupNames(); }

std::set<std::string> Parameters::getGroupIDsForName(const std::string& group) const {
  return manager.getParamGroupIDs(group);
}

bool Parameters::isEvaluable(const std::string& name) const { return manager.isEvaluable(name); }

bool Parameters::isEvaluable(const std::string& group, const std::string& id, const std::string& name) const {
  return manager.isEvaluable(group, id, name);
}

void Parameters::updateParam(const std::string& name, const std::string& value) { manager.updateParam(name, value); }

void Parameters::updateParam(const std::string& group, const std::string& id, const std::string& name,
                             const std::string& value) {
  manager.updateParam(group, id, name, value);
}

PureValueRef Parameters::stringToValRef(const std::string& name, const std::string& text, int type) const {
  Context* ctx = ContextMgr::get();
  switch (type) {
  case parameters::PARAM_TYPE_INTEGER: {
    int value = 0;
    if (parameters::parseInteger(text, value)) return PureValueRef(NumberValue::get(value, ctx));
    log::error("BAD_PARAMETER_VALUE", log::LogParams("value", text) % log::LogParams("type", "Integer"));
    return PureValueRef();
  }
  case parameters::PARAM_TYPE_DOUBLE: {
    double value = 0.0;
    if (parameters::parseDouble(text, value)) return PureValueRef(NumberValue::get(value, ctx));
    log::error("BAD_PARAMETER_VALUE", log::LogParams("name", name) % log::LogParams("value", text) %
                                          log::LogParams("type", "Double"));
    return PureValueRef();
  }
  default:
    return PureValueRef(StringValue::get(text, ctx));
  }
}

ParameterGroup::ParameterGroup(Parameters* owner, std::string group, std::string id)
    : owner(owner), group(std::move(group)), id(std::move(id)) {}

PureValueRef ParameterGroup::getParam(const std::string& name) const { return owner->getParam(group, id, name); }

} // namespace vorsk

