// Registers, the latch and the shift register with taps.

#include <cstdint>

#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel/sim_model_support.h"
#include "ketrel/sim_primitives.h"

namespace Sim {

using namespace models;

namespace {

// A zero value of the width (an assignment would keep the old width).
void MakeZero(NUML_UINTEGER& v, int width) {
    v.resize(width);
    v = 0u;
}

// The nine ports of both registers, in their order, all of the width.
void MakeRegisterPorts(Node_Base& node, RegisterPorts& p, int width) {
    p.datain = MakeIn(node, "datain", width, 0);
    p.dataout = MakeOut(node, "dataout", width);
    p.adata = MakeIn(node, "adata", width, 1);
    p.preset = MakeIn(node, "preset", width, 1);
    p.clear = MakeIn(node, "clear", width, 1);
    p.aload = MakeIn(node, "aload", width, 1);
    p.ena = MakeIn(node, "ena", width, 2);
    p.sclr = MakeIn(node, "sclr", width, 1);
    p.sload = MakeIn(node, "sload", width, 1);
}

// Whether `from` drives the register's "clear", "aload" or "preset" input.
bool DrivesAsyncInput(const RegisterPorts& p, Node_Base* from) {
    // A port that is null or has no source counts as not driven by `from`. The test looks one
    // connection back, at the owner of the direct source, and doesn't follow paths through further
    // nodes.
    for (Port_In* port : {p.clear, p.aload, p.preset}) {
        Port_Base* source = port ? port->GetSource() : nullptr;
        if (source && source->GetOwner() == from) return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Node_DFFE

void Node_DFFE::CreatePorts(const ParamSource& source) {
    Param w(1);
    w.Read(source, "width");
    w.Read(source, "array_width");
    const int width = CheckWidth(*this, w);
    // These three values are made in every storage mode. In the two word modes they are only
    // copies, which RefreshValues fills when State or Trace needs them.
    MakeZero(state, width);
    MakeZero(sampledData, width);
    MakeZero(sampledEnable, width);
    MakeRegisterPorts(*this, p, width);
    // The width picks where the register keeps its bits: 8 bits live in words_, 32 bits up to
    // wide::kMaxBits in wide_, and anything wider in the three NUML members. Exactly one mode
    // applies, and each method below branches on these two flags in the same way.
    narrow_ = width < 32;
    wideWords_ = !narrow_ && width <= wide::kMaxBits;
    *words_ = WordRegisterState{};
    if (wideWords_) wide_.Init(width);
}

// The state is held in more than one place, so each copy is zeroed, whichever mode the width has
// chosen.
void Node_DFFE::ResetState() {
    state = 0u;
    words_->state = 0;
    if (wideWords_) {
        uint64_t* record = wide_.Record();
        wide::InitSlot(wide::WideRegister::State(record, wide_.Width()), wide_.Width(), wide::kNoMirror);
    }
}

// The pending mark sits in the wide record for wide registers and in words_ for both other modes,
// the widest one included.
bool Node_DFFE::Pending() const {
    return wideWords_ ? wide::WideRegister::Pending(wide_.Record(), wide_.Width()) != 0 : words_->pending != 0;
}

// The caller must read the old pending mark before it evaluates, because the evaluation overwrites
// it. The manager hears only of a change, and a node without a manager reports nothing.
void Node_DFFE::ReportPending(bool wasPending) {
    const bool pending = Pending();
    if (pending != wasPending && manager) manager->SetTickBit(this, pending);
}

// Copies the word modes' bits into the NUML members. The widest mode needs no copy, since it works
// on those members directly.
void Node_DFFE::RefreshValues() {
    if (narrow_) {
        state = words_->state;
        sampledData = words_->data;
        sampledEnable = words_->enable;
    } else if (wideWords_) {
        uint64_t* record = wide_.Record();
        const int w = wide_.Width();
        wide::ToNuml(wide::WideRegister::State(record, w), state);
        wide::ToNuml(wide::WideRegister::Data(record, w), sampledData);
        wide::ToNuml(wide::WideRegister::Enable(record, w), sampledEnable);
    }
}

// The reference is to a member that is brought up to date by this call. In the narrow mode a later
// clock edge doesn't show in it until the next refresh.
const NUML_UINTEGER& Node_DFFE::State() {
    RefreshValues();
    return state;
}

// Converts the inputs to limbs and lets WideRegister work on the record. The output moves here
// only when an asynchronous input loads the register; otherwise the new data waits in the record
// for ClockEdge.
bool Node_DFFE::EvaluateWide() {
    const bool wasPending = Pending();
    using Value = wide::Value<wide::kMaxLimbs>;
    Value in[6], out;
    // The order data, enable, preset, clear, load, load data is a contract with
    // WideRegister::Evaluate. The narrow branch of Evaluate and the list in DescribeWords use the
    // same order, so a change must reach all of them.
    Port_In* const ports[6] = {p.datain, p.ena, p.preset, p.clear, p.aload, p.adata};
    for (int i = 0; i < 6; ++i) wide::FromNuml(ports[i]->GetValue(), in[i]);
    const bool load = wide::WideRegister::Evaluate(wide_.Record(), wide_.Width(), in, out);
    // The pending mark may have changed even when nothing was loaded, so it is reported before the
    // early return.
    ReportPending(wasPending);
    if (!load) return false;
    state.assign_limbs(out.v, out.u, wide::kMaxLimbs, out.flags);
    return p.dataout->SetValue(state);
}

// Samples the data and enable for the next clock edge and applies preset, clear and load at once.
// Returns true only if the output changed, so plain data changes give false until ClockEdge.
bool Node_DFFE::Evaluate() {
    if (wideWords_) return EvaluateWide();
    const bool wasPending = words_->pending != 0;
    if (narrow_) {
        // No value below 32 bits carries unknown bits or flags.
        const uint32_t in[6] = {p.datain->GetInt(), p.ena->GetInt(),   p.preset->GetInt(),
                                p.clear->GetInt(),  p.aload->GetInt(), p.adata->GetInt()};
        uint32_t out = 0;
        const bool load = WordRegister::Evaluate(*words_, in, PortMask(p.dataout->GetWidth()), &out);
        ReportPending(wasPending);
        // Without a load the output port isn't touched, because && stops before SetInt.
        return load && p.dataout->SetInt(out);
    }
    // The widest mode samples first, as the pending test below compares the new data with the
    // state.
    sampledEnable = p.ena->GetValue();
    sampledData = p.datain->GetValue();
    // Preset wins over clear, and clear over load. Preset and clear act bit by bit: state 0101
    // with preset 0010 gives 0111, and 0111 with clear 0110 gives 0001. A load with any bit of
    // "aload" set replaces the whole state.
    if (!p.preset->IsZero()) {
        state |= p.preset->GetValue();
    } else if (!p.clear->IsZero()) {
        state &= ~p.clear->GetValue();
    } else if (!p.aload->IsZero()) {
        state = p.adata->GetValue();
    } else {
        // No asynchronous input acts: the next clock changes the output only
        // when the sampled data differs from the state.
        words_->pending = state != sampledData;
        ReportPending(wasPending);
        return false;
    }
    // With the sampled data equal to the state, the merge in ClockEdge returns the state whatever
    // the enable bits are. The next edge therefore can't undo the asynchronous value, and nothing
    // is pending.
    sampledData = state;
    words_->pending = 0;
    ReportPending(wasPending);
    return p.dataout->SetValue(state);
}

// Offers the node's work as a word operation. Widths above wide::kMaxBits have no such form and
// return false, as does a derived class, whose own Evaluate or ClockEdge might differ.
bool Node_DFFE::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_DFFE>(this) || !(narrow_ || wideWords_)) return false;
    e.op = narrow_ ? WordEvaluation::kRegister : WordEvaluation::kWideRegister;
    // This is the address of the member words_ itself, not of the state it leads to, and the same
    // holds for the bit register below.
    e.reg = &words_;
    e.wideReg = &wide_;
    e.inputs = {p.datain, p.ena, p.preset, p.clear, p.aload, p.adata};
    e.outputs[0] = p.dataout;
    return true;
}

bool Node_DFFE::ClockEdge() {
    // Each bit takes the data where its enable bit is one and keeps its value
    // where it is zero.
    if (narrow_) return p.dataout->SetInt(WordRegister::ClockEdge(*words_));
    if (wideWords_) {
        // The edge is worked out on the record, and the result is copied to `state` because the
        // output port takes a NUML value.
        const auto next = wide::WideRegister::ClockEdge<wide::kMaxLimbs>(wide_.Record(), wide_.Width());
        state.assign_limbs(next.v, next.u, wide::kMaxLimbs, next.flags);
        return p.dataout->SetValue(state);
    }
    // For example, state 1100, data 1010 and enable 0110 give 0010 from the data and 1000 from the
    // old state, so 1010.
    state = (sampledEnable & sampledData) | (~sampledEnable & state);
    return p.dataout->SetValue(state);
}

bool Node_DFFE::HasAsyncPathFrom(Node_Base* from) { return DrivesAsyncInput(p, from); }

std::unique_ptr<std::string> Node_DFFE::Trace() {
    // In the word modes the members may be stale, so they are refreshed before anything is
    // printed.
    RefreshValues();
    // Outputs of up to 16 bits are printed as decimal numbers, wider ones in hexadecimal.
    const bool narrow = p.dataout->GetWidth() < 17;
    const std::string enable = sampledEnable.to_hex_string();
    if (sampledEnable == 0u) {
        if (narrow) {
            const int in = Num(p.datain);
            const char* inMark = UndefinedMark(p.datain->GetValue());
            const int out = Num(p.dataout);
            const char* outMark = UndefinedMark(p.dataout->GetValue());
            return Line("Disabled %s (seeing %d%s)  -->  holding %d%s", enable.c_str(), in, inMark, out, outMark);
        }
        const std::string in = Hex(p.datain), out = Hex(p.dataout);
        return Line("Disabled %s (seeing %s)  -->  holding %s", enable.c_str(), in.c_str(), out.c_str());
    }
    if (p.preset->GetInt() != 0) return Line("Reset to 1");
    if (p.clear->GetInt() != 0) return Line("Clear to 0");
    // The same merge as in ClockEdge, kept in a local so that tracing foretells the next state
    // without changing it.
    const NUML_UINTEGER next = (sampledEnable & sampledData) | (~sampledEnable & state);
    if (narrow) {
        const int out = Num(p.dataout);
        const char* outMark = UndefinedMark(p.dataout->GetValue());
        const int in = Num(p.datain);
        const char* inMark = UndefinedMark(p.datain->GetValue());
        return Line("was %d %s (seeing %d %s enabled %s)  -->  will be %d %s", out, outMark, in, inMark,
                    enable.c_str(), int(int32_t(next.low_word())), UndefinedMark(next));
    }
    const std::string out = Hex(p.dataout), in = Hex(p.datain);
    return Line("was %s (seeing %s enabled %s)  -->  will be %s", out.c_str(), in.c_str(), enable.c_str(),
                next.to_hex_string());
}

// ---------------------------------------------------------------------------
// Node_DFFE_Bit

void Node_DFFE_Bit::CreatePorts(const ParamSource&) {
    MakeRegisterPorts(*this, p, 1);
    *words_ = WordRegisterState{};
}

// Works as in Node_DFFE, but the single bit has just one place for its pending mark.
void Node_DFFE_Bit::ReportPending(bool wasPending) {
    const bool pending = words_->pending != 0;
    if (pending != wasPending && manager) manager->SetTickBit(this, pending);
}

// Uses the same operation and input order as the narrow Node_DFFE, with a one-bit output.
bool Node_DFFE_Bit::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_DFFE_Bit>(this)) return false;
    e.op = WordEvaluation::kRegister;
    e.reg = &words_;
    e.inputs = {p.datain, p.ena, p.preset, p.clear, p.aload, p.adata};
    e.outputs[0] = p.dataout;
    return true;
}

