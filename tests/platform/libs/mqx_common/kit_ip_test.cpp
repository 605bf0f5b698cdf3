// IP blocks in generated kit models: each kind, typed by the kit's passes
// and generated through the generation pass, computes what the standalone
// IP model of the same parameters computes on the same stimulus, with the
// kit's formats on its ports and wires; the IP queries name the unit and
// its ports; kit configurations the IP models do not build are refused.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "frontend_support.h"
#include "ip_support.h"
#include "kitgen_support.h"
#include "mqx_common/ip_models.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/modelgen_passes.h"
#include "mqx_common/netlist.h"
#include "mqx_common/unit_factory_protocol.h"
#include "mqx_common/testing/ghdl.h"
#include "vorsk/meridel_names.h"

namespace kit_ip_test {

using namespace kitgen;
using iptest::Cycle;

// A port or wire of the IP block, with its kit type (for outputs the type
// the kit's inference must give).
struct KitSignal {
  PureValueRef name;
  NumTypeSpec type;
};

// One row of the table that cases() returns: the block as the kit sees it and a standalone model
// with the same parameters. Entries 0 and 1 of inputs and outputs must be valid and channel,
// because the tests treat these two by position and compare or forward data words from index 2 on.
struct Case {
  const char* label;
  const vorsk::StaticString* blockType;
  // Runs right after the block is created and before its ports are connected.
  std::function<void(KitBuilder&, vorsk::Block*)> parameters;
  // Valid, channel, then the standalone model's input words in order.
  std::vector<KitSignal> inputs;
  // Valid, channel, then the standalone model's output words in order.
  std::vector<KitSignal> outputs;
  // Gives the model before Make(). A test that runs it has to call Make(), then bind a Driver,
  // then Reset().
  std::function<std::unique_ptr<mqx::ip::IpModel>(const CModelOptions*)> standalone;
  // The standalone word for the kit value of input word k (default: the
  // value itself).
  std::function<std::int64_t(std::size_t k, std::int64_t value)> toStandalone;
};

// Used both as the kit's synthesis clock and as the standalone models' clock in MHz. Together with
// a row's input rate it sets the cycles per sample: 100 / 25 = 4.
constexpr double kClock = 100;

// The name of one signal of an indexed group, as the pair of key and index: keyed(k,
// A_FIR_PORT_BANK, 1) is the bank input of wire 1.
PureValueRef keyed(const KitBuilder& k, const vorsk::StaticString& key, int c) {
  return PureValueRef(vorsk::PureTupleValue::get(k.key(key), k.num(static_cast<long>(c)), k.ctx));
}
PureValueRef number(const KitBuilder& k, int c) { return k.num(static_cast<long>(c)); }
// The same signal has a port key where the block takes it in and a wire key where the block gives
// it out, hence the flag.
KitSignal valid(const KitBuilder& k, bool input) {
  return {k.key(input ? vorsk::A_PORT_VALID : vorsk::A_WIRE_VALID), ufix(1, 0)};
}
KitSignal channel(const KitBuilder& k, bool input) {
  return {k.key(input ? vorsk::A_PORT_CHANNEL : vorsk::A_WIRE_CHANNEL), ufix(8, 0)};
}

// A root model with the case's block "ip": each input a model input
// "in<k>", each output a model output "out<k>".
vorsk::Model* build(KitBuilder& k, const Case& c, const std::string& name, double clock = kClock) {
  // The pins are numbered like the lists of the case, so "in0" and "out0" are valid, "in1" and
  // "out1" channel, and the data follows from 2 on. The tests build these names again from the
  // index.
  vorsk::Model* m = k.model(name);
  k.set(m, vorsk::A_SYNTH_CLOCK_FREQ, k.num(clock));
  vorsk::Block* b = k.block(m, "ip", *c.blockType);
  c.parameters(k, b);
  for (std::size_t i = 0; i < c.inputs.size(); ++i)
    k.connect(k.input(m, "in" + std::to_string(i), c.inputs[i].type), b, c.inputs[i].name);
  // Output types are not handed over here: each type follows from the kit's inference on the
  // block, which lets a test compare it with the type listed in the case.
  for (std::size_t i = 0; i < c.outputs.size(); ++i)
    k.output(m, "out" + std::to_string(i), vorsk::Wire::create(*b, c.outputs[i].name));
  return m;
}

std::vector<Case> cases(KitBuilder& k);

// One model "kit<i>" per case, made by the builder.
std::vector<vorsk::Model*> buildAll(KitBuilder& k, const std::vector<Case>& all,
                                    vorsk::Model* (*builder)(KitBuilder&, const Case&, const std::string&, double)) {
  std::vector<vorsk::Model*> models;
  // Model i belongs to case i, and the tests walk both lists with one index. A function pointer
  // carries no default arguments, so the clock is passed even though build() has a default for it.
  for (std::size_t i = 0; i < all.size(); ++i) models.push_back(builder(k, all[i], "kit" + std::to_string(i), kClock));
  return models;
}

// The fixture is itself the KitBuilder that cases() and the builders work on, so the models a test
// builds through it land in its one design and are generated together.
class KitIp : public KitTest {
protected:
  // Has to equal the clock that buildAll() gives the kit models; otherwise the standalone models
  // would be made for another number of cycles per sample.
  KitIp() { options.clockFrequencyMHz = kClock; }
  // For the standalone models (declared before them).
  frontend::SignalScope signals;
  CModelOptions options{true};
};

// The raw pattern of a value in a width.
mpz_class rawOf(std::int64_t v, int width) {
  // Two's complement by reduction modulo 2^width. The remainder of mpz_class takes the sign of the
  // dividend, so a negative one is moved up by the modulus: -1 in 4 bits stays -1 after the
  // remainder and becomes 15.
  mpz_class r(static_cast<long>(v));
  mpz_class m = mpz_class(1) << width;
  r %= m;
  if (r < 0) r += m;
  return r;
}

std::int64_t valueOf(const mpz_class& raw, const mqx::Format& f) {
  // Undoes rawOf() for a signed format: in 10 bits, raw 1023 is at least 512 and becomes 1023 -
  // 1024 = -1. An unsigned format leaves the pattern as it is. The value has to fit a long, since
  // get_si() keeps just the low bits.
  mpz_class v = raw;
  if (f.s && raw >= (mpz_class(1) << (f.width() - 1))) v -= mpz_class(1) << f.width();
  return v.get_si();
}

int widthOf(const NumTypeSpec& t) { return t.fixedBits(); }

std::vector<Case> cases(KitBuilder& kb) {
  using namespace vorsk;
  // Other tests pick rows by position: the vector test takes row 2, and the refusals name a base
  // row from 0 to 7. Add new rows at the end or adjust those numbers. The signal names are created
  // through kb, so the list goes with models made by the same builder.
  std::vector<Case> out;
  out.push_back({"CIC decimator with bypass",
                 &A_CIC_BLOCK,
                 [](KitBuilder& k, Block* b) {
                   k.set(b, A_CIC_SCALE_TYPE, A_CIC_SCALE_DECIM);
                   k.set(b, A_CIC_INPUT_RATE, k.num(25.0));
                   // The kit states a decimation as the ratio of output to input rate. 0.5 stands
                   // for the decimation by 2 that Init() below gets as a whole number; a ratio
                   // like 0.4, which would mean 2.5, is among the refusals.
                   k.set(b, A_CIC_RATE_FACTOR, k.num(0.5));
                   k.set(b, A_CIC_STAGE_COUNT, k.num(2L));
                   k.set(b, A_CIC_CHANNEL_COUNT, k.num(3L));
                   k.set(b, A_CIC_DELAY_COUNT, k.num(1L));
                 },
                 {valid(kb, true), channel(kb, true), {kb.key(A_CIC_PORT_DATA), sfix(6, 4)}, {kb.key(A_CIC_PORT_BYPASS), ufix(1, 0)}},
                 // 10 bits grow by 2 log2(2 * 1): 12 bits, the input's fraction.
                 {valid(kb, false), channel(kb, false), {kb.key(A_CIC_WIRE_DATA), sfix(8, 4)}},
                 [](const CModelOptions* o) {
                   auto m = std::make_unique<CDCIC>(o, "standalone");
                   std::string message;
                   // EXPECT and not ASSERT, because the lambda returns a value and a failing
                   // ASSERT leaves with a plain return.
                   EXPECT_TRUE(m->Init(25, 2, 2, 3, 1, 10, message)) << message;
                   // Matches the bypass port in the inputs above, the word after the data, and is
                   // set before the caller runs Make().
                   m->setBypassInput(true);
                   return std::unique_ptr<mqx::ip::IpModel>(std::move(m));
                 },
                 {}});
  // Data port and wire are named by the number 0 here, while the row above uses the data keys, so
  // both spellings of a single data wire are covered. The rate factor is the interpolation itself,
  // 2, not a reciprocal as for the decimator.
  out.push_back({"CIC interpolator, numbered single wire",
                 &A_CIC_BLOCK,
                 [](KitBuilder& k, Block* b) {
                   k.set(b, A_CIC_SCALE_TYPE, A_CIC_SCALE_INTERP);
                   k.set(b, A_CIC_INPUT_RATE, k.num(10.0));
                   k.set(b, A_CIC_RATE_FACTOR, k.num(2L));
                   k.set(b, A_CIC_STAGE_COUNT, k.num(3L));
                   k.set(b, A_CIC_CHANNEL_COUNT, k.num(2L));
                   k.set(b, A_CIC_DELAY_COUNT, k.num(2L));
                   k.set(b, A_CIC_FINAL_DECIM, k.num(1L));
                 },
                 {valid(kb, true), channel(kb, true), {number(kb, 0), sfix(8, 0)}},
                 // Gain (2 * 2)^3 / 2 = 32: 8 + 5 bits.
                 {valid(kb, false), channel(kb, false), {number(kb, 0), sfix(13, 0)}},
                 [](const CModelOptions* o) {
                   auto m = std::make_unique<CICIC>(o, "standalone");
                   std::string message;
                   EXPECT_TRUE(m->Init(10, 2, 3, 2, 2, 8, 1, message)) << message;
                   return std::unique_ptr<mqx::ip::IpModel>(std::move(m));
                 },
                 {}});
  // At rate 25 and clock 100 a wire carries four channels, so eight channels need two wires. Each
  // wire has its own 3-bit bank input, although two coefficient sets need one bit; the stimulus
  // can therefore ask for banks 2 to 7, which the last member of the row maps for the standalone
  // model.
  out.push_back(
      {"FIR, two wires, a bank per wire wider than the sets need",
       &A_FIR_BLOCK,
       [](KitBuilder& k, Block* b) {
         k.set(b, A_FIR_CHANNEL_COUNT, k.num(8L));
         k.set(b, A_FIR_INPUT_RATE, k.num(25.0));
         k.set(b, A_FIR_INTERP_FACTOR, k.num(1L));
         k.set(b, A_FIR_DECIM_FACTOR, k.num(1L));
         k.set(b, A_FIR_COEFS_TYPE, k.type(sfix(1, 7)));
         // One inner tuple per coefficient set. With 7 fraction bits the standalone model's raw
         // values are these times 128: 0.5 is 64, -1.0 is -128, 0.0078125 is 1 and 0.375 is 48.
         // Both lists have to change together.
         k.set(b, A_FIR_COEFS,
               k.tuple({k.tuple({k.num(0.5), k.num(0.25), k.num(0.125)}),
                        k.tuple({k.num(-1.0), k.num(0.0078125), k.num(0.375)})}));
         k.set(b, A_FIR_SHAPE_TYPE, A_FIR_SHAPE_ASYMMETRICAL);
       },
       {valid(kb, true), channel(kb, true), {number(kb, 0), sfix(4, 8)}, {number(kb, 1), sfix(4, 8)},
        {keyed(kb, A_FIR_PORT_BANK, 0), ufix(3, 0)}, {keyed(kb, A_FIR_PORT_BANK, 1), ufix(3, 0)}},
       // addrWidth(3) = 2 bits of growth, 4 + 1 integer bits, 8 + 7 fraction bits.
       {valid(kb, false), channel(kb, false), {number(kb, 0), sfix(7, 15)}, {number(kb, 1), sfix(7, 15)}},
       [](const CModelOptions* o) {
         // The run 12, 8, 8, 7 repeats the kit types as widths and fraction bits: data sfix(4, 8)
         // has 12 bits with 8 fraction bits, coefficients sfix(1, 7) have 8 bits with 7.
         return std::unique_ptr<mqx::ip::IpModel>(std::make_unique<CFIRBase>(
             o, "standalone", "FIRS", 8, 25, 3, 1, 1, SYMMETRY_SIZE_1, SYMMETRY_NONE, 1, 2, 12, 8, 8, 7, 0, true, true,
             true, false, "bus", Vector{{64, 32, 16}, {-128, 1, 48}}, false, std::vector<std::vector<int>>{}));
       },
       // A bank beyond the two sets selects set 0.
       [](std::size_t k, std::int64_t v) { return k >= 2 && v >= 2 ? 0 : v; }});
  out.push_back({"FIR interpolator, symmetrical",
                 &A_FIR_BLOCK,
                 [](KitBuilder& k, Block* b) {
                   k.set(b, A_FIR_CHANNEL_COUNT, k.num(1L));
                   k.set(b, A_FIR_INPUT_RATE, k.num(10.0));
                   k.set(b, A_FIR_INTERP_FACTOR, k.num(2L));
                   k.set(b, A_FIR_COEFS_TYPE, k.type(sfix(1, 3)));
                   // With 3 fraction bits these are 1, 3, 3, 1 in the standalone model. The set
                   // reads the same from both ends, in line with the symmetrical shape, and its
                   // length 4 enters the growth: 10 + 1 + 1 = 12 integer bits and 0 + 3 fraction
                   // bits on the output.
                   k.set(b, A_FIR_COEFS, k.tuple({k.tuple({k.num(0.125), k.num(0.375), k.num(0.375), k.num(0.125)})}));
                   k.set(b, A_FIR_SHAPE_TYPE, A_FIR_SHAPE_SYMMETRICAL);
                 },
                 {valid(kb, true), channel(kb, true), {kb.key(A_FIR_PORT_DATA), sfix(10, 0)}},
                 // addrWidth(ceil(4 / 2)) = 1 bit of growth.
                 {valid(kb, false), channel(kb, false), {kb.key(A_FIR_WIRE_DATA), sfix(12, 3)}},
                 [](const CModelOptions* o) {
                   return std::unique_ptr<mqx::ip::IpModel>(std::make_unique<CFIRBase>(
                       o, "standalone", "FIRI", 1, 10, 4, 2, 1, SYMMETRY_SIZE_2, SYMMETRY_SYMMETRICAL, 1, 1, 10, 0, 4,
                       3, 0, true, true, true, false, "bus", Vector{{1, 3, 3, 1}}, false,
                       std::vector<std::vector<int>>{}));
                 },
                 {}});
  out.push_back({"NCO, two banks, inversion bits, one sync for every wire",
                 &A_NCO_BLOCK,
                 [](KitBuilder& k, Block* b) {
                   k.set(b, A_NCO_OUTPUT_RATE, k.num(25.0));
                   k.set(b, A_NCO_ACCUM_BIT_COUNT, k.num(16L));
                   k.set(b, A_NCO_OUTPUT_TYPE, k.type(sfix(1, 11)));
                   // One inner tuple per bank, with an increment for each of the three channels.
                   // Two entries reach past the 16-bit accumulator: 2000 + 65536 sets bit 16 and
                   // 6000 + 131072 sets bit 17. These are the inversion bits of the label.
                   k.set(b, A_NCO_PHASE_DATA,
                         k.tuple({k.tuple({k.num(1000L), k.num(2000L + 65536L), k.num(3000L)}),
                                  k.tuple({k.num(4000L), k.num(5000L), k.num(6000L + 131072L)})}));
                   b->setParam(k.key(A_MQX_NCO_TABLE_BITS), k.num(8L));
                 },
                 {valid(kb, true), channel(kb, true), {keyed(kb, A_NCO_PORT_PHASE, 0), ufix(16, 0)},
                  {kb.key(A_NCO_PORT_SYNC), ufix(1, 0)}, {kb.key(A_NCO_PORT_BANK), ufix(8, 0)}},
                 {valid(kb, false), channel(kb, false), {keyed(kb, A_NCO_WIRE_SIN, 0), sfix(1, 11)},
                  {keyed(kb, A_NCO_WIRE_COS, 0), sfix(1, 11)}, {kb.key(A_NCO_WIRE_BANK), ufix(8, 0)}},
                 [](const CModelOptions* o) {
                   // Column-major: entry b + 2c.
                   const double increments[] = {1000, 4000, 2000 + 65536, 5000, 3000, 6000 + 131072};
                   // The kit's table is sorted by bank, this one by channel: entry 2 is bank 0 of
                   // channel 1 (2000 + 65536) and entry 3 is bank 1 of channel 1 (5000). Copying
                   // the kit's order would mix up banks and channels.
                   return std::unique_ptr<mqx::ip::IpModel>(std::make_unique<CNCO>(
                       o, "standalone", 3, 2, 1, 16, 8, 12, true, true, true, increments, false, false, 0, "bus"));
                 },
                 {}});
  out.push_back({"scale, modes by name and number",
                 &A_SCALE_BLOCK,
                 [](KitBuilder& k, Block* b) {
                   // Three shifts behind a 2-bit select port, so the random stimulus also selects
                   // entry 3, which the table lacks. The row has no toStandalone, so both models
                   // see that value and must answer it alike.
                   k.set(b, A_SCALE_SHIFT_VECTOR, k.tuple({k.num(-1L), k.num(2L), k.num(0L)}));
                   k.set(b, A_SCALE_OUTPUT_TYPE, k.type(sfix(4, 4)));
                   // The rounding mode is given by name and the saturation mode by number, so one
                   // row covers both ways to state a mode. The standalone model gets them as
                   // RND_UNBIASED and SAT_SYMMETRIC.
                   k.set(b, A_SCALE_ROUNDING_MODE, k.str("Unbiased"));
                   k.set(b, A_SCALE_SATURATE_MODE, k.num(2L));
                 },
                 {valid(kb, true), channel(kb, true), {number(kb, 0), sfix(6, 4)}, {number(kb, 1), sfix(6, 4)},
                  {kb.key(A_SCALE_PORT_SHIFT), ufix(2, 0)}},
                 {valid(kb, false), channel(kb, false), {number(kb, 0), sfix(4, 4)}, {number(kb, 1), sfix(4, 4)},
                  {keyed(kb, A_SCALE_WIRE_OVERFLOW, 0), ufix(1, 0)}, {keyed(kb, A_SCALE_WIRE_OVERFLOW, 1), ufix(1, 0)}},
                 [](const CModelOptions* o) {
                   const double shifts[] = {-1, 2, 0};
                   return std::unique_ptr<mqx::ip::IpModel>(std::make_unique<CScaleBlock>(
                       o, "standalone", 2, 2, 10, 8, 4, 4, CScaleBlock::RND_UNBIASED, CScaleBlock::SAT_SYMMETRIC, 3,
                       shifts));
                 },
                 {}});
  out.push_back({"mixer, two data wires",
                 &A_MIXER_BLOCK,
                 [](KitBuilder& k, Block* b) {
                   // A rate equal to the clock leaves one cycle per sample, so each of the two
                   // channels has a wire of its own. The product of 10 and 12 bits has 22 bits
                   // with 9 + 11 = 20 fraction bits, hence sfix(2, 20) on the outputs.
                   k.set(b, A_MIXER_INPUT_RATE, k.num(100.0));
                   k.set(b, A_MIXER_CHANNEL_COUNT, k.num(2L));
                   k.set(b, A_MIXER_FREQ_COUNT, k.num(1L));
                 },
                 {valid(kb, true), channel(kb, true), {keyed(kb, A_MIXER_PORT_REAL, 0), sfix(1, 9)},
                  {keyed(kb, A_MIXER_PORT_REAL, 1), sfix(1, 9)}, {kb.key(A_MIXER_PORT_SIN), sfix(1, 11)},
                  {kb.key(A_MIXER_PORT_COS), sfix(1, 11)}},
                 {valid(kb, false), channel(kb, false), {keyed(kb, A_MIXER_WIRE_REAL, 0), sfix(2, 20)},
                  {keyed(kb, A_MIXER_WIRE_REAL, 1), sfix(2, 20)}, {keyed(kb, A_MIXER_WIRE_QUAD, 0), sfix(2, 20)},
                  {keyed(kb, A_MIXER_WIRE_QUAD, 1), sfix(2, 20)}},
                 [](const CModelOptions* o) {
                   return std::unique_ptr<mqx::ip::IpModel>(std::make_unique<CMixer>(o, "standalone", 2, 1, 10, 12, 22));
                 },
                 {}});
  out.push_back({"complex mixer, two frequencies",
                 &A_MIXER_BLOCK,
                 [](KitBuilder& k, Block* b) {
                   // One channel mixed with two frequencies: the sine and cosine ports and the
                   // result wires are indexed by frequency, while the data ports stay single. The
                   // outputs are one bit wider than in the real mixer, 23 instead of 22, for the
                   // sum of two products.
                   k.set(b, A_MIXER_INPUT_RATE, k.num(100.0));
                   k.set(b, A_MIXER_CHANNEL_COUNT, k.num(1L));
                   k.set(b, A_MIXER_FREQ_COUNT, k.num(2L));
                 },
                 {valid(kb, true), channel(kb, true), {kb.key(A_MIXER_PORT_REAL), sfix(1, 9)}, {kb.key(A_MIXER_PORT_QUAD), sfix(1, 9)},
                  {keyed(kb, A_MIXER_PORT_SIN, 0), sfix(1, 11)}, {keyed(kb, A_MIXER_PORT_SIN, 1), sfix(1, 11)},
                  {keyed(kb, A_MIXER_PORT_COS, 0), sfix(1, 11)}, {keyed(kb, A_MIXER_PORT_COS, 1), sfix(1, 11)}},
                 {valid(kb, false), channel(kb, false), {keyed(kb, A_MIXER_WIRE_REAL, 0), sfix(3, 20)},
                  {keyed(kb, A_MIXER_WIRE_REAL, 1), sfix(3, 20)}, {keyed(kb, A_MIXER_WIRE_QUAD, 0), sfix(3, 20)},
                  {keyed(kb, A_MIXER_WIRE_QUAD, 1), sfix(3, 20)}},
                 [](const CModelOptions* o) {
                   return std::unique_ptr<mqx::ip::IpModel>(
                       std::make_unique<CMixerComplex>(o, "standalone", 1, 2, 10, 12, 23));
                 },
                 {}});
  out.push_back({"channel view of unsigned data",
                 &A_CHANVIEW_BLOCK,
                 [](KitBuilder&, Block*) {},
                 {valid(kb, true), channel(kb, true), {number(kb, 0), ufix(7, 0)}, {number(kb, 1), ufix(7, 0)}},
                 {valid(kb, false), channel(kb, false), {number(kb, 0), ufix(7, 0)}, {number(kb, 1), ufix(7, 0)}, {number(kb, 2), ufix(7, 0)}},
                 [](const CModelOptions* o) {
                   // The kit block gets no parameters in this row, so the width of 7, the missing
                   // sign, the two inputs and the three outputs can be learned just from its
                   // signals. The standalone model is told all of them, along with the channels to
                   // show.
                   const double selected[] = {0, 1, 2};
                   return std::unique_ptr<mqx::ip::IpModel>(
                       std::make_unique<CChanView>(o, "standalone", 7, false, 2, 3, 3, selected, true));
                 },
                 {}});
  return out;
}

// The valid output cycles: channel and words.
using Shown = std::vector<std::pair<std::int32_t, Int64Vector>>;

TEST_F(KitIp, EachKindComputesWhatItsStandaloneModelComputes) {
  // All models are built before the one generate() call, which covers the entire design; a model
  // added after it would not be in g.
  const std::vector<Case> all = cases(*this);
  const std::vector<vorsk::Model*> models = buildAll(*this, all, build);
  Generation g = generate(design);
  // A fixed seed makes a failing run repeat with the same stimulus. The generator is shared by the
  // rows, so inserting a row changes the stimulus of the rows after it.
  std::mt19937_64 random(2024);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Case& c = all[i];
    SCOPED_TRACE(c.label);
    CModel* core = g.model(models[i]);
    ASSERT_NE(core, nullptr);
    // The formats of the model's outputs are the kit's types.
    const mqx::GeneratedCore& generated = g.core(models[i]);
    // An assertion, because the loop below indexes both lists with k.
    ASSERT_EQ(generated.outputs.size(), c.outputs.size());
    for (std::size_t k = 0; k < c.outputs.size(); ++k)
      EXPECT_EQ(mqx::formatOfKitType(generated.outputs[k].type, ctx), mqx::formatOfKitType(type(c.outputs[k].type), ctx))
          << "output " << k;
    // The same stimulus through both.
    std::unique_ptr<mqx::ip::IpModel> reference = c.standalone(&options);
    // Make() comes first, since the driver looks up the model's units by name and reads their
    // signal counts. The driver is declared after the model, so it is destroyed first and can
    // still unbind its buffers.
    reference->Make();
    // This list counts valid and channel too, as the size check shows, so entry k describes the
    // same output as "out<k>" of the kit model.
    const std::vector<mqx::ip::PortDesc> referenceOutputs = reference->outputs();
    ASSERT_EQ(referenceOutputs.size(), c.outputs.size());
    iptest::Driver driver(*reference);
    reference->Reset();
    CoreDriver kit(g, models[i]);
    core->Reset();
    Shown fromKit, fromReference;
    for (int t = 0; t < 160; ++t) {
      // The last 40 of the 160 cycles carry no valid input, which gives results still inside
      // either model time to come out before the lists are compared.
      const bool idle = t >= 120;
      std::vector<std::int64_t> in;
      for (std::size_t k = 0; k < c.inputs.size(); ++k) {
        const NumTypeSpec& ty = c.inputs[k].type;
        const int w = widthOf(ty);
        // Every raw pattern of the type can occur, extremes included. The width has to stay below
        // 64 for the shift; the widest input in the table has 16 bits.
        std::int64_t v = static_cast<std::int64_t>(random() % (1ULL << w));
        // Valid is set in about three of four cycles, so the models also meet gaps at irregular
        // places.
        if (k == 0) v = !idle && random() % 4 != 0;
        // The channel is drawn from 0 to 3 and does not count through the slots. Rows with fewer
        // channels, such as the interpolator with two, thus also see channels they do not have,
        // and both models must treat them alike.
        if (k == 1) v = static_cast<std::int64_t>(random() % 4);
        // Moves the pattern into the signed range: for 10 bits, 0 to 1023 becomes -512 to 511.
        // Valid and channel are unsigned and keep their values.
        if (ty.isSigned()) v -= std::int64_t{1} << (w - 1);
        in.push_back(v);
        // The kit model takes the raw bit pattern, while the standalone model below gets the
        // signed value.
        kit.set("in" + std::to_string(k), rawOf(v, w));
      }
      core->Execute();
      Cycle step{in[0] != 0, static_cast<std::int32_t>(in[1]), {}};
      // Word k - 2 of the standalone model is input k of the case, since valid and channel travel
      // in their own fields of the cycle. toStandalone counts in these word numbers.
      for (std::size_t k = 2; k < in.size(); ++k)
        step.words.push_back(c.toStandalone ? c.toStandalone(k - 2, in[k]) : in[k]);
      const Cycle shown = driver.step(step);
      // Only valid cycles are collected, each side in its own list. The comparison is thus about
      // the order and content of the results, not about the cycle in which they appear, so the two
      // models may differ in latency.
      if (shown.valid) fromReference.emplace_back(shown.channel, shown.words);
      if (kit.get("out0") != 0) {
        Int64Vector words;
        // Raw outputs are read back in the standalone model's format; the check at the top of the
        // row has already compared the kit model's formats with the types of the case.
        for (std::size_t k = 2; k < c.outputs.size(); ++k)
          words.push_back(valueOf(kit.get("out" + std::to_string(k)), referenceOutputs[k].format));
        fromKit.emplace_back(static_cast<std::int32_t>(kit.get("out1").get_si()), words);
      }
    }
    // Guards against two empty lists, which would compare equal.
    EXPECT_GT(fromReference.size(), 10u);
    EXPECT_EQ(fromKit, fromReference);
  }
}

