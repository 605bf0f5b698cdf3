// Handlers of scheduled-model blocks and of the unscheduled and boundary
// blocks: types and clock domains taken from the scheduled-model handle,
// and the name-for-name pass-through.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/key_constants.h"
#include "vorsk/scheduledmodelhandle.h"
#include "vorsk/scheduledmodeltypehandler.h"
#include "vorsk/wire.h"
#include "test_aggunroll.h"
#include "test_design.h"

namespace {

using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::ScheduledModelHandle;
using ValueMap = vorsk::ScheduledModelTypes::ValueMap;

class ScheduledBlockTest : public test_design::TypeDesignTest {
protected:
  // name=value pairs as a map of names to values (types in short text or
  // domains in value text).
  ValueMap typeMap(const std::vector<std::pair<std::string, std::string>>& entries) const {
    ValueMap map;
    for (const auto& [name, shortType] : entries) map[str(name)] = type(shortType);
    return map;
  }
  ValueMap domainMap(const std::vector<std::pair<std::string, std::string>>& entries) const {
    ValueMap map;
    for (const auto& [name, domain] : entries) map[str(name)] = pv(domain);
    return map;
  }

  // A handle whose scheduled model has these types and domains; original
  // records are added by the caller.
  ScheduledModelHandle handle(const ValueMap& inTypes, const ValueMap& outTypes, const ValueMap& inDomains,
                              const ValueMap& outDomains) const {
    return ScheduledModelHandle::createScheduledModelHandle(
        str("generated"), vorsk::ScheduledModelPortList({str("x"), str("k")}, {str("z"), str("q")}),
        vorsk::ScheduledModelTypes::createScheduledModelTypes(inTypes, outTypes),
        vorsk::ScheduledModelDomains::createScheduledModelDomains(inDomains, outDomains),
        vorsk::ScheduledModelTimesteps({}, {}));
  }

  // A scheduled-model block "b" reading x and k from sources that type
  // nothing, with wires z and q (and "extra", which no handle names).
  Block* scheduledBlock(Model* m) {
    Block* b = block(m, "b", &vorsk::A_SCHEDULED_MODEL_BLOCK);
    connect(sourceWire(m, "sx", ""), b, "x");
    connect(sourceWire(m, "sk", ""), b, "k");
    wire(b, "z");
    wire(b, "q");
    wire(b, "extra");
    return b;
  }

  std::vector<std::string> blockTypes(Model* m) {
    test_design::TypeRun run = runTypePasses();
    std::vector<std::string> result;
    for (const std::string& line : typeLines(*run.types, *m))
      if (line.rfind("port b.", 0) == 0 || line.rfind("wire b.", 0) == 0) result.push_back(line);
    return result;
  }

