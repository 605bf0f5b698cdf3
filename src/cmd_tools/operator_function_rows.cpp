// The builders of the rows of the operators that place a fused, FPC,
// exponential, logarithm or power core of nomora in a CMathFunc unit and
// need more than the table's IEEE core row (ieeeCoreRow): the casts
// between the IEEE and the FPC formats and the FPC ALU, the FPC adder trees
// and dot products, the fused add/subtract, minimum/maximum and comparison,
// the Horner evaluators and the multifunction unit, the divide/square-root
// and divide/exponential/logarithm units, and the power of an integer.
// Every floating-point port has the run's IEEE format (wE, wF) unless its
// row says otherwise; the unit's ports follow the lists by position.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <mpfr.h>

#include "cmd_tools/command_text.h"
#include "cmd_tools/fpc_vectors.h"
#include "cmd_tools/operator_builders.h"
#include "cmd_tools/operator_rows.h"
#include "cmd_tools/restriction.h"
#include "mqx_common/float_values.h"
#include "mqx_common/netlist.h"
#include "nomora/fused/hw_fp_compare_fused.h"
#include "nomora/explog/hw_fp_div_exp_ln.h"
#include "nomora/fp/hw_fp_div_sqrt.h"
#include "nomora/fused/hw_fp_fused_addsub.h"
#include "nomora/fused/hw_fp_fused_horner.h"
#include "nomora/fused/hw_fp_fused_minmax.h"
#include "nomora/fused/hw_fp_fused_multifunction.h"
#include "nomora/explog/hw_fp_pown.h"
#include "nomora/fused/hw_fp_to_fpc.h"
#include "nomora/fused/hw_fpc_adder_tree.h"
#include "nomora/fused/hw_fpc_dot_product.h"
#include "nomora/fused/hw_fpc_ieee_adder_tree.h"
#include "nomora/fused/hw_fpc_ieee_alu.h"
#include "nomora/fused/hw_fpc_ieee_dot_product.h"
#include "nomora/fused/hw_fpc_to_fp.h"
#include "simulation/amath.h"
#include "vorsk/generator_types.h"

