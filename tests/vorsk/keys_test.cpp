// Tests of the kit's key constants and their static tables, checked against
// the data table they are generated from (read here at run time).

#include "vorsk/context.h"
#include "vorsk/context_impl.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/key_constants_table.h"
#include "vorsk/meridel_name_tables.h"
#include "vorsk/module_key_constants.h"
#include "vorsk/value_prefixes.h"
#include "ostrel_test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vorsk {
namespace {

struct TableRow {
  std::string kind, name, text, section, group, note;
};

// Reads the data table: tab-separated, six columns, '#' starts a comment line.
std::vector<TableRow> readTable() {
  const std::string path = ostrel_test::sourceDir() + "/src/vorsk/keys/keys.tsv";
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  std::vector<TableRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
      auto tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    EXPECT_EQ(fields.size(), 6u) << line;
    if (fields.size() != 6) continue;
    rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
  }
  return rows;
}

const std::vector<TableRow>& table() {
  static const std::vector<TableRow> rows = readTable();
  return rows;
}

std::vector<TableRow> rowsOfKind(const std::string& kind) {
  std::vector<TableRow> out;
  for (const auto& r : table())
    if (r.kind == kind) out.push_back(r);
  return out;
}

const testing::KeyConstantEntry* findEntry(const std::string& name) {
  for (const auto& e : testing::kKeyConstantEntries)
    if (name == e.name) return &e;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Every constant against the data table.

TEST(KeyConstants, EveryConstantHasTheTextOfItsTableRowInTableOrder) {
  const auto keys = rowsOfKind("key");
  const auto locals = rowsOfKind("local");
  // The lists name 809 exported constants and 17 module-local ones.
  ASSERT_EQ(keys.size(), 809u);
  ASSERT_EQ(locals.size(), 17u);
  ASSERT_EQ(std::size(testing::kKeyConstantEntries), keys.size() + locals.size());

  std::vector<TableRow> all = keys;
  all.insert(all.end(), locals.begin(), locals.end());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& row = all[i];
    const auto& entry = testing::kKeyConstantEntries[i];
    EXPECT_EQ(row.name, entry.name) << "constant " << i << " out of table order";
    const auto* byName = findEntry(row.name);
    ASSERT_NE(byName, nullptr) << row.name << " has no constant";
    EXPECT_EQ(byName->constant->getString(), row.text) << row.name;
    EXPECT_EQ(byName->exported, row.kind == "key") << row.name;
  }
}

TEST(KeyConstants, NamesFollowTheScheme) {
  for (const auto& row : rowsOfKind("key")) {
    const bool nons = row.name.rfind("U_", 0) == 0;
    EXPECT_TRUE(nons || row.name.rfind("A_", 0) == 0) << row.name;
    if (nons) {
      // NONS block types end in _BLOCK and pair with the primitive block
      // type of the same name.
      EXPECT_TRUE(row.name.ends_with("_BLOCK")) << row.name;
      EXPECT_EQ(row.note, "A_" + row.name.substr(2)) << row.name;
      EXPECT_TRUE(row.text.ends_with("NONSBlock")) << row.text;
    } else {
      EXPECT_TRUE(row.note.empty()) << row.name;
    }
    EXPECT_FALSE(row.text.empty()) << row.name;
  }
  for (const auto& row : rowsOfKind("local")) EXPECT_TRUE(row.name.rfind("L_", 0) == 0) << row.name;
}

TEST(KeyConstants, TextsAreDistinctButForTheSharedDataText) {
  std::map<std::string, std::vector<std::string>> byText;
  for (const auto& e : testing::kKeyConstantEntries) byText[e.constant->getString()].push_back(e.name);
  std::map<std::string, std::vector<std::string>> shared;
  for (const auto& [text, names] : byText)
    if (names.size() > 1) shared[text] = names;
  ASSERT_EQ(shared.size(), 1u);
  ASSERT_EQ(shared.count("data"), 1u);
  EXPECT_EQ(shared["data"], (std::vector<std::string>{"A_EXTMEM_PORT_DATA", "A_EXTMEM_WIRE_DATA"}));
  EXPECT_EQ(A_EXTMEM_PORT_DATA.getString(), A_EXTMEM_WIRE_DATA.getString());
}

// Texts that do not follow their constant's name or differ from a neighbour
// only in letter case: the exact text, and a variant that must not match.
struct NearTwin {
  const StaticString* constant;
  const char* text;
  const char* notText;
};

