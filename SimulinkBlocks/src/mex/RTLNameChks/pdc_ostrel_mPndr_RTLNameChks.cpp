// pdc_ostrel_mPndr_RTLNameChks: checks a block instance name before it is used
// in generated VHDL, lists what is wrong with it and returns a repaired name.
//
//   [Status, ErrorMessage, VHDLName] = pdc_ostrel_mPndr_RTLNameChks(name)
//
// Status is 1 when the name needs no change, else -1. ErrorMessage holds
// " '<text>'" for every rule the name breaks, in the order of the checks.
// Texts that a VHDL identifier cannot hold are removed from VHDLName; a name
// that is a reserved word (in any case) gets "u" appended.
//
// The source is built for the in-process MATLAB layer and for GNU Octave.

#include "mex.h"

#include "../mex_text_argument.h"

#include <cstddef>
#include <string>

// The reserved words, generated from reserved_words.txt.
extern const char* const ostrel_rtl_reserved_words[];
extern const std::size_t ostrel_rtl_reserved_word_count;

namespace {

// Texts that a VHDL identifier cannot hold, in the order they are checked and
// reported. Each is one character except the double underscore.
const char* const kForbiddenTexts[] = {
    "\n", "\t", "/", "__", "#", " ", "~", "@", "$", "%", "^", "&", "*", "(", ")", "-",
    "=",  "{",  "}", "[",  "]", "|", "\\", ":", "\"", "'", "`", "?", ">", "<", ".", ",",
};

void printUsage() {
  mexPrintf(" pdc_ostrel_mPndr_RTLNameChks\n\n");
  mexPrintf("    Usage [Status,ErrorMessage,VHDLName] = pdc_ostrel_mPndr_RTLNameChks(<instance name>)\n\n");
  mexPrintf("       check if the instance name input argument is compliant with VHDL instance names\n");
  mexPrintf("       <instance name> : input instance name\n");
  mexPrintf("       Status   : 1 -> Compliant with VHDL \n");
  mexPrintf("                 -1 -> Non compliant with VHDL \n");
  mexPrintf("       Error message : Error message with non compliant character\n");
  mexPrintf("       VHDLName : modified input instance name in order to be compliant with with VHDL instance names\n");
}

std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

} // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 1 || nlhs > 3) {
    printUsage();
    return;
  }
  const std::string name = mexTextArgument(prhs[0]);
  double status = 1;
  std::string message;
  std::string vhdlName = name;

  // The test looks at the input name; the removal works on the name as the
  // earlier entries left it.
  for (const char* text : kForbiddenTexts) {
    const std::string forbidden = text;
    if (name.find(forbidden) == std::string::npos) continue;
    status = -1;
    message += " '" + forbidden + "'";
    for (std::size_t at = vhdlName.find(forbidden); at != std::string::npos; at = vhdlName.find(forbidden))
      vhdlName.erase(at, forbidden.size());
  }

  const std::string lowered = lowerAscii(name);
  for (std::size_t i = 0; i < ostrel_rtl_reserved_word_count; ++i) {
    if (lowered != ostrel_rtl_reserved_words[i]) continue;
    status = -1;
    message += std::string(" '") + ostrel_rtl_reserved_words[i] + "'";
    vhdlName += "u";
  }

  plhs[0] = mxCreateDoubleScalar(status);
  if (nlhs > 1) plhs[1] = mxCreateString(message.c_str());
  if (nlhs > 2) plhs[2] = mxCreateString(vhdlName.c_str());
}
