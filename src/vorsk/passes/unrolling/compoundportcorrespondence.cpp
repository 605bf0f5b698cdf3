/*
 * Works out how a port of composite type (aggregate, vector, complex) splits into leaves, and
 * carries the resulting names to whoever still uses the old ones. A type info numbers the leaves
 * and turns a number into an index path; a mapping stores, per original port, the new name that
 * stands for a path, and composes with the mapping of a later step. A state item keeps mappings
 * per model, and a name resolver reads them to find the ports or wires behind an old name.
 * Separately, an updater gathers old and new names from its registered unrollers and rewrites the
 * schedule constraints when it is destroyed.
 */
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"

#include <climits>
#include <cstddef>
#include <utility>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/module_key_constants.h"
#include "vorsk/node.h"
#include "vorsk/static_string.h"
#include "vorsk/types.h"
#include "vorsk/vorskassert.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace vorsk {

using local_keys::L_COMPOUND_DECOR_INDEX_TAG;
using local_keys::L_COMPOUND_INDEX_TYPE_AGGREGATE;
using local_keys::L_COMPOUND_INDEX_TYPE_COMPLEX;
using local_keys::L_COMPOUND_INDEX_TYPE_VECTOR;
using local_keys::L_UNROLL_MAPPINGS_TAG;

namespace {

// A value of another kind gives null, and dynamic_cast passes a null pointer through as null, so
// callers need just one test on the result before reading items.
const PureTupleValue* asPureTuple(const PureValueRef& value) {
  return dynamic_cast<const PureTupleValue*>(value.get_ptr());
}

// Whether the value is the constant's interned value in the value's context.
bool isKey(const PureValueRef& value, const StaticString& constant) {
  // The validity test must come first, because the context is fetched through the value itself.
  return value.valid() && value.get_ptr() == constant.get(value->getContext()).get_ptr();
}

} // namespace

// Orders name keys through NameCmp rather than by address, so iteration order does not depend on
// where values were allocated. An empty reference sorts before every other value. Two references
// to the same object, two empty ones included, are equivalent, which keeps the order strict.
bool PureValueContentLess::operator()(const PureValueRef& lhs, const PureValueRef& rhs) const {
  if (lhs.get_ptr() == rhs.get_ptr()) return false;
  if (!lhs.valid()) return true;
  if (!rhs.valid()) return false;
  return NameCmp::less(lhs.get_ptr(), rhs.get_ptr());
}

// ================================================================ CompoundDecorIndex

CompoundDecorIndex::CompoundDecorIndex() = default;
CompoundDecorIndex::CompoundDecorIndex(const CompoundDecorIndex& other) = default;
CompoundDecorIndex& CompoundDecorIndex::operator=(const CompoundDecorIndex& other) = default;
CompoundDecorIndex::~CompoundDecorIndex() = default;

// Takes over a step list that is const from here on. Copies of an index can therefore share it,
// and operations that change a path build a new list instead.
CompoundDecorIndex::CompoundDecorIndex(std::shared_ptr<const Internal> internal) : mInternal(std::move(internal)) {}

// Every path starts here as one step, stored as two parallel vectors: the kind of the step in
// indexTypes and its position in indices. The two must stay the same length, since readers walk
// them with a single subscript and assert on the sizes.
CompoundDecorIndex CompoundDecorIndex::oneStep(std::int32_t type, std::int32_t index) {
  auto internal = std::make_shared<Internal>();
  internal->indexTypes.push_back(type);
  internal->indices.push_back(index);
  return CompoundDecorIndex(std::move(internal));
}

CompoundDecorIndex CompoundDecorIndex::createAggregateIndex(int i) { return oneStep(Internal::INDEX_AGGREGATE, i); }

CompoundDecorIndex CompoundDecorIndex::createVectorIndex(int i) { return oneStep(Internal::INDEX_VECTOR, i); }

// Complex parts are stored as plain positions, 0 for real and 1 for imaginary.
// getTopComplexIndices and the stored form rely on the same numbering.
CompoundDecorIndex CompoundDecorIndex::createComplexIndex(RealOrImaginary part) {
  return oneStep(Internal::INDEX_COMPLEX, part == REAL ? 0 : 1);
}

// Appends the steps of the other path below this one, so the outer index goes on the left: vector
// 3 << complex 1 gives the kinds (vector, complex) with positions (3, 1). The result is a fresh
// copy, and neither operand changes. Both operands must be valid.
CompoundDecorIndex CompoundDecorIndex::operator<<(const CompoundDecorIndex& other) const {
  VORSK_ASSERT(valid() && other.valid());
  auto joined = std::make_shared<Internal>(*mInternal);
  joined->indexTypes.insert(joined->indexTypes.end(), other.mInternal->indexTypes.begin(),
                            other.mInternal->indexTypes.end());
  joined->indices.insert(joined->indices.end(), other.mInternal->indices.begin(), other.mInternal->indices.end());
  return CompoundDecorIndex(std::move(joined));
}

bool CompoundDecorIndex::operator==(const CompoundDecorIndex& other) const {
  // Two invalid indices are equal, and an invalid one never equals a valid one. The step lists may
  // be read only after this test.
  if (!valid() || !other.valid()) return valid() == other.valid();
  return mInternal->indexTypes == other.mInternal->indexTypes && mInternal->indices == other.mInternal->indices;
}

// Strict order matching operator==: invalid sorts first, then the lists of step kinds are
// compared, and positions decide only between paths of the same kinds. Positions compare as
// numbers, so vector 2 comes before vector 10. A one-step vector path comes before any two-step
// vector path, because its kind list is a prefix of the other.
bool CompoundDecorIndex::operator<(const CompoundDecorIndex& other) const {
  if (!valid()) return other.valid();
  if (!other.valid()) return false;
  if (mInternal->indexTypes == other.mInternal->indexTypes) return mInternal->indices < other.mInternal->indices;
  return mInternal->indexTypes < other.mInternal->indexTypes;
}

// Collects the leading run of steps of one kind and stops at the first step of another. For the
// kinds (vector, vector, complex) with positions (2, 1, 0), asking for vector gives {2, 1}. When
// the path does not begin with the requested kind, the result is false and the caller's vector
// keeps its old content.
bool CompoundDecorIndex::getTopIndices(std::int32_t type, std::vector<int>& indices) const {
  if (!valid()) return false;
  VORSK_ASSERT(mInternal->indexTypes.size() == mInternal->indices.size());
  if (mInternal->indexTypes.empty() || mInternal->indexTypes.front() != type) return false;
  indices.clear();
  for (std::size_t i = 0; i < mInternal->indexTypes.size() && mInternal->indexTypes[i] == type; ++i)
    indices.push_back(mInternal->indices[i]);
  return true;
}

bool CompoundDecorIndex::getTopVectorIndices(std::vector<int>& indices) const {
  return getTopIndices(Internal::INDEX_VECTOR, indices);
}

bool CompoundDecorIndex::getTopAggregateIndices(std::vector<int>& indices) const {
  return getTopIndices(Internal::INDEX_AGGREGATE, indices);
}

