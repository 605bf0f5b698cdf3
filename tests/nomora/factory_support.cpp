// The fixture of the unit-factory tests.

#include "factory_support.h"

#include <gtest/gtest.h>

#include "all_cores.h"
#include "core_table.h"
#include "mqx_common/core_bases.h"
#include "nomora/framework/core_registry.h"
#include "nomora/framework/polynomial_factory.h"
#include "nomora/framework/unit_factories.h"
#include "vorsk/block.h"
#include "vorsk/blockclass.h"
#include "vorsk/corevalues.h"
#include "vorsk/generator_types.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace nomora_test {

namespace {

// The parameter that holds the type of the port or wire of that name.
std::string typeParam(const std::string& pinName) { return "testType " + pinName; }

// Types each port and wire of its block from the block's parameter
// "testType <name>"; a pin without one is left untyped.
class PinTypeHandler : public vorsk::TypeInferHandler2 {
public:
  // block() stores each pin's type under the same typeParam key that is read here, so both sides
  // must go on building the key through that one helper. If they drifted apart, the pins of a test
  // block would be left untyped.
  void inferStatic(vorsk::TypeInferAPI2& api) const override {
    vorsk::Context* ctx = vorsk::ContextMgr::get();
    // One lookup serves ports and wires alike, keyed by name alone, so a port and a wire of the
    // same name in one block would get the same type. For a port "i0" it reads the parameter
    // "testType i0".
    auto typeOf = [&](const vorsk::PureValueRef& name) {
      return vorsk::to_pure(api.getParam(vorsk::StringValue::get(typeParam(name->toString()), ctx)));
    };
    for (vorsk::NameEnumerator ports = api.getPortNames(); ports.next();)
      api.setPortType(ports.get(), typeOf(ports.get()));
    for (vorsk::NameEnumerator wires = api.getWireNames(); wires.next();)
      api.setWireType(wires.get(), typeOf(wires.get()));
  }
};

// typeid yields a type_info, which can't be copied. The type_index wrapped around it can be, so a
// BindingRow can hold it and compare it with ==. Different template arguments give different
// values, which is how the minBlock and maxBlock rows are told apart.
template <class F> std::type_index of() { return std::type_index(typeid(F)); }

// The core's own members that differ from the expected core's, by index;
// the divider's formats, which it copies, compare by value.
std::vector<int> differingCoreMembers(const CoreRow& row, const DecomposeMathFunc& built,
                                      const DecomposeMathFunc& expected) {
  // The divider holds its formats through pointers. Two cores built separately point at separate
  // objects, so comparing addresses would report a difference even where the formats are equal.
  if (row.name != "DMFxPDiv") return row.differingMembers(built, expected);
  // Casting to a reference throws std::bad_cast when the object is of another class. expectUnit
  // compares the two classes before it calls this function.
  const auto& a = dynamic_cast<const DMFxPDiv&>(built);
  const auto& b = dynamic_cast<const DMFxPDiv&>(expected);
  std::vector<int> differing;
  // The position in this array is the index reported in a failure: 0 for the dividend, 1 for the
  // divisor, 2 for the result.
  const vorsk::FixedPoint* pairs[3][2] = {{a.m_dividendFormat, b.m_dividendFormat},
                                          {a.m_divisorFormat, b.m_divisorFormat},
                                          {a.m_resultFormat, b.m_resultFormat}};
  // A null on either side counts as a difference, even when both are null. The null tests come
  // first so that the comparison by value dereferences two real objects.
  for (int i = 0; i < 3; ++i)
    if (!pairs[i][0] || !pairs[i][1] || !(*pairs[i][0] == *pairs[i][1])) differing.push_back(i);
  return differing;
}

// An invalid reference has no value to print, so failure messages show a marker for it instead of
// dereferencing it.
std::string keyText(const vorsk::ValueRefBase<const vorsk::Value>& key) {
  return key.valid() ? key->toString() : "<none>";
}

// A unit input or output maps to the named block port or wire, or, without
// a name, to the block's input or output of its own index.
void expectMapping(const std::string& what, const vorsk::ValueRefBase<const vorsk::Value>& key, int blockIndex,
                   const vorsk::StaticString* expectedKey, int index) {
  // The two ways of mapping exclude each other. With a name, the key must match and the block
  // index must be -1. Without one, the key must be invalid and the index must be the pin's own, so
  // unit input 1 has to report block input 1.
  if (expectedKey) {
    EXPECT_TRUE(key == *expectedKey) << what << ": " << keyText(key) << ", not " << expectedKey->getString();
    EXPECT_EQ(blockIndex, -1) << what;
  } else {
    EXPECT_FALSE(key.valid()) << what << ": " << keyText(key);
    EXPECT_EQ(blockIndex, index) << what;
  }
}

} // namespace

