#pragma once
// The unit factories of the function cores: each turns one block of a
// design, of the block type the registry binds it to (core_registry.h), into
// a function-core unit of the generated model. The generation layer drives a
// factory through the protocol of vorsk::CModelGenContext::UnitFactory for
// one block at a time: initParam, the counts and the port and wire maps,
// setupParam (block parameters into the record) and create (the core built
// from the record, wrapped in a CMathFunc whose last input, the core's
// enable, is tied to the model's constant-one net).
//
// Every class keeps the base's order of virtual operations. One factory
// object serves every block of its type, so what initParam keeps (the
// block's path, a port count) is valid only for the block the last
// initParam saw.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "mqx_common/core_bases.h"
#include "mqx_common/modelgen_context.h"
#include "nomora/framework/core_makeup.h"
#include "nomora/fused/hw_fp_fused_multifunction.h"

namespace vorsk {
class Block;
}

class DMFloatExpE;
class DMFloatLoge;
class DMFloatTanX;
class DMFloatLoge1px;
class DMFloatArcTan2;
class DMFloatPow;
class DMFloatPowr;
class DMFloatPown;
class DMFloatSinCosX;
class DMFloatFusedAddSub;
class DMFloatInverse;
class DMFxPReciprocal;

// Sets info.rounding from the block's "floatRoundingMode": 0 for
// "faithfulRounding", 1 for "correctRounding", for any other value and when
// the block has none.
void readRoundingMode(FuncUnitInfo& info, const vorsk::Block& block);

namespace nomora {

// Refuses a block parameter that cannot be read as the factory needs it:
// the keyed error NOMORA_BLOCK_PARAMETER_UNREADABLE naming the factory, the
// block, the parameter (`parameter`, e.g. "polynomialData[1][0]"), the value
// and what was expected. Never returns.
[[noreturn]] void refuseBlockParameter(const std::string& factory, const vorsk::Block& block,
                                       const std::string& parameter, const vorsk::Value* value,
                                       const std::string& expected);
// The block's parameter under the key as a whole number that fits 32 bits;
// empty when the block has no such parameter. A value of another kind, a
// number with a fraction, an infinity or NaN, or a number outside 32 bits
// is refused as above, never truncated, saturated or taken as absent.
std::optional<std::int32_t> readIntParam(const std::string& factory, const vorsk::Block& block,
                                         const vorsk::StaticString& key);

// What a float core takes after (wE, wF) when a plain factory builds it.
enum class FloatCoreExtra { NONE, TRUE_FLAG, FALSE_FLAG, SUBNORMALS_FROM_MODEL };
template <class T> inline constexpr FloatCoreExtra kFloatCoreExtra = FloatCoreExtra::NONE;
// e^x and ln x take true; the fused add/subtract false (rounded to nearest);
// tan x, ln(1+x), atan2, the powers and the fused sin/cos of x follow the
// model's subnormal setting.
template <> inline constexpr FloatCoreExtra kFloatCoreExtra<DMFloatExpE> = FloatCoreExtra::TRUE_FLAG;
template <> inline constexpr FloatCoreExtra kFloatCoreExtra<DMFloatLoge> = FloatCoreExtra::TRUE_FLAG;
template <> inline constexpr FloatCoreExtra kFloatCoreExtra<DMFloatFusedAddSub> = FloatCoreExtra::FALSE_FLAG;
template <> inline constexpr FloatCoreExtra kFloatCoreExtra<DMFloatTanX> = FloatCoreExtra::SUBNORMALS_FROM_MODEL;
template <> inline constexpr FloatCoreExtra kFloatCoreExtra<DMFloatLoge1px> = FloatCoreExtra::SUBNORMALS_FROM_MODEL;
template <> inline constexpr FloatCoreExtra kFloatCoreExtra<DMFloatArcTan2> = FloatCoreExtra::SUBNORMALS_FROM_MODEL;
template <> inline constexpr FloatCoreExtra kFloatCoreExtra<DMFloatPow> = FloatCoreExtra::SUBNORMALS_FROM_MODEL;
template <> inline constexpr FloatCoreExtra kFloatCoreExtra<DMFloatPowr> = FloatCoreExtra::SUBNORMALS_FROM_MODEL;
template <> inline constexpr FloatCoreExtra kFloatCoreExtra<DMFloatPown> = FloatCoreExtra::SUBNORMALS_FROM_MODEL;
template <> inline constexpr FloatCoreExtra kFloatCoreExtra<DMFloatSinCosX> = FloatCoreExtra::SUBNORMALS_FROM_MODEL;

// The float core T that a plain factory builds from the record's widths.
template <class T> T* buildFloatCore(const FuncUnitInfo& info) {
  constexpr FloatCoreExtra extra = kFloatCoreExtra<T>;
  if constexpr (extra == FloatCoreExtra::TRUE_FLAG) return new T(info.wE, info.wF, true);
  else if constexpr (extra == FloatCoreExtra::FALSE_FLAG) return new T(info.wE, info.wF, false);
  else if constexpr (extra == FloatCoreExtra::SUBNORMALS_FROM_MODEL) return new T(info.wE, info.wF, SUBNORM_FROM_MODEL);
  else return new T(info.wE, info.wF);
}

// The fixed-point core X(fixedTypes[0], fixedTypes[1], inputInterval1To2,
// method) of a float/fixed factory; the reciprocal takes 0 (the reciprocal
// function) as a fifth argument. The record holds both types (checked by
// the caller).
template <class X> X* buildFixedCore(const FuncUnitInfo& info) {
  return new X(info.fixedTypes[0], info.fixedTypes[1], info.inputInterval1To2, info.method);
}
template <> DMFxPReciprocal* buildFixedCore<DMFxPReciprocal>(const FuncUnitInfo& info);

// DMFxPSinCosPiX(fixedTypes[0], fixedTypes[1], wA, functionSelect) (the
// record holds both types).
DecomposeMathFunc* buildFixedSinCosPi(const FuncUnitInfo& info, int wA, int functionSelect);

} // namespace nomora