namespace {

const MethodOf kUnchanged;

// The IEEE format with an exponent width moved by delta.
TypeOf shiftedExponent(int delta) {
  return [delta](const CaseValues& v) {
    return std::make_unique<vorsk::FloatingPoint>(static_cast<unsigned>(v["wE"] + delta), widthF(v));
  };
}

TypeOf signedBits(const std::string& width) {
  return [width](const CaseValues& v) { return std::make_unique<vorsk::Signed>(v[width]); };
}

// The inputs a0 to a(n - 1).
PortsOf indexedInputs() {
  return [](const CaseValues& v) {
    std::vector<PortRow> ports;
    for (int i = 0; i < v["n"]; ++i)
      ports.push_back({indexedName("a", i), std::make_unique<vorsk::FloatingPoint>(widthE(v), widthF(v))});
    return ports;
  };
}

// The FPC trees' rounding argument: the test options' rounding mode, 0 to
// 3, number for number.
int treeRounding(const ClassicRun& run) {
  const int mode = run.testing.roundType;
  if (mode < 0 || mode > 3) ARITHFORGE_RESTRICTION("false", "Code should be unreachable");
  return mode;
}

// The FPC numbers among the ports, so that the test vectors draw, pack and
// expect them in the FPC encoding (their exponents keep the bias of their
// IEEE origin) with their codes following the values.
void markFPCPorts(ClassicRun& run, std::vector<FPCPortPair> inputs, std::vector<FPCPortPair> outputs) {
  run.testing.fpcInputs = std::move(inputs);
  run.testing.fpcOutputs = std::move(outputs);
}

// The test vectors of an FPC number of fpcExponent exponent bits draw their
// regular values from fpcTestExponents, a range that is empty when the
// fraction is too wide for the field (its sums would leave it): with a
// bench asked for, such a fraction width is refused on the command line,
// naming the widths the field takes.
void requireFPCTestVectors(ClassicRun& run, const std::string& op, const CaseValues& v, int fpcExponent) {
  const int wE = v["wE"], wF = v["wF"];
  run.checkBeforeMake([&run, op, wE, wF, fpcExponent] {
    if (run.settings.testBenchCount <= 0) return;
    auto reaches = [fpcExponent](int fraction) {
      const FPCExponentRange r = fpcTestExponents(nomora::FPCLayout::fpcIEEE(fpcExponent - 2, fraction));
      return r.lo <= r.hi;
    };
    if (reaches(wF)) return;
    int widest = 0;
    while (widest < wF && reaches(widest + 1)) ++widest;
    refuseCommandLine("    Operator '" + op + "' needs a fraction width from 1 to " + std::to_string(widest) +
                      " for the test vectors of its FPC numbers at an exponent width of " + std::to_string(wE) +
                      ", got " + std::to_string(wF) + "\n");
  });
}

// ---------------------------------------------------------------- Horner evaluators

// The largest degree and polynomial count the Horner cases accept: the
// coefficient words are counted before any is read.
constexpr int kMaxHornerDegree = 64;
constexpr int kMaxHornerPolynomials = 256;
// The expert form's guard bits, cancellation window and largest input
// exponent of the restricted range.
constexpr int kMaxHornerGuardBits = 64;
constexpr int kMaxHornerCancellation = 256;
constexpr int kMaxHornerInputExponent = 64;

// The coefficients of the command line, 100-bit MPFR numbers; the cores
// point to them, so the run keeps them until its models are gone.
class CoefficientSet {
public:
  CoefficientSet(const std::vector<std::string>& words, int perPolynomial) {
    for (std::size_t k = 0; k < words.size(); ++k) {
      if (k % static_cast<std::size_t>(perPolynomial) == 0) m_values.emplace_back();
      auto* value = new __mpfr_struct;
      mpfr_init2(value, 100);
      mpfr_set_str(value, words[k].c_str(), 10, MPFR_RNDN);
      m_values.back().push_back(value);
    }
  }
  CoefficientSet(const CoefficientSet&) = delete;
  CoefficientSet& operator=(const CoefficientSet&) = delete;
  ~CoefficientSet() {
    for (auto& polynomial : m_values)
      for (mpfr_ptr value : polynomial) {
        mpfr_clear(value);
        delete value;
      }
  }
  const std::vector<std::vector<mpfr_ptr>>& values() const { return m_values; }

private:
  std::vector<std::vector<mpfr_ptr>> m_values;
};

// The words of the coefficients: (d + 1) * m, d and m in their ranges.
long long hornerWords(const std::string& name, const CaseValues& v, int polynomials) {
  requireInRange(name, "a degree d", v["d"], 1, kMaxHornerDegree);
  requireInRange(name, "a polynomial count m", polynomials, 1, kMaxHornerPolynomials);
  return (static_cast<long long>(v["d"]) + 1) * polynomials;
}

// Every word a finite decimal number; a_0 and a_d of every polynomial not
// zero (the core's datapath has no form for them); one polynomial only in
// the restricted range.
void checkCoefficients(const std::string& name, const CaseValues& v, int polynomials) {
  mpfr_t value;
  mpfr_init2(value, 100);
  const std::size_t perPolynomial = static_cast<std::size_t>(v["d"]) + 1;
  for (std::size_t k = 0; k < v.words.size(); ++k) {
    const std::string& word = v.words[k];
    const bool number = mpfr_set_str(value, word.c_str(), 10, MPFR_RNDN) == 0 && mpfr_number_p(value);
    const std::size_t j = k % perPolynomial;
    const bool outer = j == 0 || j + 1 == perPolynomial;
    std::string refusal;
    if (!number)
      refusal = " needs decimal numbers as coefficients, got '" + printableText(word) + "'\n";
    else if (outer && mpfr_zero_p(value))
      refusal = " needs a_0 and a_d other than zero, got " + word + " as a_" + std::to_string(j) +
                " of polynomial " + std::to_string(k / perPolynomial) + "\n";
    if (!refusal.empty()) {
      mpfr_clear(value);
      refuseCommandLine("    Operator '" + name + "'" + refusal);
    }
  }
  mpfr_clear(value);
  if (v["r"] > 0 && polynomials > 1)
    refuseCommandLine("    Operator '" + name + "' evaluates one polynomial only in the restricted range (r 1), got " +
                      std::to_string(polynomials) + "\n");
}

struct HornerSettings {
  bool restrictedRange;
  int maxCS, guardBits;
  bool pOut, pIn;
  int maxInExp;
};

// The test vectors a Horner core can pass. Its datapath handles no
// exceptions (infinities and NaNs read as numbers) and wraps a result
// exponent past the format, and the restricted range computes inputs up to
// its largest input exponent only: random and special-case vectors need
// -genInf 0 -genNaN 0, and every kind of vector an input range whose
// results stay below the largest number of the format (and, restricted,
// whose inputs stay below 2^(maxInExp + 1)).
struct HornerVectors {
  std::string name;
  HornerSettings settings;
  int wE, wF, polynomials;
  std::vector<std::string> coefficients;

