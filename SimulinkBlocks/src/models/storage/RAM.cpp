// The RAM block: an on-chip memory in one of four kinds (ROM, single-port,
// simple dual-port with one write and one read port, true dual-port with two
// ports that each read and write), with the initial output and the
// read-during-write behaviour of each memory block type, and warnings where
// the simulation cannot match the hardware. The contents start blank, from a
// MATLAB array or from an IHEX file.
//
// Ports by kind (the clock enable only with "use_ena"):
//   ROM                0 address, 1 clock enable; output 0 data
//   single-port        0 write data, 1 address, 2 write enable, 3 clock enable
//   simple dual-port   0 write data, 1 read address, 2 write address,
//                      3 write enable, 4 clock enable
//   true dual-port     0, 1, 2 port a's write data, address, write enable,
//                      3, 4, 5 port b's, 6 clock enable; outputs 0 a, 1 b
// Extra port 0 carries the data format, extra port 1 the address format.

#include "models/storage/CIHex.h"
#include "models/storage/storage_common.h"
#include "models/storage/storage_factories.h"

#include <cmath>
#include <memory>

namespace pendric_storage {
namespace {

// Thrown by load_array when the initial array is far too long for the memory. It owns its text, so
// the pointer from what() stays valid as long as the exception does.
class RamException : public std::exception {
public:
  explicit RamException(std::string message_) : message(std::move(message_)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

// The kind is kept in an int32 member, and the switches in update and set_port_indices treat their
// default branch as TRUE_DUAL_PORT. A further kind would need its own case in both.
enum Kind : std::int32_t { ROM = 0, SINGLE_PORT = 1, DUAL_PORT = 2, TRUE_DUAL_PORT = 3 };

// An address input: its value truncated toward zero, in range when below the
// number of words (the whole value is compared, however wide the address
// type).
struct Address {
  // Points into the input list of the current update, so an Address must not be kept beyond that
  // call. The index is 0 when in_range is false; test in_range before using it, or word 0 would be
  // hit by mistake.
  const sc_ufix* value;
  bool in_range;
  std::size_t index;

  // The integer part in decimal, however wide.
  std::string full_text() const {
    // A format with only fraction bits can have an integer word length of 0 or less, which is no
    // valid width for the temporary. One bit is then enough, as such a value is below 1 and prints
    // as 0.
    int iwl = value->iwl() > 0 ? value->iwl() : 1;
    sc_ufix whole(iwl, iwl, sc_dt::SC_TRN, sc_dt::SC_WRAP);
    whole = *value;
    return whole.to_string(sc_dt::SC_DEC);
  }
  // The fixed-point value's decimal text.
  std::string text() const { return value->to_string(sc_dt::SC_DEC); }
};

// A is the address type and T the data type. Results reach the outputs only through the registers:
// update computes a read result and clocks it in, and outputs shows the oldest stage. A result
// therefore appears one enabled cycle after its address, or two with registered outputs.
template <typename A, typename T>
class RAM : public Model {
public:
  // The order matters: the contents must be loaded and the mode, latency and dont_care settled
  // before the registers are built, and preload comes last because it depends on all of them.
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    block_name = params.get_block_name();
    ram_type = params.get_string("ram_type");
    // Text that matches none of the three RAM names selects ROM, so no error is raised for an
    // unknown ram_type.
    mode = ram_type == "SingleRAM" ? SINGLE_PORT : ram_type == "DualRAM" ? DUAL_PORT : ram_type == "TrueDualRAM" ? TRUE_DUAL_PORT : ROM;
    std::int32_t words = params.get_int("numwords");
    // At least one word must exist: preload reads memory[0], and range_text prints numwords - 1.
    if (words < 1) throw std::invalid_argument("numwords>0");
    numwords = static_cast<std::uint64_t>(words);

    // Borrowed from the extra port, not owned. It serves both as the format pattern for the words
    // and registers and as the zero shown for unreadable words, so it has to outlive the model and
    // stay 0 while the model runs.
    data_zero = &port<T>(extra, 0);
    *data_zero = 0;
    data_width = data_zero->wl();
    port<A>(extra, 1) = 0;

    const std::string memory_type = params.get_string("memory_type");
    is_grandram = memory_type == "Grandram";
    is_b144k = memory_type == "B144K";
    is_logram = memory_type == "LOGRAM";
    is_b20k = memory_type == "B20K";
    is_b10k = memory_type == "B10K";
    is_b9k = memory_type == "B9K";
    is_auto = memory_type == "AUTO";

    const std::string init = params.get_string("initialization");
    // 1 loads the IHEX file, 2 the MATLAB array; other text gives 0, a blank memory.
    initialization = init == "From HEX file" ? 1 : init == "From MATLAB array" ? 2 : 0;
    if (is_grandram && initialization != 0) {
      warn(ram_type + ": Cannot use Memory Initialization with Grandram block. "
                      "The memory contents will be set to zero in simulation, Unknown (X) in hardware.");
      initialization = 0;
    }
    // Every word is a copy of the zero value and so takes the data format. This must precede
    // load_array, which assigns into existing words and leaves those beyond the array at zero.
    memory.assign(static_cast<std::size_t>(numwords), *data_zero);
    hex_reader.reset();
    if (initialization == 1) {
      init_file = params.get_string("init_file");
      hex_reader = std::make_unique<CIHex<T>>(init_file, block_name, numwords, *data_zero);
      // A copy, so writes during simulation change memory and leave the reader's words as they
      // were loaded.
      memory = hex_reader->words;
    } else if (initialization == 2) {
      load_array(params.get_vector("init_array"));
    }
    corrupt.assign(static_cast<std::size_t>(numwords), false);

    set_port_indices();
    use_ena = params.get_bool("use_ena");
    if (use_ena) ena_index = mode == ROM ? 1 : mode == SINGLE_PORT ? 3 : mode == DUAL_PORT ? 4 : 6;
    register_outputs = params.get_bool("register_outputs");
    dont_care = false;
    if (mode == DUAL_PORT || mode == TRUE_DUAL_PORT) dont_care = params.get_bool("dont_care");
    // This can switch register_outputs on, so it has to run before the latency is derived from
    // that flag. Afterwards an unregistered simple dual-port LOGRAM is possible only with
    // dont_care.
    if (mode == DUAL_PORT && is_logram && !register_outputs && !dont_care) {
      warn("Dual-Mem " + block_name + ": LOGRAM outputs must be registered if not using DONT_CARE mixed read/write mode.");
      register_outputs = true;
    }
    phase = std::make_unique<ClockPhaseSelector>(params.get_string("ClockPhase"));
    latency = register_outputs ? 2 : 1;
    // True when the first cycle may not clock the memory, either because an enable input exists or
    // because the clock phase starts inactive. It decides which word preload shows first.
    bool g = use_ena || !phase->active();
    ValidEntry<T> reset_entry(*data_zero, !g);
    out_reg_a = std::make_unique<ShiftRegister<ValidEntry<T>>>(latency, reset_entry);
    out_reg_b.reset();
    // Port b's register exists only for the true dual-port kind; in the others the pointer stays
    // null and must not be used.
    if (mode == TRUE_DUAL_PORT) out_reg_b = std::make_unique<ShiftRegister<ValidEntry<T>>>(latency, reset_entry);
    scratch = std::make_unique<ValidEntry<T>>(*data_zero, true);
    preload(g);
  }

  // Ignores the inputs and reads only registers, so the outputs depend on earlier updates and not
  // on the current address.
  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>&,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    show(outputs, 0, *out_reg_a);
    if (mode == TRUE_DUAL_PORT) show(outputs, static_cast<std::size_t>(out_b_index), *out_reg_b);
    return outputs;
  }

