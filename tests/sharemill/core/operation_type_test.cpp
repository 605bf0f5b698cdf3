// Operation types: built from typed kit blocks and from their parts, their
// equality and order, queries, restrictions and log text; the bit width of
// kit number types.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sharemill/core/folder_utils.h"
#include "sharemill/core/operation_type.h"
#include "sharemill_support.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace {

using folder::OperationType;
using sharemill_test::FolderTest;
using sharemill_test::LogCapture;

// Ports get their types only from the sources connected here, so a test has to finish building the
// block, then call runTypePasses(), and only then hand run.types to OperationType::from().
class OperationTypeTest : public FolderTest {
protected:
  // A block of the pass-through test type with inputs "b" (from a u4.0
  // source) and "a" (from an s8.4 source), wires "y" and "x", a parameter
  // "gain" and a parameter "ref" that holds a model's node value.
  vorsk::Block* typedBlock(vorsk::Model* m) {
    vorsk::Block* b = block(m, "op", test_design::kPassBlock);
    // "b" is connected before "a" and "y" is made before "x" on purpose: the tests expect a, b and
    // x, y, so an index that followed creation order would show up as a failure.
    connect(sourceWire(m, "sb", "u4.0"), b, "b");
    connect(sourceWire(m, "sa", "s8.4"), b, "a");
    wire(b, "y");
    wire(b, "x");
    b->setParam(str("gain"), pv("3"));
    b->setParam(str("ref"), *model("referred"));
    return b;
  }
};

TEST_F(OperationTypeTest, FromTypedBlockWithoutDomains) {
  vorsk::Model* top = model("top");
  vorsk::Block* b = typedBlock(top);
  test_design::TypeRun run = runTypePasses();
  const OperationType t = OperationType::from(*b, {}, *run.types);

  EXPECT_EQ(text(t.getBlockTypeRef()), test_design::kPassBlock);
  EXPECT_EQ(text(t.getName()), std::string("(opType ") + test_design::kPassBlock + ")");
  // Inputs in the parameter map's order, outputs in wire order.
  ASSERT_EQ(t.getNumInputs(), 2);
  EXPECT_EQ(text(t.getInputName(0)), "a");
  EXPECT_EQ(text(t.getInputName(1)), "b");
  EXPECT_EQ(test_design::typeText(t.getInputType(0)), "s8.4");
  EXPECT_EQ(test_design::typeText(t.getInputType(1)), "u4.0");
  ASSERT_EQ(t.getNumOutputs(), 2);
  EXPECT_EQ(text(t.getOutputName(0)), "x");
  EXPECT_EQ(text(t.getOutputName(1)), "y");
  EXPECT_EQ(test_design::typeText(t.getOutputType(0)), "s8.4");
  // The lookup by name is the inverse of getInputName: "b" was connected first but sits at index
  // 1.
  EXPECT_EQ(t.getInputNumber(str("b")), 1);
  EXPECT_EQ(t.getOutputNumber(str("y")), 1);
  // The width is the sum of both parts of the type: s8.4 gives 8 + 4 = 12 and u4.0 gives 4 + 0 =
  // 4.
  EXPECT_EQ(t.getInputBitWidth(0), 12);
  EXPECT_EQ(t.getInputBitWidth(1), 4);
  // No domain analysis was passed to from(), so both inputs and both outputs fall back to the
  // default domain, and a port in that domain is not register free.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(t.getInputDomain(i), key(vorsk::A_SCHEDULE_DOMAIN_DEFAULT));
    EXPECT_EQ(t.getOutputDomain(i), key(vorsk::A_SCHEDULE_DOMAIN_DEFAULT));
    EXPECT_FALSE(t.getInputIsRegisterFree(i));
    EXPECT_FALSE(t.getOutputIsRegisterFree(i));
  }
  // The block type, the number and the node value naming no port are
  // ordinary parameters; the ports are not.
  std::vector<std::string> keys;
  for (const vorsk::PureValueRef& k : t.getParamsList()) keys.push_back(text(k));
  EXPECT_EQ(keys, (std::vector<std::string>{"blockType", "gain", "ref"}));
  EXPECT_TRUE(t.isParam(str("ref")));
  EXPECT_FALSE(t.isParam(str("a")));
  EXPECT_EQ(text(t.getParamValue(str("gain"))), "3");
  EXPECT_TRUE(t.isScheduledOpType());
}

