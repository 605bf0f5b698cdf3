// Meridel interface names: port-name tuples, property names, the elements
// of name and role tuples, the memory-mapped signal test and top-level HDL
// names.

#include <gtest/gtest.h>

#include <string>

#include "kit_test_support.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_name_tables.h"
#include "vorsk/meridel_names.h"
#include "vorsk/static_string.h"

using namespace vorsk;
using vorsk_test::KitTest;

namespace {

class MeridelNamesTest : public KitTest {
protected:
  // Lookups of unknown keys add rows to the process-wide tables, whose exact
  // rows other tests check: each test puts them back.
  struct TablesRestorer {
    internal::MeridelNameTable tables[4] = {internal::gMeridelMMSignalNames, internal::gMeridelMMPropertyNames,
                                            internal::gMeridelSTSignalNames, internal::gMeridelSTPropertyNames};
    ~TablesRestorer() {
      internal::gMeridelMMSignalNames = tables[0];
      internal::gMeridelMMPropertyNames = tables[1];
      internal::gMeridelSTSignalNames = tables[2];
      internal::gMeridelSTPropertyNames = tables[3];
    }
  } restorer;

  ValueRefBase<StringValue> s(const std::string& text) { return StringValue::get(text, ctx); }
  ValueRefBase<StringValue> key(const StaticString& constant) { return constant.get(ctx); }
  ValueRefBase<PureTupleValue> tuple(const std::string& text) {
    return dynamic_ref_cast<ValueRefBase<PureTupleValue>>(parse(text));
  }
  static std::string str(const ValueRefBase<StringValue>& v) { return v.valid() ? v->getString() : "<empty>"; }
  static std::string str(const ValueRefBase<PureTupleValue>& v) { return v.valid() ? v->toString() : "<empty>"; }
};

TEST_F(MeridelNamesTest, PortNamesPairTheInterfaceWithTheStandardTag) {
  ValueRefBase<PureTupleValue> name = getMeridelMMPortName(key(A_MERIDEL_MM_READDATA), s("ctrl"));
  EXPECT_EQ(str(name), "(ctrl readdata)");
  EXPECT_EQ(name.get_ptr(), getMeridelMMPortName(key(A_MERIDEL_MM_READDATA), s("ctrl")).get_ptr());
  EXPECT_EQ(str(getMeridelMMPortName(key(A_MERIDEL_MM_WAITREQUEST_N), s("bus"))), "(bus waitrequest_n)");
  EXPECT_EQ(str(getMeridelMMPortName(key(A_MERIDEL_MM_BEGINBURSTTRANSFER), s("bus"))), "(bus beginbursttransfer)");
  EXPECT_EQ(str(getMeridelSTPortName(key(A_MERIDEL_ST_STARTOFPACKET), s("in"))), "(in startofpacket)");
  EXPECT_EQ(str(getMeridelSTPortName(key(A_MERIDEL_ST_ENDOFPACKET), s("in"))), "(in endofpacket)");
  EXPECT_EQ(getMeridelMMPortTag(getMeridelSTPortName(key(A_MERIDEL_ST_DATA), s("in")))->getString(), "data");
}

TEST_F(MeridelNamesTest, UnknownKeysGiveEmptyNamesAndJoinTheTable) {
  const std::string unknown = "meridelTestOnlyKey";
  ValueRefBase<PureTupleValue> probe = PureTupleValue::get(s("x"), s(unknown), ctx);
  EXPECT_FALSE(isMeridelMMSignal(probe));
  EXPECT_EQ(getMeridelMMPortTag(getMeridelMMPortName(s(unknown), s("x")))->getString(), "");
  EXPECT_TRUE(isMeridelMMSignal(probe));

  // A key of the other variant behaves the same way.
  EXPECT_EQ(getMeridelMMPortTag(getMeridelMMPortName(key(A_MERIDEL_ST_VALID), s("x")))->getString(), "");
  EXPECT_TRUE(isMeridelMMSignal(PureTupleValue::get(s("any"), s("meridelSTValid"), ctx)));

  EXPECT_EQ(str(getMeridelSTPropertyName(s("meridelTestOnlyProperty"))), "");
  EXPECT_EQ(internal::gMeridelSTPropertyNames.count("meridelTestOnlyProperty"), 1u);
}

TEST_F(MeridelNamesTest, TheSignalTestTakesKeyTextsNotTags) {
  EXPECT_FALSE(isMeridelMMSignal(tuple("(ctrl readdata)")));
  EXPECT_TRUE(isMeridelMMSignal(tuple("(ctrl meridelMMReadData)")));
  EXPECT_FALSE(isMeridelMMSignal(tuple("(ctrl)")));
  EXPECT_FALSE(isMeridelMMSignal(tuple("(ctrl 5)")));
  EXPECT_FALSE(isMeridelMMSignal(ValueRefBase<PureTupleValue>()));
}

TEST_F(MeridelNamesTest, PropertyNamesFollowTheStandardsSpelling) {
  struct Row {
    const StaticString* key;
    bool streaming;
    const char* name;
  };
  const Row rows[] = {
      {&A_LINE_WRAP_BURST, false, "linewrapBursts"},
      {&A_BURST_ON_BURST_BOUNDARIES_ONLY, false, "burstOnBurstBoundariesOnly"},
      {&A_MAX_PENDING_READ_TRANSACTIONS, false, "maximumPendingReadTransactions"},
      {&A_READ_LATENCY, false, "readLatency"},
      {&A_ST_MAX_CHANNEL, true, "maxChannel"},
      {&A_ST_FIRST_SYMBOL_IN_HIGH_ORDER_BITS, true, "firstSymbolInHighOrderBits"},
  };
  for (const Row& row : rows) {
    ValueRefBase<StringValue> name =
        row.streaming ? getMeridelSTPropertyName(key(*row.key)) : getMeridelMMPropertyName(key(*row.key));
    EXPECT_EQ(str(name), row.name) << row.key->getString();
  }
  EXPECT_EQ(A_BURST_ON_BURST_BOUNDARIES_ONLY.getString(), "meridelMM_burstOnBitstBoundariesOnly");
  // A memory-mapped key is not a streaming property.
  EXPECT_EQ(str(getMeridelSTPropertyName(key(A_READ_LATENCY))), "");
}

TEST_F(MeridelNamesTest, TupleElementsAndRolesReadAsStrings) {
  EXPECT_EQ(str(getMeridelMMInterfaceName(tuple("(ctrl address)"))), "ctrl");
  EXPECT_EQ(str(getMeridelMMPortTag(tuple("(ctrl address)"))), "address");
  EXPECT_EQ(str(getMeridelMMPortTag(tuple("(ctrl 1)"))), "<empty>");
  EXPECT_EQ(str(getMeridelMMInterfaceName(tuple("()"))), "<empty>");
  EXPECT_EQ(str(getMeridelSTPortNameFromTuple(tuple("()"))), "<empty>");
  EXPECT_EQ(str(getMeridelSTPortNameFromTuple(tuple("(a b c)"))), "c");

  EXPECT_EQ(str(getMeridelSTRoleFromTuple(tuple("(x (meridelIfaceRole 5) (other r) (meridelIfaceRole sink) "
                                                 "(meridelIfaceRole source))"))),
            "sink");
  EXPECT_EQ(str(getMeridelSTRoleFromTuple(tuple("(x (other r) (meridelIfaceRole))"))), "<empty>");
  EXPECT_EQ(str(getMeridelSTRoleFromTuple(tuple("()"))), "<empty>");
}

TEST_F(MeridelNamesTest, TopLevelHdlNamesJoinInterfaceDirectionAndTag) {
  EXPECT_EQ(str(getMeridelMMTopLevelHDLName(tuple("(ctrl address)"), true)), "ctrlIn_address");
  EXPECT_EQ(str(getMeridelMMTopLevelHDLName(getMeridelMMPortName(key(A_MERIDEL_MM_READDATA), s("ctrl")), false)),
            "ctrlOut_readdata");
}

} // namespace