// ---------------------------------------------------------------- unrolled

TEST_F(KitIp, AVectorTypedBlockIsUnrolledByTheKitsPassesFirst) {
  using namespace vorsk;
  // The two-wire FIR with vector-typed data and bank signals: the kit's
  // vector unrolling gives the block its per-wire ports and wires.
  Case c = cases(*this).at(2);
  // The scalar types are those of row 2, each repeated for two wires, so that row's parameters and
  // standalone model still apply.
  NumTypeSpec data = sfix(4, 8);
  data.addVector(2);
  NumTypeSpec bank = ufix(3, 0);
  bank.addVector(2);
  vorsk::Model* m = model("vector");
  set(m, A_SYNTH_CLOCK_FREQ, num(kClock));
  vorsk::Block* b = block(m, "ip", A_FIR_BLOCK);
  c.parameters(*this, b);
  connect(input(m, "in0", ufix(1, 0)), b, A_PORT_VALID);
  connect(input(m, "in1", ufix(8, 0)), b, A_PORT_CHANNEL);
  // Data and bank are connected once each under the plain key, where row 2 connects every wire by
  // number or by key and index.
  connect(input(m, "x", data), b, A_FIR_PORT_DATA);
  connect(input(m, "bank", bank), b, A_FIR_PORT_BANK);
  output(m, "out0", keyWire(b, A_WIRE_VALID));
  output(m, "out1", keyWire(b, A_WIRE_CHANNEL));
  output(m, "q", keyWire(b, A_FIR_WIRE_DATA));
  Generation g;
  g.context = std::make_unique<vorsk::CModelGenContext>();
  // The passes are run by hand, in place of generate(), because the vector passes have to come
  // before the model generation pass. The context is kept in g, as the queries below ask it for
  // names after the run.
  g.handle = runWithContext(design, *g.context, {"UnrollVectorCrossModelPass", "UnrollVectorPass", "ElideUnpackPass", "DeadBlockPass"}, vorsk::CModelGenPass::sName)
                 .getPass<vorsk::CModelGenPass>()
                 ->getCModelDatabase();
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  // The unrolled block keeps its name; its per-wire ports are the unit's.
  const vorsk::CModelGenContext& context = *g.context;
  EXPECT_FALSE(context.getIpFuCorrespondName(m, str("ip")).empty());
  for (int w = 0; w < 2; ++w) {
    EXPECT_FALSE(context.getIpInputCorrespondName(m, str("ip"), number(*this, w)).empty()) << w;
    EXPECT_FALSE(context.getIpInputCorrespondName(m, str("ip"), keyed(*this, A_FIR_PORT_BANK, w)).empty()) << w;
    EXPECT_FALSE(context.getIpOutputCorrespondName(m, str("ip"), number(*this, w)).empty()) << w;
  }
  // The same stimulus through the standalone model of the case.
  std::unique_ptr<mqx::ip::IpModel> reference = c.standalone(&options);
  reference->Make();
  iptest::Driver driver(*reference);
  reference->Reset();
  CoreDriver kit(g, m);
  core->Reset();
  std::mt19937_64 random(31);
  Shown fromKit, fromReference;
  for (int t = 0; t < 100; ++t) {
    const bool valid = random() % 4 != 0;
    // Eight channels on two wires fill slots 0 to 3, so channel 4 lies beyond the filter's slots.
    const long channel = static_cast<long>(random() % 5);
    Int64Vector words;
    // Signed 12-bit data from -2048 to 2047, then 3-bit banks from 0 to 7; the order is that of
    // the standalone model's input words.
    for (int k = 0; k < 2; ++k) words.push_back(static_cast<std::int64_t>(random() % 4096) - 2048);
    for (int k = 0; k < 2; ++k) words.push_back(static_cast<std::int64_t>(random() % 8));
    kit.set("in0", valid);
    kit.set("in1", channel);
    for (int k = 0; k < 2; ++k) {
      // The unrolled pins are named by the pair of pin name and wire number, so "x" becomes "(x
      // 0)" and "(x 1)".
      kit.set("(x " + std::to_string(k) + ")", rawOf(words[static_cast<std::size_t>(k)], 12));
      kit.set("(bank " + std::to_string(k) + ")", words[static_cast<std::size_t>(2 + k)]);
    }
    core->Execute();
    Cycle step{valid, static_cast<std::int32_t>(channel), {}};
    // Banks 2 to 7 turn into 0 for the standalone model. The function is called without a test for
    // empty, because row 2 is known to have one.
    for (std::size_t k = 0; k < words.size(); ++k) step.words.push_back(c.toStandalone(k, words[k]));
    const Cycle shown = driver.step(step);
    if (shown.valid) fromReference.emplace_back(shown.channel, shown.words);
    // The output format has 22 bits with 15 fraction bits, as sfix(7, 15) in row 2.
    if (kit.get("out0") != 0)
      fromKit.push_back({static_cast<std::int32_t>(kit.get("out1").get_si()),
                         {valueOf(kit.get("(q 0)"), mqx::Format::fixed(22, 15, true)),
                          valueOf(kit.get("(q 1)"), mqx::Format::fixed(22, 15, true))}});
  }
  // There is no idle tail here, so a valid result that is still inside just one of the models
  // after the last cycle would make the lists differ.
  EXPECT_GT(fromReference.size(), 30u);
  EXPECT_EQ(fromKit, fromReference);
}