  // The largest exponent e of the format's normal numbers at which every
  // polynomial's sum of |a_j| 2^((e + 1) j) stays below the largest
  // number; below the smallest exponent when none does.
  long largestFittingExponent() const {
    const long bias = (1L << (wE - 1)) - 1;
    const mpfr_prec_t p = 128;
    mpfr_t largest, x, sum, term;
    mpfr_inits2(p, largest, x, sum, term, static_cast<mpfr_ptr>(nullptr));
    mqx::MPFRExponentRange range;
    range.setWidest();
    mpfr_set_ui_2exp(largest, 1, bias + 1, MPFR_RNDN);
    mpfr_set_ui_2exp(term, 1, bias - wF, MPFR_RNDN);
    mpfr_sub(largest, largest, term, MPFR_RNDN);
    const std::size_t perPolynomial = coefficients.size() / static_cast<std::size_t>(polynomials);
    auto fits = [&](long e) {
      mpfr_set_ui_2exp(x, 1, e + 1, MPFR_RNDN);
      for (std::size_t first = 0; first < coefficients.size(); first += perPolynomial) {
        // Horner's rule on the magnitudes, rounded up.
        mpfr_set_zero(sum, 1);
        for (std::size_t k = first + perPolynomial; k-- > first;) {
          mpfr_set_str(term, coefficients[k].c_str(), 10, MPFR_RNDU);
          mpfr_abs(term, term, MPFR_RNDU);
          mpfr_mul(sum, sum, x, MPFR_RNDU);
          mpfr_add(sum, sum, term, MPFR_RNDU);
        }
        if (mpfr_cmp(sum, largest) >= 0) return false;
      }
      return true;
    };
    long lo = 1 - bias - 1, hi = bias;  // fits(lo) is taken as true, hi is tried
    while (lo < hi) {
      const long mid = lo + (hi - lo + 1) / 2;
      if (fits(mid))
        lo = mid;
      else
        hi = mid - 1;
    }
    mpfr_clears(largest, x, sum, term, static_cast<mpfr_ptr>(nullptr));
    return lo;
  }

  // The exponent eMax with |x| < 2^(eMax + 1) for every input the run's
  // vectors hold, none where they hold any exponent. Special-case vectors
  // keep to an exponent range; random and exhaustive ones to an exponent
  // range, else to a value range of patterns of one sign.
  std::optional<long> largestInputExponent(const TestingOptions& t) const {
    const long bias = (1L << (wE - 1)) - 1;
    if (t.exponentRangeInForce()) return std::min<long>(t.expMax, bias);
    if (t.specialCaseTests || !t.valueRangeInForce()) return std::nullopt;
    simulation::MPZ signBit, magnitude;
    mpz_setbit(signBit.get(), static_cast<mp_bitcnt_t>(wE + wF));
    const bool positive = mpz_cmp(t.valMax.get(), signBit.get()) < 0;
    const bool negative = mpz_cmp(t.valMin.get(), signBit.get()) >= 0;
    if (!positive && !negative) return std::nullopt;
    mpz_set(magnitude.get(), t.valMax.get());
    if (negative) mpz_sub(magnitude.get(), magnitude.get(), signBit.get());
    mpz_fdiv_q_2exp(magnitude.get(), magnitude.get(), static_cast<mp_bitcnt_t>(wF));
    const long field = mpz_get_si(magnitude.get());
    if (field >= 2 * bias + 1) return std::nullopt;  // infinities and NaNs
    return std::max(field, 1L) - bias;
  }

