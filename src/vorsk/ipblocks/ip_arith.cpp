// Channel counts and CIC bit growth of the IP blocks.

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "vorsk/ipblocks/ipblocks.h"
#include "vorsk/ipblocks/ipblocks_util.h"

namespace vorsk {
namespace internal {

namespace {

bool positiveFinite(double x) { return std::isfinite(x) && x > 0.0; }

// base^exponent by square-and-multiply from the lowest exponent bit, so that
// powers of two are exact.
double powInt(double base, unsigned exponent) {
  double result = 1.0;
  while (exponent != 0) {
    if (exponent & 1u) result *= base;
    exponent >>= 1;
    if (exponent != 0) base *= base;
  }
  return result;
}

// The 32-bit product that wraps instead of overflowing.
int wrappedProduct(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

unsigned magnitude(int n) {
  return n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
}

int truncToInt(double x) { return ipTruncate(x); }

} // namespace

int ipTruncate(double x) {
  if (!std::isfinite(x)) return 0;
  const double t = std::trunc(x);
  if (t < static_cast<double>(INT_MIN) || t > static_cast<double>(INT_MAX)) return 0;
  return static_cast<int>(t);
}

int IP_CalcPhysChannels(double clockRate, double sampleRate, int channels) {
  if (channels <= 0 || !positiveFinite(clockRate) || !positiveFinite(sampleRate)) return 0;
  // A ratio short of an integer by less than 0.01 counts as that integer.
  const double slots = std::floor(clockRate / sampleRate + 0.01);
  int s = 1;
  if (slots > 1.0) s = slots >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(slots);
  const double wiresPerSlot = std::ceil(static_cast<double>(channels) / static_cast<double>(s));
  const double wiresPerChannel = std::ceil(sampleRate / clockRate);
  const double result = wiresPerSlot * wiresPerChannel;
  return result > static_cast<double>(INT_MAX) ? 0 : truncToInt(result);
}

int CIC_CalcPhysChanIn(double clockRate, double inputRate, int channels) {
  const double scaled = static_cast<double>(channels) * inputRate;
  return truncToInt(std::ceil(scaled / (clockRate + 1e-11)));
}

int CIC_CalcPhysChanOut(double clockRate, double inputRate, double rateFactor, int channels, int finalDecimation) {
  // The factor makes a ratio a rounding error short of an integer count as
  // that integer.
  const int slots = truncToInt(clockRate * 1.000000000000001 / (inputRate * rateFactor));
  if (slots <= 0 || finalDecimation <= 0) return 0;
  const double perSlot = static_cast<double>(channels) / static_cast<double>(slots);
  return truncToInt(std::ceil(perSlot / static_cast<double>(finalDecimation)));
}

int CIC_DecimCalcOutputWidth(int inputWidth, int stages, int rateFactor, int delay) {
  const int product = wrappedProduct(rateFactor, delay);
  if (product <= 0) return 0;
  // Rounded up, except that a value less than 1e-12 above an integer is not.
  return truncToInt(std::log(static_cast<double>(product)) / std::log(2.0) * static_cast<double>(stages) +
                    static_cast<double>(inputWidth) + 0.999999999999);
}

int CIC_DecimCalcGain(int stages, int rateFactor, int delay) {
  const std::uint32_t base = static_cast<std::uint32_t>(rateFactor) * static_cast<std::uint32_t>(delay);
  std::uint32_t gain = 1;
  for (int i = 0; i < stages; ++i) gain *= base;
  return static_cast<int>(gain);
}

double CIC_InterpCalcStageGain(int stages, int rateFactor, int delay, int stage) {
  if (stage <= stages) {
    const double p = powInt(2.0, magnitude(stage));
    return stage < 0 ? 1.0 / p : p;
  }
  const std::int64_t twoN = 2 * static_cast<std::int64_t>(stages);
  const std::int64_t shift = twoN - stage;
  double p2 = powInt(2.0, static_cast<unsigned>(shift < 0 ? -shift : shift));
  if (shift < 0) p2 = 1.0 / p2;
  const double rm = static_cast<double>(wrappedProduct(rateFactor, delay));
  const double pRM = powInt(rm, static_cast<unsigned>(static_cast<std::int64_t>(stage) - stages));
  return (pRM * p2) / static_cast<double>(rateFactor);
}

double CIC_InterpCalcGain(int stages, int rateFactor, int delay) {
  return CIC_InterpCalcStageGain(stages, rateFactor, delay, 2 * stages);
}

int CIC_InterpCalcStageWidth(int inputWidth, int stages, int rateFactor, int delay, int stage) {
  // The last comb of a filter with unit delay grows one bit less than 2^N.
  if (stage == stages && delay == 1) {
    const std::int64_t width = static_cast<std::int64_t>(inputWidth) + stages - 1;
    return width < INT_MIN || width > INT_MAX ? 0 : static_cast<int>(width);
  }
  const double gain = CIC_InterpCalcStageGain(stages, rateFactor, delay, stage);
  if (!positiveFinite(gain)) return 0;
  // ceil(log2(gain)) from the binary exponent, exactly: the quotient of two
  // logarithms rounds up at some exact powers of two (2^29, 2^31, ...) and
  // would add a bit.
  int exponent = 0;
  const double mantissa = std::frexp(gain, &exponent);
  const int growth = mantissa == 0.5 ? exponent - 1 : exponent;
  const std::int64_t width = static_cast<std::int64_t>(inputWidth) + growth;
  return width < INT_MIN || width > INT_MAX ? 0 : static_cast<int>(width);
}

int CIC_InterpCalcOutputWidth(int inputWidth, int stages, int rateFactor, int delay) {
  return CIC_InterpCalcStageWidth(inputWidth, stages, rateFactor, delay, 2 * stages);
}

} // namespace internal
} // namespace vorsk