const NearTwin kNearTwins[] = {
    {&A_SYNTH_LATENCY_CONSTRAINT_GE, "synthLConstraintGE", "synthLConstraintGe"},
    {&A_SYNTH_LATENCY_CONSTRAINT_GT, "synthLConstraintGt", "synthLConstraintGT"},
    {&A_SYNTH_LATENCY_CONSTRAINT_LE, "synthLConstraintLE", "synthLConstraintLe"},
    {&A_SYNTH_LATENCY_CONSTRAINT_LT, "synthLConstraintLt", "synthLConstraintLT"},
    {&A_SYNTH_LATENCY_CONSTRAINT_VALUE, "synthLConstraintValue", "synthLatencyConstraintValue"},
    {&A_CMP_EQ_BLOCK, "cmpEqBlock", "cmpEQBlock"},
    {&A_CMP_NE_BLOCK, "cmpNEBlock", "cmpNeBlock"},
    {&U_CMP_EQ_BLOCK, "cmpEQNONSBlock", "cmpEqNONSBlock"},
    {&A_VSELECTOR_INDICIES, "vectorSelectorIndicies", "vectorSelectorIndices"},
    {&A_BURST_ON_BURST_BOUNDARIES_ONLY, "meridelMM_burstOnBitstBoundariesOnly",
     "meridelMM_burstOnBurstBoundariesOnly"},
    {&A_MERIDEL_ST_FIFO_SETUP, "meridelSTFIFOsetup", "meridelSTFIFOSetup"},
    {&A_MM_REGISTER_BLOCK, "MDMMregisterBlock", "mmRegisterBlock"},
    {&A_SYNC_REGISTER_ICLK_DOMAIN, "syncRegisterICLKName", "syncRegisterIClkName"},
    {&A_ILOGB_BLOCK, "iLogBBlock", "ilogbBlock"},
    {&A_MATH_SINCOSPI_WA, "sincospiwa", "sinCosPiWA"},
    {&A_REGISTER_PORT_ENABLE, "registerEnableInput", "registerPortEnable"},
    {&A_FIFO_WIRE_LOW, "fillWireLow", "fifoWireLow"},
    {&A_FIFO_WIRE_HIGH, "fillWireHigh", "fifoWireHigh"},
    {&A_FIFO_USE_FLUSH, "fifoUseSclr", "fifoUseFlush"},
    {&A_EXTMEM_ID, "extMemBlock_Id", "extMemBlock_ID"},
    {&A_SATURATE_ASYM, "saturateAsymmetric", "saturateAsym"},
    {&A_FOLDING_FOLDING_FACTOR, "foldingFactor", "foldingFoldingFactor"},
    {&A_REGISTER_BLOCK, "registerBlock", "registerNONSBlock"},
    {&U_REGISTER_BLOCK, "registerNONSBlock", "registerBlock"},
};

TEST(KeyConstants, NearTwinsKeepTheirExactText) {
  for (const auto& twin : kNearTwins) EXPECT_EQ(twin.constant->getString(), twin.text);
}

TEST(KeyConstants, EnumeratedValueFamiliesAreExact) {
  const std::vector<std::pair<const StaticString*, const char*>> values = {
      {&A_GOTO_TAG_TYPE_LOCAL, "gotoTagTypeLocal"},
      {&A_GOTO_TAG_TYPE_SCOPED, "gotoTagTypeScoped"},
      {&A_GOTO_TAG_TYPE_GLOBAL, "gotoTagTypeGlobal"},
      {&A_GOTO_TAG_TYPE_BUS, "gotoTagTypeBus"},
      {&A_FIR_SHAPE_SYMMETRICAL, "firShapeSymmetrical"},
      {&A_FIR_SHAPE_ASYMMETRICAL, "firShapeAsymmetrical"},
      {&A_FIR_SHAPE_ANTISYMMETRICAL, "firShapeAntisymmetrical"},
      {&A_CIC_SCALE_INTERP, "cicScaleInterp"},
      {&A_CIC_SCALE_DECIM, "cicScaleDecim"},
      {&A_BLOCK_TYPE, "blockType"},
      {&A_DUPLICATE_NAME, "dupName"},
      {&A_TRUE, "true"},
      {&A_FALSE, "false"},
      {&A_SELECT_PORTKEY_DATA, "selectPortkeyData"},
      {&local_keys::L_ROOT, "root"},
      {&local_keys::L_INVALID_NAME, "invalidName"},
      {&local_keys::L_DUMP_TYPES, "DUMP$Types"},
  };
  for (const auto& [constant, text] : values) EXPECT_EQ(constant->getString(), text);
}

