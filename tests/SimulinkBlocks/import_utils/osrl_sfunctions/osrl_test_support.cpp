// What both test programs of the S-functions share.

#include "osrl_test_support.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace osrl_test {

// Passes the address of table_ as a uint64 scalar, which hook() in osrl_hook.cpp copies back into
// a pointer. The array does not own the table, so this object must outlive every block that was
// given the parameter.
matlab::ArrayPtr Hooks::parameter() const {
  matlab::ArrayPtr a(mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL));
  const std::uint64_t address = reinterpret_cast<std::uintptr_t>(&table_);
  std::memcpy(mxGetData(a.get()), &address, sizeof address);
  return a;
}

// Static because the table holds a plain function pointer; context brings back the Hooks object.
// The module uses the answer only for the type and sample time callbacks, where false selects its
// default.
bool Hooks::dispatch(void* context, int callback, SimStruct* S, int_T port, DTypeId id) {
  auto& h = *static_cast<Hooks*>(context);
  // An empty std::function would throw if called, so it is tested first and reported as not
  // handled.
  auto plain = [&](const std::function<void(SimStruct*)>& f) {
    if (!f) return false;
    f(S);
    return true;
  };
  auto typed = [&](const std::function<void(SimStruct*, int, DTypeId)>& f) {
    if (!f) return false;
    f(S, port, id);
    return true;
  };
  switch (callback) {
  case OSRL_HOOK_SIZES: return plain(h.sizes);
  case OSRL_HOOK_INPUT_TYPE: return typed(h.inputType);
  case OSRL_HOOK_OUTPUT_TYPE: return typed(h.outputType);
  case OSRL_HOOK_DEFAULT_TYPES: return plain(h.defaultTypes);
  case OSRL_HOOK_SAMPLE_TIMES: return plain(h.sampleTimes);
  case OSRL_HOOK_START: return plain(h.start);
  case OSRL_HOOK_OUTPUTS: return plain(h.outputs);
  case OSRL_HOOK_TERMINATE: return plain(h.terminate);
  default: return false;
  }
}

RegisteredBlock::RegisteredBlock(const std::string& path) : block_(std::make_unique<Blockdex>(path.c_str(), nullptr)) {
  // The factory gets a plain pointer while block_ keeps ownership. An entry already under this
  // path is overwritten.
  block_factory.blocks[path] = block_.get();
}

// The body runs before block_ is destroyed, so the factory drops its pointer while the record
// still exists.
RegisteredBlock::~RegisteredBlock() { block_factory.remove_block(block_.get()); }

void RegisteredBlock::ports(std::vector<Blockdex::PortInfo> inputs, std::vector<Blockdex::PortInfo> outputs) {
  // The counts are read before the moves below, which leave the argument vectors in an unspecified
  // state.
  block_->input_count = static_cast<std::int32_t>(inputs.size());
  block_->output_count = static_cast<std::int32_t>(outputs.size());
  block_->inputs = std::move(inputs);
  block_->outputs = std::move(outputs);
}

Blockdex::PortInfo fixedPort(bool isSigned, int wl, int iwl, const std::string& name, sc_dt::sc_q_mode q,
                             sc_dt::sc_o_mode o) {
  auto desc = isSigned ? blockdex::testing::sfix(wl, iwl, q, o) : blockdex::testing::ufix(wl, iwl, q, o);
  return desc.info(name);
}

Blockdex::PortInfo externalPort() { return blockdex::testing::outside().info(""); }

matlab::ArrayPtr text(const std::string& s) { return matlab::ArrayPtr(mxCreateString(s.c_str())); }

matlab::ArrayPtr number(double v) { return matlab::ArrayPtr(mxCreateDoubleScalar(v)); }

// Missing values stay 0 and surplus ones are ignored: matrix(2, 2, {1, 2, 3}) has the rows 1 3 and
// 2 0.
matlab::ArrayPtr matrix(std::size_t m, std::size_t n, const std::vector<double>& values) {
  matlab::ArrayPtr a(mxCreateDoubleMatrix(m, n, mxREAL));
  for (std::size_t i = 0; i < values.size() && i < m * n; ++i) mxGetPr(a.get())[i] = values[i];
  return a;
}

// n must not be negative, since the cast would turn it into a huge exponent.
mpz_class power2(int n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 2, static_cast<unsigned long>(n));
  return p;
}

// Floor division keeps the remainder non-negative: -3 with 4 bits gives 13.
mpz_class modulo2(const mpz_class& v, int bits) {
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(bits));
  return r;
}

// With 4 bits, 13 has its top bit set, so signed reading gives 13 - 16 = -3 and unsigned reading
// leaves 13. A signed reading needs at least one bit.
mpz_class fromBits(const mpz_class& v, int bits, bool isSigned) {
  mpz_class r = modulo2(v, bits);
  if (isSigned && mpz_tstbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(bits - 1))) r -= power2(bits);
  return r;
}

// Negative values come out in two's complement: -2 in 2 bytes is 65534, stored as 254, 255.
std::vector<std::uint8_t> bytesOf(const mpz_class& v, std::size_t size) {
  mpz_class r = modulo2(v, static_cast<int>(8 * size));
  std::vector<std::uint8_t> bytes(size, 0);
  for (std::size_t i = 0; i < size; ++i) {
    mpz_class b;
    mpz_fdiv_q_2exp(b.get_mpz_t(), r.get_mpz_t(), static_cast<mp_bitcnt_t>(8 * i));
    bytes[i] = static_cast<std::uint8_t>(mpz_fdiv_ui(b.get_mpz_t(), 256));
  }
  return bytes;
}

// Starts at the last byte, the most significant: 254, 255 gives 255 x 256 + 254 = 65534. A sign
// has to be restored with fromBits.
mpz_class numberOf(const std::uint8_t* bytes, std::size_t size) {
  mpz_class v = 0;
  for (std::size_t i = size; i-- > 0;) {
    v <<= 8;
    v += bytes[i];
  }
  return v;
}

mpz_class randomStored(gmp_randclass& random, int bits, bool isSigned) {
  mpz_class v = random.get_z_bits(static_cast<mp_bitcnt_t>(bits));
  return fromBits(v, bits, isSigned);
}

// A negative fraction scales up: stored 3 with fraction -2 is 12, while -3 with fraction 2 is
// -3/4.
mpq_class realOf(const mpz_class& stored, int fraction) {
  mpq_class q(stored);
  if (fraction >= 0) {
    q /= mpq_class(power2(fraction));
  } else {
    q *= mpq_class(power2(-fraction));
  }
  q.canonicalize();
  return q;
}

// Leading zeros are kept, so the text has wl characters: -3 in 4 bits is 1101.
std::string bitsText(const mpz_class& stored, int wl) {
  mpz_class r = modulo2(stored, wl);
  std::string s;
  for (int i = wl - 1; i >= 0; --i) s += mpz_tstbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(i)) ? '1' : '0';
  return s;
}

std::vector<std::string> fileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

} // namespace osrl_test