bool Node_DFFE_Bit::Evaluate() {
    // Preset loads 1, clear 0, load the data bit, at once.
    const bool wasPending = words_->pending != 0;
    const uint32_t in[6] = {p.datain->GetInt(), p.ena->GetInt(),   p.preset->GetInt(),
                            p.clear->GetInt(),  p.aload->GetInt(), p.adata->GetInt()};
    uint32_t out = 0;
    const bool load = WordRegister::Evaluate(*words_, in, 1u, &out);
    ReportPending(wasPending);
    return load && p.dataout->SetInt(out);
}

bool Node_DFFE_Bit::ClockEdge() {
    // A disabled bit keeps its value, so the output can't change and the register needn't be
    // consulted.
    if (words_->enable == 0) return false;
    return p.dataout->SetInt(WordRegister::ClockEdge(*words_));
}

bool Node_DFFE_Bit::HasAsyncPathFrom(Node_Base* from) { return DrivesAsyncInput(p, from); }

std::unique_ptr<std::string> Node_DFFE_Bit::Trace() {
    const WordRegisterState& r = *words_;
    // The enable is the one sampled by the last Evaluate, while the data and output are read from
    // the ports.
    if (r.enable == 0)
        return Line("Disabled %d (seeing %d)  -->  holding %d", int(r.enable), Num(p.datain), Num(p.dataout));
    if (p.preset->GetInt() != 0) return Line("Reset to 1");
    if (p.clear->GetInt() != 0) return Line("Clear to 0");
    return Line("was %d  (seeing %d  enabled %d)  -->  will be %d", Num(p.dataout), Num(p.datain), int(r.enable),
                int(r.data));
}

