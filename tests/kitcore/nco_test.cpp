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
#include "mqx_common/options.h"

namespace kitcore_nco_test {

using kitcore_testing::KitcoreModel;

struct NcoParams {
  std::string type = "'sfix16'";
  std::string fraction = "15";
  std::string accumulator = "20";
  std::string rate = "50";
  std::string table = "[0 0 0 0 0 0]";
  std::vector<mwSize> tableDims;  // when given: a zero array of these dimensions in place of `table`
  std::string mode = "'Read/Write'";
  std::string expose = "'off'";
  std::string clock = "200";  // the Signals block's "freq"; empty: no Signals block
  std::string addressWidth;    // the Control block's "addrwidth"; empty: no Control block
};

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

std::vector<std::string> dialog(const NcoParams& p) {
  return {p.type, p.fraction, p.accumulator, p.rate, p.table, p.mode, p.expose};
}

struct SizingCase {
  const char* name;
  NcoParams params;
  std::string error;                 // empty: sizing succeeds
  std::vector<std::string> inputs;   // "<width>:<type>" per port
  std::vector<std::string> outputs;
};

std::vector<std::string> describe(const std::vector<simhost::PortInfo>& ports) {
  std::vector<std::string> out;
  for (const auto& p : ports) out.push_back(std::to_string(p.width) + ":" + p.dataTypeName);
  return out;
}

NcoParams with(std::function<void(NcoParams&)> change) {
  NcoParams p;
  change(p);
  return p;
}

TEST(KitcoreNco, SizingChecksAndPortLayouts) {
  const std::string nonInteger =
      " between outputs.\nOnly an integer ratio of (Clock Frequency) / (Output Sample Rate) is supported. Please "
      "check that these two parameters are defined to sufficient precision such that this ratio is an integer.";
  const std::vector<std::string> base4 = {"1:uint8", "1:boolean", "2:ufix20", "2:boolean"};
  const std::vector<std::string> out4 = {"2:sfix16_En15", "2:sfix16_En15", "1:boolean", "1:uint8"};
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
    simhost::Model model("top");
    addDesignBlocks(model, c.params);
    auto& block = model.addSFunction("top/NCO", "mqx_nco", dialog(c.params));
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
    ASSERT_TRUE(sizes.ok) << sizes.error;
    EXPECT_EQ(describe(sizes.inputs), c.inputs);
    EXPECT_EQ(describe(sizes.outputs), c.outputs);
    EXPECT_EQ(sizes.sampleTimes, 1);
    EXPECT_EQ(sizes.pwork, 1);
    for (const auto& in : sizes.inputs) {
      EXPECT_TRUE(in.directFeedthrough);
      EXPECT_TRUE(in.requiredContiguous);
    }
  }
}

} // namespace kitcore_nco_test
