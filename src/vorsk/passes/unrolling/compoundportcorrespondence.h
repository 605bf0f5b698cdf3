#pragma once
// The shared vocabulary of the unrollers, which turn signals of vector,
// complex and aggregate types into scalar ones:
//  - CompoundDecorIndex: the path of typed steps that names one element of a
//    compound type, with its stored form;
//  - CompoundTypeInfo: the shape of a compound type as a tree of levels,
//    walked leaf by leaf ("deep") or element by element ("shallow");
//  - UnrollMappings: which unrolled port stands for which element of an old
//    port, with composition and its stored form;
//  - BoundaryUnrollMappingStateItem: the mappings of every model, carried
//    through a run of passes in the scheduler state;
//  - UnrolledPortWireNames: the ports or wires that now stand for a
//    reference written before unrolling;
//  - NetlistReferencePointsUpdater: keeps a model's schedule constraints in
//    step with the unrollers of a pass.

#include <boost/iterator/counting_iterator.hpp>
#include <boost/iterator/transform_iterator.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vorsk/pass.h"
#include "vorsk/refbase.h"
#include "vorsk/passes/unrolling/unroller.h"
#include "vorsk/value.h"

namespace vorsk {

class AggregateTypeSpec;
class Block;
class Model;
class Port;
class VectorDecorSpec;
class Wire;

// Orders pure values by content (the order of DeepValueCmp), an empty value
// before every other. Used wherever values key a map whose order shows in a
// stored form, so that the form is the same in every run and context.
struct PureValueContentLess {
  bool operator()(const PureValueRef& lhs, const PureValueRef& rhs) const;
};

// ---------------------------------------------------------------- indices

namespace internal {
struct CompoundDecorIndexInternal {
  enum IndexType : std::int32_t { INDEX_AGGREGATE = 0, INDEX_VECTOR = 1, INDEX_COMPLEX = 2 };
  // The kind of each step, outermost first.
  std::vector<std::int32_t> indexTypes;
  // The position of each step; for a complex step 0 is the real part and 1
  // the imaginary part.
  std::vector<std::int32_t> indices;
};
} // namespace internal

// Names one element of a compound type as a path of steps, outermost first:
// [aggregate 0][vector 3][complex imaginary]. The default index is invalid; a
// valid index may have no steps. Built indices never change.
class CompoundDecorIndex {
public:
  enum RealOrImaginary : std::int32_t { REAL = 0, IMAGINARY = 1 };

  CompoundDecorIndex();
  CompoundDecorIndex(const CompoundDecorIndex& other);
  CompoundDecorIndex& operator=(const CompoundDecorIndex& other);
  ~CompoundDecorIndex();

  static CompoundDecorIndex createAggregateIndex(int i);
  static CompoundDecorIndex createVectorIndex(int i);
  // REAL gives [complex real], any other value [complex imaginary].
  static CompoundDecorIndex createComplexIndex(RealOrImaginary part);

  bool valid() const { return static_cast<bool>(mInternal); }

  // This index's steps followed by the other's; both must be valid.
  CompoundDecorIndex operator<<(const CompoundDecorIndex& other) const;

  // Invalid indices are equal to each other only; valid ones by their steps.
  bool operator==(const CompoundDecorIndex& other) const;
  bool operator!=(const CompoundDecorIndex& other) const { return !(*this == other); }
  // A strict order for map keys: invalid first; indices with the same step
  // kinds by their positions, outer step first; otherwise by the step kinds.
  // A proper prefix comes before the longer sequence.
  bool operator<(const CompoundDecorIndex& other) const;

  // The positions of the leading run of vector (aggregate) steps; false with
  // the argument untouched when the index is invalid, has no steps or starts
  // with a step of another kind.
  bool getTopVectorIndices(std::vector<int>& indices) const;
  bool getTopAggregateIndices(std::vector<int>& indices) const;
  // The part named by the first step, which must be a complex step.
  bool getTopComplexIndices(RealOrImaginary& part) const;

  // The stored form ("compoundDecorIndexTag", (kind, position) ...); empty
  // for an invalid index.
  PureValueRef toValue() const;
  // Reads the stored form; anything else, or a position that no index can
  // hold (negative, or a complex position other than 0 and 1), gives an
  // invalid index.
  static CompoundDecorIndex fromValue(PureValueRef value);

private:
  using Internal = internal::CompoundDecorIndexInternal;
  explicit CompoundDecorIndex(std::shared_ptr<const Internal> internal);
  static CompoundDecorIndex oneStep(std::int32_t type, std::int32_t index);
  bool getTopIndices(std::int32_t type, std::vector<int>& indices) const;

