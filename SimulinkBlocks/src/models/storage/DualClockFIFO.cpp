// The dual-clock FIFO block: a write side and a read side on two clocks,
// with the registers such a memory has in hardware. Pointers count modulo
// "numwords" + 1; each reaches the other clock domain through its own
// register and a three-stage synchroniser; each domain has registered status
// outputs (empty, full, used words). The words themselves wait in a queue;
// the pointer logic decides when a write or a read is accepted.
//
// A domain has a clock edge in a step exactly when its request input has a
// value in that step: the write domain with input 1, the read domain with
// input 2.
//
// Ports: input 0 the data word, 1 the write request, 2 the read request, 3 the
// asynchronous clear (with "use_user_aclr"); output 0 q, then the enabled ones
// of rdempty, rdfull, wrempty, wrfull, wrusedw, rdusedw, numbered from 1 in
// this order; extra port 0 a value of the data type (reset value and format
// of q), extra port 1 one of the used-words type.

#include "models/storage/storage_common.h"
#include "models/storage/storage_factories.h"

#include <memory>

namespace pendric_storage {
namespace {

// A register of `depth` stages between its input and its output (depth 0: one
// stage that is both). A value assigned to the input reaches the output after
// `depth` advances.
template <typename X>
class DelayLine {
public:
  DelayLine(std::int32_t depth_, const X& value)
      : depth(depth_), reset_value(value), stages(static_cast<std::size_t>(depth_ > 0 ? depth_ + 1 : 1), value) {}
  DelayLine(const DelayLine&) = delete;
  DelayLine& operator=(const DelayLine&) = delete;

  // The newest stage.
  X& input() { return stages[newest]; }
  // The reset value while a clear is in force (depth > 0), else the oldest
  // stage.
  const X& output(bool clear = false) const {
    if (clear && depth > 0) return reset_value;
    return stages[oldest()];
  }
  // A clear loads every stage with the reset value; otherwise a stage holding
  // the reset value enters at the input end and the oldest stage leaves.
  void advance(bool clear) {
    if (depth <= 0) return;
    if (clear) {
      reset();
    } else {
      newest = oldest();
      stages[newest] = reset_value;
    }
  }
  void reset() {
    for (X& stage : stages) stage = reset_value;
  }

  const std::int32_t depth;
  const X reset_value;

private:
  std::size_t oldest() const { return (newest + stages.size() - 1) % stages.size(); }

  std::deque<X> stages;
  // The ring runs from the newest stage towards the oldest at newest - 1.
  std::size_t newest = 0;
};

template <typename T, typename U>
class DualClockFIFO : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    data_zero = &port<T>(extra, 0);
    *data_zero = 0;
    usedw_zero = &port<U>(extra, 1);
    *usedw_zero = 0;

    numwords = params.get_int("numwords");
    if (numwords <= 3) throw std::invalid_argument("numwords > 3");
    use_user_aclr = params.get_bool("use_user_aclr");
    use_rdusedw = params.get_bool("use_rdusedw");
    use_rdempty = params.get_bool("use_rdempty");
    use_rdfull = params.get_bool("use_rdfull");
    use_wrusedw = params.get_bool("use_wrusedw");
    use_wrempty = params.get_bool("use_wrempty");
    use_wrfull = params.get_bool("use_wrfull");
    showahead_mode = params.get_bool("showahead_mode");
    params.get_bool("use_les_only");
    read_accepted = false;
    write_accepted = false;
    clear_pending = false;

    if (use_user_aclr) aclr_index = 3;
    std::int32_t n = 0;
    auto number = [&n](bool used, std::int32_t& index) {
      if (used) index = ++n;
    };
    number(use_rdempty, rdempty_index);
    number(use_rdfull, rdfull_index);
    number(use_wrempty, wrempty_index);
    number(use_wrfull, wrfull_index);
    number(use_wrusedw, wrusedw_index);
    number(use_rdusedw, rdusedw_index);

