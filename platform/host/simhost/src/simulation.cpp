// The engine: compile (modules, parameters, sizes, propagation of
// dimensions, data types and complexity, sample times, sorted order), start,
// step and terminate, each S-function callback in a call frame of the
// simulation's MATLAB host.

#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <numeric>
#include <queue>
#include <stdexcept>

#include <dlfcn.h>

namespace simhost {

using detail::DataTypeInfo;
using detail::Phase;
using detail::Port;

namespace {

// The name the host registers for evaluating dialog parameters: a call of it
// with the parameter's text as its one argument is the only statement it
// accepts.
const char* const kCaptureFunction = "simhost.dialogParameter";

// Outcome of one load: either table is set and error is empty, or table is null and error says
// why. The table lives inside the loaded module, so its pointer stays good for the life of the
// process.
struct LoadedModule {
  const SimhostSFunction* table = nullptr;
  std::string error;
};

// Modules are loaded once per process (dlopen, never closed).
std::map<std::string, LoadedModule>& loadedModules() {
  // Allocated with new and not deleted, so no destructor runs on it at process exit and static
  // objects destroyed late can still reach it.
  static auto* modules = new std::map<std::string, LoadedModule>;
  return *modules;
}

// The cache is keyed by the file's path and keeps failures as well as successes. A module that
// could not be loaded, or whose file is replaced on disk afterwards, keeps its first result until
// the process ends.
LoadedModule loadModule(const std::string& file, const std::string& name) {
  auto& modules = loadedModules();
  if (auto it = modules.find(file); it != modules.end()) return it->second;
  LoadedModule m;
  // RTLD_NOW resolves the module's undefined symbols here, so a missing one is a load error with a
  // message and not a crash in a later callback. RTLD_LOCAL keeps its symbols out of the lookup of
  // libraries loaded afterwards.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror may return null, and constructing a string from null is undefined, hence the
    // fallback text.
    const char* why = dlerror();
    m.error = "cannot load S-function module '" + file + "': " + (why ? why : "unknown error");
  } else if (void* entry = dlsym(handle, "simhost_sfunction")) {
    using Entry = const SimhostSFunction* (*)();
    m.table = reinterpret_cast<Entry>(entry)();
    // The ABI number comes before the other fields are read, because name and the callback
    // pointers have the expected layout only when it matches. The optional callbacks are not
    // tested here: their callers check them for null.
    if (!m.table || m.table->abi != SIMHOST_SFUNCTION_ABI) {
      m.error = "S-function module '" + file + "' was built with another S-function template";
      m.table = nullptr;
    } else if (!m.table->name || name != m.table->name) {
      m.error = "S-function module '" + file + "' holds the S-function '" + (m.table->name ? m.table->name : "") +
                "', not '" + name + "'";
      m.table = nullptr;
    } else if (!m.table->initializeSizes || !m.table->initializeSampleTimes || !m.table->outputs ||
               !m.table->terminate) {
      m.error = "S-function module '" + file + "' lacks a mandatory callback";
      m.table = nullptr;
    }
  } else if (dlsym(handle, "mexFunction")) {
    // A plain MEX file is told apart from other libraries only to give a clearer message; both are
    // refused with a null table.
    m.error =
        "'" + file + "' is a MEX function, not an S-function module (it exports mexFunction, not simhost_sfunction)";
  } else {
    m.error = "'" + file + "' is not an S-function module: it exports no simhost_sfunction";
  }
  modules.emplace(file, m);
  return m;
}

// The codes 0, 1 and 2 are the property numbers that known and propagate use, so the three must
// change together.
const char* propertyName(int property) {
  return property == 0 ? "dimensions" : property == 1 ? "data type" : "complexity";
}

// A negative width means not yet determined. Width 0 counts as known here, so propagation accepts
// it and checkTypes refuses it afterwards.
bool dimsKnown(const Port& p) { return p.width >= 0; }

// Only DYNAMICALLY_TYPED is an unknown type: any other id (INVALID_DTYPE_ID
// or an id nothing is registered under) is a fault found at once.
bool known(const Port& p, int property) {
  return property == 0 ? dimsKnown(p) : property == 1 ? p.dataType != DYNAMICALLY_TYPED : p.complexity >= 0;
}

// Dimensions {3, 4} give "[3 4]". The unknown case comes first, as dims has no meaning while the
// width is negative.
std::string dimsText(const Port& p) {
  if (!dimsKnown(p)) return "unknown";
  std::string s = "[";
  for (size_t i = 0; i < p.dims.size(); ++i) s += (i ? " " : "") + std::to_string(p.dims[i]);
  return s + "]";
}

std::string portName(const SimStruct* s, int port, bool output) {
  return std::string(output ? "output" : "input") + " port " + std::to_string(port) + " of '" + s->path + "'";
}

std::string parameterCountText(const SimStruct* s) {
  const int given = static_cast<int>(s->params.size());
  return "block '" + s->path + "': the S-function '" + s->fn->name + "' expects " + std::to_string(s->declaredParams) +
         " parameter" + (s->declaredParams == 1 ? "" : "s") + ", but " + std::to_string(given) +
         (given == 1 ? " was" : " were") + " given";
}

// A positive rate as a fraction num/den with den up to 10^6 whose quotient
// in double is the rate itself (continued fractions): 0.1 is 1/10, while pi
// has none. (With larger denominators a fraction meets any double by
// chance.)
bool asFraction(double x, long long& num, long long& den) {
  // Each round takes the whole part a of r and goes on with the reciprocal of the rest. For 2.5: a
  // = 2 gives 2/1, which is not 2.5; the rest 0.5 becomes r = 2, and a = 2 gives (2*2+1)/(2*1+0) =
  // 5/2, which matches.
  double r = x;
  // h0/k0 and h1/k1 are the last two approximations. The start values 0/1 and 1/0 make the first
  // round yield floor(x)/1 from the same recurrence as the later ones.
  long long h0 = 0, h1 = 1, k0 = 1, k1 = 0;
  for (int i = 0; i < 64; ++i) {
    const double a = std::floor(r);
    // A huge whole part means x itself is huge or the rest was a tiny rounding residue. Leaving
    // here also keeps the conversions to long long below in range.
    if (a > 1e15) return false;
    // Both stay below 2^53, so the doubles are exact.
    const double h2 = a * static_cast<double>(h1) + static_cast<double>(h0);
    const double k2 = a * static_cast<double>(k1) + static_cast<double>(k0);
    if (k2 > 1e6 || h2 > 1e15) return false;
    h0 = h1;
    k0 = k1;
    h1 = static_cast<long long>(h2);
    k1 = static_cast<long long>(k2);
    // The comparison is exact on purpose: a fraction is taken only if dividing it in double gives
    // back the very rate, so no tolerance can turn one rate into a neighbouring one.
    if (static_cast<double>(h1) / static_cast<double>(k1) == x) {
      num = h1;
      den = k1;
      return true;
    }
    const double frac = r - a;
    // With no rest the expansion has ended without a match, and the reciprocal would divide by
    // zero. Written as a negation, the test stops on NaN as well.
    if (!(frac > 0)) return false;
    r = 1.0 / frac;
  }
  return false;
}

// The greatest common divisor of positive rates: the largest step of which
// each is a whole multiple; 0 when they have none the host can find.
double commonStep(const std::vector<double>& rates) {
  // l becomes the least common multiple of the denominators and g the greatest common divisor of
  // the numerators scaled to it. For 0.1 and 0.25 the fractions are 1/10 and 1/4, so l = 20, the
  // scaled numerators are 2 and 5, g = 1 and the step is 1/20 = 0.05.
  long long g = 0, l = 1;
  std::vector<std::pair<long long, long long>> fractions;
  for (double r : rates) {
    long long num = 0, den = 1;
    if (!asFraction(r, num, den)) return 0;
    fractions.emplace_back(num, den);
    // Dividing before multiplying keeps the product small: l is at most 10^12 and den at most
    // 10^6, so it stays within 10^18 and fits a long long before the limit is tested.
    const long long next = l / std::gcd(l, den) * den;
    if (next > 1000000000000LL) return 0;
    l = next;
  }
  for (const auto& [num, den] : fractions) {
    // The product is tried in double first, since num * (l / den) in long long could overflow
    // before it could be tested. The limit lies below 2^53, where doubles still hold whole numbers
    // exactly.
    const double scaled = static_cast<double>(num) * static_cast<double>(l / den);
    if (scaled > 9e15) return 0;
    // g starts at 0, and the gcd of 0 and a number is that number, so the first rate needs no
    // special case.
    g = std::gcd(g, num * (l / den));
  }
  return static_cast<double>(g) / static_cast<double>(l);
}

} // namespace

