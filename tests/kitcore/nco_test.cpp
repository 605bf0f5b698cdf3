// The NCO block's S-function: the sizing checks and port layouts, and the
// outputs it gives when it drives an NCO model, against the model's own
// cycle simulation; the bus record it hands to the model; errors of the
// model's cycle.

#include <gtest/gtest.h>

#include <random>

#include "frontend_support.h"
#include "kitcore_support.h"
#include "kitgen_support.h"
#include "mqx_common/ip_models.h"
#include "mqx_common/messages.h"
#include "mqx_common/options.h"

namespace kitcore_nco_test {

using kitcore_testing::KitcoreModel;

// The block's dialog entries as MATLAB expressions, which is why text values carry inner quotes.
// The defaults describe a valid block: a 200 clock over a rate of 50 gives four clocks per output
// sample, and the one-row table gives one bank of six channels. Each test changes just the fields
// it is about.
struct NcoParams {
  std::string type = "'sfix16'";
  std::string fraction = "15";
  std::string accumulator = "20";
  std::string rate = "50";
  // Rows are banks and columns are channels: "[0 0 0; 0 0 0]" is two banks of three channels.
  std::string table = "[0 0 0 0 0 0]";
  std::vector<mwSize> tableDims;  // when given: a zero array of these dimensions in place of `table`
  // The mode affects the ports only when expose is exactly 'on': the spelling 'On' leaves the bus
  // ports out, and so does the mode 'Constant'.
  std::string mode = "'Read/Write'";
  std::string expose = "'off'";
  std::string clock = "200";  // the Signals block's "freq"; empty: no Signals block
  std::string addressWidth;    // the Control block's "addrwidth"; empty: no Control block
};

// The S-function takes the clock and the bus address width from other blocks of the design, so
// they are stand-alone subsystems here, identified by mask type. With an empty field the block is
// left out, which is a case of its own: no Signals block still sizes, and no Control block gives a
// uint16 address.
void addDesignBlocks(simhost::Model& model, const NcoParams& p) {
  if (!p.clock.empty())
    model.addBuiltin("top/Signals", "SubSystem", 0, 0)
        .maskType("Ostrel Advanced Blockset Signals Block")
        .param("freq", p.clock);
  if (!p.addressWidth.empty())
    model.addBuiltin("top/Control", "SubSystem", 0, 0)
        .maskType("Ostrel Advanced Blockset Control Block")
        .param("addrwidth", p.addressWidth);
}

// The order is the S-function's parameter order. The table sits at index 4, which the sizing test
// relies on when it replaces that entry.
std::vector<std::string> dialog(const NcoParams& p) {
  return {p.type, p.fraction, p.accumulator, p.rate, p.table, p.mode, p.expose};
}

// One row of the sizing table. A filled error means the port lists are not looked at; an empty one
// means they must match in number, order, width and type.
struct SizingCase {
  const char* name;
  NcoParams params;
  std::string error;                 // empty: sizing succeeds
  std::vector<std::string> inputs;   // "<width>:<type>" per port
  std::vector<std::string> outputs;
};

// A port of width 2 and type ufix20 becomes "2:ufix20", so whole layouts compare as lists of text
// and a mismatch prints readably.
std::vector<std::string> describe(const std::vector<simhost::PortInfo>& ports) {
  std::vector<std::string> out;
  for (const auto& p : ports) out.push_back(std::to_string(p.width) + ":" + p.dataTypeName);
  return out;
}

// Starts from the defaults on every call, so a change made for one case does not leak into the
// next.
NcoParams with(std::function<void(NcoParams&)> change) {
  NcoParams p;
  change(p);
  return p;
}

TEST(KitcoreNco, SizingChecksAndPortLayouts) {
  // The common tail of the ratio message; the quotient stands before it, for example 200 / 60 as
  // 3.33333 and 200 / 300 as 0.666667.
  const std::string nonInteger =
      " between outputs.\nOnly an integer ratio of (Clock Frequency) / (Output Sample Rate) is supported. Please "
      "check that these two parameters are defined to sufficient precision such that this ratio is an integer.";
  // Six channels over four clocks per sample need two wires (6 / 4 rounded up), the width of phase
  // and sync. At rate 200 there is one clock per sample, hence six wires; three channels at rate
  // 50 fit on one.
  const std::vector<std::string> base4 = {"1:uint8", "1:boolean", "2:ufix20", "2:boolean"};
  // Sine and cosine take the wire count as width and the dialog's type and fraction; valid and
  // channel stay at width 1.
  const std::vector<std::string> out4 = {"2:sfix16_En15", "2:sfix16_En15", "1:boolean", "1:uint8"};
  // The rows also pin the order of the checks: "unsigned" has a width and an accumulator outside
  // their ranges as well, yet the sign error is the one reported. Range cases sit just outside the
  // limits, such as 14 and 41 for [15..40]. A second bank adds a uint8 port on both sides, ahead
  // of the bus ports, so their indexes move up by one.
  const std::vector<SizingCase> cases = {
      {"rate50", NcoParams(), "", base4, out4},
      {"rate60", with([](NcoParams& p) { p.rate = "60"; }),
       "The NCO 'top/NCO' has a non-integer number of clock cycles (3.33333)" + nonInteger, {}, {}},
      {"rate300", with([](NcoParams& p) { p.rate = "300"; }),
       "The NCO 'top/NCO' has a non-integer number of clock cycles (0.666667)" + nonInteger, {}, {}},
      {"rate500", with([](NcoParams& p) { p.rate = "500"; }),
       "The NCO 'top/NCO' has a output sample rate (500.000000)that is greater than the clock rate "
       "(200.000000).\nOnly sample rates less than the clock rate are supported.",
       {}, {}},
      {"rate200", with([](NcoParams& p) { p.rate = "200"; }), "",
       {"1:uint8", "1:boolean", "6:ufix20", "6:boolean"},
       {"6:sfix16_En15", "6:sfix16_En15", "1:boolean", "1:uint8"}},
      {"noSignals", with([](NcoParams& p) { p.clock = ""; }), "",
       {"1:uint8", "1:boolean", "6:ufix20", "6:boolean"},
       {"6:sfix16_En15", "6:sfix16_En15", "1:boolean", "1:uint8"}},
      {"rate0", with([](NcoParams& p) { p.clock = ""; p.rate = "0"; }),
       "The output rate (0.000000) must be greater than zero.", {}, {}},
      {"acc14", with([](NcoParams& p) { p.accumulator = "14"; }),
       "The NCO 'top/NCO' Accumumator Bit Width (14) is out of the supported range [15..40].\n", {}, {}},
      {"acc41", with([](NcoParams& p) { p.accumulator = "41"; }),
       "The NCO 'top/NCO' Accumumator Bit Width (41) is out of the supported range [15..40].\n", {}, {}},
      {"acc64", with([](NcoParams& p) { p.accumulator = "64"; }),
       "The NCO 'top/NCO' Accumumator Bit Width (64) is out of the supported range [15..40].\n", {}, {}},
      {"acc65", with([](NcoParams& p) { p.accumulator = "65"; }),
       "The NCO 'top/NCO' has an accumulator bitwidth set greater than 64. (The memory interface supports up to "
       "32-bits and there are maximum of 2 bus-words per accumulator register).",
       {}, {}},
      {"out2", with([](NcoParams& p) { p.type = "'sfix2'"; p.fraction = "1"; }),
       "The NCO 'top/NCO' has output type width (2) which is out of the supported range [3..28].\n", {}, {}},
      {"out29", with([](NcoParams& p) { p.type = "'sfix29'"; }),
       "The NCO 'top/NCO' has output type width (29) which is out of the supported range [3..28].\n", {}, {}},
      {"unsigned", with([](NcoParams& p) { p.type = "'ufix40'"; p.accumulator = "12"; }),
       "The NCO 'top/NCO' has an unsigned output type. Output must be a signed type.\n", {}, {}},
      {"badType", with([](NcoParams& p) { p.type = "'nonsense'"; }),
       "The NCO 'top/NCO' has an error the in output data format:\n", {}, {}},
      {"thirdDimension", with([](NcoParams& p) { p.tableDims = {1, 3, 2}; }),
       "In NCO 'top/NCO' the total number of frequencies must be equal to (numChannels * numBanks)", {}, {}},
      {"noBanks", with([](NcoParams& p) { p.table = "[]"; }),
       "The number of banks must be greater than 0.\n", {}, {}},
      {"twoBanks", with([](NcoParams& p) { p.table = "[0 0 0; 0 0 0]"; }), "",
       {"1:uint8", "1:boolean", "1:ufix20", "1:boolean", "1:uint8"},
       {"1:sfix16_En15", "1:sfix16_En15", "1:boolean", "1:uint8", "1:uint8"}},
      {"busMode3", with([](NcoParams& p) { p.expose = "'on'"; }), "",
       {"1:uint8", "1:boolean", "2:ufix20", "2:boolean", "1:ufix22", "1:uint16", "1:boolean", "1:boolean"},
       {"2:sfix16_En15", "2:sfix16_En15", "1:boolean", "1:uint8", "1:boolean", "1:ufix22"}},
      {"busMode3TwoBanks", with([](NcoParams& p) { p.expose = "'on'"; p.table = "[0 0 0 0 0 0; 0 0 0 0 0 0]"; }), "",
       {"1:uint8", "1:boolean", "2:ufix20", "2:boolean", "1:uint8", "1:ufix22", "1:uint16", "1:boolean", "1:boolean"},
       {"2:sfix16_En15", "2:sfix16_En15", "1:boolean", "1:uint8", "1:uint8", "1:boolean", "1:ufix22"}},
      {"busMode1", with([](NcoParams& p) { p.expose = "'on'"; p.mode = "'Read'"; }), "",
       {"1:uint8", "1:boolean", "2:ufix20", "2:boolean", "1:uint16", "1:boolean"},
       {"2:sfix16_En15", "2:sfix16_En15", "1:boolean", "1:uint8", "1:boolean", "1:ufix22"}},
      {"busMode2TwoBanks", with([](NcoParams& p) { p.expose = "'on'"; p.mode = "'Write'"; p.table = "[0 0 0 0 0 0; 0 0 0 0 0 0]"; }),
       "",
       {"1:uint8", "1:boolean", "2:ufix20", "2:boolean", "1:uint8", "1:ufix22", "1:uint16", "1:boolean"},
       {"2:sfix16_En15", "2:sfix16_En15", "1:boolean", "1:uint8", "1:uint8"}},
      {"busMode4", with([](NcoParams& p) { p.expose = "'on'"; p.mode = "'Constant'"; }), "", base4, out4},
      {"busAddressWidth", with([](NcoParams& p) { p.expose = "'on'"; p.mode = "'Read'"; p.addressWidth = "12"; }), "",
       {"1:uint8", "1:boolean", "2:ufix20", "2:boolean", "1:ufix12", "1:boolean"},
       {"2:sfix16_En15", "2:sfix16_En15", "1:boolean", "1:uint8", "1:boolean", "1:ufix22"}},
      {"busNotExposed", with([](NcoParams& p) { p.expose = "'On'"; }), "", base4, out4},
  };
  for (const SizingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model per case, so design blocks added for one case are absent from the next.
    simhost::Model model("top");
    addDesignBlocks(model, c.params);
    auto& block = model.addSFunction("top/NCO", "mqx_nco", dialog(c.params));
    // mxCreateNumericArray fills with zeros. Dimensions 1 x 3 x 2 hold six elements like the
    // default table, so the case is refused for its third dimension and not for its element count.
    if (!c.params.tableDims.empty())
      block.dialogParameter(4, matlab::ArrayPtr(mxCreateNumericArray(c.params.tableDims.size(), c.params.tableDims.data(),
                                                                     mxDOUBLE_CLASS, mxREAL)));
    simhost::Simulation sim(model);
    const simhost::SizesOnlyResult sizes = sim.sizesOnlyCall("top/NCO");
    if (!c.error.empty()) {
      EXPECT_FALSE(sizes.ok);
      EXPECT_EQ(sizes.error, c.error);
      EXPECT_EQ(sizes.sampleTimes, 0) << "sizing stops at the first failed check";
      continue;
    }
    // A failure here leaves the whole test, so the rows after it are not tried.
    ASSERT_TRUE(sizes.ok) << sizes.error;
    EXPECT_EQ(describe(sizes.inputs), c.inputs);
    EXPECT_EQ(describe(sizes.outputs), c.outputs);
    EXPECT_EQ(sizes.sampleTimes, 1);
    // One pointer slot is reserved at sizing; it stays null in a run where no model is registered
    // for the block.
    EXPECT_EQ(sizes.pwork, 1);
    for (const auto& in : sizes.inputs) {
      EXPECT_TRUE(in.directFeedthrough);
      EXPECT_TRUE(in.requiredContiguous);
    }
  }
}

} // namespace kitcore_nco_test

