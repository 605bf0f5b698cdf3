#pragma once
// Value types: how a simulation value is represented while computing, and
// for floats its exponent and fraction widths. Types are passed by pointer
// and owned by whoever creates them; the three built-in objects live for the
// whole process.

#include <string>

namespace simulation {

// The representation used while computing.
enum TypeRepr {
  TR_MPZ = 0,  // arbitrary-precision integer (fixed point)
  TR_SP = 1,   // IEEE single held in a float
  TR_DP = 2,   // IEEE double held in a double
  TR_MPFR = 3, // MPFR float with a chosen exponent and fraction width
};

class VarType {
public:
  explicit VarType(const std::string& name) : m_name(name) {}
  VarType(const VarType&) = default;
  VarType& operator=(const VarType&) = default;
  virtual ~VarType();

  virtual TypeRepr getImpl() const = 0;

  std::string getName() const { return m_name; }

protected:
  void setName(const std::string& name) { m_name = name; }

private:
  std::string m_name;
};

// Fixed point: the binary point is the operators' business.
class WideFixedType : public VarType {
public:
  explicit WideFixedType(const std::string& name) : VarType(name) {}
  WideFixedType(const WideFixedType&) = default;
  WideFixedType& operator=(const WideFixedType&) = default;

  TypeRepr getImpl() const override { return TR_MPZ; }

  // "SPTfixed": the type of every fixed-point port value and control signal.
  static const WideFixedType legacy;
};

// A float with wE exponent bits and wF fraction bits (without the hidden bit).
class VarFloatType : public VarType {
public:
  VarFloatType(const std::string& name, int wE, int wF, bool synthesizable)
      : VarType(name), m_wE(wE), m_wF(wF), m_synthesizable(synthesizable) {}
  VarFloatType(const VarFloatType&) = default;
  VarFloatType& operator=(const VarFloatType&) = default;

  TypeRepr getImpl() const override { return TR_MPFR; }

  int getWE() const { return m_wE; }
  int getWF() const { return m_wF; }
  // Total width: sign, exponent and fraction.
  int getW() const { return m_wE + m_wF + 1; }
  bool isSynthesizable() const { return m_synthesizable; }

  // Orders by fraction width, then by exponent width.
  bool operator<(const VarFloatType& other) const {
    return m_wF < other.m_wF || (m_wF == other.m_wF && m_wE < other.m_wE);
  }

private:
  int m_wE;
  int m_wF;
  bool m_synthesizable;
};

// IEEE single: wE = 8, wF = 23, computed in a float.
class SysSingleType : public VarFloatType {
public:
  explicit SysSingleType(const std::string& name) : VarFloatType(name, 8, 23, true) {}
  SysSingleType(const SysSingleType&) = default;
  SysSingleType& operator=(const SysSingleType&) = default;

  TypeRepr getImpl() const override { return TR_SP; }

  // "single"
  static const SysSingleType builtIn;
};

// IEEE double: wE = 11, wF = 52, computed in a double.
class SysDoubleType : public VarFloatType {
public:
  explicit SysDoubleType(const std::string& name) : VarFloatType(name, 11, 52, true) {}
  SysDoubleType(const SysDoubleType&) = default;
  SysDoubleType& operator=(const SysDoubleType&) = default;

  TypeRepr getImpl() const override { return TR_DP; }

  // "double"
  static const SysDoubleType builtIn;
};

} // namespace simulation
