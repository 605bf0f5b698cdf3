#pragma once
// The parameters of a block as its model reads them. The S-functions supply
// the implementations over the block's dialog parameters.

#include <exception>
#include <string>
#include <vector>

// A writable view of the block's parameters.
class MutableParamMap {
public:
  virtual void set(const std::string& name, const std::string& value) = 0;
  virtual ~MutableParamMap();
};

class ParamMap {
public:
  virtual bool get_bool(const std::string& name) const = 0;
  virtual double get_double(const std::string& name) const = 0;
  virtual std::string get_string(const std::string& name) const = 0;
  virtual int get_int(const std::string& name) const = 0;
  virtual std::vector<double> get_vector(const std::string& name) const = 0;
  // A type-name parameter as a port-type code.
  virtual int get_port_type(const std::string& name) const = 0;
  virtual int get_number_of_inputs() const = 0;
  virtual int get_number_of_outputs() const = 0;
  // A new writable map; the caller deletes it.
  virtual MutableParamMap* create_mutable() const = 0;
  virtual std::string get_block_name() const = 0;
  virtual ~ParamMap();
};

// A parameter that the block does not have.
class undefined_param_exception : public std::exception {
public:
  explicit undefined_param_exception(const std::string& name)
      : message_("Internal error: parameter '" + name + "' does not exist") {}
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};
