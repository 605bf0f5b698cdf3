#pragma once
// Conversion of the scalar values that cross the simulator gateway between the
// doubles of the block model and the raw bit patterns of the perimeter nodes.
//
// Each port has a type letter and two widths: bwl, the integer bits, and bwr,
// the fraction bits.
//   f           signed fixed point: inputs are scaled up by 2^bwr; outputs are
//               read as two's complement of bwl + bwr bits and scaled down.
//   u, b        unsigned and single bit: unchanged both ways.
//   any other   signed integer: inputs unchanged; outputs read as two's
//               complement of bwl bits.
// The formatter is off (every value passes unchanged) when the input types are
// exactly "off" or when a width list does not have one entry per letter.
// Widths outside 0..63 are outside the contract: powers use the width modulo
// 64, and the results are defined but meaningless.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

class __attribute__((visibility("default"))) formatport {
public:
    formatport(const std::string& inputTypes, const std::string& outputTypes,
               const std::vector<int>& inputBwl, const std::vector<int>& inputBwr,
               const std::vector<int>& outputBwl, const std::vector<int>& outputBwr);
    virtual ~formatport();

    // The value to write for input `index`; an index at or above the number of
    // input letters passes the value unchanged, a negative one throws
    // std::out_of_range. The gateway calls these for every scalar port and
    // step, so the pass-through cases are decided inline.
    double FormatInput(double value, int index) {
        if (off_ || index >= inputCount_) return value;
        if (index >= 0 && inputTypes_[size_t(index)] != 'f') return value;
        return FormatInputAt(value, index);
    }
    // The value of output `index` read from its raw pattern; indices as above.
    double FormatOutput(double raw, int index) {
        if (off_ || index >= outputCount_) return raw;
        if (index >= 0 && (outputTypes_[size_t(index)] == 'u' || outputTypes_[size_t(index)] == 'b')) return raw;
        return FormatOutputAt(raw, index);
    }
    // `raw` read as a two's-complement number of `width` bits.
    double ToSigned(int width, int64_t raw);
    // Truncation toward zero to a 64-bit integer; values outside the range
    // (and NaN) saturate instead of invoking undefined behaviour.
    static int64_t Truncate64(double x) {
        if (std::isnan(x)) return 0;
        if (x >= 9223372036854775808.0) return INT64_MAX;
        if (x < -9223372036854775808.0) return INT64_MIN;
        return int64_t(x);
    }

    bool IsOff() const { return off_; }

private:
    // The conversions that the inline forms above leave: letters that change
    // the value, and negative indices (which throw).
    double FormatInputAt(double value, int index);
    double FormatOutputAt(double raw, int index);

    std::string inputTypes_;
    std::string outputTypes_;
    std::vector<int> inputBwl_, inputBwr_, outputBwl_, outputBwr_;
    bool off_ = false;
    int inputCount_ = 0;
    int outputCount_ = 0;
};
