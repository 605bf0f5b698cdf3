// The model builder: blocks by path, connections, model parameters and the
// registry's test settings; recorders' samples and their decoding.

#include "internal.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace simhost {

DataType doubleType() { return DataType{}; }

DataType singleType() {
  DataType t;
  t.kind = DataType::Kind::Single;
  return t;
}

DataType booleanType() {
  DataType t;
  t.kind = DataType::Kind::Boolean;
  t.isSigned = false;
  return t;
}

DataType fixdt(bool isSigned, int wordLength, int fractionLength) {
  DataType t;
  t.kind = DataType::Kind::Fixed;
  t.isSigned = isSigned;
  t.wordLength = wordLength;
  t.fractionLength = fractionLength;
  return t;
}

DataType slopeBias(bool isSigned, int wordLength, double slope, double bias) {
  DataType t;
  t.kind = DataType::Kind::SlopeBias;
  t.isSigned = isSigned;
  t.wordLength = wordLength;
  t.slope = slope;
  t.bias = bias;
  return t;
}

DataType scaledDouble(bool isSigned, int wordLength, int fractionLength) {
  // Starts from fixdt so that the word and fraction lengths are kept next to the changed kind; the
  // plain double type carries no such scaling.
  DataType t = fixdt(isSigned, wordLength, fractionLength);
  t.kind = DataType::Kind::ScaledDouble;
  return t;
}

DataType namedType(const std::string& name) {
  DataType t;
  t.kind = DataType::Kind::Named;
  t.name = name;
  return t;
}

// ---------------------------------------------------------------------------

Block::Block(Model& model, std::string path, BlockKind kind, int index)
    : model_(model), path_(std::move(path)), kind_(kind), index_(index) {}

// The text after the last slash: "m/Sub/Gain" gives "Gain". checkPath has already refused paths
// that end in a slash, so the name of an added block is not empty.
std::string Block::name() const { return path_.substr(path_.rfind('/') + 1); }

// The text before the last slash: "m/Sub/Gain" gives "m/Sub". For a block at the top level this is
// the model's name, which depthFirst uses as the key of its first list.
std::string Block::parent() const { return path_.substr(0, path_.rfind('/')); }

// The position in the model plus one, offset by the root's handle. findByHandle reverses this with
// floor(), so the root's handle has to stay in the range from 0 up to but not including 1.
double Block::handle() const { return (index_ + 1) + Model::rootHandle(); }

// Null means the parameter was not set, which differs from one set to an empty text. The pointer
// refers to the block's own entry, so a later change of the parameter shows through it.
const std::string* Block::parameter(const std::string& name) const {
  auto it = parameters_.find(name);
  return it == parameters_.end() ? nullptr : &it->second;
}

const char* commentedText(Commented value) {
  return value == Commented::On ? "on" : value == Commented::Through ? "through" : "off";
}

// texts_ and arrays_ run in parallel, one entry per dialog parameter. arrays_ takes its length
// from the member texts_, not from the moved-from argument, so texts_ must be declared before
// arrays_ in the class.
SFunctionBlock::SFunctionBlock(Model& model, std::string path, int index, std::string module,
                               std::vector<std::string> texts)
    : BlockSetters(model, std::move(path), BlockKind::SFunction, index), module_(std::move(module)),
      texts_(std::move(texts)), arrays_(texts_.size()) {}

// Null for a parameter that is held as text. A negative index becomes a huge size_t in the cast,
// so at() throws std::out_of_range for it just as for one past the end.
const mxArray* SFunctionBlock::parameterArray(int index) const {
  const auto& a = arrays_.at(static_cast<size_t>(index));
  return a ? a->get() : nullptr;
}

// Sets a parameter to a ready array, which then replaces its text. Both range and null are checked
// before anything is resized, so a refused call leaves the block as it was.
SFunctionBlock& SFunctionBlock::dialogParameter(int index, matlab::ArrayPtr value) {
  if (index < 0 || index >= kMaxParameters)
    throw std::invalid_argument(path_ + ": dialog parameter index out of range");
  if (!value) throw std::invalid_argument(path_ + ": dialog parameter " + std::to_string(index) + " is null");
  // Entries skipped over become the empty matrix "[]". With one parameter present, setting index 3
  // grows the list to four and leaves "[]" at 1 and 2.
  if (static_cast<size_t>(index) >= texts_.size()) {
    texts_.resize(static_cast<size_t>(index) + 1, "[]");
    arrays_.resize(texts_.size());
  }
  // A parameter has either a text or an array. The text is cleared here so that no outdated
  // expression remains beside the new array.
  texts_[static_cast<size_t>(index)].clear();
  arrays_[static_cast<size_t>(index)] = std::make_shared<matlab::ArrayPtr>(std::move(value));
  return *this;
}

