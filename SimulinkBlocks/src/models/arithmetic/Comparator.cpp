// Comparator: output 0 is 1 when the relation chosen by "direction" holds
// between input 0 (a) and input 1 (b), else 0; combinational.
//
// Fixed-point values compare by value whatever their formats, a double
// against a fixed-point value exactly, two doubles as IEEE values (a NaN
// satisfies only "a ~= b").

#include "factories.h"
#include "type_switch.h"

namespace {

using namespace arithmetic;

enum Relation { kEqual = 0, kDiffers = 1, kLess = 2, kLessOrEqual = 3, kGreaterOrEqual = 4, kGreater = 5 };

template <typename T1, typename T2>
class Comparator : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>&) override {
    relation_ = option_code({{"a == b", kEqual},
                             {"a ~= b", kDiffers},
                             {"a < b", kLess},
                             {"a <= b", kLessOrEqual},
                             {"a >= b", kGreaterOrEqual},
                             {"a > b", kGreater}},
                            params.get_string("direction"));
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override {
    const T1& a = value_at<T1>(inputs, 0);
    const T2& b = value_at<T2>(inputs, 1);
    sc_ufix& result = value_at<sc_ufix>(outputs, 0);
    result = holds(a, b) ? 1 : 0;
    return outputs;
  }

private:
  bool holds(const T1& a, const T2& b) const {
    switch (relation_) {
    case kDiffers: return a != b;
    case kLess: return a < b;
    case kLessOrEqual: return a <= b;
    case kGreaterOrEqual: return a >= b;
    case kGreater: return a > b;
    default: return a == b;
    }
  }

  int relation_ = kEqual;
};

} // namespace

Model* ComparatorFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  std::array<int, 2> codes{setup.get_input_port_type(0), setup.get_input_port_type(1)};
  return switch_types_floating(codes, construct_two_param_model<Comparator>());
}
