#pragma once
// vast_stl: the containers of the modules' state.
//
// Pipeline: a chain of register stages, each holding one bundle of values
// (the outputs of a module taken together). It advances at a clock edge and
// is cleared at once by an asynchronous clear.
//
// BoundedQueue: a first-in first-out store of values with a fixed capacity.

#include <cstddef>
#include <deque>
#include <vector>

#include "vexl/value.h"

namespace vast_stl {

using Bundle = std::vector<vexl::Value>;

class Pipeline {
public:
  // `depth` stages, each holding `cleared` (the bundle a clear leaves).
  void reset(int depth, const Bundle& cleared);
  int depth() const { return int(stages_.size()); }
  // Stage 0 takes `in`, every later stage its predecessor's bundle.
  void advance(const Bundle& in);
  // Every stage back to the cleared bundle.
  void clear();
  // The last stage's bundle; `in` itself when there is no stage.
  const Bundle& out(const Bundle& in) const;

private:
  std::vector<Bundle> stages_;
  Bundle cleared_;
};

class BoundedQueue {
public:
  explicit BoundedQueue(size_t capacity = 1) : capacity_(capacity) {}
  void reset(size_t capacity);
  size_t size() const { return items_.size(); }
  size_t capacity() const { return capacity_; }
  bool empty() const { return items_.empty(); }
  bool full() const { return items_.size() >= capacity_; }
  // Appends when not full; answers whether it did.
  bool push(const vexl::Value& v);
  // Removes the head into `out` when not empty; answers whether it did.
  bool pop(vexl::Value& out);
  // The head; only when not empty.
  const vexl::Value& head() const { return items_.front(); }
  void clear() { items_.clear(); }

private:
  size_t capacity_;
  std::deque<vexl::Value> items_;
};

} // namespace vast_stl
