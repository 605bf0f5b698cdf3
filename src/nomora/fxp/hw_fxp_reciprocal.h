#pragma once
// The fixed-point reciprocal core: 1/x, 1/sqrt(x) or sqrt(x) of a fixed-point
// x, by the function kind (0, 1, 2). Input x and the enable; one output.
//
// Function is the exact function correctly rounded. The datapath is chosen
// by the width w of the input format (s its sign bit):
//   - w <= 11: one table of every operand ("tables"), every kind;
//   - w <= 16 + s: bipartite tables ("bipartite tables"): for an operand
//     known to lie in [1, 2), every kind; with method 3 the same tables
//     behind a range reduction (leading-zero count and shift into [1, 2),
//     the output exponent per kind, rounding, sign and saturation), every
//     kind; otherwise the full-range bipartite tables of the reciprocal;
//   - w <= 24: one table and one multiplication ("table and
//     multiplication"), the reciprocal;
//   - w <= 32: a seed refined by Newton-Raphson (method 0), a third-order
//     Taylor correction (1) or Halley (2), the reciprocal.
// Without the guarantee of [1, 2) the last two run behind the range
// reduction. The datapath follows the constructor's formats; the ports may
// differ from them in signedness and fraction bits but not in width.
//
// Refused with NOMORA_FORMAT_UNSUPPORTED before any port is detached: a
// port of another width than the core's format; kinds 1 and 2 where the
// architecture computes only the reciprocal; an operand guaranteed in
// [1, 2) whose magnitude's top bit is not its integer bit; a seed of the
// Newton-Raphson or Halley method narrower than the bipartite tables take.
// With the guarantee of [1, 2), Function flags (flag 1) the operands whose
// magnitude lies outside [1, 2).
//
// The architecture choices are printed on standard output.

#include <cstdint>
#include <string>
#include <vector>

#include <mpfr.h>

#include "nomora/framework/core_makeup.h"
#include "simulation/amath.h"

namespace vorsk {
class FixedPoint;
class Signal;
} // namespace vorsk

class DMFxPReciprocal : public DMUnaryFunc {
public:
  // Addressing of the A2 table of the full-range bipartite architecture.
  struct A2AddrArch {
    enum Kind : std::int32_t {
      ARCH_BIPART_FULL_A2_ADDR_X = 0,
      ARCH_BIPART_FULL_A2_ADDR_XOFFSET = 1,
      ARCH_BIPART_FULL_A2_ADDR_INVALID = 2
    };
    std::int32_t kind = ARCH_BIPART_FULL_A2_ADDR_INVALID;
    std::int32_t width = 0;
    std::int32_t ovfIndex = 0;
  };
  // Memory organisation of the A2 table.
  struct ArchA2Table {
    enum Kind : std::int32_t { ARCH_BIPART_FULL_A2_INVALID = 0, ARCH_BIPART_FULL_A2_NOOPT = 1, ARCH_BIPART_FULL_A2_OPT = 2 };
    std::int32_t kind = ARCH_BIPART_FULL_A2_INVALID;
    std::int32_t offsetW = 0;
    std::int32_t baseW = 0;
  };
  // Variants of the underflow architecture.
  enum udfArch : std::int32_t { ARCH_UDF_0 = 0, ARCH_UDF_1 = 1 };

  // A reference function: initialises the result at the precision and
  // computes it, rounded to nearest.
  using RefFunc = void (DMFxPReciprocal::*)(mpfr_ptr, mpfr_srcptr, int);

  explicit DMFxPReciprocal(vorsk::FixedPoint* inFormat, vorsk::FixedPoint* outFormat, bool inputInOneTwo, int method,
                           int functionKind);
  DMFxPReciprocal(const DMFxPReciprocal& other);
  DMFxPReciprocal& operator=(const DMFxPReciprocal& other);
  ~DMFxPReciprocal() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // The name of the architecture: the constructor's choice by width and
  // method, overwritten by the architecture decompose builds.
  std::string getMethod() const;

