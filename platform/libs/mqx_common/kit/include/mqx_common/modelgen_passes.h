#pragma once
// The generation passes of a prepared design-kit design. Both find the
// generation context of their run under A_MODELGEN_CONTEXT_STATE_KEY; a run
// without one ends with an internal restriction naming the pass. Their
// callers register them (vorsk::internal::registerPass with sName, create
// and __get_param_settings); the kit does not.

#include "mqx_common/modelgen_database.h"
#include "vorsk/pass.h"

namespace vorsk {

class Model;

// Generates a core model for every model whose "synthOutputMode" is
// "synthOutputHDLRoot", "synthOutputInternalRoot" or
// "synthOutputStandaloneRoot", in design order (see mqx_common/
// kit_generator.h), records it in the context's database under the kit
// model, leaves it at generation level 4 and writes its VHDL, so that a
// caller can write its test bench beside it. Requires GlobalTypePass.
class CModelGenPass : public Pass {
  VORSK_PASS_MEMBERS(CModelGenPass);

public:
  CModelGenPass();
  ~CModelGenPass() override;
  void declare(PassDeclarations& declarations) override;
  void apply(PassContext& context) override;

  // The context's database, once the pass ran (an empty handle before).
  CModelDatabaseHandle getCModelDatabase() const { return m_database; }

  // Whether the model is a root by its output mode.
  static bool isRoot(const Model& model);

private:
  CModelDatabaseHandle m_database;
};

// Writes, for each model the context's database holds a core model of and
// whose "generateHwTcl" is not "false", its component description
// "<entity>_component.tcl" in the core model's directory: the module, a
// fileset of its VHDL files, its clock and reset, and one conduit interface
// per conduit record of the model (ConduitSetupPass, which it requires), in
// the order of the model's inputs and outputs.
class HwTclGenPass : public Pass {
  VORSK_PASS_MEMBERS(HwTclGenPass);

public:
  HwTclGenPass();
  ~HwTclGenPass() override;
  void declare(PassDeclarations& declarations) override;
  void apply(PassContext& context) override;
};

} // namespace vorsk