const std::vector<BindingRow>& expectedBindings() {
  using namespace vorsk;
  // Built once, on the first call, and shared by later callers. The rows take only the addresses
  // of the key constants, and the constructor of FactoryBench resolves them in its own context, so
  // one table serves every bench.
  static const std::vector<BindingRow> rows{
      {"arcSinBlock", &A_ASIN_BLOCK, of<CVarMathFuncFactory<DMFloatArcSinX>>(), false},
      {"arcCosBlock", &A_ACOS_BLOCK, of<CVarMathFuncFactory<DMFloatArcCosX>>(), false},
      {"reciprocalBlock", &A_RECIPROCAL_BLOCK,
       of<CVarMathFlFiFactory<CVarMathFuncRoundingFactory<DMFloatInverse>, DMFxPReciprocal>>(), false},
      {"expBlock", &A_EXP_BLOCK, of<CVarMathFuncFactory<DMFloatExpE>>(), false},
      {"logBlock", &A_LOG_BLOCK, of<CVarMathFuncFactory<DMFloatLoge>>(), false},
      {"sinBlock", &A_SIN_BLOCK, of<CVarTrigFuncFactory<DMFloatSinX>>(), false},
      {"cosBlock", &A_COS_BLOCK, of<CVarTrigFuncFactory<DMFloatCosX>>(), false},
      {"tanBlock", &A_TAN_BLOCK, of<CVarMathFuncFactory<DMFloatTanX>>(), false},
      {"arcTanBlock", &A_ATAN_BLOCK, of<CVarMathFuncFactory<DMFloatArcTanX>>(), false},
      {"recipSqrtBlock", &A_RECIP_SQRT_BLOCK,
       of<CVarMathFlFiFactory<CVarMathFuncFactory<DMFloatInverseSqrt>, DMFxPInvSQRT>>(), false},
      {"iLogBBlock", &A_ILOGB_BLOCK, of<CVarMathFuncFactory<DMFloatILogB>>(), false},
      {"polynomialBlock", &A_POLYNOMIAL_BLOCK, of<CFusedHornerFactory>(), false},
      {"divideBlock", &A_DIVIDE_BLOCK, of<CVarDivideFactory>(), false},
      {"multPow2Block", &A_MULT_POW2_BLOCK, of<CMultPow2Factory>(), false},
      {"minBlock", &A_MIN_BLOCK, of<CVarPrecMinMaxFactory<0>>(), true},
      {"maxBlock", &A_MAX_BLOCK, of<CVarPrecMinMaxFactory<1>>(), true},
      {"cmpLTBlock", &A_CMP_LT_BLOCK, of<CVarPrecCompareFactory>(), true},
      {"cmpGEBlock", &A_CMP_GE_BLOCK, of<CVarPrecCompareFactory>(), true},
      {"cmpEqBlock", &A_CMP_EQ_BLOCK, of<CVarPrecCompareFactory>(), true},
      {"cmpNEBlock", &A_CMP_NE_BLOCK, of<CVarPrecCompareFactory>(), true},
      {"castBlock", &A_CAST_BLOCK, of<CVarCastFactory>(), true},
      {"absBlock", &A_ABS_BLOCK, of<CVarPrecAbsFactory>(), true},
      {"addBlock", &A_ADD_BLOCK, of<CVarAdderTreeFactory>(), true},
      {"scalarProductBlock", &A_SCALAR_PRODUCT_BLOCK, of<CVarScalarProductFactory>(), true},
      {"minMaxBlock", &A_MINMAX_BLOCK, of<CVarMinMaxCtrlFactory>(), true},
      {"compareBlock", &A_COMPARECTRL_BLOCK, of<CVarCompareCtrlFactory>(), true},
      {"fixedMFuncBlock", &A_FIXED_MFUNC_BLOCK, of<CVarFusedMfuncFixedFactory>(), true},
      {"floatMFuncBlock", &A_FLOAT_MFUNC_BLOCK, of<CVarFusedMfuncFloatFactory>(), true},
      {"cotBlock", &A_COT_BLOCK, of<CVarMathFuncFactory<DMFloatCotX>>(), false},
      {"sinPiXBlock", &A_SINPIX_BLOCK, of<CVarFlFiSinCosFactory<DMFloatSinPiX, 1>>(), false},
      {"cosPiXBlock", &A_COSPIX_BLOCK, of<CVarFlFiSinCosFactory<DMFloatCosPiX, 2>>(), false},
      {"tanPiXBlock", &A_TANPIX_BLOCK, of<CVarMathFuncFactory<DMFloatTanPiX>>(), false},
      {"cotPiXBlock", &A_COTPIX_BLOCK, of<CVarMathFuncFactory<DMFloatCotPiX>>(), false},
      {"arcCosPiBlock", &A_ARCCOSPI_BLOCK, of<CVarMathFuncFactory<DMFloatArcCosPi>>(), false},
      {"arcSinPiBlock", &A_ARCSINPI_BLOCK, of<CVarMathFuncFactory<DMFloatArcSinPi>>(), false},
      {"arcTanPiBlock", &A_ARCTANPI_BLOCK, of<CVarMathFuncFactory<DMFloatArcTanPi>>(), false},
      {"cubeRootBlock", &A_CUBEROOT_BLOCK, of<CVarMathFuncFactory<DMFloatCbrt>>(), false},
      {"rintBlock", &A_RINT_BLOCK, of<CVarMathFuncFactory<DMFloatRint>>(), false},
      {"roundBlock", &A_ROUND_BLOCK, of<CVarMathFuncFactory<DMFloatRound>>(), false},
      {"hypotBlock", &A_HYPOT_BLOCK, of<CVarMathInOutFactory<DMFloatHypot, 2, 1>>(), false},
      {"hypot3dBlock", &A_HYPOT3D_BLOCK, of<CVarMathInOutFactory<DMFloatHypot3d, 3, 1>>(), false},
      {"arcTan2Block", &A_ARCTAN2_BLOCK, of<CVarMathInOutFactory<DMFloatArcTan2, 2, 1>>(), false},
      {"dimBlock", &A_DIM_BLOCK, of<CVarMathInOutFactory<DMFloatDim, 2, 1>>(), false},
      {"sinCosFusedBlock", &A_SINCOSFUSED_BLOCK, of<CVarMathInOutFactory<DMFloatSinCosX, 1, 2>>(), false},
      {"sinCosPiXFusedBlock", &A_SINCOSPIXFUSED_BLOCK,
       of<CVarMathSinCosPiFlFiFactory<CVarMathInOutFactory<DMFloatSinCosPiX, 1, 2>, DMFxPSinCosPiX>>(), false},
      {"addSubFusedBlock", &A_ADDSUBFUSED_BLOCK, of<CVarPrecIn2Out2RoundFactory<DMFloatFusedAddSub>>(), false},
      {"floorBlock", &A_FLOOR_BLOCK, of<CVarMathFuncFactory<DMFloatFloor>>(), false},
      {"ceilBlock", &A_CEIL_BLOCK, of<CVarMathFuncFactory<DMFloatCeil>>(), false},
      {"modBlock", &A_MOD_BLOCK, of<CVarMathInOutFactory<DMFloatMod, 2, 1>>(), false},
      {"sqrtBlock", &A_SQRT_BLOCK, of<CVarMathFlFiFactory<CVarMathFuncRoundingFactory<DMFloatSqrt>, DMFxPSQRT>>(),
       false},
      {"magMinBlock", &A_MAGMIN_BLOCK, of<CVarMathInOutFactory<DMFloatMagMin, 2, 1>>(), false},
      {"magMaxBlock", &A_MAGMAX_BLOCK, of<CVarMathInOutFactory<DMFloatMagMax, 2, 1>>(), false},
      {"exp2Block", &A_EXP2_BLOCK, of<CVarMathFuncFactory<DMFloatExp2>>(), false},
      {"exp10Block", &A_EXP10_BLOCK, of<CVarMathFuncFactory<DMFloatExp10>>(), false},
      {"log2Block", &A_LOG2_BLOCK, of<CVarMathFuncFactory<DMFloatLog2>>(), false},
      {"log10Block", &A_LOG10_BLOCK, of<CVarMathFuncFactory<DMFloatLog10>>(), false},
      {"expm1Block", &A_EXPM1_BLOCK, of<CVarMathFuncFactory<DMFloatExpEM1>>(), false},
      {"log1pBlock", &A_LOG1P_BLOCK, of<CVarMathFuncFactory<DMFloatLoge1px>>(), false},
      {"powBlock", &A_POW_BLOCK, of<CVarMathInOutFactory<DMFloatPow, 2, 1>>(), false},
      {"powrBlock", &A_POWR_BLOCK, of<CVarMathInOutFactory<DMFloatPowr, 2, 1>>(), false},
      {"pownBlock", &A_POWN_BLOCK, of<CVarMathInOutFactory<DMFloatPown, 2, 1>>(), false},
      {"fracBlock", &A_FRAC_BLOCK, of<CVarMathFuncFactory<DMFloatFrac>>(), false},
  };
  return rows;
}