// The base of every factory of the library.
class CVarMathFuncInterface : public vorsk::CModelGenContext::UnitFactory {
public:
  CVarMathFuncInterface() = default;
  ~CVarMathFuncInterface() override;

  // Keeps the block's path, by which a record too short for the core is
  // reported.
  void initParam(const vorsk::Block& block, bool flag) override;

protected:
  // Wraps the core in a new unit of the model and ties the unit's input of
  // the core's last input (its enable) to the model's constant-one net.
  static CMathFunc* wrapCore(CModel* model, const std::string& name, DecomposeMathFunc* core);
  // A restriction naming the factory and the block unless the record has
  // at least `count` fixed-point types (integer parameters).
  void requireFixedTypes(const FuncUnitInfo& info, std::size_t count, const char* factory) const;
  void requireIntParams(const FuncUnitInfo& info, std::size_t count, const char* factory) const;

private:
  std::string m_blockPath;
};

// Builds the float core T from the record's widths.
template <class T> class CVarMathFuncFactory : public CVarMathFuncInterface {
public:
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override {
    return wrapCore(model, name, nomora::buildFloatCore<T>(info));
  }
};

// A plain factory whose unit has N data inputs and M outputs.
template <class T, int N, int M> class CVarMathInOutFactory : public CVarMathFuncFactory<T> {
public:
  int numInputs() override { return N; }
  int numOutputs() override { return M; }
};

// sin x and cos x: T(wE, wF, without argument reduction, false). setupParam
// appends 0 to intParams when the block's "trigRangeReduction" is "false",
// else 1; create reads element 0.
template <class T> class CVarTrigFuncFactory : public CVarMathFuncInterface {
public:
  void setupParam(FuncUnitInfo& info, const vorsk::Block& block) override;
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override {
    requireIntParams(info, 1, "CVarTrigFuncFactory");
    return wrapCore(model, name, new T(info.wE, info.wF, info.intParams[0] == 0, false));
  }
};

namespace nomora {
// 0 when the block's "trigRangeReduction" is "false", else 1.
std::int32_t trigRangeReductionOf(const vorsk::Block& block);
} // namespace nomora

template <class T> void CVarTrigFuncFactory<T>::setupParam(FuncUnitInfo& info, const vorsk::Block& block) {
  info.intParams.push_back(nomora::trigRangeReductionOf(block));
}

// Cores with a rounding choice: T(wE, wF, rounding == 1), the inverse with
// SUBNORM_FROM_MODEL after it. setupParam is readRoundingMode.
template <class T> class CVarMathFuncRoundingFactory : public CVarMathFuncInterface {
public:
  void setupParam(FuncUnitInfo& info, const vorsk::Block& block) override { readRoundingMode(info, block); }
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
};

