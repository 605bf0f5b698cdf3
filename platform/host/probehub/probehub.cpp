// The debug hub's calls over the current simulated world: name lists of the
// cables and devices, and hub handles of configured FPGAs with their nodes.
// Each call logs its arguments and result, answers an injected result when
// one is due (without any effect), and checks every pointer and handle
// before it touches the caller's memory.

#include "probehub/probehub.h"

#include <cstddef>
#include <string>

#include "tapwire/jtagsim.h"
#include "tapwire/world_state.h"

using jtagsim::Cable;
using jtagsim::Device;
using jtagsim::detail::NameList;
using jtagsim::detail::outText;
using jtagsim::detail::quoted;
using jtagsim::detail::State;

static_assert(sizeof(PRH_NODE_INFO) == 8, "PRH_NODE_INFO is 8 bytes");
static_assert(offsetof(PRH_NODE_INFO, instance) == 0, "instance at byte 0");
static_assert(offsetof(PRH_NODE_INFO, manufacturer) == 2, "manufacturer at bytes 2-3");
static_assert(sizeof(PRH_NODE_INFO::manufacturer) == 2, "manufacturer at bytes 2-3");
static_assert(offsetof(PRH_NODE_INFO, type) == 4, "type at byte 4");
static_assert(offsetof(PRH_NODE_INFO, version) == 5, "version at byte 5");

namespace {

// The last device of that name on the cable (a device without a name is
// listed, and so found, as "").
Device* deviceByName(const Cable& cable, const char* name) {
  if (!name) return nullptr;
  for (std::size_t i = cable.deviceCount(); i-- > 0;) {
    Device& device = cable.device(i);
    if (device.name().value_or("") == name) return &device;
  }
  return nullptr;
}

const jtagsim::Hub* hubOf(State& s, std::int32_t handle) {
  auto it = s.hubs.find(handle);
  return it == s.hubs.end() ? nullptr : it->second->hub();
}

int getHardware(State& s, std::uint32_t* count, const char*** names) {
  if (!count || !names) return PRH_INVALID_ARGUMENT;
  NameList& list = s.hardwareNames;
  if (list.generation != s.generation) {
    list.names.clear();
    for (const auto& cable : s.cables) list.names.push_back(cable->name().c_str());
    list.names.push_back(nullptr);
    list.generation = s.generation;
  }
  *count = static_cast<std::uint32_t>(list.names.size() - 1);
  *names = list.names.data();
  return PRH_SUCCESS;
}

int getDevice(State& s, const char* cableName, std::uint32_t* count, const char*** names) {
  if (!cableName || !count || !names) return PRH_INVALID_ARGUMENT;
  const Cable* cable = s.cableByName(cableName);
  if (!cable) return PRH_NO_CABLE;
  NameList& list = s.deviceNames[cable];
  if (list.generation != s.generation) {
    list.names.clear();
    for (std::size_t i = 0; i < cable->deviceCount(); ++i) {
      const auto& name = cable->device(i).name();
      list.names.push_back(name ? name->c_str() : "");
    }
    list.names.push_back(nullptr);
    list.generation = s.generation;
  }
  *count = static_cast<std::uint32_t>(list.names.size() - 1);
  *names = list.names.data();
  return PRH_SUCCESS;
}

int hubOpen(State& s, const char* cableName, const char* deviceName, std::int32_t* hub) {
  if (!cableName || !deviceName || !hub) return PRH_INVALID_ARGUMENT;
  const Cable* cable = s.cableByName(cableName);
  if (!cable) return PRH_NO_CABLE;
  Device* device = deviceByName(*cable, deviceName);
  if (!device) return PRH_NO_DEVICE;
  if (!device->hub()) return PRH_NO_HUB;
  const std::int32_t handle = s.nextHub++;
  s.hubs[handle] = device;
  *hub = handle;
  return PRH_SUCCESS;
}

int numberOfNodes(State& s, std::int32_t handle, std::uint8_t* count) {
  if (!count) return PRH_INVALID_ARGUMENT;
  const jtagsim::Hub* hub = hubOf(s, handle);
  if (!hub) return PRH_INVALID_HANDLE;
  *count = static_cast<std::uint8_t>(hub->nodeCount());
  return PRH_SUCCESS;
}

int nodeInfo(State& s, std::int32_t handle, std::uint8_t index, PRH_NODE_INFO* info) {
  if (!info) return PRH_INVALID_ARGUMENT;
  const jtagsim::Hub* hub = hubOf(s, handle);
  if (!hub) return PRH_INVALID_HANDLE;
  if (index >= hub->nodeCount()) return PRH_NO_NODE;
  const jtagsim::NodeInfo& identity = hub->node(index).info();
  *info = PRH_NODE_INFO{};
  info->instance = identity.instance;
  info->manufacturer = identity.manufacturer;
  info->type = identity.type;
  info->version = identity.version;
  return PRH_SUCCESS;
}

int hubClose(State& s, std::int32_t handle) { return s.hubs.erase(handle) == 1 ? PRH_SUCCESS : PRH_INVALID_HANDLE; }

} // namespace

extern "C" {

int prh_get_hardware(uint32_t* count, const char*** names) {
  State& s = State::active();
  return s.serve("prh_get_hardware", outText(count) + ", " + outText(names),
                 [&] { return getHardware(s, count, names); });
}

int prh_get_device(const char* cable, uint32_t* count, const char*** names) {
  State& s = State::active();
  return s.serve("prh_get_device", quoted(cable) + ", " + outText(count) + ", " + outText(names),
                 [&] { return getDevice(s, cable, count, names); });
}

int prh_hub_open(const char* cable, const char* device, int32_t* hub) {
  State& s = State::active();
  return s.serve("prh_hub_open", quoted(cable) + ", " + quoted(device) + ", " + outText(hub),
                 [&] { return hubOpen(s, cable, device, hub); });
}

int prh_hub_get_number_of_nodes(int32_t hub, uint8_t* count) {
  State& s = State::active();
  return s.serve("prh_hub_get_number_of_nodes", std::to_string(hub) + ", " + outText(count),
                 [&] { return numberOfNodes(s, hub, count); });
}

int prh_hub_get_node_info(int32_t hub, uint8_t index, PRH_NODE_INFO* info) {
  State& s = State::active();
  return s.serve("prh_hub_get_node_info", std::to_string(hub) + ", " + std::to_string(index) + ", " + outText(info),
                 [&] { return nodeInfo(s, hub, index, info); });
}

int prh_hub_close(int32_t hub) {
  State& s = State::active();
  return s.serve("prh_hub_close", std::to_string(hub), [&] { return hubClose(s, hub); });
}

} // extern "C"