// ---------------------------------------------------------------- queries

TEST_F(KitIp, TheQueriesNameTheUnitAndItsPorts) {
  const std::vector<Case> all = cases(*this);
  const std::vector<vorsk::Model*> models = buildAll(*this, all, build);
  Generation g = generate(design);
  const vorsk::CModelGenContext& context = *g.context;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Case& c = all[i];
    SCOPED_TRACE(c.label);
    // The context maps the kit's names, here a model and its block, to the names in the generated
    // model. An empty string means that there is no such counterpart.
    const std::string unitName = context.getIpFuCorrespondName(models[i], str("ip"));
    ASSERT_FALSE(unitName.empty());
    CModelUnit* unit = nullptr;
    // The unit is looked up by the returned name, so the query has to agree with the generated
    // netlist. The cast gives null for a unit that is not a nested model, which fails the
    // assertion below.
    for (CFuncUnit* u : g.model(models[i])->GetFuncUnits())
      if (u->GetName() == unitName) unit = dynamic_cast<CModelUnit*>(u);
    ASSERT_NE(unit, nullptr) << unitName;
    // A standalone model is created just to ask for its type; it needs no Make() for that.
    EXPECT_EQ(unit->GetNestedModel()->getModelType(), c.standalone(&options)->getModelType());
    // A port of that name, connected.
    auto hasPort = [](const std::vector<CFuncUnit::Port*>& ports, const std::string& name) {
      // A port that exists but has no net counts as missing, so a query that names an unconnected
      // port fails as well.
      for (const CFuncUnit::Port* p : ports)
        if (p->getName() == name) return p->GetNet() != nullptr;
      return false;
    };
    for (const KitSignal& in : c.inputs) {
      const std::string port = context.getIpInputCorrespondName(models[i], str("ip"), in.name);
      EXPECT_TRUE(hasPort(unit->getInPorts(), port)) << in.name->toString() << " -> '" << port << "'";
    }
    for (const KitSignal& out : c.outputs) {
      const std::string port = context.getIpOutputCorrespondName(models[i], str("ip"), out.name);
      EXPECT_TRUE(hasPort(unit->getOutPorts(), port)) << out.name->toString() << " -> '" << port << "'";
    }
    // Names the block does not have, and blocks that are not IP blocks.
    EXPECT_EQ(context.getIpInputCorrespondName(models[i], str("ip"), str("nothing")), "");
    EXPECT_EQ(context.getIpOutputCorrespondName(models[i], str("ip"), key(vorsk::A_PORT_VALID)), "")
        << "an input is no output";
    EXPECT_EQ(context.getIpFuCorrespondName(models[i], str("pin_in0")), "");
  }
}

