// The rows of every function-core class: its arguments, base, kernel, port
// counts and members in the order its description gives them.

#include "core_table.h"

#include <cctype>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>

#include "all_cores.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "vorsk/generator_types.h"
#include "ostrel_test_paths.h"

namespace nomora_test {
namespace {

// General case, for members whose type has ==. A pointer member is equal only when both cores hold
// the same address, not when the objects pointed to are alike.
template <class T>
void compareMember(const T& a, const T& b, int index, std::vector<int>& differing) {
  if (!(a == b)) differing.push_back(index);
}

// Lists of wide integers (the coefficient tables) compare value by value.
void compareMember(const std::vector<std::vector<simulation::MPZ>>& a,
                   const std::vector<std::vector<simulation::MPZ>>& b, int index, std::vector<int>& differing) {
  // The sizes are compared before any element, and same stops both loops at the first difference,
  // so b is never indexed past its end.
  bool same = a.size() == b.size();
  for (std::size_t i = 0; same && i < a.size(); ++i) {
    same = a[i].size() == b[i].size();
    for (std::size_t r = 0; same && r < a[i].size(); ++r) same = mpz_cmp(a[i][r], b[i][r]) == 0;
  }
  if (!same) differing.push_back(index);
}

// Returns the positions in M of the members that differ: for two cores unlike only in the second
// member, {1}. Both compareMember overloads must stand above this template, because the one for
// wide integers would not be found through its argument types if it came later.
template <class C, auto... M>
std::vector<int> differingMembers(const C& a, const C& b) {
  std::vector<int> differing;
  // The elements of a braced list are evaluated from left to right, so index++ gives each member
  // its place in M. The same calls as function arguments would have no fixed order.
  int index = 0;
  (void)std::initializer_list<int>{(compareMember(a.*M, b.*M, index++, differing), 0)...};
  return differing;
}

// Checks that the members of M lie at strictly rising addresses in the object, so a swapped or
// repeated entry returns false.
template <class C, auto... M>
bool membersInOrder(const C& c) {
  const std::vector<const char*> at{reinterpret_cast<const char*>(std::addressof(c.*M))...};
  // std::less orders any two pointers, which the built-in < doesn't promise. With fewer than two
  // members there is nothing to compare and the answer is true.
  for (std::size_t i = 1; i < at.size(); ++i)
    if (!std::less<const char*>()(at[i - 1], at[i])) return false;
  return true;
}

// A row of class C whose own members are M, in the order of its description.
template <class C, auto... M>
CoreRow row(std::string name, std::string base, bool kernel, int inputs, int outputs, std::function<C*()> make,
            std::function<C*()> makeDefault = {}, std::function<C*()> makeListed = {},
            std::vector<int> sharedWithDefault = {}) {
  // The functions stored below know the concrete class C, while their signatures mention only
  // DecomposeMathFunc. That lets one list hold rows of unrelated classes.
  CoreRow r;
  r.name = std::move(name);
  r.classId = &C::getClassId;
  r.base = std::move(base);
  r.kernel = kernel;
  // The factory is captured by copy, so the row doesn't depend on the arguments of this call. Each
  // call makes a new core and hands the raw pointer to the caller.
  r.make = [make] { return static_cast<DecomposeMathFunc*>(make()); };
  r.inputs = inputs;
  r.outputs = outputs;
  // Without a factory the field stays an empty std::function. Callers must test it first, since
  // calling an empty one throws std::bad_function_call.
  if (makeDefault) r.makeDefault = [makeDefault] { return static_cast<DecomposeMathFunc*>(makeDefault()); };
  if (makeListed) r.makeListed = [makeListed] { return static_cast<DecomposeMathFunc*>(makeListed()); };
  // The cast to a reference throws std::bad_cast when the core isn't a C, so a row used with the
  // wrong core fails at once. The copy belongs to the caller.
  r.copy = [](const DecomposeMathFunc& core) -> DecomposeMathFunc* { return new C(dynamic_cast<const C&>(core)); };
  // Runs the assignment operator of C itself; assigning through the base references would leave
  // the members of C untouched.
  r.assign = [](DecomposeMathFunc& to, const DecomposeMathFunc& from) {
    dynamic_cast<C&>(to) = dynamic_cast<const C&>(from);
  };
  // Taken from the length of M, so it can't drift from the list that differingMembers and
  // membersInOrder use.
  r.memberCount = static_cast<int>(sizeof...(M));
  r.differingMembers = [](const DecomposeMathFunc& a, const DecomposeMathFunc& b) {
    return differingMembers<C, M...>(dynamic_cast<const C&>(a), dynamic_cast<const C&>(b));
  };
  r.membersInOrder = [](const DecomposeMathFunc& core) { return membersInOrder<C, M...>(dynamic_cast<const C&>(core)); };
  // Positions in M whose values are the same in the cores from make and makeDefault, because the
  // arguments don't reach them. An empty list means that every member is expected to differ.
  r.sharedWithDefault = std::move(sharedWithDefault);
  return r;
}

// The many classes whose only members are the two widths, which default to
// 8 and 23.
template <class C>
CoreRow widthsRow(std::string name, std::string base, int inputs, int outputs) {
  // The values 11 and 52 differ from both defaults, so a width that the constructor failed to
  // store would show up against makeDefault. The listed core spells the defaults out and should
  // match the default one in every member.
  return row<C, &C::m_wE, &C::m_wF>(
      std::move(name), std::move(base), true, inputs, outputs, [] { return new C(11, 52); }, [] { return new C(); },
      [] { return new C(8, 23); });
}

// The classes whose third member is a SubnormalSupport, default 0.
template <class C>
CoreRow subnormalRow(std::string name, std::string base, int inputs, int outputs) {
  // SUBNORM_ON is chosen to differ from the default, which the listed core passes by name as
  // SUBNORM_FROM_MODEL.
  return row<C, &C::m_wE, &C::m_wF, &C::m_subnormalSupport>(
      std::move(name), std::move(base), true, inputs, outputs, [] { return new C(11, 52, SUBNORM_ON); },
      [] { return new C(); }, [] { return new C(8, 23, SUBNORM_FROM_MODEL); });
}

// The FPC operators: the widths and a rounding type, default (8, 23, 0).
template <class C>
CoreRow fpcRow(std::string name, std::string base, int inputs, int outputs) {
  // These rows set kernel to false, unlike the two helpers above. Rounding type 3 keeps the third
  // member apart from its default.
  return row<C, &C::m_wE, &C::m_wF, &C::m_roundingType>(
      std::move(name), std::move(base), false, inputs, outputs, [] { return new C(11, 52, 3); },
      [] { return new C(); }, [] { return new C(8, 23, 0); });
}

// Builds the main table. In each row the member pointers must follow the layout of the class, and
// the port counts must fit the core that make returns, not the default one. The input count
// includes one port beyond the operands: unary cores have 2, binary 3 and ternary 4.
std::vector<CoreRow> makeCoreRows() {
  // These texts must be spelled exactly as baseOf returns them, and so must the "DMInOutBase<...>"
  // strings below, including the space after the comma.
  const std::string U = "DMUnaryFunc", B = "DMBinaryFunc", T = "DMTernaryFunc", O2 = "DM1In2OutFunc",
                    D = "DecomposeMathFunc";
  std::vector<CoreRow> rows;
  // Fixed-point cores.
  rows.push_back(row<DMFxPDiv, &DMFxPDiv::m_dividendFormat, &DMFxPDiv::m_divisorFormat, &DMFxPDiv::m_resultFormat>(
      "DMFxPDiv", B, false, 3, 1,
      [] { return new DMFxPDiv(testFormat(12, 4, true), testFormat(10, 2, true), testFormat(16, 8, true)); }));
  // With no default or listed factory given, this row offers only the core from make, and through
  // it copying, assignment and comparison.
  rows.push_back(row<DMFxPSin, &DMFxPSin::m_argumentFormat, &DMFxPSin::m_resultFormat>(
      "DMFxPSin", U, false, 2, 1, [] { return new DMFxPSin(testFormat(12, 10, true), testFormat(14, 12, true)); }));
  // The input's width, fraction and sign are read by decompose: 0 until then.
  rows.push_back(row<DMFxPToFP, &DMFxPToFP::m_w, &DMFxPToFP::m_f, &DMFxPToFP::m_signed, &DMFxPToFP::m_wE,
                     &DMFxPToFP::m_wF>(
      "DMFxPToFP", U, true, 2, 1, [] { return new DMFxPToFP(11, 52); }, [] { return new DMFxPToFP(); },
      [] { return new DMFxPToFP(8, 23); }, {0, 1, 2}));
  // Each of the six arguments differs between make and makeListed (11 and 8, 52 and 23, 16 and 1,
  // 8 and 0, 1 and 0, 0 and 1), so no position is shared and the last parameter stays empty.
  rows.push_back(row<DMFPToFxP, &DMFPToFxP::m_w, &DMFPToFxP::m_wf, &DMFPToFxP::m_signed, &DMFPToFxP::m_wE,
                     &DMFPToFxP::m_wF, &DMFPToFxP::m_rounding>(
      "DMFPToFxP", D, true, 2, 1, [] { return new DMFPToFxP(11, 52, 16, 8, 1, 0); }, [] { return new DMFPToFxP(); },
      [] { return new DMFPToFxP(8, 23, 1, 0, 0, 1); }));
  // The first two numbers of the listed core are the last two of make. That does no harm, as
  // members are compared position by position: 5 with 8, 10 with 23, 8 with 11 and 23 with 52.
  rows.push_back(row<DMFPIEEEToFPIEEE, &DMFPIEEEToFPIEEE::m_wEi, &DMFPIEEEToFPIEEE::m_wFi, &DMFPIEEEToFPIEEE::m_wEo,
                     &DMFPIEEEToFPIEEE::m_wFo>(
      "DMFPIEEEToFPIEEE", U, false, 2, 1, [] { return new DMFPIEEEToFPIEEE(5, 10, 8, 23); },
      [] { return new DMFPIEEEToFPIEEE(); }, [] { return new DMFPIEEEToFPIEEE(8, 23, 11, 52); }));
  // The formats come from testFormat, which keeps them until the program ends, so the pointers
  // given to the core remain valid however long a test holds it.
  rows.push_back(row<DMFxPInvSQRT, &DMFxPInvSQRT::inputType, &DMFxPInvSQRT::outputType, &DMFxPInvSQRT::inputInOneTwo,
                     &DMFxPInvSQRT::method>(
      "DMFxPInvSQRT", U, false, 2, 1,
      [] { return new DMFxPInvSQRT(testFormat(20, 18, false), testFormat(20, 19, false), true, 2); }));
  // Takes the opposite flag and another method number than the row above, so the two classes
  // aren't tried with the same settings.
  rows.push_back(row<DMFxPSQRT, &DMFxPSQRT::inputType, &DMFxPSQRT::outputType, &DMFxPSQRT::inputInOneTwo,
                     &DMFxPSQRT::method>(
      "DMFxPSQRT", U, false, 2, 1,
      [] { return new DMFxPSQRT(testFormat(28, 20, false), testFormat(24, 20, false), false, 1); }));
  rows.push_back(row<DMFxPReciprocal, &DMFxPReciprocal::m_inFormat, &DMFxPReciprocal::m_outFormat,
                     &DMFxPReciprocal::m_inputInOneTwo, &DMFxPReciprocal::m_method, &DMFxPReciprocal::m_function>(
      "DMFxPReciprocal", U, false, 2, 1,
      [] { return new DMFxPReciprocal(testFormat(16, 14, true), testFormat(18, 8, true), true, 2, 1); }));
  // config is compared as a whole, so a change in any of its six values is reported only as index
  // 2.
  rows.push_back(row<DMFxPAtan2, &DMFxPAtan2::inputFormat, &DMFxPAtan2::outputFormat, &DMFxPAtan2::config>(
      "DMFxPAtan2", D, false, 3, 2, [] {
        return new DMFxPAtan2(testFormat(16, 14, true), testFormat(18, 15, true), constructConfigStruct{1, 1, 0, 12, 1, 6});
      }));
  // Fused and FPC operators.
  rows.push_back(fpcRow<DMFloatFPCIEEEALU>("DMFloatFPCIEEEALU", "DMInOutBase<6, 2>", 6, 2));
  // The third argument is 1 in make and 0 in the listed core, so explicitOne is told apart from
  // its default along with the widths.
  rows.push_back(row<DMFloatCastFPCToIEEE, &DMFloatCastFPCToIEEE::m_wE, &DMFloatCastFPCToIEEE::m_wF,
                     &DMFloatCastFPCToIEEE::m_explicitOne>(
      "DMFloatCastFPCToIEEE", "DMInOutBase<3, 1>", false, 3, 1, [] { return new DMFloatCastFPCToIEEE(13, 53, 1); },
      [] { return new DMFloatCastFPCToIEEE(); }, [] { return new DMFloatCastFPCToIEEE(8, 23, 0); }));
  rows.push_back(row<DMFloatCastIEEEtoFPC, &DMFloatCastIEEEtoFPC::m_wE, &DMFloatCastIEEEtoFPC::m_wF,
                     &DMFloatCastIEEEtoFPC::m_wFOut>(
      "DMFloatCastIEEEtoFPC", "DMInOutBase<2, 2>", false, 2, 2, [] { return new DMFloatCastIEEEtoFPC(11, 52, 57); },
      [] { return new DMFloatCastIEEEtoFPC(); }, [] { return new DMFloatCastIEEEtoFPC(8, 23, 0); }));
  rows.push_back(fpcRow<DMFloatFPCIEEEMul>("DMFloatFPCIEEEMul", "DMInOutBase<3, 2>", 3, 2));
  // Has separate input and output fraction widths. The values 57 and 53 differ from each other as
  // well as from 26 and 24, so exchanging the two members would be noticed.
  rows.push_back(row<DMFloatFPCNorm, &DMFloatFPCNorm::m_wE, &DMFloatFPCNorm::m_wFIn, &DMFloatFPCNorm::m_wFOut,
                     &DMFloatFPCNorm::m_roundingType>(
      "DMFloatFPCNorm", "DMInOutBase<3, 2>", false, 3, 2, [] { return new DMFloatFPCNorm(13, 57, 53, 1); },
      [] { return new DMFloatFPCNorm(); }, [] { return new DMFloatFPCNorm(8, 26, 24, 0); }));
  rows.push_back(fpcRow<DMFloatFPCMul>("DMFloatFPCMul", "DMInOutBase<3, 2>", 3, 2));
  rows.push_back(fpcRow<DMFloatFPCALU>("DMFloatFPCALU", "DMInOutBase<6, 2>", 6, 2));
  rows.push_back(row<DMFloatCastFPCtoFPC, &DMFloatCastFPCtoFPC::m_wE, &DMFloatCastFPCtoFPC::m_wF,
                     &DMFloatCastFPCtoFPC::m_wFOut>(
      "DMFloatCastFPCtoFPC", "DMInOutBase<3, 2>", false, 3, 2, [] { return new DMFloatCastFPCtoFPC(13, 53, 57); },
      [] { return new DMFloatCastFPCtoFPC(); }, [] { return new DMFloatCastFPCtoFPC(8, 23, 0); }));
  // The input count of the trees and dot products is the count argument plus one: 5 gives 6 here,
  // and the next three rows have 6 and 7, 8 and 9, 3 and 4. A new count in make needs a new number
  // of inputs in the same row.
  rows.push_back(row<DMFloatFPCIEEEAdderTree, &DMFloatFPCIEEEAdderTree::m_wE, &DMFloatFPCIEEEAdderTree::m_wF,
                     &DMFloatFPCIEEEAdderTree::m_count, &DMFloatFPCIEEEAdderTree::m_roundingType>(
      "DMFloatFPCIEEEAdderTree", D, false, 6, 1, [] { return new DMFloatFPCIEEEAdderTree(11, 52, 5, 2); },
      [] { return new DMFloatFPCIEEEAdderTree(); }, [] { return new DMFloatFPCIEEEAdderTree(8, 23, 2, 0); }));
  rows.push_back(row<DMFloatFPCIEEEDotProduct, &DMFloatFPCIEEEDotProduct::m_wE, &DMFloatFPCIEEEDotProduct::m_wF,
                     &DMFloatFPCIEEEDotProduct::m_count, &DMFloatFPCIEEEDotProduct::m_roundingType>(
      "DMFloatFPCIEEEDotProduct", D, false, 7, 1, [] { return new DMFloatFPCIEEEDotProduct(11, 52, 6, 1); },
      [] { return new DMFloatFPCIEEEDotProduct(); }, [] { return new DMFloatFPCIEEEDotProduct(8, 23, 2, 0); }));
  // All five numbers of make differ from those of the listed core, including the normalisation
  // period, 3 against 0, and the rounding type, 2 against 4.
  rows.push_back(row<DMFloatFPCDotProduct, &DMFloatFPCDotProduct::m_wE, &DMFloatFPCDotProduct::m_wF,
                     &DMFloatFPCDotProduct::m_count, &DMFloatFPCDotProduct::m_normalisationPeriod,
                     &DMFloatFPCDotProduct::m_roundingType>(
      "DMFloatFPCDotProduct", D, false, 9, 1, [] { return new DMFloatFPCDotProduct(11, 52, 8, 3, 2); },
      [] { return new DMFloatFPCDotProduct(); }, [] { return new DMFloatFPCDotProduct(8, 23, 2, 0, 4); }));
  rows.push_back(row<DMFloatFPCAdderTree, &DMFloatFPCAdderTree::m_wE, &DMFloatFPCAdderTree::m_wF,
                     &DMFloatFPCAdderTree::m_count, &DMFloatFPCAdderTree::m_normalisationPeriod,
                     &DMFloatFPCAdderTree::m_roundingType>(
      "DMFloatFPCAdderTree", D, false, 4, 1, [] { return new DMFloatFPCAdderTree(11, 52, 3, 1, 1); },
      [] { return new DMFloatFPCAdderTree(); }, [] { return new DMFloatFPCAdderTree(8, 23, 2, 0, 4); }));
  // The boolean can only be told from its default by being true, since the listed core passes
  // false. The same holds for the magnitude flag in the next row.
  rows.push_back(row<DMFloatFusedAddSub, &DMFloatFusedAddSub::m_wE, &DMFloatFusedAddSub::m_wF,
                     &DMFloatFusedAddSub::m_faithful>(
      "DMFloatFusedAddSub", "DMInOutBase<3, 2>", true, 3, 2, [] { return new DMFloatFusedAddSub(11, 52, true); },
      [] { return new DMFloatFusedAddSub(); }, [] { return new DMFloatFusedAddSub(8, 23, false); }));
  rows.push_back(row<DMFloatFusedMinMax, &DMFloatFusedMinMax::m_wE, &DMFloatFusedMinMax::m_wF,
                     &DMFloatFusedMinMax::m_magnitude>(
      "DMFloatFusedMinMax", "DMInOutBase<4, 1>", true, 4, 1, [] { return new DMFloatFusedMinMax(11, 52, true); },
      [] { return new DMFloatFusedMinMax(); }, [] { return new DMFloatFusedMinMax(8, 23, false); }));
  rows.push_back(row<DMFloatCompareFused, &DMFloatCompareFused::m_wE, &DMFloatCompareFused::m_wF>(
      "DMFloatCompareFused", "DMInOutBase<4, 1>", true, 4, 1, [] { return new DMFloatCompareFused(11, 52); },
      [] { return new DMFloatCompareFused(); }, [] { return new DMFloatCompareFused(8, 23); }));
  // testCoefficients({3, 3}) supplies two polynomials of three coefficients, with the values 1, 2,
  // 3 and 11, 12, 13. It owns these numbers, so they outlive the core.
  rows.push_back(row<DMFloatFusedHorner, &DMFloatFusedHorner::m_wE, &DMFloatFusedHorner::m_wF,
                     &DMFloatFusedHorner::m_degree, &DMFloatFusedHorner::m_polyCount,
                     &DMFloatFusedHorner::m_restrictedRange, &DMFloatFusedHorner::m_maxCS,
                     &DMFloatFusedHorner::m_coefficients, &DMFloatFusedHorner::m_guardBits, &DMFloatFusedHorner::m_pOut,
                     &DMFloatFusedHorner::m_pIn, &DMFloatFusedHorner::m_maxInExp>(
      "DMFloatFusedHorner", D, false, 3, 1,
      [] { return new DMFloatFusedHorner(testCoefficients({3, 3}), 8, 23, false, 32, 2, true, false, -8); }));
  rows.push_back(row<DMFloatFusedMultiFunction, &DMFloatFusedMultiFunction::m_wE, &DMFloatFusedMultiFunction::m_wF>(
      "DMFloatFusedMultiFunction", "DMInOutBase<6, 2>", true, 6, 2,
      [] { return new DMFloatFusedMultiFunction(11, 52); }, [] { return new DMFloatFusedMultiFunction(); },
      [] { return new DMFloatFusedMultiFunction(8, 23); }));
  // One of the few rows with three outputs. Both selectors are 1 here and 0 in the listed core.
  rows.push_back(row<DMFloatDivExpLn, &DMFloatDivExpLn::m_wE, &DMFloatDivExpLn::m_wF, &DMFloatDivExpLn::m_Fr,
                     &DMFloatDivExpLn::m_Sp>(
      "DMFloatDivExpLn", D, false, 4, 3, [] { return new DMFloatDivExpLn(11, 52, 1, 1); },
      [] { return new DMFloatDivExpLn(); }, [] { return new DMFloatDivExpLn(8, 23, 0, 0); }));
  // The polynomial evaluator and the coefficient-table generator.
  using PE = DMFxPPolynomialEvaluator;
  // Most of these members are lists, which == compares element by element. The five inputs go with
  // the three coefficient formats passed below: the argument, three coefficients and the extra
  // port. A longer list would need a higher count.
  rows.push_back(row<PE, &PE::m_xFormat, &PE::m_coefFormats, &PE::m_degree, &PE::m_truncXFormats, &PE::m_sumFormats,
                     &PE::m_productFormats, &PE::m_truncProductFormats, &PE::m_sumSignals, &PE::m_xSignals,
                     &PE::m_productSignals, &PE::m_xDropBits, &PE::m_guardBits>(
      "DMFxPPolynomialEvaluator", D, true, 5, 1, [] {
        return new PE(testFormat(20, 20, false),
                      {testFormat(12, 10, true), testFormat(16, 15, true), testFormat(18, 17, true)});
      }));
  using TG = DMFxPTableGenerator;
  // Two parameter sets are paired with two file names, so the lists must keep equal lengths. Both
  // sets ask for degree 2, which means three coefficients and agrees with the three outputs.
  rows.push_back(row<TG, &TG::m_coefData, &TG::m_fileFormats, &TG::m_coefFormats, &TG::m_defaultParams,
                     &TG::m_intervals, &TG::m_fileIntervals, &TG::m_params, &TG::m_fuseTables,
                     &TG::m_tableOutputWidth>("DMFxPTableGenerator", D, true, 2, 3, [] {
    return new TG(true, {{20, 22, 2}, {20, 22, 2}}, {"test_stack1.cache", "test_stack2.cache"});
  }));
  rows.push_back(row<DMFloatDivSqrt, &DMFloatDivSqrt::m_wE, &DMFloatDivSqrt::m_wF>(
      "DMFloatDivSqrt", "DMInOutBase<4, 1>", true, 4, 1, [] { return new DMFloatDivSqrt(11, 52); },
      [] { return new DMFloatDivSqrt(); }, [] { return new DMFloatDivSqrt(8, 23); }));
  // The constructor gets a single number although two members are compared, and there is no
  // default core to set against it.
  rows.push_back(row<DMFxPFusedMultiFunction, &DMFxPFusedMultiFunction::m_w, &DMFxPFusedMultiFunction::m_wF>(
      "DMFxPFusedMultiFunction", "DMInOutBase<6, 2>", false, 6, 2, [] { return new DMFxPFusedMultiFunction(24); }));
  // The last two arguments, 7 and 1, go with wA and functionSelect. The input format is unsigned
  // and the output format signed, so the two can't be mistaken for each other.
  rows.push_back(row<DMFxPSinCosPiX, &DMFxPSinCosPiX::inputFormat, &DMFxPSinCosPiX::outputFormat, &DMFxPSinCosPiX::wA,
                     &DMFxPSinCosPiX::functionSelect>(
      "DMFxPSinCosPiX", D, false, 2, 1,
      [] { return new DMFxPSinCosPiX(testFormat(18, 18, false), testFormat(18, 16, true), 7, 1); }));
  // Basic floating-point and trigonometric cores.
  rows.push_back(subnormalRow<DMFloatSinCosX>("DMFloatSinCosX", O2, 2, 2));
  rows.push_back(widthsRow<DMFloatRangeReduction>("DMFloatRangeReduction", U, 2, 1));
  // Seven members face five arguments. Index 4 is m_algoPANR, which has the same value in the
  // cores from make and makeDefault and is therefore listed as shared.
  rows.push_back(row<DMFloatDiv, &DMFloatDiv::m_wE, &DMFloatDiv::m_wF, &DMFloatDiv::m_correctRounding,
                     &DMFloatDiv::m_algoFR, &DMFloatDiv::m_algoPANR, &DMFloatDiv::m_algoV2,
                     &DMFloatDiv::m_subnormalSupport>(
      "DMFloatDiv", B, true, 3, 1, [] { return new DMFloatDiv(11, 52, true, 2, SUBNORM_ON); },
      [] { return new DMFloatDiv(); }, [] { return new DMFloatDiv(8, 23, false, 0, SUBNORM_FROM_MODEL); }, {4}));
  // A negative comparison type is used on purpose to show that the sign survives construction and
  // copying; the default is 0.
  rows.push_back(row<DMFloatCompare, &DMFloatCompare::m_wE, &DMFloatCompare::m_wF, &DMFloatCompare::m_cmpType>(
      "DMFloatCompare", B, true, 3, 1, [] { return new DMFloatCompare(11, 52, -2); },
      [] { return new DMFloatCompare(); }, [] { return new DMFloatCompare(8, 23, 0); }));
  rows.push_back(widthsRow<DMFloatILogB>("DMFloatILogB", U, 2, 1));
  rows.push_back(widthsRow<DMFloatDim>("DMFloatDim", B, 3, 1));
  // Both flags are the reverse of the listed ones, false and true against true and false. Had they
  // been equal to each other, exchanging them would go unnoticed.
  rows.push_back(row<DMFloatMinMax, &DMFloatMinMax::m_wE, &DMFloatMinMax::m_wF, &DMFloatMinMax::m_maximum,
                     &DMFloatMinMax::m_magnitude>(
      "DMFloatMinMax", B, true, 3, 1, [] { return new DMFloatMinMax(11, 52, false, true); },
      [] { return new DMFloatMinMax(); }, [] { return new DMFloatMinMax(8, 23, true, false); }));
  rows.push_back(widthsRow<DMFloatHypot>("DMFloatHypot", B, 3, 1));
  rows.push_back(widthsRow<DMFloatHypot3d>("DMFloatHypot3d", T, 4, 1));
  rows.push_back(subnormalRow<DMFloatPowr>("DMFloatPowr", B, 3, 1));
  rows.push_back(subnormalRow<DMFloatPow>("DMFloatPow", B, 3, 1));
  rows.push_back(subnormalRow<DMFloatPown>("DMFloatPown", B, 3, 1));
  rows.push_back(subnormalRow<DMFloatArcTan2>("DMFloatArcTan2", B, 3, 1));
  rows.push_back(widthsRow<DMFloatMod>("DMFloatMod", B, 3, 1));
  rows.push_back(widthsRow<DMFloatArcCosPi>("DMFloatArcCosPi", U, 2, 1));
  rows.push_back(widthsRow<DMFloatArcCosX>("DMFloatArcCosX", U, 2, 1));
  rows.push_back(widthsRow<DMFloatArcSinPi>("DMFloatArcSinPi", U, 2, 1));
  rows.push_back(widthsRow<DMFloatArcSinX>("DMFloatArcSinX", U, 2, 1));
  rows.push_back(widthsRow<DMFloatFloor>("DMFloatFloor", U, 2, 1));
  rows.push_back(widthsRow<DMFloatCeil>("DMFloatCeil", U, 2, 1));
  rows.push_back(widthsRow<DMFloatRound>("DMFloatRound", U, 2, 1));
  rows.push_back(widthsRow<DMFloatRint>("DMFloatRint", U, 2, 1));
  rows.push_back(widthsRow<DMFloatFrac>("DMFloatFrac", U, 2, 1));
  // Correct rounding is on in the listed core, so make has to switch it off to differ. The same
  // reversal appears for the flags of DMFloatLoge, DMFloatExpE and DMFloatSqrt below.
  rows.push_back(row<DMFloatInverse, &DMFloatInverse::m_wE, &DMFloatInverse::m_wF, &DMFloatInverse::m_correctRounding,
                     &DMFloatInverse::m_subnormalSupport>(
      "DMFloatInverse", U, true, 2, 1, [] { return new DMFloatInverse(11, 52, false, SUBNORM_OFF); },
      [] { return new DMFloatInverse(); }, [] { return new DMFloatInverse(8, 23, true, SUBNORM_FROM_MODEL); }));
  rows.push_back(widthsRow<DMFloatInverseSqrt>("DMFloatInverseSqrt", U, 2, 1));
  rows.push_back(widthsRow<DMFloatSinPiX>("DMFloatSinPiX", U, 2, 1));
  // Both flags are off in the listed core and on in make, as they are for DMFloatCosX, so each of
  // the four positions differs.
  rows.push_back(row<DMFloatSinX, &DMFloatSinX::m_wE, &DMFloatSinX::m_wF, &DMFloatSinX::m_noRangeReduction,
                     &DMFloatSinX::m_useMemoryBlocks>(
      "DMFloatSinX", U, true, 2, 1, [] { return new DMFloatSinX(11, 52, true, true); }, [] { return new DMFloatSinX(); },
      [] { return new DMFloatSinX(8, 23, false, false); }));
  rows.push_back(widthsRow<DMFloatCosPiX>("DMFloatCosPiX", U, 2, 1));
  rows.push_back(row<DMFloatCosX, &DMFloatCosX::m_wE, &DMFloatCosX::m_wF, &DMFloatCosX::m_noRangeReduction,
                     &DMFloatCosX::m_useMemoryBlocks>(
      "DMFloatCosX", U, true, 2, 1, [] { return new DMFloatCosX(11, 52, true, true); }, [] { return new DMFloatCosX(); },
      [] { return new DMFloatCosX(8, 23, false, false); }));
  // Has the usual two inputs but two outputs, hence O2 as its base instead of U.
  rows.push_back(widthsRow<DMFloatSinCosPiX>("DMFloatSinCosPiX", O2, 2, 2));
  rows.push_back(widthsRow<DMFloatTanPiX>("DMFloatTanPiX", U, 2, 1));
  rows.push_back(subnormalRow<DMFloatTanX>("DMFloatTanX", U, 2, 1));
  rows.push_back(widthsRow<DMFloatCotPiX>("DMFloatCotPiX", U, 2, 1));
  rows.push_back(widthsRow<DMFloatCotX>("DMFloatCotX", U, 2, 1));
  rows.push_back(widthsRow<DMFloatArcTanX>("DMFloatArcTanX", U, 2, 1));
  rows.push_back(widthsRow<DMFloatArcTanPi>("DMFloatArcTanPi", U, 2, 1));
  // Exponential, logarithm and power cores.
  rows.push_back(row<DMFloatLoge, &DMFloatLoge::m_wE, &DMFloatLoge::m_wF, &DMFloatLoge::m_flag>(
      "DMFloatLoge", U, true, 2, 1, [] { return new DMFloatLoge(11, 52, false); }, [] { return new DMFloatLoge(); },
      [] { return new DMFloatLoge(8, 23, true); }));
  rows.push_back(widthsRow<DMFloatLog10>("DMFloatLog10", U, 2, 1));
  rows.push_back(widthsRow<DMFloatLog2>("DMFloatLog2", U, 2, 1));
  rows.push_back(subnormalRow<DMFloatLoge1px>("DMFloatLoge1px", U, 2, 1));
  rows.push_back(widthsRow<DMFloatExpEM1>("DMFloatExpEM1", U, 2, 1));
  rows.push_back(row<DMFloatExpE, &DMFloatExpE::m_wE, &DMFloatExpE::m_wF, &DMFloatExpE::m_flag>(
      "DMFloatExpE", U, true, 2, 1, [] { return new DMFloatExpE(11, 52, false); }, [] { return new DMFloatExpE(); },
      [] { return new DMFloatExpE(8, 23, true); }));
  rows.push_back(widthsRow<DMFloatExp2>("DMFloatExp2", U, 2, 1));
  rows.push_back(widthsRow<DMFloatExp10>("DMFloatExp10", U, 2, 1));
  rows.push_back(widthsRow<DMFloatCbrt>("DMFloatCbrt", U, 2, 1));
  // No arguments: the widths are always 8 and 23.
  rows.push_back(row<DMFloatAbs, &DMFloatAbs::m_wE, &DMFloatAbs::m_wF>(
      "DMFloatAbs", U, true, 2, 1, [] { return new DMFloatAbs(); }, [] { return new DMFloatAbs(); },
      [] { return new DMFloatAbs(); }, {0, 1}));
  // The flag is 0 here because the listed core has it at 1, and the integer width is 16 against 8.
  rows.push_back(row<DMFloatLdExp, &DMFloatLdExp::m_wE, &DMFloatLdExp::m_wF, &DMFloatLdExp::m_flag,
                     &DMFloatLdExp::m_wI>(
      "DMFloatLdExp", B, true, 3, 1, [] { return new DMFloatLdExp(11, 52, 0, 16); }, [] { return new DMFloatLdExp(); },
      [] { return new DMFloatLdExp(8, 23, 1, 8); }));
  rows.push_back(row<DMFloatSqrt, &DMFloatSqrt::m_wE, &DMFloatSqrt::m_wF, &DMFloatSqrt::m_correctRounding>(
      "DMFloatSqrt", U, true, 2, 1, [] { return new DMFloatSqrt(11, 52, false); }, [] { return new DMFloatSqrt(); },
      [] { return new DMFloatSqrt(8, 23, true); }));
  rows.push_back(widthsRow<DMFloatMultOrAddWSubnorm>("DMFloatMultOrAddWSubnorm", T, 4, 1));
  // Falls under the plain base D, as neither the unary, binary or ternary bases nor a DMInOutBase
  // of this shape is named for it. Its four operands and the extra port make five inputs.
  rows.push_back(widthsRow<DMFloatComplexMultiply>("DMFloatComplexMultiply", D, 5, 2));
  return rows;
}

// Rows for classes that inherit their flags. They form a table of their own, so a loop over
// coreRows() doesn't meet them. A pointer to an inherited member works in row() just as one to a
// member declared in the class.
std::vector<CoreRow> makeFixedFlagRows() {
  std::vector<CoreRow> rows;
  // The flags are the base's members 2 and 3 (2 for the fused core), which
  // no argument changes.
  rows.push_back(row<DMFloatMagMin, &DMFloatMagMin::m_wE, &DMFloatMagMin::m_wF, &DMFloatMagMin::m_maximum,
                     &DMFloatMagMin::m_magnitude>(
      "DMFloatMagMin", "DMBinaryFunc", true, 3, 1, [] { return new DMFloatMagMin(11, 52); },
      [] { return new DMFloatMagMin(); }, [] { return new DMFloatMagMin(8, 23); }, {2, 3}));
  rows.push_back(row<DMFloatMagMax, &DMFloatMagMax::m_wE, &DMFloatMagMax::m_wF, &DMFloatMagMax::m_maximum,
                     &DMFloatMagMax::m_magnitude>(
      "DMFloatMagMax", "DMBinaryFunc", true, 3, 1, [] { return new DMFloatMagMax(11, 52); },
      [] { return new DMFloatMagMax(); }, [] { return new DMFloatMagMax(8, 23); }, {2, 3}));
  // The fused core has three members instead of four, so only index 2 is shared. The list must
  // name valid positions of its own row.
  rows.push_back(row<DMFloatMagMinMaxFused, &DMFloatMagMinMaxFused::m_wE, &DMFloatMagMinMaxFused::m_wF,
                     &DMFloatMagMinMaxFused::m_magnitude>(
      "DMFloatMagMinMaxFused", "DMInOutBase<4, 1>", true, 4, 1, [] { return new DMFloatMagMinMaxFused(11, 52); },
      [] { return new DMFloatMagMinMaxFused(); }, [] { return new DMFloatMagMinMaxFused(8, 23); }, {2}));
  return rows;
}

} // namespace

// Built on the first call and never changed afterwards, so pointers to rows stay valid until the
// program ends.
const std::vector<CoreRow>& coreRows() {
  static const std::vector<CoreRow> rows = makeCoreRows();
  return rows;
}

// Kept in a static of its own, with the same lifetime as the main table.
const std::vector<CoreRow>& fixedFlagRows() {
  static const std::vector<CoreRow> rows = makeFixedFlagRows();
  return rows;
}

// Looks in the main table first and then in the fixed-flag one, and returns null for an unknown
// name. Both tables are built before the search starts, even if the first holds the name.
const CoreRow* findCoreRow(const std::string& name) {
  for (const std::vector<CoreRow>* table : {&coreRows(), &fixedFlagRows()})
    for (const CoreRow& r : *table)
      if (r.name == name) return &r;
  return nullptr;
}

// Reads one class per line: a name, optionally followed by the word "later". Blank lines and lines
// starting with '#' are skipped. A file that can't be opened gives an empty list instead of an
// exception, so a caller has to check that there are entries.
std::vector<GoldenClass> goldenCoreClasses() {
  std::ifstream in(ostrel_test::testDataDir() + "/core_classes.txt");
  std::vector<GoldenClass> classes;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    GoldenClass c;
    std::string mark;
    // When the second word is absent the extraction fails and mark stays empty, which leaves later
    // false.
    fields >> c.name >> mark;
    c.later = mark == "later";
    classes.push_back(c);
  }
  return classes;
}