    wr_ptr = std::make_unique<DelayLine<int>>(1, 0);
    rd_ptr = std::make_unique<DelayLine<int>>(1, 0);
    wr_ptr_sync = std::make_unique<DelayLine<int>>(3, 0);
    rd_ptr_sync = std::make_unique<DelayLine<int>>(3, 0);
    wrusedw_reg = std::make_unique<DelayLine<U>>(1, *usedw_zero);
    wrfull_reg = std::make_unique<DelayLine<bool>>(1, false);
    wrempty_reg = std::make_unique<DelayLine<bool>>(1, true);
    rdusedw_reg = std::make_unique<DelayLine<U>>(2, *usedw_zero);
    rdfull_reg = std::make_unique<DelayLine<bool>>(1, false);
    rdempty_reg = std::make_unique<DelayLine<bool>>(1, true);
    q_reg = std::make_unique<DelayLine<T>>(showahead_mode ? 0 : 1, *data_zero);
    // The reset pointers count no word: words of an earlier run go too.
    storage.clear();
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    element_count(inputs, 3);
    if (outputs.empty()) throw std::out_of_range(kSubscriptError);
    bool clear = asynchronous_clear(inputs) || clear_pending;
    if (clear) {
      read_accepted = false;
      write_accepted = false;
      storage.clear();
    }
    // (The two sides' acceptance is worked out again by update before it is
    // used; the outputs read registers and the queue only.)
    if (outputs[0]) {
      T& q = value_of<T>(*outputs[0]);
      if (showahead_mode && !storage.empty()) {
        q = storage.front();
      } else {
        q = q_reg->output(clear);
      }
    }
    flag(outputs, use_rdempty, rdempty_index, rdempty_reg->output(clear));
    flag(outputs, use_rdfull, rdfull_index, rdfull_reg->output(clear));
    flag(outputs, use_wrempty, wrempty_index, wrempty_reg->output(clear));
    flag(outputs, use_wrfull, wrfull_index, wrfull_reg->output(clear));
    count(outputs, use_wrusedw, wrusedw_index, wrusedw_reg->output(clear));
    count(outputs, use_rdusedw, rdusedw_index, rdusedw_reg->output(clear));
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    element_count(inputs, 3);
    bool write_edge = inputs[1] != nullptr;
    bool read_edge = inputs[2] != nullptr;
    bool aclr = asynchronous_clear(inputs);
    bool clear = aclr || clear_pending;
    clear_pending = aclr;
    if (clear) {
      // An asynchronous clear needs no clock edge: the registers of both
      // domains, the output register among them, take their reset values
      // whether or not their clock has an edge in this step, so that no
      // pointer counts a word that the clear removed.
      read_accepted = false;
      write_accepted = false;
      storage.clear();
      for (auto* line : {wr_ptr.get(), rd_ptr.get(), wr_ptr_sync.get(), rd_ptr_sync.get()}) line->reset();
      for (auto* line : {wrfull_reg.get(), wrempty_reg.get(), rdfull_reg.get(), rdempty_reg.get()}) line->reset();
      wrusedw_reg->reset();
      rdusedw_reg->reset();
      if (q_reg->depth > 0) q_reg->reset();
      return;
    }
    write_side(inputs, write_edge);
    read_side(inputs, read_edge);
    advance_write_domain(write_edge, false);
    advance_read_domain(read_edge, false);
    store_written_word(inputs, write_edge);
    load_read_word(read_edge);
    if (read_edge && q_reg->depth > 0) q_reg->advance(false);
  }

private:
  void started() const { require_started(q_reg != nullptr, "DualClockFIFO"); }

  void element_count(const std::vector<OSRL_Type*>& inputs, std::size_t n) const {
    if (inputs.size() < n) throw std::out_of_range(kSubscriptError);
  }

  bool asynchronous_clear(const std::vector<OSRL_Type*>& inputs) const {
    if (!use_user_aclr) return false;
    if (static_cast<std::size_t>(aclr_index) >= inputs.size()) throw std::out_of_range(kSubscriptError);
    OSRL_Type* value = inputs[static_cast<std::size_t>(aclr_index)];
    return value && value_of<sc_ufix>(*value) != 0;
  }

  static bool request(const std::vector<OSRL_Type*>& inputs, std::size_t i) {
    return value_of<sc_ufix>(*inputs[i]) != 0;
  }

  void flag(const std::vector<OSRL_Type*>& outputs, bool used, std::int32_t index, bool value) const {
    if (!used) return;
    if (static_cast<std::size_t>(index) >= outputs.size()) throw std::out_of_range(kSubscriptError);
    if (OSRL_Type* out = outputs[static_cast<std::size_t>(index)]) value_of<sc_ufix>(*out) = value ? 1 : 0;
  }

  void count(const std::vector<OSRL_Type*>& outputs, bool used, std::int32_t index, const U& value) const {
    if (!used) return;
    if (static_cast<std::size_t>(index) >= outputs.size()) throw std::out_of_range(kSubscriptError);
    if (OSRL_Type* out = outputs[static_cast<std::size_t>(index)]) value_of<sc_ufix>(*out) = value;
  }

  std::uint32_t inc(std::uint32_t p) const { return (p + 1) % (static_cast<std::uint32_t>(numwords) + 1); }
  std::uint32_t used(std::uint32_t w, std::uint32_t r) const {
    return w >= r ? w - r : static_cast<std::uint32_t>(numwords) - r + w + 1;
  }