// ---------------------------------------------------------------------------

Simulation::Impl::Impl(Model& m) : model(m), registry(std::make_unique<detail::Registry>(m)) {
  // root stands for the model itself and is not among blocks. Its errorStatus is the one that call
  // reads after a callback, so an error status counts for the whole model and not for a single
  // block.
  root.sim = this;
  root.registry = registry.get();
  root.isRoot = true;
  root.path = m.name();
  registerModelFunctions();
  host.addFunction(kCaptureFunction, [this](int nlhs, mxArray**, int nrhs, const mxArray** prhs) {
    // Text such as "1, 2" arrives here as two arguments and is refused. captureCalled refuses a
    // second call within one evaluation, which text that closes the parenthesis early could
    // otherwise produce.
    if (nlhs != 0 || nrhs > 1 || captureCalled) mexErrMsgTxt("a dialog parameter is one expression");
    captureCalled = true;
    // Blank text arrives as a call without arguments and stands for an empty 0-by-0 matrix. An
    // argument is copied because it belongs to the caller and does not outlive the call.
    captured = nrhs == 0 ? matlab::ArrayPtr(mxCreateDoubleMatrix(0, 0, mxREAL)) : matlab::copyArray(prhs[0]);
  });
}

Simulation::Impl::~Impl() = default;

// The callbacks of a step share one call frame: it is renewed after every
// callback that left arrays or memory blocks alive (the renewal frees them,
// as the end of a frame of the callback's own would), and the trap flag is
// cleared after each callback. A callback so sees what a frame of its own
// gives it, without the cost of making one per callback on the step's path.
void Simulation::Impl::SharedFrame::open() {
  // The counts are read after the frame is made, so they are the baseline against which after
  // compares what a callback left behind.
  frame.emplace(host);
  arrays = matlab::liveArrayCount();
  blocks = matlab::liveBlockCount();
}

void Simulation::Impl::SharedFrame::after() {
  mexSetTrapFlag(0);
  // If 12 arrays were alive at open and a callback leaves one more, the count of 13 ends the frame
  // and a new one with a new baseline begins. A callback that leaves the counts as they were costs
  // only the comparison.
  if (matlab::liveArrayCount() != arrays || matlab::liveBlockCount() != blocks) {
    frame.reset();
    open();
  }
}

template <class F>
bool Simulation::Impl::call(SimStruct* s, Phase phase, F&& callback, SharedFrame* shared) {
  // Runs one callback and folds three ways of failing into a false result with its text in
  // callError: an exception, the model's error status, and a fault recorded on the block, looked
  // at in that order. root.errorStatus must be null on entry, or an old status is reported as this
  // callback's failure. On success callError keeps its former text.
  s->phase = phase;
  s->faulted = false;
  bool threw = false;
  {
    // The frame of its own encloses the try block, so the message of an exception is copied into
    // callError before the frame ends. With a shared frame no second one is made.
    std::optional<matlab::CallFrame> own;
    if (!shared) own.emplace(host);
    try {
      callback();
    } catch (const matlab::MexError& e) {
      threw = true;
      callError = e.message();
    } catch (const std::exception& e) {
      threw = true;
      callError = e.what();
    } catch (...) {
      threw = true;
      // Cleared so that the text of an earlier failure is not reported for this one; the empty
      // text becomes "unknown exception" below.
      callError.clear();
    }
    // Exceptions have been caught by now, so the shared frame is put in order after a failed
    // callback too.
    if (shared) shared->after();
  }
  s->phase = Phase::None;
  if (threw) {
    if (callError.empty()) callError = "unknown exception";
    return false;
  }
  // Any non-null status is an error, even an empty string, which gets a substitute text.
  if (root.errorStatus) {
    callError = root.errorStatus;
    if (callError.empty()) callError = "error status set without a message";
    return false;
  }
  if (s->faulted) {
    callError = s->faultMessage;
    return false;
  }
  return true;
}

// Returns false so that callers can write return fail(...). A null block leaves the error's block
// name empty.
bool Simulation::Impl::fail(SimStruct* s, const std::string& text) {
  return failModel(text, s ? s->path : std::string());
}

bool Simulation::Impl::failModel(const std::string& text, const std::string& block) {
  // The first error wins: later ones, such as those of terminate callbacks run during cleanup, do
  // not replace it until compile, start or terminate resets failed.
  if (!failed) {
    errorText = text;
    errorBlock = block;
  }
  failed = true;
  return false;
}

// The text becomes the argument of the registered capture function, so "[1 2]*3" runs as
// simhost.dialogParameter([1 2]*3); and the value comes back through captured. out is written only
// on success.
bool Simulation::Impl::evaluate(const std::string& text, matlab::ArrayPtr& out, std::string& error) {
  captured.reset();
  captureCalled = false;
  bool ok = host.eval(std::string(kCaptureFunction) + "(" + text + ");");
  // A successful eval is not enough: the capture function must also have run and stored a value.
  // Otherwise the statement was something other than one expression, and the error text says so.
  if (!ok || !captureCalled || !captured) {
    error = ok ? "not one expression" : host.lastError();
    captured.reset();
    return false;
  }
  out = std::move(captured);
  return true;
}

// Fills params in index order, so the position in the vector is the parameter's index. Parameters
// given as arrays are copied, so the block owns its values; the others are evaluated from text.
// The first that fails ends the loop, with its index, its text and the reason in error.
bool Simulation::Impl::evaluateParameters(SimStruct* s, const SFunctionBlock& b, std::string& error) {
  s->params.clear();
  for (int i = 0; i < b.parameterCount(); ++i) {
    if (const mxArray* a = b.parameterArray(i)) {
      s->params.push_back(matlab::copyArray(a));
      continue;
    }
    matlab::ArrayPtr value;
    std::string why;
    if (!evaluate(b.parameterText(i), value, why)) {
      error = "block '" + s->path + "': dialog parameter " + std::to_string(i) + " (\"" + b.parameterText(i) +
              "\") cannot be evaluated: " + why;
      return false;
    }
    s->params.push_back(std::move(value));
  }
  // One flag per parameter, all tunable at first. This comes before initializeSizes is called, and
  // setDialogParameter later indexes tunable with the same index as params.
  s->tunable.assign(s->params.size(), true);
  return true;
}

// The first folder of the host's MEX path that holds the file wins, so the order of the folders
// decides between modules of the same name. Returns null with error set when no folder has it or
// loadModule refuses it.
const SimhostSFunction* Simulation::Impl::moduleOf(const SFunctionBlock& b, std::string& error) {
  const std::string& name = b.module();
  std::string file;
  for (const auto& folder : host.mexPath()) {
    std::string candidate = folder + "/" + name + ".mex";
    // With an error code, a folder that is missing or cannot be read simply counts as not holding
    // the file, instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) {
      file = candidate;
      break;
    }
  }
  if (file.empty()) {
    std::string folders;
    for (const auto& folder : host.mexPath()) folders += (folders.empty() ? "" : ", ") + folder;
    error = "block '" + b.path() + "': S-function module '" + name + "' (" + name +
            ".mex) not found in: " + (folders.empty() ? std::string("(no folder)") : folders);
    return nullptr;
  }
  LoadedModule m = loadModule(file, name);
  if (!m.table) error = "block '" + b.path() + "': " + m.error;
  return m.table;
}

bool Simulation::Impl::loadModules(std::vector<const SimhostSFunction*>& tables) {
  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    if (s->block->kind() != BlockKind::SFunction) continue;
    std::string error;
    // Sources and recorders were skipped above and keep a null fn; the later passes use that null
    // to tell the engine's own blocks from S-functions.
    s->fn = moduleOf(static_cast<const SFunctionBlock&>(*s->block), error);
    if (!s->fn) return fail(s, error);
    tables.push_back(s->fn);
  }
  return true;
}