// Tries the known bases in turn and names the first that fits. The last line also catches any
// DMInOutBase shape not tried here, so a core with new port counts needs its own line, spelled as
// in its row.
std::string baseOf(const DecomposeMathFunc& core) {
  const DecomposeMathFunc* c = &core;
  if (dynamic_cast<const DMUnaryFunc*>(c)) return "DMUnaryFunc";
  if (dynamic_cast<const DMBinaryFunc*>(c)) return "DMBinaryFunc";
  if (dynamic_cast<const DMTernaryFunc*>(c)) return "DMTernaryFunc";
  if (dynamic_cast<const DM1In2OutFunc*>(c)) return "DM1In2OutFunc";
  if (dynamic_cast<const DMInOutBase<2, 2>*>(c)) return "DMInOutBase<2, 2>";
  if (dynamic_cast<const DMInOutBase<3, 1>*>(c)) return "DMInOutBase<3, 1>";
  if (dynamic_cast<const DMInOutBase<3, 2>*>(c)) return "DMInOutBase<3, 2>";
  if (dynamic_cast<const DMInOutBase<4, 1>*>(c)) return "DMInOutBase<4, 1>";
  if (dynamic_cast<const DMInOutBase<6, 2>*>(c)) return "DMInOutBase<6, 2>";
  return "DecomposeMathFunc";
}

