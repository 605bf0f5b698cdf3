// The scale block against exact rationals, the mixers against exact
// products, the channel viewer against a last-value reference.

#include <gtest/gtest.h>

#include "frontend_support.h"
#include "ip_support.h"

namespace ip_scale_mixer_test {

using iptest::Cycle;

// The fractions count the bits to the right of the binary point. Each shift is a power of two
// applied to the value, and the select word picks one per cycle for all wires together.
struct ScaleConfig {
  int wires, inputWidth, inputFraction, outputWidth, outputFraction;
  std::vector<double> shifts;
};

// x * 2^(shift + Fout - Fin) rounded by the mode, then saturated: the
// value and the flag.
std::pair<mpz_class, bool> scaleReference(std::int64_t x, int shift, const ScaleConfig& c, int rounding,
                                          int saturation) {
  // With Fin = 4, Fout = 2 and shift 0, e is -2, so x = 6 becomes 1.5 and x = 10 becomes 2.5.
  // Rounding 0 gives 1 and 2, rounding 1 gives 2 and 3, and rounding 2 gives 2 and 2.
  const int e = shift + c.outputFraction - c.inputFraction;
  // The value passes through decimal text so that all 64 bits survive, whatever the width of long
  // on the platform.
  mpq_class v(mpz_class(std::to_string(x)));
  if (e >= 0)
    mpq_mul_2exp(v.get_mpq_t(), v.get_mpq_t(), static_cast<mp_bitcnt_t>(e));
  else
    mpq_div_2exp(v.get_mpq_t(), v.get_mpq_t(), static_cast<mp_bitcnt_t>(-e));
  mpz_class r;
  // The floor leaves a fraction in [0, 1) for negative values as well, so both rounding modes need
  // no more than adding 1: -1.5 has floor -2 and fraction 1/2, and rounding 1 makes it -1.
  mpz_fdiv_q(r.get_mpz_t(), v.get_num_mpz_t(), v.get_den_mpz_t());  // floor
  const mpq_class fraction = v - mpq_class(r);
  if (rounding == 1 && fraction >= mpq_class(1, 2)) r += 1;
  if (rounding == 2 && (fraction > mpq_class(1, 2) || (fraction == mpq_class(1, 2) && mpz_odd_p(r.get_mpz_t()))))
    r += 1;
  mpz_class top = 1;
  top <<= static_cast<mp_bitcnt_t>(c.outputWidth - 1);
  const mpz_class high = top - 1;
  // Saturation 2 has a symmetric range: at 8 bits it is -127 to 127, so -128 is clamped and
  // flagged. At 1 bit high is 0, and 0 is the one value left.
  const mpz_class low = saturation == 2 ? mpz_class(-high) : mpz_class(-top);
  const bool outside = r < low || r > high;
  // Saturation 0 wraps but still reports the overflow. At 8 bits, r = 200 is not below top = 128
  // and becomes 200 - 256 = -56 with the flag set.
  if (saturation == 0) {
    mpz_class w;
    mpz_fdiv_r_2exp(w.get_mpz_t(), r.get_mpz_t(), static_cast<mp_bitcnt_t>(c.outputWidth));
    if (w >= top) w -= 2 * top;
    return {w, outside};
  }
  if (r < low) return {low, true};
  if (r > high) return {high, true};
  return {r, false};
}

void PrintTo(const ScaleConfig& c, std::ostream* os) {
  *os << c.wires << " wires, (" << c.inputWidth << "," << c.inputFraction << ") to (" << c.outputWidth << ","
      << c.outputFraction << "), " << c.shifts.size() << " shifts";
}

class MqxScale : public ::testing::TestWithParam<ScaleConfig> {};

TEST_P(MqxScale, EveryRoundingAndSaturationAgainstExactRationals) {
  const ScaleConfig c = GetParam();
  frontend::SignalScope signals;
  CModelOptions options(true);
  std::mt19937_64 random(static_cast<unsigned>(c.inputWidth * 3 + c.outputWidth));
  // A new block is built for each of the nine mode pairs, while the random generator runs on, so
  // the pairs see different stimuli.
  for (int rounding = 0; rounding < 3; ++rounding)
    for (int saturation = 0; saturation < 3; ++saturation) {
      CScaleBlock scale(&options, "scale", c.wires, 2, c.inputWidth, c.outputWidth, c.inputFraction,
                        c.outputFraction, static_cast<CScaleBlock::RNDMODE>(rounding),
                        static_cast<CScaleBlock::SATMODE>(saturation), static_cast<int>(c.shifts.size()),
                        c.shifts.data());
      scale.Make();
      scale.Reset();
      const int L = scale.inputToOutputLatency(true);
      // The select word may reach values that have no shift. With 3 shifts and 2 select bits,
      // select 3 is such a value, and the reference then applies a shift of 0.
      const int choices = 1 << scale.selectWidth();
      struct Want {
        bool valid;
        int channel;
        std::vector<std::pair<mpz_class, bool>> lanes;
      };
      std::vector<Want> wants;
      // At 64 bits the shift would run into the sign bit, hence the limit from the library. A
      // 1-bit input gets top = 0 and bottom = -1 from the formula.
      const std::int64_t top = c.inputWidth >= 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (c.inputWidth - 1)) - 1;
      const std::int64_t bottom = -top - 1;
      for (int t = 0; t < 60 + L; ++t) {
        scale.validIn = (t % 3) != 2;
        scale.channelIn = t % 7;
        const int select = static_cast<int>(random() % static_cast<std::uint64_t>(choices));
        scale.selectWord[0] = select;
        // The lanes are worked out for idle cycles too, because values and flags are compared
        // below whatever valid says.
        Want want{scale.validIn, static_cast<int>(scale.channelIn), {}};
        for (int w = 0; w < c.wires; ++w) {
          std::int64_t x;
          // Half of the draws, on average, go to the two ends of the range and to small odd
          // values. The default case covers bottom to top - 1; its divisor is at least 1, even for
          // a 1-bit input.
          switch (random() % 6) {
          case 0: x = top; break;
          case 1: x = bottom; break;
          case 2: x = static_cast<std::int64_t>(random() % 8) * 2 + 1 - 8; break;  // odd: ties at one bit
          // The span of a 64-bit input is 2^64 - 1: counted unsigned, where
          // it does not overflow.
          default:
            x = static_cast<std::int64_t>(static_cast<std::uint64_t>(bottom) +
                                          static_cast<std::uint64_t>(random()) %
                                              (static_cast<std::uint64_t>(top) - static_cast<std::uint64_t>(bottom)));
            break;
          }
          // Case 2 yields -7 to 7, which the narrowest inputs cannot hold. At 64 bits the bounds
          // are the limits of the type, so there is nothing to clamp.
          if (c.inputWidth < 64) x = std::max(bottom, std::min(top, x));
          scale.inputWords[static_cast<std::size_t>(w)] = x;
          const int shift = select < static_cast<int>(c.shifts.size()) ? static_cast<int>(c.shifts[static_cast<std::size_t>(select)]) : 0;
          want.lanes.push_back(scaleReference(x, shift, c, rounding, saturation));
        }
        wants.push_back(want);
        scale.Execute();
        scale.StepTestbench();
        if (t < L) continue;
        // The output of cycle t belongs to the input of cycle t - L. Exactly 60 inputs are
        // compared; those sent from cycle 60 on just keep the pipeline moving.
        const Want& expected = wants[static_cast<std::size_t>(t - L)];
        ASSERT_EQ(scale.validOut, expected.valid);
        ASSERT_EQ(scale.channelOut, expected.channel);
        for (int w = 0; w < c.wires; ++w) {
          ASSERT_EQ(mpz_class(std::to_string(scale.outputWords[static_cast<std::size_t>(w)])),
                    expected.lanes[static_cast<std::size_t>(w)].first)
              << "rounding " << rounding << ", saturation " << saturation << ", cycle " << t << ", element " << w;
          ASSERT_EQ(scale.flagWords[static_cast<std::size_t>(w)] != 0, expected.lanes[static_cast<std::size_t>(w)].second)
              << "flag, rounding " << rounding << ", saturation " << saturation << ", cycle " << t;
        }
      }
    }
}