// For each S-function block: parameters first, as the callback may read them, then the callback,
// then the checks of what it declared. The first refusal ends the compile.
bool Simulation::Impl::initializeSizes() {
  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    if (!s->fn) continue;
    std::string error;
    if (!evaluateParameters(s, static_cast<const SFunctionBlock&>(*s->block), error)) return fail(s, error);
    // Set before the callback runs, so that a block whose initializeSizes fails halfway is still
    // considered by terminateOnExit.
    s->sizesCalled = true;
    if (!call(s, Phase::Sizes, [&] { s->fn->initializeSizes(s); })) return fail(s, callError);
    auto refuse = [&](int count, const char* what, const char* why) {
      return fail(s, "block '" + s->path + "' declares " + std::to_string(count) + " " + what + ": " + why);
    };
    // These tests are against 0 and not for positive values, so a negative count left by the
    // callback is refused too.
    if (s->contStates != 0) return refuse(s->contStates, "continuous states", "the host has no solver");
    if (s->zcs != 0) return refuse(s->zcs, "nonsampled zero crossings", "the host has no solver");
    if (s->modes != 0) return refuse(s->modes, "modes", "the host has no solver");
    if (s->discStates < 0 || s->rwork < 0 || s->iwork < 0 || s->numPWork < 0 || s->numPWork > kMaxWorkSlots)
      return fail(s, "block '" + s->path + "' declares a state or work count out of range");
    // The expected count is what the callback has just declared, so it cannot be compared any
    // earlier.
    if (s->declaredParams != static_cast<int>(s->params.size())) return fail(s, parameterCountText(s));
    s->sized = true;
  }
  return true;
}

// Sources and recorders: their ports, as the engine declares them.
bool Simulation::Impl::engineSizes() {
  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    if (s->block->kind() == BlockKind::Recorder) {
      s->inputs.assign(1, Port{});
      // Direct feedthrough places the recorder after its driver in sortBlocks, and the period -1
      // makes it take its driver's rate in sampleTimes.
      s->inputs[0].directFeedthrough = true;
      s->periods = {-1.0};
      continue;
    }
    if (s->block->kind() != BlockKind::Source) continue;
    const auto& src = static_cast<const Source&>(*s->block);
    const DataType& type = src.type();
    std::string error;
    // Starts invalid, so one test after the switch covers each kind whose registration failed,
    // with the reason in error.
    DTypeId id = INVALID_DTYPE_ID;
    switch (type.kind) {
    case DataType::Kind::Double: id = SS_DOUBLE; break;
    case DataType::Kind::Single: id = SS_SINGLE; break;
    case DataType::Kind::Boolean: id = SS_BOOLEAN; break;
    case DataType::Kind::Fixed:
      id = registry->fixedPoint(type.isSigned, type.wordLength, type.fractionLength, false, error);
      break;
    case DataType::Kind::SlopeBias:
      id = registry->slopeBias(type.isSigned, type.wordLength, type.slope, type.bias, error);
      break;
    case DataType::Kind::ScaledDouble:
      id = registry->scaledDouble(type.isSigned, type.wordLength, type.fractionLength, error);
      break;
    case DataType::Kind::Named:
      id = registry->idOf(type.name);
      if (id == INVALID_DTYPE_ID) error = "no data type is registered as '" + type.name + "'";
      break;
    }
    if (id == INVALID_DTYPE_ID) return fail(s, "source '" + s->path + "': " + error);
    const DataTypeInfo& info = *registry->find(id);
    if (info.kind == DataTypeInfo::Kind::Custom)
      return fail(s,
                  "source '" + s->path + "': type '" + info.name + "' is a custom type: a source gives it no values");
    // -1 (inherited), 0 and positive periods pass, and so does an infinite one, which makes the
    // source constant. The negated comparison refuses NaN along with the other negative values.
    if (src.period() != -1.0 && !(src.period() >= 0))
      return fail(s, "source '" + s->path + "': sample time " + detail::formatNumber(src.period()) + " is not valid");
    // A complex element takes two values, its two parts. A complex source of 3 elements needs 6
    // per hit, so 12 values are two hits and 13 are refused.
    const size_t perHit = static_cast<size_t>(src.elementCount()) * (src.isComplex() ? 2 : 1);
    const size_t given = src.givenAsRegions() ? src.regionValues().size() : src.values().size();
    if (given == 0 || given % perHit != 0)
      return fail(s, "source '" + s->path + "' has " + std::to_string(given) + " values: give " +
                         std::to_string(perHit) + " per hit, at least one hit");
    auto& frames = sourceFrames[static_cast<size_t>(s->block->index())];
    // One byte frame per hit. The values are encoded once, here, so a hit during the run is a
    // plain copy and a value the type cannot take is reported at compile.
    frames.assign(given / perHit, std::vector<uint8_t>(perHit * static_cast<size_t>(info.size)));
    for (size_t i = 0; i < given; ++i) {
      // With 6 values per hit, value 7 goes to frame 1 at part 1, that is, one type size into the
      // frame.
      uint8_t* out = frames[i / perHit].data() + (i % perHit) * static_cast<size_t>(info.size);
      std::string why;
      bool ok = src.givenAsRegions() ? detail::encodeRegions(info, src.regionValues()[i], out, why)
                                     : detail::encodeValue(info, src.values()[i], out, why);
      if (!ok) return fail(s, "source '" + s->path + "': " + why);
    }
    s->outputs.assign(1, Port{});
    // A source's output is known in all three properties from the start, which gives propagate
    // something to work outward from.
    Port& p = s->outputs[0];
    p.width = src.elementCount();
    p.numDims = 1;
    p.dims = {p.width};
    p.dataType = id;
    p.complexity = src.isComplex() ? 1 : 0;
    s->periods = {src.period()};
  }
  return true;
}

// Drivers and consumers of the simulated blocks from the structure's nets:
// each simulated input takes the net's driving output (none when the net has
// no driver); an output's consumers come in the order of the connections
// into them.
bool Simulation::Impl::connect() {
  // Port indexes are checked against what the blocks declared for the whole model first, so the
  // second loop can index the port vectors directly.
  for (const Connection& c : model.connections()) {
    SimStruct* from = simulated(*c.from.block);
    SimStruct* to = simulated(*c.to.block);
    if (from && c.from.index >= static_cast<int>(from->outputs.size()))
      return fail(from, "connection from output port " + std::to_string(c.from.index) + " of '" + from->path +
                            "', which has " + std::to_string(from->outputs.size()) + " output ports");
    if (to && c.to.index >= static_cast<int>(to->inputs.size()))
      return fail(to, "connection to input port " + std::to_string(c.to.index) + " of '" + to->path + "', which has " +
                          std::to_string(to->inputs.size()) + " input ports");
  }
  for (const Connection& c : model.connections()) {
    SimStruct* to = simulated(*c.to.block);
    if (!to) continue;
    // The driver is looked up through the net and not taken from c.from, as the connection's near
    // end need not be a simulated block. The input's node leads by up to the net's entry, and
    // source there is the driving node, or negative when there is none.
    const int node = structure.node(c.to.block, c.to.index, false);
    const int driver = structure.source[static_cast<size_t>(structure.up[static_cast<size_t>(node)])];
    if (driver < 0) continue;
    const auto& d = structure.nodes[static_cast<size_t>(driver)];
    SimStruct* from = simulated(*d.block);
    if (!from) continue; // an inert driver is refused when the structure is resolved
    Port& in = to->inputs[static_cast<size_t>(c.to.index)];
    // The link is kept at both ends: driver lets an input propose back and share the output's
    // buffer, while consumers lets an output propose forward.
    in.driver = from;
    in.driverPort = d.port;
    from->outputs[static_cast<size_t>(d.port)].consumers.emplace_back(to, c.to.index);
  }
  return true;
}

SimStruct* Simulation::Impl::simulated(const Block& b) const {
  // Null for a block that is not simulated. Comparing the block's address as well as its path
  // keeps a different block with an equal path from being taken for the recorded one.
  auto it = byPath.find(b.path());
  return it != byPath.end() && it->second->block == &b ? it->second : nullptr;
}