  // The enable and the clock phase together gate both writes and output registers. Addresses are
  // still decoded in a disabled cycle, so range warnings can appear then too.
  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    bool ena = !use_ena || control(inputs, static_cast<std::size_t>(ena_index));
    clear_outputs = false;
    cycle_enabled = ena && phase->active();
    write_a = false;
    write_b = false;
    // The kind is tested first because a ROM has no write enable: its index is still -1. In a
    // disabled cycle the write enable is not read at all.
    if (mode != ROM) write_a = cycle_enabled && control(inputs, static_cast<std::size_t>(we_a_index));
    if (mode == TRUE_DUAL_PORT) write_b = cycle_enabled && control(inputs, static_cast<std::size_t>(we_b_index));
    switch (mode) {
    case ROM: rom_cycle(inputs); break;
    case SINGLE_PORT: single_port_cycle(inputs); break;
    case DUAL_PORT: dual_port_cycle(inputs); break;
    default: true_dual_port_cycle(inputs); break;
    }
    // Runs after the memory cycle, since cycle_enabled was taken from the phase before this step.
    phase->advance(ena, clear_outputs);
  }

private:
  // start creates out_reg_a near its end, so a first start that threw on a bad word count or array
  // still counts as not started.
  void started() const { require_started(out_reg_a != nullptr, "RAM"); }

