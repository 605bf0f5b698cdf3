#pragma once
// The description of a scheduled model, a model that generation has turned
// into a core with a fixed schedule: the names of its inputs and outputs, the
// type, clock domain and time step of each, the unroll mappings that tie the
// ports of the unrolled model back to the compound ports of the original,
// the generation library's own information, and optionally the types and
// domains of the original model's ports.
//
// A handle lives in memory as a shared object and in a design as a value
// (the block parameter "scheduledModelValue"): a tagged tuple that toValue
// writes and fromValue reads. The four records it holds have tagged tuple
// forms of their own. Readers never fail loudly on malformed values: they
// answer with an object whose valid() is false. Maps of names keep their
// names in content order, so every form comes out the same in every run.

#include <map>
#include <memory>
#include <vector>

#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Model;
class ScheduledModelDomains;
class StaticString;
class ScheduledModelTypes;

// The input and output names of a scheduled model, in order.
class ScheduledModelPortList {
public:
  using NameList = std::vector<PureValueRef>;

  // Not valid, no names.
  ScheduledModelPortList();
  // Valid, copies of the lists.
  ScheduledModelPortList(const NameList& inputs, const NameList& outputs);
  ScheduledModelPortList(const ScheduledModelPortList& other);
  ScheduledModelPortList& operator=(const ScheduledModelPortList& other);
  ~ScheduledModelPortList();

  bool valid() const { return mValid; }
  NameList getInputNames() const { return mInputNames; }
  NameList getOutputNames() const { return mOutputNames; }

  // ("scheduledModelPortlistTag", (input ...), (output ...)); the valid flag
  // is not written.
  PureValueRef toValue() const;
  static ScheduledModelPortList fromValue(PureValueRef value);

private:
  bool mValid;
  NameList mInputNames;
  NameList mOutputNames;
};

// The time step of each input and output.
class ScheduledModelTimesteps {
public:
  using TimestepMap = std::map<PureValueRef, int, PureValueContentLess>;

  // Not valid, empty.
  ScheduledModelTimesteps();
  // Valid, copies of the maps.
  ScheduledModelTimesteps(const TimestepMap& inputs, const TimestepMap& outputs);
  ScheduledModelTimesteps(const ScheduledModelTimesteps& other);
  ScheduledModelTimesteps& operator=(const ScheduledModelTimesteps& other);
  ~ScheduledModelTimesteps();

  bool valid() const { return mValid; }
  // The time step of the name, -1 where it has none.
  int getInputTimestep(PureValueRef name) const;
  int getOutputTimestep(PureValueRef name) const;

  // ("scheduledModelTimestepsTag", ((name, step) ...), ((name, step) ...)).
  PureValueRef toValue() const;
  // Steps must be numbers that are 32-bit integers.
  static ScheduledModelTimesteps fromValue(PureValueRef value);

private:
  bool mValid;
  TimestepMap mInputs;
  TimestepMap mOutputs;
};

namespace internal {
// The fields and forms that the types and the domains share: a pure value
// per input and per output name.
class ScheduledModelValueRecord {
public:
  using ValueMap = std::map<PureValueRef, PureValueRef, PureValueContentLess>;

  bool valid() const { return mValid; }

protected:
  ScheduledModelValueRecord();
  ScheduledModelValueRecord(const ValueMap& inputs, const ValueMap& outputs);
  ScheduledModelValueRecord(const ScheduledModelValueRecord& other);
  ScheduledModelValueRecord& operator=(const ScheduledModelValueRecord& other);
  ~ScheduledModelValueRecord();

  // The value of the name, empty where it has none.
  static PureValueRef lookup(const ValueMap& map, const PureValueRef& name);
  PureValueRef encode(const StaticString& tag) const;
  // Fills the record from a form with the tag; false (record left empty) on
  // any malformed form.
  bool decode(const PureValueRef& value, const StaticString& tag);

  // A record of the derived kind, valid with the maps, or decoded.
  template <class Record> static Record filled(const ValueMap& inputs, const ValueMap& outputs) {
    Record record;
    ScheduledModelValueRecord& base = record;
    base.mValid = true;
    base.mInputs = inputs;
    base.mOutputs = outputs;
    return record;
  }
  template <class Record> static Record decoded(const PureValueRef& value, const StaticString& tag) {
    Record record;
    static_cast<ScheduledModelValueRecord&>(record).decode(value, tag);
    return record;
  }

  bool mValid;
  ValueMap mInputs;
  ValueMap mOutputs;
};
} // namespace internal

// The type of each input and output.
class ScheduledModelTypes : public internal::ScheduledModelValueRecord {
public:
  static ScheduledModelTypes createScheduledModelTypes(const ValueMap& inputs, const ValueMap& outputs);
  ScheduledModelTypes(const ScheduledModelTypes& other);
  ScheduledModelTypes& operator=(const ScheduledModelTypes& other);
  ~ScheduledModelTypes();

  PureValueRef getInputPortType(PureValueRef name) const { return lookup(mInputs, name); }
  PureValueRef getOutputPortType(PureValueRef name) const { return lookup(mOutputs, name); }

