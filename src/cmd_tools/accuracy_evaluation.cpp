// Accuracy evaluation of a simulated core against its bit-accurate model.

#include "cmd_tools/accuracy_evaluation.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "cmd_tools/fpc_vectors.h"
#include "cmd_tools/restriction.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/test_values.h"
#include "cmd_tools/printable_text.h"
#include "cmd_tools/test_vector_driver.h"
#include "mqx_common/float_values.h"
#include "mqx_common/folded_alu.h"
#include "vorsk/generator_types.h"

namespace {

// The precision of the exact values and of the statistics.
constexpr mpfr_prec_t kExactBits = 1000;

[[noreturn]] void fatal(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  throw AccuracyEvaluationStop{-1};
}

// Blank-separated tokens of a file, read one character at a time. A token
// keeps its first kKept characters (its full length is counted), so a file
// of any size and any line length is read in constant memory.
class TokenReader {
public:
  explicit TokenReader(std::FILE* file) : m_file(file) {}

  // The next token; empty at the end of the file.
  std::string next() {
    std::string token;
    m_length = 0;
    int c = std::getc(m_file);
    while (c != EOF && std::isspace(static_cast<unsigned char>(c))) c = std::getc(m_file);
    while (c != EOF && !std::isspace(static_cast<unsigned char>(c))) {
      if (token.size() < kKept) token.push_back(static_cast<char>(c));
      ++m_length;
      c = std::getc(m_file);
    }
    if (c == EOF) m_end = true;
    return token;
  }
  // Reads one line, its end included (a last line without one counts when
  // it holds a character); false at the end of the file. token: the line's
  // first token, empty for a blank line.
  bool nextLine(std::string& token) {
    token.clear();
    m_length = 0;
    int c = std::getc(m_file);
    if (c == EOF) {
      m_end = true;
      return false;
    }
    while (c != '\n' && c != EOF && std::isspace(static_cast<unsigned char>(c))) c = std::getc(m_file);
    while (c != EOF && !std::isspace(static_cast<unsigned char>(c))) {
      if (token.size() < kKept) token.push_back(static_cast<char>(c));
      ++m_length;
      c = std::getc(m_file);
    }
    while (c != '\n' && c != EOF) c = std::getc(m_file);
    if (c == EOF) m_end = true;
    return true;
  }
  // Whether a read has reached the end of the file.
  bool atEnd() const { return m_end; }
  // Whether nothing but blanks is left (reads the blanks, no token).
  bool exhausted() {
    int c = std::getc(m_file);
    while (c != EOF && std::isspace(static_cast<unsigned char>(c))) c = std::getc(m_file);
    if (c == EOF) {
      m_end = true;
      return true;
    }
    std::ungetc(c, m_file);
    return false;
  }
  // The full length of the last token.
  std::size_t length() const { return m_length; }

