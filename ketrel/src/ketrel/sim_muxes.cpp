// Multiplexers, selectors and decoders.

#include <algorithm>
#include <cstdint>

#include "ketrel/sim_message.h"
#include "ketrel/sim_model_support.h"
#include "ketrel/sim_primitives.h"

namespace Sim {

using namespace models;

namespace {

// "dataa", "datab", "outputselect" (of `selectWidth`) and "dataout", after
// reading the width from "width" and then `secondName`.
void MakeTwoWayPorts(Node_Base& node, const ParamSource& source, const char* secondName, TwoWayPorts& p,
                     bool wideSelect) {
    Param w(1);
    w.Read(source, "width");
    w.Read(source, secondName);
    // From here on only the checked width is used, so the data ports and the output agree even
    // when the parameter was out of range.
    const int width = CheckWidth(node, w);
    p.dataa = MakeIn(node, "dataa", width, 0);
    p.datab = MakeIn(node, "datab", width, 0);
    // A wide select has one bit for each data bit; otherwise a single bit chooses between whole
    // words. The inputs are registered as dataa, datab, outputselect in both branches, and only
    // the output's place in the port table differs.
    if (wideSelect) {
        p.outputselect = MakeIn(node, "outputselect", width, 0);
        p.dataout = MakeOut(node, "dataout", width);
    } else {
        p.dataout = MakeOut(node, "dataout", width);
        p.outputselect = MakeIn(node, "outputselect", 1, 0);
    }
}

// "datain" of D bits and "select" of S bits, then "dataout"; answers D.
int32_t MakeBitPickPorts(Node_Base& node, const ParamSource& source, BitPickPorts& p) {
    Param d(6), s(6);
    // The shared "width" goes into both records before the specific names are tried: "width" 8
    // with "width_select" 3 gives 8 data bits and 3 select bits.
    d.Read(source, "width");
    s.Read(source, "width");
    d.Read(source, "width_data");
    s.Read(source, "width_select");
    const int dataWidth = CheckWidth(node, d);
    const int selectWidth = CheckWidth(node, s);
    p.datain = MakeIn(node, "datain", dataWidth, 0);
    p.select = MakeIn(node, "select", selectWidth, 0);
    p.dataout = MakeOut(node, "dataout", 1);
    // This is the number as read, not the checked width. A width that CheckWidth replaced by 1 can
    // therefore still exceed the limit that Node_Mux_Sm tests.
    return d.Number();
}

// "data" of D bits and "mask" of S bits, then "out"; answers D as read.
int32_t MakeSelectorPorts(Node_Base& node, const ParamSource& source, SelectorPorts& p) {
    Param s(6);
    s.Read(source, "width_sel");
    // Copying the record after the read makes the mask width the default for the data width:
    // "width_sel" 4 alone gives two 4-bit inputs. The copy also carries the name, so a failed
    // check of the data width then reports "width_sel".
    Param d = s;
    d.Read(source, "width_data");
    const int dataWidth = CheckWidth(node, d);
    const int maskWidth = CheckWidth(node, s);
    p.data = MakeIn(node, "data", dataWidth, 0);
    p.mask = MakeIn(node, "mask", maskWidth, 0);
    p.out = MakeOut(node, "out", 1);
    return d.Number();
}

// The word multiplexers' parameters; answers the depth read.
void ReadWordMux(Node_Base& node, const ParamSource& source, WordMuxPorts& p, int32_t& dataWidth,
                 int32_t& selectWidth) {
    Param width(1), size(2), widths(1), pipeline(0u);
    width.Read(source, "lpm_width");
    size.Read(source, "lpm_size");
    widths.Read(source, "lpm_widths");
    pipeline.Read(source, "lpm_pipeline");
    p.wordWidth = CheckWidth(node, width);
    p.wordCount = size.Number();
    // Words of 8 bits and a size of 4 give 32 data bits. The product is formed in 64 bits, so a
    // large size cannot wrap back into the legal range. A size of zero or less fails this check
    // too and leaves a 1-bit data port, while wordCount keeps the number read.
    dataWidth = CheckWidth(node, "lpm_width * lpm_size", int64_t(p.wordWidth) * p.wordCount);
    selectWidth = CheckWidth(node, widths);
    p.depth = pipeline.Number();
}

// The word that the select value picks out of `data`: word k occupies bits
// k * width upwards. A select outside 0 .. count - 1 (of any width) gives an
// undefined word that keeps the value bits of the lowest word.
NUML_UINTEGER SelectWord(const NUML_UINTEGER& data, const NUML_UINTEGER& sel, int32_t width, int32_t count) {
    NUML_UINTEGER v(data);
    // A select with bits set above the low word becomes kSaturated, which exceeds every possible
    // count and so cannot pass for a small word number.
    const uint32_t s = Number32(sel, kSaturated);
    // The count must be tested first: cast to unsigned, a negative one would turn into a huge
    // limit and let nearly every select through.
    if (count >= 1 && s < uint32_t(count)) {
        // With 8-bit words, select 2 shifts by 16, and the resize below then keeps what were bits
        // 16 to 23. The shift is computed in 64 bits and capped at the data width, so it fits the
        // int that the operator takes.
        const int64_t shift = int64_t(s) * width;
        v >>= int(std::min<int64_t>(shift, v.get_width()));
    } else {
        v.set_undefined();
    }
    v.resize(width);
    return v;
}

} // namespace

// ---------------------------------------------------------------------------
// Two-input multiplexers

void Node_MuxSimple::CreatePorts(const ParamSource& source) { MakeTwoWayPorts(*this, source, "data_width", p, false); }

bool Node_MuxSimple::Evaluate() {
    // Any nonzero select picks datab. The choice is between the ports' 32-bit numbers, not their
    // full values.
    return p.dataout->SetInt(p.outputselect->IsZero() ? p.dataa->GetInt() : p.datab->GetInt());
}

// The schedule may compute the output from this description without calling Evaluate, so the two
// must change together. The position of an input gives its role in the formula of the operation:
// for kChoose the select has to come third, as c.
bool Node_MuxSimple::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_MuxSimple>(this)) return false;
    e.op = WordEvaluation::kChoose;
    e.inputs = {p.dataa, p.datab, p.outputselect};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_MuxSimple::Trace() {
    return Line("(%d, %d)  sel %c  -->  %d", Num(p.dataa), Num(p.datab), p.outputselect->GetInt() != 0 ? 'B' : 'A',
                Num(p.dataout));
}

