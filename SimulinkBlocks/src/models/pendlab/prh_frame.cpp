// The hardware-in-the-loop block's frames: geometry, kept ports, packing and
// one step's exchange.

#include "prh_frame.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>

namespace pendlab {

namespace {

std::string text_of(std::int64_t n) { return std::to_string(n); }

// The widths of the ports whose export number is 0, in order.
std::vector<std::int32_t> kept_ports(const std::string& widthText, const std::string& exportText,
                                     const char* widthName, const char* exportName) {
  const std::vector<std::int32_t> widths = parse_int_list(widthText);
  const std::vector<std::int32_t> exports = parse_int_list(exportText);
  if (exports.size() < widths.size())
    throw HILException(std::string("HIL ERROR: parameter '") + exportName + "' has " + text_of(exports.size()) +
                       " entries, fewer than the " + text_of(widths.size()) + " of '" + widthName + "'");
  std::vector<std::int32_t> kept;
  for (std::size_t i = 0; i < widths.size(); ++i)
    if (exports[i] == 0) kept.push_back(widths[i]);
  return kept;
}

std::int64_t sum_of(const std::vector<std::int32_t>& widths) {
  return std::accumulate(widths.begin(), widths.end(), std::int64_t(0));
}

// The number of bits the values need; HILException for a missing value.
std::uint64_t bits_of(const std::vector<OSRL_Type*>& values, const char* what) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) throw HILException(std::string("HIL ERROR: ") + what + " " + text_of(i) + " has no value");
    bits += static_cast<std::uint64_t>(std::max(values[i]->getWidth(), 0));
  }
  return bits;
}

void check_fits(const std::vector<OSRL_Type*>& values, std::uint64_t bitLimit, const char* what) {
  const std::uint64_t bits = bits_of(values, what);
  if (bits > bitLimit)
    throw HILException(std::string("HIL ERROR: the ") + what + " values need " + text_of(bits) +
                       " bits, more than the " + text_of(bitLimit) + " bits a frame holds for them");
}

// ORs the values' bits into the bytes from `frame` on (checked by the caller).
void pack_bits(const std::vector<OSRL_Type*>& values, std::uint8_t* frame) {
  std::uint64_t cursor = 0;
  for (const OSRL_Type* value : values) {
    const int width = value->getWidth();
    int pos = 0;
    while (pos < width) {
      const int b = static_cast<int>(cursor % 8);
      const int e = std::min(pos + 8 - b, width);
      frame[cursor / 8] |= static_cast<std::uint8_t>(value->getRange(pos, e - 1) << b);
      cursor += static_cast<std::uint64_t>(e - pos);
      pos = e;
    }
  }
}

} // namespace

std::vector<std::int32_t> parse_int_list(const std::string& text) {
  std::vector<std::int32_t> numbers;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    std::int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      n = std::min<std::int64_t>(n * 10 + (text[i] - '0'), INT_MAX);
    numbers.push_back(static_cast<std::int32_t>(n));
  }
  return numbers;
}

void pack_inputs(const std::vector<OSRL_Type*>& values, std::uint8_t* frame, std::uint64_t bitLimit) {
  check_fits(values, bitLimit, "input");
  pack_bits(values, frame);
}

void unpack_outputs(const std::vector<OSRL_Type*>& values, const std::uint8_t* frame, std::uint64_t bitLimit) {
  check_fits(values, bitLimit, "output");
  std::uint64_t cursor = 0;
  for (OSRL_Type* value : values) {
    const int width = value->getWidth();
    int pos = 0;
    while (pos < width) {
      const int b = static_cast<int>(cursor % 8);
      const int e = std::min(pos + 8 - b, width);
      value->setRange(pos, e - 1, static_cast<std::uint32_t>(frame[cursor / 8] >> b));
      cursor += static_cast<std::uint64_t>(e - pos);
      pos = e;
    }
  }
}

