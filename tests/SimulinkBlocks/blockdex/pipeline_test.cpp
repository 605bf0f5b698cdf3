// The model bases and their pipelines, with small models of each base written
// here: the timing edge cases, seeded random streams of enable and resets
// against a plain model of the timing rules, the freeing of every stage
// value, and the refusals.

#include "blockdex/blockdex.h"
#include "test_setup.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <typeinfo>

namespace {

using blockdex_test::CountingSetup;
using blockdex_test::fixedPort;

// Inputs: data (16-bit signed), enable, synchronous reset, asynchronous reset
// (one unsigned bit each). Parameters: "depth", "controls" (whether the three
// control inputs are used), "pattern" (PhaseSelectedModel).
struct Params : ParamMap {
  int depth = 1;
  bool controls = true;
  std::string pattern;
  bool get_bool(const std::string& name) const override {
    if (name == "controls") return controls;
    throw undefined_param_exception(name);
  }
  double get_double(const std::string& name) const override { throw undefined_param_exception(name); }
  std::string get_string(const std::string& name) const override {
    if (name == "pattern") return pattern;
    throw undefined_param_exception(name);
  }
  int get_int(const std::string& name) const override {
    if (name == "depth") return depth;
    throw undefined_param_exception(name);
  }
  std::vector<double> get_vector(const std::string& name) const override { throw undefined_param_exception(name); }
  int get_port_type(const std::string& name) const override { throw undefined_param_exception(name); }
  int get_number_of_inputs() const override { return 4; }
  int get_number_of_outputs() const override { return 1; }
  MutableParamMap* create_mutable() const override { return nullptr; }
  std::string get_block_name() const override { return "test/block"; }
};

// out = data, counting the calls.
class SimpleModel : public SimplePipelinedModel {
public:
  int computed = 0;
  int resets = 0;
  int do_start(const ParamMap& params, const std::vector<OSRL_Type*>&, const ModelPortSetup&) override {
    if (params.get_bool("controls")) {
      enable_port = 1;
      sync_reset_port = 2;
      async_reset_port = 3;
    }
    return params.get_int("depth");
  }
  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    ++computed;
    *outputs[0] = *inputs[0];
  }
  void do_reset() override { ++resets; }
  std::int32_t currentDepth() const { return depth; }
  std::uint64_t outputCount() const { return output_count; }
};

class PhaseModel : public PhaseSelectedModel {
public:
  int computed = 0;
  int do_start(const ParamMap& params, std::string& pattern, const std::vector<OSRL_Type*>&) override {
    if (params.get_bool("controls")) {
      enable_port = 1;
      sync_reset_port = 2;
      async_reset_port = 3;
    }
    pattern = params.get_string("pattern");
    return params.get_int("depth");
  }
  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    ++computed;
    *outputs[0] = *inputs[0];
  }
};

// Outputs: out[0] = data, out[1 + i] = stage i of the input pipeline (data
// port); synchronous_clear writes -7 everywhere. Inputs: data, enable, clear.
class FeedModel : public FeedthroughAndPipelinedModel {
public:
  int clears = 0;
  int do_start(const ParamMap& params, const std::vector<OSRL_Type*>&, const ModelPortSetup&) override {
    if (params.get_bool("controls")) {
      enable_port = 1;
      clear_port = 2;
    }
    return params.get_int("depth");
  }
  void do_outputs(const std::vector<OSRL_Type*>& inputs, PipelineAccessor* pipeline,
                  const std::vector<OSRL_Type*>& outputs) override {
    *outputs[0] = *inputs[0];
    if (!pipeline) return;
    for (std::size_t i = 0; i < pipeline->size(); ++i) *outputs[1 + i] = *pipeline->at(static_cast<int>(i))[0];
  }
  void synchronous_clear(const std::vector<OSRL_Type*>& outputs) override {
    ++clears;
    for (OSRL_Type* v : outputs) *v = -7.0;
  }
};

