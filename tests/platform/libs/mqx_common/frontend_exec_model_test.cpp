// The execution model of a generated model, driven as the buffer blocks
// drive one, against the model's own cycle.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "frontend_support.h"
#include "mqx_common/exec_model_adapter.h"
#include "mqx_common/messages.h"
#include "simulation/c_model_class.h"
#include "simulation/transcript.h"

namespace frontend_exec_test {

using frontend::SignalScope;
using frontend::unitNamed;
using frontend::linesOf;
using frontend::captured;
using frontend::UnitModel;

// One instance: its page, the twin model run by Execute, the inputs.
struct Instance {
  std::string path;
  std::unique_ptr<UnitModel> twin;
  std::mt19937_64 random;
};

class MqxExecutionModel : public ::testing::Test {
protected:
  MqxExecutionModel() {
    options.clockFrequencyMHz = 400.0;
    model = frontend::streamModel(&options, "stream", 2);
    model->Make();
  }
  // One cycle of an instance: the input group written and run, then the
  // output groups run and read; the twin runs the same inputs. Compares
  // the outputs and the stimulus records.
  void cycle(simulation::ExecutionModel& em, Instance& in) {
    simulation::InOutLocations* input = em.getInOut("stream/xIn");
    ASSERT_NE(input, nullptr);
    const std::vector<long> values{static_cast<long>(in.random() % 2), static_cast<long>(in.random() % 256),
                                   static_cast<long>(in.random() % 4096) - 2048, static_cast<long>(in.random() % 64)};
    CInOutBase* twinIn = unitNamed(*in.twin, "xIn");
    for (std::size_t k = 0; k < values.size(); ++k) {
      mpz_class v = values[k];
      ASSERT_EQ(em.getLocationExists(input, static_cast<unsigned>(k)), simulation::ExecutionModel::LOOKUP_OK);
      em.write(input, static_cast<unsigned>(k), v.get_mpz_t());
      twinIn->setValue(static_cast<int>(k), v.get_mpz_t());
    }
    em.executeSteps(input);
    in.twin->Execute();
    EXPECT_EQ(captured([&](std::FILE* f) { em.writeStimulusRecord(f, input); }),
              captured([&](std::FILE* f) { twinIn->writeStimulusRecord(f); }));
    for (const char* name : {"qOut", "gp"}) {
      simulation::InOutLocations* output = em.getInOut(std::string("stream/") + name);
      ASSERT_NE(output, nullptr) << name;
      em.executeSteps(output);
      CInOutBase* twinOut = unitNamed(*in.twin, name);
      const std::vector<CFuncUnit::Port*>& ports = twinOut->getSignalPorts();
      ASSERT_EQ(output->getPortCount(), ports.size());
      for (std::size_t k = 0; k < ports.size(); ++k) {
        mpz_class v;
        em.read(output, static_cast<unsigned>(k), v.get_mpz_t());
        ASSERT_EQ(v, frontend::portValue(twinOut->getValue(static_cast<int>(k)), ports[k]))
            << in.path << " " << name << " port " << k;
      }
      EXPECT_EQ(captured([&](std::FILE* f) { em.writeStimulusRecord(f, output); }),
                captured([&](std::FILE* f) { twinOut->writeStimulusRecord(f); }));
    }
  }