  static constexpr std::size_t kKept = 200;

private:
  std::FILE* m_file;
  bool m_end = false;
  std::size_t m_length = 0;
};

// One field: its bits and whether it is a don't-care.
struct Field {
  simulation::MPZ bits;
  int flag = 0;
};

// Reads one field of the width; false at the end of the file. A token that
// is neither a don't-care nor a bit string of the width ends the run.
bool readField(TokenReader& in, int width, const char* file, long record, const std::string& what, Field& field) {
  const std::string token = in.next();
  if (token.empty()) return false;
  if (token[0] == '-') {
    field.flag = 1;
    mpz_set_ui(field.bits, 0);
    return true;
  }
  const bool binary = in.length() == static_cast<std::size_t>(width) &&
                      token.find_first_not_of("01") == std::string::npos;
  if (!binary)
    fatal("Error: the token '" + printableText(token) + (in.length() > token.size() ? "...' (" + std::to_string(in.length()) +
                                                                            " characters)"
                                                                      : "'") +
          " of " + file + " record " + std::to_string(record) + " is no " + std::to_string(width) +
          "-bit binary number for " + what + "\n");
  mpz_set_str(field.bits, token.c_str(), 2);
  field.flag = 0;
  return true;
}

int fieldInt(const Field& f) { return static_cast<int>(mpz_get_si(f.bits.get())); }

// The value of a port's bits: floating-point ports with their subnormal
// numbers when the run has them, FPLib ports from their exception code,
// fixed-point ports exactly.
NumValue portValue(const PortSpec& port, const Field& field, bool subnormals) {
  NumValue v;
  if (const vorsk::FloatingPoint* fp = port.asFloatingPoint()) {
    v.fp = NumValue::allocateMPFR(static_cast<mpfr_prec_t>(fp->frac()) + 1);
    mqx::unpackFloat(v.fp, field.bits, static_cast<int>(fp->exp()), static_cast<int>(fp->frac()),
                     port.asFPLib() != nullptr, subnormals);
  } else if (const vorsk::FixedPoint* fx = port.asFixedPoint()) {
    NumValue raw;
    raw.bits = field.bits;
    raw.flag = 0;
    v = bitsToFixedPointValue(raw, *fx);
  } else {
    ARITHFORGE_RESTRICTION("false", "Code should be unreachable");
  }
  v.flag = field.flag;
  v.spare = 0;
  return v;
}

// The value of an FPC-IEEE number port (fpc_vectors.h) from the bits of its
// number and of its code port: NaN, a signed zero or infinity as the code
// says, else the number's exact value. A don't-care in either field gives
// a value without meaning (flag 1).
NumValue fpcPortValue(const PortSpec& number, const Field& bits, const Field& code) {
  NumValue v;
  const vorsk::FloatingPoint* fp = number.asFloatingPoint();
  v.fp = NumValue::allocateMPFR(static_cast<mpfr_prec_t>(fp->frac()) + 1);
  nomora::decodeFPC(fpcLayoutOf(*fp), mpz_class(bits.bits.get()), static_cast<unsigned>(mpz_get_ui(code.bits.get())),
                    v.fp);
  v.flag = bits.flag != 0 || code.flag != 0 ? 1 : 0;
  v.spare = 0;
  return v;
}

// The values of a record's fields, one per port: the numbers of FPC pairs
// decoded with their codes, every other port as portValue reads it.
void recordValues(const PortSpecList& ports, const std::vector<Field>& fields, const std::vector<FPCPortPair>& pairs,
                  bool subnormals, std::vector<NumValue>& values) {
  for (std::size_t k = 0; k < ports.size(); ++k) {
    if (const FPCPortPair* pair = fpcNumberAt(pairs, k))
      values.push_back(fpcPortValue(ports[k], fields[k], fields[pair->code]));
    else
      values.push_back(portValue(ports[k], fields[k], subnormals));
  }
}

// A value as printf shows it; every NaN as "nan".
double printable(mpfr_srcptr v) { return mpfr_nan_p(v) ? std::nan("") : mpfr_get_d(v, MPFR_RNDN); }

// A stimulus record as read.
struct StimulusRead {
  int valid = -1, channel = -1, enable = -1;
  OwnedValues inputs;
};

bool readStimulus(TokenReader& in, const PortSpecList& inputs, const TestingOptions& t, long record,
                  StimulusRead& s) {
  Field f;
  if (!t.noChanValid) {
    if (!readField(in, 1, "stimulus", record, "valid", f)) return false;
    s.valid = fieldInt(f);
    if (!readField(in, 8, "stimulus", record, "channel", f)) return false;
    s.channel = fieldInt(f);
  }
  std::vector<Field> fields(inputs.size());
  for (std::size_t k = 0; k < inputs.size(); ++k)
    if (!readField(in, inputs[k].type->width(), "stimulus", record, "input '" + inputs[k].name + "'", fields[k]))
      return false;
  recordValues(inputs, fields, t.fpcInputs, t.subnormals, s.inputs.values);
  if (t.enable) {
    if (!readField(in, 1, "stimulus", record, "enable", f)) return false;
    s.enable = fieldInt(f);
  }
  return true;
}

bool readResponse(TokenReader& in, const PortSpecList& outputs, const TestingOptions& t, long record,
                  std::vector<NumValue>& values) {
  Field f;
  if (!t.noChanValid) {
    if (!readField(in, 1, "response", record, "valid", f)) return false;
    if (!readField(in, 8, "response", record, "channel", f)) return false;
  }
  std::vector<Field> fields(outputs.size());
  for (std::size_t k = 0; k < outputs.size(); ++k)
    if (!readField(in, outputs[k].type->width(), "response", record, "output '" + outputs[k].name + "'", fields[k]))
      return false;
  recordValues(outputs, fields, t.fpcOutputs, t.subnormals, values);
  return true;
}

// The statistics of one output.
class OutputStatistics {
public:
  // fpc: the port is the number of an FPC-IEEE pair, whose exponent field
  // holds every exponent the FPC cores give.
  OutputStatistics(const PortSpec& port, float bound, bool fpc) : m_fpc(fpc) {
    m_fp = port.asFloatingPoint();
    m_fx = m_fp ? nullptr : port.asFixedPoint();
    ARITHFORGE_CHECK(m_fp || m_fx, "evaluateAccuracy: an output that is neither floating nor fixed point");
    m_fraction = m_fp ? static_cast<long>(m_fp->frac()) : m_fx->fraction();
    mpfr_init2(m_allowed, 100);
    mpfr_set_d(m_allowed, static_cast<double>(bound), MPFR_RNDN);
    mpfr_mul_2si(m_allowed, m_allowed, -m_fraction, MPFR_RNDN);
    for (mpfr_ptr v : all()) {
      mpfr_init2(v, kExactBits);
      mpfr_set_zero(v, 1);
    }
  }
  ~OutputStatistics() {
    mpfr_clear(m_allowed);
    for (mpfr_ptr v : all()) mpfr_clear(v);
  }
  OutputStatistics(const OutputStatistics&) = delete;
  OutputStatistics& operator=(const OutputStatistics&) = delete;

