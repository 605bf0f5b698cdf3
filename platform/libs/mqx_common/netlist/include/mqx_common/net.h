#pragma once
// Nets of the netlist (CNet), the bit-select unit, and the models and nets
// of the kit's signals that carry nets.

#include <cstddef>
#include <string>
#include <vector>

#include "mqx_common/func_unit.h"
#include "vorsk/signal.h"

namespace vorsk {
class Model;
} // namespace vorsk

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
  // The name of the first signal the layer made on the net (a builder's
  // result, an input port's signal), empty when none; generated files name
  // the net after it.
  const std::string& GetName() const { return m_name; }
  // Records the name unless the net has one already.
  void NameAfterSignal(const std::string& name) {
    if (m_name.empty()) m_name = name;
  }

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
  std::string m_name;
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
