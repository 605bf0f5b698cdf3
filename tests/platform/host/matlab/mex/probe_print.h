/* Printing helpers shared by the probe MEX functions: one observation per
 * line through mexPrintf, in a form that reads the same in every host. */
#ifndef OSTREL_TESTS_MATLAB_PROBE_PRINT_H
#define OSTREL_TESTS_MATLAB_PROBE_PRINT_H

#include "mex.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

/* A number: integers exactly, others with 15 significant digits; Inf and NaN
 * by name (the sign of a NaN differs between hosts). */
static void probe_number(double v) {
  if (isnan(v)) {
    mexPrintf(" NaN");
  } else if (isinf(v)) {
    mexPrintf(v > 0 ? " Inf" : " -Inf");
  } else {
    mexPrintf(" %.15g", v);
  }
}

static double probe_element(const mxArray* a, const void* data, size_t i) {
  switch (mxGetClassID(a)) {
  case mxDOUBLE_CLASS: return ((const double*)data)[i];
  case mxSINGLE_CLASS: return ((const float*)data)[i];
  case mxLOGICAL_CLASS: return ((const unsigned char*)data)[i] ? 1.0 : 0.0;
  case mxINT8_CLASS: return ((const int8_t*)data)[i];
  case mxUINT8_CLASS: return ((const uint8_t*)data)[i];
  case mxINT16_CLASS: return ((const int16_t*)data)[i];
  case mxUINT16_CLASS: return ((const uint16_t*)data)[i];
  case mxINT32_CLASS: return ((const int32_t*)data)[i];
  case mxUINT32_CLASS: return ((const uint32_t*)data)[i];
  case mxINT64_CLASS: return (double)((const int64_t*)data)[i];
  case mxUINT64_CLASS: return (double)((const uint64_t*)data)[i];
  default: return 0.0;
  }
}

/* "label class dims values": values of numeric and logical arrays, the text
 * of a char array (read with mxArrayToString), "null" for a null pointer. */
static void probe_show(const char* label, const mxArray* a) {
  size_t i, n;
  mwSize d;
  mexPrintf("%s", label);
  if (!a) {
    mexPrintf(" null\n");
    return;
  }
  mexPrintf(" %s ", mxGetClassName(a));
  for (d = 0; d < mxGetNumberOfDimensions(a); ++d) mexPrintf(d ? "x%d" : "%d", (int)mxGetDimensions(a)[d]);
  n = mxGetNumberOfElements(a);
  if (mxIsChar(a)) {
    char* text = mxArrayToString(a);
    mexPrintf(" [%s]", text ? text : "(null)");
    mxFree(text);
  } else if (mxIsNumeric(a) || mxIsLogical(a)) {
    const void* re = mxGetData(a);
    const void* im = mxGetImagData(a);
    for (i = 0; i < n; ++i) {
      probe_number(probe_element(a, re, i));
      if (mxIsComplex(a) && im) {
        double v = probe_element(a, im, i);
        mexPrintf(v < 0 ? "-" : "+");
        mexPrintf("%.15gi", fabs(v));
      }
    }
  }
  mexPrintf("\n");
}

/* The text of a char argument into a fixed buffer ("" for anything else). */
static void probe_text(const mxArray* a, char* buffer, size_t size) {
  buffer[0] = '\0';
  if (a && mxIsChar(a)) mxGetString(a, buffer, (mwSize)size);
}

#endif
