// Stimulus and response files of made models, and test patterns.

#include "mqx_common/testing/stimulus_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gmpxx.h>

#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testbench_writer.h"
#include "mqx_common/vhdl_writer.h"

namespace mqx::testing {

namespace {

// Turns test vectors for a made model into stimulus and response text files, one line per cycle,
// and generates such vectors. writeStimulusFiles appends flush lines, gathers the outputs of every
// cycle, then writes the files. Evaluator results belong to the line that produced them and are
// shifted by the latency on writing; results of executing the model already stand in their cycle.
// seededStimulus builds its lines from specialPatterns and randomPattern.
std::string bitsField(mpz_srcptr value, int width) {
  std::string bits(static_cast<std::size_t>(width), '0');
  // Bit i lands at character width - 1 - i, so the most significant bit comes first: 5 in width 4
  // gives 0101. Higher bits are dropped, and -1 in width 4 gives 1111.
  for (int i = 0; i < width; ++i)
    if (mpz_tstbit(value, static_cast<mp_bitcnt_t>(i))) bits[static_cast<std::size_t>(width - 1 - i)] = '1';
  return " " + bits + " ";
}

std::string intField(long value, int width) {
  simulation::MPZ v(static_cast<simulation::SINT>(value));
  return bitsField(v.get(), width);
}

std::string dontCareField(int width) { return " " + std::string(static_cast<std::size_t>(width), '-') + " "; }

// line() does not check the stream. A failed write leaves its error state set, and close() turns
// that into an exception, so a writer must end with close(); the destructor alone would drop the
// error.
class TextFile {
public:
  explicit TextFile(const std::string& path) : m_path(path), m_out(path, std::ios::trunc) {
    if (!m_out) throw std::runtime_error("cannot open " + path + " for writing");
  }
  void line(const std::string& text) { m_out << text << '\n'; }
  void close() {
    m_out.close();
    if (!m_out) throw std::runtime_error("could not write " + m_path + " completely");
  }

private:
  std::string m_path;
  std::ofstream m_out;
};

} // namespace

StimulusFiles writeStimulusFiles(CModel& model, const std::string& directory, const std::vector<StimulusLine>& lines,
                                 ResponseSource source) {
  if (!model.IsMade()) throw std::invalid_argument("writeStimulusFiles: model '" + model.GetName() + "' is not made");
  const ModelInterface iface = ModelInterface::of(model, model.GetFileName());
  const std::string base = model.GetSTMFileBaseName();
  const std::size_t inputs = iface.inputs.size();
  const std::size_t outputs = iface.outputs.size();
  // How many times each output's value appears in a response line, derived from its error bound. A
  // count below 1 would leave the output without a field and is refused before any file is made.
  std::vector<int> alternatives;
  for (std::size_t k = 0; k < outputs; ++k) {
    alternatives.push_back(responseAlternatives(outputErrorBound(model.GetOptions().errors, k)));
    if (alternatives.back() < 1)
      throw std::invalid_argument("writeStimulusFiles: output " + iface.outputs[k].port +
                                  " has an error bound without response values");
  }
  for (const StimulusLine& line : lines) {
    if (line.inputs.size() != inputs)
      throw std::invalid_argument("writeStimulusFiles: a stimulus line has " + std::to_string(line.inputs.size()) +
                                  " inputs; model '" + model.GetName() + "' has " + std::to_string(inputs));
    // Evaluator responses are placed by subtracting the latency from the line number, which holds
    // only if the pipeline advances on every line.
    if (source == ResponseSource::Evaluator && line.enable != 1)
      throw std::invalid_argument("writeStimulusFiles: the evaluator gives no responses for disabled cycles");
  }

  // The lines with the flush lines after them.
  int latency = 0;
  for (const auto& d : iface.outputs) latency = std::max(latency, d.latency);
  std::vector<StimulusLine> all = lines;
  for (int i = 0; i < latency; ++i) {
    StimulusLine flush;
    flush.valid = 0;
    flush.channel = 1;
    flush.inputs.resize(inputs);
    all.push_back(flush);
  }

  // Outputs, valid and channel of every line.
  struct Cycle {
    std::vector<simulation::MPZ> outputs;
    std::vector<int> valid;   // per group
    std::vector<int> channel; // per group
  };
  // With the evaluator, entry c holds the undelayed results of line c, and valid and channel stay
  // empty. Otherwise entry c holds what the output units show in cycle c.
  std::vector<Cycle> cycles(all.size());
  if (source == ResponseSource::Evaluator) {
    Evaluator evaluator(model);
    for (std::size_t c = 0; c < all.size(); ++c) {
      for (std::size_t i = 0; i < inputs; ++i) evaluator.setInput(static_cast<int>(i), all[c].inputs[i].get());
      evaluator.evaluate();
      for (std::size_t k = 0; k < outputs; ++k) cycles[c].outputs.emplace_back(evaluator.output(static_cast<int>(k)));
    }
  } else {
    model.Reset();
    for (std::size_t c = 0; c < all.size(); ++c) {
      const StimulusLine& line = all[c];
      // next runs on across the input units, so their order and that of their data ports must
      // match iface.inputs. Valid and channel are the same for every unit.
      std::size_t next = 0;
      for (CPortIn* unit : model.GetInputPorts()) {
        unit->setValue(CPortIn::O_VALID, static_cast<long>(line.valid));
        unit->setValue(CPortIn::O_CHAN, static_cast<long>(line.channel));
        for (int p = CPortIn::O_DATA0; p < unit->countOutPorts(); ++p) unit->setValue(p, line.inputs[next++].get());
      }
      if (CGPIn* enable = model.GetGlobalEnableInput())
        enable->setValue(CGPIn::O_DATA0, static_cast<long>(line.enable));
      model.Execute();
      for (const auto& d : iface.outputs) {
        auto* unit = static_cast<CPortOut*>(d.unitPort->GetUnit());
        int port = 0;
        while (unit->getInPort(port) != d.unitPort) ++port;
        cycles[c].outputs.emplace_back(unit->getValue(port));
      }
      for (const auto& g : iface.groups) {
        cycles[c].valid.push_back(static_cast<int>(mpz_get_ui(g.unit->getValue(CPortOut::I_VALID))));
        cycles[c].channel.push_back(static_cast<int>(mpz_get_ui(g.unit->getValue(CPortOut::I_CHAN))));
      }
    }
  }

  StimulusFiles files;
  files.directory = directory + "/" + base;
  std::filesystem::create_directories(files.directory);
  files.stimulus = files.directory + "/" + base + "_xIn.stm";
  files.lines = static_cast<int>(all.size());
  {
    TextFile stimulus(files.stimulus);
    for (const StimulusLine& line : all) {
      std::string text;
      if (iface.validAndChannel) text += intField(line.valid, 1) + intField(line.channel, 8);
      for (std::size_t i = 0; i < inputs; ++i) text += bitsField(line.inputs[i].get(), iface.inputs[i].format.width());
      if (iface.globalEnable) text += intField(line.enable, 1);
      stimulus.line(text);
    }
    stimulus.close();
  }

  // One response file, or one per output.
  std::vector<std::vector<std::size_t>> groups;
  // When split, file f holds output f alone. Otherwise one file holds all outputs, and it is
  // written even for a model with no outputs.
  if (iface.split)
    for (std::size_t k = 0; k < outputs; ++k) groups.push_back({k});
  else {
    groups.emplace_back();
    for (std::size_t k = 0; k < outputs; ++k) groups.back().push_back(k);
  }
  for (std::size_t f = 0; f < groups.size(); ++f) {
    const std::string path = files.directory + "/" + base + "_xOut" + (iface.split ? std::to_string(f) : "") + ".stm";
    files.responses.push_back(path);
    TextFile response(path);
    for (std::size_t c = 0; c < all.size(); ++c) {
      std::string text;
      const std::size_t first = groups[f].empty() ? 0 : groups[f][0];
      const int group = outputs ? iface.outputs[first].group : 0;
      const int lineLatency = outputs ? iface.outputs[first].latency : 0;
      if (iface.validAndChannel) {
        int valid = 0, channel = 0;
        if (source == ResponseSource::Evaluator) {
          if (static_cast<int>(c) >= lineLatency) {
            valid = all[c - static_cast<std::size_t>(lineLatency)].valid;
            channel = all[c - static_cast<std::size_t>(lineLatency)].channel;
          }
        } else {
          valid = cycles[c].valid[static_cast<std::size_t>(group)];
          channel = cycles[c].channel[static_cast<std::size_t>(group)];
        }
        text += intField(valid, 1) + intField(channel, 8);
      }
      for (std::size_t k : groups[f]) {
        const int width = iface.outputs[k].format.width();
        const int l = iface.outputs[k].latency;
        std::string field;
        if (source == ResponseSource::Evaluator) {
          field = static_cast<int>(c) < l ? dontCareField(width)
                                          : bitsField(cycles[c - static_cast<std::size_t>(l)].outputs[k].get(), width);
        } else {
          field = bitsField(cycles[c].outputs[k].get(), width);
        }
        for (int j = 0; j < alternatives[k]; ++j) text += field;
      }
      response.line(text);
    }
    response.close();
  }
  return files;
}

std::vector<simulation::MPZ> specialPatterns(const Format& f) {
  std::vector<mpz_class> out;
  if (f.isFloat()) {
    const int wE = f.wE, wF = f.wF;
    const mpz_class one = 1;
    auto pattern = [&](int s, const mpz_class& e, const mpz_class& m) {
      mpz_class v = (mpz_class(s) << (wE + wF)) | (e << wF) | m;
      // FPLib's two-bit exception code sits above the sign: 0 zero, 1 regular, 2 infinity, 3 NaN.
      // A zero exponent with a nonzero fraction counts as regular here.
      if (f.kind == Format::FPLIB) {
        int code = 1;
        if (e == 0 && m == 0) code = 0;
        if (e == (one << wE) - 1) code = m == 0 ? 2 : 3;
        v |= mpz_class(code) << (wE + wF + 1);
      }
      return v;
    };
    const mpz_class allOnes = (one << wE) - 1, fracOnes = (one << wF) - 1, bias = (one << (wE - 1)) - 1;
    // In IEEE terms, for each sign: zero, the smallest and largest subnormal, the smallest normal
    // number, one, the largest finite number and infinity. For wE = 8 the bias is 127 and the
    // largest finite exponent field 254.
    for (int s = 0; s < 2; ++s) {
      out.push_back(pattern(s, 0, 0));
      out.push_back(pattern(s, 0, 1));
      out.push_back(pattern(s, 0, fracOnes));
      out.push_back(pattern(s, 1, 0));
      out.push_back(pattern(s, bias, 0));
      out.push_back(pattern(s, allOnes - 1, fracOnes));
      out.push_back(pattern(s, allOnes, 0));
    }
    out.push_back(pattern(0, allOnes, 1));
  } else if (f.width() > 0) {
    // For w = 8 the patterns are 0, 1, 255 and 128, then 127 when signed or 254 when not. Very
    // narrow formats repeat patterns, and the repeats are kept.
    const int w = f.width();
    const mpz_class top = mpz_class(1) << (w - 1);
    const mpz_class ones = (mpz_class(1) << w) - 1;
    out = {0, 1, ones, top};
    if (f.s)
      out.push_back(top - 1); // the largest value
    else
      out.push_back(ones - 1);
  } else {
    out = {0};
  }
  std::vector<simulation::MPZ> patterns;
  for (const mpz_class& v : out) patterns.emplace_back(v.get_mpz_t());
  return patterns;
}

// Collects 32 random bits per step and masks the surplus: 40 bits take two draws, cut from 64. A
// zero width draws nothing and yields 0.
simulation::MPZ randomPattern(std::mt19937_64& random, const Format& format) {
  mpz_class v = 0;
  for (int bits = format.width(); bits > 0; bits -= 32)
    v = (v << 32) | static_cast<unsigned long>(random() & 0xffffffffu);
  if (format.width() > 0)
    v &= (mpz_class(1) << format.width()) - 1;
  else
    v = 0;
  return simulation::MPZ(v.get_mpz_t());
}

std::vector<StimulusLine> seededStimulus(CModel& model, int randomCount, unsigned seed, int maxSpecial) {
  const ModelInterface iface = ModelInterface::of(model, model.GetFileName());
  std::mt19937_64 random(seed);
  std::vector<std::vector<simulation::MPZ>> specials;
  std::size_t product = 1;
  for (const auto& d : iface.inputs) {
    specials.push_back(specialPatterns(d.format));
    product *= specials.back().size();
  }
  std::vector<StimulusLine> lines;
  auto randomLine = [&] {
    StimulusLine line;
    for (const auto& d : iface.inputs) line.inputs.push_back(randomPattern(random, d.format));
    return line;
  };
  // Two floating-point inputs have 15 patterns each: 225 combinations if maxSpecial allows that
  // many, else 15 + 15 = 30 lines with one special input each. A model without inputs gets only
  // the random lines.
  if (!iface.inputs.empty() && product <= static_cast<std::size_t>(maxSpecial)) {
    std::vector<std::size_t> index(specials.size(), 0);
    for (;;) {
      StimulusLine line;
      for (std::size_t i = 0; i < specials.size(); ++i) line.inputs.push_back(specials[i][index[i]]);
      lines.push_back(line);
      // Counts like an odometer with input 0 fastest: an index that reaches its end returns to 0
      // and carries into the next, and a carry out of the last one ends the loop. Sizes 2 and 3
      // give six lines.
      std::size_t i = 0;
      while (i < index.size() && ++index[i] == specials[i].size()) index[i++] = 0;
      if (i == index.size()) break;
    }
  } else {
    for (std::size_t i = 0; i < specials.size(); ++i)
      for (const simulation::MPZ& s : specials[i]) {
        StimulusLine line = randomLine();
        line.inputs[i] = s;
        lines.push_back(line);
      }
  }
  for (int k = 0; k < randomCount; ++k) lines.push_back(randomLine());
  for (std::size_t c = 0; c < lines.size(); ++c) lines[c].channel = static_cast<int>(c % 256);
  return lines;
}

} // namespace mqx::testing
