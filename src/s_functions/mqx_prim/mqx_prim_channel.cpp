// Channel blocks and folding support.

#include "mqx_prim_channel.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "mex.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_prim_legacy.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/tblock.h"
#include "sim_util/sim_util_internal.h"
#include "simulation/amath.h"
#include "simulation/execution_model.h"
#include "util/feature_map.h"

using simulation::WideTypedFormat;

namespace {

// MATLAB's set_param(path, name, text), with no outputs.
void setBlockParameter(const char* path, const char* name, const std::string& text) {
  // The three strings belong to this function and are destroyed after the call. If set_param
  // fails, mexCallMATLAB does not return here, and MATLAB reclaims the arrays itself.
  mxArray* args[3] = {mxCreateString(path), mxCreateString(name), mxCreateString(text.c_str())};
  mexCallMATLAB(0, nullptr, 3, args, "set_param");
  for (mxArray* a : args) mxDestroyArray(a);
}

// The ALU folding block beside the block (in the subsystem that holds it),
// null without a control object, subsystem or folding block.
TFoldingBlock* foldingBlockOf(CControl* control, SimStruct* S) {
  TSubSystemBlock* subsystem = FindBlock(ssGetPath(S), control, true);
  // The cast also covers a lookup that finds nothing, since dynamic_cast of a null pointer is
  // null. Callers have one null to test for every missing link.
  return subsystem ? dynamic_cast<TFoldingBlock*>(subsystem->FindTBlock(28)) : nullptr;
}

// Counts scalar signals, a complex element as two: a port of 4 complex elements adds 8. The count
// must not exceed the size of the vector, which is indexed unchecked.
int flatCount(const std::vector<PPortInfo*>& ports, int portCount) {
  int n = 0;
  for (int p = 0; p < portCount; ++p)
    n += ports[static_cast<size_t>(p)]->vecWidth * ports[static_cast<size_t>(p)]->complexity;
  return n;
}

// The integer in v must already be initialised, because mpz_set_si assigns to an existing number.
void setFixed(WideTypedFormat& v, long value) {
  v.setSimPortType(simulation::SPT_FIXED);
  mpz_set_si(v.m_value, value);
}

} // namespace

// ---------------------------------------------------------------------------
// Port layout and hardware order

ChannelBlockdex::ChannelBlockdex(SimStruct* S) : m_primType(getPrimBlockType(S)) {
  // Both channel block kinds share this class, so the type is checked before the parameter and
  // port counts are read.
  SIM_RESTRICT(m_primType == P_CHANNELIN || m_primType == P_CHANNELOUT,
               "m_primType == P_CHANNELIN || m_primType == P_CHANNELOUT", nullptr);
  m_packetBeginPresent = getBoolParamFromPath(ssGetPath(S), "packetBeginPresent", false);
  readPortCounts(S, m_numInputs, m_numOutputs);
}

// The base class is sized from nOutputs or nInputs, while the loop walks the whole port vector;
// the two have to agree for the index to stay in range.
SignalsInHardwareOrder::SignalsInHardwareOrder(const PWork* work, const WideTypedFormat* values, bool outputs)
    : SignalsWrapper(outputs ? flatCount(work->outputs, work->nOutputs) : flatCount(work->inputs, work->nInputs)) {
  const std::vector<PPortInfo*>& ports = outputs ? work->outputs : work->inputs;
  int index = 0;
  for (const PPortInfo* port : ports)
    for (int k = 0; k < port->vecWidth * port->complexity; ++k, ++index) {
      getWidePtrSignal(index) = values[index];
      // Each element of a port gets the port's full word width, which writeStimulusLine later uses
      // to cut the value into words.
      setSignalBitWidth(index, port->dataType->width);
    }
}