// The counterpart of the array overload: the expression is stored unevaluated, and gaps below the
// index are filled with "[]" in the same way.
SFunctionBlock& SFunctionBlock::dialogParameter(int index, const std::string& expression) {
  if (index < 0 || index >= kMaxParameters)
    throw std::invalid_argument(path_ + ": dialog parameter index out of range");
  if (static_cast<size_t>(index) >= texts_.size()) {
    texts_.resize(static_cast<size_t>(index) + 1, "[]");
    arrays_.resize(texts_.size());
  }
  texts_[static_cast<size_t>(index)] = expression;
  // Drops an array set earlier; otherwise parameterArray would go on returning the old value
  // instead of null.
  arrays_[static_cast<size_t>(index)].reset();
  return *this;
}

// Binds a name to an index, replacing the name that index had. The index need not have a parameter
// yet, since only the upper limit is checked and texts_ is not grown.
SFunctionBlock& SFunctionBlock::dialogParameterName(int index, const std::string& name) {
  if (index < 0 || index >= kMaxParameters)
    throw std::invalid_argument(path_ + ": dialog parameter index out of range");
  if (name.empty()) throw std::invalid_argument(path_ + ": a dialog parameter's name is empty");
  // Repeating the same name for the same index is allowed; the same name at another index throws.
  // This keeps names unique, which dialogParameterIndex relies on when it stops at the first
  // match.
  for (const auto& [i, n] : names_)
    if (n == name && i != index)
      throw std::invalid_argument(path_ + ": the name '" + name + "' is bound to dialog parameter " +
                                  std::to_string(i));
  names_[index] = name;
  return *this;
}

// Returns -1 for a name that is not bound. The comparison is exact, including upper and lower
// case.
int SFunctionBlock::dialogParameterIndex(const std::string& name) const {
  for (const auto& [i, n] : names_)
    if (n == name) return i;
  return -1;
}

SFunctionBlock& SFunctionBlock::priority(int value) {
  priority_ = value;
  return *this;
}

Source::Source(Model& model, std::string path, int index, DataType type)
    : BlockSetters(model, std::move(path), BlockKind::Source, index), type_(std::move(type)) {}

Source& Source::width(int elements) {
  if (elements < 1 || elements > kMaxPortWidth) throw std::invalid_argument(path_ + ": source width out of range");
  width_ = elements;
  return *this;
}
Source& Source::complex(bool isComplex) {
  complex_ = isComplex;
  return *this;
}
Source& Source::sampleTime(double period) {
  period_ = period;
  return *this;
}
Source& Source::priority(int value) {
  priority_ = value;
  return *this;
}

Recorder::Recorder(Model& model, std::string path, int index)
    : BlockSetters(model, std::move(path), BlockKind::Recorder, index) {}

Recorder& Recorder::priority(int value) {
  priority_ = value;
  return *this;
}

// Begins a new recording. One format_ applies to all the stored samples, so changing it has to
// drop the old bytes, or values() would decode them with the wrong container size and scaling.
void Recorder::clear(const Format& format) {
  format_ = format;
  bytes_.clear();
  times_.clear();
  converted_.clear();
}

// Appends one sample's values to a flat list without marking where the sample ends. values()
// returns this list as it is when the type is custom and its format says it was converted.
void Recorder::recordConverted(const std::vector<double>& values) {
  converted_.insert(converted_.end(), values.begin(), values.end());
}

// Copies the bytes, so the caller may reuse its buffer for the next step. The time and the sample
// go in together, which keeps times_ and bytes_ the same length.
void Recorder::record(double time, const uint8_t* data, size_t size) {
  times_.push_back(time);
  bytes_.emplace_back(data, data + size);
}

