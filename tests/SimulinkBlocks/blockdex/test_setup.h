#pragma once
// A port setup for the tests of the model bases: a block record without Java
// peer whose add and delete operations count the values they make and free.

#include "blockdex/blockdex.h"

#include <cstddef>
#include <vector>

namespace blockdex_test {

class CountingSetup : public Blockdex {
public:
  CountingSetup() : Blockdex("test/block", nullptr) {}

  void add_input_port_types(std::vector<OSRL_Type*>& values) const override {
    std::size_t before = values.size();
    Blockdex::add_input_port_types(values);
    live += count(values, before);
    ++inputAdds;
  }
  void add_output_port_types(std::vector<OSRL_Type*>& values) const override {
    std::size_t before = values.size();
    Blockdex::add_output_port_types(values);
    live += count(values, before);
    ++outputAdds;
  }
  void delete_input_port_types(const std::vector<OSRL_Type*>& values) const override {
    live -= count(values, 0);
    Blockdex::delete_input_port_types(values);
  }
  void delete_output_port_types(const std::vector<OSRL_Type*>& values) const override {
    live -= count(values, 0);
    Blockdex::delete_output_port_types(values);
  }

  // Values made and not yet freed through this setup.
  mutable long live = 0;
  mutable int inputAdds = 0;
  mutable int outputAdds = 0;

private:
  static long count(const std::vector<OSRL_Type*>& values, std::size_t from) {
    long n = 0;
    for (std::size_t i = from; i < values.size(); ++i) n += values[i] != nullptr;
    return n;
  }
};

// A port record of a fixed-point port of wl bits with iwl integer bits.
inline Blockdex::PortInfo fixedPort(int wl, int iwl, bool isSigned) {
  Blockdex::PortInfo port;
  port.bwl = iwl;
  port.bwr = wl - iwl;
  port.is_signed = isSigned;
  return port;
}

} // namespace blockdex_test
