#pragma once
// The common frame of the library IP models: the register-transfer helpers
// their datapaths are built with, the channel protocol's per-slot state,
// the phases of interpolators, the bus register files, and the model base
// that builds an IP datapath into a model's interface units at Make.
//
// Channel protocol. A sample period at rate r has S = floor(clock / r +
// 0.01) cycles. A data port of P wires carries C logical channels in K =
// ceil(C / P) slots: in a valid cycle whose channel input is s, wire w
// carries channel s * P + w (nothing when that is C or more); the channel
// signal is the slot. State that belongs to a channel is kept per (slot,
// wire) in register files of K registers, written in the valid cycles whose
// channel selects them and read through a multiplexer on the channel; a
// valid cycle with s >= K changes no state.
//
// Registers of the IP datapaths are registers of the design's behaviour
// (COperator::KeepsCycle): the schedule pipelines the datapath around them
// and every output reaches its unit the same number of cycles later, except
// the bus's read answer, which is unscheduled and comes one cycle after the
// read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/format.h"
#include "mqx_common/meridel.h"
#include "mqx_common/synth.h"

class COperator;

namespace vorsk {
class Signal;
}

namespace mqx::ip {

using vorsk::Signal;

// Register-transfer helpers on one model's signals.
class Rtl {
public:
  Rtl(CModel* model, const std::string& prefix);

  CModel* model() const { return m_model; }
  vorsk::Type* type(const Format& format);
  std::string name(const std::string& stem) const { return m_prefix + stem; }

  Signal* constant(const mpz_class& value, const Format& format, const std::string& stem = "k");
  Signal* bit(bool value) { return constant(value ? 1 : 0, Format::fixed(1, 0, false), value ? "one" : "zero"); }
  // Booleans.
  Signal* equals(Signal* a, long value, const std::string& stem = "eq");
  Signal* less(Signal* a, long value, const std::string& stem = "lt");
  Signal* both(Signal* a, Signal* b, const std::string& stem = "and");
  Signal* either(Signal* a, Signal* b, const std::string& stem = "or");
  Signal* negate(Signal* a, const std::string& stem = "not");
  // whenTrue when c is 1, else whenFalse (raw bits typed as whenFalse's
  // format; both of one width).
  Signal* select(Signal* c, Signal* whenTrue, Signal* whenFalse, const std::string& stem = "sel");
  // The value floored at the format's last bit and wrapped into it.
  Signal* cut(Signal* s, const Format& format, const std::string& stem = "cut");
  // The same bits in a format of the same width.
  Signal* as(Signal* s, const Format& format, const std::string& stem = "as");
  // Sums and differences wrapped into the format.
  Signal* add(Signal* a, Signal* b, const Format& format, const std::string& stem = "add");
  Signal* sub(Signal* a, Signal* b, const Format& format, const std::string& stem = "sub");
  // Input k for sel = k, zeros beyond (inputs of one format).
  Signal* pick(const std::vector<Signal*>& inputs, Signal* sel, const std::string& stem = "mux");

  // A register of the design (one stage, keeps its cycle): created before
  // its input, driven later.
  struct Reg {
    COperator* op = nullptr;
    Signal* q = nullptr;
    Format format;
  };
  Reg reg(const Format& format, const std::string& stem);
  // Connects the register's input (cut to its format's width) and enable.
  void drive(Reg& r, Signal* d, Signal* enable);

  // A register file of K entries indexed by the slot: read gives entry
  // slot (zeros for slot >= K).
  struct File {
    std::vector<Reg> regs;
    Signal* read = nullptr;
  };
  File file(int entries, const Format& format, Signal* slot, const std::string& stem);
  // Entry `slot` takes d when enable is 1.
  void write(File& f, Signal* d, Signal* enable, Signal* slot);
  // Entry k's own enable: enable and slot == k.
  Signal* slotEnable(Signal* enable, Signal* slot, int k);

