#pragma once
// Units of the netlist (CFuncUnit) with their ports: a unit is a node with
// input and output ports, each port a number format and at most one net.

#include <memory>
#include <string>
#include <vector>

#include "mqx_common/file_desc.h"
#include "mqx_common/format.h"
#include "mqx_common/resources.h"

namespace device {
class Device;
}

class CModel;
class CNet;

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
    FU_OPERATOR = 102,
    FU_FLOATADD = 110,
    FU_FLOATADDSUB = 111,
    FU_FLOATMULT = 112,
    FU_FLOATMULTADD = 113,
    FU_FLOATMULTACC = 114,
    FU_FLOATABS = 115,
    FU_FLOATSCALARPRODUCT = 116,
    FU_FPSCALARPRODUCT = 117,
    FU_FPCONSTMULT = 118,
    FU_FXPCONSTMULT = 119,
    FU_FXPTRUNCMULT = 120,
    FU_BARRELSHIFT = 121,
    FU_FPFOLDEDALUNR = 122,
    FU_FLOATACC = 123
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
    // format, else unsigned with no fraction bits (the port then counts as
    // given only its width: see IsWidthOnly).
    void setFxPWidth(int width);
    void setFormat(const mqx::Format& format) {
      m_format = format;
      m_widthOnly = false;
    }
    const mqx::Format& getFormat() const { return m_format; }
    // Whether the format was given only as a width (setFxPWidth on a port
    // without a format): a single-entity model then takes the sign and
    // binary point of the model port wired to it.
    bool IsWidthOnly() const { return m_widthOnly; }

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
    bool m_widthOnly = false;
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

  // Units that build a datapath at Make (function-core units, arithmetic
  // units) say whether they still have to; Expand builds it once and leaves
  // the unit disconnected.
  virtual bool HasDatapathToBuild() const { return false; }
  virtual void Expand() {}
  // An input port left without a net at Make: a unit that allows it (or
  // connects it itself, such as an enable to the model's enable) returns
  // true; otherwise Make ends with an internal restriction naming unit and
  // port.
  virtual bool ConnectOpenInput(int port);
  // The unit's data inputs and outputs (port indices), in the order of its
  // bit-accurate model's values: every port by default; a function-core
  // unit leaves out its enable, an arithmetic unit its enable.
  virtual std::vector<int> GetDataInputPorts() const;
  virtual std::vector<int> GetDataOutputPorts() const;
  // The nets a unit's outputs drove before its datapath replaced it.
  const std::vector<CNet*>& GetFormerOutputNets() const { return m_formerOutputs; }

  // Test-bench settings of the unit: the base name of its stimulus files,
  // whether stimulus files are written for it, and whether it is gated by
  // the model's global enable input (which Make then creates).
  void setSTMFileBaseName(const std::string& name) { m_stmFileBaseName = name; }
  const std::string& getSTMFileBaseName() const { return m_stmFileBaseName; }
  void setIsSTMEnabled(bool enabled) { m_stmEnabled = enabled; }
  bool getIsSTMEnabled() const { return m_stmEnabled; }
  void setGlobalEnable(bool enabled = true) { m_globalEnable = enabled; }
  bool getGlobalEnable() const { return m_globalEnable; }
  // The word file of an interface unit (see CInOutBase): type 2, the path
  // "<model directory>/<GetSTMFileBaseName()>/<SanitiseName(unique path, 1)>.stm",
  // flags (keepPrevious false, replace true, record false, createDirectory
  // true). Any other unit gives an empty description, which OpenFileDesc
  // refuses.
  virtual CFileDesc getSTMFileDesc() const { return CFileDesc(); }

  // The time step of the unit in cycles from the last schedule: the cycle in
  // which its outputs are valid (an input unit 0, an output unit the cycle
  // its values leave the model; an expanded unit the cycle of the datapath
  // driving its former outputs). 0 before the model is made.
  int get_tStep() const { return m_tStep; }
  void set_tStep(int step) { m_tStep = step; }

  // An unscheduled unit gets no pipeline register: the scheduler balances
  // none of its inputs, gives it no stages of its own (an explicit
  // register keeps its stages) and lets its delay run past the clock
  // period; an unscheduled output unit is not padded to the model's
  // latency. Units of kit models that are not scheduled are marked so, and
  // so are the units of paths in an ignored schedule domain; the units of
  // a scheduled model nested in such a model keep their pipelining.
  void SetUnscheduled(bool unscheduled = true) { m_unscheduled = unscheduled; }
  bool IsUnscheduled() const { return m_unscheduled; }

  // The unit's share of its model's resource estimate: a node's own figures,
  // 0 for interface units and for units replaced by their datapath; a unit
  // holding a nested model has that model's.
  virtual osrla_api::ResourceUsage GetResourceUsage() const;
  void SetResourceUsage(const osrla_api::ResourceUsage& usage) { m_resources = usage; }

  // The unit kind, read directly by callers.
  FUTYPE m_fuType;

protected:
  Port* addInPort(const std::string& name);
  Port* addOutPort(const std::string& name);
  // Records the nets of the output ports (before a datapath replaces them).
  void RecordFormerOutputs();

private:
  CModel* m_model;
  std::string m_name;
  int m_creationIndex;
  std::string m_stmFileBaseName;
  bool m_stmEnabled = false;
  bool m_globalEnable = false;
  bool m_unscheduled = false;
  int m_tStep = 0;
  osrla_api::ResourceUsage m_resources;
  std::vector<CNet*> m_formerOutputs;
  std::vector<std::unique_ptr<Port>> m_ports;
  std::vector<Port*> m_inPorts;
  std::vector<Port*> m_outPorts;
};