void Node_MuxSmall::CreatePorts(const ParamSource& source) { MakeTwoWayPorts(*this, source, "array_width", p, true); }

bool Node_MuxSmall::Evaluate() {
    const uint32_t a = p.dataa->GetInt(), b = p.datab->GetInt(), s = p.outputselect->GetInt();
    // Each output bit follows its own select bit. With a = 1100, b = 1010 and s = 0110, a supplies
    // 1000 and b supplies 0010, which gives 1010.
    return p.dataout->SetInt((~s & a) | (b & s));
}

bool Node_MuxSmall::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_MuxSmall>(this)) return false;
    e.op = WordEvaluation::kBitwiseChoose;
    e.inputs = {p.dataa, p.datab, p.outputselect};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_MuxSmall::Trace() {
    return Line("(%d, %d)  sel %d  -->  %d", Num(p.dataa), Num(p.datab), Num(p.outputselect), Num(p.dataout));
}

void Node_Mux2to1::CreatePorts(const ParamSource& source) { MakeTwoWayPorts(*this, source, "array_width", p, true); }

bool Node_Mux2to1::Evaluate() {
    const int width = p.dataout->GetWidth();
    // Ports below 32 bits are the one-word kind, so plain numbers carry the whole value. A width
    // of exactly 32 already takes the word loop.
    if (width < 32) {
        const uint32_t a = p.dataa->GetInt(), b = p.datab->GetInt(), s = p.outputselect->GetInt();
        return p.dataout->SetInt((~s & a) | (b & s));
    }
    const NUML_UINTEGER& a = p.dataa->GetValue();
    const NUML_UINTEGER& b = p.datab->GetValue();
    const NUML_UINTEGER& s = p.outputselect->GetValue();
    NUML_UINTEGER r(0u, width);
    // The three inputs have the output's width, so each word index of r exists in them as well.
    // Only value bits are combined into the fresh r; the unknown bits of the inputs are not
    // carried over.
    for (int i = 0; i < r.num_words(); ++i) r.set_word(i, (~s.word(i) & a.word(i)) | (b.word(i) & s.word(i)));
    return p.dataout->SetValue(r);
}

