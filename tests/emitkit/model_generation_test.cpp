// One model instance generated on its own: the instance of each chain of a
// hierarchy with its interface before unrolling, its latency, and what
// stays once the scratch design is gone; the latency of a handle's time
// steps; the nets of query points.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emitkit/generation_impl.h"
#include "emitkit/resource_usage.h"
#include "emitkit/vorsk_generation.h"
#include "generation_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/modelgen_database.h"
#include "mqx_common/netlist.h"
#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"
#include "vorsk/util.h"

namespace model_generation_test {

using namespace emitkit_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Small designs are built in the fixture's source design, generated through a CModelGenContext,
// and the resulting handle, core model and database entry are checked against each other.
// buildHierarchy gives one model two instances with different input types, so what is generated
// depends on the chain of blocks passed along with the model. The latency table needs no
// generation, as its handles are put together by hand. The query point test evaluates the core
// model and compares the nets it finds with the evaluated values.
class ModelGeneration : public GenerationTest {
protected:
  // sub: y = v * v, its input typed only by its instances. mid: x into an
  // instance of sub. top: a vector into mid, an unsigned scalar into a
  // second instance of sub.
  void buildHierarchy() {
    sub = modelIn(design, "sub", false);
    vorsk::Block* subIn = block(sub, "in", vorsk::A_INPUT_BLOCK);
    Wire* v = wire(subIn, "v");
    // Both operands are the same wire, so the type of the result follows from the type of v alone.
    output(sub, "y", prim(sub, "sq", vorsk::A_MULT_BLOCK, {v, v}));

    mid = modelIn(design, "mid", false);
    vorsk::Block* midIn = block(mid, "in", vorsk::A_INPUT_BLOCK);
    sub1 = instance(mid, "sub1", sub, "v", wire(midIn, "x"));
    output(mid, "y", sub1->getWire(str("y")));

    top = modelIn(design, "top", true);
    vorsk::Block* topIn = block(top, "in", vorsk::A_INPUT_BLOCK);
    Wire* x1 = wire(topIn, "x1");
    Wire* x2 = wire(topIn, "x2");
    // The two pins are the only places where the hierarchy states a type. The vector type reaches
    // sub through mid1 and sub1, the scalar type through sub2.
    pin(top, "pin1", x1, shortTypes.type("v2:s8.4"));
    pin(top, "pin2", x2, type(ufix(6, 0)));
    mid1 = instance(top, "mid1", mid, "x", x1);
    sub2 = instance(top, "sub2", sub, "v", x2);
    output(top, "y1", mid1->getWire(str("y")));
    output(top, "y2", sub2->getWire(str("y")));
  }
  // Ties a block to the model it instantiates through the model node parameter, then feeds its one
  // input. The output wire y is created here because the callers fetch it with getWire right
  // after.
  vorsk::Block* instance(vorsk::Model* m, const std::string& name, vorsk::Model* of, const std::string& port, Wire* in) {
    vorsk::Block* b = block(m, name, vorsk::A_MODEL_BLOCK);
    b->setParam(key(vorsk::A_MODEL_NODE), *of);
    connect(in, b, port);
    wire(b, "y");
    return b;
  }
  // The pinned wire goes to port number 0, not to a named port.
  void pin(vorsk::Model* m, const std::string& name, Wire* w, const PureValueRef& t) {
    vorsk::Block* p = block(m, name, vorsk::A_TYPE_PIN_BLOCK);
    set(p, vorsk::A_TYPE_PIN_TYPE, t);
    connect(w, p, 0);
  }
  static std::vector<std::string> texts(const std::vector<PureValueRef>& values) {
    std::vector<std::string> out;
    for (const PureValueRef& v : values) out.push_back(v->toString());
    return out;
  }