  void set_port_indices() {
    switch (mode) {
    case ROM: addr_a_index = 0; break;
    case SINGLE_PORT:
      data_a_index = 0;
      addr_a_index = 1;
      we_a_index = 2;
      break;
    case DUAL_PORT:
      data_a_index = 0;
      read_addr_index = 1;
      write_addr_index = 2;
      we_a_index = 3;
      break;
    default:
      data_a_index = 0;
      addr_a_index = 1;
      we_a_index = 2;
      data_b_index = 3;
      addr_b_index = 4;
      we_b_index = 5;
      out_b_index = 1;
      break;
    }
  }

  // Copies the array into memory, converting each double to the data format. A short array warns
  // and leaves zeros, a long one warns and is cut, and a grossly long one throws.
  void load_array(const std::vector<double>& values) {
    std::uint64_t n = values.size();
    const std::string head = ram_type + " " + block_name + ": The number of data values specified by the MATLAB expression (" +
                             count32(n) + ") is ";
    if (n < numwords) {
      warn(head + "less than the number of words in the " + ram_type + " (" + count32(numwords) + "). The remaining " +
           count32(numwords - n) + " memory contents will be set to zero.");
    } else if (n > numwords && n >= numwords * numwords && n - numwords > 100) {
      throw RamException(head + "much greater than the number of words in the " + ram_type + " (" + count32(numwords) +
                         "). Please check that the number of values specified by the MATLAB expression is correct.");
    } else if (n > numwords) {
      warn(head + "greater than the number of words in the " + ram_type + " (" + count32(numwords) + "). The " +
           count32(n - numwords) + " extra values will be discarded.");
    }
    std::uint64_t inexact = 0;
    for (std::size_t i = 0; i < std::min(n, numwords); ++i) {
      memory[i] = values[i];
      // Reading the stored word back shows whether the conversion lost anything; such words are
      // kept as converted and only counted for the warning.
      if (memory[i] != values[i]) ++inexact;
    }
    if (inexact >= 1)
      warn(ram_type + " " + block_name + ": " + count32(inexact) +
           " data value(s) specified by the MATLAB expression cannot be expressed exactly in the chosen data type."
           "Data values that cannot be exactly represented are truncated to fit the data type");
  }

  // Whether the word shown before the first read result is zero (else word
  // 0), by memory type and kind; g: the first cycle may be disabled.
  bool preload_zero(bool g) const {
    bool dc = dont_care;
    bool dual_2 = mode == DUAL_PORT && latency == 2;
    bool dual_1 = mode == DUAL_PORT && latency == 1;
    if (mode == TRUE_DUAL_PORT) return g;
    if (is_auto) return g;
    if (mode == ROM) return is_logram ? false : g;
    if (mode == SINGLE_PORT) return is_b144k ? g : false;
    if (is_b9k) return dual_2 ? (g || dc) : false;
    if (is_b10k || is_b144k) return g || dc;
    if (is_b20k) return g;
    if (is_logram) return dual_2 ? (g && !dc) : false;
    // Grandram and no memory type.
    return dual_1 ? false : true;
  }

