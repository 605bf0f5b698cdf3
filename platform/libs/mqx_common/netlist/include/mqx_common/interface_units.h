#pragma once
// Units that stand for things outside the netlist: the unit holding a nested
// model and the interface units that carry a model's inputs and outputs.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mqx_common/file_desc.h"
#include "mqx_common/func_unit.h"
#include "mqx_common/model.h"
#include "simulation/amath.h"

// The vector of data words a caller binds to an interface unit.
using Int64Vector = std::vector<std::int64_t>;

// A unit holding a nested model (owned): its input ports stand for the
// nested model's data inputs in order, its output ports for its data
// outputs, with their formats. Make builds the nested model first; from then
// on evaluation and scheduling see the nested model's nodes in place of this
// unit (mqx::FlatView). Its resources are the nested model's.
class CModelUnit : public CFuncUnit {
public:
  // The nested model must have its interface units; it must not be made on
  // its own.
  CModelUnit(CModel* model, const std::string& name, CModel* nested);
  ~CModelUnit() override;

  CModel* GetNestedModel() const { return m_nested.get(); }
  osrla_api::ResourceUsage GetResourceUsage() const override;

private:
  std::unique_ptr<CModel> m_nested;
};

// Interface units: a model's inputs and outputs. Each signal port carries a
// component number, the position of the model port it belongs to.
class CInOutBase : public CFuncUnit {
public:
  CInOutBase(CModel* model, const std::string& name, FUTYPE type);
  ~CInOutBase() override;

  // The unique path: the one set (the path of the boundary block the unit
  // stands for), else "<model name>/<unit name>".
  std::string getUniquePath() const;
  void setUniquePath(const std::string& path) { m_uniquePath = path; }
  bool hasOwnUniquePath() const { return !m_uniquePath.empty(); }
  // The component number of the port of that name, -1 when the port has
  // none or does not exist.
  int lookupComponent(const std::string& portName) const;
  void setComponent(const std::string& portName, int component);

  // Values of cycle simulation. An input unit holds one value per output
  // port (set by the caller, read by CModel::Execute); an output unit one per
  // input port (published by Execute). Values are raw bits, cut to the port's
  // width; 0 until set.
  void setValue(int port, mpz_srcptr raw);
  void setValue(int port, long raw);
  mpz_srcptr getValue(int port) const;
  // Whether the unit is an input (its values are those of its outputs).
  bool isInputUnit() const { return m_fuType == FU_PORTIN || m_fuType == FU_GPIN; }
  // Whether the unit has valid and channel (CPortIn, CPortOut).
  bool hasValidAndChannel() const { return m_fuType == FU_PORTIN || m_fuType == FU_PORTOUT; }
  // The index of its first data port (2 with valid and channel, else 0).
  int firstDataPort() const { return hasValidAndChannel() ? 2 : 0; }
  // Its signal ports (the outputs of an input unit, the inputs of an output
  // unit), valid and channel first.
  const std::vector<Port*>& getSignalPorts() const { return isInputUnit() ? getOutPorts() : getInPorts(); }
  int countDataSignals() const { return static_cast<int>(getSignalPorts().size()) - firstDataPort(); }

  CFileDesc getSTMFileDesc() const override;
  // The unit's word file while it is open (CModel::WriteAutomaticKitcoreTestBench
  // with unit stimulus files), else null.
  std::FILE* getStimulusFile() const { return m_stimulusFile; }
  void setStimulusFile(std::FILE* file) { m_stimulusFile = file; }
  // Appends the unit's values as one record of its word file: each signal
  // in order as ceil(w / 32) chunks of 32 bits, least significant first,
  // printed "%d " as signed 32-bit numbers, then a line break.
  void writeStimulusRecord(std::FILE* file) const;

  // Whether the unit is bound to a caller's words.
  bool isBound() const { return m_words != nullptr || m_valid != nullptr || m_channel != nullptr; }
  // Before a cycle: a bound input unit takes data signal i from words[i] (its
  // low w bits, sign-extended beyond 64), valid and the channel's low 8 bits.
  void loadBoundValues();
  // After a cycle: a bound output unit writes words[i] (the value read as
  // signed when its port is signed, its low 64 bits), valid and channel.
  void storeBoundValues();
  // Zeroes the bound words, valid and channel of an output unit.
  void clearBoundValues();

protected:
  void bind(std::int64_t* words, bool* valid, std::int32_t* channel) {
    m_words = words;
    m_valid = valid;
    m_channel = channel;
  }

private:
  std::vector<simulation::MPZ>& values() const;

  std::string m_uniquePath;
  std::map<std::string, int> m_components;
  mutable std::vector<simulation::MPZ> m_values;
  std::FILE* m_stimulusFile = nullptr;
  std::int64_t* m_words = nullptr;
  bool* m_valid = nullptr;
  std::int32_t* m_channel = nullptr;
};

// The base of the units with valid and channel.
class CPortBase : public CInOutBase {
public:
  using CInOutBase::CInOutBase;
  // Binds the caller's words (data signal i to words[i]), valid and channel;
  // not owned, they must stay valid while bound. Null unbinds.
  void SetValuePtr(std::int64_t* words, bool* valid, std::int32_t* channel) { bind(words, valid, channel); }
  // The vector's data (null when it is empty).
  void SetValuePtr(Int64Vector& words, bool* valid, std::int32_t* channel) {
    bind(words.empty() ? nullptr : words.data(), valid, channel);
  }
};

// The base of the general-purpose units (data only).
class CGPBase : public CInOutBase {
public:
  using CInOutBase::CInOutBase;
  void SetValuePtr(std::int64_t* words) { bind(words, nullptr, nullptr); }
  void SetValuePtr(Int64Vector& words) { bind(words.empty() ? nullptr : words.data(), nullptr, nullptr); }
};

// An input with valid and channel: outputs O_VALID (1 bit), O_CHAN (8 bits),
// then the data outputs.
class CPortIn : public CPortBase {
public:
  enum { O_VALID = 0, O_CHAN = 1, O_DATA0 = 2 };
  CPortIn(CModel* model, const std::string& name, const std::vector<std::string>& dataNames);
};

// A general-purpose input: data outputs only.
class CGPIn : public CGPBase {
public:
  enum { O_DATA0 = 0 };
  CGPIn(CModel* model, const std::string& name, const std::vector<std::string>& dataNames);
};

// An output with valid and channel: inputs I_VALID, I_CHAN, then the data
// inputs.
class CPortOut : public CPortBase {
public:
  enum { I_VALID = 0, I_CHAN = 1, I_DATA0 = 2 };
  CPortOut(CModel* model, const std::string& name, const std::vector<std::string>& dataNames);
};

// A general-purpose output: data inputs only.
class CGPOut : public CGPBase {
public:
  enum { I_DATA0 = 0 };
  CGPOut(CModel* model, const std::string& name, const std::vector<std::string>& dataNames);
};
