// Memory selection and fitting: the best configuration of one memory type's
// blocks for a request, the list of memory types of a device that fit, and
// the choice of one memory from that list.

#include "device/memory_fitting.h"

#include <algorithm>
#include <cstdint>

#include "device/device.h"
#include "device/device_private.h"
#include "device/device_restriction.h"
#include "device/memory_type.h"
#include "util/feature_map.h"

namespace device {

namespace {

// Ceiling of a / b for b > 0, widened so that products of two counts cannot
// wrap.
std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) {
  // The remainder decides the rounding, because adding b - 1 to a first could wrap. 20 / 8 gives
  // 3, 16 / 8 gives 2 and 0 gives 0.
  return a / b + (a % b != 0 ? 1u : 0u);
}

// A shape without words or without bits holds nothing and would divide by
// zero; the searches pass over it.
bool isUsable(const MemoryType::Dimensions& shape) {
  return shape.width != 0 && shape.depth != 0;
}

// The depth limit that lets any number of blocks in depth through.
constexpr unsigned UNLIMITED_DEPTH = 1073741824u;

} // namespace

// ---------------------------------------------------------------------------
// Latency selectors and memory comparisons
// ---------------------------------------------------------------------------

std::vector<unsigned>::const_iterator
FastestLatencySelector::operator()(const std::vector<unsigned>& latencies) const {
  // Takes the first entry, so the answer rests on the order in which FinishMemory lists the
  // latencies: 2 comes first for a type with output registers, even where 1 is offered too.
  if (!m_onlyLatencyTwo)
    return latencies.begin();
  // The end iterator means that no latency suits; Device::GetMemory then drops the memory.
  return std::find(latencies.begin(), latencies.end(), 2u);
}

std::vector<unsigned>::const_iterator
SpecificLatencySelector::operator()(const std::vector<unsigned>& latencies) const {
  return std::find(latencies.begin(), latencies.end(), m_latency);
}

bool MemoryComparison::operator()(const Memory& current, const Memory& candidate) const {
  // Strictly greater, so on equal fill the memory found earlier stays.
  return candidate.GetUtilisation() > current.GetUtilisation();
}

bool ThresholdedMemoryComparison::operator()(const Memory& current,
                                             const Memory& candidate) const {
  // The candidate wins here even when the current memory meets its threshold too, so among several
  // that do, the last one compared is kept. Utilisation decides only when neither meets it.
  if (candidate.MeetsThreshold())
    return true;
  if (current.MeetsThreshold())
    return false;
  return MemoryComparison::operator()(current, candidate);
}

// ---------------------------------------------------------------------------
// Configurations of one memory type
// ---------------------------------------------------------------------------

void MemoryType::FinishMemory(Memory& current, bool trueDualPort, bool delayMemory,
                              double clock) const {
  // Setting the name is what makes the memory valid; the searches that find no shape return before
  // this point.
  current.name = name;
  current.blockBits = size;
  // A delay line is timed as a memory that is not true dual port, whatever the caller passes.
  current.meetsTiming = MeetsTiming(trueDualPort && !delayMemory, clock);

  current.modes.assign(1, DONT_CARE);
  if (!delayMemory && supportsOldDataMode)
    current.modes.push_back(OLD_DATA);

  // Unregistered outputs give latency 1. A type without output registers
  // offers it first; one with output registers offers it after the
  // registered latency 2.
  const bool unregistered = CanMemoryBeUnregistered(clock);
  // With unregistered outputs possible the list becomes {1, 2} for a type without output registers
  // and {2, 1} for one with them; otherwise it is {2}. Latency 2 is therefore present in every
  // finished memory.
  current.latencies.clear();
  if (unregistered && !hasOutputRegisters)
    current.latencies.push_back(1);
  current.latencies.push_back(2);
  if (unregistered && hasOutputRegisters)
    current.latencies.push_back(1);

  // The caller must have set both ports, block shapes included, before finishing the memory.
  DEVICE_RESTRICTION(current.portA.IsValid());
  DEVICE_RESTRICTION(current.portB.IsValid());
}

