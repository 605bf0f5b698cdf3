// The IP vector unroller, driven by the real vector unroll pass.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/corevalues.h"
#include "vorsk/ipblocks/ipblocks.h"
#include "vorsk/key_constants.h"
#include "vorsk/wire.h"

namespace ipblock_unroll_test {

using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::Wire;

class IPUnrollTest : public test_design::UnrollDesignTest {
protected:
  Model* top = nullptr;

  IPUnrollTest() {
    top = model("top");
    setParam(top, vorsk::A_SYNTH_CLOCK_FREQ, num(240000000));
  }

  PureValueRef keyed(const vorsk::StaticString& key, int c) {
    return PureValueRef(vorsk::PureTupleValue::get(key, num(c), ctx));
  }
  // An IP block with the parameters (value texts) and, per input, a source
  // of the short type.
  Block* ipBlock(const std::string& name, const vorsk::StaticString& type,
                 const std::vector<std::pair<std::string, std::string>>& params,
                 const std::vector<std::pair<PureValueRef, std::string>>& inputs) {
    Block* b = block(top, name, &type);
    for (const auto& [k, v] : params) b->setParam(str(k), pv(v));
    int n = 0;
    for (const auto& [port, shortType] : inputs) connect(sourceWire(top, name + "_in" + std::to_string(n++), shortType), b, port);
    return b;
  }
  // A wire of the block read by a sink that knows its type.
  void readOut(Block* b, const PureValueRef& wireName, const std::string& readerName, const std::string& shortType) {
    Wire* w = b->getWire(wireName);
    if (!w) w = Wire::create(*b, wireName);
    sink(top, readerName, w, shortType);
  }
  Block* find(const std::string& name) {
    for (Block& b : *top)
      if (text(b.getName()) == name) return &b;
    return nullptr;
  }
  std::string driverOf(Block* b, const PureValueRef& port) {
    const vorsk::Port* p = b->getPort(port);
    if (!p) return "-";
    return text(p->getWire().getBlock().getName()) + "." + text(p->getWire().getName());
  }
  std::vector<std::string> portNames(const Block* b) {
    std::vector<std::string> names;
    for (const vorsk::Port& p : b->ports()) names.push_back(text(p.getName()));
    return test_design::lines(names);
  }
  std::vector<std::string> wireNames(const Block* b) {
    std::vector<std::string> names;
    for (const Wire& w : *b) names.push_back(text(w.getName()));
    return test_design::lines(names);
  }
  // The CIC interpolator by 4 with two physical input and eight output
  // channels.
  Block* cic(const std::string& name, const std::string& inType) {
    Block* b = ipBlock(name, vorsk::A_CIC_BLOCK,
                       {{"cicInputRate", "10000000"}, {"cicRateFactor", "4"}, {"cicStageCount", "3"},
                        {"cicChannelCount", "48"}, {"cicDelayCount", "1"}, {"cicScaleType", "cicScaleInterp"},
                        {"note", "\"kept\""}},
                       {{key(vorsk::A_CIC_PORT_DATA), inType},
                        {key(vorsk::A_PORT_VALID), "u1.0"},
                        {key(vorsk::A_PORT_CHANNEL), "u8.0"},
                        {key(vorsk::A_CIC_PORT_BYPASS), "u1.0"}});
    Wire::create(*b, key(vorsk::A_WIRE_VALID));
    Wire::create(*b, key(vorsk::A_WIRE_CHANNEL));
    return b;
  }
};

TEST_F(IPUnrollTest, CicBecomesOneBlockWithAPortOrWirePerChannel) {
  Block* x = cic("X", "v2:s16.0");
  readOut(x, key(vorsk::A_CIC_WIRE_DATA), "r", "v8:s20.0");
  // A parameter holding a node reference is not copied.
  x->setParam(str("nodeRef"), *find("X_in0"));
  const std::vector<std::string> typesBefore = typeLines(*runTypePasses().types, *top);
  ASSERT_EQ(test_design::typeOf(typesBefore, "wire X.cicWireData"), "v8:s20.0");

  test_design::runUnrollPasses(design, {"UnrollVectorPass"});

  Block* nx = find("X");
  ASSERT_NE(nx, nullptr);
  EXPECT_NE(nx, x);
  EXPECT_EQ(text(nx->getParam(vorsk::A_BLOCK_TYPE)), "cicBlock");
  EXPECT_EQ(text(nx->getParam(str("note"))), "kept");
  EXPECT_EQ(text(nx->getParam(str("cicStageCount"))), "3");
  EXPECT_FALSE(nx->getParam(str("nodeRef")).valid());
  EXPECT_EQ(portNames(nx), test_design::lines({"0", "1", "cicPortBypass", "portChannel", "portValid"}));
  EXPECT_EQ(wireNames(nx), test_design::lines({"0", "1", "2", "3", "4", "5", "6", "7", "wireChannel", "wireValid"}));
  // The two input elements come from an unpack block of the source.
  EXPECT_EQ(driverOf(nx, num(0)), "(X vup).0");
  EXPECT_EQ(driverOf(nx, num(1)), "(X vup).1");
  EXPECT_EQ(driverOf(nx, key(vorsk::A_PORT_VALID)), "X_in1.out");
  EXPECT_EQ(driverOf(nx, key(vorsk::A_CIC_PORT_BYPASS)), "X_in3.out");
  // The reader of the vector output reads a pack block of wires 0 to 7 in
  // element order.
  Block& pack = const_cast<Block&>(find("r")->getPort(str("in"))->getWire().getBlock());
  for (int e = 0; e < 8; ++e) EXPECT_EQ(driverOf(&pack, num(e)), "X." + std::to_string(e)) << e;
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());