// ---------------------------------------------------------------- GHDL

// The case's block between a channel-in and a channel-out block: valid and
// channel of the model's interface reach the block, its valid and channel
// those of the outputs.
vorsk::Model* buildChanneled(KitBuilder& k, const Case& c, const std::string& name, double clock) {
  // Pins keep the numbering of build(), but the block no longer touches them directly: xIn sits
  // before it and xOut after it, and both carry valid and channel next to the data.
  vorsk::Model* m = k.model(name);
  k.set(m, vorsk::A_SYNTH_CLOCK_FREQ, k.num(clock));
  vorsk::Block* b = k.block(m, "ip", *c.blockType);
  c.parameters(k, b);
  vorsk::Block* xIn = k.block(m, "xIn", vorsk::A_CHANNEL_IN_BLOCK);
  k.connect(k.input(m, "in0", c.inputs[0].type), xIn, vorsk::A_PORT_VALID);
  k.connect(k.input(m, "in1", c.inputs[1].type), xIn, vorsk::A_PORT_CHANNEL);
  k.connect(k.keyWire(xIn, vorsk::A_WIRE_VALID), b, c.inputs[0].name);
  k.connect(k.keyWire(xIn, vorsk::A_WIRE_CHANNEL), b, c.inputs[1].name);
  for (std::size_t i = 2; i < c.inputs.size(); ++i) {
    // Data signals are numbered from 0 on the channel blocks: input 2 of the case is port 0 and
    // wire 0 of xIn. The block itself keeps the names of the case.
    const int n = static_cast<int>(i - 2);
    k.connect(k.input(m, "in" + std::to_string(i), c.inputs[i].type), xIn, n);
    k.connect(k.wire(xIn, n), b, c.inputs[i].name);
  }
  vorsk::Block* xOut = k.block(m, "xOut", vorsk::A_CHANNEL_OUT_BLOCK);
  k.connect(vorsk::Wire::create(*b, c.outputs[0].name), xOut, vorsk::A_PORT_VALID);
  k.connect(vorsk::Wire::create(*b, c.outputs[1].name), xOut, vorsk::A_PORT_CHANNEL);
  vorsk::Block* out = k.block(m, "out", vorsk::A_OUTPUT_BLOCK);
  k.connect(k.keyWire(xOut, vorsk::A_WIRE_VALID), out, std::string("valid"));
  k.connect(k.keyWire(xOut, vorsk::A_WIRE_CHANNEL), out, std::string("channel"));
  for (std::size_t i = 2; i < c.outputs.size(); ++i) {
    const int n = static_cast<int>(i - 2);
    k.connect(vorsk::Wire::create(*b, c.outputs[i].name), xOut, n);
    // The pin name keeps the index of the case, so the first data output is "out2", as in build().
    k.connect(k.wire(xOut, n), out, "out" + std::to_string(i));
  }
  return m;
}