// The ports and values of one model under test, made through the setup as a
// driver makes them.
struct Rig {
  explicit Rig(int outputs = 1, int controls = 3) {
    setup.inputs.push_back(fixedPort(16, 16, true));
    for (int i = 0; i < controls; ++i) setup.inputs.push_back(fixedPort(1, 1, false));
    for (int i = 0; i < outputs; ++i) setup.outputs.push_back(fixedPort(16, 16, true));
    setup.add_input_port_types(in);
    setup.add_output_port_types(out);
    for (OSRL_Type* v : out) *v = 99.0;
  }
  ~Rig() {
    setup.delete_input_port_types(in);
    setup.delete_output_port_types(out);
  }
  void set(double data, bool enable = true, bool sync = false, bool async = false) {
    *in[0] = data;
    bool controls[] = {enable, sync, async};
    for (std::size_t i = 1; i < in.size(); ++i) *in[i] = controls[i - 1] ? 1.0 : 0.0;
  }
  CountingSetup setup;
  std::vector<OSRL_Type*> in;
  std::vector<OSRL_Type*> out;
};

double first(const std::vector<OSRL_Type*>& values) { return values.at(0)->toDouble(); }

// ------------------------------------------------------------ edge cases

TEST(SimplePipelinedModel, DepthZeroComputesIntoTheDriversVector) {
  Rig rig;
  Params params;
  params.depth = 0;
  SimpleModel model;
  model.start(params, rig.out, rig.setup, {});
  rig.set(5, true, true, false);
  const auto& returned = model.outputs(rig.in, rig.out);
  EXPECT_EQ(&returned, &rig.out);
  EXPECT_EQ(first(returned), 5.0);
  model.update(rig.in);
  EXPECT_EQ(model.resets, 0) << "update does nothing at depth 0, also with a reset";
  EXPECT_EQ(model.computed, 1);
}

TEST(SimplePipelinedModel, DepthOneAndTwo) {
  for (int depth : {1, 2}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    Rig rig;
    Params params;
    params.depth = depth;
    SimpleModel model;
    model.start(params, rig.out, rig.setup, {});
    EXPECT_EQ(model.currentDepth(), depth);
    EXPECT_EQ(model.outputCount(), 1u);
    std::vector<double> seen;
    for (int t = 1; t <= 5; ++t) {
      rig.set(10 * t);
      const auto& returned = model.outputs(rig.in, rig.out);
      if (t == 1) {
        EXPECT_EQ(&returned, &rig.out) << "the first step returns the driver's vector";
      }
      seen.push_back(first(returned));
      model.update(rig.in);
    }
    std::vector<double> expected = depth == 1 ? std::vector<double>{99, 10, 20, 30, 40}
                                              : std::vector<double>{99, 0, 10, 20, 30};
    EXPECT_EQ(seen, expected);
  }
}

TEST(SimplePipelinedModel, AsynchronousResetAndDisabledSteps) {
  Rig rig;
  Params params;
  params.depth = 2;
  SimpleModel model;
  model.start(params, rig.out, rig.setup, {});
  for (int t = 1; t <= 3; ++t) {
    rig.set(t);
    model.outputs(rig.in, rig.out);
    model.update(rig.in);
  }
  // Held disabled, the pipeline stays where it is.
  rig.set(50, false);
  double held = first(model.outputs(rig.in, rig.out));
  model.update(rig.in);
  EXPECT_EQ(first(model.outputs(rig.in, rig.out)), held);
  model.update(rig.in);
  EXPECT_EQ(model.computed, 3);

  rig.set(60, true, false, true);
  const auto& returned = model.outputs(rig.in, rig.out);
  EXPECT_EQ(&returned, &rig.out);
  EXPECT_EQ(first(returned), 0.0);
  model.update(rig.in);
  EXPECT_EQ(model.resets, 1);
  rig.set(70);
  EXPECT_EQ(first(model.outputs(rig.in, rig.out)), 0.0) << "after a reset the outputs read 0";
  model.update(rig.in);
  EXPECT_EQ(first(model.outputs(rig.in, rig.out)), 0.0);
  model.update(rig.in);
  EXPECT_EQ(first(model.outputs(rig.in, rig.out)), 70.0);
}

