// The hardware-in-the-loop JTAG link over the debug hub (probehub) and the
// JTAG client (tapwire).

#include "hil_link.h"

#include "lab_clock.h"

#include "probehub/probehub.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace pendlab {

namespace {

// The identity of the HIL node in the hub's node records, and the same node
// as the client names it.
constexpr std::uint8_t kHilInstance = 0;
constexpr std::uint16_t kHilManufacturer = 110;
constexpr std::uint8_t kHilType = 6;
constexpr std::uint8_t kHilVersion = 1;
// The type sits above the 11 low bits that hold the manufacturer: 6 * 2048 + 110.
constexpr std::uint32_t kHilTypeWord = (std::uint32_t(kHilType) << 11) | kHilManufacturer;  // 12398
constexpr const char* kApplication = "OSRL HIL";

// Every overlay of the node is claimed at the open: (claim type, overlay).
constexpr std::uint32_t kClaims[8] = {1, 0, 1, 1, 1, 2, 0x101, 3};
// Counts pairs, not words: the eight words above make four claims.
constexpr std::uint32_t kClaimCount = 4;

constexpr std::uint32_t kFindHardwareTimeLimit = 5000;
constexpr std::uint32_t kChainLockTimeLimit = 10000;
constexpr OZI_PACK_STYLE kPackStyle = static_cast<OZI_PACK_STYLE>(2);

// Flag words of the data-register scans.
constexpr std::uint32_t kQueueAndCapture = 0x11;
constexpr std::uint32_t kQueue = 0x1;

// The configuration ROM: 18 four-bit values; the sync scan and its marker.
constexpr std::uint32_t kRomValues = 18;
constexpr std::uint32_t kValidityCode = 110;
constexpr std::uint32_t kSyncMarker = 0x8A51C0;
constexpr std::uint32_t kSyncBits = 520;
constexpr std::uint32_t kSyncBytes = kSyncBits / 8;
constexpr std::uint32_t kFirstMarkerBit = 4;
// The marker search loads four bytes from byte p / 8. For p = 495 these are bytes 61 to 64, and 64
// is the last of the 65 in the sync buffer, so a larger bound must come with a longer scan.
constexpr std::uint32_t kLastMarkerBit = 495;

bool is_hil_node(const PRH_NODE_INFO& info) {
  return info.instance == kHilInstance && info.manufacturer == kHilManufacturer && info.type == kHilType &&
         info.version == kHilVersion;
}

// The position of the last entry equal to the name, or -1.
int last_equal(const char** names, std::uint32_t count, const std::string& name) {
  // Among duplicate names the last one wins. For devices the position itself matters too, since
  // open passes it on to the client.
  int found = -1;
  if (!names) return found;
  for (std::uint32_t i = 0; i < count; ++i)
    if (names[i] && name == names[i]) found = static_cast<int>(i);
  return found;
}

// The ROM field of values r[high] ... r[low], the higher value the more
// significant nibble.
std::uint32_t rom_field(const std::uint8_t* rom, int high, int low) {
  // Only the low four bits of each entry count. Values 6 and 14 at positions 1 and 0 give 6 * 16 +
  // 14 = 110. Eight entries fill the 32-bit result, so a longer range would lose its top nibbles.
  std::uint32_t field = 0;
  for (int r = high; r >= low; --r) field = (field << 4) | (rom[r] & 0xFu);
  return field;
}

template <typename... Parts>
[[noreturn]] void fail(const Parts&... parts) {
  std::ostringstream text;
  (text << ... << parts);
  throw HILException(text.str());
}

} // namespace

// The number of bits, at least 3, that can count up to the next multiple of 8 strictly above m.
// For m = 32 that multiple is 40, so c is 6; for m = 0 it is 8, so c is 3. The 64-bit arithmetic
// keeps the largest m from wrapping.
unsigned offset_width(std::uint32_t m) {
  const std::uint64_t needed = 8 * (std::uint64_t(m) / 8 + 1);
  unsigned c = 3;
  while ((std::uint64_t(1) << c) < needed) ++c;
  return c;
}

