#pragma once
// Reading a text argument of a small MEX function, as the blockset's MEX
// helpers all do: into a zeroed buffer of (columns + 1) bytes from mxCalloc,
// filled by mxGetString. An argument that is not text reads as the empty
// text. Header-only, so that it compiles against whichever mex.h the build
// uses (the MATLAB layer's or GNU Octave's).

#include "mex.h"

#include <cstddef>
#include <string>

inline std::string mexTextArgument(const mxArray* argument) {
  std::size_t size = mxGetN(argument) + 1;
  char* buffer = static_cast<char*>(mxCalloc(size, 1));
  mxGetString(argument, buffer, size);
  std::string text(buffer);
  mxFree(buffer);
  return text;
}
