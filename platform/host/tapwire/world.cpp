// The simulated JTAG world: its objects, the current-world rule, the log, the
// scan record, injected results, and the behaviour of the nodes' scans.

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "tapwire/bits.h"
#include "tapwire/jtagsim.h"
#include "tapwire/world_state.h"

namespace jtagsim {

using detail::State;

namespace {

// Stands for "no overlay selected yet", both in the value a selection hands back through its
// captured pointer and in the overlay field of a recorded scan.
const std::uint32_t kNoOverlay = 0xFFFFFFFFu;

// Keys and handle values never repeat within the process, so that a handle
// or key of a world that is gone is never taken for one of the current world.
std::uint32_t g_nextKey = 1;
std::uint64_t g_nextToken = 1;

} // namespace

// ---------------------------------------------------------------- identity

NodeInfo hilIdentity() {
  // The four overlays are the ones Node::select and Node::scan act on: 0 carries data frames, 1
  // resets the design, 2 holds the offset register and 3 reads the ROM. With the type word formula
  // of ozi_find_node, this identity is (6 << 11) | 110 = 12398.
  NodeInfo info;
  info.instance = 0;
  info.manufacturer = 110;
  info.type = 6;
  info.version = 1;
  info.application = "OSRL HIL";
  info.overlays = {0, 1, 2, 3};
  return info;
}

// Spreads the configuration over 2 + 8 + 4 + 4 = 18 values of four bits, least significant nibble
// first. A designId of 0x12345678 gives 8, 7, 6, 5, 4, 3, 2, 1. Bits above a field's nibble count
// are dropped, which is why addHilNode refuses widths over 0xFFFF.
std::vector<std::uint8_t> HilConfig::rom() const {
  std::vector<std::uint8_t> values;
  auto nibbles = [&values](std::uint32_t field, int count) {
    for (int i = 0; i < count; ++i) values.push_back(static_cast<std::uint8_t>((field >> (4 * i)) & 0xF));
  };
  nibbles(validity, 2);
  nibbles(designId, 8);
  nibbles(inputWidth, 4);
  nibbles(outputWidth, 4);
  return values;
}

// ---------------------------------------------------------------- node

Node::Node(Hub& hub, NodeInfo info, std::optional<HilConfig> hil)
    : hub_(&hub), info_(std::move(info)), hil_(std::move(hil)) {}

Node::~Node() = default;

// True only once a scan under overlay 2 has stored exactly the configured offset. An unwritten
// register counts as not synchronised, even when the configured offset is 0.
bool Node::synchronised() const { return hil_ && offsetRegister_ && *offsetRegister_ == hil_->offset; }

// Runs when a queued selection is performed, not when it is queued. Selecting overlay 3 restarts
// the ROM at its first nibble, and each selection of overlay 1 counts and triggers a reset, even
// if 1 was selected already. The offset register is left alone, so a node stays synchronised
// across selections.
void Node::select(std::uint32_t overlay) {
  selected_ = overlay;
  if (!hil_) return;
  if (overlay == 3) romIndex_ = 0;
  if (overlay == 1) {
    ++resets_;
    if (hil_->reset) hil_->reset();
  }
}

// Computes one repetition: the full register as captured, given the full register image written. A
// node without a HIL configuration, or with no overlay selected, answers zeros. The flag is set
// but never cleared here, so a caller can pass the same one through several repetitions.
std::vector<std::uint8_t> Node::scan(const std::vector<std::uint8_t>& written, std::uint32_t length,
                                     bool& unsynchronisedDataScan) {
  std::vector<std::uint8_t> out(detail::bytesFor(length), 0);
  if (!hil_ || !selected_) return out;
  switch (*selected_) {
  case 3:
    // Short scans read the ROM one nibble per scan, whatever was written. The position carries
    // over between scans and wraps after the 18th value, so the reader has to select overlay 3
    // again to be sure of starting at the first.
    if (length <= 4) {
      const std::vector<std::uint8_t> values = hil_->rom();
      const std::uint8_t value = values[romIndex_];
      romIndex_ = (romIndex_ + 1) % values.size();
      out[0] = static_cast<std::uint8_t>(value & ((1u << length) - 1));
    } else {
      // Longer scans echo the written bits, delayed by the offset plus 4. With an offset of 3 and
      // a length of 16, written bits 0 to 8 come back as bits 7 to 15, and bits 0 to 6 are 0. The
      // comparison with length keeps the unsigned subtraction from wrapping.
      const std::uint64_t delay = std::uint64_t(hil_->offset) + 4;
      if (delay < length) detail::copyBits(written.data(), 0, out.data(), delay, length - delay);
    }
    break;
  case 2: {
    // Swaps the register: the previous value is shifted out while the new one is read in. At most
    // 32 bits take part, and a shorter scan stores 0 in the bits it does not reach.
    const std::uint32_t bits = std::min<std::uint32_t>(length, 32);
    const std::uint32_t previous = offsetRegister_.value_or(0);
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < bits; ++i) {
      if (detail::bitAt(written.data(), i)) value |= 1u << i;
      detail::setBitAt(out.data(), i, (previous >> i) & 1);
    }
    offsetRegister_ = value;
    break;
  }
  case 0:
    if (synchronised())
      out = frames(written, length);
    else
      unsynchronisedDataScan = true;
    break;
  default: break;
  }
  return out;
}

