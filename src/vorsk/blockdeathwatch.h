#pragma once
// Tells its owner of every block of one design that starts dying while the
// watch exists. Passes that keep blocks in work lists across handler calls
// use it, since a handler may delete any block, also one the design would
// not report to the pass.

#include <functional>

#include "vorsk/design.h"

namespace vorsk {

class Block;

namespace internal {

class BlockDeathWatch : private DesignListener {
public:
  BlockDeathWatch(const Design& design, std::function<void(Block&)> onDying);
  BlockDeathWatch(const BlockDeathWatch&) = delete;
  BlockDeathWatch& operator=(const BlockDeathWatch&) = delete;
  ~BlockDeathWatch() override;

private:
  void notifyDying(Node* node) override;

  const Design& mDesign;
  std::function<void(Block&)> mOnDying;
};

} // namespace internal
} // namespace vorsk
