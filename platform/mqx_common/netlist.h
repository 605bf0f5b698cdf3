#pragma once
// The netlist of generated-core models: models (CModel), nets (CNet),
// units (CFuncUnit) with their ports, the bit-select unit and the interface
// units that carry a model's inputs and outputs.
//
// Ownership. A model owns its units and the formats its builders allocate,
// and holds one share of each of its nets. Nets are shared with the kit's
// signals (vorsk::Signal) that carry them: a net is deleted when the last
// share goes, whoever holds it. When a model dies it detaches its units from
// its nets, marks the nets as having no model and drops its shares, so a net
// that signals still carry outlives the model as an empty carrier.

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mqx_common/format.h"
#include "mqx_common/lint.h"
#include "mqx_common/options.h"
#include "vorsk/signal.h"

namespace device {
class Device;
}

namespace vorsk {
class Model;
class Type;
} // namespace vorsk

class CModel;
class CNet;
class CPortIn;
class CPortOut;
class CGPIn;
// Clocks of units; models have one implicit clock, and every caller passes
// null where a clock is asked for.
class CClock;

// A unit of a model: a node of the netlist with input and output ports.
class CFuncUnit {
public:
  // Unit kinds. The interface and nested-model values are fixed by callers;
  // the others are ours.
  enum FUTYPE {
    FU_PORTIN = 0,
    FU_GPIN = 1,
    FU_PORTOUT = 6,
    FU_GPOUT = 39,
    FU_MODEL = 41,
    FU_BITSELECT = 100,
    FU_MATHFUNC = 101,
    FU_OPERATOR = 102
  };

  // A port: a name, a number format and at most one net. An output port
  // drives its net; an input port reads it.
  class Port {
  public:
    Port(CFuncUnit* unit, std::string name, bool isInput);
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    ~Port();

    CFuncUnit* GetUnit() const { return m_unit; }
    const std::string& getName() const { return m_name; }
    bool isInput() const { return m_input; }

    bool isFixedPoint() const { return m_format.kind == mqx::Format::FIXED; }
    bool isIEEE() const { return m_format.kind == mqx::Format::IEEE; }
    bool isFPLib() const { return m_format.kind == mqx::Format::FPLIB; }
    bool isSigned() const { return isFixedPoint() && m_format.s; }
    // Total width of the format (0 without one).
    int getW() const { return m_format.width(); }
    // Fraction bits of a fixed-point format, fraction width of a float one.
    int getWF() const;
    // Exponent width of a float format, 0 otherwise.
    int getWE() const;

    void setFixedPoint(bool isSigned, int width, int fraction);
    void setIEEE(int exponentWidth, int fractionWidth);
    void setFPLib(int exponentWidth, int fractionWidth);
    // A fixed-point width: keeps the fraction and sign of a fixed-point
    // format, else unsigned with no fraction bits.
    void setFxPWidth(int width);
    void setFormat(const mqx::Format& format) { m_format = format; }
    const mqx::Format& getFormat() const { return m_format; }

    // The format's width, else the net's, else 0.
    int getWidth() const;

    CNet* GetNet() const { return m_net; }
    // Detaches the port and returns the net it had (null when none).
    CNet* disconnectAndGetOldNet();
    // Attaches the port to the net, detaching it first; null only detaches.
    // A net of another model, or a second driver of a net, is an internal
    // restriction.
    void Connect(CNet* net);

    // Set by the core generator on a shifter output: a registered output is
    // requested. It changes no value.
    bool registerOutput = false;

  private:
    CFuncUnit* m_unit;
    std::string m_name;
    bool m_input;
    mqx::Format m_format;
    CNet* m_net = nullptr;
  };

  CFuncUnit(CModel* model, const std::string& name, FUTYPE type);
  CFuncUnit(const CFuncUnit&) = delete;
  CFuncUnit& operator=(const CFuncUnit&) = delete;
  virtual ~CFuncUnit();

  const std::string& GetName() const { return m_name; }
  FUTYPE GetFuType() const { return m_fuType; }
  // The text of a unit kind ("CPortIn", "CBitSelect", ...), "unknown" for
  // other values.
  static const char* GetFuTypeName(int type);
  CModel* GetModel() const { return m_model; }
  // The order in which the unit was created in its model, from 1.
  int GetCreationIndex() const { return m_creationIndex; }

  Port* getInPort(int i) const;
  Port* getOutPort(int i) const;
  const std::vector<Port*>& getInPorts() const { return m_inPorts; }
  const std::vector<Port*>& getOutPorts() const { return m_outPorts; }
  int countInPorts() const { return static_cast<int>(m_inPorts.size()); }
  int countOutPorts() const { return static_cast<int>(m_outPorts.size()); }

