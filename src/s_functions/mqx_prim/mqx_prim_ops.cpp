// The members of the operator-delegate framework and the tree reducer, and
// the out-of-line parts of the block-local operators.

#include "mqx_prim_ops.h"

#include "sim_util/sim_util_internal.h"
#include "simulation/temp_stacks.h"

ComplexDelegate::~ComplexDelegate() = default;

bool ComplexDelegate::feedOutput(PWork&, PWork::StepParam&, unsigned) { return true; }

void ComplexDelegate::updateState(PWork&, PWork::StepParam&, unsigned) {}

// One pass is the default. A stack that must see the leaves more than once overrides this together
// with beginPass, which reduce calls at the start of each pass.
unsigned CxDStack::passCount() { return 1; }

void CxDStack::beginPass(unsigned) {}

DelegateResource::~DelegateResource() = default;

TreeReducer::~TreeReducer() = default;

// Builds a balanced tree while holding only the waiting subtrees on the stack. With n = 5, leaves
// 0 and 1 combine, then 2 and 3, then those two pairs; leaf 4 is carried up to level 2 and
// combined last.
void TreeReducer::reduce(unsigned n, bool writeResult) {
  SIM_RESTRICT(n >= 1, "n >= 1", "A tree reduction needs at least one leaf");
  const unsigned passes = m_stack->passCount();
  for (unsigned pass = 0; pass < passes; ++pass) {
    // Each pass starts with fresh stacks and level counts, so nothing left from the previous pass
    // is combined into this one.
    simulation::resetLocalStacks();
    m_levels.clear();
    m_stack->beginPass(pass);
    // i: the current level (-1 before the first leaf); j: the next leaf; s:
    // the values on the stack; m_levels[k]: finished subtrees waiting at
    // level k.
    int i = -1;
    unsigned j = 0;
    unsigned s = 0;
    while (j < n || s != 1) {
      if (i >= 0 && m_levels[static_cast<size_t>(i)] == 2) {
        // Two neighbouring subtrees of one level: combine them.
        m_stack->combineTop();
        --s;
        m_levels[static_cast<size_t>(i)] = 0;
        if (static_cast<size_t>(i) + 1 == m_levels.size()) m_levels.push_back(0);
        ++m_levels[static_cast<size_t>(i) + 1];
        ++i;
      } else if (j < n) {
        pushLeaf(j);
        ++j;
        ++s;
        if (m_levels.empty()) m_levels.push_back(0);
        ++m_levels[0];
        i = 0;
      } else {
        // Leaves exhausted: carry the lone subtree up unchanged.
        m_levels[static_cast<size_t>(i)] = 0;
        // Level i + 1 exists here: s is above 1 with no leaves left, so another subtree still
        // waits at a higher level.
        ++i;
        ++m_levels[static_cast<size_t>(i)];
      }
    }
    // Inside the pass loop, so every pass writes its own result.
    if (writeResult) m_stack->writeOutputs();
  }
}

// Reduces along a vector: the leaves are the elements of input 0.
void TreeReduceVector::pushLeaf(unsigned leaf) { m_stack->pushOperand(0, leaf); }

// Reduces across the inputs: leaf k is input k, taken at the one fixed element.
void TreeReduceInput::pushLeaf(unsigned leaf) { m_stack->pushOperand(leaf, static_cast<unsigned>(element)); }

// ===========================================================================
// The out-of-line parts of the block-local operators.

