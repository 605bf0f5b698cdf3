#pragma once
// Block models and the bases that own the timing the block models share: an
// output pipeline with enable and resets, the same with a repeating pattern of
// active clock phases, and a pipeline of past inputs with enable and clear.
//
// The driver calls start once, then per step outputs and after it update.
// Every vector holds one value pointer per port, in port order; the driver
// owns the vectors and their values, made and freed through the block's
// ModelPortSetup, which must outlive the model (the pipelines free their
// values through it).

#include "blockdex/osrl_type.h"
#include "blockdex/param_map.h"
#include "blockdex/port_setup.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Blockdex;

class Model {
public:
  // Does nothing by default.
  virtual void start(const ParamMap& params, std::vector<OSRL_Type*>& outputs, const ModelPortSetup& setup,
                     const std::vector<OSRL_Type*>& extra);
  // The vector that holds this step's output values; by default the outputs
  // vector.
  virtual const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                                 const std::vector<OSRL_Type*>& outputs);
  // Does nothing by default.
  virtual void update(const std::vector<OSRL_Type*>& inputs);
  virtual ~Model() = 0;
};

// Makes the models of one block model; registered with register_model_factory.
class ModelFactory {
public:
  // A new model owned by the caller.
  virtual Model* create(ParamMap& params, Blockdex* block) = 0;
  virtual ~ModelFactory();
};

// An output pipeline of depth + 1 stages. Stage 0 is the driver's outputs
// vector (not owned); stages 1 to depth are new values made by the setup,
// freed through it when the pipeline is destroyed. Null values (ports whose
// values are made elsewhere) are skipped.
class Pipeline {
public:
  Pipeline(std::vector<OSRL_Type*>& outputs, const ModelPortSetup& setup, int depth);
  virtual ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Stage count.
  std::vector<OSRL_Type*>& read_stage();
  // Stage count - 1, or the last stage when count is 0.
  std::vector<OSRL_Type*>& write_stage();
  // count := (count + 1) modulo the number of stages.
  void advance();
  // Every value of every stage except stage count := 0.0.
  void clear();

  std::size_t count = 0;
  const ModelPortSetup* setup;
  std::vector<std::vector<OSRL_Type*>*> stages;
};

// Read access to a pipeline of past inputs.
class PipelineAccessor {
public:
  // The number of stages.
  virtual std::size_t size() const = 0;
  // The stage at index current - i - 1 (plus the number of stages when that
  // is negative); unchecked.
  virtual std::vector<OSRL_Type*>& get(int i) = 0;
  // The same with a range check: std::out_of_range "invalid vector<T>
  // subscript" for an index outside the stages.
  virtual std::vector<OSRL_Type*>& at(int i) = 0;
  virtual ~PipelineAccessor();
};

// depth stages of input values made by the setup.
class InputsPipeline : public PipelineAccessor {
public:
  InputsPipeline(const ModelPortSetup& setup, int depth);
  ~InputsPipeline() override;
  InputsPipeline(const InputsPipeline&) = delete;
  InputsPipeline& operator=(const InputsPipeline&) = delete;

  std::size_t size() const override;
  std::vector<OSRL_Type*>& get(int i) override;
  std::vector<OSRL_Type*>& at(int i) override;

  // current := (current + 1) modulo depth, then every value of stage current
  // takes the corresponding input (slot-3 assignment; a null on either side
  // is skipped). An inputs vector of another size than a stage is a
  // programming error: std::logic_error.
  void push(const std::vector<OSRL_Type*>& inputs);
  // Every value of every stage := 0.0.
  void clear();

  const ModelPortSetup* setup;
  std::vector<std::vector<OSRL_Type*>> data;
  std::size_t current = 0;
};

// A repeating pattern of active clock phases. The empty pattern, or one
// character other than '0', is always active; any other pattern has one flag
// per character ('0' inactive, anything else active). The position starts
// past the last flag: unless always active, the first enabled step after
// construction or a reset is inactive and the following enabled steps read
// the flags from the first on, cyclically.
class PhaseSelector {
public:
  explicit PhaseSelector(const std::string& pattern);