  // The reference functions (the tests call them too).
  void funcReciprocal(mpfr_ptr r, mpfr_srcptr x, int precision);
  void funcReciprocalDerived(mpfr_ptr r, mpfr_srcptr x, int precision);
  void funcReciprocalSquareRoot(mpfr_ptr r, mpfr_srcptr x, int precision);
  void funcReciprocalSquareRootDerived(mpfr_ptr r, mpfr_srcptr x, int precision);
  void funcSquareRoot(mpfr_ptr r, mpfr_srcptr x, int precision);
  void funcSquareRootDerived(mpfr_ptr r, mpfr_srcptr x, int precision);

  // Table builders (entries are the stored patterns, in address order).
  void getTableDataGeneric(std::vector<simulation::MPZ>& table, const vorsk::FixedPoint& x,
                           const vorsk::FixedPoint& y, RefFunc f, mpfr_rnd_t rounding);
  static vorsk::FixedPoint* getOutputFormat(std::vector<simulation::MPZ> table, int fraction);
  static simulation::MPZ getMaxMPZInVector(std::vector<simulation::MPZ> table);
  void getTableDataInputInOneTwo(std::vector<simulation::MPZ>& table, int a, int b, RefFunc f, bool midpoint, int d,
                                 mpfr_rnd_t rounding, int precision);
  void genTabBipartInOneTwoA1(std::vector<simulation::MPZ>& table, bool& negative, RefFunc fDerived, int n, int b0,
                              int b1, int b2, int e, int precision);
  void getCPrimeTable(std::vector<simulation::MPZ>& table, int fraction, int m, int precision);

