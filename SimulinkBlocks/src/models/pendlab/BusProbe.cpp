// The bus probe model and its factory.

#include "bus_probe.h"

#include "models/arithmetic/type_switch.h"

#include "blockdex/block_info.h"
#include "mex.h"

#include <stdexcept>

namespace {

// The value of the kind T pairs with at a position of a port list (a value
// of another kind is refused, never dereferenced).
template <typename T>
T& held(const std::vector<OSRL_Type*>& values, int position) {
  // A null pointer at the position casts to null as well, so an absent value raises the same
  // exception as one of the wrong kind.
  auto* value = dynamic_cast<bus_probe::value_kind<T>*>(arithmetic::element_at(values, position));
  if (!value) throw bus_probe::unrecognised_port_type();
  return value->value;
}

template <typename T>
std::string decimal(const T& x) {
  // Plain decimal digits without a number-base prefix, in fixed rather than scientific notation.
  return x.to_string(sc_dt::SC_DEC, false, sc_dt::SC_F);
}

} // namespace

template <typename T>
BusProbe<T>::~BusProbe() {
  // A destructor is noexcept by default, so an exception that escaped report() would end the whole
  // process.
  try {
    report();
  } catch (const std::exception& e) {
    mexPrintf("%s\n", e.what());
  } catch (...) {
    mexPrintf("%s\n", "Internal error: the bus probe could not report its values");
  }
}

template <typename T>
void BusProbe<T>::start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
                        const std::vector<OSRL_Type*>& extra) {
  // Everything that can throw comes before the first member changes, so a start that fails here
  // leaves the probe's earlier pointers and map as they were.
  if (extra.size() < 2) throw std::out_of_range(arithmetic::kSubscript);
  T& minimum = held<T>(extra, 0);
  T& maximum = held<T>(extra, 1);
  std::unique_ptr<MutableParamMap> map(params.create_mutable());
  minimum_ = &minimum;
  maximum_ = &maximum;
  seen_ = false;
  map_ = std::move(map);
}

template <typename T>
void BusProbe<T>::update(const std::vector<OSRL_Type*>& inputs) {
  const T& v = held<T>(inputs, 0);
  // The first value is stored without comparing, because the slots may hold anything before it.
  // Later values are compared with the stored, already quantised extreme.
  if (!seen_ || *minimum_ > v) *minimum_ = v;
  if (!seen_ || *maximum_ < v) *maximum_ = v;
  seen_ = true;
}

template <typename T>
void BusProbe<T>::report() {
  if (!map_) return;
  map_->set("min_value", seen_ ? decimal(*minimum_) : "nan");
  map_->set("max_value", seen_ ? decimal(*maximum_) : "nan");
  int bits = 0;
  if (seen_) {
    // The count leaves out the sign, which is added once if the minimum is negative. With minimum
    // -3 and maximum 5 the counts are 2 and 3, so 3 + 1 = 4 bits are reported.
    bits = std::max(bus_probe::count_integer_bits(*maximum_), bus_probe::count_integer_bits(*minimum_));
    if (minimum_->is_neg()) ++bits;
  }
  map_->set("max_bits", std::to_string(bits));
}

// The member definitions live in this source file, so both instances the factory can pick are
// instantiated here.
template class BusProbe<sc_dt::sc_ufix>;
template class BusProbe<sc_dt::sc_fix>;

Model* BusProbeFactory::create(ParamMap&, Blockdex* block) {
  const std::array<int, 1> codes = {block->get_input_port_type(0)};
  return switch_types(codes, construct_one_param_model<BusProbe>());
}