// ---------------------------------------------------------------------------
// Node_Latch

void Node_Latch::CreatePorts(const ParamSource&) {
    datain = MakeIn(*this, "datain", 1, 0);
    latchEnable = MakeIn(*this, "latch_enable", 1, 0);
    aclr = MakeIn(*this, "aclr", 1, 0);
    apre = MakeIn(*this, "apre", 1, 0);
    dataout = MakeOut(*this, "dataout", 1);
}

// Clear wins over preset, and preset over the enable. The latch has no state of its own: when none
// of the three is set it leaves the output port alone, and the port holds the last value.
bool Node_Latch::Evaluate() {
    if (aclr->GetInt() != 0) return dataout->SetInt(0);
    if (apre->GetInt() != 0) return dataout->SetInt(1);
    if (latchEnable->GetInt() != 0) return dataout->SetValue(datain->GetValue());
    return false;
}

std::unique_ptr<std::string> Node_Latch::Trace() {
    const std::string in = Hex(datain), out = Hex(dataout);
    return Line("in %s   --%s-->   out %s", in.c_str(), latchEnable->GetInt() != 0 ? "ENA" : "dis", out.c_str());
}

// ---------------------------------------------------------------------------
// Node_PdcShiftTaps

Node_PdcShiftTaps::Node_PdcShiftTaps() : latchedInput(0u, 32) {}