// In the 64-bit case, shift -64 makes e = -74: negative inputs floor to -1 and others to 0, while
// both rounding modes give 0. In the case with the single shift 4, e is 4 + 4 - 8 = 0, so the
// input should come out unchanged.
INSTANTIATE_TEST_SUITE_P(Configurations, MqxScale,
                         ::testing::Values(ScaleConfig{1, 12, 4, 8, 2, {0, -2, 3, 1}},
                                           ScaleConfig{3, 16, 0, 12, 0, {-5, 2, -1}},
                                           ScaleConfig{2, 8, 8, 8, 4, {4}},
                                           ScaleConfig{2, 64, 10, 64, 0, {-64, 64, 0, -10, 7}},
                                           ScaleConfig{1, 1, 0, 1, 0, {0, -1, 1}},
                                           ScaleConfig{4, 20, 5, 24, 3, {-9, 0, 2, -3, 5, 1}}),
                         [](const ::testing::TestParamInfo<ScaleConfig>& info) {
                           return "case" + std::to_string(info.index);
                         });

// Two blocks with the same parameters get the same samples, one through the numbered locations of
// its execution model, the other through its fields. The fields serve as the reference, so this
// test shows that the two paths agree, not that the arithmetic is right.
TEST(MqxScaleLocations, TheExecutionModelHasTheLocationsTheBlockReads) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  const double shifts[] = {-1, 2};
  CScaleBlock scale(&options, "scale", 3, 2, 10, 10, 0, 0, CScaleBlock::RND_BIASED, CScaleBlock::SAT_ASYMMETRIC, 2,
                    shifts);
  scale.Make();
  CScaleBlock twin(&options, "twin", 3, 2, 10, 10, 0, 0, CScaleBlock::RND_BIASED, CScaleBlock::SAT_ASYMMETRIC, 2,
                   shifts);
  twin.Make();
  twin.Reset();
  scale.AttachExecutionModel();
  simulation::ExecutionModel* em = scale.GetExecutionModel();
  ASSERT_NE(em, nullptr);
  simulation::InOutLocations* in = em->getInOut("xIn");
  simulation::InOutLocations* out = em->getInOut("qOut");
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  const int N = 3;
  // Location 0 is valid, 1 the channel, 2 to 4 the data and 5 the select word. On the output side
  // the data also start at 2, and the flags follow at N + 2 = 5.
  EXPECT_EQ(in->getPortCount(), static_cast<unsigned>(N + 3)) << "valid, channel, N data, select";
  EXPECT_EQ(out->getPortCount(), static_cast<unsigned>(2 * N + 2)) << "valid, channel, N data, N flags";
  em->initStorage("top/scale", simulation::ExecutionModel::getUniqueSimLabel());
  std::mt19937_64 random(4);
  for (int t = 0; t < 30; ++t) {
    const bool valid = random() % 2;
    // Numbers up to 299 go past a byte, so the narrowing of the channel is compared as well: 299
    // has the low byte 43.
    const long channel = static_cast<long>(random() % 300);
    const long select = static_cast<long>(random() % 2);
    std::vector<long> x;
    // The values span the 10-bit range -512 to 511. With the shift of 2, x = 200 becomes 800, so
    // clamping and flags take part in the comparison.
    for (int i = 0; i < N; ++i) x.push_back(static_cast<long>(random() % 1024) - 512);
    // As the scale block writes the locations of "xIn".
    mpz_class v = valid ? 1 : 0;
    em->write(in, 0, v.get_mpz_t());
    v = channel;
    em->write(in, 1, v.get_mpz_t());
    for (int i = 0; i < N; ++i) {
      v = x[static_cast<std::size_t>(i)];
      em->write(in, static_cast<unsigned>(2 + i), v.get_mpz_t());
    }
    v = select;
    em->write(in, static_cast<unsigned>(N + 2), v.get_mpz_t());
    // The input side runs first, so that the output side works on the values written in this pass;
    // the twin likewise sees its new fields in the Execute below.
    em->executeSteps(in);
    em->executeSteps(out);
    // The same through the fields.
    twin.validIn = valid;
    twin.channelIn = static_cast<std::int32_t>(channel);
    for (int i = 0; i < N; ++i) twin.inputWords[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)];
    twin.selectWord[0] = select;
    twin.Execute();
    mpz_class r;
    em->read(out, 0, r.get_mpz_t());
    EXPECT_EQ(r != 0, twin.validOut) << "cycle " << t;
    em->read(out, 1, r.get_mpz_t());
    EXPECT_EQ(r.get_si(), twin.channelOut) << "a channel of 300 comes out as its low byte";
    for (int i = 0; i < N; ++i) {
      em->read(out, static_cast<unsigned>(2 + i), r.get_mpz_t());
      EXPECT_EQ(r.get_si(), twin.outputWords[static_cast<std::size_t>(i)]) << "cycle " << t;
      em->read(out, static_cast<unsigned>(N + 2 + i), r.get_mpz_t());
      EXPECT_EQ(r.get_si(), twin.flagWords[static_cast<std::size_t>(i)]) << "cycle " << t;
    }
  }
}

