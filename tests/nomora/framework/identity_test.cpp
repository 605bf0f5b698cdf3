// Class identities: one per core class, made in the golden order while the
// library is loaded, read through getTypeId and the static getClassId; the
// cores with fixed flags report their base's.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "all_cores.h"
#include "core_table.h"

namespace {

using nomora_test::CoreRow;

// Built by the test program's own static initialisation, which runs after
// the library's: the identities exist already.
const int g_sinXIdAtLoad = DMFloatSinX().getTypeId();
const int g_cosXIdAtLoad = DMFloatCosX(11, 52, true, false).getTypeId();

TEST(NomoraIdentity, GoldenListNamesEveryClassInOrder) {
  const std::vector<nomora_test::GoldenClass> golden = nomora_test::goldenCoreClasses();
  ASSERT_EQ(golden.size(), 82u);
  std::set<std::string> names;
  for (const auto& c : golden) EXPECT_TRUE(names.insert(c.name).second) << c.name << " is listed twice";
  // Every class with an identity has its row, and every row its line.
  for (const auto& c : golden) {
    if (!c.later) {
      EXPECT_NE(nomora_test::findCoreRow(c.name), nullptr) << c.name;
    }
  }
  for (const CoreRow& row : nomora_test::coreRows()) EXPECT_EQ(names.count(row.name), 1u) << row.name;
  EXPECT_EQ(golden[27].name, "DMFxPPolynomialEvaluator");
  EXPECT_EQ(golden[28].name, "DMFxPTableGenerator");
  // Every class of the list is a core now.
  for (const auto& c : golden) EXPECT_FALSE(c.later) << c.name;
}

TEST(NomoraIdentity, IdentitiesDifferAndIncreaseAlongTheGoldenOrder) {
  std::map<int, std::string> seen;
  int previous = 0;
  std::string previousName = "(none)";
  for (const auto& c : nomora_test::goldenCoreClasses()) {
    const CoreRow* row = nomora_test::findCoreRow(c.name);
    if (!row) continue;  // a class marked later, not yet a core
    const int id = row->classId();
    EXPECT_GT(id, 0) << c.name;
    const auto [it, inserted] = seen.emplace(id, c.name);
    EXPECT_TRUE(inserted) << c.name << " shares its identity with " << it->second;
    EXPECT_GT(id, previous) << c.name << " comes after " << previousName;
    previous = id;
    previousName = c.name;
  }
  EXPECT_EQ(seen.size(), nomora_test::coreRows().size());
}

TEST(NomoraIdentity, TypeIdThroughTheBaseIsTheClassId) {
  for (const CoreRow& row : nomora_test::coreRows()) {
    std::unique_ptr<DecomposeMathFunc> core(row.make());
    EXPECT_EQ(core->getTypeId(), row.classId()) << row.name;
    if (row.makeDefault) {
      std::unique_ptr<DecomposeMathFunc> byDefault(row.makeDefault());
      EXPECT_EQ(byDefault->getTypeId(), row.classId()) << row.name;
    }
  }
}

TEST(NomoraIdentity, FixedFlagCoresReportTheirBasesIdentity) {
  const std::vector<std::pair<std::string, int>> expected{{"DMFloatMagMin", DMFloatMinMax::getClassId()},
                                                          {"DMFloatMagMax", DMFloatMinMax::getClassId()},
                                                          {"DMFloatMagMinMaxFused", DMFloatFusedMinMax::getClassId()}};
  ASSERT_EQ(nomora_test::fixedFlagRows().size(), expected.size());
  for (const auto& [name, baseId] : expected) {
    const CoreRow* row = nomora_test::findCoreRow(name);
    ASSERT_NE(row, nullptr) << name;
    std::unique_ptr<DecomposeMathFunc> core(row->make());
    EXPECT_EQ(core->getTypeId(), baseId) << name;
  }
  EXPECT_EQ(DMFloatMagMin().getTypeId(), DMFloatMinMax().getTypeId());
  EXPECT_NE(DMFloatSinX().getTypeId(), DMFloatCosX().getTypeId());
}

TEST(NomoraIdentity, CoresBuiltAtProgramLoadSeeTheIdentities) {
  EXPECT_EQ(g_sinXIdAtLoad, DMFloatSinX::getClassId());
  EXPECT_EQ(g_cosXIdAtLoad, DMFloatCosX::getClassId());
  EXPECT_NE(g_sinXIdAtLoad, g_cosXIdAtLoad);
}

} // namespace
