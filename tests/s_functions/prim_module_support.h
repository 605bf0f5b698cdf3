#pragma once
// Models of the simulation host with blocks of the primitive-block
// S-function module (lib/mex/mqx_prim.mex), for the end-to-end tests.

#include <string>
#include <vector>

#include "simhost/model.h"
#include "simhost/simulation.h"

namespace prim_e2e {

// The eleven dialog parameters of a primitive block, as MATLAB expressions:
// the kind name, the port counts, the type mode (4: full precision, 5: full
// precision with growth, 0: the type given by `type` and `fraction`), the
// rounding method (6), the saturation method (8), the demultiplexer's
// selection (9) and the value parameter (10).
struct PrimParams {
  std::string kind;
  int inputs = 1;
  int outputs = 1;
  std::string mode = "4";
  std::string type = "''";
  std::string fraction = "0";
  std::string value = "0";
  std::string rounding = "'Truncate'";
  std::string saturation = "'None'";
  std::string selection = "0";

  std::vector<std::string> texts() const {
    return {"'" + kind + "'", std::to_string(inputs), std::to_string(outputs), mode, type, fraction,
            rounding, "0", saturation, selection, value};
  }
};

inline const char* kPrimMask = "Ostrel Advanced Blockset primitive";

inline simhost::SFunctionBlock& addPrim(simhost::Model& m, const std::string& path, const PrimParams& p) {
  auto& b = m.addSFunction(path, "mqx_prim", p.texts());
  b.maskType(kPrimMask).functionName(p.kind).referenceBlock("advanced_lib/" + p.kind);
  return b;
}

// The control block's stand-in (modules/mqx_prim_control_standin.cpp)
// at top/Control with the design's Signals block at top/Signals; the
// stand-in has the highest priority value so that it starts after every
// block; runPostCommands 0 leaves the work objects uncreated.
inline simhost::SFunctionBlock& addControlStandIn(simhost::Model& m, bool runPostCommands = true) {
  m.addSubsystem("top/Signals").maskType("Ostrel Advanced Blockset Signals Block");
  return m.addSFunction("top/Control", "mqx_prim_control_standin", {runPostCommands ? "1" : "0"})
      .maskType("Ostrel Advanced Blockset Control Block")
      .referenceBlock("advanced_lib/Control Block")
      .priority(100);
}

} // namespace prim_e2e
