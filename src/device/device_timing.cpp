// Logic, routing and adder delay models of a device, and the routing
// coefficient that a device shares with its copies. Delays are in ns, clock
// frequency and margin in MHz.

#include <algorithm>
#include <cmath>
#include <limits>

#include "device/device.h"
#include "device/device_private.h"
#include "util/feature_map.h"

namespace device {

namespace {

// The adder width of the size models when no clock target is set.
constexpr int UNCONSTRAINED_ADDER_SIZE = 4096;
// The size models never answer less than this.
constexpr int MINIMUM_ADDER_SIZE = 6;

// An adder width from a rounded model value. Degenerate timing data (a zero
// gradient or per-cell delay) can make the value infinite or not a number,
// which has no int; an unbounded value is the unconstrained answer and one
// that is not a number the smallest one. Finite values are clamped to the int
// range.
int toAdderWidth(double rounded) {
  if (std::isnan(rounded))
    return MINIMUM_ADDER_SIZE;
  if (std::isinf(rounded))
    return rounded > 0.0 ? UNCONSTRAINED_ADDER_SIZE : MINIMUM_ADDER_SIZE;
  if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(rounded);
}

// numerator / denominator, with the limits of the quotient for a zero
// denominator (degenerate data whose delays do not grow with width): an
// unbounded value of the numerator's sign, or not a number for 0 / 0.
double quotient(double numerator, double denominator) {
  if (denominator != 0.0)
    return numerator / denominator;
  if (numerator > 0.0)
    return std::numeric_limits<double>::infinity();
  if (numerator < 0.0)
    return -std::numeric_limits<double>::infinity();
  return std::numeric_limits<double>::quiet_NaN();
}

// The number of whole LAB-sized pieces in `cells` cells. A device without a
// known LAB length is taken as one unbounded LAB: a carry chain then never
// crosses a LAB, which is the limit of the model for long LABs.
double wholeLABs(double cells, double labLength) {
  if (labLength <= 0.0)
    return 0.0;
  return std::floor(cells / labLength);
}

} // namespace

// ---------------------------------------------------------------------------
// Logic and routing
// ---------------------------------------------------------------------------

int Device::GetNumInputsToLUT() const {
  return m_private->m_lutInputs;
}

double Device::GetLUTDelay() const {
  return m_private->m_lutDelay;
}

bool Device::SupportsTernaryAdder() const {
  return m_private->m_supportsTernaryAdder;
}

double Device::getRoutingCoefficient() const {
  return util::GetFeatureDoubleWithDefault("RoutingDelayCoefficient",
                                           m_private->m_sharedSettings->routingCoefficient);
}

double Device::GetUnscaledRoutingDelay() const {
  return util::GetFeatureDoubleWithDefault("OverrideRoutingDelay", m_private->m_routingDelay);
}

double Device::GetRoutingDelay() const {
  return getRoutingCoefficient() * GetUnscaledRoutingDelay();
}

double Device::GetDSPInputDelay() const {
  return m_private->m_dspInHops * GetRoutingDelay();
}

double Device::GetDSPOutputDelay() const {
  return m_private->m_dspOutHops * GetRoutingDelay();
}

double Device::GetMemInputDelay() const {
  return m_private->m_memInHops * GetRoutingDelay();
}

double Device::GetMemOutputDelay() const {
  return m_private->m_memOutHops * GetRoutingDelay();
}

double Device::GetLOGRAMDelay() const {
  return m_private->m_logramHops * GetRoutingDelay();
}

double Device::getRoutingCoefficientForWidth(int width) const {
  const auto& coefficients = m_private->m_routingCoefficientsByWidth;
  const auto found = coefficients.find(width);
  return found == coefficients.end() ? -1.0 : found->second;
}

int Device::GetMaxMuxSize() const {
  if (SupportsLE())
    return 4;
  return m_private->m_clockFrequency + m_private->m_clockMargin > 200.0 ? 4 : 16;
}

bool Device::useHighSpeedAdderTree(double value) const {
  if (!util::GetFeatureBooleanWithDefault("FIR_high_speed_adder_tree", false))
    return false;
  const double threshold = m_private->m_highSpeedAdderThreshold;
  return threshold >= 0.0 && value > threshold;
}

// ---------------------------------------------------------------------------
// Adder models
// ---------------------------------------------------------------------------

double Device::getRequiredDelayForAdder(int width) const {
  const DevicePrivate& d = *m_private;
  if (d.m_clockFrequency <= 0.0)
    return 0.0;
  const double r = GetUnscaledRoutingDelay();
  const double w = width;
  if (d.m_rippleCarryChainBoundary > 0) {
    // Two straight lines that meet at the boundary width.
    if (width < d.m_rippleCarryChainBoundary)
      return w * d.m_rippleGradient + d.m_rippleOffset + r;
    return w * d.m_carryChainGradient + d.m_carryChainOffset + r;
  }
  // LAB model: the chain crosses LAB boundaries and LAB middles.
  const double labLength = d.m_labLength;
  const double halfLABs = std::ceil(wholeLABs(2.0 * w, labLength) * 0.5);
  return halfLABs * d.m_midLABDelay + wholeLABs(w, labLength) * d.m_interLABDelay +
         (r + d.m_sourceCellOutDelay + d.m_chainStartDelay + d.m_chainEndDelay +
          w * d.m_perCellDelay);
}

int Device::getMaxSizeForAdder(double delay) const {
  const DevicePrivate& d = *m_private;
  if (d.m_clockFrequency <= 0.0)
    return UNCONSTRAINED_ADDER_SIZE;
  const double available = quotient(1000.0, d.m_clockMargin + d.m_clockFrequency) - delay;
  const double r = GetUnscaledRoutingDelay();
  double x;
  if (d.m_rippleCarryChainBoundary > 0) {
    const int n =
        toAdderWidth(std::floor(quotient(available - d.m_rippleOffset - r, d.m_rippleGradient)));
    if (n < d.m_rippleCarryChainBoundary)
      return std::max(n, MINIMUM_ADDER_SIZE);
    x = quotient(available - d.m_carryChainOffset - r, d.m_carryChainGradient);
  } else {
    const double fixed = r + d.m_sourceCellOutDelay + d.m_chainStartDelay + d.m_chainEndDelay;
    const double labLength = d.m_labLength;
    // The delay per cell, LAB crossings spread over the LAB's cells.
    const double perCell =
        labLength > 0.0
            ? (labLength * d.m_perCellDelay + d.m_interLABDelay + d.m_midLABDelay) / labLength
            : d.m_perCellDelay;
    x = quotient(available - fixed, perCell);
  }
  return std::max(toAdderWidth(std::floor(x)), MINIMUM_ADDER_SIZE);
}

double Device::getRequiredDelayForTernaryAdder(int width) const {
  // The ternary model reads the routing delay of the description directly:
  // neither "OverrideRoutingDelay" nor the routing coefficient applies.
  const DevicePrivate& d = *m_private;
  if (d.m_clockFrequency <= 0.0)
    return 0.0;
  const double w = width;
  const double labLength = d.m_labLength;
  const double fixed = d.m_ternaryChainStart * d.m_chainStartDelay +
                       (d.m_routingDelay + d.m_sourceCellOutDelay) + d.m_chainEndDelay +
                       w * d.m_perCellDelay;
  return wholeLABs(w, labLength) * (d.m_ternaryHalfLABSkip * d.m_interLABDelay) + fixed +
         wholeLABs(2.0 * w, labLength) * (d.m_ternaryHalfLABSkip * d.m_midLABDelay);
}

int Device::getMaxSizeForTernaryAdder(double delay) const {
  const DevicePrivate& d = *m_private;
  if (d.m_clockFrequency <= 0.0)
    return UNCONSTRAINED_ADDER_SIZE;
  const double period = quotient(1000.0, d.m_clockFrequency + d.m_clockMargin);
  const double a = d.m_ternaryHalfLABSkip * d.m_interLABDelay;
  const double c = d.m_ternaryHalfLABSkip * d.m_midLABDelay;
  const double fixed = d.m_ternaryChainStart * d.m_chainStartDelay +
                       (d.m_routingDelay + d.m_sourceCellOutDelay) + d.m_chainEndDelay;
  const double labLength = d.m_labLength;
  double x;
  if (labLength > 0.0)
    x = quotient((period - delay - fixed) * labLength,
                 (a - c) + labLength * d.m_perCellDelay + 2.0 * c);
  else
    x = quotient(period - delay - fixed, d.m_perCellDelay); // one unbounded LAB, as above
  return std::max(toAdderWidth(std::ceil(x)), MINIMUM_ADDER_SIZE);
}

// ---------------------------------------------------------------------------
// Routing coefficient
// ---------------------------------------------------------------------------

void Device::resetRoutingCoefficient() {
  SharedDeviceSettings& settings = *m_private->m_sharedSettings;
  settings.routingCoefficient = 1.0;
  settings.fixed = false;
}

void Device::setRoutingCoefficient(double coefficient) {
  SharedDeviceSettings& settings = *m_private->m_sharedSettings;
  if (!settings.fixed)
    settings.routingCoefficient = coefficient;
}

void Device::setFixedRoutingCoefficient(double coefficient) {
  SharedDeviceSettings& settings = *m_private->m_sharedSettings;
  settings.routingCoefficient = coefficient;
  settings.fixed = true;
}

void Device::shareGlobalSettingsWith(Device& other) const {
  SharedDeviceSettings& mine = *m_private->m_sharedSettings;
  const SharedDeviceSettings theirs = *other.m_private->m_sharedSettings;
  if (!mine.fixed && !theirs.fixed) {
    mine.routingCoefficient = std::max(mine.routingCoefficient, theirs.routingCoefficient);
  } else {
    // Only fixed coefficients count; an unfixed one counts as 0.0.
    const double myFixed = mine.fixed ? mine.routingCoefficient : 0.0;
    const double theirFixed = theirs.fixed ? theirs.routingCoefficient : 0.0;
    mine.routingCoefficient = std::max(myFixed, theirFixed);
    mine.fixed = true;
  }
  other.m_private->m_sharedSettings = m_private->m_sharedSettings;
}

} // namespace device
