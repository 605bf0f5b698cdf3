// The automatic test bench of a model.

#include "mqx_common/testbench_writer.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "mqx_common/hdl/internal/bench_line_reading.h"
#include "mqx_common/names.h"

namespace mqx {

// An index past the vector falls back to the first entry, so one entry can serve a whole model,
// and an empty vector means 1.0. With errors {0.5, 2}, k = 1 gives 2 and k = 7 gives 0.5.
float outputErrorBound(const std::vector<float>& errors, std::size_t k) {
  if (k < errors.size()) return errors[k];
  if (!errors.empty()) return errors.front();
  return 1.0f;
}

// The finiteness test matters because an infinite bound would pass the comparison too; NaN and
// infinity both count as no range here.
bool responseIsRange(float bound) { return std::isfinite(bound) && bound >= kRangeResponseBound; }

// The range test comes before the floor, so a large bound yields two columns, the two ends, and
// not a long list of alternatives. A bound of 1 gives 2 and 2.7 gives 2 * 2 = 4. A bound of 0.75,
// NaN or infinity falls through to 0; testBenchText raises an entry below 1 in its settings to one
// column.
int responseAlternatives(float bound) {
  if (bound == 0.5f) return 1;
  if (responseIsRange(bound)) return 2;
  if (std::isfinite(bound) && bound >= 1.0f) return 2 * static_cast<int>(std::floor(bound));
  return 0;
}

// The base serves as both directory and file prefix: "m" gives "./m/m_xIn.stm". The path is
// relative, so it depends on where the simulator runs.
std::string stimulusFilePath(const std::string& base) { return "./" + base + "/" + base + "_xIn.stm"; }

// A negative k selects the shared file without a number: base "m" gives "./m/m_xOut.stm" for -1
// and "./m/m_xOut2.stm" for 2.
std::string responseFilePath(const std::string& base, int k) {
  return "./" + base + "/" + base + "_xOut" + (k < 0 ? std::string() : std::to_string(k)) + ".stm";
}

// The extra ".sim" suffix keeps written results apart from the response file of the same base, so
// a results run does not overwrite the expected values.
std::string resultsFilePath(const std::string& base) { return "./" + base + "/" + base + "_xOut.stm.sim"; }

namespace {

std::string slv(int width) { return "std_logic_vector(" + std::to_string(width - 1) + " downto 0)"; }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// These go into the package header, which makes them visible to the bench architecture through its
// use clause. The parameter lists must stay equal to those of the bodies, or the package no longer
// compiles. The helper drop_leading is not listed, so the architecture cannot call it.
const char* const kDeclarations = R"(  procedure skip_blanks(variable l : inout line);
  procedure read_field(variable l : inout line; variable v : out std_logic_vector; dc : in boolean;
                       variable ok : out boolean);
  procedure at_end(variable l : inout line; variable ok : out boolean);
  function token(v : std_logic_vector) return string;
  function in_range(v, lo, hi : std_logic_vector; kind, wf : natural) return boolean;
)";

// In read_field a failure leaves v unassigned and the field unread, though leading blanks are gone
// by then; callers go by ok. In in_range the std_match test comes first so that '-' bits in a
// limit still match, and the loop then rejects other non-binary bits before numeric comparison.
// key turns sign and magnitude into a signed number: with n = 4, "1010" becomes -2 and "1000"
// becomes 0, equal to "0000".
const char* const kProcedures = R"(
  -- Reads the next field into v: exactly v'length characters '0' or '1'
  -- (and '-' when dc), followed by a blank or the end of the line.
  procedure read_field(variable l : inout line; variable v : out std_logic_vector; dc : in boolean;
                       variable ok : out boolean) is
    variable r : std_logic_vector(v'length - 1 downto 0);
    variable p : integer;
  begin
    ok := false;
    skip_blanks(l);
    if l = null or l'length < v'length then
      return;
    end if;
    p := l'left;
    for i in r'range loop
      case l(p) is
        when '0' => r(i) := '0';
        when '1' => r(i) := '1';
        when '-' =>
          if not dc then
            return;
          end if;
          r(i) := '-';
        when others => return;
      end case;
      p := p + 1;
    end loop;
    if p <= l'right then
      if l(p) /= ' ' and l(p) /= HT and l(p) /= CR then
        return;
      end if;
    end if;
    drop_leading(l, v'length);
    v := r;
    ok := true;
  end procedure;

  -- The bits of v, or '-' characters when one of them is not '0' or '1'.
  function token(v : std_logic_vector) return string is
    alias vv : std_logic_vector(v'length - 1 downto 0) is v;
    variable s : string(1 to v'length);
  begin
    for i in v'length - 1 downto 0 loop
      case vv(i) is
        when '0' => s(v'length - i) := '0';
        when '1' => s(v'length - i) := '1';
        when others => return (1 to v'length => '-');
      end case;
    end loop;
    return s;
  end function;

  -- Whether v equals lo or hi, or lies between them in the order of the
  -- values of its format: kind 0 unsigned and 1 signed fixed point, 2 an
  -- IEEE number of wf fraction bits (both zeros alike, a NaN only equal).
  function in_range(v, lo, hi : std_logic_vector; kind, wf : natural) return boolean is
    constant n : natural := v'length;
    alias vv : std_logic_vector(n - 1 downto 0) is v;
    alias ll : std_logic_vector(n - 1 downto 0) is lo;
    alias hh : std_logic_vector(n - 1 downto 0) is hi;
    function is_nan(x : std_logic_vector(n - 1 downto 0)) return boolean is
    begin
      return x(n - 2 downto wf) = (n - 2 downto wf => '1') and x(wf - 1 downto 0) /= (wf - 1 downto 0 => '0');
    end function;
    function key(x : std_logic_vector(n - 1 downto 0)) return signed is
      variable m : signed(n downto 0) := signed("00" & x(n - 2 downto 0));
    begin
      if x(n - 1) = '1' then
        return -m;
      end if;
      return m;
    end function;
  begin
    if std_match(vv, ll) or std_match(vv, hh) then
      return true;
    end if;
    for i in vv'range loop
      if (vv(i) /= '0' and vv(i) /= '1') or (ll(i) /= '0' and ll(i) /= '1') or (hh(i) /= '0' and hh(i) /= '1') then
        return false;
      end if;
    end loop;
    case kind is
      when 0 => return unsigned(ll) <= unsigned(vv) and unsigned(vv) <= unsigned(hh);
      when 1 => return signed(ll) <= signed(vv) and signed(vv) <= signed(hh);
      when others =>
        if is_nan(vv) or is_nan(ll) or is_nan(hh) then
          return false;
        end if;
        return key(ll) <= key(vv) and key(vv) <= key(hh);
    end case;
  end function;
)";

} // namespace

// The text is appended to one stream from top to bottom, so the order of statements here, helper
// lambdas included, is the order of the VHDL. In the written driver, one pass of the loop takes
// one stimulus line: drive the inputs after a clock edge, wait 1 ns, write or compare the outputs,
// then wait for the next edge.
std::string testBenchText(const ModelInterface& iface, const TestBenchSettings& settings) {
  const std::string tb = iface.entity + "_tb";
  // Identifiers of the bench: the entity's ports keep their names.
  const std::string io = tb + "_io";
  // Words that the text writes literally and the ports of the entity are reserved before the first
  // claim. A port called "status", for instance, is already in the list when the bench claims
  // "status" for its own variable.
  std::vector<std::string> taken{"clk",    "areset",     "en",       "xv",  "xc",          "qv",
                                 "qc",     iface.entity, tb,         io,    "skip_blanks", "read_field",
                                 "at_end", "token",      "in_range", "dut", "clock",       "driver"};
  for (const std::string& port : iface.portNames()) taken.push_back(port);
  VhdlNames names(taken);
  const std::string running = names.claim("running");
  const std::string stimFile = names.claim("stimulus_file");
  const std::string status = names.claim("status");
  const std::string ls = names.claim("stimulus_line");
  const std::string lr = names.claim("response_line");
  const std::string lw = names.claim("result_line");
  const std::string ok = names.claim("ok");
  const std::string good = names.claim("good");
  const std::string matched = names.claim("matched");
  const std::string cycle = names.claim("cycle");
  const std::string checked = names.claim("checked");
  const std::string errors = names.claim("errors");
  const std::string compared = names.claim("compared");
  const std::string fValid = names.claim("f_valid");
  const std::string fChannel = names.claim("f_channel");
  const std::string fEnable = names.claim("f_enable");
  const std::string stop = names.claim("stop_run");
  std::vector<std::string> fInputs;
  // Filled in the order of iface.inputs, since later loops pair fInputs[i] with inputs[i].
  for (const auto& d : iface.inputs) fInputs.push_back(names.claim("f_" + d.port));

  // Response files: one, or one per output.
  const bool perOutput = settings.perOutputFiles;
  // Zero files switches off the loops over response files when results are written. Otherwise
  // three outputs give three files with perOutputFiles and one file without.
  const std::size_t fileCount = settings.writeResults ? 0 : (perOutput ? iface.outputs.size() : 1);
  // One response file as the bench sees it: the claimed names of its file object and of its
  // expected valid and channel variables, its path, and the indices into iface.outputs whose
  // columns it holds, in column order.
  struct ResponseFile {
    std::string file, valid, channel, path;
    std::vector<std::size_t> outputs;
  };
  std::vector<ResponseFile> files;
  for (std::size_t f = 0; f < fileCount; ++f) {
    ResponseFile r;
    const std::string suffix = perOutput ? std::to_string(f) : std::string();
    r.file = names.claim("response_file" + suffix);
    r.valid = names.claim("e_valid" + suffix);
    r.channel = names.claim("e_channel" + suffix);
    r.path = responseFilePath(settings.stimulusBase, perOutput ? static_cast<int>(f) : -1);
    if (perOutput)
      r.outputs.push_back(f);
    else
      for (std::size_t k = 0; k < iface.outputs.size(); ++k) r.outputs.push_back(k);
    files.push_back(r);
  }
  std::vector<std::vector<std::string>> expected(iface.outputs.size());
  for (std::size_t k = 0; k < iface.outputs.size(); ++k) {
    // Outputs beyond the end of settings.alternatives get one column, as does an entry of 0. With
    // alternatives {2} and outputs a and b, the names are e_a_0, e_a_1 and e_b_0. The number of
    // columns in the response file has to agree with this count, since the fields are read one by
    // one and at_end is called afterwards.
    const int count = k < settings.alternatives.size() ? std::max(1, settings.alternatives[k]) : 1;
    for (int j = 0; j < count; ++j)
      expected[k].push_back(names.claim("e_" + iface.outputs[k].port + "_" + std::to_string(j)));
  }
  const std::string resultsFile = names.claim("results_file");

  const bool vc = iface.validAndChannel;
  std::ostringstream o;
  o << "-- Automatic test bench of entity " << iface.entity << ".\n";
  if (settings.writeResults)
    o << "-- Drives it from " << stimulusFilePath(settings.stimulusBase) << " and writes its outputs to "
      << resultsFilePath(settings.stimulusBase) << ".\n";
  else
    o << "-- Drives it from " << stimulusFilePath(settings.stimulusBase) << " and compares its outputs with the "
      << (perOutput ? "per-output response files" : "response file") << ".\n";
  o << "library ieee;\nuse ieee.std_logic_1164.all;\nuse ieee.numeric_std.all;\nuse std.textio.all;\n\n";
  o << "-- Reading of the fields of stimulus and response lines.\n";
  o << "package " << io << " is\n" << kDeclarations << "end package " << io << ";\n\n";
  o << "package body " << io << " is\n" << kBenchLineReading << kProcedures << "\nend package body " << io << ";\n\n";
  o << "library ieee;\nuse ieee.std_logic_1164.all;\nuse ieee.numeric_std.all;\nuse std.textio.all;\nuse work." << io
    << ".all;\n\n";
  o << "entity " << tb << " is\nend entity " << tb << ";\n\n";
  o << "architecture bench of " << tb << " is\n";
  // The reset starts active, so the model is in reset from time zero until the driver releases it.
  o << "  signal clk : std_logic := '0';\n  signal areset : std_logic := '1';\n";
  if (iface.globalEnable) o << "  signal en : std_logic := '0';\n";
  if (vc)
    for (const auto& g : iface.inputGroups)
      o << "  signal " << g.valid << " : std_logic := '0';\n  signal " << g.channel
        << " : std_logic_vector(7 downto 0) := (others => '0');\n";
  for (const auto& d : iface.inputs)
    o << "  signal " << d.port << " : " << slv(d.format.width()) << " := (others => '0');\n";
  if (vc)
    for (const auto& g : iface.groups)
      o << "  signal " << g.valid << " : std_logic;\n  signal " << g.channel << " : std_logic_vector(7 downto 0);\n";
  for (const auto& d : iface.outputs) o << "  signal " << d.port << " : " << slv(d.format.width()) << ";\n";
  o << "  signal " << running << " : boolean := true;\n";
  o << "begin\n";

  // The model.
  o << "  dut : entity work." << iface.entity << "\n    port map (\n      clk => clk,\n      areset => areset";
  if (iface.globalEnable) o << ",\n      en => en";
  if (vc)
    for (const auto& g : iface.inputGroups)
      o << ",\n      " << g.valid << " => " << g.valid << ",\n      " << g.channel << " => " << g.channel;
  for (const auto& d : iface.inputs) o << ",\n      " << d.port << " => " << d.port;
  if (vc)
    for (const auto& g : iface.groups)
      o << ",\n      " << g.valid << " => " << g.valid << ",\n      " << g.channel << " => " << g.channel;
  for (const auto& d : iface.outputs) o << ",\n      " << d.port << " => " << d.port;
  o << "\n    );\n\n";
  // A half period of 5 ns from an initial '0' puts rising edges at 5, 15, 25 ns and so on. Once
  // the running signal is false the clock rests at '0' and makes no more events.
  o << "  clk <= not clk after 5 ns when " << running << " else '0';\n\n";

  // The driver.
  o << "  driver : process\n";
  o << "    file " << stimFile << " : text;\n";
  for (const ResponseFile& r : files) o << "    file " << r.file << " : text;\n";
  if (settings.writeResults) o << "    file " << resultsFile << " : text;\n";
  o << "    variable " << status << " : file_open_status;\n";
  o << "    variable " << ls << ", " << lr << ", " << lw << " : line;\n";
  o << "    variable " << ok << ", " << good << ", " << matched << ", " << compared << ", " << stop
    << " : boolean := false;\n";
  o << "    variable " << cycle << ", " << checked << ", " << errors << " : natural := 0;\n";
  // One-element vectors, because read_field takes a std_logic_vector; the single bit is picked out
  // with (0) where it is used.
  o << "    variable " << fValid << " : std_logic_vector(0 downto 0);\n";
  o << "    variable " << fChannel << " : std_logic_vector(7 downto 0);\n";
  o << "    variable " << fEnable << " : std_logic_vector(0 downto 0);\n";
  for (std::size_t i = 0; i < iface.inputs.size(); ++i)
    o << "    variable " << fInputs[i] << " : " << slv(iface.inputs[i].format.width()) << ";\n";
  for (const ResponseFile& r : files)
    o << "    variable " << r.valid << " : std_logic_vector(0 downto 0);\n    variable " << r.channel
      << " : std_logic_vector(7 downto 0);\n";
  if (!settings.writeResults)
    for (std::size_t k = 0; k < iface.outputs.size(); ++k)
      for (const std::string& e : expected[k])
        o << "    variable " << e << " : " << slv(iface.outputs[k].format.width()) << ";\n";
  o << "  begin\n";
  // The bench is still written in full, so it compiles, but this report comes before the files are
  // opened and tells the user why the run ends.
  if (!settings.bitStrings) {
    o << "    report \"test bench of " << iface.entity
      << ": the stimulus and response files are not bit strings; this bench reads bit-string files only\"\n"
         "      severity failure;\n";
  }
  // Opening with a status variable lets the bench name the file it could not open in its own
  // message. The driver opens its files here before the first clock edge it waits for.
  auto openFile = [&](const std::string& file, const std::string& path, const char* mode, const char* what) {
    o << "    file_open(" << status << ", " << file << ", " << quoted(path) << ", " << mode << ");\n";
    o << "    if " << status << " /= open_ok then\n      report \"test bench of " << iface.entity
      << ": cannot open the " << what << " " << path << "\" severity failure;\n    end if;\n";
  };
  openFile(stimFile, stimulusFilePath(settings.stimulusBase), "read_mode", "stimulus file");
  for (const ResponseFile& r : files) openFile(r.file, r.path, "read_mode", "response file");
  if (settings.writeResults)
    openFile(resultsFile, resultsFilePath(settings.stimulusBase), "write_mode", "results file");
  // Two edges, at 5 and 15 ns, pass with the reset active. The release and the first stimulus line
  // both follow the second edge, so the model first samples that line at 25 ns.
  o << "    wait until rising_edge(clk);\n    wait until rising_edge(clk);\n    areset <= '0';\n";

  // An error: counted, reported (the first ten unless every one is asked
  // for), and the end of the run when asked.
  auto error = [&](const std::string& indent, const std::string& message) {
    if (settings.reportEveryError)
      o << indent << "report " << message << " severity error;\n";
    else
      o << indent << "if " << errors << " < 10 then\n"
        << indent << "  report " << message << " severity error;\n"
        << indent << "elsif " << errors << " = 10 then\n"
        << indent << "  report \"further errors are counted, not reported\" severity error;\n"
        << indent << "end if;\n";
    o << indent << errors << " := " << errors << " + 1;\n";
    if (settings.stopAtFirstError) o << indent << stop << " := true;\n";
  };
  // The cycle variable starts at 0 and grows at the end of the loop, so adding 1 gives the line
  // number in the file, counted from 1.
  const std::string lineNo = "integer'image(" + cycle + " + 1)";

  o << "    while not endfile(" << stimFile << ") and not " << stop << " loop\n";
  o << "      readline(" << stimFile << ", " << ls << ");\n";
  o << "      " << good << " := true;\n";
  // The flag is accumulated over the fields of a line, so a single bad field spoils the whole line
  // even when later fields read well.
  auto field = [&](const std::string& line, const std::string& var, bool dc) {
    o << "      read_field(" << line << ", " << var << ", " << (dc ? "true" : "false") << ", " << ok << ");\n";
    o << "      " << good << " := " << good << " and " << ok << ";\n";
  };
  // The order of these reads fixes the columns of a stimulus line: valid, channel, the inputs, and
  // the global enable last. One valid and channel pair is read per line and drives every input
  // group.
  if (vc) {
    field(ls, fValid, false);
    field(ls, fChannel, false);
  }
  for (const std::string& f : fInputs) field(ls, f, false);
  if (iface.globalEnable) field(ls, fEnable, false);
  o << "      at_end(" << ls << ", " << ok << ");\n      " << good << " := " << good << " and " << ok << ";\n";
  // The signals change only when the whole line was well formed. A malformed line leaves the
  // model's inputs at their previous values and counts an error, while the cycle count still
  // advances.
  o << "      if " << good << " then\n";
  if (vc)
    for (const auto& g : iface.inputGroups)
      o << "        " << g.valid << " <= " << fValid << "(0);\n        " << g.channel << " <= " << fChannel << ";\n";
  for (std::size_t i = 0; i < iface.inputs.size(); ++i)
    o << "        " << iface.inputs[i].port << " <= " << fInputs[i] << ";\n";
  if (iface.globalEnable) o << "        en <= " << fEnable << "(0);\n";
  o << "      else\n";
  error("        ", "\"stimulus line \" & " + lineNo + " & \" is malformed\"");
  o << "      end if;\n";
  // The wait lets the new inputs and the registers clocked by the last edge settle before the
  // outputs are looked at; the next rising edge is still 9 ns away.
  o << "      wait for 1 ns;\n";

  if (settings.writeResults) {
    // One line of results per stimulus line.
    if (vc) {
      // The results line carries the pair of the first group. The aggregate (0 => ...) makes a
      // one-element vector of the single bit, as token takes vectors.
      const auto& g = iface.groups.front();
      o << "      write(" << lw << ", \" \" & token((0 => " << g.valid << ")) & \"  \" & token(" << g.channel
        << ") & \" \");\n";
    }
    for (const auto& d : iface.outputs) o << "      write(" << lw << ", \" \" & token(" << d.port << ") & \" \");\n";
    o << "      writeline(" << resultsFile << ", " << lw << ");\n";
  } else {
    // Cleared for each line and set by the first output compared, so the checked count is one of
    // lines, not of outputs.
    o << "      " << compared << " := false;\n";
    for (const ResponseFile& r : files) {
      // A response file that runs out ends the loop directly, whatever stopAtFirstError says,
      // because nothing is left to compare with.
      o << "      if endfile(" << r.file << ") then\n";
      error("        ", "\"the response file " + r.path + " ends before line \" & " + lineNo);
      o << "        exit;\n      end if;\n";
      o << "      readline(" << r.file << ", " << lr << ");\n";
      o << "      " << good << " := true;\n";
      if (vc) {
        field(lr, r.valid, false);
        field(lr, r.channel, false);
      }
      // Expected values may hold '-' for bits that do not matter, hence the true flag; valid and
      // channel above must be plain bits.
      for (std::size_t k : r.outputs)
        for (const std::string& e : expected[k]) field(lr, e, true);
      o << "      at_end(" << lr << ", " << ok << ");\n      " << good << " := " << good << " and " << ok << ";\n";
      o << "      if not " << good << " then\n";
      error("        ", "\"line \" & " + lineNo + " & \" of " + r.path + " is malformed\"");
      o << "      else\n";
      if (vc) {
        // A file per output is checked against the group of its own output, and a shared file
        // against group 0. The maximum turns the -1 of an output without a group into 0 before
        // indexing.
        const int group = perOutput ? iface.outputs[r.outputs[0]].group : 0;
        const auto& g = iface.groups[static_cast<std::size_t>(std::max(group, 0))];
        o << "        if " << g.valid << " /= " << r.valid << "(0) or " << g.channel << " /= " << r.channel
          << " then\n";
        error("          ", "\"cycle \" & " + lineNo + " & \": valid and channel are \" & token((0 => " + g.valid +
                                ")) & \" \" & token(" + g.channel + ") & \", expected \" & token(" + r.valid +
                                ") & \" \" & token(" + r.channel + ")");
        o << "        end if;\n";
      }
      for (std::size_t k : r.outputs) {
        const auto& d = iface.outputs[k];
        // Until the cycle count reaches the latency the output cannot yet reflect the first
        // stimulus line. With a latency of 3, comparison starts at cycle 3, the fourth line. With
        // valid signals, lines whose expected valid is '0' are not compared either.
        o << "        if " << cycle << " >= " << d.latency << (vc ? " and " + r.valid + "(0) = '1'" : "") << " then\n";
        o << "          " << compared << " := true;\n";
        o << "          " << matched << " := false;\n";
        // A range needs exactly two columns, its lower and upper end. An output with the flag set
        // but another count is treated as having alternatives.
        const bool range = k < settings.ranges.size() && settings.ranges[k] && expected[k].size() == 2;
        if (range) {
          const Format& f = d.format;
          // The numbers must match the case in in_range: 2 for IEEE, 1 for another format with s
          // set, 0 for the rest. The fraction width matters for kind 2 alone.
          const int kind = f.kind == Format::IEEE ? 2 : f.s ? 1 : 0;
          o << "          " << matched << " := in_range(" << d.port << ", " << expected[k][0] << ", " << expected[k][1]
            << ", " << kind << ", " << (kind == 2 ? f.wF : 0) << ");\n";
        } else {
          // The variable starts false and is or-ed with each alternative, so one match is enough.
          for (const std::string& e : expected[k])
            o << "          " << matched << " := " << matched << " or std_match(" << d.port << ", " << e << ");\n";
        }
        o << "          if not " << matched << " then\n";
        error("            ", "\"cycle \" & " + lineNo + " & \": output " + d.port + " is \" & token(" + d.port +
                                  ") & \", expected \" & token(" + expected[k][0] + ")" +
                                  (range                    ? " & \" to \" & token(" + expected[k][1] + ")"
                                   : expected[k].size() > 1 ? " & \" or another of its alternatives\""
                                                            : ""));
        o << "          end if;\n        end if;\n";
      }
      o << "      end if;\n";
    }
    o << "      if " << compared << " then\n        " << checked << " := " << checked << " + 1;\n      end if;\n";
  }
  o << "      " << cycle << " := " << cycle << " + 1;\n";
  // Runs after the increment, so the count in the message is that of lines already handled and
  // cycle 0 gives no message.
  writeBenchProgress(o, cycle, errors);
  o << "      wait until rising_edge(clk);\n";
  o << "    end loop;\n";

  if (settings.writeResults) {
    o << "    file_close(" << resultsFile << ");\n";
    o << "    report \"wrote \" & integer'image(" << cycle << ") & \" cycles to "
      << resultsFilePath(settings.stimulusBase) << "\";\n";
    o << "    " << running << " <= false;\n";
    o << "    assert " << cycle << " > 0 and " << errors << " = 0 report \"test bench of " << iface.entity
      << " failed: no cycle written or a malformed stimulus line\" severity failure;\n";
  } else {
    // After an early stop the response files still have unread lines, which would be reported as
    // errors here; hence the guard.
    o << "    if not " << stop << " then\n";
    for (const ResponseFile& r : files) {
      o << "      if not endfile(" << r.file << ") then\n";
      error("        ", "\"the response file " + r.path + " has more lines than the stimulus file\"");
      o << "      end if;\n";
    }
    o << "    end if;\n";
    writeBenchVerdict(o, checked, errors, running, iface.entity);
  }
  o << "    std.env.finish;\n    wait;\n  end process driver;\n";
  o << "end architecture bench;\n";
  return o.str();
}

// The arguments are the VHDL names of the counters, not their values; the modulo test is made by
// the simulator.
void writeBenchProgress(std::ostream& o, const std::string& cycle, const std::string& errors) {
  o << "      if " << cycle << " mod " << kBenchProgressCycles << " = 0 then\n";
  o << "        report integer'image(" << cycle << ") & \" cycles read, \" & integer'image(" << errors
    << ") & \" errors so far\";\n";
  o << "      end if;\n";
}

// Passing needs at least one checked line as well as no error. A stimulus shorter than the latency
// of the model compares nothing and therefore fails.
void writeBenchVerdict(std::ostream& o, const std::string& checked, const std::string& errors,
                       const std::string& running, const std::string& entity) {
  o << "    report \"checked \" & integer'image(" << checked << ") & \" cycles, \" & integer'image(" << errors
    << ") & \" errors\";\n";
  o << "    " << running << " <= false;\n";
  o << "    assert " << errors << " = 0 and " << checked << " > 0 report \"test bench of " << entity
    << " failed\" severity failure;\n";
}

} // namespace mqx