namespace {

// Containers in one sample. A complex element takes two, so 3 complex elements make 6 parts.
int parts(const Recorder::Format& f) { return f.elements * (f.complex ? 2 : 1); }

// Fills in just the storage layout that readStored needs. The kind stays Custom, so isInteger() is
// false on the result even for integer formats; do not hand it to code that tests the kind.
detail::DataTypeInfo infoOf(const Recorder::Format& f) {
  detail::DataTypeInfo t;
  t.isSigned = f.isSigned;
  t.wordLength = f.wordLength;
  t.size = f.containerSize;
  t.containerBits = 8 * f.containerSize;
  return t;
}

} // namespace

// Flattens the samples in time order into real-world values, parts(format_) numbers per sample. A
// complex signal therefore yields two numbers per element.
std::vector<double> Recorder::values() const {
  using K = DataType::Kind;
  // A negative kind marks a custom type, whose bytes cannot be decoded here. This has to be tested
  // before the cast to DataType::Kind below.
  if (format_.kind < 0) {
    if (format_.converted) return converted_;
    throw std::logic_error("recorder '" + path_ + "': the custom type '" + format_.typeName +
                           "' has no conversion to double registered (dtaSetConvertBetweenFcn): read its bytes()");
  }
  std::vector<double> out;
  const detail::DataTypeInfo info = infoOf(format_);
  for (const auto& sample : bytes_) {
    for (int i = 0; i < parts(format_); ++i) {
      const uint8_t* p = sample.data() + static_cast<size_t>(i) * static_cast<size_t>(format_.containerSize);
      double v = 0;
      switch (static_cast<K>(format_.kind)) {
      case K::Double:
      // A scaled double is stored as an ordinary double that already holds the real value, so no
      // slope or fraction length is applied.
      case K::ScaledDouble: std::memcpy(&v, p, 8); break;
      case K::Single: {
        float f;
        // The sample is a plain byte vector, so the value is copied out rather than read through a
        // float pointer, which would break the aliasing rules.
        std::memcpy(&f, p, 4);
        v = f;
        break;
      }
      default: {
        detail::i128 q = detail::readStored(info, p);
        // The slope formula is needed only when the scaling is not a pure power of two: slope 0.5
        // with bias 10 turns a stored 4 into 12. Otherwise ldexp just shifts the exponent: a
        // stored 5 with fraction length 2 gives 1.25. Stored integers wider than 53 bits may be
        // rounded on conversion to double.
        if (format_.slope != std::ldexp(1.0, -format_.fractionLength) || format_.bias != 0)
          v = static_cast<double>(q) * format_.slope + format_.bias;
        else
          v = std::ldexp(static_cast<double>(q), -format_.fractionLength);
      }
      }
      out.push_back(v);
    }
  }
  return out;
}

// Returns the raw integers before any scaling, in the same order as values(): 1.25 in a type with
// fraction length 2 comes back as 5.
std::vector<long long> Recorder::storedIntegers() const {
  using K = DataType::Kind;
  K kind = static_cast<K>(format_.kind);
  // The floating-point kinds and custom types have no stored integer, and words over 64 bits would
  // not fit a long long although readStored can deliver them.
  if (format_.kind < 0 || kind == K::Double || kind == K::Single || kind == K::ScaledDouble || format_.wordLength > 64)
    throw std::logic_error("recorder '" + path_ + "': the type '" + format_.typeName +
                           "' has no stored integers of up to 64 bits");
  std::vector<long long> out;
  const detail::DataTypeInfo info = infoOf(format_);
  for (const auto& sample : bytes_)
    for (int i = 0; i < parts(format_); ++i)
      out.push_back(static_cast<long long>(detail::readStored(
          info, sample.data() + static_cast<size_t>(i) * static_cast<size_t>(format_.containerSize))));
  return out;
}

// The port counts are those the block is created with. A subsystem gets 0 and 0, because its ports
// follow from the port blocks placed inside it; see livePorts.
StructureBlock::StructureBlock(Model& model, std::string path, int index, BlockKind kind, std::string blockType,
                               int inputs, int outputs)
    : BlockSetters(model, std::move(path), kind, index), blockType_(std::move(blockType)), inputs_(inputs),
      outputs_(outputs) {}

