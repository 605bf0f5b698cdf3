#pragma once
// What the tests of the floating-point builders share: a generation model
// with inputs of given formats, a design-kit model whose signals lie on
// wires of their own, a core compared member by member with one the test
// builds, and restriction texts as death-test patterns.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "mqx_test_support.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/format.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace vorsk {
class Block;
class Wire;
} // namespace vorsk

namespace nomora_test {

using mqx::Format;

// A generation model whose inputs are made with input().
struct BuilderBench : mqx_test::TestModel {
  explicit BuilderBench(mqx::LintMode mode = mqx::LintMode::Structural) : mqx_test::TestModel("bench", mode) {}
  static CNet* net(const vorsk::Signal* s);
  // The function-core units of the model, in creation order.
  std::vector<CMathFunc*> mathUnits() const;
};

// A design-kit model: each signal made with signal() lies on the output wire
// of a block of its own. The signals the builders made are freed with the
// bench, before the design, so that the wires they free leave live blocks.
struct KitBench {
  KitBench();
  ~KitBench();
  KitBench(const KitBench&) = delete;
  KitBench& operator=(const KitBench&) = delete;

  vorsk::Signal* signal(const std::string& name, const Format& format);
  // A signal of the model that lies on no connection.
  vorsk::Signal* looseSignal(const std::string& name, const Format& format);
  static vorsk::Wire* wire(const vorsk::Signal* s);
  // The block's parameter keyed by the number, as the wire that drives it
  // (null when none does).
  static vorsk::Wire* input(vorsk::Block& block, int number);
  static std::string nameOf(const vorsk::Block& block);

  vorsk::ContextMgr scope;
  vorsk::Design design;
  vorsk::Model* model;
  std::deque<std::unique_ptr<vorsk::Type>> types;
};

// Expects the built core to be of the expected core's class with equal
// members (the bases' owner and device family aside).
void expectSameCore(const DecomposeMathFunc* built, const DecomposeMathFunc& expected, const std::string& className);

// The text as a death-test pattern that matches it literally.
std::string literally(const std::string& text);
// The pattern of a restriction report: the expression, or the message, or
// both, in the function.
std::string restrictionPattern(const std::string& expressionOrMessage, const std::string& function);

} // namespace nomora_test
