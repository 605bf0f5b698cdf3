// The port data types of the input/output S-function: the test program's
// copy of the port-type code runs in the callbacks of osrl_hook blocks over
// block descriptions whose port records the test sets (as the Java side
// would), and the compiled model shows what the host made of them.

#include "import_utils/common/osrl_datatypes.h"
#include "import_utils/sPortio/port_datatypes.h"
#include "osrl_test_support.h"

#include "fixedpoint.h"
#include "simhost/model.h"
#include "simhost/simulation.h"

#include <gtest/gtest.h>

namespace {

using osrl_test::externalPort;
using osrl_test::fixedPort;
using osrl_test::Hooks;
using osrl_test::RegisteredBlock;
using simhost::Model;
using simhost::Simulation;

// An input/output block whose callbacks do what sPortio's do with the port
// types (its calls into Java left out): registration and port set-up in
// mdlInitializeSizes, the three propagation callbacks. What each callback
// left is kept.
class PortioBlock {
public:
  PortioBlock(Model& m, const std::string& path, const std::string& externalType)
      : block(path), sfunction(m.addSFunction(path, "osrl_hook")) {
    sfunction.dialogParameter(0, hooks.parameter()).param("externalType", externalType);
    hooks.sizes = [this](SimStruct* S) {
      registerKnownDataTypes(S);
      ASSERT_TRUE(setUpPorts(S, *block));
      afterSizes = types(S);
    };
    hooks.inputType = [this](SimStruct* S, int port, DTypeId id) {
      setInputPortDataType(S, *block, port, id);
      afterProposals.push_back(types(S));
    };
    hooks.outputType = [this](SimStruct* S, int port, DTypeId id) {
      setOutputPortDataType(S, *block, port, id);
      afterProposals.push_back(types(S));
    };
    hooks.defaultTypes = [this](SimStruct* S) {
      setDefaultPortDataTypes(S, *block);
      ++defaults;
    };
    hooks.sampleTimes = [this](SimStruct* S) {
      if (beforePropagation) beforePropagation(*block);
      ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
      ssSetOffsetTime(S, 0, 0.0);
    };
  }

  struct Types {
    std::vector<DTypeId> inputs, outputs;
  };
  static Types types(SimStruct* S) {
    Types t;
    for (int i = 0; i < ssGetNumInputPorts(S); ++i) t.inputs.push_back(ssGetInputPortDataType(S, i));
    for (int i = 0; i < ssGetNumOutputPorts(S); ++i) t.outputs.push_back(ssGetOutputPortDataType(S, i));
    return t;
  }

