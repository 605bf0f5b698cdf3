// pdc_ostrel_ParseVo: imports a netlist for the blockset's MATLAB code.
//
// [Feedthrough_data input_types output_types top_level_name] =
//     pdc_ostrel_ParseVo(VO, XML, Path, input_types, output_types,
//                        ostrel_library, is_vastcore, calculate_feedthrough)
//
// Built twice from this source: for the MATLAB layer and for GNU Octave.
#include <new>
#include <string>

#include "ketrel/netlist_import.h"
#include "mex.h"

// SystemC's library (linked by the simulator) asks the process for sc_main;
// a host without one gets it from here.
extern "C" __attribute__((visibility("default"))) int sc_main(int, char**) { return 0; }

namespace {

void PrintUsage() {
    mexPrintf(" pdc_ostrel_ParseVo\n\n");
    mexPrintf("Usage: [Feedthrough_data input_types output_types top_level_name] = pdc_ostrel_ParseVo(VO XML Path "
              "input_types output_types ostrel_library is_vastcore calculate_feedthrough)\n\n");
    mexPrintf("\tVO = Fabrix Suite KetrelC .vo Verilog output\n");
    mexPrintf("\tXML = KetrelCMap.xml for Verilog->KetrelC name translation\n");
    mexPrintf("\tPath = path to folder where output files should be placed\n");
    mexPrintf("\tinput_types string e.g  'bssfu' <if '-', ignored>\n");
    mexPrintf("\toutput_types string <if '-', ignored>\n");
    mexPrintf("\tostrel_library path e.g. q:\\fabrix\\lib\n");
    mexPrintf("\tis vastcore <'true' if it is>\n");
    mexPrintf("\tperform feedthrough analysis - if true, will try to identify feedthrough paths\n");
}

// The argument as text: its column count plus one byte, as mxGetString
// fills it (an argument that is not a character row reads empty or cut).
std::string Text(const mxArray* argument) {
    const size_t size = mxGetN(argument) + 1;
    char* buffer = static_cast<char*>(mxCalloc(size, 1));
    mxGetString(argument, buffer, mwSize(size));
    std::string text(buffer);
    mxFree(buffer);
    return text;
}

bool IsTrue(const std::string& text) { return text == "true" || text == "TRUE"; }

} // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                                   const mxArray* prhs[]) {
    if (nrhs != 8 || nlhs != 4) {
        PrintUsage();
        return;
    }
    NetlistImportRequest request;
    NetlistImportResult result;
    bool imported = false, outOfMemory = false;
    try {
        request.netlistPath = Text(prhs[0]);
        request.mapPath = Text(prhs[1]);
        request.outputFolder = Text(prhs[2]);
        request.inputTypes = Text(prhs[3]);
        request.outputTypes = Text(prhs[4]);
        (void)Text(prhs[5]);  // the library folder: accepted, not used
        request.isIpCore = IsTrue(Text(prhs[6]));
        request.computeFeedthrough = IsTrue(Text(prhs[7]));
        imported = ImportNetlistFile(request, result);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    // The error is raised outside the handler, as a host may leave the call
    // without unwinding.
    if (outOfMemory)
        mexErrMsgIdAndTxt("pdc_ostrel_ParseVo:outOfMemory", "the import of netlist file '%s' ran out of memory",
                          request.netlistPath.c_str());
    // A failure ends the call with an error whose identifier names its kind
    // and whose message its reason, after the texts the import printed.
    if (!imported)
        mexErrMsgIdAndTxt(("pdc_ostrel_ParseVo:" + result.errorId).c_str(), "%s", result.errorText.c_str());
    plhs[0] = mxCreateString(result.feedthrough.c_str());
    plhs[1] = mxCreateString(result.inputLetters.c_str());
    plhs[2] = mxCreateString(result.outputLetters.c_str());
    plhs[3] = mxCreateString(result.topLevelName.c_str());
}