// ---------------------------------------------------------------------------
// NONS block pairs.

TEST(KeyConstants, NonsBlockPairsFollowTheTableInOrder) {
  std::vector<TableRow> nons;
  for (const auto& r : rowsOfKind("key"))
    if (!r.note.empty()) nons.push_back(r);
  ASSERT_EQ(nons.size(), 24u);
  ASSERT_EQ(kNonsBlockPairCount, 24);
  for (int i = 0; i < kNonsBlockPairCount; ++i) {
    const auto& pair = gNonsBlockPairs[i];
    EXPECT_EQ(pair.nons, findEntry(nons[i].name)->constant) << nons[i].name;
    ASSERT_NE(findEntry(nons[i].note), nullptr) << nons[i].note;
    EXPECT_EQ(pair.primitive, findEntry(nons[i].note)->constant) << nons[i].note;
    EXPECT_NE(pair.nons->getString(), pair.primitive->getString());
  }
  EXPECT_EQ(gNonsBlockPairs[0].nons, &U_REGISTER_BLOCK);
  EXPECT_EQ(gNonsBlockPairs[0].primitive, &A_REGISTER_BLOCK);
  EXPECT_EQ(gNonsBlockPairs[17].nons->getString(), "cmpEQNONSBlock");
  EXPECT_EQ(gNonsBlockPairs[17].primitive->getString(), "cmpEqBlock");
  EXPECT_EQ(gNonsBlockPairs[23].nons, &U_BIT_JOIN_BLOCK);
  EXPECT_EQ(gNonsBlockPairs[23].primitive, &A_BIT_JOIN_BLOCK);
}

// ---------------------------------------------------------------------------
// Interface-signal name tables.

struct NameTableCase {
  const char* id;
  const internal::MeridelNameTable* table;
  int initialSize;
  std::size_t expectedSize;
};

