/*
 * The VCD capture block's S-function: a sink with a configurable number of
 * inputs that records every bit of every input signal into a value change
 * dump, and writes once per run a waveform script that converts the dump
 * and shows one bus per captured signal. Both files are written through the
 * control block's model, which gives the output directory and the clock
 * frequency of the time base.
 *
 * Parameter (one): the number of inputs.
 */
#define S_FUNCTION_NAME mqx_vcd
// A capture object is created at start, once the port types and widths are settled, and lives in
// PWork[0] until termination. Its first output call that finds a control block opens the dump,
// writes the header and the waveform script, and dumps every bit; later calls write only the bits
// that changed. Header and capture each count the bits on their own, so they must walk ports,
// elements, complex parts and bits in the same order for the identifiers to match. A file that
// cannot be opened ends capturing for the rest of the run.
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"
#include "fixedpoint.h"
#include "mex.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "kitcore_common.h"
#include "mqx_common/frontend_utils.h"
#include "mqx_common/messages.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_sfunc_common/control.h"

#define MDL_SET_INPUT_PORT_DATA_TYPE
#define MDL_SET_INPUT_PORT_COMPLEX_SIGNAL
#define MDL_SET_INPUT_PORT_DIMENSION_INFO
#define MDL_SET_DEFAULT_PORT_DATA_TYPES
#define MDL_START

namespace {

// The identifier of captured bit i: base-94 digits over the characters 33
// to 126, least significant first, in the bijective form.
std::string makeVcdId(long i) {
  // Bit 0 gives "!" and bit 93 gives "~". For bit 94, n starts at 95, drops to 94, yields "!" and
  // leaves 1; the second round yields "!" again, so the identifier is "!!".
  std::string id;
  long n = i + 1;
  do {
    n -= 1;
    id += static_cast<char>(33 + n % 94);
    n /= 94;
  } while (n != 0);
  return id;
}

// Port p (from 1) in bijective base 26: A..Z, AA, AB, ...
std::string portLetters(int p) {
  // Taking one off before each digit is what makes 26 give Z and 27 give AA. Zero gives an empty
  // text.
  std::string letters;
  while (p > 0) {
    p -= 1;
    letters.insert(letters.begin(), static_cast<char>('A' + p % 26));
    p /= 26;
  }
  return letters;
}

// The format must take a string followed by an integer. Results beyond 1023 characters are cut
// off.
std::string formatted(const char* format, const std::string& text, int number) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, text.c_str(), number);
  return buffer;
}

// Both vectors hold count values, one for each element and complex part, so they can be compared
// index by index.
struct CapturedPort {
  std::unique_ptr<PPortInfo> info;
  int count = 0;
  std::vector<simulation::WideTypedFormat> current, previous;
};

// One bus in the dump. The prefix is kept apart from the name because it later selects the display
// radix.
struct Signal {
  std::string name;
  std::string prefix;
  int bits = 0;
};

// Owns the dump file and the last seen input values of one block. It cannot be copied, since two
// objects would then close the same file.
class VcdCapture {
public:
  explicit VcdCapture(SimStruct* S) : m_S(S) {
    const int n = ssGetNumInputPorts(S);
    for (int p = 0; p < n; ++p) {
      CapturedPort port;
      port.info = std::make_unique<PPortInfo>(S, p, true);
      // A complex vector of width 3 counts as 3 x 2 = 6 values.
      port.count = port.info->vecWidth * port.info->complexity;
      port.current.resize(static_cast<std::size_t>(port.count));
      port.previous.resize(static_cast<std::size_t>(port.count));
      m_ports.push_back(std::move(port));
    }
    m_moduleName = SanitiseName(ssGetPath(S), 1);
  }
  ~VcdCapture() {
    if (m_vcd) std::fclose(m_vcd);
  }
  VcdCapture(const VcdCapture&) = delete;
  VcdCapture& operator=(const VcdCapture&) = delete;

  void capture();

private:
  std::vector<Signal> signals() const;
  bool writeHeader(CControl* control);
  void fail(const std::string& file);

  SimStruct* m_S;
  std::vector<CapturedPort> m_ports;
  std::string m_moduleName;
  std::FILE* m_vcd = nullptr;
  // Stays zero until the header is written, so it must not be used as a divisor before the dump is
  // open.
  double m_clock = 0.0;
  std::string m_waveCommands;
  bool m_failed = false;
};