  // Compares the model's result x with the simulated value h.
  void compare(int k, const NumValue& x, const NumValue& h, const TestingOptions& t) {
    // The model gives no value for this output: anything goes.
    if (x.flag != 0 || !x.fp) return;
    NumValue fitted = m_fpc ? fitToFPCNumber(x)
                      : m_fp ? fitToFloatingPoint(x, *m_fp, t.subnormals, true)
                             : saturateToFixedPoint(x, *m_fx, true);
    const bool special = !mpfr_regular_p(x.fp) || !mpfr_regular_p(fitted.fp) || h.flag != 0 || !mpfr_regular_p(h.fp);
    if (special)
      compareClasses(k, fitted.fp, h);
    else
      accumulate(x.fp, h.fp);
    NumValue::releaseMPFR(fitted.fp);
  }

  void printStatistics(int k) {
    const bool relative = m_fp != nullptr;
    mpfr_ptr sum = relative ? m_sumRel : m_sumAbs;
    if (m_count > 0) mpfr_div_ui(sum, sum, static_cast<unsigned long>(m_count), MPFR_RNDN);
    const char* const tags[3][2] = {{"@mpre", "@mpae"}, {"@mnre", "@mnae"}, {"@avgre", "@avgae"}};
    mpfr_srcptr values[3] = {relative ? m_maxPosRel : m_maxPosAbs, relative ? m_maxNegRel : m_maxNegAbs, sum};
    mpfr_t ulps;
    mpfr_init2(ulps, kExactBits);
    for (int s = 0; s < 3; ++s) {
      std::printf("%s out %d %e ", tags[s][relative ? 0 : 1], k, mpfr_get_d(values[s], MPFR_RNDN));
      mpfr_mul_2si(ulps, values[s], m_fraction, MPFR_RNDN);
      std::printf("%.3f@\n", mpfr_get_d(ulps, MPFR_RNDN));
    }
    mpfr_clear(ulps);
  }
  int failedValues() const { return m_failedValues; }
  int failedSpecial() const { return m_failedSpecial; }

private:
  std::vector<mpfr_ptr> all() { return {m_maxPosAbs, m_maxNegAbs, m_sumAbs, m_maxPosRel, m_maxNegRel, m_sumRel}; }

