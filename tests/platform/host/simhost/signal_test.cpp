// Signals: complex interleaving, contiguous and pointer access to the
// driver's output, unconnected inputs, initial zeros and kept values,
// pointers carried by a custom type.

#include "simhost/simulation.h"
#include "simhost_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using simhost::Model;
using simhost::Simulation;
using simhost_test::linesWith;

TEST(Signals, ComplexPortsInterleaveRealAndImaginaryPartsPerElement) {
  // Two complex int16 elements (1+2i, 3+4i) then (-5-6i, 7+8i), through a
  // region block that moves each part by its container.
  Model m("m");
  auto& x = m.addSource("m/x", simhost::fixdt(true, 16, 0), {1, 2, 3, 4, -5, -6, 7, 8}).width(2).complex();
  auto& r = m.addSFunction("m/r", "sh_region", {"1", "1"});
  auto& y = m.addRecorder("m/y");
  m.connect(x.out(0), r.in(0));
  m.connect(r.out(0), y.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  ASSERT_TRUE(sim.start());
  // Element pointers point at each element's real part; its imaginary part
  // follows it.
  SimStruct* S = sim.block("m/r").simstruct();
  ASSERT_TRUE(sim.step());
  InputPtrsType elements = ssGetInputPortSignalPtrs(S, 0);
  const int16_t* first = static_cast<const int16_t*>(elements[0]);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[1], 2);
  EXPECT_EQ(static_cast<const int16_t*>(elements[1]) - first, 2);
  ASSERT_TRUE(sim.step());
  ASSERT_TRUE(sim.terminate());
  std::vector<uint8_t> expected(8);
  const int16_t parts[] = {1, 2, 3, 4};
  std::memcpy(expected.data(), parts, 8);
  EXPECT_EQ(y.bytes()[0], expected);
  EXPECT_EQ(y.values(), (std::vector<double>{1, 2, 3, 4, -5, -6, 7, 8}));
}

TEST(Signals, ContiguousAndPointerAccessSeeTheDriversOutput) {
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {1, 2, 3, -1, -2, -3}).width(3);
  auto& byPointers = m.addSFunction("m/p", "sh_gain", {"2", "0"});
  auto& contiguous = m.addSFunction("m/c", "sh_gain", {"-1", "1"});
  auto& yp = m.addRecorder("m/yp");
  auto& yc = m.addRecorder("m/yc");
  m.connect(x.out(0), byPointers.in(0));
  m.connect(x.out(0), contiguous.in(0));
  m.connect(byPointers.out(0), yp.in(0));
  m.connect(contiguous.out(0), yc.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  EXPECT_EQ(yp.values(), (std::vector<double>{2, 4, 6, -2, -4, -6}));
  EXPECT_EQ(yc.values(), (std::vector<double>{-1, -2, -3, 1, 2, 3}));
  EXPECT_EQ(sim.block("m/c").input(0).width, 3);
  EXPECT_TRUE(sim.block("m/c").input(0).requiredContiguous);
  EXPECT_FALSE(sim.block("m/p").input(0).requiredContiguous);
}

TEST(Signals, UnconnectedInputsReadZerosAndAnswerNotConnected) {
  Model m("m");
  auto& g = m.addSFunction("m/g", "sh_gain", {"5", "0"});
  auto& y = m.addRecorder("m/y");
  auto& loose = m.addSFunction("m/loose", "sh_log_none", {"0", "1"});
  m.connect(g.out(0), y.in(0));
  (void)loose;
  Simulation sim(m);
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  EXPECT_EQ(y.values(), (std::vector<double>{0, 0}));
  SimStruct* S = sim.block("m/g").simstruct();
  EXPECT_EQ(ssGetInputPortConnected(S, 0), 0);
  EXPECT_EQ(ssGetOutputPortConnected(S, 0), 1);
  EXPECT_EQ(ssGetOutputPortConnected(sim.block("m/loose").simstruct(), 0), 0);
  EXPECT_EQ(ssGetInputPortConnected(sim.block("m/y").simstruct(), 0), 1);
}

TEST(Signals, OutputBuffersStartAtZeroAndKeepTheirValuesBetweenSteps) {
  // The logging block never writes its output: the recorder sees the
  // type's zero, then a value written once stays for the later steps; a new
  // start sets the buffer to zero again.
  Model m("m");
  auto& b = m.addSFunction("m/b", "sh_log_none", {"0", "1"});
  auto& y = m.addRecorder("m/y");
  m.connect(b.out(0), y.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(sim.step());
    *ssGetOutputPortRealSignal(sim.block("m/b").simstruct(), 0) = 7.5;
    ASSERT_TRUE(sim.step());
    ASSERT_TRUE(sim.step());
    ASSERT_TRUE(sim.terminate());
    EXPECT_EQ(y.values(), (std::vector<double>{0, 7.5, 7.5}));
    EXPECT_EQ(y.times(), (std::vector<double>{0, 1, 2}));
  }
}

TEST(Signals, CustomTypeCarriesThePointerFromProducerToConsumerUnchanged) {
  // Before any output ran, the consumer's input holds the type's registered
  // zero (the address of the module's zero value); then the producer's own
  // address, unchanged, with the value the producer set at that step. An
  // unconnected consumer reads the zero throughout.
  Model m("m");
  auto& consumer = m.addSFunction("m/c", "sh_custom", {"'consume'", "'Carrier'", "''", "''"});
  auto& producer = m.addSFunction("m/p", "sh_custom", {"'produce'", "'Carrier'", "''", "''"});
  m.addSFunction("m/u", "sh_custom", {"'consume'", "'Carrier'", "''", "''"});
  m.connect(producer.out(0), consumer.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  auto produced = linesWith(sim, "m/p produce ");
  ASSERT_EQ(produced.size(), 1u);
  std::string address = produced[0].substr(std::string("m/p produce ").size());
  EXPECT_EQ(linesWith(sim, "m/c "),
            (std::vector<std::string>{"m/c start zero", "m/c outputs " + address + " v=0", "m/c outputs " + address + " v=1"}));
  EXPECT_EQ(linesWith(sim, "m/u "), (std::vector<std::string>{"m/u start zero", "m/u outputs zero", "m/u outputs zero"}));
  EXPECT_EQ(sim.block("m/c").input(0).dataTypeName, "Carrier");
  EXPECT_EQ(sim.sortedOrder().front(), "m/p");
}

} // namespace