namespace mqx_prim {

int intParam(const OperatorInfo& info, std::size_t i) {
  SIM_RESTRICT(i < info.m_intParams.size(), "index < opInfo.m_intParams.size()",
               "An operator reads an integer parameter its description lacks");
  return info.m_intParams[i];
}

namespace {

// The limits of saturation code c: c > 0 unsigned c bits, c <= 0 signed -c
// bits (c = 0: the one value 0).
void codeLimits(int c, mpz_t low, mpz_t high) {
  if (c > 0) {
    mpz_set_ui(low, 0);
    mpz_ui_pow_ui(high, 2, static_cast<unsigned long>(c));
    mpz_sub_ui(high, high, 1);
  } else if (c == 0) {
    mpz_set_ui(low, 0);
    mpz_set_ui(high, 0);
  } else {
    // The low limit is taken before high is decremented: c = -8 gives high = 128, low = -128, then
    // high = 127.
    mpz_ui_pow_ui(high, 2, static_cast<unsigned long>(-c - 1));
    mpz_neg(low, high);
    mpz_sub_ui(high, high, 1);
  }
}

// Owns two GMP integers for one clamp. Copying is deleted because two copies would clear the same
// storage twice.
struct Limits {
  explicit Limits(int c) {
    mpz_init(low);
    mpz_init(high);
    codeLimits(c, low, high);
  }
  ~Limits() {
    mpz_clear(low);
    mpz_clear(high);
  }
  Limits(const Limits&) = delete;
  Limits& operator=(const Limits&) = delete;
  mpz_t low;
  mpz_t high;
};

} // namespace

int saturateToCode(FixedRef& r, int c) {
  Limits l(c);
  if (mpz_cmp(r.getRef(), l.high) > 0) {
    mpz_set(r.getRef(), l.high);
    return 1;
  }
  if (mpz_cmp(r.getRef(), l.low) < 0) {
    mpz_set(r.getRef(), l.low);
    return -1;
  }
  return 0;
}

void setCodeLimit(FixedRef& r, int direction, int c) {
  Limits l(c);
  mpz_set(r.getRef(), direction > 0 ? l.high : l.low);
}

PDivWithShift<FixedRef>::PDivWithShift(const OperatorInfo& info)
    : m_k(intParam(info, 0)), m_numeratorSign(intParam(info, 1)), m_denominatorSign(intParam(info, 2)),
      m_resultSign(intParam(info, 3)), m_width(intParam(info, 4)), m_t(info.getVarTypeOut(0)),
      m_u(info.getVarTypeOut(0)) {}

void PDivWithShift<FixedRef>::apply2Op(FixedRef& out, FixedRef& a, FixedRef& b) {
  // Both sign bits are read before out is written, since out may be the same object as a.
  const bool signBitA = m_numeratorSign >= 0 && a.testBit(static_cast<unsigned>(m_numeratorSign));
  const bool signBitB = m_denominatorSign >= 0 && b.testBit(static_cast<unsigned>(m_denominatorSign));
  // For width 8 this gives 255 for an unsigned numerator, 127 for a signed one at or above zero,
  // and 128, the bit pattern of -128, for a negative one.
  if (b.isZero()) {
    const unsigned long w = static_cast<unsigned long>(m_width);
    if (m_numeratorSign < 0) {
      mpz_ui_pow_ui(out.getRef(), 2, w);
      mpz_sub_ui(out.getRef(), out.getRef(), 1);
    } else if (a.getSgn() >= 0) {
      mpz_ui_pow_ui(out.getRef(), 2, w - 1);
      mpz_sub_ui(out.getRef(), out.getRef(), 1);
    } else {
      mpz_ui_pow_ui(out.getRef(), 2, w - 1);
    }
    return;
  }
  // Adding one half before the division gives (a * 2^(k+1) + b) / (2b). With a = 7, b = 2, k = 0
  // that is 16 / 4 = 4, so 3.5 rounds up.
  const int e = m_k + 1;
  if (e >= 0) {
    m_t.setLdExp(a, e);
    m_t.setAdd(m_t, b);
    m_u.setAdd(b, b);
  } else {
    // For a negative e the denominator is scaled up instead, so no bits of a are shifted out. With
    // k = -3, a = 20, b = 1 this is (20 + 4) / 8 = 3 for the exact 2.5.
    m_t.setLdExp(b, -e);
    m_t.setAdd(a, m_t);
    m_u.setLdExp(b, 1 - e);
  }
  out.setDiv(m_t, m_u);
  // Operands of equal sign cannot have a negative quotient, so a set sign bit means overflow: -128
  // / -1 with k = 0 and sign bit 7 gives 128, replaced by 127. With differing signs the bit is
  // left alone.
  if (m_resultSign >= 0 && out.testBit(static_cast<unsigned>(m_resultSign)) && signBitA == signBitB) {
    mpz_ui_pow_ui(out.getRef(), 2, static_cast<unsigned long>(m_resultSign));
    mpz_sub_ui(out.getRef(), out.getRef(), 1);
  }
}

} // namespace mqx_prim
