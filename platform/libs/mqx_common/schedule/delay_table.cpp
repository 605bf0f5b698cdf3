// Delay models: the default table used without a device, the device-based
// model, and the critical paths of the float nodes' lowerings.

#include <algorithm>
#include <cmath>
#include <limits>

#include "device/device.h"
#include "mqx_common/schedule.h"

namespace mqx {

// ---------------------------------------------------------------- default table
//
// Nanoseconds of a mid-range device: a LUT level with its routing, a carry
// chain adder, an 18 x 18 DSP multiplier and a 20-kbit (40 x 512) block
// memory read.

const double DefaultDelays::kLogicLevel = 0.45;
const double DefaultDelays::kAdderBase = 0.55;
const double DefaultDelays::kAdderPerBit = 0.025;
const double DefaultDelays::kDspTile = 2.8;
const double DefaultDelays::kDspCore = 1.8;
const double DefaultDelays::kMemoryRead = 2.2;
const double DefaultDelays::kMemoryCore = 1.5;
const int DefaultDelays::kLutInputs = 6;
const int DefaultDelays::kTileWidth = 18;
const int DefaultDelays::kMemoryBlockWidth = 40;
const int DefaultDelays::kMemoryBlockDepth = 512;
const int DefaultDelays::kHardAddLatency = 3;
const int DefaultDelays::kHardMultLatency = 3;
const int DefaultDelays::kHardMultAddLatency = 4;

namespace {

int ceilDiv(long long a, long long b) { return static_cast<int>((a + b - 1) / b); }

// The slowest precision of the device's multiplier table, as a DSP tile
// delay without routing; the default without entries.
class SlowestPrecision : public device::MultQORFunc {
public:
  void operator()(int, int, int, int, const device::MultQOR& qor) override {
    if (qor.fmax > 0) slowest = std::min(slowest, qor.fmax);
  }
  double slowest = std::numeric_limits<double>::infinity();
};

} // namespace

DelayModel::DelayModel(const device::Device* device)
    : m_device(device), m_logicLevel(DefaultDelays::kLogicLevel), m_dspTile(DefaultDelays::kDspTile),
      m_memoryRead(DefaultDelays::kMemoryRead), m_lutInputs(DefaultDelays::kLutInputs),
      m_tileA(DefaultDelays::kTileWidth), m_tileB(DefaultDelays::kTileWidth) {
  if (!device) return;
  if (device->GetNumInputsToLUT() >= 3) m_lutInputs = device->GetNumInputsToLUT();
  const double lut = device->GetLUTDelay();
  const double routing = device->GetRoutingDelay();
  if (lut > 0) m_logicLevel = lut + std::max(0.0, routing);
  SlowestPrecision slowest;
  device->InitializeMultSplitter(slowest);
  const double core = std::isfinite(slowest.slowest) ? 1000.0 / slowest.slowest : DefaultDelays::kDspCore;
  m_dspTile = device->GetDSPInputDelay() + core + device->GetDSPOutputDelay();
  m_memoryRead = device->GetMemInputDelay() + DefaultDelays::kMemoryCore + device->GetMemOutputDelay();
  // The widest DSP mode gives the tile.
  int bestArea = 0;
  for (int i = 0; i < device->GetPrecisionModeCount(); ++i) {
    const PrecisionMode* mode = device->GetPrecisionMode(i);
    const int a = static_cast<int>(mode->getWidthA());
    const int b = static_cast<int>(mode->getWidthB());
    if (a > 0 && b > 0 && a * b > bestArea) {
      bestArea = a * b;
      m_tileA = std::max(a, b);
      m_tileB = std::min(a, b);
    }
  }
}

double DelayModel::adder(int width) const {
  width = std::max(width, 1);
  if (m_device) {
    // The device's adder model needs its system settings (clock frequency);
    // without them it answers 0 and the default line serves.
    const double d = m_device->getRequiredDelayForAdder(width);
    if (d > 0) return d;
  }
  return DefaultDelays::kAdderBase + DefaultDelays::kAdderPerBit * width;
}

int DelayModel::multiplierTiles(int a, int b) const {
  if (std::min(a, b) <= kLogicMultiplierWidth) return 0;
  const int straight = ceilDiv(a, m_tileA) * ceilDiv(b, m_tileB);
  const int turned = ceilDiv(a, m_tileB) * ceilDiv(b, m_tileA);
  return std::min(straight, turned);
}

int DelayModel::memoryBlocks(int width, int depth) const {
  if (width <= 0 || depth <= 0) return 0;
  if (m_device) {
    const int blocks = m_device->BlockMemoryCost(static_cast<unsigned>(width), static_cast<unsigned>(depth));
    if (blocks >= 0) return blocks;
  }
  return ceilDiv(width, DefaultDelays::kMemoryBlockWidth) * ceilDiv(depth, DefaultDelays::kMemoryBlockDepth);
}

int DelayModel::muxLevels(int selectBits) const {
  if (selectBits <= 0) return 0;
  // A LUT of k inputs selects among 2^((k - 2) / 2 * 2) ... : with 6 inputs a
  // 4:1 multiplexer (2 select bits) per level, with 4 inputs a 2:1.
  const int bitsPerLevel = std::max(1, (m_lutInputs - 2) / 2);
  return ceilDiv(selectBits, bitsPerLevel);
}

int DelayModel::logicLevels(int inputs) const {
  int levels = 0;
  long long reach = 1;
  while (reach < inputs) {
    reach *= m_lutInputs;
    ++levels;
  }
  return std::max(levels, 1);
}

double DelayModel::multiplier(int a, int b) const {
  const int tiles = multiplierTiles(a, b);
  if (tiles == 0) {
    // An array of adders, one per bit of the narrower operand.
    const int rows = std::max(1, std::min(a, b));
    return adder(a + b) * std::ceil(std::log2(rows + 1.0));
  }
  const double tree = tiles > 1 ? adder(a + b) * std::ceil(std::log2(static_cast<double>(tiles))) : 0.0;
  return m_dspTile + tree;
}

// ---------------------------------------------------------------- float lowerings

namespace {

int bitsFor(int value) {
  int bits = 0;
  while ((1ll << bits) <= value) ++bits;
  return std::max(bits, 1);
}

// The dual-path add: the far path as First, the close path as Second.
std::vector<LoweringStep> dualPathAdd(const std::vector<Format>& operands, const Format& result, int wF,
                                      bool onesComplement) {
  const int wE = result.wE;
  const int w = wF + 4;
  const int c = wF + 2; // the close path's difference
  using S = LoweringStep;
  std::vector<LoweringStep> path{
      {S::Logic, 1, 0, S::Common},           // unpack, exception flags
      {S::Adder, wE + 1, 0, S::First},       // exponent difference
      {S::Shifter, w, bitsFor(w), S::First}, // alignment
  };
  // The ones' complement adds and subtracts with one adder, the two's
  // complement has one for each.
  if (!onesComplement) path.push_back({S::Adder, w + 1, 0, S::Beside});
  path.push_back({S::Adder, w + 1, 0, S::First});
  path.insert(path.end(), {
                              {S::Logic, 1, 0, S::First},           // one-bit normalisation
                              {S::Adder, wE + wF + 1, 0, S::First}, // rounding add
                              {S::Logic, 1, 0, S::Second},          // one-bit alignment
                              {S::Adder, c + 1, 0, S::Second},      // x - y
                              {S::Adder, c + 1, 0, S::Beside},      // y - x
                              {S::LeadingZeros, c, 0, S::Second},
                              {S::Shifter, c, bitsFor(c), S::Second}, // normalisation
                          });
  if (!closePathExact(operands, result)) path.push_back({S::Adder, wE + wF + 1, 0, S::Second});
  path.push_back({S::Logic, 1, 0, S::Common}); // path select
  path.push_back({S::Logic, 1, 0, S::Common}); // exception select, pack
  return path;
}

} // namespace

bool closePathExact(const std::vector<Format>& operands, const Format& result) {
  for (const Format& f : operands)
    if (f.wF > result.wF || f.wE > result.wE) return false;
  return true;
}

std::vector<LoweringStep> floatLoweringPath(FloatOp op, const std::vector<Format>& operands, const Format& result,
                                            AdderDatapath datapath) {
  int wF = result.wF;
  for (const Format& f : operands) wF = std::max(wF, f.wF);
  const int wE = result.wE;
  if ((op == FloatOp::Add || op == FloatOp::Sub) && datapath.dualPath)
    return dualPathAdd(operands, result, wF, datapath.onesComplement);
  std::vector<LoweringStep> path;
  path.push_back({LoweringStep::Logic, 1, 0}); // unpack, exception flags
  switch (op) {
  case FloatOp::Add:
  case FloatOp::Sub: {
    // Both complements have these elements: the ones' complement's single
    // add stands where the two's complement's add or subtract stands.
    const int w = wF + 4;                                   // leading one, fraction, guard, round, sticky
    path.push_back({LoweringStep::Adder, wE + 1, 0});       // exponent difference
    path.push_back({LoweringStep::Shifter, w, bitsFor(w)}); // alignment
    path.push_back({LoweringStep::Adder, w + 1, 0});        // significand add
    path.push_back({LoweringStep::LeadingZeros, w + 1, 0});
    path.push_back({LoweringStep::Shifter, w + 1, bitsFor(w + 1)}); // normalisation
    break;
  }
  case FloatOp::Mul: {
    int wA = wF, wB = wF;
    if (operands.size() >= 2) {
      wA = operands[0].wF;
      wB = operands[1].wF;
    }
    path.push_back({LoweringStep::Multiplier, wA + 1, wB + 1});
    path.push_back({LoweringStep::Logic, 1, 0}); // one-bit normalisation
    break;
  }
  case FloatOp::MultAdd:
  case FloatOp::MultSub: {
    const int w = 3 * wF + 5;
    path.push_back({LoweringStep::Multiplier, wF + 1, wF + 1});
    path.push_back({LoweringStep::Shifter, w, bitsFor(w)}); // addend alignment
    path.push_back({LoweringStep::Adder, w + 1, 0});
    path.push_back({LoweringStep::LeadingZeros, w + 1, 0});
    path.push_back({LoweringStep::Shifter, w + 1, bitsFor(w + 1)});
    break;
  }
  }
  path.push_back({LoweringStep::Adder, wE + wF + 1, 0}); // rounding add (carry into the exponent)
  path.push_back({LoweringStep::Logic, 1, 0});           // exception select, pack
  return path;
}

double loweringDelay(const std::vector<LoweringStep>& path, const DelayModel& model) {
  double d[4] = {0.0, 0.0, 0.0, 0.0};
  for (const LoweringStep& step : path) {
    double& sum = d[step.branch];
    switch (step.kind) {
    case LoweringStep::Logic: sum += step.width * model.logicLevel(); break;
    case LoweringStep::Adder: sum += model.adder(step.width); break;
    case LoweringStep::Shifter: sum += model.muxLevels(step.other) * model.logicLevel(); break;
    case LoweringStep::LeadingZeros: sum += (1 + model.muxLevels(bitsFor(step.width))) * model.logicLevel(); break;
    case LoweringStep::Multiplier: sum += model.multiplier(step.width, step.other); break;
    }
  }
  return d[LoweringStep::Common] + std::max(d[LoweringStep::First], d[LoweringStep::Second]);
}

} // namespace mqx