// Moves the packet-begin signal behind all the others and keeps their order. With three scalar
// ports and packet begin at port 1, the values 0, 1, 2 come out as 0, 2, 1. Without such a port
// the order is unchanged.
SignalsInHardwareOrder
SignalsInHardwareOrder::transformChannelBlockDataIfRequired(int portCount, const std::vector<PPortInfo*>& portInfos,
                                                            const ChannelBlockdex& layout,
                                                            const WideTypedFormat* values) {
  SignalsInHardwareOrder signals(flatCount(portInfos, portCount));
  // The -1 never equals a port number, so the loop below then skips nothing.
  const int pbInputNum = layout.hasPacketBeginIn() ? layout.getPacketBeginInIndex() : -1;
  if (pbInputNum >= 0) {
    // Only one position is remembered for packet begin, so a vector or complex port would lose all
    // but its last element.
    SIM_RESTRICT(portInfos[static_cast<size_t>(pbInputNum)]->vecWidth == 1, "portInfos[pbInputNum]->vecWidth == 1",
                 nullptr);
    SIM_RESTRICT(portInfos[static_cast<size_t>(pbInputNum)]->complexity == 1, "portInfos[pbInputNum]->complexity == 1",
                 nullptr);
  }
  int inIndex = 0;
  int outIndex = 0;
  int pbIndex = -1;
  for (int p = 0; p < portCount; ++p) {
    const PPortInfo* port = portInfos[static_cast<size_t>(p)];
    for (int k = 0; k < port->vecWidth * port->complexity; ++k, ++inIndex) {
      if (p == pbInputNum) {
        // The signal is set aside without advancing outIndex; inIndex still advances through the
        // loop header, so the later values are read from their proper places.
        pbIndex = inIndex;
        continue;
      }
      signals.getWidePtrSignal(outIndex) = values[inIndex];
      signals.setSignalBitWidth(outIndex++, port->dataType->width);
    }
  }
  if (pbIndex >= 0) {
    signals.getWidePtrSignal(outIndex) = values[pbIndex];
    signals.setSignalBitWidth(outIndex++, portInfos[static_cast<size_t>(pbInputNum)]->dataType->width);
  }
  // Equal counts show that each input value was placed, with packet begin neither dropped nor
  // written twice.
  SIM_RESTRICT(outIndex == inIndex, "outIndex == inIndex", nullptr);
  return signals;
}

// ---------------------------------------------------------------------------
// Post-compile commands

void PacketBeginChecker::execute(CControl* control) {
  // A missing packet-begin input is an error only beside a folding block whose channel count is
  // not 1. Without a folding block the command passes.
  const ChannelBlockdex layout(m_block);
  if (layout.hasPacketBeginIn()) return;
  const TFoldingBlock* folding = foldingBlockOf(control, m_block);
  if (folding && folding->getChannelCount() != 1) OSRLA_showErrorMessage("ALUFOLDING_NO_PACKET_BEGIN");
}

void InOutBufferSetup::execute(CControl* control) {
  const char* path = ssGetPath(m_block);
  // The page is stored first because initStorage below is called with it.
  if (control) m_buffer->storagePage = control->m_storagePage;
  bool folded = false;
  if (CModel* model = nearestGeneratedModel(control, m_block)) {
    folded = model->isFolded() && model->isFoldedForGeneration();
    if (simulation::ExecutionModel* execution = model->GetExecutionModel()) {
      // A model without a group for the block leaves the buffer unbound.
      if (simulation::InOutLocations* locations = execution->getInOut(path)) {
        // The model and its locations are bound together, so the buffer has either both or
        // neither.
        m_buffer->model = execution;
        m_buffer->locations = locations;
        execution->initStorage(mqx::sfunc::parentPath(path), m_buffer->storagePage);
      }
    }
  }
  int correction = getLatencyCorrection(control);
  if (util::GetFeatureBooleanWithDefault("annotateLatencyCorrection", false))
    setBlockParameter(path, "latencyCorrection", std::to_string(getTestbenchLatency(control)));
  // A buffer cannot have a negative delay, so the correction is raised to 0. The warning is given
  // only for an unfolded model; a folded one is corrected silently.
  if (correction < 0) {
    if (!folded) OSRLA_showWarningMessage("NEGATIVE_LATENCY_CORRECTION", {{"block", path}});
    correction = 0;
  }
  // A delay of n steps needs n + 1 slots: a correction of 3 gives a depth of 4, and 0 gives 1. A
  // buffer that already holds data keeps its depth, since its contents were laid out for it.
  if (m_buffer->m_data.empty()) m_buffer->depth = correction + 1;
}

