// Reduction gates and buffers.

#include <bit>
#include <cstdint>

#include "ketrel/sim_message.h"
#include "ketrel/sim_model_support.h"
#include "ketrel/sim_primitives.h"

namespace Sim {

using namespace models;

namespace {

// The width from `names` in order (the later wins), "datain" of that width
// and the one-bit "dataout". A small gate passes `smallLimitMessage`, posted
// before the ports are made when the width read exceeds 32 bits.
void MakeReducePorts(Node_Base& node, const ParamSource& source, std::initializer_list<const char*> names,
                     ReducePorts& p, const char* smallLimitMessage = nullptr) {
    Param w(2);
    for (const char* name : names) w.Read(source, name);
    if (smallLimitMessage && w.Number() > 32) PostMessage(kInternal, smallLimitMessage);
    // Ports, masks and the choice between one-word and wide evaluation all go by this checked
    // width, not by the raw parameter, so it has to be set before a gate derives anything from it.
    p.width = CheckWidth(node, w);
    p.datain = MakeIn(node, "datain", p.width, 0);
    p.dataout = MakeOut(node, "dataout", 1);
}

// The low (width mod 32) bits set, all 32 when that is 0.
uint32_t SmallMask(int32_t width) { return (width % 32) ? ((1u << (width % 32)) - 1u) : 0xFFFFFFFFu; }

// Parity of a word, folded by shifts of 16, 8, 4, 2 and 1.
uint32_t Parity(uint32_t x) {
    // Each step folds the upper half of the bits still in play onto the lower half, so bit 0 ends
    // up as the XOR of all 32. For 1011 the first three shifts change nothing, the shift by 2
    // gives 1001 and the shift by 1 gives 1101, whose bit 0 is 1: three ones, odd parity.
    x ^= x >> 16;
    x ^= x >> 8;
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    return x & 1u;
}

std::unique_ptr<std::string> HexToHex(Port_Base* in, Port_Base* out) {
    const std::string a = Hex(in), b = Hex(out);
    return Line("%s  -->  %s", a.c_str(), b.c_str());
}

} // namespace

// ---------------------------------------------------------------------------
// Reduction gates over the value bits of the whole input

void Node_CombOr::CreatePorts(const ParamSource& source) {
    MakeReducePorts(*this, source, {"width", "width_datain"}, p);
}

bool Node_CombOr::Evaluate() {
    // Widths up to 31 are read as one word; 32 and up go through the full value. The result passed
    // back matters to the schedule, which queues the readers of this node only when Evaluate
    // returns true.
    if (p.width < 32) return p.dataout->SetInt(p.datain->GetInt() != 0 ? 1u : 0u);
    return p.dataout->SetInt(p.datain->GetValue().is_zero() ? 0u : 1u);
}

bool Node_CombOr::DescribeWords(WordEvaluation& e) {
    // A derived class may have an Evaluate of its own that the word operation would not follow, so
    // the description is given for exactly this class.
    if (!IsExactly<Node_CombOr>(this)) return false;
    // The split at 32 has to match the one in Evaluate, since the schedule may run either form and
    // both must give the same bit.
    e.op = p.width < 32 ? WordEvaluation::kAnyOne : WordEvaluation::kWideAnyOne;
    e.inputs = {p.datain};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_CombOr::Trace() {
    return Line("%08X   -->  %d", p.datain->GetInt(), Num(p.dataout));
}

void Node_CombAnd::CreatePorts(const ParamSource& source) {
    MakeReducePorts(*this, source, {"width", "width_datain"}, p);
}

bool Node_CombAnd::Evaluate() {
    if (p.width < 32) return p.dataout->SetInt(p.datain->GetInt() == SmallMask(p.width) ? 1u : 0u);
    const NUML_UINTEGER& v = p.datain->GetValue();
    const int top = v.num_words() - 1;
    // The top word may be partly used, so it is compared with the remainder's mask: at width 40 it
    // must be 0xFF and word 0 must be 0xFFFFFFFF. At width 32 the top word is the only one, its
    // mask is all ones and the loop below does not run.
    bool all = v.word(top) == SmallMask(p.width);
    for (int i = 0; i < top && all; ++i) all = v.word(i) == 0xFFFFFFFFu;
    return p.dataout->SetInt(all ? 1u : 0u);
}

bool Node_CombAnd::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_CombAnd>(this)) return false;
    e.op = p.width < 32 ? WordEvaluation::kAllOnes : WordEvaluation::kWideAllOnes;
    // The one-word operation tests the input for equality with this constant, so it must be the
    // mask Evaluate uses, such as 0xFFF for width 12.
    e.constant = SmallMask(p.width);
    e.inputs = {p.datain};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_CombAnd::Trace() { return HexToHex(p.datain, p.dataout); }

void Node_CombXor::CreatePorts(const ParamSource& source) {
    MakeReducePorts(*this, source, {"width", "width_datain"}, p);
}

bool Node_CombXor::Evaluate() {
    if (p.width < 32) return p.dataout->SetInt(uint32_t(std::popcount(p.datain->GetInt())) & 1u);
    const NUML_UINTEGER& v = p.datain->GetValue();
    uint32_t x = 0;
    // XORing the words together keeps the overall parity, because ones in the same position cancel
    // in pairs. Words 0x3 and 0x1 hold three ones and give 0x2, which still has odd parity.
    for (int i = 0; i < v.num_words(); ++i) x ^= v.word(i);
    return p.dataout->SetInt(Parity(x));
}

bool Node_CombXor::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_CombXor>(this)) return false;
    e.op = p.width < 32 ? WordEvaluation::kParity : WordEvaluation::kWideParity;
    // The one-word parity operation ANDs its input with this constant; all ones keeps every bit,
    // just as the popcount in Evaluate does.
    e.constant = ~0u;
    e.inputs = {p.datain};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_CombXor::Trace() { return HexToHex(p.datain, p.dataout); }

