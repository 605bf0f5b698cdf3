// The legacy work object and the output operations of the kinds it serves.

#include "mqx_prim_legacy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <strings.h>
#include <vector>

#include "mex.h"
#include "mqx_common/messages.h"
#include "sim_util/sim_util_internal.h"
#include "simulation/amath.h"

using simulation::WideTypedFormat;

namespace {

// Kinds listed here are refused by the PWorkLegacy constructor, so a kind that moves to or from
// its own factory has to be added or removed here as well.
bool isBuiltByItsFactory(int kind) {
  switch (kind) {
  case P_ADD:
  case P_SUB:
  case P_MULT:
  case P_SCALARPRODUCT:
  case P_DUALMEM:
  case P_MIN:
  case P_MAX:
  case P_ABS:
  case P_SELECT:
  case P_SEQUENCE:
  case P_COUNTER:
  case P_SUM:
  case P_NESTEDLOOP:
  case P_FORLOOPA:
  case P_FORLOOPB:
  case P_FLOATMULTACC:
  case P_FLOATACC:
  case P_ACCUMULATOR:
  case P_LOADABLECOUNTER: return true;
  // The range test relies on the enumerators from P_CMPGE to P_XNOR being contiguous; a kind
  // inserted between them is refused too.
  default: return kind >= P_CMPGE && kind <= P_XNOR;
  }
}

CControl* requiredControl(SimStruct* S) {
  CControl* control = getControl(S);
  SIM_RESTRICT(control != nullptr, "control != NULL", nullptr);
  return control;
}

// The count-leading mode of dialog parameter 10.
int countLeadingMode(SimStruct* S) {
  char text[40] = {0};
  // Parameter indices start at 0, so index 10 exists only when the block has at least 11
  // parameters.
  const mxArray* param = ssGetSFcnParamsCount(S) > 10 ? ssGetSFcnParam(S, 10) : nullptr;
  // mxGetString answers 0 on success and 1 when the text does not fit the buffer. A missing or
  // non-character parameter is given the same 1, so the restriction below covers all three cases.
  const int result = param && mxIsChar(param) ? mxGetString(param, text, sizeof text) : 1;
  SIM_RESTRICT(result == 0, "result", nullptr);
  zarn_log_printf("value is %s\n", text);
  // The comparison ignores case. The codes 0 and 1 double as the bit value that countLeading looks
  // for, while 2 makes it take the top bit instead, so they cannot be renumbered freely.
  if (strcasecmp(text, "Count Leading Zeroes") == 0) return 0;
  if (strcasecmp(text, "Count Leading Ones") == 0) return 1;
  if (strcasecmp(text, "Count Leading Digits") == 0) return 2;
  SIM_RESTRICT(false, "false", "Code should be unreachable");
  return 0;
}

} // namespace

