#pragma once
// Shared helpers of the core generator's test-vector tests: text written to
// a C stream, MPFR numbers that free themselves, a working directory of
// its own, the files a run wrote, a fixture that runs the test-vector
// driver, bit-accurate test units whose results are correctly rounded sums
// and products, and the generation layer's units.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <mpfr.h>

#include "scratch_dir.h"

#include "cmd_tools/test_vector_driver.h"
#include "cmd_tools/testing_options.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/float_values.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/port_spec.h"
#include "mqx_common/units.h"
#include "vorsk/generator_types.h"

namespace arithforge_test {

// Whether a program named ghdl is on PATH. Tests that simulate generated
// VHDL fail without it, saying what they could not check: a machine
// without the simulator never passes them by leaving them out.
inline bool ghdlOnPath() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((std::filesystem::path(dir) / "ghdl").c_str(), X_OK) == 0) return true;
  return false;
}

#define ARITHFORGE_REQUIRE_GHDL(what)                                                                              \
  if (!arithforge_test::ghdlOnPath())                                                                            \
  GTEST_FAIL() << "ghdl is not on PATH: cannot simulate " what " (install the Debian package ghdl)"


// The text a writer puts on a C stream. A writer that throws leaves the
// stream closed and its buffer freed.
inline std::string streamText(const std::function<void(std::FILE*)>& write) {
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* stream = open_memstream(&buffer, &length);
  try {
    write(stream);
  } catch (...) {
    std::fclose(stream);
    std::free(buffer);
    throw;
  }
  std::fclose(stream);
  std::string text(buffer, length);
  std::free(buffer);
  return text;
}

// An MPFR number that frees itself.
class Number {
public:
  explicit Number(mpfr_prec_t precision = 53) { mpfr_init2(m_value, precision); }
  Number(double value, mpfr_prec_t precision) : Number(precision) { mpfr_set_d(m_value, value, MPFR_RNDN); }
  ~Number() { mpfr_clear(m_value); }
  Number(const Number&) = delete;
  Number& operator=(const Number&) = delete;
  mpfr_ptr get() { return m_value; }
  operator mpfr_ptr() { return m_value; }

private:
  mpfr_t m_value;
};

// A value record holding a new number: value * 2^exponent at the precision.
inline NumValue heapValue(double value, mpfr_prec_t precision, long exponent = 0) {
  NumValue v(NumValue::allocateMPFR(precision));
  mqx::MPFRExponentRange range;
  range.setWidest();
  mpfr_set_d(v.fp, value, MPFR_RNDN);
  mpfr_mul_2si(v.fp, v.fp, exponent, MPFR_RNDN);
  return v;
}

// The lines of a text file, without their line ends.
inline std::vector<std::string> fileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The blank-separated fields of a line.
inline std::vector<std::string> lineFields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// The fields of every line of a text file.
inline std::vector<std::vector<std::string>> fileFields(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  for (const std::string& line : fileLines(path)) lines.push_back(lineFields(line));
  return lines;
}

// A value field of 32 or 64 bits read as a machine number.
template <typename F> F machineValue(const std::string& bits) {
  using U = std::conditional_t<sizeof(F) == 4, std::uint32_t, std::uint64_t>;
  const U u = static_cast<U>(std::stoull(bits, nullptr, 2));
  F f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// The same machine number (any NaN matches any NaN).
template <typename F> bool sameMachineValue(F a, F b) {
  return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0;
}

// Runs a test in a fresh temporary working directory and puts back the
// working directory and MPFR's exponent range afterwards.
class WorkingDirectoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_previous = std::filesystem::current_path();
    m_directory = m_scratch.emplace("arithforge", true).path();
    m_emin = mpfr_get_emin();
    m_emax = mpfr_get_emax();
  }
  void TearDown() override {
    mpfr_set_emin(m_emin);
    mpfr_set_emax(m_emax);
    m_scratch.reset();
  }

  // Made and entered in SetUp; removed (the working directory put back) in
  // TearDown.
  std::optional<ostrel_test::ScratchDir> m_scratch;
  std::filesystem::path m_previous;
  std::filesystem::path m_directory;
  mpfr_exp_t m_emin = 0;
  mpfr_exp_t m_emax = 0;
};

