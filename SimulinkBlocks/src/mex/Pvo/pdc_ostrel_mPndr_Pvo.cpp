// pdc_ostrel_mPndr_Pvo (also built as pdc_ostrel_mPndr_PvoIp): tells MATLAB the
// interface of a gate-level Verilog netlist.
//
//   [ninput, noutput, nclock, input_port_names, output_port_names, clock_names,
//    top_level_name, top_clockname, inptbwl, outptbwl]
//       = pdc_ostrel_mPndr_Pvo('<design>.vo', 'KetrelCMap.xml')
//
// The netlist is read with the netlist front end and the given cell-name map;
// its database is saved beside it (the netlist path followed by ".simdb") and
// the front end's messages are printed in the command window. Clock ports are
// not in the port lists; they are counted and named with the clocks. Name and
// width lists hold every entry followed by one blank. When the netlist is not
// read, the counts are 0, the two port-name lists one blank and the other
// texts empty; the call still succeeds, and the reason reaches the caller as
// a warning whose identifier names its kind (pdc_ostrel_mPndr_Pvo:notFound,
// :notReadable, :notText, :mapNotRead, :parseError, :notWritable). A netlist that is read
// but whose database cannot be written beside it (a read-only folder) gives
// its interface and the warning :notWritable.
//
// The source is built for the in-process MATLAB layer and for GNU Octave.

#include "mex.h"

#include "../mex_text_argument.h"

#include "ketrel/export_gateway.h"
#include "ketrel/netlist_import.h"
#include "ketrel/voparser.h"

#include <memory>
#include <string>

// SystemC's library, which the simulator's gateway brings along, asks the
// process for sc_main; a host without one (octave-cli) gets this empty one.
extern "C" __attribute__((visibility("default"))) int sc_main(int, char**) { return 0; }

namespace {

void printUsage() {
  mexPrintf(" pdc_ostrel_mPndr_Pvo\n\n");
  mexPrintf("    Usage [ninput, noutput, nclock, input_port_names, output_port_names, clock_names, top_level_name, "
            "top_clockname, inptbwl, outptbwl] = pdc_ostrel_mPndr_Pvo('<design>.vo', 'KetrelCMap.xml')\n\n");
  mexPrintf("       ninput            : number of input port\n");
  mexPrintf("       noutput           : number of output port\n");
  mexPrintf("       nclock            : number of clocks (all tied to implicit clock) \n");
  mexPrintf("       input_port_names  : Input port names ['Port 0' ' ' 'Port n']\n");
  mexPrintf("       output_port_names : Output port names ['Port 0' ' ' 'Port n']\n");
  mexPrintf("       clock_names       : Clock names ['Clock 0' ' ' 'Clock n']\n");
  mexPrintf("       top_level_name    : Name of the verilog top level module\n\n");
  mexPrintf("       top_clockname     : Clock name for determining clock domain\n\n");
  mexPrintf("       inptbwl           : Input port bit-widths ['width 0' ' ' 'width n']\n\n");
  mexPrintf("       outptbwl          : Output port bit-widths ['width 0' ' ' 'width n']\n\n");
}

struct Interface {
  double ninput = 0;
  double noutput = 0;
  double nclock = 0;
  std::string inputNames = " ";
  std::string outputNames = " ";
  std::string clockNames;
  std::string topLevelName;
  std::string topClockName;
  std::string inputWidths;
  std::string outputWidths;
  // Why the netlist was not read, or its database not written: the mnemonic
  // of the warning's identifier and the reason (both empty when neither).
  std::string problemId;
  std::string problem;
};

Interface queryInterface(const std::string& netlistPath, const std::string& mapPath) {
  Interface result;
  // A file that is not text is not parsed; one that cannot be opened is
  // handed to the front end, which reports that it cannot open it.
  const NetlistFileProblem file = CheckNetlistFile(netlistPath, result.problemId, result.problem);
  if (file == NetlistFileProblem::kNotText) return result;
  // The context parses into a new database, saves it beside the netlist when
  // the parse succeeded and prints the front end's messages under the
  // design name it takes from the path.
  KetrelContext context;
  auto [parser, parsed] = context.ImportNetlist(netlistPath, mapPath);
  if (file != NetlistFileProblem::kNone) return result;
  if (!parsed || !parser) {
    DescribeParseFailure(parser.get(), netlistPath, mapPath, result.problemId, result.problem);
    return result;
  }
  if (!context.DatabaseSaved()) {
    result.problemId = "notWritable";
    result.problem = "the folder of netlist file '" + netlistPath + "' takes no new file: its database '" +
                     netlistPath + ".simdb' cannot be written";
  }
  const int inputs = parser->GetNumInputs();
  const int outputs = parser->GetNumOutputs();
  result.ninput = inputs;
  result.noutput = outputs;
  result.nclock = parser->GetNumClocks();
  result.topLevelName = parser->GetModuleName();
  result.clockNames = parser->GetClockNames();
  result.topClockName = parser->GetFirstClockName();
  result.inputNames.clear();
  result.outputNames.clear();
  for (int i = 0; i < inputs; ++i) {
    result.inputNames += parser->GetInputName(i) + " ";
    result.inputWidths += std::to_string(parser->GetInputWidth(i)) + " ";
  }
  for (int i = 0; i < outputs; ++i) {
    result.outputNames += parser->GetOutputName(i) + " ";
    result.outputWidths += std::to_string(parser->GetOutputWidth(i)) + " ";
  }
  return result;
}

} // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 2 || nlhs > 10) {
    printUsage();
    return;
  }
  const std::string netlistPath = mexTextArgument(prhs[0]);
  const std::string mapPath = mexTextArgument(prhs[1]);
  const Interface found = queryInterface(netlistPath, mapPath);
  if (!found.problemId.empty())
    mexWarnMsgIdAndTxt(("pdc_ostrel_mPndr_Pvo:" + found.problemId).c_str(), "%s", found.problem.c_str());

  const double counts[] = {found.ninput, found.noutput, found.nclock};
  const std::string* texts[] = {&found.inputNames,   &found.outputNames,  &found.clockNames, &found.topLevelName,
                                &found.topClockName, &found.inputWidths, &found.outputWidths};
  const int wanted = nlhs < 1 ? 1 : nlhs;
  for (int i = 0; i < wanted; ++i)
    plhs[i] = i < 3 ? mxCreateDoubleScalar(counts[i]) : mxCreateString(texts[i - 3]->c_str());
}
