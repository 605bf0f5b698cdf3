#pragma once
// Checks of folded machines shared by the folding library's tests: a
// fixture that builds operation graphs, schedules, unit and storage
// allocations by hand, the consistency of an inferred machine with its
// schedule and allocations, the select and control ROMs expected from them,
// and the no-op sources of a completed machine.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/input_description.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/core/schedule.h"
#include "sharemill/core/storage_allocation.h"
#include "sharemill_support.h"

namespace sharemill_test {

// The number of binary digits of v (0 for v <= 0), counted by halving.
int bitCount(long long v);

// What a machine's ROM should be: the port it drives ("fu<id>.<input>" or
// "si<id>.<input>"), its size, width and default.
struct ExpectedRom {
  std::string port;
  int size;
  int width;
  folder::RomDescription::DefaultValue defaultValue;
  bool operator==(const ExpectedRom& other) const {
    return port == other.port && size == other.size && width == other.width && defaultValue == other.defaultValue;
  }
};
std::ostream& operator<<(std::ostream& os, const ExpectedRom& rom);

// The ROMs of an inferred machine, in the order inference creates them,
// computed from the machine's interconnect, the schedule, the allocations
// and the storage ports of every access.
std::vector<ExpectedRom> expectedRoms(const folder::MachineDescription& md, const folder::InputDescription& graph,
                                      const folder::Schedule& schedule, const folder::FuAllocation& fuAllocation,
                                      const folder::StorageAllocation& storageAllocation);
// The machine's ROM list described the same way (the port found from the
// interconnect's attachments; "-" for a ROM attached nowhere).
std::vector<ExpectedRom> actualRoms(const folder::MachineDescription& md);

// Every write and read of a stored variable goes through a wire of the
// machine at the storage port inference chose: a delay-chain read at the tap
// of its distance, no port of a dual memory carrying two variables on one
// step, register data inputs given to the writing unit ports in first-met
// order; every driver list is in ascending port order. Failures are added
// to the running test.
void checkMachineConsistency(const folder::MachineDescription& md, const folder::InputDescription& graph,
                             const folder::Schedule& schedule, const folder::FuAllocation& fuAllocation,
                             const folder::StorageAllocation& storageAllocation);

// After the outputs-and-state handler: every unit input that needs a no-op
// value has as driver 0 a feedthrough fed by a constant unit of the value
// and type the no-op table gives.
void checkNoOpSources(const folder::MachineDescription& md);

// The storage allocation checked against the schedule alone, lifetimes
// recomputed from write and read steps: every stored variable has storage
// of its kind and width in the database; no two variables of one register,
// or of one dual-memory word, live at the same step; no two variables of
// one delay chain or dual memory are written on one step; every delay-chain
// read finds a tap at its distance; a dual memory serves each step's reads
// and write within its two ports. Failures are added to the running test.
void checkStorageAllocation(const folder::InputDescription& graph, const folder::Schedule& schedule,
                            const folder::StorageAllocation& storageAllocation,
                            const folder::MachineComponentDatabase& database);

// A graph of a given channel count with its schedule, unit allocation and
// storage allocation, all made by hand.
class HandMachineTest : public FolderTest {
protected:
  explicit HandMachineTest(int numChannels = 1);

  folder::Operation* node(const std::string& name, const std::string& blockType, int inputs, int outputs);
  // A unit of the operation's type, in the database, carrying the operations.
  folder::FuDescription* unitFor(const std::vector<const folder::Operation*>& ops);
  // Start times; every variable is written at start + delay + channel and
  // every read happens at start + channel of its reader.
  void times(const std::vector<std::pair<const folder::Operation*, int>>& starts, int delay = 1);
  // The storage of every channel of the operation's output (kind taken from
  // the description).
  void store(const folder::Operation* op, int port, const folder::SiDescription* sid);
  void store(const folder::Variable& variable, const folder::SiDescription* sid);
  template <class T> T* addStorage(T* sid) {
    database->addStorageImplementation(sid);
    return sid;
  }
  // The storage allocation of the stored variables (every other variable
  // unstored), then the machine.
  folder::MachineDescription* infer(int modulo = 16, bool ready = false);

  int numChannels;
  std::unique_ptr<folder::InputDescription> graph;
  boost::shared_ptr<folder::MachineComponentFactory> factory = folder::MachineComponentFactory::createFactory();
  boost::shared_ptr<folder::MachineComponentDatabase> database = folder::MachineComponentDatabase::createDatabase();
  std::unique_ptr<folder::FuAllocation> fuAllocation;
  folder::Schedule schedule;
  std::map<folder::Variable, const folder::SiDescription*, folder::VariableCompare> storage;
  std::unique_ptr<folder::StorageAllocation> storageAllocation;
  std::unique_ptr<folder::MachineDescription> machine;
};

} // namespace sharemill_test
