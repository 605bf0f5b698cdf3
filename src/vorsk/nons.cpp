#include "vorsk/nons.h"

#include "vorsk/context.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"

namespace vorsk {

namespace {

// The block's type value in its own context, or null.
const Value* blockType(const Block& block) {
  return block.findParam(A_BLOCK_TYPE.get(block.getContext()).get_ptr());
}

bool isParam(const Block& block, const StaticString& key, const StaticString& expected) {
  Context* ctx = block.getContext();
  return block.findParam(key.get(ctx).get_ptr()) == expected.get(ctx).get_ptr();
}

bool lacksParam(const Block& block, const StaticString& key) {
  return block.findParam(key.get(block.getContext()).get_ptr()) == nullptr;
}

// Block types that carry no arithmetic and may sit inside a NONS network.
const StaticString* const kStructuralTypes[] = {
    &A_CHANNEL_IN_BLOCK, &A_CHANNEL_OUT_BLOCK, &A_SIGNAL_IN_BLOCK, &A_SIGNAL_OUT_BLOCK, &A_INPUT_BLOCK,
    &A_OUTPUT_BLOCK,     &A_CONST_BLOCK,       &A_MODEL_BLOCK,     &A_SCHEDULED_MODEL_BLOCK,
    &A_EXT_IFACE_BLOCK,  &A_VPACK_BLOCK,       &A_VUNPACK_BLOCK,   &A_CPACK_BLOCK,     &A_CUNPACK_BLOCK,
    &A_APACK_BLOCK,      &A_AUNPACK_BLOCK,     &A_UNSCHED_BLOCK,   &A_TYPE_PIN_BLOCK,
};

} // namespace

// ---------------------------------------------------------------- NONS map

NONSBlockMap::NONSBlockMap() : mStorage(new Storage()) {}

NONSBlockMap::~NONSBlockMap() { delete mStorage; }

void NONSBlockMap::populate() {
  NONSMapper mapper(mStorage);
  mapper.linkAll();
}

ValueRefBase<const Value> NONSBlockMap::lookup(ValueRefBase<const Value> type) const {
  auto it = mStorage->nonsToKit.find(type);
  return it == mStorage->nonsToKit.end() ? ValueRefBase<const Value>() : it->second;
}

bool NONSBlockMap::blockSupportsNONS(const Block& block, bool strict) const {
  ValueRefBase<const Value> type(FromPtr<const Value>(blockType(block)));
  if (!type.valid()) return false;
  if (lookup(type).valid()) return true;
  Context* ctx = block.getContext();
  if (mStorage->kitTypes.count(type)) {
    if (strict) return false;
    if (type.get_ptr() == A_CAST_BLOCK.get(ctx).get_ptr()) {
      if (isParam(block, A_CAST_MODE, A_CAST_MODE_REINTERP)) return true;
      bool truncates =
          lacksParam(block, A_CAST_ROUNDING_MODE) || isParam(block, A_CAST_ROUNDING_MODE, A_ROUNDING_TRUNC);
      bool wraps = lacksParam(block, A_CAST_SATURATE_MODE) || isParam(block, A_CAST_SATURATE_MODE, A_SATURATE_NONE);
      return truncates && wraps;
    }
    return true;
  }
  for (const StaticString* structural : kStructuralTypes)
    if (type.get_ptr() == structural->get(ctx).get_ptr()) return true;
  return false;
}

int NONSBlockMap::latencyOfNONSBlock(const Block& block) const {
  ValueRefBase<const Value> kitType = lookup(ValueRefBase<const Value>(FromPtr<const Value>(blockType(block))));
  return kitType.valid() && kitType.get_ptr() == A_REGISTER_BLOCK.get(block.getContext()).get_ptr() ? 1 : 0;
}

NONSMapper::NONSMapper(NONSBlockMap::Storage* storage) : mStorage(storage) {}

void NONSMapper::link(ValueRefBase<Value> nonsType, ValueRefBase<Value> kitType) {
  mStorage->nonsToKit[nonsType] = kitType;
  mStorage->kitTypes.insert(kitType);
}

// ---------------------------------------------------------------- handler linking

HandlerLinker::HandlerLinker(Context* context)
    : mContext(context),
      mKinds{&typeid(AggregateUnrollHandler), &typeid(ComplexUnrollHandler), &typeid(VectorUnrollHandler),
             &typeid(TypeInferHandler), &typeid(TypeInferHandler2)} {}

// Kinds the kit class lacks are left alone on the NONS class.
void HandlerLinker::link(ValueRefBase<Value> nonsType, ValueRefBase<Value> kitType) {
  BlockClass* nonsClass = mContext->getBlockClass(nonsType);
  BlockClass* kitClass = mContext->getBlockClass(kitType);
  std::list<const std::type_info*> present;
  for (const std::type_info* kind : mKinds)
    if (kitClass->lookupHandler(*kind)) present.push_back(kind);
  nonsClass->copyHandlersFrom(present, *kitClass);
}

void linkNONSHandlers(Context& context) {
  ContextMgr scope(&context);
  HandlerLinker linker(&context);
  linker.linkAll();
}

} // namespace vorsk