Memory MemoryType::GetMemory(bool trueDualPort, unsigned width, unsigned depth,
                             double clock) const {
  Memory current(this);
  // Starting counts are one more than the worst case, since a usable shape needs at most `width`
  // blocks side by side and `depth` stacked. The first shape that qualifies is therefore accepted
  // without a special case.
  std::uint64_t parallelCount = static_cast<std::uint64_t>(width) + 1;
  std::uint64_t depthCount = static_cast<std::uint64_t>(depth) + 1;
  const Dimensions* taken = nullptr;

  if (!util::GetFeatureBooleanWithDefault("DepthSplitMemories", false)) {
    // Blocks side by side only: the fewest blocks, then the narrower shape,
    // then the later one.
    unsigned takenWidth = Memory::PortSize::UNSET;
    for (const auto& group : mixableDimensionsList) {
      for (const auto& shape : group) {
        if (!isUsable(shape) || shape.depth < depth)
          continue;
        const std::uint64_t p = ceilDiv(width, shape.width);
        // For width 20 and depth 500, a 40 x 512 shape needs one block and is taken; 20 x 1024
        // also needs one and replaces it as the narrower; 10 x 2048 needs two and is passed over.
        if (p < parallelCount || (p == parallelCount && shape.width <= takenWidth)) {
          taken = &shape;
          takenWidth = shape.width;
          parallelCount = p;
          depthCount = 1;
        }
      }
    }
  }

  // Reached when the feature skips the first search or when no usable shape is deep enough for a
  // single row. In both cases the counts still hold their starting values.
  if (taken == nullptr) {
    // Blocks side by side and stacked: the fewest blocks, then the fewest in
    // depth, then the later shape.
    for (const auto& group : mixableDimensionsList) {
      for (const auto& shape : group) {
        if (!isUsable(shape))
          continue;
        const std::uint64_t n = ceilDiv(depth, shape.depth);
        const std::uint64_t p = ceilDiv(width, shape.width);
        // For width 20 and depth 4000, 20 x 512 needs 1 x 8 blocks, 10 x 1024 needs 2 x 4 and 5 x
        // 2048 needs 4 x 2. All use 8 blocks, so the last wins with only 2 in depth.
        if (p * n < parallelCount * depthCount ||
            (p * n == parallelCount * depthCount && n <= depthCount)) {
          taken = &shape;
          parallelCount = p;
          depthCount = n;
        }
      }
    }
  }
  // The memory goes back without a name; FindMemoriesThatFit recognises it by IsValid and leaves
  // it out.
  if (taken == nullptr)
    return current;

  current.portA = Memory::PortSize(width, depth, taken->width, taken->depth);
  current.portB = current.portA;
  current.numParallel = static_cast<unsigned>(parallelCount);
  current.numDepth = static_cast<unsigned>(depthCount);
  FinishMemory(current, trueDualPort, false, clock);
  return current;
}