// Propagation of one property (0 dimensions, 1 data types, 2 complexity).
// The engine proposes a known output to every unknown input it drives and a
// known input back to its unknown driver; each proposal is a callback of the
// receiving block (or the host's default, which accepts it), after which the
// port must be known. Newly known ports are proposed on, first in, first
// out. When no proposal is left, the first block in model order that still
// has an unknown port gets its default callback (or the host's defaults:
// double, real, one element), and proposals go on; then the next block.
bool Simulation::Impl::propagate(int property) {
  struct Item {
    SimStruct* s;
    int port;
    bool output;
  };
  std::deque<Item> queue;
  const Phase phase = property == 0 ? Phase::Dimensions : property == 1 ? Phase::DataTypes : Phase::Complexity;

  // Records which ports are known, outputs first and then inputs. pushNew walks the ports in the
  // same order: with one output and two inputs, entry 0 is the output and entries 1 and 2 are the
  // inputs.
  auto snapshot = [&](SimStruct* s) {
    std::vector<char> k;
    for (auto& p : s->outputs) k.push_back(known(p, property));
    for (auto& p : s->inputs) k.push_back(known(p, property));
    return k;
  };
  // Compares the whole block and not just the port proposed to, because a callback may settle
  // several ports at once, for instance its output when it learns its input.
  auto pushNew = [&](SimStruct* s, const std::vector<char>& before) {
    size_t i = 0;
    for (size_t o = 0; o < s->outputs.size(); ++o, ++i)
      if (!before[i] && known(s->outputs[o], property)) queue.push_back({s, static_cast<int>(o), true});
    for (size_t n = 0; n < s->inputs.size(); ++n, ++i)
      if (!before[i] && known(s->inputs[n], property)) queue.push_back({s, static_cast<int>(n), false});
  };
  auto accept = [&](Port& to, const Port& from) {
    // Copies only the property in hand; the others belong to other passes and may still be
    // unknown.
    if (property == 0) {
      to.width = from.width;
      to.numDims = from.numDims;
      to.dims = from.dims;
    } else if (property == 1) {
      to.dataType = from.dataType;
    } else {
      to.complexity = from.complexity;
    }
  };
  // A known type that no type is registered under is refused before it
  // goes anywhere.
  auto registered = [&](SimStruct* s, int port, bool output) -> bool {
    const Port& p = output ? s->outputs[static_cast<size_t>(port)] : s->inputs[static_cast<size_t>(port)];
    if (property != 1 || registry->find(p.dataType)) return true;
    return fail(s, portName(s, port, output) + " has the data type id " + std::to_string(p.dataType) +
                       ", which no type is registered under");
  };
  // One proposal to port `port` of s (an input unless output), from `from`.
  auto propose = [&](SimStruct* s, int port, bool output, const Port& from) -> bool {
    // A block's own callback decides what the port becomes and may choose something other than the
    // proposal; without one the proposal is taken over. Either way the port must be known
    // afterwards, and what became known is queued.
    auto before = snapshot(s);
    const SimhostSFunction* fn = s->fn;
    bool ok = true;
    if (property == 0 && fn && (output ? fn->setOutputPortDimensionInfo : fn->setInputPortDimensionInfo)) {
      // The callback gets a pointer it could write through, so it works on a copy of the
      // dimensions and the proposing port stays as it was.
      std::vector<int_T> dims = from.dims;
      DimsInfo_T info{from.width, from.numDims, dims.data(), nullptr};
      auto cb = output ? fn->setOutputPortDimensionInfo : fn->setInputPortDimensionInfo;
      ok = call(s, phase, [&] { cb(s, port, &info); });
    } else if (property == 1 && fn && (output ? fn->setOutputPortDataType : fn->setInputPortDataType)) {
      auto cb = output ? fn->setOutputPortDataType : fn->setInputPortDataType;
      DTypeId id = from.dataType;
      ok = call(s, phase, [&] { cb(s, port, id); });
    } else if (property == 2 && fn && (output ? fn->setOutputPortComplexSignal : fn->setInputPortComplexSignal)) {
      auto cb = output ? fn->setOutputPortComplexSignal : fn->setInputPortComplexSignal;
      CSignal_T c = static_cast<CSignal_T>(from.complexity);
      ok = call(s, phase, [&] { cb(s, port, c); });
    } else {
      accept(output ? s->outputs[static_cast<size_t>(port)] : s->inputs[static_cast<size_t>(port)], from);
    }
    if (!ok) return fail(s, callError);
    // Looked up again after the callback, since a reference taken before it would dangle if the
    // port vector had moved.
    const Port& target = output ? s->outputs[static_cast<size_t>(port)] : s->inputs[static_cast<size_t>(port)];
    if (!known(target, property))
      return fail(s, "block '" + s->path + "' left the " + propertyName(property) + " of " +
                         (output ? "output" : "input") + " port " + std::to_string(port) +
                         " unknown after the host proposed them");
    pushNew(s, before);
    return true;
  };
  auto drain = [&]() -> bool {
    while (!queue.empty()) {
      Item item = queue.front();
      queue.pop_front();
      if (!registered(item.s, item.port, item.output)) return false;
      if (item.output) {
        const Port& out = item.s->outputs[static_cast<size_t>(item.port)];
        // Consumers in connection order; copy, as a callback may not change
        // the list but the port's vector could move.
        auto consumers = out.consumers;
        for (auto& [consumer, in] : consumers) {
          // An input that is already known is not asked again, even if its value differs from the
          // driver's; the comparison at the end of the pass reports that.
          if (known(consumer->inputs[static_cast<size_t>(in)], property)) continue;
          Port from = item.s->outputs[static_cast<size_t>(item.port)];
          if (!propose(consumer, in, false, from)) return false;
        }
      } else {
        const Port& in = item.s->inputs[static_cast<size_t>(item.port)];
        // An unconnected input has nobody to propose to. Where both ends are already known there
        // is nothing to propose either.
        if (!in.driver) continue;
        if (known(in.driver->outputs[static_cast<size_t>(in.driverPort)], property)) continue;
        Port from = in;
        if (!propose(in.driver, in.driverPort, true, from)) return false;
      }
    }
    return true;
  };

  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    // With a before list of all zeros, each port that the block declared itself counts as newly
    // known and is queued.
    std::vector<char> none(s->outputs.size() + s->inputs.size(), 0);
    pushNew(s, none);
  }
  if (!drain()) return false;

  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    // Tested when the block's turn comes and not for all blocks in advance, because the defaults
    // of an earlier block may have settled this one through drain.
    auto before = snapshot(s);
    if (std::all_of(before.begin(), before.end(), [](char c) { return c != 0; })) continue;
    const SimhostSFunction* fn = s->fn;
    void (*def)(SimStruct*) = !fn             ? nullptr
                              : property == 0 ? fn->setDefaultPortDimensionInfo
                              : property == 1 ? fn->setDefaultPortDataTypes
                                              : fn->setDefaultPortComplexSignals;
    // A default callback may leave ports unknown here: a later block's default can still settle
    // them, and the check after this loop refuses what remains.
    if (def) {
      if (!call(s, phase, [&] { def(s); })) return fail(s, callError);
    } else {
      Port d;
      d.width = 1;
      d.numDims = 1;
      d.dims = {1};
      d.dataType = SS_DOUBLE;
      d.complexity = 0;
      for (auto* ports : {&s->outputs, &s->inputs})
        for (Port& p : *ports)
          if (!known(p, property)) accept(p, d);
    }
    pushNew(s, before);
    if (!drain()) return false;
  }

  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    for (size_t o = 0; o < s->outputs.size(); ++o)
      if (!known(s->outputs[o], property))
        return fail(s, "the " + std::string(propertyName(property)) + " of " + portName(s, static_cast<int>(o), true) +
                           " could not be determined");
    for (size_t n = 0; n < s->inputs.size(); ++n)
      if (!known(s->inputs[n], property))
        return fail(s, "the " + std::string(propertyName(property)) + " of " + portName(s, static_cast<int>(n), false) +
                           " could not be determined");
  }

  // Both ends of every connection agree.
  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    for (size_t n = 0; n < s->inputs.size(); ++n) {
      const Port& in = s->inputs[n];
      if (!in.driver) continue;
      const Port& out = in.driver->outputs[static_cast<size_t>(in.driverPort)];
      std::string a, b;
      bool same = true;
      if (property == 0) {
        same = out.dims == in.dims;
        a = dimsText(out);
        b = dimsText(in);
      } else if (property == 1) {
        same = out.dataType == in.dataType;
        auto name = [&](DTypeId id) {
          const DataTypeInfo* t = registry->find(id);
          return t ? "'" + t->name + "'" : "id " + std::to_string(id);
        };
        a = name(out.dataType);
        b = name(in.dataType);
      } else {
        same = out.complexity == in.complexity;
        a = out.complexity ? "complex" : "real";
        b = in.complexity ? "complex" : "real";
      }
      if (!same)
        return fail(s, std::string(propertyName(property)) + " mismatch: " + portName(in.driver, in.driverPort, true) +
                           " is " + a + ", " + portName(s, static_cast<int>(n), false) + " is " + b);
    }
  }
  return true;
}

