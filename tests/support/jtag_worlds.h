#pragma once
// Simulated JTAG worlds for the tests of the JTAG layers and of their callers
// (the hardware-in-the-loop link and model, the JTAG bridge): a working HIL
// set-up and one world per state that a caller reports on. Each function
// builds into the current world and answers the object a test most likely
// wants to change or inspect.
//
// The working set-up: one cable kCable whose chain holds a configuration
// flash kFlash (index 0, no hub) and the FPGA kFpga (index 1) with a hub
// whose node 0 is the HIL node of standardHil().

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tapwire/jtagsim.h"

namespace jtag_worlds {

inline constexpr const char* kCable = "LabCable [USB-1]";
inline constexpr const char* kFlash = "cfg_flash";
inline constexpr const char* kFpga = "fpga_a";
inline constexpr std::uint32_t kFlashIdentifier = 0x0A5A0101u;
inline constexpr std::uint32_t kFpgaIdentifier = 0x8A5A2203u;  // bit 31 set

inline constexpr std::uint32_t kDesignId = 0x12345678u;
inline constexpr std::uint32_t kWrongDesignId = 0x12345679u;
inline constexpr std::uint8_t kWrongValidity = 0x6F;
inline constexpr std::uint32_t kInputWidth = 24;
inline constexpr std::uint32_t kOutputWidth = 16;
inline constexpr std::uint32_t kRegisterLength = 36;  // frames of 4 bytes
inline constexpr std::uint32_t kOffset = 7;

// The design of the standard node: the input bits read as an unsigned number,
// plus 1, in the output width.
inline jtagsim::DesignFunction addOneDesign(std::uint32_t outputWidth) {
  return [outputWidth](const std::vector<std::uint8_t>& input) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < input.size() && i < 8; ++i) value |= std::uint64_t(input[i]) << (8 * i);
    value += 1;
    std::vector<std::uint8_t> output((outputWidth + 7) / 8, 0);
    for (std::size_t i = 0; i < output.size() && i < 8; ++i)
      output[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return output;
  };
}

// Design ID kDesignId, widths 24 in and 16 out, a 36-bit data register,
// offset 7, the add-one design.
inline jtagsim::HilConfig standardHil() {
  jtagsim::HilConfig config;
  config.designId = kDesignId;
  config.inputWidth = kInputWidth;
  config.outputWidth = kOutputWidth;
  config.registerLength = kRegisterLength;
  config.offset = kOffset;
  config.design = addOneDesign(kOutputWidth);
  return config;
}

// A node that is not a HIL node: the same manufacturer, another type.
inline jtagsim::NodeInfo otherNode() {
  jtagsim::NodeInfo info;
  info.instance = 0;
  info.manufacturer = 110;
  info.type = 2;
  info.version = 1;
  info.application = "OSRL PROBE";
  info.overlays = {0, 1};
  return info;
}

// The cable with the flash and the FPGA, the FPGA without a hub.
inline jtagsim::Device& fpgaWithoutHub(jtagsim::World& world) {
  jtagsim::Cable& cable = world.addCable(kCable);
  cable.addDevice(kFlash, kFlashIdentifier);
  return cable.addDevice(kFpga, kFpgaIdentifier);
}

// The FPGA configured with a hub that has no node.
inline jtagsim::Hub& hubWithoutNodes(jtagsim::World& world) {
  return fpgaWithoutHub(world).addHub();
}

// The working set-up; answers the HIL node.
inline jtagsim::Node& hilWorld(jtagsim::World& world, jtagsim::HilConfig config = standardHil()) {
  return hubWithoutNodes(world).addHilNode(std::move(config));
}

// No cable at all.
inline void noCable(jtagsim::World&) {}

// A cable whose chain has no device.
inline jtagsim::Cable& cableWithoutDevices(jtagsim::World& world) {
  return world.addCable(kCable);
}

// Two HIL nodes in the FPGA's hub (node 0 and node 1).
inline jtagsim::Hub& twoHilNodes(jtagsim::World& world) {
  jtagsim::Hub& hub = hubWithoutNodes(world);
  hub.addHilNode(standardHil());
  hub.addHilNode(standardHil());
  return hub;
}

// The only HIL node at index 1, after otherNode().
inline jtagsim::Hub& hilNodeAtIndex1(jtagsim::World& world) {
  jtagsim::Hub& hub = hubWithoutNodes(world);
  hub.addNode(otherNode());
  hub.addHilNode(standardHil());
  return hub;
}

// A node with the HIL identity but instance 1 (so no HIL node).
inline jtagsim::Node& nodeOfInstance1(jtagsim::World& world) {
  jtagsim::HilConfig config = standardHil();
  config.identity.instance = 1;
  return hilWorld(world, config);
}

// A HIL node whose ROM holds kWrongDesignId.
inline jtagsim::Node& wrongDesignId(jtagsim::World& world) {
  jtagsim::HilConfig config = standardHil();
  config.designId = kWrongDesignId;
  return hilWorld(world, config);
}

// A HIL node whose ROM holds the validity code kWrongValidity.
inline jtagsim::Node& wrongValidityCode(jtagsim::World& world) {
  jtagsim::HilConfig config = standardHil();
  config.validity = kWrongValidity;
  return hilWorld(world, config);
}

}  // namespace jtag_worlds
