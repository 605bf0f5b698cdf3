// Nets are shared by their model and the signals that carry them: every
// order of model destruction, signal deletion and clearing of the created
// signals frees each net exactly once.

#include <gtest/gtest.h>

#include "mqx_test_support.h"

namespace {

using namespace mqx_test;

// A small model with a few builders; returns its signals.
std::vector<vorsk::Signal*> populate(CModel& m) {
  vorsk::Unsigned u4(4);
  vorsk::Signal* x = m.AddInputPort("x", &u4);
  vorsk::Signal* y = add(x, x, nullptr, "y");
  vorsk::Signal* z = mult(y, x);
  vorsk::Signal* w = range(z, 3, 1);
  return {x, y, z, w};
}

enum class Order { ModelThenSignals, SignalsThenModel, ModelThenClear, ClearThenModel, CopiesOutliveAll };

// Names the order in test listings.
void PrintTo(Order order, std::ostream* os) {
  static const char* const names[] = {"ModelThenSignals", "SignalsThenModel", "ModelThenClear", "ClearThenModel",
                                      "CopiesOutliveAll"};
  *os << names[static_cast<int>(order)];
}

class MqxOwnership : public ::testing::TestWithParam<Order> {};

TEST_P(MqxOwnership, EveryNetIsFreedOnce) {
  SignalManager::clearCreatedSignals();
  const std::size_t before = CNet::liveCount();
  CModelOptions options(true);
  auto* model = new CModel(&options, "m");
  std::vector<vorsk::Signal*> signals = populate(*model);
  const std::size_t nets = model->GetNets().size();
  EXPECT_EQ(CNet::liveCount(), before + nets);
  auto* x = static_cast<CNet*>(signals[0]->getConnection());
  EXPECT_EQ(vorsk::connectionShareCount(x), 2u);  // the model and the signal

  switch (GetParam()) {
  case Order::ModelThenSignals:
    delete model;
    // Nets still carried by signals outlive the model, orphaned.
    EXPECT_EQ(CNet::liveCount(), before + signals.size());
    EXPECT_EQ(x->GetModel(), nullptr);
    EXPECT_EQ(x->GetDriver(), nullptr);
    EXPECT_EQ(getCModels({signals[0]})[0], nullptr);
    EXPECT_FALSE(validCModels({signals[0]}));
    for (vorsk::Signal* s : signals) delete s;
    break;
  case Order::SignalsThenModel:
    for (vorsk::Signal* s : signals) delete s;
    EXPECT_EQ(CNet::liveCount(), before + nets);
    delete model;
    break;
  case Order::ModelThenClear:
    delete model;
    SignalManager::clearCreatedSignals();
    break;
  case Order::ClearThenModel:
    SignalManager::clearCreatedSignals();
    EXPECT_EQ(CNet::liveCount(), before + nets);
    delete model;
    break;
  case Order::CopiesOutliveAll: {
    // Signals made from one another share the net and keep working.
    vorsk::GenericConnection* yNet = signals[1]->getConnection();
    auto* registered = new vorsk::Signal(signals[1]);
    vorsk::Signal copy(*signals[2]);
    delete signals[1];
    EXPECT_EQ(registered->getConnection(), yNet);
    EXPECT_EQ(vorsk::connectionShareCount(yNet), 2u);  // the model and the registered signal
    vorsk::Signal* again = add(registered, signals[0], nullptr, "again");
    EXPECT_TRUE(validCModels({again, registered, &copy}));
    model->Make();
    SignalManager::clearCreatedSignals();
    EXPECT_EQ(vorsk::connectionShareCount(copy.getConnection()), 2u);  // the model and the copy
    delete model;
    EXPECT_EQ(CNet::liveCount(), before + 1);  // the copy's net
    EXPECT_EQ(static_cast<CNet*>(copy.getConnection())->GetModel(), nullptr);
    break;
  }
  }
  if (GetParam() != Order::CopiesOutliveAll) {
    EXPECT_EQ(CNet::liveCount(), before);
  }
  SignalManager::clearCreatedSignals();
}

INSTANTIATE_TEST_SUITE_P(Orders, MqxOwnership,
                         ::testing::Values(Order::ModelThenSignals, Order::SignalsThenModel, Order::ModelThenClear,
                                           Order::ClearThenModel, Order::CopiesOutliveAll),
                         [](const ::testing::TestParamInfo<Order>& info) {
                           return ::testing::PrintToString(info.param);
                         });

// After the last copy goes, nothing is left.
TEST(MqxOwnershipCopies, LastCopyFreesTheNet) {
  SignalManager::clearCreatedSignals();
  const std::size_t before = CNet::liveCount();
  {
    CModelOptions options(true);
    std::unique_ptr<vorsk::Signal> kept;
    {
      CModel model(&options, "m");
      std::vector<vorsk::Signal*> signals = populate(model);
      kept = std::make_unique<vorsk::Signal>(*signals[3]);
      SignalManager::clearCreatedSignals();
    }
    EXPECT_EQ(CNet::liveCount(), before + 1);
  }
  EXPECT_EQ(CNet::liveCount(), before);
}

} // namespace