void ChannelOutSetup::execute(CControl* control) {
  const char* path = ssGetPath(m_block);
  int latency = 0;
  if (CModel* model = nearestGeneratedModel(control, m_block)) {
    latency = model->inputToOutputLatency(true, path);
    // A negative latency is reported and then written as 0. With no generated model the latency
    // also stays 0.
    if (latency < 0) {
      OSRLA_showWarningMessage("EXCESS_SAMPLEDELAYS_OPTIMIZED_AWAY", {{"subsystem", model->get_name()}});
      latency = 0;
    }
  }
  // The common buffer setup is called by name because this class overrides execute. The latency
  // parameter is written after it, whether or not a model was found.
  InOutBufferSetup::execute(control);
  setBlockParameter(path, "latency", std::to_string(latency));
}

void ChannelOutFactory::execute(CControl* control) {
  std::vector<bool> complexities;
  for (int i = 0; i < m_numDataOutputs; ++i) {
    // The data ports are the last ones. With 5 outputs of which 2 carry data, the loop visits
    // ports 3 and 4. The complexity is read from the input port of the same number, and a port
    // beyond the inputs counts as real.
    const int port = m_numOutputs - m_numDataOutputs + i;
    complexities.push_back(port < ssGetNumInputPorts(m_block) &&
                           ssGetInputPortComplexSignal(m_block, port) == COMPLEX_YES);
  }

  TFoldingBlock* folding = foldingBlockOf(control, m_block);
  TSignalsBlock* signals = folding ? folding->FindTSignalsBlock() : nullptr;
  std::unique_ptr<PChannelOut> buffer;
  // The folded buffer needs the feature switched off and both the folding and signals blocks
  // present; any other combination gets the flat buffer.
  if (!util::GetFeatureBooleanWithDefault("PerformFolding", false) && folding && signals) {
    SIM_RESTRICT(signals->m_sysClk != nullptr, "signalsBlock->m_sysClk != NULL", nullptr);
    const double clock = *signals->m_sysClk;
    const double rate = folding->getSampleRate();
    // The ratio is the number of clock cycles per sample. 200 over 50 gives 4, which is accepted;
    // 200 over 80 gives 2.5, or 5/2, which is refused for its denominator of 2.
    const double ratio = clock / rate;
    auto refuse = [&] {
      char clockText[64];
      char rateText[64];
      std::snprintf(clockText, sizeof clockText, "%.2f", clock);
      std::snprintf(rateText, sizeof rateText, "%.2f", rate);
      OSRLA_showErrorMessage("ALUFOLDING_CLOCK_RATE_NOT_INT_MULTIPLE",
                             {{"block", ssGetPath(m_block)}, {"clockRate", clockText}, {"sampleRate", rateText}});
    };
    // A rate of 0 or one that is not finite, or a ratio that no int holds,
    // has no integer ratio to search for.
    if (!std::isfinite(rate) || rate == 0.0 || !std::isfinite(ratio) ||
        std::fabs(ratio) >= static_cast<double>(INT_MAX))
      refuse();
    int numerator = 0;
    int denominator = 1;
    // The tolerance absorbs the rounding of the division, so a ratio a hair from a whole number
    // still gets denominator 1. The numerator is not used afterwards.
    simulation::rational(ratio, &numerator, &denominator, 1e-8);
    if (denominator != 1) refuse();
    // The unique_ptr owns the buffer while the setup works on a plain pointer to it, so an
    // exception during setup releases the buffer.
    auto fold = std::make_unique<PChannelOutAluFold>(folding->getChannelCount(), m_numDataOutputs, m_widths,
                                                     complexities, folding->getLatchOutputs());
    ChannelOutSetupAluFold setup(m_block, fold.get());
    setup.execute(control);
    buffer = std::move(fold);
  } else {
    auto flat = std::make_unique<PChannelOutFlat>(m_numDataOutputs, m_widths, complexities);
    ChannelOutSetup setup(m_block, flat.get());
    setup.execute(control);
    buffer = std::move(flat);
  }
  // The previous buffer is deleted only once its replacement is fully set up; an exception earlier
  // leaves the target as it was. Deleting a null target does nothing.
  delete *m_target;
  *m_target = buffer.release();
}