  // x in an FPC-IEEE number of the port's fraction: rounded to nearest at
  // wF + 1 bits, its exponent unbounded (the cores carry exponents beyond
  // the IEEE ones in the wider field).
  NumValue fitToFPCNumber(const NumValue& x) const {
    NumValue fitted(NumValue::allocateMPFR(static_cast<mpfr_prec_t>(m_fp->frac()) + 1));
    mpfr_set(fitted.fp, x.fp, MPFR_RNDN);
    return fitted;
  }

  // Special values: only the classes zero, infinity and NaN count. An
  // undefined simulated value (a don't-care) never matches.
  void compareClasses(int k, mpfr_srcptr expected, const NumValue& h) {
    const bool undefined = h.flag != 0;
    const bool zx = mpfr_zero_p(expected), ix = mpfr_inf_p(expected), nx = mpfr_nan_p(expected);
    const bool zh = !undefined && mpfr_zero_p(h.fp), ih = !undefined && mpfr_inf_p(h.fp),
               nh = !undefined && mpfr_nan_p(h.fp);
    if (!undefined && zx == zh && ix == ih && nx == nh) return;
    ++m_failedSpecial;
    const double soft = printable(expected);
    const double hard = undefined ? std::nan("") : printable(h.fp);
    if (!undefined && zx == zh && ix != ih) {
      // The binary exponent of the expected value (m * 2^e, 1/2 <= |m| < 1)
      // beside the format's largest, 2^(wE - 1); for an infinite expected
      // value one more than the largest.
      const long max = m_fp ? 1l << (m_fp->exp() - 1) : 0;
      const long e = mpfr_regular_p(expected) ? static_cast<long>(mpfr_get_exp(expected)) : max + 1;
      std::printf("out %d; soft out %f (exp %ld, max %ld); hard out %f\n", k, soft, e, max, hard);
    } else {
      std::printf("out %d; soft out %f; hard out %f\n", k, soft, hard);
    }
  }

  // Adds |e| to the sum and keeps the largest and the smallest e (both
  // start at zero); whether |e| reaches the bound.
  bool track(mpfr_srcptr e, mpfr_ptr sum, mpfr_ptr largest, mpfr_ptr smallest) {
    mpfr_t magnitude;
    mpfr_init2(magnitude, kExactBits);
    mpfr_abs(magnitude, e, MPFR_RNDN);
    mpfr_add(sum, sum, magnitude, MPFR_RNDN);
    if (mpfr_cmp(e, largest) > 0) mpfr_set(largest, e, MPFR_RNDN);
    if (mpfr_cmp(e, smallest) < 0) mpfr_set(smallest, e, MPFR_RNDN);
    const bool reached = mpfr_cmp(magnitude, m_allowed) >= 0;
    mpfr_clear(magnitude);
    return reached;
  }

  void accumulate(mpfr_srcptr x, mpfr_srcptr h) {
    mpfr_t d, r;
    mpfr_inits2(kExactBits, d, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_sub(d, x, h, MPFR_RNDN);
    mpfr_div(r, d, x, MPFR_RNDN);
    const bool absoluteFails = track(d, m_sumAbs, m_maxPosAbs, m_maxNegAbs);
    const bool relativeFails = track(r, m_sumRel, m_maxPosRel, m_maxNegRel);
    ++m_count;
    if (m_fp ? relativeFails : absoluteFails) ++m_failedValues;
    mpfr_clears(d, r, static_cast<mpfr_ptr>(nullptr));
  }

  bool m_fpc = false;
  const vorsk::FloatingPoint* m_fp = nullptr;
  const vorsk::FixedPoint* m_fx = nullptr;
  long m_fraction = 0;
  mpfr_t m_allowed;
  mpfr_t m_maxPosAbs, m_maxNegAbs, m_sumAbs, m_maxPosRel, m_maxNegRel, m_sumRel;
  // Regular comparisons (the absolute and the relative statistics move
  // together).
  long m_count = 0;
  int m_failedValues = 0;
  int m_failedSpecial = 0;
};

struct FilePair {
  ~FilePair() {
    if (stimulus) std::fclose(stimulus);
    if (response) std::fclose(response);
  }
  std::FILE* stimulus = nullptr;
  std::FILE* response = nullptr;
};

// The file opened for reading; what keeps it from being read ends the run
// with a text naming it.
std::FILE* openEvaluationFile(const std::string& path, const char* role) {
  const std::string named = std::string("Error: the ") + role + " file '" + printableText(path) + "'";
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) fatal(named + " does not exist\n");
  if (std::filesystem::is_directory(status)) fatal(named + " is a folder, not a file\n");
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) fatal(named + " cannot be opened: " + std::strerror(errno) + "\n");
  return file;
}