  // Fills every stage with a valid entry, replacing the reset entries. At latency 2 the zero goes
  // in first and is shown first, and the chosen word follows after one enabled cycle; at latency 1
  // the chosen word is shown at once.
  void preload(bool g) {
    const T& m = preload_zero(g) ? *data_zero : memory[0];
    ValidEntry<T> zero(*data_zero, true), word(m, true);
    bool b = mode == TRUE_DUAL_PORT;
    if (latency == 2) {
      out_reg_a->advance(zero, true, false);
      if (b) out_reg_b->advance(zero, true, false);
    }
    out_reg_a->advance(word, true, false);
    if (b) out_reg_b->advance(word, true, false);
  }

  void show(const std::vector<OSRL_Type*>& outputs, std::size_t index, const ShiftRegister<ValidEntry<T>>& reg) const {
    const ValidEntry<T>& e = reg.output();
    T& out = port<T>(outputs, index);
    // An entry not marked valid shows as zero, whatever value it holds.
    if (e.valid) {
      out = e.value;
    } else {
      out = *data_zero;
    }
  }

  Address address(const std::vector<OSRL_Type*>& inputs, std::int32_t index) const {
    const A& value = port<A>(inputs, static_cast<std::size_t>(index));
    // The range test is done on the double, and the cast to an index only after it passes, because
    // converting a double too large for the integer type is undefined. With 8 words, 5.75 gives
    // index 5, while 8 is out of range.
    double whole = std::trunc(value.to_double());
    bool in_range = whole < static_cast<double>(numwords);
    return Address{&value, in_range, in_range ? static_cast<std::size_t>(whole) : 0};
  }

  std::string range_text() const { return " is out of range (0 to " + unsigned32(numwords - 1) + ")"; }

  // Clocks a read result into an output register (through a scratch entry in
  // the register's format, so that a cycle allocates nothing).
  void clock(ShiftRegister<ValidEntry<T>>& reg, const T& r) {
    // A disabled cycle leaves the whole register untouched, so at latency 2 a result waiting in
    // the first stage is held as well.
    if (!cycle_enabled && !clear_outputs) return;
    scratch->value = r;
    scratch->valid = true;
    reg.advance(*scratch, cycle_enabled, clear_outputs);
  }

  // An address out of range warns and clocks in zero; the memory is not accessed.
  void rom_cycle(const std::vector<OSRL_Type*>& inputs) {
    Address a = address(inputs, addr_a_index);
    if (a.in_range) {
      clock(*out_reg_a, memory[a.index]);
    } else {
      warn("ROM " + block_name + ": address " + a.full_text() + range_text());
      clock(*out_reg_a, *data_zero);
    }
  }

  void single_port_cycle(const std::vector<OSRL_Type*>& inputs) {
    const T& d = port<T>(inputs, static_cast<std::size_t>(data_a_index));
    Address a = address(inputs, addr_a_index);
    if (!a.in_range) warn("Single-Port RAM " + block_name + ": address " + a.full_text() + range_text());
    if (write_a) {
      if (a.in_range) {
        // The write comes before the read, so the output shows the new word as stored in the
        // memory's format. A write out of range changes no word but still passes the input data to
        // the output.
        memory[a.index] = d;
        clock(*out_reg_a, memory[a.index]);
      } else {
        clock(*out_reg_a, d);
      }
    } else {
      clock(*out_reg_a, a.in_range ? memory[a.index] : *data_zero);
    }
  }

