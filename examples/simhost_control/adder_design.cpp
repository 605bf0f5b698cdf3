// A model of the simulation host with the advanced blockset's control block
// and primitive blocks: the control block generates the device subsystem's
// VHDL and its test bench while the primitive blocks simulate the design;
// the channel blocks record the subsystem's stimulus and response, and GHDL
// runs the generated bench on those records.
//
//   example_simhost_control
//
// The model "top": the control block, a Signals block and the subsystem
// "dut" with its Device block. Inside dut, a channel in (valid, channel and
// the data a and b, 16 bits with 8 fraction bits), an adder of a and b and a
// channel out (valid, channel and the sum). Sources at the top feed dut and
// recorders take its outputs. The design parameters (a parameter file in
// the scratch folder) name the RTL directory and ask for the hardware and
// its automatic test bench, at 200 MHz.
//
// Checks: the recorded sum of every step is a + b of the step `latency`
// cycles before (the channel out writes the latency of the generated
// hardware back to its block), computed in the machine's doubles, exact at
// these magnitudes; and the generated bench passes in GHDL on the host's
// records ("checked N cycles, 0 errors").

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "example.h"
#include "matlab/host.h"
#include "matrix.h"
#include "mqx_sfunc_common/sim_parameters.h"
#include "parameters/param_keys.h"
#include "parameters/parameter_manager.h"
#include "simhost/model.h"
#include "simhost/simulation.h"

namespace fs = std::filesystem;

namespace {

const std::string kProduct = "Ostrel Advanced Blockset ";
constexpr int kSteps = 100;

// A primitive block (the module mqx_prim) with its eleven dialog
// parameters: kind, input and output counts, then the type settings, left
// at their defaults here (the output types are inferred).
simhost::SFunctionBlock& primitive(simhost::Model& m, const std::string& path, const std::string& kind,
                                   int inputs, int outputs) {
  return m
      .addSFunction(path, "mqx_prim",
                    {"'" + kind + "'", std::to_string(inputs), std::to_string(outputs), "4", "''", "0",
                     "'Truncate'", "0", "'None'", "0", "0"})
      .maskType(kProduct + "primitive")
      .functionName(kind)
      .referenceBlock("advanced_lib/" + kind)
      .dialogParameterName(10, "value")
      .dialogParameterName(6, "rndmethod")
      .dialogParameterName(8, "satmethod");
}

// The latency that the channel out wrote back to its block ("latency").
int writtenLatency(simhost::Simulation& sim, const std::string& block) {
  int latency = -1;
  for (const auto& call : sim.host().calls("set_param")) {
    char* who = mxArrayToString(call.arguments[0].get());
    char* what = mxArrayToString(call.arguments[1].get());
    char* value = mxArrayToString(call.arguments[2].get());
    if (who && what && value && block == who && std::string(what) == "latency") latency = std::atoi(value);
    mxFree(who);
    mxFree(what);
    mxFree(value);
  }
  return latency;
}

} // namespace