// The members are initialised in the order of their declaration before this body runs. The guard
// has therefore already saved the process-wide setup list by the time the body empties it.
FactoryBench::FactoryBench() {
  // Each block class named in the table gets the handler, so a block of any bound type takes its
  // pin types from its parameters. A type missing from the table would not get it here.
  for (const BindingRow& row : expectedBindings())
    ctx->getBlockClass(vorsk::ValueRefBase<vorsk::Value>(row.key->get(ctx)))
        ->registerOwned<vorsk::TypeInferHandler2>(new PinTypeHandler());
  top = vorsk::Model::create(design, "top");
  // Emptying the list first keeps setup functions registered earlier in the process out of this
  // bench's generation context.
  vorsk::CModelGenContext::setSetupCallbacks({});
  requireMathematicalFunctions();
  // Created last, once the setup functions are registered. The member is a pointer for this
  // reason: held by value, it would be constructed before the body had prepared the list.
  generation = std::make_unique<vorsk::CModelGenContext>();
}

// Members are destroyed in reverse order of declaration: generation goes first and the guard last,
// so the saved setup list returns only after the context and the design are gone.
FactoryBench::~FactoryBench() = default;

vorsk::PureValueRef FactoryBench::str(const std::string& text) const { return vorsk::StringValue::get(text, ctx); }
vorsk::PureValueRef FactoryBench::num(int value) const { return vorsk::NumberValue::get(value, ctx); }
// A separate name from num leaves the choice between integer and double to the caller: real(1)
// converts to 1.0 before the value is made.
vorsk::PureValueRef FactoryBench::real(double value) const { return vorsk::NumberValue::get(value, ctx); }