// ---------------------------------------------------------------- mixers

// The exact result of `width` bits cut to the output width: its top bits
// (floor) when wider, else itself.
mpz_class cutTop(const mpz_class& exact, int width, int outputWidth) {
  // A wider output gets the value itself, not one moved up to the top bits. When bits are cut, the
  // floor keeps the sign: -1 cut from 16 to 8 bits stays -1, where truncation towards zero would
  // give 0.
  if (width <= outputWidth) return exact;
  mpz_class r;
  mpz_fdiv_q_2exp(r.get_mpz_t(), exact.get_mpz_t(), static_cast<mp_bitcnt_t>(width - outputWidth));
  return r;
}

// sinWires counts pairs of a sine and a cosine. dataWires counts single inputs for the real mixer
// and I/Q pairs for the complex one.
struct MixerConfig {
  bool complex;
  int dataWires, sinWires, dataWidth, sinWidth, outputWidth;
};

void PrintTo(const MixerConfig& c, std::ostream* os) {
  *os << (c.complex ? "complex" : "real") << ", " << c.dataWires << " data and " << c.sinWires << " sine wires, widths "
      << c.dataWidth << ", " << c.sinWidth << " and " << c.outputWidth;
}

class MqxMixer : public ::testing::TestWithParam<MixerConfig> {};

