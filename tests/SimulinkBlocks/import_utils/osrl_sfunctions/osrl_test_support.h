#pragma once
// What both test programs of the standard blockset's S-functions share: the
// hooks of the test S-function osrl_hook, block descriptions registered in
// block_factory for the life of a test, MATLAB arrays, and the stored
// integers of Simulink buffers and blockset values on GMP integers.

#include "blockdex/blockdex.h"
#include "blockdex_testing.h"
#include "matlab/host.h"
#include "modules/osrl_hooks.h"
#include "simhost/simulation.h"

#include <gmpxx.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace osrl_test {

// The hooks of an osrl_hook block: dialog parameter 0 is parameter(). A hook
// left empty lets the module do its default.
class Hooks {
public:
  Hooks() : table_{&Hooks::dispatch, this} {}
  Hooks(const Hooks&) = delete;
  Hooks& operator=(const Hooks&) = delete;

  std::function<void(SimStruct*)> sizes, defaultTypes, sampleTimes, start, outputs, terminate;
  std::function<void(SimStruct*, int, DTypeId)> inputType, outputType;

  matlab::ArrayPtr parameter() const;

private:
  static bool dispatch(void* context, int callback, SimStruct* S, int_T port, DTypeId id);
  OsrlHookTable table_;
};

// A block description without Java peer, registered in block_factory under
// its path until the object goes (its calls into Java throw the framework's
// runtime error).
class RegisteredBlock {
public:
  explicit RegisteredBlock(const std::string& path);
  ~RegisteredBlock();
  RegisteredBlock(const RegisteredBlock&) = delete;
  RegisteredBlock& operator=(const RegisteredBlock&) = delete;

  Blockdex& operator*() const { return *block_; }
  Blockdex* operator->() const { return block_.get(); }
  Blockdex* get() const { return block_.get(); }
  // Sets the counts and the port lists together.
  void ports(std::vector<Blockdex::PortInfo> inputs, std::vector<Blockdex::PortInfo> outputs);

private:
  std::unique_ptr<Blockdex> block_;
};

// A port record of a fixed-point port: wl bits, iwl integer bits.
Blockdex::PortInfo fixedPort(bool isSigned, int wl, int iwl, const std::string& name = "",
                             sc_dt::sc_q_mode q = sc_dt::SC_TRN, sc_dt::sc_o_mode o = sc_dt::SC_WRAP);
// A port that carries a Simulink signal.
Blockdex::PortInfo externalPort();

matlab::ArrayPtr text(const std::string& s);
matlab::ArrayPtr number(double v);
// An m x n double matrix from values in column-major order.
matlab::ArrayPtr matrix(std::size_t m, std::size_t n, const std::vector<double>& values);
template <typename T> matlab::ArrayPtr numeric(mxClassID id, const std::vector<T>& values) {
  matlab::ArrayPtr a(mxCreateNumericMatrix(1, values.size(), id, mxREAL));
  if (!values.empty()) std::memcpy(mxGetData(a.get()), values.data(), values.size() * sizeof(T));
  return a;
}

mpz_class power2(int n);
// The integer modulo 2^bits, in [0, 2^bits).
mpz_class modulo2(const mpz_class& v, int bits);
// The low `bits` bits read as two's complement (signed) or plain.
mpz_class fromBits(const mpz_class& v, int bits, bool isSigned);
// A little-endian buffer of `size` bytes holding v modulo 2^(8 size).
std::vector<std::uint8_t> bytesOf(const mpz_class& v, std::size_t size);
// The unsigned number a little-endian buffer holds.
mpz_class numberOf(const std::uint8_t* bytes, std::size_t size);
// A stored integer of `bits` bits drawn from a seeded generator.
mpz_class randomStored(gmp_randclass& random, int bits, bool isSigned);
// The value a stored integer stands for: stored x 2^-fraction.
mpq_class realOf(const mpz_class& stored, int fraction);
// The bits of a wl-bit stored integer, most significant first (the binary
// text of a value whose integer bits lie within its word).
std::string bitsText(const mpz_class& stored, int wl);

// The lines of a text file ("" lines included, the last line ending in a
// line end); an empty list for a missing file.
std::vector<std::string> fileLines(const std::string& path);

} // namespace osrl_test
