/*
 * Keeps one handler pointer per kind in a map and, in a separate set, the kinds whose handler this
 * class must delete, so a change to one has to leave the other in step.
 */
#include "vorsk/blockclass.h"

namespace vorsk {

BlockClass::~BlockClass() {
  for (const auto& [kind, handler] : mHandlers)
    if (handler && mOwned.count(kind)) delete handler;
  mHandlers.clear();
  mOwned.clear();
}

const BlockHandler* BlockClass::lookupHandler(const std::type_info& kind) const {
  auto it = mHandlers.find(std::type_index(kind));
  return it == mHandlers.end() ? nullptr : it->second;
}

void BlockClass::registerHandler(const std::type_info& kind, const BlockHandler* handler, bool owned) {
  std::type_index key(kind);
  auto it = mHandlers.find(key);
  if (it != mHandlers.end()) {
    // Registering the same object again must not delete it, because the map goes on holding it.
    if (it->second != handler && mOwned.count(key)) delete it->second;
    it->second = handler;
  } else {
    mHandlers.emplace(key, handler);
  }
  if (owned)
    mOwned.insert(key);
  else
    mOwned.erase(key);
}

void BlockClass::copyHandlersFrom(const std::list<const std::type_info*>& kinds, const BlockClass& source) {
  for (const std::type_info* kind : kinds) {
    std::type_index key(*kind);
    // An owned handler wins over a shared one; overwriting it would leak the old object and leave
    // the destructor deleting the source's.
    if (mOwned.count(key)) continue;
    // Only kinds the source holds are copied: a missing kind never clears
    // what this class already has.
    if (const BlockHandler* handler = source.lookupHandler(*kind)) mHandlers[key] = handler;
  }
}

} // namespace vorsk