// Covers the members held by DecomposeMathFunc, which the differingMembers function of a row
// doesn't look at unless they are in its list. An empty result means that all three agree.
std::vector<std::string> differingBaseMembers(const DecomposeMathFunc& a, const DecomposeMathFunc& b) {
  std::vector<std::string> names;
  if (a.m_interfaceFlag != b.m_interfaceFlag) names.push_back("m_interfaceFlag");
  if (a.m_owner != b.m_owner) names.push_back("m_owner");
  if (a.m_deviceFamily != b.m_deviceFamily) names.push_back("m_deviceFamily");
  return names;
}

// Keeps ownership, so callers must not delete the result. Each format is allocated separately and
// its address doesn't move as the deque grows. Equal arguments still give a new object every time,
// so two calls never return the same pointer.
vorsk::FixedPoint* testFormat(int width, int fraction, bool isSigned) {
  static std::deque<std::unique_ptr<vorsk::FixedPoint>> formats;
  formats.push_back(std::make_unique<vorsk::FixedPoint>(width, fraction, isSigned));
  return formats.back().get();
}

// Makes one row for each entry of rowSizes, with a size of 0 giving an empty row. The caller
// borrows the numbers and must not release them.
std::vector<std::vector<mpfr_ptr>> testCoefficients(const std::vector<int>& rowSizes) {
  // Freed when the program ends.
  struct Numbers {
    std::vector<mpfr_ptr> all;
    ~Numbers() {
      for (mpfr_ptr n : all) NumValue::releaseMPFR(n);
    }
  };
  // A single static collects the numbers of every call, and its destructor gives each back through
  // releaseMPFR, the counterpart of allocateMPFR.
  static Numbers numbers;
  std::vector<std::vector<mpfr_ptr>> rows;
  for (int size : rowSizes) {
    std::vector<mpfr_ptr> row;
    for (int j = 0; j < size; ++j) {
      mpfr_ptr n = NumValue::allocateMPFR(64);
      // The value is 10 times the row index plus the column counted from 1, so row 1 starts at 11.
      // Values stay distinct while no row has more than ten entries, and 64 bits hold them
      // exactly.
      mpfr_set_si(n, static_cast<long>(rows.size() * 10 + j + 1), MPFR_RNDN);
      numbers.all.push_back(n);
      row.push_back(n);
    }
    rows.push_back(row);
  }
  return rows;
}

