#pragma once
// Work objects of the primitive-block S-function and what they stand on:
// the block's port description, the flat value arrays and their indexing,
// the block's dialog data type, the operator description that factories
// fill, the buffers of buffer and channel blocks, signals in hardware order,
// the channel block port layout, the per-channel work vector, the folding
// context of a block, the latency queries of the post-compile set-up
// commands, and the input type rules.
//
// Flat values: every element of a vector port, and the real and imaginary
// part of a complex element, is one simulation::WideTypedFormat; ports in
// order, within a port elements in order, within an element real then
// imaginary. The operator delegates bind their operands through
// PWork::flatInputIndex and PWork::flatOutputIndex.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "simstruc.h"

#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/prim_type.h"
#include "sim_util/sim_util.h"
#include "simulation/operator_info.h"
#include "simulation/port_values.h"
#include "simulation/value_types.h"
#include "simulation/var_float_ref.h"

class TSubSystemBlock;
class CModel;

namespace simulation {
class ExecutionModel;
class InOutLocations;
} // namespace simulation

// The largest number of flat values one block reads or writes in one step.
inline constexpr int PORT_WIRE_LIMIT = 8192;

// The kind of a primitive block: S-function parameter 0 (a text, of which
// at most 29 characters count; any other value is an internal restriction),
// or, for the multi-function kind name, the block's mask parameter
// "functionExpr" read the same way.
PRIM_TYPE getPrimBlockType(SimStruct* S);

// ---------------------------------------------------------------------------
// Port description and dialog data type

// The block's ports as a factory receives them; a work object takes the port
// descriptions over (the entries left here are null), and the description
// deletes the ones still held.
class PBlockPortInfo {
public:
  // The kind, one port description per input and output, flags all 0.
  explicit PBlockPortInfo(SimStruct* S);
  ~PBlockPortInfo();
  PBlockPortInfo(const PBlockPortInfo&) = delete;
  PBlockPortInfo& operator=(const PBlockPortInfo&) = delete;

  // Every input's flag 1: those inputs keep their own fraction lengths.
  void setAllInputFlags();
  // Some input or output port has a float precision.
  bool hasFloatPort() const;

  PRIM_TYPE type;
  std::vector<PPortInfo*> inputs;
  std::vector<PPortInfo*> outputs;
  // 1: the input takes no part in the fraction alignment.
  std::vector<std::uint8_t> inputFlags;
};

// The data type the block's dialog chooses: S-function parameter 3 holds the
// type mode, 4 and 5 the type specification and fraction of mode 0.
class PDialogDataTypeInfo {
public:
  // Mode 0: the type of getDataTypeAndScale (kind 3); 1 and 2: the built-in
  // single and double; 3: boolean; 4, 5, 6: kinds 0, 1, 2 (inherited); 7:
  // the precision of the mask parameter "floatPrecision". Modes 1 to 7 are
  // valid; any other mode leaves the type invalid.
  explicit PDialogDataTypeInfo(SimStruct* S);
  virtual ~PDialogDataTypeInfo();
  PDialogDataTypeInfo(const PDialogDataTypeInfo&) = delete;
  PDialogDataTypeInfo& operator=(const PDialogDataTypeInfo&) = delete;

  // Kind 3: the type's host id; any other kind -1. Reading an invalid type is
  // an internal restriction.
  DTypeId GetDataTypeId(SimStruct* S) const;

  bool isValid = false;
  int kind = 0;
  // Kind 3 only.
  std::unique_ptr<PDataType> dataType;
};

// ---------------------------------------------------------------------------
// Work objects

class PWork {
public:
  // What every call of a work object receives.
  struct StepParam {
    SimStruct* block = nullptr;
    int tid = 0;
    // Flat input values; null until the inputs have been read.
    simulation::WideTypedFormat* inputs = nullptr;
    // Flat output values; null during the update callback.
    simulation::WideTypedFormat* outputs = nullptr;
    double time = 0.0;
  };

  // Which channel of a channelised block the callbacks of one time step use.
  struct ChannelState {
    int channelised = 0;
    int channelCount = 1;
    double lastTime = 0.0;
    int current = 0;
    bool started = false;
    // The first call records the time and answers 0; a call at the same
    // time answers the current channel; a later time moves to the next
    // channel, wrapping after channelCount.
    int advance(double time);
  };

  // Closes the stimulus stream when the last holder lets go.
  struct FileDeallocator {
    void operator()(std::FILE* file) const;
  };