Memory MemoryType::GetMemory(bool trueDualPort, unsigned widthA, unsigned widthB, unsigned depthB,
                             double clock) const {
  Memory current(this);
  if (widthA == 0)
    return current; // a port without bits cannot be built from blocks
  DEVICE_RESTRICTION(widthB * depthB % widthA == 0);
  // Both ports address the same bits, so port A's depth follows from port B's size: 32 x 256 on
  // port B with a width of 8 on port A gives a depth of 1024. The division must leave no
  // remainder.
  const unsigned depthA = widthB * depthB / widthA;

  std::uint64_t parallelCount = static_cast<std::uint64_t>(std::max(widthA, widthB)) + 1;
  std::uint64_t depthCount = static_cast<std::uint64_t>(std::max(depthA, depthB)) + 1;
  // The block shapes stay unset until a pair is found; FinishMemory would reject ports left like
  // this.
  current.portA = Memory::PortSize(widthA, depthA, Memory::PortSize::UNSET, Memory::PortSize::UNSET);
  current.portB = Memory::PortSize(widthB, depthB, Memory::PortSize::UNSET, Memory::PortSize::UNSET);

  // Both shapes of a pair come from one mix group and have the ratio of the
  // port widths.
  auto widthsMatch = [widthA, widthB](const Dimensions& a, const Dimensions& b) {
    // Compares the ratios by cross-multiplication, which avoids the rounding of a division; the
    // operands are widened so the products cannot wrap. For port widths 8 and 32, shapes 10 and 40
    // wide match, as 40 * 8 equals 10 * 32.
    return static_cast<std::uint64_t>(b.width) * widthA ==
           static_cast<std::uint64_t>(a.width) * widthB;
  };

  const Dimensions* takenA = nullptr;
  const Dimensions* takenB = nullptr;

  // Blocks side by side only.
  for (const auto& group : mixableDimensionsList) {
    for (const auto& a : group) {
      if (!isUsable(a) || a.depth < depthA)
        continue;
      const std::uint64_t p = ceilDiv(widthA, a.width);
      for (const auto& b : group) {
        if (!isUsable(b))
          continue;
        // The same blocks serve both ports, so both shapes must need the same number side by side.
        // Because of <=, the later of two equally good pairs is kept.
        if (b.depth >= depthB && ceilDiv(widthB, b.width) == p && widthsMatch(a, b) &&
            p <= parallelCount) {
          takenA = &a;
          takenB = &b;
          parallelCount = p;
          depthCount = 1;
        }
      }
    }
  }

  if (takenA == nullptr) {
    // Blocks side by side and stacked.
    for (const auto& group : mixableDimensionsList) {
      for (const auto& a : group) {
        if (!isUsable(a))
          continue;
        const std::uint64_t p = ceilDiv(widthA, a.width);
        const std::uint64_t n = ceilDiv(depthA, a.depth);
        for (const auto& b : group) {
          if (!isUsable(b))
            continue;
          // Both ports must agree on the stacking as well. Unlike the search for equal widths,
          // this one puts the fewest blocks in depth first and uses the number side by side only
          // to break ties, so the total number of blocks is not what is minimised.
          if (ceilDiv(depthB, b.depth) == n && ceilDiv(widthB, b.width) == p &&
              widthsMatch(a, b) &&
              (n < depthCount || (n == depthCount && p <= parallelCount))) {
            takenA = &a;
            takenB = &b;
            parallelCount = p;
            depthCount = n;
          }
        }
      }
    }
  }
  if (takenA == nullptr)
    return current;

  current.portA = Memory::PortSize(widthA, depthA, takenA->width, takenA->depth);
  current.portB = Memory::PortSize(widthB, depthB, takenB->width, takenB->depth);
  current.numParallel = static_cast<unsigned>(parallelCount);
  current.numDepth = static_cast<unsigned>(depthCount);
  FinishMemory(current, trueDualPort, false, clock);
  return current;
}

Memory MemoryType::GetDelayMemory(unsigned width, unsigned depth, double clock) const {
  Memory current(this);
  std::uint64_t parallelCount = static_cast<std::uint64_t>(width) + 1;
  std::uint64_t depthCount = static_cast<std::uint64_t>(depth) + 1;
  // Tracks the best total separately from the two counts. A shape that needs more blocks than this
  // starting value is not taken.
  std::uint64_t bestProduct = 2147483647u;
  const Dimensions* taken = nullptr;

  for (const auto& group : mixableDimensionsList) {
    for (const auto& shape : group) {
      if (!isUsable(shape))
        continue;
      const std::uint64_t n = ceilDiv(depth, shape.depth);
      const std::uint64_t p = ceilDiv(width, shape.width);
      // There is no preference for a single row here, only for the smallest total and then the
      // least stacking. For width 20 and depth 1000, 20 x 512 needs 1 x 2 blocks and 10 x 1024
      // needs 2 x 1, so the second is taken when it comes later.
      if (p * n < bestProduct || (p * n == bestProduct && n <= depthCount)) {
        taken = &shape;
        parallelCount = p;
        depthCount = n;
        bestProduct = p * n;
      }
    }
  }
  if (taken == nullptr)
    return current;

  current.portA = Memory::PortSize(width, depth, taken->width, taken->depth);
  current.portB = current.portA;
  current.numParallel = static_cast<unsigned>(parallelCount);
  current.numDepth = static_cast<unsigned>(depthCount);
  FinishMemory(current, false, true, clock);
  return current;
}

// ---------------------------------------------------------------------------
// Memory types of a device that fit
// ---------------------------------------------------------------------------

