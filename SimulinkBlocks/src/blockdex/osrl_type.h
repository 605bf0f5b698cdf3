#pragma once
// The values that cross between the standard blockset's S-functions, the
// framework and the block models: a fixed-point number on SystemC's
// fixed-point types, a double, or a complex pair of either. Values travel by
// pointer, one per port, and are reached through the virtual interface of
// OSRL_Type, so that one model serves ports of any kind.

#include "blockdex/systemc.h"

#include <cstdint>
#include <string>

class OSRL_Type {
public:
  virtual OSRL_Type& operator=(const std::string& text) = 0;
  virtual OSRL_Type& operator=(const sc_dt::sc_fxval& value) = 0;
  virtual OSRL_Type& operator=(const double& value) = 0;
  virtual OSRL_Type& operator=(const OSRL_Type& other) = 0;
  virtual bool operator==(const double& value) const = 0;
  virtual std::string toString() = 0;
  virtual std::string toBinaryString() = 0;
  virtual double toDouble() const = 0;
  virtual void copyTo(sc_dt::sc_fxnum& target) const = 0;
  virtual int getWidth() const = 0;
  virtual int getBWL() const = 0;
  virtual int getBWR() const = 0;
  virtual bool isSigned() const = 0;
  // The sub-range from bit a to bit b of the word (either order) as a 32-bit
  // number: for b >= a bit k of the result is bit a + k, for b < a bit a - k;
  // a longer range gives its low 32 bits.
  virtual std::uint32_t getRange(int a, int b) const = 0;
  // Sets the same sub-range from v; positions from 32 up receive 0.
  virtual void setRange(int a, int b, std::uint32_t v) = 0;
  virtual ~OSRL_Type();

  // Hand an sc_fxval of the number's exact value to operator=(sc_fxval).
  OSRL_Type& operator=(const sc_dt::sc_fix& value);
  OSRL_Type& operator=(const sc_dt::sc_ufix& value);

protected:
  OSRL_Type() = default;

private:
  // Values are never copied by construction.
  OSRL_Type(const OSRL_Type&);
};

// The virtual interface as every concrete kind overrides it (all but the
// assignment from another value, which each kind declares with its rule).
#define OSRL_TYPE_OVERRIDES                                                                                       \
  using OSRL_Type::operator=;                                                                                    \
  OSRL_Type& operator=(const std::string& text) override;                                                        \
  OSRL_Type& operator=(const sc_dt::sc_fxval& value) override;                                                   \
  OSRL_Type& operator=(const double& value) override;                                                            \
  bool operator==(const double& value) const override;                                                           \
  std::string toString() override;                                                                               \
  std::string toBinaryString() override;                                                                         \
  double toDouble() const override;                                                                              \
  void copyTo(sc_dt::sc_fxnum& target) const override;                                                           \
  int getWidth() const override;                                                                                 \
  int getBWL() const override;                                                                                   \
  int getBWR() const override;                                                                                   \
  bool isSigned() const override;                                                                                \
  std::uint32_t getRange(int a, int b) const override;                                                           \
  void setRange(int a, int b, std::uint32_t v) override;

// A signed fixed-point number: word length wl, iwl integer bits, the given
// overflow and quantisation modes, no saturation bits.
class OSRL_Signed : public OSRL_Type {
public:
  OSRL_Signed(int wl = 8, int iwl = 8, sc_dt::sc_o_mode o = sc_dt::SC_WRAP, sc_dt::sc_q_mode q = sc_dt::SC_TRN);
  // The source must be a real kind: a fixed-point value is re-quantised into
  // this format, a double assigned; a complex value throws std::bad_cast.
  OSRL_Type& operator=(const OSRL_Type& other) override;
  OSRL_Signed& operator=(const OSRL_Signed& other);
  OSRL_TYPE_OVERRIDES

  sc_dt::sc_fix value;
};

class OSRL_Unsigned : public OSRL_Type {
public:
  OSRL_Unsigned(int wl = 8, int iwl = 8, sc_dt::sc_o_mode o = sc_dt::SC_WRAP, sc_dt::sc_q_mode q = sc_dt::SC_TRN);
  OSRL_Type& operator=(const OSRL_Type& other) override;
  OSRL_Unsigned& operator=(const OSRL_Unsigned& other);
  OSRL_TYPE_OVERRIDES

  sc_dt::sc_ufix value;
};

// A double, 0 at construction. getWidth, getBWL, getBWR, getRange and
// setRange are not supported (they throw).
class OSRL_Double : public OSRL_Type {
public:
  OSRL_Double();
  // Takes the other value's toDouble.
  OSRL_Double(const OSRL_Type& other);
  OSRL_Double(const OSRL_Double& other);
  OSRL_Type& operator=(const OSRL_Type& other) override;
  OSRL_Double& operator=(const OSRL_Double& other);
  OSRL_TYPE_OVERRIDES

  double value;
};

// A complex double, both parts 0 at construction.
class OSRL_Double_Complex : public OSRL_Type {
public:
  OSRL_Double_Complex();
  // The source must be an OSRL_Double_Complex (std::bad_cast otherwise).
  OSRL_Type& operator=(const OSRL_Type& other) override;
  OSRL_Double_Complex& operator=(const OSRL_Double_Complex& other);
  OSRL_TYPE_OVERRIDES

  double real;
  double imag;
};

// A complex pair of signed fixed-point numbers of one format, both 0 at
// construction. Its text is "<real> + <imaginary>i", each part in decimal.
class OSRL_Signed_Complex : public OSRL_Type {
public:
  OSRL_Signed_Complex(int wl = 8, int iwl = 8, sc_dt::sc_o_mode o = sc_dt::SC_WRAP,
                      sc_dt::sc_q_mode q = sc_dt::SC_TRN);
  // The source must be an OSRL_Signed_Complex (std::bad_cast otherwise).
  OSRL_Type& operator=(const OSRL_Type& other) override;
  OSRL_Signed_Complex& operator=(const OSRL_Signed_Complex& other);
  OSRL_TYPE_OVERRIDES

  sc_dt::sc_fix real;
  sc_dt::sc_fix imag;
};

class OSRL_Unsigned_Complex : public OSRL_Type {
public:
  OSRL_Unsigned_Complex(int wl = 8, int iwl = 8, sc_dt::sc_o_mode o = sc_dt::SC_WRAP,
                        sc_dt::sc_q_mode q = sc_dt::SC_TRN);
  // The source must be an OSRL_Unsigned_Complex (std::bad_cast otherwise).
  OSRL_Type& operator=(const OSRL_Type& other) override;
  OSRL_Unsigned_Complex& operator=(const OSRL_Unsigned_Complex& other);
  OSRL_TYPE_OVERRIDES

  sc_dt::sc_ufix real;
  sc_dt::sc_ufix imag;
};
