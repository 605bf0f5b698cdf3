#pragma once
// The model-driving harness of the block libraries' tests. The blockset's own
// driver of models is outside the system; this one makes a model the way it
// does: a block record without Java peer over port descriptions, the model
// factory from the framework's registry (which loads the library's module from
// the build tree), the factory's create, the port values made by the block's
// own add operations, start, and then outputs and update per cycle.
//
// Also: a parameter map over plain values that records what is read, and an
// oracle of SystemC's fixed-point assignment on GMP integers.

#include "blockdex/blockdex.h"

#include <gmpxx.h>

#include <complex>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace matlab {
class Host;
}

namespace blockdex::testing {

// The build tree's lib/blocks/, where the block libraries' modules are.
std::string blockModuleDir();

// ------------------------------------------------------------ PlainParamMap

// A parameter map over named numbers (lists of doubles), texts and dynamic
// parameters, with a block name, that records every name asked for.
//   get_bool: a text is true exactly when it is "on"; a number when its first
//     element is not 0 (NaN counts as true); a name found only among the
//     dynamic parameters when its text is exactly "true".
//   get_string: a text; "1" for a number; else the dynamic parameter.
//   get_double, get_int (truncated toward zero), get_vector: a number.
//   get_port_type: "Signed Integer" 4, "Unsigned Integer" 3, "Signed
//     Fractional" 5, any other text or a number 0.
// A name found nowhere raises undefined_param_exception; a getter that needs
// a number on a text, or a first element of an empty number, raises
// std::invalid_argument (the harness is strict where the S-functions' maps
// leave it open).
class PlainParamMap : public ParamMap {
public:
  explicit PlainParamMap(std::string blockName = "model/block");
  PlainParamMap(const PlainParamMap& other);
  PlainParamMap& operator=(const PlainParamMap& other);

  PlainParamMap& number(const std::string& name, std::vector<double> values);
  PlainParamMap& number(const std::string& name, double value) { return number(name, std::vector<double>{value}); }
  PlainParamMap& text(const std::string& name, std::string value);
  PlainParamMap& dynamic(const std::string& name, std::string value);
  PlainParamMap& ports(int inputs, int outputs);

  bool get_bool(const std::string& name) const override;
  double get_double(const std::string& name) const override;
  std::string get_string(const std::string& name) const override;
  int get_int(const std::string& name) const override;
  std::vector<double> get_vector(const std::string& name) const override;
  int get_port_type(const std::string& name) const override;
  int get_number_of_inputs() const override;
  int get_number_of_outputs() const override;
  MutableParamMap* create_mutable() const override;
  std::string get_block_name() const override;

  // Every name asked for, in order.
  const std::vector<std::string>& reads() const { return *reads_; }
  void clearReads() const { reads_->clear(); }
  // Every set of the mutable maps made from this map, in order.
  const std::vector<std::pair<std::string, std::string>>& sets() const { return *sets_; }

private:
  const std::vector<double>& numberOf(const std::string& name) const;

  std::string blockName_;
  std::map<std::string, std::vector<double>> numbers_;
  std::map<std::string, std::string> texts_;
  std::map<std::string, std::string> dynamic_;
  int inputs_ = -1;
  int outputs_ = -1;
  std::shared_ptr<std::vector<std::string>> reads_;
  std::shared_ptr<std::vector<std::pair<std::string, std::string>>> sets_;
};

// -------------------------------------------------------- port descriptions

struct PortDesc {
  EPortType kind = PORT_UFIX;
  int wl = 0;
  int iwl = 0;
  sc_dt::sc_q_mode q = sc_dt::SC_TRN;
  sc_dt::sc_o_mode o = sc_dt::SC_WRAP;
  // The port's value is made outside the block: a null value.
  bool outside = false;