namespace nomora {
// The parameters a float/fixed factory reads: inputInterval1To2 from
// "mathInputInterval1To2" ("true" or not), method from "mathMethod" when the
// block has it (a whole number; anything else is refused, readIntParam).
void readFloatFixedParams(FuncUnitInfo& info, const vorsk::Block& block);
} // namespace nomora

template <class T>
CMathFunc* CVarMathFuncRoundingFactory<T>::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  const bool correctRounding = info.rounding == 1;
  if constexpr (std::is_same_v<T, DMFloatInverse>)
    return wrapCore(model, name, new T(info.wE, info.wF, correctRounding, SUBNORM_FROM_MODEL));
  else
    return wrapCore(model, name, new T(info.wE, info.wF, correctRounding));
}

// Builds what the float factory F builds when m_isFloat is set, else the
// fixed-point core X from the first two fixed-point types.
template <class F, class X> class CVarMathFlFiFactory : public F {
public:
  void setupParam(FuncUnitInfo& info, const vorsk::Block& block) override {
    nomora::readFloatFixedParams(info, block);
    readRoundingMode(info, block);
  }
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override {
    if (this->m_isFloat) return F::create(model, name, info);
    this->requireFixedTypes(info, 2, "CVarMathFlFiFactory");
    return this->wrapCore(model, name, nomora::buildFixedCore<X>(info));
  }
};

// sin(pi x) (K = 1) and cos(pi x) (K = 2): the float core T, or
// DMFxPSinCosPiX with a table width of min(fraction bits of the input - 2,
// 10).
template <class T, int K> class CVarFlFiSinCosFactory : public CVarMathFuncFactory<T> {
public:
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
};

namespace nomora {
// min(fraction bits of fixedTypes[0] - 2, 10).
int sinCosPiTableWidth(const FuncUnitInfo& info);
// The default table width of the fused sin/cos(pi x): 10 above 12 fraction
// bits of the input, else 6.
int fusedSinCosPiTableWidth(const FuncUnitInfo& info);
// wA from "sincospiwa" when the block has it (a whole number; anything else
// is refused, readIntParam); otherwise wA is kept.
void readSinCosPiTableWidth(FuncUnitInfo& info, const vorsk::Block& block);
} // namespace nomora

template <class T, int K>
CMathFunc* CVarFlFiSinCosFactory<T, K>::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  if (this->m_isFloat) return CVarMathFuncFactory<T>::create(model, name, info);
  this->requireFixedTypes(info, 2, "CVarFlFiSinCosFactory");
  return this->wrapCore(model, name, nomora::buildFixedSinCosPi(info, nomora::sinCosPiTableWidth(info), K));
}

// The fused sin/cos(pi x): the float factory F, or DMFxPSinCosPiX of both
// functions with the table width wA, which create first sets in the record
// when it is 0 or below.
template <class F, class X> class CVarMathSinCosPiFlFiFactory : public F {
public:
  void setupParam(FuncUnitInfo& info, const vorsk::Block& block) override {
    nomora::readSinCosPiTableWidth(info, block);
  }
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override {
    if (this->m_isFloat) return F::create(model, name, info);
    this->requireFixedTypes(info, 2, "CVarMathSinCosPiFlFiFactory");
    if (info.wA <= 0) info.wA = nomora::fusedSinCosPiTableWidth(info);
    return this->wrapCore(model, name, nomora::buildFixedSinCosPi(info, info.wA, 0));
  }
};

// Two inputs, two outputs and a rounding choice: T(wE, wF, (rounding == 0)
// == m_passFaithful), so faithful results exactly when the block asks for
// them while m_passFaithful is set.
template <class T> class CVarPrecIn2Out2RoundFactory : public CVarMathInOutFactory<T, 2, 2> {
public:
  CVarPrecIn2Out2RoundFactory() : m_passFaithful(true) {}
  void setupParam(FuncUnitInfo& info, const vorsk::Block& block) override { readRoundingMode(info, block); }
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override {
    return this->wrapCore(model, name, new T(info.wE, info.wF, (info.rounding == 0) == m_passFaithful));
  }

  bool m_passFaithful;
};

// A factory whose unit has N data inputs and M outputs; create stays pure.
template <int N, int M> class CVarPrecInOutInterface : public CVarMathFuncInterface {
public:
  int numInputs() override { return N; }
  int numOutputs() override { return M; }
};