  // Takes the port descriptions over, computes the input offsets and reads
  // the dialog data type.
  PWork(SimStruct* S, PBlockPortInfo& ports);
  virtual ~PWork();
  PWork(const PWork&) = delete;
  PWork& operator=(const PWork&) = delete;

  // True when the step must run with freshly read inputs.
  virtual bool prepareOutputs(StepParam& step);
  // One simulation step; a negative answer hands the step to the
  // S-function's own handling of older block kinds.
  virtual int executeStep(StepParam& step) = 0;
  // True when the block has state to update in the update callback.
  virtual bool hasUpdate();
  virtual void updateStep(StepParam& step);
  // Made on the first call: not channelised, one channel.
  virtual ChannelState& getChannelState();

  // The flat index of an input value. An element at or beyond the port's
  // width is served by element 0 of a scalar port (any other width is an
  // internal restriction). The imaginary part of a real port is -1, or its
  // real part with realIfNotComplex.
  int flatInputIndex(unsigned input, unsigned element, bool imaginary, bool realIfNotComplex) const;
  // The flat index of an output value; the output, the element and an
  // imaginary part of a real port are checked (internal restrictions).
  int flatOutputIndex(unsigned output, unsigned element, bool imaginary) const;
  // The number of flat input and output values.
  int flatInputCount() const;
  int flatOutputCount() const;

  // Aligns the fixed-point inputs whose flag is 0 to the largest fraction
  // length F among them: each one's alignShift becomes F minus its own
  // fraction length. Flagged inputs and float inputs keep 0.
  void alignInputFractions(PBlockPortInfo& ports);

  void setFile(std::FILE* file);
  std::shared_ptr<std::FILE> getFile() const { return file; }
  void shareFile(std::shared_ptr<std::FILE> handle) { file = std::move(handle); }

  int type;
  int nInputs;
  int nOutputs;
  std::vector<PPortInfo*> inputs;
  std::vector<PPortInfo*> outputs;
  // The first flat index of each input.
  std::vector<int> inputOffsets;
  std::unique_ptr<PDialogDataTypeInfo> dialogType;
  // Stimulus recording is wanted (cleared when no stimulus file can be
  // opened).
  int recordStimulus = 1;
  std::shared_ptr<std::FILE> file;
  std::unique_ptr<ChannelState> channelState;
};

// One work object per channel of a channelised block.
class PWorkChannelVector : public PWork {
public:
  // The base from the block's ports, for numChannels channels; the channels'
  // work objects are appended with addChannel, which takes ownership.
  PWorkChannelVector(SimStruct* S, PBlockPortInfo& ports, int numChannels);
  ~PWorkChannelVector() override;

  void addChannel(PWork* work);
  // The work object of a channel (0 to numChannels - 1; internal
  // restrictions otherwise).
  PWork* getPWork(int chanNum) const;
  // -1: the S-function steps the channel's own work object.
  int executeStep(StepParam& step) override;
  // Channelised with numChannels channels.
  ChannelState& getChannelState() override;

  int m_numChannels;
  std::vector<PWork*> m_works;
};

// The folding context of a block.
class PWorkFactory {
public:
  // The channel count of the folding block beside the block's subsystem;
  // the subsystem and the folding block must exist (internal restrictions).
  static int getNumChannelsInContext(CControl* control, SimStruct* S);
  // False without a control object, without the block's subsystem or
  // without a folding block; else the folding block's channelised flag.
  static bool isChannelisedInContext(CControl* control, SimStruct* S);
};

// ---------------------------------------------------------------------------
// Operator description

class POperatorInfo : public simulation::OperatorInfo {
public:
  POperatorInfo() = default;
  // The description is copied; innerInfo is not (the copy's stays null, an
  // assigned one keeps its own).
  POperatorInfo(const POperatorInfo& other) : simulation::OperatorInfo(other) {}
  POperatorInfo& operator=(const POperatorInfo& other) {
    simulation::OperatorInfo::operator=(other);
    return *this;
  }

