// The model driver of the harness, its port descriptions and value access.

#include "blockdex_testing.h"

#include "matlab/host.h"

#include <filesystem>
#include <stdexcept>

#include <dlfcn.h>

namespace blockdex::testing {

namespace {

// Raised by the add operations of CountingBlock and lowered by its delete operations, so a test
// can compare it before and after a driver's lifetime to find values left behind.
std::size_t gLiveValues = 0;

// Null entries stand for ports without a value of their own and are not counted. Entries before
// from are skipped.
std::size_t countValues(const std::vector<OSRL_Type*>& values, std::size_t from = 0) {
  std::size_t n = 0;
  for (std::size_t i = from; i < values.size(); ++i) n += values[i] != nullptr;
  return n;
}

// Returns a reference into the value itself, so writing through it changes the port. A null
// pointer fails both casts and ends in the exception.
sc_dt::sc_fxnum& numberOf(OSRL_Type* value) {
  if (auto* s = dynamic_cast<OSRL_Signed*>(value)) return s->value;
  if (auto* u = dynamic_cast<OSRL_Unsigned*>(value)) return u->value;
  throw std::invalid_argument("not a real fixed-point value");
}

PortDesc fixed(EPortType kind, int wl, int iwl, sc_dt::sc_q_mode q, sc_dt::sc_o_mode o) {
  PortDesc d;
  d.kind = kind;
  d.wl = wl;
  d.iwl = iwl;
  d.q = q;
  d.o = o;
  return d;
}

} // namespace

std::string blockModuleDir() {
  Dl_info info{};
  // dladdr returns 0 on failure, unlike most C calls.
  if (dladdr(reinterpret_cast<void*>(&set_dll_path), &info) == 0 || !info.dli_fname)
    throw std::runtime_error("cannot find the framework's library");
  std::filesystem::path library = std::filesystem::canonical(info.dli_fname);
  return (library.parent_path() / "blocks").string();
}

Blockdex::PortInfo PortDesc::info(const std::string& name) const {
  Blockdex::PortInfo port;
  port.name = name;
  port.type_from_outside = outside;
  port.is_double = kind == PORT_DOUBLE || kind == PORT_DOUBLE_COMPLEX;
  port.is_complex = kind == PORT_UFIX_COMPLEX || kind == PORT_SFIX_COMPLEX || kind == PORT_DOUBLE_COMPLEX;
  port.is_signed = kind == PORT_SFIX || kind == PORT_SFIX_COMPLEX;
  // bwl takes the integer bits and bwr the fraction bits: wl 8 with iwl 3 gives 3 and 5. An iwl
  // above wl gives a negative bwr, for example 4 - 6 = -2. Double and outside ports keep the
  // defaults of PortInfo.
  if (!port.is_double && !outside) {
    port.bwl = iwl;
    port.bwr = wl - iwl;
  }
  port.overflow_mode = o;
  port.quantization_mode = q;
  port.sample_time = 1.0;
  return port;
}

PortDesc ufix(int wl, int iwl, sc_dt::sc_q_mode q, sc_dt::sc_o_mode o) { return fixed(PORT_UFIX, wl, iwl, q, o); }
PortDesc sfix(int wl, int iwl, sc_dt::sc_q_mode q, sc_dt::sc_o_mode o) { return fixed(PORT_SFIX, wl, iwl, q, o); }
PortDesc ufixComplex(int wl, int iwl, sc_dt::sc_q_mode q, sc_dt::sc_o_mode o) {
  return fixed(PORT_UFIX_COMPLEX, wl, iwl, q, o);
}
PortDesc sfixComplex(int wl, int iwl, sc_dt::sc_q_mode q, sc_dt::sc_o_mode o) {
  return fixed(PORT_SFIX_COMPLEX, wl, iwl, q, o);
}
PortDesc dbl() { return fixed(PORT_DOUBLE, 0, 0, sc_dt::SC_TRN, sc_dt::SC_WRAP); }
PortDesc dblComplex() { return fixed(PORT_DOUBLE_COMPLEX, 0, 0, sc_dt::SC_TRN, sc_dt::SC_WRAP); }
PortDesc control() { return ufix(1, 1); }
// The kind stays PORT_UFIX, so info() reports such a port as neither double, complex nor signed.
PortDesc outside() {
  PortDesc d;
  d.outside = true;
  return d;
}

double asDouble(const OSRL_Type* value) {
  if (!value) throw std::invalid_argument("no value");
  if (auto* c = dynamic_cast<const OSRL_Double_Complex*>(value)) return c->real;
  if (auto* c = dynamic_cast<const OSRL_Signed_Complex*>(value)) return c->real.to_double();
  if (auto* c = dynamic_cast<const OSRL_Unsigned_Complex*>(value)) return c->real.to_double();
  return value->toDouble();
}

mpz_class asRaw(const OSRL_Type* value) {
  if (!value) throw std::invalid_argument("no value");
  // The cast is needed because numberOf also serves setRaw, which writes; here the number is only
  // read.
  const sc_dt::sc_fxnum& number = numberOf(const_cast<OSRL_Type*>(value));
  mpz_class raw = 0;
  int wl = number.wl();
  // Builds the unsigned reading from the top bit down: the bits 1101 pass through 1, 3, 6 and 13.
  for (int i = wl - 1; i >= 0; --i) {
    raw <<= 1;
    if (number[i]) raw += 1;
  }
  // A set top bit of a signed value means the unsigned reading is 2^wl too large: 1101 in four
  // bits becomes 13 - 16 = -3.
  if (value->isSigned() && number[wl - 1]) {
    mpz_class span;
    mpz_ui_pow_ui(span.get_mpz_t(), 2, static_cast<unsigned long>(wl));
    raw -= span;
  }
  return raw;
}

void setRaw(OSRL_Type* value, const mpz_class& raw) {
  sc_dt::sc_fxnum& number = numberOf(value);
  // mpz_tstbit reads a negative integer as two's complement with endless sign bits, so -3 sets
  // 1101 in four bits. Bits above the width are never looked at: 19 is stored as 0011.
  for (int i = 0; i < number.wl(); ++i) number[i] = mpz_tstbit(raw.get_mpz_t(), static_cast<mp_bitcnt_t>(i)) != 0;
}

// A null value matches none of the casts and raises the same exception as a value that is not
// complex.
std::complex<double> asComplex(const OSRL_Type* value) {
  if (auto* c = dynamic_cast<const OSRL_Double_Complex*>(value)) return {c->real, c->imag};
  if (auto* c = dynamic_cast<const OSRL_Signed_Complex*>(value)) return {c->real.to_double(), c->imag.to_double()};
  if (auto* c = dynamic_cast<const OSRL_Unsigned_Complex*>(value))
    return {c->real.to_double(), c->imag.to_double()};
  throw std::invalid_argument("not a complex value");
}

std::size_t liveValues() { return gLiveValues; }

// The driver's block: a Blockdex without Java peer whose add and delete
// operations count the values they make and free.
class ModelDriver::CountingBlock : public Blockdex {
public:
  explicit CountingBlock(const std::string& name) : Blockdex(name.c_str(), nullptr) {}