TEST(PhaseSelectedModel, Patterns) {
  struct Row {
    std::string pattern;
    std::vector<int> computingSteps;  // of the first nine enabled steps
  };
  const Row rows[] = {
      {"101", {2, 4, 5, 7, 8}},  // first step inactive, then phases 1 0 1 1 0 1 ...
      {"0", {}},
      {"1", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"x", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"011", {3, 4, 6, 7, 9}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("pattern \"" + row.pattern + "\"");
    Rig rig;
    Params params;
    params.pattern = row.pattern;
    PhaseModel model;
    model.start(params, rig.out, rig.setup, {});
    std::vector<int> computing;
    for (int t = 1; t <= 9; ++t) {
      rig.set(t);
      model.outputs(rig.in, rig.out);
      int before = model.computed;
      model.update(rig.in);
      if (model.computed > before) computing.push_back(t);
    }
    EXPECT_EQ(computing, row.computingSteps);
  }
}

TEST(PhaseSelectedModel, DepthZeroKeepsThePhaseSelector) {
  Rig rig;
  Params params;
  params.depth = 0;
  PhaseModel model;
  model.start(params, rig.out, rig.setup, {});
  rig.set(4);
  EXPECT_EQ(&model.outputs(rig.in, rig.out), &rig.out);
  EXPECT_EQ(first(rig.out), 4.0);
  model.update(rig.in);
  EXPECT_EQ(model.computed, 1);
}

TEST(FeedthroughAndPipelinedModel, ClearAndPipelineAccess) {
  Rig rig(3, 2);
  Params params;
  params.depth = 2;
  FeedModel model;
  model.start(params, rig.out, rig.setup, {});
  rig.set(1);
  EXPECT_EQ(&model.outputs(rig.in, rig.out), &rig.out);
  EXPECT_EQ(first(rig.out), 1.0) << "computed at every step";
  model.update(rig.in);
  rig.set(2, true, true);  // clear asserted in this update
  model.outputs(rig.in, rig.out);
  model.update(rig.in);
  rig.set(3);
  model.outputs(rig.in, rig.out);
  EXPECT_EQ(model.clears, 1) << "synchronous_clear replaces do_outputs after a clear";
  EXPECT_EQ(first(rig.out), -7.0);
  model.update(rig.in);
  rig.set(4);
  model.outputs(rig.in, rig.out);
  EXPECT_EQ(rig.out[0]->toDouble(), 4.0);
  // Stage i is the input pushed (i + 1) modulo depth pushes ago.
  EXPECT_EQ(rig.out[1]->toDouble(), 0.0);
  EXPECT_EQ(rig.out[2]->toDouble(), 3.0);
  model.update(rig.in);
}

TEST(InputsPipeline, RestrictionsAndRangeCheck) {
  Rig rig(1, 2);
  InputsPipeline pipeline(rig.setup, 2);
  EXPECT_EQ(pipeline.size(), 2u);
  std::vector<OSRL_Type*> shorter(rig.in.begin(), rig.in.end() - 1);
  try {
    pipeline.push(shorter);
    ADD_FAILURE() << "a vector of another size was pushed";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "ins.size() == data[start]->size()");
  }
  EXPECT_EQ(pipeline.current, 0u) << "nothing pushed";
  EXPECT_NO_THROW(pipeline.at(0));
  EXPECT_NO_THROW(pipeline.at(1));
  for (int outside : {2, -3}) {
    try {
      pipeline.at(outside);
      ADD_FAILURE() << "at(" << outside << ") answered";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
  }
  rig.set(8);
  pipeline.push(rig.in);
  EXPECT_EQ(pipeline.get(1)[0]->toDouble(), 8.0);
  pipeline.clear();
  EXPECT_EQ(pipeline.get(1)[0]->toDouble(), 0.0);
  EXPECT_THROW(InputsPipeline(rig.setup, 0), std::invalid_argument);
}

TEST(ModelBases, ControlInputsMustBeUnsigned) {
  Rig rig;
  Params params;
  SimpleModel model;
  model.start(params, rig.out, rig.setup, {});
  // The data input (signed) read as the enable.
  struct Misread : SimpleModel {
    int do_start(const ParamMap&, const std::vector<OSRL_Type*>&, const ModelPortSetup&) override {
      enable_port = 0;
      return 1;
    }
  } misread;
  misread.start(params, rig.out, rig.setup, {});
  rig.set(1);
  EXPECT_THROW(misread.update(rig.in), std::bad_cast);
  // An absent control value is no OSRL_Unsigned either.
  std::vector<OSRL_Type*> absent = rig.in;
  absent[3] = nullptr;
  EXPECT_THROW(model.outputs(absent, rig.out), std::bad_cast);
}

// A negative depth is refused: the model stays unstarted instead of running
// with no pipeline.
TEST(ModelBases, NegativeDepthIsRefused) {
  Rig rig(3, 3);
  Params params;
  params.depth = -2;
  SimpleModel simple;
  PhaseModel phase;
  FeedModel feed;
  std::vector<Model*> models = {&simple, &phase, &feed};
  for (Model* model : models) {
    SCOPED_TRACE(typeid(*model).name());
    try {
      model->start(params, rig.out, rig.setup, {});
      ADD_FAILURE() << "started";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("-2"), std::string::npos) << e.what();
    }
    rig.set(1);
    EXPECT_THROW(model->outputs(rig.in, rig.out), std::logic_error);
    EXPECT_THROW(model->update(rig.in), std::logic_error);
  }
  EXPECT_THROW(simple.outputs(rig.in, rig.out), std::logic_error) << "never started at all";
}

