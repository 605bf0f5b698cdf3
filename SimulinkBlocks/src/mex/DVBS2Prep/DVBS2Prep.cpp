// DVBS2Prep: the connection lists of a DVB-S2 LDPC code's parity-check
// matrix, for the initialisation of a DVB-S2 LDPC design.
//
//   [checks, bits] = DVBS2Prep(rate, N)        (or three results, the third empty)
//
// rate is the code rate as a number (0.5, 2/3, ...) and N the frame length
// (16200 or 64800). checks has N - K rows: row r lists the 1-based numbers of
// the information bits that parity check r collects, increasing, then zeros.
// bits has K rows: row i lists the 1-based numbers of the parity checks of
// information bit i in the order of its address-table row, then zeros.
//
// Built twice from this source: the current build (two or three results) and,
// with DVBS2PREP_TWO_RESULTS, the older build (no third result; it hands back
// as many of the first two as are asked for). Each is built for the
// in-process MATLAB layer and for GNU Octave.

#include "mex.h"

#include "dvbs2_configurations.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A rate matches a configuration when it lies strictly closer than this to
// the configuration's rate (NaN matches nothing).
constexpr double kRateTolerance = 0.01;
// Information bits form groups of 360 that share one address-table row.
constexpr int kGroupSize = 360;

const Dvbs2Configuration* matchRate(int frameLength, double rate) {
  for (std::size_t i = 0; i < ostrel_dvbs2_configuration_count; ++i) {
    const Dvbs2Configuration& c = ostrel_dvbs2_configurations[i];
    if (c.frameLength != frameLength) continue;
    if (std::fabs(rate - static_cast<double>(c.rateNumerator) / c.rateDenominator) < kRateTolerance) return &c;
  }
  return nullptr;
}

// Calls visit(information bit i, entry position c, parity check p) for every
// address of the table, in the table's order: row j serves the bits
// i = 360 j + k, k = 0..359, and its address x at position c connects bit i
// to the check p = (k q + x) mod (N - K).
template <typename Visit> void forEachConnection(const Dvbs2Configuration& c, Visit visit) {
  const int parityLength = c.frameLength - c.informationLength;
  const int* row = c.addresses;
  for (int j = 0; j < c.rowCount; ++j) {
    const int entries = c.rowLengths[j];
    for (int k = 0; k < kGroupSize; ++k) {
      for (int position = 0; position < entries; ++position)
        visit(kGroupSize * j + k, position, (k * c.q + row[position]) % parityLength);
    }
    row += entries;
  }
}

} // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 2) {
    mexErrMsgTxt("2 inputs needed\n");
    return;
  }
#ifdef DVBS2PREP_TWO_RESULTS
  if (nlhs > 2) {
    mexErrMsgTxt(" only 2 outputs needed\n ");
    return;
  }
#else
  if (nlhs < 2 || nlhs > 3) {
    mexErrMsgTxt(" 2  or 3 outputs needed\n ");
    return;
  }
#endif
  const double rate = mxGetScalar(prhs[0]);
  // N is truncated to an integer; the comparison stays in floating point, so
  // that no value (NaN, huge) is converted out of an integer's range.
  const double length = std::trunc(mxGetScalar(prhs[1]));
#ifndef DVBS2PREP_TWO_RESULTS
  if (nlhs == 3) plhs[2] = mxCreateDoubleMatrix(0, 0, mxREAL);
#endif
  if (length != 16200 && length != 64800) {
    mexErrMsgTxt("Only lengths 16200 and 64800 are supported");
    return;
  }
  const int frameLength = static_cast<int>(length);
  const Dvbs2Configuration* c = matchRate(frameLength, rate);
  if (!c) {
    mexErrMsgTxt("This rate is not supported");
    return;
  }
  if (c->rowCount == 0) {
    const std::string message = "The parity-bit address table for rate " + std::to_string(c->rateNumerator) + "/" +
                                std::to_string(c->rateDenominator) + " and length " + std::to_string(frameLength) +
                                " is not included in this build";
    mexErrMsgTxt(message.c_str());
    return;
  }

  const int informationLength = c->informationLength;
  const int parityLength = frameLength - informationLength;
  // Dv: the longest table row; Dc: the most information bits one check collects.
  const int dv = *std::max_element(c->rowLengths, c->rowLengths + c->rowCount);
  std::vector<int> collected(parityLength, 0);
  forEachConnection(*c, [&](int, int, int p) { ++collected[p]; });
  const int dc = *std::max_element(collected.begin(), collected.end());

  const bool bitsWanted = nlhs > 1;
  mxArray* checks = mxCreateDoubleMatrix(parityLength, dc, mxREAL);
  mxArray* bits = bitsWanted ? mxCreateDoubleMatrix(informationLength, dv, mxREAL) : nullptr;
  double* checkCells = mxGetPr(checks);
  double* bitCells = bits ? mxGetPr(bits) : nullptr;
  std::fill(collected.begin(), collected.end(), 0);
  forEachConnection(*c, [&](int i, int position, int p) {
    if (bitCells) bitCells[i + static_cast<std::size_t>(position) * informationLength] = p + 1;
    checkCells[p + static_cast<std::size_t>(collected[p]++) * parityLength] = i + 1;
  });
  plhs[0] = checks;
  if (bitsWanted) plhs[1] = bits;
}
