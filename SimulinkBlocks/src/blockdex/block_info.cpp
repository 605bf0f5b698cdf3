// Block records: port values of a block, its port kinds and sample time, its
// dynamic parameters, and the registry of blocks by name. The calls into the
// block's Java object are in java_calls.cpp.

#include "blockdex/block_info.h"

#include "blockdex/registry.h"

#include <stdexcept>

// Turns the port descriptions of a block into typed values, port kinds and a sample time, and
// keeps the map that finds block records by name. The three port lists share one set of helpers,
// so inputs, outputs and extra ports follow the same rules. Counts arrive first through
// set_counts, resize_ports then sizes the lists to them, and only after that can the ports be
// filled. The map holds plain pointers: erasing or replacing an entry never deletes a record.
BlockdexFactory block_factory;

namespace {

const char* const kSubscript = "invalid vector<T> subscript";

// A port of a list by index, as the port-type queries and the sample time
// reach it: std::out_of_range outside the list.
const Blockdex::PortInfo& portAt(const std::vector<Blockdex::PortInfo>& ports, long index) {
  if (index < 0 || static_cast<std::size_t>(index) >= ports.size()) throw std::out_of_range(kSubscript);
  return ports[static_cast<std::size_t>(index)];
}

// A mode number the fixed-point kinds accept; a port whose mode the Java side
// did not recognise (-1) is refused before SystemC reads it.
template <typename Mode>
Mode modeOf(std::int32_t number, std::int32_t last, const Blockdex::PortInfo& port, const char* what) {
  // `last` is itself accepted, so it has to be the highest enumerator: overflow modes run from 0
  // to 4 (SC_WRAP_SM) and quantization modes from 0 to 6 (SC_TRN_ZERO).
  if (number < 0 || number > last)
    throw std::runtime_error("Internal error: port '" + port.name + "' has no valid " + what + " mode (" +
                             std::to_string(number) + ")");
  return static_cast<Mode>(number);
}

// The caller owns the result. The double test comes before the width and mode tests, so a double
// port may keep its unknown widths and unrecognised modes.
OSRL_Type* newValue(const Blockdex::PortInfo& port) {
  if (port.type_from_outside) return nullptr;
  if (port.is_double) {
    if (port.is_complex) return new OSRL_Double_Complex();
    return new OSRL_Double();
  }
  if (port.bwl + port.bwr == 0) throw std::runtime_error("Internal error: port must have non-zero width");
  // The fixed-point values take the total width and the integer width, not the fraction width: bwl
  // 4 and bwr 12 give wl 16 with 4 integer bits.
  int wl = port.bwl + port.bwr;
  auto o = modeOf<sc_dt::sc_o_mode>(port.overflow_mode, sc_dt::SC_WRAP_SM, port, "overflow");
  auto q = modeOf<sc_dt::sc_q_mode>(port.quantization_mode, sc_dt::SC_TRN_ZERO, port, "quantization");
  if (port.is_complex) {
    if (port.is_signed) return new OSRL_Signed_Complex(wl, port.bwl, o, q);
    return new OSRL_Unsigned_Complex(wl, port.bwl, o, q);
  }
  if (port.is_signed) return new OSRL_Signed(wl, port.bwl, o, q);
  return new OSRL_Unsigned(wl, port.bwl, o, q);
}

// A port typed outside still takes a place, as a null, so the appended values stay aligned with
// the port indices.
void addValues(const std::vector<Blockdex::PortInfo>& ports, std::vector<OSRL_Type*>& values) {
  for (const auto& port : ports) values.push_back(newValue(port));
}

// Deleting a null pointer does nothing, so the null places left by newValue need no test.
void deleteValues(const std::vector<OSRL_Type*>& values) {
  for (OSRL_Type* value : values) delete value;
}

// The count is separate from the list's length: a count raised by set_counts before resize_ports
// has run makes portAt throw once the search passes the end. Sample times 0, -1, 0.5 give 0.5.
double firstPositive(const std::vector<Blockdex::PortInfo>& ports, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    double t = portAt(ports, i).sample_time;
    if (t > 0) return t;
  }
  return -1;
}

} // namespace

// A double port's kind ignores is_signed.
EPortType Blockdex::PortInfo::port_type() const {
  if (is_double) return is_complex ? PORT_DOUBLE_COMPLEX : PORT_DOUBLE;
  if (is_complex) return is_signed ? PORT_SFIX_COMPLEX : PORT_UFIX_COMPLEX;
  return is_signed ? PORT_SFIX : PORT_UFIX;
}

Blockdex::Blockdex(const char* name_, jni_Block_c* peer_) : name(name_ ? name_ : ""), peer(peer_) {}

Blockdex::~Blockdex() = default;