TEST(MeridelNameTables, HoldExactlyTheRowsOfTheDataTable) {
  const NameTableCase cases[] = {
      {"meridel_mm_signal", &internal::gMeridelMMSignalNames, internal::kMeridelMMSignalNamesInitialSize, 18},
      {"meridel_mm_property", &internal::gMeridelMMPropertyNames,
       internal::kMeridelMMPropertyNamesInitialSize, 12},
      {"meridel_st_signal", &internal::gMeridelSTSignalNames, internal::kMeridelSTSignalNamesInitialSize, 8},
      {"meridel_st_property", &internal::gMeridelSTPropertyNames,
       internal::kMeridelSTPropertyNamesInitialSize, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::map<std::string, std::string> expected;
    for (const auto& r : rowsOfKind("table")) {
      if (r.section != c.id) continue;
      const auto* entry = findEntry(r.name);
      ASSERT_NE(entry, nullptr) << r.name;
      ASSERT_TRUE(entry->exported) << r.name;
      expected[entry->constant->getString()] = r.text;
    }
    EXPECT_EQ(expected.size(), c.expectedSize);
    EXPECT_EQ(static_cast<std::size_t>(c.initialSize), c.expectedSize);
    ASSERT_EQ(c.table->size(), c.expectedSize);
    for (const auto& [key, name] : expected) {
      auto it = c.table->find(key);
      ASSERT_NE(it, c.table->end()) << key;
      EXPECT_EQ(it->second, name) << key;
    }
  }
}

TEST(MeridelNameTables, SampleMappings) {
  using internal::gMeridelMMPropertyNames;
  using internal::gMeridelMMSignalNames;
  using internal::gMeridelSTPropertyNames;
  using internal::gMeridelSTSignalNames;
  EXPECT_EQ(gMeridelSTSignalNames.at("meridelSTStartOfPacket"), "startofpacket");
  EXPECT_EQ(gMeridelSTSignalNames.at("meridelSTEndOfPacket"), "endofpacket");
  EXPECT_EQ(gMeridelMMPropertyNames.at("meridelMM_burstOnBitstBoundariesOnly"), "burstOnBurstBoundariesOnly");
  EXPECT_EQ(gMeridelMMPropertyNames.at("meridelMM_lineWrapBursts"), "linewrapBursts");
  EXPECT_EQ(gMeridelMMPropertyNames.at("meridelMM_maxPendingReadTransactions"), "maximumPendingReadTransactions");
  EXPECT_EQ(gMeridelMMSignalNames.at(A_MERIDEL_MM_READDATA.getString()), "readdata");
  EXPECT_EQ(gMeridelMMSignalNames.at("meridelMMWaitRequest_n"), "waitrequest_n");
  EXPECT_EQ(gMeridelSTPropertyNames.at(A_ST_MAX_CHANNEL.getString()), "maxChannel");
  // Keys are whole texts, case included; the standard names are not keys,
  // and a key of one variant is not in the other variant's table.
  EXPECT_EQ(gMeridelMMPropertyNames.count("meridelMM_burstOnBurstBoundariesOnly"), 0u);
  EXPECT_EQ(gMeridelSTSignalNames.count("meridelSTStartofpacket"), 0u);
  EXPECT_EQ(gMeridelMMSignalNames.count("readdata"), 0u);
  EXPECT_EQ(gMeridelMMSignalNames.count(A_MERIDEL_ST_VALID.getString()), 0u);
}

// ---------------------------------------------------------------------------
// Value-kind prefix arrays.

std::vector<std::string> expectedPrefixes(const std::string& kind) {
  std::vector<std::string> out;
  auto range = [&out](char lo, char hi) {
    for (char c = lo; c <= hi; ++c) out.emplace_back(1, c);
  };
  if (kind == "StringValue") {
    out.emplace_back("\"");
    range('a', 'z');
    range('A', 'Z');
  } else if (kind == "NumberValue") {
    range('0', '9');
    out.emplace_back("+");
    out.emplace_back("-");
  } else if (kind == "TupleValue") {
    out.emplace_back("(");
  } else if (kind == "NodeValue") {
    out.emplace_back("[");
  }
  return out;
}

TEST(ValuePrefixes, ArraysHoldTheOneCharacterPrefixesInOrder) {
  struct Case {
    const char* kind;
    const char* const* array;
    int count;
    int expectedCount;
  };
  const Case cases[] = {
      {"StringValue", internal::gStringValuePrefixes, internal::kStringValuePrefixesCount, 53},
      {"NumberValue", internal::gNumberValuePrefixes, internal::kNumberValuePrefixesCount, 12},
      {"TupleValue", internal::gTupleValuePrefixes, internal::kTupleValuePrefixesCount, 1},
      {"NodeValue", internal::gNodeValuePrefixes, internal::kNodeValuePrefixesCount, 1},
  };
  std::set<std::string> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(c.count, c.expectedCount);
    std::vector<std::string> fromTable;
    for (const auto& r : rowsOfKind("prefix"))
      if (r.name == c.kind) fromTable.push_back(r.text);
    const std::vector<std::string> actual(c.array, c.array + c.count);
    EXPECT_EQ(actual, fromTable);
    EXPECT_EQ(actual, expectedPrefixes(c.kind));
    for (const auto& p : actual) {
      EXPECT_EQ(p.size(), 1u) << p;
      EXPECT_TRUE(seen.insert(p).second) << "prefix " << p << " claimed by two kinds";
    }
  }
  EXPECT_EQ(seen.size(), 67u);
}

