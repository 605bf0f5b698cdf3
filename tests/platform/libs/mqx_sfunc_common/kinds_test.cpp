// The primitive block kinds: the generated table against its data file and
// against every number the callers name, the lookups, and the primitive
// creator's node classes.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <cstring>
#include <tuple>
#include <typeinfo>

#include "mqx_sfunc_common/prim_blocks.h"
#include "ostrel_test_paths.h"
#include "sfunc_test_util.h"
#include "vorsk/static_string.h"

namespace {

using mqx::sfunc::blockKinds;

// Splits a tab-separated file into rows, skipping empty lines and those starting with '#'. An
// empty field between two tabs is kept, but one after the last tab is dropped, so such a row comes
// out a field short and fails the callers' size checks.
std::vector<std::vector<std::string>> tsvRows(const std::string& path) {
  std::ifstream in(path);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns one. An unreadable file gives no rows.
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

TEST(KindTable, HoldsExactlyTheNumbersTheCallersName) {
  // The numbers of the data file, and the registrars' keys among them.
  std::set<int> named, registered;
  for (const auto& row : tsvRows(ostrel_test::testDataDir() + "/parts_kinds.txt")) {
    // Has to come before row[0] and row[1] are read.
    ASSERT_EQ(row.size(), 2u);
    const int number = std::stoi(row[0]);
    named.insert(number);
    // The second column is free text; this phrase in it marks the numbers that are registrars'
    // keys.
    if (row[1].find("factory registrar") != std::string::npos) registered.insert(number);
  }
  std::set<int> table;
  for (size_t i = 0; i < blockKinds().size(); ++i) {
    // A kind's number is its index plus one, so an entry inserted in the middle of the table would
    // shift the ones after it and fail here.
    EXPECT_EQ(blockKinds()[i].number, static_cast<int>(i) + 1);
    table.insert(blockKinds()[i].number);
  }
  // Set equality works both ways: a number missing from the table fails, and so does one that the
  // data file does not name. With 116 entries from 1 to 116 there are also no gaps.
  EXPECT_EQ(table, named);
  EXPECT_EQ(*table.begin(), 1);
  EXPECT_EQ(*table.rbegin(), 116);
  EXPECT_EQ(table.size(), 116u);
  EXPECT_EQ(mqx::sfunc::kPrimTypeCount, 116);
  EXPECT_EQ(registered.size(), 102u);
  for (int k : registered) EXPECT_TRUE(table.count(k)) << k;
  EXPECT_EQ(P_CHANNELIN, 36);
  EXPECT_EQ(P_CHANNELOUT, 37);
}

TEST(KindTable, EqualsItsDataTableWithTheKitsOwnKeyConstants) {
  // The kit's key table: constant name to its text.
  std::map<std::string, std::string> keyText;
  // The file has rows of other sorts too, so the size is tested before the first field is
  // compared.
  for (const auto& row : tsvRows(ostrel_test::sourceDir() + "/src/vorsk/keys/keys.tsv"))
    if (row.size() >= 3 && row[0] == "key") keyText[row[1]] = row[2];
  const auto rows = tsvRows(ostrel_test::sourceDir() + "/platform/libs/mqx_sfunc_common/kinds/kinds.tsv");
  // Fatal, because the loop indexes blockKinds() by the data file's row number.
  ASSERT_EQ(rows.size(), blockKinds().size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const auto& kind = blockKinds()[i];
    ASSERT_EQ(row.size(), 7u);
    SCOPED_TRACE(row[1]);
    EXPECT_EQ(std::stoi(row[0]), kind.number);
    EXPECT_EQ(row[1], kind.name);
    EXPECT_EQ(row[2], kind.nodeClass);
    EXPECT_EQ(row[5], kind.recipe);
    EXPECT_EQ(row[6], kind.role);
    // Columns 3 and 4 follow the same rule, so one loop checks both: the kit block's constant name
    // as text, and the pointer to that constant.
    for (auto [column, text, constant] : {std::tuple{3, kind.kitBlockType, kind.kitBlock},
                                          std::tuple{4, kind.kitReduceBlockType, kind.kitReduceBlock}}) {
      // A dash stands for no block, which the table holds as an empty text together with a null
      // pointer.
      if (row[column] == "-") {
        EXPECT_STREQ(text, "");
        EXPECT_EQ(constant, nullptr);
        continue;
      }
      EXPECT_EQ(row[column], text);
      // Both assertions protect the comparison after them: the constant is dereferenced there, and
      // operator[] on the map would quietly add an empty text for an unknown key.
      ASSERT_NE(constant, nullptr);
      ASSERT_TRUE(keyText.count(row[column])) << row[column] << " is not a key of the kit";
      EXPECT_EQ(constant->getString(), keyText[row[column]]);
    }
    // Only the kinds without a block have none; the unsupported ones are
    // the kit's unsupported blocks.
    EXPECT_EQ(kind.kitBlock == nullptr, std::string(kind.recipe) == "none");
    if (std::string(kind.recipe) == "unsupported") {
      EXPECT_STREQ(kind.kitBlockType, "A_UNSUPPORTED_BLOCK");
    }
  }
}

TEST(KindLookup, EveryNameGivesItsNumberAndNoOtherTextDoes) {
  // Filled completely by the first loop, since the second asks whether a shortened name is itself
  // a kind, which may come later in the table.
  std::set<std::string> names;
  for (const auto& kind : blockKinds()) {
    EXPECT_TRUE(names.insert(kind.name).second) << kind.name << " twice";
    EXPECT_LE(std::strlen(kind.name), 29u) << kind.name;
  }
  for (const auto& kind : blockKinds()) {
    const std::string name = kind.name;
    EXPECT_EQ(LookupBlockType(kind.name), kind.number) << name;
    // Compares addresses: the lookup returns the table's own entry, not a copy.
    EXPECT_EQ(mqx::sfunc::findBlockKind(kind.number), &kind);
    // Another letter case, a trailing blank, the name cut short: no kind
    // (unless the shorter text is itself a kind's name).
    std::string other = name;
    // Swaps the case of each letter, so "ChannelIn" becomes "cHANNELiN". The cast to unsigned char
    // is there because islower is undefined for negative values.
    for (char& c : other)
      c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
    EXPECT_EQ(LookupBlockType(other.c_str()), P_UNKNOWN) << other;
    EXPECT_EQ(LookupBlockType((name + " ").c_str()), P_UNKNOWN) << name;
    const std::string shorter = name.substr(0, name.size() - 1);
    if (!names.count(shorter)) {
      EXPECT_EQ(LookupBlockType(shorter.c_str()), P_UNKNOWN) << shorter;
    }
  }
  // "Math" is rejected here although it is a multi-function block: it is not the name of a kind.
  for (const char* text : {"", "Nope", "add", "ADD", "channelin", "Math", "SynthInfo ", " Add"})
    EXPECT_EQ(LookupBlockType(text), P_UNKNOWN) << text;
  EXPECT_EQ(LookupBlockType(nullptr), P_UNKNOWN);
  EXPECT_EQ(LookupBlockType("ChannelIn"), P_CHANNELIN);
  EXPECT_EQ(LookupBlockType("ChannelOut"), P_CHANNELOUT);
  // The numbers just outside the valid range 1 to 116 give null.
  EXPECT_EQ(mqx::sfunc::findBlockKind(0), nullptr);
  EXPECT_EQ(mqx::sfunc::findBlockKind(117), nullptr);
}

TEST(KindLookup, OnlyMathIsAMultiFunctionBlock) {
  EXPECT_TRUE(isMultiFunctionBlock("Math"));
  for (const char* text : {"math", "MATH", "Math ", "Maths", "", "Add", "functionExpr"})
    EXPECT_FALSE(isMultiFunctionBlock(text)) << text;
  EXPECT_FALSE(isMultiFunctionBlock(nullptr));
}

// The creator records the parent in the node but does not add the node to the parent's blocks. The
// caller owns the result, here through unique_ptr, and has to call AddBlock itself to put it into
// a tree.
TEST(PrimCreator, MakesANodeOfTheKindsClassNotPlacedInItsParent) {
  auto control = sfunc_test::newControl();
  TSubSystemBlock parent("sys", control.get(), "top/sys", nullptr, false, 0, nullptr);
  // Kinds with a node class of their own, by number. For the rest typeid must be exactly
  // TPrimBlock; a dynamic_cast would also accept a derived class.
  const std::map<int, const std::type_info*> special = {{36, &typeid(TPrimChannelBlock)},
                                                         {37, &typeid(TPrimChannelBlock)},
                                                         {48, &typeid(TPrimCLZBlock)},
                                                         {54, &typeid(TPrimDemuxBlock)},
                                                         {59, &typeid(TPrimForLoopBlock)}};
  for (const auto& kind : blockKinds()) {
    SCOPED_TRACE(kind.name);
    // The node's name is the last part of its path: "top/sys/ChannelIn_1" gives "ChannelIn_1",
    // while the function name stays "ChannelIn".
    const std::string path = std::string("top/sys/") + kind.name + "_1";
    std::unique_ptr<TPrimBlock> node(TPrimCreator::CreateTPrimBlock(TBlock::getBaseName(path.c_str()), control.get(),
                                                                    path.c_str(), kind.name, &parent));
    ASSERT_NE(node, nullptr);
    auto it = special.find(kind.number);
    EXPECT_EQ(typeid(*node), it == special.end() ? typeid(TPrimBlock) : *it->second);
    EXPECT_EQ(node->GetPrimType(), kind.number);
    EXPECT_EQ(node->BlockType, 4);
    EXPECT_EQ(node->m_path, path);
    EXPECT_EQ(node->m_name, std::string(kind.name) + "_1");
    EXPECT_STREQ(node->GetFunctionName(), kind.name);
    EXPECT_EQ(node->m_parent, &parent);
    EXPECT_EQ(node->m_control, control.get());
    // A new node carries no values; code that needs them sets the count and the array afterwards.
    EXPECT_EQ(node->m_numValues, 0);
    EXPECT_EQ(node->m_values, nullptr);
    EXPECT_EQ(node->m_matrixParam, nullptr);
  }
  EXPECT_TRUE(parent.GetBlocks().empty());
  // An unknown function name gives null and not a plain TPrimBlock, so callers have to check the
  // result.
  for (const char* unknown : {"Math", "Nope", "", "add"})
    EXPECT_EQ(TPrimCreator::CreateTPrimBlock("b", control.get(), "top/sys/b", unknown, &parent), nullptr) << unknown;
  EXPECT_EQ(TPrimCreator::CreateTPrimBlock("b", control.get(), "top/sys/b", nullptr, &parent), nullptr);
}

// The nodes are made without a control or a parent, which shows that creating them and using these
// settings needs neither.
TEST(PrimCreator, KindClassesKeepTheirSettings) {
  std::unique_ptr<TPrimBlock> clz(TPrimCreator::CreateTPrimBlock("c", nullptr, "top/c", "CountLeading", nullptr));
  auto* clzNode = dynamic_cast<TPrimCLZBlock*>(clz.get());
  ASSERT_NE(clzNode, nullptr);
  clzNode->SetMode(2);
  EXPECT_EQ(clzNode->GetMode(), 2);

  std::unique_ptr<TPrimBlock> demux(TPrimCreator::CreateTPrimBlock("d", nullptr, "top/d", "Demux", nullptr));
  auto* demuxNode = dynamic_cast<TPrimDemuxBlock*>(demux.get());
  ASSERT_NE(demuxNode, nullptr);
  double shifts[] = {0, 4, 8};
  demuxNode->SetChannelSelectInfo(3, 3, shifts);
  shifts[1] = -1; // the node keeps its own copy
  EXPECT_EQ(demuxNode->GetChannels(), 3);
  EXPECT_EQ(demuxNode->GetShifts(), (std::vector<double>{0, 4, 8}));
  // A count of zero with a null array is accepted and clears the three shifts set before.
  demuxNode->SetChannelSelectInfo(1, 0, nullptr);
  EXPECT_TRUE(demuxNode->GetShifts().empty());

  std::unique_ptr<TPrimBlock> channel(TPrimCreator::CreateTPrimBlock("ci", nullptr, "top/ci", "ChannelIn", nullptr));
  auto* channelNode = dynamic_cast<TPrimChannelBlock*>(channel.get());
  ASSERT_NE(channelNode, nullptr);
  EXPECT_FALSE(channelNode->HasPacketBegin());
  channelNode->SetHasPacketBegin(true);
  EXPECT_TRUE(channelNode->HasPacketBegin());

  // The For Loop node made from a subsystem's library block.
  TPrimForLoopBlock loop("For", nullptr, "top/For", "lib/For Loop", nullptr);
  // Built directly with a library reference instead of a function name, the node still reports
  // kind 59 and a function name of its own.
  EXPECT_EQ(loop.GetPrimType(), 59);
  EXPECT_EQ(loop.GetLibraryRef(), "lib/For Loop");
  EXPECT_STREQ(loop.GetFunctionName(), "ForLoopBlock");
  for (int test : {0, 1, 2, 3}) {
    loop.setLoopTest(test);
    EXPECT_EQ(loop.getLoopTest(), test);
  }
}

} // namespace
