// The streaming-interface block: its fixed port layout, the type of its
// fourth signal following input 4, the kind check and its silent outputs.

#include <gtest/gtest.h>

#include "kitcore_support.h"

namespace kitcore_mdst_test {

using kitcore_testing::KitcoreModel;

// top/M of the kind, fed by six sources (input 4 the given type), each
// output recorded.
void buildMdstModel(KitcoreModel& m, const std::string& kind, const simhost::DataType& fourth) {
  // Dialog entries are MATLAB expressions, so the kind gets its own quotes to arrive as text; a
  // bare 3 would arrive as a number.
  auto& b = m.model().addSFunction("top/M", "mqx_mdst", {"'" + kind + "'", "0", "0"});
  // Index 3 is the input that the tests count as the fourth, the one whose type the caller
  // chooses.
  const simhost::DataType types[] = {simhost::booleanType(), simhost::namedType("uint8"), simhost::booleanType(),
                                     fourth, simhost::booleanType(), simhost::booleanType()};
  // Source, port and recorder share the index p, so output p can later be found as "top/r" plus p.
  // The samples 1, 0, 1 are not all zero, so an output that copied its input would show up in the
  // recordings.
  for (int p = 0; p < 6; ++p) {
    auto& s = m.model().addSource("top/s" + std::to_string(p), types[p], {1, 0, 1});
    m.model().connect(s.out(0), b.in(p));
    auto& r = m.model().addRecorder("top/r" + std::to_string(p));
    m.model().connect(b.out(p), r.in(0));
  }
}

TEST(KitcoreMdst, SinkAndSourceDeclareTheSamePortsAndInput4SetsOutput4) {
  std::vector<std::vector<std::string>> layouts;
  for (const std::string kind : {"MDSTSink", "MDSTSource"}) {
    KitcoreModel m;
    buildMdstModel(m, kind, simhost::fixdt(true, 12, 0));
    ASSERT_TRUE(m.compile()) << kind;
    const simhost::CompiledBlock b = m.sim().block("top/M");
    // The port counts are asserted because the loop below indexes six ports on each side.
    ASSERT_EQ(b.numInputs(), 6);
    ASSERT_EQ(b.numOutputs(), 6);
    std::vector<std::string> names;
    for (int p = 0; p < 6; ++p) {
      EXPECT_EQ(b.input(p).width, 1);
      EXPECT_EQ(b.output(p).width, 1);
      EXPECT_TRUE(b.input(p).directFeedthrough);
      EXPECT_TRUE(b.input(p).requiredContiguous);
      // Names alternate input and output: port p fills entries 2p and 2p + 1. The fourth port is
      // thus at entries 6 and 7, both sfix12 here.
      names.push_back(b.input(p).dataTypeName);
      names.push_back(b.output(p).dataTypeName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"boolean", "boolean", "uint8", "uint8", "boolean", "boolean", "sfix12",
                                               "sfix12", "boolean", "boolean", "boolean", "boolean"}))
        << kind;
    layouts.push_back(names);
  }
  // Entry 0 is the sink and entry 1 the source. A failed ASSERT in the loop leaves the test, so
  // both entries exist when this line is reached.
  EXPECT_EQ(layouts[0], layouts[1]);
}

TEST(KitcoreMdst, OutputsAreNeverWritten) {
  KitcoreModel m;
  buildMdstModel(m, "MDSTSource", simhost::fixdt(true, 12, 0));
  ASSERT_TRUE(m.compile());
  ASSERT_TRUE(m.sim().run(3)) << m.sim().errorText();
  for (int p = 0; p < 6; ++p) {
    // The cast is unchecked: the path has to name a recorder, as buildMdstModel sets it up.
    const auto& r = static_cast<simhost::Recorder&>(*m.model().find("top/r" + std::to_string(p)));
    const std::vector<long long> values = r.storedIntegers();
    // Three steps give three values. Without this check an empty recording would pass the loop
    // below.
    ASSERT_EQ(values.size(), 3u);
    for (long long v : values) EXPECT_EQ(v, 0) << "output " << p;
  }
}

TEST(KitcoreMdst, OtherKindTextsAreUnknown) {
  // The match is on the exact text: a change of case, a trailing blank, a shortened name and an
  // empty text are all refused.
  for (const std::string kind : {"mdstsink", "MDSTSink ", "MDSTsource", "", "Sink"}) {
    simhost::Model model("top");
    model.addSFunction("top/M", "mqx_mdst", {"'" + kind + "'", "0", "0"});
    simhost::Simulation sim(model);
    const simhost::SizesOnlyResult sizes = sim.sizesOnlyCall("top/M");
    // An unknown kind is not an error at sizing: the block succeeds with no ports declared, and
    // the message comes when the simulation runs.
    EXPECT_TRUE(sizes.ok) << "'" << kind << "': no error at sizing";
    EXPECT_TRUE(sizes.inputs.empty()) << kind;
    EXPECT_TRUE(sizes.outputs.empty()) << kind;
    EXPECT_FALSE(sim.run(1)) << kind;
    EXPECT_EQ(sim.errorText(), "Couldn't initialise Meridel Streaming block.") << kind;
  }
  // A kind that is not text at all.
  simhost::Model model("top");
  model.addSFunction("top/M", "mqx_mdst", {"3", "0", "0"});
  simhost::Simulation sim(model);
  EXPECT_FALSE(sim.run(1));
  EXPECT_EQ(sim.errorText(), "Couldn't initialise Meridel Streaming block.");
}

} // namespace kitcore_mdst_test