  // The model's constant-one net.
  CNet* GetVCC() const;
  // The device of the model's options, null without one.
  device::Device* GetDevice() const;

  // Sets the width of each output port's net from the port's format;
  // ports without a net or without a format are skipped, so a call before
  // the unit is connected is harmless. The clock is not used (callers pass
  // null).
  virtual void PropagateClocksAndWidths(CClock* clock);

  // Detaches every port.
  void DisconnectAll();

  // The unit kind, read directly by callers.
  FUTYPE m_fuType;

protected:
  Port* addInPort(const std::string& name);
  Port* addOutPort(const std::string& name);

private:
  CModel* m_model;
  std::string m_name;
  int m_creationIndex;
  std::vector<std::unique_ptr<Port>> m_ports;
  std::vector<Port*> m_inPorts;
  std::vector<Port*> m_outPorts;
};

// A net: bits carried from one driver port to reader ports. It holds no
// number format; formats live on signals, ports and nodes. A net of width 0
// is legal and carries 0.
class CNet : public vorsk::GenericConnection {
public:
  // A new net of the model, width 0; the model takes its share.
  explicit CNet(CModel* model);
  CNet(const CNet&) = delete;
  CNet& operator=(const CNet&) = delete;

  int GetId() const { return m_id; }
  int GetWidth() const { return m_width; }
  void SetWidth(int width) { m_width = width < 0 ? 0 : width; }
  // The owning model; null once the model has died.
  CModel* GetModel() const { return m_model; }
  CFuncUnit::Port* GetDriver() const { return m_driver; }
  const std::vector<CFuncUnit::Port*>& GetReaders() const { return m_readers; }

  // Number of nets alive in the process.
  static std::size_t liveCount();

protected:
  // Only the release of the last share deletes a net.
  ~CNet() override;

private:
  friend class CFuncUnit::Port;
  friend class CModel;

  CModel* m_model;
  int m_id;
  int m_width = 0;
  CFuncUnit::Port* m_driver = nullptr;
  std::vector<CFuncUnit::Port*> m_readers;
};

// Copies bits hi..lo of the net it reads to the net it drives. hi = lo - 1
// gives width 0.
class CBitSelect : public CFuncUnit {
public:
  enum { I_A = 0 };
  enum { O_DATA0 = 0 };

  CBitSelect(CModel* model, const std::string& name, int hi, int lo);

  // Drives outNet, reads inNet.
  void Connect(CNet* outNet, CNet* inNet);
  // Marks the input unsigned. Recorded only: a bit select moves raw bits.
  void SetUnsignedInput(bool isUnsigned) { m_unsignedInput = isUnsigned; }
  bool GetUnsignedInput() const { return m_unsignedInput; }
  int GetHi() const { return m_hi; }
  int GetLo() const { return m_lo; }

private:
  int m_hi;
  int m_lo;
  bool m_unsignedInput = false;
};

// A model of a generated core.
class CModel : public vorsk::GenericModel {
public:
  // The options are not owned and must outlive the model.
  CModel(const CModelOptions* options, const std::string& name);
  CModel(const CModel&) = delete;
  CModel& operator=(const CModel&) = delete;
  ~CModel() override;

  const std::string& GetName() const { return m_name; }
  const CModelOptions& GetOptions() const { return *m_options; }
  device::Device* GetDevice() const;

  // Number of units created in the model so far.
  int getCreationId() const { return m_creationId; }
  // A unit name not used in the model yet: "component_stem" (the one that
  // is not empty alone), then with "_2", "_3", ... appended on a clash. The
  // name is reserved.
  std::string CreateLocalName(const std::string& stem, const std::string& component);

  int getOptionValue(const OptionLabel& label) const;
  // Properties of the model, read with their label's default until set.
  void setPropertyValue(const OptionLabel& label, int value);
  int getPropertyValue(const OptionLabel& label) const;

  // The constant-one net.
  CNet* GetVCC();
  // The enable of builders given none: the constant-one net, or the "en"
  // input when synthOption::genGlobalEnableInput is set.
  CNet* GetEnableNet();

  // Units in creation order.
  const std::vector<CFuncUnit*>& GetFuncUnits() const { return m_units; }
  // Nets in creation order.
  const std::vector<CNet*>& GetNets() const { return m_nets; }

