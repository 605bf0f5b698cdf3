// Decomposition of memory-mapped registers: a constant register becomes a
// constant block holding its value and type; any other register is an
// internal restriction.

#include <gtest/gtest.h>

#include <string>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/decompose/decomposecompositepass.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace {

// The fixture builds a model with one register and two readers, runs the composite decomposition
// over the design, and finds the block that should have taken the register's place. buildRegister
// fills top, use1 and use2, and the two lookups read through top, so it has to come first. One
// test compares the resulting constant block and the moved readers; the other expects the process
// to end because the register cannot be turned into a constant.
class RegisterDecomposeTest : public test_design::TypeDesignTest {
protected:
  vorsk::Model* top = nullptr;
  vorsk::Block* use1 = nullptr;
  vorsk::Block* use2 = nullptr;

  // A null argument leaves its parameter off the register, so a case can tell an absent parameter
  // from a given one.
  vorsk::Block* buildRegister(const vorsk::StaticString* mode, const char* initValue, const char* outType) {
    top = model("top");
    vorsk::Block* reg = block(top, "reg", &vorsk::A_MM_REGISTER_BLOCK);
    if (mode) setParam(reg, vorsk::A_BUS_ACCESS_MODE, *mode);
    if (initValue) reg->setParam(key(vorsk::A_MM_REGISTER_INITIAL_VALUE), pv(initValue));
    if (outType) reg->setParam(key(vorsk::A_MM_REGISTER_OUTPUT_TYPE), type(outType));
    // Both readers hang on this one wire, which shows whether a replacement moves every connection
    // or just the first.
    vorsk::Wire* data = vorsk::Wire::create(*reg, key(vorsk::A_MM_REGISTER_WIRE_DATA));
    use1 = block(top, "use1", test_design::kNoneBlock);
    use2 = block(top, "use2", test_design::kNoneBlock);
    connect(data, use1, "in");
    connect(data, use2, "in");
    return reg;
  }
  void decompose() {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(vorsk::DecomposeCompositePass::sName);
    scheduler.requirePass(vorsk::GlobalTypePass::sName);
    scheduler.apply(design);
  }
  // The replacement is found by its tuple name, (reg regValue), built from the register's own
  // name. The result is null when no such block exists.
  vorsk::Block* constant() {
    return top->getBlock(vorsk::PureValueRef(vorsk::PureTupleValue::get(str("reg"), str("regValue"), ctx)));
  }
  // Dereferences constant() without a check, so call it after the null assertion. The cast makes
  // the lookup use the const operator[].
  std::string param(const vorsk::StaticString& k) {
    return test_design::typeText(vorsk::to_pure(static_cast<const vorsk::Block&>(*constant())[key(k)]));
  }
};

TEST_F(RegisterDecomposeTest, ConstantRegisterBecomesConstantBlock) {
  struct Case {
    const char* initValue;
    const char* outType;
    std::string value;
    std::string type;
  };
  // A "-" is the text of a parameter that is not there: the second case has no initial value and
  // the third no type.
  for (const Case& c : {Case{"5", "u8.0", "5", "u8.0"}, Case{nullptr, "s4.2", "-", "s4.2"},
                        Case{"3", nullptr, "3", "-"}}) {
    SCOPED_TRACE(std::string(c.initValue ? c.initValue : "no value") + " " + (c.outType ? c.outType : "no type"));
    buildRegister(&vorsk::A_BUS_ACCESS_CONSTANT, c.initValue, c.outType);
    decompose();
    EXPECT_EQ(top->getBlock(str("reg")), nullptr);
    ASSERT_NE(constant(), nullptr);
    EXPECT_EQ(param(vorsk::A_BLOCK_TYPE), "constBlock");
    EXPECT_EQ(param(vorsk::A_CONST_VALUE), c.value);
    EXPECT_EQ(param(vorsk::A_CONST_TYPE), c.type);
    // Absent parameters stay absent rather than becoming empty entries.
    if (!c.initValue) {
      EXPECT_EQ(constant()->getParam(key(vorsk::A_CONST_VALUE)).get_ptr(), nullptr);
    }
    // Both readers moved to the constant's output.
    vorsk::Wire* out = constant()->getWire(key(vorsk::A_PRIM_WIRE_OUT));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(&use1->getPort(str("in"))->getWire(), out);
    EXPECT_EQ(&use2->getPort(str("in"))->getWire(), out);
    // The next round builds another model named top in the same design. Until buildRegister runs
    // again, top dangles.
    delete top;
  }
}

TEST_F(RegisterDecomposeTest, NonConstantRegisterEndsInTheRestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The null entry leaves the access mode unset, which must end like a non-constant mode. Its cast
  // gives the list a single element type; a bare nullptr would not compile here.
  for (const vorsk::StaticString* mode :
       {&vorsk::A_BUS_ACCESS_READ, &vorsk::A_BUS_ACCESS_WRITE, &vorsk::A_BUS_ACCESS_READ_WRITE,
        static_cast<const vorsk::StaticString*>(nullptr)}) {
    SCOPED_TRACE(mode ? mode->get(ctx)->getString() : "no mode");
    EXPECT_EXIT(
        {
          buildRegister(mode, "5", "u8.0");
          decompose();
        },
        ::testing::ExitedWithCode(1),
        "VORSK restriction: ''. Non constant RegField/Bit/Out blocks should be already replaced with flat logic");
  }
  // A constant register without its data wire.
  EXPECT_EXIT(
      {
        top = model("top");
        vorsk::Block* reg = block(top, "reg", &vorsk::A_MM_REGISTER_BLOCK);
        setParam(reg, vorsk::A_BUS_ACCESS_MODE, vorsk::A_BUS_ACCESS_CONSTANT);
        decompose();
      },
      ::testing::ExitedWithCode(1),
      "'NULL != m_OutRdData'.* at src/vorsk/busblocks_decompose/registerdecompose\\.cpp:[0-9]+\\.$");
}

} // namespace
