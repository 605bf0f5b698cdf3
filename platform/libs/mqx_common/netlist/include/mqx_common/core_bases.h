#pragma once
// Bases of the function cores and the unit that wraps a core in a model.
//
// A core (a DecomposeMathFunc) is two things: a bit-accurate model of its
// operation on MPFR numbers (Function) and a generator that replaces its
// unit (a CMathFunc) by a datapath built with the signal builders
// (decompose). Kernel cores also build their datapath on given signals
// (DMKernelDecomposition::decomposeKernel).

#include <cstdint>
#include <string>
#include <vector>

#include <mpfr.h>

#include "mqx_common/netlist.h"
#include "simulation/amath.h"

namespace vorsk {
class Signal;
class FunctionGenerationOptions;
} // namespace vorsk

// One value of a bit-accurate evaluation. fp points to an MPFR number on the
// C heap, allocated by the producer (allocateMPFR); whoever holds the record
// frees it (releaseMPFR): destroying a record clears only its integer, and
// copying a record copies the pointer. flag is the floating-point cores'
// kind: 0 a value, 1 no value (an output the operation does not produce, a
// result from an input of flag 1, or an argument outside the core's domain,
// written as a don't-care). spare is 0 except on the multi-function unit's
// flag result for opcodes 12 to 15.
struct NumValue {
  // flag 2 and spare 2: a record nobody has filled yet.
  NumValue() = default;
  // A value: flag 0, spare 0.
  explicit NumValue(mpfr_ptr value) : fp(value), flag(0), spare(0) {}

  mpfr_ptr fp = nullptr;
  simulation::MPZ bits;
  std::int32_t flag = 2;
  std::int32_t spare = 2;

  // A new MPFR number of the precision (NaN) on the C heap.
  static mpfr_ptr allocateMPFR(mpfr_prec_t precision);
  // Clears and frees a number from allocateMPFR; null is ignored.
  static void releaseMPFR(mpfr_ptr value);
};

// The bit-accurate model of a unit. Slot 0 is Function, slot 1 the
// destructor.
class CFuncUnitFunctionInterface {
public:
  CFuncUnitFunctionInterface() = default;
  CFuncUnitFunctionInterface(const CFuncUnitFunctionInterface&) = default;
  CFuncUnitFunctionInterface& operator=(const CFuncUnitFunctionInterface&) = default;

  // Appends one value per output to out, computed from in (element i is
  // input port i), result k at precisions[k], rounded with roundings[0];
  // with subnormalize the results go through mpfr_subnormalize.
  virtual void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                        std::vector<mpfr_rnd_t> roundings, bool subnormalize) = 0;
  virtual ~CFuncUnitFunctionInterface() = default;

  // Set and copied by the cores; false by default.
  bool m_interfaceFlag = false;
};

class CMathFunc;

// A function core.
class DecomposeMathFunc : public CFuncUnitFunctionInterface {
public:
  DecomposeMathFunc() = default;
  DecomposeMathFunc(const DecomposeMathFunc&) = default;
  DecomposeMathFunc& operator=(const DecomposeMathFunc&) = default;

  virtual int getTypeId() const = 0;
  // Inputs, the enable last; outputs.
  virtual int countInputs() const = 0;
  virtual int countOutputs() const = 0;
  // Replaces the unit by the datapath; false when nothing was built.
  virtual bool decompose(CMathFunc* unit) = 0;

  // The unit that owns the core, null before a unit takes it.
  CMathFunc* getOwner() const { return m_owner; }
  // The device family code (device::FAMILY) of the owning model's device,
  // -1 without a device; set when a unit takes the core.
  int getDeviceFamily() const { return m_deviceFamily; }

  CMathFunc* m_owner = nullptr;
  int m_deviceFamily = -1;
};

// Cores with one data input (DMUnaryFunc), two (DMBinaryFunc), three
// (DMTernaryFunc), and one input with two outputs (DM1In2OutFunc); the
// enable is the last input.
class DMUnaryFunc : public DecomposeMathFunc {
public:
  int countInputs() const override { return 2; }
  int countOutputs() const override { return 1; }
};

class DMBinaryFunc : public DecomposeMathFunc {
public:
  int countInputs() const override { return 3; }
  int countOutputs() const override { return 1; }
};

class DMTernaryFunc : public DecomposeMathFunc {
public:
  int countInputs() const override { return 4; }
  int countOutputs() const override { return 1; }
};

class DM1In2OutFunc : public DecomposeMathFunc {
public:
  int countInputs() const override { return 2; }
  int countOutputs() const override { return 2; }
};

// The kernel of a core: its datapath built on given signals. os receives the
// results in order; enable may be null.
class DMKernelDecomposition {
public:
  virtual void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                               vorsk::FunctionGenerationOptions& options) = 0;

protected:
  // Cores are deleted through their first base, never through this one.
  ~DMKernelDecomposition() = default;
};

// A process-wide number per object: each default construction takes the
// next one. Core classes hold one as a static member for their class id.
class DMFUniqueId {
public:
  DMFUniqueId();
  int getId() const { return m_id; }

private:
  int m_id;
};

// A unit wrapping a core. Its ports are the core's inputs (named "I_0",
// "I_1", ..., the enable last) and outputs ("O_0", ...). Make expands it by
// calling the core's decompose once; the expanded unit stays in the model,
// disconnected and skipped.
class CMathFunc : public CFuncUnit, public CFuncUnitFunctionInterface {
public:
  // Takes ownership of the core and records itself and the model's device
  // family in it. The flag is kept (GetFlag) and changes nothing.
  CMathFunc(CModel* model, const std::string& name, DecomposeMathFunc* core, bool flag);
  ~CMathFunc() override;

  DecomposeMathFunc* GetCore() const { return m_core; }
  bool GetFlag() const { return m_flag; }

  // Attaches the output nets to the outputs and the input nets to the
  // inputs, both in list order, and the enable net to the last input. More
  // nets than ports is an internal restriction.
  void Connect(const std::vector<CNet*>& outNets, const std::vector<CNet*>& inNets, CNet* enableNet);

  // The core's model.
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;

  bool IsExpanded() const { return m_expanded; }
  bool HasDatapathToBuild() const override { return !m_expanded; }
  // Calls the core's decompose once; an internal restriction when it builds
  // nothing. Called by CModel::Make.
  void Expand() override;
  // An open enable (the last input) takes the model's enable net; data
  // inputs must be connected.
  bool ConnectOpenInput(int port) override;
  std::vector<int> GetDataInputPorts() const override;

private:
  DecomposeMathFunc* m_core;
  bool m_flag;
  bool m_expanded = false;
};