  test_design::DesignBuilder shortTypes{design};
  // These stay null until buildHierarchy runs; the tests that build their own models must not use
  // them.
  vorsk::Model* sub = nullptr;
  vorsk::Model* mid = nullptr;
  vorsk::Model* top = nullptr;
  vorsk::Block* sub1 = nullptr;
  vorsk::Block* mid1 = nullptr;
  vorsk::Block* sub2 = nullptr;
};

TEST_F(ModelGeneration, EachInstanceIsGeneratedWithItsInterfaceBeforeUnrolling) {
  buildHierarchy();
  struct Row {
    const char* what;
    // Outermost block first: mid1 lies in top, and sub1 lies in mid, the model of mid1.
    std::vector<const vorsk::Block*> chain;
    std::string inputType;
    std::vector<std::string> inputs;
    // The names a port was split into; empty when the port was not split, so a scalar has no
    // pieces although it still has one input.
    std::vector<std::string> pieces;
  };
  const std::vector<Row> rows{
      {"through mid, a vector", {mid1, sub1}, "v2:s8.4", {"(v 0)", "(v 1)"}, {"(v 0)", "(v 1)"}},
      {"directly, a scalar", {sub2}, "u6.0", {"v"}, {}},
  };
  // Both rows generate sub in the same context, so the lookups by sub further down must give the
  // core of the current row, not that of the row before.
  vorsk::CModelGenContext context;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::size_t modelsBefore = design.size();
    vorsk::ScheduledModelHandle handle = vorsk::runModelGeneration(context, *sub, row.chain);
    ASSERT_TRUE(handle.valid());
    EXPECT_EQ(design.size(), modelsBefore) << "the source design is not changed";
    // Compared without regard to order; the order of the pieces is checked through the unroll
    // mappings below.
    EXPECT_THAT(texts(handle.getInputNames()), ::testing::UnorderedElementsAreArray(row.inputs));

    // The interface before unrolling.
    ASSERT_NE(handle.getOriginalModelTypes(), nullptr);
    ASSERT_NE(handle.getOriginalModelDomains(), nullptr);
    // The handle keeps the type from before the split: v2:s8.4 for v, although the inputs are by
    // now called (v 0) and (v 1).
    EXPECT_EQ(test_design::typeText(handle.getOriginalModelTypes()->getInputPortType(str("v"))), row.inputType);
    EXPECT_TRUE(handle.getOriginalModelTypes()->getOutputPortType(str("y")).valid());
    EXPECT_EQ(handle.getOriginalModelDomains()->toValue(),
              vorsk::generation_internal::getOriginalModelDomains(*sub, row.chain).toValue());
    EXPECT_THAT(texts(handle.getInputUnrollMappings().getUnrolledPortNameList(str("v"))),
                ::testing::ElementsAreArray(row.pieces));
    // y is v times v, so it splits as v does: two pieces for the vector, none for the scalar.
    EXPECT_EQ(handle.getOutputUnrollMappings().getUnrolledPortNameList(str("y")).size(), row.pieces.size());

    // The core model, recorded under the source model through the redirect.
    const vorsk::CModelDatabaseHandle database = context.getCModelDatabase();
    CModel* core = database.getCModel(sub);
    ASSERT_NE(core, nullptr);
    // Two ways to the core must agree: the lookup by source model, and the generation info carried
    // in the handle, which is decoded with the same database.
    EXPECT_EQ(vorsk::ScheduledModelGenerationInfo::fromValue(database, handle.getGenerationInfoValue()).getCModel(), core);
    // A positive latency makes the next comparison meaningful, since getLatency also uses 0 and -1
    // for tables without a proper answer.
    EXPECT_GT(core->inputToOutputLatency(true), 0);
    EXPECT_EQ(vorsk::getLatency(handle), core->inputToOutputLatency(true));
    EXPECT_EQ(core->GetInputDataPorts().size(), row.inputs.size());

    // The scratch design is gone; the entry lives on.
    const mqx::ModelDatabase& db = *database.database();
    const mqx::GeneratedCore* entry = db.core(db.indexOf(sub));
    ASSERT_NE(entry, nullptr);
    // The entry outlives the design it was generated from, so its pointer to that design has to be
    // cleared.
    EXPECT_EQ(entry->design, nullptr);
    // Collects every node recorded under the entry of sub. A node of the scratch copy left here
    // would point into a design that no longer exists.
    std::vector<const vorsk::Node*> recorded;
    for (const auto& [node, index] : db.records())
      if (index == db.indexOf(sub)) recorded.push_back(node);
    EXPECT_THAT(recorded, ElementsAre(sub)) << "the copy's record went with it";
    EXPECT_FALSE(context.getInputCorrespondFuName(sub, handle.getInputNames()[0]).empty());
    const osrla_api::ResourceUsage usage = osrla_api::getResourceUsage(context, handle);
    EXPECT_EQ(usage, core->GetResourceUsage());
    // The multiplier may be built from DSP blocks or from LUTs, so only the sum of the two is
    // required to be positive.
    EXPECT_GT(usage.get(osrla_api::ResourceUsage::DSP_BLOCKS) + usage.get(osrla_api::ResourceUsage::LUTS), 0);
  }
}