// x * 2^n: DMFloatLdExp(wE, wF, 1, 8).
class CMultPow2Factory : public CVarPrecInOutInterface<2, 1> {
public:
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
};

// The comparisons: DMFloatCompare(wE, wF, method), method the kind (-2 LT,
// -1 LE, 0 EQ, 1 GE, 2 GT, 3 NEQ).
class CVarPrecCompareFactory : public CVarPrecInOutInterface<2, 1> {
public:
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
};

// Minimum (K = 0) and maximum (K = 1): DMFloatMinMax(wE, wF, K == 1, false).
template <int K> class CVarPrecMinMaxFactory : public CVarPrecInOutInterface<2, 1> {
public:
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
};

namespace nomora {
DecomposeMathFunc* buildMinMaxCore(const FuncUnitInfo& info, bool maximum);
}

template <int K>
CMathFunc* CVarPrecMinMaxFactory<K>::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  return wrapCore(model, name, nomora::buildMinMaxCore(info, K == 1));
}

// The divider: DMFloatDiv(wE, wF, rounding == 1, 0, SUBNORM_FROM_MODEL)
// when m_isFloat is set, else DMFxPDiv of the first three fixed-point
// types (numerator, denominator, quotient).
class CVarDivideFactory : public CVarPrecInOutInterface<2, 1> {
public:
  void setupParam(FuncUnitInfo& info, const vorsk::Block& block) override;
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
};

// The select-input comparison and min/max: DMFloatCompareFused(wE, wF) and
// DMFloatFusedMinMax(wE, wF, false); unit input 2 is the block's select
// port ("comparePortSelect", "minMaxPortSelect").
class CVarCompareCtrlFactory : public CVarPrecInOutInterface<3, 1> {
public:
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
  std::pair<vorsk::ValueRefBase<const vorsk::Value>, int> portMap(int i) override;
};

class CVarMinMaxCtrlFactory : public CVarPrecInOutInterface<3, 1> {
public:
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
  std::pair<vorsk::ValueRefBase<const vorsk::Value>, int> portMap(int i) override;
};

// The fixed-point multi-function unit: DMFxPFusedMultiFunction(intParams[0]).
// Unit inputs 3 and 4 are the block's "fixedMFuncPortS" and
// "fixedMFuncPortOpcode"; output 0 its "fixedMFuncWireOut", every other
// output its "fixedMFuncWireFlag".
class CVarFusedMfuncFixedFactory : public CVarPrecInOutInterface<5, 2> {
public:
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
  std::pair<vorsk::ValueRefBase<const vorsk::Value>, int> portMap(int i) override;
  vorsk::ValueRefBase<const vorsk::Value> wireMap(int i) override;
};

// The floating-point multi-function unit: DMFloatFusedMultiFunction(wE,
// wF), with the ports and wires named as the fixed-point one's, "float" in
// place of "fixed".
class CVarFusedMfuncFloatFactory : public CVarMathInOutFactory<DMFloatFusedMultiFunction, 5, 2> {
public:
  std::pair<vorsk::ValueRefBase<const vorsk::Value>, int> portMap(int i) override;
  vorsk::ValueRefBase<const vorsk::Value> wireMap(int i) override;
};

// The cast by method: 0 DMFxPToFP(wE, wF); 1 DMFPToFxP(wE, wF, intParams[0],
// intParams[1], intParams[2], 1); any other DMFPIEEEToFPIEEE(wE, wF,
// intParams[0], intParams[1]).
class CVarCastFactory : public CVarMathFuncInterface {
public:
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
};

// DMFloatAbs().
class CVarPrecAbsFactory : public CVarMathFuncInterface {
public:
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
};

// The adder tree and the scalar product over the block's ports: with
// method above 0 the FPC form (intParams[0], intParams[1], method), else
// the IEEE form (intParams[0], intParams[1]).
class CVarAdderTreeFactory : public CVarMathFuncInterface {
public:
  // Keeps the block's port count, then the base initParam.
  void initParam(const vorsk::Block& block, bool flag) override;
  int numInputs() override { return static_cast<int>(m_numPorts); }
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;

  std::uint64_t m_numPorts = 0;
};

class CVarScalarProductFactory : public CVarMathFuncInterface {
public:
  void initParam(const vorsk::Block& block, bool flag) override;
  int numInputs() override { return static_cast<int>(m_numPorts); }
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;

  std::uint64_t m_numPorts = 0;
};
