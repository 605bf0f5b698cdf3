// Core bases, class ids and the function-core unit.

#include "mqx_common/core_bases.h"

#include <cstdlib>
#include <new>

#include "device/device.h"
#include "util/zarn_assert.h"

// Provides the heap handling of MPFR numbers, the numbering of unique ids and the life of a unit
// that wraps a function core. The unit takes its core at construction and sizes its ports from the
// core's counts; Connect then attaches nets, and Function passes evaluation on to the core. Expand
// hands the unit to the core's decompose, after which the unit must no longer drive any net.
mpfr_ptr NumValue::allocateMPFR(mpfr_prec_t precision) {
  auto* value = static_cast<mpfr_ptr>(std::malloc(sizeof(__mpfr_struct)));
  if (!value) throw std::bad_alloc();
  mpfr_init2(value, precision);
  return value;
}

void NumValue::releaseMPFR(mpfr_ptr value) {
  if (!value) return;
  // mpfr_clear reads the struct to release the digits, so it must come before the struct itself is
  // freed.
  mpfr_clear(value);
  std::free(value);
}

namespace {

// Initialised with a constant, so it is ready even for static DMFUniqueId objects constructed
// before other code runs. Ids follow construction order, so no code should rely on a particular
// value.
int g_nextUniqueId = 1;

} // namespace

DMFUniqueId::DMFUniqueId() : m_id(g_nextUniqueId++) {}

CMathFunc::CMathFunc(CModel* model, const std::string& name, DecomposeMathFunc* core, bool flag)
    : CFuncUnit(model, name, FU_MATHFUNC), m_core(core), m_flag(flag) {
  ZARN_ASSERT(core != nullptr, ("CMathFunc: unit '" + name + "' needs a core").c_str());
  // Owner and device family are set before the counts are asked for, so a core may use them there.
  core->m_owner = this;
  device::Device* device = model->GetDevice();
  core->m_deviceFamily = device ? static_cast<int>(device->GetFamily()) : -1;
  const int inputs = core->countInputs();
  const int outputs = core->countOutputs();
  ZARN_ASSERT(inputs >= 1 && outputs >= 0,
              ("CMathFunc: the core of unit '" + name + "' needs at least its enable input").c_str());
  // A core with 3 inputs and 1 output gets I_0 and I_1 for data, I_2 for the enable, and O_0.
  for (int i = 0; i < inputs; ++i) addInPort("I_" + std::to_string(i));
  for (int k = 0; k < outputs; ++k) addOutPort("O_" + std::to_string(k));
}

// The unit deletes its core, so one core must never be given to two units.
CMathFunc::~CMathFunc() { delete m_core; }

void CMathFunc::Connect(const std::vector<CNet*>& outNets, const std::vector<CNet*>& inNets, CNet* enableNet) {
  const int dataInputs = countInPorts() - 1;
  ZARN_ASSERT(static_cast<int>(outNets.size()) <= countOutPorts() && static_cast<int>(inNets.size()) <= dataInputs,
              ("CMathFunc::Connect: unit '" + GetName() + "' has " + std::to_string(dataInputs) + " data inputs and " +
               std::to_string(countOutPorts()) + " outputs; " + std::to_string(inNets.size()) + " and " +
               std::to_string(outNets.size()) + " nets were given")
                  .c_str());
  // Shorter lists are accepted and leave the remaining ports as they were.
  for (std::size_t k = 0; k < outNets.size(); ++k) getOutPort(static_cast<int>(k))->Connect(outNets[k]);
  for (std::size_t i = 0; i < inNets.size(); ++i) getInPort(static_cast<int>(i))->Connect(inNets[i]);
  getInPort(dataInputs)->Connect(enableNet);
}

void CMathFunc::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                         std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  m_core->Function(out, std::move(in), std::move(precisions), std::move(roundings), subnormalize);
}

bool CMathFunc::ConnectOpenInput(int port) {
  if (port != countInPorts() - 1) return false;
  // The global enable input is used only when this unit is gated by it and the model has one;
  // otherwise the model's ordinary enable net is taken.
  getInPort(port)->Connect(getGlobalEnable() && GetModel()->GetGlobalEnableInput()
                               ? GetModel()->GetGlobalEnableInput()->getOutPort(CGPIn::O_DATA0)->GetNet()
                               : GetModel()->GetEnableNet());
  return true;
}

std::vector<int> CMathFunc::GetDataInputPorts() const {
  std::vector<int> ports;
  for (int p = 0; p + 1 < countInPorts(); ++p) ports.push_back(p);
  return ports;
}

void CMathFunc::Expand() {
  if (m_expanded) return;
  // Set before decompose runs, so a nested call returns at once and HasDatapathToBuild already
  // answers false.
  m_expanded = true;
  // Must precede decompose, which takes the nets off the outputs.
  RecordFormerOutputs();
  const bool built = m_core->decompose(this);
  ZARN_ASSERT(built, ("CMathFunc: the core of unit '" + GetName() + "' built no datapath").c_str());
  // The datapath drives the unit's former outputs; an output still attached
  // would be a second, dead driver.
  for (Port* port : getOutPorts())
    ZARN_ASSERT(port->GetNet() == nullptr,
                ("CMathFunc: after expansion unit '" + GetName() + "' still drives from port '" + port->getName() + "'")
                    .c_str());
}
