// Adders, adder-subtractors, multipliers, dividers, remainders and the
// absolute value.
//
// Every class computes exactly on the multi-word values; where every port
// involved is narrower than 32 bits (so no unknown bit or flag can take part)
// the same result is computed on machine words.

#include <cstdint>

#include "ketrel/numl_division.h"
#include "ketrel/sim_message.h"
#include "ketrel/sim_model_support.h"
#include "ketrel/sim_primitives.h"

namespace Sim {

using namespace models;

namespace {

// Drives an output narrower than 32 bits with the low bits of a number.
bool DriveNarrow(Port_Out* port, uint64_t value) { return port->SetInt(uint32_t(value) & PortMask(port->GetWidth())); }

// Drives an output of any width with a 64-bit two's-complement number,
// sign-extended above bit 63 when `sign` is set.
bool Drive64(Port_Out* port, uint64_t value, bool sign) {
    const int width = port->GetWidth();
    if (width < 32) return DriveNarrow(port, value);
    NUML_UINTEGER v(0u, width);
    const uint32_t fill = sign && int64_t(value) < 0 ? 0xFFFFFFFFu : 0u;
    for (int i = 0; i < v.num_words(); ++i) v.set_word(i, i == 0 ? uint32_t(value) : i == 1 ? uint32_t(value >> 32) : fill);
    return port->SetValue(v);
}

void MakeAdderPorts(Node_Base& node, const ParamSource& source, AdderPorts& p, const char* smallLimitMessage) {
    Widths w = ReadWidths(source, 1, "width_a", "width_b", "width_o");
    if (smallLimitMessage && w.c.Number() >= 32) PostMessage(kInternal, smallLimitMessage);
    const int a = CheckWidth(node, w.a), b = CheckWidth(node, w.b), o = CheckWidth(node, w.c);
    p.dataa = MakeIn(node, "dataa", a, 0);
    p.datab = MakeIn(node, "datab", b, 0);
    p.cin = MakeIn(node, "cin", 1, 0);
    p.dataout = MakeOut(node, "dataout", o);
    p.cout = MakeOut(node, "cout", 1);
}

std::unique_ptr<std::string> AdderTrace(const AdderPorts& p) {
    return Line("%d + %d %s -->  %d%s", Num(p.dataa), Num(p.datab), p.cin->GetInt() != 0 ? "+cin " : "", Num(p.dataout),
                p.cout->GetInt() != 0 ? "+cout" : "");
}

void MakeAddSubPorts(Node_Base& node, const ParamSource& source, AddSubPorts& p) {
    Widths w = ReadWidths(source, 32, "width_a", "width_b", "width_o");
    const int a = CheckWidth(node, w.a), b = CheckWidth(node, w.b);
    p.outWidth = CheckWidth(node, w.c);
    p.dataa = MakeIn(node, "dataa", a, 0);
    p.datab = MakeIn(node, "datab", b, 0);
    p.flag = MakeIn(node, "flag", 1, 0);
    p.dataout = MakeOut(node, "dataout", p.outWidth);
}

std::unique_ptr<std::string> AddSubTrace(const AddSubPorts& p) {
    return Line("%d %s %d  -->  %d", Num(p.dataa), p.flag->GetInt() != 0 ? "+" : "-", Num(p.datab), Num(p.dataout));
}

void MakeBinaryPorts(Node_Base& node, const ParamSource& source, BinaryPorts& p, uint32_t preset) {
    Widths w = ReadWidths(source, preset, "width_a", "width_b", "width_o");
    const int a = CheckWidth(node, w.a), b = CheckWidth(node, w.b);
    p.outWidth = CheckWidth(node, w.c);
    p.dataa = MakeIn(node, "dataa", a, 0);
    p.datab = MakeIn(node, "datab", b, 0);
    p.dataout = MakeOut(node, "dataout", p.outWidth);
}

std::unique_ptr<std::string> BinaryTrace(const BinaryPorts& p, const char* op) {
    return Line("%d %s %d  -->  %d", Num(p.dataa), op, Num(p.datab), Num(p.dataout));
}

// Whether every input of the record is narrower than 32 bits.
template <class Ports>
bool NarrowInputs(const Ports& p) {
    return p.dataa->GetWidth() < 32 && p.datab->GetWidth() < 32;
}

} // namespace

// ---------------------------------------------------------------------------
// Adders

void Node_UnsnAdd::CreatePorts(const ParamSource& source) { MakeAdderPorts(*this, source, p, nullptr); }

bool Node_UnsnAdd::Evaluate() {
    // T of W + 1 bits takes the sum modulo 2^(W + 1): bit W is the carry.
    const int w = p.dataout->GetWidth();
    if (w < 32) {
        const uint64_t t = uint64_t(p.dataa->GetInt()) + p.datab->GetInt() + p.cin->GetInt();
        const bool out = DriveNarrow(p.dataout, t);
        const bool carry = p.cout->SetInt(uint32_t(t >> w) & 1u);
        return out || carry;
    }
    NUML_UINTEGER t(0u, w + 1);
    t += p.dataa->GetValue();
    t += p.datab->GetValue();
    t += p.cin->GetValue();
    const bool carry = p.cout->SetInt(uint32_t(t.bit(w)));
    const bool out = p.dataout->SetValue(t);
    return out || carry;
}

bool Node_UnsnAdd::DescribeWords(WordEvaluation& e) {
    // An output below 32 bits: the sum of the inputs' numbers, the carry its
    // bit at the output's width; a wider one the sum of the value bits.
    if (!IsExactly<Node_UnsnAdd>(this)) return false;
    e.op = p.dataout->GetWidth() < 32 ? WordEvaluation::kAdd : WordEvaluation::kWideSum;
    e.inputs = {p.dataa, p.datab, p.cin};
    e.outputs[0] = p.dataout;
    e.outputs[1] = p.cout;
    e.constant = uint32_t(p.dataout->GetWidth());
    return true;
}

std::unique_ptr<std::string> Node_UnsnAdd::Trace() { return AdderTrace(p); }

void Node_SignAdd::CreatePorts(const ParamSource& source) { MakeAdderPorts(*this, source, p, nullptr); }

bool Node_SignAdd::Evaluate() {
    // The exact signed sum, sign-extended or cut to W + 1 bits: bit W is the
    // carry, the low W bits the sum.
    const int w = p.dataout->GetWidth();
    if (w < 32 && NarrowInputs(p)) {
        const int64_t t = SignedOf(p.dataa->GetInt(), p.dataa->GetWidth()) +
                          SignedOf(p.datab->GetInt(), p.datab->GetWidth()) + int64_t(p.cin->GetInt());
        const bool out = DriveNarrow(p.dataout, uint64_t(t));
        const bool carry = p.cout->SetInt(uint32_t(uint64_t(t) >> w) & 1u);
        return out || carry;
    }
    const NUML_SINTEGER sum = NUML_SINTEGER(p.dataa->GetValue()) + NUML_SINTEGER(p.datab->GetValue());
    NUML_SINTEGER t = sum.add_unsigned(p.cin->GetValue());
    t.resize(w + 1);
    const bool carry = p.cout->SetInt(uint32_t(t.bit(w)));
    const bool out = p.dataout->SetValue(t);
    return out || carry;
}

bool Node_SignAdd::DescribeWords(WordEvaluation& e) {
    const int w = p.dataout->GetWidth();
    if (!IsExactly<Node_SignAdd>(this) || w >= 32 || !NarrowInputs(p)) return false;
    e.op = WordEvaluation::kSignedSum;
    e.constant = uint32_t(p.dataa->GetWidth()) | uint32_t(p.datab->GetWidth()) << 8 | uint32_t(w) << 16;
    e.inputs = {p.dataa, p.datab, p.cin};
    e.outputs[0] = p.dataout;
    e.outputs[1] = p.cout;
    return true;
}

std::unique_ptr<std::string> Node_SignAdd::Trace() { return AdderTrace(p); }

void Node_UnsnAdd_Sm::CreatePorts(const ParamSource& source) {
    MakeAdderPorts(*this, source, p, "Small UnsnAdd configured with bitwidth beyond limits");
}

bool Node_UnsnAdd_Sm::Evaluate() {
    const uint32_t s = p.datab->GetInt() + p.cin->GetInt() + p.dataa->GetInt();
    const bool carry = p.cout->SetInt((s >> (p.dataout->GetWidth() % 32)) & 1u);
    const bool out = p.dataout->SetInt(s & PortMask(p.dataout->GetWidth()));
    return out || carry;
}

bool Node_UnsnAdd_Sm::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_UnsnAdd_Sm>(this)) return false;
    e.op = WordEvaluation::kAdd;
    e.inputs = {p.dataa, p.datab, p.cin};
    e.outputs[0] = p.dataout;
    e.outputs[1] = p.cout;
    e.constant = uint32_t(p.dataout->GetWidth() % 32);
    return true;
}