// Looks at the first step alone, as a complex level has just two parts and no run to collect. On
// false, the caller's part is left unchanged.
bool CompoundDecorIndex::getTopComplexIndices(RealOrImaginary& part) const {
  if (!valid()) return false;
  VORSK_ASSERT(mInternal->indexTypes.size() == mInternal->indices.size());
  if (mInternal->indexTypes.empty() || mInternal->indexTypes.front() != Internal::INDEX_COMPLEX) return false;
  part = mInternal->indices.front() == 0 ? REAL : IMAGINARY;
  return true;
}

// Writes the path as a tuple of the tag followed by one (kind, position) pair per step, outermost
// first. Vector 3 then imaginary becomes (tag, (vector, 3), (complex, 1)). fromValue reads exactly
// this layout, so the two must change together. An invalid index becomes an empty reference.
PureValueRef CompoundDecorIndex::toValue() const {
  if (!valid()) return PureValueRef();
  Context* ctx = ContextMgr::get();
  std::vector<PureValueRef> items{L_COMPOUND_DECOR_INDEX_TAG.get(ctx)};
  VORSK_ASSERT(mInternal->indexTypes.size() == mInternal->indices.size());
  for (std::size_t i = 0; i < mInternal->indexTypes.size(); ++i) {
    const std::int32_t indexType = mInternal->indexTypes[i];
    const StaticString* kind = &L_COMPOUND_INDEX_TYPE_COMPLEX;
    if (indexType == Internal::INDEX_AGGREGATE)
      kind = &L_COMPOUND_INDEX_TYPE_AGGREGATE;
    else if (indexType == Internal::INDEX_VECTOR)
      kind = &L_COMPOUND_INDEX_TYPE_VECTOR;
    else
      VORSK_ASSERT(indexType == internal::CompoundDecorIndexInternal::INDEX_COMPLEX);
    items.push_back(PureTupleValue::get(kind->get(ctx), NumberValue::get(mInternal->indices[i], ctx), ctx));
  }
  return PureTupleValue::get(items, ctx);
}

// Reads back what toValue writes and returns an invalid index for any deviation: a wrong tag, a
// step that is not a pair, an unknown kind or a position that is not an integer. No partly read
// path gets out, because the step list is handed over only after the last step. The tag alone
// yields a path with no steps, not the default-constructed index.
CompoundDecorIndex CompoundDecorIndex::fromValue(PureValueRef value) {
  const PureTupleValue* tuple = asPureTuple(value);
  if (!tuple || tuple->size() == 0 || !isKey(tuple->maybeAt(0), L_COMPOUND_DECOR_INDEX_TAG))
    return CompoundDecorIndex();
  auto internal = std::make_shared<Internal>();
  for (std::size_t i = 1; i < tuple->size(); ++i) {
    const PureTupleValue* step = asPureTuple(tuple->maybeAt(i));
    if (!step || step->size() != 2) return CompoundDecorIndex();
    const PureValueRef indexTypeValue = step->maybeAt(0);
    const bool aggregate = isKey(indexTypeValue, L_COMPOUND_INDEX_TYPE_AGGREGATE);
    const bool vector = isKey(indexTypeValue, L_COMPOUND_INDEX_TYPE_VECTOR);
    const bool complex = isKey(indexTypeValue, L_COMPOUND_INDEX_TYPE_COMPLEX);
    if (!aggregate && !vector && !complex) return CompoundDecorIndex();
    const NumberValue* number = dynamic_cast<const NumberValue*>(step->maybeAt(1).get_ptr());
    // isInt is tested before toInt because the number comes from stored data and need not be an
    // integer.
    if (!number || !number->isInt()) return CompoundDecorIndex();
    // Stored forms come from design files: a position that no element can
    // have would name nothing and is refused like any other malformed form.
    const int position = number->toInt();
    if (position < 0 || (complex && position > 1)) return CompoundDecorIndex();

    std::int32_t type = Internal::INDEX_COMPLEX;
    if (aggregate) {
      type = Internal::INDEX_AGGREGATE;
    } else if (vector) {
      type = Internal::INDEX_VECTOR;
    } else {
      VORSK_ASSERT(indexTypeValue == L_COMPOUND_INDEX_TYPE_COMPLEX);
    }
    internal->indexTypes.push_back(type);
    internal->indices.push_back(position);
  }
  return CompoundDecorIndex(std::move(internal));
}

// ================================================================ CompoundTypeInfo