namespace {

// Checks a declaration against the block's own port count before it is stored. Width 0 is accepted
// here, unlike in Source::width, which needs at least 1.
DeclaredPort declared(const std::string& path, int port, int ports, int width, const std::string& type, bool complex) {
  if (port < 0 || port >= ports)
    throw std::invalid_argument("block '" + path + "': compiled properties of port " + std::to_string(port) +
                                ", but it has " + std::to_string(ports));
  if (width < 0 || width > kMaxPortWidth) throw std::invalid_argument("block '" + path + "': width out of range");
  if (type.empty()) throw std::invalid_argument("block '" + path + "': empty type name");
  return DeclaredPort{width, type, complex};
}

} // namespace

// Applies to inert blocks only, the kind made by addBuiltin. Declaring the same port again
// replaces the earlier properties.
StructureBlock& StructureBlock::compiledInput(int port, int width, const std::string& type, bool complex) {
  if (kind_ != BlockKind::Builtin) throw std::invalid_argument("block '" + path_ + "' is not an inert block");
  declaredIn_[port] = declared(path_, port, inputs_, width, type, complex);
  return *this;
}

StructureBlock& StructureBlock::compiledOutput(int port, int width, const std::string& type, bool complex) {
  if (kind_ != BlockKind::Builtin) throw std::invalid_argument("block '" + path_ + "' is not an inert block");
  declaredOut_[port] = declared(path_, port, outputs_, width, type, complex);
  return *this;
}

// ---------------------------------------------------------------------------

Model::Model(std::string name) : name_(std::move(name)) {
  // The slash separates path levels, and checkPath compares a block's parent with the whole model
  // name, so a name holding one would be ambiguous.
  if (name_.empty() || name_.find('/') != std::string::npos)
    throw std::invalid_argument("model name '" + name_ + "' is empty or holds '/'");
}

Model::~Model() = default;

// The result still belongs to blocks_; byPath_ holds plain pointers to the same objects. The model
// itself is not a block, so its own name gives null.
Block* Model::find(const std::string& path) const {
  auto it = byPath_.find(path);
  return it == byPath_.end() ? nullptr : it->second;
}

// Turns a handle back into a position: a block with index 2 has a handle between 3 and 4, and
// floor minus 1 gives 2 again.
Block* Model::findByHandle(double handle) const {
  const double position = std::floor(handle) - 1;
  // Written as a negated comparison so that NaN is refused too; with position < 0 it would pass
  // and reach the cast to an index.
  if (!(position >= 0) || position >= static_cast<double>(blocks_.size())) return nullptr;
  Block* b = blocks_[static_cast<size_t>(position)].get();
  // The handle must match exactly, so a number with the right whole part but another fraction
  // finds nothing.
  return b->handle() == handle ? b : nullptr;
}

// Lists a subsystem, then its contents, then its next sibling, with siblings in the order they
// were added. For A holding x and y, followed by B, the result is A, x, y, B.
std::vector<Block*> Model::depthFirst() const {
  std::map<std::string, std::vector<Block*>> children;
  for (const auto& b : blocks_) children[b->parent()].push_back(b.get());
  std::vector<Block*> out;
  out.reserve(blocks_.size());
  // Subsystems come before what they hold, so an explicit stack of pending
  // lists visits them depth-first without recursion.
  std::vector<std::pair<const std::vector<Block*>*, size_t>> stack;
  // operator[] creates an empty list when the model has no blocks, so the loop ends at once. The
  // stack may keep pointers to the lists because std::map does not move its elements.
  stack.emplace_back(&children[name_], 0);
  while (!stack.empty()) {
    auto& [list, next] = stack.back();
    if (next == list->size()) {
      stack.pop_back();
      continue;
    }
    // The position is advanced before a child list is pushed. That push may reallocate the stack
    // and leave list and next dangling, so neither may be used after it in this pass.
    Block* b = (*list)[next++];
    out.push_back(b);
    if (b->kind() == BlockKind::Subsystem) {
      // find() rather than operator[]: an empty subsystem has no list, and none needs to be added
      // for it.
      auto it = children.find(b->path());
      if (it != children.end()) stack.emplace_back(&it->second, 0);
    }
  }
  return out;
}

