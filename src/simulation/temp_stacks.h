#pragma once
// Temporary-variable stacks: the storage behind every value reference.
//
// One process-wide context (TempVarStacks, null until allocated) holds block
// pools of floats, doubles and integers, one pool of MPFR values per fraction
// width, and a StackTempVar per kind of value. A StackTempVar hands out
// temporaries in order (reused after resetAvailabilityTempVariables, so
// rebuilding the same operators reuses the same storage) and keeps a value
// stack for push and pop. Nothing is freed one by one; memory comes back only
// with deallocateTempVarStacks. Single-threaded use only.

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "simulation/amath.h"
#include "simulation/amath_mpfr.h"

namespace simulation {

// Elements handed out from blocks of BlockSize, never returned one by one.
// Every element starts value-initialised (0 for floats, doubles and MPZ).
template <class T, std::size_t BlockSize> class BlockPool {
public:
  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  T* take() {
    if (m_usedInNewest == BlockSize) {
      m_blocks.push_back(std::make_unique<T[]>(BlockSize));
      m_usedInNewest = 0;
    }
    return &m_blocks.back()[m_usedInNewest++];
  }

  std::size_t blockCount() const { return m_blocks.size(); }
  static constexpr std::size_t blockSize() { return BlockSize; }

private:
  std::vector<std::unique_ptr<T[]>> m_blocks;
  std::size_t m_usedInNewest = BlockSize; // a new pool counts as full
};

using FloatPool = BlockPool<float, 40>;
using DoublePool = BlockPool<double, 20>;
using IntegerPool = BlockPool<MPZ, 5>;

// MPFR values of one precision (fraction width + 1); each request creates a
// new NaN.
class VarFloatPool {
public:
  explicit VarFloatPool(mpfr_prec_t precision) : m_precision(precision) {}
  VarFloatPool(const VarFloatPool&) = delete;
  VarFloatPool& operator=(const VarFloatPool&) = delete;

  MPFR* take() {
    m_values.push_back(std::make_unique<MPFR>(m_precision));
    return m_values.back().get();
  }

  mpfr_prec_t getPrecision() const { return m_precision; }
  std::size_t size() const { return m_values.size(); }

private:
  mpfr_prec_t m_precision;
  std::vector<std::unique_ptr<MPFR>> m_values;
};

// Temporaries and a value stack of one kind of element, drawn from a pool.
template <class T, class Pool> class StackTempVar {
public:
  explicit StackTempVar(Pool* pool) : m_pool(pool) {}
  StackTempVar(const StackTempVar&) = delete;
  StackTempVar& operator=(const StackTempVar&) = delete;

  // The next temporary: reused (with its old value) after a reset, else new.
  T* takeTemporary() {
    T* t = m_nextTemp < m_temporaries.size() ? m_temporaries[m_nextTemp] : append(m_temporaries);
    ++m_nextTemp;
    return t;
  }

  // The slot at the current depth (reused or new); the depth grows by one.
  T* takeStackSlot() {
    T* slot = m_depth < m_stack.size() ? m_stack[m_depth] : append(m_stack);
    ++m_depth;
    return slot;
  }

  // Null when empty; else the depth shrinks by one and the popped slot is
  // returned (its value stays until the slot is reused).
  T* popSlot() {
    if (m_depth == 0)
      return nullptr;
    return m_stack[--m_depth];
  }

  // The slot i places below the top (0 = top); null outside the stack.
  T* topSlot(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= m_depth)
      return nullptr;
    return m_stack[m_depth - 1 - static_cast<std::size_t>(i)];
  }

  void resetAvailability() {
    m_nextTemp = 0;
    m_depth = 0;
  }
  void resetStack() { m_depth = 0; }

  std::size_t depth() const { return m_depth; }
  std::size_t nextTemporary() const { return m_nextTemp; }
  std::size_t temporaryCount() const { return m_temporaries.size(); }
  std::size_t stackSlotCount() const { return m_stack.size(); }

private:
  T* append(std::vector<T*>& list) {
    T* element = m_pool->take();
    list.push_back(element);
    return element;
  }

  Pool* m_pool;
  std::vector<T*> m_temporaries;
  std::size_t m_nextTemp = 0;
  std::vector<T*> m_stack;
  std::size_t m_depth = 0;
};

using FixedStackTempVar = StackTempVar<MPZ, IntegerPool>;
using SingleStackTempVar = StackTempVar<float, FloatPool>;
using DoubleStackTempVar = StackTempVar<double, DoublePool>;
using VarFloatStackTempVar = StackTempVar<MPFR, VarFloatPool>;

// Value stack access for the MPFR references of one fraction width.
class VarFloatStackHandler {
public:
  explicit VarFloatStackHandler(VarFloatStackTempVar* stack) : m_stack(stack) {}
  VarFloatStackHandler(const VarFloatStackHandler&) = default;
  VarFloatStackHandler& operator=(const VarFloatStackHandler&) = default;

  // Copies v into a new top slot, rounded to nearest at the slot's precision.
  void push(const MPFR& v) { mpfr_set(m_stack->takeStackSlot()->value, v.value, MPFR_RNDN); }
  // Null when empty; else the popped slot.
  MPFR* pop() { return m_stack->popSlot(); }
  // The slot i places below the top (0 = top); null outside the stack.
  MPFR* top(int i) const { return m_stack->topSlot(i); }

  VarFloatStackTempVar* getStack() const { return m_stack; }

private:
  VarFloatStackTempVar* m_stack;
};

class TempVarStacks {
public:
  TempVarStacks() = default;
  TempVarStacks(const TempVarStacks&) = delete;
  TempVarStacks& operator=(const TempVarStacks&) = delete;

  FixedStackTempVar& fixedStack() { return m_fixed; }
  SingleStackTempVar& singleStack() { return m_single; }
  DoubleStackTempVar& doubleStack() { return m_double; }

  // The MPFR stack and its handler for fraction width wF (precision wF + 1),
  // created on the first request. Types with the same fraction width share
  // them whatever their exponent width. A negative width is refused with a
  // restriction report and served as width 0.
  VarFloatStackTempVar& varFloatStack(int wF);
  VarFloatStackHandler* getVarFloatStackHandler(int wF);
  std::size_t varFloatWidthCount() const { return m_varFloat.size(); }

  // Next-temporary index and depth of every stack to 0.
  void resetAvailability();
  // Depth of every stack to 0.
  void resetLocalStacks();

private:
  struct VarFloatEntry {
    explicit VarFloatEntry(int wF) : pool(wF + 1), stack(&pool), handler(&stack) {}
    VarFloatPool pool;
    VarFloatStackTempVar stack;
    VarFloatStackHandler handler;
  };
  VarFloatEntry& entry(int wF);

  IntegerPool m_integers;
  FloatPool m_floats;
  DoublePool m_doubles;
  FixedStackTempVar m_fixed{&m_integers};
  SingleStackTempVar m_single{&m_floats};
  DoubleStackTempVar m_double{&m_doubles};
  std::unordered_map<int, std::unique_ptr<VarFloatEntry>> m_varFloat;
};

// The process-wide context; null until allocateTempVarStacks.
TempVarStacks* getTempVarStacks();

// Creates the context when none exists; otherwise does nothing.
void allocateTempVarStacks();
// Destroys the context (every value it handed out) and sets it to null.
void deallocateTempVarStacks();
// Every stack hands out its temporaries again from the first and is emptied.
void resetAvailabilityTempVariables();
// Every value stack is emptied; temporaries stay handed out.
void resetLocalStacks();

} // namespace simulation
