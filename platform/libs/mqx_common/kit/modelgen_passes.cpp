// The generation pass and the component-description pass.

#include "mqx_common/modelgen_passes.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "mqx_common/hdl/internal/file_output.h"
#include "mqx_common/kit_generator.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/netlist.h"
#include "vorsk/passes/interfaces/conduitsetuppass.h"
#include "vorsk/design.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/passes/output/hwtcl.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {

// ---------------------------------------------------------------- generation

VORSK_PASS_DEFINITIONS(CModelGenPass)
CModelGenPass::CModelGenPass() = default;
CModelGenPass::~CModelGenPass() = default;

// This requirement must stay, since apply dereferences the type pass result without a null check.
void CModelGenPass::declare(PassDeclarations& declarations) {
  declarations.requirePass(GlobalTypePass::sName, ParamContext());
}

bool CModelGenPass::isRoot(const Model& model) {
  // The parameter value is compared by address with the three root modes taken from the model's
  // own context. A model without the parameter is not a root.
  const Value* mode = model.findParam(A_SYNTH_OUTPUT_MODE.get(model.getContext()).get_ptr());
  Context* ctx = model.getContext();
  return mode && (mode == A_SYNTH_OUTPUT_HDL_ROOT.get(ctx).get_ptr() ||
                  mode == A_SYNTH_OUTPUT_INTERNAL_ROOT.get(ctx).get_ptr() ||
                  mode == A_SYNTH_OUTPUT_STANDALONE_ROOT.get(ctx).get_ptr());
}

void CModelGenPass::apply(PassContext& context) {
  CModelGenContext& generation = CModelGenContextStateItem::contextOfRun(context, sName);
  Design& design = context.getDesign();
  auto* types = context.getPass<GlobalTypePass>();
  // Domains are inferred once for the whole design and shared by all root models below.
  const DomainAnalysisInfo domains = DomainInference::inferDomains(design);
  mqx::ModelDatabase& database = generation.database();
  for (const Model& model : design) {
    if (!isRoot(model)) continue;
    // The chain of referring blocks is empty because a root model is generated on its own and not
    // through a block that refers to it.
    const int index = mqx::generateKitModel(generation, *types, domains, model, {});
    // Recording makes the core findable by node, which is how HwTclGenPass later decides what to
    // describe and how performRemainingGeneration knows what is already done.
    database.record(model, index);
    mqx::writeKitModelFiles(*database.core(index));
  }
  // The pass keeps a handle that shares the database, so its result can still be queried after the
  // context has been destroyed.
  m_database = generation.getCModelDatabase();
}

// ---------------------------------------------------------------- component descriptions