// Throws unless the path can be added. The adders call it before they build the block, so a
// refused path leaves the model unchanged. Parents must come first: "m/A/x" needs a subsystem
// "m/A" already there, which gives a parent a lower index than its children.
void Model::checkPath(const std::string& path) const {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size())
    throw std::invalid_argument("block path '" + path + "' has no name below a parent");
  if (byPath_.count(path)) throw std::invalid_argument("block path '" + path + "' is used twice");
  std::string parent = path.substr(0, slash);
  // The root has no entry in byPath_, so it must be accepted before the lookup, which would not
  // find it.
  if (parent == name_) return;
  Block* p = find(parent);
  if (!p || p->kind() != BlockKind::Subsystem)
    throw std::invalid_argument("block path '" + path + "': its parent '" + parent +
                                "' is neither the root nor a subsystem added before it");
}

template <class T>
T& Model::add(std::unique_ptr<T> block) {
  // The reference and the map entry are taken before the pointer is moved from. They stay valid as
  // blocks_ grows, since only the unique_ptrs move and not the blocks.
  T& ref = *block;
  byPath_.emplace(block->path(), block.get());
  blocks_.push_back(std::move(block));
  return ref;
}

SFunctionBlock& Model::addSFunction(const std::string& path, const std::string& module,
                                    std::vector<std::string> parameters) {
  checkPath(path);
  if (module.empty()) throw std::invalid_argument("block '" + path + "': no module named");
  if (parameters.size() > static_cast<size_t>(kMaxParameters))
    throw std::invalid_argument("block '" + path + "': more than " + std::to_string(kMaxParameters) + " parameters");
  // The index is the position the block will take in blocks_. findByHandle depends on the two
  // being equal, so nothing may be added between this line and add().
  int index = static_cast<int>(blocks_.size());
  return add(std::unique_ptr<SFunctionBlock>(new SFunctionBlock(*this, path, index, module, std::move(parameters))));
}

Source& Model::addSource(const std::string& path, const DataType& type, std::vector<double> values) {
  checkPath(path);
  int index = static_cast<int>(blocks_.size());
  Source& s = add(std::unique_ptr<Source>(new Source(*this, path, index, type)));
  s.values_ = std::move(values);
  return s;
}

Source& Model::addRegionSource(const std::string& path, const DataType& type,
                               std::vector<std::vector<uint32_t>> values) {
  checkPath(path);
  int index = static_cast<int>(blocks_.size());
  Source& s = add(std::unique_ptr<Source>(new Source(*this, path, index, type)));
  s.regions_ = std::move(values);
  // Records which of the two value lists is in use, so that a source given an empty region list is
  // still known as a region source.
  s.byRegions_ = true;
  return s;
}

Recorder& Model::addRecorder(const std::string& path) {
  checkPath(path);
  int index = static_cast<int>(blocks_.size());
  return add(std::unique_ptr<Recorder>(new Recorder(*this, path, index)));
}

StructureBlock& Model::addSubsystem(const std::string& path) {
  checkPath(path);
  int index = static_cast<int>(blocks_.size());
  return add(
      std::unique_ptr<StructureBlock>(new StructureBlock(*this, path, index, BlockKind::Subsystem, "SubSystem", 0, 0)));
}

// Seen from inside the subsystem an input port is where a signal begins, hence no inputs and one
// output; addOutport is the reverse. The port number is kept as the text parameter "Port".
StructureBlock& Model::addInport(const std::string& path, int port) {
  checkPath(path);
  int index = static_cast<int>(blocks_.size());
  auto& b =
      add(std::unique_ptr<StructureBlock>(new StructureBlock(*this, path, index, BlockKind::Inport, "Inport", 0, 1)));
  b.param("Port", std::to_string(port));
  return b;
}

StructureBlock& Model::addOutport(const std::string& path, int port) {
  checkPath(path);
  int index = static_cast<int>(blocks_.size());
  auto& b =
      add(std::unique_ptr<StructureBlock>(new StructureBlock(*this, path, index, BlockKind::Outport, "Outport", 1, 0)));
  b.param("Port", std::to_string(port));
  return b;
}

StructureBlock& Model::addGoto(const std::string& path, const std::string& tag, const std::string& visibility) {
  if (visibility != "local" && visibility != "scoped" && visibility != "global")
    throw std::invalid_argument("Goto '" + path + "': visibility '" + visibility + "' is not local, scoped or global");
  checkPath(path);
  int index = static_cast<int>(blocks_.size());
  auto& b = add(std::unique_ptr<StructureBlock>(new StructureBlock(*this, path, index, BlockKind::Goto, "Goto", 1, 0)));
  b.param("GotoTag", tag).param("TagVisibility", visibility);
  return b;
}

