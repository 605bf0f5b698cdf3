// The C++ model writer.
//
// BM_WriteModel: constructing a Writer (building the class model, the step
// visitor writing every function body) for a seeded execution model of
// 10,000 steps of the statement kinds, then OutputToDirectory into a
// temporary directory (header, source, test bench, build files). Counters:
// the bytes written. The bar: at most one second.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem/path.hpp>

#include "simulation/c_model_class.h"
#include "simulation/c_model_writer.h"
#include "simulation/cmodel_visitor.h"
#include "simulation/step_factories.h"
#include "simulation/temp_stacks.h"
#include "util/zarn_assert.h"

namespace {

using namespace simulation;

OperatorInfo params(std::vector<int> p) {
  OperatorInfo info;
  info.m_intParams = std::move(p);
  return info;
}

// 400 page locations of 8 to 200 bits in 20 segments of 500 steps each,
// every step of a kind drawn from the statement kinds with seeded operands.
void buildModel(ExecutionModel& model) {
  std::mt19937 rng(10000);
  const int locations = 400;
  for (int l = 0; l < locations; ++l)
    model.setLocationInfo(static_cast<unsigned>(l), LocationInfo{8 + static_cast<int>(rng() % 193)});
  std::vector<ExecModelPortInfo> ins, outs;
  for (int l = 0; l < 8; ++l)
    ins.emplace_back(l, ExecModelPortInfo::INPUT_PORT, "in" + std::to_string(l), true);
  for (int l = 8; l < 16; ++l)
    outs.emplace_back(l, ExecModelPortInfo::OUTPUT_PORT, "out" + std::to_string(l), true);
  InOutLocations* in = model.createNamedInOutStorage("in", ins);
  in->m_label = "stim/in.stm";
  model.createNamedInOutStorage("out", outs)->m_label = "stim/out.stm";
  OperatorInfo typed = params({0, 16, 40});
  typed.m_outTypes.push_back(&WideFixedType::legacy);
  const auto loc = [&] { return static_cast<int>(rng() % locations); };
  for (int s = 0; s < 20; ++s) {
    // The model's first segment waits for nothing, the others for "in".
    if (s > 0) {
      model.getSegments().emplace_back();
      model.getSegments().back().depends = {in};
    }
    ExecSegment& segment = model.getSegments().back();
    for (int k = 0; k < 500; ++k) {
      ExecutionStep* step = nullptr;
      switch (rng() % 12) {
      case 0: step = createExecStepAdd(OperatorInfo(), loc(), loc(), loc()); break;
      case 1: step = createExecStepMult(OperatorInfo(), loc(), loc(), loc()); break;
      case 2: step = createExecStepMask(rng() % 100, loc(), loc()); break;
      case 3: step = createExecStepReduce(rng() % 100, loc(), loc()); break;
      case 4: step = createExecStepShift(static_cast<int>(rng() % 40) - 20, loc(), loc()); break;
      case 5: step = createExecStepBitExtract(params({1, 12, static_cast<int>(rng() % 50)}), loc(), loc()); break;
      case 6: {
        step = createExecStepXor(params({64, 1}), loc());
        for (int i = 0; i < 3; ++i)
          step->addInput(loc());
        break;
      }
      case 7: {
        step = createExecStepBitCombine(typed, loc());
        for (int i = 0; i < 3; ++i)
          step->addInput(loc());
        break;
      }
      case 8: {
        MPZ v;
        mpz_ui_pow_ui(v.value, 2, rng() % 100);
        step = createExecStepConst(v, loc());
        break;
      }
      case 9: step = createExecStepUnbiased(params({static_cast<int>(rng() % 8)}), loc(), loc()); break;
      case 10: step = createExecStepRedXor(params({static_cast<int>(rng() % 64), 0}), loc(), loc()); break;
      default: step = createExecStepId(OperatorInfo(), loc(), loc()); break;
      }
      if (rng() % 8 == 0)
        step->setEnable(loc());
      segment.steps.push_back(step);
    }
  }
  model.setStorageLayout(locations, 0);
}

void BM_WriteModel(benchmark::State& state) {
  allocateTempVarStacks();
  ExecutionModel model("bench");
  buildModel(model);
  cmodel::Config config;
  config.classNameFormat = "%s";
  config.functionNameFormat = "Segment%s";
  config.headerExtension = "h";
  config.sourceExtension = "cpp";
  config.writeTestBench = true;
  config.writeGmake = true;
  config.writePremake = true;
  std::string pattern = (std::filesystem::temp_directory_path() / "cmodel_writer_XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  // The support library is not copied: the writer's warning of each call
  // is dropped.
  ::unsetenv("FABRIX_ROOTDIR");
  NullMessageHandler quiet;
  MessageHandler* const previous = MessageHandlerRegister::warnings.GetCurrentHandler();
  MessageHandlerRegister::warnings.RegisterHandler(&quiet);
  for (auto _ : state) {
    cmodel::Writer<cmodel::StepVisitorCpp03> writer(model, config);
    writer.OutputToDirectory(boost::filesystem::path(pattern), "cm");
  }
  MessageHandlerRegister::warnings.RegisterHandler(previous);
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(pattern) / "cm"))
    bytes += entry.file_size();
  state.counters["bytes"] = static_cast<double>(bytes);
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
}
BENCHMARK(BM_WriteModel)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