namespace {

hwtcl::Text text(const std::string& s, Context* ctx) { return StringValue::get(s, ctx); }

hwtcl::ModuleProperty property(const std::string& scope, const std::string& object, const std::string& name,
                               const std::string& value, Context* ctx) {
  hwtcl::ModuleProperty p;
  p.scope = text(scope, ctx);
  // An empty object name leaves the field at its default, as for the module-wide properties, which
  // belong to no particular interface.
  if (!object.empty()) p.object = text(object, ctx);
  p.name = text(name, ctx);
  p.value = text(value, ctx);
  return p;
}

hwtcl::InterfacePort interfacePort(const std::string& interfaceName, const std::string& port,
                                   const std::string& signalType, int direction, int width, Context* ctx) {
  hwtcl::InterfacePort p;
  p.interfaceName = text(interfaceName, ctx);
  p.portName = text(port, ctx);
  p.signalType = text(signalType, ctx);
  p.direction = direction;
  p.width = text(std::to_string(width), ctx);
  return p;
}

// The component description of one generated model.
HwTcl describe(const mqx::GeneratedCore& core, const ConduitSetupPass::ModelConduits& conduits, Context* ctx) {
  const CModel& model = *core.model;
  // The name carries no extension. It serves as entity name and as the base of file names: "fir"
  // leads to "fir.vhd" here and to "fir_component.tcl" in apply.
  const std::string entity = model.GetFileName();
  HwTcl tcl(text("1.0", ctx), text(entity, ctx));
  tcl.addModuleProperty(property("module", "", "NAME", entity, ctx));
  tcl.addModuleProperty(property("module", "", "VERSION", "1.0", ctx));
  tcl.addModuleProperty(property("module", "", "TOP_LEVEL_HDL_FILE", entity + ".vhd", ctx));
  tcl.addModuleProperty(property("module", "", "TOP_LEVEL_HDL_MODULE", entity, ctx));

  hwtcl::FileSet files;
  files.name = text("synth", ctx);
  files.kind = hwtcl::FABRIX_SYNTH;
  files.callback.procedureName = text("generate_synth", ctx);
  for (const std::string& path : core.files) {
    // Only the last path component is kept, so "/out/a/fir.vhd" is listed as "fir.vhd" and the
    // description holds no directory of the machine it was made on.
    const std::string name = std::filesystem::path(path).filename().string();
    files.callback.files.push_back({text(name, ctx), text("VHDL", ctx), text("PATH", ctx), text(name, ctx)});
  }
  tcl.addFileSet(files);

  // Clock and reset are described for each core, whatever its ports. The name "clk" must match the
  // associatedClock value given to the reset and to the conduits below.
  hwtcl::Interface clock;
  clock.kind = hwtcl::CLOCK_END;
  clock.name = text("clk", ctx);
  clock.ports.push_back(interfacePort("clk", "clk", "clk", hwtcl::INPUT, 1, ctx));
  tcl.addInterface(clock);
  hwtcl::Interface reset;
  reset.kind = hwtcl::RESET_END;
  reset.name = text("areset", ctx);
  reset.properties.push_back(property("interface", "areset", "associatedClock", "clk", ctx));
  reset.ports.push_back(interfacePort("areset", "areset", "reset", hwtcl::INPUT, 1, ctx));
  tcl.addInterface(reset);

  auto conduit = [&](const mqx::GeneratedCore::InterfacePoint& point, int direction) {
    auto it = conduits.find(point.name);
    // A point that the conduit pass does not know, or that has no role, gets no interface in the
    // description.
    if (it == conduits.end() || !it->second.role.valid()) return;
    const std::string conduitName = it->second.conduitName.valid() ? it->second.conduitName->getString() : "exp";
    // Adding the entity port keeps ports of the same conduit apart. Port "x" in conduit "data"
    // becomes "data_x", and without a conduit name it becomes "exp_x".
    const std::string name = conduitName + "_" + point.entityPort;
    hwtcl::Interface i;
    i.kind = hwtcl::CONDUIT_END;
    i.name = text(name, ctx);
    i.properties.push_back(property("interface", name, "associatedClock", "clk", ctx));
    i.ports.push_back(interfacePort(name, point.entityPort, it->second.role->getString(), direction, point.width, ctx));
    tcl.addInterface(i);
  };
  for (const mqx::GeneratedCore::InterfacePoint& p : core.inputs) conduit(p, hwtcl::INPUT);
  for (const mqx::GeneratedCore::InterfacePoint& p : core.outputs) conduit(p, hwtcl::OUTPUT);
  return tcl;
}

// The whole text of a description.
std::string dumpText(const HwTcl& tcl) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  if (!stream) return std::string();
  tcl.dumpToFile(stream);
  // The stream must be closed before buffer and size are read, because open_memstream brings them
  // up to date only on a flush or close.
  std::fclose(stream);
  // The text is copied by its length before the buffer goes. The buffer belongs to the caller of
  // open_memstream and has to be released with free.
  std::string out(buffer, size);
  std::free(buffer);
  return out;
}

} // namespace

VORSK_PASS_DEFINITIONS(HwTclGenPass)
HwTclGenPass::HwTclGenPass() = default;
HwTclGenPass::~HwTclGenPass() = default;

void HwTclGenPass::declare(PassDeclarations& declarations) {
  // Needed because apply uses the conduit pass result without a null check.
  declarations.requirePass(ConduitSetupPass::sName, ParamContext());
}

void HwTclGenPass::apply(PassContext& context) {
  CModelGenContext& generation = CModelGenContextStateItem::contextOfRun(context, sName);
  auto* conduits = context.getPass<ConduitSetupPass>();
  Design& design = context.getDesign();
  Context* ctx = design.getContext();
  const mqx::ModelDatabase& database = generation.database();
  for (const Model& model : design) {
    const int index = database.indexOf(&model);
    // Models without a generated core are passed over, so generation has to run earlier in the
    // same context for descriptions to appear.
    if (index < 0) continue;
    // Only an explicit false turns the description off. If the parameter is absent, the lookup
    // does not equal the false value and the file is written.
    if (model.findParam(A_GENERATE_HWTCL.get(ctx).get_ptr()) == A_FALSE.get(ctx).get_ptr()) continue;
    const mqx::GeneratedCore& core = *database.core(index);
    const HwTcl tcl = describe(core, conduits->getConduitInfosForModel(&model), ctx);
    mqx::writeWholeFile(core.model->GetName(),
                        core.model->GetFileInModelDir(core.model->GetFileName() + "_component.tcl"), dumpText(tcl));
  }
}

} // namespace vorsk
