// Mixers: a real input times sine and cosine (CMixer), and a complex input
// times cos + j sin (CMixerComplex), each product cut to the output width.

#include <functional>

#include "mqx_common/builders.h"
#include "mqx_common/ip_models.h"

using mqx::Format;
using mqx::ip::PortDesc;
using mqx::ip::Rtl;
using mqx::ip::Signal;

namespace {

// The exact result (extended to `width` bits) cut to the output width: its
// top bits (floor) when wider, else extended by its sign.
Signal* cutTop(Rtl& r, Signal* exact, int width, int outputWidth, const std::string& s) {
  // Both later steps count on the signal having exactly this width and a sign, so the builder's
  // own result format is first brought to it.
  Signal* v = r.cut(exact, Format::fixed(width, 0, true), s + "_exact");
  if (width <= outputWidth) return r.cut(v, Format::fixed(outputWidth, 0, true), s + "_ext");
  // Moving the binary point makes the unwanted low bits a fraction, which the next cut drops. With
  // width 8 and output width 4, the value 91 reads as 5.6875 and gives 5, and -91 gives -6, so
  // negative values round downwards and not towards zero.
  Signal* point = r.as(v, Format::fixed(width, width - outputWidth, true), s + "_point");
  return r.cut(point, Format::fixed(outputWidth, 0, true), s + "_top");
}

// The limits common to both mixers. The caller passes its own refuse, so the message names the
// right model and each class can choose the wording.
void checkMixer(const mqx::ip::IpModel& model, int dataWires, int sinWires, int dataWidth, int sinWidth,
                int outputWidth, const std::function<void(const std::string&, int)>& refuse) {
  (void)model;
  if (dataWires < 1) refuse("dataWires", dataWires);
  if (sinWires < 1) refuse("sinWires", sinWires);
  // The widths are bounded one by one; the product may be wider than 64 bits, and cutTop brings it
  // down to the output width.
  if (dataWidth < 1 || dataWidth > 64) refuse("dataWidth", dataWidth);
  if (sinWidth < 1 || sinWidth > 64) refuse("sinWidth", sinWidth);
  if (outputWidth < 1 || outputWidth > 64) refuse("outputWidth", outputWidth);
}

} // namespace

CMixer::CMixer(const CModelOptions* options, const std::string& name, int dataWires, int sinWires, int dataWidth,
               int sinWidth, int outputWidth)
    : IpModel(options, name), m_dataWires(dataWires), m_sinWires(sinWires), m_dataWidth(dataWidth),
      m_sinWidth(sinWidth), m_outputWidth(outputWidth) {}

void CMixer::check() const {
  // The reason text is picked by the parameter's name: those containing "Width" get the range of
  // widths, the others the message about wires. A new parameter in checkMixer has to fit this
  // naming or extend the choice.
  checkMixer(*this, m_dataWires, m_sinWires, m_dataWidth, m_sinWidth, m_outputWidth,
             [&](const std::string& parameter, int value) {
               refuse(parameter, std::to_string(value),
                      parameter == "outputWidth" || parameter.find("Width") != std::string::npos
                          ? "widths are 1 to 64 bits"
                          : "a mixer needs at least one wire");
             });
}

// The position in this list is what build() indexes by, while the last number is the component and
// follows a different order. Adding or moving a port means changing the offsets in build() too.
std::vector<PortDesc> CMixer::inputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 1}, {"channel", Format::fixed(8, 0, false), 2}};
  for (int w = 0; w < m_dataWires; ++w) d.push_back({"x" + std::to_string(w), Format::fixed(m_dataWidth, 0, true), 0});
  for (int f = 0; f < m_sinWires; ++f) d.push_back({"sin" + std::to_string(f), Format::fixed(m_sinWidth, 0, true), 3});
  for (int f = 0; f < m_sinWires; ++f) d.push_back({"cos" + std::to_string(f), Format::fixed(m_sinWidth, 0, true), 4});
  return d;
}

// Valid and channel come first and then all real lanes before all quad lanes, which is the order
// in which build() returns its results.
std::vector<PortDesc> CMixer::outputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 2}, {"channel", Format::fixed(8, 0, false), 3}};
  for (int l = 0; l < lanes(); ++l) d.push_back({"real" + std::to_string(l), Format::fixed(m_outputWidth, 0, true), 0});
  for (int l = 0; l < lanes(); ++l) d.push_back({"quad" + std::to_string(l), Format::fixed(m_outputWidth, 0, true), 1});
  return d;
}

