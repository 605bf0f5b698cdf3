// The single-clock FIFO block: a FifoBuffer behind the model interface. All
// outputs are registered: outputs shows the state that the last update left.
//
// Ports: input 0 the data word, 1 the read request, 2 the write request, 3
// the synchronous clear (only with "use_sclr"); output 0 q, 1 full, 2 empty,
// 3 used words; extra port 0 holds the data output register, whose format is
// the format in which words are stored.

#include "models/storage/storage_common.h"
#include "models/storage/storage_factories.h"

#include "blockdex/FifoBuffer.h"

#include <memory>

namespace pendric_storage {
namespace {

template <typename T, typename U>
class FIFO : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    numwords = params.get_int("numwords");
    if (numwords <= 0) throw std::invalid_argument("numwords > 0");
    showahead_mode = params.get_bool("showahead_mode");
    use_les_only = params.get_bool("use_les_only");
    use_sclr = params.get_bool("use_sclr");
    if (use_sclr) sclr_index = 3;
    // A one-word store in a memory block in show-ahead mode takes a second
    // word it has no room for and loses it: refused.
    if (numwords == 1 && showahead_mode && !use_les_only)
      throw std::invalid_argument("FIFO " + params.get_block_name() +
                                  ": a FIFO of one word (\"numwords\" 1) in show-ahead mode (\"showahead_mode\" on) "
                                  "in a memory block (\"use_les_only\" off) would lose words; use two or more words "
                                  "or logic only");
    output_value = &port<T>(extra, 0);
    *output_value = 0;
    buffer = std::make_unique<FifoBuffer<T>>(numwords, output_value, showahead_mode, use_les_only);
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>&,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    port<T>(outputs, 0) = *output_value;
    port<U>(outputs, 1) = buffer->full ? 1 : 0;
    port<U>(outputs, 2) = buffer->empty ? 1 : 0;
    port<U>(outputs, 3) = buffer->used_words;
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    const T& value = port<T>(inputs, 0);
    bool read = control(inputs, 1);
    bool write = control(inputs, 2);
    bool clear = use_sclr && control(inputs, static_cast<std::size_t>(sclr_index));
    buffer->clock(value, read, write, clear);
  }

private:
  void started() const { require_started(buffer != nullptr, "FIFO"); }

  bool use_sclr = false;
  std::int32_t sclr_index = -1;
  std::int32_t numwords = 0;
  bool showahead_mode = false;
  bool use_les_only = false;
  T* output_value = nullptr;
  std::unique_ptr<FifoBuffer<T>> buffer;
};

// Input 0 selects the data type; output 3 (used words) must be unsigned.
class FIFOFactory : public ModelFactory {
public:
  Model* create(ParamMap&, Blockdex* block) override {
    EPortType used_words = block->get_output_port_type(3);
    EPortType data = block->get_input_port_type(0);
    construct_two_param_model<FIFO, second_param_condition<is_unsigned>> construct{{data, used_words}};
    return recursive_descent_floating(construct);
  }
};

} // namespace

ModelFactory* new_fifo_factory() { return new FIFOFactory; }

} // namespace pendric_storage