// The fields of a record: [valid channel], one per port, [enable] (stimulus
// records only).
std::size_t stimulusFields(const PortSpecList& inputs, const TestingOptions& t) {
  return (t.noChanValid ? 0 : 2) + inputs.size() + (t.enable ? 1 : 0);
}
std::size_t responseFields(const PortSpecList& outputs, const TestingOptions& t) {
  return (t.noChanValid ? 0 : 2) + outputs.size();
}

// Whether a file holds no record: no token, or no line at all where its
// records hold no field.
bool holdsNoRecord(std::FILE* file, std::size_t fields) {
  if (fields > 0) return TokenReader(file).exhausted();
  const int c = std::getc(file);
  if (c == EOF) return true;
  std::ungetc(c, file);
  return false;
}

// The next record of a file: false at its end; a record that the end of
// the file cuts off ends the run. A record without fields (a unit without
// inputs, or outputs, evaluated without the valid, channel and enable
// fields) is one line, which holds no token.
template <typename Read>
bool nextRecord(TokenReader& in, const std::string& path, const char* role, long record, std::size_t fields,
                Read read) {
  if (fields == 0) {
    std::string token;
    if (!in.nextLine(token)) return false;
    if (!token.empty())
      fatal("Error: the token '" + printableText(token) + (in.length() > token.size() ? "..." : "") + "' of " + role +
            " record " + std::to_string(record) + " is more than the record holds: the " + role +
            " records of this run hold no field, one line each\n");
    return true;
  }
  if (in.exhausted()) return false;
  if (!read())
    fatal(std::string("Error: the ") + role + " file '" + printableText(path) + "' ends within record " + std::to_string(record) +
          "\n");
  return true;
}

// How the unit's cycles turn stimulus records into expected values of the
// response records, in the modes the test vectors were written in
// (selectTestVectorMode):
//   - plain: the response records of the first L cycles skipped, then each
//     stimulus record's results in the response record beside it; with an
//     enable the stimulus records travel through a delay line of depth L
//     and only the valid records that leave it are compared;
//   - one latency per output (split outputs): each output's results travel
//     through a delay line of its own latency, enabled as the records say,
//     so that output k of a response record is the result of the stimulus
//     record L_k enabled cycles before; fillers are not compared, nor, with
//     an enable, records of valid 0;
//   - the accumulator (one floating-point output): the inputs travel
//     L - 1 cycles, the model adds them to the running value of its
//     register (the result rounded to the output's format, taken in
//     enabled cycles), and the result is read one cycle later, as the test
//     vectors model the unit;
//   - the multi-cycle protocol (the folded unit): a record whose start
//     input is set begins an operation, whose result is compared from the
//     operation's cycle count after it until the next start.
class CycleModel {
public:
  using Evaluate = std::function<void(const std::vector<NumValue>&, std::vector<NumValue>&)>;

