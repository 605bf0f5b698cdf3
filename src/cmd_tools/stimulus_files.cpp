// Stimulus and response files: paths, opening and the line writers.

#include "cmd_tools/stimulus_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cmd_tools/fpc_vectors.h"
#include "cmd_tools/restriction.h"
#include "util/created_files.h"

namespace {

std::string unitDirectory(const std::string& unit) { return "./" + unit; }
std::string stimulusPath(const std::string& unit) { return "./" + unit + "/" + unit + "_xIn.stm"; }
std::string responsePath(const std::string& unit) { return "./" + unit + "/" + unit + "_xOut.stm"; }
std::string responsePath(const std::string& unit, std::size_t k) {
  return "./" + unit + "/" + unit + "_xOut" + std::to_string(k) + ".stm";
}

int streamNumber(std::FILE* stream) { return stream ? fileno(stream) : 0; }

// The valid and channel fields unless the options drop them.
void printValidAndChannel(std::FILE* stream, int valid, int channel, const TestingOptions& t) {
  if (t.noChanValid) return;
  printIntField(stream, static_cast<std::uint64_t>(static_cast<std::int64_t>(valid)), 1, t.testOutputType);
  printIntField(stream, static_cast<std::uint64_t>(static_cast<std::int64_t>(channel)), 8, t.testOutputType);
}

// A value field holding pattern bits at the port's width.
void printValue(std::FILE* stream, simulation::MPZ bits, const PortSpec& port, const TestingOptions& t, int flag) {
  printMPZField(stream, std::move(bits), static_cast<unsigned>(port.type->width()), t.testOutputType, flag);
}

[[noreturn]] void problemInTestBench(const PortSpec& port) {
  throw TestVectorError("Problem in test-bench: port '" + port.name +
                        "' has a number type that is neither FPLib, floating point nor fixed point");
}

} // namespace

StimulusRecord::StimulusRecord(int validIn, int channelIn, std::vector<NumValue> valuesIn, int enableIn, bool copy)
    : valid(validIn), channel(channelIn), enable(enableIn) {
  if (!copy) {
    values = std::move(valuesIn);
    return;
  }
  values.reserve(valuesIn.size());
  for (const NumValue& v : valuesIn) values.push_back(copyValue(v));
}

StimulusRecord::~StimulusRecord() { freeValues(values); }

StimulusRecord::StimulusRecord(StimulusRecord&& other) noexcept
    : valid(other.valid), channel(other.channel), enable(other.enable), values(std::move(other.values)),
      filler(other.filler) {
  other.values.clear();
}

StimulusRecord& StimulusRecord::operator=(StimulusRecord&& other) noexcept {
  if (this != &other) {
    freeValues(values);
    valid = other.valid;
    channel = other.channel;
    enable = other.enable;
    values = std::move(other.values);
    other.values.clear();
    filler = other.filler;
  }
  return *this;
}

StimulusDelayLine::StimulusDelayLine(int valueCount, int depth, bool channelValid, bool enableOption)
    : m_depth(std::max(depth, 0)), m_valueCount(valueCount) {
  m_slots.reserve(static_cast<std::size_t>(m_depth));
  for (int k = 0; k < m_depth; ++k) {
    std::vector<NumValue> values;
    for (int v = 0; v < valueCount; ++v) values.push_back(dontCareValue());
    StimulusRecord record(channelValid ? 0 : -1, channelValid ? 0 : -1, std::move(values), enableOption ? 0 : -1,
                          false);
    record.filler = true;
    m_slots.push_back(std::move(record));
  }
}

const StimulusRecord& StimulusDelayLine::shift(StimulusRecord r) {
  if (m_depth == 0) {
    m_left.emplace(std::move(r));
    return *m_left;
  }
  const std::size_t read = static_cast<std::size_t>(m_read);
  if (!r.enabled()) return m_slots[read];
  // Write and read index are equal: the record that leaves is the one the
  // new record replaces.
  m_left.emplace(std::move(m_slots[read]));
  m_slots[static_cast<std::size_t>(m_write)] = std::move(r);
  m_write = (m_write + 1) % m_depth;
  m_read = (m_read + 1) % m_depth;
  return *m_left;
}

bool StimulusDelayLine::hasPending() const {
  return std::any_of(m_slots.begin(), m_slots.end(), [](const StimulusRecord& r) { return r.pending(); });
}