std::unique_ptr<std::string> Node_UnsnAdd_Sm::Trace() { return AdderTrace(p); }

// ---------------------------------------------------------------------------
// Adder-subtractors

void Node_UnsnAddSub::CreatePorts(const ParamSource& source) { MakeAddSubPorts(*this, source, p); }

bool Node_UnsnAddSub::Evaluate() {
    const bool add = (p.flag->GetInt() & 1u) != 0;
    if (p.outWidth < 32) {
        const uint32_t a = p.dataa->GetInt(), b = p.datab->GetInt();
        return DriveNarrow(p.dataout, add ? a + b : a - b);
    }
    NUML_UINTEGER v(p.dataa->GetValue());
    v.resize(p.outWidth);
    return p.dataout->SetValue(add ? v + p.datab->GetValue() : v - p.datab->GetValue());
}

bool Node_UnsnAddSub::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_UnsnAddSub>(this) || p.outWidth >= 32) return false;
    e.op = WordEvaluation::kAddSubtract;
    e.inputs = {p.dataa, p.datab, p.flag};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_UnsnAddSub::Trace() { return AddSubTrace(p); }

void Node_SignAddSub::CreatePorts(const ParamSource& source) { MakeAddSubPorts(*this, source, p); }

bool Node_SignAddSub::Evaluate() {
    const bool add = (p.flag->GetInt() & 1u) != 0;
    if (p.outWidth < 32 && NarrowInputs(p)) {
        // Modulo 2^O the result depends only on the low bits of a.
        const int64_t a = SignedOf(p.dataa->GetInt(), p.dataa->GetWidth());
        const int64_t b = SignedOf(p.datab->GetInt(), p.datab->GetWidth());
        return DriveNarrow(p.dataout, uint64_t(add ? a + b : a - b));
    }
    NUML_SINTEGER v(p.dataa->GetValue());
    v.resize(p.outWidth);
    const NUML_SINTEGER b(p.datab->GetValue());
    return p.dataout->SetValue(add ? v + b : v - b);
}