// ---------------------------------------------------------------------------
// The folded channel-out buffer

int PChannelOutAluFold::capture(int dataPort, int packetBegin, int valid, int channel, const WideTypedFormat* values) {
  // A frame opens on the first packet begin, or on a later one if restart is set. In that case a
  // packet begin in the middle of a frame sets the count back to 0. Without restart, later packet
  // begins are ignored.
  if (packetBegin && (!started || restart)) {
    started = true;
    count = 0;
    capturing = true;
  }
  // Outside a frame the record and the last valid and channel stay untouched, which is what a
  // latched output goes on showing. The result is still the number of values the port spans, 6 for
  // 3 complex elements.
  if (!capturing) {
    const DataPortRecord& r = records.at(static_cast<size_t>(dataPort));
    return r.count * (r.complex ? 2 : 1);
  }
  lastValid = static_cast<std::uint8_t>(valid);
  lastChannel = channel;
  return storeRecord(dataPort, values);
}

// Writes the control outputs, then each record's elements with real before imaginary, and returns
// the number written. Each call advances the frame by one step, so it must run once per step,
// after the captures.
int PChannelOutAluFold::emit(const ChannelBlockdex& layout, WideTypedFormat* outputs) {
  // Taken before the count advances, so the step that ends the frame still shows its data. With
  // latch set, the stored values stay visible after the frame.
  const bool live = capturing || latch;
  int n = 0;
  if (live) {
    // The first output is a pulse at count 0 and 0 in the rest of the frame. With a packet-begin
    // output the pulse is 1 and valid follows on its own port; without one, the pulse carries
    // valid itself.
    const long first = count != 0 ? 0 : (layout.hasPacketBeginOut() ? 1 : lastValid);
    setFixed(outputs[n++], first);
    if (layout.hasPacketBeginOut()) setFixed(outputs[n++], lastValid);
    setFixed(outputs[n++], lastChannel);
  } else {
    // The zeros fill exactly as many control ports as the live branch does, which keeps the data
    // at the same positions.
    const int controls = layout.hasPacketBeginOut() ? 3 : 2;
    for (int i = 0; i < controls; ++i) setFixed(outputs[n++], 0);
  }
  for (const DataPortRecord& r : records)
    for (int e = 0; e < r.count; ++e) {
      outputs[n] = r.real[static_cast<size_t>(e)];
      // The record is copied first and only its integer is zeroed, so the output keeps the
      // record's type while it is idle.
      if (!live) mpz_set_ui(outputs[n].m_value, 0);
      ++n;
      if (r.complex) {
        outputs[n] = r.imag[static_cast<size_t>(e)];
        if (!live) mpz_set_ui(outputs[n].m_value, 0);
        ++n;
      }
    }
  // With 4 channels the emits at counts 0 to 3 belong to the frame, and the fourth raises the
  // count to 4 and closes it.
  if (++count >= channels) capturing = false;
  return n;
}

// ---------------------------------------------------------------------------
// The demultiplexer

PDemuxData::PDemuxData(SimStruct* S, int width, bool complex)
    : complexity(complex ? 2 : 1), vecWidth(width > 0 ? width : 1) {
  const MatrixParam chans = getMatrixParam(S, 10);
  const MatrixParam selection = getMatrixParam(S, 9);
  const double c = chans.getNumElements() > 0 ? chans.getRealData()[0] : 0.0;
  // Validation has refused channel counts that select nothing; a count that
  // no unsigned integer holds is none.
  numInputChans = (c >= 1.0 && c < 18446744073709551616.0) ? static_cast<std::uint64_t>(c) : 0;
  numOutputs = static_cast<std::uint64_t>(selection.getNumElements());
  outputsOfChannel.assign(numInputChans, {});
  // A channel that is not selected keeps element 0, so only its empty output list tells it apart
  // from a channel that really lies in element 0.
  elementOfChannel.assign(numInputChans, 0);
  values.resize(numOutputs * static_cast<std::uint64_t>(complexity));
  const std::uint64_t w = static_cast<std::uint64_t>(vecWidth);
  // The division rounds up. 10 channels on a width of 4 give (10 + 3) / 4 = 3 per element:
  // channels 0 to 2 in element 0, 3 to 5 in element 1, and channel 7 in element 7 / 3 = 2.
  chansPerElement = (numInputChans + w - 1) / w;
  for (std::uint64_t i = 0; i < numOutputs; ++i) {
    const double v = std::floor(selection.getRealData()[i] + 0.5);
    // The range is checked while the value is still a double, before it is converted and used as
    // an index.
    SIM_RESTRICT(v >= 0.0 && v < static_cast<double>(numInputChans),
                 "int(iChanIndex) >= 0 && iChanIndex < numInputChans", nullptr);
    const auto channel = static_cast<std::uint64_t>(v);
    elementOfChannel[channel] = static_cast<std::int64_t>(channel / chansPerElement);
    // Several outputs may select the same channel. A selection of 2, 0, 2 gives channel 2 the
    // outputs 0 and 2, in ascending order.
    outputsOfChannel[channel].push_back(static_cast<std::int64_t>(i));
  }
}

