// Counter: an up, down or up/down counter register with an optional modulus,
// synchronous set to a constant, synchronous load, synchronous clear, count
// enable and clock enable. The register, the set value, the modulus and the
// step live in extra ports 0 to 3 (so each has its port's format); the step is
// one unit of extra port 3's last place. Output 0 shows the register.
//
// Inputs, each present when its option is on, in this order: load data and
// load ("use_sload", inputs 0 and 1), set ("use_sset"), direction (a
// "direction" of "Use Direction Port (updown)"; 0 counts down), clock enable
// ("use_clk_ena"), count enable ("use_ena"), clear ("use_sclr"). A step port of
// 32 bits or more has neither set nor modulus, and their options are not read.
//
// An update does, in priority order: nothing while the clock enable is 0; a
// clear (0); a set (the set value); a load (the load data in the register's
// format); nothing while the count enable is 0; else one count. Counting up,
// the register reaching the modulus becomes 0; counting down from 0 with a
// modulus starts from the modulus.

#include "factories.h"
#include "type_switch.h"

namespace {

using namespace arithmetic;

template <typename T>
class Counter : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    register_ = &value_at<T>(extra, 0);
    *register_ = 0;
    step_ = &value_at<T>(extra, 3);
    set_to_lsb(*step_);
    const bool narrowStep = step_->wl() < 32;

    load_data_index_ = load_index_ = set_index_ = direction_index_ = clock_enable_index_ = enable_index_ =
        clear_index_ = -1;
    set_value_ = modulus_ = nullptr;
    int next = 0;
    use_load_ = params.get_bool("use_sload");
    if (use_load_) {
      load_data_index_ = 0;
      load_index_ = 1;
      next = 2;
    }
    use_set_ = narrowStep && params.get_bool("use_sset");
    if (use_set_) {
      set_index_ = next++;
      set_value_ = &value_at<T>(extra, 1);
      *set_value_ = params.get_double("svalue");
    }
    const std::string direction = params.get_string("direction");
    direction_from_input_ = direction == "Use Direction Port (updown)";
    count_up_ = direction == "Increment";
    if (direction_from_input_) direction_index_ = next++;
    use_clock_enable_ = params.get_bool("use_clk_ena");
    if (use_clock_enable_) clock_enable_index_ = next++;
    use_enable_ = params.get_bool("use_ena");
    if (use_enable_) enable_index_ = next++;
    use_clear_ = params.get_bool("use_sclr");
    if (use_clear_) clear_index_ = next;
    use_modulus_ = narrowStep && params.get_bool("use_modulo");
    if (use_modulus_) {
      modulus_ = &value_at<T>(extra, 2);
      *modulus_ = params.get_double("modulo");
    }
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>&,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    value_at<T>(outputs, 0) = *register_;
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    const bool clear = use_clear_ && control_active(inputs, clear_index_);
    const bool set = use_set_ && control_active(inputs, set_index_);
    const bool load = use_load_ && control_active(inputs, load_index_);
    const bool countEnable = !use_enable_ || control_active(inputs, enable_index_);
    if (use_clock_enable_ && !control_active(inputs, clock_enable_index_)) return;
    T& reg = *register_;
    if (clear) {
      reg = 0;
    } else if (set) {
      reg = *set_value_;
    } else if (load) {
      reg = value_at<T>(inputs, load_data_index_);
    } else if (countEnable) {
      const bool up = direction_from_input_ ? control_active(inputs, direction_index_) : count_up_;
      if (up) {
        reg = reg + *step_;
        if (use_modulus_ && reg == *modulus_) reg = 0;
      } else {
        if (use_modulus_ && reg == 0) reg = *modulus_;
        reg = reg - *step_;
      }
    }
  }

private:
  void started() const { require(register_ != nullptr, "the model is started"); }

  int load_data_index_ = -1;
  int load_index_ = -1;
  int set_index_ = -1;
  int direction_index_ = -1;
  int enable_index_ = -1;
  int clock_enable_index_ = -1;
  int clear_index_ = -1;
  T* register_ = nullptr;
  T* set_value_ = nullptr;
  T* modulus_ = nullptr;
  T* step_ = nullptr;
  bool use_modulus_ = false;
  bool use_load_ = false;
  bool use_set_ = false;
  bool direction_from_input_ = false;
  bool count_up_ = false;
  bool use_clock_enable_ = false;
  bool use_enable_ = false;
  bool use_clear_ = false;
};

} // namespace

Model* CounterFactory::create(ParamMap&, Blockdex* block) {
  std::array<int, 1> codes{port_setup(block).get_output_port_type(0)};
  return switch_types(codes, construct_one_param_model<Counter>());
}
