#pragma once
// The number format of one port of a unit, as single-entity models and the
// core generator's test-vector writers take it: a name and a kit number type
// that is owned elsewhere (never freed through the record).

#include <string>
#include <vector>

#include "vorsk/generator_types.h"

struct PortSpec {
  PortSpec() = default;
  PortSpec(std::string portName, vorsk::Type* portType) : name(std::move(portName)), type(portType) {}

  // The port's type seen as that kit class, or null.
  vorsk::FixedPoint* asFixedPoint() const { return dynamic_cast<vorsk::FixedPoint*>(type); }
  vorsk::FloatingPoint* asFloatingPoint() const { return dynamic_cast<vorsk::FloatingPoint*>(type); }
  vorsk::FPLib* asFPLib() const { return dynamic_cast<vorsk::FPLib*>(type); }

  std::string name;
  vorsk::Type* type = nullptr;
};

// One record per port, in port order: port i of a unit is element i.
using PortSpecList = std::vector<PortSpec>;