// Builds a ring of number_of_taps * tap_distance entries, each as wide as the input. With the
// defaults of 4 taps, distance 3 and width 8 that is 12 entries, or 96 bits, and a "taps" output
// of 32 bits.
void Node_PdcShiftTaps::CreatePorts(const ParamSource& source) {
    numberOfTaps = 4u;
    tapDistance = 3u;
    tapWidth = 8u;
    // Read as the cell gives them; only the three numbers take part.
    KDB::ParamValue powerUpState("CLEARED"), lpmType("pdcshift_taps"), lpmHint("UNUSED"), deviceFamily("Helvane");
    source.Invoke("number_of_taps", &numberOfTaps);
    source.Invoke("tap_distance", &tapDistance);
    const bool widthGiven = source.Invoke("width", &tapWidth);
    source.Invoke("power_up_state", &powerUpState);
    source.Invoke("lpm_type", &lpmType);
    source.Invoke("lpm_hint", &lpmHint);
    source.Invoke("intended_device_family", &deviceFamily);

    const int width = CheckWidth(*this, widthGiven ? "width" : "(default)", int32_t(tapWidth.number));
    tapCount = int32_t(numberOfTaps.number);
    distance = int32_t(tapDistance.number);
    // The product is formed in 64 bits, so a large tap count reaches the check without wrapping.
    const int tapsWidth = CheckWidth(*this, "width * number_of_taps", int64_t(width) * tapCount);

    shiftin = MakeIn(*this, "shiftin", width, 0);
    clken = MakeIn(*this, "clken", 1, 2);
    shiftout = MakeOut(*this, "shiftout", width);
    aclr = MakeIn(*this, "aclr", 1, 1);
    taps = MakeOut(*this, "taps", tapsWidth);

    head = 0;
    // An empty ring marks a shift register that can't be built, and ClockEdge tests for it.
    // Clearing it first keeps entries of an earlier call from surviving a failed check.
    ring.clear();
    const int64_t length = int64_t(tapCount) * distance;
    if (tapCount >= 1 && distance >= 1 && length * width <= kMaxStateBits) {
        ring.assign(size_t(length), NUML_UINTEGER(0u, width));
    } else {
        PostMessage(kFatal, "Node '" + GetName() + "': parameters 'number_of_taps' " + std::to_string(tapCount) +
                                " and 'tap_distance' " + std::to_string(distance) +
                                " give no shift register that can be built; its outputs hold their values.");
    }
    MakeZero(latchedInput, width);
    enabled = true;
}