std::vector<Memory> DevicePrivate::FindMemoriesThatFit(bool trueDualPort, unsigned widthA,
                                                       unsigned widthB, unsigned depth,
                                                       unsigned depthLimit,
                                                       bool ignoreTiming) const {
  const double clock = m_clockFrequency;
  const bool equalWidths = widthA == widthB;
  std::vector<Memory> mems;
  for (const MemoryType& type : m_memoryTypes) {
    if (trueDualPort && !type.CanWritePortDataBeRead())
      continue;
    const unsigned blockDepth = equalWidths ? type.GetMinimumBlockDepth(widthB, depth)
                                            : type.GetMinimumBlockDepth(widthA, widthB, depth);
    // Types that would have to be stacked beyond the limit are dropped before a memory is built
    // for them.
    if (blockDepth > depthLimit)
      continue;
    // Ignoring timing only lets the type through. FinishMemory still records the real result, so
    // the caller can tell from MeetsTiming that the target is missed.
    if (!ignoreTiming && !type.MeetsTiming(trueDualPort, clock))
      continue;
    Memory mem = equalWidths ? type.GetMemory(trueDualPort, widthB, depth, clock)
                             : type.GetMemory(trueDualPort, widthA, widthB, depth, clock);
    if (mem.IsValid())
      mems.push_back(mem);
  }
  return mems;
}

std::vector<Memory> DevicePrivate::FindDelayMemoriesThatFit(unsigned width, unsigned depth,
                                                            bool ignoreTiming) const {
  const double clock = m_clockFrequency;
  std::vector<Memory> mems;
  for (const MemoryType& type : m_memoryTypes) {
    if (!ignoreTiming && !type.MeetsTiming(false, clock))
      continue;
    // A requested delay of 10 cycles becomes depth 9 with latency 2 in this branch and depth 10
    // with latency 1 in the other; Memory::GetDelayLatency gives 10 for both. The test for a depth
    // of 0 further down keeps the unsigned subtraction from wrapping.
    if (type.DoesMemoryHaveOutputRegisters() || !type.hasUnregisterThreshold ||
        type.unregisterThreshold < clock) {
      // The output register gives the remaining cycle of delay.
      mems.push_back(type.GetDelayMemory(width, depth > 0 ? depth - 1 : 0, clock));
      Memory& mem = mems.back();
      // FinishMemory lists latency 2 for each memory it completes, so this raises only when the
      // type had no shape to offer and the list is empty.
      DEVICE_RESTRICTION(std::find(mem.latencies.begin(), mem.latencies.end(), 2u) !=
                         mem.latencies.end());
      mem.SetLatency(2);
    } else {
      mems.push_back(type.GetDelayMemory(width, depth, clock));
      Memory& mem = mems.back();
      // Latency 1 is listed only if CanMemoryBeUnregistered agreed for this clock, so the branch
      // condition above and that method must stay consistent.
      DEVICE_RESTRICTION(std::find(mem.latencies.begin(), mem.latencies.end(), 1u) !=
                         mem.latencies.end());
      mem.SetLatency(1);
    }
    // Lines this short are not built from memory. The depth tested is the reduced one, so a
    // registered type needs a requested delay of at least 3 and an unregistered one at least 2.
    if (mems.back().portA.depth <= 1)
      mems.pop_back();
    else
      DEVICE_RESTRICTION(mems.back().IsValid());
  }
  return mems;
}

// ---------------------------------------------------------------------------
// Choice of one memory
// ---------------------------------------------------------------------------

