// The netlist simulator through its gateway, as a block model drives it: a
// shipped netlist is imported (parsed and saved as its simulation database),
// loaded into the gateway, and run clock cycle by clock cycle with inputs
// written and outputs read between the cycles.
//
//   example_netlist_gateway [<netlist.vo> <cell-name map.xml>]
//
// By default the netlist is tests/ketrel/data/netlists/hand_datapath.vo of
// the checkout and the map the build's ketrel/KetrelCMap.xml. The netlist is
// copied into a scratch folder first (its database is written beside it).
//
// What the netlist computes (read off hand_datapath.vo): on each rising
// clock edge with en[0] set, the 9-bit register takes
//     sum = {a[6:0], ~b[7]} + b + 1      (9 bits, unsigned)
// and holds its value while en[0] is clear; sum_q is the register and
// parity the exclusive or of its nine bits. The example checks every cycle
// against that formula in machine integers.

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "example.h"
#include "ketrel/export_gateway.h"
#include "ketrel/voparser.h"
#include "matlab/host.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const std::string name = "netlist_gateway";
  const std::string source = argc > 2 ? argv[1] : OSTREL_SOURCE_DIR "/tests/ketrel/data/netlists/hand_datapath.vo";
  const std::string map = argc > 2 ? argv[2] : OSTREL_BUILD_DIR "/ketrel/KetrelCMap.xml";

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
  //    database as <netlist>.simdb.
  {
    KetrelContext importer;
    auto [parser, parsed] = importer.ImportNetlist(netlist, map);
    if (!parsed || !importer.DatabaseSaved())
      return example::fail(name, "the netlist was not imported: " + (parser ? parser->GetErrorText() : "") +
                                     host.console());
  }

  // 2. Set up the gateway: the design's inputs and outputs by name, in the
  //    order the writes and reads below number them. Without a port
  //    formatter the values cross as the ports' raw bit patterns.
  const std::vector<std::string> inputs = {"a", "b", "sel", "en"};
  ExportKetrelC_Gateway gateway;
  gateway.ExportAddInputNames(inputs);
  gateway.ExportAddOutputNames({"sum_q", "parity"});
  std::vector<bool> feedthrough(inputs.size(), false);
  if (gateway.ExportSetupModels(netlist, false, static_cast<int>(inputs.size()), inputs, feedthrough, true))
    return example::fail(name, "the gateway could not load the database: " + host.console());
  // The feed-through analysis: en only enables the register, while a, sel
  // and b reach the output "mixed" through gates.
  if (feedthrough != std::vector<bool>{true, true, true, false})
    return example::fail(name, "unexpected feed-through flags");

  // 3. Run: each cycle writes the inputs, settles them through the logic
  //    (a run of 0 cycles), clocks once (a run of 1 cycle: the clock edge
  //    takes the settled values, then the logic settles again) and reads the
  //    outputs. Without the settle, an edge takes the values the inputs of
  //    the cycle before settled to, as the block models' step does.
  struct Cycle {
    unsigned a, b, en;
  };
  const Cycle cycles[] = {{0x12, 0x34, 1}, {0xFF, 0xFF, 1}, {0x80, 0x7F, 1}, {0x01, 0x02, 0},
                          {0x55, 0xAA, 0}, {0x7F, 0x80, 1}, {0x00, 0x00, 1}, {0xC3, 0x3C, 1}};
  unsigned expected = 0;  // the register: what the formula says it holds
  int checked = 0;
  for (const Cycle& c : cycles) {
    gateway.ExportWriteInput(0, c.a);
    gateway.ExportWriteInput(1, c.b);
    gateway.ExportWriteInput(2, 0);
    gateway.ExportWriteInput(3, c.en);
    if (gateway.ExportRun(0) || gateway.ExportRun(1)) return example::fail(name, "the run failed: " + host.console());
    if (c.en & 1u) {
      expected = ((((c.a & 0x7Fu) << 1) | ((~c.b >> 7) & 1u)) + c.b + 1u) & 0x1FFu;
    }
    const double sum = gateway.ExportReadOutput(0);
    const double parity = gateway.ExportReadOutput(1);
    const unsigned expectedParity = std::bitset<9>(expected).count() & 1u;
    std::printf("a=0x%02X b=0x%02X en=%u -> sum_q=%3.0f parity=%.0f (machine: %3u, %u)\n", c.a, c.b, c.en, sum,
                parity, expected, expectedParity);
    if (sum != expected || parity != expectedParity) return example::fail(name, "the netlist differs from the formula");
    ++checked;
  }
  if (!host.console().empty()) return example::fail(name, "the simulator printed: " + host.console());
  return example::pass(name, gateway.ExportGetTopLevelName() + ": " + std::to_string(checked) +
                                 " clock cycles of sum_q and parity equal the formula in machine integers, "
                                 "the register held while en[0] was clear");
}