PDemuxData::~PDemuxData() {
  for (WideTypedFormat& v : values) mpz_set_ui(v.m_value, 0);
}

namespace {

// An index as the messages print it: the integer itself when an int holds
// it, else the whole number (or "NaN").
std::string indexText(double c) {
  // NaN is handled first because it fails every comparison and would otherwise reach snprintf,
  // whose spelling of it varies.
  if (std::isnan(c)) return "NaN";
  if (c >= INT_MIN && c <= INT_MAX) return std::to_string(static_cast<int>(c));
  // The largest double has 309 digits before the point, so 400 characters hold it with its sign
  // and terminator.
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", c);
  return text;
}

} // namespace

void validateDemux(SimStruct* S, PBlockPortInfo&) {
  const MatrixParam chansParam = getMatrixParam(S, 10);
  const MatrixParam selection = getMatrixParam(S, 9);
  // Truncated as the conversion in PDemuxData does, so 4.9 means 4 channels in both places. An
  // empty parameter gives 0, and then every index is refused.
  const double chans = chansParam.getNumElements() > 0 ? std::trunc(chansParam.getRealData()[0]) : 0.0;
  for (int i = 0; i < selection.getNumElements(); ++i) {
    // Rounded half up (-2 stays -2, -0.3 is channel 0) and compared as a
    // whole number: no conversion of a value that an int does not hold.
    const double c = std::floor(selection.getRealData()[i] + 0.5);
    const std::string outchan = std::to_string(static_cast<unsigned>(i));
    if (c < 0.0)
      OSRLA_showErrorMessage("DEMUX_VECTOR_INDEX_BELOW_ZERO",
                             {{"block", ssGetPath(S)}, {"outchan", outchan}, {"index", indexText(c)}});
    // Written as a negated comparison so that NaN, which is not below 0 either, is refused here
    // and shown as "NaN".
    if (!(c < chans))
      OSRLA_showErrorMessage("DEMUX_VECTOR_INDEX_TOOBIG",
                             {{"block", ssGetPath(S)}, {"outchan", outchan}, {"index", indexText(c)}});
  }
}

// ---------------------------------------------------------------------------
// Stimulus recording

void writeStimulusLine(std::FILE* file, const SignalsInHardwareOrder& signals) {
  // The scratch integer is initialised once and reused by later calls, which saves an allocation
  // per line but means that calls must not overlap.
  static mpz_t piece;
  static bool made = false;
  if (!made) {
    mpz_init2(piece, 64);
    made = true;
  }
  for (int i = 0; i < signals.getNumSignals(); ++i) {
    const int w = signals.getSignalBitWidth(i);
    mpz_srcptr raw = signals.getWidePtrSignal(i).m_value;
    // The value is cut into 32-bit words, lowest first, and the last word holds the remaining
    // bits. A 40-bit signal takes two words, of 32 and 8 bits.
    for (int k = 0; 32 * k < w; ++k) {
      const int remaining = w - 32 * k;
      // The floor variants treat a negative number as two's complement. For -1 in 40 bits the low
      // word prints as -1 and the high word as 255.
      mpz_fdiv_q_2exp(piece, raw, static_cast<mp_bitcnt_t>(32 * k));
      mpz_fdiv_r_2exp(piece, piece, static_cast<mp_bitcnt_t>(remaining < 32 ? remaining : 32));
      std::fprintf(file, "%d ",
                   static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(mpz_get_ui(piece)))));
    }
  }
  std::fprintf(file, "\n");
}