// Sample times: one per block, discrete, inherited (-1), continuous (0) or
// constant (infinite), without offset. The base step is the model's
// FixedStep when given (every discrete rate a whole multiple of it), else
// the greatest common divisor of the discrete rates. An inherited block
// takes the fastest rate among its drivers, constants left aside (the base
// step when that leaves none). The root's rates, fastest first, give the
// task ids; constant blocks have task id -2.
bool Simulation::Impl::sampleTimes() {
  // Asks the S-functions for their sample times; sources and recorders had theirs set in
  // engineSizes. All blocks are asked before any rate is worked out, as an inherited rate depends
  // on the drivers.
  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    if (!s->fn) continue;
    if (!call(s, Phase::SampleTimes, [&] { s->fn->initializeSampleTimes(s); })) return fail(s, callError);
  }
  std::vector<double> discrete;
  std::vector<SimStruct*> inherited;
  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    if (s->numSampleTimes != 1)
      return fail(s, "block '" + s->path + "' declares " + std::to_string(s->numSampleTimes) +
                         " sample times: the host runs blocks with exactly one");
    const double period = s->periods[0];
    const double offset = s->offsets[0];
    if (std::isnan(period) || (period < 0 && period != -1.0))
      return fail(s, "block '" + s->path + "' has the sample time " + detail::formatNumber(period) +
                         ", which is not valid");
    if (offset != 0.0)
      return fail(s, "block '" + s->path + "' has the sample-time offset " + detail::formatNumber(offset) +
                         ": non-zero offsets are not supported");
    s->period = period;
    if (period == -1.0) inherited.push_back(s);
    // Collects each distinct finite positive rate once. Continuous blocks, constants and inherited
    // blocks have no say in the base step.
    if (period > 0 && !std::isinf(period) && std::find(discrete.begin(), discrete.end(), period) == discrete.end())
      discrete.push_back(period);
  }
  if (auto it = model.parameters().find("FixedStep"); it != model.parameters().end() && it->second != "auto") {
    char* end = nullptr;
    double fixed = std::strtod(it->second.c_str(), &end);
    // The whole text must be a number: "0.1s" leaves characters after the number and is refused.
    // NaN fails the negated comparison.
    if (it->second.empty() || *end != '\0' || !(fixed > 0) || std::isinf(fixed))
      return failModel("model parameter FixedStep \"" + it->second + "\" is not a positive number", model.name());
    for (const auto& holder : blocks) {
      SimStruct* s = holder.get();
      if (!(s->period > 0) || std::isinf(s->period)) continue;
      const double multiple = s->period / fixed;
      // A relative tolerance, since the quotient of two decimal rates is rarely a whole number in
      // double: 0.3 / 0.1 comes out just below 3 and passes, while 0.25 / 0.1 = 2.5 is refused.
      if (std::llround(multiple) < 1 ||
          std::fabs(multiple - static_cast<double>(std::llround(multiple))) > 1e-9 * multiple)
        return fail(s, "block '" + s->path + "' runs at the sample time " + detail::formatNumber(s->period) +
                           ", which is not a whole multiple of the model's fixed step " + detail::formatNumber(fixed));
    }
    base = fixed;
  } else if (discrete.empty()) {
    // No block sets a rate of its own, so a step of 1 is used.
    base = 1.0;
  } else {
    base = commonStep(discrete);
    if (!(base > 0)) {
      std::string list;
      for (double r : discrete) list += (list.empty() ? "" : ", ") + detail::formatNumber(r);
      return failModel("the sample times " + list +
                           " have no common step the host can find: give the model a FixedStep",
                       model.name());
    }
  }
  // Inherited rates only get faster as more drivers are resolved, so the
  // loop ends.
  bool changed = true;
  while (changed) {
    changed = false;
    // Repeated until a round changes nothing, because a driver may itself be inherited and come
    // later in the list. A block fed at 0.5 and 0.1 takes 0.1; a driver without a rate yet is
    // passed over and counts in a later round.
    for (SimStruct* s : inherited) {
      double fastest = -1.0;
      for (const Port& in : s->inputs) {
        if (!in.driver) continue;
        const double p = in.driver->period;
        if (p < 0 || std::isinf(p)) continue;
        if (fastest < 0 || p < fastest) fastest = p;
      }
      if (fastest >= 0 && (s->period < 0 || fastest < s->period)) {
        s->period = fastest;
        changed = true;
      }
    }
  }
  rates.clear();
  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    // Only now, after the loop, do blocks that found no rate get the base step. Done earlier, that
    // value would have passed for a driver's real rate.
    if (s->period < 0) s->period = base;
    if (!std::isinf(s->period) && std::find(rates.begin(), rates.end(), s->period) == rates.end())
      rates.push_back(s->period);
  }
  std::sort(rates.begin(), rates.end());
  strides.clear();
  // A stride is the number of base steps between hits: with base 0.05 a rate of 0.1 has stride 2.
  // Continuous blocks, with rate 0, run at each step.
  for (double r : rates) strides.push_back(r <= 0 ? 1 : std::max(1LL, std::llround(r / base)));
  for (const auto& holder : blocks)
    holder->taskId = std::isinf(holder->period)
                         ? -2
                         : static_cast<int>(std::find(rates.begin(), rates.end(), holder->period) - rates.begin());
  hits.assign(rates.size(), 0);
  return true;
}

bool Simulation::Impl::checkTypes() {
  // The last check before memory is laid out: afterwards each port has a registered type with a
  // known size and at least one element, which allocate relies on without testing.
  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    for (auto* ports : {&s->outputs, &s->inputs}) {
      bool output = ports == &s->outputs;
      for (size_t i = 0; i < ports->size(); ++i) {
        const Port& p = (*ports)[i];
        const DataTypeInfo* t = registry->find(p.dataType);
        if (!t)
          return fail(s, portName(s, static_cast<int>(i), output) + " has the data type id " +
                             std::to_string(p.dataType) + ", which no type is registered under");
        if (!t->sizeSet)
          return fail(s, portName(s, static_cast<int>(i), output) + " has the custom data type '" + t->name +
                             "', whose size was never set");
        if (p.width == 0) return fail(s, portName(s, static_cast<int>(i), output) + " has no elements");
      }
    }
  }
  return true;
}