// Every stage value goes back through the setup when the model is started
// again or destroyed.
TEST(ModelBases, StageValuesAreFreedThroughTheSetup) {
  Rig rig(2, 3);
  long own = rig.setup.live;
  Params params;
  {
    SimpleModel simple;
    params.depth = 3;
    simple.start(params, rig.out, rig.setup, {});
    EXPECT_EQ(rig.setup.live, own + 3 * 2);
    params.depth = 1;
    simple.start(params, rig.out, rig.setup, {});
    EXPECT_EQ(rig.setup.live, own + 2);
    params.depth = 0;
    simple.start(params, rig.out, rig.setup, {});
    EXPECT_EQ(rig.setup.live, own);
    params.depth = 2;
    simple.start(params, rig.out, rig.setup, {});
  }
  EXPECT_EQ(rig.setup.live, own);
  {
    PhaseModel phase;
    params.depth = 4;
    phase.start(params, rig.out, rig.setup, {});
    EXPECT_EQ(rig.setup.live, own + 4 * 2);
    params.depth = 2;
    phase.start(params, rig.out, rig.setup, {});
    EXPECT_EQ(rig.setup.live, own + 2 * 2);
  }
  EXPECT_EQ(rig.setup.live, own);
  {
    FeedModel feed;
    params.depth = 3;
    feed.start(params, rig.out, rig.setup, {});
    EXPECT_EQ(rig.setup.live, own + 3 * 4);
    feed.start(params, rig.out, rig.setup, {});
    EXPECT_EQ(rig.setup.live, own + 3 * 4);
  }
  EXPECT_EQ(rig.setup.live, own);
}

// ------------------------------------------------- random streams

struct Controls {
  bool enable, sync, async;
  double data;
};

Controls draw(std::mt19937& random) {
  std::uniform_int_distribution<int> percent(0, 99), data(-30000, 30000);
  return {percent(random) < 75, percent(random) < 8, percent(random) < 5, double(data(random))};
}

// The timing of SimplePipelinedModel on a plain queue: the outputs of a step
// are the front of a queue of depth values; an enabled step appends the value
// computed from its inputs and drops the front; a reset empties it to zeros;
// an asynchronous reset also reads zeros in its own step.
TEST(SimplePipelinedModel, RandomStreamsAgainstAQueue) {
  std::mt19937 random(7);
  for (int depth = 0; depth <= 4; ++depth) {
    for (bool controls : {false, true}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + (controls ? " with controls" : " without controls"));
      Rig rig;
      Params params;
      params.depth = depth;
      params.controls = controls;
      SimpleModel model;
      model.start(params, rig.out, rig.setup, {});
      std::deque<double> queue(static_cast<std::size_t>(depth), 0.0);
      if (depth > 0) queue.front() = 99.0;
      for (int t = 0; t < 400; ++t) {
        Controls c = draw(random);
        if (!controls) c.enable = true, c.sync = c.async = false;
        rig.set(c.data, c.enable, c.sync, c.async);
        double expected = c.async ? 0.0 : depth == 0 ? c.data : queue.front();
        ASSERT_EQ(first(model.outputs(rig.in, rig.out)), expected) << "step " << t;
        model.update(rig.in);
        if (depth == 0) continue;
        if (c.sync || c.async) {
          std::fill(queue.begin(), queue.end(), 0.0);
        } else if (c.enable) {
          queue.pop_front();
          queue.push_back(c.data);
        }
      }
    }
  }
}

