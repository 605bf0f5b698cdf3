/* Evaluates one statement with mexEvalString and prints what it answered:
 * "ret R", the last error after a failure (set to "before" first, so that a
 * host that does not update it shows so), and the variable named by the
 * second argument read back from the caller's workspace (with a third
 * argument 'dims', its class and size only). */
#include "mex.h"
#include "probe_print.h"

#include <string.h>

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  char* statement;
  char name[64];
  char how[16];
  int ret;
  (void)nlhs;
  (void)plhs;
  if (nrhs < 1 || !mxIsChar(prhs[0])) mexErrMsgTxt("the first argument is a statement");
  statement = mxArrayToString(prhs[0]);
  {
    mxArray* before = mxCreateString("before");
    mexCallMATLAB(0, NULL, 1, &before, "lasterr");
  }
  ret = mexEvalString(statement);
  mxFree(statement);
  mexPrintf("ret %d\n", ret);
  if (ret) {
    mxArray* e = NULL;
    char buffer[512];
    mexCallMATLAB(1, &e, 0, NULL, "lasterr");
    probe_text(e, buffer, sizeof buffer);
    mexPrintf("lasterr [%s]\n", buffer);
  }
  if (nrhs < 2) return;
  probe_text(prhs[1], name, sizeof name);
  probe_text(nrhs > 2 ? prhs[2] : NULL, how, sizeof how);
  if (!strcmp(how, "dims")) {
    const mxArray* v = mexGetVariablePtr("caller", name);
    if (v) {
      mexPrintf("value %s %dx%d\n", mxGetClassName(v), (int)mxGetM(v), (int)mxGetN(v));
    } else {
      mexPrintf("value null\n");
    }
  } else {
    probe_show("value", mexGetVariablePtr("caller", name));
  }
}