// ---------------------------------------------------------------------------
// Small reduction gates on the low 32 bits

void Node_CombOr_Sm::CreatePorts(const ParamSource& source) {
    MakeReducePorts(*this, source, {"width", "width_datain"}, p, "Small CombOr config exceeded size limits");
}

bool Node_CombOr_Sm::Evaluate() { return p.dataout->SetInt(p.datain->GetInt() != 0 ? 1u : 0u); }

bool Node_CombOr_Sm::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_CombOr_Sm>(this)) return false;
    e.op = WordEvaluation::kAnyOne;
    e.inputs = {p.datain};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_CombOr_Sm::Trace() {
    return Line("%08X   -->  %d", p.datain->GetInt(), Num(p.dataout));
}

void Node_CombAnd_Sm::CreatePorts(const ParamSource& source) {
    // Unlike the OR and XOR gates, this one takes its width from "width_datain" alone.
    MakeReducePorts(*this, source, {"width_datain"}, p, "Small CombAnd config exceeded size limits");
    // Computed after the ports are made, because p.width is set there. Evaluate and DescribeWords
    // share the stored mask and so cannot disagree.
    mask = SmallMask(p.width);
}

bool Node_CombAnd_Sm::Evaluate() { return p.dataout->SetInt(p.datain->GetInt() == mask ? 1u : 0u); }

bool Node_CombAnd_Sm::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_CombAnd_Sm>(this)) return false;
    e.op = WordEvaluation::kAllOnes;
    e.constant = mask;
    e.inputs = {p.datain};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_CombAnd_Sm::Trace() { return HexToHex(p.datain, p.dataout); }

void Node_CombXor_Sm::CreatePorts(const ParamSource& source) {
    MakeReducePorts(*this, source, {"width", "width_datain"}, p, "Small CombXor config exceeded size limits");
    mask = SmallMask(p.width);
}

// Parity folds all 32 bits, so bits above the width are masked off first. DescribeWords hands over
// the same mask for the same purpose.
bool Node_CombXor_Sm::Evaluate() { return p.dataout->SetInt(Parity(p.datain->GetInt() & mask)); }

bool Node_CombXor_Sm::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_CombXor_Sm>(this)) return false;
    e.op = WordEvaluation::kParity;
    e.constant = mask;
    e.inputs = {p.datain};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_CombXor_Sm::Trace() { return HexToHex(p.datain, p.dataout); }

// ---------------------------------------------------------------------------
// Buffers

void Node_BufTri::CreatePorts(const ParamSource& source) {
    Param w(1);
    w.Read(source, "width");
    // One checked width serves both data ports, so Evaluate can pass the input value on without
    // resizing it.
    const int width = CheckWidth(*this, w);
    datain = MakeIn(*this, "datain", width, 0);
    enable = MakeIn(*this, "enable", 1, 0);
    dataout = MakeOut(*this, "dataout", width);
}

bool Node_BufTri::Evaluate() {
    // Disabled, the output is a known zero (the trace line shows it as Z).
    if (enable->IsZero()) return dataout->SetInt(0);
    return dataout->SetValue(datain->GetValue());
}

std::unique_ptr<std::string> Node_BufTri::Trace() {
    // The trace has to look at enable, because a disabled output holds the same zero that an
    // enabled buffer gives for a zero input.
    if (enable->IsZero()) return Line("%s  -->  %s", "Disable", "Z");
    return HexToHex(datain, dataout);
}

void Node_BufDrn::CreatePorts(const ParamSource& source) {
    Param w(1);
    w.Read(source, "width");
    const int width = CheckWidth(*this, w);
    datain = MakeIn(*this, "datain", width, 0);
    dataout = MakeOut(*this, "dataout", width);
}

bool Node_BufDrn::Evaluate() {
    const NUML_UINTEGER& in = datain->GetValue();
    // The decision is made for the whole value, not bit by bit: only an all-zero input is driven
    // through. With four bits, an input of 0100 releases the entire output, including the
    // positions where the input is 0.
    if (in.is_zero()) return dataout->SetValue(in);
    // The released value is built at the output's own width, with zero value bits, before it is
    // marked as high impedance.
    NUML_UINTEGER released(0u, dataout->GetWidth());
    released.set_high_impedance();
    return dataout->SetValue(released);
}

std::unique_ptr<std::string> Node_BufDrn::Trace() {
    // On the input side, ZERO marks the case in which Evaluate drives the output; any hex digits
    // there mean that the output was released.
    const std::string in = datain->IsZero() ? std::string("ZERO") : Hex(datain);
    const std::string out = dataout->IsZero() ? std::string("ZERO") : Hex(dataout);
    return Line("in %s  -->  %s", in.c_str(), out.c_str());
}

} // namespace Sim