namespace internal {

// Each element starts as a leaf of deep size 1. mIndexDeepSize caches the number of leaves under
// each element and is raised when a level is attached. The clamp keeps a negative size from
// turning into a huge unsigned vector length.
CompoundTypeInfoImpl::CompoundTypeInfoImpl(CompoundType type, int size)
    : mSize(size), mType(type), mIndexDeepSize(size > 0 ? static_cast<std::size_t>(size) : 0, 1) {}

// Turns an element number of one level into a one-step path of that level's kind. A complex level
// accepts just 0 and 1.
CompoundDecorIndex CompoundTypeInfoImpl::makeIndex(int i, CompoundType type) const {
  if (type == TYPE_AGGREGATE) return CompoundDecorIndex::createAggregateIndex(i);
  if (type == TYPE_VECTOR) return CompoundDecorIndex::createVectorIndex(i);
  VORSK_ASSERT(type == TYPE_COMPLEX);
  VORSK_ASSERT(i==0 || i==1);
  return CompoundDecorIndex::createComplexIndex(i == 0 ? CompoundDecorIndex::REAL : CompoundDecorIndex::IMAGINARY);
}

// Finds the element of this level that contains a leaf, by summing the cached leaf counts from the
// left. With counts {2, 3, 1}, leaf 4 is in element 1, since 4 is not below 2 but is below 2 + 3.
// A position at or past the total runs off the last element and trips the range assertion.
int CompoundTypeInfoImpl::deepToShallow(int deepIndex) const {
  // A negative position lies in no element.
  VORSK_ASSERT(deepIndex >= 0);
  std::int64_t base = 0;
  for (int shallowIndexTesting = 0;; ++shallowIndexTesting) {
    VORSK_ASSERT(shallowIndexTesting >= 0 && shallowIndexTesting < mSize);
    const std::int32_t deepStepSize = mIndexDeepSize[static_cast<std::size_t>(shallowIndexTesting)];
    // The base is 64 bits wide, so adding a step to it cannot overflow even close to the 32-bit
    // limit on leaf counts.
    if (deepIndex < base + deepStepSize) return shallowIndexTesting;
    VORSK_ASSERT(deepStepSize > 0);
    base += deepStepSize;
  }
}

// Number of the first leaf under an element, which is the sum of the leaf counts to its left: 5
// for element 2 with counts {2, 3, 1}. Subtracting it turns a position in this level into one in
// the level below. The narrowing to int relies on the leaf total staying within 32 bits.
int CompoundTypeInfoImpl::deepBase(int shallowIndex) const {
  std::int64_t base = 0;
  for (int i = 0; i < shallowIndex; ++i) base += mIndexDeepSize[static_cast<std::size_t>(i)];
  return static_cast<int>(base);
}

// Reads the cached counts and does not descend, so a change to a lower level shows here only if
// the counts of all levels above it were updated too.
int CompoundTypeInfoImpl::deepSize() const {
  std::int64_t total = 0;
  for (std::int32_t entry : mIndexDeepSize) total += entry;
  return static_cast<int>(total);
}

// Shallow positions count the elements of this level, deep ones count leaves through all levels.
// For a vector of 2 complex elements, shallow 1 gives (vector 1). Deep 3 lies in element 1, whose
// first leaf is 2, so the remaining position 1 gives (vector 1, complex 1).
CompoundDecorIndex CompoundTypeInfoImpl::fromIntIndex(int position, bool deep) const {
  if (!deep) {
    const int intIndex = position;
    VORSK_ASSERT(intIndex >= 0 && intIndex < mSize);
    return makeIndex(intIndex, mType);
  }
  const int shallowIndex = deepToShallow(position);
  const CompoundDecorIndex step = makeIndex(shallowIndex, mType);
  auto it = mLevelsBelow.find(shallowIndex);
  if (it == mLevelsBelow.end()) {
    // An element without a level below must be a single leaf. A larger count would mean that the
    // cache and the level map have drifted apart.
    VORSK_ASSERT(mIndexDeepSize[shallowIndex] == 1);
    return step;
  }
  return step << it->second.getIndexDeep(position - deepBase(shallowIndex));
}

bool CompoundTypeInfoImpl::hasLevelBelow(int i) const { return mLevelsBelow.count(i) != 0; }

// An invalid result means that the element is a leaf; it is not an error. An element number
// outside the level asserts instead.
CompoundTypeInfo CompoundTypeInfoImpl::getLevelBelow(int intIndex) const {
  VORSK_ASSERT(intIndex >= 0 && intIndex < mSize);
  auto it = mLevelsBelow.find(intIndex);
  return it == mLevelsBelow.end() ? CompoundTypeInfo() : it->second;
}

// Gives access to the stored level itself and not to a copy, so that the deep setLevelBelow can
// unshare and change it in place. The element must already have a level.
CompoundTypeInfo* CompoundTypeInfoImpl::getLevelBelowPtr(int i) {
  auto it = mLevelsBelow.find(i);
  VORSK_ASSERT(it != mLevelsBelow.end());
  return &it->second;
}

void CompoundTypeInfoImpl::setLevelBelow(int intIndex, const CompoundTypeInfo& below,
                                         const CompoundTypeInfoImpl& belowImpl) {
  VORSK_ASSERT(intIndex >= 0 && intIndex < mSize);
  // Replaces any level already attached here. The level and its cached leaf count are set
  // together, so belowImpl has to be the implementation of below itself. The counts of levels
  // further out are the caller's task.
  mLevelsBelow.insert_or_assign(intIndex, below);
  mIndexDeepSize[static_cast<std::size_t>(intIndex)] = belowImpl.deepSize();
}

} // namespace internal

namespace {

using Impl = internal::CompoundTypeInfoImpl;

// Leaf counts above this do not fit the 32-bit positions of a type info.
constexpr std::int64_t kMaxLeaves = INT32_MAX;

// Saturating addition: anything above the limit becomes kMaxLeaves + 1. Both inputs are at most
// that value, so the 64-bit sum cannot overflow however many members are added up.
std::int64_t cappedSum(std::int64_t a, std::int64_t b) { return a + b > kMaxLeaves ? kMaxLeaves + 1 : a + b; }

// Puts the sizes in the order that nestedVectors expects, with the outermost level at the front.
std::vector<int> outermostFirst(const VectorDecorSpec& spec) {
  std::vector<int> sizes;
  for (std::uint64_t i = 0; i < spec.vectorDepth(); ++i) sizes.push_back(spec.vectorLengthRev(i));
  return sizes;
}

// Declared ahead because it and aggregateLeafCount call each other for aggregates nested in
// aggregates.
std::int64_t leafCount(const PureValueRef& value, bool full, Context* ctx);

// The number of leaves of the shape that the aggregate factory builds of a
// spec, capped just above the limit.
std::int64_t aggregateLeafCount(const AggregateTypeSpec& aggregate, bool full, Context* ctx) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < aggregate.size(); ++i) {
    const PureValueRef member = aggregate.at(i);
    // A full count follows every member down to its scalars. Otherwise just nested aggregates are
    // opened, and any other member counts as one leaf. An aggregate of a 4-element vector and a
    // scalar has 5 leaves when full and 2 when not. The branches must match those of
    // CompoundTypeInfoBuild::aggregate, or the limit would be checked against a different shape.
    if (full) {
      count = cappedSum(count, leafCount(member, true, ctx));
    } else {
      AggregateTypeSpec memberSpec(member, ctx);
      count = cappedSum(count, memberSpec.isAggregate() ? aggregateLeafCount(memberSpec, false, ctx) : 1);
    }
  }
  return count;
}

// The number of leaves of the shape that createFromValue builds of a type
// value (1 for a scalar), capped just above the limit.
std::int64_t leafCount(const PureValueRef& value, bool full, Context* ctx) {
  AggregateTypeSpec aggregate(value, ctx);
  // Aggregate is tested before vector and complex, in the same order as in
  // CompoundTypeInfoBuild::fromValue, so that both see the same shape.
  if (aggregate.isAggregate()) return aggregateLeafCount(aggregate, full, ctx);
  VectorDecorSpec vector(value, ctx);
  if (vector.isVector()) {
    std::int64_t count = vector.elementCount();
    // A vector of complex elements carries both decorations, and each element then holds two
    // leaves: 8 complex elements count as 16.
    if (ComplexDecorSpec(value, ctx).isComplex()) count *= 2;
    return count > kMaxLeaves ? kMaxLeaves + 1 : count;
  }
  return ComplexDecorSpec(value, ctx).isComplex() ? 2 : 1;
}

} // namespace

// Builders shared by the factories; they trust their arguments' leaf counts.
struct CompoundTypeInfoBuild {
  // Nested vector levels, the first size outermost; every element of a level
  // shares the level below, and the innermost elements share leafLevel when
  // it is valid.
  static CompoundTypeInfo nestedVectors(const std::vector<int>& sizes, const CompoundTypeInfo& leafLevel) {
    // Builds from the inside out, because attaching a level copies its leaf count into the level
    // above, so the lower one must be complete first. The sizes {2, 3} give a vector of 3, then a
    // vector of 2 with counts {3, 3}, where leaf 4 is path (1, 1). The list must not be empty.
    CompoundTypeInfo level = CompoundTypeInfo::createVectorInfo(sizes.back());
    if (leafLevel.valid())
      for (int i = 0; i < sizes.back(); ++i) level.mImpl->setLevelBelow(i, leafLevel, *leafLevel.mImpl);
    for (std::size_t k = sizes.size() - 1; k-- > 0;) {
      CompoundTypeInfo outer = CompoundTypeInfo::createVectorInfo(sizes[k]);
      // Each element receives a copy of the same info, so all of them share one implementation.
      // This saves memory, and it is why a later change must unshare a level before writing to it.
      for (int i = 0; i < sizes[k]; ++i) outer.mImpl->setLevelBelow(i, level, *level.mImpl);
      level = outer;
    }
    return level;
  }

