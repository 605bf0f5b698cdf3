// Shared pieces of the arithmetic block library's tests.

#include "arithmetic_testing.h"

#include "matlab/host.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace arithmetic_test {

namespace {

// Gives the tests readable type names, the outcome of running a factory on arbitrary port codes,
// and exact arithmetic on fixed-point values. createOutcome names what a factory built through
// instanceName and demangle, while the port queries of a CodeBlock go through codeAt, which logs
// them in consulted. On the value side, formatOf feeds stored, and exactValue turns the resulting
// raw integer back into a rational for storedValue. Random draws from a single engine, so adding
// or reordering calls changes what a seed yields afterwards.
std::string demangle(const char* name) {
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  std::string result = status == 0 && text ? text.get() : name;
  const std::string anonymous = "(anonymous namespace)::";
  for (auto at = result.find(anonymous); at != std::string::npos; at = result.find(anonymous))
    result.erase(at, anonymous.size());
  return result;
}

EPortType codeAt(const std::vector<int>& codes, int port, const char* kind, std::vector<std::string>& consulted) {
  // Logged before the range check, so a query that throws still shows up in consulted.
  consulted.push_back(kind + std::to_string(port));
  if (port < 0 || static_cast<std::size_t>(port) >= codes.size()) throw std::out_of_range("invalid vector<T> subscript");
  return static_cast<EPortType>(codes[static_cast<std::size_t>(port)]);
}

} // namespace

std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// typeid on a reference yields the dynamic class, which is how the template arguments chosen by
// the factory become visible.
std::string instanceName(const Model& model) { return demangle(typeid(model).name()); }

std::string className(const ModelFactory& factory) { return demangle(typeid(factory).name()); }

CodeBlock::CodeBlock(std::vector<int> inputs, std::vector<int> outputs, std::vector<int> extras)
    : Blockdex("test/block", nullptr), inputCodes(std::move(inputs)), outputCodes(std::move(outputs)),
      extraCodes(std::move(extras)) {}

EPortType CodeBlock::get_input_port_type(int port) const { return codeAt(inputCodes, port, "in", consulted); }
EPortType CodeBlock::get_output_port_type(int port) const { return codeAt(outputCodes, port, "out", consulted); }
EPortType CodeBlock::get_extra_port_type(int port) const { return codeAt(extraCodes, port, "extra", consulted); }

std::string createOutcome(const std::string& block, CodeBlock& codes) {
  matlab::Host host;
  matlab::CurrentHost scope(host);
  set_dll_path(blockModuleDir().c_str());
  ModelFactory* factory = create_model_factory(kLibrary, block);
  // Thrown outside the try block, so a missing factory reaches the caller as an exception and
  // can't be mistaken for an outcome.
  if (!factory) throw std::runtime_error("no factory for " + block + ": " + host.console());
  PlainParamMap params;
  try {
    std::unique_ptr<Model> model(factory->create(params, &codes));
    if (!model) return "(null)";
    // No parameters are set here, so a factory that reads one is reported by that parameter's name
    // instead of by its instance.
    if (!params.reads().empty()) return "the factory read parameter " + params.reads().front();
    return instanceName(*model);
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::string codeTypeName(int code) {
  switch (code) {
  case 0: return "sc_dt::sc_ufix";
  case 1: return "sc_dt::sc_fix";
  case 4: return "double";
  default: throw std::invalid_argument("no value type for code " + std::to_string(code));
  }
}

// GMP's power function takes an unsigned exponent, so a negative n uses its magnitude and inverts:
// -3 gives 1/8.
mpq_class pow2(int n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 2, static_cast<unsigned long>(n < 0 ? -n : n));
  return n < 0 ? mpq_class(mpz_class(1), p) : mpq_class(p);
}

// Scales by 2^(iwl - wl): raw 24 with wl 8 and iwl 4 is 24/16 = 3/2. iwl may be negative or exceed
// wl.
mpq_class exactValue(const mpz_class& raw, int wl, int iwl) {
  mpq_class v(raw);
  v *= pow2(iwl - wl);
  v.canonicalize();
  return v;
}

FixedFormat formatOf(const PortDesc& port) {
  if (port.kind != PORT_UFIX && port.kind != PORT_SFIX) throw std::invalid_argument("not a real fixed-point port");
  return FixedFormat{port.wl, port.iwl, port.kind == PORT_SFIX, port.q, port.o};
}

mpz_class stored(const PortDesc& port, const mpq_class& value) { return FixedOracle(formatOf(port)).store(value).stored; }

mpq_class storedValue(const PortDesc& port, const mpq_class& value) {
  return exactValue(stored(port, value), port.wl, port.iwl);
}

int Random::uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

bool Random::chance(double p) { return std::bernoulli_distribution(p)(engine_); }

mpz_class Random::raw(int wl, bool isSigned) {
  mpz_class r = 0;
  for (int i = 0; i < wl; i += 32) {
    r <<= 32;
    r += static_cast<unsigned long>(engine_() & 0xffffffffu);
  }
  // The loop gathers whole 32-bit chunks, so the surplus high bits are cut off here.
  mpz_fdiv_r_2exp(r.get_mpz_t(), r.get_mpz_t(), static_cast<mp_bitcnt_t>(wl));
  // A set top bit means a negative number: 200 in 8 bits becomes 200 - 256 = -56.
  if (isSigned && mpz_tstbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(wl - 1))) {
    mpz_class span;
    mpz_ui_pow_ui(span.get_mpz_t(), 2, static_cast<unsigned long>(wl));
    r -= span;
  }
  return r;
}

PortDesc Random::format(bool isSigned, int minWl, int maxWl, sc_dt::sc_q_mode q, sc_dt::sc_o_mode o) {
  int wl = uniform(minWl, maxWl);
  int iwl = uniform(-2, wl + 2);
  return isSigned ? sfix(wl, iwl, q, o) : ufix(wl, iwl, q, o);
}

// About half the draws are snapped to multiples of 1/64: 1.7 * 64 = 108.8 rounds to 109, giving
// 1.703125.
double Random::smallDouble(double range) {
  double v = std::uniform_real_distribution<double>(-range, range)(engine_);
  // Keep a few significant bits (so that products of such values are exact in
  // double as well as in the fixed-point formats) or use the full double.
  if (chance(0.5)) v = std::ldexp(std::round(std::ldexp(v, 6)), -6);
  return v;
}

Input rawInput(const mpz_class& raw) { return Input(raw); }

mpz_class rawOf(const OSRL_Type* value) { return asRaw(value); }

double doubleOf(const OSRL_Type* value) { return asDouble(value); }

mpq_class exactOf(const OSRL_Type* value) {
  // The conversion from double to rational is exact, so the value must be finite.
  if (dynamic_cast<const OSRL_Double*>(value)) return mpq_class(asDouble(value));
  return exactValue(asRaw(value), value->getWidth(), value->getBWL());
}

} // namespace arithmetic_test