// Builds the bus names in capture order. A signed first port gives "sinA" as a scalar and
// "sinA_re" and "sinA_im" as a complex scalar, while element 3 of a complex vector of width 12
// gives "sinA_03re" and "sinA_03im".
std::vector<Signal> VcdCapture::signals() const {
  std::vector<Signal> all;
  for (std::size_t p = 0; p < m_ports.size(); ++p) {
    const PPortInfo& info = *m_ports[p].info;
    const PDataType& type = *info.dataType;
    const std::string prefix = type.getFloatPrecision() ? "flt" : type.isSigned ? "sin" : "uin";
    const std::string base = prefix + portLetters(static_cast<int>(p) + 1);
    std::string indexFormat = "%s_%d";
    // Digits of the highest index, so that names sort by element. Width 10 ends at index 9 and
    // needs no padding; width 12 ends at 11 and pads to two digits.
    const int digits = static_cast<int>(std::to_string(info.vecWidth - 1).size());
    if (digits != 1) indexFormat = "%s_%0" + std::to_string(digits) + "d";
    for (int e = 0; e < info.vecWidth; ++e) {
      const std::string element = info.vecWidth > 1 ? formatted(indexFormat.c_str(), base, e) : base;
      for (int part = 0; part < info.complexity; ++part) {
        Signal s;
        s.prefix = prefix;
        s.bits = type.width;
        s.name = element;
        if (info.complexity == 2) s.name += std::string(info.vecWidth == 1 ? "_" : "") + (part == 0 ? "re" : "im");
        all.push_back(s);
      }
    }
  }
  return all;
}

// Setting the flag first makes capture() return at once from now on, so the message appears once
// per run. Showing the message can itself throw, and the exception is turned into the error status
// instead of leaving the callback.
void VcdCapture::fail(const std::string& file) {
  m_failed = true;
  try {
    OSRLA_showErrorMessage("VCD_FILE_NOT_OPENED", {{"block", ssGetPath(m_S)}, {"file", file}});
  } catch (const OSRLAException& e) {
    setErrorFromException(m_S, e);
  }
}

bool VcdCapture::writeHeader(CControl* control) {
  m_clock = control->GetOptions().clockFrequencyMHz;
  std::string directory = control->GetOptions().getOutputDirectory();
  for (char& c : directory)
    if (c == '\\') c = '/';
  // With directory "C:/out" and module "m" this gives "C:/out/m", which is then split into the
  // directory "C:/out" for the script's cd command and the dataset "m".
  std::string location = directory;
  if (!location.empty() && location.back() != '/' && location.back() != ':') location += "/";
  location += m_moduleName;
  const std::size_t slash = location.rfind('/');
  const std::string directoryPart = slash == std::string::npos ? "" : location.substr(0, slash);
  const std::string dataset = slash == std::string::npos ? location : location.substr(slash + 1);

  std::string vcdPath;
  m_vcd = control->OpenFile(ssGetPath(m_S), ".vcd", "w", &vcdPath, nullptr, false);
  if (!m_vcd) {
    fail(location + ".vcd");
    return false;
  }
  const std::time_t now = std::time(nullptr);
  // The text from ctime already ends in a newline, so $end starts its own line.
  std::fprintf(m_vcd, "$date\n\t%s$end\n", std::ctime(&now));
  std::fprintf(m_vcd, "$version\n\t%s\n$end\n", GetQOVNVersionString());
  std::fprintf(m_vcd, "$timescale\n\t1ps\n$end\n");
  std::fprintf(m_vcd, "$scope module %s $end\n", m_moduleName.c_str());
  long index = 0;
  m_waveCommands.clear();
  for (const Signal& s : signals()) {
    // The most significant bit comes first and takes the lowest index. capture() must count down
    // in the same way.
    for (int bit = s.bits - 1; bit >= 0; --bit)
      std::fprintf(m_vcd, "$var wire 1 %s %s [%d] $end\n", makeVcdId(index++).c_str(), s.name.c_str(), bit);
    // Floating-point signals get no radix option.
    const std::string radix = s.prefix == "sin" ? " -radix decimal" : s.prefix == "uin" ? " -radix unsigned" : "";
    char line[2048];
    std::snprintf(line, sizeof line, "add wave%s {%s:/\\%s\\/%s[%d:0]}\r\n", radix.c_str(), dataset.c_str(),
                  m_moduleName.c_str(), s.name.c_str(), s.bits - 1);
    m_waveCommands += line;
  }
  std::fprintf(m_vcd, "$upscope $end\n$enddefinitions $end\n");

  // If the script cannot be opened, the dump stays open with its header and is closed by the
  // destructor.
  std::FILE* script = control->OpenFile(ssGetPath(m_S), "_vcd.tcl", "w", nullptr, nullptr, false);
  if (!script) {
    fail(location + "_vcd.tcl");
    return false;
  }
  if (!directoryPart.empty()) std::fprintf(script, "cd {%s}\r\n", directoryPart.c_str());
  std::fprintf(script, "destroy .wave\r\ncatch {dataset close %s}\r\nvcd2wlf %s.vcd %s.wlf\r\nvsim -view %s.wlf\r\n",
               dataset.c_str(), dataset.c_str(), dataset.c_str(), dataset.c_str());
  std::fprintf(script, "%s\r\nwave zoomfull\r\n", m_waveCommands.c_str());
  std::fclose(script);
  return true;
}

