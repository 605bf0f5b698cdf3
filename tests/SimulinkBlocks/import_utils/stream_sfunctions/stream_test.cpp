// The workspace stream S-functions in simulation-host models: the queue and
// handshake of pdc_ostrel_internal_sMatlab2Stream (depth, hold, ready, the
// request flag) and of pdc_ostrel_internal_sStream2Matlab (valid, stall),
// their sample times, parameter checks and declared sizes.
//
// Steps are counted from 1: value i (from 0) of a source is the input of
// step i + 1, sample i of a recorder the output of step i + 1.

#include "simhost/simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using simhost::Simulation;

const char* const kToStream = "pdc_ostrel_internal_sMatlab2Stream";
const char* const kFromStream = "pdc_ostrel_internal_sStream2Matlab";
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A model with one stream block "m/s", sources on its inputs (double or
// boolean by port) and recorders on its outputs.
class StreamHarness {
public:
  StreamHarness(const char* module, std::vector<std::string> parameters) : model_("m") {
    block_ = &model_.addSFunction("m/s", module, std::move(parameters));
  }
  void drive(int port, std::vector<double> values, bool boolean = false) {
    auto& source = model_.addSource("m/in" + std::to_string(port),
                                    boolean ? simhost::booleanType() : simhost::doubleType(), std::move(values));
    model_.connect(source.out(0), block_->in(port));
  }
  void record(int outputs) {
    for (int port = 0; port < outputs; ++port) {
      recorders_.push_back(&model_.addRecorder("m/out" + std::to_string(port)));
      model_.connect(block_->out(port), recorders_.back()->in(0));
    }
  }
  std::vector<double> values(int port) const { return recorders_.at(static_cast<size_t>(port))->values(); }
  simhost::Model& model() { return model_; }

private:
  simhost::Model model_;
  simhost::SFunctionBlock* block_;
  std::vector<simhost::Recorder*> recorders_;
};

// sMatlab2Stream: data (0), hold (1, boolean), ready (2) in; valid (0) and
// data (1) out.
struct ToStreamRun {
  std::vector<double> valid, shown;
};
ToStreamRun toStream(const std::string& depth, const std::vector<double>& data, const std::vector<double>& hold,
                     const std::vector<double>& ready, int steps) {
  StreamHarness h(kToStream, {"1", depth});
  h.drive(0, data);
  h.drive(1, hold, true);
  h.drive(2, ready);
  h.record(2);
  Simulation sim(h.model());
  EXPECT_TRUE(sim.run(steps)) << sim.errorText();
  return ToStreamRun{h.values(0), h.values(1)};
}

TEST(WorkspaceToStream, HandshakeTimelines) {
  struct Row {
    const char* name;
    std::string depth;
    std::vector<double> data, hold, ready;
    std::vector<double> valid, shown;
  };
  const std::vector<Row> rows = {
      {"depth 0 queues nothing", "0", {10, 20, 30, 40}, {0}, {1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      // Each step shows the value taken in the step before.
      {"ready from step 1", "4", {10, 20, 30, 40, 50}, {0}, {1}, {0, 1, 1, 1, 1}, {0, 10, 20, 30, 40}},
      {"ready not-a-number", "4", {10, 20, 30}, {0}, {kNaN}, {0, 1, 1}, {0, 10, 20}},
      // Ready 0 in step 1: step 2 shows nothing, its update removes 10
      // unseen, step 3 shows 20.
      {"ready from step 2", "4", {10, 20, 30}, {0}, {0, 1}, {0, 0, 1, 1}, {0, 0, 20, 30}},
      // Hold appends nothing while ready still removes.
      {"hold", "4", {1, 2, 3, 4, 5, 6}, {0, 0, 1, 1, 1, 0}, {0, 0, 0, 1, 1, 1},
       {0, 0, 0, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 0, 6}},
      // A full queue drops the step's value: depth 2 keeps 1 and 2.
      {"full queue", "2", {1, 2, 3, 4, 5}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 2, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ToStreamRun run = toStream(row.depth, row.data, row.hold, row.ready, static_cast<int>(row.valid.size()));
    EXPECT_EQ(run.valid, row.valid);
    EXPECT_EQ(run.shown, row.shown);
  }
}

TEST(WorkspaceToStream, DepthParameter) {
  // Steps 1 to 6 offer 1 to 6 with ready 0; step 7 sets ready (removing the
  // front unseen) and hold. Steps 8 on show what the depth let in after the
  // first value.
  struct Row {
    std::string depth;
    std::vector<double> shown; // steps 8 to 12
  };
  const std::vector<Row> rows = {
      {"inf", {2, 3, 4, 5, 6}}, {"6", {2, 3, 4, 5, 6}}, {"4", {2, 3, 4, 0, 0}}, {"4.9", {2, 3, 4, 0, 0}},
      {"1", {0, 0, 0, 0, 0}},   {"0", {0, 0, 0, 0, 0}}, {"-3", {0, 0, 0, 0, 0}}, {"nan", {0, 0, 0, 0, 0}},
      {"-inf", {0, 0, 0, 0, 0}}, {"1e30", {2, 3, 4, 5, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("depth " + row.depth);
    const std::vector<double> off(6, 0.0);
    std::vector<double> hold(off), ready(off);
    hold.push_back(1);
    ready.push_back(1);
    const ToStreamRun run = toStream(row.depth, {1, 2, 3, 4, 5, 6}, hold, ready, 12);
    const std::vector<double> shown(run.shown.begin() + 7, run.shown.end());
    EXPECT_EQ(shown, row.shown);
  }
}

TEST(StreamToWorkspace, AValueAcceptedInOneStepIsShownInTheNext) {
  struct Row {
    const char* name;
    std::vector<double> data, valid, stall;
    std::vector<double> ready, shown, shownValid;
  };
  const std::vector<Row> rows = {
      {"valid in steps 1 and 2", {11, 22, 33, 44}, {1, 1, 0, 0}, {0}, {1, 1, 1, 1}, {0, 11, 22, 0}, {0, 1, 1, 0}},
      {"not-a-number is valid", {11, 22, 33}, {kNaN, 0, 0}, {0}, {1, 1, 1}, {0, 11, 0}, {0, 1, 0}},
      // Ready follows stall alone, not the queue.
      {"stall", {11, 22, 33, 44}, {1, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 11, 0, 33}, {0, 1, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StreamHarness h(kFromStream, {"1"});
    h.drive(0, row.data);
    h.drive(1, row.valid);
    h.drive(2, row.stall, true);
    h.record(3);
    Simulation sim(h.model());
    ASSERT_TRUE(sim.run(static_cast<int>(row.ready.size()))) << sim.errorText();
    EXPECT_EQ(h.values(0), row.ready);
    EXPECT_EQ(h.values(1), row.shown);
    EXPECT_EQ(h.values(2), row.shownValid);
  }
}

TEST(StreamSFunctions, SampleTimes) {
  // A driver at sample time 2: a negative parameter inherits it.
  struct Row {
    std::string parameter;
    double period; // the block's resolved sample time
  };
  for (const char* module : {kToStream, kFromStream}) {
    for (const Row& row : {Row{"-5", 2}, Row{"-1", 2}, Row{"-inf", 2}, Row{"3", 3}, Row{"0", 0}, Row{"4", 4}}) {
      SCOPED_TRACE(std::string(module) + " " + row.parameter);
      std::vector<std::string> p = {row.parameter};
      if (module == std::string(kToStream)) p.push_back("4");
      StreamHarness h(module, p);
      h.drive(0, {1});
      simhost::Model& m = h.model();
      auto& source = static_cast<simhost::Source&>(*m.find("m/in0"));
      source.sampleTime(2);
      Simulation sim(m);
      ASSERT_TRUE(sim.compile()) << sim.errorText();
      EXPECT_EQ(sim.block("m/s").sampleTime(), row.period);
    }
    // Not-a-number reaches the host, which refuses it.
    std::vector<std::string> p = {"nan"};
    if (module == std::string(kToStream)) p.push_back("4");
    StreamHarness h(module, p);
    Simulation sim(h.model());
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), "block 'm/s' has the sample time nan, which is not valid");
  }
}

TEST(StreamSFunctions, ParameterChecks) {
  struct Row {
    const char* module;
    std::vector<std::string> parameters;
    std::string error;
  };
  const std::vector<Row> rows = {
      {kToStream, {"[]", "4"}, "Variables aren't defined."},
      {kToStream, {"1", "[]"}, "Variables aren't defined."},
      {kFromStream, {"[]"}, "Variables aren't defined."},
      {kToStream, {"1"}, "block 'm/s': the S-function 'pdc_ostrel_internal_sMatlab2Stream' expects 2 parameters, but 1 was given"},
      {kToStream, {"1", "2", "3"}, "block 'm/s': the S-function 'pdc_ostrel_internal_sMatlab2Stream' expects 2 parameters, but 3 were given"},
      {kFromStream, {"1", "2"}, "block 'm/s': the S-function 'pdc_ostrel_internal_sStream2Matlab' expects 1 parameter, but 2 were given"},
  };
  for (const Row& row : rows) {
    simhost::Model m("m");
    m.addSFunction("m/s", row.module, row.parameters);
    Simulation sim(m);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), row.error);
  }
}

TEST(StreamSFunctions, DeclaredSizesAndUntunableParameters) {
  struct Row {
    const char* module;
    std::vector<std::string> parameters;
    std::vector<std::string> inputTypes, outputTypes;
    std::vector<bool> feedthrough;
    int pwork;
  };
  const std::vector<Row> rows = {
      {kToStream, {"1", "4"}, {"double", "boolean", "double"}, {"double", "double"}, {true, true, false}, 2},
      {kFromStream, {"1"}, {"double", "double", "boolean"}, {"double", "double", "boolean"}, {false, false, true}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.module);
    simhost::Model m("m");
    m.addSFunction("m/s", row.module, row.parameters);
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    const simhost::CompiledBlock b = sim.block("m/s");
    ASSERT_EQ(b.numInputs(), static_cast<int>(row.inputTypes.size()));
    ASSERT_EQ(b.numOutputs(), static_cast<int>(row.outputTypes.size()));
    for (int i = 0; i < b.numInputs(); ++i) {
      EXPECT_EQ(b.input(i).dataTypeName, row.inputTypes[static_cast<size_t>(i)]) << i;
      EXPECT_EQ(b.input(i).directFeedthrough, row.feedthrough[static_cast<size_t>(i)]) << i;
      EXPECT_EQ(b.input(i).width, 1);
    }
    for (int i = 0; i < b.numOutputs(); ++i) {
      EXPECT_EQ(b.output(i).dataTypeName, row.outputTypes[static_cast<size_t>(i)]) << i;
      EXPECT_EQ(b.output(i).width, 1);
    }
    EXPECT_EQ(b.numPWork(), row.pwork);
    ASSERT_TRUE(sim.start()) << sim.errorText();
    EXPECT_FALSE(sim.setDialogParameter("m/s", 0, "7"));
    EXPECT_EQ(sim.errorText(), "block 'm/s': dialog parameter 0 is not tunable and cannot change while the simulation runs");
    EXPECT_TRUE(sim.terminate());
  }
}

} // namespace