TEST_F(KitIp, GeneratedModelsPassTheirSimulationBenches) {
  const std::vector<Case> all = cases(*this);
  const std::vector<vorsk::Model*> models = buildAll(*this, all, buildChanneled);
  Generation g = generate(design);
  std::mt19937_64 random(77);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Case& c = all[i];
    SCOPED_TRACE(c.label);
    mqx::GeneratedCore& generated = *g.database().core(g.database().indexOf(models[i]));
    // Set before the bench is written and before a cycle runs. The end of this test edits the
    // stimulus file of an output unit, so that file has to exist.
    generated.options->unitStimulusFiles = true;
    CModel& core = *generated.model;
    // The steps depend on each other: write the bench, reset, run each cycle with Execute() and
    // then StepTestbench(), close the files, and only then simulate.
    ASSERT_TRUE(core.WriteAutomaticKitcoreTestBench());
    // Each data input has its own input unit. Valid and channel have none, hence the 2 taken off.
    ASSERT_EQ(core.GetInputPorts().size(), c.inputs.size() - 2);
    core.Reset();
    for (int t = 0; t < 80; ++t) {
      const long valid = random() % 4 != 0;
      const long channel = static_cast<long>(random() % 4);
      // Every unit carries its own valid and channel, so all of them get the same pair in a cycle.
      for (CPortIn* unit : core.GetInputPorts()) {
        unit->setValue(CPortIn::O_VALID, valid);
        unit->setValue(CPortIn::O_CHAN, channel);
      }
      // The input units carry the data inputs in order.
      for (std::size_t k = 2; k < c.inputs.size(); ++k) {
        // A raw pattern without sign, as the port takes bits; for a signed type the upper half of
        // the range stands for the negative values.
        const mpz_class raw(static_cast<unsigned long>(random() % (1ULL << widthOf(c.inputs[k].type))));
        core.GetInputPorts().at(k - 2)->setValue(CPortIn::O_DATA0, raw.get_mpz_t());
      }
      core.Execute();
      core.StepTestbench();
    }
    // The files have to be closed before GHDL reads them and before the output file is edited
    // below.
    core.CloseTestbenchHandles();
    std::vector<std::string> files = generated.files;
    // The bench is not among the files of the generated core and is added by name.
    files.push_back(core.GetFileInModelDir(core.GetFileName() + "_tb.vhd"));
    const mqx::testing::GhdlRun run = mqx::testing::runGhdl(dir.path(), files, core.GetFileName() + "_tb");
    ASSERT_TRUE(run.passed()) << run.describe();
    // A bench that compares nothing would pass too, so a minimum of checked values is asked for.
    EXPECT_GT(run.checked, 10);
    // A changed expected value of the first data output on a valid line
    // fails.
    const std::string file = core.GetOutputUnits().at(0)->getSTMFileDesc().path;
    std::vector<std::string> lines = frontend::linesOf(readFile(file));
    // Searches backwards for the last line whose first field, valid, is 1. k is one more than the
    // line's index, so 0 means that no such line was found.
    std::size_t k = lines.size();
    while (k > 0 && lines[k - 1].rfind("1 ", 0) != 0) --k;
    ASSERT_GT(k, 0u);
    std::istringstream words(lines[k - 1]);
    long v = 0, ch = 0, q = 0;
    words >> v >> ch >> q;
    // Flipping the lowest bit always gives another value, for example 6 becomes 7. The line is put
    // together again from its three fields: valid, channel and data.
    lines[k - 1] = std::to_string(v) + " " + std::to_string(ch) + " " + std::to_string(q ^ 1) + " ";
    std::ofstream out(file);
    for (const std::string& l : lines) out << l << "\n";
    // Closed by hand because the simulation in the next statement reads the file, before the
    // stream's destructor would run.
    out.close();
    // The file list is empty since just the data changed, not the VHDL. The bench must now fail,
    // which shows that it really compares the outputs.
    EXPECT_FALSE(mqx::testing::runGhdl(dir.path(), {}, core.GetFileName() + "_tb").passed());
  }
}

