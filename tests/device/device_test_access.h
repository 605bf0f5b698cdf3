#pragma once
// Test fixtures build devices, memory types and memories by hand through this
// friend of the device classes, the way the description reader and the
// memory fitting do inside the library.

#include <string>
#include <utility>
#include <vector>

#include "device/device.h"
#include "device/device_private.h"
#include "device/memory.h"
#include "device/memory_fitting.h"
#include "device/memory_type.h"

namespace device {

struct DeviceTestAccess {
  // A device with default data, owned by the global factory's device cache.
  static Device* createDevice() { return deviceFactory.m_private->CreateDevice(); }
  static DevicePrivate& data(Device& device) { return *device.m_private; }
  static const DevicePrivate& data(const Device& device) { return *device.m_private; }
  static std::size_t cachedDeviceCount() { return deviceFactory.m_private->m_devices.size(); }
  static DSPBlockDefinitionStore& definitions() { return deviceFactory.m_private->m_definitions; }

  // Memory type fields that only the reader sets.
  static int& threshold(MemoryType& type) { return type.threshold; }
  static int threshold(const MemoryType& type) { return type.threshold; }
  static int& lut4Cost(MemoryType& type) { return type.lut4Cost; }
  static bool& hasOutputRegisters(MemoryType& type) { return type.hasOutputRegisters; }
  static bool& writePortDataCanBeRead(MemoryType& type) { return type.writePortDataCanBeRead; }
  static bool& supportsInitFile(MemoryType& type) { return type.supportsInitFile; }

  // A memory as the fitting would leave it.
  static Memory makeMemory(const MemoryType* type, unsigned numParallel, unsigned numDepth,
                           Memory::PortSize portA, Memory::PortSize portB,
                           std::vector<unsigned> latencies = {2},
                           std::vector<MEMORY_MODE> modes = {DONT_CARE}) {
    Memory memory(type);
    memory.name = type != nullptr ? type->GetName() : std::string("MEM");
    memory.numParallel = numParallel;
    memory.numDepth = numDepth;
    memory.blockBits = type != nullptr ? type->size : 0;
    memory.portA = portA;
    memory.portB = portB;
    memory.latencies = std::move(latencies);
    memory.modes = std::move(modes);
    memory.meetsTiming = true;
    return memory;
  }
  static Memory rawMemory(const MemoryType* type) { return Memory(type); }
  static void setLatency(Memory& memory, unsigned latency) { memory.SetLatency(latency); }
  static std::vector<unsigned>& latencies(Memory& memory) { return memory.latencies; }
  static std::vector<MEMORY_MODE>& modes(Memory& memory) { return memory.modes; }
  static bool& meetsTiming(Memory& memory) { return memory.meetsTiming; }
  static const std::vector<unsigned>& latencies(const Memory& memory) { return memory.latencies; }

  // A factory-owned copy that shares the device's routing settings.
  static Device* copyDevice(const Device& device) {
    return deviceFactory.m_private->CopyDevice(device);
  }

  // The memory fitting's inner steps.
  static std::vector<Memory> findMemoriesThatFit(const Device& device, bool trueDualPort,
                                                 unsigned widthA, unsigned widthB, unsigned depth,
                                                 unsigned depthLimit, bool ignoreTiming) {
    return device.m_private->FindMemoriesThatFit(trueDualPort, widthA, widthB, depth, depthLimit,
                                                 ignoreTiming);
  }
  static std::vector<Memory> findDelayMemoriesThatFit(const Device& device, unsigned width,
                                                      unsigned depth, bool ignoreTiming) {
    return device.m_private->FindDelayMemoriesThatFit(width, depth, ignoreTiming);
  }
  static Memory getMemory(const Device& device, bool trueDualPort, unsigned widthA,
                          unsigned widthB, unsigned depth, MEMORY_MODE mode,
                          const LatencySelector& selector, const MemoryComparison& comparison) {
    return device.GetMemory(trueDualPort, widthA, widthB, depth, mode, selector, comparison);
  }
};

} // namespace device
