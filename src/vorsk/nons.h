#pragma once
// NONS block types: twenty-four simple primitive block types each have a
// NONS twin that is inferred and unrolled exactly like its kit type. The
// NONS map answers questions about them; the handler linker lets each NONS
// block class share the type-inference and unrolling handlers of its kit
// block class.

#include <list>
#include <map>
#include <set>
#include <typeinfo>

#include "vorsk/block.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Context;

// NONS block type -> kit block type, and the kit types with a twin; values
// of one context, compared by identity. Destroy it before its context.
class NONSBlockMap {
public:
  struct Storage {
    std::map<ValueRefBase<const Value>, ValueRefBase<const Value>> nonsToKit;
    std::set<ValueRefBase<const Value>> kitTypes;
  };

  NONSBlockMap();
  NONSBlockMap(const NONSBlockMap&) = delete;
  NONSBlockMap& operator=(const NONSBlockMap&) = delete;
  ~NONSBlockMap();

  // Fills the map from the NONS table in the current context.
  void populate();
  // The kit block type of a NONS block type; empty for any other value.
  ValueRefBase<const Value> lookup(ValueRefBase<const Value> type) const;
  // Whether the block may take part in a NONS network; strict refuses the
  // kit types that have a twin.
  bool blockSupportsNONS(const Block& block, bool strict) const;
  // 1 for a NONS register block, else 0.
  int latencyOfNONSBlock(const Block& block) const;

private:
  Storage* mStorage;
};

// Records each NONS/kit pair of the table in a map's storage.
class NONSMapper : public Linker {
public:
  explicit NONSMapper(NONSBlockMap::Storage* storage);
  void link(ValueRefBase<Value> nonsType, ValueRefBase<Value> kitType) override;

private:
  NONSBlockMap::Storage* mStorage;
};

// Shares the aggregate-unroll, complex-unroll, vector-unroll and both
// type-inference handlers of each kit block class with its NONS class.
class HandlerLinker : public Linker {
public:
  explicit HandlerLinker(Context* context);
  void link(ValueRefBase<Value> nonsType, ValueRefBase<Value> kitType) override;

  const std::list<const std::type_info*>& kinds() const { return mKinds; }

private:
  Context* mContext;
  std::list<const std::type_info*> mKinds;
};

// Runs a HandlerLinker over every row of the table with the context current.
void linkNONSHandlers(Context& context);

} // namespace vorsk
