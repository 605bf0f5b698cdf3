#pragma once
// The worklist of passes that visit the blocks of one model until nothing
// changes: one sweep over the model's blocks in name order, then the blocks
// pushed back for another visit, first in first out, each at most once while
// it waits. Over Block for visits that may change or delete blocks, over
// const Block for read-only visits.

#include <deque>
#include <type_traits>
#include <unordered_set>

#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/node.h"
#include "vorsk/vorskassert.h"

namespace vorsk {

template <class B> class WorkQueueImpl {
  using ModelType = std::conditional_t<std::is_const_v<B>, const Model, Model>;
  using Cursor = std::conditional_t<std::is_const_v<B>, Node::ChildMap::const_iterator, Node::ChildMap::iterator>;

public:
  // Sweeps the model's blocks first.
  explicit WorkQueueImpl(ModelType& model)
      : mSweeping(true), mSweepCursor(model.begin().base()), mSweepEnd(model.end().base()) {}
  // No sweep: only pushed blocks are handed out.
  WorkQueueImpl() = default;
  WorkQueueImpl(const WorkQueueImpl&) = delete;
  WorkQueueImpl& operator=(const WorkQueueImpl&) = delete;

  // The block handed out last. There is none before the first next, after
  // next returned false and after deleteCurrent: asking then is a kit
  // restriction. Its report names this file and the line of the check
  // below, line 38, by which the restriction is known: keep the check on
  // that line.
  B& block() const {
    VORSK_ASSERT(mCurr);
    return *mCurr;
  }

  // Asks for one more visit of the block. A block the sweep has still to
  // reach, or one already waiting, is not queued again.
  void push(B& block) {
    bool wait = true;
    if (mSweeping) {
      wait = mCurr && NameCmp::less(block.getName().get_ptr(), mCurr->getName().get_ptr());
    }
    if (wait && mQueued.insert(&block).second) mQueue.push_back(&block);
  }

  // Makes the next block current; false when there is none.
  bool next() {
    if (mSweeping) {
      if (mSweepCursor != mSweepEnd) {
        // Step on before the caller sees the block, so that deleting it
        // leaves the cursor valid.
        mCurr = static_cast<B*>(mSweepCursor->second);
        ++mSweepCursor;
        return true;
      }
      mSweeping = false;
    }
    if (mQueue.empty()) {
      mCurr = nullptr;
      return false;
    }
    mCurr = mQueue.front();
    mQueue.pop_front();
    mQueued.erase(mCurr);
    return true;
  }

  // Deletes the current block (which must not be waiting in the queue).
  template <class T = B, class = std::enable_if_t<!std::is_const_v<T>>> void deleteCurrent() {
    if (!mCurr) return;
    delete mCurr;
    mCurr = nullptr;
  }

private:
  bool mSweeping = false;
  Cursor mSweepCursor{};
  Cursor mSweepEnd{};
  std::deque<B*> mQueue;
  std::unordered_set<B*> mQueued;
  B* mCurr = nullptr;
};

extern template class WorkQueueImpl<Block>;
extern template class WorkQueueImpl<const Block>;

using WorkQueue = WorkQueueImpl<Block>;
using ConstWorkQueue = WorkQueueImpl<const Block>;

} // namespace vorsk
