/* Makes a thousand arrays, mxMalloc and mxCalloc blocks and texts in one
 * call and frees none of them: the host frees them when the call ends. With
 * an output asked for, it answers a cell holding a struct and a text, which
 * must survive the call. */
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  int i;
  const char* names[] = {"a", "b"};
  (void)nrhs;
  (void)prhs;
  for (i = 0; i < 1000; ++i) {
    mxArray* a;
    switch (i % 5) {
    case 0: a = mxCreateDoubleMatrix(3, 4, mxCOMPLEX); break;
    case 1: a = mxCreateString("temporary"); break;
    case 2: {
      a = mxCreateCellMatrix(1, 2);
      mxSetCell(a, 0, mxCreateDoubleScalar(i));
      mxSetCell(a, 1, mxCreateLogicalScalar(1));
      break;
    }
    case 3: {
      a = mxCreateStructMatrix(1, 2, 2, names);
      mxSetField(a, 1, "b", mxCreateString("field"));
      break;
    }
    default: a = mxDuplicateArray(mxCreateNumericMatrix(2, 2, mxINT16_CLASS, mxREAL)); break;
    }
    (void)a;
    (void)mxMalloc(16);
    (void)mxCalloc(4, 8);
    (void)mxArrayToString(mxCreateString("text"));
  }
  if (nlhs > 0) {
    mxArray* cell = mxCreateCellMatrix(1, 2);
    mxArray* s = mxCreateStructMatrix(1, 1, 2, names);
    mxSetField(s, 0, "a", mxCreateDoubleScalar(42));
    mxSetCell(cell, 0, s);
    mxSetCell(cell, 1, mxCreateString("kept"));
    plhs[0] = cell;
  }
}