TEST_F(ModelGeneration, ThePreparedScratchDesignMustHoldOneInstance) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A model without outputs: its instance in the scratch design is dead and
  // removed before generation.
  vorsk::Model* silent = modelIn(design, "silent", false);
  vorsk::Block* in = block(silent, "in", vorsk::A_INPUT_BLOCK);
  Wire* a = wire(in, "a");
  pin(silent, "pin", a, type(sfix(8, 0)));
  // The output block gets no ports, so nothing in the model leads to an output.
  block(silent, "out", vorsk::A_OUTPUT_BLOCK);
  EXPECT_EXIT(
      {
        vorsk::CModelGenContext context;
        vorsk::runModelGeneration(context, *silent, {});
      },
      ::testing::ExitedWithCode(100), "newRefChain.size\\(\\) == 1(.|\n)*src/emitkit/vorsk_generation");
}

// ---------------------------------------------------------------- latency of time steps

TEST_F(ModelGeneration, TheLatencyOfATableOfTimeSteps) {
  struct Row {
    const char* what;
    std::vector<int> inputs;
    std::vector<int> outputs;
    int latency;
  };
  // Latency is the common output step minus the common input step: 7 - 2 = 5. A side without ports
  // counts as step -1, so no inputs gives 4 - (-1) = 5, no outputs gives -1 - 3 = -4, and neither
  // gives 0. Steps that differ within one side give -1, whatever the other side holds. Outputs
  // before inputs stay negative: 2 - 6 = -4.
  const std::vector<Row> rows{
      {"equal inputs", {2, 2}, {7}, 5},
      {"differing inputs", {2, 3}, {7}, -1},
      {"differing inputs, no outputs", {2, 3}, {}, -1},
      {"differing outputs", {0}, {4, 5}, -1},
      {"no inputs", {}, {4}, 5},
      {"no inputs or outputs", {}, {}, 0},
      {"no outputs", {3}, {}, -4},
      {"several equal outputs", {1}, {3, 3, 3}, 2},
      {"outputs before inputs", {6}, {2}, -4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    vorsk::ScheduledModelPortList::NameList inputs, outputs;
    vorsk::ScheduledModelTimesteps::TimestepMap inputSteps, outputSteps;
    for (std::size_t i = 0; i < row.inputs.size(); ++i) {
      // Inputs are named i0, i1 and so on, outputs o0, o1; the separate prefixes let the last
      // check ask for an input's name among the outputs.
      inputs.push_back(str("i" + std::to_string(i)));
      inputSteps[inputs.back()] = row.inputs[i];
    }
    for (std::size_t i = 0; i < row.outputs.size(); ++i) {
      outputs.push_back(str("o" + std::to_string(i)));
      outputSteps[outputs.back()] = row.outputs[i];
    }
    // The generation info is a null value and the types and domains are empty, so the time steps
    // are all that the latency can come from.
    const vorsk::ScheduledModelHandle handle = vorsk::ScheduledModelHandle::createScheduledModelHandle(
        PureValueRef(), vorsk::ScheduledModelPortList(inputs, outputs),
        vorsk::ScheduledModelTypes::createScheduledModelTypes({}, {}),
        vorsk::ScheduledModelDomains::createScheduledModelDomains({}, {}),
        vorsk::ScheduledModelTimesteps(inputSteps, outputSteps));
    EXPECT_EQ(vorsk::getLatency(handle), row.latency);
    for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(vorsk::getInputTimestep(handle, inputs[i]), row.inputs[i]);
    for (std::size_t i = 0; i < outputs.size(); ++i)
      EXPECT_EQ(vorsk::getOutputTimestep(handle, outputs[i]), row.outputs[i]);
    // A name without a step gives -1, the same value the latency table uses for an empty side.
    EXPECT_EQ(vorsk::getInputTimestep(handle, str("unknown")), -1);
    EXPECT_EQ(vorsk::getOutputTimestep(handle, str("i0")), -1) << "inputs are not outputs";
  }
}

// ---------------------------------------------------------------- query points

TEST_F(ModelGeneration, QueryPointsFindTheNetsOfTheModelsInputsAndOutputs) {
  vorsk::Model* m = modelIn(design, "q", true);
  input(m, "a", sfix(8, 4));
  input(m, "b", ufix(5, 0));
  Wire* a = m->getBlock(str("in"))->getWire(str("a"));
  Wire* b = m->getBlock(str("in"))->getWire(str("b"));
  output(m, "sum", prim(m, "s", vorsk::A_ADD_BLOCK, {a, b}));
  output(m, "prod", prim(m, "p", vorsk::A_MULT_BLOCK, {a, b}));
  vorsk::CModelGenContext context;
  // Generation comes before any query, because the query points are resolved against the core
  // model and the correspondences it leaves in the context.
  vorsk::runRemainingGeneration(context, design);
  CModel* core = context.getCModelDatabase().getCModel(m);
  ASSERT_NE(core, nullptr);

  using QP = vorsk::util::QueryPoint;
  auto netOf = [&](const vorsk::Model& model, const char* name, QP::IoType io) {
    // The empty chain places the point in the model itself rather than in an instance further
    // down.
    const QP point(model, {}, str(name), io, QP::NOT_UNROLLED);
    return vorsk::findQueryPointNet(context, point);
  };
  // Evaluated with a = -1.25 and b = 19.
  mqx::Evaluator evaluator(*core);
  const std::vector<CFuncUnit::Port*> inputs = core->GetInputDataPorts();
  ASSERT_EQ(inputs.size(), 2u);
  // Inputs are set by position, so the order is pinned here: index 0 is a, index 1 is b.
  ASSERT_EQ(inputs[0]->GetUnit()->GetName(), "a");
  // The type of a has 4 fraction bits, so -1.25 is -1.25 * 16 = -20. The mask turns it into the
  // 12-bit two's complement pattern 4096 - 20 = 4076, which is also what the net is expected to
  // hold below.
  evaluator.setInput(0, (-20L) & 0xfff);
  evaluator.setInput(1, 19L);
  evaluator.evaluate();
  CNet* aNet = netOf(*m, "a", QP::IO_TYPE_INPUT);
  CNet* bNet = netOf(*m, "b", QP::IO_TYPE_INPUT);
  ASSERT_NE(aNet, nullptr);
  ASSERT_NE(bNet, nullptr);
  EXPECT_EQ(mpz_get_si(evaluator.net(aNet)), 4076);
  EXPECT_EQ(mpz_get_si(evaluator.net(bNet)), 19);
  const std::vector<CFuncUnit::Port*> outputs = core->GetOutputDataPorts();
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    // The name of the output's unit serves as the name of the query, so the loop does not depend
    // on the order of sum and prod.
    const std::string name = outputs[k]->GetUnit()->GetName();
    SCOPED_TRACE(name);
    CNet* net = netOf(*m, name.c_str(), QP::IO_TYPE_OUTPUT);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net, outputs[k]->GetNet());
    // mpz_cmp gives 0 for equal values.
    EXPECT_EQ(mpz_cmp(evaluator.net(net), evaluator.output(static_cast<int>(k))), 0);
  }
  // sum = 17.75 in 4 fraction bits, product = -23.75.
  EXPECT_EQ(mpz_get_si(evaluator.net(netOf(*m, "sum", QP::IO_TYPE_OUTPUT))), 284);

  // Misses: a model without a core model (made after generation), an input
  // that has no unit (added after generation), a unit without a port of the
  // name, an IP block.
  vorsk::Model* other = modelIn(design, "notGenerated", false);
  Wire* z = wire(block(other, "in", vorsk::A_INPUT_BLOCK), "z");
  // The same wire feeds the output, so the input and the output query both have a real port to
  // name and miss only for want of a core model.
  connect(z, block(other, "out", vorsk::A_OUTPUT_BLOCK), std::string("z"));
  EXPECT_EQ(netOf(*other, "z", QP::IO_TYPE_INPUT), nullptr);
  EXPECT_EQ(netOf(*other, "z", QP::IO_TYPE_OUTPUT), nullptr);
  wire(m->getBlock(str("in")), "late");
  EXPECT_EQ(netOf(*m, "late", QP::IO_TYPE_INPUT), nullptr);
  // Replaces the correspondence of input b, keeping its real unit but naming a port the unit
  // lacks. From here on b can no longer be found, so the successful lookups have to come first.
  context.database().setCorrespondence(*m, true, str("b"), {inputs[1]->GetUnit()->GetName(), "noSuchPort"});
  EXPECT_EQ(netOf(*m, "b", QP::IO_TYPE_INPUT), nullptr);
  // Now the port name is real and the unit name is one letter too long; a comparison by prefix
  // would wrongly find the unit.
  context.database().setCorrespondence(*m, true, str("b"), {inputs[1]->GetUnit()->GetName() + "x", inputs[1]->getName()});
  EXPECT_EQ(netOf(*m, "b", QP::IO_TYPE_INPUT), nullptr) << "unit names are compared whole";
  vorsk::Block* ip = block(m, "ip", vorsk::A_EXT_IFACE_BLOCK);
  // Wire a has a net, as found above, yet a point on the IP block's own port must still give none.
  connect(a, ip, std::string("d"));
  Wire* ipOut = wire(ip, "q");
  EXPECT_EQ(vorsk::findQueryPointNet(context, QP(*ip->getPort(str("d")), {})), nullptr);
  EXPECT_EQ(vorsk::findQueryPointNet(context, QP(*ipOut, {})), nullptr);
}

} // namespace model_generation_test