PWorkLegacy::PWorkLegacy(SimStruct* S, PBlockPortInfo& ports) : PWork(S, ports) {
  SIM_RESTRICT(!isBuiltByItsFactory(type), "false", "Code should be unreachable");
  switch (type) {
  // The leading :: selects the free function; without it the name would mean the int member being
  // assigned.
  case P_COUNTLEADING: countLeadingMode = ::countLeadingMode(S); break;
  case P_CONVERT: {
    ports.setAllInputFlags();
    const PDataType& in = *inputs.at(0)->dataType;
    const PDataType& out = *outputs.at(0)->dataType;
    // Width and fraction come from the dialog's type if it is of kind 3 and holds a data type,
    // otherwise from the output port. The signedness is taken from the output port in both cases.
    const bool concrete = dialogType->kind == 3 && dialogType->dataType;
    const int outWidth = concrete ? dialogType->dataType->width : out.width;
    const int outFrac = concrete ? dialogType->dataType->frac : out.frac;
    convert = std::make_unique<PConvertData>(S, in.frac, outWidth, outFrac, in.isSigned, out.isSigned, nOutputs == 2);
    break;
  }
  case P_CHANNELIN: {
    ports.setAllInputFlags();
    channelLayout = std::make_unique<ChannelBlockdex>(S);
    CControl* control = requiredControl(S);
    control->ExecuteCommandAfterCompile(new PacketBeginChecker(S));
    // The buffer is created right away, so the setup command queued next can hold the pointer
    // itself. P_CHANNELOUT below differs: there the buffer exists only once its queued factory has
    // run.
    buffer = new PChannelIn({}, {});
    control->ExecuteCommandAfterCompile(new InOutBufferSetup(S, buffer));
    break;
  }
  case P_CHANNELOUT: {
    ports.setAllInputFlags();
    channelLayout = std::make_unique<ChannelBlockdex>(S);
    CControl* control = requiredControl(S);
    control->ExecuteCommandAfterCompile(new PacketBeginChecker(S));
    // Control ports come first among the outputs and the data ports follow. With 5 outputs and a
    // packet-begin output, ports 0 to 2 are control and ports 3 and 4 are data.
    const int numCtrlOutputPorts = channelLayout->hasPacketBeginOut() ? 3 : 2;
    SIM_RESTRICT(nOutputs > numCtrlOutputPorts, "nOutputs > numCtrlOutputPorts",
                 "The Channel Out block must have at least one data port.");
    std::vector<int> widths;
    for (int i = numCtrlOutputPorts; i < nOutputs; ++i) widths.push_back(outputs[static_cast<size_t>(i)]->vecWidth);
    // The command keeps the address of the member buffer and fills it in after compilation, so
    // this object must stay alive and in place until the command has run.
    control->ExecuteCommandAfterCompile(
        new ChannelOutFactory(nOutputs, nOutputs - numCtrlOutputPorts, std::move(widths), S, &buffer));
    break;
  }
  // Builds no data and leaves the input flags as they are; computeLegacyOutputs has no case for
  // this kind either.
  case P_SYNTHINFO: break;
  case P_GPIN:
  case P_GPOUT: {
    ports.setAllInputFlags();
    CControl* control = requiredControl(S);
    buffer = new PInOutBuffer();
    control->ExecuteCommandAfterCompile(new InOutBufferSetup(S, buffer));
    break;
  }
  // These two kinds flag selected inputs instead of all of them, so their other inputs still take
  // part in fraction alignment.
  case P_ADDSLOAD:
  case P_KIND49:
    // Inputs the block does not have stay unflagged.
    for (int i : type == P_ADDSLOAD ? std::vector<int>{2} : std::vector<int>{2, 4, 5})
      if (static_cast<size_t>(i) < ports.inputFlags.size()) ports.inputFlags[static_cast<size_t>(i)] = 1;
    break;
  case P_CORDIC: {
    ports.setAllInputFlags();
    bool anyComplex = false;
    for (const PPortInfo* p : inputs) anyComplex = anyComplex || p->complexity == 2;
    const int width = outputs.empty() ? 0 : outputs[0]->vecWidth;
    // One cell per flat value of output 0 at least, so that no output value
    // goes without one.
    const int cells = std::max(anyComplex ? 2 * width : width, outputs.empty() ? 0 : width * outputs[0]->complexity);
    // With width 4, real inputs and a real output this gives 4 cells; one complex input raises it
    // to 8. The cells start out null and cordic fills them by flat index.
    cordicCells.assign(static_cast<size_t>(cells), nullptr);
    break;
  }
  case P_DEMUX:
    ports.setAllInputFlags();
    // A block without inputs is treated as having one real element.
    demux = std::make_unique<PDemuxData>(S, inputs.empty() ? 1 : inputs[0]->vecWidth,
                                         !inputs.empty() && inputs[0]->complexity == 2);
    break;
  default: ports.setAllInputFlags(); break;
  }
}

PWorkLegacy::~PWorkLegacy() {
  // The object owns the buffer, whether the constructor or the post-compile factory created it. It
  // is null for kinds that use none, which delete accepts.
  delete buffer;
  const int stages = 0;
  // Cells whose output value was never computed are still null when they get here.
  for (WideTypedFormat*& cell : cordicCells) cordicRelease(&cell, stages);
}

