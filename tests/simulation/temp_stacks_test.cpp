/*
 * Checks the context returned by getTempVarStacks(), which holds pools of reusable temporaries and
 * value stacks for float, double, MPZ and MPFR numbers. Temporaries are handed out in order until
 * resetAvailabilityTempVariables() rewinds them, while resetLocalStacks() empties the value stacks
 * and leaves the temporaries alone. MPFR stacks are kept per fraction width and filled through a
 * handler that rounds to the stack's precision. The context outlives a single test, so a test has
 * to free it for the next one to start empty.
 */
#include <gtest/gtest.h>

#include "recording_handler.h"
#include "simulation/temp_stacks.h"
#include "simulation/value_types.h"

namespace simulation {
namespace {

// Each test starts and ends without a context.
class TempStacks : public ::testing::Test {
protected:
  // Deallocating first matters because allocateTempVarStacks() keeps an existing context, whose
  // contents would leak into the test. A failed ASSERT here makes gtest skip the test body, so the
  // tests use stacks unchecked.
  void SetUp() override {
    deallocateTempVarStacks();
    allocateTempVarStacks();
    stacks = getTempVarStacks();
    ASSERT_NE(stacks, nullptr);
  }
  void TearDown() override { deallocateTempVarStacks(); }
  TempVarStacks* stacks = nullptr;
};

TEST(TempStacksLifecycle, AllocateKeepsTheFirstContextAndDeallocateClearsIt) {
  EXPECT_EQ(getTempVarStacks(), nullptr);
  resetAvailabilityTempVariables(); // harmless without a context
  resetLocalStacks();
  allocateTempVarStacks();
  TempVarStacks* first = getTempVarStacks();
  ASSERT_NE(first, nullptr);
  // One temporary marks the context: a count still at 1 after the second allocation shows it was
  // neither replaced nor emptied.
  first->fixedStack().takeTemporary();
  allocateTempVarStacks();
  EXPECT_EQ(getTempVarStacks(), first);
  EXPECT_EQ(first->fixedStack().temporaryCount(), 1u);
  deallocateTempVarStacks();
  EXPECT_EQ(getTempVarStacks(), nullptr);
  deallocateTempVarStacks();
  allocateTempVarStacks();
  // Checked by count, since a new context may get the old address back from the allocator.
  EXPECT_EQ(getTempVarStacks()->fixedStack().temporaryCount(), 0u); // a new, empty context
  deallocateTempVarStacks();
}

TEST_F(TempStacks, FreshTemporariesAreInitialised) {
  for (int i = 0; i < 45; ++i) // beyond one block of floats and of doubles
    EXPECT_EQ(*stacks->singleStack().takeTemporary(), 0.0f) << i;
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(*stacks->doubleStack().takeTemporary(), 0.0) << i;
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(mpz_sgn(stacks->fixedStack().takeTemporary()->value), 0) << i;
  MPFR* m = stacks->varFloatStack(36).takeTemporary();
  EXPECT_TRUE(mpfr_nan_p(m->value));
  EXPECT_EQ(mpfr_get_prec(m->value), 37);
}

TEST_F(TempStacks, ResetHandsOutTheSameTemporariesAgainWithTheirValues) {
  FixedStackTempVar& fixed = stacks->fixedStack();
  MPZ* a = fixed.takeTemporary();
  MPZ* b = fixed.takeTemporary();
  EXPECT_NE(a, b);
  mpz_set_si(a->value, 11);
  mpz_set_si(b->value, -22);
  float* f = stacks->singleStack().takeTemporary();
  *f = 1.5f;
  MPFR* m = stacks->varFloatStack(10).takeTemporary();
  mpfr_set_d(m->value, 0.25, MPFR_RNDN);

  // Rewinds the pools without clearing values, so a temporary taken again still holds its old
  // content and has to be written before use.
  resetAvailabilityTempVariables();
  EXPECT_EQ(fixed.takeTemporary(), a);
  EXPECT_EQ(fixed.takeTemporary(), b);
  EXPECT_EQ(mpz_get_si(a->value), 11);
  EXPECT_EQ(mpz_get_si(b->value), -22);
  EXPECT_EQ(stacks->singleStack().takeTemporary(), f);
  EXPECT_EQ(*f, 1.5f);
  MPFR* again = stacks->varFloatStack(10).takeTemporary();
  EXPECT_EQ(again, m);
  EXPECT_EQ(mpfr_get_d(again->value, MPFR_RNDN), 0.25);
  // A third temporary is new.
  EXPECT_NE(fixed.takeTemporary(), a);
  // Two takes before the reset and three after it make 3, not 5: the count covers temporaries
  // created, not takes.
  EXPECT_EQ(fixed.temporaryCount(), 3u);
}

TEST_F(TempStacks, RebuildingAfterResetAllocatesNoNewBlocks) {
  // Counted through the pools' behaviour: the same addresses come back, and
  // the number of temporaries does not grow.
  std::vector<double*> first;
  for (int i = 0; i < 30; ++i)
    first.push_back(stacks->doubleStack().takeTemporary());
  for (int round = 0; round < 3; ++round) {
    resetAvailabilityTempVariables();
    for (int i = 0; i < 30; ++i)
      ASSERT_EQ(stacks->doubleStack().takeTemporary(), first[i]);
  }
  EXPECT_EQ(stacks->doubleStack().temporaryCount(), 30u);
  // Elements of one block are contiguous; the 21st starts a new block.
  EXPECT_EQ(first[19], first[0] + 19);
}

TEST_F(TempStacks, ValueStacksPushPopAndTop) {
  FixedStackTempVar& fixed = stacks->fixedStack();
  EXPECT_EQ(fixed.popSlot(), nullptr);
  for (int v : {1, 2, 3})
    mpz_set_si(fixed.takeStackSlot()->value, v);
  EXPECT_EQ(fixed.depth(), 3u);
  // topSlot counts down from the top: with 1, 2, 3 pushed, offset 0 is 3 and offset 2 is 1.
  // Offsets outside 0 to depth - 1 give nullptr.
  EXPECT_EQ(mpz_get_si(fixed.topSlot(0)->value), 3);
  EXPECT_EQ(mpz_get_si(fixed.topSlot(2)->value), 1);
  EXPECT_EQ(fixed.topSlot(3), nullptr);
  EXPECT_EQ(fixed.topSlot(-1), nullptr);
  MPZ* popped = fixed.popSlot();
  ASSERT_NE(popped, nullptr);
  // Popping lowers the depth but leaves the slot and its value in place, so the pointer stays
  // readable until a later push takes the slot.
  EXPECT_EQ(mpz_get_si(popped->value), 3);
  EXPECT_EQ(fixed.depth(), 2u);
  // The next push reuses the popped slot.
  EXPECT_EQ(fixed.takeStackSlot(), popped);
  EXPECT_EQ(fixed.stackSlotCount(), 3u);
}

TEST_F(TempStacks, ResetLocalStacksEmptiesStacksButKeepsTemporariesHandedOut) {
  MPZ* t = stacks->fixedStack().takeTemporary();
  stacks->fixedStack().takeStackSlot();
  stacks->doubleStack().takeStackSlot();
  VarFloatStackHandler* h = stacks->getVarFloatStackHandler(23);
  MPFR v(24);
  mpfr_set_d(v.value, 2.0, MPFR_RNDN);
  h->push(v);

  resetLocalStacks();
  EXPECT_EQ(stacks->fixedStack().popSlot(), nullptr);
  EXPECT_EQ(stacks->doubleStack().popSlot(), nullptr);
  EXPECT_EQ(h->pop(), nullptr);
  EXPECT_NE(stacks->fixedStack().takeTemporary(), t); // temporaries stay handed out
  EXPECT_EQ(stacks->fixedStack().nextTemporary(), 2u);
}

TEST_F(TempStacks, VarFloatHandlerRoundsPushesToTheSlotPrecision) {
  VarFloatStackHandler* h = stacks->getVarFloatStackHandler(3); // 4-bit values
  MPFR wide(53);
  mpfr_set_d(wide.value, 1.0 + 1.0 / 16 + 1.0 / 64, MPFR_RNDN); // 1.078125
  h->push(wide);
  mpfr_set_d(wide.value, -3.0, MPFR_RNDN);
  h->push(wide);
  EXPECT_EQ(mpfr_get_d(h->top(0)->value, MPFR_RNDN), -3.0);
  // 4-bit values in [1, 2) are 0.125 apart, so 1.078125 lies between 1.0 and 1.125, past the
  // midpoint 1.0625.
  EXPECT_EQ(mpfr_get_d(h->top(1)->value, MPFR_RNDN), 1.125); // nearest 4-bit value
  EXPECT_EQ(h->top(2), nullptr);
  MPFR* popped = h->pop();
  ASSERT_NE(popped, nullptr);
  EXPECT_EQ(mpfr_get_d(popped->value, MPFR_RNDN), -3.0);
  EXPECT_EQ(h->getStack(), &stacks->varFloatStack(3));
  VarFloatStackHandler copy(*h);
  EXPECT_EQ(copy.getStack(), h->getStack());
}

TEST_F(TempStacks, TypesWithEqualFractionWidthShareOneStack) {
  // a and b differ in exponent width, 8 against 11, yet share a stack because only the fraction
  // width selects it.
  const VarFloatType a("a", 8, 36, true), b("b", 11, 36, true), c("c", 8, 23, true);
  VarFloatStackHandler* ha = stacks->getVarFloatStackHandler(a.getWF());
  VarFloatStackHandler* hb = stacks->getVarFloatStackHandler(b.getWF());
  VarFloatStackHandler* hc = stacks->getVarFloatStackHandler(c.getWF());
  EXPECT_EQ(ha, hb);
  EXPECT_NE(ha, hc);
  EXPECT_EQ(stacks->varFloatWidthCount(), 2u);
  MPFR v(37);
  mpfr_set_d(v.value, 5.0, MPFR_RNDN);
  ha->push(v);
  ASSERT_NE(hb->top(0), nullptr);
  EXPECT_EQ(mpfr_get_d(hb->top(0)->value, MPFR_RNDN), 5.0);
  EXPECT_EQ(hc->top(0), nullptr);
}

TEST_F(TempStacks, NegativeFractionWidthIsRefused) {
  testing::RecordingHandler recorder;
  // recorder has to exist before this call to catch the report. After reporting, the width -3 is
  // handled as 0.
  VarFloatStackHandler* h = stacks->getVarFloatStackHandler(-3);
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].expression, "wF >= 0");
  EXPECT_EQ(h, stacks->getVarFloatStackHandler(0));
}

} // namespace
} // namespace simulation