std::vector<const StimulusRecord*> shiftOutputDelayLines(std::vector<StimulusDelayLine>& lines,
                                                         std::vector<StimulusRecord> records) {
  ARITHFORGE_CHECK(lines.size() == records.size(), "shiftOutputDelayLines: one record per output delay line");
  std::vector<const StimulusRecord*> left;
  left.reserve(lines.size());
  for (std::size_t j = 0; j < lines.size(); ++j) left.push_back(&lines[j].shift(std::move(records[j])));
  return left;
}

void checkUnitName(const std::string& unitName) {
  if (unitName.empty() || unitName == "." || unitName == ".." || unitName.find('/') != std::string::npos ||
      unitName.find('\0') != std::string::npos)
    throw TestVectorError("The unit name '" + unitName +
                          "' cannot name the test-vector directory: it must be a plain file name inside the "
                          "current directory (not empty, not \".\" or \"..\", without \"/\")");
}

std::vector<std::string> testVectorFilePaths(const std::string& unitName, std::size_t perOutput) {
  std::vector<std::string> paths{stimulusPath(unitName)};
  if (perOutput == 0) paths.push_back(responsePath(unitName));
  for (std::size_t k = 0; k < perOutput; ++k) paths.push_back(responsePath(unitName, k));
  return paths;
}

namespace {

// Opens a test-vector file for writing; the failure, with the file and the
// reason, goes into `failure` (the first one only).
std::FILE* openVectorFile(const std::string& path, std::string& failure) {
  std::FILE* file = util::files::openForWriting(path);
  if (!file && failure.empty())
    failure = "The test-vector file '" + path + "' cannot be opened for writing (" + std::strerror(errno) + ")";
  return file;
}

// After a file could not be opened: closes those that were, removes the
// files this call created (an enclosing run removes them itself, saying
// so) and raises the failure.
[[noreturn]] void refuseVectorFiles(const std::string& failure, std::vector<std::FILE**> files,
                                    util::files::CreationLog& made) {
  for (std::FILE** f : files)
    if (*f) {
      std::fclose(*f);
      *f = nullptr;
    }
  if (!made.enclosed()) std::fputs(util::files::removalLines(made.removeCreated()).c_str(), stdout);
  std::fflush(stdout);
  throw TestVectorError(failure);
}

} // namespace

void openStimultiFiles(std::FILE*& stimulus, std::FILE*& response, std::string unitName) {
  checkUnitName(unitName);
  util::files::CreationLog made;
  const std::string in = stimulusPath(unitName);
  const std::string out = responsePath(unitName);
  const std::string dir = unitDirectory(unitName);
  if (!std::filesystem::exists(dir)) {
    if (const std::error_code error = util::files::makeFolders(dir))
      throw std::filesystem::filesystem_error("cannot create the test-vector directory", dir, error);
    std::fprintf(stderr, "Directory Created: %s\n", in.c_str());
  }
  std::printf("input  file = %s\n", in.c_str());
  std::printf("output file = %s\n", out.c_str());
  std::string failure;
  stimulus = openVectorFile(in, failure);
  response = openVectorFile(out, failure);
  std::printf("i = %d\n", streamNumber(stimulus));
  std::printf("o = %d\n", streamNumber(response));
  if (!failure.empty()) refuseVectorFiles(failure, {&stimulus, &response}, made);
}

void openStimultiFiles(std::FILE*& stimulus, std::vector<std::FILE*>& responses, std::string unitName,
                       const TestingOptions& t) {
  checkUnitName(unitName);
  util::files::CreationLog made;
  std::string failure;
  stimulus = openVectorFile(stimulusPath(unitName), failure);
  for (std::size_t k = 0; k < t.outLatency.size(); ++k)
    if (std::FILE* f = openVectorFile(responsePath(unitName, k), failure)) responses.push_back(f);
  if (!failure.empty()) {
    std::vector<std::FILE**> opened{&stimulus};
    for (std::FILE*& f : responses) opened.push_back(&f);
    refuseVectorFiles(failure, opened, made);
  }
}

simulation::MPZ packForPort(const NumValue& v, const PortSpec& port, const TestingOptions& t) {
  if (!v.fp) {
    if (!port.asFloatingPoint() && !port.asFixedPoint()) problemInTestBench(port);
    return simulation::MPZ();
  }
  if (vorsk::FPLib* lib = port.asFPLib()) return packFPLibToMPZ(v.fp, *lib, t);
  if (vorsk::FloatingPoint* fp = port.asFloatingPoint()) return packFloatingPointToMPZ(v.fp, *fp, t, false);
  if (vorsk::FixedPoint* fx = port.asFixedPoint()) return packFixedPointToMPZ(v.fp, *fx);
  problemInTestBench(port);
}

