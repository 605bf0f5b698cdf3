// The lab library's test support.

#include "pendlab_test_support.h"

#include <dlfcn.h>

#include <stdexcept>

namespace pendlab_test {

namespace {

// The time in milliseconds behind fakeNow. There is one value per process, shared by every
// FakeClock.
std::int64_t gNow = 0;

std::int64_t fakeNow() { return gNow; }

// The module's clock hook; loads the module through the registry first.
FakeClock::Replace moduleHook() {
  // Loading goes through the registry, which needs a current host; this one lives only for the
  // lookup and collects the message used on failure.
  matlab::Host host;
  matlab::CurrentHost scope(host);
  set_dll_path(blockModuleDir().c_str());
  if (!create_model_factory(kLibrary, "BusProbe"))
    throw std::runtime_error("the lab library cannot be loaded: " + host.console());
  const std::string path = blockModuleDir() + "/" + kLibrary + ".so";
  // RTLD_NOLOAD yields a handle only if the module is already loaded, so the hook found is that of
  // the very copy the registry runs.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!module) throw std::runtime_error("the lab library's module is not loaded: " + path);
  void* hook = dlsym(module, "pendlab_replace_clock");
  // Gives back only the reference taken by the dlopen above; the registry's own load keeps the
  // hook's address valid.
  dlclose(module);
  if (!hook) throw std::runtime_error("the lab library exports no pendlab_replace_clock");
  return reinterpret_cast<FakeClock::Replace>(hook);
}

} // namespace

// The time is set before either hook is installed, so no reader sees an older value. The module
// and the test program each have their own clock pointer, and both are replaced.
FakeClock::FakeClock(std::int64_t start) {
  gNow = start;
  moduleReplace_ = moduleHook();
  previousModule_ = moduleReplace_(&fakeNow);
  previousOwn_ = pendlab_replace_clock(&fakeNow);
}

// Puts back the clocks found at construction, so later tests run on the previous time source.
FakeClock::~FakeClock() {
  moduleReplace_(previousModule_);
  pendlab_replace_clock(previousOwn_);
}

void FakeClock::set(std::int64_t ms) { gNow = ms; }
void FakeClock::advance(std::int64_t ms) { gNow += ms; }

// The order matters: a test compares it with the order in which the model reads its parameters.
const std::vector<std::string>& hilParameterNames() {
  static const std::vector<std::string> names = {
      "InputNames", "InputWidth",   "InputRepresentation", "OutputNames",     "OutputWidth",
      "OutputRepresentation", "InputExport", "OutputExport", "JtagCableName", "JtagDeviceName",
      "BurstMode",  "BurstLength",  "FrameMode",           "SOP",             "OutValid",
      "DR_length",  "AssertSclrBeforeSimulation", "InputFPP", "OutputFPP",    "PRH_NODE_INFO"};
  return names;
}

// Sets every name of hilParameterNames, with switches as "on" or "off". The name and
// representation texts stay the same whatever widths a test chooses.
PlainParamMap HilParams::map() const {
  PlainParamMap params("model/HIL");
  params.text("InputNames", "a b c")
      .text("InputWidth", inputWidth)
      .text("InputRepresentation", "unsigned")
      .text("OutputNames", "x y")
      .text("OutputWidth", outputWidth)
      .text("OutputRepresentation", "unsigned")
      .text("InputExport", inputExport)
      .text("OutputExport", outputExport)
      .text("JtagCableName", cable)
      .text("JtagDeviceName", device)
      .text("BurstMode", burstMode ? "on" : "off")
      .number("BurstLength", burstLength)
      .text("FrameMode", frameMode ? "on" : "off")
      .number("SOP", sop)
      .number("OutValid", outValid)
      .number("DR_length", drLength)
      .text("AssertSclrBeforeSimulation", assertSclr ? "on" : "off")
      .text("InputFPP", "0")
      .text("OutputFPP", "0")
      .number("PRH_NODE_INFO", static_cast<double>(designId));
  return params;
}

// Creates the model without starting it, so a test can call start itself and still reach host and
// model if that throws.
BareModel::BareModel(const std::string& block, const PlainParamMap& params)
    : params_(params), block_(std::make_unique<Blockdex>(params.get_block_name().c_str(), nullptr)) {
  matlab::CallFrame frame(host_);
  set_dll_path(blockModuleDir().c_str());
  ModelFactory* factory = create_model_factory(kLibrary, block);
  if (!factory) throw std::runtime_error("no factory for " + block + ": " + host_.console());
  model_.reset(factory->create(params_, block_.get()));
}

// Harmless after an explicit destroy, because resetting an empty pointer does nothing.
BareModel::~BareModel() { destroy(); }

void BareModel::start(std::vector<OSRL_Type*> outputs, std::vector<OSRL_Type*> extras) {
  matlab::CallFrame frame(host_);
  // Kept in a member so that the list outlives this call.
  outputs_ = std::move(outputs);
  model_->start(params_, outputs_, *block_, extras);
}

void BareModel::destroy() {
  // The model's destructor may print to the console, so it runs inside a call frame of this host.
  matlab::CallFrame frame(host_);
  model_.reset();
}

} // namespace pendlab_test