// Sorted order: a block whose input has direct feedthrough comes after that
// input's driver; among blocks free to go, the lower priority value first,
// then model order. What is left is an algebraic loop.
bool Simulation::Impl::sortBlocks() {
  const size_t n = blocks.size();
  // next[d] lists the blocks waiting for d, and waiting[i] counts the feedthrough inputs of i
  // whose driver is not yet placed. A block that feeds two inputs of another is listed twice and
  // counted twice, so the count still comes down to 0.
  std::vector<std::vector<size_t>> next(n);
  std::vector<int> waiting(n, 0);
  std::map<const SimStruct*, size_t> position;
  for (size_t i = 0; i < n; ++i) position[blocks[i].get()] = i;
  for (size_t i = 0; i < n; ++i) {
    for (const Port& in : blocks[i]->inputs) {
      if (!in.driver || !in.directFeedthrough) continue;
      next[position[in.driver]].push_back(i);
      ++waiting[i];
    }
  }
  auto later = [&](size_t a, size_t b) {
    // The queue hands out its greatest element, so the comparison is turned round: it is true when
    // a goes later than b. Of priorities 1 and 5, the block with 1 comes out first.
    int pa = blocks[a]->block->priority(), pb = blocks[b]->block->priority();
    return pa != pb ? pa > pb : a > b;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> ready(later);
  for (size_t i = 0; i < n; ++i)
    if (waiting[i] == 0) ready.push(i);
  sorted.clear();
  while (!ready.empty()) {
    size_t i = ready.top();
    ready.pop();
    blocks[i]->sortedIndex = static_cast<int>(sorted.size());
    sorted.push_back(blocks[i].get());
    for (size_t j : next[i])
      if (--waiting[j] == 0) ready.push(j);
  }
  if (sorted.size() == n) return true;
  // Find one loop among the blocks left: follow feedthrough drivers back
  // until a block repeats.
  size_t start = 0;
  while (waiting[start] == 0) ++start;
  // A block that was not placed still waits for a driver that was not placed either, so the walk
  // back can go on from any of them. As the blocks are finite in number, it must come to one it
  // has seen.
  std::vector<size_t> trail;
  std::map<size_t, size_t> seen;
  size_t at = start;
  while (!seen.count(at)) {
    seen[at] = trail.size();
    trail.push_back(at);
    size_t driver = at;
    for (const Port& in : blocks[at]->inputs) {
      if (!in.driver || !in.directFeedthrough) continue;
      size_t d = position[in.driver];
      if (waiting[d] != 0) {
        driver = d;
        break;
      }
    }
    at = driver;
  }
  // The walk may start outside the loop, so the part before the repeated block is dropped: a trail
  // of 4, 2, 5, 3 that returns to 2 gives the loop 2, 5, 3, reported as 3, 5, 2.
  std::vector<size_t> loop(trail.begin() + static_cast<long>(seen[at]), trail.end());
  std::reverse(loop.begin(), loop.end()); // driver first
  std::string text = "algebraic loop: the direct-feedthrough inputs of ";
  for (size_t i = 0; i < loop.size(); ++i) text += (i ? ", " : "") + std::string("'") + blocks[loop[i]]->path + "'";
  text += " form a cycle";
  return fail(blocks[loop[0]].get(), text);
}

namespace {

// A port's own buffer with the type's zero in every part.
void fillZeros(Port& p, const DataTypeInfo& t, size_t parts) {
  // The size is rounded up to whole entries of eight bytes, with one to spare: 3 bytes take
  // (3+7)/8+1 = 2 entries. The assignment may move the storage, so data is taken after it.
  p.storage.assign((p.bytes + 7) / 8 + 1, 0);
  p.data = reinterpret_cast<uint8_t*>(p.storage.data());
  for (size_t i = 0; i < parts; ++i)
    std::memcpy(p.data + i * static_cast<size_t>(t.size), t.zero.data(), static_cast<size_t>(t.size));
}

} // namespace

// Lays out the signal memory and resets it. compile and start both call it, so a pointer into a
// port's buffer must not be kept across a start.
void Simulation::Impl::allocate() {
  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    // All outputs get their buffers before any input is looked at, since an input takes over its
    // driver's pointer and the driver may come later in model order.
    for (Port& out : s->outputs) {
      const DataTypeInfo& t = *registry->find(out.dataType);
      size_t parts = static_cast<size_t>(out.width) * (out.complexity == 1 ? 2 : 1);
      out.bytes = parts * static_cast<size_t>(t.size);
      fillZeros(out, t, parts);
    }
  }
  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    for (Port& in : s->inputs) {
      const DataTypeInfo& t = *registry->find(in.dataType);
      size_t parts = static_cast<size_t>(in.width) * (in.complexity == 1 ? 2 : 1);
      in.bytes = parts * static_cast<size_t>(t.size);
      if (in.driver) {
        in.storage.clear();
        // A connected input has no memory of its own: it reads the driver's buffer, so values pass
        // between blocks without a copy. This requires both ends to have the same type and
        // dimensions, which propagate has checked.
        in.data = in.driver->outputs[static_cast<size_t>(in.driverPort)].data;
      } else {
        fillZeros(in, t, parts); // unconnected: reads the type's zero
      }
      // The two parts of a complex element lie side by side, so the element pointers are two type
      // sizes apart: 16 bytes for a complex type of size 8, and 8 bytes for a real one.
      size_t step = static_cast<size_t>(t.size) * (in.complexity == 1 ? 2 : 1);
      in.pointers.resize(static_cast<size_t>(in.width));
      for (size_t e = 0; e < in.pointers.size(); ++e) in.pointers[e] = in.data + e * step;
    }
    s->pwork.assign(static_cast<size_t>(s->numPWork), nullptr);
    s->started = false;
  }
}

// ---------------------------------------------------------------------------

void Simulation::Impl::outputsOfEngineBlock(SimStruct* s) {
  if (s->block->kind() != BlockKind::Source) return;
  auto& frames = sourceFrames[static_cast<size_t>(s->block->index())];
  long long& hit = sourceHits[static_cast<size_t>(s->block->index())];
  // After the last frame the source goes on giving it: with 3 frames, hits 0 to 4 give frames 0,
  // 1, 2, 2, 2. engineSizes refuses a source without values, so there is a last frame.
  const auto& frame = frames[static_cast<size_t>(std::min<long long>(hit, static_cast<long long>(frames.size()) - 1))];
  std::memcpy(s->outputs[0].data, frame.data(), frame.size());
  ++hit;
}

// Recorders with a hit keep their input's bytes; a custom type with a
// registered conversion is also read as doubles, one call of the conversion
// per element part: (access, the recorder's path, 0 (double), the type's
// id, 1, the part, no options, the double).
bool Simulation::Impl::recordSamples(SharedFrame& frame) {
  for (SimStruct* s : recorders) {
    // A recorder's period is inherited, and sampleTimes gives an inherited block a finite one even
    // behind a constant driver. Its task id is therefore not negative and can index hits.
    if (!hits[static_cast<size_t>(s->taskId)]) continue;
    const Port& in = s->inputs[0];
    auto* recorder = static_cast<Recorder*>(s->block);
    recorder->record(t, in.data, in.bytes);
    const DataTypeInfo& type = *registry->find(in.dataType);
    if (type.kind != DataTypeInfo::Kind::Custom || !type.convert) continue;
    slDataTypeAccess* access = registry->access();
    const size_t parts = static_cast<size_t>(in.width) * (in.complexity == 1 ? 2 : 1);
    std::vector<double> values(parts, 0.0);
    for (size_t i = 0; i < parts; ++i) {
      // Cleared before each conversion, so that a text found after a failure belongs to this part
      // and not to an earlier one.
      if (access) access->errorString.clear();
      // 0 means failure, so a conversion that ends without giving an answer is not taken for a
      // success.
      int_T answer = 0;
      const void* part = in.data + i * static_cast<size_t>(type.size);
      if (!call(
              s, Phase::Outputs,
              [&] {
                answer = type.convert(access, s->path.c_str(), SS_DOUBLE, in.dataType, 1, part, nullptr, &values[i]);
              },
              &frame))
        return fail(s, callError);
      if (answer == 0) {
        std::string text = access ? access->errorString : std::string();
        if (text.empty()) text = "recorder '" + s->path + "': the conversion of '" + type.name + "' to double failed";
        return fail(s, text);
      }
    }
    // Handed over only when all parts have been converted; a failure on the way returns before
    // this.
    recorder->recordConverted(values);
  }
  return true;
}

void Simulation::Impl::terminateStarted() {
  // call treats any status it finds as the callback's own failure, so the status that stopped the
  // run is cleared before the first terminate and again after each one that fails.
  root.errorStatus = nullptr;
  for (SimStruct* s : sorted) {
    if (!s->started) continue;
    // Cleared before the callback, so that a block gets terminate once per start even if its
    // terminate fails. A failure does not keep the blocks after it from being terminated.
    s->started = false;
    if (!s->fn) continue;
    if (!call(s, Phase::Terminate, [&] { s->fn->terminate(s); })) {
      fail(s, callError);
      root.errorStatus = nullptr;
    }
  }
  running = false;
}

// Cleanup after a failed compile: only blocks whose initializeSizes was called and that set the
// option get terminate, including the one whose initializeSizes failed.
void Simulation::Impl::terminateOnExit() {
  // The compile's first error stays the error (fail keeps it).
  for (const auto& holder : blocks) {
    SimStruct* s = holder.get();
    if (!s->fn || !s->sizesCalled || !(s->options & SS_OPTION_CALL_TERMINATE_ON_EXIT)) continue;
    s->sizesCalled = false;
    root.errorStatus = nullptr;
    if (!call(s, Phase::Terminate, [&] { s->fn->terminate(s); })) fail(s, callError);
  }
  root.errorStatus = nullptr;
}

// ---------------------------------------------------------------------------

// Fresh records of the model's simulated blocks, as the model now is.
void Simulation::Impl::collectBlocks() {
  // Raw pointers to the records are held in byPath, recorders and sorted and by the ports, so all
  // are emptied together. The records are allocated one by one, which keeps their addresses fixed
  // while blocks grows.
  blocks.clear();
  byPath.clear();
  recorders.clear();
  sorted.clear();
  for (const auto& b : model.blocks()) {
    if (!detail::simulatedKind(b->kind()) || structure.presenceOf(b.get()) != detail::Presence::Active) continue;
    auto s = std::make_unique<SimStruct>();
    s->sim = this;
    s->registry = registry.get();
    s->path = b->path();
    s->block = b.get();
    byPath[s->path] = s.get();
    if (b->kind() == BlockKind::Recorder) recorders.push_back(s.get());
    blocks.push_back(std::move(s));
  }
  // Both are indexed by the block's index in the model and not by its position among the simulated
  // blocks, hence the size of the full list.
  sourceFrames.assign(model.blocks().size(), {});
  sourceHits.assign(model.blocks().size(), 0);
}