  // Builds the level for the members and recurses where a member has structure of its own. Without
  // full, vector and complex members stay leaves of the result.
  static CompoundTypeInfo aggregate(const AggregateTypeSpec& spec, bool full, Context* ctx) {
    CompoundTypeInfo level = CompoundTypeInfo::createAggregateTypeInfo(static_cast<int>(spec.size()));
    for (std::size_t i = 0; i < spec.size(); ++i) {
      const PureValueRef member = spec.at(i);
      CompoundTypeInfo below;
      if (full) {
        below = fromValue(member, ctx);
      } else {
        AggregateTypeSpec memberSpec(member, ctx);
        if (memberSpec.isAggregate()) below = aggregate(memberSpec, false, ctx);
      }
      // An invalid level stands for a scalar member, or for one that is not opened, and leaves
      // that element as the single leaf it was created as.
      if (below.valid()) level.mImpl->setLevelBelow(static_cast<int>(i), below, *below.mImpl);
    }
    return level;
  }

  // A scalar gives an invalid info, since there is no level to describe. The recursion in
  // aggregate reads this as a leaf.
  static CompoundTypeInfo fromValue(const PureValueRef& value, Context* ctx) {
    AggregateTypeSpec aggregateSpec(value, ctx);
    if (aggregateSpec.isAggregate()) return aggregate(aggregateSpec, true, ctx);
    VectorDecorSpec vectorSpec(value, ctx);
    if (vectorSpec.isVector()) {
      // The complex level below every leaf is the one that a deep walk
      // attaching a new complex level at each leaf gives; built directly, the
      // leaves share it.
      const bool complex = ComplexDecorSpec(value, ctx).isComplex();
      return nestedVectors(outermostFirst(vectorSpec),
                           complex ? CompoundTypeInfo::createComplexInfo() : CompoundTypeInfo());
    }
    if (ComplexDecorSpec(value, ctx).isComplex()) return CompoundTypeInfo::createComplexInfo();
    return CompoundTypeInfo();
  }
};

CompoundTypeInfo::CompoundTypeInfo() = default;
CompoundTypeInfo::CompoundTypeInfo(std::shared_ptr<internal::CompoundTypeInfoImpl> impl) : mImpl(std::move(impl)) {}
CompoundTypeInfo::CompoundTypeInfo(const CompoundTypeInfo& other) = default;
CompoundTypeInfo& CompoundTypeInfo::operator=(const CompoundTypeInfo& other) = default;
CompoundTypeInfo::~CompoundTypeInfo() = default;

// Copy on write: copies of a type info share one implementation until one of them is about to
// change. The clone copies the map of lower levels but still shares the implementations in it, so
// a change further down must repeat this call at each level it passes through. An empty info stays
// empty.
void CompoundTypeInfo::cloneImplIfRequired() {
  if (mImpl && mImpl.use_count() != 1) mImpl = std::make_shared<Impl>(*mImpl);
}

CompoundTypeInfo CompoundTypeInfo::createVectorInfo(int n) {
  VORSK_ASSERT(n >= 0);
  return CompoundTypeInfo(std::make_shared<Impl>(Impl::TYPE_VECTOR, n));
}

// Multiplies the sizes first, so that a shape with too many leaves is refused with an invalid info
// before anything is built. The sizes {65536, 65536} would need 2^32 leaves and are refused.
// Capping the product at each step keeps it far below the 64-bit range. A negative size is refused
// too, but an empty list asserts.
CompoundTypeInfo CompoundTypeInfo::createVectorInfo(std::vector<int> sizes) {
  VORSK_ASSERT(sizes.size() > 0);
  std::int64_t count = 1;
  for (int size : sizes) {
    if (size < 0) return CompoundTypeInfo();
    count = count * size > kMaxLeaves ? kMaxLeaves + 1 : count * size;
  }
  if (count > kMaxLeaves) return CompoundTypeInfo();
  return CompoundTypeInfoBuild::nestedVectors(sizes, CompoundTypeInfo());
}

// A spec that is not a vector gives an invalid info and does not assert, so callers can pass the
// spec of any type and test the result.
CompoundTypeInfo CompoundTypeInfo::createVectorInfo(const VectorDecorSpec& spec) {
  if (!spec.valid() || !spec.isVector()) return CompoundTypeInfo();
  if (spec.vectorDepth() == 1) return createVectorInfo(spec.vectorLength(0));
  return createVectorInfo(outermostFirst(spec));
}

CompoundTypeInfo CompoundTypeInfo::createComplexInfo() {
  return CompoundTypeInfo(std::make_shared<Impl>(Impl::TYPE_COMPLEX, 2));
}

CompoundTypeInfo CompoundTypeInfo::createAggregateTypeInfo(int n) {
  VORSK_ASSERT(n >= 0);
  return CompoundTypeInfo(std::make_shared<Impl>(Impl::TYPE_AGGREGATE, n));
}

// The leaves are counted before building, as the cached counts are 32 bits wide. A shape above the
// limit gives an invalid info.
CompoundTypeInfo CompoundTypeInfo::createAggregateTypeInfo(const AggregateTypeSpec& spec, bool full) {
  Context* ctx = ContextMgr::get();
  if (aggregateLeafCount(spec, full, ctx) > kMaxLeaves) return CompoundTypeInfo();
  return CompoundTypeInfoBuild::aggregate(spec, full, ctx);
}

// An invalid result has two meanings: the type is a scalar with nothing to unroll, or it has more
// leaves than a type info can number. Callers have to test for it before using accessors such as
// size, which assert on an empty info.
CompoundTypeInfo CompoundTypeInfo::createFromValue(PureValueRef typeValue) {
  Context* ctx = ContextMgr::get();
  if (leafCount(typeValue, true, ctx) > kMaxLeaves) return CompoundTypeInfo();
  return CompoundTypeInfoBuild::fromValue(typeValue, ctx);
}

// Counts the leaves through all levels, while size_shallow counts the elements of the top level. A
// vector of 4 complex elements has 8 and 4.
int CompoundTypeInfo::size() const {
  VORSK_ASSERT(mImpl);
  return mImpl->deepSize();
}

int CompoundTypeInfo::size_shallow() const {
  VORSK_ASSERT(mImpl);
  return mImpl->mSize;
}

bool CompoundTypeInfo::topLevelIsAggregate() const {
  VORSK_ASSERT(mImpl);
  return mImpl->mType == Impl::TYPE_AGGREGATE;
}

bool CompoundTypeInfo::topLevelIsVector() const {
  VORSK_ASSERT(mImpl);
  return mImpl->mType == Impl::TYPE_VECTOR;
}

bool CompoundTypeInfo::topLevelIsComplex() const {
  VORSK_ASSERT(mImpl);
  return mImpl->mType == Impl::TYPE_COMPLEX;
}

