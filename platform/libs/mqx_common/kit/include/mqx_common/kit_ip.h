#pragma once
// The IP blocks of design-kit models (CIC, FIR, scale, mixer, NCO, channel
// view) as library IP models in kit form.
//
// makeKitIp reads a block's kit parameters, builds the IP model of its kind
// (clock: the options' clockFrequencyMHz, the model's "synthClockFreq"),
// checks that every port and wire of the block carries the format the IP
// model gives it, and makes the model's interface in kit form: one
// general-purpose unit per signal, named after the kit name the signal
// stands for. The caller holds the model in a CModelUnit and connects its
// ports in the order of `inputs`, then the bus inputs; `outputs`, then the
// bus outputs.
//
// Kit names. A signal of P wires has, per wire c, a port or wire named by
// the number c (the main data of the CIC, FIR, scale and channel view) or
// by the tuple (key, c) (every other per-channel signal); a signal of one
// wire may keep its key as its name, and a bank, mode, select or sync input
// given once (its key) serves every wire. The channel view's output k views
// channel k.
//
// Parameters. CIC: the rate factor is R when interpolating and 1 / R when
// decimating; the width is the data port's. FIR: the kind follows the
// factors (FIRS, FIRD, FIRI, FIRF), coefficient values are stored as
// integers at the coefficient type's fraction bits (rounded to nearest,
// ties away from zero; without a coefficient type, the type the kit derives
// from the values), a symmetrical (anti-symmetrical) shape builds the
// symmetric datapath. NCO: the phase data's bank b, channel c is entry
// b + B * c; T is the parameter "mqxNcoTableBits", else min(A, 12). Scale:
// the rounding and saturation modes are numbers 0 to 2 or their names
// (truncate, biased, unbiased; none, asymmetric, symmetric; any letter
// case), absent meaning 0. Mixer: complex when the block has a quadrature
// port. Channel view: as many channels as numbered outputs, outputs valid
// when some output took a new sample.
//
// Refusals: a parameter that is missing or cannot be read is
// MQX_KIT_PARAMETER; the IP model's own checks are MQX_IP_PARAMETER; a
// port or wire whose kit format differs from the IP model's, a port or wire
// the IP model does not have, several wires per channel (a rate above the
// clock) and other wire counts than the IP model's are MQX_IP_KIT_TYPE.
// Formats agree when width and signedness agree and, where the IP model's
// format has fraction bits, the fraction too (raw integers take the kit's
// fraction). An unsigned bank, mode or select input narrower than the IP
// model's is widened (its value kept); a wider bank reads 0 when its value
// does not fit (a bank beyond the sets selects set 0).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mqx_common/format.h"
#include "mqx_common/ip_frame.h"
#include "vorsk/corevalues.h"
#include "vorsk/refbase.h"

namespace vorsk {
class Block;
class Port;
class Wire;
class StaticString;
} // namespace vorsk

namespace mqx::kitip {

// How the IP model reads a kit input of another width.
enum class Reading { Exact, Widen, LowOrZero };

struct Binding {
  std::string role;
  // The block's port (inputs) or wire (outputs); empty when it has none.
  vorsk::PureValueRef kitName;
  Format format; // the IP model's
  Reading reading = Reading::Exact;
  // The unit port's name in the holding unit.
  std::string portName;
};

struct KitIp {
  std::unique_ptr<ip::IpModel> model;
  std::vector<Binding> inputs;
  std::vector<Binding> outputs;
  // With an exposed bus: address, write data, write, read; read data, read
  // data valid (kit names empty where the block has none).
  std::vector<Binding> busInputs;
  std::vector<Binding> busOutputs;
};

// What the translator knows of the block.
struct KitBlock {
  const vorsk::Block& block;
  std::string modelName;
  const CModelOptions* options = nullptr;
  std::function<Format(const vorsk::Port&)> portFormat;
  std::function<Format(const vorsk::Wire&)> wireFormat;
};

// Whether the block type is one of the six IP block types.
bool isIpBlockType(const vorsk::Value* type, vorsk::Context* ctx);
// The IP block types, for the translator's table.
const std::vector<const vorsk::StaticString*>& ipBlockTypes();

// Builds the block's IP model in kit form under the unit name (see above).
KitIp makeKitIp(const KitBlock& kit, const std::string& unitName);

} // namespace mqx::kitip
