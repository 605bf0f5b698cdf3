#include "ketrel/formatport.h"

#include <cmath>
#include <stdexcept>

namespace {

// 2^n with n taken modulo 64, formed without signed overflow (2^63 does not
// fit a signed 64-bit integer).
double PowerOfTwo(int n) { return double(uint64_t(1) << (unsigned(n) & 63u)); }

// The errors of Letter, kept out of its path so that it stays a bounds check
// and a load where it is called once per port and step.
[[gnu::cold, gnu::noinline]] char LetterOutOfRange(const std::string& types, int index) {
    if (index < 0) throw std::out_of_range("formatport: negative port index " + std::to_string(index));
    return types.at(size_t(index));
}

inline char Letter(const std::string& types, int index) {
    if (index < 0 || size_t(index) >= types.size()) return LetterOutOfRange(types, index);
    return types[size_t(index)];
}

} // namespace

formatport::formatport(const std::string& inputTypes, const std::string& outputTypes,
                       const std::vector<int>& inputBwl, const std::vector<int>& inputBwr,
                       const std::vector<int>& outputBwl, const std::vector<int>& outputBwr)
    : inputTypes_(inputTypes), outputTypes_(outputTypes), inputBwl_(inputBwl), inputBwr_(inputBwr),
      outputBwl_(outputBwl), outputBwr_(outputBwr) {
    if (inputTypes_ == "off") {
        off_ = true;
        return;
    }
    inputCount_ = int(inputTypes_.size());
    outputCount_ = int(outputTypes_.size());
    off_ = !(inputBwl_.size() == inputTypes_.size() && inputBwr_.size() == inputTypes_.size() &&
             outputBwl_.size() == outputTypes_.size() && outputBwr_.size() == outputTypes_.size());
}

formatport::~formatport() = default;

double formatport::FormatInputAt(double value, int index) {
    if (Letter(inputTypes_, index) == 'f') return value * PowerOfTwo(inputBwr_[size_t(index)]);
    return value;
}

double formatport::FormatOutputAt(double raw, int index) {
    const char letter = Letter(outputTypes_, index);
    if (letter == 'u' || letter == 'b') return raw;
    const int64_t v = Truncate64(raw);
    const size_t i = size_t(index);
    if (letter == 'f') return ToSigned(outputBwl_[i] + outputBwr_[i], v) / PowerOfTwo(outputBwr_[i]);
    return ToSigned(outputBwl_[i], v);
}

double formatport::ToSigned(int width, int64_t raw) {
    if (width >= 1 && width <= 63) {
        // Decided and subtracted on integers, so that values near 2^62 are
        // not rounded before the comparison; the difference of a raw value in
        // [2^(w-1), 2^w) fits a signed 64-bit integer.
        if (raw < (int64_t(1) << (width - 1))) return double(raw);
        return double(int64_t(uint64_t(raw) - (uint64_t(1) << width)));
    }
    // Outside the contract: the same rule on doubles with the widths modulo 64.
    if (double(raw) < PowerOfTwo(width - 1)) return double(raw);
    return double(raw) - PowerOfTwo(width);
}
