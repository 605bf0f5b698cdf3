#pragma once
// What the tests of the floating-point cores' wrappers share: kernels that
// record what their wrapper hands them, a model of units on shared input
// ports, the lookup of a bit select by name, and the death test of the
// restrictions the wrappers report (its rows are instantiated by each test
// file of a family of cores).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mqx_common/format.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/framework/core_makeup.h"
#include "util/zarn_assert.h"
#include "vorsk/signal.h"

namespace nomora_test {

// One call of a kernel: its options ("key" or "key=value", in order),
// whether it got an enable, the formats of its input signals, and the
// model's creation id when it returned.
struct KernelCall {
  std::vector<std::string> options;
  bool enable = false;
  std::vector<mqx::Format> inputs;
  int creationId = 0;
};
using KernelLog = std::shared_ptr<std::vector<KernelCall>>;

std::string describeOption(const vorsk::FunctionGenerationOption* option);
// Fills a call from what a wrapper hands its kernel (the creation id
// excepted).
KernelCall describeCall(const std::vector<vorsk::Signal*>& is, vorsk::Signal* enable,
                        const vorsk::FunctionGenerationOptions& options);
int creationIdOf(vorsk::Signal* signal);

// A core whose kernel records what its wrapper hands it.
template <class Core> class Recorded : public Core {
public:
  template <class... Args>
  explicit Recorded(KernelLog log, Args... args) : Core(args...), m_log(std::move(log)) {}
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override {
    KernelCall call = describeCall(is, enable, options);
    Core::decomposeKernel(os, is, enable, options);
    call.creationId = creationIdOf(is[0]);
    m_log->push_back(call);
  }

private:
  KernelLog m_log;
};

// A model with units of cores on shared input ports of the given formats,
// each unit's enable on the model's enable net and its outputs on output
// ports of the given formats. Nothing is made until the model's Make.
struct UnitModel {
  UnitModel(std::vector<mqx::Format> in, std::vector<mqx::Format> out);
  ~UnitModel();
  UnitModel(const UnitModel&) = delete;
  UnitModel& operator=(const UnitModel&) = delete;

  CMathFunc* add(DecomposeMathFunc* core, const std::string& name = "dut");
  // How many of the units' ports still have their nets, of all of them.
  std::pair<int, int> connectedPorts() const;

  CModelOptions options{true};
  std::vector<mqx::Format> inputs, outputs;
  std::vector<CNet*> inputNets;
  std::unique_ptr<CModel> model;
  std::vector<CMathFunc*> units;
};

const CBitSelect* findBitSelect(const CModel& model, const std::string& name);

// POSIX extended pattern of a literal text.
std::string literal(const std::string& text);

// A unit that a wrapper (or, with beforeDisconnecting clear, its kernel)
// refuses: the process ends with the restriction's expression (quoted in
// the report) and message.
struct Restriction {
  std::string what;
  std::vector<mqx::Format> inputs;
  std::vector<mqx::Format> outputs;
  std::function<DecomposeMathFunc*()> make;
  std::string expression;
  std::string message;
  // Reported before any port of the unit is disconnected.
  bool beforeDisconnecting = true;
  // Option values set on the model's options (the subnormal option).
  std::vector<std::pair<const OptionLabel*, int>> optionValues = {};
};

void PrintTo(const Restriction& r, std::ostream* os);
std::string restrictionName(const ::testing::TestParamInfo<Restriction>& info);

// Prints how many of the units' ports still have their nets when the
// restriction is reported.
class PortReporter : public MessageHandler {
public:
  explicit PortReporter(const UnitModel* model) : m_model(model) {}
  void HandleMessage(const char*) override;

private:
  const UnitModel* m_model;
};

// The death test of the restrictions (fp_frame_test.cpp); each family of
// cores instantiates it with its rows.
class FPFrameRestrictions : public ::testing::TestWithParam<Restriction> {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace nomora_test
