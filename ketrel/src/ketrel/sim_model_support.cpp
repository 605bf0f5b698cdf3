/*
 * Provides what node classes share while creating ports, computing and tracing. A width read from
 * a parameter source passes through a Param record and CheckWidth into MakeIn or MakeOut, so an
 * illegal width is reported and replaced by 1 before a port is built. Line and Hex hand back text
 * of their own, which stays valid while further ports are read.
 */
#include "ketrel/sim_model_support.h"

#include <cstdio>
#include <vector>

#include "ketrel/sim_message.h"

namespace Sim::models {

// The 64-bit argument lets a caller pass a product of parameters, which is judged before the cast
// narrows it.
int32_t CheckWidth(const Node_Base& node, const std::string& parameter, int64_t width) {
    if (width >= 1 && width <= kMaxNodeWidth) return int32_t(width);
    PostMessage(kFatal, "Node '" + node.GetName() + "': parameter '" + parameter + "' gives the width " +
                            std::to_string(width) + ", outside 1 to " + std::to_string(kMaxNodeWidth) +
                            " bits; the port is built 1 bit wide.");
    return 1;
}

int32_t CheckWidth(const Node_Base& node, const Param& param) {
    // Param::Number is signed, so a parameter of 0xFFFFFFFF arrives as -1 and is refused.
    return CheckWidth(node, param.From() ? param.From() : "(default)", param.Number());
}

Port_In* MakeIn(Node_Base& node, const char* name, int width, int defaultSource) {
    return node.AddPort(node.NewInputPort(name, width, defaultSource));
}

Port_Out* MakeOut(Node_Base& node, const char* name, int width) { return node.AddPort(node.NewOutputPort(name, width)); }

std::unique_ptr<std::string> Line(const char* format, ...) {
    // Most lines fit the first buffer; a longer one is formatted again into
    // a buffer of the length the first pass measured.
    char buffer[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up its argument list, so the copy for a second pass must be taken
    // before it.
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    auto text = std::make_unique<std::string>();
    if (length < 0) {
        va_end(again);
        return text;
    }
    // The length leaves out the terminating zero: 255 characters fit the buffer, 256 do not.
    if (size_t(length) < sizeof buffer) {
        text->assign(buffer, size_t(length));
    } else {
        std::vector<char> grown(size_t(length) + 1);
        std::vsnprintf(grown.data(), grown.size(), format, again);
        text->assign(grown.data(), size_t(length));
    }
    va_end(again);
    return text;
}

std::string Hex(Port_Base* port) { return port->GetValue().to_hex_string(); }

uint32_t Number32(const NUML_UINTEGER& v, uint32_t saturated) {
    // Word 0 is the answer itself, so the scan starts at 1.
    for (int i = 1; i < v.num_words(); ++i)
        if (v.word(i)) return saturated;
    return v.low_word();
}

Widths ReadWidths(const ParamSource& source, uint32_t preset, const char* nameA, const char* nameB,
                  const char* nameC) {
    Widths w{Param(preset), Param(preset), Param(preset)};
    w.a.Read(source, "width");
    w.b.Read(source, "width");
    if (nameC) w.c.Read(source, "width");
    // With "width" 8 and nameA's parameter 4, a becomes 4 while b stays 8.
    w.a.Read(source, nameA);
    w.b.Read(source, nameB);
    if (nameC) w.c.Read(source, nameC);
    return w;
}

} // namespace Sim::models