  // Datapath pieces.
  void procSgnDenormInput(vorsk::Signal* x, vorsk::Signal* en, vorsk::Signal*& magnitude, vorsk::Signal*& sign,
                          const std::string& magnitudeName, const std::string& signName);
  void postProcessResult(vorsk::Signal*& result, vorsk::Signal* raw, vorsk::Signal* sign, vorsk::Signal* en,
                         const vorsk::FixedPoint& p, bool round, const std::string& name);
  vorsk::Signal* archTableOnly(vorsk::Signal* x, vorsk::Signal* en, RefFunc f, const std::string& name);
  vorsk::Signal* archBipartite(vorsk::Signal* x, vorsk::Signal* en, RefFunc f, RefFunc fDerived,
                               const std::string& name);
  vorsk::Signal* archBipartiteInputInOneTwo(vorsk::Signal* x, vorsk::Signal* en, RefFunc f, RefFunc fDerived,
                                            const vorsk::FixedPoint& p, const std::string& name, bool round);
  vorsk::Signal* archBranchXCPrime(vorsk::Signal* x, vorsk::Signal* en, RefFunc f, const std::string& name);
  vorsk::Signal* archBranchXCPrimeInputInOneTwo(vorsk::Signal* x, vorsk::Signal* en, RefFunc f,
                                                const vorsk::FixedPoint& p, const std::string& name, bool round);
  vorsk::Signal* archBranchLargePrec(vorsk::Signal* x, vorsk::Signal* en, RefFunc f, RefFunc fDerived,
                                     const std::string& name);
  vorsk::Signal* getBranchLargePrecInputInOneTwo(vorsk::Signal* x, vorsk::Signal* en, RefFunc f, RefFunc fDerived,
                                                 const vorsk::FixedPoint& p, const std::string& name, bool round);
  vorsk::Signal* archBranchLargePrecBipartiteNewtonRaphsonInputInOneTwo(vorsk::Signal* x, vorsk::Signal* en, RefFunc f,
                                                                        RefFunc fDerived, const vorsk::FixedPoint& p,
                                                                        const std::string& name, bool round);
  vorsk::Signal* archBranchLargePrecTaylorInputInOneTwo(vorsk::Signal* x, vorsk::Signal* en, RefFunc f,
                                                        RefFunc fDerived, const vorsk::FixedPoint& p,
                                                        const std::string& name, bool round);
  vorsk::Signal* archBranchLargePrecHalleyInputInOneTwo(vorsk::Signal* x, vorsk::Signal* en, RefFunc f,
                                                        RefFunc fDerived, const vorsk::FixedPoint& p,
                                                        const std::string& name, bool round);
  // The full-range bipartite tables of the reciprocal.
  vorsk::Signal* archBipartiteFullRange(vorsk::Signal* x, vorsk::Signal* en, RefFunc f, RefFunc fDerived,
                                        const std::string& name);
  // The error search: idxErr, idxOvf, the A0 and A1 tables (2^(a+b)
  // entries, x0 2^b + x1) and the fraction bits of A1.
  void computeMethod16Error(int& idxErr, int& idxOvf, int n, int a, int b, int c, int intW, int nOut, int fO, int e,
                            std::vector<simulation::MPZ>& a0, std::vector<simulation::MPZ>& a1, int& lsbA1);
  void computeMaxA1A0ForFuncNotOverflow(mpfr_ptr maxA0, mpfr_ptr maxA1, int n, int a, int b, int c, int intW, int,
                                        int fO);
  // One segment's correction searches: F (the A0 value, D fraction bits)
  // raised alone, or F and G (the A1 value, lsbA1 fraction bits) together.
  // base is the index of the segment's first operand (x2 = 0); operand J
  // stands for J / 2^x2Scale.
  static void oneDimDSE(mpfr_ptr F, mpfr_ptr G, long base, mpfr_srcptr delta2, mpfr_srcptr maxOut,
                        mpfr_srcptr halfUlp, int D, int maxPasses, int x2Scale, int c, int precision);
  static void twoDimDSE(mpfr_ptr F, mpfr_ptr G, long base, mpfr_srcptr delta2, mpfr_srcptr maxOut,
                        mpfr_srcptr halfUlp, int D, int lsbA1, int steps0, int steps1, int x2Scale, int c,
                        int precision);
  static int getEstimatedMemoryBlocks(CModel* model, long entries, const vorsk::FixedPoint& format);
  // delta2 = 2^-(a+b-intW+1) - 2^-(a+b+c-intW+1), into an initialised
  // number whose precision is set to the given one.
  static void createDelta2(mpfr_ptr value, int a, int b, int c, int intW, int precision);
  // r = a + k 2^-lsb (r initialised by the caller).
  static void incrementByULPValue(mpfr_ptr r, mpfr_srcptr a, int lsb, long k);
  // The A2 table.
  static void getA2AddrArch(A2AddrArch& arch, int idxErr, int idxOvf);
  void getA2Table(std::vector<simulation::MPZ>& table, A2AddrArch arch, const vorsk::FixedPoint& x,
                  const vorsk::FixedPoint& y, RefFunc f, int precision);
  static void estimatedBlocksA2Table(int& blocks, ArchA2Table& organisation, CModel* model,
                                     std::vector<simulation::MPZ> table, int addressBits, int dataWidth);
  static void dseMinimizeA2Table(ArchA2Table& organisation, int a, int dataWidth, int plainBlocks, int& blocks,
                                 CModel* model, const std::vector<simulation::MPZ>& table);
  vorsk::Signal* generateA2Table(vorsk::Signal* y, vorsk::Signal*& select, ArchA2Table organisation, A2AddrArch arch,
                                 std::vector<simulation::MPZ> table, const vorsk::FixedPoint& x,
                                 const vorsk::FixedPoint& yFormat, vorsk::Signal* en, const std::string& name);
  // The underflow architecture.
  void getUnderflowIndex(long& idx1ulp, long& idx0ulp, const vorsk::FixedPoint& x, const vorsk::FixedPoint& y,
                         RefFunc f, int precision);
  int estimMemBlockUdfArchPrim(CModel* model, RefFunc f, const vorsk::FixedPoint& x, const vorsk::FixedPoint& y,
                               int precision, int variant);
  void estimMemBlockUdfArch(int& blocks, udfArch& variant, CModel* model, RefFunc f, const vorsk::FixedPoint& x,
                            const vorsk::FixedPoint& y, int precision);
  void getFunctionTable(std::vector<simulation::MPZ>& table, RefFunc f, int a, const vorsk::FixedPoint& x,
                        const vorsk::FixedPoint& y, int precision);
  vorsk::Signal* getUnderflowArchitecture(vorsk::Signal* y, vorsk::Signal* en, RefFunc f, const vorsk::FixedPoint& x,
                                          const vorsk::FixedPoint& yFormat, int precision);

