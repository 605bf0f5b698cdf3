// Generation services: one model instance on its own, and the remaining
// generation of a design.

#include "mqx_common/modelgen_services.h"

#include "mqx_common/kit_generator.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/modelgen_database.h"
#include "mqx_common/modelgen_passes.h"
#include "mqx_common/netlist.h"
#include "vorsk/design.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/pass.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {

namespace {

// The kit's type inference of the design, kept for one service call.
struct Typing {
  // The types pointer is looked up in the results member rather than in a local, so the results
  // stay alive for as long as the pointer is used.
  explicit Typing(Design& design) {
    PassScheduler scheduler;
    scheduler.requirePass(GlobalTypePass::sName);
    results = scheduler.apply(design);
    types = results.getPass<GlobalTypePass>();
  }
  PassResults results;
  GlobalTypePass* types = nullptr;
};

} // namespace

CModelGenServices::CModelGenServices(CModelGenContext& context) : m_context(context) {}

CModelGenServices::CModelGenServices(CModelGenContext& context, const HDLGenOptions& options)
    : m_context(context), m_options(options) {}

CModelGenServices::~CModelGenServices() = default;

// Takes effect in a later generateModel call for the target model, and stays in force until it is
// set again. Both models must still exist then; a null source switches the redirect off.
void CModelGenServices::setModelRedirect(const Model* from, const Model* to) {
  m_redirectFrom = from;
  m_redirectTo = to;
}

// Generates one instance and returns its interface as a handle. No files are written here; the
// core is left in the database.
ScheduledModelHandle CModelGenServices::generateModel(const Model& model, const std::vector<const Block*>& refChain) {
  // The scheduler works on a mutable design while the model gives a const one, so the design
  // object itself must not have been created const.
  Design& design = const_cast<Design&>(model.getDesign());
  Typing typing(design);
  const DomainAnalysisInfo domains = DomainInference::inferDomains(design);
  mqx::ModelDatabase& database = m_context.database();
  const int index = mqx::generateKitModel(m_context, *typing.types, domains, model, refChain);
  database.record(model, index);
  const mqx::GeneratedCore& core = *database.core(index);
  // The source model is made to answer like the generated one: it gets the same core index, and
  // its port names lead to the same units and ports.
  if (m_redirectFrom && m_redirectTo == &model) {
    database.record(*m_redirectFrom, index);
    for (const mqx::GeneratedCore::InterfacePoint& p : core.inputs)
      database.setCorrespondence(*m_redirectFrom, true, p.name, {p.unit, p.port});
    for (const mqx::GeneratedCore::InterfacePoint& p : core.outputs)
      database.setCorrespondence(*m_redirectFrom, false, p.name, {p.unit, p.port});
  }

  Context* ctx = design.getContext();
  ScheduledModelPortList::NameList inputs, outputs;
  ScheduledModelTypes::ValueMap inputTypes, outputTypes;
  ScheduledModelTimesteps::TimestepMap inputSteps, outputSteps;
  for (const mqx::GeneratedCore::InterfacePoint& p : core.inputs) {
    inputs.push_back(p.name);
    // A point without a valid type is left out of the type map but still appears in the port list
    // and the timesteps.
    if (p.type.valid()) inputTypes[p.name] = p.type;
    inputSteps[p.name] = p.cycle;
  }
  for (const mqx::GeneratedCore::InterfacePoint& p : core.outputs) {
    outputs.push_back(p.name);
    if (p.type.valid()) outputTypes[p.name] = p.type;
    outputSteps[p.name] = p.cycle;
  }
  // The generation info lets ScheduledModelGenerationInfo::fromValue find the core again, provided
  // it is given the same database.
  return ScheduledModelHandle::createScheduledModelHandle(
      database.generationInfo(index, ctx), ScheduledModelPortList(inputs, outputs),
      ScheduledModelTypes::createScheduledModelTypes(inputTypes, outputTypes),
      ScheduledModelDomains::inferFromModel(model, refChain), ScheduledModelTimesteps(inputSteps, outputSteps));
}

void CModelGenServices::performRemainingGeneration(Design& design) {
  mqx::ModelDatabase& database = m_context.database();
  // Root models that already have a core are left out, so a second call generates nothing new.
  // Collecting them first also avoids type and domain inference when none is missing.
  std::vector<const Model*> missing;
  for (const Model& model : design)
    if (CModelGenPass::isRoot(model) && database.indexOf(&model) < 0) missing.push_back(&model);
  if (missing.empty()) return;
  Typing typing(design);
  const DomainAnalysisInfo domains = DomainInference::inferDomains(design);
  for (const Model* model : missing) {
    const int index = mqx::generateKitModel(m_context, *typing.types, domains, *model, {});
    database.record(*model, index);
    // Without HDL output the core is still generated and recorded, but neither design files nor
    // test benches are written.
    if (!m_options.generateHDL) continue;
    mqx::GeneratedCore& core = *database.core(index);
    // File structure and directory have to be set before the files are written. An empty directory
    // option leaves the model's own directory in place.
    core.options->setCreateFlatFileStructure(m_options.flatFileStructure);
    if (!m_options.outputDirectory.empty()) core.model->SetOutputDirectory(m_options.outputDirectory);
    mqx::writeKitModelFiles(core);
    if (m_options.generateTestBenches) {
      core.model->WriteAutomaticKitcoreTestBench();
      core.model->CloseTestbenchHandles();
    }
  }
}

} // namespace vorsk