  void check(const ClassicRun& run) const {
    const TestingOptions& t = run.testing;
    if (run.settings.testBenchCount <= 0 || !(t.randomTests || t.exhaustiveTests || t.specialCaseTests)) return;
    const std::string head = "    Operator '" + name + "'";
    if ((t.randomTests || t.specialCaseTests) && (t.genInf || t.genNaN))
      refuseCommandLine(head + " handles no infinities or NaNs (its datapath reads them as numbers): its random and " +
                        "special-case vectors need " +
                        (t.genInf && t.genNaN ? "-genInf 0 -genNaN 0" : t.genInf ? "-genInf 0" : "-genNaN 0") + "\n");
    const std::optional<long> top = largestInputExponent(t);
    const std::string got = top ? ", got " + std::to_string(*top) : std::string(", got none");
    const std::string ranges = " (or, without -specialCaseTests, a -valRange of such values)";
    if (settings.restrictedRange && (!top || *top > settings.maxInExp))
      refuseCommandLine(head + " in the restricted range (r 1) covers inputs below 2^" +
                        std::to_string(settings.maxInExp + 1) + " only (largest input exponent " +
                        std::to_string(settings.maxInExp) + "): its test vectors need -expRange with eMax at most " +
                        std::to_string(settings.maxInExp) + ranges + got + "\n");
    const long fitting = largestFittingExponent();
    const long emin = 2 - (1L << (wE - 1));
    if (fitting < emin)
      refuseCommandLine(head + " gives results above the largest number of the format for every input (its " +
                        "datapath wraps their exponent): no test vectors can pass\n");
    if (!top || *top > fitting)
      refuseCommandLine(head + " does not detect results above the largest number of the format (its datapath " +
                        "wraps their exponent): its test vectors need -expRange with eMax at most " +
                        std::to_string(fitting) + ", where the sum of |a_j| |x|^j stays below it" + ranges + got +
                        "\n");
  }
};

OperatorRow hornerRow(const std::string& name, std::vector<std::string> arguments, PortsOf inputs,
                      std::function<int(const CaseValues&)> polynomials,
                      std::function<HornerSettings(const CaseValues&)> settings) {
  OperatorRow r = rowOnCore(name, std::move(arguments), "FPFusedHorner", fixedMethod("fused datapath"), std::move(inputs),
                      portList({{"q", ieeeFormat()}}), "fpFusedHornerTest", "fpFusedHornerTestBench",
                      "DMFloatFusedHorner", CoreOf());
  r.ranges = floatFormatRanges();
  r.ranges.push_back(flagRange("r", "a flag r (1 the restricted range x <= 1)"));
  auto has = [&r](const char* argument) {
    return std::find(r.arguments.begin(), r.arguments.end(), argument) != r.arguments.end();
  };
  if (has("g"))
    r.ranges.insert(r.ranges.end(),
                    {argumentRange("g", "a number of guard bits g", 0, kMaxHornerGuardBits),
                     argumentRange("maxCS", "a cancellation size maxCS", 1, kMaxHornerCancellation),
                     flagRange("pOut", "a flag pOut (1 a positive result)"),
                     flagRange("pIn", "a flag pIn (1 a positive input)"),
                     argumentRange("maxInExp", "a largest input exponent maxInExp", -kMaxHornerInputExponent, 0)});
  r.ranges.push_back(argumentRange("d", "a degree d", 1, kMaxHornerDegree));
  if (has("m")) r.ranges.push_back(argumentRange("m", "a polynomial count m", 1, kMaxHornerPolynomials));
  if (has("g")) {
    // Nine numbers of which several take the same values: a refusal names
    // the place of the one it reads, and the order of all.
    std::string order;
    for (const std::string& argument : r.arguments) order += (order.empty() ? "" : " ") + argument;
    for (ArgumentRange& range : r.ranges) {
      const auto at = std::find(r.arguments.begin(), r.arguments.end(), range.argument);
      range.what += " (argument " + std::to_string(at - r.arguments.begin() + 1) + " of " + order + ")";
    }
  }
  r.wordCount = [name, polynomials](const CaseValues& v) { return hornerWords(name, v, polynomials(v)); };
  r.check = [name, polynomials, settings](ClassicRun& run, const CaseValues& v) {
    checkCoefficients(name, v, polynomials(v));
    HornerVectors vectors{name, settings(v), v["wE"], v["wF"], polynomials(v), v.words};
    // The vector options may follow the operator: the check runs once
    // every option is read.
    run.checkBeforeMake([&run, vectors] { vectors.check(run); }, false);
  };
  r.makeUnit = wrapCore([settings](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
    auto coefficients = std::make_shared<CoefficientSet>(v.words, v["d"] + 1);
    run.keepAlive(coefficients);
    const HornerSettings s = settings(v);
    return new DMFloatFusedHorner(coefficients->values(), widthE(v), widthF(v), s.restrictedRange, s.maxCS,
                                  s.guardBits, s.pOut, s.pIn, s.maxInExp);
  });
  return r;
}

RowOf functionCoreRow(std::function<OperatorRow(const std::string&)> build) {
  return {RowFamily::FunctionCore, std::move(build)};
}

const std::vector<std::string> kWEwF = {"wE", "wF"};

// The FPC trees' and dot products' ranges: the format and the count n.
std::vector<ArgumentRange> countRanges(const std::string& what) {
  std::vector<ArgumentRange> ranges = floatFormatRanges();
  ranges.push_back(argumentRange("n", what, 1, kMaxDotProductLength));
  return ranges;
}

} // namespace

