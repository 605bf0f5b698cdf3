// Generator signals, their registration and connections, and the
// function-generation options.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <memory>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"
#include "vorsk/wire.h"

namespace {

using namespace vorsk;

// A connection that counts its deletions.
class CountedConnection : public GenericConnection {
public:
  explicit CountedConnection(int* deletions) : mDeletions(deletions) {}
  ~CountedConnection() override { ++*mDeletions; }

private:
  int* mDeletions;
};

class TestModel : public GenericModel {};

// Each test starts and ends with no registered signal.
class SignalTest : public ::testing::Test {
protected:
  void SetUp() override { SignalManager::clearCreatedSignals(); }
  void TearDown() override { SignalManager::clearCreatedSignals(); }

  TestModel model;
};

TEST_F(SignalTest, ConstructorRegistersAndKeepsItsParts) {
  int deletions = 0;
  Unsigned format(8);
  auto* connection = new CountedConnection(&deletions);
  auto* signal = new Signal(&model, connection, &format, "sum", "adder");
  ASSERT_EQ(SignalManager::createdSignals, std::vector<Signal*>({signal}));
  EXPECT_EQ(signal->getConnection(), connection);
  EXPECT_EQ(signal->getModel(), &model);
  EXPECT_EQ(signal->getType(), &format);
  EXPECT_EQ(signal->name(), "sum");
  EXPECT_EQ(signal->basename(), "adder");

  SignalManager::clearCreatedSignals();
  EXPECT_TRUE(SignalManager::createdSignals.empty());
  EXPECT_EQ(deletions, 1);
  // The format belongs to its maker and is still usable.
  EXPECT_EQ(format.width(), 8);
}

TEST_F(SignalTest, SignalsSharingAConnectionAreFreedOnceEach) {
  int deletions = 0;
  Signed format(4);
  auto* first = new Signal(&model, new CountedConnection(&deletions), &format, "a", "c");
  auto* second = new Signal(first);
  EXPECT_EQ(second->getConnection(), first->getConnection());
  EXPECT_EQ(second->name(), "a");
  EXPECT_EQ(SignalManager::createdSignals, std::vector<Signal*>({first, second}));

  // A second signal built directly on the same connection object.
  new Signal(&model, first->getConnection(), &format, "b", "c");
  // A signal without a connection.
  new Signal(&model, nullptr, &format, "d", "c");

  SignalManager::clearCreatedSignals();
  EXPECT_EQ(deletions, 1);
  EXPECT_TRUE(SignalManager::createdSignals.empty());
  SignalManager::clearCreatedSignals();
  EXPECT_EQ(deletions, 1);
}

TEST_F(SignalTest, CopiesAreNotRegisteredAndNeverFreeASharedConnection) {
  int deletions = 0;
  Unsigned format(3);
  auto* registered = new Signal(&model, new CountedConnection(&deletions), &format, "x", "blk");
  {
    Signal copy(*registered);
    EXPECT_EQ(SignalManager::createdSignals.size(), 1u);
    EXPECT_EQ(copy.getConnection(), registered->getConnection());
    EXPECT_EQ(copy.name(), "x");
    Signal assigned(*registered);
    assigned = copy;
    assigned = assigned;
    EXPECT_EQ(assigned.getConnection(), registered->getConnection());
  }
  // The copies are gone; the registered signal still holds the connection.
  EXPECT_EQ(deletions, 0);

  // A copy that outlives the registered signal keeps the connection alive.
  Signal survivor(*registered);
  SignalManager::clearCreatedSignals();
  EXPECT_EQ(deletions, 0);
  EXPECT_NE(survivor.getConnection(), nullptr);
}

// A holder that is not a signal (a generation model's share of its nets)
// counts like one: the connection goes with the last share or signal,
// whichever goes last.
TEST_F(SignalTest, SharesHeldOutsideSignals) {
  int deletions = 0;
  Unsigned format(2);
  auto* shared = new CountedConnection(&deletions);
  EXPECT_EQ(connectionShareCount(shared), 0u);
  holdConnectionShare(shared);
  auto* signal = new Signal(&model, shared, &format, "s", "c");
  EXPECT_EQ(connectionShareCount(shared), 2u);
  SignalManager::clearCreatedSignals();
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(connectionShareCount(shared), 1u);
  releaseConnectionShare(shared);
  EXPECT_EQ(deletions, 1);

  // The share released first: the signal frees the connection.
  auto* other = new CountedConnection(&deletions);
  holdConnectionShare(other);
  signal = new Signal(&model, other, &format, "t", "c");
  releaseConnectionShare(other);
  EXPECT_EQ(deletions, 1);
  delete signal;
  EXPECT_EQ(deletions, 2);
  holdConnectionShare(nullptr);
  releaseConnectionShare(nullptr);
  EXPECT_EQ(connectionShareCount(nullptr), 0u);
}

TEST_F(SignalTest, AssignmentReleasesThePreviousConnection) {
  int firstDeletions = 0, secondDeletions = 0;
  Unsigned format(3);
  {
    Signal a(*new Signal(&model, new CountedConnection(&firstDeletions), &format, "a", "m"));
    Signal b(*new Signal(&model, new CountedConnection(&secondDeletions), &format, "b", "m"));
    SignalManager::clearCreatedSignals();
    a = b;
    EXPECT_EQ(firstDeletions, 1);
    EXPECT_EQ(secondDeletions, 0);
  }
  EXPECT_EQ(secondDeletions, 1);
}

TEST_F(SignalTest, DestroyingARegisteredSignalLeavesTheList) {
  int deletions = 0;
  Unsigned format(3);
  auto* kept = new Signal(&model, new CountedConnection(&deletions), &format, "kept", "m");
  {
    Signal onStack(&model, new CountedConnection(&deletions), &format, "local", "m");
    EXPECT_EQ(SignalManager::createdSignals.size(), 2u);
  }
  EXPECT_EQ(SignalManager::createdSignals, std::vector<Signal*>({kept}));
  EXPECT_EQ(deletions, 1);
  SignalManager::clearCreatedSignals();
  EXPECT_EQ(deletions, 2);
}

TEST_F(SignalTest, FormatKinds) {
  FPLib lib(8, 23);
  FloatingPoint ieee(8, 23);
  Fraction fraction(4, true);
  struct Case {
    const char* name;
    Type* type;
    bool fixed, floating, fpl;
  };
  const Case cases[] = {
      {"FPLib", &lib, false, true, true},
      {"FloatingPoint", &ieee, false, true, false},
      {"Fraction", &fraction, true, false, false},
  };
  for (const Case& c : cases) {
    Signal s(&model, nullptr, c.type, c.name, "m");
    EXPECT_EQ(s.fxp() != nullptr, c.fixed) << c.name;
    EXPECT_EQ(s.fp() != nullptr, c.floating) << c.name;
    EXPECT_EQ(s.isFixedPoint(), c.fixed) << c.name;
    EXPECT_EQ(s.isFloatingPoint(), c.floating) << c.name;
    EXPECT_EQ(s.isFPL(), c.fpl) << c.name;
  }
  Signal fx(&model, nullptr, &fraction, "f", "m");
  EXPECT_EQ(fx.fxp(), &fraction);
  Signal fl(&model, nullptr, &lib, "l", "m");
  EXPECT_EQ(fl.fp(), &lib);
}

TEST_F(SignalTest, ZeroWidthFormatIsReportedOnceAndRegistered) {
  FixedPoint empty(0, 0, false);
  ::testing::internal::CaptureStdout();
  auto* signal = new Signal(&model, nullptr, &empty, "q", "div");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Error in Signal constructor; Trying to create signal q from component div having signal width 0\n");
  EXPECT_EQ(SignalManager::createdSignals, std::vector<Signal*>({signal}));

  ::testing::internal::CaptureStdout();
  new Signal(signal);
  Unsigned fine(1);
  Signal ok(&model, nullptr, &fine, "r", "div");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

using KeyedOption = FunctionGenerationOptionValue<int>;

TEST(FunctionGenerationOptionsTest, LookupByKey) {
  KeyedOption first(FUNC_GEN_OPT_OUT_FXP_TYPE, 1);
  KeyedOption second(FUNC_GEN_OPT_OUT_FXP_TYPE, 2);
  KeyedOption other(FUNC_GEN_OPT_OUT_FP_TYPE, 3);
  FunctionGenerationOptions options;
  EXPECT_FALSE(options.isOptionValid(FUNC_GEN_OPT_OUT_FXP_TYPE));
  EXPECT_EQ(options.getOption(FUNC_GEN_OPT_OUT_FXP_TYPE), nullptr);

  options.mOptions.push_back(&first);
  options.mOptions.push_back(&other);
  options.mOptions.push_back(&second);
  EXPECT_TRUE(options.isOptionValid(FUNC_GEN_OPT_OUT_FXP_TYPE));
  EXPECT_TRUE(options.isOptionValid(FUNC_GEN_OPT_OUT_FP_TYPE));
  EXPECT_FALSE(options.isOptionValid(static_cast<FunctionGenerationOptionKey>(42)));
  EXPECT_EQ(options.getOption(FUNC_GEN_OPT_OUT_FXP_TYPE), &first);
  EXPECT_EQ(static_cast<KeyedOption*>(options.getOption(FUNC_GEN_OPT_OUT_FP_TYPE))->getValue(), 3);

  // Copies share the options; destroying a copy leaves them usable.
  {
    FunctionGenerationOptions copy(options);
    FunctionGenerationOptions assigned;
    assigned = options;
    EXPECT_EQ(copy.getOption(FUNC_GEN_OPT_OUT_FXP_TYPE), &first);
    EXPECT_EQ(assigned.mOptions.size(), 3u);
  }
  EXPECT_EQ(static_cast<KeyedOption*>(options.getOption(FUNC_GEN_OPT_OUT_FXP_TYPE))->getValue(), 1);
  EXPECT_EQ(first.getKey(), FUNC_GEN_OPT_OUT_FXP_TYPE);

  FunctionGenerationOption copiedKey(other);
  EXPECT_EQ(copiedKey.getKey(), FUNC_GEN_OPT_OUT_FP_TYPE);

  // A presence option and a valued option under the same set; a core finds
  // the value by a checked cast.
  FunctionGenerationOption fplib(FUNC_GEN_OPT_OUT_FPLIB);
  FunctionGenerationOptionValue<functionGenerationOptionOutFPType> format(FUNC_GEN_OPT_OUT_FP_TYPE, {8, 23});
  FunctionGenerationOptions core;
  core.mOptions.push_back(&fplib);
  core.mOptions.push_back(&format);
  EXPECT_TRUE(core.isOptionValid(FUNC_GEN_OPT_FPLIB_PORT));
  EXPECT_EQ(dynamic_cast<FunctionGenerationOptionValue<int>*>(core.getOption(FUNC_GEN_OPT_OUT_FPLIB)), nullptr);
  auto* typed = dynamic_cast<FunctionGenerationOptionValue<functionGenerationOptionOutFPType>*>(
      core.getOption(FUNC_GEN_OPT_OUT_FP_TYPE));
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->getValue().exponentWidth, 8);
  EXPECT_EQ(typed->getValue().fractionWidth, 23);
}

// A wire of a design belongs to its block: signals on it hold no share of
// it and never delete it, also when the design went first.
TEST_F(SignalTest, SignalsOnADesignWireLeaveItToItsBlock) {
  Unsigned format(4);
  ContextMgr scope;
  auto design = std::make_unique<Design>(scope.context());
  Model* m = Model::create(*design, "m");
  Wire* wire = Wire::create(*Block::create(*m, "b"), "w");
  {
    Signal first(m, wire, &format, "first", "m");
    Signal second(&first);
    EXPECT_EQ(connectionShareCount(wire), 0u);
  }
  // The wire is still there and still its block's.
  ASSERT_EQ(m->getBlock(PureValueRef(StringValue::get("b", scope.context())))->getWire(
                PureValueRef(StringValue::get("w", scope.context()))),
            wire);
  auto* outliving = new Signal(m, wire, &format, "outliving", "m");
  design.reset();
  delete outliving;
  SignalManager::clearCreatedSignals();
}

} // namespace