bool Node_Mux2to1::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_Mux2to1>(this)) return false;
    // The limit must match the one in Evaluate, because the two operations read their inputs
    // differently, as numbers or as wide values.
    e.op = p.dataout->GetWidth() < 32 ? WordEvaluation::kBitwiseChoose : WordEvaluation::kWideBitwiseChoose;
    e.inputs = {p.dataa, p.datab, p.outputselect};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_Mux2to1::Trace() {
    const std::string a = Hex(p.dataa), b = Hex(p.datab), s = Hex(p.outputselect), out = Hex(p.dataout);
    return Line("(%s, %s)  sel %s  -->  %s", a.c_str(), b.c_str(), s.c_str(), out.c_str());
}

void Node_BusMux2::CreatePorts(const ParamSource& source) {
    // The three widths are independent: "width" sets all of them, and each specific name then
    // overrides its own. Without any of these parameters each port gets 6 bits.
    Widths w = ReadWidths(source, 6, "width_a", "width_b", "width_o");
    const int widthA = CheckWidth(*this, w.a), widthB = CheckWidth(*this, w.b), widthO = CheckWidth(*this, w.c);
    dataa = MakeIn(*this, "dataa", widthA, 0);
    datab = MakeIn(*this, "datab", widthB, 0);
    select = MakeIn(*this, "select", 1, 0);
    dataout = MakeOut(*this, "dataout", widthO);
}

// The chosen input's full value is passed on, not just its low word, so unknown bits and flags go
// with it.
bool Node_BusMux2::Evaluate() { return dataout->SetValue(select->IsZero() ? dataa->GetValue() : datab->GetValue()); }

bool Node_BusMux2::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_BusMux2>(this)) return false;
    // On one-word ports the chosen value is the chosen input's number; a
    // wider port passes the value with its unknown bits and flags.
    const bool narrow = dataa->GetWidth() < 32 && datab->GetWidth() < 32 && dataout->GetWidth() < 32;
    e.op = narrow ? WordEvaluation::kChoose : WordEvaluation::kWideChoose;
    e.inputs = {dataa, datab, select};
    e.outputs[0] = dataout;
    return true;
}

std::unique_ptr<std::string> Node_BusMux2::Trace() {
    // The texts are held in named strings because Line receives bare pointers, which must stay
    // valid until it has formatted them.
    const std::string a = Hex(dataa), b = Hex(datab), out = Hex(dataout);
    return Line("(%s, %s)  sel %d  -->  %s", a.c_str(), b.c_str(), Num(select), out.c_str());
}

// ---------------------------------------------------------------------------
// Bit pickers

void Node_Mux::CreatePorts(const ParamSource& source) { MakeBitPickPorts(*this, source, p); }

bool Node_Mux::Evaluate() {
    const uint32_t n = Number32(p.select->GetValue(), kSaturated);
    const NUML_UINTEGER& data = p.datain->GetValue();
    // A select past the data width answers 0: with 8 data bits, select 3 reads bit 3 and select 9
    // gives 0. Saturating a wide select keeps its high bits from being dropped and a low bit from
    // being picked instead.
    return p.dataout->SetInt(n < uint32_t(data.get_width()) ? uint32_t(data.bit(int(n))) : 0u);
}

std::unique_ptr<std::string> Node_Mux::Trace() {
    const std::string data = Hex(p.datain);
    return Line("data %s   sel %d  -->  %d", data.c_str(), Num(p.select), Num(p.dataout));
}

void Node_Mux_Sm::CreatePorts(const ParamSource& source) {
    // The ports are already built when the limit is tested, so the message does not stop set-up.
    // The limit is 32 because Evaluate sees the low word of the data only.
    if (MakeBitPickPorts(*this, source, p) > 32) PostMessage(kInternal, "Small Node_Mux configured above bitwidth limit");
}

// The select wraps here, unlike in Node_Mux: 35 modulo 32 reads bit 3. The modulo also keeps the
// shift count within the range C++ defines for a 32-bit number.
bool Node_Mux_Sm::Evaluate() { return p.dataout->SetInt((p.datain->GetInt() >> (p.select->GetInt() % 32)) & 1u); }

bool Node_Mux_Sm::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_Mux_Sm>(this)) return false;
    e.op = WordEvaluation::kBitPick;
    e.inputs = {p.datain, p.select};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_Mux_Sm::Trace() {
    const std::string data = Hex(p.datain);
    return Line("data %s   sel %d  -->  %d", data.c_str(), Num(p.select), Num(p.dataout));
}

// ---------------------------------------------------------------------------
// Selectors

void Node_Selector::CreatePorts(const ParamSource& source) { MakeSelectorPorts(*this, source, p); }