  // The port record a block holds for this description.
  Blockdex::PortInfo info(const std::string& name) const;
};

PortDesc ufix(int wl, int iwl, sc_dt::sc_q_mode q = sc_dt::SC_TRN, sc_dt::sc_o_mode o = sc_dt::SC_WRAP);
PortDesc sfix(int wl, int iwl, sc_dt::sc_q_mode q = sc_dt::SC_TRN, sc_dt::sc_o_mode o = sc_dt::SC_WRAP);
PortDesc ufixComplex(int wl, int iwl, sc_dt::sc_q_mode q = sc_dt::SC_TRN, sc_dt::sc_o_mode o = sc_dt::SC_WRAP);
PortDesc sfixComplex(int wl, int iwl, sc_dt::sc_q_mode q = sc_dt::SC_TRN, sc_dt::sc_o_mode o = sc_dt::SC_WRAP);
PortDesc dbl();
PortDesc dblComplex();
// A control input: one unsigned bit.
PortDesc control();
// A port whose value is made outside the block (a null value).
PortDesc outside();

// ------------------------------------------------------------- the values

// An input of one cycle: absent (a null value for the step), a double, a raw
// two's-complement integer of the port's width, or a complex double.
using Input = std::variant<std::monostate, double, mpz_class, std::complex<double>>;
inline constexpr std::monostate absent{};

// A value as a double (toDouble; a complex value's real part).
double asDouble(const OSRL_Type* value);
// The stored integer of a fixed-point value (its bits read as two's
// complement for the signed kind).
mpz_class asRaw(const OSRL_Type* value);
// Sets a fixed-point value's bits from an integer taken modulo 2^width.
void setRaw(OSRL_Type* value, const mpz_class& raw);
// A complex value's parts.
std::complex<double> asComplex(const OSRL_Type* value);

// The number of port values the harness's blocks made and have not freed (all
// drivers together).
std::size_t liveValues();

// ------------------------------------------------------------ ModelDriver

class ModelDriver {
public:
  // Loads the library's module from the folder (by default the build tree's
  // lib/blocks/) through the registry, creates the model from its factory,
  // makes the port values and starts the model. std::runtime_error (with the
  // MATLAB console's text) when no factory is found.
  ModelDriver(const std::string& library, const std::string& model, PlainParamMap params,
              std::vector<PortDesc> inputs, std::vector<PortDesc> outputs, std::vector<PortDesc> extras = {},
              const std::string& directory = blockModuleDir());
  ~ModelDriver();
  ModelDriver(const ModelDriver&) = delete;
  ModelDriver& operator=(const ModelDriver&) = delete;

  // One cycle: outputs, then update with the same inputs; the values of the
  // vector that outputs returned.
  const std::vector<OSRL_Type*>& step(const std::vector<Input>& inputs);
  std::vector<double> stepDoubles(const std::vector<Input>& inputs);
  std::vector<mpz_class> stepRaw(const std::vector<Input>& inputs);
  // The two halves of a cycle, for models called apart.
  const std::vector<OSRL_Type*>& outputsOnly(const std::vector<Input>& inputs);
  void updateOnly(const std::vector<Input>& inputs);

  OSRL_Type* input(std::size_t i) const { return inputs_.at(i); }
  OSRL_Type* output(std::size_t i) const { return outputs_.at(i); }
  OSRL_Type* extra(std::size_t i) const { return extras_.at(i); }
  Model& model() const { return *model_; }
  Blockdex& block() const;
  const PlainParamMap& params() const { return params_; }
  // What the model printed or warned on MATLAB's console.
  const std::string& console() const;

private:
  class CountingBlock;

  const std::vector<OSRL_Type*>& assign(const std::vector<Input>& inputs);
  template <typename Read>
  auto stepReading(const std::vector<Input>& inputs, Read&& read);

  PlainParamMap params_;
  std::unique_ptr<matlab::Host> host_;
  std::unique_ptr<CountingBlock> block_;
  std::vector<OSRL_Type*> inputs_;
  std::vector<OSRL_Type*> outputs_;
  std::vector<OSRL_Type*> extras_;
  std::vector<OSRL_Type*> stepInputs_;
  std::unique_ptr<Model> model_;
};

// ------------------------------------------------------------ FixedOracle

// The integer that an exact rational is stored as in a fixed-point format
// (word length wl, iwl integer bits, signedness, quantisation and overflow
// mode, no saturation bits), with the overflow flag, by SystemC's documented
// rules, computed on GMP integers without SystemC.
struct FixedFormat {
  int wl;
  int iwl;
  bool isSigned;
  sc_dt::sc_q_mode q;
  sc_dt::sc_o_mode o;
};

struct FixedResult {
  mpz_class stored;
  bool overflow = false;
};

class FixedOracle {
public:
  explicit FixedOracle(const FixedFormat& format);
  // The stored integer of the value (the format's raw two's-complement
  // reading) and whether the assignment overflowed. The quantisation modes
  // round the value scaled by 2^(wl - iwl) to an integer: SC_TRN toward minus
  // infinity, SC_TRN_ZERO toward zero, and to the nearest integer with ties
  // toward plus infinity (SC_RND), toward zero (SC_RND_ZERO), toward minus
  // infinity (SC_RND_MIN_INF), away from zero (SC_RND_INF) or to even
  // (SC_RND_CONV). An integer outside the format's range overflows: SC_WRAP
  // keeps its low wl bits, SC_SAT gives the nearer end of the range,
  // SC_SAT_ZERO 0, and SC_SAT_SYM saturates to plus or minus the largest
  // value (its range is symmetric: the most negative two's-complement number
  // counts as an overflow).
  FixedResult store(const mpq_class& value) const;

private:
  FixedFormat format_;
};

} // namespace blockdex::testing