// Port lists over types that live as long as the list holder.
class Ports {
public:
  PortSpec ieee(const std::string& name, unsigned wE, unsigned wF) {
    m_types.push_back(std::make_unique<vorsk::FloatingPoint>(wE, wF));
    return PortSpec(name, m_types.back().get());
  }
  PortSpec fplib(const std::string& name, unsigned wE, unsigned wF) {
    m_types.push_back(std::make_unique<vorsk::FPLib>(wE, wF));
    return PortSpec(name, m_types.back().get());
  }
  PortSpec fixed(const std::string& name, int w, int f, bool sign) {
    m_types.push_back(std::make_unique<vorsk::FixedPoint>(w, f, sign));
    return PortSpec(name, m_types.back().get());
  }

private:
  std::vector<std::unique_ptr<vorsk::Type>> m_types;
};

// Runs the test-vector driver in a working directory of its own, with its
// standard output captured into printed (also when it throws).
class DriverRunTest : public WorkingDirectoryTest {
protected:
  int run(CFuncUnitFunctionInterface& unit, const std::string& name, const PortSpecList& inputs,
          const PortSpecList& outputs, int latency, const TestingOptions& t) {
    ::testing::internal::CaptureStdout();
    int count = -1;
    try {
      count = populateStmFilesFP(&unit, name, inputs, outputs, latency, t);
    } catch (...) {
      printed = ::testing::internal::GetCapturedStdout();
      throw;
    }
    printed = ::testing::internal::GetCapturedStdout();
    return count;
  }

  std::string printed;
  Ports ports;
};

// A bit-accurate floating-point unit of the format (wE, wF): the sum, the
// product or the fused multiply-add of its inputs, correctly rounded in the
// requested mode in the format's exponent range (subnormalised when asked).
// A wrong unit adds one unit in the last place to every regular result.
class RoundedFloatUnit : public CFuncUnitFunctionInterface {
public:
  enum Operation { ADD, MULTIPLY, MULTIPLY_ADD };
  // results: the number of outputs, each given the same result.
  RoundedFloatUnit(Operation operation, int wE, int wF, bool wrong = false, int results = 1)
      : m_operation(operation), m_wE(wE), m_wF(wF), m_wrong(wrong), m_results(results) {}

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override {
    ++calls;
    mqx::MPFRExponentRange range;
    const long half = 1l << (m_wE - 1);
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(half);
    mpfr_set_emin(3 - half - m_wF);
    const mpfr_rnd_t mode = roundings.at(0);
    mpfr_ptr r = NumValue::allocateMPFR(precisions.at(0));
    int ternary = 0;
    switch (m_operation) {
    case ADD: ternary = mpfr_add(r, in.at(0).fp, in.at(1).fp, mode); break;
    case MULTIPLY: ternary = mpfr_mul(r, in.at(0).fp, in.at(1).fp, mode); break;
    case MULTIPLY_ADD: ternary = mpfr_fma(r, in.at(0).fp, in.at(1).fp, in.at(2).fp, mode); break;
    }
    if (subnormalize) mpfr_subnormalize(r, ternary, mode);
    if (m_wrong && mpfr_regular_p(r)) mpfr_nextabove(r);
    out.push_back(NumValue(r));
    for (int k = 1; k < m_results; ++k) {
      mpfr_ptr copy = NumValue::allocateMPFR(precisions.at(static_cast<std::size_t>(k)));
      mpfr_set(copy, r, MPFR_RNDN);
      out.push_back(NumValue(copy));
    }
  }

  long calls = 0;

private:
  Operation m_operation;
  int m_wE;
  int m_wF;
  bool m_wrong;
  int m_results;
};

// Units of the generation layer, correctly rounded with ties to even, in a
// model of their own that owns them.
class LayerUnits {
public:
  LayerUnits() : m_options(true), m_model(&m_options, "layerUnits") {}
  CFloatAdd& adder(int wE, int wF, bool subtracts = false) {
    return *new CFloatAdd(&m_model, nextName("add"), wE, wF, 2, false, 1, 0, false, subtracts);
  }
  CFloatMult& multiplier(int wE, int wF) { return *new CFloatMult(&m_model, nextName("mult"), wE, wF, 1, true, false); }
  CFloatMultAdd& multiplyAdd(int wE, int wF) {
    return *new CFloatMultAdd(&m_model, nextName("fma"), wE, wF, 1, false, false);
  }

private:
  std::string nextName(const std::string& stem) { return stem + std::to_string(++m_count); }
  CModelOptions m_options;
  CModel m_model;
  int m_count = 0;
};

} // namespace arithforge_test
