// Importing netlists in-process: the netlist-import MEX function
// pdc_ostrel_ParseVo, called as MATLAB calls it, in the MATLAB layer's own
// host (which finds the module in the build's lib/mex/).
//
//   example_netlist_import [<expected.txt> <netlist folder> <cell-name map.xml>]
//
// By default: expected.txt beside this source, the shipped netlists of
// tests/ketrel/data/netlists/ and the build's ketrel/KetrelCMap.xml. Each
// netlist is copied into a scratch folder and imported there; its four
// results must be those expected.txt gives (worked out by hand from the
// netlists), and the call must have saved the netlist's database
// (<netlist>.simdb) and written the entity-import file
// (<top>_import.entityimport) into the folder given as Path.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "example.h"
#include "matlab/host.h"
#include "matrix.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

std::string text(const mxArray* array) {
  char* chars = array ? mxArrayToString(array) : nullptr;
  const std::string out = chars ? chars : "(not a text)";
  mxFree(chars);
  return out;
}

} // namespace

int main(int argc, char** argv) {
  const std::string name = "netlist_import";
  const std::string table = argc > 3 ? argv[1] : OSTREL_SOURCE_DIR "/examples/netlist_import/expected.txt";
  const fs::path netlists = argc > 3 ? argv[2] : OSTREL_SOURCE_DIR "/tests/ketrel/data/netlists";
  const std::string map = argc > 3 ? argv[3] : OSTREL_BUILD_DIR "/ketrel/KetrelCMap.xml";

  matlab::Host host;
  example::ScratchFolder scratch(name);
  std::ifstream rows(table);
  if (!rows) return example::fail(name, "cannot read " + table);
  int imported = 0;
  for (std::string line; std::getline(rows, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> row = split(line, '|');
    if (row.size() != 5) return example::fail(name, "a line of " + table + " without five fields: " + line);
    const std::string netlist = (scratch.path() / row[0]).string();
    std::error_code error;
    fs::copy_file(netlists / row[0], netlist, error);
    if (error) return example::fail(name, "cannot copy " + (netlists / row[0]).string() + ": " + error.message());

    // [Feedthrough_data, input_types, output_types, top_level_name] =
    //   pdc_ostrel_ParseVo(VO, XML, Path, input_types, output_types,
    //                      ostrel_library, is_vastcore, calculate_feedthrough)
    std::vector<matlab::ArrayPtr> args;
    for (const std::string& a : {netlist, map, scratch.path().string(), std::string("-"), std::string("-"),
                                 std::string(""), std::string("false"), std::string("true")})
      args.emplace_back(mxCreateString(a.c_str()));
    const matlab::CallResult r =
        host.call("pdc_ostrel_ParseVo", 4, {args[0].get(), args[1].get(), args[2].get(), args[3].get(),
                                            args[4].get(), args[5].get(), args[6].get(), args[7].get()});
    if (!r.ok) return example::fail(name, row[0] + ": " + r.identifier + ": " + r.error);
    const char* labels[] = {"Feedthrough_data", "input_types", "output_types", "top_level_name"};
    for (int i = 0; i < 4; ++i) {
      const std::string got = text(r.outputs[static_cast<size_t>(i)].get());
      std::printf("%s %s: '%s'\n", row[0].c_str(), labels[i], got.c_str());
      if (got != row[static_cast<size_t>(i) + 1])
        return example::fail(name, row[0] + ": " + labels[i] + " is '" + got + "', expected '" +
                                       row[static_cast<size_t>(i) + 1] + "'");
    }
    if (!fs::exists(netlist + ".simdb")) return example::fail(name, "no database beside " + netlist);
    if (!fs::exists(scratch.path() / (row[4] + "_import.entityimport")))
      return example::fail(name, "no entity-import file " + row[4] + "_import.entityimport");
    ++imported;
  }
  if (imported == 0) return example::fail(name, table + " names no netlist");
  return example::pass(name, std::to_string(imported) +
                                 " netlists imported in-process with the results worked out by hand, "
                                 "their databases and entity-import files written");
}