  // On the first call looks up "floatSilver", "float32_m23" and
  // "float64_m52" in the float precision dictionary (all three must exist);
  // later calls return at once.
  static void initializeClass();
  // The port's float precision; with flag bit 0 a fixed-point port gets the
  // legacy wide fixed type; with flag bit 1 a built-in single (double) port
  // gets "float32_m23" ("float64_m52").
  static const simulation::VarType* portVarType(const PDataType& type, int flags);
  // Append one entry, in call order, to the output (input) type list:
  // portVarType(type, flags), or the class-wide "floatSilver" precision
  // (initializeClass must have run).
  void addOutputVarType(const PDataType& type, int flags) { m_outTypes.push_back(portVarType(type, flags)); }
  void addInputVarType(const PDataType& type, int flags) { m_inTypes.push_back(portVarType(type, flags)); }
  void addSilverOutputVarType();

  // The description of the floating-point operator that a fixed-point
  // wrapper runs (not owned).
  const simulation::OperatorInfo* innerInfo = nullptr;

  static const simulation::VarFloatType* vTypeSilver;
  static const simulation::VarFloatType* vTypeSP;
  static const simulation::VarFloatType* vTypeDP;
};

// ---------------------------------------------------------------------------
// Buffers of buffer and channel blocks

class PInOutBuffer {
public:
  PInOutBuffer() = default;
  virtual ~PInOutBuffer();
  PInOutBuffer(const PInOutBuffer&) = delete;
  PInOutBuffer& operator=(const PInOutBuffer&) = delete;

  // Delays the values by depth - 1 calls: slot pos of each value takes the
  // caller's value (bits and type), then the caller's value takes the bits
  // of slot pos + 1. The first call fixes the count; later calls must pass
  // the same (internal restriction).
  void bufferedRewrite(simulation::WideTypedFormat* values, int count);
  // Nothing without a bound model or when the phase flag differs from the
  // model's (its cycle-accurate flag). Reading runs the model's steps once
  // and reads port i into value i; writing writes value i to every port i
  // whose location exists and then runs the steps once.
  void readFromModel(simulation::WideTypedFormat* values, int count, bool phase);
  void writeToModel(const simulation::WideTypedFormat* values, int count, bool phase);

  // Value i of slot s at i * depth + s.
  std::vector<simulation::WideTypedFormat> m_data;
  int pos = 0;
  int depth = 1;
  int m_nData = 0;
  simulation::ExecutionModel* model = nullptr;
  simulation::InOutLocations* locations = nullptr;
  int storagePage = 0;
};

// The per-port records of the channel-in buffer: record 0 holds the two
// control values (valid, channel), the records after it one data port each.
class PChannelIn : public PInOutBuffer {
public:
  struct PortRecord {
    int count = 0;
    bool complex = false;
    std::vector<simulation::WideTypedFormat> real;
    std::vector<simulation::WideTypedFormat> imag;
  };
  // Record 0 with the two control values, then one record per data port.
  PChannelIn(const std::vector<int>& widths, const std::vector<bool>& complexities);
  ~PChannelIn() override;

  // The two control values of record 0, then every data record's values
  // (real, then imaginary for a complex record); then control value 0
  // becomes 0. Answers the number of values written.
  int pack(simulation::WideTypedFormat* out);

  std::vector<PortRecord> records;
};

// Flat values copied into hardware order (signals), and back.
class ChannelBlockdex;

class SignalsWrapper {
public:
  // Clears every value and frees the array.
  struct SignalsDeletor {
    int count;
    void operator()(simulation::WideTypedFormat* signals) const;
  };

  explicit SignalsWrapper(int numSignals);
  virtual ~SignalsWrapper();

  // Signal index (0 to count - 1; internal restrictions otherwise).
  simulation::WideTypedFormat& getWidePtrSignal(int signalIndex);
  const simulation::WideTypedFormat& getWidePtrSignal(int signalIndex) const;
  int getNumSignals() const { return m_numSignals; }
  simulation::WideTypedFormat* getSignals() const { return m_signals.get(); }

  int m_numSignals;
  std::shared_ptr<simulation::WideTypedFormat> m_signals;
};

class SignalsInHardwareOrder : public SignalsWrapper {
public:
  explicit SignalsInHardwareOrder(int numSignals) : SignalsWrapper(numSignals) {}
  // The signals of the work object's inputs (outputs with `outputs`) in
  // flat order, each copied from its flat value with its port's bit width.
  SignalsInHardwareOrder(const PWork* work, const simulation::WideTypedFormat* values, bool outputs);
  // The signals of a channel block's ports: in flat order, except that a
  // packet-begin port (port 0, which must be scalar and real) comes last.
  // The signal count must equal the flat value count (internal
  // restrictions).
  static SignalsInHardwareOrder transformChannelBlockDataIfRequired(int portCount,
                                                                    const std::vector<PPortInfo*>& portInfos,
                                                                    const ChannelBlockdex& layout,
                                                                    const simulation::WideTypedFormat* values);
  // Records a signal's bit width (ours; the constructors that walk a work
  // object's ports record them).
  void setSignalBitWidth(int signalIndex, int width);
  // A signal without a recorded width is an internal restriction.
  int getSignalBitWidth(int signalIndex) const;