  // Typed again, the unrolled block gives the same output types per channel.
  const std::vector<std::string> typesAfter = typeLines(*runTypePasses().types, *top);
  for (int e = 0; e < 8; ++e) EXPECT_EQ(test_design::typeOf(typesAfter, "wire X." + std::to_string(e)), "s20.0") << e;
  EXPECT_EQ(test_design::typeOf(typesAfter, "port X.1"), "s16.0");
  EXPECT_EQ(test_design::typeOf(typesAfter, "wire X.wireValid"), "u1.0");
}

TEST_F(IPUnrollTest, TheReplacementIsNamedAfterTheSuffixWhileItIsBuilt) {
  Block* x = cic("X", "v2:s16.0");
  Wire::create(*x, key(vorsk::A_CIC_WIRE_DATA));
  vorsk::internal::IPVectorUnroller unroller(*x);
  EXPECT_EQ(unroller.originalWire(*x->getWire(key(vorsk::A_CIC_WIRE_DATA)), vorsk::VectorDecorSpec(8)),
            vorsk::VectorUnroller::ATTACH_OWN_TYPE);
  EXPECT_EQ(unroller.originalWire(*x->getWire(key(vorsk::A_WIRE_VALID)), vorsk::VectorDecorSpec(0)),
            vorsk::VectorUnroller::ATTACH_WHOLE);
  EXPECT_EQ(unroller.originalPort(*x->getPort(key(vorsk::A_CIC_PORT_DATA)), vorsk::VectorDecorSpec(2)),
            vorsk::VectorUnroller::ATTACH_OWN_TYPE);
  EXPECT_EQ(unroller.originalPort(*x->getPort(key(vorsk::A_CIC_PORT_BYPASS)), vorsk::VectorDecorSpec(0)),
            vorsk::VectorUnroller::ATTACH_WHOLE);
  unroller.preAttach(vorsk::VectorDecorSpec(8));
  EXPECT_NE(find("(X vunroll)"), nullptr);
  unroller.postAttach();
  EXPECT_EQ(find("(X vunroll)"), nullptr);
  ASSERT_NE(find("X"), nullptr);
  EXPECT_EQ(wireNames(find("X")), test_design::lines({"0", "1", "2", "3", "4", "5", "6", "7", "wireChannel", "wireValid"}));
}

