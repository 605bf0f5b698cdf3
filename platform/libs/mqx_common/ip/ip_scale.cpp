// The scale block: each element shifted by the selected amount, rounded and
// saturated into the output format, with a flag for an element that did not
// fit.

#include <cmath>
#include <map>
#include <set>

#include "mqx_common/builders.h"
#include "mqx_common/ip_models.h"

using mqx::Format;
using mqx::ip::PortDesc;
using mqx::ip::Rtl;
using mqx::ip::Signal;

// Builds a datapath that shifts each element by an amount picked with the select input, rounds it
// to the output fraction and clamps or wraps it to the output width. The constructor keeps the
// parameters and sizes the word vectors, check() states the limits build() relies on, and build()
// generates every shift in parallel and multiplexes between them. The order of inputs() and
// outputs() is the order in which build() reads and returns its signals. In simulation,
// BeforeCycle() copies the public words into the model's input words and AfterCycle() copies the
// results back.
CScaleBlock::CScaleBlock(const CModelOptions* options, const std::string& name, int wires, int flag, int inputWidth,
                         int outputWidth, int inputFraction, int outputFraction, RNDMODE rounding, SATMODE saturation,
                         int shiftCount, const double* shifts)
    : IpModel(options, name), numElements(wires), inputWidth(inputWidth), outputWidth(outputWidth),
      numSelect(shiftCount), m_flag(flag), m_inputFraction(inputFraction), m_outputFraction(outputFraction),
      m_rounding(rounding), m_saturation(saturation) {
  // Without values m_shifts stays empty while numSelect keeps shiftCount, a mismatch that check()
  // refuses.
  if (shifts && shiftCount > 0) m_shifts.assign(shifts, shifts + shiftCount);
  // A negative count becomes 0 here, since converted directly to size_t it would ask for a huge
  // vector; check() then refuses it.
  const std::size_t n = static_cast<std::size_t>(std::max(wires, 0));
  inputWords.assign(n, 0);
  selectWord.assign(1, 0);
  outputWords.assign(n, 0);
  flagWords.assign(n, 0);
}

// Bits needed for the largest index, numSelect - 1, but at least one: 5 shifts give index 4 and 3
// bits, a single shift still gives 1 bit.
int CScaleBlock::selectWidth() const {
  int bits = 0;
  for (unsigned v = static_cast<unsigned>(std::max(numSelect - 1, 0)); v; v >>= 1) ++bits;
  return std::max(1, bits);
}

std::vector<PortDesc> CScaleBlock::inputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 1}, {"channel", Format::fixed(8, 0, false), 2}};
  for (int w = 0; w < numElements; ++w)
    d.push_back({"x" + std::to_string(w), Format::fixed(inputWidth, m_inputFraction, true), 0});
  // Must stay last: build() takes the select from in.back() and the elements from position 2 on.
  d.push_back({"select", Format::fixed(selectWidth(), 0, false), 3});
  return d;
}

std::vector<PortDesc> CScaleBlock::outputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 1}, {"channel", Format::fixed(8, 0, false), 2}};
  for (int w = 0; w < numElements; ++w)
    d.push_back({"q" + std::to_string(w), Format::fixed(outputWidth, m_outputFraction, true), 0});
  for (int w = 0; w < numElements; ++w) d.push_back({"flag" + std::to_string(w), Format::fixed(1, 0, false), 3});
  return d;
}

void CScaleBlock::check() const {
  if (numElements < 1) refuse("wires", std::to_string(numElements), "the block needs at least one element");
  if (inputWidth < 1 || inputWidth > 64) refuse("inputWidth", std::to_string(inputWidth), "widths are 1 to 64 bits");
  if (outputWidth < 1 || outputWidth > 64)
    refuse("outputWidth", std::to_string(outputWidth), "widths are 1 to 64 bits");
  if (numSelect < 1 || static_cast<int>(m_shifts.size()) != numSelect)
    refuse("shiftCount", std::to_string(numSelect), "the block needs at least one shift, and as many values");
  // The negated test also refuses NaN, for which every comparison is false. Whole numbers matter
  // because build() casts the shifts to int.
  for (double s : m_shifts)
    if (!(s >= -64 && s <= 64 && std::floor(s) == s))
      refuse("shifts", mqx::ip::numberText(s), "shifts are whole numbers from -64 to 64");
  if (m_rounding < 0 || m_rounding > 2) refuse("rounding", std::to_string(m_rounding), "the modes are 0, 1 and 2");
  if (m_saturation < 0 || m_saturation > 2)
    refuse("saturation", std::to_string(m_saturation), "the modes are 0, 1 and 2");
}