// ---------------------------------------------------------------- FPC casts and ALU
// The FPC pair of an IEEE format (wE, wF): a number of wE + 2 exponent bits
// and the 3-bit exception code. The test-bench unit names begin with a
// blank.

RowOf toFPCRow() {
  return functionCoreRow([](const std::string& name) {
    const TypeOf ieee = ieeeFormat();
    OperatorRow toFPC = rowOnCore(name, kWEwF, "FPToFP", kUnchanged, portList({{"a", ieee}}),
                                  portList({{"q", shiftedExponent(2)}, {"qExc", unsignedBits(3)}}), "fpToFPCIEEECastTest",
                                  " fpToFPCIEEECastTestBench", "DMFloatCastIEEEtoFPC",
                                  [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                                    return new DMFloatCastIEEEtoFPC(widthE(v), widthF(v), 0);
                                  });
    // The FPC number has two more exponent bits.
    toFPC.ranges = floatFormatRanges();
    toFPC.ranges[0] = argumentRange("wE", "an exponent width (the FPC number's wE + 2 at most 30)", 2, 28);
    toFPC.check = [](ClassicRun& run, const CaseValues& v) {
      markFPCPorts(run, {}, {{0, 1}});
      requireFPCTestVectors(run, "FPToFPCIEEE", v, v["wE"] + 2);
    };
    return toFPC;
  });
}