  std::shared_ptr<const Internal> mInternal;
};

// ---------------------------------------------------------------- type shapes

class CompoundTypeInfo;
struct CompoundTypeInfoBuild;

namespace internal {
class CompoundTypeInfoImpl;
}

// The shape of a compound type: a tree of levels, each of a kind (aggregate,
// vector, complex) with a number of elements; an element is a leaf or has a
// level below it. The leaves are numbered depth first in element order
// ("deep" positions); the elements of the top level are the "shallow"
// positions. Copies share their levels until one of them changes, and then
// copy only the levels they change.
class CompoundTypeInfo {
public:
  // Turns a position into the index of that leaf (deep) or top-level
  // element (shallow) of the type info it points to.
  class FromIntIndexFunc {
  public:
    using result_type = CompoundDecorIndex;

    FromIntIndexFunc();
    FromIntIndexFunc(const CompoundTypeInfo* typeInfo, bool deep);

    bool isDeep() const { return mDeep; }
    const CompoundTypeInfo* getTypeInfo() const { return mTypeInfo; }
    CompoundDecorIndex operator()(int position) const;

  private:
    const CompoundTypeInfo* mTypeInfo;
    bool mDeep;
  };

  using iterator = boost::transform_iterator<FromIntIndexFunc, boost::counting_iterator<int>>;
  using const_iterator = iterator;

  // The elements of the top level as a range.
  class ShallowIterationProxy {
  public:
    explicit ShallowIterationProxy(const CompoundTypeInfo* typeInfo) : mTypeInfo(typeInfo) {}
    iterator begin() const { return mTypeInfo->begin_shallow(); }
    iterator end() const { return mTypeInfo->end_shallow(); }
    int size() const { return mTypeInfo->size_shallow(); }

  private:
    const CompoundTypeInfo* mTypeInfo;
  };

  CompoundTypeInfo(const CompoundTypeInfo& other);
  CompoundTypeInfo& operator=(const CompoundTypeInfo& other);
  ~CompoundTypeInfo();

  // A vector level of n leaves (n must not be negative).
  static CompoundTypeInfo createVectorInfo(int n);
  // Nested vectors, the first size outermost; every element of a level
  // shares the level below it. Invalid when a size is negative or the leaf
  // count does not fit in 32 bits.
  static CompoundTypeInfo createVectorInfo(std::vector<int> sizes);
  // The vector layers of the type specification, its last length outermost (the type specification keeps
  // its lengths innermost first, as a type value nests them); invalid when
  // the type specification is no vector.
  static CompoundTypeInfo createVectorInfo(const VectorDecorSpec& spec);
  // A complex level: element 0 the real part, element 1 the imaginary part.
  static CompoundTypeInfo createComplexInfo();
  static CompoundTypeInfo createAggregateTypeInfo(int n);
  // One element per member of the type specification (none when it is no aggregate). With
  // full set each member gets the shape of its type; with full clear only
  // aggregate members get a level below (built the same way). Invalid when
  // the leaf count does not fit in 32 bits.
  static CompoundTypeInfo createAggregateTypeInfo(const AggregateTypeSpec& spec, bool full);
  // The shape of a type value: an aggregate, a vector (of complex values,
  // which adds a complex level below every leaf) or a complex value.
  // Invalid for a scalar type, a value that is no type and a type whose leaf
  // count does not fit in 32 bits.
  static CompoundTypeInfo createFromValue(PureValueRef typeValue);

  bool valid() const { return static_cast<bool>(mImpl); }
  // The number of leaves.
  int size() const;
  // The number of elements of the top level.
  int size_shallow() const;
  bool topLevelIsAggregate() const;
  bool topLevelIsVector() const;
  bool topLevelIsComplex() const;
  // The one-step index of top-level element i.
  CompoundDecorIndex getIndexShallow(int i) const;
  // The path of leaf d from the top level down.
  CompoundDecorIndex getIndexDeep(int d) const;
  // The level below top-level element i; invalid when the element is a leaf.
  CompoundTypeInfo getLevelBelow(int i) const;

  // Deep iteration over the leaves, and shallow over the top-level
  // elements; each dereference computes the index afresh.
  iterator begin() const;
  iterator end() const;
  iterator begin_shallow() const;
  iterator end_shallow() const;
  ShallowIterationProxy shallowIteration() const;