  std::map<const simulation::WideTypedFormat*, int> m_signalWidthMap;
};

// The port layout of the channel-in and channel-out blocks: optionally a
// packet-begin port, then valid, channel and the data ports; inputs and
// outputs share the layout.
class ChannelBlockdex {
public:
  // From the block: its kind (P_CHANNELIN or P_CHANNELOUT, an internal
  // restriction otherwise),
  // the mask parameter "packetBeginPresent" (false when missing) and the
  // port counts of dialog parameters 1 and 2 (each truncated): an empty
  // parameter 1 is EMPTY_INPUT_NUMBER_PARAM, a negative one
  // NEGATIVE_INPUT_NUMBER_PARAM, an empty parameter 2
  // EMPTY_OUTPUT_NUMBER_PARAM (each with "block"; none returns).
  explicit ChannelBlockdex(SimStruct* S);
  // The fields as given (ours).
  ChannelBlockdex(PRIM_TYPE primType, bool packetBeginPresent, int numInputs, int numOutputs)
      : m_primType(primType), m_packetBeginPresent(packetBeginPresent), m_numInputs(numInputs),
        m_numOutputs(numOutputs) {}

  bool hasPacketBeginIn() const { return m_packetBeginPresent; }
  bool hasPacketBeginOut() const { return m_packetBeginPresent; }
  // 0; only with a packet-begin port (internal restriction otherwise).
  int getPacketBeginInIndex() const;
  int getPacketBeginOutIndex() const;
  int getValidPortIndex() const { return m_packetBeginPresent ? 1 : 0; }
  int getChannelPortIndex() const { return m_packetBeginPresent ? 2 : 1; }
  int getFirstDataPortIndex() const { return m_packetBeginPresent ? 3 : 2; }
  // The block has an output beyond its valid port.
  bool hasChannelOut() const { return (m_packetBeginPresent ? 1 : 0) + 1 < m_numOutputs; }
  int getOutputIndexOfInput(int input) const { return input; }

  PRIM_TYPE m_primType;
  bool m_packetBeginPresent;
  int m_numInputs;
  int m_numOutputs;
};

// The channel-out buffer: one record per data output port.
class PChannelOut : public PInOutBuffer {
public:
  struct DataPortRecord {
    int count = 0;
    bool complex = false;
    std::vector<simulation::WideTypedFormat> real;
    std::vector<simulation::WideTypedFormat> imag;
  };

  // Both lists must have numDataOutputs entries (internal restrictions).
  PChannelOut(int numDataOutputs, const std::vector<int>& vecWidths, const std::vector<bool>& complexities);
  ~PChannelOut() override;

  // Stores the control values and copies the data port's flat values into
  // its record; answers how many values it took.
  virtual int capture(int dataPort, int packetBegin, int valid, int channel,
                      const simulation::WideTypedFormat* values) = 0;
  // Writes the buffer's values to the block's flat outputs; answers the
  // count.
  virtual int emit(const ChannelBlockdex& layout, simulation::WideTypedFormat* outputs) = 0;

  // Copies the hardware-ordered signals into the block's flat outputs. With
  // a packet-begin output (port 0, which must be scalar and real) the
  // signals fill the other ports in flat order and the signal after them
  // fills port 0.
  static void untransformOutputsIfRequired(simulation::WideTypedFormat* outputs, const PWork* basePWork,
                                           const ChannelBlockdex& layout, const SignalsInHardwareOrder& signals);

  // Copies a data port's flat values (real, then imaginary for a complex
  // record) into its record; answers how many it took.
  int storeRecord(int dataPort, const simulation::WideTypedFormat* values);

  int numDataOutputs;
  std::vector<DataPortRecord> records;
};

class PChannelOutFlat : public PChannelOut {
public:
  PChannelOutFlat(int numDataOutputs, const std::vector<int>& vecWidths, const std::vector<bool>& complexities)
      : PChannelOut(numDataOutputs, vecWidths, complexities) {}