TEST_F(IPUnrollTest, MixerAndNcoSignalsAreNamedByKeyAndChannel) {
  // Mixer: two physical input channels (48 channels), three frequency
  // channels (72 frequencies), with quadrature: three output channels.
  Block* mixer = ipBlock("mix", vorsk::A_MIXER_BLOCK,
                         {{"mixerInputRate", "10000000"}, {"mixerChannelCount", "48"}, {"mixerFreqCount", "72"}},
                         {{key(vorsk::A_MIXER_PORT_REAL), "v2:s1.15"},
                          {key(vorsk::A_MIXER_PORT_QUAD), "v2:s1.15"},
                          {key(vorsk::A_MIXER_PORT_SIN), "v3:s1.17"},
                          {key(vorsk::A_MIXER_PORT_COS), "v3:s1.17"}});
  readOut(mixer, key(vorsk::A_MIXER_WIRE_REAL), "mr", "v3:s3.32");
  readOut(mixer, key(vorsk::A_MIXER_WIRE_QUAD), "mq", "v3:s3.32");
  // NCO: output rate twice the clock, two channels: four physical channels.
  Block* nco = ipBlock("nco", vorsk::A_NCO_BLOCK,
                       {{"ncoOutputRate", "480000000"}, {"ncoAccumBitCount", "24"}, {"ncoPhaseData", "((1 2))"},
},
                       {{key(vorsk::A_NCO_PORT_PHASE), "v4:u24.0"},
                        {key(vorsk::A_NCO_PORT_SYNC), "v4:u1.0"},
                        {key(vorsk::A_NCO_PORT_BANK), "u8.0"}});
  nco->setParam(vorsk::A_NCO_OUTPUT_TYPE, type("s1.17"));
  readOut(nco, key(vorsk::A_NCO_WIRE_SIN), "ns", "v4:s1.17");
  readOut(nco, key(vorsk::A_NCO_WIRE_COS), "nc", "v4:s1.17");
  readOut(nco, key(vorsk::A_NCO_WIRE_BANK), "nb", "u8.0");

  test_design::runUnrollPasses(design, {"UnrollVectorPass"});

  std::vector<std::string> mixerPorts;
  for (const char* k : {"mixerPortReal", "mixerPortQuadrature"})
    for (int c = 0; c < 2; ++c) mixerPorts.push_back(std::string("(") + k + " " + std::to_string(c) + ")");
  for (const char* k : {"mixerPortSin", "mixerPortCos"})
    for (int c = 0; c < 3; ++c) mixerPorts.push_back(std::string("(") + k + " " + std::to_string(c) + ")");
  ASSERT_NE(find("mix"), nullptr);
  EXPECT_EQ(portNames(find("mix")), test_design::lines(mixerPorts));
  EXPECT_EQ(wireNames(find("mix")),
            test_design::lines({"(mixerWireReal 0)", "(mixerWireReal 1)", "(mixerWireReal 2)",
                                "(mixerWireQuadrature 0)", "(mixerWireQuadrature 1)", "(mixerWireQuadrature 2)"}));

  std::vector<std::string> ncoPorts = {"ncoPortBank"};
  std::vector<std::string> ncoWires = {"ncoWireBank"};
  for (int c = 0; c < 4; ++c) {
    ncoPorts.push_back("(ncoPortPhase " + std::to_string(c) + ")");
    ncoPorts.push_back("(ncoPortSync " + std::to_string(c) + ")");
    ncoWires.push_back("(ncoWireSin " + std::to_string(c) + ")");
    ncoWires.push_back("(ncoWireCos " + std::to_string(c) + ")");
  }
  ASSERT_NE(find("nco"), nullptr);
  EXPECT_EQ(portNames(find("nco")), test_design::lines(ncoPorts));
  EXPECT_EQ(wireNames(find("nco")), test_design::lines(ncoWires));
  EXPECT_EQ(driverOf(find("nb"), str("in")), "nco.ncoWireBank");
  // Each consumer of an element reads the wire of that channel.
  Block& sinPack = const_cast<Block&>(find("ns")->getPort(str("in"))->getWire().getBlock());
  for (int c = 0; c < 4; ++c) EXPECT_EQ(driverOf(&sinPack, num(c)), "nco.(ncoWireSin " + std::to_string(c) + ")");
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(IPUnrollTest, SignalsWhoseLengthDisagreesWithTheirClassAreNumberedByTheirOwn) {
  // A scalar bank input beside a vector data input stays whole; sine and
  // cosine of different lengths are each split by their own length.
  Block* fir = ipBlock("fir", vorsk::A_FIR_BLOCK,
                       {{"firChannelCount", "48"}, {"firInputRate", "10000000"}, {"firCoefs", "((1 2 3))"}},
                       {{key(vorsk::A_FIR_PORT_DATA), "v2:s1.15"}, {key(vorsk::A_FIR_PORT_BANK), "u2.0"}});
  fir->setParam(vorsk::A_FIR_COEFS_TYPE, type("s1.17"));
  readOut(fir, key(vorsk::A_FIR_WIRE_DATA), "fr", "v2:s4.32");
  Block* mixer = ipBlock("mix", vorsk::A_MIXER_BLOCK,
                         {{"mixerInputRate", "10000000"}, {"mixerChannelCount", "48"}, {"mixerFreqCount", "72"}},
                         {{key(vorsk::A_MIXER_PORT_REAL), "v2:s1.15"},
                          {key(vorsk::A_MIXER_PORT_SIN), "v3:s1.17"},
                          {key(vorsk::A_MIXER_PORT_COS), "v2:s1.17"}});
  (void)mixer;
  test_design::runUnrollPasses(design, {"UnrollVectorPass"});

  ASSERT_NE(find("fir"), nullptr);
  EXPECT_EQ(portNames(find("fir")), test_design::lines({"0", "1", "firPortBank"}));
  EXPECT_EQ(driverOf(find("fir"), key(vorsk::A_FIR_PORT_BANK)), "fir_in1.out");
  ASSERT_NE(find("mix"), nullptr);
  EXPECT_EQ(portNames(find("mix")),
            test_design::lines({"(mixerPortReal 0)", "(mixerPortReal 1)", "(mixerPortSin 0)", "(mixerPortSin 1)",
                                "(mixerPortSin 2)", "(mixerPortCos 0)", "(mixerPortCos 1)"}));
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(IPUnrollTest, ChannelViewAndScalarBlocks) {
  // A channel view with a data vector of 3: ports 0 to 2; its numbered
  // outputs keep their names and are attached whole.
  Block* view = ipBlock("view", vorsk::A_CHANVIEW_BLOCK, {}, {{key(vorsk::A_CHANVIEW_PORT_DATA), "v3:u4.0"}});
  readOut(view, num(0), "v0", "u4.0");
  readOut(view, num(1), "v1", "u4.0");
  // A scale block whose signals are all scalar is not touched.
  Block* scale = ipBlock("scale", vorsk::A_SCALE_BLOCK, {},
                         {{key(vorsk::A_SCALE_PORT_DATA), "s16.8"}});
  scale->setParam(vorsk::A_SCALE_OUTPUT_TYPE, type("s8.4"));
  readOut(scale, key(vorsk::A_SCALE_WIRE_DATA), "sr", "s8.4");
  readOut(scale, key(vorsk::A_SCALE_WIRE_OVERFLOW), "so", "u1.0");
  std::vector<std::string> scaleBefore;
  for (const std::string& line : test_design::structureLines(*top))
    if (line.find("scale") != std::string::npos) scaleBefore.push_back(line);

  test_design::runUnrollPasses(design, {"UnrollVectorPass"});

  ASSERT_NE(find("view"), nullptr);
  EXPECT_EQ(portNames(find("view")), test_design::lines({"0", "1", "2"}));
  EXPECT_EQ(wireNames(find("view")), test_design::lines({"0", "1"}));
  EXPECT_EQ(driverOf(find("v1"), str("in")), "view.1");
  std::vector<std::string> scaleAfter;
  for (const std::string& line : test_design::structureLines(*top))
    if (line.find("scale") != std::string::npos) scaleAfter.push_back(line);
  EXPECT_EQ(scaleAfter, scaleBefore);
  EXPECT_EQ(find("scale"), scale);
}

TEST(IPRegistration, SixClassesGetTheirTypeRuleAndTheIPUnroller) {
  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();
  vorsk::Design design(ctx);
  Model* top = Model::create(design, "top");
  struct Row {
    const vorsk::StaticString* blockType;
    bool (*isRule)(const vorsk::TypeInferHandler2*);
  };
  const std::vector<Row> rows = {
      {&vorsk::A_CIC_BLOCK, [](const vorsk::TypeInferHandler2* h) { return dynamic_cast<const vorsk::internal::CICTypeHandler*>(h) != nullptr; }},
      {&vorsk::A_FIR_BLOCK, [](const vorsk::TypeInferHandler2* h) { return dynamic_cast<const vorsk::internal::FIRTypeHandler*>(h) != nullptr; }},
      {&vorsk::A_SCALE_BLOCK, [](const vorsk::TypeInferHandler2* h) { return dynamic_cast<const vorsk::internal::ScaleTypeHandler*>(h) != nullptr; }},
      {&vorsk::A_MIXER_BLOCK, [](const vorsk::TypeInferHandler2* h) { return dynamic_cast<const vorsk::internal::MixerTypeHandler*>(h) != nullptr; }},
      {&vorsk::A_NCO_BLOCK, [](const vorsk::TypeInferHandler2* h) { return dynamic_cast<const vorsk::internal::NCOTypeHandler*>(h) != nullptr; }},
      {&vorsk::A_CHANVIEW_BLOCK, [](const vorsk::TypeInferHandler2* h) { return dynamic_cast<const vorsk::internal::ChanViewTypeHandler*>(h) != nullptr; }},
  };
  for (const Row& row : rows) {
    Block* b = Block::create(*top, row.blockType->get(ctx)->getString());
    b->setParam(vorsk::A_BLOCK_TYPE, PureValueRef(*row.blockType));
    EXPECT_TRUE(row.isRule(b->getHandler<vorsk::TypeInferHandler2>())) << row.blockType->get(ctx)->getString();
    std::unique_ptr<vorsk::VectorUnroller> unroller(b->getHandler<vorsk::VectorUnrollHandler>()->createUnroller(*b));
    EXPECT_NE(dynamic_cast<vorsk::internal::IPVectorUnroller*>(unroller.get()), nullptr);
  }
}

} // namespace ipblock_unroll_test
