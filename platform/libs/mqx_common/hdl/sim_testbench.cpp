// The simulation test bench of a generated model and the units' word files.

#include "mqx_common/sim_testbench.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "mqx_common/hdl/internal/bench_line_reading.h"
#include "mqx_common/hdl/internal/file_output.h"
#include "mqx_common/messages.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testbench_writer.h"

namespace mqx {

// Level 4 asks for a bench whatever the options say. Any other level from 1 up needs the
// automaticTestBench option, so level 2 without it gives false. At level 0 the option has no
// effect.
bool benchLevelReached(const CModel& model) {
  const int level = model.GetGenerationLevel();
  return level == 4 || (level >= 1 && model.GetOptions().automaticTestBench);
}

// Works on the path text only: both paths are made absolute and normalised, symbolic links are not
// followed and neither path has to exist. For example /a/b/c.vhd seen from /a/d becomes
// ../b/c.vhd, and a directory seen from itself becomes a single dot.
std::string relativePath(const std::string& to, const std::string& from) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::absolute(to, error).lexically_normal();
  // An empty directory stands for the current one.
  const std::filesystem::path base = std::filesystem::absolute(from.empty() ? "." : from, error).lexically_normal();
  std::string relative = target.lexically_relative(base).string();
  // lexically_relative yields an empty path when no relative form exists, for instance between two
  // drives. The absolute path still names the file then.
  if (relative.empty()) relative = target.string();
  return relative;
}

// Flattens the interface units into plain records that simulationBenchText can print without
// touching the model again. The order of the units and of their signals is kept, because the bench
// reads the columns of a word file in exactly this order. File names are relative to the model's
// output directory, so the bench has to be run from there.
std::vector<SimBenchUnit> simBenchUnits(CModel& model, const ModelInterface& iface) {
  // Leads from a unit's port object to the name of the entity port that carries it. A port found
  // in neither list keeps an empty name, which the bench text treats as a signal with no wire
  // behind it.
  std::map<const CFuncUnit::Port*, std::string> ports;
  for (const ModelInterface::Data& d : iface.inputs) ports[d.unitPort] = d.port;
  for (const ModelInterface::Data& d : iface.outputs) ports[d.unitPort] = d.port;
  const std::string outputDirectory = model.GetOutputDirectory();
  std::vector<SimBenchUnit> units;
  for (CInOutBase* unit : model.GetInterfaceUnits()) {
    SimBenchUnit u;
    u.input = unit->isInputUnit();
    u.name = unit->GetName();
    u.file = "./" + relativePath(unit->getSTMFileDesc().path, outputDirectory);
    u.results = u.file + ".sim";
    u.validAndChannel = unit->hasValidAndChannel();
    // For an output unit this is the first cycle in which the bench compares its data signals.
    u.latency = u.input ? 0 : unit->get_tStep();
    std::string valid, channel;
    if (auto* in = dynamic_cast<CPortIn*>(unit)) {
      // Only the unit that the group names as its own gets the valid and channel ports. Other
      // input units of the group keep empty names: their columns are still read and checked for
      // form, but the shared signals are assigned from one file only.
      const ModelInterface::InGroup* g = iface.validAndChannel ? iface.inputGroupOf(in) : nullptr;
      if (g && g->unit == in) {
        valid = g->valid;
        channel = g->channel;
      }
    } else if (auto* out = dynamic_cast<CPortOut*>(unit)) {
      // The group is found through the first data output that belongs to this unit; the search
      // stops there.
      if (iface.validAndChannel)
        for (const ModelInterface::Data& d : iface.outputs)
          if (d.unitPort->GetUnit() == out) {
            if (const ModelInterface::Group* g = iface.groupOf(d)) {
              valid = g->valid;
              channel = g->channel;
            }
            break;
          }
      // Reached when no data port led to a group, as for a unit with none of its ports among the
      // outputs. If the groups are neither per unit nor split, the first group's signals are used.
      if (valid.empty() && iface.validAndChannel && !iface.perUnit && !iface.groups.empty() && !iface.split) {
        valid = iface.groups.front().valid;
        channel = iface.groups.front().channel;
      }
    }
    const std::vector<CFuncUnit::Port*>& signals = unit->getSignalPorts();
    for (std::size_t p = 0; p < signals.size(); ++p) {
      SimBenchUnit::Signal s;
      s.width = signals[p]->getWidth();
      // With valid and channel present, signal 0 is valid and signal 1 is channel; the bench text
      // relies on these two positions. A scalar is a std_logic port, while its variable in the
      // bench remains a vector of one bit.
      if (u.validAndChannel && p == 0) {
        s.port = valid;
        s.scalar = true;
      } else if (u.validAndChannel && p == 1) {
        s.port = channel;
      } else if (unit == model.GetGlobalEnableInput()) {
        s.port = "en";
        s.scalar = true;
      } else {
        const auto it = ports.find(signals[p]);
        if (it != ports.end()) s.port = it->second;
      }
      u.signals.push_back(s);
    }
    units.push_back(u);
  }
  return units;
}

