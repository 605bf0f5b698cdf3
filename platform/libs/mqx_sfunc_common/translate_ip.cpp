// The kit blocks of library model nodes: a library IP model becomes the
// kit's IP block of its model name (CIC, FIR, scale, mixer, NCO, channel
// view) with the kit parameters read from the block's dialog, the
// parameters its model's builder reads; any other library model becomes an
// unsupported block.
//
// Ports follow the library blocks' order: data, valid, channel and the
// kind's further inputs; outputs data (two for the mixers and the NCO),
// valid, channel and the kind's further outputs. The rates the kit derives
// its wire counts from are the dialog's where the builders read one (CIC,
// FIR); for the mixers and the NCO, which the builders give none, they are
// derived from the clock and the ports' wire counts so that the kit's wire
// counts are the block's.

#include <cmath>
#include <string>
#include <vector>

#include "mqx_common/frontend_utils.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/options.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/translate.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

using mqx::sfunc::KitTranslation;
using vorsk::PureValueRef;

namespace {

struct Reader {
  const std::string& path;
  int integer(const char* name) const { return getIntParamFromPath(path.c_str(), name, false); }
  double real(const char* name) const { return getDoubleParamFromPath(path.c_str(), name, false); }
  std::string text(const char* name) const { return getStringParamFromPath(path.c_str(), name, false); }
  bool on(const char* name) const { return text(name) == "on"; }
  std::vector<double> array(const char* name, std::vector<int>* dims = nullptr) const {
    int count = 0;
    std::vector<int> shape;
    double* values = getArrayAndDimsParamFromPath(path.c_str(), name, count, shape, false);
    std::vector<double> out(values, values + (values ? count : 0));
    delete[] values;
    if (dims) *dims = shape;
    return out;
  }
};

PureValueRef integers(KitTranslation& t, const std::vector<double>& values) {
  std::vector<PureValueRef> out;
  for (double v : values) out.push_back(t.number(static_cast<long>(std::trunc(v))));
  return t.tuple(out);
}

int wiresOf(const std::vector<TPort*>& ports, size_t index) {
  return index < ports.size() ? std::max(1, ports[index]->m_vecWidth) : 1;
}

void cic(TModelBlock& node, KitTranslation& t, bool interpolating) {
  using namespace vorsk;
  const Reader r{node.m_path};
  vorsk::Block* b = t.addBlock(node, A_CIC_BLOCK);
  t.set(b, A_CIC_SCALE_TYPE, interpolating ? A_CIC_SCALE_INTERP : A_CIC_SCALE_DECIM);
  t.set(b, A_CIC_INPUT_RATE, t.number(r.real("nInputRate")));
  // The output rate over the input rate: R when interpolating, 1 / R when
  // decimating.
  const double rate = r.real("nRate");
  t.set(b, A_CIC_RATE_FACTOR, t.number(interpolating || rate == 0.0 ? rate : 1.0 / rate));
  t.set(b, A_CIC_STAGE_COUNT, t.number(static_cast<long>(r.integer("nstages"))));
  t.set(b, A_CIC_CHANNEL_COUNT, t.number(static_cast<long>(r.integer("nchan"))));
  t.set(b, A_CIC_DELAY_COUNT, t.number(static_cast<long>(r.integer("ndelay"))));
  t.set(b, A_CIC_FINAL_DECIM, t.number(static_cast<long>(interpolating ? r.integer("ndecimation") : 1)));
  t.connectByPosition(b, node,
                      {t.key(A_CIC_PORT_DATA), t.key(A_PORT_VALID), t.key(A_PORT_CHANNEL), t.key(A_CIC_PORT_BYPASS)},
                      {t.key(A_CIC_WIRE_DATA), t.key(A_WIRE_VALID), t.key(A_WIRE_CHANNEL)});
}

void fir(TModelBlock& node, KitTranslation& t, int interpolation, int decimation) {
  using namespace vorsk;
  const Reader r{node.m_path};
  vorsk::Block* b = t.addBlock(node, A_FIR_BLOCK);
  t.set(b, A_FIR_CHANNEL_COUNT, t.number(static_cast<long>(r.integer("nchan"))));
  t.set(b, A_FIR_INPUT_RATE, t.number(r.real("ninputRate")));
  t.set(b, A_FIR_INTERP_FACTOR, t.number(static_cast<long>(interpolation)));
  t.set(b, A_FIR_DECIM_FACTOR, t.number(static_cast<long>(decimation)));
  t.set(b, A_FIR_BAND_COUNT, t.number(static_cast<long>(r.integer("nband"))));
  // The coefficients: one set per row (a column is one set), their values
  // and, for a fixed-point parameter, its type.
  MatrixParam coefficients;
  if (coefficients.initializeParamFromPath(node.m_path.c_str(), "coef") == 0 && coefficients.getNumElements() > 0) {
    int sets = coefficients.getRows(), taps = coefficients.getCols();
    if (taps == 1 && sets > 1) std::swap(sets, taps);
    const double* values = coefficients.getRealData();
    std::vector<PureValueRef> banks;
    for (int s = 0; s < sets; ++s) {
      std::vector<PureValueRef> bank;
      for (int k = 0; k < taps; ++k) bank.push_back(t.number(values[s + k * sets]));
      banks.push_back(t.tuple(bank));
    }
    t.set(b, A_FIR_COEFS, t.tuple(banks));
    if (coefficients.isFixedPoint())
      t.set(b, A_FIR_COEFS_TYPE,
            NumTypeSpec::fixed(coefficients.isSigned(), coefficients.getWordLength() - coefficients.getFractionLength(),
                               coefficients.getFractionLength())
                .toValue(t.getContext()));
  }
  const std::string symmetry = r.text("symmetry");
  t.set(b, A_FIR_SHAPE_TYPE,
        symmetry == "Symmetrical"        ? A_FIR_SHAPE_SYMMETRICAL
        : symmetry == "Anti-Symmetrical" ? A_FIR_SHAPE_ANTISYMMETRICAL
                                         : A_FIR_SHAPE_ASYMMETRICAL);
  const bool reconfigurable = r.on("recon");
  t.set(b, A_FIR_RECON, reconfigurable ? A_TRUE : A_FALSE);
  if (reconfigurable) {
    // One tuple per row of the matrix.
    std::vector<int> dims;
    const std::vector<double> mm = r.array("MM", &dims);
    const int rows = dims.empty() ? 0 : dims[0];
    std::vector<PureValueRef> matrix;
    for (int i = 0; i < rows; ++i) {
      std::vector<double> row;
      for (size_t j = static_cast<size_t>(i); j < mm.size(); j += static_cast<size_t>(rows)) row.push_back(mm[j]);
      matrix.push_back(integers(t, row));
    }
    t.set(b, A_FIR_MM, t.tuple(matrix));
  }
  t.set(b, A_BUS_EXPOSE, r.on("exposebus") ? A_TRUE : A_FALSE);
  const CModelOptions* options = node.FindModelOptions();
  t.set(b, A_MERIDEL_MM_INTERFACE_NAME, t.text(options ? options->getBusName() : CModelOptions().getBusName()));
  t.set(b, A_BUS_BASE_ADDR, t.number(static_cast<long>(r.integer("addr"))));
  t.connectByPosition(b, node,
                      {t.key(A_FIR_PORT_DATA), t.key(A_PORT_VALID), t.key(A_PORT_CHANNEL),
                       t.key(reconfigurable ? A_FIR_PORT_MODE : A_FIR_PORT_BANK)},
                      {t.key(A_FIR_WIRE_DATA), t.key(A_WIRE_VALID), t.key(A_WIRE_CHANNEL)});
}

void scale(TModelBlock& node, KitTranslation& t) {
  using namespace vorsk;
  const Reader r{node.m_path};
  vorsk::Block* b = t.addBlock(node, A_SCALE_BLOCK);
  t.set(b, A_SCALE_SHIFT_VECTOR, integers(t, r.array("shift_vec")));
  if (!node.m_outputs.empty())
    if (const NumTypeSpec out = t.specOf(*node.m_outputs[0], false); out.valid())
      t.set(b, A_SCALE_OUTPUT_TYPE, out.toValue(t.getContext()));
  // The names as the dialog gives them; the kit takes them in any case.
  t.set(b, A_SCALE_ROUNDING_MODE, t.text(r.text("rndmethod")));
  t.set(b, A_SCALE_SATURATE_MODE, t.text(r.text("satmethod")));
  t.connectByPosition(
      b, node, {t.key(A_SCALE_PORT_DATA), t.key(A_PORT_VALID), t.key(A_PORT_CHANNEL), t.key(A_SCALE_PORT_SHIFT)},
      {t.key(A_SCALE_WIRE_DATA), t.key(A_WIRE_VALID), t.key(A_WIRE_CHANNEL), t.key(A_SCALE_WIRE_OVERFLOW)});
}

void mixer(TModelBlock& node, KitTranslation& t, bool complex) {
  using namespace vorsk;
  vorsk::Block* b = t.addBlock(node, A_MIXER_BLOCK);
  // One sample per clock on each wire: the kit's wire counts are the ports'.
  t.set(b, A_MIXER_INPUT_RATE, t.number(t.clockOf(node)));
  t.set(b, A_MIXER_CHANNEL_COUNT, t.number(static_cast<long>(wiresOf(node.m_inputs, 0))));
  t.set(b, A_MIXER_FREQ_COUNT, t.number(static_cast<long>(wiresOf(node.m_inputs, complex ? 4 : 3))));
  std::vector<PureValueRef> inputs{t.key(A_MIXER_PORT_REAL)};
  if (complex) inputs.push_back(t.key(A_MIXER_PORT_QUAD));
  for (const StaticString* k : {&A_PORT_VALID, &A_PORT_CHANNEL, &A_MIXER_PORT_SIN, &A_MIXER_PORT_COS})
    inputs.push_back(t.key(*k));
  t.connectByPosition(b, node, inputs,
                      {t.key(A_MIXER_WIRE_REAL), t.key(A_MIXER_WIRE_QUAD), t.key(A_WIRE_VALID), t.key(A_WIRE_CHANNEL)});
}

void nco(TModelBlock& node, KitTranslation& t) {
  using namespace vorsk;
  const Reader r{node.m_path};
  vorsk::Block* b = t.addBlock(node, A_NCO_BLOCK);
  // The phase increments and inversion bits: a bank per row, a channel per
  // column.
  std::vector<int> dims;
  const std::vector<double> increments = r.array("phaseIncrAndInv", &dims);
  const int banks = dims.size() >= 2 ? dims[0] : 0, channels = dims.size() >= 2 ? dims[1] : 0;
  std::vector<PureValueRef> data;
  for (int bank = 0; bank < banks; ++bank) {
    std::vector<double> row;
    for (int c = 0; c < channels; ++c) row.push_back(increments[static_cast<size_t>(bank + banks * c)]);
    data.push_back(integers(t, row));
  }
  t.set(b, A_NCO_PHASE_DATA, t.tuple(data));
  t.set(b, A_NCO_ACCUM_BIT_COUNT, t.number(static_cast<long>(r.integer("accumBitWidth"))));
  b->setParam(t.key(A_MQX_NCO_TABLE_BITS), t.number(static_cast<long>(r.integer("tableSize"))));
  // The channels share the output wires in slots of one clock each.
  const int wires = wiresOf(node.m_outputs, 0);
  const int slots = std::max(1, (std::max(1, channels) + wires - 1) / wires);
  t.set(b, A_NCO_OUTPUT_RATE, t.number(t.clockOf(node) / slots));
  if (!node.m_outputs.empty())
    if (const NumTypeSpec out = t.specOf(*node.m_outputs[0], false); out.valid())
      t.set(b, A_NCO_OUTPUT_TYPE, out.toValue(t.getContext()));
  const int mode = GetRWMode(r.text("rwmode").c_str());
  t.set(b, A_BUS_EXPOSE, r.on("exposebus") && mode != 4 ? A_TRUE : A_FALSE);
  t.set(b, A_MERIDEL_MM_INTERFACE_NAME, t.text("bus"));
  std::vector<int> mapDims;
  const std::vector<double> base = r.array("phaseIncrAndInvMap", &mapDims);
  if (base.size() == 1) t.set(b, A_BUS_BASE_ADDR, t.number(static_cast<long>(std::trunc(base[0]))));
  t.connectByPosition(b, node,
                      {t.key(A_PORT_CHANNEL), t.key(A_PORT_VALID), t.key(A_NCO_PORT_PHASE), t.key(A_NCO_PORT_SYNC),
                       t.key(A_NCO_PORT_BANK)},
                      {t.key(A_NCO_WIRE_SIN), t.key(A_NCO_WIRE_COS), t.key(A_WIRE_VALID), t.key(A_WIRE_CHANNEL),
                       t.key(A_NCO_WIRE_BANK)});
}

void channelView(TModelBlock& node, KitTranslation& t) {
  using namespace vorsk;
  const Reader r{node.m_path};
  vorsk::Block* b = t.addBlock(node, A_CHANVIEW_BLOCK);
  t.set(b, A_CHANVIEW_INPUT_COUNT, t.number(static_cast<long>(r.integer("nchans"))));
  for (size_t i = 0; i < node.m_inputs.size(); ++i) {
    const StaticString* names[] = {&A_CHANVIEW_PORT_DATA, &A_PORT_VALID, &A_PORT_CHANNEL};
    t.addInput(b, node.m_inputs[i], i < 3 ? t.key(*names[i]) : t.number(static_cast<long>(i)));
  }
  // Output k of the held values views channel k: numbered wires, packed into
  // the vector of the block's first output.
  for (size_t i = 0; i < node.m_outputs.size(); ++i) {
    const TPort* port = node.m_outputs[i];
    if (i == 0) {
      const int count = std::max(1, port->m_vecWidth);
      if (count == 1) {
        t.addWire(b, port, t.number(0L));
        continue;
      }
      vorsk::Block* pack = t.addBlock(node, A_VPACK_BLOCK, "_pack");
      for (int k = 0; k < count; ++k)
        pack->setParam(t.number(static_cast<long>(k)), *t.addWire(b, nullptr, t.number(static_cast<long>(k))));
      t.addWire(pack, port, t.key(A_VPACK_WIRE_OUT));
      continue;
    }
    t.addWire(b, port, i == 1 ? t.key(A_WIRE_VALID) : i == 2 ? t.key(A_WIRE_CHANNEL) : t.number(static_cast<long>(i)));
  }
}

} // namespace

void TModelBlock::AddBlockToHierarchy(KitTranslation& t) {
  const std::string name = GetLibraryModelName();
  if (name == "DecimatingCIC" || name == "Interpolating CIC")
    cic(*this, t, name == "Interpolating CIC");
  else if (name == "Single Rate FIR")
    fir(*this, t, 1, 1);
  else if (name == "Decimating FIR")
    fir(*this, t, 1, getIntParamFromPath(m_path.c_str(), "decim", false));
  else if (name == "Interpolating FIR")
    fir(*this, t, getIntParamFromPath(m_path.c_str(), "interp", false), 1);
  else if (name == "Fractional FIR")
    fir(*this, t, getIntParamFromPath(m_path.c_str(), "interp", false),
        getIntParamFromPath(m_path.c_str(), "decim", false));
  else if (name == "Scale")
    scale(*this, t);
  else if (name == "Mixer" || name == "ComplexMixer")
    mixer(*this, t, name == "ComplexMixer");
  else if (name == "NCO")
    nco(*this, t);
  else if (name == "Channel Viewer")
    channelView(*this, t);
  else
    t.addUnsupported(*this);
}
