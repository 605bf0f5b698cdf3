/*
 * Breaks a cast up into simpler primitive blocks. A fixed-point conversion becomes a rounding
 * block followed by a bit selection, with comparisons, limit constants and a select added when the
 * value may need clamping; if no input bit survives, constants take its place. The consumers of
 * the output and clip wires are moved to the new blocks before the cast is deleted. A
 * reinterpreting cast is kept, and blocks are put in front of it only when the input and output
 * widths differ. Conversions to or from floating point are left alone.
 */
#include "vorsk/primblocks/decompose/castdecompose.h"

#include <gmpxx.h>

#include <climits>
#include <cstdint>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/primblocks/decompose/decompose_util.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

using internal::connectInput;
using internal::createPrimBlock;
using internal::createPrimOutput;
using internal::formatName;
using internal::isKey;
using internal::numberName;

// What happens to a value outside the output's range. NONE keeps the low bits, so the value wraps.
// For an 8-bit signed output, SYMMETRIC clamps to -127..127 and ASYMMETRIC to -128..127; for an
// unsigned output both give 0..255.
enum class Saturation { NONE, SYMMETRIC, ASYMMETRIC };

// The number v times 2^-fracBits (fracBits may be negative).
PureValueRef scaledNumber(mpz_class v, std::int64_t fracBits, Context* ctx) {
  // A negative count means the output step is larger than 1, so the factor is multiplied in and
  // the number becomes an integer: v = 3 with fracBits = -2 gives 12. With fracBits = 4, v = 127
  // gives 7.9375.
  if (fracBits < 0) {
    mpz_mul_2exp(v.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(-fracBits));
    fracBits = 0;
  }
  return PureValueRef(NumberValue::fromMPZ(v.get_mpz_t(), static_cast<unsigned>(fracBits), ctx));
}

PureValueRef int64Number(std::int64_t v, Context* ctx) { return PureValueRef(NumberValue::fromInt64(v, 0, ctx)); }

// The largest and smallest values of an output of w bits, in output steps.
void saturationLimits(bool outSigned, std::int64_t w, Saturation saturation, mpz_class& hi, mpz_class& lo) {
  if (outSigned) {
    hi = 0;
    // A one-bit signed output holds only -1 and 0, so hi stays 0 and lo is -1, or 0 under
    // symmetric saturation. The guard also keeps the exponent from turning negative before it is
    // cast to an unsigned type.
    if (w > 1) {
      mpz_ui_pow_ui(hi.get_mpz_t(), 2, static_cast<unsigned long>(w - 1));
      hi -= 1;
    }
    if (saturation == Saturation::SYMMETRIC) {
      lo = -hi;
    } else if (w > 1) {
      mpz_ui_pow_ui(lo.get_mpz_t(), 2, static_cast<unsigned long>(w - 1));
      lo = -lo;
    } else {
      lo = -1;
    }
  } else {
    hi = 0;
    if (w > 0) {
      mpz_ui_pow_ui(hi.get_mpz_t(), 2, static_cast<unsigned long>(w));
      hi -= 1;
    }
    lo = 0;
  }
}

// Works on one cast and is meant for a single run: a completed fixed-point conversion deletes the
// cast, after which mCast, mOut and mClip must not be used.
class CastDecomposition {
public:
  CastDecomposition(Block& cast, GlobalTypePass& types, const std::vector<const Block*>& chain)
      : mCast(cast), mModel(cast.getModel()), mCtx(cast.getContext()) {
    mOut = cast.getWire(A_PRIM_WIRE_OUT.get(mCtx));
    Port* input = cast.getPort(numberName(0, mCtx));
    mX = input ? &input->getWire() : nullptr;
    const NumTypeSpec inputDataNetSpec = internal::typeSpec(types.getType(mX, chain), mCtx);
    // Both types have to be known here, because all later steps read widths and signedness without
    // checking again.
    VORSK_ASSERT(inputDataNetSpec.valid());
    const NumTypeSpec outputDataNetSpec = internal::typeSpec(types.getType(mOut, chain), mCtx);
    VORSK_ASSERT(outputDataNetSpec.valid());
    mIn = inputDataNetSpec;
    mOutType = outputDataNetSpec;
  }

