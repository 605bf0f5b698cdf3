// The FIFO block's validator and factory.

#include "mqx_prim_fifo.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "mqx_common/messages.h"
#include "mqx_prim_ops.h"
#include "mqx_prim_stallnet.h"
#include "sim_util/sim_util_internal.h"
#include "simulation/execution_ops.h"

namespace {

// The parameter's value at (row, column), MATLAB's column-major order.
double at(const MatrixParam& p, int row, int column) {
  return p.getRealData()[static_cast<size_t>(row + column * p.getRows())];
}

// The rows and columns of the parameter (a vector counts as one row).
void shape(const MatrixParam& p, int& rows, int& columns) {
  rows = p.getNumDims() == 2 ? p.getRows() : 1;
  columns = p.getNumDims() == 2 ? p.getCols() : p.getNumElements();
}

bool servesFIFO(const PBlockPortInfo& ports) {
  return (ports.inputs.size() == 3 || ports.inputs.size() == 4) && ports.outputs.size() == 4;
}

} // namespace

void validateFIFO(SimStruct* S, PBlockPortInfo& ports) {
  SIM_RESTRICT(servesFIFO(ports),
               "(blkParam.inputs.size() == 3 || blkParam.inputs.size() == 4) && blkParam.outputs.size() == 4", nullptr);
  const MatrixParam param = getMatrixParam(S, 10);
  int rows = 0, columns = 0;
  shape(param, rows, columns);
  if ((columns != 3 && columns != 4) || rows < 1)
    OSRLA_showErrorMessage("INVALID_NUMBER_OF_FIFO_PARAMETERS", {{"block", ssGetPath(S)}});
  auto depthError = [&](int row, double depth) {
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(depth));
    OSRLA_showErrorMessage("FIFO_INVALID_DEPTH",
                           {{"block", ssGetPath(S)}, {"row", std::to_string(row + 1)}, {"depth", text}});
  };
  for (int r = 0; r < rows; ++r)
    if (!(std::trunc(at(param, r, 0)) >= 0)) depthError(r, at(param, r, 0));
  // The state of every channel, for both parts of complex data.
  const int width = ports.outputs[1]->vecWidth;
  const double parts = ports.inputs[1]->complexity == 2 ? 2 : 1;
  double total = 0;
  for (int k = 0; k < width; ++k) {
    const int r = k % rows;
    total += std::trunc(at(param, r, 0)) + 9;
    if (total * parts > INT_MAX) depthError(r, at(param, r, 0));
  }
}

PWork* createFIFOWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!servesFIFO(ports)) return nullptr;
  const int parts = ports.inputs[1]->complexity == 2 ? 2 : 1;
  const int width = ports.outputs[1]->vecWidth;
  const bool flush = ports.inputs.size() == 4;
  ports.setAllInputFlags();
  const MatrixParam param = getMatrixParam(S, 10);
  int rows = 0, columns = 0;
  shape(param, rows, columns);
  SIM_RESTRICT((columns == 3 || columns == 4) && rows >= 1, "false", "Code should be unreachable");

  const auto* legacy = &simulation::WideFixedType::legacy;
  POperatorInfo info;
  // Records: depth, thresholds, the latency of 2, the flush flag and the
  // first state cell; never sized from a depth the validator refuses.
  std::int64_t offset = 0;
  for (int k = 0; k < width; ++k) {
    const int r = k % rows;
    const double depth = std::trunc(at(param, r, 0));
    SIM_RESTRICT(depth >= 0 && (offset + depth + 9) * parts <= INT_MAX, "depth >= 0 && state <= INT_MAX", nullptr);
    info.m_intParams.insert(info.m_intParams.end(),
                            {static_cast<int>(depth), static_cast<int>(std::trunc(at(param, r, 1))),
                             static_cast<int>(std::trunc(at(param, r, 2))), 2, flush ? 1 : 0,
                             static_cast<int>(offset)});
    offset += static_cast<std::int64_t>(depth) + 9;
  }
  const int total = static_cast<int>(offset);
  auto* state = new simulation::OperationFixedState(total * parts);
  // A fourth column presets a fill of g zero entries (g from row 0) in every
  // FIFO deeper than g, both parts alike: the write position and its two
  // delayed copies start at g, so the entries are visible at once.
  if (columns == 4) {
    const double g = std::trunc(at(param, 0, 3));
    std::int64_t base = 0;
    for (int k = 0; k < width; ++k) {
      const int depth = info.m_intParams[static_cast<size_t>(6 * k)];
      if (g > 0 && depth > g)
        for (int part = 0; part < parts; ++part)
          for (int cell = depth + 5; cell <= depth + 7; ++cell)
            mpz_set_si(state->values()[static_cast<size_t>(part * total + base + cell)].value, static_cast<long>(g));
      base += depth + 9;
    }
  }
  info.m_inTypes.push_back(legacy);
  info.m_outTypes.push_back(legacy);
  info.m_state = state;
  info.m_stateOffset = 0;
  info.addControlPortIn(0);
  info.addDataPortIn(1, legacy);
  info.addControlPortIn(2);
  if (flush) info.addControlPortIn(3);
  info.addControlPortOut(0);
  info.addDataPortOut(1, legacy);
  info.addControlPortOut(2);
  info.addControlPortOut(3);
  ComplexDelegate* d = nullptr;
  if (parts == 2) {
    POperatorInfo imag = info;
    imag.m_stateOffset = total;
    d = new CxDGeneralNonCombElementwise<simulation::PFIFO>(info, imag);
  } else {
    d = new CxDGeneralNonComb<simulation::PFIFO>(info, false);
  }
  auto* work = new PVectorMapNonComb(S, ports, d);
  work->state = state;
  return work;
}