HILFrame::HILFrame(const FrameSettings& settings) {
  if (settings.drLength < 8)
    throw HILException("HIL ERROR: DR_length " + text_of(settings.drLength) +
                       " is below 8 bits: a frame needs at least one byte");
  frame_size = static_cast<std::uint32_t>(settings.drLength) / 8;
  const std::uint64_t f = frame_size;
  // A burst whose write and read areas would not fit the buffer is no burst.
  std::int64_t burst = settings.burstLength;
  if (burst <= 0 || 2 * (static_cast<std::uint64_t>(burst) + 3) * f > kExchangeBufferBytes) burst = 0;
  frames = settings.burstMode ? static_cast<std::uint32_t>(burst) + 1 : 1;
  if (2 * (std::uint64_t(frames) + 2) * f > kExchangeBufferBytes)
    throw HILException("HIL ERROR: DR_length " + text_of(settings.drLength) + " gives frames of " + text_of(f) +
                       " bytes: the exchange buffer of " + text_of(kExchangeBufferBytes) +
                       " bytes cannot hold one frame with its two trailing frames, whatever BurstLength");
  write_size = frames * frame_size;
  slot = 0;
  sync_index = settings.sop - 1;
  valid_index = settings.outValid - 1;
  frame_mode = settings.frameMode;

  input_widths = kept_ports(settings.inputWidth, settings.inputExport, "InputWidth", "InputExport");
  output_widths = kept_ports(settings.outputWidth, settings.outputExport, "OutputWidth", "OutputExport");
  inN = static_cast<std::uint32_t>(input_widths.size());
  outN = static_cast<std::uint32_t>(output_widths.size());
  // The valid flag takes the last bit of a written frame.
  const std::int64_t inputBits = sum_of(input_widths);
  if (inputBits > std::int64_t(8 * f - 1))
    throw HILException("HIL ERROR: the kept inputs of InputWidth need " + text_of(inputBits) +
                       " bits, more than the " + text_of(8 * f - 1) + " bits a frame of DR_length " +
                       text_of(settings.drLength) + " carries");
  const std::int64_t outputBits = sum_of(output_widths);
  if (outputBits > std::int64_t(8 * f))
    throw HILException("HIL ERROR: the kept outputs of OutputWidth need " + text_of(outputBits) +
                       " bits, more than the " + text_of(8 * f) + " bits a frame of DR_length " +
                       text_of(settings.drLength) + " carries");

  buffer.reset(new std::uint8_t[kExchangeBufferBytes]());
}

std::int64_t HILFrame::expected_width(const std::vector<std::int32_t>& widths) {
  return std::max<std::int64_t>(sum_of(widths), 1);
}

void HILFrame::check_ports() const {
  if (expected_width(output_widths) != hardware_output_width)
    throw HILException("Expected output size does not match output size in hardware");
  if (expected_width(input_widths) != hardware_input_width)
    throw HILException("Expected input size does not match input size in hardware");
  if (frame_mode) {
    if (static_cast<std::uint32_t>(sync_index) >= inN) throw HILException("Input sync port is out of range");
    if (static_cast<std::uint32_t>(valid_index) >= outN) throw HILException("Output valid port is out of range");
  }
}

const std::vector<OSRL_Type*>& HILFrame::step(const std::vector<OSRL_Type*>& inputs,
                                              const std::vector<OSRL_Type*>& outputs) {
  if (outputs.size() != outN) throw HILException("Expected " + text_of(outN) + " output values");
  const std::uint32_t f = frame_size;
  const std::uint32_t exchange = write_size + 2 * f;  // L
  std::uint8_t* written = buffer.get() + std::size_t(slot) * f;
  // Checked before the slot changes: a refused step leaves the frames as
  // they were.
  check_fits(inputs, 8 * std::uint64_t(f) - 1, "input");
  std::memset(written, 0, f);
  pack_bits(inputs, written);
  written[f - 1] |= 0x80;
  slot = (slot + 1) % frames;
  if (slot == 0) {
    std::memset(buffer.get() + write_size, 0, 2 * std::size_t(f));
    link.transfer(buffer.get(), buffer.get() + exchange, exchange);
  }
  unpack_outputs(outputs, buffer.get() + exchange + 2 * std::size_t(f) + std::size_t(slot) * f, 8 * std::uint64_t(f));
  return outputs;
}

} // namespace pendlab