  void run() {
    if (isKey(mCast.getParam(A_CAST_MODE.get(mCtx)), A_CAST_MODE_REINTERP, mCtx))
      reinterpret();
    else
      convert();
  }

private:
  ValueRefBase<Value> param(const StaticString& key) { return mCast.getParam(key.get(mCtx)); }
  void set(Block& block, const StaticString& key, const PureValueRef& value) { block.setParam(key.get(mCtx), value); }
  void set(Block& block, const StaticString& key, const StaticString& value) {
    block.setParam(key.get(mCtx), value.get(mCtx));
  }
  PureValueRef typeValue(const NumTypeSpec& spec) const { return spec.toValue(mCtx); }
  PureValueRef outValue() const { return typeValue(mOutType); }
  PureValueRef boolValue() const { return typeValue(internal::boolSpec()); }

  // ---------------------------------------------------------------- converting

  void convert() {
    if (mIn.isFloat() || mOutType.isFloat()) return;
    mClip = mCast.getWire(A_CAST_WIRE_CLIP.get(mCtx));
    const bool inSigned = mIn.isSigned(), outSigned = mOutType.isSigned();
    const ValueRefBase<Value> rounding = param(A_CAST_ROUNDING_MODE);
    const std::int64_t W = mIn.fixedBits(), w = mOutType.fixedBits();
    mOutFrac = mOutType.fracBits();
    // The number of fraction bits to drop. It is negative when the output has more fraction bits
    // than the input.
    const std::int64_t d = static_cast<std::int64_t>(mIn.fracBits()) - mOutFrac;
    const bool biased = isKey(rounding, A_ROUNDING_BIASED, mCtx);
    const bool unbiased = isKey(rounding, A_ROUNDING_UNBIASED, mCtx);
    const std::int64_t r = (biased || unbiased) && d > 0 ? 1 : 0;
    // The width of the rounded value, with one bit more for the carry of the two rounding modes
    // that can round up in magnitude. A 16-bit input with 8 fraction bits and an output with 4
    // give d = 4, so b is 12 when truncating and 13 when rounding.
    const std::int64_t b = W - d + r;
    const ValueRefBase<Value> saturateMode = param(A_CAST_SATURATE_MODE);
    mSaturation = isKey(saturateMode, A_SATURATE_SYM, mCtx)    ? Saturation::SYMMETRIC
                  : isKey(saturateMode, A_SATURATE_ASYM, mCtx) ? Saturation::ASYMMETRIC
                                                               : Saturation::NONE;
    if (mSaturation != Saturation::NONE) saturationLimits(outSigned, w, mSaturation, mHi, mLo);

    // With truncation, d = W already leaves no bits. Biased and unbiased rounding get there one
    // bit later: at d = W + 1 the input's magnitude is below half an output step, so it rounds to
    // 0.
    if (d > W || b <= 0) {
      replaceByConstant(isKey(rounding, A_ROUNDING_TRUNC, mCtx) && inSigned, W);
      return;
    }

    // A rounding mode that matches none of the keys gets the plain truncating block.
    const StaticString& roundType = biased                                            ? A_BIASED_ROUND_BLOCK
                                    : unbiased                                        ? A_UNBIASED_ROUND_BLOCK
                                    : isKey(rounding, A_ROUNDING_TRUNC_TO_ZERO, mCtx) ? A_TRUNCATE_TO_ZERO_BLOCK
                                                                                      : A_TRUNCATE_BLOCK;
    Block& round = createPrimBlock(mModel, formatName("%s_rnd", mCast), roundType);
    set(round, A_ROUND_BITS, int64Number(d, mCtx));
    Wire& rounded = createPrimOutput(round);
    connectInput(round, 0, *mX);

    // A signed input never fits an unsigned output, as it may be negative. An unsigned input needs
    // a spare bit for the sign in a signed output: 8 bits reach 255, but an 8-bit signed output
    // ends at 127, so 9 are needed.
    bool fits = false;
    if (inSigned)
      fits = outSigned && b <= w;
    else
      fits = outSigned ? b < w : b <= w;
    // Symmetric saturation of a signed value that fills the output: its most
    // negative pattern lies below -hi.
    const bool saturate =
        mSaturation != Saturation::NONE && (!fits || (mSaturation == Saturation::SYMMETRIC && inSigned && w == b));

    // The rounded value already has the output's fraction bits, so selecting from bit 0 in the
    // output's type lines up the binary points. This block is needed with saturation too, where it
    // supplies the value that is not clamped.
    Block& wrap = createPrimBlock(
        mModel, PureValueRef(PureTupleValue::get(mCast.getName(), PureValueRef(StringValue::get("sel", mCtx)), mCtx)),
        A_BIT_SELECT_BLOCK);
    set(wrap, A_BIT_SELECT_BIT_OFFSET, numberName(0, mCtx));
    set(wrap, A_BIT_SELECT_OUTPUT_TYPE, outValue());
    connectInput(wrap, 0, rounded);
    Wire& wrapped = createPrimOutput(wrap);

    if (!saturate) {
      // Consumers must leave both wires before the cast goes, and groundClip still reads the
      // cast's name.
      mOut->replace(wrapped);
      if (mClip) mClip->replace(groundClip());
      delete &mCast;
      return;
    }
    buildClamp(inSigned, rounded, wrapped);
    delete &mCast;
  }