  int capture(int dataPort, int packetBegin, int valid, int channel,
              const simulation::WideTypedFormat* values) override;
  // The packet-begin value (with a packet-begin output), the valid value,
  // the channel number, then every record's values.
  int emit(const ChannelBlockdex& layout, simulation::WideTypedFormat* outputs) override;

  int lastPacketBegin = 0;
  std::uint8_t lastValid = 0;
  int lastChannel = 0;
};

// ---------------------------------------------------------------------------
// Latency queries of the post-compile set-up commands of buffer and channel
// blocks. Each keeps the block; its execute binds the buffer.

class InOutBufferSetup : public PostCompileCommand {
public:
  InOutBufferSetup(SimStruct* S, PInOutBuffer* buffer) : m_block(S), m_buffer(buffer) {}
  ~InOutBufferSetup() override;
  // Binds the buffer to the execution model of the nearest generated model
  // (storage page of the control object), annotates "latencyCorrection"
  // when the feature "annotateLatencyCorrection" is on, and makes the
  // buffer's depth the latency correction + 1 (a negative correction counts
  // as 0, with NEGATIVE_LATENCY_CORRECTION unless the model is folded).
  void execute(CControl* control) override;
  // The nearest generated model's correction of the block's buffer (0
  // without one).
  virtual int getLatencyCorrection(CControl* control);
  // The same as getLatencyCorrection.
  virtual int getTestbenchLatency(CControl* control);

  SimStruct* m_block;
  PInOutBuffer* m_buffer;
};

class ChannelOutSetup : public InOutBufferSetup {
public:
  using InOutBufferSetup::InOutBufferSetup;
  // The nearest generated model's input-to-output latency of the block (0
  // without one; a negative latency is 0 with
  // EXCESS_SAMPLEDELAYS_OPTIMIZED_AWAY), the buffer set-up of
  // InOutBufferSetup, then the latency written to the block's "latency".
  void execute(CControl* control) override;
};

class ChannelOutSetupAluFold : public ChannelOutSetup {
public:
  using ChannelOutSetup::ChannelOutSetup;
  // 0 when the nearest generated model is bit-accurate and the control
  // object cycle-accurate; otherwise that model's test-bench latency without
  // folding when it is bit-accurate, with folding when not (0 without one).
  int getLatencyCorrection(CControl* control) override;
  // The nearest generated model's test-bench latency with folding (0
  // without one).
  int getTestbenchLatency(CControl* control) override;
};

// The generated model of the nearest subsystem at or above the block's
// subsystem that carries one; null without one.
CModel* nearestGeneratedModel(CControl* control, SimStruct* S);

// ---------------------------------------------------------------------------
// Input type rules

// One rule string per block kind, one character per input: m and M mixing
// ports (all fixed point, or all float; with m also of one precision), i
// fixed point, b boolean, f single or double, s single, d double, v float of
// one precision over all v ports. A rule ending in a digit d repeats its
// last d characters up to the input count.
class InputTypeValidation {
public:
  // The process-wide instance.
  static InputTypeValidation& instance();

  // Fills the rule table once.
  void buildRuleTable();
  bool built() const { return m_built; }
  // The kind's rule, null for a kind without one.
  const std::string* rule(int primType) const;
  // The rule expanded to at least `inputs` characters.
  static std::string expandRule(const std::string& rule, int inputs);

  // True when the inputs satisfy the kind's rule; a violation raises its
  // keyed error (which does not return). floatTypes holds each input's float
  // precision (null for fixed point), widths each input's word width. The
  // common float type of the inputs is left for the caller.
  bool checkInputTypes(SimStruct* S, const simulation::VarFloatType* const* floatTypes, const int* widths,
                       int inputCount, int primType);
  // The same check against a rule string (ours; checkInputTypes uses it for
  // the kinds with a rule). Any character but those above is an internal
  // restriction.
  bool checkRule(SimStruct* S, const std::string& rule, const simulation::VarFloatType* const* floatTypes,
                 const int* widths, int inputCount);
  // Null when no float input was seen.
  const simulation::VarFloatType* commonFloatType() const { return m_commonFloat; }

private:
  // One class of mixing ports: its precision (null for fixed point) and the
  // ports that joined it, in order of the first port.
  struct PrecisionClass {
    const simulation::VarFloatType* type;
    std::vector<int> ports;
  };

