// pdc_ostrel_mPndr_LocIp: the installed IP cores, as two texts.
//
//   [list_of_ip list_of_ip_path] = pdc_ostrel_mPndr_LocIp()
//
// list_of_ip holds the names of the kept cores and list_of_ip_path their
// directories in double quotes, each entry followed by one blank, in the
// order of the registry key. The source is built for the in-process MATLAB
// layer and for GNU Octave.

#include "mex.h"

#include "cregkey_ip.h"

#include <string>

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray*[]) {
  if (nrhs != 0 || nlhs > 2) {
    mexPrintf(" pdc_ostrel_mPndr_LocIp\n\n");
    mexPrintf("    Usage [list_of_ip list_of_ip_path] = pdc_ostrel_mPndr_LocIp('os_trel_directory')\n\n");
    mexPrintf("       os_trel_directory ");
    mexPrintf("       list_of_ip            ");
    mexPrintf("       list_of_ip_path       ");
    return;
  }
  std::string names, paths;
  {
    cregkey_ip reader;
    for (int i = 0; i < reader.size(); ++i) {
      names += reader.name(i) + " ";
      paths += reader.quoted_path(i) + " ";
    }
  }
  plhs[0] = mxCreateString(names.c_str());
  if (nlhs > 1) plhs[1] = mxCreateString(paths.c_str());
}