CompoundDecorIndex CompoundTypeInfo::getIndexShallow(int i) const {
  VORSK_ASSERT(mImpl);
  return mImpl->fromIntIndex(i, false);
}

CompoundDecorIndex CompoundTypeInfo::getIndexDeep(int d) const {
  VORSK_ASSERT(mImpl);
  return mImpl->fromIntIndex(d, true);
}

CompoundTypeInfo CompoundTypeInfo::getLevelBelow(int i) const {
  VORSK_ASSERT(mImpl);
  return mImpl->getLevelBelow(i);
}

// Iterates over leaf numbers and computes the path anew on each dereference. The iterator keeps a
// pointer to this object and not a copy, so the object must stay alive and in place while the
// iterator is in use.
CompoundTypeInfo::iterator CompoundTypeInfo::begin() const {
  VORSK_ASSERT(valid());
  return iterator(boost::counting_iterator<int>(0), FromIntIndexFunc(this, true));
}

CompoundTypeInfo::iterator CompoundTypeInfo::end() const {
  VORSK_ASSERT(valid());
  VORSK_ASSERT(mImpl);
  // The end position is the leaf count at this moment. Attaching a level during a walk changes the
  // count, so an end iterator taken earlier must be fetched again.
  return iterator(boost::counting_iterator<int>(size()), FromIntIndexFunc(this, true));
}

CompoundTypeInfo::iterator CompoundTypeInfo::begin_shallow() const {
  VORSK_ASSERT(valid());
  return iterator(boost::counting_iterator<int>(0), FromIntIndexFunc(this, false));
}

CompoundTypeInfo::iterator CompoundTypeInfo::end_shallow() const {
  VORSK_ASSERT(valid());
  VORSK_ASSERT(mImpl);
  return iterator(boost::counting_iterator<int>(mImpl->mSize), FromIntIndexFunc(this, false));
}

CompoundTypeInfo::ShallowIterationProxy CompoundTypeInfo::shallowIteration() const {
  return ShallowIterationProxy(this);
}

void CompoundTypeInfo::setLevelBelow(int i, CompoundTypeInfo below) {
  VORSK_ASSERT(mImpl);
  VORSK_ASSERT(below.valid());
  // Besides protecting other copies, this handles a level attached to itself: the by-value
  // parameter then shares this implementation, so a clone is made and the structure cannot become
  // its own child.
  cloneImplIfRequired();
  // The top level's leaf count must stay within 32 bits (the element's
  // range is checked where the level is set).
  const bool inRange = i >= 0 && i < mImpl->mSize;
  const std::int64_t replaced = inRange ? mImpl->mIndexDeepSize[static_cast<std::size_t>(i)] : 0;
  // The old leaves of the element go and the new ones come. In a 4-element vector, putting a
  // complex level on a plain element gives 4 - 1 + 2 = 5. An element that already had a level
  // gives up all its leaves, not just one.
  const std::int64_t grownSize = static_cast<std::int64_t>(size()) - replaced + below.size();
  VORSK_ASSERT(grownSize <= kMaxLeaves);
  mImpl->setLevelBelow(i, below, *below.mImpl);
}

// Attaches a level at the leaf the iterator stands on and returns an iterator just past the new
// leaves, so a loop can refine a shape while walking it and does not visit what it just added. The
// iterator should come from this same object, because the returned one reuses its functor and with
// it the pointer to the type info.
CompoundTypeInfo::iterator CompoundTypeInfo::setLevelBelow(iterator it, CompoundTypeInfo below) {
  VORSK_ASSERT(mImpl);
  VORSK_ASSERT(below.valid());
  const FromIntIndexFunc functor = it.functor();
  const int intIndex = *it.base();
  const int belowSize = below.size();
  // The element replaced is a leaf, so the leaf count grows by the new
  // level's size less one and must stay within 32 bits.
  const std::int64_t grownSize = static_cast<std::int64_t>(size()) - 1 + belowSize;
  VORSK_ASSERT(grownSize <= kMaxLeaves);
  cloneImplIfRequired();

  if (!functor.isDeep()) {
    // A shallow walk can also stand on an element that has a level already. Just a leaf may be
    // refined, because the leaf count above was computed for replacing one leaf.
    VORSK_ASSERT(mImpl->hasLevelBelow(intIndex) == false);
    mImpl->setLevelBelow(intIndex, below, *below.mImpl);
    return iterator(boost::counting_iterator<int>(intIndex + 1), functor);
  }

  Impl* current = mImpl.get();
  int remaining = intIndex;
  for (;;) {
    // Descends until the position lands on an element without a level below. In a vector of 2
    // vectors of 2, leaf 2 lies in outer element 1; its base 2 is subtracted, and the inner vector
    // is searched for leaf 0.
    const int shallowIndex = current->deepToShallow(remaining);
    if (!current->hasLevelBelow(shallowIndex)) {
      current->setLevelBelow(shallowIndex, below, *below.mImpl);
      break;
    }
    remaining -= current->deepBase(shallowIndex);
    // Each level passed on the way down caches the leaves beneath it, so its count grows by the
    // same amount as the level that is changed. Without this, later position lookups in the outer
    // levels would be off.
    current->mIndexDeepSize[static_cast<std::size_t>(shallowIndex)] += belowSize - 1;
    CompoundTypeInfo* currentLevel = current->getLevelBelowPtr(shallowIndex);
    // Sibling elements often share one implementation, so the level is unshared before the next
    // turn writes to it. Otherwise attaching a level under one element would show up under the
    // others. Cloning the parent also adds a reference to each lower level, which makes this test
    // trigger there too.
    currentLevel->cloneImplIfRequired();
    VORSK_ASSERT(currentLevel->mImpl);
    current = currentLevel->mImpl.get();
  }
  // In a vector of 3, attaching a complex level at leaf 1 turns the counts into {1, 2, 1}. The
  // returned position 1 + 2 = 3 is the old element 2.
  return iterator(boost::counting_iterator<int>(intIndex + belowSize), functor);
}

// A default-constructed functor has no type info and may be assigned to, but calling it asserts.
CompoundTypeInfo::FromIntIndexFunc::FromIntIndexFunc() : mTypeInfo(nullptr), mDeep(false) {}

CompoundTypeInfo::FromIntIndexFunc::FromIntIndexFunc(const CompoundTypeInfo* typeInfo, bool deep)
    : mTypeInfo(typeInfo), mDeep(deep) {}

CompoundDecorIndex CompoundTypeInfo::FromIntIndexFunc::operator()(int position) const {
  VORSK_ASSERT(mTypeInfo != NULL);
  return mDeep ? mTypeInfo->getIndexDeep(position) : mTypeInfo->getIndexShallow(position);
}

// ================================================================ UnrollMappings

UnrollMappings::UnrollMappings() : mValid(true) {}
UnrollMappings::UnrollMappings(const UnrollMappings& other) = default;
UnrollMappings& UnrollMappings::operator=(const UnrollMappings& other) = default;
UnrollMappings::~UnrollMappings() = default;

