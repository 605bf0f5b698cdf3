#pragma once
// The parameter maps through which block models read the parameters of
// their Simulink block: MATLABParamMap turns MATLAB arrays into typed values,
// SimulinkParamMap finds the arrays among an S-function block's dialog
// parameters by the parameter names that the block's Blockdex lists, and
// MutableSimulinkParamMap changes a block parameter through MATLAB's
// set_param.
//
// A name is looked up among the first N names of the Blockdex's list (N its
// parameter count, and no more names than the list holds), by exact bytes;
// the first match at position i is dialog parameter i. get_bool and
// get_string fall back to the block's dynamic parameters (asked of its Java
// side); every other getter needs a dialog parameter. A name found nowhere
// raises undefined_param_exception.
//
// Numbers: numeric, logical and char arrays are read element by element as
// MATLAB's conversion to double reads them (int32 7 reads 7, 'A' reads 65, a
// complex array its real parts). An empty array raises
// invalid_param_exception "Internal error: parameter '<name>' is empty"; a
// cell, struct, object or function array "Internal error: parameter '<name>'
// is not numeric". get_int truncates toward zero and refuses a value that no
// int holds ("... is not a number that fits an int").

#include "blockdex/param_map.h"

#include "matrix.h"
#include "simstruc.h"

#include <string>
#include <vector>

class Blockdex;

// A parameter whose value cannot be read as the getter asks.
class invalid_param_exception : public std::exception {
public:
  explicit invalid_param_exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

class MATLABParamMap : public ParamMap {
public:
  explicit MATLABParamMap(Blockdex* block) : block(block) {}

  // A character array is true exactly when its text is "on"; any other array
  // when its first element is not 0 (NaN counts as true); a name that is only
  // a dynamic parameter when its value is "true".
  bool get_bool(const std::string& name) const override;
  double get_double(const std::string& name) const override;
  // The text of a character array, "1" for any other array; else the
  // dynamic parameter's value.
  std::string get_string(const std::string& name) const override;
  int get_int(const std::string& name) const override;
  std::vector<double> get_vector(const std::string& name) const override;
  // "Signed Integer" 4, "Unsigned Integer" 3, "Signed Fractional" 5, any other
  // text (and any array that is not text) 0.
  int get_port_type(const std::string& name) const override;
  int get_number_of_inputs() const override;
  int get_number_of_outputs() const override;
  std::string get_block_name() const override;
  ~MATLABParamMap() override;

  // Dialog parameter `index` (below the number of dialog parameters).
  virtual const mxArray* get_param_at(int index) const = 0;
  // The dialog parameter of the name; undefined_param_exception when none.
  virtual const mxArray* get_required_param(const std::string& name) const = 0;
  // The dialog parameter of the name, or null.
  virtual const mxArray* find_param(const std::string& name) const = 0;

protected:
  Blockdex* block;
};

class SimulinkParamMap : public MATLABParamMap {
public:
  SimulinkParamMap(Blockdex* block, SimStruct* S) : MATLABParamMap(block), S(S) {}

  // A new MutableSimulinkParamMap over the same block; the caller deletes it.
  MutableParamMap* create_mutable() const override;
  const mxArray* get_param_at(int index) const override;
  const mxArray* get_required_param(const std::string& name) const override;
  const mxArray* find_param(const std::string& name) const override;

private:
  SimStruct* S;
};

class MutableSimulinkParamMap : public MutableParamMap {
public:
  MutableSimulinkParamMap(SimStruct* S, Blockdex* block) : S(S), block(block) {}

  // Evaluates set_param('<block path>', '<name>', '<value>') in MATLAB (each
  // text quoted with its single quotes doubled); the result is not reported.
  // undefined_param_exception when the block lists no parameter of the name.
  void set(const std::string& name, const std::string& value) override;

private:
  SimStruct* S;
  Blockdex* block;
};

// The position of the first parameter name equal to `name` among the
// Blockdex's first parameter-count names, or -1.
int findParamIndex(const Blockdex& block, const std::string& name);
// The text as a MATLAB character vector in single quotes, its quotes doubled.
std::string matlabQuoted(const std::string& text);
