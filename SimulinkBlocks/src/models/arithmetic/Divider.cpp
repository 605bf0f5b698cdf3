// Divider: the quotient Q of A / B truncated toward zero at Q's last place
// and wrapped into Q's range, and the remainder R = A - B * Q in R's format,
// behind a pipeline of "pipeline" stages. B = 0 gives Q = 0 and R = 0.
//
// The quotient is formed with as many significant bits as Q's last place
// needs (at least SystemC's 64), so its low bits are exact for any formats.
// When the stored values break A = B * Q + R (outside B = -1 with A = Q, the
// most negative dividend divided by -1), the cycle raises the internal error
// of that identity.
//
// Inputs: 0 A, 1 B, then the enable ("use_ena") and the asynchronous clear
// ("use_aclr"). Outputs: 0 Q, 1 R.

#include "factories.h"
#include "sysc_utils.h"
#include "type_switch.h"

namespace {

using namespace arithmetic;

template <typename TIn, typename TQ>
class Divider : public SimplePipelinedModel {
public:
  int do_start(const ParamMap& params, const std::vector<OSRL_Type*>&, const ModelPortSetup&) override {
    number_enable_and_clear(params, 2, enable_port, async_reset_port);
    return params.get_int("pipeline");
  }

  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    const TIn& a = value_at<TIn>(inputs, 0);
    const TIn& b = value_at<TIn>(inputs, 1);
    TQ& q = value_at<TQ>(outputs, 0);
    TIn& r = value_at<TIn>(outputs, 1);
    if (b == 0) {
      q = 0;
      r = 0;
      return;
    }
    TQ quotient_buffer(q.wl(), q.iwl(), sc_dt::SC_TRN_ZERO, sc_dt::SC_WRAP, 0);
    // |A / B| < 2^(A's integer bits + B's fraction bits); Q's last place is
    // 2^-(Q's fraction bits).
    const int bits = a.iwl() + (b.wl() - b.iwl()) + (q.wl() - q.iwl()) + 2;
    quotient_buffer = quotient(sc_fxval(a), sc_fxval(b), bits);
    q = quotient_buffer;
    r = a - b * quotient_buffer;
    require(a == b * q + r || (b == -1 && a == q), "A == B * Q + R || B == -1 && A == Q");
  }
};

} // namespace

Model* DividerFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  const int out = setup.get_output_port_type(0);
  const int in = setup.get_input_port_type(0);
  std::array<int, 2> codes{in, out};
  return switch_types(codes, construct_two_param_model<Divider>());
}