TEST(ValuePrefixes, ValueKindsRecogniseTheSamePrefixes) {
  struct Case {
    const char* kind;
    const ValueMetaData& metaData;
    const char* const* array;
    int count;
  };
  const Case cases[] = {
      {"StringValue", StringValue::sMetaData, internal::gStringValuePrefixes, internal::kStringValuePrefixesCount},
      {"NumberValue", NumberValue::sMetaData, internal::gNumberValuePrefixes, internal::kNumberValuePrefixesCount},
      {"TupleValue", TupleValue::sMetaData, internal::gTupleValuePrefixes, internal::kTupleValuePrefixesCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(c.metaData.mCount, c.count);
    for (int i = 0; i < c.count; ++i) EXPECT_STREQ(c.metaData.mPrefixes[i], c.array[i]) << i;
  }
}

// ---------------------------------------------------------------------------
// Constants in and out of a context.

TEST(KeyConstantsInContext, TextsNeedNoContext) {
  ASSERT_EQ(internal::ContextImpl::getThreadContext(), nullptr);
  for (const auto& e : testing::kKeyConstantEntries) EXPECT_FALSE(e.constant->getString().empty()) << e.name;
  EXPECT_EQ(A_BLOCK_TYPE.getString(), "blockType");
  EXPECT_EQ(internal::ContextImpl::getThreadContext(), nullptr);
}

TEST(KeyConstantsInContext, NothingIsInternedUntilFirstUse) {
  ContextMgr scope;
  internal::ContextImpl* impl = scope.context()->getImpl();
  const std::size_t before = impl->internedCount();

  // The first use interns the text; later uses find the same value.
  StringValue* first = A_SYNTH_SCHEDULE_DOMAINS.get_ptr();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(impl->internedCount(), before + 1);
  EXPECT_EQ(first->getString(), "synthScheduleDomains");
  EXPECT_EQ(A_SYNTH_SCHEDULE_DOMAINS.get_ptr(), first);
  EXPECT_EQ(impl->internedCount(), before + 1);

  // Using every constant interns one value per distinct text, the two "data"
  // constants sharing one. The only texts a new context already holds are the
  // block types whose handlers it registered when it was created.
  std::set<std::string> texts{first->getString()};
  std::set<std::string> heldBefore;
  for (const auto& e : testing::kKeyConstantEntries) {
    const std::size_t count = impl->internedCount();
    ASSERT_NE(e.constant->get_ptr(), nullptr) << e.name;
    const bool isNewText = texts.insert(e.constant->getString()).second;
    if (isNewText && impl->internedCount() == count) heldBefore.insert(e.name);
  }
  EXPECT_EQ(texts.size(), std::size(testing::kKeyConstantEntries) - 1);
  EXPECT_EQ(impl->internedCount(), before + texts.size() - heldBefore.size());
  for (const std::string& name : heldBefore) {
    EXPECT_TRUE(name.size() > 6 && name.compare(name.size() - 6, 6, "_BLOCK") == 0) << name;
  }
}

TEST(KeyConstantsInContext, ConstantsAreTheInternedValuesOfTheirTexts) {
  ContextMgr scope;
  Context* ctx = scope.context();
  for (const auto& e : testing::kKeyConstantEntries) {
    ValueRefBase<StringValue> byText = StringValue::get(e.constant->getString(), ctx);
    EXPECT_EQ(e.constant->get_ptr(), byText.get_ptr()) << e.name;
  }
  // A value set from either the constant or the text is the same value.
  PureValueRef fromConstant = A_TRUE;
  PureValueRef fromText = StringValue::get("true", ctx);
  EXPECT_TRUE(fromConstant == A_TRUE);
  EXPECT_TRUE(fromText == A_TRUE);
  EXPECT_FALSE(fromText == A_FALSE);
  // The shared text is one value.
  EXPECT_EQ(A_EXTMEM_PORT_DATA.get_ptr(), A_EXTMEM_WIRE_DATA.get_ptr());
  EXPECT_TRUE(PureValueRef(StringValue::get("data", ctx)) == A_EXTMEM_PORT_DATA);
  EXPECT_TRUE(PureValueRef(StringValue::get("data", ctx)) == A_EXTMEM_WIRE_DATA);
}

TEST(KeyConstantsInContext, TextsDifferingOnlyInCaseAreOtherKeys) {
  ContextMgr scope;
  Context* ctx = scope.context();
  for (const auto& twin : kNearTwins) {
    PureValueRef exact = StringValue::get(twin.text, ctx);
    PureValueRef other = StringValue::get(twin.notText, ctx);
    EXPECT_TRUE(exact == *twin.constant) << twin.text;
    EXPECT_FALSE(other == *twin.constant) << twin.notText;
  }
  // Every tag type of From and Goto blocks is one of exactly four values.
  const StaticString* tagTypes[] = {&A_GOTO_TAG_TYPE_LOCAL, &A_GOTO_TAG_TYPE_SCOPED, &A_GOTO_TAG_TYPE_GLOBAL,
                                    &A_GOTO_TAG_TYPE_BUS};
  const std::pair<const char*, int> candidates[] = {
      {"gotoTagTypeLocal", 1}, {"gotoTagTypeScoped", 1}, {"gotoTagTypeGlobal", 1}, {"gotoTagTypeBus", 1},
      {"gotoTagTypelocal", 0}, {"gotoTagType", 0},       {"gotoTagTypeBUS", 0},    {"local", 0},
  };
  for (const auto& [text, expected] : candidates) {
    PureValueRef value = StringValue::get(text, ctx);
    int matches = 0;
    for (const StaticString* t : tagTypes) matches += (value == *t) ? 1 : 0;
    EXPECT_EQ(matches, expected) << text;
  }
}

}  // namespace
}  // namespace vorsk