void VcdCapture::capture() {
  if (m_failed) return;
  bool first = false;
  if (!m_vcd) {
    // Without a control block the step still reads the inputs and remembers them, and the lookup
    // is tried again at the next call.
    if (CControl* control = lookupControl(m_S)) {
      if (!writeHeader(control)) return;
      first = true;
    }
  }
  char stamp[64];
  // The time counts clock cycles and the dump counts picoseconds, so one cycle lasts 1000000 /
  // MHz. Cycle 3 at 100 MHz is stamped #30000. With no open dump the division is skipped.
  std::snprintf(stamp, sizeof stamp, "#%.0f\n", m_vcd ? ssGetT(m_S) * 1000000.0 / m_clock : 0.0);
  bool stampWritten = false;
  if (first) {
    std::fprintf(m_vcd, "%s$dumpvars\n", stamp);
    stampWritten = true;
  }
  long index = 0;
  for (std::size_t p = 0; p < m_ports.size(); ++p) {
    CapturedPort& port = m_ports[p];
    const PDataType& type = *port.info->dataType;
    if (port.count > 0) setInputWide(m_S, static_cast<int>(p), type.width, type.isSigned, port.current.data());
    for (int v = 0; v < port.count; ++v) {
      const auto& now = port.current[static_cast<std::size_t>(v)];
      const auto& before = port.previous[static_cast<std::size_t>(v)];
      // The index advances in the loop header, so skipped bits count as well; otherwise later bits
      // would be written under the wrong identifiers.
      for (int bit = type.width - 1; bit >= 0; --bit, ++index) {
        if (!m_vcd) continue;
        // For a negative value mpz_tstbit reads the two's complement form, so -2 in 4 bits gives
        // 1110.
        const int a = mpz_tstbit(now.m_value, static_cast<mp_bitcnt_t>(bit));
        const int b = mpz_tstbit(before.m_value, static_cast<mp_bitcnt_t>(bit));
        // The first dump writes all bits, because $dumpvars must give each one a starting value.
        if (!first && a == b) continue;
        // The time stamp waits for the first changed bit, so a step without changes adds nothing
        // to the file.
        if (!stampWritten) {
          std::fputs(stamp, m_vcd);
          stampWritten = true;
        }
        std::fprintf(m_vcd, "%d%s\n", a, makeVcdId(index).c_str());
      }
    }
    // Done after the comparison and also while no dump is open, so the next call compares with
    // this step's values.
    for (int v = 0; v < port.count; ++v)
      simulation::BIGNUM_Copy(port.previous[static_cast<std::size_t>(v)], port.current[static_cast<std::size_t>(v)]);
  }
  // Closes the $dumpvars section opened above.
  if (first) std::fputs("$end\n", m_vcd);
}

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  kitcoreBeginSizes(S);
  ssSetNumSFcnParams(S, 1);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  const mxArray* p = ssGetSFcnParam(S, 0);
  if (!p || mxIsEmpty(p)) {
    ssSetErrorStatus(S, "Input number parameter must not be empty.");
    return;
  }
  // Truncation comes before the sign test, so 2.9 gives two inputs and -0.5 gives none without an
  // error.
  const double value = std::trunc(mxGetScalar(p));
  if (value < 0) {
    ssSetErrorStatus(S, "Input number parameter must not be negative.");
    return;
  }
  const int n = static_cast<int>(value);
  if (!ssSetNumInputPorts(S, n)) return;
  for (int i = 0; i < n; ++i) {
    // Width, type and complexity are left to the connected signals and reach the ports through the
    // callbacks below.
    ssSetInputPortWidth(S, i, DYNAMICALLY_SIZED);
    ssSetInputPortDataType(S, i, DYNAMICALLY_TYPED);
    ssSetInputPortComplexSignal(S, i, COMPLEX_INHERITED);
    ssSetInputPortDirectFeedThrough(S, i, 1);
    ssSetInputPortRequiredContiguous(S, i, 1);
  }
  if (!ssSetNumOutputPorts(S, 0)) return;
  kitcoreEndSizes(S, 0);
}

static void mdlInitializeSampleTimes(SimStruct* S) { kitcoreInitializeSampleTimes(S); }

static void mdlSetInputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  if (g_debug) mexPrintf("mdlSetInputPortDataType(%p)\n", static_cast<void*>(S));
  // An unsupported type is not set, so the port keeps the type it had.
  if (isSupportedDataType(S, id)) ssSetInputPortDataType(S, port, id);
}

static void mdlSetInputPortComplexSignal(SimStruct* S, int_T port, CSignal_T complexity) {
  ssSetInputPortComplexSignal(S, port, complexity);
}

static void mdlSetInputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* dims) {
  ssSetInputPortDimensionInfo(S, port, dims);
}

static void mdlSetDefaultPortDataTypes(SimStruct* S) { checkPortDataTypesKnown(S); }

// The object reads port widths, types and complexity in its constructor, so it can be created only
// once these are final. PWork[0] owns it until termination.
static void mdlStart(SimStruct* S) { ssGetPWork(S)[0] = new VcdCapture(S); }

static void mdlOutputs(SimStruct* S, int_T) {
  if (auto* capture = static_cast<VcdCapture*>(ssGetPWork(S)[0])) capture->capture();
}

static void mdlTerminate(SimStruct* S) {
  // Deleting closes the dump file. An empty slot is harmless here, and clearing it prevents a
  // second delete.
  delete static_cast<VcdCapture*>(ssGetPWork(S)[0]);
  ssGetPWork(S)[0] = nullptr;
}

#include "sfunction_template.inc"