void HILLink::open(const std::string& cable, const std::string& device) {
  // Discovery through the debug hub.
  std::uint32_t cableCount = 0;
  const char** cables = nullptr;
  if (prh_get_hardware(&cableCount, &cables) != 0) fail("HIL ERROR prh_get_hardware - No hardware attached");
  const int cableIndex = last_equal(cables, cableCount, cable);
  if (cableIndex < 0) fail("HIL ERROR JTAG cable ", cable, " not found\n", "Is the selected JTAG cable connected?\n");
  // The hub's arrays are valid until the world changes: keep copies.
  const std::string matchedCable = cables[cableIndex];

  std::uint32_t deviceCount = 0;
  const char** devices = nullptr;
  if (prh_get_device(matchedCable.c_str(), &deviceCount, &devices) != 0)
    fail("HIL ERROR prh_get_device - No FPGA found on ", matchedCable, "\n", "Did you select the right JTAG cable?\n");
  const int deviceIndex = last_equal(devices, deviceCount, device);
  if (deviceIndex < 0)
    fail("HIL ERROR Selected device ", device, " not found from Jtag cable ", matchedCable, "\n",
         "Did you select the right device?\n");
  const std::string matchedDevice = devices[deviceIndex];

  std::int32_t hub = -1;
  if (prh_hub_open(matchedCable.c_str(), matchedDevice.c_str(), &hub) != 0 || hub < 0)
    fail("HIL ERROR prh_hub_open failed on ", matchedCable, "\n",
         "Did you configure the FPGA or select the right device in the JTAG chain?", "\n");
  // Stored before the node checks, so that close() can still release the hub when one of them
  // throws.
  hub_ = hub;

  std::uint8_t nodeCount = 0;
  if (prh_hub_get_number_of_nodes(hub_, &nodeCount) != 0 || nodeCount == 0)
    fail("HIL ERROR prh_hub_get_number_of_nodes failed on ", matchedCable, "\n");
  unsigned hilNodes = 0;
  for (unsigned index = 0; index < nodeCount; ++index) {
    PRH_NODE_INFO info{};
    if (prh_hub_get_node_info(hub_, static_cast<std::uint8_t>(index), &info) != 0)
      fail("HIL ERROR prh_hub_get_node_info failed on ", matchedCable, " with node ", index, "\n");
    if (is_hil_node(info)) ++hilNodes;
  }
  // Exactly one HIL node may exist, and the check after the count also requires it to be node 0.
  if (hilNodes > 1) fail("HIL ERROR found more than one HIL node");
  if (hilNodes == 0)
    fail("HIL ERROR cannot find HIL node - the design on ", matchedCable, " is not a HIL design", "\n");
  PRH_NODE_INFO first{};
  if (prh_hub_get_node_info(hub_, 0, &first) != 0 || !is_hil_node(first))
    fail("HIL ERROR - The design on ", matchedCable, " is not a HIL design", "\n");

  // The node open through the client.
  OZI_HARDWARE hardware{};
  const OZI_ERROR found = ozi_find_hardware(matchedCable.c_str(), &hardware, kFindHardwareTimeLimit);
  if (found != 0) fail("HIL ERROR ozi_find_hardware failed on ", matchedCable, "\n", "Error code:", found);
  const OZI_ERROR locked = ozi_lock_chain(hardware.chain, kChainLockTimeLimit);
  if (locked != 0)
    fail("HIL ERROR ozi_find_node on ", matchedCable, "\n",
         "The FPGA doesn't seem to contain the right design. Error code:", locked);
  std::uint32_t flags = 1;
  const OZI_ERROR opened = ozi_find_node(hardware.chain, static_cast<std::uint32_t>(deviceIndex), kHilInstance,
                                         kHilTypeWord, kClaims, kClaimCount, kApplication, &node_, &flags);
  // The chain lock covers only the search for the node. It is released before the result is
  // tested, so a failed search does not leave the chain locked.
  ozi_unlock_chain(hardware.chain);
  if (opened != 0)
    fail("HIL ERROR ozi_find_node on ", matchedCable, "\n",
         "The FPGA doesn't seem to contain the right design. Error code:", opened);
  current_overlay_ = kNoOverlayAfterOpen;
}

void HILLink::lock() {
  if (node_ && ozi_lock(node_, lock_time_limit_, kPackStyle) != 0) fail("HIL ERROR: ozi_node_lock failed");
  // The time base from which transfer decides when to renew the lock.
  lock_time_ = static_cast<std::int32_t>(now_ms());
  current_overlay_ = kNoOverlayAfterLock;
}

void HILLink::select_overlay(std::uint32_t overlay) {
  if (static_cast<std::int32_t>(overlay) == current_overlay_) return;
  if (ozi_access_overlay(node_, overlay, nullptr) != 0) fail("HIL ERROR: ozi_access_overlay failed");
  // Remembered only after the access succeeded, so a failed selection is tried again on the next
  // call instead of being skipped.
  current_overlay_ = static_cast<std::int32_t>(overlay);
}