  void add_input_port_types(std::vector<OSRL_Type*>& values) const override {
    counted(values, [&] { Blockdex::add_input_port_types(values); });
  }
  void add_output_port_types(std::vector<OSRL_Type*>& values) const override {
    counted(values, [&] { Blockdex::add_output_port_types(values); });
  }
  void add_extra_port_types(std::vector<OSRL_Type*>& values) const {
    counted(values, [&] { Blockdex::add_extra_port_types(values); });
  }
  void delete_input_port_types(const std::vector<OSRL_Type*>& values) const override {
    // Counted before the base operation gets the pointers, while they can still be inspected.
    gLiveValues -= countValues(values);
    Blockdex::delete_input_port_types(values);
  }
  void delete_output_port_types(const std::vector<OSRL_Type*>& values) const override {
    gLiveValues -= countValues(values);
    Blockdex::delete_output_port_types(values);
  }
  void delete_extra_port_types(const std::vector<OSRL_Type*>& values) const {
    gLiveValues -= countValues(values);
    Blockdex::delete_extra_port_types(values);
  }

private:
  // Runs an add operation and counts only what it appended: a vector growing from 2 to 5 entries
  // with one new null adds 2. When the operation throws, the values already appended are counted
  // too, because the caller still holds them and deletes them later; otherwise that delete would
  // take the unsigned counter below zero.
  template <typename Add>
  static void counted(std::vector<OSRL_Type*>& values, Add&& add) {
    std::size_t before = values.size();
    try {
      add();
    } catch (...) {
      gLiveValues += countValues(values, before);
      throw;
    }
    gLiveValues += countValues(values, before);
  }
};

ModelDriver::ModelDriver(const std::string& library, const std::string& modelName, PlainParamMap params,
                         std::vector<PortDesc> inputs, std::vector<PortDesc> outputs, std::vector<PortDesc> extras,
                         const std::string& directory)
    : params_(std::move(params)), host_(std::make_unique<matlab::Host>()),
      block_(std::make_unique<CountingBlock>(params_.get_block_name())) {
  // A negative count means the test set no port counts, so they follow the descriptions. Counts
  // set by the test are kept, even if they differ.
  if (params_.get_number_of_inputs() < 0)
    params_.ports(static_cast<int>(inputs.size()), static_cast<int>(outputs.size()));
  auto describe = [](const std::vector<PortDesc>& descriptions, const char* prefix) {
    std::vector<Blockdex::PortInfo> ports;
    for (std::size_t i = 0; i < descriptions.size(); ++i)
      ports.push_back(descriptions[i].info(prefix + std::to_string(i + 1)));
    return ports;
  };
  // The port records must be in place before the factory and the add operations below work on this
  // block.
  block_->inputs = describe(inputs, "in");
  block_->outputs = describe(outputs, "out");
  block_->extras = describe(extras, "extra");
  block_->input_count = static_cast<std::int32_t>(inputs.size());
  block_->output_count = static_cast<std::int32_t>(outputs.size());
  block_->extra_count = static_cast<std::int32_t>(extras.size());
  block_->library = library;
  block_->model = modelName;

  // Declared outside the try block so that the cleanup in the handler still runs inside the frame.
  matlab::CallFrame frame(*host_);
  try {
    // The folder must be set before the registry looks for the library's module.
    set_dll_path(directory.c_str());
    ModelFactory* factory = create_model_factory(library, modelName);
    if (!factory)
      throw std::runtime_error("no model factory for '" + library + "':'" + modelName + "': " + host_->console());
    // The model gets a plain pointer to a block that the driver owns, so it must be destroyed
    // before block_.
    model_.reset(factory->create(params_, block_.get()));
    block_->add_input_port_types(inputs_);
    block_->add_output_port_types(outputs_);
    block_->add_extra_port_types(extras_);
    // Gives stepInputs_ the size of inputs_, which assign relies on when it writes by index.
    stepInputs_ = inputs_;
    model_->start(params_, outputs_, *block_, extras_);
  } catch (...) {
    // The destructor does not run for a constructor that throws, so its steps are repeated here in
    // the same order. Vectors not yet filled are empty.
    model_.reset();
    block_->delete_input_port_types(inputs_);
    block_->delete_output_port_types(outputs_);
    block_->delete_extra_port_types(extras_);
    throw;
  }
}

ModelDriver::~ModelDriver() {
  matlab::CallFrame frame(*host_);
  // The model first: its pipelines free their values through the block.
  model_.reset();
  block_->delete_input_port_types(inputs_);
  block_->delete_output_port_types(outputs_);
  block_->delete_extra_port_types(extras_);
}

Blockdex& ModelDriver::block() const { return *block_; }

const std::string& ModelDriver::console() const { return host_->console(); }

// Writes one cycle's inputs into the port values and returns the list the model sees. inputs_
// keeps the pointers for later deletion, while stepInputs_ may hold nulls for absent inputs. The
// returned reference is to that member, so the next call overwrites it.
const std::vector<OSRL_Type*>& ModelDriver::assign(const std::vector<Input>& inputs) {
  if (inputs.size() != inputs_.size())
    throw std::invalid_argument(std::to_string(inputs.size()) + " inputs given for " +
                                std::to_string(inputs_.size()) + " input ports");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    OSRL_Type* value = inputs_[i];
    // Restores the pointer that an absent input may have replaced with null in an earlier cycle.
    stepInputs_[i] = value;
    if (std::holds_alternative<std::monostate>(inputs[i])) {
      stepInputs_[i] = nullptr;
      continue;
    }
    // A port whose value is made outside accepts only an absent input. The index in the message
    // starts at 0, so input 0 is the port named in1.
    if (!value) throw std::invalid_argument("input " + std::to_string(i) + " has no value of its own");
    if (auto* d = std::get_if<double>(&inputs[i])) {
      *value = *d;
    } else if (auto* raw = std::get_if<mpz_class>(&inputs[i])) {
      setRaw(value, *raw);
    } else {
      auto c = std::get<std::complex<double>>(inputs[i]);
      if (auto* dc = dynamic_cast<OSRL_Double_Complex*>(value)) {
        dc->real = c.real();
        dc->imag = c.imag();
      } else if (auto* sc = dynamic_cast<OSRL_Signed_Complex*>(value)) {
        sc->real = c.real();
        sc->imag = c.imag();
      } else if (auto* uc = dynamic_cast<OSRL_Unsigned_Complex*>(value)) {
        uc->real = c.real();
        uc->imag = c.imag();
      } else {
        throw std::invalid_argument("input " + std::to_string(i) + " is not complex");
      }
    }
  }
  return stepInputs_;
}