// wE is the FPC exponent width: the IEEE side keeps wE - 2 >= 2 bits.
RowOf fromFPCRow() {
  return functionCoreRow([](const std::string& name) {
    const TypeOf ieee = ieeeFormat();
    OperatorRow toIEEE = rowOnCore(name, kWEwF, "FPToFP", kUnchanged,
                                   portList({{"a", ieee}, {"aExc", unsignedBits(3)}}), portList({{"q", shiftedExponent(-2)}}),
                                   "fpcIEEEToFPCastTest", " fpcIEEEToFPCastTestBench", "DMFloatCastFPCToIEEE",
                                   [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                                     return new DMFloatCastFPCToIEEE(widthE(v), widthF(v), 0);
                                   });
    toIEEE.ranges = floatFormatRanges();
    toIEEE.ranges[0] = argumentRange("wE", "an FPC exponent width (the IEEE number's wE - 2 at least 2)", 4, 30);
    toIEEE.check = [](ClassicRun& run, const CaseValues& v) {
      markFPCPorts(run, {{0, 1}}, {});
      requireFPCTestVectors(run, "FPCIEEEToFP", v, v["wE"]);
    };
    return toIEEE;
  });
}

// The ALU rounds to nearest whatever the test options say.
RowOf fpcALURow() {
  return functionCoreRow([](const std::string& name) {
    const TypeOf ieee = ieeeFormat();
    OperatorRow alu = rowOnCore(name, kWEwF, "FPAdd", kUnchanged,
                                portList({{"a", ieee},
                                          {"aExc", unsignedBits(3)},
                                          {"b", ieee},
                                          {"bExc", unsignedBits(3)},
                                          {"sel", unsignedBits(1)}}),
                                portList({{"q", ieee}, {"qExc", unsignedBits(3)}}), "fpcIEEEALUTest", "fpcIEEEALUTestBench",
                                "DMFloatFPCIEEEALU", [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                                  return new DMFloatFPCIEEEALU(widthE(v), widthF(v), 0);
                                });
    alu.check = [](ClassicRun& run, const CaseValues& v) {
      markFPCPorts(run, {{0, 1}, {2, 3}}, {{0, 1}});
      requireFPCTestVectors(run, "FPCIEEEALU", v, v["wE"]);
      // Its expected values follow the core's rounding, not another.
      run.checkBeforeMake([&run] {
        if (run.settings.testBenchCount > 0 && run.testing.roundType != 0)
          refuseCommandLine("    Operator 'FPCIEEEALU' rounds to nearest: its test vectors are written with "
                            "-roundType 0, got " +
                            std::to_string(run.testing.roundType) + "\n");
      });
    };
    return alu;
  });
}

// ---------------------------------------------------------------- FPC trees and dot products
// n addends a0 to a(n - 1), or n pairs a0, b0, a1, b1, ... (the cores count
// 2n inputs), rounded as the test options say; the FPC forms normalise
// after every fourth level.

RowOf fpcAdderTreeRow(bool fpc) {
  return functionCoreRow([fpc](const std::string& name) {
    const CoreOf core =
        fpc ? CoreOf([](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
          return new DMFloatFPCAdderTree(widthE(v), widthF(v), v["n"], treeRounding(run), 4);
        })
            : CoreOf([](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
                return new DMFloatFPCIEEEAdderTree(widthE(v), widthF(v), v["n"], treeRounding(run));
              });
    OperatorRow tree = rowOnCore(name, {"wE", "wF", "n"}, "FPAddTree", kUnchanged, indexedInputs(),
                                 portList({{"q", ieeeFormat()}}), "fpAddTest", "fpAddTestBench",
                                 fpc ? "DMFloatFPCAdderTree" : "DMFloatFPCIEEEAdderTree", core);
    tree.ranges = countRanges("a number of inputs n");
    return tree;
  });
}

RowOf fpcDotProductRow(bool fpc) {
  return functionCoreRow([fpc](const std::string& name) {
    const CoreOf core =
        fpc ? CoreOf([](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
          return new DMFloatFPCDotProduct(widthE(v), widthF(v), 2 * v["n"], treeRounding(run), 4);
        })
            : CoreOf([](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
                return new DMFloatFPCIEEEDotProduct(widthE(v), widthF(v), 2 * v["n"], treeRounding(run));
              });
    OperatorRow dot = rowOnCore(name, {"wE", "wF", "n"}, "FPDotProduct", kUnchanged, pairedInputs(),
                                portList({{"q", ieeeFormat()}}), "fpDotProductTest", "fpDotProductTestBench",
                                fpc ? "DMFloatFPCDotProduct" : "DMFloatFPCIEEEDotProduct", core);
    dot.ranges = countRanges("a vector length n");
    return dot;
  });
}

