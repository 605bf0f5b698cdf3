// The hardware-in-the-loop block model and its factory.

#include "hardware_in_the_loop.h"

#include "mex.h"

#include <string>
#include <utility>

namespace {

// Unlocks and closes the frame's link; the frame is freed also when that
// fails (then the failure is thrown, and after a failed unlock the link is
// not closed).
void release_frame(std::unique_ptr<pendlab::HILFrame> frame) {
  frame->link.unlock();
  frame->link.close();
}

} // namespace

HardwareInTheLoop::~HardwareInTheLoop() {
  if (!frame_) return;
  try {
    release_frame(std::move(frame_));
  } catch (const std::exception& e) {
    std::string text = e.what();
    // Some of the link's messages end in a newline and others do not, so one is added only where
    // it is absent.
    if (text.empty() || text.back() != '\n') text += '\n';
    // The text goes through "%s" because a percent sign in a cable or device name would otherwise
    // be read as a format directive.
    mexPrintf("%s", text.c_str());
  } catch (...) {
    mexPrintf("%s", "HIL ERROR: closing the link failed\n");
  }
}

void HardwareInTheLoop::start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
                              const std::vector<OSRL_Type*>&) {
  pendlab::FrameSettings settings;
  params.get_string("InputNames");
  settings.inputWidth = params.get_string("InputWidth");
  params.get_string("InputRepresentation");
  params.get_string("OutputNames");
  settings.outputWidth = params.get_string("OutputWidth");
  params.get_string("OutputRepresentation");
  settings.inputExport = params.get_string("InputExport");
  settings.outputExport = params.get_string("OutputExport");
  // Cable and device stay outside the settings: the frame is built without them, and only the
  // link's open needs them.
  const std::string cable = params.get_string("JtagCableName");
  const std::string device = params.get_string("JtagDeviceName");
  settings.burstMode = params.get_bool("BurstMode");
  settings.burstLength = params.get_int("BurstLength");
  settings.frameMode = params.get_bool("FrameMode");
  settings.sop = params.get_int("SOP");
  settings.outValid = params.get_int("OutValid");
  settings.drLength = params.get_int("DR_length");
  const bool assertSclr = params.get_bool("AssertSclrBeforeSimulation");
  params.get_string("InputFPP");
  params.get_string("OutputFPP");
  const std::int32_t expectedId = params.get_int("PRH_NODE_INFO");

  // The new frame (its geometry and ports checked) replaces the old one,
  // whose link is closed before the new one opens.
  auto fresh = std::make_unique<pendlab::HILFrame>(settings);
  // The new frame is already built at this point, so settings its constructor refuses leave the
  // old frame and its open link in place.
  std::unique_ptr<pendlab::HILFrame> old = std::exchange(frame_, std::move(fresh));
  if (old) release_frame(std::move(old));

  pendlab::HILFrame& frame = *frame_;
  // The order matters: open obtains the node handle that lock and the ROM read work on, and the
  // ROM read supplies the design ID and hardware widths that the checks below use.
  frame.link.open(cable, device);
  frame.link.lock();
  frame.link.read_config_rom(frame.design_id, frame.hardware_output_width, frame.hardware_input_width);
  if (assertSclr) frame.link.assert_sclr();
  // The exception text carries no numbers, so the two IDs are printed first. The link stays open
  // in frame_ after the throw, until the destructor or the next start releases it.
  if (frame.design_id != expectedId) {
    mexPrintf("The design in the FPGA has the wrong ID (got %d, expected %d) - simulation results may be incorrect\n",
              frame.design_id, expectedId);
    throw HILException("The design in the FPGA has the wrong ID");
  }
  // This comes last because the hardware widths are known only once the configuration ROM has been
  // read.
  frame.check_ports();
}

const std::vector<OSRL_Type*>& HardwareInTheLoop::outputs(const std::vector<OSRL_Type*>& inputs,
                                                          const std::vector<OSRL_Type*>& outputs) {
  // Before start there is no link to exchange with, so the caller's own output list is returned as
  // it came.
  if (!frame_) return outputs;
  return frame_->step(inputs, outputs);
}

// Nothing is left to do here, since the exchange with the hardware takes place in outputs.
void HardwareInTheLoop::update(const std::vector<OSRL_Type*>&) {}

Model* HardwareInTheLoopFactory::create(ParamMap&, Blockdex*) { return new HardwareInTheLoop(); }