int main() {
  const std::string name = "simhost_control";
  example::ScratchFolder scratch(name);
  const fs::path rtl = scratch.path() / "rtl";

  // 1. The design parameters: the defaults, with the RTL directory, the
  //    hardware and its test bench asked for and the clock at 200 MHz.
  const std::string parameterFile = (scratch.path() / "design.xml").string();
  {
    parameters::ReadWriteParameterManager manager(parameters::getParameterDefaultFilePath(),
                                                  parameters::getParameterXSDFilePath());
    manager.updateParam(param::HW_DEST_DIR, rtl.string());
    manager.updateParam(param::GENERATE_HARDWARE, "true");
    manager.updateParam(param::CREATE_ATBS, "true");
    manager.updateParam(param::CLOCK_FREQUENCY, "200");
    manager.writeToFile(parameterFile);
  }
  SimParameters::setParameterFile(parameterFile);
  SimParameters::resetInstance();

  // 2. The model. Stimulus: seeded values of a and b (multiples of 2^-8
  //    below 32 in magnitude, so that their sum needs no more than the
  //    16-bit format holds), data valid except every seventh step, the
  //    channel counting 0 to 3.
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> stored(-(1 << 12), (1 << 12) - 1);
  std::vector<double> a, b, valid, channel;
  for (int k = 0; k < kSteps; ++k) {
    a.push_back(std::ldexp(stored(gen), -8));
    b.push_back(std::ldexp(stored(gen), -8));
    valid.push_back(k % 7 == 3 ? 0.0 : 1.0);
    channel.push_back(k % 4);
  }
  simhost::Model m("top");
  m.addSFunction("top/Control", "mqx_control", std::vector<std::string>(25, "0"))
      .maskType(kProduct + "Control Block")
      .referenceBlock("advanced_lib/Control Block")
      .functionName("mqx_control")
      .priority(1000);
  m.addSubsystem("top/Signals").maskType(kProduct + "Signals Block");
  m.addSubsystem("top/dut");
  m.addSubsystem("top/dut/Device").maskType(kProduct + "Device Block");
  primitive(m, "top/dut/synth", "SynthInfo", 0, 0).param("style", "1");
  const struct {
    const char* name;
    simhost::DataType type;
    const std::vector<double>& values;
  } inputs[] = {{"v", simhost::booleanType(), valid},
                {"c", simhost::fixdt(false, 8, 0), channel},
                {"a", simhost::fixdt(true, 16, 8), a},
                {"b", simhost::fixdt(true, 16, 8), b}};
  auto& cin = primitive(m, "top/dut/cin", "ChannelIn", 4, 4);
  for (int i = 0; i < 4; ++i) {
    const std::string port = inputs[i].name;
    auto& source = m.addSource("top/" + port, inputs[i].type, inputs[i].values);
    m.addInport("top/dut/" + port, i + 1);
    m.connect(source.out(0), m.find("top/dut")->in(i));
    m.connect(m.find("top/dut/" + port)->out(0), cin.in(i));
  }
  auto& add = primitive(m, "top/dut/add", "Add", 2, 1);
  m.connect(cin.out(2), add.in(0));
  m.connect(cin.out(3), add.in(1));
  auto& cout = primitive(m, "top/dut/cout", "ChannelOut", 3, 3);
  cout.param("latency", "0").param("latencyCorrection", "0");
  m.connect(cin.out(0), cout.in(0));
  m.connect(cin.out(1), cout.in(1));
  m.connect(add.out(0), cout.in(2));
  std::vector<simhost::Recorder*> recorders;
  const char* outputs[] = {"qv", "qc", "q"};
  for (int i = 0; i < 3; ++i) {
    auto& outport = m.addOutport(std::string("top/dut/") + outputs[i], i + 1);
    m.connect(cout.out(i), outport.in(0));
    recorders.push_back(&m.addRecorder(std::string("top/r_") + outputs[i]));
    m.connect(m.find("top/dut")->out(i), recorders.back()->in(0));
  }

  // 3. Simulate. The control block generates the hardware as the model
  //    starts, and writes the benches when it terminates.
  {
    simhost::Simulation sim(m);
    if (!sim.run(kSteps)) return example::fail(name, "the simulation stopped: " + sim.errorText());
    const int latency = writtenLatency(sim, "top/dut/cout");
    if (latency < 0) return example::fail(name, "the channel out wrote no latency");
    const std::vector<double> q = recorders[2]->values(), qv = recorders[0]->values();
    if (q.size() != kSteps || qv.size() != kSteps) return example::fail(name, "the recorders missed steps");
    for (int k = 0; k < kSteps; ++k) {
      const bool ready = k >= latency;
      const double sum = ready ? a[k - latency] + b[k - latency] : 0.0;
      const double v = ready ? valid[k - latency] : 0.0;
      if (q[k] != sum || qv[k] != v)
        return example::fail(name, "step " + std::to_string(k) + ": the host gives " + std::to_string(q[k]) +
                                       ", the machine " + std::to_string(sum));
    }
    std::printf("the host's %d steps of q = a + b match the machine's sums at latency %d\n", kSteps, latency);
  }
  SimParameters::setParameterFile("");
  SimParameters::resetInstance();

  // 4. GHDL: every VHDL file of the top model's file list, in its order,
  //    then the bench of dut, run on the records the channel blocks wrote.
  std::ifstream list(rtl / "top_files.txt");
  std::string files;
  for (std::string line; std::getline(list, line);)
    if (fs::path(line).extension() == ".vhd") files += " '" + (fs::path(line).is_absolute() ? fs::path(line) : rtl / line).string() + "'";
  if (files.empty()) return example::fail(name, "no VHDL files listed in " + (rtl / "top_files.txt").string());
  const std::string log = (scratch.path() / "ghdl.log").string();
  const std::string command = "cd '" + rtl.string() + "' && ghdl -a --std=08" + files +
                              " > '" + log + "' 2>&1 && ghdl -e --std=08 top_dut_tb >> '" + log +
                              "' 2>&1 && ghdl -r --std=08 top_dut_tb --ieee-asserts=disable-at-0 >> '" + log + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  std::string verdict, line;
  while (std::getline(in, line))
    if (const auto at = line.find("checked "); at != std::string::npos) verdict = line.substr(at);
  if (status != 0 || verdict.find(" 0 errors") == std::string::npos || verdict.find("checked 0 ") == 0)
    return example::fail(name, "GHDL (status " + std::to_string(status) + "): " + (verdict.empty() ? line : verdict));
  return example::pass(name, std::to_string(kSteps) + " host steps of a + b equal the machine's sums; the generated "
                                                     "bench in GHDL: " + verdict);
}