TEST_P(MqxMixer, ExactProductsCutToTheOutput) {
  const MixerConfig c = GetParam();
  frontend::SignalScope signals;
  CModelOptions options(true);
  std::unique_ptr<mqx::ip::IpModel> mixer;
  int lanes;
  if (c.complex) {
    auto m = std::make_unique<CMixerComplex>(&options, "mixer", c.dataWires, c.sinWires, c.dataWidth, c.sinWidth,
                                             c.outputWidth);
    // lanes() is called on the concrete type, before the object moves into the pointer to the
    // common base.
    lanes = m->lanes();
    mixer = std::move(m);
  } else {
    auto m = std::make_unique<CMixer>(&options, "mixer", c.dataWires, c.sinWires, c.dataWidth, c.sinWidth,
                                      c.outputWidth);
    lanes = m->lanes();
    mixer = std::move(m);
  }
  mixer->Make();
  // The real mixer multiplies every data wire by every sine wire, so 2 and 3 wires give 6 lanes.
  // The complex one pairs wires lane by lane and reuses the shorter side: 1 and 3 wires give 3
  // lanes.
  EXPECT_EQ(lanes, c.complex ? std::max(c.dataWires, c.sinWires) : c.dataWires * c.sinWires);
  iptest::Driver driver(*mixer);
  mixer->Reset();
  const int L = mixer->inputToOutputLatency(true);
  const int dataInputs = c.complex ? 2 * c.dataWires : c.dataWires;
  const auto data = iptest::samples(dataInputs, 40, c.dataWidth, 3);
  const auto sines = iptest::samples(2 * c.sinWires, 40, c.sinWidth, 4);
  std::vector<std::pair<Cycle, std::vector<mpz_class>>> wants;
  for (int t = 0; t < 40 + L; ++t) {
    Cycle in{t % 4 != 3, t % 5, {}};
    // There are 40 samples per input; the last one is held while the pipeline empties, as a larger
    // index would run past the end.
    const std::size_t n = static_cast<std::size_t>(std::min(t, 39));
    for (int i = 0; i < dataInputs; ++i) in.words.push_back(data[static_cast<std::size_t>(i)][n]);
    for (int i = 0; i < 2 * c.sinWires; ++i) in.words.push_back(sines[static_cast<std::size_t>(i)][n]);
    auto z = [&](std::size_t i) { return mpz_class(std::to_string(in.words[i])); };
    const std::size_t s0 = static_cast<std::size_t>(dataInputs), c0 = s0 + static_cast<std::size_t>(c.sinWires);
    std::vector<mpz_class> want;
    if (c.complex) {
      std::vector<mpz_class> re, im;
      for (int l = 0; l < lanes; ++l) {
        const std::size_t w = static_cast<std::size_t>(l % c.dataWires), f = static_cast<std::size_t>(l % c.sinWires);
        const mpz_class I = z(w), Q = z(static_cast<std::size_t>(c.dataWires) + w), sn = z(s0 + f), cs = z(c0 + f);
        // The sum of two products needs one bit more than a product. If all four inputs are at
        // their negative end, I * sn + Q * cs is 2^(dataWidth + sinWidth - 1), just too large for
        // dataWidth + sinWidth signed bits.
        const int exact = c.dataWidth + c.sinWidth + 1;
        re.push_back(cutTop(I * cs - Q * sn, exact, c.outputWidth));
        im.push_back(cutTop(I * sn + Q * cs, exact, c.outputWidth));
      }
      want = re;
      want.insert(want.end(), im.begin(), im.end());
    } else {
      std::vector<mpz_class> re, qu;
      // The sine index runs fastest, so the product of data wire w and sine wire f is output w *
      // sinWires + f. All sine products, kept in re, come before the cosine products in qu.
      for (int w = 0; w < c.dataWires; ++w)
        for (int f = 0; f < c.sinWires; ++f) {
          const mpz_class x = z(static_cast<std::size_t>(w));
          re.push_back(cutTop(x * z(s0 + static_cast<std::size_t>(f)), c.dataWidth + c.sinWidth, c.outputWidth));
          qu.push_back(cutTop(x * z(c0 + static_cast<std::size_t>(f)), c.dataWidth + c.sinWidth, c.outputWidth));
        }
      want = re;
      want.insert(want.end(), qu.begin(), qu.end());
    }
    wants.push_back({in, want});
    const Cycle out = driver.step(in);
    if (t < L) continue;
    const auto& [sent, expected] = wants[static_cast<std::size_t>(t - L)];
    ASSERT_EQ(out.valid, sent.valid);
    ASSERT_EQ(out.channel, sent.channel);
    ASSERT_EQ(out.words.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
      ASSERT_EQ(mpz_class(std::to_string(out.words[k])), expected[k]) << "cycle " << t << ", output " << k;
  }
}

// Two cases fill a 64-bit output exactly: 32 + 32 for the real mixer and 31 + 32 + 1 for the
// complex one. The real case with 8-bit inputs has 16-bit products and an 18-bit output, so
// nothing is cut.
INSTANTIATE_TEST_SUITE_P(Configurations, MqxMixer,
                         ::testing::Values(MixerConfig{false, 1, 1, 16, 18, 20}, MixerConfig{false, 2, 3, 8, 8, 18},
                                           MixerConfig{false, 1, 2, 32, 32, 64}, MixerConfig{true, 1, 1, 16, 18, 18},
                                           MixerConfig{true, 2, 1, 12, 10, 30}, MixerConfig{true, 1, 3, 31, 32, 64}),
                         [](const ::testing::TestParamInfo<MixerConfig>& info) {
                           return "case" + std::to_string(info.index);
                         });

// Each row breaks one parameter. The error of the real mixer must name it, while for the complex
// mixer the error code is enough.
TEST(MqxMixerRefusals, WiresAndWidths) {
  CModelOptions options(true);
  struct Row {
    int dataWires, sinWires, dataWidth, sinWidth, outputWidth;
    const char* parameter;
  };
  for (const Row& r : {Row{0, 1, 8, 8, 8, "'dataWires'"}, Row{1, 0, 8, 8, 8, "'sinWires'"},
                       Row{1, 1, 0, 8, 8, "'dataWidth'"}, Row{1, 1, 8, 65, 8, "'sinWidth'"},
                       Row{1, 1, 8, 8, 65, "'outputWidth'"}}) {
    CMixer real(&options, "m", r.dataWires, r.sinWires, r.dataWidth, r.sinWidth, r.outputWidth);
    EXPECT_NE(iptest::errorOf([&] { real.Make(); }).find("parameter " + std::string(r.parameter)), std::string::npos)
        << r.parameter;
    CMixerComplex complex(&options, "m", r.dataWires, r.sinWires, r.dataWidth, r.sinWidth, r.outputWidth);
    EXPECT_NE(iptest::errorOf([&] { complex.Make(); }).find("MQX_IP_PARAMETER"), std::string::npos) << r.parameter;
  }
}

// ---------------------------------------------------------------- channel viewer

TEST(MqxChanView, OutputsHoldTheLastSampleOfTheirChannels) {
  // K = C / P is the number of slots. Channel c arrives in slot c / P on wire c % P, so channels 4
  // and 5 share slot 2 on wires 0 and 1. Channel 4 is selected twice, and both of its outputs must
  // follow it.
  const int C = 6, P = 2, K = 3, width = 9;
  const std::vector<double> selected{4, 0, 5, 4};
  for (bool outputsValid : {false, true}) {
    frontend::SignalScope signals;
    CModelOptions options(true);
    CChanView view(&options, "view", width, true, P, C, static_cast<int>(selected.size()), selected.data(),
                   outputsValid);
    view.Make();
    iptest::Driver driver(view);
    view.Reset();
    const int L = view.inputToOutputLatency(true);
    std::mt19937_64 random(outputsValid ? 1 : 2);
    // Until a selected channel has had its first valid sample, its output is expected to be 0.
    std::vector<std::int64_t> held(selected.size(), 0);
    std::vector<Cycle> wants;
    for (int t = 0; t < 80 + L; ++t) {
      // Slot K lies past the last channel, so even a valid cycle there must leave the held values
      // as they are.
      Cycle in{random() % 4 != 0, static_cast<std::int32_t>(random() % (K + 1)), {}};
      for (int w = 0; w < P; ++w) in.words.push_back(static_cast<std::int64_t>(random() % 512) - 256);
      Cycle want{in.valid, in.channel, {}};
      bool took = false;
      for (std::size_t j = 0; j < selected.size(); ++j) {
        const int c = static_cast<int>(selected[j]);
        if (in.valid && in.channel == c / P) {
          held[j] = in.words[static_cast<std::size_t>(c % P)];
          took = true;
        }
        want.words.push_back(held[j]);
      }
      // With outputsValid set, valid means that some output took a new sample. A valid slot 1
      // carries channels 2 and 3, neither of them selected, so its output is expected to be
      // invalid.
      if (outputsValid) want.valid = took;
      wants.push_back(want);
      const Cycle out = driver.step(in);
      if (t < L) continue;
      const Cycle& expected = wants[static_cast<std::size_t>(t - L)];
      ASSERT_EQ(out.valid, expected.valid) << "cycle " << t << (outputsValid ? " (outputs valid)" : "");
      ASSERT_EQ(out.channel, expected.channel);
      ASSERT_EQ(out.words, expected.words) << "cycle " << t;
    }
  }
  CModelOptions options(true);
  // Channels count from 0, so with 6 channels the number 6 is the first one out of range.
  const double beyond[] = {6};
  CChanView bad(&options, "bad", 8, true, 2, 6, 1, beyond, false);
  EXPECT_NE(iptest::errorOf([&] { bad.Make(); }).find("parameter 'selected' has the value '6'"), std::string::npos);
  // A fractional channel number must be refused, not cut down to channel 1.
  const double fractional[] = {1.5};
  CChanView half(&options, "half", 8, true, 2, 6, 1, fractional, false);
  EXPECT_NE(iptest::errorOf([&] { half.Make(); }).find("'1.5'"), std::string::npos);
  CChanView none(&options, "none", 8, true, 2, 6, 0, nullptr, false);
  EXPECT_NE(iptest::errorOf([&] { none.Make(); }).find("parameter 'count'"), std::string::npos);
}

} // namespace ip_scale_mixer_test