int PWorkLegacy::executeStep(StepParam&) { return -1; }

PWork* createLegacyWork(SimStruct* S, PBlockPortInfo& ports) { return new PWorkLegacy(S, ports); }

// ---------------------------------------------------------------------------
// Output operations

namespace {

const WideTypedFormat& zeroValue() {
  // One constant shared by all callers, which is why inputAt can return a reference in both of its
  // cases.
  static const WideTypedFormat zero;
  return zero;
}

// Input value at (port, element, part); index -1 reads the shared zero.
const WideTypedFormat& inputAt(const PWork* work, const WideTypedFormat* inputs, int port, int element, bool imaginary,
                               bool realIfNotComplex = false) {
  // realIfNotComplex is for operands where one real value has to serve both parts, such as a shift
  // amount or an angle. Without it, the imaginary part of a real input is meant to read as zero.
  const int index =
      work->flatInputIndex(static_cast<unsigned>(port), static_cast<unsigned>(element), imaginary, realIfNotComplex);
  return index < 0 ? zeroValue() : inputs[index];
}

// Calls f(element, imaginary, flat index) for every flat value of output 0.
template <class F>
void forOutput0(const PWork* work, F f) {
  // The output's shape drives the loop, and the flat index runs through the parts of an element
  // before the next element. For 2 complex elements, indices 0 to 3 are real 0, imaginary 0, real
  // 1, imaginary 1.
  const PPortInfo* out = work->outputs.at(0);
  int e = 0;
  for (int element = 0; element < out->vecWidth; ++element)
    for (int part = 0; part < out->complexity; ++part) f(element, part == 1, e++);
}

// Operations that write m_value directly have to set the type separately through this call. Demux
// and the pass-through kinds copy whole values and do not need it.
void setFixedResult(WideTypedFormat& out) { out.setSimPortType(simulation::SPT_FIXED); }

// P_SHIFTRIGHT and P_SHIFTLEFT.
void variableShift(const PWork* work, const WideTypedFormat* inputs, WideTypedFormat* outputs, bool left) {
  forOutput0(work, [&](int element, bool imag, int e) {
    const WideTypedFormat& x = inputAt(work, inputs, 0, element, imag);
    const WideTypedFormat& s = inputAt(work, inputs, 1, element, imag, true);
    int amount;
    // The clamp has to come before the conversion, because mpz_get_si keeps just the low bits of a
    // value too large for a long. An amount of 2^64 would otherwise read as 0 and shift nothing;
    // here it becomes 128.
    if (mpz_cmp_si(s.m_value, 128) >= 0)
      amount = 128;
    else if (mpz_cmp_si(s.m_value, -128) <= 0)
      amount = -128;
    else
      amount = static_cast<int>(mpz_get_si(s.m_value));
    // AMShift_mpz takes a positive amount as a right shift, so a left shift by 3 is passed as -3.
    // A negative amount on the input therefore reverses the direction for both kinds.
    if (left) amount = -amount;
    setFixedResult(outputs[e]);
    simulation::AMShift_mpz(outputs[e].m_value, x.m_value, amount);
  });
}

// P_CONVERT.
void convertValues(const PWork* work, const PConvertData& c, const WideTypedFormat* inputs, WideTypedFormat* outputs) {
  SIM_RESTRICT(!work->inputs.at(0)->dataType->isFloat() && !work->outputs.at(0)->dataType->isFloat(), "false",
               "Code should be unreachable");
  // The scratch values keep their storage between calls. Each rounding case writes t before it is
  // read, so nothing carries over from one element to the next.
  static WideTypedFormat t;
  static WideTypedFormat scratch;
  // Number of flat values of output 0, and so the offset of the second output's values. With 4
  // real elements, the overflow flags occupy indices 4 to 7.
  const int n = work->outputs[0]->vecWidth * work->outputs[0]->complexity;
  forOutput0(work, [&](int element, bool imag, int i) {
    const WideTypedFormat& x = inputAt(work, inputs, 0, element, imag);
    switch (c.roundingMode) {
    // Adds half a unit and then shifts, so ties go up. With shift 2 and roundHalf 2, 6 (1.5)
    // becomes 8 >> 2 = 2, and -6 (-1.5) becomes -4 >> 2 = -1.
    case 0:
      mpz_add(scratch.m_value, x.m_value, c.roundHalf.m_value);
      simulation::AMShift_mpz(t.m_value, scratch.m_value, c.shift);
      break;
    // Ties go to the even neighbour, other values round to the nearest. With shift 2, mask 3 and
    // half 2, 10 (2.5) shifts to 2 and stays, while 14 (3.5) shifts to 3, which is odd, and
    // becomes 4.
    case 1:
      mpz_and(scratch.m_value, x.m_value, c.roundMask.m_value);
      // A tie needs dropped bits. Without the test on the shift, a mask and half that are both
      // zero would compare equal, and odd values would be raised by 1 although nothing was cut
      // off.
      if (c.shift > 0 && mpz_cmp(scratch.m_value, c.roundHalf.m_value) == 0) {
        simulation::AMShift_mpz(t.m_value, x.m_value, c.shift);
        if (mpz_odd_p(t.m_value)) mpz_add_ui(t.m_value, t.m_value, 1);
      } else {
        mpz_add(scratch.m_value, x.m_value, c.roundHalf.m_value);
        simulation::AMShift_mpz(t.m_value, scratch.m_value, c.shift);
      }
      break;
    case 2: simulation::AMShift_mpz(t.m_value, x.m_value, c.shift); break;
    case 3:
      // Shifts the magnitude and restores the sign, so that negative values are cut toward zero
      // like positive ones: with shift 2, -7 goes through 7 and 1 to -1.
      if (mpz_sgn(x.m_value) < 0) {
        mpz_neg(scratch.m_value, x.m_value);
        simulation::AMShift_mpz(t.m_value, scratch.m_value, c.shift);
        mpz_neg(t.m_value, t.m_value);
      } else {
        simulation::AMShift_mpz(t.m_value, x.m_value, c.shift);
      }
      break;
    default: SIM_RESTRICT(false, "false", "Code should be unreachable");
    }
    int overflow = 0;
    // In mode 0 the rounded value goes out as it is and overflow stays 0, so the flag reports
    // clamping and not merely a value outside the range.
    if (c.saturationMode != 0) {
      if (simulation::BIGNUM_CMPGT(t, c.satMax)) {
        simulation::BIGNUM_Set(t, c.satMax);
        overflow = 1;
      } else if (simulation::BIGNUM_CMPLT(t, c.satMin)) {
        simulation::BIGNUM_Set(t, c.satMin);
        overflow = 1;
      }
    }
    setFixedResult(outputs[i]);
    mpz_set(outputs[i].m_value, t.m_value);
    if (c.hasSecondOutput) {
      setFixedResult(outputs[i + n]);
      mpz_set_ui(outputs[i + n].m_value, static_cast<unsigned long>(overflow));
    }
  });
}

// P_COUNTLEADING.
void countLeading(const PWork* work, int mode, const WideTypedFormat* inputs, WideTypedFormat* outputs) {
  const int w = work->inputs.at(0)->dataType->width;
  forOutput0(work, [&](int element, bool imag, int e) {
    const WideTypedFormat& x = inputAt(work, inputs, 0, element, imag);
    // The test on w keeps w - 1 from turning into a huge unsigned bit index when the width is 0.
    const int reference = mode == 2 ? (w > 0 ? mpz_tstbit(x.m_value, static_cast<mp_bitcnt_t>(w - 1)) : 0) : mode;
    // mpz_tstbit sees negative numbers in two's complement, so sign bits count correctly. With w =
    // 8, the value 00010110 gives 3 in modes 0 and 2 and 0 in mode 1; -1 in mode 2 gives 8, the
    // top bit included.
    int count = 0;
    while (count < w && mpz_tstbit(x.m_value, static_cast<mp_bitcnt_t>(w - 1 - count)) == reference) ++count;
    setFixedResult(outputs[e]);
    mpz_set_si(outputs[e].m_value, count);
  });
}

// P_CORDIC.
void cordic(PWorkLegacy* work, const WideTypedFormat* inputs, WideTypedFormat* outputs) {
  const PDataType& t0 = *work->inputs.at(0)->dataType;
  const PDataType& t1 = *work->inputs.at(1)->dataType;
  const PDataType& t2 = *work->inputs.at(2)->dataType;
  // The finer of the two fractions, so that aligning x and y below shifts left or not at all and
  // loses no bits.
  const int J = std::max(t0.frac, t1.frac);
  // The number of passes, from the larger integer part plus J plus 2. For widths of 16 with
  // fractions 14 and 12, J is 14 and N is max(2, 4) + 14 + 2 = 20.
  const int N = std::max(t0.width - t0.frac, t1.width - t1.frac) + J + 2;
  const int F2 = t2.frac;
  static WideTypedFormat x, y, z, a, halfPi, negHalfPi, pi, xs, ys;
  {
    // The angle constants use the fraction of input 2, because z is kept in that format
    // throughout. With F2 = 13, half pi becomes 12868 and pi becomes 25736.
    const double scale = std::ldexp(1.0, F2);
    mpz_set_d(halfPi.m_value, std::floor(scale * 1.5707963267948966 + 0.5));
    mpz_set_d(pi.m_value, std::floor(scale * 3.141592653589793 + 0.5));
    mpz_neg(negHalfPi.m_value, halfPi.m_value);
  }
  const int n = work->outputs.at(0)->vecWidth * work->outputs[0]->complexity;
  const int f0out = work->outputs.at(0)->dataType->frac;
  const int f1out = work->outputs.at(1)->dataType->frac;
  // For the debug prints alone; wide values lose their high bits here, so a print can differ from
  // the number being computed.
  auto truncated = [](const WideTypedFormat& v) { return static_cast<int>(mpz_get_si(v.m_value)); };
  forOutput0(work, [&](int element, bool imag, int e) {
    SIM_RESTRICT(static_cast<size_t>(e) < work->cordicCells.size(), "e < cells", nullptr);
    simulation::AMShift_mpz(x.m_value, inputAt(work, inputs, 0, element, imag).m_value, t0.frac - J);
    simulation::AMShift_mpz(y.m_value, inputAt(work, inputs, 1, element, imag).m_value, t1.frac - J);
    // A real angle serves both parts of a complex vector.
    mpz_set(z.m_value, inputAt(work, inputs, 2, element, imag, true).m_value);
    // The mode is bit 0 of the element's real part, so both parts of a complex element run in the
    // same mode.
    const bool vectoring = mpz_tstbit(inputAt(work, inputs, 3, element, false).m_value, 0) != 0;
    WideTypedFormat*& table = work->cordicCells[static_cast<size_t>(e)];
    cordicInitialise(&table, N, F2);
    if (g_debug)
      mexPrintf("onEntry=x=%d, y=%d, p=%d, mode=%d\n", truncated(x), truncated(y), truncated(z), vectoring ? 1 : 0);
    // Remembers what the quadrant step did, for undoing it after the passes: plus or minus pi when
    // vectoring, 1 when rotating, 0 if nothing was changed.
    mpz_set_ui(a.m_value, 0);
    if (vectoring) {
      // The passes converge only for angles up to roughly 1.74 radians either way, so a vector
      // with negative x is mirrored into the right half-plane first. For (-1, 1) the passes run on
      // (1, 1) and find pi/4, and a - z then gives 3pi/4.
      if (mpz_sgn(x.m_value) < 0) {
        mpz_neg(x.m_value, x.m_value);
        if (mpz_sgn(y.m_value) < 0)
          mpz_neg(a.m_value, pi.m_value);
        else
          mpz_set(a.m_value, pi.m_value);
      }
    } else if (mpz_cmp(z.m_value, halfPi.m_value) > 0) {
      // Takes off half a turn, which negating x and y after the passes makes up for: an angle of
      // 2.0 runs as about -1.14. Just one half turn is applied, so angles within plus or minus pi
      // end up within plus or minus half pi.
      mpz_sub(z.m_value, z.m_value, pi.m_value);
      mpz_set_ui(a.m_value, 1);
    } else if (mpz_cmp(z.m_value, negHalfPi.m_value) < 0) {
      mpz_add(z.m_value, z.m_value, pi.m_value);
      mpz_set_ui(a.m_value, 1);
    }
    if (g_debug)
      mexPrintf("onEntry(after quadrant fiddling)=x=%d, y=%d, p=%d\n", truncated(x), truncated(y), truncated(z));
    for (int j = 0; j < N; ++j) {
      // Picks the direction that drives y toward zero when vectoring and z toward zero when
      // rotating.
      const bool d = vectoring ? mpz_sgn(y.m_value) < 0 : mpz_sgn(z.m_value) >= 0;
      // Both shifted copies must be taken before x and y change, since each update needs the
      // other's value from before this pass.
      simulation::AMShift_mpz(xs.m_value, x.m_value, j);
      simulation::AMShift_mpz(ys.m_value, y.m_value, j);
      if (d) {
        mpz_sub(x.m_value, x.m_value, ys.m_value);
        mpz_add(y.m_value, y.m_value, xs.m_value);
        mpz_sub(z.m_value, z.m_value, table[j].m_value);
      } else {
        mpz_add(x.m_value, x.m_value, ys.m_value);
        mpz_sub(y.m_value, y.m_value, xs.m_value);
        mpz_add(z.m_value, z.m_value, table[j].m_value);
      }
      if (g_debug) mexPrintf("pass %d: x=%d, y=%d, p=%d\n", j, truncated(x), truncated(y), truncated(z));
    }
    if (mpz_sgn(a.m_value) != 0) {
      if (vectoring) {
        mpz_sub(z.m_value, a.m_value, z.m_value);
      } else {
        mpz_neg(x.m_value, x.m_value);
        mpz_neg(y.m_value, y.m_value);
      }
    }
    if (g_debug)
      mexPrintf("onExit(after quadrant fiddling): x=%d, y=%d, p=%d\n", truncated(x), truncated(y), truncated(z));
    setFixedResult(outputs[e]);
    // Goes from J fraction bits back to the output's own fraction. The growth in length that the
    // passes cause, a factor of about 1.65, is not divided out and remains in x and y.
    simulation::AMShift_mpz(outputs[e].m_value, x.m_value, J - f0out);
    setFixedResult(outputs[e + n]);
    simulation::AMShift_mpz(outputs[e + n].m_value, y.m_value, J - f1out);
    setFixedResult(outputs[e + 2 * n]);
    // z is stored without a shift, so output 2 carries the fraction of input 2.
    mpz_set(outputs[e + 2 * n].m_value, z.m_value);
  });
}

// P_DEMUX.
void demultiplex(const PWork* work, PDemuxData& d, const WideTypedFormat* inputs, WideTypedFormat* outputs) {
  // Bounds both the copying of held values and the writes below, so no index goes past the flat
  // outputs.
  const std::uint64_t limit = std::min<std::uint64_t>(static_cast<std::uint64_t>(PORT_WIRE_LIMIT),
                                                      static_cast<std::uint64_t>(work->flatOutputCount()));
  const std::uint64_t held = std::min<std::uint64_t>(d.values.size(), limit);
  // Starts from the values of the previous step, so outputs that this step does not address keep
  // what they had.
  for (std::uint64_t i = 0; i < held; ++i) outputs[i] = d.values[i];
  // With zero on input 1 no channel is taken in and the held values go out again.
  if (mpz_sgn(inputAt(work, inputs, 1, 0, false).m_value) != 0) {
    const std::uint64_t c0 = mpz_get_ui(inputAt(work, inputs, 2, 0, false).m_value) & 0xffffffffu;
    const bool negative = mpz_sgn(inputAt(work, inputs, 2, 0, false).m_value) < 0;
    // mpz_get_ui ignores the sign, so the 32-bit two's complement form is rebuilt by hand. A
    // channel of -1 becomes 0xffffffff and is then dropped by the range check unless there are
    // that many channels.
    const std::uint64_t channel0 = negative ? (0x100000000u - c0) & 0xffffffffu : c0;
    if (channel0 < d.numInputChans)
      for (std::int64_t w = 0; w < d.vecWidth; ++w) {
        // Each vector element carries its own run of channels. With 4 channels per element and
        // channel 1, element 0 delivers channel 1 and element 1 delivers channel 5.
        const std::uint64_t ch = d.chansPerElement * static_cast<std::uint64_t>(w) + channel0;
        if (ch >= d.numInputChans || d.outputsOfChannel[ch].empty()) continue;
        for (std::int64_t k = 0; k < d.complexity; ++k) {
          const WideTypedFormat& v = inputAt(work, inputs, 0, static_cast<int>(d.elementOfChannel[ch]), k == 1);
          // One channel may feed several outputs. For complex data, output element 3 takes the
          // flat indices 6 and 7.
          for (std::int64_t o : d.outputsOfChannel[ch]) {
            const std::uint64_t index = static_cast<std::uint64_t>(d.complexity * o + k);
            if (index < limit) outputs[index] = v;
          }
        }
      }
  }
  // Has to come last, so that the next step starts from what was just put out.
  for (std::uint64_t i = 0; i < held; ++i) d.values[i] = outputs[i];
}

// P_GPIN and P_GPOUT: every output value from the input of the same port.
int passBuffer(const PWork* work, const WideTypedFormat* inputs, WideTypedFormat* outputs) {
  int n = 0;
  for (int p = 0; p < work->nOutputs; ++p) {
    const PPortInfo* out = work->outputs[static_cast<size_t>(p)];
    for (int element = 0; element < out->vecWidth; ++element)
      for (int part = 0; part < out->complexity; ++part) outputs[n++] = inputAt(work, inputs, p, element, part == 1);
  }
  // The count of flat values written, which the caller hands to the buffer calls.
  return n;
}

void channelIn(const PWorkLegacy* work, PInOutBuffer* buffer, const WideTypedFormat* inputs, WideTypedFormat* outputs) {
  SIM_RESTRICT(buffer != nullptr, "chanIn != 0", nullptr);
  const ChannelBlockdex& layout = *work->channelLayout;
  // The smaller count keeps the copy inside both arrays when inputs and outputs differ in size.
  const int n = std::min(work->flatInputCount(), work->flatOutputCount());
  for (int i = 0; i < n; ++i) outputs[i] = inputs[i];
  {
    const SignalsInHardwareOrder signals =
        SignalsInHardwareOrder::transformChannelBlockDataIfRequired(work->nOutputs, work->outputs, layout, outputs);
    buffer->writeToModel(signals.getSignals(), signals.getNumSignals(), true);
  }
  buffer->bufferedRewrite(outputs, n);
  // Built anew because bufferedRewrite has worked on the outputs since the first ordering was
  // made; reusing that one could pass on values from before the rewrite.
  const SignalsInHardwareOrder signals =
      SignalsInHardwareOrder::transformChannelBlockDataIfRequired(work->nOutputs, work->outputs, layout, outputs);
  buffer->writeToModel(signals.getSignals(), signals.getNumSignals(), false);
}

void channelOut(SimStruct* S, const PWorkLegacy* work, PInOutBuffer* buffer, const WideTypedFormat* inputs,
                WideTypedFormat* outputs, int tid) {
  auto* out = dynamic_cast<PChannelOut*>(buffer);
  // The cast also gives null for a null pointer, so this catches a step that runs before the
  // post-compile factory has stored the buffer.
  SIM_RESTRICT(out != nullptr, "chanOut != 0", nullptr);
  const ChannelBlockdex& layout = *work->channelLayout;
  if (tid != -2 && ssIsSampleHit(S, 0, tid)) {
    auto nonZero = [&](int port) { return mpz_sgn(inputAt(work, inputs, port, 0, false).m_value) != 0 ? 1 : 0; };
    const int valid = nonZero(layout.getValidPortIndex());
    const int channel =
        static_cast<int>(mpz_get_si(inputAt(work, inputs, layout.getChannelPortIndex(), 0, false).m_value));
    // Without a packet-begin input, a PChannelOutAluFold takes the valid flag in its place and
    // other buffers take a constant 1.
    int packetBegin;
    if (layout.hasPacketBeginIn())
      packetBegin = nonZero(layout.getPacketBeginInIndex());
    else
      packetBegin = dynamic_cast<PChannelOutAluFold*>(out) ? valid : 1;
    int index = work->inputOffsets.at(static_cast<size_t>(layout.getFirstDataPortIndex()));
    // capture answers how many flat inputs it used, which moves the index to the next data port;
    // the ports must therefore be visited in order.
    for (int d = 0; d < out->numDataOutputs; ++d) index += out->capture(d, packetBegin, valid, channel, inputs + index);
  }
  if (tid != -2 && ssIsSampleHit(S, 0, tid)) {
    // Runs after the capture above, so the inputs of this step are already in the buffer when it
    // emits.
    const int c = out->emit(layout, outputs);
    {
      SignalsInHardwareOrder signals =
          SignalsInHardwareOrder::transformChannelBlockDataIfRequired(work->nOutputs, work->outputs, layout, outputs);
      out->readFromModel(signals.getSignals(), signals.getNumSignals(), false);
      // Brings the values read from the model back into the block's own port order, which has to
      // happen before bufferedRewrite works on the outputs.
      PChannelOut::untransformOutputsIfRequired(outputs, work, layout, signals);
    }
    out->bufferedRewrite(outputs, c);
    // The same read again on the rewritten outputs, now with the flag set; channelIn uses the flag
    // the other way round, set before the rewrite and clear after it.
    SignalsInHardwareOrder signals =
        SignalsInHardwareOrder::transformChannelBlockDataIfRequired(work->nOutputs, work->outputs, layout, outputs);
    out->readFromModel(signals.getSignals(), signals.getNumSignals(), true);
    PChannelOut::untransformOutputsIfRequired(outputs, work, layout, signals);
  }
}

} // namespace

