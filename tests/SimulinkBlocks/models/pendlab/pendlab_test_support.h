#pragma once
// What the lab library's tests share: the library's name, a hand-stepped
// clock for the library's module and for the test program's own copy of the
// models, the hardware-in-the-loop block's parameters, bit-level reading and
// writing of frames (the tests' own, independent of the library's packing),
// and a start of a model outside the harness for failures whose console
// output matters.

#include "blockdex_testing.h"
#include "jtag_test_support.h"
#include "jtag_worlds.h"
#include "lab_clock.h"
#include "matlab/host.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pendlab_test {

using namespace blockdex::testing;

inline constexpr const char* kLibrary = "PendricPendlab";

// The clock of the library's module (loaded through the registry) and of the
// program's own copy of the models, both replaced by one hand-stepped clock
// for the fixture's lifetime.
class FakeClock {
public:
  explicit FakeClock(std::int64_t start = 100000);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void set(std::int64_t ms);
  void advance(std::int64_t ms);

  using Replace = pendlab_clock_function (*)(pendlab_clock_function);

private:
  Replace moduleReplace_ = nullptr;
  pendlab_clock_function previousModule_ = nullptr;
  pendlab_clock_function previousOwn_ = nullptr;
};

// The parameters of a hardware-in-the-loop block.
struct HilParams {
  std::string inputWidth = "24";
  std::string outputWidth = "16";
  std::string inputExport = "0";
  std::string outputExport = "0";
  std::string cable = jtag_worlds::kCable;
  std::string device = jtag_worlds::kFpga;
  bool burstMode = false;
  int burstLength = 0;
  bool frameMode = false;
  int sop = 1;
  int outValid = 1;
  int drLength = static_cast<int>(jtag_worlds::kRegisterLength);
  bool assertSclr = false;
  std::int64_t designId = jtag_worlds::kDesignId;

  PlainParamMap map() const;
};

// The parameter names the block reads, in the order it reads them.
const std::vector<std::string>& hilParameterNames();

// A model made by the library's factory (loaded by the registry) and started
// outside the harness, in a host of its own whose console stays readable
// after a failed start. The model's ports are given as values the test owns.
class BareModel {
public:
  BareModel(const std::string& block, const PlainParamMap& params);
  ~BareModel();

  // Calls start; the exception it raises, if any, passes through.
  void start(std::vector<OSRL_Type*> outputs = {}, std::vector<OSRL_Type*> extras = {});
  // Deletes the model in a call frame of the host.
  void destroy();

  Model* model() const { return model_.get(); }
  matlab::Host& host() { return host_; }

private:
  matlab::Host host_;
  PlainParamMap params_;
  std::unique_ptr<Blockdex> block_;
  std::unique_ptr<Model> model_;
  std::vector<OSRL_Type*> outputs_;
};

} // namespace pendlab_test
