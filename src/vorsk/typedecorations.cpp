// State of the vector and aggregate decorations of types.

#include <algorithm>

#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"
#include "vorsk/vorskassert.h"

namespace vorsk {

// ------------------------------------------------------------ VectorDecorSpec

VectorDecorSpec::VectorDecorSpec(int len) : mValid(true) {
  if (len > 0) mVectors.push_back(len);
}

int VectorDecorSpec::vectorLength(std::size_t i) const {
  if (!mValid) return 0;
  return i < mVectors.size() ? mVectors[i] : 1;
}

int VectorDecorSpec::vectorLengthRev(std::size_t i) const {
  if (!mValid) return 0;
  if (i >= mVectors.size()) return 1;
  return mVectors[mVectors.size() - 1 - i];
}

std::int32_t VectorDecorSpec::elementCount() const {
  if (!mValid) return 0;
  std::int64_t count = 1;
  for (std::int32_t len : mVectors) {
    count *= len;
    // Shapes read from values are limited to this count; only layers added
    // one by one can exceed it.
    VORSK_ASSERT(count <= kMaxElementCount);
  }
  return static_cast<std::int32_t>(count);
}

std::int32_t VectorDecorSpec::elementIndex(const std::vector<int>& idx) const {
  if (!mValid || mVectors.empty()) return 0;
  VORSK_ASSERT(idx.size() >= mVectors.size());
  std::int64_t index = 0;
  std::int64_t stride = 1;
  for (std::size_t k = 0; k < mVectors.size(); ++k) {
    index += static_cast<std::int64_t>(idx[k]) * stride;
    stride *= mVectors[k];
  }
  return static_cast<std::int32_t>(index);
}

void VectorDecorSpec::invalidate() {
  mValid = false;
  mVectors.clear();
}

void VectorDecorSpec::setVector(int len) {
  mValid = true;
  mVectors.clear();
  if (len > 0) mVectors.push_back(len);
}

void VectorDecorSpec::addVector(int len) {
  if (!mValid) return;
  VORSK_ASSERT(len > 0);
  mVectors.push_back(len);
}

int VectorDecorSpec::removeVector() {
  if (mVectors.empty()) {
    invalidate();
    return 0;
  }
  int len = mVectors.back();
  mVectors.pop_back();
  return len;
}

void VectorDecorSpec::mergeVectors(const VectorDecorSpec& other) {
  if (!mValid) return;
  if (!other.mValid) {
    invalidate();
    return;
  }
  std::size_t n = std::min(mVectors.size(), other.mVectors.size());
  if (!std::equal(mVectors.begin(), mVectors.begin() + static_cast<std::ptrdiff_t>(n), other.mVectors.begin())) {
    invalidate();
    return;
  }
  if (other.mVectors.size() > mVectors.size()) mVectors = other.mVectors;
}

// ---------------------------------------------------------- AggregateTypeSpec

PureValueRef AggregateTypeSpec::at(std::size_t i) const {
  VORSK_ASSERT(i < size());
  return mTypes[i];
}

void AggregateTypeSpec::beginAggregate() {
  mState = AGGREGATE;
  mTypes.clear();
}

void AggregateTypeSpec::addType(PureValueRef type) {
  if (mState == AGGREGATE && type.valid())
    mTypes.push_back(std::move(type));
  else
    invalidate();
}

void AggregateTypeSpec::endAggregate() {
  if (mState != AGGREGATE || mTypes.empty()) invalidate();
}

void AggregateTypeSpec::invalidate() {
  mState = INVALID_STATE;
  mTypes.clear();
}

std::uint64_t AggregateTypeSpec::getFlatSize() const {
  Context* ctx = ContextMgr::get();
  std::uint64_t count = 0;
  for (const PureValueRef& member : mTypes) {
    AggregateTypeSpec nested(member, ctx);
    count += nested.isAggregate() ? nested.getFlatSize() : 1;
  }
  return count;
}

bool AggregateTypeSpec::isNestedAggregateSpec() const {
  if (!isAggregate()) return false;
  Context* ctx = ContextMgr::get();
  for (const PureValueRef& member : mTypes)
    if (AggregateTypeSpec(member, ctx).isAggregate()) return true;
  return false;
}

} // namespace vorsk