// Splits the scan into whole frames, ignoring a partial one at the end, and answers frame j in the
// place of frame j + 2. In a scan of four frames, the answers to frames 0 and 1 land in 2 and 3;
// frames 2 and 3 still run the design, but their answers are dropped. Nothing carries over to the
// next scan.
std::vector<std::uint8_t> Node::frames(const std::vector<std::uint8_t>& written, std::uint32_t length) {
  std::vector<std::uint8_t> out(detail::bytesFor(length), 0);
  const HilConfig& hil = *hil_;
  const std::uint64_t frameBytes = hil.frameBytes();
  const std::uint64_t frameBits = 8 * frameBytes;
  const std::uint64_t count = length / frameBits;
  const std::uint64_t inputBits = std::min<std::uint64_t>(hil.inputWidth, frameBits);
  const std::uint64_t outputBits = std::min<std::uint64_t>(hil.outputWidth, frameBits);
  for (std::uint64_t j = 0; j < count; ++j) {
    const std::uint8_t* frame = written.data() + j * frameBytes;
    // The top bit of a frame's last byte marks it as valid. Without it the design is not called,
    // and the answer's place two frames later stays zero.
    if ((frame[frameBytes - 1] & 0x80) == 0) continue;
    std::vector<std::uint8_t> input(detail::bytesFor(hil.inputWidth), 0);
    detail::copyBits(frame, 0, input.data(), 0, inputBits);
    std::vector<std::uint8_t> output;
    // Without a design function, the resize below turns the empty output into zeros.
    if (hil.design) output = hil.design(input);
    // Only the output width's bits are placed: the answer frame's other
    // bits stay 0 whatever the design answered past the width.
    output.resize(detail::bytesFor(hil.outputWidth), 0);
    if (j + 2 < count) detail::copyBits(output.data(), 0, out.data() + (j + 2) * frameBytes, 0, outputBits);
  }
  return out;
}

// ---------------------------------------------------------------- hub

Hub::Hub(State& state, Device& device) : state_(&state), device_(&device) {}
Hub::~Hub() = default;

Node& Hub::node(std::size_t index) const {
  if (index >= nodes_.size()) throw std::out_of_range("jtagsim::Hub::node: no node " + std::to_string(index));
  return *nodes_[index];
}