// ---------------------------------------------------------------- bus

TEST_F(KitIp, AnExposedBusWritesAndReadsCoefficientsThroughTheBlock) {
  using namespace vorsk;
  // Builds the port name of a bus signal for the interface "cfg". The name has to equal the one
  // set as A_MERIDEL_MM_INTERFACE_NAME below, or the ports would belong to another interface.
  auto mm = [&](const StaticString& signal) {
    return PureValueRef(getMeridelMMPortName(signal.get(ctx), StringValue::get("cfg", ctx)));
  };
  Case c{"FIR with an exposed bus",
         &A_FIR_BLOCK,
         [](KitBuilder& k, Block* b) {
           k.set(b, A_FIR_CHANNEL_COUNT, k.num(2L));
           k.set(b, A_FIR_INPUT_RATE, k.num(50.0));
           k.set(b, A_FIR_COEFS_TYPE, k.type(sfix(1, 7)));
           // In raw units, times 128, these are the 64, -32, 16 of the reference. Bus data has the
           // coefficient type sfix(1, 7), so a write replaces such a raw value.
           k.set(b, A_FIR_COEFS, k.tuple({k.tuple({k.num(0.5), k.num(-0.25), k.num(0.125)})}));
           k.set(b, A_BUS_EXPOSE, A_TRUE);
           k.set(b, A_MERIDEL_MM_INTERFACE_NAME, k.str("cfg"));
           k.set(b, A_MERIDEL_MM_ADDRESS_WIDTH, k.num(16L));
         },
         {valid(*this, true), channel(*this, true), {key(A_FIR_PORT_DATA), sfix(6, 0)}, {mm(A_MERIDEL_MM_ADDRESS), ufix(16, 0)},
          {mm(A_MERIDEL_MM_WRITEDATA), sfix(1, 7)}, {mm(A_MERIDEL_MM_WRITE), ufix(1, 0)},
          {mm(A_MERIDEL_MM_READ), ufix(1, 0)}},
         {valid(*this, false), channel(*this, false), {key(A_FIR_WIRE_DATA), sfix(9, 7)},
          {mm(A_MERIDEL_MM_READDATA), sfix(1, 7)}, {mm(A_MERIDEL_MM_READDATAVALID), ufix(1, 0)}},
         {},
         {}};
  vorsk::Model* m = build(*this, c, "bused");
  Generation g = generate(design);
  // Made here and not through the case, whose last two members stay empty, because the test drives
  // the bus with calls on CFIRBase itself. The flag just before "bus" is true, unlike in the FIR
  // rows of cases(), which expose no bus.
  CFIRBase reference(&options, "standalone", "FIRS", 2, 50, 3, 1, 1, SYMMETRY_SIZE_1, SYMMETRY_NONE, 1, 1, 6, 0, 8, 7,
                     0, true, true, true, true, "bus", Vector{{64, -32, 16}}, false, {});
  reference.Make();
  iptest::Driver driver(reference);
  reference.Reset();
  CoreDriver kit(g, m);
  CModel& core = kit.core();
  // The bus answer reaches the model's outputs at their time step: one
  // cycle after the read in the model's time, as every output.
  const int step = g.core(m).outputs.at(4).cycle;
  EXPECT_EQ(g.core(m).outputs.at(3).cycle, step);
  std::vector<MeridelMMPortValues> answers;
  core.Reset();
  std::mt19937_64 random(9);
  Shown fromKit, fromReference;
  int answered = 0;
  for (int t = 0; t < 120; ++t) {
    // Samples come on even cycles with the channels taking turns: channel 0 at t = 0, channel 1 at
    // t = 2, channel 0 again at t = 4.
    const bool valid = t % 2 == 0;
    const long channel = (t / 2) % 2;
    const std::int64_t x = static_cast<std::int64_t>(random() % 64) - 32;
    MeridelMMPortValues bus;
    bus.address = static_cast<std::int32_t>(random() % 5);  // 3 and 4 lie beyond the 3 entries
    // Writes fall on t = 3, 10, 17 and reads on t = 1, 4, 7, 10, so at t = 10 both happen in one
    // cycle and the models must agree on that too.
    bus.write = t % 7 == 3;
    bus.read = t % 3 == 1;
    bus.writeData = static_cast<std::int64_t>(random() % 256) - 128;
    kit.set("in0", valid);
    kit.set("in1", channel);
    kit.set("in2", rawOf(x, 6));
    kit.set("in3", bus.address);
    kit.set("in4", rawOf(bus.writeData, 8));
    kit.set("in5", bus.write);
    kit.set("in6", bus.read);
    core.Execute();
    // The bus inputs are set before step(), which executes the model, and the answer is fetched
    // right after it; otherwise each answer would belong to a neighbouring cycle.
    reference.setMeridelInputValues(bus);
    const Cycle shown = driver.step({valid, static_cast<std::int32_t>(channel), {x}});
    answers.push_back(reference.readMeridelValues());
    // The kit model's answer at cycle t is compared with the reference's at t - step. Before cycle
    // step there is nothing to look back to, so default values are expected.
    const MeridelMMPortValues answer = t >= step ? answers[static_cast<std::size_t>(t - step)] : MeridelMMPortValues();
    // Checked in every cycle, not just when an answer is due, so an early, late or additional
    // answer is found. The assertion ends the test at the first mismatch.
    ASSERT_EQ(kit.get("out4"), answer.readDataValid) << "cycle " << t;
    if (answer.readDataValid) {
      ++answered;
      EXPECT_EQ(valueOf(kit.get("out3"), mqx::Format::fixed(8, 7, true)), answer.readData) << "cycle " << t;
    }
    // The filter results are collected while the bus rewrites coefficients, so the final
    // comparison also covers the effect of the writes on the samples.
    if (shown.valid) fromReference.emplace_back(shown.channel, shown.words);
    if (kit.get("out0") != 0)
      fromKit.push_back({static_cast<std::int32_t>(kit.get("out1").get_si()),
                         {valueOf(kit.get("out2"), reference.outputFormat())}});
  }
  EXPECT_GT(answered, 10);
  EXPECT_GT(fromReference.size(), 30u);
  EXPECT_EQ(fromKit, fromReference);
}

