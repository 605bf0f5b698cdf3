// Shifters, rotators and comparators.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "ketrel/sim_message.h"
#include "ketrel/sim_model_support.h"
#include "ketrel/sim_primitives.h"

namespace Sim {

using namespace models;

namespace {

// The shift amount: "amount" as an unsigned number, saturated when it holds
// more than 32 bits.
uint32_t AmountOf(Port_In* amount) {
    // Saturation keeps a huge amount huge, so the shifters still see it as at least their width.
    // Taking the low word alone would turn an amount of 2^32 into 0.
    return amount->GetWidth() <= 32 ? amount->GetInt() : Number32(amount->GetValue(), kSaturated);
}

// All ones in M bits.
NUML_UINTEGER Ones(int width) { return ~NUML_UINTEGER(0u, width); }

// `flagWhen` is the value of the "fill" parameter that sets the flag, and the flag means different
// things to the two users. Node_SHL passes 1 and sign-extends the data when it is set; Node_SHR
// passes 0 and shifts logically when it is set. The "fill" parameter is separate from the "fill"
// input port.
void MakeShiftPorts(Node_Base& node, const ParamSource& source, ShiftPorts& p, uint32_t flagWhen) {
    Widths w = ReadWidths(source, 6, "width_in", "width_amount", "width_out");
    Param fill(0u);
    fill.Read(source, "fill");
    const int in = CheckWidth(node, w.a), amount = CheckWidth(node, w.b);
    p.outWidth = CheckWidth(node, w.c);
    // Shifting at the larger of both widths keeps bits that the output still has room for. An
    // 8-bit input shifted left by 4 into a 16-bit output keeps its top four bits.
    p.workWidth = std::max(in, p.outWidth);
    p.flag = fill.value.number == flagWhen;
    p.datain = MakeIn(node, "datain", in, 0);
    p.amount = MakeIn(node, "amount", amount, 0);
    p.fill = MakeIn(node, "fill", 1, 0);
    p.dataout = MakeOut(node, "dataout", p.outWidth);
}

std::unique_ptr<std::string> ShiftTrace(const ShiftPorts& p, const char* arrow) {
    const std::string in = Hex(p.datain), out = Hex(p.dataout);
    return Line("%s %s %d  -->  %s", in.c_str(), arrow, Num(p.amount), out.c_str());
}

void MakeRotatePorts(Node_Base& node, const ParamSource& source, RotatePorts& p) {
    Widths w = ReadWidths(source, 6, "width_in", "width_amount", "width_out");
    // Tested on the width as given, before CheckWidth deals with it. Rotate and DescribeRotation
    // do nothing when it is false, so the output keeps its value.
    p.valid = w.a.Number() >= 1 && w.a.Number() <= kMaxNodeWidth;
    p.inWidth = CheckWidth(node, w.a);
    const int amount = CheckWidth(node, w.b);
    p.outWidth = CheckWidth(node, w.c);
    p.datain = MakeIn(node, "datain", p.inWidth, 0);
    p.amount = MakeIn(node, "amount", amount, 0);
    p.dataout = MakeOut(node, "dataout", p.outWidth);
}

// "amount" modulo the rotation width, over every word of the amount.
uint32_t RotationOf(Port_In* amount, int32_t width) {
    // A rotation by the full width changes nothing, so only the remainder counts: 9 places in 8
    // bits are 1 place.
    if (amount->GetWidth() <= 32) return amount->GetInt() % uint32_t(width);
    const NUML_UINTEGER& v = amount->GetValue();
    uint64_t rest = 0;
    // Long division from the top word down. The remainder stays below the width, so with the next
    // word attached it fits in 64 bits. For an amount of 2^32 + 2 and width 5, the top word leaves
    // 1, and 2^32 + 2 then leaves 3.
    for (int i = v.num_words() - 1; i >= 0; --i) rest = ((rest << 32) | v.word(i)) % uint32_t(width);
    return uint32_t(rest);
}

// "datain" rotated within its width (left or right by a places), cut or
// zero-extended to the output width.
bool Rotate(RotatePorts& p, bool leftward) {
    if (!p.valid) return false;
    const int32_t w = p.inWidth;
    const uint32_t a = RotationOf(p.amount, w);
    // Every rotation is done as a left one. Right by 3 in 8 bits is left by 5, and the outer
    // modulo turns a right rotation by 0 into 0 instead of 8.
    const uint32_t up = leftward ? a : (w - a) % uint32_t(w);
    if (w < 32 && p.outWidth < 32) {
        const uint32_t d = p.datain->GetInt(), mask = PortMask(w);
        // Bits pushed out at the top come back at the bottom: 0x81 in 8 bits, left by 1, gives
        // 0x102 | 0x01, and the mask leaves 0x03.
        const uint32_t r = up ? (((d << up) | (d >> (w - up))) & mask) : d;
        return p.dataout->SetInt(r & PortMask(p.outWidth));
    }
    NUML_UINTEGER r(p.datain->GetValue());
    if (up) {
        // The copy must be taken before r is shifted, since it supplies the bits that wrap around.
        NUML_UINTEGER low(r);
        r <<= int(up);
        low >>= int(w - up);
        r |= low;
    }
    // The width changes only after the rotation, because the bits must wrap at the input width and
    // not at the output width.
    r.resize(p.outWidth);
    return p.dataout->SetValue(r);
}

// A rotation within fewer than 32 bits by an amount of at most 32 bits, on
// numbers.
bool DescribeRotation(RotatePorts& p, bool leftward, WordEvaluation& e) {
    if (!p.valid || p.inWidth >= 32 || p.outWidth >= 32 || p.amount->GetWidth() > 32) return false;
    e.op = WordEvaluation::kRotate;
    // The low 8 bits hold the rotation width and bit 8 marks a right rotation, so 8 bits give
    // 0x008 leftward and 0x108 rightward.
    e.constant = uint32_t(p.inWidth) | (leftward ? 0u : 1u << 8);
    e.inputs = {p.datain, p.amount};
    e.outputs[0] = p.dataout;
    return true;
}

// A shift within fewer than 32 bits by an amount of at most 32 bits, on
// numbers.
bool DescribeShift(const ShiftPorts& p, WordEvaluation::Op op, WordEvaluation& e) {
    // The work width is the larger of input and output, so this one test bounds both.
    if (p.workWidth >= 32 || p.amount->GetWidth() > 32) return false;
    e.op = op;
    // Packs the work width in bits 0 to 7, the input width from bit 8 and the flag in bit 16. A
    // work width of 16, an input of 8 and a set flag give 0x10810.
    e.constant = uint32_t(p.workWidth) | uint32_t(p.datain->GetWidth()) << 8 | uint32_t(p.flag) << 16;
    e.inputs = {p.datain, p.amount, p.fill};
    e.outputs[0] = p.dataout;
    return true;
}

// A comparison of inputs of at most 32 bits on numbers.
bool DescribeComparison(const CmpLEPorts& p, bool isSigned, WordEvaluation& e) {
    // The same bound as in the Evaluate methods of both comparators, so the inputs described here
    // are those compared there as numbers.
    if (p.dataa->GetWidth() > 32 || p.datab->GetWidth() > 32) return false;
    e.op = WordEvaluation::kLessOrEqual;
    // Laid out like the shift constant: two signed 8-bit inputs give 0x10808.
    e.constant = uint32_t(p.dataa->GetWidth()) | uint32_t(p.datab->GetWidth()) << 8 | uint32_t(isSigned) << 16;
    e.inputs = {p.dataa, p.datab, p.equOk};
    e.outputs[0] = p.out;
    return true;
}

std::unique_ptr<std::string> RotateTrace(const RotatePorts& p, const char* arrow) {
    const std::string in = Hex(p.datain), out = Hex(p.dataout);
    return Line("%s %s %d  -->  %s", in.c_str(), arrow, Num(p.amount), out.c_str());
}

void MakeCmpLEPorts(Node_Base& node, const ParamSource& source, CmpLEPorts& p) {
    Widths w = ReadWidths(source, 6, "width_a", "width_b", nullptr);
    const int a = CheckWidth(node, w.a), b = CheckWidth(node, w.b);
    p.dataa = MakeIn(node, "dataa", a, 0);
    p.datab = MakeIn(node, "datab", b, 0);
    p.equOk = MakeIn(node, "equ_ok", 1, 0);
    p.out = MakeOut(node, "out", 1);
}

// The sign shown follows "equ_ok", which decides whether equal inputs count as true.
std::unique_ptr<std::string> CmpLETrace(const CmpLEPorts& p) {
    return Line("%d %s %d  -->  %d", Num(p.dataa), p.equOk->IsZero() ? "<" : "<=", Num(p.datab), Num(p.out));
}

// The order must match the bits packed by CompareFlags, since DriveFlags sends bit i to output i.
const char* const kFlagNames[6] = {"alb", "aeb", "agb", "aleb", "aneb", "ageb"};

// A null `depth` means a comparator without stages, and "lpm_pipeline" isn't read then.
void MakeCompareFlagsPorts(Node_Base& node, const ParamSource& source, CompareFlagsPorts& p, int32_t* depth) {
    Param width(1), pipeline(1), representation("UNSIGNED");
    width.Read(source, "lpm_width");
    if (depth) pipeline.Read(source, "lpm_pipeline");
    representation.Read(source, "lpm_representation");
    const int w = CheckWidth(node, width);
    // Any text other than exactly "SIGNED" selects the unsigned comparison.
    p.isSigned = representation.value.ToString() == "SIGNED";
    if (depth) *depth = pipeline.Number();
    p.dataa = MakeIn(node, "dataa", w, 0);
    p.datab = MakeIn(node, "datab", w, 0);
    p.aclr = MakeIn(node, "aclr", 1, 1);
    p.clken = MakeIn(node, "clken", 1, 2);
    for (int i = 0; i < 6; ++i) p.outs[i] = MakeOut(node, kFlagNames[i], 1);
}

// The six flags of a against b packed: bit 0 a < b, 1 a = b, 2 a > b,
// 3 a <= b, 4 a /= b, 5 a >= b. Unsigned equality also compares unknown
// bits and flags; signed equality compares the sign-extended values.
uint32_t CompareFlags(const CompareFlagsPorts& p) {
    bool lt, eq, gt;
    if (p.dataa->GetWidth() < 32) {
        const uint32_t a = p.dataa->GetInt(), b = p.datab->GetInt();
        if (p.isSigned) {
            // The sign bit is spread into 64 bits before comparing: in 4 bits 1111 becomes -1 and
            // is less than 0001, while unsigned it is 15 and greater.
            const int64_t sa = SignedOf(a, p.dataa->GetWidth()), sb = SignedOf(b, p.datab->GetWidth());
            lt = sa < sb;
            gt = sa > sb;
        } else {
            lt = a < b;
            gt = a > b;
        }
        // Both inputs were made with the same width, so equal raw bits mean equal values in either
        // representation.
        eq = a == b;
    } else if (p.isSigned) {
        const NUML_SINTEGER a(p.dataa->GetValue()), b(p.datab->GetValue());
        lt = a < b;
        gt = a > b;
        eq = a == b;
    } else {
        const NUML_UINTEGER& a = p.dataa->GetValue();
        const NUML_UINTEGER& b = p.datab->GetValue();
        lt = a < b;
        gt = a > b;
        eq = a == b;
    }
    // These two come from `gt` and `lt`, not from `eq`. For a = 3 and b = 5 the bits 0, 3 and 4
    // are set, which packs to 25.
    const bool le = !gt, ge = !lt;
    return uint32_t(lt) | uint32_t(eq) << 1 | uint32_t(gt) << 2 | uint32_t(le) << 3 | uint32_t(!eq) << 4 |
           uint32_t(ge) << 5;
}

bool DriveFlags(const CompareFlagsPorts& p, uint32_t flags) {
    bool changed = false;
    // The |= form sets all six outputs even after one has already changed.
    for (int i = 0; i < 6; ++i) changed |= p.outs[i]->SetInt((flags >> i) & 1u);
    return changed;
}

std::unique_ptr<std::string> CompareTrace(const CompareFlagsPorts& p) {
    const std::string a = Hex(p.dataa), b = Hex(p.datab);
    return Line("%s, %s  -->  LT %d  EQ %d  GT %d  LE %d  NE %d  GE %d", a.c_str(), b.c_str(), Num(p.outs[0]),
                Num(p.outs[1]), Num(p.outs[2]), Num(p.outs[3]), Num(p.outs[4]), Num(p.outs[5]));
}

} // namespace

// ---------------------------------------------------------------------------
// Shifters

void Node_SHL::CreatePorts(const ParamSource& source) { MakeShiftPorts(*this, source, p, 1); }

// Shifts at the work width and then fits the result to the output. The "fill" input decides
// whether the vacated low bits become ones or zeros.
bool Node_SHL::Evaluate() {
    const int m = p.workWidth;
    const uint32_t n = AmountOf(p.amount);
    const bool fillOnes = p.fill->GetInt() != 0;
    if (m < 32) {
        const uint32_t mask = PortMask(m);
        uint32_t v = p.datain->GetInt();
        // Sign extension runs up to the work width only: 1000 in 4 bits becomes 0xF8 when the work
        // width is 8.
        if (p.flag) v = uint32_t(SignedOf(v, p.datain->GetWidth())) & mask;
        // Amounts of the work width or more are handled apart, because shifting a 32-bit number by
        // 32 or more is undefined in C++. Below that, 0x81 in 8 bits by 2 with fill gives 0x204 |
        // 3, masked to 0x07.
        if (n >= uint32_t(m))
            v = fillOnes ? mask : 0u;
        else
            v = ((v << n) | (fillOnes ? (1u << n) - 1u : 0u)) & mask;
        return p.dataout->SetInt(v & PortMask(p.outWidth));
    }
    NUML_SINTEGER v(p.datain->GetValue());
    // The object is signed, so its own resize extends the sign. Going through the unsigned base
    // selects the zero extension instead.
    if (p.flag)
        v.resize(m);
    else
        static_cast<NUML_UINTEGER&>(v).resize(m);
    if (!fillOnes) {
        // The limit keeps a saturated amount from turning negative in the cast to int; a shift by
        // the full width already clears the value.
        v <<= int(std::min<uint32_t>(n, uint32_t(m)));
    } else if (n < uint32_t(m)) {
        v <<= int(n);
        // Leaves n ones at the bottom: with 40 bits and n = 3, forty ones move right by 37 and
        // leave 111. For n = 0 none remain.
        v |= Ones(m) >> int(uint32_t(m) - n);
        v.resize(m);
    } else {
        static_cast<NUML_UINTEGER&>(v) = Ones(m);
    }
    return p.dataout->SetValue(v);
}

// A derived class may evaluate differently, so only the exact type is described; the other nodes
// here do the same.
bool Node_SHL::DescribeWords(WordEvaluation& e) {
    return IsExactly<Node_SHL>(this) && DescribeShift(p, WordEvaluation::kShiftLeft, e);
}

std::unique_ptr<std::string> Node_SHL::Trace() { return ShiftTrace(p, "<<"); }

void Node_SHR::CreatePorts(const ParamSource& source) { MakeShiftPorts(*this, source, p, 0); }

// With the flag set the shift is logical and the "fill" input supplies the top bits. Otherwise it
// is arithmetic, and the "fill" input isn't read.
bool Node_SHR::Evaluate() {
    const int m = p.workWidth;
    const uint32_t n = AmountOf(p.amount);
    if (m < 32) {
        const uint32_t mask = PortMask(m);
        uint32_t v;
        if (p.flag) {
            const bool fillOnes = p.fill->GetInt() != 0;
            v = p.datain->GetInt();
            // For 0x81 in 8 bits by 2 with fill, 0x20 joins the ones from bit 6 up and gives 0xE0.
            // With n = 0 the fill ones all land above the mask and vanish.
            if (n >= uint32_t(m))
                v = fillOnes ? mask : 0u;
            else
                v = ((v >> n) | (fillOnes ? (mask << (uint32_t(m) - n)) : 0u)) & mask;
        } else {
            const int64_t s = SignedOf(p.datain->GetInt(), p.datain->GetWidth());
            // A 64-bit shift by 64 or more is undefined, and at 63 only the sign is left anyway.
            // For 0x81 in 8 bits, -127 by 2 gives -32, which is 0xE0 after the mask.
            v = uint32_t(s >> std::min<uint32_t>(n, 63)) & mask;
        }
        return p.dataout->SetInt(v & PortMask(p.outWidth));
    }
    if (p.flag) {
        // Logical shift; the "fill" input shifts ones in from the top.
        NUML_UINTEGER v(p.datain->GetValue());
        v.resize(m);
        if (p.fill->GetInt() == 0) {
            v >>= int(std::min<uint32_t>(n, uint32_t(m)));
        } else if (n < uint32_t(m)) {
            v >>= int(n);
            NUML_UINTEGER top = Ones(m);
            // The ones end up in the top n bits: bits 37 to 39 for a width of 40 and n = 3.
            top <<= int(uint32_t(m) - n);
            v |= top;
        } else {
            v = Ones(m);
        }
        return p.dataout->SetValue(v);
    }
    // Arithmetic shift: the vacated top bits take the sign.
    NUML_SINTEGER v(p.datain->GetValue());
    v.resize(m);
    // The limit also keeps a saturated amount positive as an int.
    v >>= int(std::min<uint32_t>(n, uint32_t(m)));
    return p.dataout->SetValue(v);
}

bool Node_SHR::DescribeWords(WordEvaluation& e) {
    return IsExactly<Node_SHR>(this) && DescribeShift(p, WordEvaluation::kShiftRight, e);
}

std::unique_ptr<std::string> Node_SHR::Trace() { return ShiftTrace(p, ">>"); }

// ---------------------------------------------------------------------------
// Rotators

void Node_ROL::CreatePorts(const ParamSource& source) { MakeRotatePorts(*this, source, p); }
bool Node_ROL::Evaluate() { return Rotate(p, true); }
bool Node_ROL::DescribeWords(WordEvaluation& e) { return IsExactly<Node_ROL>(this) && DescribeRotation(p, true, e); }
std::unique_ptr<std::string> Node_ROL::Trace() { return RotateTrace(p, "<|"); }

void Node_ROR::CreatePorts(const ParamSource& source) { MakeRotatePorts(*this, source, p); }
bool Node_ROR::Evaluate() { return Rotate(p, false); }
bool Node_ROR::DescribeWords(WordEvaluation& e) { return IsExactly<Node_ROR>(this) && DescribeRotation(p, false, e); }
std::unique_ptr<std::string> Node_ROR::Trace() { return RotateTrace(p, "|>"); }

// ---------------------------------------------------------------------------
// Less-than-or-equal comparators

void Node_UnsnCmpLE::CreatePorts(const ParamSource& source) { MakeCmpLEPorts(*this, source, p); }

bool Node_UnsnCmpLE::Evaluate() {
    const bool orEqual = !p.equOk->IsZero();
    bool result;
    // Both inputs must fit in 32 bits for the number comparison; one wider input sends both to the
    // NUML comparison.
    if (p.dataa->GetWidth() <= 32 && p.datab->GetWidth() <= 32) {
        const uint32_t a = p.dataa->GetInt(), b = p.datab->GetInt();
        result = orEqual ? a <= b : a < b;
    } else {
        const NUML_UINTEGER& a = p.dataa->GetValue();
        const NUML_UINTEGER& b = p.datab->GetValue();
        result = orEqual ? a <= b : a < b;
    }
    return p.out->SetInt(result ? 1u : 0u);
}

bool Node_UnsnCmpLE::DescribeWords(WordEvaluation& e) {
    return IsExactly<Node_UnsnCmpLE>(this) && DescribeComparison(p, false, e);
}

std::unique_ptr<std::string> Node_UnsnCmpLE::Trace() { return CmpLETrace(p); }

void Node_SignCmpLE::CreatePorts(const ParamSource& source) { MakeCmpLEPorts(*this, source, p); }

bool Node_SignCmpLE::Evaluate() {
    const bool orEqual = !p.equOk->IsZero();
    bool result;
    if (p.dataa->GetWidth() <= 32 && p.datab->GetWidth() <= 32) {
        // Each input is extended from its own width, so inputs of different widths compare by
        // value: 1111 in 4 bits is -1 and lies below 0 in 8 bits.
        const int64_t a = SignedOf(p.dataa->GetInt(), p.dataa->GetWidth());
        const int64_t b = SignedOf(p.datab->GetInt(), p.datab->GetWidth());
        result = orEqual ? a <= b : a < b;
    } else {
        const NUML_SINTEGER a(p.dataa->GetValue()), b(p.datab->GetValue());
        result = orEqual ? a <= b : a < b;
    }
    return p.out->SetInt(result ? 1u : 0u);
}

bool Node_SignCmpLE::DescribeWords(WordEvaluation& e) {
    return IsExactly<Node_SignCmpLE>(this) && DescribeComparison(p, true, e);
}

std::unique_ptr<std::string> Node_SignCmpLE::Trace() { return CmpLETrace(p); }

// ---------------------------------------------------------------------------
// The comparison library module

void Node_LpmCompare::CreatePorts(const ParamSource& source) { MakeCompareFlagsPorts(*this, source, p, nullptr); }

// While "aclr" is set all six outputs are 0, even "aeb" and "aneb", of which one is otherwise set.
bool Node_LpmCompare::Evaluate() { return DriveFlags(p, p.aclr->GetInt() != 0 ? 0u : CompareFlags(p)); }

std::unique_ptr<std::string> Node_LpmCompare::Trace() { return CompareTrace(p); }

// Any failure here leaves `pipeline` null, and Evaluate and ClockEdge then return at once without
// driving the outputs.
void Node_LpmComparePiped::CreatePorts(const ParamSource& source) {
    MakeCompareFlagsPorts(*this, source, p, &depth);
    pipeline.reset();
    index = 0;
    current = 0;
    enabled = true;
    if (depth <= 0) {
        PostMessage(kFatal, "Pipelined LpmCompare model given invalid pipeline depth");
    } else if (depth > kMaxStateBits) {
        PostMessage(kFatal, "Node '" + GetName() + "': parameter 'lpm_pipeline' gives " + std::to_string(depth) +
                                " stages, more than a pipeline may hold; the node is built without stages.");
    } else {
        // The trailing parentheses zero the stages, so the first results to come out are all-zero
        // flags. The nothrow form returns null on failure, which the next line tests.
        pipeline.reset(new (std::nothrow) uint8_t[size_t(depth)]());
        if (!pipeline) PostMessage(kFatal, "LpmCompare unable to allocate pipeline");
    }
}

// Samples the enable and the flags for the next edge and leaves the outputs alone. Only "aclr"
// acts at once, and it does so even when the clock is disabled.
bool Node_LpmComparePiped::Evaluate() {
    if (!pipeline) return false;
    enabled = p.clken->GetInt() != 0;
    if (p.aclr->GetInt() != 0) {
        // `index` may stay where it is, since all stages now hold the same zeros.
        std::fill(pipeline.get(), pipeline.get() + depth, uint8_t(0));
        current = 0;
        return DriveFlags(p, 0);
    }
    current = uint8_t(CompareFlags(p));
    return false;
}

bool Node_LpmComparePiped::ClockEdge() {
    if (!pipeline) return false;
    if (enabled) {
        // The slot written is the oldest one, and after the step `index` names the next oldest,
        // which goes to the outputs. With depth 3, flags stored at edge 1 in slot 0 come out at
        // edge 3; with depth 1 they come out at the same edge.
        pipeline[size_t(index)] = current;
        index = (index + 1) % depth;
    }
    // On a disabled edge `index` hasn't moved, so the same stage is driven again.
    return DriveFlags(p, pipeline[size_t(index)]);
}

std::unique_ptr<std::string> Node_LpmComparePiped::Trace() { return CompareTrace(p); }

} // namespace Sim