  std::unordered_map<int, std::string> m_rules;
  bool m_built = false;
  const simulation::VarFloatType* m_commonFloat = nullptr;
  std::vector<PrecisionClass> m_classes;
};

// ---------------------------------------------------------------------------
// Block kinds, dialog parameters and constant conversion

// True for the kinds whose blocks cycle over the channels of a folded
// subsystem: P_DUALMEM, P_ADDSLOAD, P_SAMPLEDELAY, P_COUNTER, P_KIND49,
// P_FIFO, P_NESTEDLOOP, P_FORLOOPA, P_FORLOOPB, P_FORLOOPBLOCK,
// P_FLOATMULTACC, P_FLOATACC, P_ACCUMULATOR and P_LOADABLECOUNTER.
bool isChannelCyclingPrimType(int primType);
// The same for the block's kind.
bool isChannelCyclingPrimType(SimStruct* S);

// The numbers of input and output ports from dialog parameters 1 and 2
// (each truncated toward zero). An empty parameter 1 is the keyed error
// EMPTY_INPUT_NUMBER_PARAM, a negative count NEGATIVE_INPUT_NUMBER_PARAM, an
// empty parameter 2 EMPTY_OUTPUT_NUMBER_PARAM (each with "block", none
// returns). A negative output count is returned as it is: the host's port
// declaration refuses it.
void readPortCounts(SimStruct* S, int& inputs, int& outputs);

// Dialog parameter `position`: an object of class "embedded.fi" is
// converted with MATLAB's "double" (a failing call is the keyed error
// TYPE_UNSUPPORTED_ARRAY_INITIALIZE with "block"); any other value is
// returned as it is. A converted array lives until the current callback
// ends.
const mxArray* readValueParameter(SimStruct* S, int position);

// The mask parameters that the callbacks read by name, each with its
// default when the block lacks it.
struct PrimMaskParameters {
  // "value" (0): the output count of P_FANOUT.
  static int value(SimStruct* S);
  // "banks" (0): P_POLYNOMIALBANK has two inputs from 2 on.
  static int banks(SimStruct* S);
  // Option "wordGrowth" of "advOptions" (0): extra output bits of P_MULT and
  // P_CONSTMULT.
  static double wordGrowth(SimStruct* S);
  // "flexible" (false): a flexible sample delay.
  static bool flexible(SimStruct* S);
  // "slackgroup" (empty): the slack group of a flexible delay.
  static std::string slackGroup(SimStruct* S);
};

// S-function parameter `index` as a matrix parameter; one that cannot be
// read is the keyed error TYPE_UNSUPPORTED_ARRAY_INITIALIZE with "block"
// (does not return).
MatrixParam getMatrixParam(SimStruct* S, int index);

// The rounding and saturation data of the convert block: rounding method
// from dialog parameter 6 ("Biased", "Unbiased", "Truncate",
// "TruncateToZero"), saturation from parameter 8 ("None", "Asymmetric",
// "Symmetric"), names compared without regard to case (any other name is an
// internal restriction).
class PConvertData {
public:
  PConvertData(SimStruct* S, int inputFractionBits, int outputWidth, int outputFractionBits, bool inputSigned,
               bool outputSigned, bool secondOutput);
  virtual ~PConvertData();
  PConvertData(const PConvertData&) = delete;
  PConvertData& operator=(const PConvertData&) = delete;

  // 0 Biased, 1 Unbiased, 2 Truncate, 3 TruncateToZero.
  int roundingMode = 0;
  // 0 None, 1 Asymmetric, 2 Symmetric.
  int saturationMode = 0;
  // Input fraction bits minus output fraction bits.
  int shift = 0;
  bool hasSecondOutput = false;
  // shift > 0: 2^(shift-1), and for Unbiased the mask 2^shift - 1; else 0.
  simulation::WideTypedFormat roundHalf;
  simulation::WideTypedFormat roundMask;
  // Signed output of width w: 2^(w-1), 2^(w-1) - 1 and -max (Symmetric) or
  // -limit (Asymmetric) from a signed input, 0 from an unsigned one;
  // unsigned output: 2^w, 2^w - 1, 0; all 0 for None.
  simulation::WideTypedFormat satLimit;
  simulation::WideTypedFormat satMax;
  simulation::WideTypedFormat satMin;
};