TEST_F(OperationTypeTest, FromTypedBlockWithDomains) {
  vorsk::Model* top = model("top");
  vorsk::Block* b = typedBlock(top);
  test_design::TypeRun run = runTypePasses();
  vorsk::DomainAnalysisInfo domains;
  // An input's domain is recorded on the port and an output's on the wire. Only "b" (input 1) and
  // "x" (output 0) are set; "a" and "y" stay unset to show that a port the analysis does not know
  // gets the default domain.
  domains.setDomain(*b->getPort(str("b")), {}, key(vorsk::A_SCHEDULE_DOMAIN_IGNORE));
  domains.setDomain(*b->getWire(str("x")), {}, str("fastDomain"));
  const OperationType t = OperationType::from(*b, {}, *run.types, domains);
  EXPECT_EQ(t.getInputDomain(0), key(vorsk::A_SCHEDULE_DOMAIN_DEFAULT));
  EXPECT_EQ(t.getInputDomain(1), key(vorsk::A_SCHEDULE_DOMAIN_IGNORE));
  EXPECT_FALSE(t.getInputIsRegisterFree(0));
  // Register freedom follows from the domain: input 1 is in the ignore domain and is register
  // free, while input 0 of the same block is in the default domain and is not.
  EXPECT_TRUE(t.getInputIsRegisterFree(1));
  EXPECT_EQ(text(t.getOutputDomain(0)), "fastDomain");
  EXPECT_EQ(t.getOutputDomain(1), key(vorsk::A_SCHEDULE_DOMAIN_DEFAULT));
  // Without the analysis the same block is another type.
  EXPECT_NE(t, OperationType::from(*b, {}, *run.types));
}

// With no inputs, the input lists that equality and order walk through are empty. Two types built
// by separate calls from the same block must still be equal, with neither before the other.
TEST_F(OperationTypeTest, BlockWithoutInputs) {
  vorsk::Model* top = model("top");
  vorsk::Block* src = source(top, "src", "u1.0");
  test_design::TypeRun run = runTypePasses();
  const OperationType t = OperationType::from(*src, {}, *run.types);
  EXPECT_EQ(t.getNumInputs(), 0);
  EXPECT_EQ(t.getNumOutputs(), 1);
  EXPECT_EQ(t, OperationType::from(*src, {}, *run.types));
  EXPECT_FALSE(t < OperationType::from(*src, {}, *run.types));
}