// Nodes are held by pointer, so references returned earlier survive later additions. The
// generation step makes name lists built before count as outdated.
Node& Hub::add(NodeInfo info, std::optional<HilConfig> hil) {
  if (nodes_.size() >= 255) throw std::length_error("jtagsim::Hub: a hub has at most 255 nodes");
  nodes_.push_back(std::unique_ptr<Node>(new Node(*this, std::move(info), std::move(hil))));
  state_->changed();
  return *nodes_.back();
}

Node& Hub::addNode(NodeInfo info) { return add(std::move(info), std::nullopt); }

Node& Hub::addHilNode(HilConfig config) {
  if (config.inputWidth > 0xFFFF || config.outputWidth > 0xFFFF)
    throw std::invalid_argument("jtagsim::Hub::addHilNode: the ROM holds widths of at most 65535 bits");
  if (config.registerLength < 8)
    throw std::invalid_argument("jtagsim::Hub::addHilNode: the data register needs at least 8 bits");
  // Copied before config is moved into the node, since both arguments come from the same object.
  NodeInfo identity = config.identity;
  return add(std::move(identity), std::move(config));
}

// ---------------------------------------------------------------- device

Device::Device(State& state, Cable& cable, std::optional<std::string> name, std::uint32_t identifier)
    : state_(&state), cable_(&cable), name_(std::move(name)), identifier_(identifier) {}
Device::~Device() = default;

// Creates the hub on the first call and returns the same one afterwards; only the creation counts
// as a change.
Hub& Device::addHub() {
  if (!hub_) {
    hub_.reset(new Hub(*state_, *this));
    state_->changed();
  }
  return *hub_;
}

// ---------------------------------------------------------------- cable

Cable::Cable(State& state, std::string name, std::uint32_t key, OZI_CHAIN* chain, unsigned number)
    : state_(&state), name_(std::move(name)), key_(key), port_("USB-" + std::to_string(number)), server_("localhost"),
      chain_(chain), number_(number) {}
Cable::~Cable() = default;

Cable& Cable::setPort(std::optional<std::string> port) {
  port_ = std::move(port);
  state_->changed();
  return *this;
}

Cable& Cable::setServer(std::optional<std::string> server) {
  server_ = std::move(server);
  state_->changed();
  return *this;
}

Device& Cable::addDevice(std::optional<std::string> name, std::uint32_t identifier) {
  devices_.push_back(std::unique_ptr<Device>(new Device(*state_, *this, std::move(name), identifier)));
  state_->changed();
  return *devices_.back();
}

Device& Cable::device(std::size_t index) const {
  if (index >= devices_.size()) throw std::out_of_range("jtagsim::Cable::device: no device " + std::to_string(index));
  return *devices_[index];
}

// ---------------------------------------------------------------- world

World::World() {
  // Checked before any state is made, so a refused second world leaves the current one untouched.
  if (State::current)
    throw std::logic_error("jtagsim::World: another world is still current; destroy it before making a new one");
  state_ = std::make_unique<State>(true);
  State::current = state_.get();
}

World::~World() {
  if (State::current == state_.get()) State::current = nullptr;
}

Cable& World::addCable(std::string name) {
  State& s = *state_;
  const unsigned number = s.nextCableNumber++;
  // Cable numbers restart with each world, which keeps log texts and default ports repeatable,
  // whereas the chain handle is unique in the process.
  auto* chain = static_cast<OZI_CHAIN*>(State::newToken());
  s.cables.push_back(std::unique_ptr<Cable>(new Cable(s, std::move(name), g_nextKey++, chain, number)));
  s.chains[chain] = s.cables.back().get();
  s.changed();
  return *s.cables.back();
}

void World::removeCable(Cable& cable) {
  State& s = *state_;
  auto it = std::find_if(s.cables.begin(), s.cables.end(),
                         [&cable](const std::unique_ptr<Cable>& c) { return c.get() == &cable; });
  if (it == s.cables.end()) throw std::invalid_argument("jtagsim::World::removeCable: not a cable of this world");
  // Must come before the erase: forget follows pointers from open nodes and hubs back to the
  // cable, which would dangle once the cable is destroyed.
  s.forget(cable);
  s.cables.erase(it);
  s.changed();
}