  // Makes below the level below top-level element i.
  void setLevelBelow(int i, CompoundTypeInfo below);
  // Attaches below at the element the iterator designates: a shallow
  // iterator's top-level element (which must be a leaf), or a deep
  // iterator's leaf, on whichever level it lies. Returns where a walk goes
  // on: the next top-level element, or the first leaf after the new subtree.
  iterator setLevelBelow(iterator it, CompoundTypeInfo below);

private:
  friend class internal::CompoundTypeInfoImpl;
  friend struct CompoundTypeInfoBuild;
  CompoundTypeInfo();
  explicit CompoundTypeInfo(std::shared_ptr<internal::CompoundTypeInfoImpl> impl);
  void cloneImplIfRequired();

  std::shared_ptr<internal::CompoundTypeInfoImpl> mImpl;
};

namespace internal {
class CompoundTypeInfoImpl {
public:
  enum CompoundType : std::int32_t { TYPE_AGGREGATE = 0, TYPE_VECTOR = 1, TYPE_COMPLEX = 2 };

  CompoundTypeInfoImpl(CompoundType type, int size);
  // Shares the levels below with the original.
  CompoundTypeInfoImpl(const CompoundTypeInfoImpl& other) = default;
  CompoundTypeInfoImpl& operator=(const CompoundTypeInfoImpl&) = delete;

  CompoundDecorIndex makeIndex(int i, CompoundType type) const;
  CompoundDecorIndex fromIntIndex(int position, bool deep) const;
  // The element of a deep position (within the leaf count).
  int deepToShallow(int deepIndex) const;
  // The number of leaves under the elements before i.
  int deepBase(int shallowIndex) const;
  int deepSize() const;
  bool hasLevelBelow(int i) const;
  CompoundTypeInfo getLevelBelow(int i) const;
  // The stored level itself, for changing it in place.
  CompoundTypeInfo* getLevelBelowPtr(int i);
  void setLevelBelow(int i, const CompoundTypeInfo& below, const CompoundTypeInfoImpl& belowImpl);

  std::int32_t mSize;
  CompoundType mType;
  std::map<std::int32_t, CompoundTypeInfo> mLevelsBelow;
  std::vector<std::int32_t> mIndexDeepSize;
};
} // namespace internal

// ---------------------------------------------------------------- unroll mappings

// For the inputs or the outputs of one model: the unrolled name of each
// element of each old port. Composition (<<) follows a renaming by a later
// one. An unrolled name belongs to one element only.
class UnrollMappings {
public:
  using IndexMap = std::map<CompoundDecorIndex, PureValueRef>;
  using PortMap = std::map<PureValueRef, IndexMap, PureValueContentLess>;

  // Valid and empty.
  UnrollMappings();
  UnrollMappings(const UnrollMappings& other);
  UnrollMappings& operator=(const UnrollMappings& other);
  ~UnrollMappings();

  // False only for the result of a failed fromValue and its copies.
  bool valid() const { return mValid; }

  // Records that element index of the old port is now the port
  // mappedPortName. Adding the same mapping again changes nothing; giving a
  // name that another element holds is an internal restriction.
  void addMapping(PureValueRef originalPortName, CompoundDecorIndex index, PureValueRef mappedPortName);
  // The unrolled name of the element, or empty.
  PureValueRef getUnrolledPortName(PureValueRef originalPortName, CompoundDecorIndex index) const;
  // The unrolled names of every element of the port in index order (empty
  // names left out); empty for a port never mapped.
  std::vector<PureValueRef> getUnrolledPortNameList(PureValueRef originalPortName) const;
  // Every old port with its elements, old ports in content order.
  const PortMap& getPortMappings() const { return mPortMapping; }

  // This renaming followed by the later one: an element that the later one
  // unrolls further is mapped through to the later names; the later one's
  // ports that this one neither renames nor produces are kept.
  UnrollMappings operator<<(const UnrollMappings& later) const;

  // ("unrollMappingsTag", (old name, ((index form, unrolled name) ...)) ...),
  // old names in content order, whatever the valid flag.
  PureValueRef toValue() const;
  // Reads the stored form. A malformed form, or one that gives one unrolled
  // name to two elements, gives the set read so far, not valid.
  static UnrollMappings fromValue(PureValueRef value);

private:
  bool mValid;
  PortMap mPortMapping;
  std::set<PureValueRef, PureValueContentLess> mMappedNames;
};

// The boundary mappings of every model through a run of passes, stored in
// the pass-scheduler state under A_BOUNDARY_UNROLL_STATE_KEY. The cross-model
// unrolling passes compose their renamings onto it model by model.
class BoundaryUnrollMappingStateItem : public PassSchedulerStateItem {
public:
  static const std::string sName;

  BoundaryUnrollMappingStateItem();
  BoundaryUnrollMappingStateItem(const BoundaryUnrollMappingStateItem& other);
  BoundaryUnrollMappingStateItem& operator=(const BoundaryUnrollMappingStateItem& other);
  ~BoundaryUnrollMappingStateItem() override;