namespace {

// x * 2^e as an integer, rounded by the mode when e < 0.
Signal* scaled(Rtl& r, Signal* x, int width, int e, CScaleBlock::RNDMODE mode, const std::string& s) {
  const Format integer = Format::fixed(width, 0, true);
  Signal* v = r.as(x, integer, s + "_v");
  // Scaling up appends e zero bits below the value and widens by e, so nothing is lost: 3 with e =
  // 2 becomes 12.
  if (e >= 0) {
    if (e == 0) return v;
    return r.as(conc(v, r.constant(0, Format::fixed(e, 0, false), s + "_z"), r.name(s + "_shl")),
                Format::fixed(width + e, 0, true), s + "_up");
  }
  const int d = -e;
  Signal* t = v;
  // Adding half an output step before the floor sends ties upward: with d = 2, 6 (1.5) becomes 8
  // and gives 2, while -6 (-1.5) becomes -4 and gives -1.
  if (mode == CScaleBlock::RND_BIASED) {
    mpz_class half = 1;
    half <<= static_cast<mp_bitcnt_t>(d - 1);
    t = ::add(v, r.constant(half, Format::fixed(d + 1, 0, false), s + "_half"), nullptr, r.name(s + "_b"));
  } else if (mode == CScaleBlock::RND_UNBIASED) {
    // Ties go to even: one less than half is added, plus bit d of v, the lowest bit that survives,
    // as carry. With d = 2, 6 (1.5) has that bit set, so 6 + 1 + 1 = 8 gives 2; 10 (2.5) has it
    // clear, so 11 also gives 2.
    mpz_class almost = 1;
    almost <<= static_cast<mp_bitcnt_t>(d - 1);
    almost -= 1;
    // When d reaches past the word, the sign bit stands in for bit d, as it would after sign
    // extension.
    Signal* even = d < width ? of(v, d, r.name(s + "_lsb")) : of(v, width - 1, r.name(s + "_lsb"));
    t = ::add(v, r.constant(almost, Format::fixed(d + 1, 0, false), s + "_almost"), even, nullptr, r.name(s + "_u"));
  }
  const Format tf = Format::of(t->getType());
  // Moving the binary point by d divides by 2^d without touching the bits; the cut to fraction 0
  // then drops the remainder. With no rounding term added this is a floor, so -6 with d = 2 gives
  // -2.
  Signal* value = r.as(t, Format::fixed(tf.width(), tf.f + d, tf.s), s + "_point");
  return r.cut(value, Format::fixed(std::max(2, tf.width() - d + 1), 0, true), s + "_floor");
}

} // namespace

