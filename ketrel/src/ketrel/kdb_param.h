#pragma once
// The value of one netlist parameter: an unsigned 32-bit number and a text.
// The text wins when it is not empty: it is the printed form and the key of
// equality; otherwise the number is.

#include <cstdint>
#include <string>

namespace KDB {

class ParamValue {
public:
    ParamValue() = default;
    explicit ParamValue(uint32_t value) : number(value) {}
    // A value made from a text alone has the number 0.
    ParamValue(const char* value) : text(value ? value : "") {}

    // The text when it is not empty, else the number in signed decimal.
    std::string ToString() const;
    // Compares the texts when this value's text is not empty, else the numbers.
    bool operator==(const ParamValue& other) const;
    bool operator!=(const ParamValue& other) const { return !(*this == other); }
    // Sets the number and clears the text.
    ParamValue& operator=(unsigned value) {
        number = value;
        text.clear();
        return *this;
    }

    uint32_t number = 0;
    std::string text;
};

} // namespace KDB