TEST_F(OperationTypeTest, EqualityAndOrderOverATable) {
  vorsk::Model* m1 = model("m1");
  vorsk::Model* m2 = model("m2");
  const OperationType::NameList in = {num(0), num(1)};
  const OperationType::NameList out = {key(vorsk::A_PRIM_WIRE_OUT)};
  const OperationType::NameList u8 = {type("u8.0"), type("u8.0")};
  const OperationType::NameList u8one = {type("u8.0")};
  const OperationType::NameList def = {key(vorsk::A_SCHEDULE_DOMAIN_DEFAULT), key(vorsk::A_SCHEDULE_DOMAIN_DEFAULT)};
  const OperationType::NameList defOne = {key(vorsk::A_SCHEDULE_DOMAIN_DEFAULT)};
  // Block type and output side are fixed here, so a row built with add differs from base only in
  // the parameters or input lists it passes.
  auto add = [&](const std::vector<std::pair<std::string, std::string>>& p, const OperationType::NameList& inNames,
                 const OperationType::NameList& inTypes, const OperationType::NameList& inDomains) {
    return OperationType(str("addBlock"), params(p), inNames, out, inTypes, u8one, inDomains, defOne);
  };
  // A null tag or extra leaves its key out of the map altogether instead of storing an empty
  // value, which is how the untagged kernels are made. The model node is stored in every case.
  auto modelType = [&](vorsk::Model* referred, const char* tag, const char* extra) {
    OperationType::ParamMap map;
    map.emplace(key(vorsk::A_MODEL_NODE), referred->value());
    if (tag) map.emplace(key(vorsk::A_FOLDING_KERNEL_TAG), pv(tag));
    if (extra) map.emplace(str("extra"), pv(extra));
    return OperationType(key(vorsk::A_MODEL_BLOCK), map, in, out, u8, u8one, def, defOne);
  };

  // Equality and order have separate expectations because they can disagree: a pair may be equal
  // and still ordered, or unequal with neither side first.
  struct Case {
    const char* what;
    OperationType a;
    OperationType b;
    bool equal;
    bool ordered;  // exactly one of a < b, b < a
  };
  const OperationType base = add({{"p", "1"}}, in, u8, def);
  // The last two rows matter to anyone who keys a container by these types. A std::set using
  // operator< would hold a single entry for two untagged kernels of different models, although
  // they compare unequal, and two entries for kernels with equal tags but different extra
  // parameters, although they compare equal. In the row with one untagged kernel both maps hold
  // the value "k1" under different keys, so a tag on one side alone must not make the pair equal.
  const std::vector<Case> cases = {
      {"same parts", base, add({{"p", "1"}}, in, u8, def), true, false},
      {"itself", base, base, true, false},
      {"one parameter value changed", base, add({{"p", "2"}}, in, u8, def), false, true},
      {"one more parameter", base, add({{"p", "1"}, {"q", "1"}}, in, u8, def), false, true},
      {"port renamed", base, add({{"p", "1"}}, {num(0), num(2)}, u8, def), false, true},
      {"port retyped", base, add({{"p", "1"}}, in, {type("u8.0"), type("s8.0")}, def), false, true},
      {"port in another domain", base,
       add({{"p", "1"}}, in, u8, {key(vorsk::A_SCHEDULE_DOMAIN_DEFAULT), key(vorsk::A_SCHEDULE_DOMAIN_IGNORE)}), false,
       true},
      {"other block type", base,
       OperationType(str("subBlock"), params({{"p", "1"}}), in, out, u8, u8one, def, defOne), false, true},
      {"kernels with equal tags, other model nodes", modelType(m1, "k1", nullptr), modelType(m2, "k1", nullptr), true,
       false},
      {"kernels with different tags", modelType(m1, "k1", nullptr), modelType(m1, "k2", nullptr), false, true},
      {"one kernel without a tag", modelType(m1, "k1", nullptr), modelType(m1, nullptr, "k1"), false, true},
      // Equal by tag, but the order sees the other parameter.
      {"kernels with equal tags, other parameter", modelType(m1, "k1", "1"), modelType(m1, "k1", "2"), true, true},
      // Unequal without tags, but the order ignores the model node.
      {"untagged kernels, other model nodes", modelType(m1, nullptr, nullptr), modelType(m2, nullptr, nullptr), false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
    // The two bools add up to the number of directions that hold: 1 means exactly one side comes
    // first, 0 means neither does. A sum of 2, with each before the other, fails whatever the row
    // expects.
    EXPECT_EQ((c.a < c.b) + (c.b < c.a), c.ordered ? 1 : 0);
    EXPECT_FALSE(c.a < c.a);
  }
}

// The use count traces the handles on a's record: 1 for a, 3 once b and c share it, 2 when c takes
// another record, and 1 again after the block ends. An empty handle has no record and reports 0.
TEST_F(OperationTypeTest, CopiesShareOneRecord) {
  OperationType a = opType("addBlock", 2, 1);
  EXPECT_EQ(a.recordUseCount(), 1);
  {
    OperationType b(a);
    OperationType c;
    EXPECT_EQ(c.recordUseCount(), 0);
    c = b;
    EXPECT_EQ(a.recordUseCount(), 3);
    EXPECT_TRUE(a == c);
    c = opType("subBlock", 2, 1);
    EXPECT_EQ(a.recordUseCount(), 2);
    // Self-assignment on the sole owner of a record: letting go of the old record before taking
    // the new one would destroy it while c still needs it, so the count has to stay 1.
    c = c;
    EXPECT_EQ(c.recordUseCount(), 1);
  }
  EXPECT_EQ(a.recordUseCount(), 1);
  // Two empty handles are equal; neither orders before the other.
  EXPECT_TRUE(OperationType() == OperationType());
  // Both operators accept two handles without a record. Comparing an empty handle with a filled
  // one is different and fails a restriction, as the Restrictions test checks.
  EXPECT_FALSE(OperationType() < OperationType());
}

TEST_F(OperationTypeTest, ParameterListIsInContentOrder) {
  // Keys of several kinds, interned in scrambled order: the list follows the
  // kit's deep value order (numbers, then tuples, then strings), whatever
  // the order of insertion or the addresses of the interned keys.
  const std::vector<std::string> keyTexts = {"zeta", "7", "alpha", "(a b)", "-3"};
  std::vector<std::string> lists[2];
  for (int pass = 0; pass < 2; ++pass) {
    OperationType::ParamMap map;
    // Pass 0 inserts from "zeta" to "-3" and pass 1 the other way round: with five keys, i = 0
    // picks index 5 - 1 - 0 = 4.
    for (std::size_t i = 0; i < keyTexts.size(); ++i)
      map.emplace(pv(keyTexts[pass == 0 ? i : keyTexts.size() - 1 - i]), pv("1"));
    const OperationType t(str("addBlock"), map, {}, {}, {}, {});
    for (const vorsk::PureValueRef& k : t.getParamsList()) lists[pass].push_back(text(k));
  }
  EXPECT_EQ(lists[0], (std::vector<std::string>{"-3", "7", "(a b)", "alpha", "zeta"}));
  EXPECT_EQ(lists[1], lists[0]);
}

// The block type decides whether an operation is scheduled: of the types tried here only the
// constant and the register block are not. Register freedom is decided per port, so one operation
// can mix both kinds.
TEST_F(OperationTypeTest, ScheduledAndRegisterFree) {
  EXPECT_FALSE(opType("constBlock", 0, 1).isScheduledOpType());
  EXPECT_FALSE(opType("MDMMregisterBlock", 0, 1).isScheduledOpType());
  for (const char* blockType : {"addBlock", "inputBlock", "outputBlock", "terminalBlock", "modelBlock"})
    EXPECT_TRUE(opType(blockType, 1, 1).isScheduledOpType()) << blockType;
  const OperationType t = opTypeInDomains("addBlock", {"scheduleDomainIgnore", "scheduleDomainDefault"},
                                          {"scheduleDomainIgnore"});
  EXPECT_TRUE(t.getInputIsRegisterFree(0));
  EXPECT_FALSE(t.getInputIsRegisterFree(1));
  EXPECT_TRUE(t.getOutputIsRegisterFree(0));
}

TEST_F(OperationTypeTest, BitWidthOfNumberTypes) {
  // For u and s types the width is the plain sum of the two parts, with nothing added for s. The f
  // types take one bit more (23 + 8 + 1 = 32, 52 + 11 + 1 = 64) and l23.8 takes three more (23 + 8
  // + 3 = 34).
  const std::vector<std::pair<std::string, int>> cases = {
      {"u1.0", 1}, {"s8.4", 12}, {"u0.16", 16}, {"s32.0", 32}, {"f23.8", 32}, {"f52.11", 64}, {"l23.8", 34}};
  for (const auto& [shortType, bits] : cases) EXPECT_EQ(folder::FolderUtils::getBitWidth(type(shortType)), bits) << shortType;
}

TEST_F(OperationTypeTest, LogTextBelowAndAtLevelFour) {
  // "p" is passed before "name", yet the full log text lists "name" first, since parameters are
  // printed in content order. The inner quotes belong to the value's text and appear in the log.
  const OperationType t(str("addBlock"), params({{"p", "1"}, {"name", "\"a b\""}}), {num(0), num(1)},
                        {key(vorsk::A_PRIM_WIRE_OUT)}, {type("u8.0"), type("s4.2")}, {type("s9.2")});
  {
    LogCapture capture(3);
    t.logOpType();
    EXPECT_EQ(capture.text(), "OpType(addBlock)");
  }
  {
    LogCapture capture(4);
    t.logOpType();
    // Level 4 adds names, types and parameters to the short form. The types are printed as their
    // full value text, so the expectation builds them with text() and not from short names such as
    // u8.0.
    EXPECT_EQ(capture.text(), "OpType(addBlock, inputNames: [0, 1], outputNames: [primWireOut], inputTypes: [" +
                                  text(type("u8.0")) + ", " + text(type("s4.2")) + "], outputTypes: [" +
                                  text(type("s9.2")) +
                                  "], parameters: [(PARAM: name VALUE: \"a b\") (PARAM: p VALUE: 1)])");
  }
  {
    LogCapture capture(0);
    t.logOpType();
    EXPECT_EQ(capture.text(), "");
  }
}

// The second argument is the text of the condition that fails, so renaming m_internal or one of
// its lists, or rewording a check, means changing the string here too.
TEST_F(OperationTypeTest, Restrictions) {
  const OperationType t = opType("addBlock", 2, 1);
  // The type has two inputs and one output, so valid indexes are 0 to 1 and 0 to 0. The calls use
  // the first index past the end or -1 to cover both bounds.
  EXPECT_RESTRICTION(t.getInputName(2), "input >= 0 && input < (int)m_internal->inputNames.size()");
  EXPECT_RESTRICTION(t.getOutputName(-1), "output >= 0 && output < (int)m_internal->outputNames.size()");
  EXPECT_RESTRICTION(t.getInputType(2), "input >= 0 && input < (int)m_internal->inputTypes.size()");
  EXPECT_RESTRICTION(t.getOutputType(1), "output >= 0 && output < (int)m_internal->outputTypes.size()");
  EXPECT_RESTRICTION(t.getInputDomain(-1), "input >= 0 && input < (int)m_internal->inputDomains.size()");
  EXPECT_RESTRICTION(t.getOutputDomain(1), "output >= 0 && output < (int)m_internal->outputDomains.size()");
  // The width and register-free queries have no bound of their own to report: they fail on the
  // type list and the domain list they read from.
  EXPECT_RESTRICTION(t.getInputBitWidth(2), "input >= 0 && input < (int)m_internal->inputTypes.size()");
  EXPECT_RESTRICTION(t.getOutputIsRegisterFree(1), "output >= 0 && output < (int)m_internal->outputDomains.size()");
  // An unknown port name does not yield a marker such as -1; callers must know that the port
  // exists. For parameters, isParam can be asked before getParamValue.
  EXPECT_UNREACHABLE(t.getInputNumber(str("missing")));
  // num(0) and num(1) differ, so the name looked up is num(5), which the type's only output does
  // not have.
  EXPECT_UNREACHABLE(t.getOutputNumber(num(0) == num(1) ? num(0) : num(5)));
  EXPECT_RESTRICTION(t.getParamValue(str("missing")), "it != m_internal->paramToValsMap.end()");
  EXPECT_UNREACHABLE(folder::FolderUtils::getBitWidth(str("notAType")));
  EXPECT_RESTRICTION(OperationType(str("addBlock"), {}, {num(0)}, {}, {}, {}), "(int)inputTypes.size() == numInputs");
  EXPECT_RESTRICTION(OperationType(str("addBlock"), {}, {}, {num(0)}, {}, {}), "(int)outputTypes.size() == numOutputs");
  // The type list matches the one port name here, so the empty domain list is the only mismatch.
  // The shorter constructor takes no domain lists and has no such condition to meet.
  EXPECT_RESTRICTION(OperationType(str("addBlock"), {}, {num(0)}, {}, {type("u1.0")}, {}, {}, {}),
                     "(int)inputDomains.size() == numInputs");
  EXPECT_RESTRICTION(OperationType(str("addBlock"), {}, {}, {num(0)}, {}, {type("u1.0")}, {}, {}),
                     "(int)outputDomains.size() == numOutputs");
  EXPECT_RESTRICTION(OperationType().getNumInputs(), "m_internal != NULL");
  EXPECT_RESTRICTION((void)(OperationType() == t), "m_internal != NULL");
  // The log pointer is a global shared with other tests, so it is saved before being cleared.
  // EXPECT macros carry on after a failure, so the restore below still runs; an ASSERT here could
  // return early and leave the pointer null.
  folder::FolderLog* previous = folder::g_folderLog;
  folder::g_folderLog = nullptr;
  EXPECT_RESTRICTION(t.logOpType(), "g_folderLog != NULL");
  folder::g_folderLog = previous;
}

} // namespace