Memory Device::GetMemory(bool trueDualPort, unsigned widthA, unsigned widthB, unsigned depth,
                         MEMORY_MODE mode, const LatencySelector& selector,
                         const MemoryComparison& comparison) const {
  const int limitSetting = util::GetFeatureIntegerWithDefault("DepthStitchLimit", 1);
  // A negative limit admits no stacking at all, like a limit of 0.
  const unsigned limit = limitSetting < 0 ? 0u : static_cast<unsigned>(limitSetting);
  // The searches run from strictest to loosest. Meeting the clock outranks the stacking limit:
  // unlimited stacking is tried before timing is given up.
  const struct {
    unsigned depthLimit;
    bool ignoreTiming;
  } searches[] = {{limit, false}, {UNLIMITED_DEPTH, false}, {limit, true}, {UNLIMITED_DEPTH, true}};

  // A memory that cannot give the requested read-during-write behaviour does
  // not fit: it is left out and the search widens, so that the chosen memory
  // never records a mode its type does not offer.
  auto offersMode = [mode](const Memory& mem) {
    return std::find(mem.modes.begin(), mem.modes.end(), mode) != mem.modes.end();
  };
  // Remembers whether any search lost a memory to the mode filter; it only selects which message
  // is reported.
  bool lackedMode = false;
  std::vector<Memory> memsThatFit;
  for (const auto& search : searches) {
    // Each search replaces the previous list, so results of different strictness are never
    // compared with each other.
    memsThatFit = m_private->FindMemoriesThatFit(trueDualPort, widthA, widthB, depth,
                                                 search.depthLimit, search.ignoreTiming);
    const auto before = memsThatFit.size();
    memsThatFit.erase(std::remove_if(memsThatFit.begin(), memsThatFit.end(),
                                     [&](const Memory& mem) { return !offersMode(mem); }),
                      memsThatFit.end());
    lackedMode = lackedMode || memsThatFit.size() != before;
    if (!memsThatFit.empty())
      break;
  }
  if (lackedMode)
    DEVICE_RESTRICTION_MSG(!memsThatFit.empty(),
                           "Unable to find memory with suitable read-during-write mode");
  else
    DEVICE_RESTRICTION_MSG(!memsThatFit.empty(), "Unable to find memory");
  // Reached with an empty list only if the installed handler returns; the caller then gets a
  // memory that is not valid.
  if (memsThatFit.empty())
    return Memory::GetUnknownMemory();

  for (auto it = memsThatFit.begin(); it != memsThatFit.end();) {
    Memory& mem = *it;
    DEVICE_RESTRICTION(mem.latencies.size() > 0);
    const auto chosen = selector(mem.latencies);
    if (chosen == mem.latencies.cend()) {
      // Erasing moves the later elements down, so the loop goes on from the returned iterator and
      // does not advance.
      it = memsThatFit.erase(it);
      continue;
    }
    // `chosen` points into the list that SetLatency overwrites. This works because SetLatency
    // takes its argument by value, so the number is read before the list changes.
    mem.SetLatency(*chosen);
    // The filter above has established that the mode is offered. From here AreParametersConfirmed
    // holds for this memory.
    mem.modes.assign(1, mode);
    ++it;
  }
  DEVICE_RESTRICTION_MSG(!memsThatFit.empty(), "Unable to find memory with suitable latency");
  if (memsThatFit.empty())
    return Memory::GetUnknownMemory();

  // A plain scan in the device's order of types, because the comparison need not be a strict
  // ordering: the thresholded one can prefer either of two memories, depending on which is the
  // candidate. If the second and third of three memories meet their thresholds, the third is
  // chosen.
  std::size_t choice = 0;
  for (std::size_t i = 1; i < memsThatFit.size(); ++i) {
    if (comparison(memsThatFit[choice], memsThatFit[i]))
      choice = i;
  }
  return memsThatFit[choice];
}

Memory Device::GetMemory(bool trueDualPort, unsigned widthA, unsigned widthB, unsigned depth,
                         MEMORY_MODE mode, bool latencyTwo, bool onlyLatencyTwo) const {
  const ThresholdedMemoryComparison comparison;
  // latencyTwo takes precedence; onlyLatencyTwo is looked at only when it is false.
  if (latencyTwo)
    return GetMemory(trueDualPort, widthA, widthB, depth, mode, SpecificLatencySelector(2),
                     comparison);
  return GetMemory(trueDualPort, widthA, widthB, depth, mode,
                   FastestLatencySelector(onlyLatencyTwo), comparison);
}

bool Device::MemWillUseLOGRAM(int width, int depth) const {
  if (!SupportsLOGRAM())
    return false;
  const unsigned w = static_cast<unsigned>(width);
  // Runs the complete selection with latency 2 required, so a request that nothing fits raises the
  // same restrictions as GetMemory.
  const Memory mem = GetMemory(false, w, w, static_cast<unsigned>(depth), DONT_CARE, false, true);
  // Validity comes first because the unknown memory has a null memory type.
  return mem.IsValid() && mem.GetMemoryType()->IsLUTRAM();
}

} // namespace device