void Blockdex::add_input_port_types(std::vector<OSRL_Type*>& values) const { addValues(inputs, values); }
void Blockdex::add_output_port_types(std::vector<OSRL_Type*>& values) const { addValues(outputs, values); }
void Blockdex::add_extra_port_types(std::vector<OSRL_Type*>& values) const { addValues(extras, values); }
void Blockdex::delete_input_port_types(const std::vector<OSRL_Type*>& values) const { deleteValues(values); }
void Blockdex::delete_output_port_types(const std::vector<OSRL_Type*>& values) const { deleteValues(values); }
void Blockdex::delete_extra_port_types(const std::vector<OSRL_Type*>& values) const { deleteValues(values); }

EPortType Blockdex::get_input_port_type(int port) const { return portAt(inputs, port).port_type(); }
EPortType Blockdex::get_output_port_type(int port) const { return portAt(outputs, port).port_type(); }
EPortType Blockdex::get_extra_port_type(int port) const { return portAt(extras, port).port_type(); }

// An input's time counts only when no output has a positive one: outputs at 0 and -1 with an input
// at 0.001 give 0.001.
double Blockdex::get_sample_time() {
  double t = firstPositive(outputs, output_count);
  if (t > 0) return t;
  return firstPositive(inputs, input_count);
}

std::string Blockdex::get_dynamic_param(const std::string& key) { return dynamic_params[key]; }

void Blockdex::store_dynamic_param(const char* key, const char* value) {
  dynamic_params[key ? key : ""] = value ? value : "";
}

const std::string& Blockdex::get_error() { return error; }

void Blockdex::rename_block(const char* new_name) {
  std::string next = new_name ? new_name : "";
  // Only this block's own entry moves: after another block took this
  // block's name, its entry stays where it is, and the rename goes on as for
  // a block without an entry.
  if (block_factory.find_block(name.c_str()) == this) {
    // Both branches work with the old `name`, which is why it is replaced only at the end.
    block_factory.rename(name, next);
  } else if (next != name) {
    // The new name may be registered for another block. That block loses its entry but lives on.
    // When the name does not change, the other block's entry must stay, hence the test.
    block_factory.remove(next);
  }
  name = next;
}

std::vector<Blockdex::PortInfo>& Blockdex::portsForDirection(InOut direction) {
  if (direction == INPORT) return inputs;
  if (direction == OUTPORT) return outputs;
  return extras;
}

void Blockdex::set_param_names(const std::vector<std::string>& names) { param_names = names; }

// Only the numbers change here; the port lists keep their old length until resize_ports. An error
// text from an earlier setup is dropped.
void Blockdex::set_counts(std::int32_t params, std::int32_t in, std::int32_t out, std::int32_t extra, bool flag) {
  param_count = params;
  input_count = in;
  output_count = out;
  extra_count = extra;
  setup_flag = flag;
  error.clear();
}

// The library and model stored here are what create_model searches the registry with.
void Blockdex::set_model(const char* library_, const char* model_, const char* directory) {
  set_dll_path(directory);
  library = library_ ? library_ : "";
  model = model_ ? model_ : "";
}

void Blockdex::set_error(const char* text) { error = text ? text : ""; }

void Blockdex::resize_ports() {
  auto size = [](std::int32_t count) {
    if (count < 0) throw std::invalid_argument("negative port count " + std::to_string(count));
    return static_cast<std::size_t>(count);
  };
  // All three counts are checked before the first list changes, so a negative one throws with the
  // lists untouched.
  std::size_t in = size(input_count), out = size(output_count), extra = size(extra_count);
  // Ports that remain keep their contents across a resize, and added ones start with the defaults.
  // Flags from a static description therefore survive until the complete description arrives.
  inputs.resize(in);
  outputs.resize(out);
  extras.resize(extra);
}

// ------------------------------------------------------------ BlockdexFactory

Blockdex* BlockdexFactory::find_block(const char* name) {
  auto it = blocks.find(name ? name : "");
  return it == blocks.end() ? nullptr : it->second;
}

Blockdex* BlockdexFactory::get_block(const char* name, jni_Block_c* peer) {
  std::string key = name ? name : "";
  // One call both looks the name up and reserves its place. For a name already present, `peer` is
  // ignored and the record keeps the peer it has.
  auto [it, inserted] = blocks.emplace(key, nullptr);
  if (inserted) {
    try {
      it->second = new Blockdex(key.c_str(), peer);
    } catch (...) {
      // Without this, a failed construction would leave the name mapped to null, and later calls
      // would return that null as the registered block.
      blocks.erase(it);
      throw;
    }
  }
  return it->second;
}

void BlockdexFactory::rename(const std::string& old_name, const std::string& new_name) {
  if (old_name == new_name) return;
  auto old = blocks.find(old_name);
  if (old == blocks.end()) {
    blocks.erase(new_name);
    return;
  }
  // The pointer is copied out first because erasing the entry invalidates `old`.
  Blockdex* block = old->second;
  blocks.erase(old);
  blocks[new_name] = block;
}

void BlockdexFactory::remove(const std::string& name) { blocks.erase(name); }

void BlockdexFactory::remove_block(const Blockdex* block) {
  // The search goes by pointer, not by the block's current name, since that name may map to
  // another block or to none.
  std::erase_if(blocks, [block](const auto& entry) { return entry.second == block; });
}
