#pragma once
// Helpers that the node models share: parameter records that remember which
// name filled them, the width check, port creation and the trace lines.
// Internal to the simulator's sources.

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "ketrel/kdb_param.h"
#include "ketrel/numl_integer.h"
#include "ketrel/sim_node.h"
#include "ketrel/sim_primitives.h"

namespace Sim::models {

// A parameter record preset to a default; a read leaves it as it is when the
// source has no such parameter, so the later of two names wins.
class Param {
public:
    explicit Param(uint32_t preset) : value(preset) {}
    explicit Param(const char* presetText) : value(presetText) {}

    void Read(const ParamSource& source, const char* name) {
        if (source.Invoke(name, &value)) from = name;
    }
    // The number read as a signed 32-bit number.
    int32_t Number() const { return int32_t(value.number); }
    // The name whose value the record holds, or null for the preset.
    const char* From() const { return from; }

    KDB::ParamValue value;

private:
    const char* from = nullptr;
};

// The width when it lies in 1 .. kMaxNodeWidth; otherwise a level-4 message
// naming the node and the parameter, and 1.
int32_t CheckWidth(const Node_Base& node, const std::string& parameter, int64_t width);
// The same for a record (named after the name that filled it).
int32_t CheckWidth(const Node_Base& node, const Param& param);

// Makes and registers an input (default source 0 "(unused)", 1 "(zero)",
// 2 "(one)") or an output port.
Port_In* MakeIn(Node_Base& node, const char* name, int width, int defaultSource);
Port_Out* MakeOut(Node_Base& node, const char* name, int width);

// A trace line from a printf-style format; the text grows to whatever length
// the arguments need.
std::unique_ptr<std::string> Line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The hexadecimal text of a port's value, copied (a later read of the port
// may replace the value that holds the text).
std::string Hex(Port_Base* port);
// The number of a port: its low 32 bits as a signed number.
inline int Num(Port_Base* port) { return int(int32_t(port->GetInt())); }
// "(X)" for an undefined value, else empty.
inline const char* UndefinedMark(const NUML_UINTEGER& v) { return v.is_undefined() ? "(X)" : ""; }

// A number of `width` bits (1 to 32) read as two's complement.
inline int64_t SignedOf(uint32_t bits, int width) {
    if (width >= 32) return int64_t(int32_t(bits));
    const uint32_t sign = 1u << (width - 1);
    bits &= (sign << 1) - 1u;
    return int64_t(bits ^ sign) - int64_t(sign);
}

// The unsigned value of a port read as a number when it fits 32 bits, else
// `saturated` (a value with higher bits set).
uint32_t Number32(const NUML_UINTEGER& v, uint32_t saturated);

// The number Number32 gives for a value past 32 bits where the value counts
// as "all of them" (select lines, shift amounts).
constexpr uint32_t kSaturated = 0xFFFFFFFFu;

// Width records of the arithmetic and shift classes: "width" read into each of
// `count` records preset to `preset`, then each specific name into its own.
struct Widths {
    Param a, b, c;
};
Widths ReadWidths(const ParamSource& source, uint32_t preset, const char* nameA, const char* nameB,
                  const char* nameC);

} // namespace Sim::models
