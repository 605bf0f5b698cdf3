/*
 * Carries values across the edge of the simulation and reroutes bits inside it. A written input
 * value waits in pending until Evaluate puts it on the output port, while a design output copies
 * its input during Evaluate and checks it for undefined bits when a caller reads it. Port creation
 * comes first: CreatePorts for most nodes, SetSize and then DefineInput for the adapter. The
 * adapter decides while its ranges are defined whether it can work in one 32-bit word, and both
 * Evaluate and DescribeWords follow that decision.
 */
#include "ketrel/sim_boundary.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"

namespace Sim {

namespace {

// The null name asks for the source's unnamed parameter, and 32 is the fallback width.
int WidthFrom(const ParamSource& source) { return int32_t(ReadParam(source, nullptr, 32).number); }

// Shows just the low 32 bits as a signed number, so 0xFFFFFFFF prints as -1. For wider values the
// hexadecimal text beside it in the traces carries the rest.
std::string SignedLow(const NUML_UINTEGER& v) { return std::to_string(int32_t(v.low_word())); }

} // namespace

// ---------------------------------------------------------------------------
// Design input

Node_Perimeter_In::Node_Perimeter_In() : pending(0u, 32) {}

void Node_Perimeter_In::CreatePorts(const ParamSource& source) {
    const int width = WidthFrom(source);
    output = AddPort(NewOutputPort("(perimeter io)", width));
    pending.resize(width);
    pending.set_undefined();
}

// The true result does not depend on a change of value. The comparison that can spare this call is
// made in NeedsNoTick.
bool Node_Perimeter_In::Evaluate() {
    if (output) output->SetValue(pending);
    return true;
}

// A node without an output has nothing to propagate and so counts as settled.
bool Node_Perimeter_In::NeedsNoTick() { return !output || pending == output->GetValue(); }

void Node_Perimeter_In::SetValue(NUML_UINTEGER value) { pending = std::move(value); }

void Node_Perimeter_In::CopyValue(const NUML_UINTEGER& value) { pending = value; }

// Builds a two-word number first and leaves fitting it to the node's width to the assignment. For
// 0x100000002, word 0 is 2 and word 1 is 1, and a 32-bit node keeps 2.
void Node_Perimeter_In::SetValue64(uint64_t value) {
    NUML_UINTEGER v(0u, 64);
    v.set_word(0, uint32_t(value));
    v.set_word(1, uint32_t(value >> 32));
    pending = v;
}

std::unique_ptr<std::string> Node_Perimeter_In::Trace() {
    return std::make_unique<std::string>("DESIGN INPUT:  " + SignedLow(pending) + " (0x" + pending.to_hex_string() + ")");
}

// ---------------------------------------------------------------------------
// Design output

Node_Perimeter_Out::Node_Perimeter_Out() : value(0u, 32) {}

void Node_Perimeter_Out::CreatePorts(const ParamSource& source) {
    const int width = WidthFrom(source);
    input = AddPort(NewInputPort("(perimeter io)", width, 0));
    value.resize(width);
    value.set_undefined();
    reportCount = 0;
    lastCycle = 0;
    runOpen = false;
}

// The node has no output port, so there is no change to pass on and the result stays false.
bool Node_Perimeter_Out::Evaluate() {
    if (input) value = input->GetValue();
    return false;
}

// Cycles are numbered from 1 in the reports: a cycleCount of 0 gives 1. The answer -1 means that
// no cycle is known, and ReportUndefined then posts no text with a cycle number.
int Node_Perimeter_Out::CurrentCycle() const {
    if (!mgr) return -1;
    Schedule* schedule = mgr->GetSchedule();
    return schedule ? schedule->cycleCount + 1 : -1;
}

// Tracks runs of undefined reads through runOpen. The first undefined read posts a warning and
// opens the run, further ones are silent, and the next defined read closes it. Undefined at cycle
// 5 and defined again at cycle 9 gives "at cycle:5" and then "from cycle 5 to cycle 8".
void Node_Perimeter_Out::ReportUndefined() {
    // Past the limit the run state is no longer updated, so an open run stays open and later calls
    // end here.
    if (reportCount >= 100) return;
    const int cycle = CurrentCycle();
    const std::string prefix = "Output value on port " + name + " is undefined";
    if (value.is_undefined()) {
        if (!runOpen) {
            firstCycle = cycle;
            if (cycle >= 0) {
                PostMessage(kWarning, prefix + " at cycle:" + std::to_string(cycle));
                ++reportCount;
            }
        }
        // The run opens even without a known cycle. firstCycle is then -1, which also suppresses
        // the range message at the end of the run.
        runOpen = true;
    } else if (runOpen) {
        // The run ended in the cycle before this defined read. If that is also firstCycle, the
        // opening warning has already said everything and no range is posted.
        lastCycle = cycle - 1;
        if (firstCycle >= 0 && lastCycle >= 0 && lastCycle > firstCycle) {
            PostMessage(kWarning, prefix + " from cycle " + std::to_string(firstCycle) + " to cycle " +
                                      std::to_string(lastCycle));
            ++reportCount;
        }
        runOpen = false;
        firstCycle = 0;
        lastCycle = 0;
    }
    // Posted once per count, because the next call returns at the top when it finds 100.
    // CreatePorts starts the count again.
    if (reportCount == 100)
        PostMessage(kWarning, "No further undefined values will be reported for port " + name);
}

const NUML_UINTEGER& Node_Perimeter_Out::ReadValueInPlace() {
    // A defined value must also go through the report while a run is open, since that call is what
    // closes the run.
    if (value.is_undefined() || runOpen) ReportUndefined();
    return value;
}

uint64_t Node_Perimeter_Out::ReadValue64() {
    if (value.is_undefined()) {
        ReportUndefined();
        return 0;
    }
    if (runOpen) ReportUndefined();
    return (uint64_t(value.word(1)) << 32) | value.word(0);
}

std::unique_ptr<std::string> Node_Perimeter_Out::Trace() {
    return std::make_unique<std::string>("DESIGN OUTPUT: " + SignedLow(value) + " (0x" + value.to_hex_string() + ")");
}

// ---------------------------------------------------------------------------
// Constant node

Node_Constant_Sngl::Node_Constant_Sngl() {
    NUML_UINTEGER undefined(0u, 32);
    undefined.set_undefined();
    zero = AddPort(new Port_Constant("(zero)", this, NUML_UINTEGER(0u, 32)));
    // "(one)" has all 32 bits set rather than being the number 1, so its inversion is all zeros.
    // Node_Adapter::DefineInput relies on this when it drops ranges.
    one = AddPort(new Port_Constant("(one)", this, NUML_UINTEGER(0xFFFFFFFFu, 32)));
    unused = AddPort(new Port_Constant("(unused)", this, undefined));
}

Node_Constant_Sngl& Node_Constant_Sngl::Instance() {
    // A single instance gives its ports fixed addresses, which lets DefineInput recognise
    // "(unused)" by comparing pointers.
    static Node_Constant_Sngl constants;
    return constants;
}

void Node_Constant_Sngl::CreatePorts(const ParamSource& source) {
    // The width asked for by the first set-up stays in force, and a later source is not read.
    if (!output) Node_Perimeter_In::CreatePorts(source);
}

// ---------------------------------------------------------------------------
// Downshifter

void Node_Downshifter::CreatePorts(const ParamSource& source) {
    const int width = WidthFrom(source);
    from = AddPort(NewInputPort("from", width, 0));
    to = AddPort(NewOutputPort("to", width));
}

bool Node_Downshifter::Evaluate() {
    // Without both ports there is nothing to compute, and false reports no change.
    if (!from || !to) return false;
    return to->SetValue(from->GetValue() >> shift);
}

bool Node_Downshifter::DescribeWords(WordEvaluation& e) {
    // A derived class could evaluate differently, so the description is given for this exact type
    // alone.
    if (!IsExactly<Node_Downshifter>(this)) return false;
    if (!from || !to) return false;
    // The narrow operation needs both ports below 32 bits; a port of exactly 32 bits already takes
    // the wide one.
    e.op = to->GetWidth() < 32 && from->GetWidth() < 32 ? WordEvaluation::kShiftDown : WordEvaluation::kWideShiftDown;
    e.constant = shift;
    e.inputs = {from};
    e.outputs[0] = to;
    return true;
}

std::unique_ptr<std::string> Node_Downshifter::Trace() {
    if (!from || !to) return nullptr;
    std::string text = from->GetValue().to_hex_string();
    text += " >> " + std::to_string(shift) + "  -->  " + to->GetValue().to_hex_string();
    return std::make_unique<std::string>(std::move(text));
}

// ---------------------------------------------------------------------------
// Adapter

void Node_Adapter::SetSize(int count, int width) {
    // The output port doubles as the mark that sizing was done. Sizing again would throw away the
    // ranges and input pointers already defined.
    if (out) {
        PostMessage(kInternal, "Attempted to size a Node_Adapter twice. Action could not complete.");
        return;
    }
    // A negative count becomes 0, which DefineInput and Evaluate then treat as not sized.
    numRanges = count > 0 ? count : 0;
    outWidth = width;
    numDefined = 0;
    ranges = std::make_unique<Range[]>(size_t(numRanges));
    inputs = std::make_unique<Port_In*[]>(size_t(numRanges));
    ReservePorts(uint32_t(numRanges) + 1, uint32_t(numRanges));
    out = AddPort(NewOutputPort("out", width));
    // Starts from the output width alone. DefineInput can clear the flag but does not set it
    // again.
    fast = width <= 32;
}

void Node_Adapter::DefineInput(int sourceLow, int destLow, int width, Port_Base* source, bool invert) {
    if (numRanges == 0) {
        PostMessage(kInternal, "Attempted to define a Node_Adapter input before sizing. Action could not complete.");
        return;
    }
    // The result starts at zero and ranges are ORed in, so a range of zeros can be left out. It
    // uses up no slot, and numDefined may therefore end below numRanges.
    if (source && ((source->GetName() == "(zero)" && !invert) || (source->GetName() == "(one)" && invert))) return;
    if (numDefined >= numRanges) {
        PostMessage(kInternal, "Attempted to define a Node_Adapter input beyond its size. Action could not complete.");
        return;
    }
    if (sourceLow < 0 || destLow < 0 || width <= 0) {
        PostMessage(kInternal,
                    "Attempted to define a Node_Adapter input with an invalid bit range. Action could not complete.");
        return;
    }
    Range& range = ranges[numDefined];
    range.sourceLow = sourceLow;
    range.destLow = destLow;
    range.width = width;
    // Both ends must stay at or below 31. Source bit 4, width 8 and destination 16 give 12 and 24,
    // which is packed; destination 24 gives 32, which is not.
    range.packed = sourceLow + width <= 31 && destLow + width <= 31;
    range.undriven = source == Node_Constant_Sngl::Instance().UnusedPort();
    // The one-word form holds no unknown bit: an output of 32 bits that
    // shows undriven ones is made on values.
    if (!range.packed || (range.undriven && outWidth >= 32)) fast = false;
    char portName[32];
    std::snprintf(portName, sizeof portName, "in %03d", numDefined);
    // The port reaches from bit 0 to the top bit of the range: source bit 8 and width 4 need 12
    // bits.
    Port_In* port = AddPort(NewInputPort(portName, sourceLow + width, 0));
    if (!port) {
        PostMessage(kInternal, "Dynamic cast or memory allocation failed in Node_Adapter");
        return;
    }
    inputs[numDefined] = port;
    port->SetSource(source);
    if (invert) port->SetInversion(nullptr);
    // Counted last, so a range whose port could not be made stays outside the loops that run to
    // numDefined.
    ++numDefined;
}

bool Node_Adapter::Evaluate() {
    if (numRanges == 0 || !out) {
        PostMessage(kInternal, "Attempted to use Node_Adapter before size and inputs set.");
        return false;
    }
    if (fast) {
        uint32_t result = 0;
        for (int i = 0; i < numDefined; ++i) {
            const Range& r = ranges[i];
            // With source 0xABCD, source bit 4, width 8 and destination 16, the shift gives 0xABC,
            // the mask 0xBC and the result 0xBC0000.
            result |= ((inputs[i]->GetInt() >> r.sourceLow) & PortMask(r.width)) << r.destLow;
        }
        return out->SetInt(result);
    }
    NUML_UINTEGER acc(0u, outWidth);
    bool undriven = false;
    for (int i = 0; i < numDefined; ++i) {
        const Range& r = ranges[i];
        // Undriven ranges wait for the second loop, which marks their bits once the driven ones
        // are combined.
        if (r.undriven) {
            undriven = true;
            continue;
        }
        if (r.packed) {
            const uint32_t bits = ((inputs[i]->GetInt() >> r.sourceLow) & PortMask(r.width)) << r.destLow;
            acc |= NUML_UINTEGER(bits, 32);
        } else {
            NUML_UINTEGER part = inputs[i]->GetValue() >> r.sourceLow;
            // The resize must come before the shift up, or bits bound for a high destLow would
            // have no room.
            part.resize(outWidth);
            part <<= r.destLow;
            acc |= part;
        }
    }
    // The undriven ranges' bits unknown, their value bits zero (no other
    // range holds them).
    for (int i = 0; undriven && i < numDefined; ++i) {
        const Range& r = ranges[i];
        if (!r.undriven) continue;
        // A range that runs past the output is cut at its width.
        const int32_t end = std::min(r.destLow + r.width, outWidth);
        // Goes word by word. A range at bit 24 of width 16 marks 0xFF000000 in word 0 and then
        // 0xFF in word 1.
        for (int32_t bit = r.destLow; bit < end;) {
            const int word = bit / 32;
            const int32_t upto = std::min(end, (word + 1) * 32);
            const uint32_t bits = PortMask(upto - bit) << (bit % 32);
            acc.set_unknown_word(word, acc.unknown_word(word) | bits);
            bit = upto;
        }
    }
    return out->SetValue(acc);
}

bool Node_Adapter::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_Adapter>(this)) return false;
    // The fast path of Evaluate (every range packed into one word) on
    // numbers, the other on values.
    if (numRanges == 0 || !out) return false;
    e.op = fast ? WordEvaluation::kConcat : WordEvaluation::kWideConcat;
    for (int i = 0; i < numDefined; ++i) {
        const Range& r = ranges[i];
        // False can be returned after earlier ranges were already pushed, so e has meaning only
        // when the result is true.
        if (r.undriven) return false;
        // The description stores these numbers in 16 bits, where 65536 would turn into 0.
        if (r.sourceLow > 0xFFFF || r.width > 0xFFFF || r.destLow > 0xFFFF) return false;
        e.inputs.push_back(inputs[i]);
        e.ranges.push_back({uint16_t(r.sourceLow), uint16_t(r.width), uint16_t(r.destLow), r.packed});
    }
    e.outputs[0] = out;
    return true;
}

std::unique_ptr<std::string> Node_Adapter::Trace() {
    if (numRanges == 0 || !out) return nullptr;
    std::string text;
    for (int i = 0; i < numRanges; ++i) {
        Port_In* port = inputs[i];
        // The loop covers the sized slots, and those left over by dropped zero ranges hold null.
        if (!port) continue;
        const Range& r = ranges[i];
        Port_Base* source = port->GetSource();
        const std::string owner = source && source->GetOwner() ? source->GetOwner()->GetName() : std::string();
        NUML_UINTEGER bits = port->GetValue() >> r.sourceLow;
        bits.resize(r.width);
        text += " [" + std::to_string(r.destLow) + ":" + std::to_string(r.destLow + r.width - 1) + "]=" + owner +
                ":0x" + bits.to_hex_string();
    }
    const NUML_UINTEGER& result = out->GetValue();
    text += "  -->  " + SignedLow(result) + "(0x" + result.to_hex_string() + ")";
    return std::make_unique<std::string>(std::move(text));
}

} // namespace Sim
