// The value family: fixed-point kinds on sc_fix and sc_ufix, doubles and the
// complex kinds.

#include "blockdex/osrl_type.h"

#include <cstdlib>
#include <exception>
#include <sstream>
#include <typeinfo>

using sc_dt::sc_fxval;

namespace {

// The unsupported operations of OSRL_Double.
class unsupportedOperationException : public std::exception {
public:
  // The text is joined here, not in what(), because joining can allocate and throw while what() is
  // noexcept. The argument "getWidth" gives "Internal error: OSRL_Double does not implement
  // getWidth".
  explicit unsupportedOperationException(const char* operation)
      : message_(std::string("Internal error: OSRL_Double does not implement ") + operation) {}
  const char* what() const noexcept override { return message_.c_str(); }

private:
  // Owned by the exception, so the pointer that what() returns stays valid only as long as the
  // exception object does.
  std::string message_;
};

// The unsupported operations of the complex kinds; the text names the class.
class unsupported : public std::exception {
public:
  // Both pointers are read only during construction, so the caller need not keep the strings. The
  // fixed-point complex kinds pass their name through the macro's #Class, OSRL_Double_Complex
  // passes kDoubleComplex.
  unsupported(const char* className, const char* operation)
      : message_(std::string("Internal error: ") + className + " does not implement " + operation) {}
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

// SystemC's decimal text of a fixed-point number: no prefix, fixed notation.
std::string decimalText(const sc_dt::sc_fxnum& number) { return number.to_string(sc_dt::SC_DEC, false, sc_dt::SC_F); }

// SystemC's binary text without prefix in fixed notation, its first "."
// removed: the number's bits, most significant first.
std::string binaryText(const sc_dt::sc_fxnum& number, sc_dt::sc_numrep representation) {
  // The argument false leaves out the base prefix, and SC_F rules out an exponent, so only digits
  // and at most one point come back. The value 1.5 with 4 bits, 2 of them integer, reads "01.10"
  // here and "0110" after the next step.
  std::string text = number.to_string(representation, false, sc_dt::SC_F);
  // A number without fraction bits may have no point at all, in which case find returns npos and
  // the text must stay as it is; erase with npos would throw.
  if (auto dot = text.find('.'); dot != std::string::npos) text.erase(dot, 1);
  return text;
}

// Assigns a real source to a fixed-point number: another fixed-point kind is
// re-quantised into the target's format, a double assigned as a double; a
// complex source is refused.
void assignReal(sc_dt::sc_fxnum& target, const OSRL_Type& source) {
  // The pointer form of dynamic_cast yields null for another kind, so the chain can go on to the
  // next one. The three classes do not derive from each other, so at most one branch matches and
  // the order of the tests does not affect the result.
  if (auto* s = dynamic_cast<const OSRL_Signed*>(&source)) {
    // Assignment through the sc_fxnum base keeps the target's word length and modes and fits the
    // number to them. For example, 2.75 assigned to a target with 4 bits, 3 of them integer, and
    // SC_TRN has a step of 0.5 and becomes 2.5.
    target = s->value;
  } else if (auto* u = dynamic_cast<const OSRL_Unsigned*>(&source)) {
    target = u->value;
  } else if (auto* d = dynamic_cast<const OSRL_Double*>(&source)) {
    // The sc_fxval carries the double without a format of its own, so quantisation and overflow
    // happen once, in the target. With the default signed format of 8 integer bits and SC_WRAP,
    // 200 becomes 200 - 256 = -56.
    target = sc_fxval(d->value);
  } else {
    // Thrown before the target is written, so it keeps its old number. The complex kinds report a
    // wrong source with the same exception type, through their reference casts.
    throw std::bad_cast();
  }
}

} // namespace

OSRL_Type::~OSRL_Type() = default;

// The explicit sc_fxval selects the virtual overload, which each kind implements; passing value
// itself would select this function again and recurse without end. The complex kinds refuse an
// sc_fxval, so for them this call throws too.
OSRL_Type& OSRL_Type::operator=(const sc_dt::sc_fix& value) { return *this = sc_fxval(value); }

OSRL_Type& OSRL_Type::operator=(const sc_dt::sc_ufix& value) { return *this = sc_fxval(value); }

// ------------------------------------------------ the real fixed-point kinds

// One body for both real fixed-point kinds, which differ only in their number
// (sc_fix or sc_ufix), in isSigned and in the binary text's representation.
#define OSRL_FIXED_REAL(Class, Signed, BinaryRepresentation)                                                    \
  Class::Class(int wl, int iwl, sc_dt::sc_o_mode o, sc_dt::sc_q_mode q) : value(wl, iwl, q, o, 0) {}             \
  OSRL_Type& Class::operator=(const std::string& text) {                                                         \
    value = sc_fxval(text.c_str());                                                                              \
    return *this;                                                                                                \
  }                                                                                                              \
  OSRL_Type& Class::operator=(const sc_fxval& v) {                                                               \
    value = v;                                                                                                   \
    return *this;                                                                                                \
  }                                                                                                              \
  OSRL_Type& Class::operator=(const double& v) {                                                                 \
    value = sc_fxval(v);                                                                                         \
    return *this;                                                                                                \
  }                                                                                                              \
  OSRL_Type& Class::operator=(const OSRL_Type& other) {                                                          \
    assignReal(value, other);                                                                                    \
    return *this;                                                                                                \
  }                                                                                                              \
  Class& Class::operator=(const Class& other) {                                                                  \
    value = other.value;                                                                                         \
    return *this;                                                                                                \
  }                                                                                                              \
  bool Class::operator==(const double& v) const { return value == sc_fxval(v); }                                \
  std::string Class::toString() { return decimalText(value); }                                                   \
  std::string Class::toBinaryString() { return binaryText(value, BinaryRepresentation); }                        \
  double Class::toDouble() const { return value.to_double(); }                                                   \
  void Class::copyTo(sc_dt::sc_fxnum& target) const { target = value; }                                          \
  int Class::getWidth() const { return value.wl(); }                                                             \
  int Class::getBWL() const { return value.iwl(); }                                                              \
  int Class::getBWR() const { return value.wl() - value.iwl(); }                                                 \
  bool Class::isSigned() const { return Signed; }                                                                \
  std::uint32_t Class::getRange(int a, int b) const { return value.range(b, a).to_uint(); }                     \
  void Class::setRange(int a, int b, std::uint32_t v) { value.range(b, a) = static_cast<unsigned long>(v); }

// getRange and setRange are SystemC's sub-range with first index b and second
// index a, read as an unsigned 32-bit number or assigned from v zero-extended.
OSRL_FIXED_REAL(OSRL_Signed, true, sc_dt::SC_BIN)
OSRL_FIXED_REAL(OSRL_Unsigned, false, sc_dt::SC_BIN_US)

#undef OSRL_FIXED_REAL

// ---------------------------------------------------------------- OSRL_Double

OSRL_Double::OSRL_Double() : value(0.0) {}
OSRL_Double::OSRL_Double(const OSRL_Type& other) : OSRL_Type(), value(other.toDouble()) {}
// Has to be written out: the private copy constructor of the base would make the compiler's own
// version deleted.
OSRL_Double::OSRL_Double(const OSRL_Double& other) : OSRL_Type(), value(other.value) {}

OSRL_Type& OSRL_Double::operator=(const std::string& text) {
  // atof reports no error: it reads the leading number and ignores the rest, so "2.5abc" gives 2.5
  // and text without a leading number gives 0.0.
  value = std::atof(text.c_str());
  return *this;
}

OSRL_Type& OSRL_Double::operator=(const sc_fxval& v) {
  // A number with more significant bits than a double's 53 loses precision here.
  value = v.to_double();
  return *this;
}

OSRL_Type& OSRL_Double::operator=(const double& v) {
  value = v;
  return *this;
}

OSRL_Type& OSRL_Double::operator=(const OSRL_Type& other) {
  value = other.toDouble();
  return *this;
}

// Chosen when the source's static type is OSRL_Double. A compiler-generated version would call the
// base's copy assignment, which is pure virtual.
OSRL_Double& OSRL_Double::operator=(const OSRL_Double& other) {
  value = other.value;
  return *this;
}

// Exact comparison without tolerance; a NaN equals nothing, itself included.
bool OSRL_Double::operator==(const double& v) const { return value == v; }

std::string OSRL_Double::toString() {
  std::ostringstream text;
  // 17 significant digits are enough to tell any two doubles apart, so 20 lose nothing: 0.1 prints
  // as 0.10000000000000000555. Trailing zeros are dropped, so 2.5 stays "2.5", and from 1e+20 on
  // the stream switches to exponent notation.
  text.precision(20);
  text << value;
  return text.str();
}

// Decimal text, not bits: 2.5 gives "2.5". Code that reads the characters as binary digits must
// handle this kind separately.
std::string OSRL_Double::toBinaryString() { return toString(); }
double OSRL_Double::toDouble() const { return value; }
// The target's own format decides what is kept, so the number may be rounded or wrapped on the
// way.
void OSRL_Double::copyTo(sc_dt::sc_fxnum& target) const { target = value; }
// A double has no word format, so code that serves ports of any kind must recognise this one
// before asking for a width or a bit range.
int OSRL_Double::getWidth() const { throw unsupportedOperationException("getWidth"); }
int OSRL_Double::getBWL() const { throw unsupportedOperationException("getBWL"); }
int OSRL_Double::getBWR() const { throw unsupportedOperationException("getBWR"); }
bool OSRL_Double::isSigned() const { return true; }
std::uint32_t OSRL_Double::getRange(int, int) const { throw unsupportedOperationException("getRange"); }
void OSRL_Double::setRange(int, int, std::uint32_t) { throw unsupportedOperationException("setRange"); }

// -------------------------------------------------------- OSRL_Double_Complex

namespace {
const char* const kDoubleComplex = "OSRL_Double_Complex";
}

OSRL_Double_Complex::OSRL_Double_Complex() : real(0.0), imag(0.0) {}

OSRL_Type& OSRL_Double_Complex::operator=(const std::string&) {
  throw unsupported(kDoubleComplex, "operator=(std::string)");
}

// Assignments from sc_fix and sc_ufix end here as well, since the base turns both into an
// sc_fxval.
OSRL_Type& OSRL_Double_Complex::operator=(const sc_fxval&) {
  throw unsupported(kDoubleComplex, "operator=(const sc_fxval&)");
}

// Assignment from a double is the one assignment, apart from copying within the same kind, that
// every kind accepts. Assigning 0.0 therefore zeroes a value of unknown kind, here with both
// parts.
OSRL_Type& OSRL_Double_Complex::operator=(const double& v) {
  real = v;
  imag = 0.0;
  return *this;
}

OSRL_Type& OSRL_Double_Complex::operator=(const OSRL_Type& other) {
  // The cast throws before either part changes. It also steers overload resolution: with the
  // source typed as this class, the call goes to the copy assignment below instead of back to this
  // function.
  return *this = dynamic_cast<const OSRL_Double_Complex&>(other);
}

OSRL_Double_Complex& OSRL_Double_Complex::operator=(const OSRL_Double_Complex& other) {
  real = other.real;
  imag = other.imag;
  return *this;
}

// A complex number equals a real one only when its imaginary part is zero: 3 + 0i equals 3.0, 3 +
// 1i does not.
bool OSRL_Double_Complex::operator==(const double& v) const { return real == v && imag == 0.0; }
std::string OSRL_Double_Complex::toString() { return {}; }
std::string OSRL_Double_Complex::toBinaryString() { throw unsupported(kDoubleComplex, "toBinaryString"); }
// This is also what stops a complex double from being assigned to, or converted into, an
// OSRL_Double.
double OSRL_Double_Complex::toDouble() const { throw unsupported(kDoubleComplex, "toDouble"); }
void OSRL_Double_Complex::copyTo(sc_dt::sc_fxnum&) const { throw unsupported(kDoubleComplex, "copyTo(sc_fxnum&)"); }
// The three format queries answer 0 here, whereas OSRL_Double throws, so the two floating-point
// kinds need different handling by callers.
int OSRL_Double_Complex::getWidth() const { return 0; }
int OSRL_Double_Complex::getBWL() const { return 0; }
int OSRL_Double_Complex::getBWR() const { return 0; }
bool OSRL_Double_Complex::isSigned() const { return true; }
std::uint32_t OSRL_Double_Complex::getRange(int, int) const { throw unsupported(kDoubleComplex, "getRange"); }
void OSRL_Double_Complex::setRange(int, int, std::uint32_t) { throw unsupported(kDoubleComplex, "setRange"); }

// --------------------------------------------- the complex fixed-point kinds

// One body for both complex fixed-point kinds: Number is sc_fix or sc_ufix.
#define OSRL_FIXED_COMPLEX(Class, Signed)                                                                        \
  Class::Class(int wl, int iwl, sc_dt::sc_o_mode o, sc_dt::sc_q_mode q)                                          \
      : real(wl, iwl, q, o, 0), imag(wl, iwl, q, o, 0) {}                                                        \
  OSRL_Type& Class::operator=(const std::string&) { throw unsupported(#Class, "operator=(std::string)"); }       \
  OSRL_Type& Class::operator=(const sc_fxval&) { throw unsupported(#Class, "operator=(sc_fxval&)"); }            \
  OSRL_Type& Class::operator=(const double& v) {                                                                 \
    real = sc_fxval(v);                                                                                          \
    imag = 0.0;                                                                                                  \
    return *this;                                                                                                \
  }                                                                                                              \
  OSRL_Type& Class::operator=(const OSRL_Type& other) { return *this = dynamic_cast<const Class&>(other); }      \
  Class& Class::operator=(const Class& other) {                                                                  \
    real = other.real;                                                                                           \
    imag = other.imag;                                                                                           \
    return *this;                                                                                                \
  }                                                                                                              \
  bool Class::operator==(const double& v) const { return real == sc_fxval(v) && imag == 0.0; }                  \
  std::string Class::toString() { return decimalText(real) + " + " + decimalText(imag) + "i"; }                 \
  std::string Class::toBinaryString() { throw unsupported(#Class, "toBinaryString"); }                          \
  double Class::toDouble() const { throw unsupported(#Class, "toDouble"); }                                     \
  void Class::copyTo(sc_dt::sc_fxnum&) const { throw unsupported(#Class, "copyTo"); }                          \
  int Class::getWidth() const { return real.wl(); }                                                              \
  int Class::getBWL() const { return real.iwl(); }                                                               \
  int Class::getBWR() const { return real.wl() - real.iwl(); }                                                   \
  bool Class::isSigned() const { return Signed; }                                                                \
  std::uint32_t Class::getRange(int, int) const { throw unsupported(#Class, "getRange"); }                      \
  void Class::setRange(int, int, std::uint32_t) { throw unsupported(#Class, "setRange"); }

// Both parts are built with the same format, so the width queries need to ask only real. The
// constructor takes overflow before quantisation, but SystemC expects the reverse, hence the
// swapped q and o. Copying within one class re-quantises each part into the target's format;
// signed and unsigned complex do not mix, even at equal widths, because the cast demands the same
// class. In toString a negative imaginary part keeps its sign after the plus, as in "2.5 + -1.5i".
OSRL_FIXED_COMPLEX(OSRL_Signed_Complex, true)
OSRL_FIXED_COMPLEX(OSRL_Unsigned_Complex, false)

#undef OSRL_FIXED_COMPLEX