  void dual_port_cycle(const std::vector<OSRL_Type*>& inputs) {
    const T& d = port<T>(inputs, static_cast<std::size_t>(data_a_index));
    Address ra = address(inputs, read_addr_index);
    Address wa = address(inputs, write_addr_index);
    if (!ra.in_range) warn("Dual-Port RAM " + block_name + ": read address " + ra.full_text() + range_text());
    if (!wa.in_range) warn("Dual-Port RAM " + block_name + ": write address " + wa.full_text() + range_text());
    bool new_data = is_logram && dont_care;
    // The read sees the old word, unless LOGRAM in DONT_CARE mode.
    T r = *data_zero;
    // r is a copy taken before the write below; a reference would pick up the new word. If word 3
    // holds 7 and 9 is written there, a read of 3 in the same cycle gives 7 and the next one 9.
    if (!new_data && ra.in_range) r = memory[ra.index];
    if (write_a && wa.in_range) memory[wa.index] = d;
    // Both addresses must be in range, because two out-of-range addresses share index 0 and would
    // look like a collision.
    if (write_a && ra.in_range && wa.in_range && ra.index == wa.index) {
      // Only the read result is zeroed here; the write above stands, so a later read returns the
      // new word.
      if (is_grandram) {
        r = *data_zero;
        warn("Dual-Port Grandram " + block_name +
             ": Simultaneously writing and reading the same memory addresss will give Unknown (X) read result output "
             "in hardware, zero in simulation.");
      } else if (dont_care) {
        warn("Dual-Port RAM " + block_name + ": writing while reading to address " + ra.text() +
             " with DONT_CARE option. Output may not match hardware.");
      }
    }
    // For LOGRAM with dont_care the read happens after the write, so a collision returns the new
    // word: 9 in place of 7.
    if (new_data && ra.in_range) r = memory[ra.index];
    clock(*out_reg_a, r);
  }

  // Splits each cycle by whether a write hits an address that both ports use. Without such a
  // collision the ports act independently; with one, the order of clocking and writing decides
  // which word each port sees.
  void true_dual_port_cycle(const std::vector<OSRL_Type*>& inputs) {
    const T& da = port<T>(inputs, static_cast<std::size_t>(data_a_index));
    Address aa = address(inputs, addr_a_index);
    const T& db = port<T>(inputs, static_cast<std::size_t>(data_b_index));
    Address ab = address(inputs, addr_b_index);
    auto head = [this] { return "True Dual-Port RAM " + block_name; };
    if (!aa.in_range) warn(head() + ": a-side address " + aa.full_text() + range_text());
    if (!ab.in_range) warn(head() + ": b-side address " + ab.full_text() + range_text());
    // Out-of-range addresses never count as shared, so the collision branches below can index
    // memory without a further test.
    bool same = aa.in_range && ab.in_range && *aa.value == *ab.value;
    bool ca = write_a && same;
    bool cb = write_b && same;
    // The read results: a memory word, a data input or the zero word.
    const T* ra = data_zero;
    const T* rb = data_zero;
    auto dont_care_warning = [&] {
      if (dont_care)
        warn(head() + ": writing while reading to address " + aa.text() +
             " with DONT_CARE option. Output may not match hardware.");
    };
    // Writes come before reads, so a writing port shows its own new word. The other port cannot be
    // affected, as a write to a shared address goes to one of the later branches.
    if (!ca && !cb) {
      if (write_a && aa.in_range) {
        memory[aa.index] = da;
        // A single write gives the word a known value again and so lifts the mark left by a double
        // write. It happens before the corrupt checks below, which therefore stay silent for a
        // word just written.
        corrupt[aa.index] = false;
      }
      if (write_b && ab.in_range) {
        memory[ab.index] = db;
        corrupt[ab.index] = false;
      }
      if (aa.in_range) {
        // A pointer avoids copying the word; clock copies it into the register before the cycle
        // ends.
        ra = &memory[aa.index];
      } else if (write_a) {
        ra = &da;
      }
      if (ab.in_range) {
        rb = &memory[ab.index];
      } else if (write_b) {
        rb = &db;
      }
      if (aa.in_range && corrupt[aa.index])
        warn(head() + ": a-side reading corrupt RAM data at address " + aa.text() +
             ". Memory contents at this address will be Unknown (X) in hardware.");
      if (ab.in_range && corrupt[ab.index])
        warn(head() + ": b-side reading corrupt RAM data at address " + ab.text() +
             ". Memory contents at this address will be Unknown (X) in hardware.");
      clock(*out_reg_a, *ra);
      clock(*out_reg_b, *rb);
    } else if (ca && cb) {
      // Each port shows its own data, but the word itself becomes zero and is marked. If a writes
      // 5 and b writes 9 to word 2, the outputs get 5 and 9, and later reads of word 2 give 0 with
      // a warning until one port alone writes it.
      clock(*out_reg_a, da);
      clock(*out_reg_b, db);
      memory[ab.index] = *data_zero;
      corrupt[ab.index] = true;
      warn(head() + ": simultaneous a and b side writing to address " + aa.text() +
           ". Memory contents at this address will be Unknown (X) in hardware.");
    } else if (ca) {
      dont_care_warning();
      // Port b reads the old word.
      clock(*out_reg_a, da);
      // Must stay ahead of the write to the same word below, or port b would get the new data.
      clock(*out_reg_b, memory[ab.index]);
      memory[aa.index] = da;
      corrupt[aa.index] = false;
    } else {
      dont_care_warning();
      // The mirror case: port a reads the old word, so this has to precede port b's write.
      clock(*out_reg_a, memory[aa.index]);
      clock(*out_reg_b, db);
      memory[ab.index] = db;
      corrupt[ab.index] = false;
    }
  }