// Wires the core into a small model, runs Make and returns the exception it raised, or nullopt if
// it finished.
std::optional<OSRLAException> makeModelAround(DecomposeMathFunc* core) {
  // Declared before the model, so it is destroyed after it; the model is given a pointer to these
  // options.
  CModelOptions options(true);
  auto model = std::make_unique<CModel>(&options, "withoutDatapath");
  auto* unit = new CMathFunc(model.get(), "core", core, true);
  std::vector<CNet*> inputs, outputs;
  // The last input port gets no net here, as the enable net is passed to Connect separately. A
  // unary core with two input ports therefore receives one new net.
  for (int i = 0; i + 1 < unit->countInPorts(); ++i) inputs.push_back(new CNet(model.get()));
  for (int k = 0; k < unit->countOutPorts(); ++k) outputs.push_back(new CNet(model.get()));
  unit->Connect(outputs, inputs, model->GetEnableNet());
  // Only OSRLAException becomes a return value; any other exception passes on to the test. The
  // copy made by the return lets the result outlive the model.
  try {
    model->Make();
  } catch (const OSRLAException& e) {
    return e;
  }
  return std::nullopt;
}

// Builds a name from letters, digits and underscores. A minus sign becomes a word so that values
// differing only in sign keep different names: "f(11,-2)" turns into "f_11_minus2_".
std::string testName(const std::string& description) {
  std::string name;
  for (char c : description) {
    if (c == '-')
      name += "minus";
    else
      name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

// Puts the class name in unchanged, so it has to be spelled as in the name field of the row.
std::string notBuiltText(const std::string& core) {
  return "The function core " + core + " has no datapath in this build.";
}

} // namespace nomora_test