// ---------------------------------------------------------------- fused operators

// q = a + b and s = a - b, faithful when the run is as the case runs.
RowOf fusedAddSubRow() {
  return functionCoreRow([](const std::string& name) {
    const TypeOf ieee = ieeeFormat();
    return rowOnCore(name, kWEwF, "", fixedMethod("single path"), portList({{"a", ieee}, {"b", ieee}}),
                     portList({{"q", ieee}, {"s", ieee}}), "fpFusedAddSubTest", "fpFusedAddSubTestBench",
                     "DMFloatFusedAddSub", [](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
                       return new DMFloatFusedAddSub(widthE(v), widthF(v), run.testing.faithful);
                     });
  });
}

// The minimum (s 0) or maximum of the values or of their magnitudes; both
// report code 46.
RowOf fusedMinMaxRow(bool magnitude) {
  return functionCoreRow([magnitude](const std::string& name) {
    const TypeOf ieee = ieeeFormat();
    const std::string unitName = magnitude ? "fpMinMaxAbsFusedTest" : "fpMinMaxFusedTest";
    return rowOnCore(name, kWEwF, "", kUnchanged, portList({{"a", ieee}, {"b", ieee}, {"s", unsignedBits(1)}}),
                     portList({{"q", ieee}}), unitName, unitName + "Bench", "DMFloatFusedMinMax",
                     [magnitude](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                       return new DMFloatFusedMinMax(widthE(v), widthF(v), magnitude);
                     });
  });
}

// The relation "s" selects, 0 to 5; one bit.
RowOf compareFusedRow() {
  return functionCoreRow([](const std::string& name) {
    const TypeOf ieee = ieeeFormat();
    return rowOnCore(name, kWEwF, "", kUnchanged, portList({{"a", ieee}, {"b", ieee}, {"s", unsignedBits(3)}}),
                     portList({{"q", unsignedBits(1)}}), "fpCompareFusedTest", "fpCompareFusedTestBench",
                     "DMFloatCompareFused", plainCore<DMFloatCompareFused>());
  });
}

// The operation "sOp" selects on x, y and z, with "s" the select of its
// multiplexer.
RowOf fusedMultiFunctionRow() {
  return functionCoreRow([](const std::string& name) {
    const TypeOf ieee = ieeeFormat();
    return rowOnCore(name, kWEwF, "", kUnchanged,
                     portList({{"x", ieee}, {"y", ieee}, {"z", ieee}, {"s", unsignedBits(2)}, {"sOp", unsignedBits(4)}}),
                     portList({{"r", ieee}, {"c", unsignedBits(1)}}), "fpMultiFunctionFusedTest",
                     "fpMultiFunctionFusedTestBench", "DMFloatFusedMultiFunction",
                     plainCore<DMFloatFusedMultiFunction>());
  });
}

// ---------------------------------------------------------------- Horner evaluators
// The coefficients a_0 ... a_d of each polynomial follow the arguments. The
// default settings: cancellation size 32, no guard bits, signs not known,
// the largest input exponent -8. The expert form reads the guard bits
// before the cancellation size; the core takes them the other way.

namespace {

HornerSettings defaultHornerSettings(const CaseValues& v) { return HornerSettings{v["r"] > 0, 32, 0, false, false, -8}; }
int onePolynomial(const CaseValues&) { return 1; }

} // namespace

RowOf plainHornerRow() {
  return functionCoreRow([](const std::string& name) {
    return hornerRow(name, {"wE", "wF", "r", "d"}, portList({{"a", ieeeFormat()}}), onePolynomial,
                     defaultHornerSettings);
  });
}

