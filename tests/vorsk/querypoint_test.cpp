// Query points: model inputs and outputs and the ports and wires of
// external-interface blocks, checked against the design when they are made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"
#include "vorsk/util.h"

namespace querypoint_test {

using vorsk::Block;
using vorsk::Model;
using vorsk::util::QueryPoint;
using Strings = std::vector<std::string>;

class QueryPointTest : public test_design::DesignTest {
protected:
  // M: input block "in" with wire "a", output block "out" with port "y";
  // Bare: no input or output block. Top refers to M through mb.
  QueryPointTest() {
    m = model("M");
    bare = model("Bare");
    top = model("Top");
    Block* in = inputBlock(m, "in", {"a"});
    connect(in->getWire(str("a")), outputBlock(m, "out"), "y");
    mb = modelBlock(top, "mb", m);
  }
  Model *m, *bare, *top;
  Block* mb;
};

// A model boundary keeps its model, chain, name, direction and unrolling
// state whether or not the name exists; a missing name is reported once.
TEST_F(QueryPointTest, ModelBoundariesAreCompleteWithOrWithoutTheirError) {
  struct Row {
    const char* model;
    const char* name;
    QueryPoint::IoType io;
    QueryPoint::UnrollingState state;
    Strings messages;
  };
  const Row rows[] = {
      {"M", "y", QueryPoint::IO_TYPE_OUTPUT, QueryPoint::NOT_UNROLLED, {}},
      {"M", "a", QueryPoint::IO_TYPE_INPUT, QueryPoint::UNROLLED, {}},
      {"M", "a", QueryPoint::IO_TYPE_OUTPUT, QueryPoint::NOT_UNROLLED,
       {"QUERY_POINT_INVALID_OUTPUT{model=M,outputName=a}"}},
      {"M", "y", QueryPoint::IO_TYPE_INPUT, QueryPoint::UNROLLED, {"QUERY_POINT_INVALID_INPUT{inputName=y,model=M}"}},
      {"Bare", "y", QueryPoint::IO_TYPE_OUTPUT, QueryPoint::UNROLLED,
       {"QUERY_POINT_INVALID_OUTPUT{model=Bare,outputName=y}"}},
      {"Bare", "a", QueryPoint::IO_TYPE_INPUT, QueryPoint::NOT_UNROLLED,
       {"QUERY_POINT_INVALID_INPUT{inputName=a,model=Bare}"}},
  };
  const vorsk::util::RefChain chain{mb};
  for (const Row& r : rows) {
    listener.clear();
    const Model* model = design.getModel(str(r.model));
    QueryPoint point(*model, chain, str(r.name), r.io, r.state);
    const std::string what = std::string(r.model) + " " + r.name + " " + std::to_string(r.io);
    EXPECT_EQ(listener.lines(), r.messages) << what;
    EXPECT_EQ(point.getQueryPointType(), QueryPoint::QP_TYPE_MODEL_BOUNDARY) << what;
    EXPECT_EQ(&point.getModel(), model) << what;
    EXPECT_EQ(point.getRefChain(), chain) << what;
    const QueryPoint::QPInfoModelIO info = point.getModelIOInfo();
    EXPECT_EQ(info.getIoName().get_ptr(), str(r.name).get_ptr()) << what;
    EXPECT_EQ(info.getIoType(), r.io) << what;
    EXPECT_EQ(info.getUnrollingState(), r.state) << what;
  }
}

// Ports and wires of external-interface blocks; on another block the point
// is reported and still made.
TEST_F(QueryPointTest, ExternalInterfacePointsAreCompleteWithOrWithoutTheirError) {
  Block* ext = block(m, "ext", &vorsk::A_EXT_IFACE_BLOCK);
  Block* delay = block(m, "dl", &vorsk::A_DELAY_BLOCK);
  Block* untyped = block(m, "untyped");
  const vorsk::Port* extPort = connect(m->getInputBlock()->getWire(str("a")), ext, "p");
  const vorsk::Port* delayPort = connect(m->getInputBlock()->getWire(str("a")), delay, "p");
  const vorsk::Wire* extWire = wire(ext, "w");
  const vorsk::Wire* delayWire = wire(delay, "w");
  const vorsk::Wire* untypedWire = wire(untyped, "w");
  const vorsk::util::RefChain chain{mb};

  struct Row {
    const vorsk::Port* port;  // the point is the port when set, else the wire
    const vorsk::Wire* wire;
    const Block* block;
    Strings messages;
  };
  const Row rows[] = {
      {extPort, nullptr, ext, {}},
      {nullptr, extWire, ext, {}},
      {delayPort, nullptr, delay, {"QUERY_POINT_UNSUPPORTED_BLOCK_TYPE{block=dl,blockType=delayBlock,model=M}"}},
      {nullptr, delayWire, delay, {"QUERY_POINT_UNSUPPORTED_BLOCK_TYPE{block=dl,blockType=delayBlock,model=M}"}},
      {nullptr, untypedWire, untyped,
       {"QUERY_POINT_UNSUPPORTED_BLOCK_TYPE{block=untyped,blockType=*INVALID*,model=M}"}},
  };
  for (const Row& r : rows) {
    listener.clear();
    const QueryPoint point = r.port ? QueryPoint(*r.port, chain) : QueryPoint(*r.wire, chain);
    const std::string what = test_design::elementName(*r.block) + (r.port ? " port" : " wire");
    EXPECT_EQ(listener.lines(), r.messages) << what;
    EXPECT_EQ(point.getQueryPointType(),
              r.port ? QueryPoint::QP_TYPE_EXT_IP_BLOCK_INPUT : QueryPoint::QP_TYPE_EXT_IP_BLOCK_OUTPUT)
        << what;
    EXPECT_EQ(&point.getModel(), m) << what;
    EXPECT_EQ(point.getRefChain(), chain) << what;
    const QueryPoint::QPInfoExtIpBlockIO info = point.getExtIpIOInfo();
    EXPECT_EQ(&info.getBlock(), r.block) << what;
    EXPECT_EQ(info.getIoName().get_ptr(), (r.port ? r.port->getName() : r.wire->getName()).get_ptr()) << what;
    EXPECT_EQ(info.getIoType(), r.port ? QueryPoint::IO_TYPE_INPUT : QueryPoint::IO_TYPE_OUTPUT) << what;
  }
}

// The chain and the information come back as separate copies.
TEST_F(QueryPointTest, CopiesAreIndependentOfTheQueryPoint) {
  vorsk::util::RefChain chain{mb};
  QueryPoint point(*m, chain, str("y"), QueryPoint::IO_TYPE_OUTPUT, QueryPoint::UNROLLED);
  chain.clear();  // the query point holds its own copy
  vorsk::util::RefChain copy = point.getRefChain();
  ASSERT_EQ(copy, vorsk::util::RefChain{mb});
  copy.push_back(mb);
  copy.front() = nullptr;
  EXPECT_EQ(point.getRefChain(), vorsk::util::RefChain{mb});

  QueryPoint::QPInfoModelIO info = point.getModelIOInfo();
  QueryPoint::QPInfoModelIO other(str("a"), QueryPoint::IO_TYPE_INPUT, QueryPoint::NOT_UNROLLED);
  info = other;
  EXPECT_EQ(info.getIoName().get_ptr(), str("a").get_ptr());
  EXPECT_EQ(info.getIoType(), QueryPoint::IO_TYPE_INPUT);
  EXPECT_EQ(point.getModelIOInfo().getIoName().get_ptr(), str("y").get_ptr());
  EXPECT_EQ(point.getModelIOInfo().getUnrollingState(), QueryPoint::UNROLLED);

  const Block* ext = block(m, "ext", &vorsk::A_EXT_IFACE_BLOCK);
  QueryPoint::QPInfoExtIpBlockIO extInfo(ext, str("p"), QueryPoint::IO_TYPE_INPUT);
  QueryPoint::QPInfoExtIpBlockIO copied(extInfo);
  extInfo = QueryPoint::QPInfoExtIpBlockIO(mb, str("q"), QueryPoint::IO_TYPE_OUTPUT);
  EXPECT_EQ(&copied.getBlock(), ext);
  EXPECT_EQ(copied.getIoName().get_ptr(), str("p").get_ptr());
  EXPECT_EQ(&extInfo.getBlock(), mb);
}

// The information of the other kind, and a block record without a block,
// end the process.
TEST_F(QueryPointTest, AccessorsOfTheWrongKindEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QueryPoint boundary(*m, {}, str("y"), QueryPoint::IO_TYPE_OUTPUT, QueryPoint::NOT_UNROLLED);
  const vorsk::Wire* extWire = wire(block(m, "ext", &vorsk::A_EXT_IFACE_BLOCK), "w");
  const QueryPoint external(*extWire, {});
  EXPECT_EXIT(boundary.getExtIpIOInfo(), ::testing::ExitedWithCode(1),
              "^VORSK restriction: 'mQueryPointType == QP_TYPE_EXT_IP_BLOCK_INPUT \\|\\| "
              "mQueryPointType == QP_TYPE_EXT_IP_BLOCK_OUTPUT'");
  EXPECT_EXIT(external.getModelIOInfo(), ::testing::ExitedWithCode(1),
              "^VORSK restriction: 'mQueryPointType == QP_TYPE_MODEL_BOUNDARY'");
  const QueryPoint::QPInfoExtIpBlockIO noBlock(nullptr, str("p"), QueryPoint::IO_TYPE_INPUT);
  EXPECT_EXIT(noBlock.getBlock(), ::testing::ExitedWithCode(1), "^VORSK restriction: 'blockPtr != nullptr'");
}

} // namespace querypoint_test
