// The channel viewer: each output holds the last sample of its selected
// channel.

#include <cmath>

#include "mqx_common/builders.h"
#include "mqx_common/ip_models.h"

using mqx::Format;
using mqx::ip::PortDesc;
using mqx::ip::Rtl;
using mqx::ip::Signal;

// Picks chosen channels out of a time-shared input and presents them side by side, with one hold
// register per view. The constructor only stores its arguments; a null list or a count of zero or
// less leaves m_selected empty, which check() refuses. The limits in check() have to hold before
// build(), which divides by m_inputWires and casts the selected doubles to int. Port order ties
// the methods together: valid and channel come first, so data wire w is in[2 + w].
CChanView::CChanView(const CModelOptions* options, const std::string& name, int inputWidth, bool inputSigned,
                     int inputWires, int channels, int count, const double* selected, bool outputsValid)
    : IpModel(options, name), m_inputWidth(inputWidth), m_inputSigned(inputSigned), m_inputWires(inputWires),
      m_channels(channels), m_outputsValid(outputsValid) {
  if (selected && count > 0) m_selected.assign(selected, selected + count);
}

void CChanView::check() const {
  if (m_inputWidth < 1 || m_inputWidth > 64)
    refuse("inputWidth", std::to_string(m_inputWidth), "widths are 1 to 64 bits");
  if (m_inputWires < 1) refuse("inputWires", std::to_string(m_inputWires), "the input needs at least one wire");
  if (m_channels < 1) refuse("channels", std::to_string(m_channels), "the input needs at least one channel");
  // Rounds up: 5 channels on 2 wires give (5 + 1) / 2 = 3 slots. The limit of 256 matches the
  // 8-bit channel port, which carries the slot number.
  const int slots = (m_channels + m_inputWires - 1) / m_inputWires;
  if (slots > 256)
    refuse("channels", std::to_string(m_channels),
           "the channels need " + std::to_string(slots) + " slots, more than 256");
  if (m_selected.empty()) refuse("count", "0", "the viewer needs at least one output");
  // The negated conjunction also refuses NaN. Duplicates pass and give two equal views.
  for (double c : m_selected)
    if (!(c >= 0 && c < m_channels && std::floor(c) == c))
      refuse("selected", mqx::ip::numberText(c),
             "selected channels are whole numbers from 0 to " + std::to_string(m_channels - 1));
}

std::vector<PortDesc> CChanView::inputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 1}, {"channel", Format::fixed(8, 0, false), 2}};
  for (int w = 0; w < m_inputWires; ++w)
    d.push_back({"x" + std::to_string(w), Format::fixed(m_inputWidth, 0, m_inputSigned), 0});
  return d;
}

std::vector<PortDesc> CChanView::outputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 1}, {"channel", Format::fixed(8, 0, false), 2}};
  for (std::size_t j = 0; j < m_selected.size(); ++j)
    d.push_back({"view" + std::to_string(j), Format::fixed(m_inputWidth, 0, m_inputSigned), 0});
  return d;
}

std::vector<Signal*> CChanView::build(Rtl& r, const std::vector<Signal*>& in, const mqx::ip::BusSignals*,
                                      mqx::ip::BusAnswer*) {
  Signal* valid = in[0];
  Signal* slot = in[1];
  const Format f = Format::fixed(m_inputWidth, 0, m_inputSigned);
  Signal* took = r.bit(false);
  std::vector<Signal*> views;
  for (std::size_t j = 0; j < m_selected.size(); ++j) {
    const int c = static_cast<int>(m_selected[j]);
    const std::string s = "v" + std::to_string(j);
    // Channels are dealt across the wires first: with 2 wires, channel 5 arrives on wire 5 % 2 = 1
    // in slot 5 / 2 = 2.
    Signal* x = in[2 + static_cast<std::size_t>(c % m_inputWires)];
    Signal* take = r.both(valid, r.equals(slot, c / m_inputWires, s + "_slot"), s + "_take");
    Rtl::Reg held = r.reg(f, s + "_held");
    r.drive(held, x, take);
    // A fresh sample bypasses the register in its own cycle, so the view agrees with the valid and
    // slot sent alongside it.
    views.push_back(r.select(take, x, held.q, s + "_q"));
    took = r.either(took, take, s + "_took");
  }
  // With m_outputsValid set, valid is high only when a viewed channel arrives; otherwise the
  // input's valid passes through.
  std::vector<Signal*> out{m_outputsValid ? took : valid, slot};
  out.insert(out.end(), views.begin(), views.end());
  return out;
}