  void write_side(const std::vector<OSRL_Type*>& inputs, bool edge) {
    std::uint32_t w = static_cast<std::uint32_t>(wr_ptr->output());
    std::uint32_t r = static_cast<std::uint32_t>(rd_ptr_sync->output());
    wrusedw_reg->input() = used(w, r);
    write_accepted = edge && !wrfull_reg->output() && request(inputs, 1);
    if (write_accepted) w = inc(w);
    wrempty_reg->input() = w == r;
    wrfull_reg->input() = inc(w) == r;
    wr_ptr->input() = static_cast<int>(w);
    rd_ptr_sync->input() = rd_ptr->output();
  }

  void read_side(const std::vector<OSRL_Type*>& inputs, bool edge) {
    std::uint32_t w = static_cast<std::uint32_t>(wr_ptr_sync->output());
    std::uint32_t r = static_cast<std::uint32_t>(rd_ptr->output());
    read_accepted = edge && !rdempty_reg->output() && request(inputs, 2);
    if (read_accepted) r = inc(r);
    rdusedw_reg->input() = used(w, r);
    rdempty_reg->input() = r == w;
    rdfull_reg->input() = inc(w) == r;
    rd_ptr->input() = static_cast<int>(r);
    wr_ptr_sync->input() = wr_ptr->output();
  }

  void advance_write_domain(bool edge, bool clear) {
    if (!edge) return;
    wr_ptr->advance(clear);
    rd_ptr_sync->advance(clear);
    wrusedw_reg->advance(clear);
    wrempty_reg->advance(clear);
    wrfull_reg->advance(clear);
  }

  void advance_read_domain(bool edge, bool clear) {
    if (!edge) return;
    rd_ptr->advance(clear);
    wr_ptr_sync->advance(clear);
    rdusedw_reg->advance(clear);
    rdempty_reg->advance(clear);
    rdfull_reg->advance(clear);
  }

  void store_written_word(const std::vector<OSRL_Type*>& inputs, bool edge) {
    if (!edge || !write_accepted) return;
    storage.push_back(port<T>(inputs, 0));
    if (showahead_mode) q_reg->input() = storage.front();
  }

  void load_read_word(bool edge) {
    if (!edge) return;
    if (showahead_mode && !storage.empty()) q_reg->input() = storage.front();
    if (read_accepted) {
      if (storage.empty()) throw std::runtime_error("Internal error: popping item off zero-length FIFO");
      if (!showahead_mode) q_reg->input() = storage.front();
      storage.pop_front();
    } else {
      q_reg->input() = q_reg->output();
    }
  }

  std::int32_t aclr_index = -1;
  std::int32_t rdfull_index = -1;
  std::int32_t rdempty_index = -1;
  std::int32_t rdusedw_index = -1;
  std::int32_t wrfull_index = -1;
  std::int32_t wrempty_index = -1;
  std::int32_t wrusedw_index = -1;
  bool use_user_aclr = false;
  bool use_rdusedw = false;
  bool use_rdempty = false;
  bool use_rdfull = false;
  bool use_wrusedw = false;
  bool use_wrempty = false;
  bool use_wrfull = false;
  std::int32_t numwords = 0;
  bool showahead_mode = false;
  T* data_zero = nullptr;
  U* usedw_zero = nullptr;
  std::deque<T> storage;
  std::unique_ptr<DelayLine<int>> wr_ptr;
  std::unique_ptr<DelayLine<int>> rd_ptr;
  bool read_accepted = false;
  bool write_accepted = false;
  std::unique_ptr<DelayLine<int>> wr_ptr_sync;
  std::unique_ptr<DelayLine<int>> rd_ptr_sync;
  std::unique_ptr<DelayLine<U>> wrusedw_reg;
  std::unique_ptr<DelayLine<bool>> wrfull_reg;
  std::unique_ptr<DelayLine<bool>> wrempty_reg;
  std::unique_ptr<DelayLine<U>> rdusedw_reg;
  std::unique_ptr<DelayLine<bool>> rdfull_reg;
  std::unique_ptr<DelayLine<bool>> rdempty_reg;
  std::unique_ptr<DelayLine<T>> q_reg;
  bool clear_pending = false;
};

// Input 0 selects the data type; extra port 1 (the used-words type) must be
// unsigned.
class DualClockFIFOFactory : public ModelFactory {
public:
  Model* create(ParamMap&, Blockdex* block) override {
    EPortType used_words = block->get_extra_port_type(1);
    EPortType data = block->get_input_port_type(0);
    construct_two_param_model<DualClockFIFO, second_param_condition<is_unsigned>> construct{{data, used_words}};
    return recursive_descent_floating(construct);
  }
};

} // namespace

ModelFactory* new_dual_clock_fifo_factory() { return new DualClockFIFOFactory; }

} // namespace pendric_storage