// ---------------------------------------------------------------- refusals

TEST_F(KitIp, ConfigurationsTheModelsDoNotBuildAreRefused) {
  using namespace vorsk;
  // A row takes a working case, spoils one aspect of it and lists the texts that must all occur in
  // the error. base is the index into cases(), and an empty change leaves the case as it is.
  struct Row {
    const char* label;
    std::size_t base;
    std::function<void(KitBuilder&, Case&)> change;
    // One row uses 50 in place of kClock: the mixer's input rate of 100 is then twice the clock,
    // so a channel no longer fits on one wire.
    double clock;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows{
      {"a decimating CIC with fewer output wires than input wires", 0,
       [](KitBuilder& k, Case& c) {
         // The old function is captured by value and runs first, then single parameters are
         // overridden. A reference to c.parameters would refer to the new function itself and
         // recurse without end.
         c.parameters = [p = c.parameters](KitBuilder& kb, Block* b) {
           p(kb, b);
           // At rate 50 and clock 100 a wire carries two channels, so four channels need two input
           // wires. After decimation by 2 the output rate is 25, four channels fit on a wire, and
           // one output wire is enough.
           kb.set(b, A_CIC_INPUT_RATE, kb.num(50.0));
           kb.set(b, A_CIC_CHANNEL_COUNT, kb.num(4L));
         };
         c.inputs = {valid(k, true), channel(k, true), {number(k, 0), sfix(6, 4)}, {number(k, 1), sfix(6, 4)}};
         c.outputs = {valid(k, false), channel(k, false), {number(k, 0), sfix(8, 4)}};
       },
       kClock, {"MQX_IP_KIT_TYPE", "data outputs", "1 wires", "2 wires"}},
      {"a rate above the clock (several wires per channel)", 6, {}, 50, {"MQX_IP_KIT_TYPE", "several wires per channel"}},
      {"an NCO whose output type has other fraction bits", 4,
       [](KitBuilder& k, Case& c) {
         c.parameters = [p = c.parameters](KitBuilder& kb, Block* b) {
           p(kb, b);
           // Still 12 bits wide, but with 10 fraction bits instead of 11, so the fraction alone
           // causes the refusal; the expected texts show both formats.
           kb.set(b, A_NCO_OUTPUT_TYPE, kb.type(sfix(2, 10)));
         };
         c.outputs[2].type = sfix(2, 10);
         c.outputs[3].type = sfix(2, 10);
         (void)k;
       },
       kClock, {"MQX_IP_KIT_TYPE", "ncoWireSin", "(12,10,s)", "(12,11,s)"}},
      {"a FIR filter of unsigned data", 3, [](KitBuilder&, Case& c) { c.inputs[2].type = ufix(10, 0); }, kClock,
       {"MQX_IP_KIT_TYPE", "firPortData"}},
      {"a rate factor that gives no whole decimation", 0,
       [](KitBuilder&, Case& c) {
         c.parameters = [p = c.parameters](KitBuilder& kb, Block* b) {
           p(kb, b);
           // 1 / 0.4 = 2.5, which is no whole decimation.
           kb.set(b, A_CIC_RATE_FACTOR, kb.num(0.4));
         };
       },
       kClock, {"MQX_KIT_PARAMETER", "cicRateFactor"}},
      {"an unknown rounding mode", 5,
       [](KitBuilder&, Case& c) {
         c.parameters = [p = c.parameters](KitBuilder& kb, Block* b) {
           p(kb, b);
           kb.set(b, A_SCALE_ROUNDING_MODE, kb.str("nearest"));
         };
       },
       kClock, {"MQX_KIT_PARAMETER", "scaleRoundingMode", "nearest"}},
      {"a differential delay of 3", 1,
       [](KitBuilder&, Case& c) {
         c.parameters = [p = c.parameters](KitBuilder& kb, Block* b) {
           p(kb, b);
           kb.set(b, A_CIC_DELAY_COUNT, kb.num(3L));
         };
       },
       kClock, {"MQX_IP_PARAMETER"}},
      {"a port the model does not have", 5,
       [](KitBuilder& k, Case& c) { c.inputs.push_back({k.str("extra"), ufix(1, 0)}); }, kClock,
       {"MQX_IP_KIT_TYPE", "extra", "no such input"}},
      {"a complex mixer whose cosine lies on another grid than its sine", 7,
       [](KitBuilder&, Case& c) {
         // Inputs 6 and 7 are the two cosine ports. They keep the 12 bits of the sine ports but
         // have 10 fraction bits instead of 11.
         c.inputs[6].type = sfix(2, 10);
         c.inputs[7].type = sfix(2, 10);
       },
       kClock, {"MQX_IP_KIT_TYPE", "mixerPortCos"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Every row gets a builder and design of its own, because a refused model left in a shared
    // design would also make the later rows fail.
    KitBuilder other;
    other.set(&other.design, A_GENERATE_OUTPUT_PATH, other.str(dir.path()));
    // The case is taken from this builder, not from the fixture, so that its names go with the
    // model built below.
    Case c = cases(other).at(row.base);
    if (row.change) row.change(other, c);
    build(other, c, "refused", row.clock);
    // Without an error the result is an empty string, in which none of the expected texts is
    // found, so a configuration that is accepted fails the test.
    const std::string error = iptest::errorOf([&] { generate(other.design); });
    for (const std::string& part : row.expected) EXPECT_NE(error.find(part), std::string::npos) << error;
    EXPECT_NE(error.find("'ip'"), std::string::npos) << "the message names the block: " << error;
  }
}

} // namespace kit_ip_test