std::vector<Signal*> CScaleBlock::build(Rtl& r, const std::vector<Signal*>& in, const mqx::ip::BusSignals*,
                                        mqx::ip::BusAnswer*) {
  Signal* select = in.back();
  const int selectBits = selectWidth();
  // Covers every code the select can carry, not just the configured ones: 5 shifts make 8 choices,
  // and codes 5 to 7 use shift 0.
  const int choices = 1 << selectBits;
  mpz_class top = 1;
  top <<= static_cast<mp_bitcnt_t>(outputWidth - 1);
  const mpz_class high = top - 1;
  // For 8 output bits the range is -128 to 127, or -127 to 127 in symmetric mode, where -128
  // therefore counts as out of range too.
  const mpz_class low = m_saturation == SAT_SYMMETRIC ? mpz_class(-high) : mpz_class(-top);
  const Format bound = Format::fixed(outputWidth + 1, 0, true);
  std::vector<Signal*> data, flags;
  for (int w = 0; w < numElements; ++w) {
    const std::string s = "e" + std::to_string(w);
    Signal* x = in[static_cast<std::size_t>(2 + w)];
    // One candidate per selectable shift (a select beyond them: shift 0).
    std::map<int, Signal*> byShift;
    std::vector<int> shiftOf;
    for (int k = 0; k < choices; ++k) {
      // The exponent passed to scaled() also absorbs the change of fraction: shift 1 from 8 to 4
      // fraction bits gives 1 + 4 - 8 = -3.
      const int sigma = k < numSelect ? static_cast<int>(m_shifts[static_cast<std::size_t>(k)]) : 0;
      shiftOf.push_back(sigma);
      // Codes with equal shifts share one datapath. Adding 64 keeps the number in the signal name
      // non-negative.
      if (!byShift.count(sigma))
        byShift[sigma] = scaled(r, x, inputWidth, sigma + m_outputFraction - m_inputFraction, m_rounding,
                                s + "_sh" + std::to_string(sigma + 64));
    }
    // All candidates are brought to the widest one's width, so the multiplexer gets equal formats
    // and no candidate loses high bits.
    int common = 0;
    for (const auto& [sigma, c] : byShift) common = std::max(common, Format::of(c->getType()).width());
    std::vector<Signal*> candidates;
    for (int sigma : shiftOf) candidates.push_back(r.cut(byShift[sigma], Format::fixed(common, 0, true), s + "_c"));
    Signal* v = choices == 1 ? candidates[0] : r.pick(candidates, select, s + "_pick");
    // Saturation.
    Signal* tooLow = compareLT(v, r.constant(low, bound, s + "_low"), nullptr, r.name(s + "_under"));
    Signal* tooHigh = compareGT(v, r.constant(high, bound, s + "_high"), nullptr, r.name(s + "_over"));
    Signal* outside = r.either(tooLow, tooHigh, s + "_flag");
    const Format outF = Format::fixed(outputWidth, 0, true);
    Signal* q = r.cut(v, outF, s + "_wrap");
    if (m_saturation != SAT_NONE) {
      q = r.select(tooLow, r.constant(low, outF, s + "_lo"), q, s + "_clamp_lo");
      q = r.select(tooHigh, r.constant(high, outF, s + "_hi"), q, s + "_clamp_hi");
    }
    data.push_back(r.as(q, Format::fixed(outputWidth, m_outputFraction, true), s + "_q"));
    flags.push_back(outside);
  }
  std::vector<Signal*> out{in[0], in[1]};
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), flags.begin(), flags.end());
  return out;
}

void CScaleBlock::PrepareMake() {
  // Read before the base call, so the block's own words are bound only when no input unit existed
  // on entry.
  const bool first = inputUnit() == nullptr;
  IpModel::PrepareMake();
  if (first) bindOwnWords();
}

void CScaleBlock::BeforeCycle() {
  IpModel::BeforeCycle();
  if (m_inWords.empty() && numElements > 0) return;
  m_inValid = validIn;
  m_inChannel = channelIn;
  for (int i = 0; i < numElements; ++i)
    m_inWords[static_cast<std::size_t>(i)] =
        i < static_cast<int>(inputWords.size()) ? inputWords[static_cast<std::size_t>(i)] : 0;
  // The select follows the elements, at index numElements; valid and channel travel in their own
  // members.
  m_inWords[static_cast<std::size_t>(numElements)] = selectWord.empty() ? 0 : selectWord[0];
}

void CScaleBlock::AfterCycle() {
  IpModel::AfterCycle();
  if (m_outWords.empty()) return;
  validOut = m_outValid;
  channelOut = m_outChannel;
  // m_outWords holds the numElements data words first and then the flags, so element i has its
  // flag at numElements + i. The size tests guard against public vectors that were made shorter.
  for (int i = 0; i < numElements; ++i) {
    if (static_cast<std::size_t>(i) < outputWords.size())
      outputWords[static_cast<std::size_t>(i)] = m_outWords[static_cast<std::size_t>(i)];
    if (static_cast<std::size_t>(i) < flagWords.size())
      flagWords[static_cast<std::size_t>(i)] = m_outWords[static_cast<std::size_t>(numElements + i)];
  }
}

void CScaleBlock::Reset() {
  IpModel::Reset();
  validOut = false;
  channelOut = 0;
  // Only the outputs are cleared here; inputWords and selectWord keep what the caller put there.
  std::fill(outputWords.begin(), outputWords.end(), 0);
  std::fill(flagWords.begin(), flagWords.end(), 0);
}
