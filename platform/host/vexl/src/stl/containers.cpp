/*
 * A fixed-depth delay line whose stages shift by one on each advance, and a first-in first-out
 * queue that refuses a push when full and a pop when empty.
 */
#include "vexl/containers.h"

namespace vast_stl {

void Pipeline::reset(int depth, const Bundle& cleared) {
  cleared_ = cleared;
  stages_.assign(size_t(depth < 0 ? 0 : depth), cleared);
}

void Pipeline::advance(const Bundle& in) {
  if (stages_.empty()) return;
  // Copies from the back, so a stage is passed on before it is overwritten.
  for (size_t k = stages_.size() - 1; k > 0; --k) stages_[k] = stages_[k - 1];
  stages_[0] = in;
}

void Pipeline::clear() {
  for (Bundle& b : stages_) b = cleared_;
}

// At depth 0 this returns the argument itself, so the reference lives no longer than `in`.
const Bundle& Pipeline::out(const Bundle& in) const { return stages_.empty() ? in : stages_.back(); }

void BoundedQueue::reset(size_t capacity) {
  capacity_ = capacity;
  items_.clear();
}

bool BoundedQueue::push(const vexl::Value& v) {
  if (full()) return false;
  items_.push_back(v);
  return true;
}

bool BoundedQueue::pop(vexl::Value& out) {
  if (items_.empty()) return false;
  out = items_.front();
  items_.pop_front();
  return true;
}

} // namespace vast_stl