void printToStimuliFileV(std::FILE* stream, const std::vector<NumValue>& values, const PortSpecList& ports, int valid,
                         int channel, const TestingOptions& t, int enable) {
  ARITHFORGE_CHECK(values.empty() || !ports.empty(), "printToStimuliFileV: values without ports");
  printValidAndChannel(stream, valid, channel, t);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const PortSpec& port = ports[i % ports.size()];
    if (values[i].fp && values[i].flag != 1 && fpcNumberAt(t.fpcInputs, i % ports.size()))
      printValue(stream, packFPCStimulus(values[i].fp, port), port, t, values[i].flag);
    else
      printValue(stream, packForPort(values[i], port, t), port, t, values[i].flag);
  }
  if (t.enable) printIntField(stream, static_cast<std::uint64_t>(static_cast<std::int64_t>(enable)), 1, t.testOutputType);
  std::fputc('\n', stream);
}

void printToStimuliFileVV(std::FILE* stream, const std::vector<std::vector<NumValue>>& lists,
                          const PortSpecList& ports, int channel, int valid, const TestingOptions& t) {
  printValidAndChannel(stream, valid, channel, t);
  for (std::size_t j = 0; j < lists.size(); ++j) {
    const PortSpec& port = ports[j];
    const bool fpcNumber = fpcNumberAt(t.fpcOutputs, j) != nullptr;
    for (const NumValue& v : lists[j]) {
      if (port.asFPLib()) ARITHFORGE_RESTRICTION("false", "Code should be unreachable");
      if (fpcNumber) {
        printFPCResponseField(stream, v, port);
      } else if (vorsk::FloatingPoint* fp = port.asFloatingPoint()) {
        NumValue fitted = fitToFloatingPoint(v, *fp, t.subnormals, true);
        printValue(stream, packForPort(fitted, port, t), port, t, v.flag);
        NumValue::releaseMPFR(fitted.fp);
      } else if (vorsk::FixedPoint* fx = port.asFixedPoint()) {
        NumValue saturated = saturateToFixedPoint(v, *fx, true);
        printValue(stream, packForPort(saturated, port, t), port, t, v.flag);
        NumValue::releaseMPFR(saturated.fp);
      } else {
        problemInTestBench(port);
      }
    }
  }
  std::fputc('\n', stream);
}

void printToOutputFilesVV(const std::vector<std::FILE*>& streams, const std::vector<std::vector<NumValue>>& lists,
                          const PortSpecList& outputs, const std::vector<const StimulusRecord*>& records,
                          const TestingOptions& t) {
  for (std::size_t k = 0; k < streams.size(); ++k) {
    std::FILE* stream = streams[k];
    const PortSpec& port = outputs[k];
    printValidAndChannel(stream, records[k]->valid, records[k]->channel, t);
    const bool fpcNumber = fpcNumberAt(t.fpcOutputs, k) != nullptr;
    for (const NumValue& v : lists[k]) {
      if (fpcNumber) {
        printFPCResponseField(stream, v, port);
        continue;
      }
      simulation::MPZ bits;
      if (v.flag == 1) {
        // A don't-care: zero, written as '-' in the bit-string form.
      } else if (port.asFPLib()) {
        bits = packForPort(v, port, t);
      } else if (vorsk::FloatingPoint* fp = port.asFloatingPoint()) {
        NumValue fitted = fitToFloatingPoint(v, *fp, t.subnormals, true);
        bits = packForPort(fitted, port, t);
        NumValue::releaseMPFR(fitted.fp);
      } else if (vorsk::FixedPoint* fx = port.asFixedPoint()) {
        // Saturated as in the single response file: a result beyond the
        // format (the inverse square root of 0) is the core's largest
        // value, where the packing alone gave zero.
        NumValue saturated = saturateToFixedPoint(v, *fx, true);
        bits = packForPort(saturated, port, t);
        NumValue::releaseMPFR(saturated.fp);
      } else {
        problemInTestBench(port);
      }
      printValue(stream, std::move(bits), port, t, v.flag);
    }
    std::fputc('\n', stream);
  }
}
