// Copying the cores: copy construction and assignment copy every member,
// the base members included, and share what pointers point to; assigning a
// core to itself changes nothing.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "all_cores.h"
#include "core_table.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "vorsk/generator_types.h"

namespace {

using nomora_test::CoreRow;

// A core of the row owned by a unit of a model, its interface flag set and
// a device family recorded: every base member holds a value of its own.
struct OwnedCore {
  explicit OwnedCore(const CoreRow& row) : model(&options, "copies") {
    core = row.make();
    new CMathFunc(&model, "owner", core, true);
    core->m_interfaceFlag = true;
    core->m_deviceFamily = 7;
  }
  CModelOptions options{true};
  CModel model;
  DecomposeMathFunc* core = nullptr;  // owned by its unit
};

void expectSameCore(const CoreRow& row, const DecomposeMathFunc& copy, const DecomposeMathFunc& source,
                    const char* how) {
  EXPECT_TRUE(row.differingMembers(copy, source).empty()) << row.name << " " << how;
  EXPECT_TRUE(nomora_test::differingBaseMembers(copy, source).empty()) << row.name << " " << how;
  EXPECT_EQ(copy.getTypeId(), source.getTypeId()) << row.name << " " << how;
  EXPECT_EQ(copy.countInputs(), source.countInputs()) << row.name << " " << how;
  EXPECT_EQ(copy.countOutputs(), source.countOutputs()) << row.name << " " << how;
}

TEST(NomoraCopying, CopiesAreMemberwiseEqual) {
  for (const std::vector<CoreRow>* table : {&nomora_test::coreRows(), &nomora_test::fixedFlagRows()})
    for (const CoreRow& row : *table) {
      OwnedCore owned(row);
      const DecomposeMathFunc& source = *owned.core;
      ASSERT_NE(source.getOwner(), nullptr) << row.name;
      ASSERT_EQ(source.getOwner()->GetCore(), owned.core) << row.name;

      std::unique_ptr<DecomposeMathFunc> constructed(row.copy(source));
      expectSameCore(row, *constructed, source, "copy-constructed");

      // Assignment over a core that differs in every base member and, where
      // the class has defaults, in its own members.
      std::unique_ptr<DecomposeMathFunc> assigned(row.makeDefault ? row.makeDefault() : row.make());
      ASSERT_FALSE(nomora_test::differingBaseMembers(*assigned, source).empty()) << row.name;
      row.assign(*assigned, source);
      expectSameCore(row, *assigned, source, "assigned");
    }
}

TEST(NomoraCopying, SelfAssignmentChangesNothing) {
  for (const std::vector<CoreRow>* table : {&nomora_test::coreRows(), &nomora_test::fixedFlagRows()})
    for (const CoreRow& row : *table) {
      OwnedCore owned(row);
      std::unique_ptr<DecomposeMathFunc> before(row.copy(*owned.core));
      DecomposeMathFunc& self = *owned.core;
      row.assign(self, self);
      expectSameCore(row, self, *before, "assigned to itself");
    }
}

// A format changed through a copy is seen through its source: the copy holds
// the same format objects, not duplicates.
TEST(NomoraCopying, FormatsAreShared) {
  struct Case {
    std::string name;
    std::function<vorsk::FixedPoint*(DecomposeMathFunc&)> format;
  };
  const std::vector<Case> cases{
      {"DMFxPDiv", [](DecomposeMathFunc& c) { return dynamic_cast<DMFxPDiv&>(c).m_resultFormat; }},
      {"DMFxPSin", [](DecomposeMathFunc& c) { return dynamic_cast<DMFxPSin&>(c).m_argumentFormat; }},
      {"DMFxPInvSQRT", [](DecomposeMathFunc& c) { return dynamic_cast<DMFxPInvSQRT&>(c).outputType; }},
      {"DMFxPSQRT", [](DecomposeMathFunc& c) { return dynamic_cast<DMFxPSQRT&>(c).inputType; }},
      {"DMFxPReciprocal", [](DecomposeMathFunc& c) { return dynamic_cast<DMFxPReciprocal&>(c).m_outFormat; }},
      {"DMFxPAtan2", [](DecomposeMathFunc& c) { return dynamic_cast<DMFxPAtan2&>(c).inputFormat; }},
      {"DMFxPSinCosPiX", [](DecomposeMathFunc& c) { return dynamic_cast<DMFxPSinCosPiX&>(c).outputFormat; }},
  };
  for (const Case& c : cases) {
    const CoreRow* row = nomora_test::findCoreRow(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    std::unique_ptr<DecomposeMathFunc> source(row->make());
    std::unique_ptr<DecomposeMathFunc> copy(row->copy(*source));
    std::unique_ptr<DecomposeMathFunc> assigned(row->make());
    row->assign(*assigned, *source);
    c.format(*copy)->width(31);
    c.format(*assigned)->fraction(3);
    EXPECT_EQ(c.format(*source)->width(), 31) << c.name;
    EXPECT_EQ(c.format(*source)->fraction(), 3) << c.name;
  }
}

// The Horner core's copy keeps the degree and the set count, and holds the
// very MPFR numbers of its source.
TEST(NomoraCopying, HornerSharesItsCoefficients) {
  const DMFloatFusedHorner source(nomora_test::testCoefficients({4, 4}), 8, 23, false, 32, 0, false, false, -8);
  const DMFloatFusedHorner copy(source);
  DMFloatFusedHorner assigned(nomora_test::testCoefficients({2}), 5, 10, true, 8, 1, true, true, -2);
  assigned = source;
  for (const DMFloatFusedHorner* h : {&copy, &std::as_const(assigned)}) {
    EXPECT_EQ(h->m_degree, 3);
    EXPECT_EQ(h->m_polyCount, 2);
    ASSERT_EQ(h->m_coefficients.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s)
      for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(h->m_coefficients[s][j], source.m_coefficients[s][j]);
  }
  mpfr_set_d(copy.m_coefficients[1][2], 0.375, MPFR_RNDN);
  EXPECT_EQ(mpfr_get_d(source.m_coefficients[1][2], MPFR_RNDN), 0.375);
}

// A stand-in core on the fixed-arity base with a member of its own that its
// copy constructor does not copy: what the base's constructors set up is
// the base part only.
class FourToOne : public DMInOutBase<4, 1> {
public:
  FourToOne() = default;
  FourToOne(const FourToOne& other) : DMInOutBase<4, 1>(other) {}
  int getTypeId() const override { return -1; }
  bool decompose(CMathFunc*) override { return false; }
  void Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                bool) override {}
  int own = 5;
};

TEST(NomoraCopying, FixedArityBaseSetsUpTheBasePartOnly) {
  FourToOne source;
  EXPECT_FALSE(source.m_interfaceFlag);
  EXPECT_EQ(source.m_owner, nullptr);
  EXPECT_EQ(source.m_deviceFamily, -1);
  EXPECT_EQ(source.countInputs(), 4);
  EXPECT_EQ(source.countOutputs(), 1);
  source.m_interfaceFlag = true;
  source.m_deviceFamily = 3;
  source.own = 9;
  const FourToOne copy(source);
  EXPECT_TRUE(copy.m_interfaceFlag);
  EXPECT_EQ(copy.m_deviceFamily, 3);
  EXPECT_EQ(copy.own, 5);
  FourToOne assigned;
  static_cast<DMInOutBase<4, 1>&>(assigned) = source;
  EXPECT_TRUE(assigned.m_interfaceFlag);
  EXPECT_EQ(assigned.m_deviceFamily, 3);
  EXPECT_EQ(assigned.own, 5);
}

} // namespace