RowOf expertHornerRow() {
  return functionCoreRow([](const std::string& name) {
    return hornerRow(name, {"wE", "wF", "r", "g", "maxCS", "pOut", "pIn", "maxInExp", "d"},
                     portList({{"a", ieeeFormat()}}), onePolynomial, [](const CaseValues& v) {
                       return HornerSettings{v["r"] > 0, v["maxCS"], v["g"], v["pOut"] > 0, v["pIn"] > 0,
                                             v["maxInExp"]};
                     });
  });
}

// m polynomials, the one "s" selects; with one polynomial the core has no
// select input, and the case no "s".
RowOf multiHornerRow() {
  return functionCoreRow([](const std::string& name) {
    return hornerRow(name, {"wE", "wF", "r", "d", "m"},
                     [](const CaseValues& v) {
                       std::vector<PortRow> ports;
                       ports.push_back({"a", std::make_unique<vorsk::FloatingPoint>(widthE(v), widthF(v))});
                       if (v["m"] > 1)
                         ports.push_back({"s", std::make_unique<vorsk::Unsigned>(simulation::bitsForAddr(v["m"]))});
                       return ports;
                     },
                     [](const CaseValues& v) { return v["m"]; }, defaultHornerSettings);
  });
}

// ---------------------------------------------------------------- divide/square root, divide/exp/ln

RowOf divSqrtRow() {
  return functionCoreRow([](const std::string& name) {
    const TypeOf ieee = ieeeFormat();
    return rowOnCore(name, kWEwF, "", fixedMethod("polynomial approximation"),
                     portList({{"a", ieee},
                               {"b", ieee},
                               {"s", [](const CaseValues&) { return std::make_unique<vorsk::Boolean>(); }}}),
                     portList({{"q", ieee}}), "fpDivSqrtTest", "fpDivSqrtTestBench", "DMFloatDivSqrt",
                     plainCore<DMFloatDivSqrt>());
  });
}

// exp(a), ln(a) or a/b by "s"; with Sp not 0 the three on q0, q1, q2.
RowOf divExpLnRow() {
  return functionCoreRow([](const std::string& name) {
    const TypeOf ieee = ieeeFormat();
    OperatorRow divExpLn = rowOnCore(name, {"wE", "wF", "Fr", "Sp"}, "", fixedMethod("polynomial approximation"),
                                     portList({{"a", ieee}, {"b", ieee}, {"s", unsignedBits(2)}}),
                                     [](const CaseValues& v) {
                                       std::vector<PortRow> ports;
                                       for (const char* port : v["Sp"] != 0 ? std::vector<const char*>{"q0", "q1", "q2"}
                                                                            : std::vector<const char*>{"q"})
                                         ports.push_back({port, std::make_unique<vorsk::FloatingPoint>(widthE(v), widthF(v))});
                                       return ports;
                                     },
                                     "fpDivExpLnTest", "fpDivExpLnTestBench", "DMFloatDivExpLn",
                                     [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                                       return new DMFloatDivExpLn(widthE(v), widthF(v), v["Fr"], v["Sp"]);
                                     });
    // Fr is a width term of the divider: 1 faithful, 0 correctly rounded.
    divExpLn.ranges = floatFormatRanges();
    divExpLn.ranges.insert(divExpLn.ranges.end(), {flagRange("Fr", "a divider rounding Fr"),
                                                   flagRange("Sp", "a flag Sp (1 three output ports)")});
    return divExpLn;
  });
}

// ---------------------------------------------------------------- powers

// x to the power of a signed integer y of wI bits, reported as FPPow.
RowOf pownRow() {
  return functionCoreRow([](const std::string& name) {
    const TypeOf ieee = ieeeFormat();
    OperatorRow pown = rowOnCore(name, {"wE", "wF", "wI"}, "FPPow", fixedMethod("polynomial approximation"),
                                 portList({{"x", ieee}, {"y", signedBits("wI")}}), portList({{"r", ieee}}),
                                 "fpPownTest", "fpPownTestBench", "DMFloatPown", coreOf<DMFloatPown>(SUBNORM_FROM_MODEL));
    pown.ranges = floatFormatRanges();
    pown.ranges.push_back(fixedWidthRange("wI", "an integer width wI"));
    return pown;
  });
}