bool Node_Selector::Evaluate() {
    // A bit counts where both sides hold a known one; bits beyond the
    // narrower input have nothing to meet.
    const NUML_UINTEGER& data = p.data->GetValue();
    const NUML_UINTEGER& mask = p.mask->GetValue();
    // Taking the smaller word count keeps both reads within their values.
    const int words = std::min(data.num_words(), mask.num_words());
    uint32_t any = 0;
    // The scan ends at the first word where known ones meet. Data 0110 with mask 0100 gives 1; if
    // bit 2 of the data is unknown, that bit is masked out and the answer is 0.
    for (int i = 0; i < words && !any; ++i)
        any = (data.word(i) & ~data.unknown_word(i)) & (mask.word(i) & ~mask.unknown_word(i));
    return p.out->SetInt(any ? 1u : 0u);
}

std::unique_ptr<std::string> Node_Selector::Trace() {
    const std::string data = Hex(p.data), mask = Hex(p.mask), out = Hex(p.out);
    return Line("data %s  sel %s  -->  %s", data.c_str(), mask.c_str(), out.c_str());
}

void Node_Selector_Sm::CreatePorts(const ParamSource& source) {
    // The call builds the ports as part of the condition, so they exist whether or not the message
    // is posted.
    if (MakeSelectorPorts(*this, source, p) > 32)
        PostMessage(kInternal, "Small Selector configured beyond bitwidth limits");
}

// Works on the numbers GetInt gives and does not mask unknown bits itself as Node_Selector does.
// kMaskTest below stands for exactly this test.
bool Node_Selector_Sm::Evaluate() { return p.out->SetInt((p.data->GetInt() & p.mask->GetInt()) != 0 ? 1u : 0u); }

bool Node_Selector_Sm::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_Selector_Sm>(this)) return false;
    e.op = WordEvaluation::kMaskTest;
    e.inputs = {p.data, p.mask};
    e.outputs[0] = p.out;
    return true;
}

std::unique_ptr<std::string> Node_Selector_Sm::Trace() {
    const std::string data = Hex(p.data), mask = Hex(p.mask), out = Hex(p.out);
    return Line("data %s  sel %s  -->  %s", data.c_str(), mask.c_str(), out.c_str());
}

// ---------------------------------------------------------------------------
// Decoder

void Node_Decoder::CreatePorts(const ParamSource& source) {
    // The presets describe the smallest decoder, one input bit and two output bits. A shared
    // "width" sets both sides to the same number, so a 3 to 8 decoder needs "width_i" and
    // "width_o".
    Param in(1), out(2);
    in.Read(source, "width");
    out.Read(source, "width");
    in.Read(source, "width_i");
    out.Read(source, "width_o");
    const int inWidth = CheckWidth(*this, in), outWidth = CheckWidth(*this, out);
    datain = MakeIn(*this, "datain", inWidth, 0);
    dataout = MakeOut(*this, "dataout", outWidth);
}

bool Node_Decoder::Evaluate() {
    const int width = dataout->GetWidth();
    // GetInt would drop the bits of a wider input above 31, and 2^32 would then look like 0 and
    // raise output bit 0. The saturated number is out of range instead.
    const uint32_t n = datain->GetWidth() <= 32 ? datain->GetInt() : Number32(datain->GetValue(), kSaturated);
    // Input 3 on an 8-bit output gives 1 << 3 = 8, and input 8 gives 0. The range test also keeps
    // the shift below 32.
    if (width < 32) return dataout->SetInt(n < uint32_t(width) ? (1u << n) : 0u);
    NUML_UINTEGER r(0u, width);
    // An input past the output width leaves r at zero, as in the narrow case.
    if (n < uint32_t(width)) r.set_bit(int(n), 1);
    return dataout->SetValue(r);
}

bool Node_Decoder::DescribeWords(WordEvaluation& e) {
    // kDecode computes on 32-bit numbers, so it is offered only when the output is below 32 bits
    // and the input fits one word. Other shapes stay with Evaluate.
    if (!IsExactly<Node_Decoder>(this) || dataout->GetWidth() >= 32 || datain->GetWidth() > 32) return false;
    e.op = WordEvaluation::kDecode;
    // The output width serves as the bound: kDecode answers 0 for inputs at or above it.
    e.constant = uint32_t(dataout->GetWidth());
    e.inputs = {datain};
    e.outputs[0] = dataout;
    return true;
}