  // Marks the units made from now on as unscheduled (the bus read path).
  void beginUnscheduled();
  void endUnscheduled();

private:
  CModel* m_model;
  std::string m_prefix;
  std::size_t m_unscheduledFrom = 0;
  bool m_unscheduled = false;
};

// The sample period and slots of a side.
struct Slots {
  int cyclesPerSample = 0; // S
  int wires = 0;           // P
  int slots = 0;           // K
};
// S from the clock and the rate (0 for a rate that is not positive).
int cyclesPerSample(double clock, double rate);

// The phases of an interpolator's zero-stuffed samples: each input sample
// of a slot starts I phases, the first in its own cycle, the others
// S_out cycles apart. One phase is given per cycle: the input's, else the
// due phase of the slot whose input came last; others due in that cycle are
// skipped. Gives, per cycle, whether a phase is given, its slot, its index
// j (0 to I-1) and whether it is the input's own phase.
struct Phases {
  Signal* given = nullptr;
  Signal* slot = nullptr;
  Signal* index = nullptr;
  Signal* isInput = nullptr;
};
Phases interpolatorPhases(Rtl& r, Signal* active, Signal* slot, int slots, int factor, int outputPeriod);

// A bus of a model: the request of the cycle and the answer.
struct BusSignals {
  Signal* address = nullptr;
  Signal* writeData = nullptr;
  Signal* write = nullptr;
  Signal* read = nullptr;
};
struct BusAnswer {
  Signal* readData = nullptr;
  Signal* readDataValid = nullptr;
};
// Entries held in registers written over the bus: entry i at base + i.
// A write (write set, writeable) of an address in range stores the low bits
// of the write data, seen from the next cycle on; a read (read set,
// read-back) of an address in range is answered one cycle later with the
// entry (sign-extended when signed), read data valid 1; a write and a read
// of one entry in one cycle read the old value.
struct BusFile {
  std::vector<Signal*> entries;
  BusAnswer answer;
};
BusFile busFile(Rtl& r, const BusSignals& bus, unsigned long long base, const std::vector<mpz_class>& initial,
                const Format& entryFormat, int addressWidth, bool readBack, bool writeable);

// The interface of an IP model: its input and output signals in order
// (valid and channel first on each side), each with its format, its
// component (the block port it belongs to) and its role name.
struct PortDesc {
  std::string role;
  Format format;
  int component = 0;
};

// The base of the library IP models: at the first Make it checks the
// parameters (keyed errors before anything is built), makes the interface
// units, builds the datapath on their signals and, with an exposed bus,
// the bus units. Standalone, the interface is one CPortIn with the unique
// path "xIn" and one CPortOut "qOut" (valid, channel, then the kind's
// signals), and with a bus a CGPIn and a CGPOut named after the bus
// (address, write data, write, read; read data, read data valid). In kit
// form every signal is a general-purpose unit of its own, named by the
// caller, so that the model stands for a kit block's ports and wires.
class IpModel : public CSynth {
public:
  IpModel(const CModelOptions* options, const std::string& name);
  ~IpModel() override;

  // Kit form: the names of the units of the input and output signals, in
  // the order of inputs() and outputs(); set before Make.
  void setKitForm(const std::vector<std::string>& inputUnits, const std::vector<std::string>& outputUnits);
  bool isKitForm() const { return m_kitForm; }
  // Checks the parameters and builds the datapath and interface now (what
  // the first Make does), so that a unit can hold the model in kit form.
  void buildKitForm() { PrepareMake(); }

  // The interface the kind's parameters give (valid only after check()).
  virtual std::vector<PortDesc> inputs() const = 0;
  virtual std::vector<PortDesc> outputs() const = 0;
  // The parameter checks: each refusal a keyed error MQX_IP_PARAMETER
  // ("model", "parameter", "value", "reason").
  virtual void check() const = 0;

  void setMeridelInputValues(const MeridelMMPortValues& values) override;
  const MeridelMMPortValues& readMeridelValues() const override;
  void Reset() override;
  void AddToMemoryMap(MemoryMap& map) const override;

protected:
  void PrepareMake() override;
  void BeforeCycle() override;
  void AfterCycle() override;
  // Builds the datapath on the input signals; gives the output signals.
  virtual std::vector<Signal*> build(Rtl& r, const std::vector<Signal*>& in, const BusSignals* bus,
                                     BusAnswer* answer) = 0;
  // The bus: whether the model has one, its entries (base address, count,
  // width) and flags.
  struct BusRange {
    bool present = false;
    unsigned long long base = 0;
    unsigned long long words = 0;
    int width = 0;
    bool readBack = false;
    bool writeable = false;
  };
  virtual BusRange busRange() const { return BusRange(); }
  // A refusal.
  [[noreturn]] void refuse(const std::string& parameter, const std::string& value, const std::string& reason) const;
  // The standalone port units, after Make.
  CPortIn* inputUnit() const { return m_in; }
  CPortOut* outputUnit() const { return m_out; }
  // Words bound to the standalone units (data signals of the side, valid,
  // channel), for kinds that keep fields of their own.
  void bindOwnWords();
  Int64Vector m_inWords;
  Int64Vector m_outWords;
  bool m_inValid = false;
  std::int32_t m_inChannel = 0;
  bool m_outValid = false;
  std::int32_t m_outChannel = 0;

private:
  bool m_built = false;
  bool m_kitForm = false;
  std::vector<std::string> m_kitInputs;
  std::vector<std::string> m_kitOutputs;
  CPortIn* m_in = nullptr;
  CPortOut* m_out = nullptr;
  CGPIn* m_busIn = nullptr;
  CGPOut* m_busOut = nullptr;
  Int64Vector m_busInWords;
  Int64Vector m_busOutWords;
  MeridelMMPortValues m_busRequest;
  MeridelMMPortValues m_busAnswer;
};

// Text of a number for messages.
std::string numberText(double value);
// Bits of an unsigned value (at least 1).
int bitsFor(unsigned long long value);

} // namespace mqx::ip