std::size_t World::cableCount() const { return state_->cables.size(); }

Cable& World::cable(std::size_t index) const {
  if (index >= state_->cables.size())
    throw std::out_of_range("jtagsim::World::cable: no cable " + std::to_string(index));
  return *state_->cables[index];
}

const std::vector<std::string>& World::callNames() {
  static const std::vector<std::string> names = {
      "ozi_get_hardware",      "ozi_find_hardware", "ozi_lock_chain", "ozi_unlock_chain",
      "ozi_read_device_chain", "ozi_find_node",     "ozi_lock",       "ozi_unlock",
      "ozi_access_overlay",    "ozi_access_dr",     "ozi_flush",      "ozi_close_device",
      "prh_get_hardware",      "prh_get_device",    "prh_hub_open",   "prh_hub_get_number_of_nodes",
      "prh_hub_get_node_info", "prh_hub_close"};
  return names;
}

// Injections for one call form a queue. With skip 1 and times 2, the next call runs normally, the
// two after it get the result, and the fourth runs normally again. A second injection starts
// counting its own skip only when the first is used up.
void World::failNext(std::string_view call, int result, unsigned times, unsigned skip) {
  const auto& names = callNames();
  if (std::find(names.begin(), names.end(), call) == names.end())
    throw std::invalid_argument("jtagsim::World::failNext: no call named \"" + std::string(call) + "\"");
  if (times == 0) throw std::invalid_argument("jtagsim::World::failNext: times must be at least 1");
  state_->injections[std::string(call)].push_back(detail::Injection{result, times, skip});
}

const std::vector<std::string>& World::log() const { return state_->log; }
const std::vector<Scan>& World::scans() const { return state_->scans; }

// Both go together because each recorded scan refers to a log line by its index.
void World::clearLog() {
  state_->log.clear();
  state_->scans.clear();
}

// ---------------------------------------------------------------- state

