#include "vorsk/scheduledmodelhandle.h"

#include <cstddef>
#include <utility>

#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/module_key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"

namespace vorsk {

using local_keys::L_SCHEDULED_MODEL_DOMAINS_TAG;
using local_keys::L_SCHEDULED_MODEL_HANDLE_ORIGINALDOMAINS_TAG;
using local_keys::L_SCHEDULED_MODEL_HANDLE_ORIGINALTYPES_TAG;
using local_keys::L_SCHEDULED_MODEL_HANDLE_TAG;
using local_keys::L_SCHEDULED_MODEL_PORTLIST_TAG;
using local_keys::L_SCHEDULED_MODEL_TIMESTEPS_TAG;
using local_keys::L_SCHEDULED_MODEL_TYPES_TAG;

namespace {

const PureTupleValue* asPureTuple(const PureValueRef& value) {
  return dynamic_cast<const PureTupleValue*>(value.get_ptr());
}

// The record form's tuple: three elements headed by the tag (by identity).
const PureTupleValue* recordTuple(const PureValueRef& value, const StaticString& tag) {
  const PureTupleValue* tuple = asPureTuple(value);
  if (!tuple || tuple->size() != 3) return nullptr;
  if (tuple->maybeAt(0).get_ptr() != tag.get(tuple->getContext()).get_ptr()) return nullptr;
  return tuple;
}

PureValueRef encodeRecord(const StaticString& tag, const PureValueRef& inputs, const PureValueRef& outputs) {
  Context* ctx = ContextMgr::get();
  return PureTupleValue::get(std::vector<PureValueRef>{tag.get(ctx), inputs, outputs}, ctx);
}

// ((name, value) ...) in map order.
template <class Map, class ToValue> PureValueRef encodeMap(const Map& map, ToValue toValue) {
  Context* ctx = ContextMgr::get();
  std::vector<PureValueRef> pairs;
  for (const auto& [name, value] : map) pairs.push_back(PureTupleValue::get(name, toValue(value, ctx), ctx));
  return PureTupleValue::get(pairs, ctx);
}

// Reads ((name, value) ...); a later pair of a name replaces an earlier one.
// False on any element that is not a pair or whose value fromValue refuses.
template <class Map, class FromValue> bool decodeMap(const PureValueRef& value, Map& map, FromValue fromValue) {
  const PureTupleValue* tuple = asPureTuple(value);
  if (!tuple) return false;
  for (const PureValueRef& element : *tuple) {
    const PureTupleValue* pair = asPureTuple(element);
    if (!pair || pair->size() != 2) return false;
    typename Map::mapped_type mapped{};
    if (!fromValue(pair->maybeAt(1), mapped)) return false;
    map.insert_or_assign(pair->maybeAt(0), mapped);
  }
  return true;
}

} // namespace

// ================================================================ port list

ScheduledModelPortList::ScheduledModelPortList() : mValid(false) {}

ScheduledModelPortList::ScheduledModelPortList(const NameList& inputs, const NameList& outputs)
    : mValid(true), mInputNames(inputs), mOutputNames(outputs) {}

ScheduledModelPortList::ScheduledModelPortList(const ScheduledModelPortList& other) = default;
ScheduledModelPortList& ScheduledModelPortList::operator=(const ScheduledModelPortList& other) = default;
ScheduledModelPortList::~ScheduledModelPortList() = default;

PureValueRef ScheduledModelPortList::toValue() const {
  Context* ctx = ContextMgr::get();
  return encodeRecord(L_SCHEDULED_MODEL_PORTLIST_TAG, PureTupleValue::get(mInputNames, ctx),
                      PureTupleValue::get(mOutputNames, ctx));
}

ScheduledModelPortList ScheduledModelPortList::fromValue(PureValueRef value) {
  const PureTupleValue* tuple = recordTuple(value, L_SCHEDULED_MODEL_PORTLIST_TAG);
  const PureTupleValue* inputs = tuple ? asPureTuple(tuple->maybeAt(1)) : nullptr;
  const PureTupleValue* outputs = tuple ? asPureTuple(tuple->maybeAt(2)) : nullptr;
  if (!inputs || !outputs) return ScheduledModelPortList();
  return ScheduledModelPortList(NameList(inputs->begin(), inputs->end()), NameList(outputs->begin(), outputs->end()));
}

// ================================================================ time steps

ScheduledModelTimesteps::ScheduledModelTimesteps() : mValid(false) {}

ScheduledModelTimesteps::ScheduledModelTimesteps(const TimestepMap& inputs, const TimestepMap& outputs)
    : mValid(true), mInputs(inputs), mOutputs(outputs) {}

ScheduledModelTimesteps::ScheduledModelTimesteps(const ScheduledModelTimesteps& other) = default;
ScheduledModelTimesteps& ScheduledModelTimesteps::operator=(const ScheduledModelTimesteps& other) = default;
ScheduledModelTimesteps::~ScheduledModelTimesteps() = default;

namespace {
int timestepOf(const ScheduledModelTimesteps::TimestepMap& map, const PureValueRef& name) {
  auto it = map.find(name);
  return it == map.end() ? -1 : it->second;
}

PureValueRef timestepValue(int step, Context* ctx) { return NumberValue::get(step, ctx); }

bool readTimestep(const PureValueRef& value, int& step) {
  const NumberValue* number = dynamic_cast<const NumberValue*>(value.get_ptr());
  if (!number || !number->isInt()) return false;
  step = number->toInt();
  return true;
}
} // namespace

int ScheduledModelTimesteps::getInputTimestep(PureValueRef name) const { return timestepOf(mInputs, name); }

int ScheduledModelTimesteps::getOutputTimestep(PureValueRef name) const { return timestepOf(mOutputs, name); }

PureValueRef ScheduledModelTimesteps::toValue() const {
  return encodeRecord(L_SCHEDULED_MODEL_TIMESTEPS_TAG, encodeMap(mInputs, timestepValue),
                      encodeMap(mOutputs, timestepValue));
}

ScheduledModelTimesteps ScheduledModelTimesteps::fromValue(PureValueRef value) {
  const PureTupleValue* tuple = recordTuple(value, L_SCHEDULED_MODEL_TIMESTEPS_TAG);
  if (!tuple) return ScheduledModelTimesteps();
  TimestepMap inputs, outputs;
  if (!decodeMap(tuple->maybeAt(1), inputs, readTimestep) || !decodeMap(tuple->maybeAt(2), outputs, readTimestep))
    return ScheduledModelTimesteps();
  return ScheduledModelTimesteps(inputs, outputs);
}

// ================================================================ types and domains

namespace internal {

ScheduledModelValueRecord::ScheduledModelValueRecord() : mValid(false) {}

ScheduledModelValueRecord::ScheduledModelValueRecord(const ValueMap& inputs, const ValueMap& outputs)
    : mValid(true), mInputs(inputs), mOutputs(outputs) {}

ScheduledModelValueRecord::ScheduledModelValueRecord(const ScheduledModelValueRecord& other) = default;
ScheduledModelValueRecord& ScheduledModelValueRecord::operator=(const ScheduledModelValueRecord& other) = default;
ScheduledModelValueRecord::~ScheduledModelValueRecord() = default;

PureValueRef ScheduledModelValueRecord::lookup(const ValueMap& map, const PureValueRef& name) {
  auto it = map.find(name);
  return it == map.end() ? PureValueRef() : it->second;
}

namespace {
PureValueRef sameValue(const PureValueRef& value, Context*) { return value; }

bool anyValue(const PureValueRef& value, PureValueRef& out) {
  out = value;
  return true;
}
} // namespace

PureValueRef ScheduledModelValueRecord::encode(const StaticString& tag) const {
  return encodeRecord(tag, encodeMap(mInputs, sameValue), encodeMap(mOutputs, sameValue));
}

bool ScheduledModelValueRecord::decode(const PureValueRef& value, const StaticString& tag) {
  const PureTupleValue* tuple = recordTuple(value, tag);
  ValueMap inputs, outputs;
  if (!tuple || !decodeMap(tuple->maybeAt(1), inputs, anyValue) || !decodeMap(tuple->maybeAt(2), outputs, anyValue))
    return false;
  mValid = true;
  mInputs = std::move(inputs);
  mOutputs = std::move(outputs);
  return true;
}

} // namespace internal

ScheduledModelTypes::ScheduledModelTypes() = default;
ScheduledModelTypes::ScheduledModelTypes(const ScheduledModelTypes& other) = default;
ScheduledModelTypes& ScheduledModelTypes::operator=(const ScheduledModelTypes& other) = default;
ScheduledModelTypes::~ScheduledModelTypes() = default;

ScheduledModelTypes ScheduledModelTypes::createScheduledModelTypes(const ValueMap& inputs, const ValueMap& outputs) {
  return filled<ScheduledModelTypes>(inputs, outputs);
}

PureValueRef ScheduledModelTypes::toValue() const { return encode(L_SCHEDULED_MODEL_TYPES_TAG); }

ScheduledModelTypes ScheduledModelTypes::fromValue(PureValueRef value) {
  return decoded<ScheduledModelTypes>(value, L_SCHEDULED_MODEL_TYPES_TAG);
}

ScheduledModelDomains::ScheduledModelDomains() = default;
ScheduledModelDomains::ScheduledModelDomains(const ScheduledModelDomains& other) = default;
ScheduledModelDomains& ScheduledModelDomains::operator=(const ScheduledModelDomains& other) = default;
ScheduledModelDomains::~ScheduledModelDomains() = default;

ScheduledModelDomains ScheduledModelDomains::createScheduledModelDomains(const ValueMap& inputs,
                                                                         const ValueMap& outputs) {
  return filled<ScheduledModelDomains>(inputs, outputs);
}

PureValueRef ScheduledModelDomains::toValue() const { return encode(L_SCHEDULED_MODEL_DOMAINS_TAG); }

ScheduledModelDomains ScheduledModelDomains::fromValue(PureValueRef value) {
  return decoded<ScheduledModelDomains>(value, L_SCHEDULED_MODEL_DOMAINS_TAG);
}

// ================================================================ handle

namespace internal {
ScheduledModelHandleInternal::ScheduledModelHandleInternal(PureValueRef generationInfo,
                                                           const ScheduledModelPortList& portList,
                                                           const ScheduledModelTypes& types,
                                                           const ScheduledModelDomains& domains,
                                                           const ScheduledModelTimesteps& timesteps)
    : mGenerationInfo(std::move(generationInfo)), mPortList(portList), mTypes(types), mDomains(domains),
      mTimesteps(timesteps) {}
} // namespace internal

ScheduledModelHandle::ScheduledModelHandle() = default;
ScheduledModelHandle::ScheduledModelHandle(const ScheduledModelHandle& other) = default;
ScheduledModelHandle& ScheduledModelHandle::operator=(const ScheduledModelHandle& other) = default;
ScheduledModelHandle::~ScheduledModelHandle() = default;

// Every accessor goes through these: an invalid handle is a restriction,
// never a read through an empty pointer.
const internal::ScheduledModelHandleInternal& ScheduledModelHandle::in() const {
  VORSK_ASSERT(mInternal);
  return *mInternal;
}

internal::ScheduledModelHandleInternal& ScheduledModelHandle::in() {
  VORSK_ASSERT(mInternal);
  return *mInternal;
}

ScheduledModelHandle ScheduledModelHandle::createScheduledModelHandle(PureValueRef generationInfo,
                                                                      const ScheduledModelPortList& portList,
                                                                      const ScheduledModelTypes& types,
                                                                      const ScheduledModelDomains& domains,
                                                                      const ScheduledModelTimesteps& timesteps) {
  ScheduledModelHandle handle;
  handle.mInternal = std::make_shared<internal::ScheduledModelHandleInternal>(std::move(generationInfo), portList,
                                                                             types, domains, timesteps);
  return handle;
}

PureValueRef ScheduledModelHandle::toValue() const {
  const internal::ScheduledModelHandleInternal& data = in();
  Context* ctx = ContextMgr::get();
  std::vector<PureValueRef> items{L_SCHEDULED_MODEL_HANDLE_TAG.get(ctx),
                                  data.mGenerationInfo,
                                  data.mPortList.toValue(),
                                  data.mTypes.toValue(),
                                  data.mDomains.toValue(),
                                  data.mTimesteps.toValue(),
                                  data.mInputUnrollMappings.toValue(),
                                  data.mOutputUnrollMappings.toValue()};
  if (data.mOriginalTypes) {
    items.push_back(L_SCHEDULED_MODEL_HANDLE_ORIGINALTYPES_TAG.get(ctx));
    items.push_back(data.mOriginalTypes->toValue());
  }
  if (data.mOriginalDomains) {
    items.push_back(L_SCHEDULED_MODEL_HANDLE_ORIGINALDOMAINS_TAG.get(ctx));
    items.push_back(data.mOriginalDomains->toValue());
  }
  return PureTupleValue::get(items, ctx);
}

ScheduledModelHandle ScheduledModelHandle::fromValue(PureValueRef value) {
  const PureTupleValue* tuple = asPureTuple(value);
  if (!tuple) return ScheduledModelHandle();
  Context* ctx = tuple->getContext();
  auto is = [ctx](const PureValueRef& element, const StaticString& tag) {
    return element.get_ptr() == tag.get(ctx).get_ptr();
  };
  if (!is(tuple->maybeAt(0), L_SCHEDULED_MODEL_HANDLE_TAG)) return ScheduledModelHandle();
  if (tuple->size() < 8 || tuple->size() > 12) return ScheduledModelHandle();

  const PureValueRef generationInfo = tuple->maybeAt(1);
  if (!generationInfo.valid()) return ScheduledModelHandle();
  const ScheduledModelPortList portList = ScheduledModelPortList::fromValue(tuple->maybeAt(2));
  if (!portList.valid()) return ScheduledModelHandle();
  const ScheduledModelTypes types = ScheduledModelTypes::fromValue(tuple->maybeAt(3));
  if (!types.valid()) return ScheduledModelHandle();
  const ScheduledModelDomains domains = ScheduledModelDomains::fromValue(tuple->maybeAt(4));
  if (!domains.valid()) return ScheduledModelHandle();
  const ScheduledModelTimesteps timesteps = ScheduledModelTimesteps::fromValue(tuple->maybeAt(5));
  if (!timesteps.valid()) return ScheduledModelHandle();
  const UnrollMappings inputMappings = UnrollMappings::fromValue(tuple->maybeAt(6));
  const UnrollMappings outputMappings = UnrollMappings::fromValue(tuple->maybeAt(7));
  if (!inputMappings.valid() || !outputMappings.valid()) return ScheduledModelHandle();

  ScheduledModelHandle handle = createScheduledModelHandle(generationInfo, portList, types, domains, timesteps);
  handle.setInputUnrollMappings(inputMappings);
  handle.setOutputUnrollMappings(outputMappings);

  // Optional (tag, record) pairs; an unpaired last element is ignored, and
  // a record that does not read is skipped.
  for (std::size_t i = 8; i + 1 < tuple->size(); i += 2) {
    const PureValueRef tag = tuple->maybeAt(i);
    const PureValueRef record = tuple->maybeAt(i + 1);
    if (is(tag, L_SCHEDULED_MODEL_HANDLE_ORIGINALTYPES_TAG)) {
      const ScheduledModelTypes original = ScheduledModelTypes::fromValue(record);
      if (original.valid()) handle.setOriginalModelTypes(original);
    } else if (is(tag, L_SCHEDULED_MODEL_HANDLE_ORIGINALDOMAINS_TAG)) {
      const ScheduledModelDomains original = ScheduledModelDomains::fromValue(record);
      if (original.valid()) handle.setOriginalModelDomains(original);
    }
  }
  return handle;
}

std::vector<PureValueRef> ScheduledModelHandle::getInputNames() const { return in().mPortList.getInputNames(); }

std::vector<PureValueRef> ScheduledModelHandle::getOutputNames() const { return in().mPortList.getOutputNames(); }

int ScheduledModelHandle::getInputTimestep(PureValueRef name) const {
  return in().mTimesteps.getInputTimestep(std::move(name));
}

int ScheduledModelHandle::getOutputTimestep(PureValueRef name) const {
  return in().mTimesteps.getOutputTimestep(std::move(name));
}

ScheduledModelTypes ScheduledModelHandle::getScheduledModelTypes() const { return in().mTypes; }

ScheduledModelDomains ScheduledModelHandle::getScheduledModelDomains() const { return in().mDomains; }

const ScheduledModelTypes* ScheduledModelHandle::getOriginalModelTypes() const { return in().mOriginalTypes.get(); }

const ScheduledModelDomains* ScheduledModelHandle::getOriginalModelDomains() const {
  return in().mOriginalDomains.get();
}

UnrollMappings ScheduledModelHandle::getInputUnrollMappings() const { return in().mInputUnrollMappings; }

UnrollMappings ScheduledModelHandle::getOutputUnrollMappings() const { return in().mOutputUnrollMappings; }

PureValueRef ScheduledModelHandle::getGenerationInfoValue() const { return in().mGenerationInfo; }

PureValueRef ScheduledModelHandle::getCompoundInputIndexName(PureValueRef name, CompoundDecorIndex index) const {
  return in().mInputUnrollMappings.getUnrolledPortName(std::move(name), std::move(index));
}

PureValueRef ScheduledModelHandle::getCompoundOutputIndexName(PureValueRef name, CompoundDecorIndex index) const {
  return in().mOutputUnrollMappings.getUnrolledPortName(std::move(name), std::move(index));
}

void ScheduledModelHandle::setOriginalModelTypes(const ScheduledModelTypes& types) {
  in().mOriginalTypes = std::make_unique<ScheduledModelTypes>(types);
}

void ScheduledModelHandle::setOriginalModelDomains(const ScheduledModelDomains& domains) {
  in().mOriginalDomains = std::make_unique<ScheduledModelDomains>(domains);
}

void ScheduledModelHandle::setInputUnrollMappings(const UnrollMappings& mappings) {
  in().mInputUnrollMappings = mappings;
}

void ScheduledModelHandle::setOutputUnrollMappings(const UnrollMappings& mappings) {
  in().mOutputUnrollMappings = mappings;
}

} // namespace vorsk