// Only samples; the outputs move in ClockEdge, so the result is always false.
bool Node_PdcShiftTaps::Evaluate() {
    enabled = clken->GetInt() != 0;
    latchedInput = shiftin->GetValue();
    return false;
}

bool Node_PdcShiftTaps::ClockEdge() {
    if (!enabled || ring.empty()) return false;
    const int32_t length = int32_t(ring.size());
    // `head` is the slot of the oldest entry. The new input overwrites it, and the step forward
    // makes `head` point at the entry that is now oldest.
    ring[size_t(head)] = latchedInput;
    head = (head + 1) % length;
    // Tap i holds the input sampled (i + 1) * distance enabled edges ago,
    // counting this edge as the first.
    const int width = shiftin->GetWidth();
    const int tapsWidth = taps->GetWidth();
    NUML_UINTEGER tapsValue(0u, tapsWidth);
    // The second condition stops at the end of the "taps" port, so no tap is shifted beyond its
    // width.
    for (int32_t i = 0; i < tapCount && int64_t(i) * width < tapsWidth; ++i) {
        // With 4 taps at distance 3, tap 0 reads head + 9, the third newest of 12 entries, and tap
        // 3 reads head itself, the oldest.
        NUML_UINTEGER entry = ring[size_t((int64_t(tapCount - i - 1) * distance + head) % length)];
        // The entry is widened before the shift; at its own width the shifted bits would be lost.
        entry.resize(tapsWidth);
        entry <<= i * width;
        tapsValue |= entry;
    }
    // "shiftout" is the oldest entry and so equals the last tap. Both ports are set before the
    // results are joined, because a short-circuit || would skip the second.
    const bool outChanged = shiftout->SetValue(ring[size_t(head)]);
    const bool tapsChanged = taps->SetValue(tapsValue);
    return outChanged || tapsChanged;
}

std::unique_ptr<std::string> Node_PdcShiftTaps::Trace() {
    const std::string in = Hex(shiftin), tapsText = Hex(taps);
    return Line("in %s  -->  out %d   taps %s", in.c_str(), Num(shiftout), tapsText.c_str());
}

} // namespace Sim