  SignalScope signals;
  CModelOptions options{true};
  std::unique_ptr<UnitModel> model;
};

TEST_F(MqxExecutionModel, GroupsStepsAndPagesFollowTheModel) {
  EXPECT_EQ(model->GetExecutionModel(), nullptr) << "nothing attaches one by itself";
  model->AttachExecutionModel();
  simulation::ExecutionModel* em = model->GetExecutionModel();
  ASSERT_NE(em, nullptr);
  EXPECT_TRUE(em->isCycleAccurate());
  EXPECT_EQ(em->getName(), "stream");
  // One group per interface unit, named by its unique path, in the unit's
  // signal order with the ports' widths.
  ASSERT_EQ(em->getInOutMap().size(), 3u);
  simulation::InOutLocations* input = em->getInOut("stream/xIn");
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->m_isInput);
  ASSERT_EQ(input->getPortCount(), 4u);
  EXPECT_EQ(input->m_ports[0].getName(), "O_VALID");
  EXPECT_EQ(input->m_ports[2].getName(), "x");
  const std::vector<int> widths{1, 8, 12, 6};
  for (unsigned k = 0; k < 4; ++k)
    EXPECT_EQ(em->getLocationInfo(static_cast<unsigned>(input->m_ports[k].getLocation()))->width, widths[k]);
  EXPECT_FALSE(em->getInOut("stream/qOut")->m_isInput);
  EXPECT_TRUE(em->outputDepends("stream/qOut", "stream/xIn"));

  // Two instances on two pages, interleaved, each like its own model.
  std::vector<Instance> instances;
  for (int i = 0; i < 2; ++i) {
    Instance in;
    in.path = "top/instance" + std::to_string(i);
    in.twin = frontend::streamModel(&options, "stream", 2);
    in.twin->Make();
    in.twin->Reset();
    in.random.seed(static_cast<unsigned>(40 + i));
    instances.push_back(std::move(in));
  }
  const int label = simulation::ExecutionModel::getUniqueSimLabel();
  for (int c = 0; c < 25; ++c)
    for (Instance& in : instances) {
      em->initStorage(in.path, label);
      cycle(*em, in);
    }
  EXPECT_EQ(em->getPageCount(), 2);
  // A new run label starts the page from reset.
  const int again = simulation::ExecutionModel::getUniqueSimLabel();
  instances[0].twin->Reset();
  for (int c = 0; c < 6; ++c) {
    em->initStorage(instances[0].path, again);
    cycle(*em, instances[0]);
  }
  // Making the model again drops the execution model.
  model->Make();
  EXPECT_EQ(model->GetExecutionModel(), nullptr);
}

TEST_F(MqxExecutionModel, TheStepIsNoCppModelText) {
  model->AttachExecutionModel();
  simulation::ExecutionModel* em = model->GetExecutionModel();
  em->initStorage("top/only", simulation::ExecutionModel::getUniqueSimLabel());
  // The transcript names the class and the model.
  struct Names : TranscriptionStep {
    void putName(const std::string& name) override { names.push_back(name); }
    void putAddressIn(int) override {}
    void putAddressOut(int) override {}
    void putParam(const simulation::MPZ&, const simulation::MPZ&) override {}
    void putParam(const std::string&, const simulation::MPZ&) override {}
    void putParam(const std::string&, long long) override {}
    void putParam(const std::string&, unsigned int) override {}
    void putParam(const std::string&, int) override {}
    std::vector<std::string> names;
  } transcript;
  em->transcribe(transcript);
  EXPECT_NE(std::find(transcript.names.begin(), transcript.names.end(), "class mqx::CModelCycleStep"),
            transcript.names.end());
  EXPECT_NE(std::find(transcript.names.begin(), transcript.names.end(), "stream"), transcript.names.end());
  // The C++ model writer meets the step and stops with the keyed error.
  simulation::cmodel::Config config;
  config.classNameFormat = "%s";
  config.functionNameFormat = "f%s";
  simulation::cmodel::Class cls(config);
  try {
    cls.Build(*em);
    ADD_FAILURE() << "the model was written as C++";
  } catch (const OSRLAException& e) {
    EXPECT_EQ(e.getId(), "MQX_EXECUTION_MODEL_NOT_WRITABLE");
    EXPECT_NE(e.getMessage().find("'stream'"), std::string::npos) << e.getMessage();
  }
  // Attaching on an unmade model is a keyed error.
  std::unique_ptr<UnitModel> unmade = frontend::streamModel(&options, "unmade", 1);
  EXPECT_THROW(unmade->AttachExecutionModel(), OSRLAException);
}

} // namespace frontend_exec_test
