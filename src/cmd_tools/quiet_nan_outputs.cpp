// Quiet NaNs at the outputs of a unit.

#include "cmd_tools/quiet_nan_outputs.h"

#include "cmd_tools/fpc_vectors.h"
#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "mqx_common/synth.h"
#include "vorsk/signal.h"

// Decides for each output whether its NaNs need rewriting and, where they do, splices quietNaN
// between the unit's port and the model's output. The bounds test comes first, so an index past
// the list gives false before outputs[k] is read.
bool quietsNaNsOf(const PortSpecList& outputs, std::size_t k, const TestingOptions& t) {
  if (!t.qnan || k >= outputs.size() || fpcNumberAt(t.fpcOutputs, k) || fpcCodeAt(t.fpcOutputs, k)) return false;
  const vorsk::FloatingPoint* fp = outputs[k].asFloatingPoint();
  return fp != nullptr && outputs[k].asFPLib() == nullptr;
}

void quietNaNOutputs(CSynthSingleEntity& model, CFuncUnit& unit, const PortSpecList& outputs,
                     const TestingOptions& t) {
  const std::vector<int> ports = unit.GetDataOutputPorts();
  for (std::size_t k = 0; k < ports.size() && k < outputs.size(); ++k) {
    if (!quietsNaNsOf(outputs, k, t)) continue;
    // ports[k] is the unit's own port index, while k numbers the model's output: with ports {2,
    // 5}, k = 1 reads port 5 and sets output 1.
    CFuncUnit::Port* port = unit.getOutPort(ports[k]);
    CNet* net = port->GetNet();
    if (!net) {
      net = new CNet(&model);
      net->SetWidth(outputs[k].type->width());
      port->Connect(net);
    }
    auto* result = new vorsk::Signal(&model, net, outputs[k].type, outputs[k].name + "Result", unit.GetName());
    model.SetOutputSignal(static_cast<int>(k), quietNaN(result, nullptr, outputs[k].name + "Quiet"));
  }
}