bool Node_SignAddSub::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_SignAddSub>(this) || p.outWidth >= 32 || !NarrowInputs(p)) return false;
    e.op = WordEvaluation::kAddSubtract;
    e.constant = uint32_t(p.dataa->GetWidth()) | uint32_t(p.datab->GetWidth()) << 8 | 1u << 16;
    e.inputs = {p.dataa, p.datab, p.flag};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_SignAddSub::Trace() { return AddSubTrace(p); }

// ---------------------------------------------------------------------------
// Multipliers

void Node_UnsnMul::CreatePorts(const ParamSource& source) { MakeBinaryPorts(*this, source, p, 1); }

bool Node_UnsnMul::Evaluate() {
    if (NarrowInputs(p)) return Drive64(p.dataout, uint64_t(p.dataa->GetInt()) * p.datab->GetInt(), false);
    return p.dataout->SetValue(p.dataa->GetValue() * p.datab->GetValue());
}

bool Node_UnsnMul::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_UnsnMul>(this)) return false;
    // Narrow inputs and an output of up to 32 bits: the product's low bits;
    // otherwise the product of the values, which an undefined operand makes
    // undefined (Drive64 writes the product of narrow inputs alike).
    e.op = NarrowInputs(p) && p.dataout->GetWidth() <= 32 ? WordEvaluation::kProduct : WordEvaluation::kWideMultiply;
    e.inputs = {p.dataa, p.datab};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_UnsnMul::Trace() { return BinaryTrace(p, "*"); }

void Node_SignMul::CreatePorts(const ParamSource& source) { MakeBinaryPorts(*this, source, p, 1); }

bool Node_SignMul::Evaluate() {
    // The product of A + B bits, sign-extended into a wider output.
    if (NarrowInputs(p)) {
        const int64_t product = SignedOf(p.dataa->GetInt(), p.dataa->GetWidth()) *
                                SignedOf(p.datab->GetInt(), p.datab->GetWidth());
        return Drive64(p.dataout, uint64_t(product), true);
    }
    NUML_SINTEGER product = NUML_SINTEGER(p.dataa->GetValue()) * NUML_SINTEGER(p.datab->GetValue());
    if (p.outWidth > product.get_width()) product.resize(p.outWidth);
    return p.dataout->SetValue(product);
}

bool Node_SignMul::DescribeWords(WordEvaluation& e) {
    // Narrow inputs and an output below 32 bits: the product's low bits.
    if (!IsExactly<Node_SignMul>(this) || p.outWidth >= 32 || !NarrowInputs(p)) return false;
    e.op = WordEvaluation::kSignedProduct;
    e.constant = uint32_t(p.dataa->GetWidth()) | uint32_t(p.datab->GetWidth()) << 8;
    e.inputs = {p.dataa, p.datab};
    e.outputs[0] = p.dataout;
    return true;
}

std::unique_ptr<std::string> Node_SignMul::Trace() { return BinaryTrace(p, "*"); }

// ---------------------------------------------------------------------------
// Dividers and remainders

