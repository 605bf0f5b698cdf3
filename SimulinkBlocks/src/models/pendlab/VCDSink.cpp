// The capture sink model and its factory.

#include "vcd_sink.h"

#include "blockdex/osrl_type.h"
#include "mex.h"

#include <algorithm>
#include <stdexcept>

namespace {

// A single-quoted MATLAB character vector of the text.
std::string quoted(const std::string& text) {
  // MATLAB writes a quote inside a quoted vector as two, so it's becomes 'it''s'. Without the
  // doubling, a path or name containing a quote would end the argument early.
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The value's bits as an integer (two's complement for a signed value): the
// value shifted left by its fraction bits into a format whose word is all
// integer bits.
double raw_integer(const OSRL_Type* value, int fractionBits, std::size_t position) {
  // The shift yields an exact value before it is stored, so no fraction bits are lost. With 4
  // fraction bits, 1.5 becomes 24 and -0.5 becomes -8.
  if (auto* s = dynamic_cast<const OSRL_Signed*>(value)) {
    sc_dt::sc_fix raw(s->value.wl(), s->value.wl());
    raw = s->value << fractionBits;
    return raw.to_double();
  }
  if (auto* u = dynamic_cast<const OSRL_Unsigned*>(value)) {
    sc_dt::sc_ufix raw(u->value.wl(), u->value.wl());
    raw = u->value << fractionBits;
    return raw.to_double();
  }
  throw std::runtime_error("Internal error: input " + std::to_string(position) +
                           " of the capture sink is no fixed-point value");
}

} // namespace

VCDSink::~VCDSink() {
  try {
    // Closing flushes the buffered lines, so the file is complete before the launched function can
    // read it.
    if (file_) file_->close();
    mexEvalString(launch_statement().c_str());
  } catch (const std::exception& e) {
    mexPrintf("%s\n", e.what());
  } catch (...) {
  }
}

std::string VCDSink::launch_statement() const {
  // The lists travel as text and the input count as a bare number. For a signed 8-bit input
  // followed by a one-bit unsigned one, the middle arguments are '1 2', 2, '8 1'.
  return "pdc_ostrel_internal_VCD_launch(" + quoted("\"" + path_ + "\"") + ", " + quoted(type_codes_) + ", " +
         std::to_string(inputs_) + ", " + quoted(widths_) + ", " + quoted(names_) + ");";
}

void VCDSink::start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
                    const std::vector<OSRL_Type*>&) {
  inputs_ = params.get_int("Inputs");
  path_ = params.get_string("TextFilePath");
  // A restart forgets the recorded formats. Otherwise the next recording would append to the old
  // lists and the fraction bits would no longer match the input positions.
  first_update_ = true;
  type_codes_.clear();
  widths_.clear();
  fraction_bits_.clear();
  file_ = std::make_unique<std::ofstream>(path_, std::ios::out | std::ios::trunc);
  // The stream's default of six significant digits would write 1234567 as 1.23457e+06.
  file_->precision(15);
  names_ = params.get_string("inNames");
}

// Takes type, width and fraction bits from the values themselves, so it has to wait for the first
// update. The three lists share the order of the inputs.
void VCDSink::record_port_formats(const std::vector<OSRL_Type*>& inputs) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const OSRL_Type* value = inputs[i];
    if (!value) throw std::runtime_error("Internal error: input " + std::to_string(i) + " of the capture sink has no value");
    if (i > 0) {
      type_codes_ += ' ';
      widths_ += ' ';
    }
    const int width = value->getWidth();
    // Signedness is tested first: a signed one-bit input gets "1", and "2" is left for unsigned
    // one-bit inputs.
    type_codes_ += value->isSigned() ? "1" : width == 1 ? "2" : "0";
    widths_ += std::to_string(width);
    fraction_bits_.push_back(value->getBWR());
  }
  first_update_ = false;
}

void VCDSink::update(const std::vector<OSRL_Type*>& inputs) {
  if (!file_) return;  // never started: no file to write
  if (first_update_) record_port_formats(inputs);
  // Only the values that exist, whatever "Inputs" says.
  const std::size_t count =
      std::min({static_cast<std::size_t>(std::max(inputs_, 0)), inputs.size(), fraction_bits_.size()});
  // A negative "Inputs" was clamped to 0 before the conversion to an unsigned size, where it would
  // have become huge. With a count of 0 the line written is empty.
  for (std::size_t i = 0; i < count; ++i) {
    const OSRL_Type* value = inputs[i];
    if (!value) throw std::runtime_error("Internal error: input " + std::to_string(i) + " of the capture sink has no value");
    const int fractionBits = fraction_bits_[i];
    // Without fraction bits the value already is its raw integer. Otherwise raw_integer scales it,
    // and throws for anything but signed or unsigned fixed point.
    const double number = fractionBits == 0 ? value->toDouble() : raw_integer(value, fractionBits, i);
    *file_ << number << " ";
  }
  *file_ << "\n";
}

Model* VCDSinkFactory::create(ParamMap&, Blockdex*) { return new VCDSink(); }