namespace kitcore_nco_test {

// The numeric form of the table text the drive tests give the block. 4194303 is 2^22 - 1, the
// largest value of the 22-bit bus data port.
const double kIncrements[] = {1000, 52429, 3, 4194303, 262144, 77777};

// top/NCO with the design blocks, six channels over two wires, its inputs
// fed by sources of the per-step values, each output recorded.
struct NcoDrive {
  int steps = 0;
  // Wire w of step t is element 2t + w of phase and sync, so both hold twice as many values as
  // there are steps.
  std::vector<double> channel, valid, phase, sync;  // phase and sync: two per step
  std::vector<double> writeData, address, write, read;  // bus inputs, one per step (when exposed)
};

// The flag has to agree with the parameters: true needs expose 'on', mode 'Read/Write' and one
// bank, since the bus inputs are wired to ports 4 to 7 and six outputs are recorded. The sources
// also fix two wires and a 20-bit phase, so the rate, channel count and accumulator must stay at
// values that give this layout.
void buildNcoModel(KitcoreModel& m, const NcoParams& p, const NcoDrive& d, bool bus) {
  addDesignBlocks(m.model(), p);
  auto& b = m.model().addSFunction("top/NCO", "mqx_nco", dialog(p));
  b.param("latency", "0");
  auto& c = m.model().addSource("top/channel", simhost::namedType("uint8"), d.channel);
  auto& v = m.model().addSource("top/valid", simhost::booleanType(), d.valid);
  auto& ph = m.model().addSource("top/phase", simhost::fixdt(false, 20, 0), d.phase).width(2);
  auto& sy = m.model().addSource("top/sync", simhost::booleanType(), d.sync).width(2);
  m.model().connect(c.out(0), b.in(0));
  m.model().connect(v.out(0), b.in(1));
  m.model().connect(ph.out(0), b.in(2));
  m.model().connect(sy.out(0), b.in(3));
  int outputs = 4;
  if (bus) {
    auto& wd = m.model().addSource("top/wdata", simhost::fixdt(false, 22, 0), d.writeData);
    // uint16 is the address type without a Control block; setting addressWidth would call for
    // another type here.
    auto& ad = m.model().addSource("top/addr", simhost::namedType("uint16"), d.address);
    auto& we = m.model().addSource("top/we", simhost::booleanType(), d.write);
    auto& re = m.model().addSource("top/re", simhost::booleanType(), d.read);
    m.model().connect(wd.out(0), b.in(4));
    m.model().connect(ad.out(0), b.in(5));
    m.model().connect(we.out(0), b.in(6));
    m.model().connect(re.out(0), b.in(7));
    outputs = 6;
  }
  // The output index goes into the recorder's name, by which recorded() finds it.
  for (int o = 0; o < outputs; ++o) {
    auto& r = m.model().addRecorder("top/r" + std::to_string(o));
    m.model().connect(b.out(o), r.in(0));
  }
}

// Values come in step order with the wires of a step side by side: outputs 0 and 1 give two per
// step, the others one.
std::vector<long long> recorded(KitcoreModel& m, int output) {
  return static_cast<simhost::Recorder&>(*m.model().find("top/r" + std::to_string(output))).storedIntegers();
}

// The same seed gives the same drive. Bus values start idle at zero, and a test then sets single
// transactions by step index.
NcoDrive seededDrive(int steps, unsigned seed, bool bus) {
  NcoDrive d;
  d.steps = steps;
  std::mt19937 random(seed);
  for (int t = 0; t < steps; ++t) {
    d.channel.push_back(t % 4);
    // Slots 0 to 2 of a frame are valid, slot 3 on about half of the draws. Because of the short
    // circuit random() is called here in slot 3 only, so a change to this condition shifts the
    // phases and syncs that follow.
    d.valid.push_back(t % 4 != 3 || random() % 2 ? 1 : 0);
    for (int w = 0; w < 2; ++w) {
      d.phase.push_back(static_cast<double>(random() % (1u << 20)));
      d.sync.push_back(random() % 17 == 0 ? 1 : 0);
    }
    if (bus) {
      d.writeData.push_back(0);
      d.address.push_back(0);
      d.write.push_back(0);
      d.read.push_back(0);
    }
  }
  return d;
}

// Keeps a copy of each bus record the block hands to the model, so a test can look at the inputs
// of a given step after the run.
class RecordingNco : public CNCO {
public:
  using CNCO::CNCO;
  void setMeridelInputValues(const MeridelMMPortValues& values) override {
    records.push_back(values);
    // Forwarding is needed for the model to act on the record: the read-back test depends on the
    // write reaching it.
    CNCO::setMeridelInputValues(values);
  }
  std::vector<MeridelMMPortValues> records;
};

// The block drives one model through the host, and then an identical twin is stepped by hand with
// the same inputs. Any difference must come from how the block passes values in or out.
TEST(KitcoreNcoDrive, OutputsEqualTheModelsCycleSimulation) {
  frontend::SignalScope signals;
  kitgen::TempDir dir;
  const NcoDrive d = seededDrive(80, 5, false);
  NcoParams p;
  p.table = "[1000 52429 3 4194303 262144 77777]";
  KitcoreModel m;
  buildNcoModel(m, p, d, false);
  ASSERT_TRUE(m.compile());
  m.attachCache("top/NCO");
  CModelOptions options(true);
  options.setOutputDirectory(dir.path());
  // Both instances get the same arguments except for the name, so equal inputs must give equal
  // outputs.
  auto make = [&](const std::string& name) {
    auto* nco = new CNCO(&options, name, 6, 1, 2, 20, 10, 16, false, false, true, kIncrements, false, false, 0, "bus");
    nco->Make();
    return nco;
  };
  CNCO* nco = make("nco");
  m.cache().registerModel("top/NCO", nco);
  // The twin is not registered in the cache, so the host does not step it and the test holds it
  // itself.
  std::unique_ptr<CNCO> twin(make("twin"));
  // The twin must start from its reset state, as nothing but the test prepares it.
  twin->Reset();
  ASSERT_TRUE(m.sim().run(d.steps)) << m.sim().errorText();
  const auto sine = recorded(m, 0), cosine = recorded(m, 1), valid = recorded(m, 2), channel = recorded(m, 3);
  // 80 steps with two wires make 160 values; the comparison below indexes up to 2 * 79 + 1 = 159.
  ASSERT_EQ(sine.size(), static_cast<std::size_t>(2 * d.steps));
  int nonZero = 0;
  for (int t = 0; t < d.steps; ++t) {
    const auto u = static_cast<std::size_t>(t);
    // The inputs are set before Execute and the outputs read after it, within the same step. The
    // pipeline delay is inside both models, so no step offset is applied.
    twin->channelIn = static_cast<std::int32_t>(d.channel[u]);
    twin->validIn = d.valid[u] != 0;
    for (std::size_t w = 0; w < 2; ++w) {
      twin->phaseIn[w] = static_cast<std::int64_t>(d.phase[2 * u + w]);
      twin->syncIn[w] = static_cast<std::int64_t>(d.sync[2 * u + w]);
    }
    twin->Execute();
    for (std::size_t w = 0; w < 2; ++w) {
      ASSERT_EQ(sine[2 * u + w], twin->sinOut[w]) << "step " << t << " wire " << w;
      ASSERT_EQ(cosine[2 * u + w], twin->cosOut[w]) << "step " << t << " wire " << w;
      nonZero += twin->sinOut[w] != 0;
    }
    ASSERT_EQ(valid[u], twin->validOut ? 1 : 0) << "step " << t;
    ASSERT_EQ(channel[u], twin->channelOut) << "step " << t;
  }
  // Guards against a comparison of zeros with zeros: more than 20 of the 160 sine values have to
  // be nonzero.
  EXPECT_GT(nonZero, 20);
  // The latency, published once at time 0.
  const auto& calls = m.sim().host().calls("set_param");
  ASSERT_EQ(calls.size(), 1u);
  // The third argument of set_param is the value, passed as text. mxArrayToString allocates the
  // string, so it is released with mxFree after the comparison.
  char* number = mxArrayToString(calls[0].arguments[2].get());
  EXPECT_EQ(std::string(number), std::to_string(nco->inputToOutputLatency(true)));
  mxFree(number);
}

// The write and the read are three steps apart, and the value written is none of the initial
// increments, so reading it back shows that the write took effect.
TEST(KitcoreNcoDrive, TheBusRecordCarriesWritesAndReadsAndReadDataComesBack) {
  frontend::SignalScope signals;
  kitgen::TempDir dir;
  NcoDrive d = seededDrive(12, 9, true);
  // Step 2 writes 12345 to entry 4 (address 0x8004); step 5 reads it.
  d.writeData[2] = 12345;
  // The model is built with the base address 0x8000, so 0x8004 lies 4 above it. The top bit is set
  // on purpose of the later check: it makes the 16-bit value negative once sign-extended.
  d.address[2] = 0x8004;
  d.write[2] = 1;
  d.address[5] = 0x8004;
  d.read[5] = 1;
  NcoParams p;
  p.expose = "'on'";
  p.table = "[1000 52429 3 4194303 262144 77777]";
  KitcoreModel m;
  buildNcoModel(m, p, d, true);
  ASSERT_TRUE(m.compile());
  m.attachCache("top/NCO");
  CModelOptions options(true);
  options.setOutputDirectory(dir.path());
  auto* nco = new RecordingNco(&options, "nco", 6, 1, 2, 20, 10, 16, true, true, true, kIncrements, true, false,
                               0x8000, "bus");
  nco->Make();
  m.cache().registerModel("top/NCO", nco);
  ASSERT_TRUE(m.sim().run(d.steps)) << m.sim().errorText();
  // Asserted first because records 2 and 5 are indexed below.
  ASSERT_EQ(nco->records.size(), static_cast<std::size_t>(d.steps)) << "one record per step";
  const MeridelMMPortValues& w = nco->records[2];
  EXPECT_EQ(w.writeData, 12345);
  // 0x8004 is 32772, and 32772 - 65536 = -32764.
  EXPECT_EQ(w.address, -32764) << "the 16-bit address sign-extended";
  EXPECT_EQ(w.write, 1);
  EXPECT_EQ(w.read, 0);
  EXPECT_EQ(w.readData, 0);
  EXPECT_EQ(w.readDataValid, 0);
  const MeridelMMPortValues& r = nco->records[5];
  EXPECT_EQ(r.write, 0);
  EXPECT_EQ(r.read, 1);
  EXPECT_EQ(r.address, -32764);
  const auto readValid = recorded(m, 4), readData = recorded(m, 5);
  for (int t = 0; t < d.steps; ++t) {
    // The read of step 5 is answered one step later, so read valid is high at step 6 alone. Read
    // data is compared only there and left open on the other steps.
    EXPECT_EQ(readValid[static_cast<std::size_t>(t)], t == 6 ? 1 : 0) << "step " << t;
    if (t == 6) {
      EXPECT_EQ(readData[static_cast<std::size_t>(t)], 12345);
    }
  }
}

// An NCO whose third cycle raises a keyed error of the simulation.
class FailingNco : public CNCO {
public:
  using CNCO::CNCO;

protected:
  void BeforeCycle() override {
    // Calls one and two go straight on to the base class; the third raises the error ahead of it.
    // Counting from step 0, that is time 2, the time the expected message shows.
    if (++m_cycles == 3) OSRLA_showErrorMessageNoLookup("the test's failing cycle");
    CNCO::BeforeCycle();
  }

private:
  int m_cycles = 0;
};

// An error raised inside the model has to come out of the host as a failed run, with the block's
// path and the time in front of the original text.
TEST(KitcoreNcoDrive, AnErrorOfTheModelsCycleStopsTheRunWithTheBlocksErrorStatus) {
  frontend::SignalScope signals;
  kitgen::TempDir dir;
  const NcoDrive d = seededDrive(6, 1, false);
  KitcoreModel m;
  buildNcoModel(m, NcoParams(), d, false);
  ASSERT_TRUE(m.compile());
  m.attachCache("top/NCO");
  CModelOptions options(true);
  options.setOutputDirectory(dir.path());
  auto* nco = new FailingNco(&options, "nco", 6, 1, 2, 20, 10, 16, false, false, true, kIncrements, false, false, 0,
                             "bus");
  nco->Make();
  m.cache().registerModel("top/NCO", nco);
  EXPECT_FALSE(m.sim().run(d.steps));
  EXPECT_EQ(m.sim().errorText(),
            "Error occured executing model top/NCO, at time 2.000000, error: the test's failing cycle\n");
  EXPECT_EQ(m.sim().errorBlock(), "top/NCO");
  // Steps 0 and 1 recorded two sine values each, and the failing step added none.
  EXPECT_EQ(recorded(m, 0).size(), 4u) << "the run stopped after the failing step";
}

} // namespace kitcore_nco_test

namespace kitcore_nco_test {

// The cache is attached but holds no model for the block's path. That must not be an error: the
// run succeeds, and the outputs stay at zero.
TEST(KitcoreNcoDrive, WithoutAModelNothingChangesAndNothingIsRaised) {
  const NcoDrive d = seededDrive(5, 3, false);
  KitcoreModel m;
  buildNcoModel(m, NcoParams(), d, false);
  ASSERT_TRUE(m.compile());
  m.attachCache("top/NCO");
  ASSERT_TRUE(m.sim().run(d.steps)) << m.sim().errorText();
  for (int o = 0; o < 4; ++o)
    for (long long v : recorded(m, o)) EXPECT_EQ(v, 0) << "output " << o;
  EXPECT_EQ(m.sim().block("top/NCO").pwork(0), nullptr);
  // The published latency is the model's, so without a model there is nothing to publish.
  EXPECT_TRUE(m.sim().host().calls("set_param").empty());
}

} // namespace kitcore_nco_test