vorsk::Block* FactoryBench::block(const std::string& name, const vorsk::StaticString& type,
                                  const std::vector<Pin>& ports, const std::vector<Pin>& wires) {
  vorsk::Block* b = vorsk::Block::create(*top, name);
  b->setParam(vorsk::A_BLOCK_TYPE, type);
  for (const Pin& port : ports) {
    // The source's name joins block and pin, so block "root" with port "i0" adds a block "root_i0"
    // to the same model. Other blocks of a test should keep clear of such names.
    vorsk::Block* source = vorsk::Block::create(*top, name + "_" + port.name);
    b->setParam(str(port.name), *vorsk::Wire::create(*source, "out"));
    b->setParam(str(typeParam(port.name)), port.type.toValue(ctx));
  }
  for (const Pin& wire : wires) {
    // These wires belong to the block itself, whereas the wire feeding a port belongs to that
    // port's source block.
    vorsk::Wire::create(*b, wire.name);
    b->setParam(str(typeParam(wire.name)), wire.type.toValue(ctx));
  }
  return b;
}

vorsk::CModelGenContext::UnitFactory& FactoryBench::factory(const vorsk::StaticString& type) const {
  vorsk::CModelGenContext::UnitFactory* f = generation->getUnitFactory(type).first;
  if (!f) ADD_FAILURE() << "no factory for " << type.getString();
  return *f;
}

mqx::testing::FactoryRun FactoryBench::run(const vorsk::StaticString& type, const vorsk::Block& block,
                                           const FuncUnitInfo& preset, std::optional<bool> isFloat,
                                           bool keepPresetMethod) {
  // Every run of a bench builds into the same core model, and expectUnit checks that the unit
  // belongs to it.
  return mqx::testing::runFactory(factory(type), block, &model, block.getName()->toString(), preset, isFloat,
                                  keepPresetMethod);
}