// An unrolled name belongs to one original port and one index. Adding the same triple again is
// harmless, but giving a name already in use to another port or index trips the assertion.
// mMappedNames holds the names in use, so the check does not have to search all ports.
void UnrollMappings::addMapping(PureValueRef originalPortName, CompoundDecorIndex index, PureValueRef mappedPortName) {
  if (mMappedNames.count(mappedPortName))
    VORSK_ASSERT(mPortMapping[originalPortName][index] == mappedPortName);
  mPortMapping[originalPortName][index] = mappedPortName;
  mMappedNames.insert(mappedPortName);
}

// An empty reference means that the port or the index is not mapped. The lookup goes through find
// so that a query on a const mapping adds no entries.
PureValueRef UnrollMappings::getUnrolledPortName(PureValueRef originalPortName, CompoundDecorIndex index) const {
  auto port = mPortMapping.find(originalPortName);
  if (port == mPortMapping.end()) return PureValueRef();
  auto entry = port->second.find(index);
  return entry == port->second.end() ? PureValueRef() : entry->second;
}

// Returns an empty list for an unknown port and leaves out empty names, so a caller can use each
// returned name directly.
std::vector<PureValueRef> UnrollMappings::getUnrolledPortNameList(PureValueRef originalPortName) const {
  std::vector<PureValueRef> names;
  auto port = mPortMapping.find(originalPortName);
  if (port == mPortMapping.end()) return names;
  for (const auto& [index, name] : port->second)
    if (name.valid()) names.push_back(name);
  return names;
}

// Composes two successive unrolling steps into one that leads from the first names to the last. If
// this maps port a at vector 0 to a0, and later maps a0 at complex 1 to a0im, the result maps a at
// (vector 0, complex 1) to a0im. Names that the later step does not split are kept as they are.
UnrollMappings UnrollMappings::operator<<(const UnrollMappings& later) const {
  UnrollMappings result;
  for (const auto& [oldName, entries] : mPortMapping) {
    for (const auto& [index, mapped] : entries) {
      auto further = later.mPortMapping.find(mapped);
      if (further == later.mPortMapping.end()) {
        result.addMapping(oldName, index, mapped);
        continue;
      }
      for (const auto& [laterIndex, laterName] : further->second)
        result.addMapping(oldName, index << laterIndex, laterName);
    }
  }
  for (const auto& [laterOld, entries] : later.mPortMapping) {
    // Ports that only the later step touched are carried over. Those already reached through a
    // name of this mapping were composed above; adding them again under the intermediate name
    // would give one unrolled name two owners and trip the assertion in addMapping. A port that
    // this mapping has itself replaced is left out as well.
    if (mPortMapping.count(laterOld) || mMappedNames.count(laterOld)) continue;
    for (const auto& [index, name] : entries) result.addMapping(laterOld, index, name);
  }
  return result;
}

// Layout: the tag, then one pair per original port of its name and a tuple of (index, unrolled
// name) pairs. fromValue depends on this nesting.
PureValueRef UnrollMappings::toValue() const {
  Context* ctx = ContextMgr::get();
  std::vector<PureValueRef> items{L_UNROLL_MAPPINGS_TAG.get(ctx)};
  for (const auto& [oldName, entries] : mPortMapping) {
    std::vector<PureValueRef> pairs;
    for (const auto& [index, name] : entries) pairs.push_back(PureTupleValue::get(index.toValue(), name, ctx));
    items.push_back(PureTupleValue::get(oldName, PureTupleValue::get(pairs, ctx), ctx));
  }
  return PureTupleValue::get(items, ctx);
}

// Reads the layout written by toValue. On malformed input, mValid is cleared and the entries read
// so far remain in the result, so a caller must test validity before using them.
UnrollMappings UnrollMappings::fromValue(PureValueRef value) {
  UnrollMappings result;
  const PureTupleValue* tuple = asPureTuple(value);
  if (!tuple || tuple->size() == 0 || !isKey(tuple->maybeAt(0), L_UNROLL_MAPPINGS_TAG)) {
    result.mValid = false;
    return result;
  }
  for (std::size_t i = 1; i < tuple->size(); ++i) {
    const PureTupleValue* port = asPureTuple(tuple->maybeAt(i));
    // The size is checked before item 1 is read, and both a wrong size and a second item that is
    // no tuple end in the same null test.
    const PureTupleValue* entries = port && port->size() == 2 ? asPureTuple(port->maybeAt(1)) : nullptr;
    if (!entries) {
      result.mValid = false;
      return result;
    }
    const PureValueRef oldName = port->maybeAt(0);
    for (const PureValueRef& entryValue : *entries) {
      const PureTupleValue* entry = asPureTuple(entryValue);
      if (!entry || entry->size() != 2) {
        result.mValid = false;
        return result;
      }
      // An index that does not read back, or an unrolled name that another
      // element already holds, would end the run in a later composition:
      // such a form is refused like any malformed one.
      const CompoundDecorIndex index = CompoundDecorIndex::fromValue(entry->maybeAt(0));
      const PureValueRef name = entry->maybeAt(1);
      bool nameHeldElsewhere = false;
      // A name seen before is accepted only as an exact repeat, with the same port, index and
      // name. If a0 is held by port a at vector 0, the same entry may come again, but a0 under
      // port b is refused.
      if (result.mMappedNames.count(name)) {
        auto held = result.mPortMapping.find(oldName);
        nameHeldElsewhere = held == result.mPortMapping.end() || !held->second.count(index) ||
                            !(held->second.at(index) == name);
      }
      if (!index.valid() || nameHeldElsewhere) {
        result.mValid = false;
        return result;
      }
      result.mPortMapping[oldName][index] = name;
      result.mMappedNames.insert(name);
    }
  }
  return result;
}

// ================================================================ boundary state item

const std::string BoundaryUnrollMappingStateItem::sName = "BoundaryUnrollMappingStateItem";
BoundaryUnrollMappingStateItem::BoundaryUnrollMappingStateItem() = default;
BoundaryUnrollMappingStateItem::BoundaryUnrollMappingStateItem(const BoundaryUnrollMappingStateItem&) = default;
BoundaryUnrollMappingStateItem& BoundaryUnrollMappingStateItem::operator=(const BoundaryUnrollMappingStateItem&) =
    default;
BoundaryUnrollMappingStateItem::~BoundaryUnrollMappingStateItem() = default;

// Gives out a raw heap object that this class keeps no record of.
PassSchedulerStateItem* BoundaryUnrollMappingStateItem::create() { return new BoundaryUnrollMappingStateItem(); }

std::string BoundaryUnrollMappingStateItem::getName() { return sName; }

namespace {
// A model without an entry gives an empty mapping that still counts as valid, so callers cannot
// tell "nothing unrolled" from "never set" and do not need to.
UnrollMappings mappingsOf(const std::map<const Model*, UnrollMappings>& mappings, const Model* model) {
  auto it = mappings.find(model);
  return it == mappings.end() ? UnrollMappings() : it->second;
}
} // namespace