namespace {

// Opens the block's stimulus file when it records; clears the flag when it
// does not.
void openStimulusFile(SimStruct* S, PWork* work) {
  CControl* control = getControl(S);
  std::FILE* file = nullptr;
  if (control) {
    const char* path = ssGetPath(S);
    TSubSystemBlock* subsystem = FindBlock(path, control, true);
    // Each missing link leaves the model null. No unit is then searched for, and the function
    // falls through to clearing the flag.
    CModel* model = subsystem && subsystem->HasModel() ? subsystem->GetModel() : nullptr;
    CInOutBase* unit = nullptr;
    if (model)
      for (CInOutBase* u : model->GetInterfaceUnits()) {
        const int kind = u->m_fuType;
        if ((kind == CFuncUnit::FU_PORTIN || kind == CFuncUnit::FU_GPIN || kind == CFuncUnit::FU_PORTOUT ||
             kind == CFuncUnit::FU_GPOUT) &&
            u->getUniquePath() == path) {
          unit = u;
          break;
        }
      }
    const int type = work->type;
    const bool boundaryKind = type == P_CHANNELIN || type == P_CHANNELOUT || type == P_GPIN || type == P_GPOUT;
    // A file needs a matching unit and both control settings. Block kinds other than the four
    // boundary ones also need the debug switch. A unit is only ever found through a model, so
    // model is not null when it is used here.
    if (unit && control->m_generateHardware && control->m_createTestbenches && (g_debug_internal_stms || boundaryKind))
      file = model->OpenFileDesc(unit->getSTMFileDesc(), "w");
  }
  // Clearing the flag on failure stops recordBoundaryStimulus from repeating the search at every
  // step.
  if (file)
    work->setFile(file);
  else
    work->recordStimulus = 0;
}

} // namespace

void recordBoundaryStimulus(SimStruct* S, PWork* slotWork, PWork* work, const WideTypedFormat* inputs,
                            const WideTypedFormat* outputs) {
  // The slot's work object holds the file and the flag. The file is opened at the first recorded
  // step, and only while the flag is set.
  if (!slotWork->getFile() && slotWork->recordStimulus) openStimulusFile(S, slotWork);
  if (work != slotWork) {
    // When another work object runs in the slot, it takes over the same file, so both write to one
    // stream instead of opening it twice.
    work->shareFile(slotWork->getFile());
    work->recordStimulus = slotWork->recordStimulus;
  }
  std::FILE* file = work->getFile().get();
  if (!file) return;
  switch (work->type) {
  case P_CHANNELIN:
  case P_CHANNELOUT: {
    // The layout the channel block's work object read, else the block's.
    const auto* legacy = dynamic_cast<const PWorkLegacy*>(work);
    std::unique_ptr<ChannelBlockdex> own;
    // A layout is built only when the work object has none, because building one reads the block's
    // parameter and port counts again.
    if (!legacy || !legacy->channelLayout) own = std::make_unique<ChannelBlockdex>(S);
    const ChannelBlockdex& layout = own ? *own : *legacy->channelLayout;
    if (work->type == P_CHANNELIN)
      writeStimulusLine(file, SignalsInHardwareOrder::transformChannelBlockDataIfRequired(work->nInputs, work->inputs,
                                                                                          layout, inputs));
    else
      writeStimulusLine(file, SignalsInHardwareOrder::transformChannelBlockDataIfRequired(work->nOutputs, work->outputs,
                                                                                          layout, outputs));
    break;
  }
  // General-purpose ports have no packet begin to move, so their signals are written in port
  // order.
  case P_GPIN: writeStimulusLine(file, SignalsInHardwareOrder(work, inputs, false)); break;
  default: writeStimulusLine(file, SignalsInHardwareOrder(work, outputs, true)); break;
  }
}