  std::int32_t mode = ROM;
  std::uint64_t numwords = 0;
  std::int32_t data_width = 0;
  // Port positions that do not apply to the chosen kind stay -1. Cast to size_t, that is past the
  // end of any port list, so a mistaken use raises std::out_of_range.
  std::int32_t addr_a_index = -1;
  std::int32_t addr_b_index = -1;
  std::int32_t read_addr_index = -1;
  std::int32_t write_addr_index = -1;
  std::int32_t data_a_index = -1;
  std::int32_t data_b_index = -1;
  std::int32_t we_a_index = -1;
  std::int32_t we_b_index = -1;
  std::int32_t out_b_index = -1;
  std::int32_t ena_index = -1;
  bool use_ena = false;
  bool register_outputs = false;
  std::int32_t latency = 1;
  bool write_a = false;
  bool write_b = false;
  bool cycle_enabled = false;
  bool clear_outputs = false;
  bool dont_care = false;
  bool is_grandram = false;
  bool is_b144k = false;
  bool is_logram = false;
  bool is_b20k = false;
  bool is_b10k = false;
  bool is_b9k = false;
  bool is_auto = false;
  std::int32_t initialization = 0;
  std::string init_file;
  std::string block_name;
  std::string ram_type;
  std::vector<T> memory;
  // One flag per word, set when both true dual-port sides write it in the same cycle. It affects
  // only warnings; the word itself is already zeroed.
  std::vector<bool> corrupt;
  std::unique_ptr<CIHex<T>> hex_reader;
  std::unique_ptr<ShiftRegister<ValidEntry<T>>> out_reg_a;
  std::unique_ptr<ShiftRegister<ValidEntry<T>>> out_reg_b;
  T* data_zero = nullptr;
  std::unique_ptr<ClockPhaseSelector> phase;
  std::unique_ptr<ValidEntry<T>> scratch;
};

// Extra port 1 (the address type, unsigned only) first, then extra port 0
// (the data type); fixed point only.
class RAMFactory : public ModelFactory {
public:
  // The address code is checked first. A signed address passes the descent and is then refused
  // with a type mismatch that names it, but a double for either port raises
  // unrecognised_type_exception, even beside a signed address.
  Model* create(ParamMap&, Blockdex* block) override {
    EPortType data = block->get_extra_port_type(0);
    EPortType address = block->get_extra_port_type(1);
    construct_two_param_model<RAM, first_param_condition<is_unsigned>> construct{{address, data}};
    return recursive_descent(construct);
  }
};

} // namespace

// The caller takes ownership; add holds the pointer until the registry accepts the factory and
// frees it otherwise.
ModelFactory* new_ram_factory() { return new RAMFactory; }

} // namespace pendric_storage
