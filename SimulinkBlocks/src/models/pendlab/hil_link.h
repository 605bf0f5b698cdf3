#pragma once
// The JTAG link of the hardware-in-the-loop block: finds the cable and the
// FPGA through the debug hub, checks that the design carries exactly one HIL
// node and that it is the hub's first node, opens and locks that node through
// the JTAG client, reads the design's configuration ROM, measures and programs
// the scan offset, and moves data frames with data-register scans.
//
// Every failure it reports is a HILException; the link keeps whatever it had
// opened, and close releases it later (also after a failed open).

#include "pendlab_errors.h"

#include "tapwire/tapwire.h"

#include <cstdint>
#include <string>

namespace pendlab {

class HILLink {
public:
  // Instruction overlays of the HIL node.
  static constexpr std::uint32_t kDataOverlay = 0;
  static constexpr std::uint32_t kSclrOverlay = 1;
  static constexpr std::uint32_t kOffsetOverlay = 2;
  static constexpr std::uint32_t kRomOverlay = 3;
  // Matches no overlay: the next selection always reaches the client.
  static constexpr std::int32_t kNoOverlayAfterOpen = 1023;
  static constexpr std::int32_t kNoOverlayAfterLock = -1;

  HILLink() = default;
  HILLink(const HILLink&) = delete;
  HILLink& operator=(const HILLink&) = delete;

  // Discovery through the debug hub, then the node open through the client.
  void open(const std::string& cable, const std::string& device);
  // Locks the node (without a node only the lock time and overlay are reset).
  void lock();
  void select_overlay(std::uint32_t overlay);
  // Reads the configuration ROM, measures the scan offset and queues the
  // offset register's write (performed by the next flush). Nothing without a
  // node.
  void read_config_rom(std::int32_t& designId, std::int32_t& hardwareOutputWidth,
                       std::int32_t& hardwareInputWidth);
  // Selects the synchronous-clear overlay when a node is open.
  void assert_sclr();
  // One exchange of `length` bytes: re-locks when a second or more has passed
  // since the lock, then one data scan, flushed when it was accepted (a
  // refused scan leaves `read` as it was).
  void transfer(const std::uint8_t* write, std::uint8_t* read, std::uint32_t length);
  void unlock();
  // Closes the node (cleared whatever the client answers), then the hub.
  void close();

  std::int32_t hub() const { return hub_; }
  OZI_OPEN* node() const { return node_; }
  std::int32_t current_overlay() const { return current_overlay_; }

private:
  std::int32_t hub_ = -1;
  std::int32_t lock_time_ = 0;
  std::uint32_t lock_time_limit_ = 10000;
  OZI_OPEN* node_ = nullptr;
  std::int32_t current_overlay_ = kNoOverlayAfterOpen;
};

// The offset register's width c for the larger data width m: the smallest
// c >= 3 with 2^c >= 8 * (m / 8 + 1).
unsigned offset_width(std::uint32_t m);

} // namespace pendlab
