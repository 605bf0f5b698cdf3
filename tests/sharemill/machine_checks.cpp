/*
 * Recomputes what a folded machine should contain from its schedule and allocations, and builds
 * small machines by hand to try this on. One group of functions puts the expected and the actual
 * ROMs in the same form, so that two lists can be compared element by element; the others report
 * mismatches straight to the running test. Storage ports come from a fresh inference object, while
 * the storage allocation check uses the schedule and the allocation alone. In the fixture,
 * operations, units, times and storage must be set before infer is called, because infer turns
 * them into the storage allocation and then into the machine.
 */
#include "machine_checks.h"

#include <algorithm>
#include <ostream>
#include <set>

#include "sharemill/core/blockspecific_noop_query.h"
#include "vorsk/key_constants.h"

namespace sharemill_test {

using namespace folder;

// Callers pass n - 1 to get the bits that tell n choices apart: for 5 choices, 4 goes 4, 2, 1,
// which gives 3 bits.
int bitCount(long long v) {
  int n = 0;
  while (v > 0) {
    v /= 2;
    ++n;
  }
  return n;
}

std::ostream& operator<<(std::ostream& os, const ExpectedRom& rom) {
  return os << rom.port << " ROM(" << rom.size << ", " << rom.width << ", "
            << (rom.defaultValue == RomDescription::DEFAULT_ZERO ? "zero" : "don't care") << ")";
}

namespace {

// The id comes first and the input second, so input 2 of unit 7 reads "fu7.2".
std::string portName(const char* kind, int id, int input) {
  return std::string(kind) + std::to_string(id) + "." + std::to_string(input);
}

// The storage ports of every access, as inference chooses them.
MachineInferenceImpl::VariableOperationsAllocation portsOf(const InputDescription& graph, const Schedule& schedule,
                                                           const FuAllocation& fuAllocation,
                                                           const StorageAllocation& storageAllocation) {
  return MachineInferenceImpl(graph, schedule, fuAllocation, storageAllocation).determineVariableOperationsAllocation();
}

// The result follows the graph's operation order. The register check in checkMachineConsistency
// counts writers in this order, so reordering the list would change the data input it expects.
std::vector<Variable> storedVariables(const InputDescription& graph, const StorageAllocation& storageAllocation) {
  std::vector<Variable> out;
  for (const Operation* op : graph.getOperationsConst())
    for (const Variable& v : op->getVariables())
      if (storageAllocation.isStoredVariable(v)) out.push_back(v);
  return out;
}

} // namespace

// The order of the push_back calls is part of the result: unit inputs first, then storage data
// inputs, then control inputs.
std::vector<ExpectedRom> expectedRoms(const MachineDescription& md, const InputDescription& graph,
                                      const Schedule& schedule, const FuAllocation& fuAllocation,
                                      const StorageAllocation& storageAllocation) {
  const auto ports = portsOf(graph, schedule, fuAllocation, storageAllocation);
  std::vector<ExpectedRom> out;
  // Unit inputs with several drivers: the unit's last start plus one step
  // per channel.
  for (const FuDescription* fu : md.getAllFuDescriptions()) {
    // A unit that carries no operation keeps 0 here.
    int last = 0;
    for (const Operation* op : graph.getOperationsConst())
      if (fuAllocation.getFuDescription(op) == fu) last = std::max(last, schedule.getScheduleTime(*op));
    for (int i = 0; i < fu->numInputs(); ++i) {
      // A single driver needs no selection, so a ROM is expected from two drivers on. With 2
      // channels and a last start at step 5, the steps 0 to 6 need 7 words; 3 drivers need
      // bitCount(2) = 2 bits.
      const auto n = static_cast<long long>(md.interconnect.getDrivingPorts(fu, i).size());
      if (n >= 2)
        out.push_back({portName("fu", fu->getIdentifier(), i), schedule.getNumChannels() + last, bitCount(n - 1),
                       RomDescription::DEFAULT_DONT_CARE});
    }
  }
  const std::vector<Variable> stored = storedVariables(graph, storageAllocation);
  // Storage data inputs with several drivers: up to the last write through
  // the input.
  for (const SiDescription* sid : md.getAllSiDescriptions())
    for (int i = 0; i < sid->numInputs(); ++i) {
      // Control ports get their ROMs in the loop further down, whatever their number of drivers.
      if (sid->isControlPort(i)) continue;
      const auto n = static_cast<long long>(md.interconnect.getDrivingPorts(sid, i).size());
      if (n < 2) continue;
      // Only variables written through this very input count, so two inputs of one storage can
      // have ROMs of different sizes. A last write at step 7 gives 8 words, for steps 0 to 7.
      int last = 0;
      for (const Variable& v : stored)
        if (storageAllocation.getSiDescription(v) == sid && ports.getStorageInputPortNum(v) == i)
          last = std::max(last, schedule.getVariableWriteTime(v));
      out.push_back({portName("si", sid->getIdentifier(), i), last + 1, bitCount(n - 1),
                     RomDescription::DEFAULT_DONT_CARE});
    }
  // Control inputs: up to the last write or read they serve.
  for (const SiDescription* sid : md.getAllSiDescriptions()) {
    // Finds the last step at which this storage is written, if writes is set, or read through
    // readPort. Passing -1 as the port leaves the reads out. With writes at steps 3 and 7 and a
    // port 0 read at step 9, (true, -1) gives 7 and (true, 0) gives 9.
    auto lastAccess = [&](bool writes, int readPort) {
      int last = 0;
      for (const Variable& v : stored) {
        if (storageAllocation.getSiDescription(v) != sid) continue;
        if (writes) last = std::max(last, schedule.getVariableWriteTime(v));
        for (const VariableRead& r : graph.getVariableReadOps(v))
          if (ports.getStorageOutputPortNum(r) == readPort) last = std::max(last, schedule.getVariableReadOpTime(r));
      }
      return last;
    };
    if (const auto* mem = dynamic_cast<const DualMemDescription*>(sid)) {
      // The address must reach the highest word: 5 words need bitCount(4) = 3 bits. A memory of
      // one word would come out at 0 bits, so it is given 1.
      const int a = mem->getMemorySize() < 2 ? 1 : bitCount(mem->getMemorySize() - 1);
      // Input 1 follows the writes alone and falls back to zero. Input 2 belongs to port 0, which
      // writes and reads share, so both set its length. Input 3 belongs to port 1, which only
      // reads use.
      out.push_back({portName("si", sid->getIdentifier(), 1), lastAccess(true, -1) + 1, 1, RomDescription::DEFAULT_ZERO});
      out.push_back({portName("si", sid->getIdentifier(), 2), lastAccess(true, 0) + 1, a,
                     RomDescription::DEFAULT_DONT_CARE});
      out.push_back({portName("si", sid->getIdentifier(), 3), lastAccess(false, 1) + 1, a,
                     RomDescription::DEFAULT_DONT_CARE});
    } else if (const auto* reg = dynamic_cast<const RegisterDescription*>(sid)) {
      // The width is taken from the number of data inputs itself, not from one less, which leaves
      // a code 0 beside the data inputs numbered from 1. One data input gives 1 bit, three give 2
      // bits.
      out.push_back({portName("si", sid->getIdentifier(), 0), lastAccess(true, -1) + 1,
                     bitCount(reg->numDataInputs()), RomDescription::DEFAULT_ZERO});
    }
  }
  return out;
}

// Keeps the order of the machine's own ROM list, so a ROM created out of turn shows up as a
// difference from expectedRoms.
std::vector<ExpectedRom> actualRoms(const MachineDescription& md) {
  std::vector<ExpectedRom> out;
  const auto& impl = md.interconnect.getImpl();
  for (const RomDescription* rom : md.romDescriptions) {
    std::string port = "-";
    // The attachments map a port to its ROM, so the port is found by searching the values. If a
    // ROM hung on several ports, the last one met would name it.
    for (const auto& [p, r] : impl.fuInputSelectRoms())
      if (r == rom) port = portName("fu", p.getDescription()->getIdentifier(), p.getPortNum());
    for (const auto& [p, r] : impl.siInputSelectRoms())
      if (r == rom) port = portName("si", p.getDescription()->getIdentifier(), p.getPortNum());
    out.push_back({port, rom->getRomSize(), rom->getOutputBitWidth(), rom->getDefaultValue()});
  }
  return out;
}

// Walks the stored variables once, checking the write and then each read against the wires, and
// collects the use of memory ports on the way. Port conflicts can only be judged after the walk,
// when all variables have been entered.
void checkMachineConsistency(const MachineDescription& md, const InputDescription& graph, const Schedule& schedule,
                             const FuAllocation& fuAllocation, const StorageAllocation& storageAllocation) {
  const auto ports = portsOf(graph, schedule, fuAllocation, storageAllocation);
  const FuStorageInterconnect& net = md.interconnect;
  std::map<const SiDescription*, std::vector<FuPort>, SiDescriptionPtrCompare> registerWriters;
  // (memory, step, port) -> the variables that use the port then; port 0 is
  // the read/write port, which writes also take.
  std::map<std::tuple<int, int, int>, std::set<Variable, VariableCompare>> memoryPorts;
  for (const Variable& v : storedVariables(graph, storageAllocation)) {
    const SiDescription* sid = storageAllocation.getSiDescription(v);
    const int write = schedule.getVariableWriteTime(v);
    // A wire starts at the output port of the unit that carries the writing operation, so two
    // operations sharing a unit and a port number are one writer.
    const FuPort writer(fuAllocation.getFuDescription(v.getOperation()), v.getPortNum());
    const int writePort = ports.getStorageInputPortNum(v);
    const auto& writers = net.getDrivingPorts(sid, writePort);
    EXPECT_NE(std::find(writers.begin(), writers.end(), writer), writers.end())
        << sid->getDebugName() << " input " << writePort << " lacks its writer";
    switch (sid->getStorageImplementationType()) {
    case SI_REGISTER: {
      // A writer met again keeps its first place: writers A, B, A are expected on inputs 1, 2, 1.
      // Counting starts at 1 because input 0 of a register is its control input.
      std::vector<FuPort>& order = registerWriters[sid];
      auto it = std::find(order.begin(), order.end(), writer);
      if (it == order.end()) it = order.insert(order.end(), writer);
      EXPECT_EQ(writePort, 1 + (it - order.begin())) << sid->getDebugName() << ": data inputs in first-met order";
      break;
    }
    case SI_DUAL_MEM:
      EXPECT_EQ(writePort, 0);
      // Entered under port 0, so a read of another variable through port 0 on the same step will
      // clash with this write.
      memoryPorts[{sid->getIdentifier(), write, 0}].insert(v);
      break;
    default:
      EXPECT_EQ(writePort, 0);
    }
    for (const VariableRead& r : graph.getVariableReadOps(v)) {
      const int readPort = ports.getStorageOutputPortNum(r);
      const int readTime = schedule.getVariableReadOpTime(r);
      const auto& drivers = net.getDrivingPorts(fuAllocation.getFuDescription(r.getReadingOperation()),
                                                r.getReadingPortNum());
      EXPECT_NE(std::find(drivers.begin(), drivers.end(), SiPort(sid, readPort)), drivers.end())
          << "a read of " << sid->getDebugName() << " has no wire from output " << readPort;
      switch (sid->getStorageImplementationType()) {
      case SI_DELAY_CHAIN: {
        // A value written at step 4 and read at step 9 must leave through a tap with offset 5. The
        // range is asserted first because readPort indexes the list; a failure there ends the
        // whole check, not just this read.
        const auto taps = dynamic_cast<const DelayChainDescription*>(sid)->getTapOffsets();
        ASSERT_LT(readPort, static_cast<int>(taps.size()));
        EXPECT_EQ(taps[static_cast<std::size_t>(readPort)], readTime - write) << "tap of a delay-chain read";
        break;
      }
      case SI_DUAL_MEM:
        EXPECT_TRUE(readPort == 0 || readPort == 1);
        // The set holds variables, not reads, so several operations reading one variable through
        // one port on one step count once.
        memoryPorts[{sid->getIdentifier(), readTime, readPort}].insert(v);
        break;
      default:
        EXPECT_EQ(readPort, 0);
      }
    }
  }
  for (const auto& [key, variables] : memoryPorts)
    EXPECT_LE(variables.size(), 1u) << "DualMem_" << std::get<0>(key) << " port " << std::get<2>(key) << " at step "
                                    << std::get<1>(key) << " carries several variables";
  // Driver lists ascend by port.
  for (const FuDescription* fu : md.getAllFuDescriptions())
    for (int i = 0; i < fu->numInputs(); ++i) {
      const auto& list = net.getDrivingPorts(fu, i);
      EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << fu->getDebugName() << " input " << i;
    }
  for (const SiDescription* sid : md.getAllSiDescriptions())
    for (int i = 0; i < sid->numInputs(); ++i) {
      const auto& list = net.getDrivingPorts(sid, i);
      EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << sid->getDebugName() << " input " << i;
    }
}

// Follows the wires backwards from a unit input to its feedthrough and on to the constant unit
// behind it. Each ASSERT protects the front() call or the port lookup after it, and a failure
// leaves the function with the remaining units unchecked.
void checkNoOpSources(const MachineDescription& md) {
  const NoOpQuery query;
  for (const FuDescription* fu : md.getAllFuDescriptions()) {
    const OperationType type = fu->getOpType();
    for (int i = 0; i < type.getNumInputs(); ++i) {
      if (!query.inputRequiresNoOpValue(type, i)) continue;
      // Several checks below carry no message of their own; the trace adds the unit and the input
      // to their failures.
      SCOPED_TRACE(fu->getDebugName() + " input " + std::to_string(i));
      const auto& drivers = md.interconnect.getDrivingPorts(fu, i);
      ASSERT_FALSE(drivers.empty());
      // Only driver 0 is examined; the input may have further drivers after it.
      const SiDescription* feed = drivers.front().getDescription();
      ASSERT_EQ(feed->getStorageImplementationType(), SI_FEEDTHROUGH);
      const auto& sources = md.interconnect.getDrivingPorts(feed, 0);
      ASSERT_EQ(sources.size(), 1u);
      const OperationType constant = sources.front().getDescription()->getOpType();
      EXPECT_TRUE(constant.getBlockTypeRef() == vorsk::PureValueRef(vorsk::A_CONST_BLOCK));
      EXPECT_TRUE(constant.getParamValue(vorsk::A_CONST_VALUE) == query.noOpValueOfInput(type, i));
      // The type is checked twice, as the constant's parameter and as the type of its output, so
      // the two cannot drift apart unnoticed.
      EXPECT_TRUE(vorsk::PureValueRef(constant.getParamValue(vorsk::A_CONST_TYPE)) == type.getInputType(i));
      EXPECT_TRUE(constant.getOutputType(0) == type.getInputType(i));
      EXPECT_EQ(constant.getNumInputs(), 0);
    }
  }
}

// First collects the lifetimes of the variables per storage, then tests each storage by the rules
// of its kind. Conflicts are looked for pair by pair, so the time grows with the square of the
// variables in one storage.
void checkStorageAllocation(const InputDescription& graph, const Schedule& schedule,
                            const StorageAllocation& storageAllocation, const MachineComponentDatabase& database) {
  // Intervals include both their ends. Reads are a set, so several reads on one step appear once.
  struct Life {
    Variable variable;
    int write;
    std::set<int> reads;
    std::vector<std::pair<int, int>> intervals;
  };
  // Each storage implementation with the lives of its variables.
  std::map<const SiDescription*, std::vector<Life>, SiDescriptionPtrCompare> held;
  for (const Variable& v : storedVariables(graph, storageAllocation)) {
    const SiDescription* sid = storageAllocation.getSiDescription(v);
    EXPECT_TRUE(database.storageImplementationExists(sid)) << sid->getDebugName() << " is not in the database";
    EXPECT_EQ(sid->getStorageImplementationType(), storageAllocation.getStorageTypeAllocation().getStorageType(v))
        << sid->getDebugName() << " holds a variable of another kind";
    Life life{v, schedule.getVariableWriteTime(v), {}, {}};
    for (const VariableRead& r : graph.getVariableReadOps(v)) life.reads.insert(schedule.getVariableReadOpTime(r));
    // A value read before its write lives from the program's start to its
    // last such read, and from its write to the program's end.
    int lastBefore = -1, lastAfter = life.write;
    for (int t : life.reads) {
      if (t < life.write)
        lastBefore = std::max(lastBefore, t);
      else
        lastAfter = std::max(lastAfter, t);
    }
    if (lastBefore >= 0)
      life.intervals = {{0, lastBefore}, {life.write, schedule.getLastEventTimestep()}};
    else
      life.intervals = {{life.write, lastAfter}};
    held[sid].push_back(life);
  }
  // Touching ends count as overlap: {2, 5} and {5, 8} share step 5, so a register may not take a
  // new value on the step of the last read of the old one.
  auto overlap = [](const Life& a, const Life& b) {
    for (const auto& x : a.intervals)
      for (const auto& y : b.intervals)
        if (std::max(x.first, y.first) <= std::min(x.second, y.second)) return true;
    return false;
  };
  for (const auto& [sid, lives] : held) {
    SCOPED_TRACE(sid->getDebugName());
    // The width comes from whichever cast succeeds. If none does, it stays 0 and variables of any
    // other width fail the comparison.
    int width = 0;
    if (const auto* reg = dynamic_cast<const RegisterDescription*>(sid)) width = reg->getWordSize();
    if (const auto* mem = dynamic_cast<const DualMemDescription*>(sid)) width = mem->getWordSize();
    if (const auto* chain = dynamic_cast<const DelayChainDescription*>(sid)) width = chain->getWordSize();
    if (const auto* feed = dynamic_cast<const SiFeedthroughDescription*>(sid)) width = feed->getWordSize();
    for (const Life& life : lives) EXPECT_EQ(getVariableBitWidth(life.variable), width);
    const StorageImplementationType kind = sid->getStorageImplementationType();
    // Starting j at i + 1 takes each pair once and never compares a variable with itself.
    for (std::size_t i = 0; i < lives.size(); ++i)
      for (std::size_t j = i + 1; j < lives.size(); ++j) {
        const Life &a = lives[i], &b = lives[j];
        if (kind == SI_REGISTER) {
          EXPECT_FALSE(overlap(a, b)) << "two values of one register live at once";
        }
        if (kind == SI_DUAL_MEM || kind == SI_DELAY_CHAIN) {
          EXPECT_NE(a.write, b.write) << "two writes on step " << a.write;
        }
        if (kind == SI_DUAL_MEM) {
          // Values in different words may live at the same time; only a shared word makes an
          // overlap an error.
          const DualMemRegisterAllocation words = storageAllocation.getDualMemRegisterAllocation();
          const bool sameWord = words.getRegisterNum(a.variable) == words.getRegisterNum(b.variable);
          EXPECT_FALSE(sameWord && overlap(a, b)) << "two values of one memory word live at once";
        }
      }
    if (kind == SI_DELAY_CHAIN) {
      // Only the existence of a tap is checked here. That the read uses this tap's port is checked
      // in checkMachineConsistency.
      const std::vector<int> taps = dynamic_cast<const DelayChainDescription*>(sid)->getTapOffsets();
      for (const Life& life : lives)
        for (int t : life.reads)
          EXPECT_NE(std::find(taps.begin(), taps.end(), t - life.write), taps.end()) << "no tap at " << t - life.write;
    }
    if (kind == SI_DUAL_MEM) {
      const auto* mem = dynamic_cast<const DualMemDescription*>(sid);
      const DualMemRegisterAllocation words = storageAllocation.getDualMemRegisterAllocation();
      // Counting variables rather than reads lets two reads of one value share a port. Reads of
      // two variables and a write on one step make 3 and fail the limit of 2.
      std::map<int, std::set<int>> readers, writers;  // step -> indices of the variables
      for (std::size_t i = 0; i < lives.size(); ++i) {
        EXPECT_LT(words.getRegisterNum(lives[i].variable), mem->getMemorySize());
        EXPECT_GE(words.getRegisterNum(lives[i].variable), 0);
        writers[lives[i].write].insert(static_cast<int>(i));
        for (int t : lives[i].reads) readers[t].insert(static_cast<int>(i));
      }
      // Steps with writes alone need no visit, since the pair check above already reports two
      // writes on one step.
      for (const auto& [t, vars] : readers)
        EXPECT_LE(vars.size() + (writers.count(t) ? writers[t].size() : 0), 2u) << "ports overbooked at step " << t;
    }
  }
}

// ---------------------------------------------------------------- hand-made machines

HandMachineTest::HandMachineTest(int channels)
    : numChannels(channels), graph(std::make_unique<InputDescription>(channels)),
      fuAllocation(std::make_unique<FuAllocation>(AllocationTestAccess::makeFuAllocation(database, *graph))) {
  // The schedule starts out default-constructed and learns the channel count here. Members are
  // built in the order of their declaration, so the database and the graph must stay declared
  // before the unit allocation, which is made from them.
  schedule.setNumChannels(channels);
}

Operation* HandMachineTest::node(const std::string& name, const std::string& blockType, int inputs, int outputs) {
  return graph->addNewOperation(opType(blockType, inputs, outputs), numChannels, name);
}

// The list must not be empty, since its first operation gives the unit its type. The types of the
// others are not compared with it.
FuDescription* HandMachineTest::unitFor(const std::vector<const Operation*>& ops) {
  FuDescription* fu = factory->createFuDescription(ops.front()->getOpType());
  database->addFunctionalUnit(fu);
  for (const Operation* op : ops) fuAllocation->setFuDescription(op, fu);
  return fu;
}

// With start 3 and delay 2, channel 1 writes at step 6 and reads its inputs at step 4. An
// operation sets its own writes and its own reads, so both the producer and the reader of a value
// have to be listed.
void HandMachineTest::times(const std::vector<std::pair<const Operation*, int>>& starts, int delay) {
  for (const auto& [op, start] : starts) {
    schedule.setScheduleTime(*op, start);
    for (const Variable& v : op->getVariables()) schedule.setVariableWriteTime(v, start + delay + v.getChannelNum());
    for (int input = 0; input < op->numInputs(); ++input)
      for (const VariableRead& read : graph->getVariableReadsFromInPort(op, input))
        schedule.setVariableReadOpTime(read, start + read.getReadingChannelNum());
  }
}

void HandMachineTest::store(const Operation* op, int port, const SiDescription* sid) {
  for (const Variable& v : op->getPortVariables(port)) store(v, sid);
}

// Storing a variable again replaces its earlier storage. Nothing reaches the allocation until
// infer runs.
void HandMachineTest::store(const Variable& variable, const SiDescription* sid) { storage[variable] = sid; }

// The kinds must be complete before the storage allocation is constructed from them, and the
// descriptions are assigned after that. Taking the kind from the description keeps the two in
// agreement.
MachineDescription* HandMachineTest::infer(int modulo, bool ready) {
  StorageTypeAllocation types(*graph);
  for (const Operation* op : graph->getOperationsConst())
    for (const Variable& v : op->getVariables()) {
      auto it = storage.find(v);
      types.setStorageType(v, it == storage.end() ? SI_NONE : it->second->getStorageImplementationType());
    }
  storageAllocation = std::make_unique<StorageAllocation>(types, database, *graph);
  for (const auto& [v, sid] : storage) storageAllocation->setSiDescription(v, sid);
  // The fixture owns the machine. Another call to infer destroys it, so a pointer from an earlier
  // call must not be used afterwards.
  machine.reset(MachineDescription::inferBasicMachineDescription(factory, database, *graph, schedule, *fuAllocation,
                                                                 *storageAllocation, modulo, ready));
  return machine.get();
}

} // namespace sharemill_test
