#pragma once
// Reading the test vectors of units with FPC-IEEE ports back: the data
// lines as raw fields, an FPC field decoded with its code, and the form an
// expected FPC field takes for its code (the encoding of a regular number,
// the sign of a zero or an infinity over don't-cares, don't-cares for
// NaN).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "arithforge_test_support.h"
#include "nomora/fused/fpc_format.h"

namespace arithforge_flow_test {

// The fields after valid and channel of every line whose valid is 1.
inline std::vector<std::vector<std::string>> rawDataLines(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  for (const std::vector<std::string>& fields : arithforge_test::fileFields(path)) {
    if (fields.size() < 3 || fields[0] != "1") continue;
    lines.emplace_back(fields.begin() + 2, fields.end());
  }
  return lines;
}

// The code of a 3-bit field.
inline unsigned codeOfField(const std::string& field) { return static_cast<unsigned>(std::stoul(field, nullptr, 2)); }

// The value of an FPC field of the layout with its code (the field holds
// no don't-care).
inline nomora::FPCClass decodeFPCField(const nomora::FPCLayout& layout, const std::string& field, unsigned code,
                                       mpfr_ptr value) {
  return nomora::decodeFPC(layout, mpz_class(field, 2), code, value);
}

// Whether an expected FPC field has the form of its code: one-hot or zero
// code; a regular number fully given, with its biased exponent from lo to
// hi; a zero or an infinity its sign over don't-cares; NaN don't-cares
// only.
inline ::testing::AssertionResult expectedFPCFieldFits(const nomora::FPCLayout& layout, const std::string& field,
                                                       unsigned code, long lo, long hi) {
  if (static_cast<int>(field.size()) != layout.width())
    return ::testing::AssertionFailure() << "field '" << field << "' is not " << layout.width() << " bits";
  const std::string rest = field.substr(1);
  switch (code) {
  case 0: {
    if (field.find('-') != std::string::npos)
      return ::testing::AssertionFailure() << "a regular number with don't-cares: " << field;
    long e = std::stol(field.substr(1, static_cast<std::size_t>(layout.exponentWidth)), nullptr, 2);
    if (e >= (1L << (layout.exponentWidth - 1))) e -= 1L << layout.exponentWidth;
    if (e < lo || e > hi)
      return ::testing::AssertionFailure() << "biased exponent " << e << " outside " << lo << " to " << hi;
    return ::testing::AssertionSuccess();
  }
  case 2:
  case 4:
    if ((field[0] == '0' || field[0] == '1') && rest == std::string(rest.size(), '-'))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a zero or infinity that is not its sign over don't-cares: " << field;
  case 1:
    if (field == std::string(field.size(), '-')) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a NaN with bits: " << field;
  default:
    return ::testing::AssertionFailure() << "code " << code << " is neither one-hot nor zero";
  }
}

} // namespace arithforge_flow_test