namespace {

// The dividend cut to O bits and the divisor, unsigned; `q` or `r` receives
// the quotient or remainder in O bits, undefined for a zero divisor.
bool UnsignedDivision(BinaryPorts& p, bool remainder) {
    const int o = p.outWidth;
    if (o < 32 && NarrowInputs(p)) {
        const uint32_t v = p.dataa->GetInt() & PortMask(o), d = p.datab->GetInt();
        // An undefined output keeps only its value bits (zero) in a narrow port.
        if (d == 0) return p.dataout->SetInt(0);
        return DriveNarrow(p.dataout, remainder ? v % d : v / d);
    }
    NUML_UINTEGER v(p.dataa->GetValue());
    v.resize(o);
    NUML_UINTEGER result(0u, o);
    if (!DivideUnsigned(v, p.datab->GetValue(), remainder ? nullptr : &result, remainder ? &result : nullptr))
        result.set_undefined();
    return p.dataout->SetValue(result);
}

// The dividend as a signed value cut or extended to O bits and the signed
// divisor; undefined for a zero divisor and for the most negative dividend
// divided by -1.
bool SignedDivision(BinaryPorts& p, bool remainder) {
    const int o = p.outWidth;
    if (o < 32 && NarrowInputs(p)) {
        const int64_t v = SignedOf(uint32_t(SignedOf(p.dataa->GetInt(), p.dataa->GetWidth())), o);
        const int64_t d = SignedOf(p.datab->GetInt(), p.datab->GetWidth());
        if (d == 0 || (d == -1 && v == -(int64_t(1) << (o - 1)))) return p.dataout->SetInt(0);
        return DriveNarrow(p.dataout, uint64_t(remainder ? v % d : v / d));
    }
    NUML_SINTEGER v(p.dataa->GetValue());
    v.resize(o);
    NUML_SINTEGER result(0, o);
    if (!DivideSigned(v, NUML_SINTEGER(p.datab->GetValue()), remainder ? nullptr : &result,
                      remainder ? &result : nullptr)) {
        result = 0u;
        result.set_undefined();
    }
    return p.dataout->SetValue(result);
}

} // namespace

void Node_UnsnDiv::CreatePorts(const ParamSource& source) { MakeBinaryPorts(*this, source, p, 6); }
bool Node_UnsnDiv::Evaluate() { return UnsignedDivision(p, false); }
std::unique_ptr<std::string> Node_UnsnDiv::Trace() { return BinaryTrace(p, "/"); }

void Node_SignDiv::CreatePorts(const ParamSource& source) { MakeBinaryPorts(*this, source, p, 6); }
bool Node_SignDiv::Evaluate() { return SignedDivision(p, false); }
std::unique_ptr<std::string> Node_SignDiv::Trace() { return BinaryTrace(p, "/"); }

void Node_UnsnMod::CreatePorts(const ParamSource& source) { MakeBinaryPorts(*this, source, p, 6); }
bool Node_UnsnMod::Evaluate() { return UnsignedDivision(p, true); }
std::unique_ptr<std::string> Node_UnsnMod::Trace() { return BinaryTrace(p, "%"); }

void Node_SignMod::CreatePorts(const ParamSource& source) { MakeBinaryPorts(*this, source, p, 6); }
bool Node_SignMod::Evaluate() { return SignedDivision(p, true); }
std::unique_ptr<std::string> Node_SignMod::Trace() { return BinaryTrace(p, "%"); }

// ---------------------------------------------------------------------------
// Absolute value

void Node_Abs::CreatePorts(const ParamSource& source) {
    Param w(1);
    w.Read(source, "lpm_width");
    const int width = CheckWidth(*this, w);
    data = MakeIn(*this, "data", width, 0);
    result = MakeOut(*this, "result", width);
    overflow = MakeOut(*this, "overflow", 1);
}

bool Node_Abs::DescribeWords(WordEvaluation& e) {
    if (!IsExactly<Node_Abs>(this) || data->GetWidth() >= 32) return false;
    e.op = WordEvaluation::kAbsolute;
    e.constant = uint32_t(data->GetWidth());
    e.inputs = {data};
    e.outputs[0] = result;
    e.outputs[1] = overflow;
    return true;
}

bool Node_Abs::Evaluate() {
    const int w = data->GetWidth();
    if (w < 32) {
        const uint32_t v = data->GetInt(), sign = 1u << (w - 1);
        const bool mostNegative = v == sign;
        const uint32_t magnitude = (v & sign) && !mostNegative ? (0u - v) & PortMask(w) : v;
        const bool over = overflow->SetInt(mostNegative ? 1u : 0u);
        return result->SetInt(magnitude) || over;
    }
    NUML_SINTEGER v(data->GetValue());
    bool mostNegative = false;
    if (v.is_negative()) {
        // Negative: any bit below the sign makes the negation representable.
        NUML_UINTEGER below(v);
        below.resize(w - 1);
        if (below.is_zero())
            mostNegative = true;
        else
            v.negate();
    }
    const bool over = overflow->SetInt(mostNegative ? 1u : 0u);
    return result->SetValue(v) || over;
}

} // namespace Sim
