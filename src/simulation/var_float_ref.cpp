/*
 * Runs a reference to an MPFR float whose precision follows from the type's fraction width. The
 * constructor takes a temporary, a packer and a value stack; from then on, operations go through
 * the current storage, which is either that temporary or whatever bind() set. Port transfers go
 * through the packer and need a bound port, while push and pop exchange values with the stack.
 * Conversions to the fixed, single and double references are here too, as is a matrix that owns
 * its elements.
 */
#include "simulation/var_float_ref.h"

#include <climits>

#include "simulation/simulation_messages.h"

namespace simulation {

namespace {
constexpr const char* kSource = "src/simulation/amath_dataimpl";

// Widths of a float type; a type of another representation is refused with
// a restriction report and served with the single widths.
void floatWidths(const VarType* vType, int& wE, int& wF) {
  wE = 8;
  wF = 23;
  const TypeRepr tRep = vType->getImpl();
  if (!SIM_CHECK(tRep == TR_SP || tRep == TR_DP || tRep == TR_MPFR, kSource))
    return;
  // A type that reports a float representation without deriving from VarFloatType keeps the 8 and
  // 23 set above.
  if (const auto* ft = dynamic_cast<const VarFloatType*>(vType)) {
    wE = ft->getWE();
    wF = ft->getWF();
  }
}
} // namespace

VarFloatRef::VarFloatRef(const VarType* vType) {
  int wE = 0, wF = 0;
  floatWidths(vType, wE, wF);
  TempVarStacks& s = detail::referenceStacks();
  // Temporary and stack are chosen by wF alone, so types that differ only in wE draw on the same
  // ones; the packer needs both widths. m_own remembers the temporary so that bindReset can return
  // to it after a bind.
  m_own = s.varFloatStack(wF).takeTemporary();
  m_value = m_own;
  m_packer = packerForWidths(wE, wF);
  m_stack = s.getVarFloatStackHandler(wF);
}

void VarFloatRef::reportNoPort() {
  SIM_REPORT(kSource, "A variable-precision reference was read or written without a bound port value.");
}

void VarFloatRef::read() {
  if (!m_io) {
    reportNoPort();
    return;
  }
  m_packer->unpackBits(value(), m_io);
}

void VarFloatRef::write() const {
  if (!m_io) {
    reportNoPort();
    return;
  }
  m_packer->packBits(value(), m_io);
}

void VarFloatRef::push() const { m_stack->push(*m_value); }

int VarFloatRef::pop(bool discard) {
  MPFR* slot = m_stack->pop();
  // With no slot the current value stays untouched and -1 tells the caller.
  if (!slot)
    return -1;
  if (!discard)
    mpfr_set(value(), slot->value, MPFR_RNDN);
  return 0;
}

int VarFloatRef::bindStack(int depth) {
  MPFR* slot = m_stack->top(depth);
  if (!slot)
    return -1;
  mpfr_set(value(), slot->value, MPFR_RNDN);
  return 0;
}

bool VarFloatRef::isHalf(int s) const {
  // mpfr_cmp_d reports a NaN as equal (and raises the range flag).
  const bool half = mpfr_cmp_d(value(), 0.5) == 0;
  const bool minusHalf = mpfr_cmp_d(value(), -0.5) == 0;
  return (half && s >= 0) || (minusHalf && s <= 0);
}

int VarFloatRef::fracLength() const {
  // MPFR defines an exponent only for regular numbers, hence the early return. With 24 bits, 1.5
  // is 0.75 * 2^1 and gives 24 - 1 = 23.
  if (!mpfr_regular_p(value()))
    return 0;
  return static_cast<int>(mpfr_get_prec(value()) - mpfr_get_exp(value()));
}

int VarFloatRef::getILogB() const {
  if (mpfr_nan_p(value()) || mpfr_zero_p(value()))
    return INT_MIN;
  if (mpfr_inf_p(value()))
    return INT_MAX;
  long e = 0;
  mpfr_get_d_2exp(&e, value(), MPFR_RNDN);
  // MPFR's fraction lies in [0.5, 1), so its exponent is one above that of the 1.f form: 1.0 is
  // 0.5 * 2^1 and gives 0.
  return static_cast<int>(e - 1);
}

int VarFloatRef::setFracExp(const VarFloatRef& a) {
  if (!mpfr_regular_p(a.value())) {
    mpfr_set(value(), a.value(), MPFR_RNDN);
    return 0;
  }
  // The exponent is read before the destination is written, so a may be this same reference. For a
  // = 6, e is 3 and 0.75 is stored.
  long e = 0;
  mpfr_get_d_2exp(&e, a.value(), MPFR_RNDN);
  mpfr_div_2si(value(), a.value(), e, MPFR_RNDN);
  return static_cast<int>(e);
}

void VarFloatRef::restrictRegular(int wE, int flags, bool extended) {
  if (!SIM_CHECK(wE >= 1, kSource))
    return;
  mpfr_ptr v = value();
  // MPFR's exponents are far below 2^62: wider exponent fields never clamp.
  if (!mpfr_regular_p(v) || wE > 62)
    return;
  // For wE = 8, half is 128 and the range is -126 to 127, or -127 to 128 when extended. So 2^-127
  // becomes zero under flag 1 unless extended is set.
  const long half = 1L << (wE - 1);
  long emin = 2 - half;
  long emax = half - 1;
  if (extended) {
    --emin;
    ++emax;
  }
  const long e = static_cast<long>(mpfr_get_exp(v)) - 1; // v = 1.f * 2^e
  const int sign = mpfr_signbit(v) ? -1 : 1;
  if ((flags & 1) && e < emin) {
    mpfr_set_zero(v, sign);
    return;
  }
  if ((flags & 2) && e > emax)
    mpfr_set_inf(v, sign);
}

int VarFloatRef::setValue(const FixedRef& src) {
  mpfr_set_z(value(), src.getRef(), MPFR_RNDN);
  return 0;
}

int VarFloatRef::setValue(const SingleRef& src) {
  mpfr_set_flt(value(), src.getRef(), MPFR_RNDN);
  return 0;
}

int VarFloatRef::setValue(const DoubleRef& src) {
  mpfr_set_d(value(), src.getRef(), MPFR_RNDN);
  return 0;
}

// Conversions of the other references from a VarFloatRef live here so that
// value_refs.cpp does not need MPFR.

int FixedRef::setValue(const VarFloatRef& src) {
  mpfr_srcptr x = src.value();
  if (mpfr_nan_p(x)) {
    mpz_set_ui(m_value, 0);
    return 0;
  }
  // An infinity has no integer value: 0 is stored and only the returned sign tells it from a real
  // zero. A NaN returns 0 as well.
  if (mpfr_inf_p(x)) {
    mpz_set_ui(m_value, 0);
    return mpfr_signbit(x) ? -1 : 1;
  }
  // Ties go to the even integer, so 2.5 gives 2 and 3.5 gives 4.
  mpfr_get_z(m_value, x, MPFR_RNDN);
  return 0;
}

int SingleRef::setValue(const VarFloatRef& src) {
  *m_value = static_cast<float>(mpfr_get_d(src.value(), MPFR_RNDN));
  return 0;
}

int DoubleRef::setValue(const VarFloatRef& src) {
  *m_value = mpfr_get_d(src.value(), MPFR_RNDN);
  return 0;
}

// ---------------------------------------------------------------------------
// VarFloatRef::Array2D

VarFloatRef::Array2D::Array2D(const VarType* vType, unsigned rows, unsigned cols) : m_cols(cols) {
  int wE = 0, wF = 0;
  floatWidths(vType, wE, wF);
  const std::size_t n = std::size_t{rows} * cols;
  m_data.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The extra bit is the hidden one: wF = 23 gives 24 bits of precision.
    m_data.push_back(new MPFR(static_cast<mpfr_prec_t>(wF) + 1));
    mpfr_set_zero(m_data.back()->value, 1);
  }
}

VarFloatRef::Array2D::Array2D(const Array2D& other) : m_cols(other.m_cols) {
  m_data.reserve(other.m_data.size());
  for (const MPFR* e : other.m_data) {
    // Taking each element's own precision makes the copy below exact.
    m_data.push_back(new MPFR(mpfr_get_prec(e->value)));
    mpfr_set(m_data.back()->value, e->value, MPFR_RNDN);
  }
}

VarFloatRef::Array2D& VarFloatRef::Array2D::operator=(const Array2D& other) {
  if (this != &other) {
    // The copy is complete before anything is swapped, and its destructor then frees the old
    // elements. References bound to those elements must be bound again, while a VectorRef on this
    // matrix sees the new ones.
    Array2D copy(other);
    std::swap(m_cols, copy.m_cols);
    std::swap(m_data, copy.m_data);
  }
  return *this;
}

VarFloatRef::Array2D::~Array2D() { release(); }

void VarFloatRef::Array2D::release() {
  for (MPFR* e : m_data)
    delete e;
  m_data.clear();
}

} // namespace simulation
