// The registration of the blockset's data types, run by the test program's
// own copy of the common part inside real callbacks of the simulation host
// (the test S-function osrl_hook). The host's own views (type sizes, zero
// bytes, a recorder reading a custom type through its conversion) are the
// checks.

#include "import_utils/common/osrl_datatypes.h"
#include "import_utils/common/sfunction_block.h"
#include "osrl_test_support.h"

#include "simhost/model.h"
#include "simhost/simulation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

using osrl_test::Hooks;
using simhost::Model;
using simhost::Simulation;

// The pointer that a type's zero bytes hold (null when the host holds none).
const void* heldZero(SimStruct* S, DTypeId id) {
  const void* zero = ssGetDataTypeZero(S, id);
  const void* pointer = nullptr;
  if (zero) std::memcpy(&pointer, zero, sizeof pointer);
  return pointer;
}

// One output port of the type per id.
void outputsOfTypes(SimStruct* S, const std::vector<DTypeId>& ids) {
  ssSetNumInputPorts(S, 0);
  ssSetNumOutputPorts(S, static_cast<int_T>(ids.size()));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ssSetOutputPortWidth(S, static_cast<int_T>(i), 1);
    ssSetOutputPortDataType(S, static_cast<int_T>(i), ids[i]);
  }
}

int_T sentinelConversion(slDataTypeAccess*, const char_T*, DTypeId, DTypeId, int_T, const void*, const void*,
                         void* destination) {
  const double answer = 42.0;
  std::memcpy(destination, &answer, sizeof answer);
  return 1;
}

// Asks convertBetween for a conversion into single, as a host might.
int_T intoSingle(slDataTypeAccess* access, const char_T* path, DTypeId, DTypeId source, int_T count,
                 const void* from, const void* options, void* to) {
  return convertBetween(access, path, SS_SINGLE, source, count, from, options, to);
}

TEST(Registration, ANewNameGetsSizeEightItsZeroValueAndForARealTypeTheConversion) {
  OSRL_Signed carried(16, 4);
  carried = 1.25;
  Hooks h;
  DTypeId real = INVALID_DTYPE_ID, complex = INVALID_DTYPE_ID;
  h.sizes = [&](SimStruct* S) {
    real = registerOsTrelType(S, "RegReal");
    complex = registerOsTrelComplexType(S, "RegComplex");
    outputsOfTypes(S, {real, complex});
  };
  h.outputs = [&](SimStruct* S) { pointToValue(S, 0, &carried); };
  Model m("m");
  auto& hook = m.addSFunction("m/hook", "osrl_hook").dialogParameter(0, h.parameter());
  auto& r = m.addRecorder("m/r");
  auto& rc = m.addRecorder("m/rc");
  m.connect(hook.out(0), r.in(0));
  m.connect(hook.out(1), rc.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  SimStruct* S = sim.block("m/hook").simstruct();
  ASSERT_NE(real, INVALID_DTYPE_ID);
  ASSERT_NE(complex, INVALID_DTYPE_ID);
  EXPECT_STREQ(ssGetDataTypeName(S, real), "RegReal");
  EXPECT_EQ(ssGetDataTypeSize(S, real), 8);
  EXPECT_EQ(ssGetDataTypeSize(S, complex), 8);
  EXPECT_EQ(heldZero(S, real), &osrl_datatypes::realZero());
  EXPECT_EQ(heldZero(S, complex), &osrl_datatypes::complexZero());

  // The zero values: 16 bits, all integer bits, wrap-around and truncation,
  // holding 0.
  const auto* zero = dynamic_cast<const OSRL_Unsigned*>(&osrl_datatypes::realZero());
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->value.wl(), 16);
  EXPECT_EQ(zero->value.iwl(), 16);
  EXPECT_EQ(zero->value.o_mode(), sc_dt::SC_WRAP);
  EXPECT_EQ(zero->value.q_mode(), sc_dt::SC_TRN);
  EXPECT_EQ(zero->toDouble(), 0.0);
  const auto* complexZero = dynamic_cast<const OSRL_Unsigned_Complex*>(&osrl_datatypes::complexZero());
  ASSERT_NE(complexZero, nullptr);
  EXPECT_EQ(complexZero->real.wl(), 16);
  EXPECT_EQ(complexZero->real.iwl(), 16);
  EXPECT_EQ(complexZero->real.o_mode(), sc_dt::SC_WRAP);
  EXPECT_EQ(complexZero->real.q_mode(), sc_dt::SC_TRN);
  EXPECT_EQ(complexZero->real.to_double(), 0.0);
  EXPECT_EQ(complexZero->imag.to_double(), 0.0);

  // The host reads the real type through the conversion: the carried value's
  // double. The complex type has no conversion.
  EXPECT_EQ(r.values(), (std::vector<double>{1.25, 1.25}));
  EXPECT_THROW(rc.values(), std::logic_error);
  // Output 1 was never written: it holds the zero value's address.
  ASSERT_EQ(rc.bytes().size(), 2u);
  const void* held = nullptr;
  std::memcpy(&held, rc.bytes()[0].data(), sizeof held);
  EXPECT_EQ(held, &osrl_datatypes::complexZero());
}

