// The netlist simulator through its gateway, as a block model drives it: a
// netlist is imported (parsed and saved as its simulation database), loaded
// into the gateway, and run clock cycle by clock cycle with inputs written
// and outputs read between the cycles.
//
//   example_netlist_gateway [<netlist.vo> [<cell-name map.xml>]]
//
// By default the netlist is tests/ketrel/data/netlists/hand_datapath.vo of
// the checkout and the map the build's ketrel/KetrelCMap.xml. The netlist is
// copied into a scratch folder first (its database is written beside it).
//
// What it checks holds for any netlist, from what the netlist itself does:
// - the gateway's feed-through flags against the netlist's behaviour
//   between clock edges: each input whose change alone alters an output
//   while no clock edge comes (a run of 0 cycles) must be flagged; the
//   inputs flagged but never seen to do so are named;
// - the clocked run: the same cycles on a second load of the database give
//   the same outputs, cycle for cycle.
// For hand_datapath (its module name and ports) it also checks every cycle
// against what the netlist computes, read off hand_datapath.vo: on each
// rising clock edge with en[0] set, the 9-bit register takes
//     sum = {a[6:0], ~b[7]} + b + 1      (9 bits, unsigned)
// and holds its value while en[0] is clear; sum_q is the register and
// parity the exclusive or of its nine bits, compared in machine integers.

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "example.h"
#include "ketrel/export_gateway.h"
#include "ketrel/voparser.h"
#include "matlab/host.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage = "usage: example_netlist_gateway [<netlist.vo> [<cell-name map.xml>]]\n";

struct Port {
  std::string name;
  int width;
};

// A gateway loaded with the netlist's database, every input and output
// bound by name in the order of the lists.
// Memories read their initialisation files from the netlist's own folder.
std::unique_ptr<ExportKetrelC_Gateway> load(const std::string& netlist, const std::string& hexFolder,
                                            const std::vector<Port>& inputs, const std::vector<Port>& outputs,
                                            std::vector<bool>& feedthrough) {
  auto gateway = std::make_unique<ExportKetrelC_Gateway>();
  gateway->ExportSetHexFileDirectory(hexFolder);
  std::vector<std::string> in, out;
  for (const Port& p : inputs) in.push_back(p.name);
  for (const Port& p : outputs) out.push_back(p.name);
  gateway->ExportAddInputNames(in);
  gateway->ExportAddOutputNames(out);
  feedthrough.assign(in.size(), false);
  if (gateway->ExportSetupModels(netlist, false, static_cast<int>(in.size()), in, feedthrough, true)) return nullptr;
  return gateway;
}

// Values as bit strings, most significant bit first, at the port's width.
std::string randomBits(std::mt19937_64& rng, int width) {
  std::string bits;
  for (int i = 0; i < width; ++i) bits += static_cast<char>('0' + (rng() & 1u));
  return bits;
}

bool write(ExportKetrelC_Gateway& g, int index, const std::string& bits) {
  const int w = static_cast<int>(bits.size());
  sc_dt::sc_ufix value(w, w);
  for (int i = 0; i < w; ++i) value[i] = bits[static_cast<std::size_t>(w - 1 - i)] == '1';
  return g.ExportWriteUnsignedWideInput(index, value);
}

std::vector<std::string> readAll(ExportKetrelC_Gateway& g, const std::vector<Port>& outputs) {
  std::vector<std::string> values;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    sc_dt::sc_ufix value(outputs[k].width, outputs[k].width);
    g.ExportReadUnsignedWideOutput(value, static_cast<int>(k));
    std::string bits;
    for (int i = outputs[k].width - 1; i >= 0; --i) bits += value[i] ? '1' : '0';
    values.push_back(bits);
  }
  return values;
}

} // namespace