namespace detail {

State* State::current = nullptr;

State& State::active() {
  static State empty(false);
  return current ? *current : empty;
}

// Values lie 16 apart; the first is 0x0DE0000000000010.
void* State::newToken() {
  static_assert(sizeof(void*) == 8, "handle values are built for 64-bit pointers");
  // Above the canonical address range: a caller that dereferences a handle
  // faults at once instead of reading someone's memory.
  return reinterpret_cast<void*>(std::uintptr_t(0x0DE0000000000000ull + (g_nextToken++ << 4)));
}

std::optional<int> State::inject(std::string_view call) {
  auto it = injections.find(call);
  if (it == injections.end() || it->second.empty()) return std::nullopt;
  Injection& next = it->second.front();
  if (next.skip > 0) {
    --next.skip;
    return std::nullopt;
  }
  // Copied out first, because the pop below destroys the entry that next refers to.
  const int result = next.result;
  if (--next.times == 0) it->second.pop_front();
  return result;
}

void State::record(std::string line) {
  if (keepsLog) log.push_back(std::move(line));
}

int State::answer(std::string_view call, const std::string& arguments, int result, bool injected) {
  if (keepsLog) {
    std::string line(call);
    line += "(" + arguments + ") -> " + std::to_string(result);
    if (injected) line += " (injected)";
    log.push_back(std::move(line));
  }
  return result;
}

void State::note(std::string text) { record("note: " + text); }

Cable* State::cableByName(const char* name) const {
  if (!name) return nullptr;
  for (auto it = cables.rbegin(); it != cables.rend(); ++it)
    if ((*it)->name() == name) return it->get();
  return nullptr;
}

// Compares the handle only as a map key, so a stale or made-up value is simply not found.
Cable* State::cableOf(const OZI_CHAIN* chain) const {
  auto it = chains.find(chain);
  return it == chains.end() ? nullptr : it->second;
}

// The pointer stays valid while other nodes are opened or closed, until this entry itself is
// erased.
OpenNode* State::openOf(const OZI_OPEN* node) {
  auto it = opens.find(node);
  return it == opens.end() ? nullptr : &it->second;
}

// Logs the cable's number instead of the handle value, which depends on what ran earlier in the
// process.
std::string State::chainText(const OZI_CHAIN* chain) const {
  if (!chain) return "null";
  const Cable* cable = cableOf(chain);
  return cable ? "chain " + std::to_string(cable->number_) : "chain ?";
}

std::string State::nodeText(const OZI_OPEN* node) const {
  if (!node) return "null";
  auto it = opens.find(node);
  return it == opens.end() ? "node ?" : "node " + std::to_string(it->second.number);
}

void State::perform(OpenNode& open, std::size_t flushLine) {
  // Taken out first: a design function that throws leaves an empty queue.
  std::vector<Queued> queue = std::move(open.queue);
  open.queue.clear();
  Node& node = *open.node;
  for (Queued& q : queue) {
    if (q.select) {
      // Read before the selection replaces it. The selected overlay belongs to the node, not to
      // the open handle, so it may have been set through another handle.
      const std::uint32_t previous = node.selected_.value_or(kNoOverlay);
      node.select(q.overlay);
      if (q.captured) *q.captured = previous;
      continue;
    }
    Scan scan = std::move(q.scan);
    scan.node = open.number;
    scan.overlay = node.selected_.value_or(kNoOverlay);
    scan.flushLine = flushLine;
    bool unsynchronised = false;
    // Each repetition starts on a byte boundary: a readLength of 12 takes 2 bytes, so the
    // repetitions land at bytes 0, 2 and 4.
    const std::size_t readBytes = bytesFor(scan.readLength);
    for (std::uint32_t r = 0; r < scan.repeat; ++r) {
      std::vector<std::uint8_t> captured = node.scan(scan.written, scan.length, unsynchronised);
      if (q.readBits) {
        std::vector<std::uint8_t> part(readBytes, 0);
        copyBits(captured.data(), scan.readOffset, part.data(), 0, scan.readLength);
        std::copy(part.begin(), part.end(), q.readBits + std::size_t(r) * readBytes);
      }
      // Moves the whole register image away, so the caller's bits have to be copied out before
      // this.
      if (keepsLog) scan.captured.push_back(std::move(captured));
    }
    // Noted once per scan, however many repetitions were affected.
    if (unsynchronised)
      note("node " + std::to_string(open.number) + " is not synchronised: its data frames are answered with zeros");
    if (keepsLog) scans.push_back(std::move(scan));
  }
}

// Erases by the iterator that erase returns, as the erased one is no longer valid. Afterwards the
// cable's chain and node handles are unknown to the lookups and are logged as "chain ?" and "node
// ?".
void State::forget(const Cable& cable) {
  for (auto it = opens.begin(); it != opens.end();) {
    if (&it->second.node->hub().device().cable() == &cable)
      it = opens.erase(it);
    else
      ++it;
  }
  for (auto it = hubs.begin(); it != hubs.end();) {
    if (&it->second->cable() == &cable)
      it = hubs.erase(it);
    else
      ++it;
  }
  chains.erase(cable.chain());
  deviceNames.erase(&cable);
}

// The quotes tell a null pointer from the text "null".
std::string quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// Tells only whether a pointer was given, since an address would make logs differ between runs.
std::string outText(const void* pointer) { return pointer ? "out" : "null"; }

// Reads the count at the moment of the call, so a text built before the call is served shows the
// capacity passed in, not the number written back.
std::string countText(const std::uint32_t* count) { return count ? std::to_string(*count) : "null"; }

} // namespace detail
} // namespace jtagsim
