/* A MEX function with static data: each call answers how often the module
 * has been called in this process, so that a test sees it is loaded once. */
#include "mex.h"

static int calls = 0;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  (void)nrhs;
  (void)prhs;
  ++calls;
  mexPrintf("counter %d\n", calls);
  if (nlhs > 0) plhs[0] = mxCreateDoubleScalar(calls);
}
