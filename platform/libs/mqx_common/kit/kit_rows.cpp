// Core models from design-kit models: the rows of the combinational blocks.

#include "mqx_common/kit/internal/kit_translator.h"

namespace mqx {
namespace [[gnu::visibility("hidden")]] kitgen {

// ---------------------------------------------------------------- rows

void Translator::buildConst(const vorsk::Block& b) {
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const vorsk::NumberValue* value = numberParam(b, vorsk::A_CONST_VALUE);
  if (!value || value->isSpecial()) badParameter(b, vorsk::A_CONST_VALUE);
  const Format f = formatOf(*out);
  bind(out, constant(m_in.model, typeOf(f), toMPZ(cutRaw(exactOf(*value), f)), nameOf(b)));
}

void Translator::buildAdd(const vorsk::Block& b) {
  std::vector<vorsk::Signal*> terms;
  for (const vorsk::Port* p : numberedPorts(b)) terms.push_back(signalOf(p->getWire()));
  if (terms.empty()) unsupported(b);
  bind(outWire(b), terms.size() == 1 ? terms[0] : add(terms, nullptr, nameOf(b)));
}

void Translator::buildSub(const vorsk::Block& b) {
  vorsk::Signal* s = nullptr;
  for (const vorsk::Port& p : b.ports()) {
    vorsk::Signal* term = signalOf(p.getWire());
    s = s ? sub(s, term, nullptr, nameOf(b)) : term;
  }
  if (!s) unsupported(b);
  bind(outWire(b), s);
}

// The select chooses the sum (any bit set) or the difference (zero); the
// exact result is cut to the wire's type.
void Translator::buildAddSub(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  vorsk::Signal* y = in(b, port(b, 1), "1");
  vorsk::Signal* select = in(b, port(b, vorsk::A_ADDSUB_PORT_SELECT), "addSubPortSelect");
  bind(outWire(b), addSub(x, y, anySet(select, nameOf(b) + "_select"), nullptr, nameOf(b)));
}

void Translator::buildNegate(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  bind(outWire(b), sub(zeroOf(Format::fixed(1, 0, false), nameOf(b) + "_zero"), x, nullptr, nameOf(b)));
}

void Translator::buildMult(const vorsk::Block& b) {
  vorsk::Signal* p = nullptr;
  for (const vorsk::Port* port : numberedPorts(b)) {
    vorsk::Signal* factor = signalOf(port->getWire());
    p = p ? mult(p, factor, nullptr, nameOf(b)) : factor;
  }
  if (!p) unsupported(b);
  bind(outWire(b), p);
}

void Translator::buildMinMax(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  vorsk::Signal* y = in(b, port(b, 1), "1");
  bind(outWire(b), isType(b, vorsk::A_MIN_BLOCK) ? Min(x, y, nullptr, nameOf(b)) : Max(x, y, nullptr, nameOf(b)));
}

void Translator::buildAbs(const vorsk::Block& b) {
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format f = formatOf(*out);
  vorsk::Signal* x = in(b, port(b, 0), "0");
  vorsk::Signal* zero = zeroOf(Format::fixed(1, 0, false), nameOf(b) + "_zero");
  vorsk::Signal* negative = compareLT(x, zero, nullptr, nameOf(b) + "_negative");
  vorsk::Signal* plus = cut(x, f, nameOf(b) + "_plus");
  vorsk::Signal* minus = cut(sub(zero, x, nullptr, nameOf(b) + "_minus"), f, nameOf(b) + "_minusCut");
  bind(out, mux(plus, minus, negative, nullptr, nameOf(b)));
}

// The comparison that the select chooses in each sample, by its stored
// integer (signed when its type is): 0 a < b, 1 a <= b, 2 a = b, 3 a >= b,
// 4 a > b, any other value a != b. The inputs compare by value.
void Translator::buildCompareCtrl(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  Signal* x = in(b, port(b, 0), "0");
  Signal* y = in(b, port(b, 1), "1");
  Signal* select = in(b, port(b, A_COMPARE_PORT_SELECT), "comparePortSelect");
  const Format fs = Format::of(select->getType());
  Signal* code = reinterpret(select, typeOf(Format::fixed(fs.width(), 0, fs.s)), name + "_code");
  Signal* lt = compareLT(x, y, nullptr, name + "_lt");
  Signal* gt = compareLT(y, x, nullptr, name + "_gt");
  Signal* eq = compareEQ(x, y, nullptr, name + "_eq");
  Signal* const relations[] = {lt, inv(gt, nullptr, name + "_le"), eq, inv(lt, nullptr, name + "_ge"), gt};
  Signal* r = inv(eq, nullptr, name + "_ne");
  // Codes 0 to 4 fit an unsigned 3-bit constant; a code the select cannot
  // hold is never chosen.
  const Format fk = Format::fixed(3, 0, false);
  for (int k = 4; k >= 0; --k) {
    const std::string suffix = "_" + std::to_string(k);
    Signal* chosen = compareEQ(code, constant(m_in.model, typeOf(fk), std::int64_t{k}, name + "_code" + suffix),
                               nullptr, name + "_is" + suffix);
    r = mux(r, relations[k], chosen, nullptr, name + "_pick" + suffix);
  }
  bind(outWire(b), r);
}

// The minimum of the two inputs when the select is 0, else their maximum.
void Translator::buildMinMaxCtrl(const vorsk::Block& b) {
  using namespace vorsk;
  const Wire* out = outWire(b);
  if (!out) return;
  const std::string name = nameOf(b);
  const Format fo = formatOf(*out);
  Signal* x = in(b, port(b, 0), "0");
  Signal* y = in(b, port(b, 1), "1");
  Signal* maximum = anySet(in(b, port(b, A_MINMAX_PORT_SELECT), "minMaxPortSelect"), name + "_max");
  bind(out, mux(cut(Min(x, y, nullptr, name + "_min"), fo, name + "_minCut"),
                cut(Max(x, y, nullptr, name + "_maxValue"), fo, name + "_maxCut"), maximum, nullptr, name));
}

// The add with synchronous load: the load value where the load control is
// not 0, else the sum of inputs 0 and 1; either cut to the wire's type.
void Translator::buildAddSload(const vorsk::Block& b) {
  using namespace vorsk;
  const Wire* out = outWire(b);
  if (!out) return;
  const std::string name = nameOf(b);
  const Format fo = formatOf(*out);
  Signal* sum = add(in(b, port(b, 0), "0"), in(b, port(b, 1), "1"), nullptr, name + "_sum");
  Signal* load = in(b, port(b, A_ADD_SLOAD_PORT_LOAD_VALUE), "addSLoadPortLoadValue");
  Signal* loading = anySet(in(b, port(b, A_ADD_SLOAD_PORT_LOAD_CTRL), "addSLoadPortLoadCtrl"), name + "_loading");
  bind(out, mux(cut(sum, fo, name + "_sumCut"), cut(load, fo, name + "_loadCut"), loading, nullptr, name));
}

void Translator::buildCast(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::Wire* out = outWire(b);
  if (isParam(b, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP)) {
    if (out) m_in.wires[out] = bitsAs(x, formatOf(*out), nameOf(b));
  } else {
    // Cast decomposition leaves converting casts that truncate and wrap.
    const vorsk::Value* rounding = param(b, vorsk::A_CAST_ROUNDING_MODE);
    if (rounding && !isKey(rounding, vorsk::A_ROUNDING_TRUNC, m_ctx)) badParameter(b, vorsk::A_CAST_ROUNDING_MODE);
    const vorsk::Value* saturation = param(b, vorsk::A_CAST_SATURATE_MODE);
    if (saturation && !isKey(saturation, vorsk::A_SATURATE_NONE, m_ctx)) badParameter(b, vorsk::A_CAST_SATURATE_MODE);
    bind(out, x);
  }
  // Without saturation nothing is ever clipped.
  if (const vorsk::Wire* clip = b.getWire(vorsk::A_CAST_WIRE_CLIP.get(m_ctx)))
    if (clip->port_size() > 0) bind(clip, zeroOf(formatOf(*clip), nameOf(b) + "_clip"));
}

// Drops n fraction bits: truncation takes the floor, truncation towards zero
// the integer part, biased rounding the floor of x plus half, unbiased
// rounding the same except that a tie goes to the even neighbour.
void Translator::buildRound(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const vorsk::NumberValue* bits = numberParam(b, vorsk::A_ROUND_BITS);
  if (!bits || !bits->isInt() || bits->toInt() > (1 << 16) || bits->toInt() < -(1 << 16))
    badParameter(b, vorsk::A_ROUND_BITS);
  const int n = bits->toInt();
  const Format fx = Format::of(x->getType());
  const Format fo = formatOf(*out);
  if (n <= 0 || isType(b, vorsk::A_TRUNCATE_BLOCK) || (isType(b, vorsk::A_TRUNCATE_TO_ZERO_BLOCK) && !fx.s)) {
    bind(out, x);
    return;
  }
  const std::string name = nameOf(b);
  // The grid of the result: f - n fraction bits; rounding adds to x first.
  const Format grid = Format::fixed(std::max(1, fo.width()), fx.f - n, fo.s);
  if (isType(b, vorsk::A_TRUNCATE_TO_ZERO_BLOCK)) {
    // A negative value takes (2^n - 1) units of its last place first.
    mpz_class ones = 1;
    ones = (ones << n) - 1;
    vorsk::Signal* bias = constant(m_in.model, typeOf(Format::fixed(n, fx.f, false)), toMPZ(ones), name + "_bias");
    vorsk::Signal* none = zeroOf(Format::fixed(n, fx.f, false), name + "_none");
    vorsk::Signal* step = mux(none, bias, msbU(x, name + "_sign"), nullptr, name + "_step");
    bind(out, add(x, step, nullptr, name));
    return;
  }
  mpz_class halfRaw = 1;
  halfRaw <<= (n - 1);
  vorsk::Signal* half = constant(m_in.model, typeOf(Format::fixed(n, fx.f, false)), toMPZ(halfRaw), name + "_half");
  vorsk::Signal* up = add(x, half, nullptr, name + "_up");
  if (isType(b, vorsk::A_BIASED_ROUND_BLOCK)) {
    bind(out, up);
    return;
  }
  // Unbiased: a tie (the dropped bits are exactly one half) whose rounded
  // result is odd steps back by one.
  vorsk::Signal* t = cut(up, grid, name + "_floor");
  vorsk::Signal* dropped = range(x, n - 1, 0, nullptr, name + "_dropped");
  vorsk::Signal* tie =
      compareEQ(dropped, constant(m_in.model, typeOf(Format::fixed(n, 0, false)), toMPZ(halfRaw), name + "_tieBits"),
                nullptr, name + "_tie");
  vorsk::Signal* odd = lsbU(t, name + "_odd");
  vorsk::Signal* back = And(tie, odd, nullptr, name + "_back");
  bind(out, sub(t, reinterpret(back, typeOf(Format::fixed(1, grid.f, false)), name + "_step"), nullptr, name));
}

void Translator::buildBitSelect(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format fx = Format::of(x->getType());
  const Format fo = formatOf(*out);
  int d = 0;
  if (const vorsk::Value* offset = param(b, vorsk::A_BIT_SELECT_BIT_OFFSET)) {
    const auto* number = dynamic_cast<const vorsk::NumberValue*>(offset);
    if (!number || !number->isInt()) badParameter(b, vorsk::A_BIT_SELECT_BIT_OFFSET);
    d = number->toInt();
  }
  if (d < 0) d += fx.width();
  if (d < 0) badParameter(b, vorsk::A_BIT_SELECT_BIT_OFFSET);
  if (fo.width() < 1) unsupported(b);
  // The pattern's bits from d up, extended by the input's sign.
  vorsk::Signal* source = x;
  if (d + fo.width() > fx.width()) source = signExtend(x, d + fo.width(), nameOf(b) + "_extend");
  m_in.wires[out] = range(source, d + fo.width() - 1, d, typeOf(fo), nameOf(b));
}

void Translator::buildBitJoin(const vorsk::Block& b) {
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  std::vector<vorsk::Signal*> parts;
  for (const vorsk::Port* p : numberedPorts(b)) parts.push_back(signalOf(p->getWire()));
  if (parts.empty()) unsupported(b);
  vorsk::Signal* joined = parts.size() == 1 ? parts[0] : conc(parts, nameOf(b) + "_join");
  m_in.wires[out] = bitsAs(joined, formatOf(*out), nameOf(b));
}

// Bitwise logic on the operands' patterns, each extended to the result's
// width by its own sign.
void Translator::buildLogic(const vorsk::Block& b) {
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format to = formatOf(*out);
  std::vector<vorsk::Signal*> ops;
  for (const vorsk::Port* p : numberedPorts(b)) {
    vorsk::Signal* s = signalOf(p->getWire());
    const Format f = Format::of(s->getType());
    if (f.width() < to.width()) s = signExtend(s, to.width(), nameOf(b) + "_extend");
    ops.push_back(s);
  }
  if (ops.empty()) unsupported(b);
  const std::string name = nameOf(b);
  vorsk::Signal* r = nullptr;
  if (ops.size() == 1) {
    r = ops[0];
    if (isType(b, vorsk::A_NAND_BLOCK) || isType(b, vorsk::A_NOR_BLOCK) || isType(b, vorsk::A_XNOR_BLOCK))
      r = inv(r, nullptr, name);
  } else if (isType(b, vorsk::A_AND_BLOCK)) {
    r = And(ops, nullptr, name);
  } else if (isType(b, vorsk::A_OR_BLOCK)) {
    r = Or(ops, nullptr, name);
  } else if (isType(b, vorsk::A_XOR_BLOCK)) {
    r = Xor(ops, nullptr, name);
  } else if (isType(b, vorsk::A_NAND_BLOCK)) {
    r = Nand(ops, nullptr, name);
  } else if (isType(b, vorsk::A_NOR_BLOCK)) {
    r = Nor(ops, nullptr, name);
  } else {
    r = Xnor(ops, nullptr, name);
  }
  m_in.wires[out] = bitsAs(r, to, name + "_bits");
}

void Translator::buildNot(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format to = formatOf(*out);
  if (Format::of(x->getType()).width() < to.width()) x = signExtend(x, to.width(), nameOf(b) + "_extend");
  m_in.wires[out] = bitsAs(inv(x, nullptr, nameOf(b)), to, nameOf(b) + "_bits");
}

void Translator::buildReverse(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format to = formatOf(*out);
  vorsk::Signal* r = rev(x, nameOf(b));
  if (to.width() != Format::of(r->getType()).width()) unsupported(b);
  m_in.wires[out] = reinterpret(r, typeOf(to), nameOf(b) + "_bits");
}

void Translator::buildReduce(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const std::string name = nameOf(b);
  vorsk::Signal* r = nullptr;
  if (isType(b, vorsk::A_AND_REDUCE_BLOCK)) {
    r = AndR(x, nullptr, name);
  } else if (isType(b, vorsk::A_NAND_REDUCE_BLOCK)) {
    r = inv(AndR(x, nullptr, name + "_and"), nullptr, name);
  } else if (isType(b, vorsk::A_OR_REDUCE_BLOCK)) {
    r = OrR(x, nullptr, name);
  } else if (isType(b, vorsk::A_NOR_REDUCE_BLOCK)) {
    r = NOrR(x, nullptr, name);
  } else {
    // Parity: the exclusive or of every bit.
    const int w = Format::of(x->getType()).width();
    r = of(x, 0, name + "_bit0");
    for (int i = 1; i < w; ++i) r = Xor(r, of(x, i, name + "_bit" + std::to_string(i)), nullptr, name + "_parity");
    if (isType(b, vorsk::A_XNOR_REDUCE_BLOCK)) r = inv(r, nullptr, name);
  }
  const Format to = formatOf(*out);
  if (to.width() != 1) unsupported(b);
  m_in.wires[out] = reinterpret(r, typeOf(to), name + "_bit");
}

void Translator::buildCompare(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  vorsk::Signal* y = in(b, port(b, 1), "1");
  const std::string name = nameOf(b);
  vorsk::Signal* r = nullptr;
  if (isType(b, vorsk::A_CMP_EQ_BLOCK))
    r = compareEQ(x, y, nullptr, name);
  else if (isType(b, vorsk::A_CMP_NE_BLOCK))
    r = inv(compareEQ(x, y, nullptr, name + "_eq"), nullptr, name);
  else if (isType(b, vorsk::A_CMP_GE_BLOCK))
    r = compareGTE(x, y, nullptr, name);
  else
    r = compareLT(x, y, nullptr, name);
  bind(outWire(b), r);
}

void Translator::buildMux(const vorsk::Block& b) {
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format to = formatOf(*out);
  vorsk::Signal* sel = in(b, port(b, vorsk::A_MUX_PORT_SELECT), "muxPortSelect");
  // Inputs numbered 0 to n - 1; a missing one reads zero.
  std::vector<const vorsk::Port*> numbered = numberedPorts(b);
  int count = 0;
  for (const vorsk::Port* p : numbered) {
    const auto* n = dynamic_cast<const vorsk::NumberValue*>(p->getName().get_ptr());
    if (!n->isInt() || n->toInt() < 0 || n->toInt() > (1 << 20)) unsupported(b);
    count = std::max(count, n->toInt() + 1);
  }
  if (count == 0) unsupported(b);
  std::vector<vorsk::Signal*> inputs(static_cast<std::size_t>(count), nullptr);
  for (const vorsk::Port* p : numbered)
    inputs[static_cast<std::size_t>(dynamic_cast<const vorsk::NumberValue*>(p->getName().get_ptr())->toInt())] =
        cut(signalOf(p->getWire()), to, nameOf(b) + "_in");
  for (vorsk::Signal*& s : inputs)
    if (!s) s = zeroOf(to, nameOf(b) + "_none");
  m_in.wires[out] = inputs.size() == 1 ? inputs[0] : mux(inputs, sel, nullptr, nameOf(b));
}

// The data of the first case whose control is set, else the default.
void Translator::buildSelect(const vorsk::Block& b) {
  using namespace vorsk;
  const Wire* out = outWire(b);
  const Wire* validWire = b.getWire(A_SELECT_WIRE_VALID.get(m_ctx));
  const std::string name = nameOf(b);
  std::vector<std::pair<Signal*, Signal*>> cases; // (control, data)
  for (int i = 0;; ++i) {
    const PureValueRef index = NumberValue::get(i, m_ctx);
    const Port* control = b.getPort(PureTupleValue::get(A_SELECT_PORTKEY_CTRL.get(m_ctx), index, m_ctx));
    const Port* data = b.getPort(PureTupleValue::get(A_SELECT_PORTKEY_DATA.get(m_ctx), index, m_ctx));
    if (!control && !data) break;
    cases.emplace_back(anySet(in(b, control, "selectPortkeyCtrl"), name + "_ctrl"), in(b, data, "selectPortkeyData"));
  }
  if (out) {
    const Format to = formatOf(*out);
    Signal* r = cut(in(b, port(b, A_SELECT_PORT_DEFAULT_DATA), "selectPortDefaultData"), to, name + "_default");
    for (auto it = cases.rbegin(); it != cases.rend(); ++it)
      r = mux(r, cut(it->second, to, name + "_case"), it->first, nullptr, name);
    m_in.wires[out] = r;
  }
  if (validWire) {
    Signal* any = zeroOf(Format::fixed(1, 0, false), name + "_noCase");
    for (const auto& c : cases) any = Or(any, c.first, nullptr, name + "_valid");
    bind(validWire, any);
  }
}

// The exact value times 2^amount (left) or 2^-amount (right), cut.
void Translator::buildBarrel(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  vorsk::Signal* amount = in(b, port(b, vorsk::A_BARREL_PORT_SHIFT), "barrelPortShift");
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format to = formatOf(*out);
  const Format fx = Format::of(x->getType());
  const int n = Format::of(amount->getType()).width();
  if (n < 1 || n > 12) unsupported(b);
  const int most = (1 << n) - 1;
  const std::string name = nameOf(b);
  if (isType(b, vorsk::A_BARREL_LEFT_BLOCK)) {
    // Enough bits above x for every bit the result keeps.
    const int width = std::max(fx.width(), to.intBits() + fx.f + 1);
    vorsk::Signal* wide = width > fx.width() ? signExtend(x, width, name + "_extend") : x;
    bind(out, leftShift(wide, amount, n, nullptr, name));
  } else {
    // rightShift keeps every bit for amounts up to its n.
    bind(out,
         rightShift(x, reinterpret(amount, typeOf(Format::fixed(n, 0, false)), name + "_amount"), most, nullptr, name));
  }
}

void Translator::buildRawShift(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::NumberValue* by = numberParam(b, vorsk::A_RAW_SHIFT_VALUE);
  if (!by || !by->isInt()) badParameter(b, vorsk::A_RAW_SHIFT_VALUE);
  int e = by->toInt();
  if (isParam(b, vorsk::A_RAW_SHIFT_MODE, vorsk::A_RAW_SHIFT_MODE_SPECIAL_RIGHT)) e = -e;
  bind(outWire(b), mul2si(x, e, nameOf(b)));
}

// Without an address list entry k is read at address k (the address's raw
// value); with one ("lutAddresses"), entry k is read where the address's
// value equals address k, the first such entry where several do. An
// address that is not listed, or a table without entries, reads 0.
void Translator::buildLut(const vorsk::Block& b) {
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  vorsk::Signal* address = in(b, port(b, vorsk::A_LUT_PORT_ADDR), "lutPortAddr");
  const vorsk::Value* dataParam = param(b, vorsk::A_LUT_DATA);
  const auto* data = dynamic_cast<const vorsk::PureTupleValue*>(dataParam);
  if (dataParam && !data) badParameter(b, vorsk::A_LUT_DATA);
  const Format to = formatOf(*out);
  auto entry = [&](std::size_t i) {
    const auto* number = dynamic_cast<const vorsk::NumberValue*>(data->maybeAt(i).get_ptr());
    if (!number || number->isSpecial()) badParameter(b, vorsk::A_LUT_DATA);
    return toMPZ(cutRaw(exactOf(*number), to));
  };
  const Format fa = Format::of(address->getType());
  vorsk::Signal* index = reinterpret(address, typeOf(Format::fixed(fa.width(), 0, false)), nameOf(b) + "_address");
  std::vector<simulation::MPZ> entries;
  if (const vorsk::Value* listParam = param(b, vorsk::A_LUT_ADDRESSES)) {
    const auto* list = dynamic_cast<const vorsk::PureTupleValue*>(listParam);
    const std::size_t count = data ? data->size() : 0;
    if (!list || list->size() != count) badParameter(b, vorsk::A_LUT_ADDRESSES);
    // The raw address of each entry; an address the address format cannot
    // hold is never matched.
    std::vector<std::pair<mpz_class, std::size_t>> listed;
    mpz_class last = -1;
    for (std::size_t i = 0; i < count; ++i) {
      const auto* number = dynamic_cast<const vorsk::NumberValue*>(list->maybeAt(i).get_ptr());
      if (!number || number->isSpecial()) badParameter(b, vorsk::A_LUT_ADDRESSES);
      mpz_class raw;
      if (!rawIfHeld(exactOf(*number), fa, raw)) continue;
      listed.emplace_back(raw, i);
      last = std::max(last, raw);
    }
    // The table is dense over the raw addresses up to the last listed one.
    if (last >= (1 << 16)) badParameter(b, vorsk::A_LUT_ADDRESSES);
    std::vector<bool> taken(static_cast<std::size_t>(last.get_si() + 1), false);
    entries.resize(taken.size());
    for (const auto& [raw, i] : listed) {
      const std::size_t at = raw.get_ui();
      if (taken[at]) continue;
      taken[at] = true;
      entries[at] = entry(i);
    }
  } else if (data) {
    for (std::size_t i = 0; i < data->size(); ++i) entries.push_back(entry(i));
  }
  if (entries.empty()) {
    m_in.wires[out] = zeroOf(to, nameOf(b));
    return;
  }
  m_in.wires[out] = table(index, entries, typeOf(to), nullptr, nameOf(b));
}

} // namespace gnu::visibility("hidden")]]kitgen
} // namespace mqx