  CycleModel(const PortSpecList& inputs, const PortSpecList& outputs, int latency, const TestingOptions& t)
      : m_outputs(outputs.size()), m_t(t), m_mode(selectTestVectorMode(t)) {
    if (m_mode == TestVectorMode::CycleModel && !t.outLatency.empty()) {
      for (std::size_t k = 0; k < outputs.size(); ++k)
        m_lines.emplace_back(1, k < t.outLatency.size() ? t.outLatency[k] : latency, !t.noChanValid, t.enable);
    } else if (m_mode == TestVectorMode::Accumulator) {
      const vorsk::FloatingPoint* format = outputs.empty() ? nullptr : outputs[0].asFloatingPoint();
      if (outputs.size() != 1 || !format)
        fatal("Error: the accumulator's evaluation needs a unit with one floating-point output\n");
      m_format = format;
      m_lines.emplace_back(static_cast<int>(inputs.size()), std::max(latency - 1, 0), !t.noChanValid, t.enable);
      m_lines.emplace_back(1, std::min(latency, 1), !t.noChanValid, t.enable);
      m_accumulator.values.emplace_back(NumValue::allocateMPFR(static_cast<mpfr_prec_t>(format->frac()) + 1));
      mpfr_set_zero(m_accumulator.values[0].fp, 1);
    } else if (m_mode == TestVectorMode::MultiCycle) {
      if (inputs.size() != 4 || !inputs[2].asFixedPoint() || !inputs[3].asFixedPoint())
        fatal("Error: the multi-cycle evaluation needs the inputs x, y, the operation and the start\n");
    } else if (t.enable) {
      if (latency > 0)
        std::printf("Will create a new pipeline with enable=true having a latency of %d cycles \n", latency);
      m_lines.emplace_back(static_cast<int>(inputs.size()), latency, !t.noChanValid, true);
    }
  }

  // Whether the first latency response records are fill cycles to skip.
  bool skipsFirstResponses() const { return m_mode == TestVectorMode::Direct; }

  // The exact values of the response record that comes with this stimulus
  // record (flag 1 where an output is not compared); false when the record
  // is not compared at all.
  bool expected(int valid, int channel, int enable, std::vector<NumValue>& inputs, const Evaluate& evaluate,
                std::vector<NumValue>& exact) {
    const int recordEnable = m_t.enable ? enable : -1;
    switch (m_mode) {
    case TestVectorMode::Accumulator:
      return accumulate(valid, channel, recordEnable, inputs, evaluate, exact);
    case TestVectorMode::MultiCycle:
      return multiCycle(inputs, evaluate, exact);
    case TestVectorMode::CycleModel:
      if (!m_t.outLatency.empty()) return perOutput(valid, channel, recordEnable, inputs, evaluate, exact);
      [[fallthrough]];
    case TestVectorMode::Direct:
      break;
    }
    if (m_lines.empty()) {
      evaluate(inputs, exact);
      return true;
    }
    const StimulusRecord& leaving =
        m_lines[0].shift(StimulusRecord(valid, channel, std::move(inputs), recordEnable, false));
    inputs.clear();
    // A filler carries no inputs: the pipeline was filling.
    if (leaving.filler) return false;
    // The model is asked about every record that leaves.
    evaluate(leaving.values, exact);
    return leaving.valid != 0;
  }

private:
  bool compares(const StimulusRecord& leaving) const { return !leaving.filler && (!m_t.enable || leaving.valid != 0); }

  bool perOutput(int valid, int channel, int enable, const std::vector<NumValue>& inputs, const Evaluate& evaluate,
                 std::vector<NumValue>& exact) {
    OwnedValues now;
    evaluate(inputs, now.values);
    bool any = false;
    for (std::size_t k = 0; k < m_outputs; ++k) {
      std::vector<NumValue> result{copyValue(now.values[k])};
      const StimulusRecord& leaving = m_lines[k].shift(StimulusRecord(valid, channel, std::move(result), enable, false));
      const bool compare = compares(leaving);
      exact.push_back(compare ? copyValue(leaving.values.at(0)) : dontCareValue());
      any = any || compare;
    }
    return any;
  }