  RegisteredBlock block;
  Hooks hooks;
  simhost::SFunctionBlock& sfunction;
  // Runs in mdlInitializeSampleTimes, where the Java side describes the
  // ports completely.
  std::function<void(Blockdex&)> beforePropagation;
  Types afterSizes;
  std::vector<Types> afterProposals;
  int defaults = 0;
};

std::string typeName(Simulation& sim, const std::string& path, int port, bool output) {
  auto b = sim.block(path);
  return output ? b.output(port).dataTypeName : b.input(port).dataTypeName;
}

TEST(PortTypes, TheKindOfExternalTypeIsChosenByExactText) {
  struct Row {
    const char* text;
    ExternalKind kind;
  };
  for (const Row& row : {Row{"Simulink Fixed Point Type", ExternalKind::FixedPoint}, Row{"Double", ExternalKind::Double},
                         Row{"double", ExternalKind::Open}, Row{"Double ", ExternalKind::Open},
                         Row{"simulink fixed point type", ExternalKind::Open},
                         Row{"Simulink Fixed Point Type ", ExternalKind::Open}, Row{"", ExternalKind::Open}})
    EXPECT_EQ(externalKindOf(row.text), row.kind) << '"' << row.text << '"';
  for (int category = 0; category <= 12; ++category)
    EXPECT_EQ(acceptedCategory(category), category != 0 && category != 2 && category != 10) << category;
}

TEST(PortTypes, DoubleMakesEveryExternalPortDoubleFromTheSizesOn) {
  // x (double) -> in (external -> value) -> out (value -> external) -> r.
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {0.5});
  PortioBlock in(m, "m/in", "Double");
  PortioBlock out(m, "m/out", "Double");
  auto& r = m.addRecorder("m/r");
  in.block.ports({externalPort()}, {fixedPort(true, 16, 4, "PtCarrier")});
  out.block.ports({fixedPort(true, 12, 6, "PtCarrier")}, {externalPort()});
  m.connect(x.out(0), in.sfunction.in(0));
  m.connect(in.sfunction.out(0), out.sfunction.in(0));
  m.connect(out.sfunction.out(0), r.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  EXPECT_EQ(in.afterSizes.inputs, std::vector<DTypeId>{SS_DOUBLE});
  EXPECT_EQ(out.afterSizes.outputs, std::vector<DTypeId>{SS_DOUBLE});
  // A non-external output with a type name has its type from the sizes on.
  EXPECT_EQ(in.afterSizes.outputs,
            std::vector<DTypeId>{ssGetDataTypeId(sim.block("m/in").simstruct(), "PtCarrier")});
  EXPECT_EQ(out.afterSizes.inputs, std::vector<DTypeId>{DYNAMICALLY_TYPED});
  EXPECT_EQ(typeName(sim, "m/out", 0, false), "PtCarrier");
  EXPECT_EQ(typeName(sim, "m/r", 0, false), "double");
  // Types set in mdlInitializeSizes do not mark the port records.
  EXPECT_FALSE(in.block->inputs[0].type_registered);
}

TEST(PortTypes, FixedPointTakesThePairedFormatOnceItIsKnown) {
  // The output block's input is signed with 4 integer and 12 fraction bits:
  // its external output is sfix16_En12. While the input's format is unknown
  // in mdlInitializeSizes, the output stays dynamically typed until
  // propagation finds the format.
  for (bool knownInSizes : {true, false}) {
    SCOPED_TRACE(knownInSizes ? "format known in the sizes" : "format known at propagation");
    Model m("m");
    PortioBlock out(m, "m/out", "Simulink Fixed Point Type");
    auto& r = m.addRecorder("m/r");
    m.connect(out.sfunction.out(0), r.in(0));
    const std::string valueType = knownInSizes ? "PtFixedSizes" : "PtFixedLater";
    Blockdex::PortInfo value = fixedPort(true, 16, 4, valueType);
    if (!knownInSizes) {
      value.bwl = -1;
      value.bwr = -1;
      out.beforePropagation = [](Blockdex& b) {
        b.inputs[0].bwl = 4;
        b.inputs[0].bwr = 12;
      };
    }
    out.block.ports({value}, {externalPort()});
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    SimStruct* S = sim.block("m/out").simstruct();
    const DTypeId sfix16En12 = ssRegisterDataTypeFxpBinaryPoint(S, 1, 16, 12, 0);
    EXPECT_STREQ(ssGetDataTypeName(S, sfix16En12), "sfix16_En12");
    EXPECT_EQ(out.afterSizes.outputs, std::vector<DTypeId>{knownInSizes ? sfix16En12 : DYNAMICALLY_TYPED});
    EXPECT_EQ(sim.block("m/out").output(0).dataType, sfix16En12);
    EXPECT_EQ(typeName(sim, "m/r", 0, false), "sfix16_En12");
    // The unconnected input got its type in the default callback, which kept
    // the output's fixed-point type. Its type name was new there, where the
    // host refuses new names: the generic type, and the name is pending.
    EXPECT_EQ(out.defaults, 1);
    EXPECT_EQ(typeName(sim, "m/out", 0, false), "OSRL_Type");
    EXPECT_EQ(osrl_datatypes::pendingRealNames().count(valueType), 1u);
  }
  // On an input block the external input takes the output's format; the
  // source's sfix16_En12 agrees with it.
  Model m("m");
  auto& x = m.addSource("m/x", simhost::fixdt(true, 16, 12), {0.25});
  PortioBlock in(m, "m/in", "Simulink Fixed Point Type");
  in.block.ports({externalPort()}, {fixedPort(true, 16, 4, "PtFixed")});
  m.connect(x.out(0), in.sfunction.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  EXPECT_EQ(typeName(sim, "m/in", 0, false), "sfix16_En12");
  EXPECT_EQ(in.afterSizes.inputs[0], sim.block("m/x").output(0).dataType);
}

TEST(PortTypes, AnOpenKindTakesWhatPropagationProposes) {
  struct Proposal {
    const char* what;
    simhost::DataType type;
    bool accepted;
  };
  const std::vector<Proposal> proposals = {
      {"double", simhost::doubleType(), true},
      {"sfix8_En3", simhost::fixdt(true, 8, 3), true},
      {"ufix40_En2 (chunks)", simhost::fixdt(false, 40, 2), true},
      {"boolean", simhost::booleanType(), true},
      {"single", simhost::singleType(), false},
      {"scaled double", simhost::scaledDouble(true, 16, 4), false},
  };
  for (const char* externalType : {"double", "Double ", "something else"}) {
    for (const Proposal& p : proposals) {
      SCOPED_TRACE(std::string("externalType \"") + externalType + "\", proposed " + p.what);
      Model m("m");
      auto& x = m.addSource("m/x", p.type, {0.0});
      PortioBlock in(m, "m/in", externalType);
      in.block.ports({externalPort()}, {fixedPort(false, 8, 8, "")});
      m.connect(x.out(0), in.sfunction.in(0));
      Simulation sim(m);
      const bool compiled = sim.compile();
      EXPECT_EQ(in.afterSizes.inputs, std::vector<DTypeId>{DYNAMICALLY_TYPED});
      ASSERT_EQ(in.afterProposals.size(), 1u);
      if (p.accepted) {
        ASSERT_TRUE(compiled) << sim.errorText();
        EXPECT_EQ(sim.block("m/in").input(0).dataType, sim.block("m/x").output(0).dataType);
        EXPECT_TRUE(in.block->inputs[0].type_registered);
        // The empty type name of the output became the generic type in the
        // first propagation callback.
        EXPECT_EQ(in.afterProposals[0].outputs,
                  std::vector<DTypeId>{ssGetDataTypeId(sim.block("m/in").simstruct(), "OSRL_Type")});
      } else {
        EXPECT_FALSE(compiled);
        EXPECT_EQ(sim.errorText(), "This data type is not currently supported.");
        EXPECT_EQ(sim.errorBlock(), "m/in");
        // The port keeps its type, its record is not marked, and nothing
        // else was set in the callback.
        EXPECT_EQ(in.afterProposals[0].inputs, std::vector<DTypeId>{DYNAMICALLY_TYPED});
        EXPECT_EQ(in.afterProposals[0].outputs, std::vector<DTypeId>{DYNAMICALLY_TYPED});
        EXPECT_FALSE(in.block->inputs[0].type_registered);
      }
    }
  }
}

TEST(PortTypes, TheDefaultCallbackMakesAnUnfixedExternalPortDouble) {
  for (const char* externalType : {"open", "Double"}) {
    SCOPED_TRACE(externalType);
    Model m("m");
    PortioBlock in(m, "m/in", externalType);
    in.block.ports({externalPort()}, {fixedPort(true, 10, 2, "")});
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    EXPECT_EQ(sim.block("m/in").input(0).dataType, SS_DOUBLE);
    EXPECT_EQ(typeName(sim, "m/in", 0, true), "OSRL_Type");
    EXPECT_FALSE(in.block->inputs[0].type_registered);
  }
}

TEST(PortTypes, AMarkedPortStaysMarkedUntilItIsDescribedAgain) {
  RegisteredBlock* kept = nullptr;
  // First a model where a source fixes the external input...
  Model connected("m");
  auto& x = connected.addSource("m/x", simhost::fixdt(true, 8, 3), {0.5});
  PortioBlock in(connected, "m/in", "open");
  kept = &in.block;
  in.block.ports({externalPort()}, {fixedPort(true, 8, 5, "")});
  connected.connect(x.out(0), in.sfunction.in(0));
  Simulation first(connected);
  ASSERT_TRUE(first.compile()) << first.errorText();
  EXPECT_TRUE(kept->get()->inputs[0].type_registered);

  // ...then, with the mark still set, the same block unconnected: the
  // default callback leaves the marked port alone and the host cannot type
  // it. Once the port is described again (the mark cleared, as the Java
  // side's descriptions do), it becomes double.
  Model alone("m");
  Hooks& hooks = in.hooks;
  alone.addSFunction("m/in", "osrl_hook").dialogParameter(0, hooks.parameter()).param("externalType", "open");
  Simulation second(alone);
  EXPECT_FALSE(second.compile());
  EXPECT_EQ(second.errorText(), "the data type of input port 0 of 'm/in' could not be determined");
  kept->get()->inputs[0].type_registered = false;
  Simulation third(alone);
  ASSERT_TRUE(third.compile()) << third.errorText();
  EXPECT_EQ(third.block("m/in").input(0).dataType, SS_DOUBLE);
}

} // namespace