  // A new input unit with one data output of the type's format; returns a
  // signal on its net, named after the input.
  vorsk::Signal* AddInputPort(const std::string& name, vorsk::Type* type);
  // A new output unit reading the signal's net, in the signal's format.
  CPortOut* AddOutputPort(const std::string& name, vorsk::Signal* signal);
  const std::vector<CPortIn*>& GetInputPorts() const { return m_inputs; }
  const std::vector<CPortOut*>& GetOutputPorts() const { return m_outputs; }

  // Formats owned by the model.
  vorsk::Type* adoptType(vorsk::Type* type);
  vorsk::Type* newType(const mqx::Format& format);

  // Expands every unit that has a datapath to build (function-core units,
  // repeatedly, as cores may add more), propagates widths over every unit
  // and lints the netlist (width findings and multiplexer inputs of
  // differing formats), in the model's lint mode.
  virtual void Make(const std::string& name = std::string());
  // Whether Make ran and no unit was added since.
  bool IsMade() const { return m_made && m_madeVersion == m_version; }
  // Grows whenever a unit or net is added.
  unsigned long GetVersion() const { return m_version; }

  void setLintMode(mqx::LintMode mode) { m_lintMode = mode; }
  mqx::LintMode getLintMode() const { return m_lintMode; }
  // The findings of the last Make.
  const mqx::LintReport& GetMakeFindings() const { return m_makeFindings; }

private:
  friend class CFuncUnit;
  friend class CNet;
  friend class CFuncUnit::Port;

  int registerUnit(CFuncUnit* unit);
  void registerNet(CNet* net);
  void touch() { ++m_version; }
  void lintStructure();

  const CModelOptions* m_options;
  std::string m_name;
  int m_creationId = 0;
  int m_nextNetId = 0;
  std::vector<CFuncUnit*> m_units;
  std::vector<CNet*> m_nets;
  std::vector<std::unique_ptr<vorsk::Type>> m_types;
  std::set<std::string> m_usedNames;
  std::map<const OptionLabel*, int> m_properties;
  std::vector<CPortIn*> m_inputs;
  std::vector<CPortOut*> m_outputs;
  CNet* m_vcc = nullptr;
  CGPIn* m_enableInput = nullptr;
  mqx::LintMode m_lintMode = mqx::LintMode::Lenient;
  mqx::LintReport m_makeFindings;
  unsigned long m_version = 0;
  unsigned long m_madeVersion = 0;
  bool m_made = false;
};

// Interface units: a model's inputs and outputs. Each signal port carries a
// component number, the position of the model port it belongs to.
class CInOutBase : public CFuncUnit {
public:
  CInOutBase(CModel* model, const std::string& name, FUTYPE type);

  // "<model name>/<unit name>".
  std::string getUniquePath() const;
  // The component number of the port of that name, -1 when the port has
  // none or does not exist.
  int lookupComponent(const std::string& portName) const;
  void setComponent(const std::string& portName, int component);

private:
  std::map<std::string, int> m_components;
};

// An input with valid and channel: outputs O_VALID (1 bit), O_CHAN (8 bits),
// then the data outputs.
class CPortIn : public CInOutBase {
public:
  enum { O_VALID = 0, O_CHAN = 1, O_DATA0 = 2 };
  CPortIn(CModel* model, const std::string& name, const std::vector<std::string>& dataNames);
};

// A general-purpose input: data outputs only.
class CGPIn : public CInOutBase {
public:
  enum { O_DATA0 = 0 };
  CGPIn(CModel* model, const std::string& name, const std::vector<std::string>& dataNames);
};

// An output with valid and channel: inputs I_VALID, I_CHAN, then the data
// inputs.
class CPortOut : public CInOutBase {
public:
  enum { I_VALID = 0, I_CHAN = 1, I_DATA0 = 2 };
  CPortOut(CModel* model, const std::string& name, const std::vector<std::string>& dataNames);
};

// A general-purpose output: data inputs only.
class CGPOut : public CInOutBase {
public:
  enum { I_DATA0 = 0 };
  CGPOut(CModel* model, const std::string& name, const std::vector<std::string>& dataNames);
};

// The models, nets or kit models of a list of signals, one entry per signal
// in order (null where a signal has none of that kind, or is null). A signal
// on a net whose model has died has no model.
std::vector<CModel*> getCModels(const std::vector<vorsk::Signal*>& signals);
std::vector<CNet*> getCNets(const std::vector<vorsk::Signal*>& signals);
std::vector<vorsk::Model*> getVORSKModels(const std::vector<vorsk::Signal*>& signals);
// Whether the list is not empty and every signal lies on the same non-null
// model of that kind.
bool validCModels(const std::vector<vorsk::Signal*>& signals);
bool validVORSKModels(const std::vector<vorsk::Signal*>& signals);