int computeLegacyOutputs(SimStruct* S, PWork* work, WideTypedFormat* inputs, WideTypedFormat* outputs, int tid) {
  auto* legacy = dynamic_cast<PWorkLegacy*>(work);
  SIM_RESTRICT(legacy != nullptr, "pLegacy != NULL", nullptr);
  switch (legacy->type) {
  case P_SHIFTRIGHT:
  case P_SHIFTLEFT: variableShift(legacy, inputs, outputs, legacy->type == P_SHIFTLEFT); break;
  case P_CONVERT: convertValues(legacy, *legacy->convert, inputs, outputs); break;
  case P_CHANNELIN: channelIn(legacy, legacy->buffer, inputs, outputs); break;
  case P_CHANNELOUT: channelOut(S, legacy, legacy->buffer, inputs, outputs, tid); break;
  case P_GPIN:
  case P_GPOUT: {
    // The input buffer writes the model, the output buffer reads it: before
    // the delay with the model's flag set, after it otherwise.
    SIM_RESTRICT(legacy->buffer != nullptr, "buffer != 0", nullptr);
    PInOutBuffer& buffer = *legacy->buffer;
    const bool writes = legacy->type == P_GPIN;
    // Copies the inputs first because the buffer calls that follow all work in place on the output
    // array.
    const int c = passBuffer(legacy, inputs, outputs);
    if (writes)
      buffer.writeToModel(outputs, c, true);
    else
      buffer.readFromModel(outputs, c, false);
    buffer.bufferedRewrite(outputs, c);
    if (writes)
      buffer.writeToModel(outputs, c, false);
    else
      buffer.readFromModel(outputs, c, true);
    break;
  }
  case P_COUNTLEADING: countLeading(legacy, legacy->countLeadingMode, inputs, outputs); break;
  case P_CORDIC: cordic(legacy, inputs, outputs); break;
  case P_DEMUX: demultiplex(legacy, *legacy->demux, inputs, outputs); break;
  default: break;
  }
  return 0;
}