  bool accumulate(int valid, int channel, int enable, const std::vector<NumValue>& inputs, const Evaluate& evaluate,
                  std::vector<NumValue>& exact) {
    const StimulusRecord& entered = m_lines[0].shift(StimulusRecord(valid, channel, inputs, enable, true));
    std::vector<NumValue> result;
    if (entered.filler) {
      result.push_back(dontCareValue());
    } else {
      std::vector<NumValue> in(entered.values.begin(), entered.values.end());
      in.push_back(m_accumulator.values[0]);
      OwnedValues out;
      evaluate(in, out.values);
      result.push_back(copyValue(out.values[0]));
    }
    // The register takes the new value, rounded to the output's format, in
    // enabled cycles only.
    if (enable != 0 && result[0].flag == 0) {
      NumValue held = fitToFloatingPoint(result[0], *m_format, m_t.subnormals, true);
      NumValue::releaseMPFR(m_accumulator.values[0].fp);
      m_accumulator.values[0] = held;
      m_accumulator.values[0].flag = 0;
    }
    const StimulusRecord& leaving =
        m_lines[1].shift(StimulusRecord(entered.valid, entered.channel, std::move(result), enable, false));
    if (!compares(leaving) || leaving.values.at(0).flag != 0) return false;
    exact.push_back(copyValue(leaving.values[0]));
    return true;
  }

  bool multiCycle(const std::vector<NumValue>& inputs, const Evaluate& evaluate, std::vector<NumValue>& exact) {
    ++m_cycle;
    if (inputs[3].fp && mpfr_cmp_ui(inputs[3].fp, 0) != 0) {
      freeValues(m_result.values);
      m_result.values.clear();
      evaluate(inputs, m_result.values);
      const long op = inputs[2].fp ? mpfr_get_si(inputs[2].fp, MPFR_RNDZ) : 0;
      m_cycle = 0;
      m_cycles = CFPFoldedALUNR::cycleCount(static_cast<int>(op));
      m_running = true;
    }
    if (!m_running || m_cycle < m_cycles) return false;
    for (std::size_t k = 0; k < m_outputs; ++k) exact.push_back(copyValue(m_result.values[k]));
    return true;
  }

  std::size_t m_outputs;
  const TestingOptions& m_t;
  TestVectorMode m_mode;
  std::vector<StimulusDelayLine> m_lines;
  const vorsk::FloatingPoint* m_format = nullptr;
  OwnedValues m_accumulator;
  OwnedValues m_result;
  bool m_running = false;
  int m_cycle = 0;
  int m_cycles = 0;
};

} // namespace

void checkEvaluationFiles(const std::string& stimulusFile, const std::string& responseFile,
                          const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t) {
  FilePair files;
  files.stimulus = openEvaluationFile(stimulusFile, "stimulus");
  files.response = openEvaluationFile(responseFile, "response");
  if (holdsNoRecord(files.stimulus, stimulusFields(inputs, t)))
    fatal("Error: the stimulus file '" + stimulusFile + "' is empty\n");
  if (holdsNoRecord(files.response, responseFields(outputs, t)))
    fatal("Error: the response file '" + responseFile + "' is empty\n");
}

