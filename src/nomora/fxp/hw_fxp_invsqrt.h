#pragma once
// The fixed-point inverse square root core of an unsigned fixed-point x, and
// what it shares with its twin, the square root core (hw_fxp_sqrt): the
// frame of decompose, the normalisation and final scaling stages, the
// general bipartite datapath with its small-input table and its error model,
// and the error models of the wider datapaths.
// Input x and the enable; one output.
//
// The datapath is chosen from the input's width W (F fraction bits, I
// integer bits), the flag inputInOneTwo (the caller guarantees x in [1, 2))
// and, from 25 bits up, the method:
//   inverse square root: W <= 10 "tables"; up to 16 "multipartite tables";
//     up to 24 "table and multiplication"; up to 32 "taylor" (flag, method
//     1), "halley" (flag, method 2) or "multipartite table + newton-raphson"
//     (no flag);
//   square root: W <= 11 "tables"; up to 16 "multipartite tables"; up to 24
//     "table and multiplication"; up to 32 by the method alone: 0
//     "multipartite tables + newton-rapshon", 1 "taylor", 2 "halley".
// From 17 bits up, without the flag, x is first normalised to [1, 2) and
// the datapath's result is scaled back by the exponent, rounded and
// saturated. Every table is computed here with MPFR.
//
// Refused with NOMORA_FORMAT_UNSUPPORTED before any port is detached: inputs
// wider than 32 bits; a method that has no datapath for 25 to 32 bits; with
// the flag, from the width where the [1, 2) datapaths begin, an input or
// output other than (W, W - 1, unsigned); a signed output (the saturated
// code is all ones); ports whose width differs from the core's formats. A
// signed input is read as the unsigned number its bits spell, by the
// datapath and by Function alike.

#include <cstdint>
#include <string>
#include <tuple>

#include "nomora/framework/core_makeup.h"

namespace vorsk {
class FixedPoint;
} // namespace vorsk

class DMFxPInvSQRT : public DMUnaryFunc {
public:
  explicit DMFxPInvSQRT(vorsk::FixedPoint* inputType, vorsk::FixedPoint* outputType, bool inputInOneTwo, int method);
  DMFxPInvSQRT(const DMFxPInvSQRT& other);
  DMFxPInvSQRT& operator=(const DMFxPInvSQRT& other);
  ~DMFxPInvSQRT() override;

  static int getClassId();
  int getTypeId() const override;

  // 1/sqrt(x) at the first precision with the first rounding; with the flag
  // and a datapath for [1, 2), an x outside [1, 2) gives a don't-care (flag
  // 1).
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // The name of the datapath: the constructor's choice, then the one
  // decompose built.
  std::string getMethod() const;
  // The bit length of the largest w-bit input whose general bipartite
  // approximation (g guard bits in its coefficients) is more than half an
  // output unit off; 0 if none is.
  int computeMethod16Error(int w, int g);
  // The same for the table and multiplication of a normalised w-bit input;
  // the second argument is not used.
  int computeMethod24Error(int w, int unused);
  // The Newton-Raphson datapath needs no small-input table: 0.
  int computeMethodNRError(vorsk::FixedPoint* inputType, vorsk::FixedPoint* outputType);

  // type of x; not owned
  vorsk::FixedPoint* inputType;
  // type of the result; not owned
  vorsk::FixedPoint* outputType;
  // F, I = W - F, Fo and Io of the two types
  int inputFraction = 0;
  int inputIntegerBits = 0;
  int outputFraction = 0;
  int outputIntegerBits = 0;
  // 1: the caller guarantees x in [1, 2)
  int inputInOneTwo;
  // 0 Newton-Raphson, 1 Taylor, 2 Halley (inputs of 25 to 32 bits)
  int method;
  // the datapath's name, see getMethod
  std::string methodName;

  static DMFUniqueId m_classId;
};

namespace nomora::fxproot {

// Which of the two twins.
enum class Root { Inverse, Square };

// What the twins hold, read by the shared code.
struct RootCore {
  Root root;
  vorsk::FixedPoint* inputType;
  vorsk::FixedPoint* outputType;
  bool inputInOneTwo;
  int method;
};

// The name the constructor sets for an input of w bits.
std::string constructorMethodName(int w, int method);
// What the constructors derive: F, I, Fo and Io of the two types (0 where a
// type is missing) and the name of the datapath.
std::tuple<int, int, int, int, std::string> derivedMembers(const vorsk::FixedPoint* in,
                                                           const vorsk::FixedPoint* out, int method);
// The bit-accurate model of either twin (see DMFxPInvSQRT::Function).
void rootFunction(const RootCore& core, std::vector<NumValue>& out, const std::vector<NumValue>& in,
                  const std::vector<unsigned>& precisions, const std::vector<mpfr_rnd_t>& roundings);
// decompose of either twin; writes the name of the datapath it builds.
bool decomposeRoot(const RootCore& core, CMathFunc* unit, std::string& methodName);
// The split of the general bipartite datapath of a w-bit input (with the
// square root's slope guard against Fo output fraction bits).
struct Split {
  int s0, s1, s2;
};
Split generalSplit(Root root, int w, int fo);
Split oneTwoSplit(Root root, int w, int fo);
// The error models (see DMFxPInvSQRT); F and Fo as the core's types give.
int method16Error(Root root, int w, int g, int f, int fo);
int method24Error(int w, int f, int fo);

} // namespace nomora::fxproot
