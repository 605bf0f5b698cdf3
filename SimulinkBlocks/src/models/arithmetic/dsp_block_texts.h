#pragma once
// The texts that the DSP-block models compare their parameters with, exactly:
// made when the library is loaded and freed when it is unloaded (defined with
// the multiply-add DSP block).

#include <string>

namespace arithmetic {

// A device family whose pre-adder subtracts in the other operand order.
extern const std::string helvane_v_family;  // "Helvane V"
// The device family that has input and control pipeline registers.
extern const std::string dorsa_10_family;   // "Dorsa 10"
// A text flag is off exactly when it reads this.
extern const std::string param_off;         // "0"
// A direction adds exactly when it reads this.
extern const std::string direction_add;     // "ADD"
// A direction or negation is chosen by a control input when it reads this.
extern const std::string direction_variable; // "VARIABLE"

} // namespace arithmetic
