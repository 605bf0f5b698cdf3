#pragma once
// Block classes: the per-context registry of handler objects for one block
// type, one handler per handler kind (the identity of the handler base class
// under which it is registered).

#include <cstddef>
#include <list>
#include <map>
#include <set>
#include <typeindex>
#include <typeinfo>

namespace vorsk {

class Context;
namespace internal {
class ContextImpl;
}

// Common base of the handler objects registered on block classes.
class BlockHandler {
public:
  BlockHandler() = default;
  BlockHandler(const BlockHandler&) = default;
  BlockHandler& operator=(const BlockHandler&) = default;
  virtual ~BlockHandler() = default;
};

class BlockClass {
public:
  BlockClass(const BlockClass&) = delete;
  BlockClass& operator=(const BlockClass&) = delete;
  // Deletes the handlers of the kinds it owns.
  ~BlockClass();

  // The handler registered for the kind, or null.
  const BlockHandler* lookupHandler(const std::type_info& kind) const;
  // The number of kinds that have a handler, owned or shared.
  std::size_t handlerCount() const { return mHandlers.size(); }
  // Replaces the handler of the kind; owned handlers are deleted with the
  // class (a replaced owned handler is deleted at once).
  void registerHandler(const std::type_info& kind, const BlockHandler* handler, bool owned);
  // Shares the source's handlers of the given kinds without owning them.
  void copyHandlersFrom(const std::list<const std::type_info*>& kinds, const BlockClass& source);

  template <class H> const H* lookup() const { return static_cast<const H*>(lookupHandler(typeid(H))); }
  template <class H> void registerOwned(const H* handler) { registerHandler(typeid(H), handler, true); }

private:
  BlockClass() = default;
  friend class internal::ContextImpl;

  std::map<std::type_index, const BlockHandler*> mHandlers;
  std::set<std::type_index> mOwned;
};

} // namespace vorsk