int evaluateAccuracy(CFuncUnitFunctionInterface* unit, CModel* model, const PortSpecList& inputs,
                     const PortSpecList& outputs, int latency, TestingOptions t, std::string stimulusFile,
                     std::string responseFile) {
  (void)model;
  t.completeErrors(outputs.size());
  checkEvaluationFiles(stimulusFile, responseFile, inputs, outputs, t);
  FilePair files;
  files.stimulus = openEvaluationFile(stimulusFile, "stimulus");
  files.response = openEvaluationFile(responseFile, "response");
  // The exact values need MPFR's widest range, whatever a run set before.
  mqx::MPFRExponentRange range;
  range.setWidest();

  TokenReader stimulus(files.stimulus), response(files.response);
  std::vector<std::unique_ptr<OutputStatistics>> statistics;
  for (std::size_t k = 0; k < outputs.size(); ++k)
    statistics.push_back(
        std::make_unique<OutputStatistics>(outputs[k], t.errorBound(k), fpcNumberAt(t.fpcOutputs, k) != nullptr));
  const std::vector<unsigned> precisions(outputs.size(), static_cast<unsigned>(kExactBits));
  const std::vector<mpfr_rnd_t> roundings(outputs.size(), MPFR_RNDN);

  long stimulusRecords = 0, responseRecords = 0, compared = 0;
  auto nextResponse = [&](std::vector<NumValue>& values) {
    const long record = responseRecords + 1;
    if (!nextRecord(response, responseFile, "response", record, responseFields(outputs, t),
                    [&] { return readResponse(response, outputs, t, record, values); }))
      return false;
    ++responseRecords;
    return true;
  };
  auto exactValues = [&](const std::vector<NumValue>& in, std::vector<NumValue>& out) {
    unit->Function(out, in, precisions, roundings, t.subnormals);
    ARITHFORGE_CHECK(out.size() >= outputs.size(),
                     "evaluateAccuracy: the unit's model gave fewer results than the unit has outputs");
  };
  CycleModel cycles(inputs, outputs, latency, t);
  if (cycles.skipsFirstResponses())
    for (int skipped = 0; skipped < latency; ++skipped) {
      OwnedValues fill;
      if (!nextResponse(fill.values)) break;
    }

  // Pairs of records until the response file ends; the stimulus records
  // after it are counted (the last ones of a pipelined run are flush
  // cycles whose results lie beyond the simulation's last cycle), and so
  // are response records after the stimulus file ends.
  bool responseEnded = false;
  for (;;) {
    StimulusRead s;
    const long record = stimulusRecords + 1;
    if (!nextRecord(stimulus, stimulusFile, "stimulus", record, stimulusFields(inputs, t),
                    [&] { return readStimulus(stimulus, inputs, t, record, s); }))
      break;
    ++stimulusRecords;
    OwnedValues simulated;
    if (!responseEnded) responseEnded = !nextResponse(simulated.values);
    if (responseEnded) continue;

    // The exact value of every output for this response record; a value
    // with flag 1 is not compared.
    OwnedValues exact;
    if (!cycles.expected(s.valid, s.channel, s.enable, s.inputs.values, exactValues, exact.values)) continue;
    ++compared;
    for (std::size_t k = 0; k < outputs.size(); ++k)
      statistics[k]->compare(static_cast<int>(k), exact.values[k], simulated.values[k], t);
  }
  for (;;) {
    OwnedValues extra;
    if (!nextResponse(extra.values)) break;
  }

  // The bench writes one response record per stimulus record, the
  // pipeline's fill and flush cycles included.
  auto records = [](long n) { return std::to_string(n) + (n == 1 ? " record" : " records"); };
  const std::string counts = "Error: the response file '" + printableText(responseFile) + "' holds " +
                             records(responseRecords) + " and the stimulus file '" + printableText(stimulusFile) +
                             "' " + std::to_string(stimulusRecords) +
                             ": ";
  if (responseRecords < stimulusRecords)
    fatal(counts + records(stimulusRecords - responseRecords) +
          (stimulusRecords - responseRecords == 1 ? " is" : " are") +
          " missing (the simulation ended early, or the files are of different runs)\n");
  if (responseRecords > stimulusRecords)
    fatal(counts + records(responseRecords - stimulusRecords) +
          " more than expected (the files are of different runs)\n");

  std::printf("Compared %s of '%s' with '%s'\n", records(compared).c_str(), printableText(stimulusFile).c_str(),
              printableText(responseFile).c_str());
  std::printf("@@start\n");
  for (std::size_t k = 0; k < outputs.size(); ++k) statistics[k]->printStatistics(static_cast<int>(k));
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    std::printf("@out %d #failedValues %d times@\n", static_cast<int>(k), statistics[k]->failedValues());
    std::printf("@out %d #failedSpecial %d times@\n", static_cast<int>(k), statistics[k]->failedSpecial());
  }
  std::printf("@@end\n");
  // A failed value is a failed evaluation: the report above, its count on
  // the last line and a failure status.
  long failed = 0;
  for (const auto& s : statistics) failed += s->failedValues() + s->failedSpecial();
  if (failed > 0)
    fatal("Error: " + std::to_string(failed) + (failed == 1 ? " value fails" : " values fail") +
          " the accuracy the unit is built for (the @out lines above count them per output)\n");
  std::fflush(stdout);
  return 1;
}
