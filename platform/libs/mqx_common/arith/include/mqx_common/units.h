#pragma once
// Arithmetic units: single operators that callers place in a model by
// class, with port index constants. Each unit is its own bit-accurate model
// (Function, on MPFR numbers) and builds its datapath at Make from nodes of
// the builders; CFloatAdd and CFloatMult also build it on given signals
// (DMKernelDecomposition).
//
// Ports carry the formats the constructor gives (callers may set others
// before Make); every unit has an enable input ("I_EN") that, left open,
// takes the model's enable. Function takes the values of the data inputs in
// the order of the port constants (further values are ignored) and gives one
// value per data output at the requested precision, rounded with the first
// rounding mode (MPFR_RNDN rounds ties as the unit does), in the caller's
// exponent range, subnormalised when asked. A result from an input whose
// flag is 1 has flag 1.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <mpfr.h>

#include "mqx_common/core_bases.h"
#include "mqx_common/float_arith.h"
#include "mqx_common/netlist.h"

namespace vorsk {
class FixedPoint;
class Signal;
class Type;
} // namespace vorsk

// The base of the arithmetic units.
class CArithmeticUnit : public CFuncUnit, public CFuncUnitFunctionInterface {
public:
  ~CArithmeticUnit() override;

  bool HasDatapathToBuild() const override { return !m_expanded; }
  bool IsExpanded() const { return m_expanded; }
  // Builds the datapath on the unit's nets and leaves the unit disconnected.
  // A data input without a format is an internal restriction.
  void Expand() override;
  // The enable takes the model's enable (the global enable input when the
  // unit asks for it); optional inputs may stay open.
  bool ConnectOpenInput(int port) override;
  std::vector<int> GetDataInputPorts() const override { return m_dataInputs; }
  std::vector<int> GetDataOutputPorts() const override { return m_dataOutputs; }
  int GetEnablePortIndex() const { return m_enablePort; }

protected:
  // Input ports are created in index order from inputNames; the one named
  // "I_EN" is the enable, the others are the data inputs in index order.
  CArithmeticUnit(CModel* model, const std::string& name, FUTYPE type, const std::vector<std::string>& inputNames,
                  const std::vector<std::string>& outputNames);

  // The datapath on signals of the data inputs (null for an open optional
  // input), one result per data output, each in its output port's format.
  virtual std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs,
                                                    vorsk::Signal* enable) = 0;
  virtual bool isOptionalInput(int) const { return false; }

  // Whether float nodes of the unit's model keep subnormal numbers
  // (floatOption::subnormals).
  bool modelSubnormals() const;
  // The precision and rounding of result k of Function.
  static mpfr_prec_t resultPrecision(const std::vector<unsigned>& precisions, std::size_t k, mpfr_prec_t fallback);
  static mpfr_rnd_t resultRounding(const std::vector<mpfr_rnd_t>& roundings);
  // Whether any of the first n inputs has flag 1 (then every result has).
  static bool anyWithoutValue(const std::vector<NumValue>& in, std::size_t n);
  // Appends a result of flag 1 (a NaN of the precision).
  static void appendNoValue(std::vector<NumValue>& out, mpfr_prec_t precision);
  // The frame of a one-result Function: checks that the first `needed`
  // values are there, appends a result of flag 1 when one of them has no
  // value, else a new result of the requested precision (output port 0's
  // when none is given) that compute fills with the requested rounding.
  void appendResult(std::vector<NumValue>& out, const std::vector<NumValue>& in, std::size_t needed,
                    const std::vector<unsigned>& precisions, const std::vector<mpfr_rnd_t>& roundings,
                    const std::function<void(mpfr_ptr result, mpfr_rnd_t rounding)>& compute) const;

private:
  std::vector<int> m_dataInputs;
  std::vector<int> m_dataOutputs;
  int m_enablePort = -1;
  bool m_expanded = false;
};

// Floating-point addition or subtraction x +- y, rounded once into the
// output's format; tie 1 rounds ties to even, 0 away from zero. Architecture
// 0 builds the single-path datapath, any other the dual path (a close and a
// far path side by side: fewer stages at a clock frequency, more
// resources); degrade builds its significand add in ones' complement (fewer
// adders). Every form gives the same value, correctly rounded. The integer
// and faithful settings are recorded and change no value.
class CFloatAdd : public CArithmeticUnit, public DMKernelDecomposition {
public:
  enum { I_X = 1, I_Y = 2 };
  enum { O_R = 0 };