  bool is_active() const;
  // A reset puts the position past the last flag; otherwise an enabled step
  // moves it on by one, from past the last flag (or from the last flag) to
  // the first; a disabled step leaves it.
  void step(bool enabled, bool reset);

  // The same operations under the names the block models use.
  void next_phase(bool enabled, bool reset) { step(enabled, reset); }
  bool active() const { return is_active(); }
  void advance(bool enabled, bool reset) { step(enabled, reset); }

  bool always;
  std::vector<bool> pattern;
  std::size_t position;
};

// The storage models' name for the phase selector.
using ClockPhaseSelector = PhaseSelector;

// A model whose computed outputs pass through an output pipeline of the depth
// that do_start returns, with optional enable, synchronous reset and
// asynchronous reset inputs (index -1: absent). A control input must hold an
// OSRL_Unsigned (std::bad_cast otherwise) and is asserted when not 0.
class SimplePipelinedModel : public Model {
public:
  SimplePipelinedModel();
  ~SimplePipelinedModel() override;

  // std::invalid_argument when do_start returns a negative depth.
  void start(const ParamMap& params, std::vector<OSRL_Type*>& outputs, const ModelPortSetup& setup,
             const std::vector<OSRL_Type*>& extra) override;
  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override;
  void update(const std::vector<OSRL_Type*>& inputs) override;

  virtual void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) = 0;
  virtual void do_reset();
  // Sets every value to 0.0.
  virtual void do_async_reset(const std::vector<OSRL_Type*>& outputs);
  // Reads the parameters, sets the control indices and returns the depth.
  virtual int do_start(const ParamMap& params, const std::vector<OSRL_Type*>& extra, const ModelPortSetup& setup) = 0;

protected:
  std::int32_t depth;
  std::uint64_t output_count;
  std::int32_t enable_port;
  std::int32_t sync_reset_port;
  std::int32_t async_reset_port;
  std::unique_ptr<Pipeline> pipeline;
};

// As SimplePipelinedModel, with a pattern of active clock phases that
// do_start writes: the pipeline moves only on active phases.
class PhaseSelectedModel : public Model {
public:
  PhaseSelectedModel();
  ~PhaseSelectedModel() override;

  void start(const ParamMap& params, std::vector<OSRL_Type*>& outputs, const ModelPortSetup& setup,
             const std::vector<OSRL_Type*>& extra) override;
  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override;
  void update(const std::vector<OSRL_Type*>& inputs) override;

  virtual void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) = 0;
  virtual int do_start(const ParamMap& params, std::string& pattern, const std::vector<OSRL_Type*>& extra) = 0;
  virtual void do_async_reset(const std::vector<OSRL_Type*>& outputs);

protected:
  std::int32_t depth;
  std::int32_t enable_port;
  std::int32_t sync_reset_port;
  std::int32_t async_reset_port;
  std::unique_ptr<PhaseSelector> phase_selector;
  std::unique_ptr<Pipeline> pipeline;
};

// A model that computes its outputs at every step from the inputs and a
// pipeline of past inputs (none for depth 0), with optional enable and
// synchronous clear inputs.
class FeedthroughAndPipelinedModel : public Model {
public:
  FeedthroughAndPipelinedModel();
  ~FeedthroughAndPipelinedModel() override;

  void start(const ParamMap& params, std::vector<OSRL_Type*>& outputs, const ModelPortSetup& setup,
             const std::vector<OSRL_Type*>& extra) override;
  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override;
  void update(const std::vector<OSRL_Type*>& inputs) override;

  virtual void do_outputs(const std::vector<OSRL_Type*>& inputs, PipelineAccessor* pipeline,
                          const std::vector<OSRL_Type*>& outputs) = 0;
  // Does nothing by default.
  virtual void synchronous_clear(const std::vector<OSRL_Type*>& outputs);
  virtual int do_start(const ParamMap& params, const std::vector<OSRL_Type*>& extra, const ModelPortSetup& setup) = 0;

protected:
  std::int32_t depth;
  std::uint64_t output_count;
  std::int32_t enable_port;
  std::int32_t clear_port;
  bool enabled;
  bool clearing;
  std::unique_ptr<InputsPipeline> input_pipeline;
};