int main(int argc, char** argv) {
  const std::string name = "netlist_gateway";
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // At most a netlist and a map, neither an option.
  bool usable = argc <= 3;
  for (int k = 1; k < argc && usable; ++k) usable = argv[k][0] != '-';
  if (!usable) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string source = argc > 1 ? argv[1] : OSTREL_SOURCE_DIR "/tests/ketrel/data/netlists/hand_datapath.vo";
  const std::string map = argc > 2 ? argv[2] : OSTREL_BUILD_DIR "/ketrel/KetrelCMap.xml";
  for (const std::string& file : {source, map}) {
    std::error_code ignored;
    if (!fs::is_regular_file(file, ignored)) {
      std::fprintf(stderr, "example_netlist_gateway: no file '%s'\n%s", file.c_str(), kUsage);
      return 2;
    }
  }

  // The library-module cells (counters, memories, adders of the module
  // library) load their models from the build's tree unless the caller
  // names another.
  setenv("FABRIX_ROOTDIR_OVERRIDE", OSTREL_BUILD_DIR "/vexl", 0);

  // The gateway prints its messages through the MATLAB layer's console:
  // a host of our own stands in for MATLAB.
  matlab::Host host;
  matlab::CurrentHost current(host);
  example::ScratchFolder scratch(name);
  const std::string netlist = (scratch.path() / fs::path(source).filename()).string();
  std::error_code copyError;
  fs::copy_file(source, netlist, copyError);
  if (copyError) return example::fail(name, "cannot copy " + source + ": " + copyError.message());

  // 1. Import: parse the netlist with the cell-name map and save its
  //    database as <netlist>.simdb. The parser names the ports; the
  //    clocks are driven by the runs, not written.
  std::vector<Port> inputs, outputs;
  std::string module;
  {
    KetrelContext importer;
    auto [parser, parsed] = importer.ImportNetlist(netlist, map);
    if (!parsed || !importer.DatabaseSaved())
      return example::fail(name, "the netlist was not imported: " + (parser ? parser->GetErrorText() : "") +
                                     host.console());
    const std::string clocks = " " + parser->GetClockNames();
    for (int k = 0; k < parser->GetNumInputs(); ++k)
      if (clocks.find(" " + parser->GetInputName(k) + " ") == std::string::npos)
        inputs.push_back({parser->GetInputName(k), parser->GetInputWidth(k)});
    for (int k = 0; k < parser->GetNumOutputs(); ++k)
      outputs.push_back({parser->GetOutputName(k), parser->GetOutputWidth(k)});
    module = parser->GetModuleName();
  }
  if (inputs.empty() || outputs.empty()) return example::fail(name, module + " has no input or no output to drive");

  // 2. Set up the gateway: the design's inputs and outputs by name, in the
  //    order the writes and reads below number them. Without a port
  //    formatter the values cross as the ports' raw bit patterns.
  const std::string hexFolder = fs::absolute(source).parent_path().string();
  std::vector<bool> feedthrough;
  std::unique_ptr<ExportKetrelC_Gateway> gateway = load(netlist, hexFolder, inputs, outputs, feedthrough);
  if (!gateway) return example::fail(name, "the gateway could not load the database: " + host.console());

  // 3. The feed-through flags against the netlist's behaviour between
  //    clock edges: from random inputs, settled (a run of 0 cycles), each
  //    input alone takes another random value and settles; an output that
  //    changes shows a path without a register.
  std::mt19937_64 rng(20261229);
  std::vector<bool> seen(inputs.size(), false);
  std::vector<std::string> reached(inputs.size());  // the first output seen to change
  constexpr int kTrials = 24;
  for (int t = 0; t < kTrials; ++t) {
    std::vector<std::string> values;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      values.push_back(randomBits(rng, inputs[k].width));
      if (write(*gateway, static_cast<int>(k), values.back()))
        return example::fail(name, "writing " + inputs[k].name + " failed: " + host.console());
    }
    if (gateway->ExportRun(0)) return example::fail(name, "the run failed: " + host.console());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      // Read again before each change: a cell that keeps state between
      // edges (a latch, an asynchronous clear) may keep what the change of
      // an earlier input did.
      const std::vector<std::string> settled = readAll(*gateway, outputs);
      write(*gateway, static_cast<int>(k), randomBits(rng, inputs[k].width));
      gateway->ExportRun(0);
      const std::vector<std::string> now = readAll(*gateway, outputs);
      for (std::size_t j = 0; j < outputs.size() && !seen[k]; ++j)
        if (now[j] != settled[j]) {
          seen[k] = true;
          reached[k] = outputs[j].name;
        }
      write(*gateway, static_cast<int>(k), values[k]);
      gateway->ExportRun(0);
    }
  }
  std::string flaggedUnseen;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    if (seen[k] && !feedthrough[k])
      return example::fail(name, "input " + inputs[k].name + " changes the output " + reached[k] +
                                     " between clock edges but is not flagged feed-through");
    if (!seen[k] && feedthrough[k]) flaggedUnseen += (flaggedUnseen.empty() ? "" : ", ") + inputs[k].name;
  }
  std::string flagged;
  for (std::size_t k = 0; k < inputs.size(); ++k)
    if (feedthrough[k]) flagged += (flagged.empty() ? "" : ", ") + inputs[k].name;

  // 4. Run: each cycle writes the inputs, settles them through the logic
  //    (a run of 0 cycles), clocks once (a run of 1 cycle: the clock edge
  //    takes the settled values, then the logic settles again) and reads the
  //    outputs. Without the settle, an edge takes the values the inputs of
  //    the cycle before settled to, as the block models' step does. A
  //    second load of the database runs the same cycles from the start.
  std::vector<bool> again;
  std::unique_ptr<ExportKetrelC_Gateway> second = load(netlist, hexFolder, inputs, outputs, again);
  if (!second) return example::fail(name, "the second load failed: " + host.console());
  if (again != feedthrough) return example::fail(name, "a second load gave other feed-through flags");
  std::unique_ptr<ExportKetrelC_Gateway> first = load(netlist, hexFolder, inputs, outputs, again);
  if (!first) return example::fail(name, "the first clocked load failed: " + host.console());

  const bool datapath = module == "hand_datapath" && inputs.size() == 4 && inputs[0].name == "a" &&
                        inputs[1].name == "b" && inputs[3].name == "en" && outputs[0].name == "sum_q" &&
                        outputs[1].name == "parity";
  struct Cycle {
    unsigned a, b, en;
  };
  const Cycle datapathCycles[] = {{0x12, 0x34, 1}, {0xFF, 0xFF, 1}, {0x80, 0x7F, 1}, {0x01, 0x02, 0},
                                  {0x55, 0xAA, 0}, {0x7F, 0x80, 1}, {0x00, 0x00, 1}, {0xC3, 0x3C, 1}};
  constexpr int kCycles = 8;
  unsigned expected = 0;  // the register: what the formula says it holds
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    std::vector<std::string> values;
    for (const Port& p : inputs) values.push_back(randomBits(rng, p.width));
    if (datapath) {
      const Cycle& c = datapathCycles[cycle];
      values[0] = std::bitset<8>(c.a).to_string();
      values[1] = std::bitset<8>(c.b).to_string();
      values[2] = "0";
      values[3] = std::bitset<4>(c.en).to_string();
    }
    std::vector<std::string> read[2];
    ExportKetrelC_Gateway* both[2] = {first.get(), second.get()};
    for (int g = 0; g < 2; ++g) {
      for (std::size_t k = 0; k < inputs.size(); ++k) write(*both[g], static_cast<int>(k), values[k]);
      if (both[g]->ExportRun(0) || both[g]->ExportRun(1)) return example::fail(name, "the run failed: " + host.console());
      read[g] = readAll(*both[g], outputs);
    }
    std::string line = "cycle " + std::to_string(cycle + 1) + ":";
    for (std::size_t k = 0; k < outputs.size(); ++k) line += " " + outputs[k].name + "=" + read[0][k];
    std::printf("%s\n", line.c_str());
    if (read[0] != read[1]) return example::fail(name, "cycle " + std::to_string(cycle + 1) +
                                                           " differs between two loads of the same database");
    if (datapath) {
      const Cycle& c = datapathCycles[cycle];
      if (c.en & 1u) expected = ((((c.a & 0x7Fu) << 1) | ((~c.b >> 7) & 1u)) + c.b + 1u) & 0x1FFu;
      const unsigned expectedParity = std::bitset<9>(expected).count() & 1u;
      if (std::bitset<9>(read[0][0]).to_ulong() != expected || read[0][1] != std::to_string(expectedParity))
        return example::fail(name, "cycle " + std::to_string(cycle + 1) + ": sum_q " + read[0][0] + ", parity " +
                                       read[0][1] + " where the formula gives " + std::bitset<9>(expected).to_string() +
                                       ", " + std::to_string(expectedParity));
    }
  }
  if (!host.console().empty()) return example::fail(name, "the simulator printed: " + host.console());
  std::string evidence = module + ": " + std::to_string(inputs.size()) + " inputs, " + std::to_string(outputs.size()) +
                         " outputs; feed-through flagged for " + (flagged.empty() ? "none" : flagged) +
                         ", every input seen to change an output between clock edges among them";
  if (!flaggedUnseen.empty()) evidence += " (" + flaggedUnseen + " flagged, not seen to)";
  evidence += "; " + std::to_string(kCycles) + " clock cycles the same on two loads of its database";
  if (datapath)
    evidence += ", sum_q and parity equal the formula in machine integers, the register held while en[0] was clear";
  return example::pass(name, evidence);
}