// Each data wire is multiplied with each sine and cosine wire, so there are dataWires x sinWires
// lanes. The real outputs carry the sine product and the quad outputs the cosine product. The bus
// arguments are unused, as this model gives no bus range of its own.
std::vector<Signal*> CMixer::build(Rtl& r, const std::vector<Signal*>& in, const mqx::ip::BusSignals*,
                                   mqx::ip::BusAnswer*) {
  // Offsets into the list of inputs(): with 2 data and 3 sine wires, x lies at 2 and 3, the sines
  // at 4 to 6 and the cosines at 7 to 9.
  const std::size_t x0 = 2, s0 = x0 + static_cast<std::size_t>(m_dataWires),
                    c0 = s0 + static_cast<std::size_t>(m_sinWires);
  std::vector<Signal*> real, quad;
  for (int w = 0; w < m_dataWires; ++w)
    for (int f = 0; f < m_sinWires; ++f) {
      // The sine wire runs fastest: with 3 sine wires, data wire 1 and sine wire 2 make lane 1 * 3
      // + 2 = 5.
      const std::string s = "l" + std::to_string(w * m_sinWires + f);
      Signal* x = in[x0 + static_cast<std::size_t>(w)];
      // The sum of the two widths holds any signed product: for 4 x 4 bits the extreme is -8 * -8
      // = 64, which fits in 8 signed bits.
      real.push_back(cutTop(r, mult(x, in[s0 + static_cast<std::size_t>(f)], nullptr, r.name(s + "_xs")),
                            m_dataWidth + m_sinWidth, m_outputWidth, s + "_re"));
      quad.push_back(cutTop(r, mult(x, in[c0 + static_cast<std::size_t>(f)], nullptr, r.name(s + "_xc")),
                            m_dataWidth + m_sinWidth, m_outputWidth, s + "_qu"));
    }
  // Valid and channel are passed on without logic of their own; the datapath adds no registers
  // here by hand.
  std::vector<Signal*> out{in[0], in[1]};
  out.insert(out.end(), real.begin(), real.end());
  out.insert(out.end(), quad.begin(), quad.end());
  return out;
}

CMixerComplex::CMixerComplex(const CModelOptions* options, const std::string& name, int dataWires, int sinWires,
                             int dataWidth, int sinWidth, int outputWidth)
    : IpModel(options, name), m_dataWires(dataWires), m_sinWires(sinWires), m_dataWidth(dataWidth),
      m_sinWidth(sinWidth), m_outputWidth(outputWidth) {}

void CMixerComplex::check() const {
  checkMixer(*this, m_dataWires, m_sinWires, m_dataWidth, m_sinWidth, m_outputWidth,
             [&](const std::string& parameter, int value) {
               refuse(parameter, std::to_string(value),
                      parameter.find("Width") != std::string::npos ? "widths are 1 to 64 bits"
                                                                   : "a mixer needs at least one wire");
             });
}

// As in CMixer, positions matter to build() and components are numbered separately. The order here
// is valid, channel, all i, all q, all sines and all cosines.
std::vector<PortDesc> CMixerComplex::inputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 2}, {"channel", Format::fixed(8, 0, false), 3}};
  for (int w = 0; w < m_dataWires; ++w) d.push_back({"i" + std::to_string(w), Format::fixed(m_dataWidth, 0, true), 0});
  for (int w = 0; w < m_dataWires; ++w) d.push_back({"q" + std::to_string(w), Format::fixed(m_dataWidth, 0, true), 1});
  for (int f = 0; f < m_sinWires; ++f) d.push_back({"sin" + std::to_string(f), Format::fixed(m_sinWidth, 0, true), 4});
  for (int f = 0; f < m_sinWires; ++f) d.push_back({"cos" + std::to_string(f), Format::fixed(m_sinWidth, 0, true), 5});
  return d;
}

std::vector<PortDesc> CMixerComplex::outputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 2}, {"channel", Format::fixed(8, 0, false), 3}};
  for (int l = 0; l < lanes(); ++l) d.push_back({"re" + std::to_string(l), Format::fixed(m_outputWidth, 0, true), 0});
  for (int l = 0; l < lanes(); ++l) d.push_back({"im" + std::to_string(l), Format::fixed(m_outputWidth, 0, true), 1});
  return d;
}

std::vector<Signal*> CMixerComplex::build(Rtl& r, const std::vector<Signal*>& in, const mqx::ip::BusSignals*,
                                          mqx::ip::BusAnswer*) {
  const std::size_t i0 = 2, q0 = i0 + static_cast<std::size_t>(m_dataWires),
                    s0 = q0 + static_cast<std::size_t>(m_dataWires), c0 = s0 + static_cast<std::size_t>(m_sinWires);
  // One bit more than a product, because two are added: with 4-bit operands 64 + 64 = 128 no
  // longer fits in 8 signed bits but does in 9.
  const int exact = m_dataWidth + m_sinWidth + 1;
  std::vector<Signal*> re, im;
  for (int l = 0; l < lanes(); ++l) {
    const std::string s = "l" + std::to_string(l);
    // Lanes pair the wires by taking turns instead of crossing them all. With 2 data and 4 sine
    // wires, lane 3 uses data wire 1 and sine wire 3, so the shorter set is reused.
    const std::size_t w = static_cast<std::size_t>(l % m_dataWires), f = static_cast<std::size_t>(l % m_sinWires);
    Signal* I = in[i0 + w];
    Signal* Q = in[q0 + w];
    Signal* sine = in[s0 + f];
    Signal* cosine = in[c0 + f];
    Signal* real = ::sub(mult(I, cosine, nullptr, r.name(s + "_ic")), mult(Q, sine, nullptr, r.name(s + "_qs")),
                         nullptr, r.name(s + "_re"));
    Signal* imag = ::add(mult(I, sine, nullptr, r.name(s + "_is")), mult(Q, cosine, nullptr, r.name(s + "_qc")),
                         nullptr, r.name(s + "_im"));
    re.push_back(cutTop(r, real, exact, m_outputWidth, s + "_re"));
    im.push_back(cutTop(r, imag, exact, m_outputWidth, s + "_im"));
  }
  std::vector<Signal*> out{in[0], in[1]};
  out.insert(out.end(), re.begin(), re.end());
  out.insert(out.end(), im.begin(), im.end());
  return out;
}