// Converts the elements of a block's matrix parameter into port values of a
// target data type.
class InitParamToWideTypedFormat {
public:
  // The target type is copied; the parameter is attached with setParam.
  explicit InitParamToWideTypedFormat(const PDataType& target);
  ~InitParamToWideTypedFormat();
  InitParamToWideTypedFormat(const InitParamToWideTypedFormat&) = delete;
  InitParamToWideTypedFormat& operator=(const InitParamToWideTypedFormat&) = delete;

  // The parameter to convert (not owned) and the path of the block it
  // belongs to (named by the errors).
  void setParam(const MatrixParam* param, const std::string& blockPath);

  // Converts element `index` (its imaginary part when imag; an absent
  // imaginary part reads 0) into `value`:
  // - built-in single (double): the IEEE pattern of the double rounded to
  //   single (double), port type 1 (2);
  // - another float precision: the double rounded to that precision;
  // - a fixed-point parameter: its stored integer moved to the target's
  //   fraction bits, then clamped to the target's width and signedness;
  // - else the double rounded to the target's fraction bits (ties away from
  //   zero) and clamped; NaN gives 0, and an infinite value is the keyed
  //   error NONFINITE_CONSTANT_PARAMETER with "block" and "index" (the
  //   element's number counted from 1).
  void roundSatArray(unsigned index, bool imag);
  // The first infinite element of a parameter that converts through its
  // doubles into a fixed-point target raises NONFINITE_CONSTANT_PARAMETER
  // (nothing for float targets, fixed-point parameters and NaNs).
  void checkFinite() const;

  simulation::WideTypedFormat value;
  PDataType target;

private:
  const MatrixParam* m_param = nullptr;
  std::string m_blockPath;
  std::unique_ptr<simulation::VarFloatRef> m_floatRef;
  std::unique_ptr<simulation::DoubleRef> m_doubleRef;
};

// An operator description whose parameters come from the block's matrix
// parameter, element by element, converted to the parameter's port type.
class POperatorArrayInit : public POperatorInfo {
public:
  // The parameter is copied; every element that converts through its double
  // into a fixed-point port type must be finite (NONFINITE_CONSTANT_PARAMETER
  // otherwise, raised here, before any operator is built).
  POperatorArrayInit(const MatrixParam& param, const PDataType& portType, const std::string& blockPath);
  POperatorArrayInit(const POperatorArrayInit& other);
  ~POperatorArrayInit();

  // Element `index` (imaginary part when imag) converted to the port type:
  // its integer bits.
  void initFixedParam(mpz_ptr out, unsigned index, bool imag) const override;
  // Element `index` of the imaginary data when imag, else of the real data;
  // absent data is the internal restriction "ddata != NULL".
  double getDoubleParam(unsigned index, bool imag) const override;

  MatrixParam param;

private:
  std::string m_blockPath;
  std::unique_ptr<InitParamToWideTypedFormat> m_converter;
};

// The memory block (P_DUALMEM) has six inputs: dialog parameter 1 equals 6.
// An empty parameter is the keyed error EMPTY_INPUT_NUMBER_PARAM, a negative
// count NEGATIVE_INPUT_NUMBER_PARAM (each with "block").
bool dualMemHasSixInputs(SimStruct* S);

// Checks the three numbers of dialog parameter 10 of a sequencer (P_SEQUENCE:
// initial, step, period) or counter (P_COUNTER and P_LOADABLECOUNTER:
// initial, modulo, step), raising the keyed error of the first fault with
// "block":
// SEQCOUNT_WRONG_NUMBER_INITVALUES without exactly three numbers;
// COUNTER_INVALID_OUTPUT_TYPE for a counter whose output type (parameters 4
// and 5) is not fixed point without fraction bits; SEQUENCER_ZERO_MODULUS or
// COUNTER_ZERO_MODULUS for a modulus that truncates to 0 (a value beyond the
// 32-bit range is not zero); SEQCOUNT_PARAMETER_RANGE_VIOLATION ("ptype",
// "pname", "val", "min", "max") for a number outside [-2^53, 2^53] ([0, 2^53]
// for the modulus) or a NaN.
void validateSeqCount(SimStruct* S, PBlockPortInfo& ports);

// The CORDIC angle table of a slot: `stages` values, entry i the integer
// part of atan(2^-i) * 2^fracBits + 0.5. Built when the slot is empty; the
// slot owns the array (free it with cordicRelease).
void cordicInitialise(simulation::WideTypedFormat** slot, int stages, int fracBits);
void cordicRelease(simulation::WideTypedFormat** slot, int stages);
