#include "vorsk/blockdeathwatch.h"

#include <utility>

#include "vorsk/block.h"

namespace vorsk {
namespace internal {

BlockDeathWatch::BlockDeathWatch(const Design& design, std::function<void(Block&)> onDying)
    : mDesign(design), mOnDying(std::move(onDying)) {
  mDesign.addDesignListener(this);
}

BlockDeathWatch::~BlockDeathWatch() { mDesign.removeDesignListener(this); }

// The dying node is still complete here, so its kind can be told.
void BlockDeathWatch::notifyDying(Node* node) {
  if (Block* block = dynamic_cast<Block*>(node)) mOnDying(*block);
}

} // namespace internal
} // namespace vorsk