const std::vector<OSRL_Type*>& ModelDriver::outputsOnly(const std::vector<Input>& inputs) {
  matlab::CallFrame frame(*host_);
  return model_->outputs(assign(inputs), outputs_);
}

// The inputs are assigned afresh, so the update sees those given here, whatever an earlier
// outputsOnly was given.
void ModelDriver::updateOnly(const std::vector<Input>& inputs) {
  matlab::CallFrame frame(*host_);
  model_->update(assign(inputs));
}

const std::vector<OSRL_Type*>& ModelDriver::step(const std::vector<Input>& inputs) {
  matlab::CallFrame frame(*host_);
  const auto& values = model_->outputs(assign(inputs), outputs_);
  // stepInputs_ still holds this cycle's inputs, so they are not assigned twice. The caller reads
  // the returned values only after this update; stepDoubles and stepRaw read them before it.
  model_->update(stepInputs_);
  return values;
}

// One cycle whose outputs are read (by read) before the update.
template <typename Read>
auto ModelDriver::stepReading(const std::vector<Input>& inputs, Read&& read) {
  matlab::CallFrame frame(*host_);
  const auto& values = model_->outputs(assign(inputs), outputs_);
  // Holds copies of the results, double or mpz_class depending on read, which later cycles cannot
  // change.
  std::vector<decltype(read(values[0]))> result;
  // A null output makes asDouble and asRaw throw, and the update of that cycle is then not
  // reached.
  for (const OSRL_Type* v : values) result.push_back(read(v));
  model_->update(stepInputs_);
  return result;
}

std::vector<double> ModelDriver::stepDoubles(const std::vector<Input>& inputs) {
  return stepReading(inputs, [](const OSRL_Type* v) { return asDouble(v); });
}

std::vector<mpz_class> ModelDriver::stepRaw(const std::vector<Input>& inputs) {
  return stepReading(inputs, [](const OSRL_Type* v) { return asRaw(v); });
}

} // namespace blockdex::testing
