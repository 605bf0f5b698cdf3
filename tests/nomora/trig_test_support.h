#pragma once
// What the tests of the trigonometric cores share: a core whose kernel
// records the option keys its wrapper hands it, and the bit selects of a
// made model by name.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mqx_common/netlist.h"
#include "vorsk/signal.h"

namespace nomora_test {

// A core whose kernel records the keys of the options its wrapper hands it.
template <class Core> class KeySpy : public Core {
public:
  template <class... Args>
  explicit KeySpy(std::shared_ptr<std::vector<int>> keys, Args... args) : Core(args...), m_keys(std::move(keys)) {}
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override {
    for (const vorsk::FunctionGenerationOption* option : options.mOptions) m_keys->push_back(option->getKey());
    Core::decomposeKernel(os, is, enable, options);
  }

private:
  std::shared_ptr<std::vector<int>> m_keys;
};

// The names of the model's bit selects, with their widths.
inline std::vector<std::pair<std::string, int>> bitSelects(CModel& model) {
  std::vector<std::pair<std::string, int>> out;
  for (CFuncUnit* unit : model.GetFuncUnits())
    if (unit->GetFuType() == CFuncUnit::FU_BITSELECT) {
      auto* select = static_cast<CBitSelect*>(unit);
      out.emplace_back(select->GetName(), select->GetHi() - select->GetLo() + 1);
    }
  return out;
}

// The number after "<pattern stem>" in a name, or -1.
inline int idAfter(const std::string& name, const std::string& stem) {
  const std::size_t at = name.find(stem);
  return at == std::string::npos ? -1 : std::stoi(name.substr(at + stem.size()));
}

} // namespace nomora_test
