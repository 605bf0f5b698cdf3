#pragma once
// The frame buffer of the hardware-in-the-loop block: the frame geometry
// (frame size, frames per exchange), the ports that take part in the frames,
// the packing of input values into a frame and of an answer frame into the
// output values, and the exchange buffer that one data scan writes and reads.
//
// Exchange buffer, for one exchange of L = W + 2F bytes (W = N * F): bytes 0
// to W - 1 are the N frame slots, bytes W to L - 1 two trailing frames (zero
// when sent), bytes L to 2L - 1 what the scan reads back. The answer to slot
// k is read two frames after where it was written: from byte L + 2F + k * F.
//
// Frame format: the values of the kept ports follow each other in port order
// without gaps, each from its bit 0 upward, bits filling each byte from bit 0
// to bit 7; in a written frame bit 7 of the last byte is the valid flag.

#include "hil_link.h"

#include "blockdex/osrl_type.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pendlab {

inline constexpr std::size_t kExchangeBufferBytes = 8388608;

// The numbers of a list parameter: the maximal runs of decimal digits, in
// order; every other character separates (so "-3" gives 3). A number above
// the largest int is read as the largest int.
std::vector<std::int32_t> parse_int_list(const std::string& text);

// ORs the bits of the values, in order, into the bytes from `frame` on.
// HILException when a value is missing or the values need more than
// `bitLimit` bits (nothing is written then).
void pack_inputs(const std::vector<OSRL_Type*>& values, std::uint8_t* frame, std::uint64_t bitLimit);
// Sets the bits of the values, in order, from the bytes from `frame` on; the
// same checks.
void unpack_outputs(const std::vector<OSRL_Type*>& values, const std::uint8_t* frame, std::uint64_t bitLimit);

// The block parameters a frame is built from.
struct FrameSettings {
  std::int32_t drLength = 8;
  bool burstMode = false;
  std::int32_t burstLength = 0;
  bool frameMode = false;
  std::int32_t sop = 1;
  std::int32_t outValid = 1;
  std::string inputWidth;
  std::string outputWidth;
  std::string inputExport;
  std::string outputExport;
};

class HILFrame {
public:
  // Builds the geometry and the kept ports' widths and checks them against
  // each other (HILException naming "DR_length", "InputWidth",
  // "OutputWidth", "InputExport" or "OutputExport"), before any link is
  // opened; zeroes the exchange buffer.
  explicit HILFrame(const FrameSettings& settings);
  HILFrame(const HILFrame&) = delete;
  HILFrame& operator=(const HILFrame&) = delete;

  // The kept ports against what the hardware reports, then the sync and valid
  // port indices when frame mode is on (HILException).
  void check_ports() const;
  // One step: packs the inputs into the current slot and, when the slot was
  // the last one, exchanges the frames; unpacks the answer of the next slot
  // into the outputs. HILException when the outputs are not outN values.
  const std::vector<OSRL_Type*>& step(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs);

  // The sum of the widths, raised to 1 when below 1.
  static std::int64_t expected_width(const std::vector<std::int32_t>& widths);

  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint32_t frame_size = 0;    // F
  std::uint32_t frames = 1;        // N
  std::uint32_t write_size = 0;    // W = N * F
  std::uint32_t slot = 0;          // s
  std::int32_t design_id = 0;
  std::int32_t hardware_input_width = 0;
  std::int32_t hardware_output_width = 0;
  std::int32_t sync_index = 0;     // SOP - 1
  std::int32_t valid_index = 0;    // OutValid - 1
  bool frame_mode = false;
  std::uint32_t inN = 0;
  std::uint32_t outN = 0;
  HILLink link;
  std::vector<std::int32_t> input_widths;   // of the kept inputs
  std::vector<std::int32_t> output_widths;  // of the kept outputs
};

} // namespace pendlab