// PhaseSelectedModel: as above, appending only on active phases. A step is
// active when the pattern is always active, or when it is the k-th enabled
// step since the start or the last reset (k from 0) and k >= 1 and flag
// (k - 1) modulo the pattern's length is set.
TEST(PhaseSelectedModel, RandomStreamsAgainstAQueue) {
  std::mt19937 random(11);
  for (const std::string pattern : {"", "1", "0", "10", "101", "0110", "1x0"}) {
    for (int depth = 1; depth <= 3; ++depth) {
      SCOPED_TRACE("pattern \"" + pattern + "\", depth " + std::to_string(depth));
      Rig rig;
      Params params;
      params.depth = depth;
      params.pattern = pattern;
      PhaseModel model;
      model.start(params, rig.out, rig.setup, {});
      bool always = pattern.empty() || (pattern.size() == 1 && pattern[0] != '0');
      std::deque<double> queue(static_cast<std::size_t>(depth), 0.0);
      queue.front() = 99.0;
      long k = 0;
      for (int t = 0; t < 400; ++t) {
        Controls c = draw(random);
        rig.set(c.data, c.enable, c.sync, c.async);
        double expected = c.async ? 0.0 : queue.front();
        ASSERT_EQ(first(model.outputs(rig.in, rig.out)), expected) << "step " << t;
        model.update(rig.in);
        if (c.sync || c.async) {
          std::fill(queue.begin(), queue.end(), 0.0);
          k = 0;
          continue;
        }
        if (!c.enable) continue;
        bool active = always || (k >= 1 && pattern[static_cast<std::size_t>((k - 1) % long(pattern.size()))] != '0');
        ++k;
        if (active) {
          queue.pop_front();
          queue.push_back(c.data);
        }
      }
    }
  }
}

// FeedthroughAndPipelinedModel: the last depth pushed inputs, most recent
// first; stage i is the one pushed (i + 1) modulo depth pushes ago.
TEST(FeedthroughAndPipelinedModel, RandomStreamsAgainstAHistory) {
  std::mt19937 random(13);
  for (int depth = 0; depth <= 3; ++depth) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    Rig rig(1 + depth, 2);
    Params params;
    params.depth = depth;
    FeedModel model;
    model.start(params, rig.out, rig.setup, {});
    std::deque<double> history(static_cast<std::size_t>(depth), 0.0);
    bool clearing = false;
    for (int t = 0; t < 400; ++t) {
      Controls c = draw(random);
      rig.set(c.data, c.enable, c.sync);
      const auto& out = model.outputs(rig.in, rig.out);
      if (clearing) {
        for (OSRL_Type* v : out) ASSERT_EQ(v->toDouble(), -7.0) << "step " << t;
      } else {
        ASSERT_EQ(out[0]->toDouble(), c.data);
        for (int i = 0; i < depth; ++i)
          ASSERT_EQ(out[1 + i]->toDouble(), history[static_cast<std::size_t>((i + 1) % depth)])
              << "step " << t << ", stage " << i;
      }
      model.update(rig.in);
      clearing = c.sync;
      if (depth == 0) continue;
      if (clearing) {
        std::fill(history.begin(), history.end(), 0.0);
      } else if (c.enable) {
        history.pop_back();
        history.push_front(c.data);
      }
    }
  }
}

TEST(PhaseSelector, StartsPastTheEnd) {
  PhaseSelector selector("101");
  EXPECT_FALSE(selector.always);
  EXPECT_EQ(selector.pattern, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(selector.position, 3u);
  EXPECT_FALSE(selector.is_active());
  selector.next_phase(true, false);
  EXPECT_TRUE(selector.active());
  selector.advance(false, false);
  EXPECT_EQ(selector.position, 0u) << "a disabled step leaves the position";
  selector.step(true, false);
  selector.step(true, false);
  selector.step(true, false);
  EXPECT_EQ(selector.position, 0u) << "from the last flag to the first";
  selector.step(false, true);
  EXPECT_EQ(selector.position, 3u);
  ClockPhaseSelector always("7");
  EXPECT_TRUE(always.always);
  EXPECT_TRUE(always.active());
}

} // namespace