// The tag is only stored, not looked up, so a From may be added before the Goto it belongs to. The
// pairing is held in Structure::gotoOf.
StructureBlock& Model::addFrom(const std::string& path, const std::string& tag) {
  checkPath(path);
  int index = static_cast<int>(blocks_.size());
  auto& b = add(std::unique_ptr<StructureBlock>(new StructureBlock(*this, path, index, BlockKind::From, "From", 0, 1)));
  b.param("GotoTag", tag);
  return b;
}

StructureBlock& Model::addGotoTagVisibility(const std::string& path, const std::string& tag) {
  checkPath(path);
  int index = static_cast<int>(blocks_.size());
  auto& b = add(std::unique_ptr<StructureBlock>(
      new StructureBlock(*this, path, index, BlockKind::GotoTagVisibility, "GotoTagVisibility", 0, 0)));
  b.param("GotoTag", tag);
  return b;
}

StructureBlock& Model::addBuiltin(const std::string& path, const std::string& blockType, int inputs, int outputs) {
  if (inputs < 0 || outputs < 0 || inputs > kMaxPorts || outputs > kMaxPorts)
    throw std::invalid_argument("block '" + path + "': port counts out of range");
  checkPath(path);
  int index = static_cast<int>(blocks_.size());
  return add(std::unique_ptr<StructureBlock>(
      new StructureBlock(*this, path, index, BlockKind::Builtin, blockType, inputs, outputs)));
}

// Adds one connection after checking both ends. An output may feed several inputs, but an input
// accepts a single driver.
void Model::connect(PortRef from, PortRef to) {
  auto describe = [](const PortRef& p) {
    return std::string(p.output ? "output" : "input") + " " + std::to_string(p.index) + " of '" +
           (p.block ? p.block->path() : std::string("(none)")) + "'";
  };
  // Must stay first, since the checks below dereference both blocks. describe() copes with a null
  // block so that this message can still be built.
  if (!from.block || !to.block || !from.output || to.output)
    throw std::invalid_argument("connect: " + describe(from) + " to " + describe(to) +
                                ": a connection goes from an output to an input");
  // Compares addresses and not just paths, because another model may hold a block with the same
  // path.
  if (find(from.block->path()) != from.block || find(to.block->path()) != to.block)
    throw std::invalid_argument("connect: a block of another model");
  const bool control = to.index == kEnablePort || to.index == kTriggerPort;
  if (control && to.block->kind() != BlockKind::Subsystem)
    throw std::invalid_argument("connect: " + describe(to) + ": only a subsystem has an enable or trigger input");
  // The enable and trigger inputs are exempt from the lower limit. Indices are held against the
  // general kMaxPorts, not against the number of ports the block has.
  if (from.index < 0 || (to.index < 0 && !control) || from.index >= kMaxPorts || to.index >= kMaxPorts)
    throw std::invalid_argument("connect: " + describe(from) + " to " + describe(to) + ": port index out of range");
  // The insertion is both the test and the record of the driver. It comes after the other checks
  // so that a refused connection does not leave the input marked as driven.
  if (!driven_.emplace(to.block, to.index).second)
    throw std::invalid_argument("connect: " + describe(to) + " has a driver already");
  connections_.push_back(Connection{from, to});
}

Model& Model::parameter(const std::string& name, const std::string& value) {
  parameters_[name] = value;
  return *this;
}

Model& Model::wideStorage(WideStorage storage) {
  wideStorage_ = storage;
  return *this;
}

Model& Model::refuseDataTypeName(const std::string& name) {
  refusedNames_.insert(name);
  return *this;
}
Model& Model::refuseDataTypeSize(const std::string& name) {
  refusedSizes_.insert(name);
  return *this;
}
Model& Model::refuseDataTypeZero(const std::string& name) {
  refusedZeros_.insert(name);
  return *this;
}
Model& Model::refuseDataTypeConversion(const std::string& name) {
  refusedConversions_.insert(name);
  return *this;
}
Model& Model::withoutDataTypeAccess() {
  dataTypeAccess_ = false;
  return *this;
}

} // namespace simhost
