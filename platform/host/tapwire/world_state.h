#pragma once
// The inside of the simulated JTAG world, shared by the client's and the hub's
// calls (not for tests or callers): the objects of the current world, its
// handle tables, the log, the scan record and the injected results.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tapwire/jtagsim.h"

namespace jtagsim::detail {

// A selection or a scan waiting for its node's flush.
struct Queued {
  bool select = false;
  std::uint32_t overlay = 0;
  std::uint32_t* captured = nullptr; // selection: where the previous overlay goes
  Scan scan;                         // scan: its arguments and written register image
  std::uint8_t* readBits = nullptr;
};

// A node opened by ozi_find_node.
struct OpenNode {
  Node* node = nullptr;
  unsigned number = 0;
  std::vector<std::uint32_t> claimed;
  // The overlay selected last through this handle (queued or performed).
  std::optional<std::uint32_t> overlay;
  std::vector<Queued> queue;
};

struct Injection {
  int result = 0;
  unsigned times = 1;
  unsigned skip = 0;
};

// A name list handed out by the hub: the texts followed by a null entry,
// rebuilt only when the world has changed since.
struct NameList {
  std::uint64_t generation = ~std::uint64_t(0);
  std::vector<const char*> names;
};

struct State {
  // The state of the current world; without a world, an empty state that
  // keeps no log.
  static State& active();
  static State* current;

  explicit State(bool keepsLog) : keepsLog(keepsLog) {}

  // A handle value that is unique in the process and points at nothing.
  static void* newToken();

  // Consumes an injection for the call; its result when one applies.
  std::optional<int> inject(std::string_view call);
  void record(std::string line);
  // Records "call(arguments) -> result" and answers the result.
  int answer(std::string_view call, const std::string& arguments, int result, bool injected = false);
  void note(std::string text);
  // Answers a call: the injected result when one is due (and nothing else
  // happens), else what `body` answers; either way logged with the arguments.
  template <typename Body>
  int serve(std::string_view call, const std::string& arguments, Body&& body) {
    if (auto injected = inject(call)) return answer(call, arguments, *injected, true);
    return answer(call, arguments, body());
  }

  // Something that the hub's name lists show has changed.
  void changed() { ++generation; }

  // The last cable of that name; null for none or a null name.
  Cable* cableByName(const char* name) const;
  Cable* cableOf(const OZI_CHAIN* chain) const;
  OpenNode* openOf(const OZI_OPEN* node);
  std::string chainText(const OZI_CHAIN* chain) const;
  std::string nodeText(const OZI_OPEN* node) const;

  // Performs the queue of an open node; the scans' records point at the
  // log line `flushLine`.
  void perform(OpenNode& open, std::size_t flushLine);
  // Closes every open node and hub handle that refers to the cable.
  void forget(const Cable& cable);

  // The client's calls (tapwire.cpp), after an injected result was ruled out.
  OZI_ERROR getHardware(std::uint32_t* count, OZI_HARDWARE* records);
  OZI_ERROR findHardware(const char* name, OZI_HARDWARE* record);
  OZI_ERROR lockChain(OZI_CHAIN* chain);
  OZI_ERROR unlockChain(OZI_CHAIN* chain);
  OZI_ERROR readDeviceChain(OZI_CHAIN* chain, std::uint32_t* count, OZI_DEVICE* devices);
  OZI_ERROR findNode(OZI_CHAIN* chain, std::uint32_t deviceIndex, std::uint32_t instance, std::uint32_t typeWord,
                     const std::uint32_t* claims, std::uint32_t claimCount, const char* application, OZI_OPEN** node);
  OZI_ERROR lock(OZI_OPEN* node, OZI_PACK_STYLE packStyle);
  OZI_ERROR unlock(OZI_OPEN* node);
  OZI_ERROR accessOverlay(OZI_OPEN* node, std::uint32_t overlay, std::uint32_t* captured);
  OZI_ERROR accessDr(OZI_OPEN* node, std::uint32_t length, std::uint32_t flags, std::uint32_t writeOffset,
                     std::uint32_t writeLength, const std::uint8_t* writeBits, std::uint32_t readOffset,
                     std::uint32_t readLength, std::uint8_t* readBits, std::uint32_t repeat);
  // The flush's result; the queue is performed by the caller after logging.
  OZI_ERROR flushCheck(OZI_OPEN* node);
  OZI_ERROR closeDevice(OZI_OPEN* node);

  bool keepsLog;
  std::vector<std::unique_ptr<Cable>> cables;
  std::map<const OZI_CHAIN*, Cable*> chains;
  std::map<const OZI_OPEN*, OpenNode> opens;
  std::map<std::int32_t, Device*> hubs;
  std::int32_t nextHub = 0;
  unsigned nextCableNumber = 1;
  unsigned nextOpenNumber = 1;
  std::uint64_t generation = 0;
  NameList hardwareNames;
  std::map<const Cable*, NameList> deviceNames;
  std::vector<std::string> log;
  std::vector<Scan> scans;
  std::map<std::string, std::deque<Injection>, std::less<>> injections;
};

// Argument texts of the log.
std::string quoted(const char* text);
std::string hex(std::uint32_t value);
std::string outText(const void* pointer);
std::string countText(const std::uint32_t* count);

} // namespace jtagsim::detail
