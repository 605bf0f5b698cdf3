// Core models from design-kit models: the rows of the blocks with state
// (counters, memories, FIFOs, loops, sequences) and the CORDIC block.

#include "mqx_common/kit/internal/kit_translator.h"

#include <cmath>

namespace mqx {
namespace [[gnu::visibility("hidden")]] kitgen {

// ---------------------------------------------------------------- state of the rows

Translator::StateRegister Translator::stateRegister(const std::string& name, const Format& format,
                                                    const mpz_class& start, CNet* enable) {
  StateRegister state;
  state.format = format;
  state.start = start;
  const Format raw = Format::fixed(format.width(), 0, false);
  state.reg =
      new COperator(m_in.model, m_in.model->CreateLocalName(name, ""), Opcode::Reg, {nullptr}, {raw}, {raw}, nullptr);
  state.reg->SetStages(1);
  state.reg->SetKeepsCycle(true);
  state.reg->GetEnablePort()->Connect(enable ? enable : m_in.model->GetEnableNet());
  vorsk::Signal* bits =
      new vorsk::Signal(m_in.model, state.reg->GetResultNet(0), typeOf(raw), name, state.reg->GetName());
  state.reg->GetResultNet(0)->NameAfterSignal(name);
  if (start != 0)
    bits = Xor(bits, constant(m_in.model, typeOf(raw), toMPZ(start), name + "_start"), nullptr, name + "_state");
  state.value = reinterpret(bits, typeOf(format), name + "_value");
  return state;
}

void Translator::setNext(StateRegister& state, vorsk::Signal* next) {
  const Format raw = Format::fixed(state.format.width(), 0, false);
  const std::string name = state.reg->GetName() + "_next";
  ZARN_ASSERT(Format::of(next->getType()) == state.format,
              ("kit generation: " + name + " is not in the state's format").c_str());
  vorsk::Signal* bits = reinterpret(next, typeOf(raw), name);
  if (state.start != 0)
    bits = Xor(bits, constant(m_in.model, typeOf(raw), toMPZ(state.start), name + "_start"), nullptr, name);
  state.reg->getInPort(0)->Connect(static_cast<CNet*>(bits->getConnection()));
}

vorsk::Signal* Translator::magnitude(vorsk::Signal* s, const std::string& name) {
  const Format f = Format::of(s->getType());
  if (!f.s) return s;
  const Format to = Format::fixed(f.width(), f.f, false);
  vorsk::Signal* zero = zeroOf(Format::fixed(1, 0, false), name + "_zero");
  vorsk::Signal* negative = compareLT(s, zero, nullptr, name + "_negative");
  vorsk::Signal* plus = cut(s, to, name + "_plus");
  vorsk::Signal* minus = cut(sub(zero, s, nullptr, name + "_minus"), to, name + "_minusCut");
  return mux(plus, minus, negative, nullptr, name);
}

// Long division by conditional subtraction of |m| * 2^k, k from the
// largest shift that can matter down to 0, then the remainder of a
// negative s turned around: the floor remainder, as the simulation's
// operators reduce a count.
vorsk::Signal* Translator::floorMod(vorsk::Signal* s, vorsk::Signal* m, const std::string& name) {
  const Format fs = Format::of(s->getType());
  const Format fm = Format::of(m->getType());
  const int grid = std::max(fs.f, fm.f);
  vorsk::Signal* a = magnitude(m, name + "_divisor");
  vorsk::Signal* x = magnitude(s, name + "_dividend");
  const Format fx0 = Format::of(x->getType());
  const int xInt = fx0.width() - fx0.f;
  const Format fx = Format::fixed(std::max(1, xInt + grid), grid, false);
  x = cut(x, fx, name + "_aligned");
  // The least divisor is 2^-fm: beyond shift xInt + fm - 1 no subtraction
  // is possible.
  for (int k = xInt + fm.f - 1; k >= 0; --k) {
    const std::string step = name + "_step" + std::to_string(k);
    vorsk::Signal* t = mul2si(a, k, step + "_shifted");
    vorsk::Signal* fits = compareGTE(x, t, nullptr, step + "_fits");
    vorsk::Signal* less = cut(sub(x, t, nullptr, step + "_less"), fx, step + "_lessCut");
    x = mux(x, less, fits, nullptr, step);
  }
  if (!fs.s) return x;
  const Format fa = Format::of(a->getType());
  const Format fr = Format::fixed(std::max(fx.width() - fx.f, fa.width() - fa.f) + grid, grid, false);
  vorsk::Signal* zero = zeroOf(Format::fixed(1, 0, false), name + "_zero");
  vorsk::Signal* turn =
      And(compareLT(s, zero, nullptr, name + "_negative"), anySet(x, name + "_nonzero"), nullptr, name + "_turn");
  vorsk::Signal* turned = cut(sub(a, x, nullptr, name + "_turned"), fr, name + "_turnedCut");
  return mux(cut(x, fr, name + "_kept"), turned, turn, nullptr, name);
}

// The loadable counter. State: the count (the output wire's format), the
// modulo (the limit input's format) and the increment (a negative one kept
// as increment plus modulo), starting at the parameters "ldCounterInitial",
// "ldCounterLimit" and "ldCounterStep" (0 where absent). In each cycle a
// load takes the three load inputs; otherwise an enable adds the increment
// and reduces modulo the modulo unless it is 0. The output shows the count
// after this cycle's step. Enable and load are set when any bit is.
void Translator::buildLdCounter(const vorsk::Block& b) {
  using namespace vorsk;
  const Wire* out = outWire(b);
  const std::string name = nameOf(b);
  Signal* enable = anySet(in(b, port(b, A_LD_COUNTER_PORT_ENABLE), "ldCounterPortEnable"), name + "_enable");
  Signal* load = anySet(in(b, port(b, A_LD_COUNTER_PORT_LOAD), "ldCounterPortLoad"), name + "_load");
  Signal* initial = in(b, port(b, A_LD_COUNTER_PORT_INITIAL), "ldCounterPortInitial");
  Signal* step = in(b, port(b, A_LD_COUNTER_PORT_STEP), "ldCounterPortStep");
  Signal* limit = in(b, port(b, A_LD_COUNTER_PORT_LIMIT), "ldCounterPortLimit");
  if (!out) return;
  const Format fc = formatOf(*out);
  const Format fm = Format::of(limit->getType());
  // The increment's format holds a step and a step plus a limit.
  Signal* stepPlusLimit = add(step, limit, nullptr, name + "_stepPlusLimit");
  const Format fi = Format::of(stepPlusLimit->getType());
  auto parameter = [&](const StaticString& key) {
    const Value* v = param(b, key);
    if (!v) return Exact{};
    const auto* number = dynamic_cast<const NumberValue*>(v);
    if (!number || number->isSpecial()) badParameter(b, key);
    return exactOf(*number);
  };
  const Exact startCount = parameter(A_LD_COUNTER_INITIAL);
  const Exact startLimit = parameter(A_LD_COUNTER_LIMIT);
  Exact startStep = parameter(A_LD_COUNTER_STEP);
  if (startStep.m < 0) {
    // step + limit on the finer grid of the two.
    const int f = std::max(startStep.f, startLimit.f);
    mpz_class sum = (startStep.m << (f - startStep.f)) + (startLimit.m << (f - startLimit.f));
    startStep = Exact{sum, f};
  }
  StateRegister count = stateRegister(name + "_count", fc, cutRaw(startCount, fc));
  StateRegister modulo = stateRegister(name + "_modulo", fm, cutRaw(startLimit, fm));
  StateRegister increment = stateRegister(name + "_increment", fi, cutRaw(startStep, fi));

  Signal* zero = zeroOf(Format::fixed(1, 0, false), name + "_zero");
  Signal* sum = add(count.value, increment.value, nullptr, name + "_sum");
  Signal* reduced = cut(floorMod(sum, modulo.value, name + "_mod"), fc, name + "_reduced");
  Signal* hasModulo = anySet(modulo.value, name + "_hasModulo");
  Signal* stepped = mux(cut(sum, fc, name + "_unreduced"), reduced, hasModulo, nullptr, name + "_stepped");
  Signal* counted = mux(count.value, stepped, enable, nullptr, name + "_counted");
  Signal* next = mux(counted, cut(initial, fc, name + "_loaded"), load, nullptr, name);
  setNext(count, next);
  Signal* negativeStep = compareLT(step, zero, nullptr, name + "_negativeStep");
  Signal* loadedStep = mux(cut(step, fi, name + "_step"), stepPlusLimit, negativeStep, nullptr, name + "_loadedStep");
  setNext(increment, mux(increment.value, loadedStep, load, nullptr, name + "_nextIncrement"));
  setNext(modulo, mux(modulo.value, cut(limit, fm, name + "_limit"), load, nullptr, name + "_nextModulo"));
  bind(out, next);
}

mpz_class Translator::integerParameter(const vorsk::Block& b, const vorsk::StaticString& key,
                                       std::optional<long> absent) {
  const vorsk::Value* v = param(b, key);
  if (!v) {
    if (!absent) badParameter(b, key);
    return mpz_class(*absent);
  }
  const auto* number = dynamic_cast<const vorsk::NumberValue*>(v);
  if (!number || !number->isInteger()) badParameter(b, key);
  mpz_class value;
  number->toScaledMPZ(value.get_mpz_t(), 0);
  if (mpz_sizeinbase(value.get_mpz_t(), 2) > 62) badParameter(b, key);
  return value;
}

// The address decoder: "decodeWireMatch" is 1 when bits low to high of the
// address's raw bits ("decodeLowBit", "decodeHighBit"; without them the
// whole address) equal "decodeAddress", and "decodeWireWren" is the write
// enable where they match, 0 elsewhere. A read enable is not built.
void Translator::buildDecode(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  if (port(b, A_DECODE_PORT_RDEN)) unsupported(b);
  Signal* address = rawOf(in(b, port(b, A_DECODE_PORT_ADDR), "decodePortAddr"), name + "_address");
  Signal* wren = anySet(in(b, port(b, A_DECODE_PORT_WREN), "decodePortWren"), name + "_wren");
  const int width = Format::of(address->getType()).width();
  const mpz_class high = integerParameter(b, A_DECODE_HIGH_BIT, width - 1);
  const mpz_class low = integerParameter(b, A_DECODE_LOW_BIT, 0);
  if (low < 0 || low >= width) badParameter(b, A_DECODE_LOW_BIT);
  if (high < low || high >= width) badParameter(b, A_DECODE_HIGH_BIT);
  const int hi = static_cast<int>(high.get_si()), lo = static_cast<int>(low.get_si());
  const Format field = Format::fixed(hi - lo + 1, 0, false);
  const mpz_class match = integerParameter(b, A_DECODE_ADDRESS, std::nullopt);
  Signal* matches = nullptr;
  if (match < 0 || mpz_sizeinbase(match.get_mpz_t(), 2) > static_cast<std::size_t>(field.width())) {
    // A value the field cannot hold never matches.
    matches = zeroOf(Format::fixed(1, 0, false), name + "_never");
  } else {
    Signal* bits = hi - lo + 1 == width ? address : range(address, hi, lo, typeOf(field), name + "_field");
    matches =
        compareEQ(bits, constant(m_in.model, typeOf(field), toMPZ(match), name + "_value"), nullptr, name + "_matches");
  }
  if (const Wire* w = b.getWire(A_DECODE_WIRE_MATCH.get(m_ctx))) bind(w, matches);
  if (const Wire* w = b.getWire(A_DECODE_WIRE_WREN.get(m_ctx))) bind(w, And(wren, matches, nullptr, name));
}

// The free-running counter: a count that starts at "counterInitial"
// modulo |"counterLimit"| and, in cycles whose enable is set, steps by
// "counterStep" modulo |"counterLimit"| (both remainders taken
// non-negative); the output is the count after this cycle's step, cut to
// the wire's type. The initial value is the count's start, not an offset
// added to it: the block's type rule sizes the wire for counts below the
// limit. The limit must not be 0.
void Translator::buildCounter(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  Signal* enable = anySet(in(b, port(b, A_PORT_ENABLE), "portEnable"), name + "_enable");
  const Wire* out = outWire(b);
  if (!out) return;
  const mpz_class limit = abs(integerParameter(b, A_COUNTER_LIMIT, std::nullopt));
  if (limit == 0) badParameter(b, A_COUNTER_LIMIT);
  mpz_class start = integerParameter(b, A_COUNTER_INITIAL, 0);
  mpz_fdiv_r(start.get_mpz_t(), start.get_mpz_t(), limit.get_mpz_t());
  mpz_class step = integerParameter(b, A_COUNTER_STEP, 1);
  mpz_fdiv_r(step.get_mpz_t(), step.get_mpz_t(), limit.get_mpz_t());
  // The count lies in [0, limit); count + step in [0, 2 limit).
  const int countBits = std::max<int>(1, static_cast<int>(mpz_sizeinbase(mpz_class(limit - 1).get_mpz_t(), 2)));
  const Format fc = Format::fixed(countBits, 0, false);
  const Format fs = Format::fixed(countBits + 1, 0, false);
  StateRegister count = stateRegister(name + "_count", fc, start);
  Signal* sum = add(count.value, constant(m_in.model, typeOf(fc), toMPZ(step), name + "_step"), nullptr, name + "_sum");
  sum = cut(sum, fs, name + "_sumCut");
  Signal* limitValue = constant(m_in.model, typeOf(fs), toMPZ(limit), name + "_limit");
  Signal* wraps = compareGTE(sum, limitValue, nullptr, name + "_wraps");
  Signal* stepped =
      mux(cut(sum, fc, name + "_unwrapped"), cut(sub(sum, limitValue, nullptr, name + "_less"), fc, name + "_wrapped"),
          wraps, nullptr, name + "_stepped");
  Signal* next = mux(count.value, stepped, enable, nullptr, name + "_next");
  setNext(count, next);
  if (!formatOf(*out).isFixed()) unsupported(b);
  bind(out, next);
}

// The product of input 0 and the constant "constValue", exact, cut to the
// wire's type. Floating-point operands have no row here.
void Translator::buildConstMult(const vorsk::Block& b) {
  if (hasFloat(b)) unsupported(b);
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::NumberValue* value = numberParam(b, vorsk::A_CONST_VALUE);
  if (!value || value->isSpecial()) badParameter(b, vorsk::A_CONST_VALUE);
  const Exact c = exactOf(*value);
  // The constant in the fewest bits that hold it exactly, signed.
  const int bits = static_cast<int>(mpz_sizeinbase(mpz_class(abs(c.m)).get_mpz_t(), 2)) + 1;
  const Format fc = Format::fixed(bits, c.f, true);
  vorsk::Signal* k = constant(m_in.model, typeOf(fc), toMPZ(cutRaw(c, fc)), nameOf(b) + "_constant");
  bind(outWire(b), mult(x, k, nullptr, nameOf(b)));
}

// The sum of the products of inputs 0 and 1, 2 and 3, and so on, exact,
// cut to the wire's type. Floating-point operands have no row here (the
// core library's scalar-product factory serves them).
void Translator::buildScalarProduct(const vorsk::Block& b) {
  if (hasFloat(b)) unsupported(b);
  const std::vector<const vorsk::Port*> factors = numberedPorts(b);
  if (factors.empty() || factors.size() % 2 != 0) unsupported(b);
  std::vector<vorsk::Signal*> products;
  for (std::size_t i = 0; i < factors.size(); i += 2) {
    const std::string name = nameOf(b) + "_product" + std::to_string(i / 2);
    const vorsk::Port* a = port(b, static_cast<int>(i));
    const vorsk::Port* c = port(b, static_cast<int>(i + 1));
    products.push_back(mult(in(b, a, "factor"), in(b, c, "factor"), nullptr, name));
  }
  bind(outWire(b), products.size() == 1 ? products[0] : add(products, nullptr, nameOf(b)));
}

// The dual-port memory: one register per word of "dualMemData" (the
// initial contents, which also give the size), words holding the raw bits
// of port 1's read type. Port 1 writes its data (its raw bits) where its
// write enable is set and reads the word at its address, or the data it
// writes; port 2 reads the word at its address as it was before this
// cycle's write. An address past the words reads 0. Port 2 does not write
// and only the mode that ignores read/write conflicts is built.
void Translator::buildDualMem(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  if (port(b, A_DUAL_MEM_PORT_WRITE2_EN) || port(b, A_DUAL_MEM_PORT_DATA2)) unsupported(b);
  const Value* mode = param(b, A_DUAL_MEM_RW_CONFLICT_MODE);
  if (mode && !isKey(mode, A_DUAL_MEM_RW_CONFLICT_IGNORE, m_ctx)) badParameter(b, A_DUAL_MEM_RW_CONFLICT_MODE);
  const auto* contents = dynamic_cast<const PureTupleValue*>(param(b, A_DUAL_MEM_DATA));
  if (!contents || contents->size() == 0 || contents->size() > (1u << 16)) badParameter(b, A_DUAL_MEM_DATA);
  const Wire* wire1 = b.getWire(A_DUAL_MEM_WIRE_DATA1.get(m_ctx));
  const Wire* wire2 = b.getWire(A_DUAL_MEM_WIRE_DATA2.get(m_ctx));
  Signal* write = anySet(in(b, port(b, A_DUAL_MEM_PORT_WRITE1_EN), "dualMemPortWrite1En"), name + "_write");
  Signal* address1 = rawOf(in(b, port(b, A_DUAL_MEM_PORT_ADDR1), "dualMemPortAddr1"), name + "_address1");
  Signal* address2 = rawOf(in(b, port(b, A_DUAL_MEM_PORT_ADDR2), "dualMemPortAddr2"), name + "_address2");
  Signal* data = in(b, port(b, A_DUAL_MEM_PORT_DATA1), "dualMemPortData1");
  if (!wire1 && !wire2) return;
  const Format read1 = wire1 ? formatOf(*wire1) : formatOf(*wire2);
  const Format word = Format::fixed(read1.width(), 0, false);
  Signal* bits = bitsAs(data, word, name + "_data");
  const int aw = Format::of(address1->getType()).width();
  std::vector<Signal*> words;
  for (std::size_t i = 0; i < contents->size(); ++i) {
    const auto* number = dynamic_cast<const NumberValue*>(contents->maybeAt(i).get_ptr());
    if (!number || number->isSpecial()) badParameter(b, A_DUAL_MEM_DATA);
    const std::string wordName = name + "_word" + std::to_string(i);
    const mpz_class start = cutRaw(exactOf(*number), read1);
    // A word the address cannot reach is never written.
    Signal* here = nullptr;
    if (aw >= 63 || static_cast<std::uint64_t>(i) < (std::uint64_t{1} << aw)) {
      Signal* at = constant(m_in.model, typeOf(Format::fixed(std::max(1, aw), 0, false)), static_cast<std::int64_t>(i),
                            wordName + "_at");
      here = And(write, compareEQ(address1, at, nullptr, wordName + "_addressed"), nullptr, wordName + "_write");
    } else {
      here = zeroOf(Format::fixed(1, 0, false), wordName + "_never");
    }
    StateRegister w = stateRegister(wordName, word, start, static_cast<CNet*>(here->getConnection()));
    setNext(w, bits);
    words.push_back(w.value);
  }
  auto readAt = [&](Signal* address, const std::string& readName) {
    return words.size() == 1 ? mux(words[0], zeroOf(word, readName + "_past"), anySet(address, readName + "_pastFirst"),
                                   nullptr, readName)
                             : mux(words, address, nullptr, readName);
  };
  if (wire1)
    bind(wire1, reinterpret(mux(readAt(address1, name + "_read1"), bits, write, nullptr, name + "_port1"),
                            typeOf(read1), name + "_out1"));
  if (wire2) m_in.wires[wire2] = bitsAs(readAt(address2, name + "_read2"), formatOf(*wire2), name + "_out2");
}

// The FIFO: a ring of "fifoDepth" (D) words holding the raw bits of the
// data, with read and write positions counted modulo 2D so that a full ring
// and an empty one differ. In a cycle whose write enable is set a word is
// written unless the ring holds D words; a word becomes readable two cycles
// after its write; a read acknowledge moves to the next word when one is
// readable. Requests the ring cannot serve are ignored. The outputs are
// registers that show the state after the previous cycle: valid (a word is
// readable), the word at the read position (kept while none is), and the
// fill level against "fifoLowThreshold" and "fifoHighThreshold" (the level
// at or above each). A connected flush input empties the ring and clears
// every register in the cycle it is set.
void Translator::buildFifo(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  const mpz_class depth = integerParameter(b, A_FIFO_DEPTH, std::nullopt);
  if (depth < 1 || depth > (1 << 16)) badParameter(b, A_FIFO_DEPTH);
  const mpz_class low = integerParameter(b, A_FIFO_LOW_THRESHOLD, std::nullopt);
  const mpz_class high = integerParameter(b, A_FIFO_HIGH_THRESHOLD, std::nullopt);
  const long d = depth.get_si();
  Signal* write = anySet(in(b, port(b, A_FIFO_PORT_WRITE_EN), "fifoPortWriteEn"), name + "_write");
  Signal* ack = anySet(in(b, port(b, A_FIFO_PORT_READ_ACK), "fifoPortReadAck"), name + "_ack");
  Signal* data = in(b, port(b, A_FIFO_PORT_DATA), "fifoPortData");
  const Port* flushPort = port(b, A_FIFO_PORT_FLUSH);
  Signal* flush = flushPort ? anySet(in(b, flushPort, "fifoPortFlush"), name + "_flush") : nullptr;
  const Format word = Format::fixed(Format::of(data->getType()).width(), 0, false);
  Signal* bits = rawOf(data, name + "_data");

  const Format bit = Format::fixed(1, 0, false);
  auto bitsFor = [](const mpz_class& v) {
    return std::max<int>(1, static_cast<int>(mpz_sizeinbase(v.get_mpz_t(), 2)));
  };
  // Positions in [0, 2D); levels in [0, D]; indexes in [0, D).
  const Format position = Format::fixed(bitsFor(2 * depth - 1), 0, false);
  const Format level = Format::fixed(bitsFor(depth), 0, false);
  const Format index = Format::fixed(bitsFor(depth - 1), 0, false);
  auto number = [&](const mpz_class& v, const Format& f, const std::string& n) {
    return constant(m_in.model, typeOf(f), toMPZ(v), n);
  };
  Signal* twice = number(2 * depth, Format::fixed(bitsFor(2 * depth), 0, false), name + "_twice");
  Signal* depthValue = number(depth, level, name + "_depth");
  // (a - b) mod 2D of two positions.
  auto distance = [&](Signal* a, Signal* c, const std::string& n) {
    Signal* diff = sub(a, c, nullptr, n + "_diff");
    Signal* negative = compareLT(diff, zeroOf(bit, n + "_zero"), nullptr, n + "_negative");
    return mux(cut(diff, position, n + "_plain"), cut(add(diff, twice, nullptr, n + "_wrap"), position, n + "_wrapped"),
               negative, nullptr, n);
  };
  // p + 1 mod 2D, where `step` is set.
  auto advance = [&](Signal* p, Signal* step, const std::string& n) {
    Signal* next = cut(add(p, number(1, bit, n + "_one"), nullptr, n + "_inc"), Format::fixed(position.w + 1, 0, false),
                       n + "_incCut");
    Signal* wraps = compareEQ(next, twice, nullptr, n + "_wraps");
    Signal* stepped =
        mux(cut(next, position, n + "_next"), zeroOf(position, n + "_start"), wraps, nullptr, n + "_stepped");
    return mux(p, stepped, step, nullptr, n);
  };
  // p mod D of a position.
  auto indexOf = [&](Signal* p, const std::string& n) {
    Signal* past = compareGTE(p, depthValue, nullptr, n + "_past");
    return mux(cut(p, index, n + "_low"), cut(sub(p, depthValue, nullptr, n + "_less"), index, n + "_high"), past,
               nullptr, n);
  };
  // The value, or zero in a flush cycle.
  auto unlessFlushed = [&](Signal* v, const std::string& n) {
    if (!flush) return v;
    return mux(v, zeroOf(Format::of(v->getType()), n + "_cleared"), flush, nullptr, n);
  };

  StateRegister readPos = stateRegister(name + "_readPos", position, 0);
  StateRegister writePos = stateRegister(name + "_writePos", position, 0);
  StateRegister written1 = stateRegister(name + "_written1", position, 0);
  StateRegister valid = stateRegister(name + "_valid", bit, 0);
  StateRegister lowFlag = stateRegister(name + "_low", bit, 0);
  StateRegister highFlag = stateRegister(name + "_high", bit, 0);
  StateRegister head = stateRegister(name + "_head", word, 0);

  Signal* fill = distance(writePos.value, readPos.value, name + "_fill");
  Signal* writes = And(write, compareLT(fill, depthValue, nullptr, name + "_room"), nullptr, name + "_writes");
  // Readable: the words written before the previous cycle (the write
  // position a cycle ago).
  Signal* avail = distance(written1.value, readPos.value, name + "_avail");
  Signal* reads = And(ack, anySet(avail, name + "_any"), nullptr, name + "_reads");
  Signal* nextRead = advance(readPos.value, reads, name + "_nextRead");
  setNext(readPos, unlessFlushed(nextRead, name + "_readPosNext"));
  setNext(writePos, unlessFlushed(advance(writePos.value, writes, name + "_nextWrite"), name + "_writePosNext"));
  setNext(written1, unlessFlushed(writePos.value, name + "_written1Next"));

  // The ring after this cycle's write.
  Signal* writeIndex = indexOf(writePos.value, name + "_writeIndex");
  std::vector<Signal*> ring;
  for (long i = 0; i < d; ++i) {
    const std::string wordName = name + "_word" + std::to_string(i);
    Signal* here = And(writes, compareEQ(writeIndex, number(i, index, wordName + "_at"), nullptr, wordName + "_here"),
                       nullptr, wordName + "_write");
    Signal* load = flush ? Or(here, flush, nullptr, wordName + "_load") : here;
    StateRegister w = stateRegister(wordName, word, 0, static_cast<CNet*>(load->getConnection()));
    setNext(w, unlessFlushed(bits, wordName + "_next"));
    ring.push_back(mux(w.value, bits, here, nullptr, wordName + "_now"));
  }

  // Levels after the cycle: fill + writes - reads, avail - reads.
  Signal* fillNext = cut(sub(add(fill, writes, nullptr, name + "_filled"), reads, nullptr, name + "_drained"), level,
                         name + "_fillNext");
  fillNext = unlessFlushed(fillNext, name + "_fillNextFlushed");
  Signal* availNext = cut(sub(avail, reads, nullptr, name + "_availLess"), position, name + "_availNext");
  Signal* readable = unlessFlushed(anySet(availNext, name + "_readable"), name + "_readableFlushed");
  auto atLeast = [&](const mpz_class& threshold, const std::string& n) {
    const Format f = Format::fixed(bitsFor(abs(threshold)) + 1, 0, true);
    return compareGTE(fillNext, number(cutRaw(Exact{threshold, 0}, f), f, n + "_threshold"), nullptr, n);
  };
  setNext(valid, readable);
  setNext(lowFlag, atLeast(low, name + "_lowNext"));
  setNext(highFlag, atLeast(high, name + "_highNext"));
  Signal* headWord = d == 1 ? ring[0] : mux(ring, indexOf(nextRead, name + "_readIndex"), nullptr, name + "_headWord");
  setNext(head, unlessFlushed(mux(head.value, headWord, readable, nullptr, name + "_headKept"), name + "_headNext"));

  if (const Wire* w = b.getWire(A_FIFO_WIRE_VALID.get(m_ctx))) bind(w, valid.value);
  if (const Wire* w = b.getWire(A_FIFO_WIRE_LOW.get(m_ctx))) bind(w, lowFlag.value);
  if (const Wire* w = b.getWire(A_FIFO_WIRE_HIGH.get(m_ctx))) bind(w, highFlag.value);
  if (const Wire* w = b.getWire(A_FIFO_WIRE_DATA.get(m_ctx)))
    m_in.wires[w] = bitsAs(head.value, formatOf(*w), name + "_out");
}

// The nest of counting loops: one loop per limit input, loop 0 outermost
// (the limit "loopPortLimit", or the limits ("loopPortLimit", i) of an
// unrolled vector of limits, i from 0). A cycle with "go" set takes the
// limits, sets every counter to 0 and starts the nest, held for one enabled
// cycle when "go" comes without the enable. Other enabled cycles of a
// running nest step the innermost counter; a counter that reaches its limit
// returns to 0 and steps the next outer one, and the outermost one ending
// stops the nest. The wires show the state after this cycle: valid (running
// and enabled), each counter ("loopWireValue"), whether it is 0
// ("loopWireFirstIter") and whether it is its limit less 1
// ("loopWireLastIter"). Counters and limits compare as stored integers.
void Translator::buildLoop(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  // The limit ports and the index that names each loop's wires.
  std::vector<std::pair<const Port*, PureValueRef>> limits;
  int indexed = 0;
  for (const Port& p : b.ports()) {
    const auto* pair = dynamic_cast<const PureTupleValue*>(p.getName().get_ptr());
    if (pair && pair->size() == 2 && isKey(pair->at(0).get_ptr(), A_LOOP_PORT_LIMIT, m_ctx)) ++indexed;
  }
  if (const Port* plain = port(b, A_LOOP_PORT_LIMIT)) {
    if (indexed > 0) unsupported(b);
    limits.emplace_back(plain, PureValueRef());
  }
  for (int i = 0; i < indexed; ++i) {
    const PureValueRef index(NumberValue::get(i, m_ctx));
    const Port* p = b.getPort(PureTupleValue::get(A_LOOP_PORT_LIMIT.get(m_ctx), index, m_ctx));
    if (!p) unsupported(b);
    limits.emplace_back(p, index);
  }
  if (limits.empty()) unsupported(b);
  const int n = static_cast<int>(limits.size());
  auto wireOf = [&](const StaticString& key, const PureValueRef& index) {
    const PureValueRef plain(key.get(m_ctx));
    return b.getWire(index.valid() ? PureValueRef(PureTupleValue::get(plain, index, m_ctx)) : plain);
  };

  const Format bit = Format::fixed(1, 0, false);
  Signal* go = anySet(in(b, port(b, A_LOOP_PORT_GO), "loopPortGo"), name + "_go");
  Signal* enable = anySet(in(b, port(b, A_LOOP_PORT_ENABLE), "loopPortEnable"), name + "_enable");
  StateRegister running = stateRegister(name + "_running", bit, 0);
  StateRegister hold = stateRegister(name + "_hold", bit, 0);
  Signal* notGo = inv(go, nullptr, name + "_notGo");
  // A counter steps in an enabled cycle of a running nest without go or a
  // held start.
  Signal* carry = And(And(enable, notGo, nullptr, name + "_enabled"),
                      And(running.value, inv(hold.value, nullptr, name + "_notHeld"), nullptr, name + "_steps"),
                      nullptr, name + "_carry");
  setNext(hold, mux(mux(hold.value, zeroOf(bit, name + "_released"), enable, nullptr, name + "_holdKept"),
                    inv(enable, nullptr, name + "_startHeld"), go, nullptr, name + "_holdNext"));

  struct Loop {
    Format f;
    StateRegister limit, counter;
    Signal* limitNext = nullptr;
    Signal* counterNext = nullptr;
  };
  std::vector<Loop> loops(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    Loop& l = loops[static_cast<std::size_t>(k)];
    const std::string loopName = name + "_loop" + std::to_string(k);
    Signal* given = in(b, limits[static_cast<std::size_t>(k)].first, "loopPortLimit");
    const Format fl = Format::of(given->getType());
    if (!fl.isFixed()) unsupported(b);
    l.f = Format::fixed(fl.width(), 0, fl.s);
    l.limit = stateRegister(loopName + "_limit", l.f, 0);
    l.counter = stateRegister(loopName + "_counter", l.f, 0);
    l.limitNext =
        mux(l.limit.value, reinterpret(given, typeOf(l.f), loopName + "_given"), go, nullptr, loopName + "_limitNext");
  }
  // From the innermost loop outwards: a step that reaches the limit wraps
  // to 0 and carries.
  for (int k = n - 1; k >= 0; --k) {
    Loop& l = loops[static_cast<std::size_t>(k)];
    const std::string loopName = name + "_loop" + std::to_string(k);
    Signal* stepped = add(l.counter.value, constant(m_in.model, typeOf(bit), std::int64_t{1}, loopName + "_one"),
                          nullptr, loopName + "_stepped");
    Signal* wraps = compareGTE(stepped, l.limit.value, nullptr, loopName + "_wraps");
    Signal* next = mux(cut(stepped, l.f, loopName + "_steppedCut"), zeroOf(l.f, loopName + "_wrapped"), wraps, nullptr,
                       loopName + "_next");
    Signal* counted = mux(l.counter.value, next, carry, nullptr, loopName + "_counted");
    l.counterNext = mux(counted, zeroOf(l.f, loopName + "_started"), go, nullptr, loopName + "_counterNext");
    carry = And(carry, wraps, nullptr, loopName + "_carry");
  }
  Signal* runningNext =
      mux(mux(running.value, zeroOf(bit, name + "_ended"), carry, nullptr, name + "_runningKept"),
          constant(m_in.model, typeOf(bit), std::int64_t{1}, name + "_started"), go, nullptr, name + "_runningNext");
  setNext(running, runningNext);
  if (const Wire* w = b.getWire(A_LOOP_WIRE_VALID.get(m_ctx)))
    bind(w, And(runningNext, enable, nullptr, name + "_valid"));
  for (int k = 0; k < n; ++k) {
    Loop& l = loops[static_cast<std::size_t>(k)];
    const std::string loopName = name + "_loop" + std::to_string(k);
    setNext(l.limit, l.limitNext);
    setNext(l.counter, l.counterNext);
    const PureValueRef& index = limits[static_cast<std::size_t>(k)].second;
    if (const Wire* w = wireOf(A_LOOP_WIRE_VALUE, index)) m_in.wires[w] = bitsAs(l.counterNext, formatOf(*w), loopName);
    if (const Wire* w = wireOf(A_LOOP_WIRE_FIRST_ITER, index))
      bind(w, compareEQ(l.counterNext, zeroOf(bit, loopName + "_zero"), nullptr, loopName + "_first"));
    if (const Wire* w = wireOf(A_LOOP_WIRE_LAST_ITER, index)) {
      Signal* before = sub(l.limitNext, constant(m_in.model, typeOf(bit), std::int64_t{1}, loopName + "_unit"), nullptr,
                           loopName + "_lastValue");
      bind(w, compareEQ(l.counterNext, before, nullptr, loopName + "_last"));
    }
  }
}

// The sequence: a position that starts at "sequencePhase" and, in cycles
// whose enable is set, moves to the next one modulo "sequencePeriod"; the
// output is 1 where the position after this cycle's step is at or past
// "sequenceStep" taken modulo the period (into [0, period)). The period
// must be a whole number above 0.
void Translator::buildSequence(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  Signal* enable = anySet(in(b, port(b, A_PORT_ENABLE), "portEnable"), name + "_enable");
  const Wire* out = outWire(b);
  if (!out) return;
  const mpz_class period = integerParameter(b, A_SEQUENCE_PERIOD, std::nullopt);
  if (period < 1) badParameter(b, A_SEQUENCE_PERIOD);
  const mpz_class phase = integerParameter(b, A_SEQUENCE_PHASE, 0);
  mpz_class cross = integerParameter(b, A_SEQUENCE_STEP, 0);
  mpz_fdiv_r(cross.get_mpz_t(), cross.get_mpz_t(), period.get_mpz_t());
  auto bitsFor = [](const mpz_class& v) {
    return std::max<int>(1, static_cast<int>(mpz_sizeinbase(v.get_mpz_t(), 2)));
  };
  // Positions in [0, period) and the phase, which may lie outside.
  const Format fp = Format::fixed(std::max(bitsFor(period - 1), bitsFor(abs(phase))) + 1, 0, true);
  auto number = [&](const mpz_class& v, const std::string& n) {
    return constant(m_in.model, typeOf(fp), toMPZ(cutRaw(Exact{v, 0}, fp)), n);
  };
  StateRegister position = stateRegister(name + "_position", fp, cutRaw(Exact{phase, 0}, fp));
  // The step from the phase, reduced once; every later position is in
  // range, where the step wraps at the period.
  mpz_class first = phase + 1;
  mpz_fdiv_r(first.get_mpz_t(), first.get_mpz_t(), period.get_mpz_t());
  Signal* stepped =
      add(position.value, constant(m_in.model, typeOf(Format::fixed(1, 0, false)), std::int64_t{1}, name + "_one"),
          nullptr, name + "_stepped");
  Signal* wraps = compareGTE(stepped, number(period, name + "_period"), nullptr, name + "_wraps");
  Signal* inRange =
      mux(cut(stepped, fp, name + "_steppedCut"), zeroOf(fp, name + "_wrapped"), wraps, nullptr, name + "_inRange");
  Signal* atPhase = compareEQ(position.value, number(phase, name + "_phase"), nullptr, name + "_atPhase");
  Signal* next = mux(inRange, number(first, name + "_first"), atPhase, nullptr, name + "_moved");
  next = mux(position.value, next, enable, nullptr, name + "_next");
  setNext(position, next);
  bind(out, compareGTE(next, number(cross, name + "_cross"), nullptr, name));
}

// The leading-bit count: how many of the input's raw bits, from the most
// significant one down, are 0 ("bitCountModeLeadZeros", also without a
// mode), 1 ("bitCountModeLeadOnes") or equal to the most significant bit
// ("bitCountModeLeadDigits"); cut to the wire's type.
void Translator::buildBitCount(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  Signal* raw = rawOf(in(b, port(b, 0), "0"), name + "_raw");
  const Value* mode = param(b, A_BIT_COUNT_MODE);
  Signal* counted = raw;
  if (isKey(mode, A_BIT_COUNT_MODE_LEAD_ONES, m_ctx)) {
    counted = inv(raw, nullptr, name + "_inverted");
  } else if (isKey(mode, A_BIT_COUNT_MODE_LEAD_DIGITS, m_ctx)) {
    const int w = Format::of(raw->getType()).width();
    Signal* top = range(raw, w - 1, w - 1, typeOf(Format::fixed(1, 0, false)), name + "_top");
    counted = mux(raw, inv(raw, nullptr, name + "_inverted"), top, nullptr, name + "_digits");
  } else if (mode && !isKey(mode, A_BIT_COUNT_MODE_LEAD_ZEROS, m_ctx)) {
    badParameter(b, A_BIT_COUNT_MODE);
  }
  bind(outWire(b), lzc(counted, nullptr, name));
}

// The choice of bits: bit i of the result is the input's raw bit at
// position i of "chooseBitsBitOffsets" (a negative position counts from the
// top: w + p); the result's bits stand in the wire's type from its least
// significant bit, zeros above them. A position outside the input is
// refused.
void Translator::buildChooseBits(const vorsk::Block& b) {
  using namespace vorsk;
  const Wire* out = outWire(b);
  if (!out) return;
  const std::string name = nameOf(b);
  Signal* raw = rawOf(in(b, port(b, 0), "0"), name + "_raw");
  const int w = Format::of(raw->getType()).width();
  const auto* positions = dynamic_cast<const PureTupleValue*>(param(b, A_CHOOSE_BITS_BIT_OFFSETS));
  if (!positions || positions->size() == 0 || positions->size() > (1u << 16))
    badParameter(b, A_CHOOSE_BITS_BIT_OFFSETS);
  std::vector<Signal*> bits;
  for (std::size_t i = 0; i < positions->size(); ++i) {
    const auto* number = dynamic_cast<const NumberValue*>(positions->maybeAt(i).get_ptr());
    if (!number || !number->isInt()) badParameter(b, A_CHOOSE_BITS_BIT_OFFSETS);
    long p = number->toInt();
    if (p < 0) p += w;
    if (p < 0 || p >= w) badParameter(b, A_CHOOSE_BITS_BIT_OFFSETS);
    const int at = static_cast<int>(p);
    bits.push_back(range(raw, at, at, typeOf(Format::fixed(1, 0, false)), name + "_bit" + std::to_string(i)));
  }
  Signal* chosen = bits.size() == 1 ? bits[0] : conc(bits, name + "_chosen");
  m_in.wires[out] = bitsAs(chosen, formatOf(*out), name);
}

// The CORDIC rotation, unrolled. x and y are aligned to J, the larger of
// their fraction counts; the angle p is read as its stored integer, whose
// fraction count F is its type's; N = (the larger integer part of x and y)
// + J + 2 stages. Bit 0 of the mode chooses vectoring. Before the stages a
// vectoring with x < 0 negates x and remembers a = +pi (y >= 0) or -pi; a
// rotation with p beyond +-pi/2 moves p by pi and remembers to negate the
// result. Stage j, with d = (y < 0) when vectoring, (p >= 0) when rotating:
// d gives x - floor(y / 2^j), y + floor(x / 2^j), p - t_j, else the other
// signs, t_j = atan(2^-j) * 2^F rounded half up. After them the vectoring
// angle becomes a - p, the rotation's x and y are negated where remembered.
// pi and pi/2 are 2^F times their double values, plus 1/2 and floored in
// double arithmetic. Every value is then cut to its wire's type.
void Translator::buildCordic(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  Signal* x = in(b, port(b, A_CORDIC_PORT_X), "cordicPortX");
  Signal* y = in(b, port(b, A_CORDIC_PORT_Y), "cordicPortY");
  Signal* angle = in(b, port(b, A_CORDIC_PORT_ANGLE), "cordicPortAngle");
  Signal* mode = in(b, port(b, A_CORDIC_PORT_MODE), "cordicPortMode");
  const Format fx = Format::of(x->getType()), fy = Format::of(y->getType()), fa = Format::of(angle->getType());
  const int j0 = std::max(fx.f, fy.f);
  const int stages = std::max(fx.intBits(), fy.intBits()) + j0 + 2;
  if (stages < 1 || stages > 256 || std::abs(fa.f) > 1024) unsupported(b);
  const int f = fa.f;
  // The vector grows by the gain (below 1.65) and up to sqrt 2 in the first
  // stage; three integer bits above the larger input keep it.
  const Format fv = Format::fixed(std::max(fx.intBits(), fy.intBits()) + 3 + j0, j0, true);
  const Format fz = Format::fixed(std::max(fa.width(), std::max(f, 0) + 4) + 3, 0, true);
  const Format bit = Format::fixed(1, 0, false);
  auto integerConstant = [&](const mpz_class& v, const std::string& n) {
    const Format fc = Format::fixed(static_cast<int>(mpz_sizeinbase(v.get_mpz_t(), 2)) + 1, 0, true);
    return constant(m_in.model, typeOf(fc), toMPZ(cutRaw(Exact{v, 0}, fc)), n);
  };
  auto scaled = [&](double v) {
    mpz_class r;
    mpz_set_d(r.get_mpz_t(), std::floor(std::ldexp(1.0, f) * v + 0.5));
    return r;
  };
  const mpz_class pi = scaled(3.141592653589793), halfPi = scaled(1.5707963267948966);

  // The stored integers: x and y at J fraction bits, the angle at none.
  Signal* vx = cut(x, fv, name + "_x");
  Signal* vy = cut(y, fv, name + "_y");
  Signal* vz =
      cut(reinterpret(angle, typeOf(Format::fixed(fa.width(), 0, fa.s)), name + "_angleBits"), fz, name + "_z");
  Signal* vectoring = range(rawOf(mode, name + "_modeBits"), 0, 0, typeOf(bit), name + "_vectoring");
  Signal* rotating = inv(vectoring, nullptr, name + "_rotating");
  Signal* zero = zeroOf(bit, name + "_zero");
  auto negated = [&](Signal* v, const Format& to, const std::string& n) {
    return cut(sub(zero, v, nullptr, n + "_neg"), to, n + "_negCut");
  };
  // Quadrants.
  Signal* turnVector = And(vectoring, compareLT(vx, zero, nullptr, name + "_xNegative"), nullptr, name + "_turnVector");
  vx = mux(vx, negated(vx, fv, name + "_xTurned"), turnVector, nullptr, name + "_xStart");
  Signal* above = compareGT(vz, integerConstant(halfPi, name + "_halfPi"), nullptr, name + "_above");
  Signal* below = compareLT(vz, integerConstant(-halfPi, name + "_minusHalfPi"), nullptr, name + "_below");
  Signal* piValue = integerConstant(pi, name + "_pi");
  Signal* zStart = mux(mux(vz, cut(add(vz, piValue, nullptr, name + "_plusPi"), fz, name + "_plusPiCut"), below,
                           nullptr, name + "_zBelow"),
                       cut(sub(vz, piValue, nullptr, name + "_minusPi"), fz, name + "_minusPiCut"), above, nullptr,
                       name + "_zAbove");
  Signal* turnRotation = And(rotating, Or(above, below, nullptr, name + "_outside"), nullptr, name + "_turnRotation");
  vz = mux(vz, zStart, rotating, nullptr, name + "_zStart");

  mpfr_t t;
  mpfr_init2(t, 200);
  for (int j = 0; j < stages; ++j) {
    const std::string stage = name + "_stage" + std::to_string(j);
    mpfr_set_ui_2exp(t, 1, -j, MPFR_RNDN);
    mpfr_atan(t, t, MPFR_RNDN);
    mpfr_mul_2si(t, t, f, MPFR_RNDN);
    mpfr_add_d(t, t, 0.5, MPFR_RNDN);
    mpz_class tj;
    mpfr_get_z(tj.get_mpz_t(), t, MPFR_RNDZ);
    Signal* d = mux(compareGTE(vz, zero, nullptr, stage + "_zSign"), compareLT(vy, zero, nullptr, stage + "_ySign"),
                    vectoring, nullptr, stage + "_d");
    Signal* notD = inv(d, nullptr, stage + "_notD");
    Signal* xs = cut(mul2si(vx, -j, stage + "_xShift"), fv, stage + "_xs");
    Signal* ys = cut(mul2si(vy, -j, stage + "_yShift"), fv, stage + "_ys");
    Signal* nx = cut(addSub(vx, ys, notD, nullptr, stage + "_xNext"), fv, stage + "_x");
    Signal* ny = cut(addSub(vy, xs, d, nullptr, stage + "_yNext"), fv, stage + "_y");
    vz = cut(addSub(vz, integerConstant(tj, stage + "_atan"), notD, nullptr, stage + "_zNext"), fz, stage + "_z");
    vx = nx;
    vy = ny;
  }
  mpfr_clear(t);

  // Back to the quadrant.
  if (pi != 0) {
    Signal* a = mux(piValue, integerConstant(-pi, name + "_minusPiA"), compareLT(y, zero, nullptr, name + "_yNegative"),
                    nullptr, name + "_a");
    vz =
        mux(vz, cut(sub(a, vz, nullptr, name + "_aLess"), fz, name + "_aLessCut"), turnVector, nullptr, name + "_zEnd");
  }
  vx = mux(vx, negated(vx, fv, name + "_xEnd"), turnRotation, nullptr, name + "_xOut");
  vy = mux(vy, negated(vy, fv, name + "_yEnd"), turnRotation, nullptr, name + "_yOut");
  if (const Wire* w = b.getWire(A_CORDIC_WIRE_X.get(m_ctx))) bind(w, vx);
  if (const Wire* w = b.getWire(A_CORDIC_WIRE_Y.get(m_ctx))) bind(w, vy);
  if (const Wire* w = b.getWire(A_CORDIC_WIRE_ANGLE.get(m_ctx))) {
    const Format fw = formatOf(*w);
    if (!fw.isFixed()) unsupported(b);
    m_in.wires[w] = bitsAs(cut(vz, Format::fixed(fw.width(), 0, fw.s), name + "_angleOut"), fw, name + "_angle");
  }
}

} // namespace gnu::visibility("hidden")]]kitgen
} // namespace mqx