  CFloatAdd(CModel* model, const std::string& name, int wE, int wF, int variant, bool faithful, int tie,
            int architecture, bool degrade, bool subtract);

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  // os receives x +- y of is[0] and is[1], in is[0]'s format (or the format
  // of the option FUNC_GEN_OPT_OUT_FP_TYPE); subnormals with the option
  // FUNC_GEN_OPT_SUBNORMALS or floatOption::subnormals.
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  int getWE() const { return m_wE; }
  int getWF() const { return m_wF; }
  int getVariant() const { return m_variant; }
  bool isFaithful() const { return m_faithful; }
  int getTie() const { return m_tie; }
  int getArchitecture() const { return m_architecture; }
  bool isDegraded() const { return m_degrade; }
  bool isSubtract() const { return m_subtract; }

protected:
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;

private:
  int m_wE, m_wF, m_variant;
  bool m_faithful;
  int m_tie, m_architecture;
  bool m_degrade, m_subtract;
};

// The port constants of the two-operand float units.
class CFloatUnit : public CArithmeticUnit {
public:
  enum { I_A = 0, I_B = 1, I_ADD = 2 };
  enum { O_Q = 0 };

protected:
  using CArithmeticUnit::CArithmeticUnit;
};

// a + b when I_ADD is 1, a - b when it is 0; ties, architecture and degrade
// as CFloatAdd.
class CFloatAddSub : public CFloatUnit {
public:
  CFloatAddSub(CModel* model, const std::string& name, int wE, int wF, int variant, bool faithful, int tie,
               int architecture, bool degrade);

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  int getTie() const { return m_tie; }

protected:
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;

private:
  int m_wE, m_wF, m_variant;
  bool m_faithful;
  int m_tie, m_architecture;
  bool m_degrade;
};

// a * b, each operand in its own port's format, rounded once into the output
// port's format (the constructor's widths serve ports given no format);
// ties to even, or away from zero when tieEven is false.
class CFloatMult : public CFloatUnit, public DMKernelDecomposition {
public:
  CFloatMult(CModel* model, const std::string& name, int wE, int wF, int variant, bool tieEven, bool faithful);

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  // os receives is[0] * is[1] in the format of the option
  // FUNC_GEN_OPT_OUT_FP_TYPE, else is[0]'s.
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;
  bool isTieEven() const { return m_tieEven; }

protected:
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;

private:
  int m_wE, m_wF, m_variant;
  bool m_tieEven, m_faithful;
};

// a * b + c (a * b - c with subtract), fused: rounded once, ties to even.
class CFloatMultAdd : public CArithmeticUnit {
public:
  enum { I_A = 0, I_B = 1, I_C = 2 };
  enum { O_Q = 0 };

  CFloatMultAdd(CModel* model, const std::string& name, int wE, int wF, int variant, bool faithful, bool subtract);

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool isSubtract() const { return m_subtract; }
  int getVariant() const { return m_variant; }
  bool isFaithful() const { return m_faithful; }

protected:
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;

private:
  int m_wE, m_wF, m_variant;
  bool m_faithful, m_subtract;
};

// A multiply-accumulator: in each enabled cycle the accumulator q becomes
// I_ACC ? q + a * b : a * b, fused and rounded once (ties to even) into the
// output's format, through a one-cycle feedback register; accOnly
// accumulates a (no I_B). O_Q gives q after the update, one cycle later (the
// hard latency with hard floating point at (8,23)). Function takes [acc, a,
// b] (accOnly: [acc, a]) and then the running accumulator (+0 when absent)
// and gives the new q.
class CFloatMultAcc : public CArithmeticUnit {
public:
  enum { I_ACC = 0, I_A = 1, I_B = 2 };
  enum { O_Q = 0 };

  CFloatMultAcc(CModel* model, const std::string& name, int wE, int wF, bool accOnly);

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool isAccOnly() const { return m_accOnly; }

protected:
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;
  bool isOptionalInput(int port) const override { return m_accOnly && port == I_B; }

private:
  int m_wE, m_wF;
  bool m_accOnly;
};

