#pragma once
// DelayLine: the register chain of the models that keep their own registers.
// Stages hold values of one type T (bool, double, sc_ufix, sc_fix or
// sc_fxval); stage 0 is the newest, the last stage the oldest. A line has one
// reset value: every stage starts as it, a clear rewrites every stage with it,
// and output(true) answers it.
//
// Two forms:
//   pipeline form (the constructor): depth + 1 stages. Each cycle the owner
//     writes the front stage through input(), reads output(false) and calls
//     advance(enable, clear), which enters a stage holding the reset value at
//     the front. A value written in cycle t is the oldest stage in cycle
//     t + depth; with depth 0 the one stage is front and back at once.
//   shift form (shift_register): depth stages. The owner reads output(false)
//     and calls shift(value, enable, clear), which enters the value at the
//     front. A value shifted in in cycle t is the oldest stage in cycle
//     t + depth; a line of depth 0 has no stage and never changes.
//
// Every stage of an sc_ufix or sc_fix line is a copy of the value the line
// was built from, so it has that value's fixed-point type: writing a stage
// quantises and overflow-handles into it. bool, double and sc_fxval stages
// keep what is written exactly.
//
// The stages are a ring: a move turns the oldest slot into the new front
// slot and rewrites it, in constant time and without allocating.

#include "model_helpers.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

template <typename T>
class DelayLine {
public:
  // Pipeline form: depth + 1 stages, each a copy of the value. A negative
  // depth is refused with std::invalid_argument.
  DelayLine(int depth, const T& value) : DelayLine(depth, value, checked(depth) + 1) {}

  // Shift form: depth stages, each a copy of the value.
  static std::unique_ptr<DelayLine> shift_register(int depth, const T& value) {
    return std::unique_ptr<DelayLine>(new DelayLine(depth, value, checked(depth)));
  }

  // A fresh line of the other line's depth and form: every stage a copy of its
  // reset value (the other line's contents are not copied).
  DelayLine(const DelayLine& other)
      : DelayLine(other.depth_, other.reset_value_, other.stages_.size()) {}
  DelayLine& operator=(const DelayLine&) = delete;

  // The front stage, for the owner to write (pipeline form).
  T& input() { return at(0); }

  // The reset value when reset is set, else the oldest stage.
  const T& output(bool reset) const {
    if (reset) return reset_value_;
    return at(stages_.size() - 1);
  }

  // Pipeline form: nothing for depth 0; else a clear rewrites every stage
  // with the reset value, or an enable moves the line on by one stage with
  // the reset value entering at the front.
  void advance(bool enable, bool clear) {
    if (depth_ <= 0) return;
    if (clear) {
      clear_stages();
    } else if (enable) {
      move();
      stages_[front_].value = reset_value_;
    }
  }

  // Shift form: nothing for depth 0; else a clear rewrites every stage with
  // the reset value, or an enable enters the value at the front (assigned to
  // the stage, so quantised into a fixed-point line's type) and drops the
  // oldest stage.
  template <typename V>
  void shift(const V& value, bool enable, bool clear) {
    if (depth_ <= 0 || stages_.empty()) return;
    if (clear) {
      clear_stages();
    } else if (enable) {
      move();
      stages_[front_].value = value;
    }
  }

  int depth() const { return depth_; }
  std::size_t size() const { return stages_.size(); }
  const T& reset_value() const { return reset_value_; }
  // Stage i, 0 the newest.
  const T& stage(std::size_t i) const { return at(i); }

private:
  // A stage in a vector of its own type (a plain vector<bool> would hand out
  // no references).
  struct Cell {
    T value;
  };

  DelayLine(int depth, const T& value, std::size_t stages)
      : stages_(stages, Cell{value}), depth_(depth), reset_value_(value) {}

  static int checked(int depth) {
    if (depth < 0) throw std::invalid_argument("a delay line of negative depth " + std::to_string(depth));
    return depth;
  }

  T& at(std::size_t i) {
    if (i >= stages_.size()) arithmetic::internal_error("stage < stages.size()");
    return stages_[(front_ + i) % stages_.size()].value;
  }
  const T& at(std::size_t i) const { return const_cast<DelayLine*>(this)->at(i); }

  // The oldest slot becomes the front.
  void move() { front_ = (front_ + stages_.size() - 1) % stages_.size(); }

  void clear_stages() {
    for (Cell& cell : stages_) cell.value = reset_value_;
  }

  std::vector<Cell> stages_;
  std::size_t front_ = 0;
  int depth_;
  T reset_value_;
};