std::unique_ptr<std::string> Node_Decoder::Trace() {
    const std::string in = Hex(datain), out = Hex(dataout);
    return Line("data %s  -->  %s", in.c_str(), out.c_str());
}

// ---------------------------------------------------------------------------
// Word multiplexers

void Node_MuxConc::CreatePorts(const ParamSource& source) {
    int32_t dataWidth = 1, selectWidth = 1;
    ReadWordMux(*this, source, p, dataWidth, selectWidth);
    // The message does not end set-up: the ports are still made, and Evaluate works without
    // looking at the depth.
    if (p.depth > 0) PostMessage(kFatal, "Concurrent lpm_mux model given invalid pipeline depth");
    p.data = MakeIn(*this, "data", dataWidth, 0);
    p.sel = MakeIn(*this, "sel", selectWidth, 0);
    p.result = MakeOut(*this, "result", p.wordWidth);
    // Evaluate reads neither "aclr" nor "clken"; as registered ports they can still be found by
    // name and connected.
    p.aclr = MakeIn(*this, "aclr", 1, 0);
    p.clken = MakeIn(*this, "clken", 1, 0);
}

bool Node_MuxConc::Evaluate() {
    return p.result->SetValue(SelectWord(p.data->GetValue(), p.sel->GetValue(), p.wordWidth, p.wordCount));
}

void Node_MuxPiped::CreatePorts(const ParamSource& source) {
    int32_t dataWidth = 1, selectWidth = 1;
    ReadWordMux(*this, source, p, dataWidth, selectWidth);
    // Both failing branches leave stages empty. Evaluate and ClockEdge test for that first, so
    // such a node has its ports but never drives its result.
    if (p.depth <= 0) {
        PostMessage(kFatal, "Pipelined lpm_mux model given invalid pipeline depth");
    } else if (int64_t(p.depth) * p.wordWidth > kMaxStateBits) {
        PostMessage(kFatal, "Node '" + GetName() + "': parameter 'lpm_pipeline' gives " + std::to_string(p.depth) +
                                " stages of " + std::to_string(p.wordWidth) +
                                " bits, more than a pipeline may hold; the node is built without stages.");
    } else {
        index = 0;
        stages.assign(size_t(p.depth), NUML_UINTEGER(0u, p.wordWidth));
        // Starting from a zero word of the right width means that an edge before the first
        // evaluation stores zero.
        current.resize(p.wordWidth);
        current = 0u;
    }
    enabled = true;
    p.data = MakeIn(*this, "data", dataWidth, 0);
    p.sel = MakeIn(*this, "sel", selectWidth, 0);
    // Unconnected, "aclr" reads zero and "clken" reads one, so a node without these connections is
    // never cleared and always advances.
    p.aclr = MakeIn(*this, "aclr", 1, 1);
    p.clken = MakeIn(*this, "clken", 1, 2);
    p.result = MakeOut(*this, "result", p.wordWidth);
}

bool Node_MuxPiped::Evaluate() {
    if (stages.empty()) return false;
    // The enable is sampled here for ClockEdge, which does not read the ports itself. It is taken
    // even while the clear is active.
    enabled = p.clken->GetInt() != 0;
    if (p.aclr->GetInt() != 0) {
        // The sampled word is cleared along with the stages; otherwise the next edge would put the
        // old word back into the pipeline. The index can stay where it is, since all stages are
        // now equal.
        for (NUML_UINTEGER& stage : stages) stage = OneBitZero;
        current = OneBitZero;
        return p.result->SetValue(OneBitZero);
    }
    // The selected word only waits in current. The result changes at a clock edge or a clear,
    // hence the answer false.
    current = SelectWord(p.data->GetValue(), p.sel->GetValue(), p.wordWidth, p.wordCount);
    return false;
}

bool Node_MuxPiped::ClockEdge() {
    if (stages.empty()) return false;
    if (enabled) {
        // The stages form a ring in which index marks the oldest word, the one to overwrite next.
        // With depth 2, the first edge stores w1 in stage 0 and shows stage 1, still zero; the
        // second stores w2 in stage 1 and shows w1. A word thus appears at the enabled edge whose
        // count equals the depth, including the edge that stored it.
        stages[size_t(index)] = current;
        index = (index + 1) % int32_t(stages.size());
    }
    // With the enable low the index has not moved, so the same word is driven again.
    return p.result->SetValue(stages[size_t(index)]);
}

} // namespace Sim
