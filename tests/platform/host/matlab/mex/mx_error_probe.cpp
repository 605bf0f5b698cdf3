// Errors in a C++ MEX function, chosen by the first argument:
//   raii        a local object whose destructor counts, then mexErrMsgTxt
//   count       prints how many such destructors ran so far
//   catch-std   mexErrMsgTxt inside a `catch (const std::exception&)`
//   call        calls a failing function with the trap flag off
//   call-trap   the same with the trap flag on: it goes on
//   id-error    mexErrMsgIdAndTxt with an identifier and a formatted text
//   id-warning  mexWarnMsgIdAndTxt likewise, then goes on
#include "mex.h"

#include <cstring>
#include <exception>

namespace {

int destructorsRun = 0;

struct Recorder {
  ~Recorder() { ++destructorsRun; }
};

} // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  (void)nlhs;
  (void)plhs;
  char name[32] = "";
  if (nrhs < 1 || mxGetString(prhs[0], name, sizeof name) != 0) mexErrMsgTxt("the first argument names a case");
  if (!std::strcmp(name, "raii")) {
    Recorder recorder;
    mexErrMsgTxt("raii error");
  } else if (!std::strcmp(name, "count")) {
    mexPrintf("destructors %d\n", destructorsRun);
  } else if (!std::strcmp(name, "catch-std")) {
    try {
      mexErrMsgTxt("not swallowed");
    } catch (const std::exception&) {
      mexPrintf("swallowed\n");
    }
    mexPrintf("went on\n");
  } else if (!std::strcmp(name, "call")) {
    mexCallMATLAB(0, nullptr, 0, nullptr, "ostrel_probe_fail");
    mexPrintf("went on\n");
  } else if (!std::strcmp(name, "call-trap")) {
    mexSetTrapFlag(1);
    int ret = mexCallMATLAB(0, nullptr, 0, nullptr, "ostrel_probe_fail");
    mexPrintf("went on %d\n", ret);
  } else if (!std::strcmp(name, "id-error")) {
    mexErrMsgIdAndTxt("probe:failed", "failed %d times in %s", 3, "a loop");
  } else if (!std::strcmp(name, "id-warning")) {
    mexWarnMsgIdAndTxt("probe:warned", "warned %d times", 2);
    mexPrintf("went on\n");
  } else {
    mexErrMsgTxt("unknown case");
  }
}