TEST(Registration, ASecondRegistrationInTheModelAnswersTheIdAndChangesNothing) {
  // Block a registers the name, then puts a conversion of its own in place;
  // block b registers the name again: the zero value stays and the
  // conversion is not set again (the recorder still reads the sentinel's 42).
  OSRL_Signed carried(8, 8);
  carried = 3.0;
  Hooks a, b;
  DTypeId first = INVALID_DTYPE_ID, again = INVALID_DTYPE_ID, second = INVALID_DTYPE_ID;
  a.sizes = [&](SimStruct* S) {
    first = registerOsTrelType(S, "RegTwice");
    EXPECT_EQ(dtaSetConvertBetweenFcn(ssGetDataTypeAccess(S), ssGetPath(S), first, sentinelConversion), 1);
    again = registerOsTrelType(S, "RegTwice");
    outputsOfTypes(S, {first});
  };
  a.outputs = [&](SimStruct* S) { pointToValue(S, 0, &carried); };
  b.sizes = [&](SimStruct* S) {
    second = registerPortDataType(S, "RegTwice", false);
    outputsOfTypes(S, {});
  };
  Model m("m");
  auto& blockA = m.addSFunction("m/a", "osrl_hook").dialogParameter(0, a.parameter());
  m.addSFunction("m/b", "osrl_hook").dialogParameter(0, b.parameter());
  auto& r = m.addRecorder("m/r");
  m.connect(blockA.out(0), r.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  ASSERT_NE(first, INVALID_DTYPE_ID);
  EXPECT_EQ(again, first);
  EXPECT_EQ(second, first);
  EXPECT_EQ(heldZero(sim.block("m/b").simstruct(), first), &osrl_datatypes::realZero());
  EXPECT_EQ(r.values(), (std::vector<double>{42.0}));
}

TEST(Registration, RefusalsFallBackToTheGenericTypeAndRaiseWhenThatIsRefusedToo) {
  struct Row {
    const char* what;
    std::function<void(Model&)> setting;
    bool ownRefused;       // the name's own registration answers -10
    bool realRaises;       // registerPortDataType of a real port raises registrationException
    bool complexRaises;    // the same for a complex port
  };
  const std::string name = "RegRefused";
  const std::vector<Row> rows = {
      {"the name", [&](Model& m) { m.refuseDataTypeName(name); }, true, false, false},
      {"its size", [&](Model& m) { m.refuseDataTypeSize(name); }, true, false, false},
      {"its zero value", [&](Model& m) { m.refuseDataTypeZero(name); }, true, false, false},
      {"the name and the real generic",
       [&](Model& m) { m.refuseDataTypeName(name).refuseDataTypeName("OSRL_Type"); }, true, true, false},
      {"the name and the complex generic",
       [&](Model& m) { m.refuseDataTypeName(name).refuseDataTypeSize("OSRL_Complex_Type"); }, true, false, true},
      {"nothing", [](Model&) {}, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("refused: ") + row.what);
    Hooks h;
    DTypeId own = 0, ownComplex = 0, port = 0, portComplex = 0;
    std::optional<std::string> realError, complexError;
    h.sizes = [&](SimStruct* S) {
      own = registerOsTrelType(S, name);
      ownComplex = registerOsTrelComplexType(S, name + "C");
      try {
        port = registerPortDataType(S, name, false);
      } catch (const registrationException& e) {
        realError = e.what();
      }
      try {
        portComplex = registerPortDataType(S, name, true);
      } catch (const registrationException& e) {
        complexError = e.what();
      }
      outputsOfTypes(S, {});
    };
    Model m("m");
    row.setting(m);
    m.addSFunction("m/hook", "osrl_hook").dialogParameter(0, h.parameter());
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    SimStruct* S = sim.block("m/hook").simstruct();
    EXPECT_EQ(own == INVALID_DTYPE_ID, row.ownRefused);
    EXPECT_NE(ownComplex, INVALID_DTYPE_ID) << "another name";
    if (row.realRaises) {
      EXPECT_EQ(realError, std::optional<std::string>("Could not register OsTrel datatype"));
    } else {
      EXPECT_FALSE(realError);
      EXPECT_EQ(port, row.ownRefused ? ssGetDataTypeId(S, "OSRL_Type") : own);
    }
    if (row.complexRaises) {
      EXPECT_EQ(complexError, std::optional<std::string>("Could not register OsTrel datatype"));
    } else {
      EXPECT_FALSE(complexError);
      // The name is a real type already when it was not refused, so the
      // complex port gets that id; a refused name gives the complex generic.
      EXPECT_EQ(portComplex, row.ownRefused ? ssGetDataTypeId(S, "OSRL_Complex_Type") : own);
    }
  }
}

TEST(Registration, AConversionThatCannotBeSetRaisesAndLeavesTheCallback) {
  struct Row {
    const char* what;
    std::function<void(Model&)> setting;
  };
  const std::vector<Row> rows = {
      {"a host without data-type access", [](Model& m) { m.withoutDataTypeAccess(); }},
      {"a host that refuses the conversion", [](Model& m) { m.refuseDataTypeConversion("RegNoConversion"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Hooks h;
    DTypeId complex = INVALID_DTYPE_ID;
    h.sizes = [&](SimStruct* S) {
      complex = registerOsTrelComplexType(S, "RegNoConversionC"); // needs no conversion
      registerOsTrelType(S, "RegNoConversion");
    };
    Model m("m");
    row.setting(m);
    m.addSFunction("m/hook", "osrl_hook").dialogParameter(0, h.parameter());
    Simulation sim(m);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), "Could not register OsTrel datatype conversion functions");
    EXPECT_EQ(sim.errorBlock(), "m/hook");
    EXPECT_NE(complex, INVALID_DTYPE_ID);
  }
  EXPECT_STREQ(conversionRegistrationException().what(), "Could not register OsTrel datatype conversion functions");
  EXPECT_STREQ(registrationException().what(), "Could not register OsTrel datatype");
}

TEST(Registration, ANameAskedForDuringPropagationIsPendingAndRegisteredUpFrontLater) {
  // The names are asked for in a data-type proposal, where the host refuses
  // new names: the ports get the generic types. The next mdlInitializeSizes
  // lists them and registers them before anything else, in the sets' order.
  Hooks h;
  struct Ids {
    DTypeId zeta = 0, alpha = 0, complex = 0, genericReal = 0, genericComplex = 0;
  };
  std::vector<Ids> proposals, sizes;
  h.sizes = [&](SimStruct* S) {
    registerKnownDataTypes(S);
    sizes.push_back({ssGetDataTypeId(S, "PendZeta"), ssGetDataTypeId(S, "PendAlpha"),
                     ssGetDataTypeId(S, "PendComplex"), ssGetDataTypeId(S, "OSRL_Type"),
                     ssGetDataTypeId(S, "OSRL_Complex_Type")});
    ssSetNumInputPorts(S, 1);
    ssSetInputPortWidth(S, 0, 1);
    ssSetInputPortDataType(S, 0, DYNAMICALLY_TYPED);
    ssSetInputPortDirectFeedThrough(S, 0, 1);
    ssSetNumOutputPorts(S, 0);
  };
  h.inputType = [&](SimStruct* S, int port, DTypeId id) {
    Ids ids;
    ids.zeta = registerPortDataType(S, "PendZeta", false);
    ids.alpha = registerPortDataType(S, "PendAlpha", false);
    ids.complex = registerPortDataType(S, "PendComplex", true);
    ids.genericReal = ssGetDataTypeId(S, "OSRL_Type");
    ids.genericComplex = ssGetDataTypeId(S, "OSRL_Complex_Type");
    proposals.push_back(ids);
    ssSetInputPortDataType(S, port, id);
  };
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
  auto& hook = m.addSFunction("m/hook", "osrl_hook").dialogParameter(0, h.parameter());
  m.connect(x.out(0), hook.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  ASSERT_EQ(proposals.size(), 1u);
  EXPECT_EQ(sizes[0].alpha, INVALID_DTYPE_ID);
  EXPECT_EQ(proposals[0].zeta, proposals[0].genericReal);
  EXPECT_EQ(proposals[0].alpha, proposals[0].genericReal);
  EXPECT_EQ(proposals[0].complex, proposals[0].genericComplex);
  EXPECT_NE(proposals[0].genericReal, INVALID_DTYPE_ID);
  EXPECT_EQ(osrl_datatypes::pendingRealNames().count("PendZeta"), 1u);
  EXPECT_EQ(osrl_datatypes::pendingRealNames().count("PendAlpha"), 1u);
  EXPECT_EQ(osrl_datatypes::pendingComplexNames().count("PendComplex"), 1u);
  EXPECT_EQ(osrl_datatypes::listedRealNames().count("PendZeta"), 0u);

  ASSERT_TRUE(sim.compile()) << sim.errorText();
  ASSERT_EQ(sizes.size(), 2u);
  const Ids& later = sizes[1];
  EXPECT_NE(later.alpha, INVALID_DTYPE_ID);
  EXPECT_NE(later.zeta, INVALID_DTYPE_ID);
  EXPECT_NE(later.complex, INVALID_DTYPE_ID);
  // Generic types first, then the real names in order, then the complex ones.
  EXPECT_LT(later.genericReal, later.genericComplex);
  EXPECT_LT(later.genericComplex, later.alpha);
  EXPECT_LT(later.alpha, later.zeta);
  EXPECT_LT(later.zeta, later.complex);
  // In the proposal of this compile the names answer their own types.
  ASSERT_EQ(proposals.size(), 2u);
  EXPECT_EQ(proposals[1].zeta, later.zeta);
  EXPECT_EQ(proposals[1].complex, later.complex);
  SimStruct* S = sim.block("m/hook").simstruct();
  EXPECT_EQ(heldZero(S, later.complex), &osrl_datatypes::complexZero());
  EXPECT_TRUE(osrl_datatypes::pendingRealNames().empty());
  EXPECT_TRUE(osrl_datatypes::pendingComplexNames().empty());
  EXPECT_EQ(osrl_datatypes::listedRealNames().count("PendAlpha"), 1u);
  EXPECT_EQ(osrl_datatypes::listedComplexNames().count("PendComplex"), 1u);
}

TEST(Registration, TheConversionConvertsToDoubleOnly) {
  OSRL_Signed first(12, 4), second(12, 4);
  first = -2.75;
  second = 5.5;
  const OSRL_Type* pair[2] = {&first, &second};
  double out[2] = {7.0, 7.0};
  // Only the first element is converted; the count and options are unused.
  EXPECT_EQ(convertBetween(nullptr, "m/b", SS_DOUBLE, 20, 2, pair, nullptr, out), 1);
  EXPECT_EQ(out[0], -2.75);
  EXPECT_EQ(out[1], 7.0);
  // A null source stores 0.0; a null destination is left alone.
  EXPECT_EQ(convertBetween(nullptr, "m/b", SS_DOUBLE, 20, 1, nullptr, nullptr, out), 1);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(convertBetween(nullptr, "m/b", SS_DOUBLE, 20, 1, pair, nullptr, nullptr), 1);
  // A source element holding a null pointer reads 0.
  const OSRL_Type* none[1] = {nullptr};
  out[0] = 9.0;
  EXPECT_EQ(convertBetween(nullptr, "m/b", SS_DOUBLE, 20, 1, none, nullptr, out), 1);
  EXPECT_EQ(out[0], 0.0);
  // Any other first id: 0, without access nothing else happens.
  out[0] = 9.0;
  EXPECT_EQ(convertBetween(nullptr, "m/b", SS_SINGLE, 20, 1, pair, nullptr, out), 0);
  EXPECT_EQ(out[0], 9.0);

  // Through the host: a conversion that asks for single fails with the
  // message in the access's error text, which the host reports.
  Hooks h;
  h.sizes = [&](SimStruct* S) {
    DTypeId id = registerOsTrelType(S, "RegWrapped");
    EXPECT_EQ(dtaSetConvertBetweenFcn(ssGetDataTypeAccess(S), ssGetPath(S), id, intoSingle), 1);
    outputsOfTypes(S, {id});
  };
  h.outputs = [&](SimStruct* S) { pointToValue(S, 0, &first); };
  Model m("m");
  auto& hook = m.addSFunction("m/hook", "osrl_hook").dialogParameter(0, h.parameter());
  auto& r = m.addRecorder("m/r");
  m.connect(hook.out(0), r.in(0));
  Simulation sim(m);
  EXPECT_FALSE(sim.run(1));
  EXPECT_EQ(sim.errorText(),
            "ConvertBetween function only converts from type \"Data\" to type \"double\" or to type \"FXP_CHUNK_ARRAY\"");
}

} // namespace