  // The domain handler's fixed points of the block as "port b.x dom".
  static std::vector<std::string> domainLines(const Block& b) {
    const auto* handler = b.getHandler<vorsk::DomainPropagationHandler>();
    EXPECT_NE(handler, nullptr);
    std::vector<std::string> result;
    if (!handler) return result;
    for (const auto& [point, domain] : handler->inferStatic(b, {})) {
      result.push_back(point.isPort() ? "port " + point.port().getName()->toString()
                                      : "wire " + point.wire().getName()->toString());
      result.back() += " " + domain->toString();
    }
    return result;
  }
};

TEST_F(ScheduledBlockTest, TheFlagChoosesScheduledOrOriginalTypesAndDomains) {
  // Scheduled records know x, z (types) and x, k, q (domains); the original
  // ones know x, k, z, q with other values. "extra" is known to neither.
  struct Case {
    const char* what;
    const char* flag;  // value text of the flag parameter; null: absent
    std::vector<std::string> types;
    std::vector<std::string> domains;
  };
  const std::vector<std::string> kScheduled = {"port b.k -", "port b.x s8.0", "wire b.extra -", "wire b.q -",
                                               "wire b.z u4.0"};
  const std::vector<std::string> kScheduledDomains = {"port k clkB", "port x clkA", "wire q clkA"};
  const std::vector<Case> cases = {
      {"no flag", nullptr, kScheduled, kScheduledDomains},
      {"false", "false", kScheduled, kScheduledDomains},
      {"other text", "yes", kScheduled, kScheduledDomains},
      {"a number", "1", kScheduled, kScheduledDomains},
      {"true",
       "true",
       {"port b.k u1.0", "port b.x v2:s4.0", "wire b.extra -", "wire b.q cs8.0", "wire b.z a(s8.0,u1.0)"},
       {"port k origK", "port x origX", "wire q origQ", "wire z origZ"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    Model* m = model("m" + std::to_string(index++));
    Block* b = scheduledBlock(m);
    ScheduledModelHandle h = handle(typeMap({{"x", "s8.0"}}), typeMap({{"z", "u4.0"}}),
                                    domainMap({{"x", "clkA"}, {"k", "clkB"}}), domainMap({{"q", "clkA"}}));
    h.setOriginalModelTypes(vorsk::ScheduledModelTypes::createScheduledModelTypes(
        typeMap({{"x", "v2:s4.0"}, {"k", "u1.0"}}), typeMap({{"z", "a(s8.0,u1.0)"}, {"q", "cs8.0"}})));
    h.setOriginalModelDomains(vorsk::ScheduledModelDomains::createScheduledModelDomains(
        domainMap({{"x", "origX"}, {"k", "origK"}}), domainMap({{"z", "origZ"}, {"q", "origQ"}})));
    test_design::storeHandle(*b, h);
    if (c.flag) b->setParam(key(vorsk::A_SCHEDULED_MODEL_ORIGINAL_TYPES), pv(c.flag));
    EXPECT_EQ(blockTypes(m), test_design::lines(c.types)) << c.what;
    std::vector<std::string> domains = domainLines(*b);
    EXPECT_EQ(test_design::lines(domains), test_design::lines(c.domains)) << c.what;
  }
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduledBlockTest, DomainsComePortsInPortOrderThenWiresAndNothingPassesThrough) {
  Model* m = model("m");
  Block* b = scheduledBlock(m);
  test_design::storeHandle(*b, handle({}, {}, domainMap({{"x", "d1"}, {"k", "d2"}}),
                                      domainMap({{"z", "d3"}, {"q", "d4"}, {"extra", "d5"}})));
  // Ports in the block's port order (k before x), then wires in wire order.
  EXPECT_EQ(domainLines(*b), (std::vector<std::string>{"port k d2", "port x d1", "wire extra d5", "wire q d4",
                                                       "wire z d3"}));
  const auto* handler = b->getHandler<vorsk::DomainPropagationHandler>();
  ASSERT_NE(handler, nullptr);
  for (const vorsk::Port& port : b->ports()) EXPECT_TRUE(handler->propagateFromPoint({port, {}}).empty());
  for (const vorsk::Wire& w : *b) EXPECT_TRUE(handler->propagateFromPoint({w, {}}).empty());
  // The chain handed in goes into every point.
  Model* top = model("top");
  Block* mb = modelBlock(top, "mb", m);
  const std::vector<const Block*> chain{mb};
  for (const auto& entry : handler->inferStatic(*b, chain)) EXPECT_EQ(entry.first.chain(), chain);
  // A valid handle with empty types sets nothing and fails nowhere.
  EXPECT_EQ(blockTypes(m), std::vector<std::string>({"port b.k -", "port b.x -", "wire b.extra -", "wire b.q -",
                                                     "wire b.z -"}));
}

TEST_F(ScheduledBlockTest, AnAbsentOrMalformedHandleTypesNothingAndGivesNoDomains) {
  int index = 0;
  for (const char* value : {"", "(junk)", "(scheduledModelHandleTag 1 2)", "17"}) {
    Model* m = model("m" + std::to_string(index++));
    Block* b = scheduledBlock(m);
    if (*value) b->setParam(key(vorsk::A_SCHEDULED_MODEL_VALUE), pv(value));
    setParam(b, vorsk::A_SCHEDULED_MODEL_ORIGINAL_TYPES, vorsk::A_TRUE);
    EXPECT_EQ(blockTypes(m), std::vector<std::string>({"port b.k -", "port b.x -", "wire b.extra -", "wire b.q -",
                                                       "wire b.z -"}))
        << value;
    EXPECT_TRUE(domainLines(*b).empty()) << value;
  }
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduledBlockTest, TheFlagWithoutOriginalRecordsIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Model* m = model("m");
  Block* b = scheduledBlock(m);
  ScheduledModelHandle h = handle(typeMap({{"x", "s8.0"}}), {}, domainMap({{"x", "d"}}), {});
  test_design::storeHandle(*b, h);
  setParam(b, vorsk::A_SCHEDULED_MODEL_ORIGINAL_TYPES, vorsk::A_TRUE);
  EXPECT_EXIT(blockTypes(m), ::testing::ExitedWithCode(1), "originalModelTypesPtr != NULL");
  EXPECT_EXIT(domainLines(*b), ::testing::ExitedWithCode(1), "originalModelDomainsPtr != NULL");
  // Original types alone: typing works, the domains still end the process.
  h.setOriginalModelTypes(vorsk::ScheduledModelTypes::createScheduledModelTypes(typeMap({{"x", "u2.0"}}), {}));
  test_design::storeHandle(*b, h);
  EXPECT_EQ(blockTypes(m)[1], "port b.x u2.0");
  EXPECT_EXIT(domainLines(*b), ::testing::ExitedWithCode(1), "originalModelDomainsPtr != NULL");
}

TEST_F(ScheduledBlockTest, UnscheduledAndBoundaryBlocksPassTypesNameForName) {
  int index = 0;
  for (const vorsk::StaticString* kind : {&vorsk::A_UNSCHED_BLOCK, &vorsk::A_BOUNDARY_BLOCK}) {
    Model* m = model("m" + std::to_string(index++));
    Block* b = block(m, "b", kind);
    connect(sourceWire(m, "sa", "s8.4"), b, "a");
    connect(sourceWire(m, "sc", "cu4.0"), b, "c");
    for (const char* w : {"a", "c", "d"}) wire(b, w);
    // Each wire takes the type of the port of its own name; "d" has no
    // port.
    EXPECT_EQ(blockTypes(m), std::vector<std::string>({"port b.a s8.4", "port b.c cu4.0", "wire b.a s8.4",
                                                       "wire b.c cu4.0", "wire b.d -"}))
        << kind->getString();
  }
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduledBlockTest, TheBoundaryTiesEachPortToTheWireOfItsNameForDomains) {
  Model* m = model("m");
  Block* b = block(m, "b", &vorsk::A_BOUNDARY_BLOCK);
  connect(sourceWire(m, "sa", ""), b, "a");
  connect(sourceWire(m, "sc", ""), b, "c");
  wire(b, "a");
  wire(b, "d");
  const auto* handler = b->getHandler<vorsk::DomainPropagationHandler>();
  ASSERT_NE(handler, nullptr);
  const std::vector<vorsk::DomainPoint> fromA = handler->propagateFromPoint({*b->getPort(str("a")), {}});
  ASSERT_EQ(fromA.size(), 1u);
  EXPECT_EQ(&fromA[0].wire(), b->getWire(str("a")));
  EXPECT_TRUE(handler->propagateFromPoint({*b->getPort(str("c")), {}}).empty());
  EXPECT_TRUE(handler->propagateFromPoint({*b->getWire(str("d")), {}}).empty());
  // The unscheduled block has no domain handler of its own.
  Block* u = block(m, "u", &vorsk::A_UNSCHED_BLOCK);
  EXPECT_EQ(u->getHandler<vorsk::DomainPropagationHandler>(), nullptr);
}

} // namespace
