#pragma once
// What the storage library's tests share: the library's name, a block whose
// port-type codes are given directly, and a number format over a port
// description that gives and reads values exactly (fixed point through the
// harness's FixedOracle, doubles as doubles).

#include "blockdex/blockdex.h"
#include "blockdex_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace storage_test {

using namespace blockdex::testing;

inline const std::string kLibrary = "PendricStorage";

// A block record whose port-type codes are given as numbers (any number,
// also one that no port description makes); a port past a list is the
// framework's range error.
class CodedBlock : public Blockdex {
public:
  CodedBlock(std::vector<int> inputs_, std::vector<int> outputs_, std::vector<int> extras_)
      : Blockdex("storage_test/coded", nullptr), in(std::move(inputs_)), out(std::move(outputs_)),
        extra(std::move(extras_)) {}
  EPortType get_input_port_type(int port) const override { return pick(in, port); }
  EPortType get_output_port_type(int port) const override { return pick(out, port); }
  EPortType get_extra_port_type(int port) const override { return pick(extra, port); }

private:
  static EPortType pick(const std::vector<int>& codes, int port) {
    if (port < 0 || static_cast<std::size_t>(port) >= codes.size()) throw std::out_of_range("invalid vector<T> subscript");
    return static_cast<EPortType>(codes[static_cast<std::size_t>(port)]);
  }
  std::vector<int> in, out, extra;
};

inline mpz_class power2(int n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 2, static_cast<unsigned long>(n));
  return p;
}

// The exact value of a stored integer in a format of wl bits with iwl integer
// bits.
inline mpq_class exactValue(const mpz_class& raw, int wl, int iwl) {
  int fraction = wl - iwl;
  mpq_class v(raw);
  if (fraction >= 0) {
    v /= mpq_class(power2(fraction));
  } else {
    v *= mpq_class(power2(-fraction));
  }
  v.canonicalize();
  return v;
}

// A number format of a port: values go in and come out as exact rationals.
struct Format {
  PortDesc port;

  bool isDouble() const { return port.kind == PORT_DOUBLE; }
  FixedFormat fixed() const { return {port.wl, port.iwl, port.kind == PORT_SFIX, port.q, port.o}; }

  // The value as this format holds it after an assignment (a double format
  // keeps a value that came from a double unchanged).
  mpq_class store(const mpq_class& v) const {
    if (isDouble()) return mpq_class(v.get_d());
    return exactValue(FixedOracle(fixed()).store(v).stored, port.wl, port.iwl);
  }
  bool exact(const mpq_class& v) const { return store(v) == v; }

  // An input of the harness for a value that the format holds exactly.
  Input input(const mpq_class& v) const {
    if (isDouble()) return v.get_d();
    mpq_class scaled = v;
    int fraction = port.wl - port.iwl;
    if (fraction >= 0) {
      scaled *= mpq_class(power2(fraction));
    } else {
      scaled /= mpq_class(power2(-fraction));
    }
    scaled.canonicalize();
    if (scaled.get_den() != 1) throw std::invalid_argument("value not in the format");
    return scaled.get_num();
  }

  mpq_class read(const OSRL_Type* value) const {
    if (isDouble()) return mpq_class(asDouble(value));
    return exactValue(asRaw(value), port.wl, port.iwl);
  }

  // A random value of the format: any stored integer, or for doubles a
  // multiple of 1/64 between -4096 and 4096.
  mpq_class random(std::mt19937_64& rng) const {
    if (isDouble()) {
      std::uniform_int_distribution<long> n(-4096L * 64, 4096L * 64);
      return mpq_class(static_cast<double>(n(rng)) / 64.0);
    }
    mpz_class raw = 0;
    for (int i = 0; i < port.wl; ++i)
      if (rng() & 1) raw += power2(i);
    if (port.kind == PORT_SFIX && raw >= power2(port.wl - 1)) raw -= power2(port.wl);
    return exactValue(raw, port.wl, port.iwl);
  }
};

inline Format formatOf(const PortDesc& port) { return Format{port}; }

// A clock-phase pattern as the reference reads it: always active for an
// empty text or one character other than '0'; otherwise one flag per
// character, starting before the first flag (inactive), stepping only on
// enabled clocks and going back before the first flag on a clear.
class PhasePattern {
public:
  explicit PhasePattern(const std::string& text) {
    always = text.empty() || (text.size() == 1 && text != "0");
    for (char c : text) flags.push_back(c != '0');
    position = flags.size();
  }
  bool active() const { return always || (position < flags.size() && flags[position]); }
  void clock(bool enabled, bool clear) {
    if (clear) {
      position = flags.size();
    } else if (enabled) {
      if (position < flags.size()) ++position;
      if (position == flags.size()) position = 0;
    }
  }

private:
  bool always;
  std::vector<bool> flags;
  std::size_t position;
};

// The text of what a call raised, or "" when it returned.
template <typename Call>
std::string raised(Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The console's warning line for a text.
inline std::string warning(const std::string& text) { return "Warning: " + text + "\n"; }

} // namespace storage_test