UnrollMappings BoundaryUnrollMappingStateItem::getInputUnrollMapping(const Model* model) const {
  return mappingsOf(mInputMappings, model);
}

UnrollMappings BoundaryUnrollMappingStateItem::getOutputUnrollMapping(const Model* model) const {
  return mappingsOf(mOutputMappings, model);
}

// Replaces the model's whole mapping and does not merge. After a further unrolling step, the
// caller must join the old and new mappings with operator<< before storing them. The key is the
// model's address, so an entry has meaning only as long as that model exists.
void BoundaryUnrollMappingStateItem::setInputUnrollMapping(const Model* model, const UnrollMappings& mappings) {
  mInputMappings.insert_or_assign(model, mappings);
}

void BoundaryUnrollMappingStateItem::setOutputUnrollMapping(const Model* model, const UnrollMappings& mappings) {
  mOutputMappings.insert_or_assign(model, mappings);
}

// ================================================================ UnrolledPortWireNames

UnrolledPortWireNames::UnrolledPortWireNames(const Model& model, PureValueRef blockName, bool isPort, PureValueRef name)
    : mModel(model), mBlockName(std::move(blockName)), mIsPort(isPort), mName(std::move(name)), mBlock(nullptr) {}

UnrolledPortWireNames::UnrolledPortWireNames(const UnrolledPortWireNames& other) = default;

UnrolledPortWireNames::~UnrolledPortWireNames() = default;

// Resolves the name in three stages: find the block, let the block's type decide between ports and
// wires and which mapping applies, then look up the name itself or its unrolled names. Results of
// an earlier call are cleared first. If no block is found, the lists stay empty and mBlock stays
// null.
void UnrolledPortWireNames::unrollNames(const BoundaryUnrollMappingStateItem* item) {
  mPortList.clear();
  mWireSet.clear();
  mBlock = nullptr;
  bool prefixMatch = false;

  const Block* block = nullptr;
  if (isKey(mBlockName, A_INPUT_BLOCK)) {
    block = mModel.getInputBlock();
  } else if (isKey(mBlockName, A_OUTPUT_BLOCK)) {
    block = mModel.getOutputBlock();
  } else {
    block = mModel.getBlock(mBlockName);
    if (!block) {
      // The prefix search is a fallback for when no block has the exact name. The flag records
      // this, because some block types do not accept such a match.
      block = mModel.getBlockByPrefix(mBlockName, ValueRefBase<const Value>());
      prefixMatch = block != nullptr;
    }
  }
  if (!block) return;

  Context* ctx = mModel.getContext();
  const Value* blockType = block->findParam(A_BLOCK_TYPE.get(ctx).get_ptr());
  // Block types are interned values, so comparing addresses is enough. A block without a type
  // parameter matches none of them.
  auto is = [&](const StaticString& constant) { return blockType && blockType == constant.get(ctx).get_ptr(); };

  bool nearBoundary = false;
  const Model* mappedModel = nullptr;
  bool inputMappings = false;
  if (is(A_CHANNEL_IN_BLOCK) || is(A_SIGNAL_IN_BLOCK)) {
    // The block type overrides the port or wire choice given to the constructor: blocks on the
    // input side are resolved to wires and those on the output side to ports. Other types, such as
    // model blocks, keep the caller's choice.
    mIsPort = false;
    nearBoundary = true;
  } else if (is(A_CHANNEL_OUT_BLOCK) || is(A_SIGNAL_OUT_BLOCK)) {
    mIsPort = true;
    nearBoundary = true;
  } else if (is(A_INPUT_BLOCK)) {
    mIsPort = false;
    mappedModel = &mModel;
    inputMappings = true;
  } else if (is(A_OUTPUT_BLOCK)) {
    mIsPort = true;
    mappedModel = &mModel;
    inputMappings = false;
  } else if (is(A_MODEL_BLOCK) && item) {
    // An instance block is resolved through the mappings of the model it instantiates: its ports
    // use that model's input mapping and its wires the output mapping. If the parameter yields no
    // model, only the direct name lookup below applies.
    mappedModel = getModelFromParam(block->getParam(A_MODEL_NODE.get(ctx)));
    inputMappings = mIsPort;
  }

  // A channel or signal block stands at a model's boundary and answers only
  // to its own name; a name that reaches one by prefix alone (such as the
  // name of a block in a user's constraint) designates nothing.
  if (prefixMatch && nearBoundary) return;
  mBlock = block;

  // A port or wire that still exists under the given name wins, and the mappings are not
  // consulted.
  if (mIsPort) {
    if (const Port* port = block->getPort(mName)) {
      mPortList.push_back(port);
      return;
    }
  } else if (const Wire* wire = block->getWire(mName)) {
    mWireSet.insert(wire);
    return;
  }

  if (!item || !mappedModel) return;
  const UnrollMappings mappings =
      inputMappings ? item->getInputUnrollMapping(mappedModel) : item->getOutputUnrollMapping(mappedModel);
  // One old name can resolve to several ports or wires. Unrolled names that this block does not
  // have are skipped without a report, so the result may be shorter than the mapping.
  for (const PureValueRef& unrolled : mappings.getUnrolledPortNameList(mName)) {
    if (mIsPort) {
      if (const Port* port = block->getPort(unrolled)) mPortList.push_back(port);
    } else if (const Wire* wire = block->getWire(unrolled)) {
      mWireSet.insert(wire);
    }
  }
}

// Wires come in the order of the set, not in that of the mapping, and each one appears once.
std::vector<const Wire*> UnrolledPortWireNames::getWireList() const {
  return std::vector<const Wire*>(mWireSet.begin(), mWireSet.end());
}

bool UnrolledPortWireNames::isMember(const Wire* wire) const { return mWireSet.count(wire) != 0; }

// ================================================================ reference points

NetlistReferencePointsUpdater::ReferenceNameMapping::ReferenceNameMapping() = default;
NetlistReferencePointsUpdater::ReferenceNameMapping::~ReferenceNameMapping() = default;

namespace {
// Files a new (block, name) pair under the old (block, name) pair. Repeated calls for one old name
// append, so a port split four ways ends with four pairs in the order they were reported. Since an
// entry is created by its first push, no stored list is empty.
void appendReplacement(NetlistReferencePointsUpdater::ReferenceNameMapping::NameMap& names, const Block& oldBlock,
                       const PureValueRef& oldName, const Block& newBlock, const PureValueRef& newName) {
  Context* ctx = ContextMgr::get();
  names[PureTupleValue::get(oldBlock.getName(), oldName, ctx)].push_back(
      PureTupleValue::get(newBlock.getName(), newName, ctx));
}

// The result points into the map, so it is to be used before further replacements are recorded.
// Null means that the name was never replaced.
const std::vector<PureValueRef>* replacementsOf(const NetlistReferencePointsUpdater::ReferenceNameMapping::NameMap& names,
                                                const PureValueRef& key) {
  auto it = names.find(key);
  return it == names.end() ? nullptr : &it->second;
}
} // namespace