Simulation::Simulation(Model& model) : impl_(std::make_unique<Impl>(model)) { impl_->owner = this; }

Simulation::~Simulation() {
  // Gives the started blocks their terminate even if the caller never called it, so that they can
  // free what they allocated. An error at this point has nobody left to read it.
  if (impl_->running) impl_->terminateStarted();
}

bool Simulation::compile() {
  Impl& m = *impl_;
  // Refused before anything is touched: a compile replaces the block records, and the started
  // blocks would then never get their terminate.
  if (m.running) return m.failModel("compile: the simulation is running; terminate it first");
  m.compiled = false;
  m.failed = false;
  m.errorText.clear();
  m.errorBlock.clear();
  m.root.errorStatus = nullptr;
  // A fresh registry, structure and block records for every compile.
  m.registry = std::make_unique<detail::Registry>(m.model);
  // root holds a plain pointer to the registry, so it must follow as soon as the old one is
  // replaced.
  m.root.registry = m.registry.get();
  m.sorted.clear();
  m.recorders.clear();
  m.byPath.clear();
  m.blocks.clear();
  std::string error, block;
  if (!detail::resolveStructure(m.model, m.structure, error, block)) {
    // Drops whatever was resolved up to the error, so that no half-filled structure stays behind.
    m.structure = detail::Structure{};
    return m.failModel(error, block);
  }
  m.collectBlocks();
  std::vector<const SimhostSFunction*> tables;
  // No callback has run yet at this point, so a module that cannot be loaded needs no
  // terminateOnExit.
  if (!m.loadModules(tables)) return false;
  // From size initialisation on, a failure lets the blocks that asked for
  // it free what they made (no start and no terminate follow).
  const bool built = m.initializeSizes() && m.engineSizes() && m.connect() && m.propagate(0) && m.sampleTimes() &&
                     m.propagate(1) && m.propagate(2) && m.checkTypes() && m.sortBlocks();
  if (!built) {
    m.terminateOnExit();
    return false;
  }
  // allocate uses the registry's answers without testing them, so it may run only once checkTypes
  // has passed.
  m.allocate();
  m.compiled = true;
  return true;
}

bool Simulation::start() {
  Impl& m = *impl_;
  if (!m.compiled) return m.failModel("start: the model is not compiled");
  if (m.running) return m.failModel("start: the simulation is running already");
  m.failed = false;
  m.errorText.clear();
  m.errorBlock.clear();
  m.root.errorStatus = nullptr;
  // Repeated for each start, so a second run begins with zeroed signals and null work pointers and
  // not with what the last run left.
  m.allocate();
  m.k = 0;
  m.t = 0.0;
  std::fill(m.hits.begin(), m.hits.end(), 0);
  // Rewinds the sources to their first frame.
  std::fill(m.sourceHits.begin(), m.sourceHits.end(), 0);
  // Each recorder is told the format of its samples from the type that propagation settled on.
  // Integer types are described as fixed point, and a custom type gets kind -1.
  for (SimStruct* s : m.recorders) {
    const Port& in = s->inputs[0];
    const DataTypeInfo& t = *m.registry->find(in.dataType);
    Recorder::Format f;
    using K = DataTypeInfo::Kind;
    switch (t.kind) {
    case K::Double: f.kind = static_cast<int>(DataType::Kind::Double); break;
    case K::Single: f.kind = static_cast<int>(DataType::Kind::Single); break;
    case K::Boolean: f.kind = static_cast<int>(DataType::Kind::Boolean); break;
    case K::Integer:
    case K::Fixed: f.kind = static_cast<int>(DataType::Kind::Fixed); break;
    case K::ScaledDouble: f.kind = static_cast<int>(DataType::Kind::ScaledDouble); break;
    case K::Custom: f.kind = -1; break;
    }
    f.isSigned = t.isSigned;
    f.wordLength = t.wordLength;
    f.fractionLength = t.fractionLength;
    // Types other than fixed point get the slope that follows from the fraction length alone: a
    // fraction length of 4 gives 2^-4 = 0.0625.
    f.slope = t.kind == K::Fixed ? t.slope : std::ldexp(1.0, -t.fractionLength);
    f.bias = t.bias;
    f.containerSize = t.size;
    f.elements = in.width;
    f.complex = in.complexity == 1;
    f.typeName = t.name;
    f.converted = t.kind == K::Custom && t.convert != nullptr;
    static_cast<Recorder*>(s->block)->clear(f);
  }
  m.running = true;
  for (SimStruct* s : m.sorted) {
    // Set before the start callback and also for blocks without one, so the block whose start
    // fails gets its terminate too, while blocks later in the order, not yet started, do not.
    s->started = true;
    if (!s->fn || !s->fn->start) continue;
    if (!m.call(s, Phase::Start, [&] { s->fn->start(s); })) {
      m.fail(s, m.callError);
      m.terminateStarted();
      return false;
    }
  }
  // Constant blocks compute their outputs once, before step 0.
  for (SimStruct* s : m.sorted) {
    // These run after all start callbacks, in sorted order, so a constant block can read a
    // constant driver. step passes over negative task ids, so the values stay in the output
    // buffers for the whole run.
    if (s->taskId != -2) continue;
    if (!s->fn) {
      m.outputsOfEngineBlock(s);
      continue;
    }
    if (!m.call(s, Phase::Outputs, [&] { s->fn->outputs(s, -2); })) {
      m.fail(s, m.callError);
      m.terminateStarted();
      return false;
    }
  }
  return true;
}

bool Simulation::step() {
  Impl& m = *impl_;
  if (!m.running) return m.failModel("step: the simulation is not running");
  // After a failed step the simulation still counts as running but does no more work; terminate
  // has to follow.
  if (m.failed) return false;
  // Computed from the step count and not by adding the base step each time, so rounding errors do
  // not pile up over a long run.
  m.t = static_cast<double>(m.k) * m.base;
  // A rate with stride 2 has hits at steps 0, 2 and 4. All rates have a hit at step 0.
  for (size_t r = 0; r < m.rates.size(); ++r) m.hits[r] = m.k % m.strides[r] == 0;
  Impl::SharedFrame frame(m.host);
  // The order within a step is fixed: all outputs, then the recorders, then all updates. An update
  // may change a block's state, so run any earlier it would let outputs at this time see the state
  // meant for the next.
  for (SimStruct* s : m.sorted) {
    if (s->taskId < 0 || !m.hits[static_cast<size_t>(s->taskId)]) continue;
    if (!s->fn) {
      m.outputsOfEngineBlock(s);
      continue;
    }
    int tid = s->taskId;
    if (!m.call(
            s, Phase::Outputs, [&] { s->fn->outputs(s, tid); }, &frame))
      return m.fail(s, m.callError);
  }
  if (!m.recordSamples(frame)) return false;
  for (SimStruct* s : m.sorted) {
    if (!s->fn || !s->fn->update || s->taskId < 0 || !m.hits[static_cast<size_t>(s->taskId)]) continue;
    int tid = s->taskId;
    if (!m.call(
            s, Phase::Update, [&] { s->fn->update(s, tid); }, &frame))
      return m.fail(s, m.callError);
  }
  // Reached only when the whole step succeeded, so steps() counts complete steps and a failed one
  // is not included.
  ++m.k;
  return true;
}

bool Simulation::terminate() {
  Impl& m = *impl_;
  if (!m.running) return true; // nothing started: nothing to terminate
  // The result tells only whether the terminate callbacks succeeded. failed is reset so that their
  // own failures show, and then an error from before is put back, which is why this can return
  // true while errorText still holds the run's error.
  const bool before = m.failed;
  const std::string text = m.errorText, block = m.errorBlock;
  m.failed = false;
  m.terminateStarted();
  const bool ok = !m.failed;
  if (before) {
    // The run's first error stays the error.
    m.errorText = text;
    m.errorBlock = block;
    m.failed = true;
  }
  return ok;
}

bool Simulation::run(int steps) {
  // An existing compile is reused, so dialog parameters set since then stay in force. With zero or
  // negative steps the blocks are started and terminated without a step.
  if (!impl_->compiled && !compile()) return false;
  if (!start()) return false;
  for (int i = 0; i < steps; ++i) {
    if (!step()) {
      // Its result is not needed: the step's error is the one that terminate preserves.
      terminate();
      return false;
    }
  }
  return terminate();
}