  // ("scheduledModelTypesTag", ((name, type) ...), ((name, type) ...)).
  PureValueRef toValue() const;
  static ScheduledModelTypes fromValue(PureValueRef value);

private:
  friend class internal::ScheduledModelValueRecord;
  ScheduledModelTypes();
};

// The clock domain of each input and output.
class ScheduledModelDomains : public internal::ScheduledModelValueRecord {
public:
  static ScheduledModelDomains createScheduledModelDomains(const ValueMap& inputs, const ValueMap& outputs);
  ScheduledModelDomains(const ScheduledModelDomains& other);
  ScheduledModelDomains& operator=(const ScheduledModelDomains& other);
  ~ScheduledModelDomains();

  PureValueRef getInputPortDomain(PureValueRef name) const { return lookup(mInputs, name); }
  PureValueRef getOutputPortDomain(PureValueRef name) const { return lookup(mOutputs, name); }

  // ("scheduledModelDomainsTag", ((name, domain) ...), ((name, domain) ...)).
  PureValueRef toValue() const;
  static ScheduledModelDomains fromValue(PureValueRef value);

  // The domain of each input and output of the model as it stands before
  // generation, from the domain inference of its whole design. The chain
  // lists the model blocks through which the model is instantiated,
  // outermost first (empty for a model no block instantiates). When the
  // instance sits in a model that is not circuit-timed, the names are those
  // of the instance's ports and wires; otherwise those of the model's input
  // block wires and output block ports, leaving out the points that the
  // model's schedule-domain boundaries name. Points without a domain are
  // left out. Always valid.
  static ScheduledModelDomains inferFromModel(const Model& model, const std::vector<const Block*>& refChain);

private:
  friend class internal::ScheduledModelValueRecord;
  ScheduledModelDomains();
};

namespace internal {
struct ScheduledModelHandleInternal {
  ScheduledModelHandleInternal(PureValueRef generationInfo, const ScheduledModelPortList& portList,
                               const ScheduledModelTypes& types, const ScheduledModelDomains& domains,
                               const ScheduledModelTimesteps& timesteps);

  PureValueRef mGenerationInfo;
  ScheduledModelPortList mPortList;
  ScheduledModelTypes mTypes;
  ScheduledModelDomains mDomains;
  ScheduledModelTimesteps mTimesteps;
  UnrollMappings mInputUnrollMappings;
  UnrollMappings mOutputUnrollMappings;
  std::unique_ptr<ScheduledModelTypes> mOriginalTypes;
  std::unique_ptr<ScheduledModelDomains> mOriginalDomains;
};
} // namespace internal

// A shared handle: copies see one object, and a setter called through one
// copy is seen through all. Every accessor and setter needs a valid handle
// (an internal restriction otherwise).
class ScheduledModelHandle {
public:
  ScheduledModelHandle(const ScheduledModelHandle& other);
  ScheduledModelHandle& operator=(const ScheduledModelHandle& other);
  ~ScheduledModelHandle();

  // A valid handle on copies of the records (valid or not), with empty
  // unroll mappings and no original records.
  static ScheduledModelHandle createScheduledModelHandle(PureValueRef generationInfo,
                                                         const ScheduledModelPortList& portList,
                                                         const ScheduledModelTypes& types,
                                                         const ScheduledModelDomains& domains,
                                                         const ScheduledModelTimesteps& timesteps);
  // A new handle decoded from the value; invalid where it is not a
  // well-formed handle value.
  static ScheduledModelHandle fromValue(PureValueRef value);
  // (tag, generation information, port list, types, domains, time steps,
  // input mappings, output mappings) followed by the pair (original-types
  // tag, types) and then (original-domains tag, domains) where they are set.
  PureValueRef toValue() const;
  bool valid() const { return static_cast<bool>(mInternal); }

  std::vector<PureValueRef> getInputNames() const;
  std::vector<PureValueRef> getOutputNames() const;
  int getInputTimestep(PureValueRef name) const;
  int getOutputTimestep(PureValueRef name) const;
  ScheduledModelTypes getScheduledModelTypes() const;
  ScheduledModelDomains getScheduledModelDomains() const;
  // The stored original record, or null; valid until it is replaced or the
  // last handle on it goes.
  const ScheduledModelTypes* getOriginalModelTypes() const;
  const ScheduledModelDomains* getOriginalModelDomains() const;
  UnrollMappings getInputUnrollMappings() const;
  UnrollMappings getOutputUnrollMappings() const;
  PureValueRef getGenerationInfoValue() const;
  // The unrolled input (output) that carries the element of the compound
  // input (output), or empty.
  PureValueRef getCompoundInputIndexName(PureValueRef name, CompoundDecorIndex index) const;
  PureValueRef getCompoundOutputIndexName(PureValueRef name, CompoundDecorIndex index) const;

  void setOriginalModelTypes(const ScheduledModelTypes& types);
  void setOriginalModelDomains(const ScheduledModelDomains& domains);
  void setInputUnrollMappings(const UnrollMappings& mappings);
  void setOutputUnrollMappings(const UnrollMappings& mappings);

private:
  ScheduledModelHandle();
  const internal::ScheduledModelHandleInternal& in() const;
  internal::ScheduledModelHandleInternal& in();

  std::shared_ptr<internal::ScheduledModelHandleInternal> mInternal;
};

} // namespace vorsk