// |x|: the sign bit cleared (a NaN stays a NaN). The format is the ports'.
class CFloatAbs : public CArithmeticUnit {
public:
  enum { I_X = 0 };
  enum { O_R = 0 };

  CFloatAbs(CModel* model, const std::string& name);

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;

protected:
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;
};

// The dot product of the pairs (I_A0 + 2k, I_B0 + 2k) as a tree: the n
// products, then levels adding elements 2j and 2j + 1 (an odd last one is
// passed on) until one remains; each product and sum rounded to nearest even
// in the operands' format (which the output shares), with subnormals when the
// flag is set, else flushed. Function gives the tree's value whatever the
// rounding argument.
class CFP_ScalarProduct : public CArithmeticUnit {
public:
  enum { I_A0 = 0, I_B0 = 1 };
  enum { O_Q = 0 };

  CFP_ScalarProduct(CModel* model, const std::string& name, int pairs, bool subnormals);

  // Attaches the output, the enable and the operand nets.
  void Connect(CNet* out, CNet* enable, const std::vector<CNet*>& aNets, const std::vector<CNet*>& bNets);
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  int getPairs() const { return m_pairs; }

protected:
  CFP_ScalarProduct(CModel* model, const std::string& name, FUTYPE type, int pairs, bool subnormals);
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;

private:
  int m_pairs;
  bool m_subnormals;
};

// The same tree with ports of the format (wE, wF); the flag is the subnormal
// flag.
class CFloatScalarProduct : public CFP_ScalarProduct {
public:
  CFloatScalarProduct(CModel* model, const std::string& name, int n, bool flag, int wE, int wF);
};

// x times a constant (the double's exact value), rounded once into the
// output's format, ties to even.
class CFPConstMult : public CArithmeticUnit {
public:
  enum { I_X = 0 };
  enum { O_R = 0 };

  CFPConstMult(CModel* model, const std::string& name, int wE, int wF, double constant);

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  double getConstant() const { return m_constant; }

protected:
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;

private:
  double m_constant;
};

// Fixed-point x times a constant through fxpCstMult: the top precOut bits of
// x * Cq (Cq the constant rounded to precOut + 2 significant bits), floored,
// or rounded half up when round is set; the hint is recorded. The output
// format follows from the input format, the constant and precOut
// (getOutputFormat, which the unit holds); Function gives the datapath's
// value exactly.
class CFxPConstMult : public CArithmeticUnit {
public:
  enum { I_X = 0 };
  enum { O_R = 0 };

  CFxPConstMult(CModel* model, const std::string& name, vorsk::Type* type, int precOut, double constant, bool round,
                int hint);
  ~CFxPConstMult() override;

  vorsk::FixedPoint* getOutputFormat() const;
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;

protected:
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;

private:
  int m_precOut;
  double m_constant;
  bool m_round;
  int m_hint;
  std::unique_ptr<vorsk::Type> m_outputFormat;
};

// a * b floored at typeQ's last bit and wrapped into typeQ, built with a
// truncated multiplier (or, with the option optionNoTruncMult, a full one:
// the same value). Function gives that value exactly. The flag is recorded.
class CFxPTruncMult : public CArithmeticUnit {
public:
  enum { I_A = 0, I_B = 1 };
  enum { O_Q = 0 };
  // Builds full multipliers instead of truncated ones.
  static OptionLabel optionNoTruncMult;

  CFxPTruncMult(CModel* model, const std::string& name, vorsk::Type* typeA, vorsk::Type* typeB, vorsk::Type* typeQ,
                bool flag);

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;

protected:
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;

private:
  bool m_flag;
};

// A barrel shifter of I_A by the amount I_B, using as many amount bits as
// I_B has (the amount modulo 2^bits): mode 0 shifts right without sticky bit
// (rightShiftNoSticky: arithmetic for a signed I_A), mode 1 shifts left
// (leftShift); other modes are an internal restriction. The result has the
// output port's format (I_A's width). maxShift and the last integer are
// recorded.
class CBarrelShift : public CArithmeticUnit {
public:
  enum { I_A = 0, I_B = 1 };
  enum { O_Q = 0 };

  CBarrelShift(CModel* model, const std::string& name, int mode, long long maxShift, int variant);

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  int getMode() const { return m_mode; }
  long long getMaxShift() const { return m_maxShift; }

protected:
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;

private:
  int m_mode;
  long long m_maxShift;
  int m_variant;
};