  // The seed widths of the Newton-Raphson (method 0) and Halley (2) methods
  // for a result format of width wP, sign bit sP (0 for other methods).
  static int seedWidth(int method, int wP, int sP);

  // Range reduction: the output exponent and corrected result per kind, and
  // the right shift of the output stage.
  void getOutputExponentReciprocal(vorsk::Signal*& out, vorsk::Signal* x, vorsk::Signal* e, vorsk::Signal* en,
                                   const std::string& name);
  void getOutputResultReciprocalSqrt(vorsk::Signal*& out, vorsk::Signal* r, vorsk::Signal* e, vorsk::Signal* en,
                                     const std::string& name);
  void getOutputExponentReciprocalSqrt(vorsk::Signal*& out, vorsk::Signal* x, vorsk::Signal* e, vorsk::Signal* en,
                                       const std::string& name);
  void getOutputResultSqrt(vorsk::Signal*& out, vorsk::Signal* r, vorsk::Signal* e, vorsk::Signal* en,
                           const std::string& name);
  void getOutputExponentSqrt(vorsk::Signal*& out, vorsk::Signal* x, vorsk::Signal* e, vorsk::Signal* en,
                             const std::string& name);
  void getOutputRightShiftValue(vorsk::Signal*& out, vorsk::Signal* exponent, vorsk::Signal* en, int maxExp,
                                const std::string& name);

  // format of the operand; not owned, shared by copies
  vorsk::FixedPoint* m_inFormat;
  // format of the result; not owned, shared by copies
  vorsk::FixedPoint* m_outFormat;
  // fraction and integer bits (sign bit included) of the two formats
  std::int32_t m_inFrac;
  std::int32_t m_inInt;
  std::int32_t m_outFrac;
  std::int32_t m_outInt;
  // non-zero: the caller guarantees the operand in [1, 2)
  std::int32_t m_inputInOneTwo;
  // 0 Newton-Raphson, 1 Taylor, 2 Halley (large precisions); 1 and 2 the
  // correction searches of the full-range bipartite tables; 3 the generic
  // bipartite tables behind the range reduction
  std::int32_t m_method;
  std::string m_methodName;
  bool m_genericBipartite;
  // 0 reciprocal, 1 inverse square root, 2 square root
  std::int32_t m_function;
  std::string m_functionName;

  static DMFUniqueId m_classId;

private:
  struct RangeReduction;
  // The front end of the range reduction: magnitude, leading zeros, the
  // operand normalised into [1, 2) and its exponent.
  RangeReduction buildFrontEnd(vorsk::Signal* x, vorsk::Signal* en);
  // The back end: output exponent, correction, shift, rounding, sign and
  // saturation.
  vorsk::Signal* buildBackEnd(const RangeReduction& rr, vorsk::Signal* r, vorsk::Signal* en);

  // A fixed-point type of the unit's model.
  vorsk::Type* typeOf(int width, int fraction, bool sign) const;
  // The format an architecture delivers behind the range reduction: wO
  // bits with wO - 1 fraction bits for a signed operand, else wO + 1 with
  // wO (wO the output's width), unsigned, rounded by the back end.
  vorsk::FixedPoint reducedFormat() const;
  // The operand's magnitude (procSgnDenormInput) read as a value in [1, 2)
  // ("y"), and its sign.
  vorsk::Signal* unitMagnitude(vorsk::Signal* x, vorsk::Signal* en, vorsk::Signal*& sign,
                               const std::string& magnitudeName);

  // The unit being decomposed, its model and base name.
  CMathFunc* m_unit = nullptr;
  CModel* m_model = nullptr;
  std::string m_base;
};
