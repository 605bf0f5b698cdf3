#pragma once
// Generation services of a context: generating one model instance on its
// own (the generation helpers' latency measurements, the folding back end's
// folded models) and the remaining generation of a design.

#include <map>
#include <string>
#include <vector>

#include "vorsk/scheduledmodelhandle.h"

namespace vorsk {

class Block;
class CModelGenContext;
class Design;
class Model;

// What performRemainingGeneration writes. Nothing by default.
struct HDLGenOptions {
  // Write the VHDL of each model generated.
  bool generateHDL = false;
  // Also write its automatic test bench (needs generateHDL).
  bool generateTestBenches = false;
  // The directory of the files; empty: the design's "generateOutputPath",
  // else the current directory.
  std::string outputDirectory;
  // Files directly in the directory; otherwise in a subdirectory per model.
  bool flatFileStructure = true;
};

class CModelGenServices {
public:
  explicit CModelGenServices(CModelGenContext& context);
  CModelGenServices(CModelGenContext& context, const HDLGenOptions& options);
  CModelGenServices(const CModelGenServices&) = delete;
  CModelGenServices& operator=(const CModelGenServices&) = delete;
  ~CModelGenServices();

  // The next generateModel of `to` records its core model under `from` too
  // (the model a lifted copy was made of). One redirect is kept; setting
  // another replaces it.
  void setModelRedirect(const Model* from, const Model* to);

  // Generates the instance of the model that the reference chain names
  // (outermost model block first), as a generated model whatever its output
  // mode, records it under the model (and under the redirect's source) and
  // returns its handle: the model's input names (input-block wires) and
  // output names (output-block ports) in order, their types, the domains
  // the kit infers for them (none where it infers none), the time steps
  // (inputs 0, each output its cycle) and the generation information. It
  // writes no file.
  ScheduledModelHandle generateModel(const Model& model, const std::vector<const Block*>& refChain);

  // Generates every model of the design that is a root by its output mode
  // and has no core model in the database yet, in design order, and writes
  // the files the options ask for.
  void performRemainingGeneration(Design& design);

  const HDLGenOptions& getOptions() const { return m_options; }

private:
  CModelGenContext& m_context;
  HDLGenOptions m_options;
  const Model* m_redirectFrom = nullptr;
  const Model* m_redirectTo = nullptr;
};

} // namespace vorsk
