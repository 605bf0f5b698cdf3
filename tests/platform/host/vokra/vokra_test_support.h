#pragma once
// The message functions that a program using vokra defines: here they print
// on standard error (so that death tests see them) and keep every message.

#include <string>
#include <vector>

namespace vokra::testing {

// Every message since the last clear, with its kind ("Fatal: ", "Error: ",
// "Warning: ", "Info: ") in front.
std::vector<std::string>& messages();

} // namespace vokra::testing
