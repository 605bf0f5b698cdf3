#pragma once
// Shared pieces of the arithmetic block library's tests: the library's name,
// a block that answers raw port-type codes and records what a factory asks,
// the demangled name of a model's instance, random formats and values, and
// the exact values behind fixed-point raw integers.
//
// Expected values come from GMP (exact integers and rationals, the harness's
// FixedOracle for every fixed-point assignment) or machine arithmetic, never
// from SystemC.

#include "blockdex/blockdex.h"
#include "blockdex_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace arithmetic_test {

using namespace blockdex::testing;

inline const char* const kLibrary = "PendricArithmetic";
inline const char* const kUnrecognised = "Internal error: unrecognised port type";

// The text of the exception that the call raises, or "" when it returns.
std::string errorOf(const std::function<void()>& call);

// A model instance's class, demangled, without the anonymous namespace
// ("Multiplier<sc_dt::sc_fix, double, sc_dt::sc_fix>").
std::string instanceName(const Model& model);
// A factory's class, demangled.
std::string className(const ModelFactory& factory);

// A block whose ports answer the given raw codes (any number, also outside
// the port types) and which records every port a factory consults, as "in0",
// "out0" or "extra1". A port without a code is out of range.
class CodeBlock : public Blockdex {
public:
  CodeBlock(std::vector<int> inputs, std::vector<int> outputs, std::vector<int> extras);
  EPortType get_input_port_type(int port) const override;
  EPortType get_output_port_type(int port) const override;
  EPortType get_extra_port_type(int port) const override;

  std::vector<int> inputCodes;
  std::vector<int> outputCodes;
  std::vector<int> extraCodes;
  mutable std::vector<std::string> consulted;
};

// The outcome of a factory over a block: the instance's name, or the text of
// the exception.
std::string createOutcome(const std::string& block, CodeBlock& codes);

// The name of a value type by its code in the messages ("sc_dt::sc_ufix",
// "sc_dt::sc_fix", "double").
std::string codeTypeName(int code);

// -------------------------------------------------------------- values

// 2^n as an exact rational (n of either sign).
mpq_class pow2(int n);
// The exact value of a raw two's-complement (or unsigned) integer in a
// fixed-point format of wl bits with iwl integer bits.
mpq_class exactValue(const mpz_class& raw, int wl, int iwl);
// The oracle's format of a port description.
FixedFormat formatOf(const PortDesc& port);
// The raw integer that the port's format stores for an exact value.
mpz_class stored(const PortDesc& port, const mpq_class& value);
// The stored value as an exact rational.
mpq_class storedValue(const PortDesc& port, const mpq_class& value);

// A seeded source of formats and values.
class Random {
public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  int uniform(int low, int high);
  bool chance(double p = 0.5);
  // A raw integer of the format's width, uniformly over its range.
  mpz_class raw(int wl, bool isSigned);
  // A fixed-point format of 1 to maxWl bits, integer bits from -2 to wl + 2,
  // with the given modes.
  PortDesc format(bool isSigned, int minWl, int maxWl, sc_dt::sc_q_mode q = sc_dt::SC_TRN,
                  sc_dt::sc_o_mode o = sc_dt::SC_WRAP);
  // A double with few significant bits in [-range, range].
  double smallDouble(double range);
  std::mt19937_64& engine() { return engine_; }

private:
  std::mt19937_64 engine_;
};

// The quantisation and overflow modes the models use.
inline const sc_dt::sc_q_mode kQuantisations[] = {sc_dt::SC_TRN, sc_dt::SC_TRN_ZERO, sc_dt::SC_RND,
                                                  sc_dt::SC_RND_CONV};
inline const sc_dt::sc_o_mode kOverflows[] = {sc_dt::SC_WRAP, sc_dt::SC_SAT, sc_dt::SC_SAT_SYM};

// A value of a port for a driver: a raw integer for a fixed-point port.
Input rawInput(const mpz_class& raw);

// The raw integer of a fixed-point output, or its double.
mpz_class rawOf(const OSRL_Type* value);
double doubleOf(const OSRL_Type* value);

// The exact value of a fixed-point port value, or of a double.
mpq_class exactOf(const OSRL_Type* value);

// A control input's value: 1 or 0.
inline Input bit(bool on) { return Input(on ? 1.0 : 0.0); }

// A flag parameter's text: "on" or "off".
inline const char* onOff(bool on) { return on ? "on" : "off"; }

// What an output pipeline of the given depth shows, cycle by cycle, for the
// values that the model computes each cycle: with depth 0 the current value;
// otherwise the value computed d enabled updates earlier (0 before); an
// active clear shows 0 in its cycle and empties the pipeline at its update.
template <typename V>
class PipelineReference {
public:
  PipelineReference(int depth, V zero) : depth_(depth), zero_(zero), stages_(static_cast<std::size_t>(depth), zero) {}

  V output(const V& current, bool clear) const {
    if (clear) return zero_;
    return depth_ == 0 ? current : stages_.front();
  }

  void update(const V& current, bool enable, bool clear) {
    if (depth_ == 0) return;
    if (clear) {
      stages_.assign(stages_.size(), zero_);
    } else if (enable) {
      stages_.pop_front();
      stages_.push_back(current);
    }
  }

private:
  int depth_;
  V zero_;
  std::deque<V> stages_;
};

} // namespace arithmetic_test