const std::string& Simulation::errorText() const { return impl_->errorText; }
const std::string& Simulation::errorBlock() const { return impl_->errorBlock; }
matlab::Host& Simulation::host() { return impl_->host; }
const Model& Simulation::model() const { return impl_->model; }
double Simulation::baseStep() const { return impl_->base; }
long long Simulation::steps() const { return impl_->k; }

CompiledBlock Simulation::block(const std::string& path) {
  // The handle returned below points at a record that the next compile destroys, so it must be
  // fetched again after each compile.
  if (!impl_->compiled) throw std::logic_error("block '" + path + "': the model is not compiled");
  auto it = impl_->byPath.find(path);
  if (it == impl_->byPath.end()) throw std::out_of_range("no simulated block '" + path + "'");
  return CompiledBlock(it->second);
}

std::vector<std::string> Simulation::sortedOrder() const {
  std::vector<std::string> paths;
  // Empty before a compile has sorted the blocks; after an algebraic loop it holds only those that
  // could be placed.
  for (const SimStruct* s : impl_->sorted) paths.push_back(s->path);
  return paths;
}

bool Simulation::setDialogParameter(const std::string& path, int index, const std::string& expression) {
  matlab::ArrayPtr value;
  std::string error;
  // The expression is evaluated before the path and the index are checked, so an error in the text
  // is reported first. The value is then handed to the overload below, which copies it.
  if (!impl_->evaluate(expression, value, error)) {
    impl_->errorText = "block '" + path + "': dialog parameter " + std::to_string(index) + " (\"" + expression +
                       "\") cannot be evaluated: " + error;
    impl_->errorBlock = path;
    return false;
  }
  return setDialogParameter(path, index, value.get());
}

bool Simulation::setDialogParameter(const std::string& path, int index, const mxArray* value) {
  Impl& m = *impl_;
  // Writes the error texts directly and leaves failed alone, so a refused parameter does not stop
  // a running simulation: step goes on as before.
  auto refuse = [&](const std::string& text) {
    m.errorText = text;
    m.errorBlock = path;
    return false;
  };
  if (!m.compiled) return refuse("block '" + path + "': set a dialog parameter after compile");
  auto it = m.byPath.find(path);
  if (it == m.byPath.end() || !it->second->fn) return refuse("no S-function block '" + path + "'");
  SimStruct* s = it->second;
  if (index < 0 || static_cast<size_t>(index) >= s->params.size())
    return refuse("block '" + path + "' has no dialog parameter " + std::to_string(index));
  if (!value) return refuse("block '" + path + "': dialog parameter " + std::to_string(index) + " is null");
  // Only a running simulation is bound by the tunable flag; between runs any parameter may be
  // replaced.
  if (m.running && !s->tunable[static_cast<size_t>(index)])
    return refuse("block '" + path + "': dialog parameter " + std::to_string(index) +
                  " is not tunable and cannot change while the simulation runs");
  // The old value is kept until the block has had its say. The new one must already be in place
  // when checkParameters runs, as the callback looks at the block's current parameters; on a
  // refusal the old one moves back.
  matlab::ArrayPtr old = std::move(s->params[static_cast<size_t>(index)]);
  s->params[static_cast<size_t>(index)] = matlab::copyArray(value);
  if (s->fn->checkParameters) {
    // A status already set is put aside, as call would report it as this check's failure, and is
    // put back afterwards whatever the outcome. A block without the callback accepts the new value
    // unchecked.
    const char* status = m.root.errorStatus;
    m.root.errorStatus = nullptr;
    bool ok = m.call(s, Phase::CheckParameters, [&] { s->fn->checkParameters(s); });
    m.root.errorStatus = status;
    if (!ok) {
      s->params[static_cast<size_t>(index)] = std::move(old);
      return refuse(m.callError);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------

SimStruct* CompiledBlock::simstruct() const { return s_; }
const std::string& CompiledBlock::path() const { return s_->path; }
int CompiledBlock::numInputs() const { return static_cast<int>(s_->inputs.size()); }
int CompiledBlock::numOutputs() const { return static_cast<int>(s_->outputs.size()); }

namespace {
PortInfo infoOf(const SimStruct* s, const Port& p, bool output) {
  PortInfo i;
  i.width = p.width;
  i.dimensions.assign(p.dims.begin(), p.dims.end());
  i.dataType = p.dataType;
  // A type id that is not registered, such as one still to be determined after a sizes-only call,
  // leaves the name unset and raises no error.
  if (const DataTypeInfo* t = s->registry->find(p.dataType)) i.dataTypeName = t->name;
  i.complexity = p.complexity;
  i.directFeedthrough = p.directFeedthrough;
  i.requiredContiguous = p.contiguous;
  // An output counts as connected when a simulated input reads it, and an input when its net has a
  // driver.
  i.connected = output ? !p.consumers.empty() : p.driver != nullptr;
  return i;
}
} // namespace

// at throws std::out_of_range for a port that does not exist. A negative number becomes a huge
// unsigned one in the cast and throws as well.
PortInfo CompiledBlock::input(int port) const { return infoOf(s_, s_->inputs.at(static_cast<size_t>(port)), false); }
PortInfo CompiledBlock::output(int port) const { return infoOf(s_, s_->outputs.at(static_cast<size_t>(port)), true); }
int CompiledBlock::numPWork() const { return s_->numPWork; }
void* CompiledBlock::pwork(int index) const { return s_->pwork.at(static_cast<size_t>(index)); }
double CompiledBlock::sampleTime() const { return s_->period; }
int CompiledBlock::taskId() const { return s_->taskId; }
const SimhostSFunction* CompiledBlock::callbacks() const { return s_->fn; }

} // namespace simhost

namespace simhost {

SizesOnlyResult Simulation::Impl::sizesOnly(SFunctionBlock& b) {
  // Runs initializeSizes alone on a temporary record with a registry of its own, so the compiled
  // blocks and their registered types are not touched. No other callback follows, terminate
  // included.
  SizesOnlyResult result;
  SimStruct s;
  s.sim = this;
  detail::Registry scratch(model);
  s.registry = &scratch;
  s.scratch = true;
  s.simMode = SS_SIMMODE_SIZES_CALL_ONLY;
  s.path = b.path();
  s.block = &b;
  s.fn = moduleOf(b, result.error);
  if (!s.fn || !evaluateParameters(&s, b, result.error)) return result;
  // The model's error status and the call's error text are the compiled
  // simulation's: kept aside while the block runs alone.
  const char* status = root.errorStatus;
  // The status may point into registrationError's own characters. Restoring that string can move
  // them, so it is noted here whether it did, and the pointer is then taken anew and not copied
  // back.
  const bool statusIsRegistration = status && status == registrationError.c_str();
  const std::string registration = registrationError, lastCall = callError;
  root.errorStatus = nullptr;
  const bool ok = call(&s, Phase::Sizes, [&] { s.fn->initializeSizes(&s); });
  // Copied before callError gets its former text back, or the reason for a failure would be lost.
  std::string why = callError;
  registrationError = registration;
  callError = lastCall;
  root.errorStatus = statusIsRegistration ? registrationError.c_str() : status;
  if (!ok) {
    result.error = why;
    return result;
  }
  if (s.declaredParams != static_cast<int>(s.params.size())) {
    result.error = parameterCountText(&s);
    return result;
  }
  result.ok = true;
  result.parameters = s.declaredParams;
  // The ports are reported as the callback declared them. Nothing is propagated, so widths, types
  // and complexity may still be unknown and no port is connected.
  for (const Port& p : s.inputs) result.inputs.push_back(infoOf(&s, p, false));
  for (const Port& p : s.outputs) result.outputs.push_back(infoOf(&s, p, true));
  result.sampleTimes = s.numSampleTimes;
  result.pwork = s.numPWork;
  return result;
}

SizesOnlyResult Simulation::sizesOnlyCall(const std::string& path) {
  // Looks in the model and not among the compiled blocks, so this works without a compile.
  Block* b = impl_->model.find(path);
  if (!b || b->kind() != BlockKind::SFunction) throw std::out_of_range("no S-function block '" + path + "'");
  return impl_->sizesOnly(static_cast<SFunctionBlock&>(*b));
}

// Only stores the text: the error of the simulation and its failed state stay as they are.
void Simulation::failConnectivityQuery(const std::string& message) { impl_->connectivityError = message; }

} // namespace simhost