namespace {

// A width of 1 still gives a vector, (0 downto 0), so scalar ports need an explicit index or
// aggregate when they meet such a value. The width must be at least 1.
std::string slv(int width) { return "std_logic_vector(" + std::to_string(width - 1) + " downto 0)"; }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A 40-bit signal takes (40 + 31) / 32 = 2 chunks; the value with bits 0 to 32 set is written as
// -1 followed by 1. The last chunk must not be negative unless it fills all 32 bits: for an 8-bit
// signal 200 is accepted, but -56 sets bits above bit 7 and read_signal returns with ok false.
const char* const kProcedures = R"(
  -- Reads a signal of s'length bits: ceil(s'length / 32) signed 32-bit
  -- chunks, least significant first, the last one holding only its bits.
  procedure read_signal(variable l : inout line; variable s : out std_logic_vector; variable ok : out boolean) is
    variable r : std_logic_vector(s'length - 1 downto 0) := (others => '0');
    variable w : std_logic_vector(31 downto 0);
    variable v : integer;
    variable good : boolean;
  begin
    ok := false;
    for k in 0 to (s'length + 31) / 32 - 1 loop
      skip_blanks(l);
      if l = null or l'length = 0 then
        return;
      end if;
      read(l, v, good);
      if not good then
        return;
      end if;
      w := std_logic_vector(to_signed(v, 32));
      for i in 0 to 31 loop
        if 32 * k + i < s'length then
          r(32 * k + i) := w(i);
        elsif w(i) /= '0' then
          return;
        end if;
      end loop;
    end loop;
    s := r;
    ok := true;
  end procedure;

  -- Writes a signal as such chunks; bits other than '1' are written as 0.
  procedure write_signal(variable l : inout line; s : in std_logic_vector) is
    alias v : std_logic_vector(s'length - 1 downto 0) is s;
    variable w : std_logic_vector(31 downto 0);
  begin
    for k in 0 to (s'length + 31) / 32 - 1 loop
      w := (others => '0');
      for i in 0 to 31 loop
        if 32 * k + i < s'length then
          if v(32 * k + i) = '1' then
            w(i) := '1';
          end if;
        end if;
      end loop;
      write(l, integer'image(to_integer(signed(w))) & " ");
    end loop;
  end procedure;
)";

} // namespace

// Builds the whole bench as one string and writes no file. The text has a fixed order:
// declarations, the instance under test, the clock, then a single driver process that opens the
// files, leaves reset, and for each line drives the inputs, compares the outputs and logs them.
// The arrays files, resultFiles and vars run parallel to units, so index u means the same unit in
// all of them.
std::string simulationBenchText(const ModelInterface& iface, const std::vector<SimBenchUnit>& units) {
  const std::string tb = iface.entity + "_tb";
  std::vector<std::string> taken{"clk",         "areset", "en",          iface.entity,   tb,    "drop_leading",
                                 "skip_blanks", "at_end", "read_signal", "write_signal", "dut", "driver"};
  // Port names are reserved before the bench claims its own, since the bench declares a signal
  // under the name of each port and a unit's name could otherwise produce the same identifier.
  for (const std::string& port : iface.portNames()) taken.push_back(port);
  VhdlNames names(taken);
  const std::string running = names.claim("running");
  const std::string status = names.claim("status");
  const std::string line = names.claim("unit_line");
  const std::string result = names.claim("result_line");
  const std::string ok = names.claim("ok");
  const std::string good = names.claim("good");
  const std::string ended = names.claim("ended");
  const std::string compared = names.claim("compared");
  const std::string cycle = names.claim("cycle");
  const std::string checked = names.claim("checked");
  const std::string errors = names.claim("errors");
  std::vector<std::string> files, resultFiles;
  std::vector<std::vector<std::string>> vars(units.size());
  for (std::size_t u = 0; u < units.size(); ++u) {
    files.push_back(names.claim("f_" + units[u].name));
    // Input units get an empty placeholder so that the index still matches units.
    resultFiles.push_back(units[u].input ? std::string() : names.claim("r_" + units[u].name));
    for (std::size_t s = 0; s < units[u].signals.size(); ++s)
      vars[u].push_back(names.claim("v_" + units[u].name + "_" + std::to_string(s)));
  }

  std::ostringstream o;
  o << "-- Simulation test bench of entity " << iface.entity << ".\n";
  o << "-- Drives it from the word files of its input units and compares its outputs\n";
  o << "-- with the word files of its output units; writes the simulated outputs to\n";
  o << "-- the \".sim\" file beside each output unit's file.\n";
  o << "library ieee;\nuse ieee.std_logic_1164.all;\nuse ieee.numeric_std.all;\nuse std.textio.all;\n\n";
  o << "entity " << tb << " is\nend entity " << tb << ";\n\n";
  o << "architecture bench of " << tb << " is\n";
  o << "  signal clk : std_logic := '0';\n  signal areset : std_logic := '1';\n";
  if (iface.globalEnable) o << "  signal en : std_logic := '0';\n";
  if (iface.validAndChannel)
    for (const auto& g : iface.inputGroups)
      o << "  signal " << g.valid << " : std_logic := '0';\n  signal " << g.channel
        << " : std_logic_vector(7 downto 0) := (others => '0');\n";
  for (const auto& d : iface.inputs)
    o << "  signal " << d.port << " : " << slv(d.format.width()) << " := (others => '0');\n";
  if (iface.validAndChannel)
    for (const auto& g : iface.groups)
      o << "  signal " << g.valid << " : std_logic;\n  signal " << g.channel << " : std_logic_vector(7 downto 0);\n";
  for (const auto& d : iface.outputs) o << "  signal " << d.port << " : " << slv(d.format.width()) << ";\n";
  o << "  signal " << running << " : boolean := true;\n";
  // The line-reading helpers must come first: read_signal calls skip_blanks, and VHDL needs a
  // subprogram declared before it is used.
  o << kBenchLineReading << kProcedures;
  o << "begin\n";

  o << "  dut : entity work." << iface.entity << "\n    port map (\n      clk => clk,\n      areset => areset";
  if (iface.globalEnable) o << ",\n      en => en";
  if (iface.validAndChannel)
    for (const auto& g : iface.inputGroups)
      o << ",\n      " << g.valid << " => " << g.valid << ",\n      " << g.channel << " => " << g.channel;
  for (const auto& d : iface.inputs) o << ",\n      " << d.port << " => " << d.port;
  if (iface.validAndChannel)
    for (const auto& g : iface.groups)
      o << ",\n      " << g.valid << " => " << g.valid << ",\n      " << g.channel << " => " << g.channel;
  for (const auto& d : iface.outputs) o << ",\n      " << d.port << " => " << d.port;
  o << "\n    );\n\n";
  // The period is 10 ns, with rising edges at 5 ns, 15 ns, 25 ns and so on. Once the condition
  // turns false the clock stays at 0 and causes no more events.
  o << "  clk <= not clk after 5 ns when " << running << " else '0';\n\n";

  o << "  driver : process\n";
  for (std::size_t u = 0; u < units.size(); ++u) {
    o << "    file " << files[u] << " : text;\n";
    if (!units[u].input) o << "    file " << resultFiles[u] << " : text;\n";
  }
  o << "    variable " << status << " : file_open_status;\n";
  o << "    variable " << line << ", " << result << " : line;\n";
  o << "    variable " << ok << ", " << good << ", " << ended << ", " << compared << " : boolean := false;\n";
  o << "    variable " << cycle << ", " << checked << ", " << errors << " : natural := 0;\n";
  for (std::size_t u = 0; u < units.size(); ++u)
    for (std::size_t s = 0; s < units[u].signals.size(); ++s)
      if (units[u].signals[s].width > 0)
        o << "    variable " << vars[u][s] << " : " << slv(units[u].signals[s].width) << ";\n";
  o << "  begin\n";

  // Each open is checked in the bench itself, and a failure there has severity failure. The paths
  // are resolved against the simulator's working directory.
  auto openFile = [&](const std::string& file, const std::string& path, const char* mode) {
    o << "    file_open(" << status << ", " << file << ", " << quoted(path) << ", " << mode << ");\n";
    o << "    if " << status << " /= open_ok then\n      report \"test bench of " << iface.entity
      << ": cannot open the file " << path << "\" severity failure;\n    end if;\n";
  };
  for (std::size_t u = 0; u < units.size(); ++u) {
    openFile(files[u], units[u].file, "read_mode");
    if (!units[u].input) openFile(resultFiles[u], units[u].results, "write_mode");
  }
  // Reset covers two rising edges and is released at 15 ns. The first input line is applied at
  // that same moment, so cycle 0 lies between the edges at 15 ns and 25 ns.
  o << "    wait until rising_edge(clk);\n    wait until rising_edge(clk);\n    areset <= '0';\n";

  // Emits a capped report: errors 1 to 10 are printed in full, the eleventh prints the notice
  // instead, and later ones are silent. The counter goes up every time, so the final figure
  // includes the silent ones.
  auto error = [&](const std::string& indent, const std::string& message) {
    o << indent << "if " << errors << " < 10 then\n"
      << indent << "  report " << message << " severity error;\n"
      << indent << "elsif " << errors << " = 10 then\n"
      << indent << "  report \"further errors are counted, not reported\" severity error;\n"
      << indent << "end if;\n";
    o << indent << errors << " := " << errors << " + 1;\n";
  };
  // The cycle counter starts at 0 and file lines at 1, hence the added 1. Messages that say cycle
  // use the same number, so it can be looked up directly as a line of the word file.
  const std::string lineNo = "integer'image(" + cycle + " + 1)";
  // Reads the unit's line into its variables; good tells whether it was
  // well formed.
  auto readUnit = [&](std::size_t u, const std::string& indent) {
    o << indent << "readline(" << files[u] << ", " << line << ");\n";
    o << indent << good << " := true;\n";
    for (std::size_t s = 0; s < units[u].signals.size(); ++s) {
      // A signal without bits has no variable and no column in the file, so it must be skipped
      // here just as it is in the declarations and in the log.
      if (units[u].signals[s].width <= 0) continue;
      o << indent << "read_signal(" << line << ", " << vars[u][s] << ", " << ok << ");\n";
      // The result is accumulated over all signals and the end-of-line check, so one bad or
      // surplus field marks the whole line as malformed.
      o << indent << good << " := " << good << " and " << ok << ";\n";
    }
    o << indent << "at_end(" << line << ", " << ok << ");\n"
      << indent << good << " := " << good << " and " << ok << ";\n";
  };
  // The value of an output signal as a vector expression.
  auto dutValue = [&](const SimBenchUnit::Signal& s) {
    // An output without a port counts as constant zero, so the log keeps a column for it.
    if (s.port.empty()) return std::string("std_logic_vector(to_unsigned(0, ") + std::to_string(s.width) + "))";
    return s.scalar ? "(0 => " + s.port + ")" : s.port;
  };
  // Whether an output signal differs from the expected variable, and the
  // simulated value as text.
  auto differs = [&](const SimBenchUnit::Signal& s, const std::string& var) {
    // Without a port the expected value itself must be zero; anything else is reported as a
    // difference. This has to agree with the zero that dutValue writes to the log.
    if (s.port.empty()) return "unsigned(" + var + ") /= 0";
    return s.scalar ? s.port + " /= " + var + "(0)" : s.port + " /= " + var;
  };
  auto shown = [&](const SimBenchUnit::Signal& s) {
    if (s.port.empty()) return std::string("\"0\"");
    return "to_string(" + s.port + ")";
  };

  if (units.empty()) {
    o << "    report \"test bench of " << iface.entity << ": the model has no interface units\" severity failure;\n";
  } else {
    // The first unit's file sets the number of cycles. The other files are tested for their end
    // before any line of the cycle is read, so readline is never called on an exhausted file.
    o << "    while not endfile(" << files[0] << ") loop\n";
    for (std::size_t u = 1; u < units.size(); ++u) {
      o << "      if endfile(" << files[u] << ") then\n";
      error("        ", "\"the file " + units[u].file + " ends before line \" & " + lineNo);
      o << "        " << ended << " := true;\n      end if;\n";
    }
    // Comes after all files have been tested, so each one that is too short gets its own message.
    o << "      exit when " << ended << ";\n";
    for (std::size_t u = 0; u < units.size(); ++u) {
      if (!units[u].input) continue;
      readUnit(u, "      ");
      o << "      if " << good << " then\n";
      bool any = false;
      for (std::size_t s = 0; s < units[u].signals.size(); ++s) {
        const SimBenchUnit::Signal& sig = units[u].signals[s];
        // Unconnected signals are read but not driven.
        if (sig.port.empty() || sig.width <= 0) continue;
        any = true;
        o << "        " << sig.port << " <= " << vars[u][s] << (sig.scalar ? "(0)" : "") << ";\n";
      }
      if (!any) o << "        null;\n";
      o << "      else\n";
      // A malformed input line assigns nothing, so the ports of that unit hold the values of the
      // previous cycle and the run goes on.
      error("        ", "\"line \" & " + lineNo + " & \" of " + units[u].file + " is malformed\"");
      o << "      end if;\n";
    }
    // Lets the new inputs take effect and combinational outputs settle. Sampling therefore happens
    // 1 ns after a rising edge, at 16 ns for cycle 0, well before the next edge.
    o << "      wait for 1 ns;\n";
    o << "      " << compared << " := false;\n";
    for (std::size_t u = 0; u < units.size(); ++u) {
      const SimBenchUnit& unit = units[u];
      if (unit.input) continue;
      readUnit(u, "      ");
      o << "      if not " << good << " then\n";
      error("        ", "\"line \" & " + lineNo + " & \" of " + unit.file + " is malformed\"");
      o << "      else\n";
      std::size_t firstData = 0;
      std::string gate;
      if (unit.validAndChannel) {
        // Skips valid and channel in the data loop; they are compared in every cycle, including
        // those before the unit's latency.
        firstData = 2;
        o << "        if " << differs(unit.signals[0], vars[u][0]) << " or " << differs(unit.signals[1], vars[u][1])
          << " then\n";
        error("          ", "\"cycle \" & " + lineNo + " & \": valid and channel of " + unit.name + " are \" & " +
                                shown(unit.signals[0]) + " & \" \" & " + shown(unit.signals[1]) +
                                " & \", expected \" & to_string(" + vars[u][0] + ") & \" \" & to_string(" + vars[u][1] +
                                ")");
        o << "        end if;\n";
        // Data counts only where the expected valid bit is 1. The gate uses the expected bit, not
        // the simulated one, so a wrong valid cannot switch off the data check.
        gate = " and " + vars[u][0] + "(0) = '1'";
      }
      if (firstData < unit.signals.size()) {
        o << "        if " << cycle << " >= " << unit.latency << gate << " then\n";
        o << "          " << compared << " := true;\n";
        for (std::size_t s = firstData; s < unit.signals.size(); ++s) {
          const SimBenchUnit::Signal& sig = unit.signals[s];
          if (sig.width <= 0) continue;
          o << "          if " << differs(sig, vars[u][s]) << " then\n";
          error("            ", "\"cycle \" & " + lineNo + " & \": " + unit.name + " signal " + std::to_string(s) +
                                    " is \" & " + shown(sig) + " & \", expected \" & to_string(" + vars[u][s] + ")");
          o << "          end if;\n";
        }
        o << "        end if;\n";
      }
      o << "      end if;\n";
      // Stands outside the malformed-line test, so the log gets one line per cycle and its line
      // numbers stay aligned with the expected file.
      for (const SimBenchUnit::Signal& sig : unit.signals)
        if (sig.width > 0) o << "      write_signal(" << result << ", " << dutValue(sig) << ");\n";
      o << "      writeline(" << resultFiles[u] << ", " << result << ");\n";
    }
    // Counts a cycle once, however many output units were compared in it; the verdict receives
    // this count.
    o << "      if " << compared << " then\n        " << checked << " := " << checked << " + 1;\n      end if;\n";
    o << "      " << cycle << " := " << cycle << " + 1;\n";
    writeBenchProgress(o, cycle, errors);
    o << "      wait until rising_edge(clk);\n";
    o << "    end loop;\n";
    // Surplus lines are looked for only when the first file ran out by itself. If another file
    // ended early, the mismatch has already been reported.
    o << "    if not " << ended << " then\n";
    for (std::size_t u = 1; u < units.size(); ++u) {
      o << "      if not endfile(" << files[u] << ") then\n";
      error("        ", "\"the file " + units[u].file + " has more lines than " + units[0].file + "\"");
      o << "      end if;\n";
    }
    o << "      null;\n    end if;\n";
    for (std::size_t u = 0; u < units.size(); ++u)
      if (!units[u].input) o << "    file_close(" << resultFiles[u] << ");\n";
  }
  writeBenchVerdict(o, checked, errors, running, iface.entity);
  o << "    std.env.finish;\n    wait;\n  end process driver;\n";
  o << "end architecture bench;\n";
  return o.str();
}

} // namespace mqx

// ---------------------------------------------------------------- the model's bench

std::vector<std::string> CModel::writeSimulationBenchFile() {
  // The interface is derived from the model at this point, so the bench describes the units as
  // they are now.
  const mqx::ModelInterface iface = mqx::ModelInterface::of(*this, GetFileName());
  const std::vector<mqx::SimBenchUnit> units = mqx::simBenchUnits(*this, iface);
  const std::string path = GetFileInModelDir(GetFileName() + "_tb.vhd");
  mqx::writeWholeFile(m_name, path, mqx::simulationBenchText(iface, units));
  RecordGeneratedFile(path, FILE_TYPE_TESTBENCH);
  std::vector<std::string> results;
  // One entry per output unit, in the order of GetInterfaceUnits. WriteAutomaticTestBenches
  // matches entries to units by counting, so both must skip exactly the input units.
  for (const mqx::SimBenchUnit& unit : units)
    if (!unit.input) results.push_back(unit.results);
  return results;
}

bool CModel::writeSimulationBench() {
  writeSimulationBenchFile();
  // Closes the handles of an earlier call before they are replaced below; otherwise they would be
  // lost while still open.
  closeUnitFiles();
  for (CInOutBase* unit : GetInterfaceUnits()) {
    std::FILE* file = OpenFileDesc(unit->getSTMFileDesc(), "w");
    if (!file) {
      // Gives back the files opened so far, so a failure does not leave some units recording and
      // others not.
      closeUnitFiles();
      OSRLA_showErrorMessage(
          "MQX_FILE_OPEN", {{"model", m_name}, {"file", unit->getSTMFileDesc().path}, {"reason", "cannot be created"}});
    }
    unit->setStimulusFile(file);
  }
  return true;
}

// Can be called repeatedly: clearing the pointer makes a second call pass over the unit, and
// StepTestbench writes nothing for it from then on.
void CModel::closeUnitFiles() {
  for (CFuncUnit* unit : m_units)
    if (auto* io = dynamic_cast<CInOutBase*>(unit))
      if (std::FILE* file = io->getStimulusFile()) {
        std::fclose(file);
        io->setStimulusFile(nullptr);
      }
}

// Adds one record per unit that has an open file; before writeSimulationBench has opened any, the
// step does nothing.
void CModel::StepTestbench() {
  try {
    for (CFuncUnit* unit : m_units)
      if (auto* io = dynamic_cast<CInOutBase*>(unit))
        if (std::FILE* file = io->getStimulusFile()) io->writeStimulusRecord(file);
  } catch (const OSRLAException& e) {
    // The handler decides whether the error has been dealt with; if it returns false, the original
    // exception travels on to the caller.
    if (!ReportCycleError(e.getMessage())) throw;
  }
}
