/*
 * Stores port values as one GMP integer plus a type, and converts them to and from IEEE bit
 * patterns. m_type and m_varType must agree, so the type setters and BIGNUM_Copy update both,
 * while arithmetic touches only the integer. Add, subtract and negate let the destination's port
 * type choose the behaviour, so it has to be set before the call. Floating-point values go through
 * an IEEE view built from the record, whose Set writes the pattern back.
 */
#include "simulation/port_values.h"

#include "simulation/amath.h"
#include "simulation/simulation_messages.h"

namespace simulation {

namespace {
constexpr const char* kSource = "src/simulation/amath";
}

// Consulted while a view is being constructed, so a later change leaves existing views as they
// are. With the flag set, the double pattern 0x8000000000000001 becomes 0x8000000000000000,
// negative zero.
bool IEEE_Single::subnormalsToZero = true;
bool IEEE_Double::subnormalsToZero = true;

WideTypedFormat::WideTypedFormat() : m_type(SPT_FIXED), m_varType(&WideFixedType::legacy) {
  mpz_init(m_value);
}

WideTypedFormat::WideTypedFormat(const WideTypedFormat& other)
    : m_type(other.m_type), m_varType(other.m_varType) {
  mpz_init_set(m_value, other.m_value);
}

WideTypedFormat::WideTypedFormat(WideTypedFormat&& other) noexcept
    : m_type(other.m_type), m_varType(other.m_varType) {
  // mpz_swap needs an initialised integer on both sides; afterwards the source holds 0 and its
  // destructor can still clear it.
  mpz_init(m_value);
  mpz_swap(m_value, other.m_value);
}

WideTypedFormat& WideTypedFormat::operator=(const WideTypedFormat& other) {
  if (this != &other) {
    m_type = other.m_type;
    m_varType = other.m_varType;
    mpz_set(m_value, other.m_value);
  }
  return *this;
}

WideTypedFormat& WideTypedFormat::operator=(WideTypedFormat&& other) noexcept {
  m_type = other.m_type;
  m_varType = other.m_varType;
  // The source receives this record's old integer and clears it later, but keeps its own type
  // fields, so its value and type may no longer belong together.
  mpz_swap(m_value, other.m_value);
  return *this;
}

WideTypedFormat::~WideTypedFormat() { mpz_clear(m_value); }

// A null pointer or any other object gives SPT_CUSTOM, even a type with single's widths for which
// isSingle() is true.
SIM_PORT_TYPE portTypeOf(const VarType* vt) {
  if (vt == &WideFixedType::legacy)
    return SPT_FIXED;
  if (vt == &SysSingleType::builtIn)
    return SPT_SINGLE;
  if (vt == &SysDoubleType::builtIn)
    return SPT_DOUBLE;
  return SPT_CUSTOM;
}

void WideTypedFormat::setSimPortType(SIM_PORT_TYPE t) {
  switch (t) {
  case SPT_FIXED: m_varType = &WideFixedType::legacy; break;
  case SPT_SINGLE: m_varType = &SysSingleType::builtIn; break;
  case SPT_DOUBLE: m_varType = &SysDoubleType::builtIn; break;
  default: SIM_UNREACHABLE(kSource); break;
  }
  m_type = t;
}

void WideTypedFormat::setVarType(const VarType* vt) {
  m_varType = vt;
  m_type = portTypeOf(vt);
}

namespace {
bool hasShape(const VarType* vt, TypeRepr builtInRepr, const VarFloatType& builtIn) {
  if (vt == &builtIn)
    return true;
  if (!vt)
    return false;
  // Equal widths are not enough: the representation must be the built-in one or TR_MPFR before the
  // widths are compared.
  const TypeRepr r = vt->getImpl();
  if (r != builtInRepr && r != TR_MPFR)
    return false;
  const auto* ft = dynamic_cast<const VarFloatType*>(vt);
  return ft && ft->getWE() == builtIn.getWE() && ft->getWF() == builtIn.getWF();
}
} // namespace

bool WideTypedFormat::isSingle() const { return hasShape(m_varType, TR_SP, SysSingleType::builtIn); }
bool WideTypedFormat::isDouble() const { return hasShape(m_varType, TR_DP, SysDoubleType::builtIn); }

namespace {
// Shared rule of the add and subtract functions.
template <class Op>
void fixedBinary(WideTypedFormat& dst, const WideTypedFormat& a, const WideTypedFormat& b, Op op) {
  // Operands that are not both fixed leave dst unchanged, and so does a custom dst. The integers
  // have no width limit, so nothing wraps here: 2 - 3 is stored as -1. dst may also be an operand,
  // which GMP permits.
  switch (dst.m_type) {
  case SPT_FIXED:
    if (a.m_type == SPT_FIXED && b.m_type == SPT_FIXED)
      op(dst.m_value, a.m_value, b.m_value);
    break;
  case SPT_SINGLE:
  case SPT_DOUBLE:
    SIM_UNREACHABLE(kSource);
    break;
  default:
    break;
  }
}

// The integers are compared even after a replaced handler returns.
int compareFixed(const WideTypedFormat& a, const WideTypedFormat& b) {
  if (a.m_type != SPT_FIXED || b.m_type != SPT_FIXED)
    SIM_UNREACHABLE(kSource);
  return mpz_cmp(a.m_value, b.m_value);
}
} // namespace

void BIGNUM_Add_Func(WideTypedFormat& dst, const WideTypedFormat& a, const WideTypedFormat& b) {
  fixedBinary(dst, a, b, [](mpz_ptr r, mpz_srcptr x, mpz_srcptr y) { mpz_add(r, x, y); });
}

void BIGNUM_Sub_Func(WideTypedFormat& dst, const WideTypedFormat& a, const WideTypedFormat& b) {
  fixedBinary(dst, a, b, [](mpz_ptr r, mpz_srcptr x, mpz_srcptr y) { mpz_sub(r, x, y); });
}

bool BIGNUM_CMPGT(const WideTypedFormat& a, const WideTypedFormat& b) { return compareFixed(a, b) > 0; }
bool BIGNUM_CMPGE(const WideTypedFormat& a, const WideTypedFormat& b) { return compareFixed(a, b) >= 0; }
bool BIGNUM_CMPEQ(const WideTypedFormat& a, const WideTypedFormat& b) { return compareFixed(a, b) == 0; }
bool BIGNUM_CMPNE(const WideTypedFormat& a, const WideTypedFormat& b) { return compareFixed(a, b) != 0; }
bool BIGNUM_CMPLE(const WideTypedFormat& a, const WideTypedFormat& b) { return compareFixed(a, b) <= 0; }
bool BIGNUM_CMPLT(const WideTypedFormat& a, const WideTypedFormat& b) { return compareFixed(a, b) < 0; }

void BIGNUM_Set(WideTypedFormat& dst, const WideTypedFormat& src) { mpz_set(dst.m_value, src.m_value); }

void BIGNUM_Copy(WideTypedFormat& dst, const WideTypedFormat& src) {
  mpz_set(dst.m_value, src.m_value);
  dst.setVarType(src.m_varType);
}

void BIGNUM_Neg(WideTypedFormat& dst, const WideTypedFormat& src) {
  switch (dst.m_type) {
  case SPT_FIXED:
    if (src.m_type == SPT_FIXED)
      mpz_neg(dst.m_value, src.m_value);
    break;
  case SPT_SINGLE:
  case SPT_DOUBLE:
    SIM_UNREACHABLE(kSource);
    break;
  default:
    break;
  }
}

std::int64_t BIGNUM_GetLong(const WideTypedFormat& w) { return mpzToSINT(w.m_value); }
std::uint64_t BIGNUM_GetULong(const WideTypedFormat& w) {
  return static_cast<std::uint64_t>(mpzToSINT(w.m_value));
}
void BIGNUM_SetLong(WideTypedFormat& w, std::int64_t v) { mpz_set_si(w.m_value, v); }
void BIGNUM_SetULong(WideTypedFormat& w, std::uint64_t u) { mpz_set_ui(w.m_value, u); }

namespace detail {
std::uint32_t low32(mpz_srcptr z) {
  // GMP keeps sign and magnitude apart, so negating the low word modulo 2^32 gives the
  // two's-complement bits: -1 has magnitude 1 and yields 0xffffffff. Zero has no limbs, and
  // mpz_getlimbn then returns 0.
  const std::uint32_t magnitude = static_cast<std::uint32_t>(mpz_getlimbn(z, 0));
  return mpz_sgn(z) < 0 ? 0u - magnitude : magnitude;
}
} // namespace detail

IEEE_Single::IEEE_Single(const WideTypedFormat& s) {
  SIM_CHECK(s.isSingle(), kSource);
  // Unlike low32, this ignores the sign, so the pattern is expected as a non-negative integer, the
  // form Set writes.
  m_bits = static_cast<std::uint32_t>(mpz_getlimbn(s.m_value, 0));
  flushSubnormals();
}

IEEE_Double::IEEE_Double(const WideTypedFormat& s) {
  SIM_CHECK(s.isDouble(), kSource);
  static_assert(sizeof(mp_limb_t) == 8, "one limb holds the 64-bit pattern");
  m_bits = static_cast<std::uint64_t>(mpz_getlimbn(s.m_value, 0));
  flushSubnormals();
}

void IEEE_Double::Set(WideTypedFormat& w) const {
  // mpz_set_ui takes an unsigned long, and a 32-bit one would lose the upper half of the pattern.
  static_assert(sizeof(unsigned long) == 8, "unsigned long holds the 64-bit pattern");
  mpz_set_ui(w.m_value, m_bits);
}

} // namespace simulation