// Ports and wires go to separate maps, because a port and a wire of one block may have the same
// name and would otherwise mix their replacements.
void NetlistReferencePointsUpdater::ReferenceNameMapping::unrollPort(const Block& oldBlock, PureValueRef oldPortName,
                                                                     const Block& newBlock, PureValueRef newPortName) {
  appendReplacement(mPortNames, oldBlock, oldPortName, newBlock, newPortName);
}

void NetlistReferencePointsUpdater::ReferenceNameMapping::unrollWire(const Block& oldBlock, PureValueRef oldWireName,
                                                                     const Block& newBlock, PureValueRef newWireName) {
  appendReplacement(mWireNames, oldBlock, oldWireName, newBlock, newWireName);
}

const std::vector<PureValueRef>*
NetlistReferencePointsUpdater::ReferenceNameMapping::portReplacements(const PureValueRef& key) const {
  return replacementsOf(mPortNames, key);
}

const std::vector<PureValueRef>*
NetlistReferencePointsUpdater::ReferenceNameMapping::wireReplacements(const PureValueRef& key) const {
  return replacementsOf(mWireNames, key);
}

NetlistReferencePointsUpdater::NetlistReferencePointsUpdater(Model& model, const RefChain& refChain)
    : mModel(model), mRefChainNames(VorskUtils::refChainNames(refChain)), mNameMapping(std::make_unique<ReferenceNameMapping>()) {}

NetlistReferencePointsUpdater::~NetlistReferencePointsUpdater() {
  // The constraints are rewritten here, after the unrollers have reported their names. The updater
  // must therefore outlive the unrolling and be destroyed while the model still exists. The
  // mapping is released only afterwards, because the rewrite reads it.
  updateReferencePoints();
  mNameMapping.reset();
}

void NetlistReferencePointsUpdater::registerUnroller(Unroller& unroller) {
  // The unroller gets a raw pointer to a mapping owned by this object, so it must not report
  // replacements once the updater is gone.
  unroller.setUnrollerNotifier(mNameMapping.get());
}

bool NetlistReferencePointsUpdater::wellFormed(const PureValueRef& signpost) const {
  // Reference points are user data of the design: one that cannot be read
  // is reported and left as it stands.
  const PureTupleValue* tuple = asPureTuple(signpost);
  const std::size_t len = tuple ? tuple->size() : 0;
  if (tuple && (len == 3 || len == 4) &&
      (isKey(tuple->maybeAt(1), A_WIRE_TAG) || isKey(tuple->maybeAt(1), A_PORT_TAG)))
    return true;
  log::error("NETPOINT_FORMAT_INCORRECT",
             log::LogParams("netpoint", signpost.valid() ? signpost->toString() : std::string("*INVALID*")) %
                 log::LogParams("model", mModel.getName()->toString()));
  return false;
}

// Replaces one reference point, laid out as (block, wire or port tag, name, optional model), by
// the points its name was unrolled to. The output always has at least one entry, because a point
// that is unreadable, belongs elsewhere or was not unrolled is passed through unchanged. The
// return value is the number of entries.
std::size_t NetlistReferencePointsUpdater::unrollSignpost(PureValueRef signpost, std::vector<PureValueRef>& out) const {
  out.clear();
  if (!wellFormed(signpost)) {
    out.push_back(signpost);
    return 1;
  }
  const PureTupleValue* tuple = asPureTuple(signpost);
  const std::size_t len = tuple->size();
  // The optional fourth item limits the point to a model or reference chain. If it does not match
  // this one, equal block and port names are a coincidence and must not be rewritten.
  if (len == 4 && !VorskUtils::matchesModelOrRefChain(tuple->maybeAt(3), mModel, mRefChainNames)) {
    out.push_back(signpost);
    return 1;
  }

  Context* ctx = ContextMgr::get();
  // The key has to be built in the same (block, name) order as in appendReplacement. The tag is
  // not part of it, but selects which of the two maps is searched.
  const PureValueRef key = PureTupleValue::get(tuple->maybeAt(0), tuple->maybeAt(2), ctx);
  const std::vector<PureValueRef>* replacements = isKey(tuple->maybeAt(1), A_WIRE_TAG)
                                                      ? mNameMapping->wireReplacements(key)
                                                      : mNameMapping->portReplacements(key);
  if (!replacements) {
    out.push_back(signpost);
    return 1;
  }
  for (const PureValueRef& pair : *replacements) {
    // The pairs were created by appendReplacement, so the cast needs no null test.
    const PureTupleValue* names = asPureTuple(pair);
    std::vector<PureValueRef> items{names->maybeAt(0), tuple->maybeAt(1), names->maybeAt(1)};
    // The tag and the optional model are carried over, so a rewritten point has the same length as
    // the original and can be unrolled again later.
    if (len == 4) items.push_back(tuple->maybeAt(3));
    out.push_back(PureTupleValue::get(items, ctx));
  }
  return out.size();
}

void NetlistReferencePointsUpdater::updateReferencePoints() {
  Context* ctx = mModel.getContext();
  const PureValueRef constraintsKey = A_SYNTH_SCHEDULE_CONSTRAINTS.get(ctx);
  // The constraints are kept on the root schedule model when the model names one, and on the model
  // itself otherwise. They are read from and written back to the same holder.
  Node* holder = &mModel;
  if (const NodeValue* root =
          dynamic_cast<const NodeValue*>(mModel.getParam(A_SYNTH_ROOT_SCHEDULE_MODEL.get(ctx)).get_ptr())) {
    if (root->getNode()) holder = root->getNode();
  }

  const PureValueRef current = to_pure(holder->getParam(constraintsKey));
  const PureTupleValue* constraints = asPureTuple(current);
  // With no constraints, or a value that is not a tuple, the parameter is left untouched.
  if (!constraints) return;

  std::vector<PureValueRef> rewritten;
  for (const PureValueRef& constraintValue : *constraints) {
    const PureTupleValue* constraint = asPureTuple(constraintValue);
    if (!constraint || constraint->size() < 4) continue;
    const PureValueRef source = constraint->maybeAt(0);
    const PureValueRef target = constraint->maybeAt(1);
    // Both ends are checked before the decision, so that a constraint with two unreadable points
    // reports both. Such a constraint is kept as it stands.
    const bool sourceOk = wellFormed(source);
    const bool targetOk = wellFormed(target);
    if (!sourceOk || !targetOk) {
      rewritten.push_back(constraintValue);
      continue;
    }
    std::vector<PureValueRef> from, to;
    unrollSignpost(source, from);
    unrollSignpost(target, to);
    std::vector<PureValueRef> items(constraint->begin(), constraint->end());
    // Every source is paired with every target: a source split into 4 and a target split into 2
    // turn one constraint into 8. Items after the first two are copied unchanged into each. If
    // neither end was unrolled, the single combination reproduces the original constraint.
    for (const PureValueRef& f : from) {
      for (const PureValueRef& t : to) {
        items[0] = f;
        items[1] = t;
        rewritten.push_back(PureTupleValue::get(items, ctx));
      }
    }
  }
  holder->setParam(constraintsKey, PureTupleValue::get(rewritten, ctx));
}

} // namespace vorsk