void HILLink::read_config_rom(std::int32_t& designId, std::int32_t& hardwareOutputWidth,
                              std::int32_t& hardwareInputWidth) {
  if (!node_) return;
  select_overlay(kRomOverlay);
  // Zeroed beforehand: if the scan delivers nothing, the validity field reads 0 and the check
  // below reports an invalid device.
  std::uint8_t rom[kRomValues] = {};
  ozi_access_dr(node_, 4, kQueueAndCapture, 0, 0, nullptr, 0, 4, rom, kRomValues);

  // Low byte first, the same order in which the search below reassembles its words.
  const std::uint8_t marker[4] = {static_cast<std::uint8_t>(kSyncMarker), static_cast<std::uint8_t>(kSyncMarker >> 8),
                                  static_cast<std::uint8_t>(kSyncMarker >> 16), 0};
  std::uint8_t sync[kSyncBytes] = {};
  if (ozi_access_dr(node_, kSyncBits, kQueueAndCapture, 0, 32, marker, 0, kSyncBits, sync) == 0) ozi_flush(node_);

  if (rom_field(rom, 1, 0) != kValidityCode) fail("HIL ERROR: device not valid");
  // Entries 0 and 1 hold the validity code, 2 to 9 the 32-bit design ID, 10 to 13 the input width
  // and 14 to 17 the output width, 16 bits each.
  designId = static_cast<std::int32_t>(rom_field(rom, 9, 2));
  hardwareInputWidth = static_cast<std::int32_t>(rom_field(rom, 13, 10));
  hardwareOutputWidth = static_cast<std::int32_t>(rom_field(rom, 17, 14));

  const unsigned c = offset_width(std::max(rom_field(rom, 13, 10), rom_field(rom, 17, 14)));
  std::int64_t offset = -1;
  // Looks for the first bit position where the 24-bit marker came back. The shift is at most 7,
  // and 7 + 24 = 31 bits fit the 32-bit word. A match at p = 13 is found in the word from byte 1
  // shifted by 5, and gives offset 9.
  for (std::uint32_t p = kFirstMarkerBit; p <= kLastMarkerBit; ++p) {
    const std::uint8_t* at = sync + p / 8;
    const std::uint32_t word = std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
                               std::uint32_t(at[3]) << 24;
    if (((word >> (p % 8)) & 0xFFFFFFu) == kSyncMarker) {
      offset = p - kFirstMarkerBit;
      break;
    }
  }
  if (offset < 0) fail("HIL ERROR: offset not found");
  // The offset is sent in exactly c bits, so with c = 6 only 0 to 63 can be represented.
  if (offset >= (std::int64_t(1) << c)) fail("HIL ERROR: offset is too large");

  select_overlay(kOffsetOverlay);
  const std::uint32_t value = static_cast<std::uint32_t>(offset);
  const std::uint8_t offsetWord[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  if (ozi_access_dr(node_, c, kQueue, 0, c, offsetWord, 0, 0, nullptr) != 0)
    fail("HIL ERROR: failed to read config rom");
}

void HILLink::assert_sclr() {
  // Selecting the overlay is the whole operation; no data scan follows.
  if (node_) select_overlay(kSclrOverlay);
}

void HILLink::transfer(const std::uint8_t* write, std::uint8_t* read, std::uint32_t length) {
  if (node_) {
    const std::int32_t now = static_cast<std::int32_t>(now_ms());
    // Whole seconds since the lock; wrap-safe, as the readings are kept as
    // 32-bit numbers.
    const std::uint32_t elapsed = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(lock_time_);
    // The lock is renewed only between scans, once 1000 ms have passed; 999 ms still counts as
    // zero seconds. The unsigned difference stays right when the clock wraps, for example from
    // 0xFFFFFFFF to 1, which is 2 ms.
    if (elapsed / 1000 >= 1) {
      ozi_unlock(node_);
      ozi_lock(node_, lock_time_limit_, kPackStyle);
      lock_time_ = now;
    }
  }
  select_overlay(kDataOverlay);
  // The length is in bytes and applies both ways, so write and read must each have room for that
  // many bytes.
  const std::uint32_t bits = 8 * length;
  if (ozi_access_dr(node_, bits, kQueueAndCapture, 0, bits, write, 0, bits, read) == 0) ozi_flush(node_);
}

void HILLink::unlock() {
  if (node_ && ozi_unlock(node_) != 0) fail("HIL ERROR: Failed to unlock PRH node");
}

void HILLink::close() {
  if (node_) {
    const OZI_ERROR closed = ozi_close_device(node_);
    // Cleared before the result is tested, so a second close() does not use the old handle again.
    // After a failure here the hub is still open, and a further call goes straight on to it.
    node_ = nullptr;
    if (closed != 0) fail("HIL ERROR: Failed to close PRH node");
  }
  if (hub_ >= 0) {
    if (prh_hub_close(hub_) != 0) fail("HIL ERROR: Failed to close link to PRH hub ", hub_, "\n");
    // Reached only after the hub closed successfully; after a failure the number is kept and
    // close() can be called again.
    hub_ = -1;
  }
}

} // namespace pendlab
