// The look-up table block: a read-only memory of 2^"addr_width" words filled
// from "init_array", read through the address at input 0, with an optional
// address register ("reg_addr", always with "use_lpm"), an optional data
// register ("reg_data") and an optional clock enable at input 1.
//
// Extra port 0 carries the data format, extra port 1 the address format; both
// are set to zero by start. The address type is unsigned fixed point; the
// data type is sc_ufix, sc_fix or double.

#include "models/storage/storage_common.h"
#include "models/storage/storage_factories.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace pendric_storage {
namespace {

// Whether a table entry holds exactly the double it was given (a double
// entry: unless the double is NaN).
template <typename D>
bool exact(const D& stored, double given) {
  return stored == given;
}

template <typename A, typename D>
class LUT : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    const std::string name = params.get_block_name();
    int addr_width = params.get_int("addr_width");
    // 2^30 words is the largest count of 32 bits the table takes.
    if (addr_width < 0 || addr_width > 30)
      throw std::invalid_argument("LUT " + name + ": \"addr_width\" is " + std::to_string(addr_width) +
                                  "; it must be 0 to 30");
    num_words = std::uint64_t(1) << addr_width;

    D& zero = port<D>(extra, 0);
    zero = 0;
    data_zero = &zero;
    A& address_zero = port<A>(extra, 1);
    address_zero = 0;

    std::vector<double> values = params.get_vector("init_array");
    std::uint64_t count = values.size();
    if (count < num_words) {
      warn("LUT " + name + ": The number of data values specified by the MATLAB expression (" + count32(count) +
           ") is less that the number of words in the LUT (" + count32(num_words) + "). The remaining " +
           count32(num_words - count) + " memory contents will be set to zero.");
    } else if (count > num_words) {
      warn("LUT " + name + ": The number of data values specified by the MATLAB expression (" + count32(count) +
           ") is greater that the number of words in the LUT (" + count32(num_words) + "). The " +
           count32(count - num_words) + " extra value(s) will be discarded.");
    }
    // Built afresh at every start: words that the values do not reach are
    // zero, as the warning says, also after a start with fewer values.
    table.assign(static_cast<std::size_t>(num_words), zero);
    std::uint64_t inexact = 0;
    for (std::size_t i = 0; i < std::min<std::uint64_t>(count, num_words); ++i) {
      table[i] = values[i];
      if (!exact(table[i], values[i])) ++inexact;
    }
    if (inexact > 0)
      warn("LUT " + name + ": " + count32(inexact) +
           " data value(s) specified by the MATLAB expression cannot be expressed exactly in the chosen data type."
           "Data values that cannot be exactly represented are truncated to fit the data type");

    use_ena = false;
    reg_data = params.get_bool("reg_data");
    bool use_lpm = params.get_bool("use_lpm");
    bool registered_address = params.get_bool("reg_addr") || use_lpm;
    if (reg_data || registered_address) {
      use_ena = params.get_bool("use_ena");
      if (use_ena) ena_index = 1;
    }
    data_reg = std::make_unique<ShiftRegister<D>>(reg_data ? 1 : 0, zero);
    bool initially_valid = true;
    if (use_ena && use_lpm) initially_valid = params.get_string("ram_type") == "LOGRAM";
    addr_reg =
        std::make_unique<ShiftRegister<ValidEntry<A>>>(registered_address ? 1 : 0, ValidEntry<A>(address_zero, initially_valid));
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    D& out = port<D>(outputs, 0);
    if (reg_data) {
      out = data_reg->output();
      return outputs;
    }
    ValidEntry<A> entry = current_address(inputs);
    if (entry.valid) {
      out = word(entry);
    } else {
      out = 0;
    }
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    bool enabled = !use_ena || control(inputs, static_cast<std::size_t>(ena_index));
    ValidEntry<A> entry = current_address(inputs);
    if (addr_reg->depth > 0) addr_reg->advance(ValidEntry<A>(port<A>(inputs, 0), true), enabled, false);
    if (reg_data) {
      // Read whether or not the clock is enabled: an address outside the
      // table is refused in every cycle.
      const D& next = entry.valid ? word(entry) : *data_zero;
      if (data_reg->depth > 0 && enabled) data_reg->advance(next, true, false);
    }
  }

private:
  void started() const { require_started(addr_reg != nullptr, "LUT"); }

  // The registered address, or the address at input 0 marked valid.
  ValidEntry<A> current_address(const std::vector<OSRL_Type*>& inputs) const {
    if (addr_reg->depth > 0) return addr_reg->output();
    return ValidEntry<A>(port<A>(inputs, 0), true);
  }

  // The table word at the entry's address, truncated toward zero; an address
  // at or beyond the table is a range error.
  const D& word(const ValidEntry<A>& entry) const {
    double address = std::trunc(entry.value.to_double());
    if (!(address >= 0 && address < static_cast<double>(table.size()))) throw std::out_of_range(kSubscriptError);
    return table[static_cast<std::size_t>(address)];
  }

  std::uint64_t num_words = 0;
  bool use_ena = false;
  std::int32_t ena_index = -1;
  bool reg_data = false;
  std::vector<D> table;
  std::unique_ptr<ShiftRegister<ValidEntry<A>>> addr_reg;
  std::unique_ptr<ShiftRegister<D>> data_reg;
  D* data_zero = nullptr;
};

// Input 0 (the address) must be unsigned fixed point; output 0 selects the
// data type.
class LUTFactory : public ModelFactory {
public:
  Model* create(ParamMap&, Blockdex* block) override {
    EPortType data = block->get_output_port_type(0);
    EPortType address = block->get_input_port_type(0);
    construct_two_param_model<LUT, first_param_condition<is_unsigned>> construct{{address, data}};
    return recursive_descent_floating(construct);
  }
};

} // namespace

ModelFactory* new_lut_factory() { return new LUTFactory; }

} // namespace pendric_storage