  // A compare of two inputs and the NOT of its result; the NOT's output.
  Wire& inverseCompare(const char* compareName, Wire& first, Wire& second) {
    // The inverse of first >= second is first < second, so the order of the arguments decides
    // which limit is tested. A value equal to a limit gives 0 and is not treated as clipped.
    Block& compare = createPrimBlock(mModel, formatName(compareName, mCast), A_CMP_GE_BLOCK);
    Wire& compared = createPrimOutput(compare);
    Block& inverse = createPrimBlock(mModel, mCast.getName(), A_NOT_BLOCK);
    connectInput(inverse, 0, compared);
    Wire& inverted = createPrimOutput(inverse);
    connectInput(compare, 0, first);
    connectInput(compare, 1, second);
    return inverted;
  }

  Wire& limitConstant(const char* name, const mpz_class& limit) {
    Block& constant = createPrimBlock(mModel, formatName(name, mCast), A_CONST_BLOCK);
    set(constant, A_CONST_TYPE, outValue());
    set(constant, A_CONST_VALUE, scaledNumber(limit, mOutFrac, mCtx));
    return createPrimOutput(constant);
  }

  void buildClamp(bool inSigned, Wire& rounded, Wire& wrapped) {
    struct Case {
      Wire* control;
      Wire* data;
    };
    // The low limit is never above 0, so an unsigned input needs no low case, and the high case
    // then takes index 0 instead of 1. The wrapped value comes last without a control, since it is
    // right whenever neither limit is passed.
    std::vector<Case> cases;
    if (inSigned) {
      Wire& low = limitConstant("%s_lconst", mLo);
      // 1 when the rounded value lies below the low limit.
      Wire& below = inverseCompare("%s_lcmp", rounded, low);
      cases.push_back({&below, &low});
    }
    Wire& high = limitConstant("%s_hconst", mHi);
    // 1 when the rounded value lies above the high limit.
    Wire& above = inverseCompare("%s_hcmp", high, rounded);
    cases.push_back({&above, &high});
    cases.push_back({nullptr, &wrapped});

    Block& select = createPrimBlock(mModel, formatName("%s_mux", mCast), A_SELECT_BLOCK);
    mOut->replace(createPrimOutput(select));
    if (mClip) mClip->replace(*Wire::create(select, A_SELECT_WIRE_VALID.get(mCtx)));
    const PureValueRef ctrlKey = A_SELECT_PORTKEY_CTRL.get(mCtx);
    const PureValueRef dataKey = A_SELECT_PORTKEY_DATA.get(mCtx);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      if (!c.control) {
        connectInput(select, A_SELECT_PORT_DEFAULT_DATA.get(mCtx), *c.data);
        continue;
      }
      const PureValueRef index = numberName(static_cast<int>(i), mCtx);
      connectInput(select, PureValueRef(PureTupleValue::get(ctrlKey, index, mCtx)), *c.control);
      connectInput(select, PureValueRef(PureTupleValue::get(dataKey, index, mCtx)), *c.data);
    }
  }

  Wire& constant(const std::string& name, const PureValueRef& value) {
    Block& block = createPrimBlock(mModel, name, A_CONST_BLOCK);
    set(block, A_CONST_TYPE, outValue());
    set(block, A_CONST_VALUE, value);
    return createPrimOutput(block);
  }

  // Every input bit is dropped: the result is 0, or for truncation of a
  // signed input one output step below 0 when the input is negative.
  void replaceByConstant(bool bySign, std::int64_t W) {
    Wire* clipSource = nullptr;
    // For example, a 4-bit signed input with 6 fraction bits cast to an integer has W = 4 and d =
    // 6. The pattern -3 means -3/64 and truncates to -1, while 5 means 5/64 and gives 0. The sign
    // bit alone decides, so it drives the select of a two-way mux.
    if (bySign) {
      Wire& zero = constant(formatName("%s_replace_zero_const", mCast), numberName(0, mCtx));
      // With saturation, a step below 0 that the output cannot hold (an
      // unsigned output, or a one-bit signed output under symmetric
      // saturation) is clamped to the low limit, and the clip flag tells.
      mpz_class negative = -1;
      const bool clampNegative = mSaturation != Saturation::NONE && negative < mLo;
      if (clampNegative) negative = mLo;
      Wire& allOnes = constant(formatName("%s_replace_allones_const", mCast), scaledNumber(negative, mOutFrac, mCtx));
      Block& sign = createPrimBlock(mModel, formatName("%s_msb_select", mCast), A_BIT_SELECT_BLOCK);
      set(sign, A_BIT_SELECT_BIT_OFFSET, int64Number(W - 1, mCtx));
      set(sign, A_BIT_SELECT_OUTPUT_TYPE, boolValue());
      connectInput(sign, 0, *mX);
      Wire& negativeInput = createPrimOutput(sign);
      Block& choice = createPrimBlock(mModel, formatName("%s_const_select_mux", mCast), A_MUX_BLOCK);
      mOut->replace(createPrimOutput(choice));
      connectInput(choice, A_MUX_PORT_SELECT.get(mCtx), negativeInput);
      connectInput(choice, 0, zero);
      connectInput(choice, 1, allOnes);
      // Only negative inputs are clamped here, so the sign bit doubles as the clip flag.
      if (clampNegative) clipSource = &negativeInput;
    } else {
      mOut->replace(constant(formatName("%s_replace_constant", mCast), numberName(0, mCtx)));
    }
    if (mClip) mClip->replace(clipSource ? *clipSource : groundClip());
    delete &mCast;
  }

  // The constant 0 that the clip wire's consumers read when the cast cannot
  // clip.
  Wire& groundClip() {
    Block& ground = createPrimBlock(mModel, internal::nameText(mCast) + "_gndClip", A_CONST_BLOCK);
    set(ground, A_CONST_VALUE, numberName(0, mCtx));
    set(ground, A_CONST_TYPE, boolValue());
    return createPrimOutput(ground);
  }

  // ---------------------------------------------------------------- reinterpreting

  // Brings the input to the output's width in front of the cast, which then
  // only relabels the pattern.
  void reinterpret() {
    const std::int64_t w = mOutType.isFloat() ? mOutType.floatBits() : mOutType.fixedBits();
    const std::int64_t W = mIn.isFloat() ? mIn.floatBits() : mIn.fixedBits();
    // Patterns of equal width need no adjusting, and the cast stays as it is.
    if (W == w) return;
    // A floating-point input is first read as an unsigned integer of its
    // width; the extension keeps the input's signedness and fraction bits.
    const bool extendSigned = mIn.isFixed() && mIn.isSigned();
    NumTypeSpec extension = NumTypeSpec::fixed(extendSigned, 1, 0);
    internal::setCheckedFixedBits(extension, w, mIn.fracBits());
    // An extension wider than a type can describe: the cast stays as it is.
    if (W < w && !extension.valid()) return;
    Wire* source = mX;
    // Converting a floating-point input directly would act on its value, not its pattern. The
    // extra cast reads a 32-bit float, say, as a 32-bit unsigned integer; its own two widths
    // agree, so decomposing it would change nothing.
    if (mIn.isFloat()) {
      Block& preCast = *Block::create(mModel, formatName("%s_preCast", mCast));
      connectInput(preCast, 0, *mX);
      set(preCast, A_BLOCK_TYPE, A_CAST_BLOCK);
      set(preCast, A_CAST_MODE, A_CAST_MODE_REINTERP);
      set(preCast, A_CAST_OUTPUT_TYPE, typeValue(NumTypeSpec::fixed(false, static_cast<int>(W), 0)));
      source = &createPrimOutput(preCast);
    }

    Wire* adjusted = nullptr;
    if (W < w) {
      // The same value with the pattern grown at the top: sign-extended for a
      // signed input, zero-extended otherwise.
      Block& pad = *Block::create(mModel, formatName("%s_extendPad", mCast));
      connectInput(pad, 0, *source);
      set(pad, A_BLOCK_TYPE, A_CAST_BLOCK);
      set(pad, A_CAST_MODE, A_CAST_MODE_CONVERT);
      set(pad, A_CAST_ROUNDING_MODE, A_ROUNDING_TRUNC);
      set(pad, A_CAST_SATURATE_MODE, A_SATURATE_NONE);
      set(pad, A_CAST_OUTPUT_TYPE, typeValue(extension));
      adjusted = &createPrimOutput(pad);
    } else {
      // The low w bits.
      Block& narrow = createPrimBlock(
          mModel, PureValueRef(PureTupleValue::get(mCast.getName(), PureValueRef(StringValue::get("sel", mCtx)), mCtx)),
          A_BIT_SELECT_BLOCK);
      set(narrow, A_BIT_SELECT_BIT_OFFSET, numberName(0, mCtx));
      set(narrow, A_BIT_SELECT_OUTPUT_TYPE, typeValue(NumTypeSpec::fixed(false, static_cast<int>(w), 0)));
      connectInput(narrow, 0, *source);
      adjusted = &createPrimOutput(narrow);
    }
    // The new blocks were connected to the old source first, so only now is the cast's input
    // moved. The cast itself survives, and consumers of its outputs need no change.
    connectInput(mCast, 0, *adjusted);
  }

  Block& mCast;
  Model& mModel;
  Context* mCtx;
  Wire* mOut = nullptr;
  Wire* mX = nullptr;
  Wire* mClip = nullptr;
  NumTypeSpec mIn;
  NumTypeSpec mOutType;
  // Set by convert before any limit constant is built; it scales mHi and mLo, which count output
  // steps, to real values.
  std::int64_t mOutFrac = 0;
  Saturation mSaturation = Saturation::NONE;
  // Computed only when saturation is on; otherwise both limits stay 0 and are not consulted.
  mpz_class mHi;
  mpz_class mLo;
};

} // namespace

// When this returns, the cast may no longer exist: fixed-point conversions delete it, whereas
// reinterpreting casts and conversions involving floating point keep it.
void CastDecomposeHandler::decompose(Block& cast, GlobalTypePass& types, const std::vector<const Block*>& chain) const {
  CastDecomposition(cast, types, chain).run();
}

} // namespace vorsk