void expectUnit(const FactoryBench& bench, const mqx::testing::FactoryRun& run, const UnitExpect& expect,
                const std::string& what) {
  // A failed ASSERT leaves only this function, not the calling test. The trace puts the caller's
  // text into each failure, which tells apart several checks made in one test.
  SCOPED_TRACE(what);
  ASSERT_NE(run.unit, nullptr);
  EXPECT_EQ(run.unit->GetModel(), &bench.model);
  const DecomposeMathFunc* core = run.unit->GetCore();
  ASSERT_NE(core, nullptr);
  // The expected core is built from the record the factory ran with, so a test can take parameters
  // from that record instead of repeating them. The pointer returned by build is owned here.
  const std::unique_ptr<DecomposeMathFunc> expected(expect.build(run.info));
  const CoreRow* row = findCoreRow(expect.core);
  ASSERT_NE(row, nullptr) << expect.core;
  EXPECT_EQ(std::type_index(typeid(*core)), std::type_index(typeid(*expected))) << expect.core;
  EXPECT_EQ(core->getTypeId(), expected->getTypeId());
  // Comparing members makes sense only between cores of one class. A wrong class has already been
  // reported above, and the port and map checks still run after it.
  if (typeid(*core) == typeid(*expected)) {
    // Comparing with an empty vector makes a failure print the indices of the members that differ.
    EXPECT_EQ(differingCoreMembers(*row, *core, *expected), std::vector<int>()) << expect.core;
  }

  // One unit port per core port; the core's last input (its enable) on the
  // constant-one net and nothing else connected.
  ASSERT_EQ(run.unit->countInPorts(), expected->countInputs());
  ASSERT_EQ(run.unit->countOutPorts(), expected->countOutputs());
  // With three inputs, last is 2: ports 0 and 1 must have no net and port 2 the constant-one net.
  // With no inputs it is -1 and the loop does not run.
  const int last = run.unit->countInPorts() - 1;
  for (int i = 0; i < run.unit->countInPorts(); ++i) {
    CNet* net = run.unit->getInPort(i)->GetNet();
    if (i == last)
      EXPECT_EQ(net, const_cast<CModel&>(bench.model).GetVCC()) << "input " << i;
    else
      EXPECT_EQ(net, nullptr) << "input " << i;
  }
  for (int k = 0; k < run.unit->countOutPorts(); ++k)
    EXPECT_EQ(run.unit->getOutPort(k)->GetNet(), nullptr) << "output " << k;

  // The counts, and the maps at every index the unit has.
  EXPECT_EQ(run.numInputs, expect.numInputs);
  EXPECT_EQ(run.numOutputs, expect.numOutputs);
  // The sizes are asserted, not just expected, because the loops below index these vectors without
  // a bounds check.
  ASSERT_EQ(run.inputs.size(), static_cast<std::size_t>(expect.numInputs));
  ASSERT_EQ(run.outputs.size(), static_cast<std::size_t>(expect.numOutputs));
  for (int i = 0; i < expect.numInputs; ++i) {
    // An empty list stands for a default entry at each index: no key and a mapInt of -1. A list
    // that is given must cover every input, as at() throws on a missing entry.
    const MapExpect e = expect.inputs.empty() ? MapExpect() : expect.inputs.at(i);
    expectMapping("input " + std::to_string(i), run.inputs[i].key, run.inputs[i].blockInput, e.key, i);
    EXPECT_EQ(run.inputs[i].mapInt, e.mapInt) << "input " << i;
  }
  for (int k = 0; k < expect.numOutputs; ++k) {
    // Outputs follow the same rule, but the mapInt of an output entry is not looked at.
    const MapExpect e = expect.outputs.empty() ? MapExpect() : expect.outputs.at(k);
    expectMapping("output " + std::to_string(k), run.outputs[k].key, run.outputs[k].blockOutput, e.key, k);
  }
}

// The fraction width comes first here, while the cores' constructors take the exponent width
// first, as in DMFloatSqrt(8, 23, true).
vorsk::NumTypeSpec single() { return vorsk::NumTypeSpec::sfloatIEEE(23, 8); }
vorsk::NumTypeSpec doublePrecision() { return vorsk::NumTypeSpec::sfloatIEEE(52, 11); }
// The fixed-point helpers take the integer bits first and then the fraction bits.
vorsk::NumTypeSpec sfix(int intBits, int fracBits) { return vorsk::NumTypeSpec::sfixed(intBits, fracBits); }
vorsk::NumTypeSpec ufix(int intBits, int fracBits) { return vorsk::NumTypeSpec::ufixed(intBits, fracBits); }

} // namespace nomora_test