  // A new empty item; the caller owns it.
  static PassSchedulerStateItem* create();
  // sName.
  std::string getName() override;

  // A copy of the model's mappings, or a valid empty set.
  UnrollMappings getInputUnrollMapping(const Model* model) const;
  UnrollMappings getOutputUnrollMapping(const Model* model) const;
  // Replace the model's whole set (valid flag included).
  void setInputUnrollMapping(const Model* model, const UnrollMappings& mappings);
  void setOutputUnrollMapping(const Model* model, const UnrollMappings& mappings);

private:
  std::map<const Model*, UnrollMappings> mInputMappings;
  std::map<const Model*, UnrollMappings> mOutputMappings;
};

// ---------------------------------------------------------------- unrolled names

// Resolves one reference (block name with a port or wire name) in a model
// that may have been unrolled: the port or wire itself when it survived,
// else the pieces named by the boundary mappings.
class UnrolledPortWireNames {
public:
  UnrolledPortWireNames(const Model& model, PureValueRef blockName, bool isPort, PureValueRef name);
  UnrolledPortWireNames(const UnrolledPortWireNames& other);
  ~UnrolledPortWireNames();

  // Resolves the reference afresh; the item may be null (no mappings). The
  // boundary blocks of channels and signals answer only to their own name:
  // found by prefix alone they give no block and no result.
  void unrollNames(const BoundaryUnrollMappingStateItem* item);

  const Block* getBlock() const { return mBlock; }
  // Whether the reference names an input port (else an output wire); the
  // block's kind may decide it.
  bool isPort() const { return mIsPort; }
  const std::vector<const Port*>& getPortList() const { return mPortList; }
  std::vector<const Wire*> getWireList() const;
  bool isMember(const Wire* wire) const;

private:
  const Model& mModel;
  PureValueRef mBlockName;
  bool mIsPort;
  PureValueRef mName;
  const Block* mBlock;
  std::vector<const Port*> mPortList;
  std::set<const Wire*> mWireSet;
};

// Keeps the schedule constraints of one model ("synthScheduleConstraints", or
// those of its root schedule model) in step with the unrollers of a pass:
// every unroller registered here reports the ports and wires it replaces,
// and when the updater goes, each constraint whose reference points were
// unrolled becomes one constraint per pair of their pieces.
class NetlistReferencePointsUpdater {
public:
  using RefChain = std::vector<const Block*>;

  // Collects what the unrollers report, keyed by (block name, port or wire
  // name), each with the pairs (new block name, new name) in report order.
  class ReferenceNameMapping : public UnrollerNotifier {
  public:
    using NameMap = std::map<PureValueRef, std::vector<PureValueRef>>;

    ReferenceNameMapping();
    ~ReferenceNameMapping();

    void unrollPort(const Block& oldBlock, PureValueRef oldPortName, const Block& newBlock,
                    PureValueRef newPortName) override;
    void unrollWire(const Block& oldBlock, PureValueRef oldWireName, const Block& newBlock,
                    PureValueRef newWireName) override;

    // The replacements of (block name, name), or null.
    const std::vector<PureValueRef>* portReplacements(const PureValueRef& key) const;
    const std::vector<PureValueRef>* wireReplacements(const PureValueRef& key) const;

  private:
    NameMap mPortNames;
    NameMap mWireNames;
  };

  NetlistReferencePointsUpdater(Model& model, const RefChain& refChain);
  NetlistReferencePointsUpdater(const NetlistReferencePointsUpdater&) = delete;
  NetlistReferencePointsUpdater& operator=(const NetlistReferencePointsUpdater&) = delete;
  // Rewrites the constraints, then drops the name mapping.
  ~NetlistReferencePointsUpdater();

  // Makes the name mapping the unroller's notifier.
  void registerUnroller(Unroller& unroller);

  // The reference points that replace one reference point (itself when
  // nothing replaced it, or when it lies in another model); their count.
  // A reference point that is not a tuple of three or four items with a
  // port or wire tag is reported ("NETPOINT_FORMAT_INCORRECT") and kept.
  std::size_t unrollSignpost(PureValueRef signpost, std::vector<PureValueRef>& out) const;

private:
  bool wellFormed(const PureValueRef& signpost) const;
  void updateReferencePoints();

  Model& mModel;
  // The chain by names: the cross-model passes replace its model blocks
  // before the updater rewrites the constraints.
  std::vector<std::pair<PureValueRef, PureValueRef>> mRefChainNames;
  std::unique_ptr<ReferenceNameMapping> mNameMapping;
};

} // namespace vorsk
