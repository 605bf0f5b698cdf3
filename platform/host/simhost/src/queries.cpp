// MATLAB's view of the model: the functions each simulation registers in its
// host (bdroot, gcs, getfullname, get_param, set_param, find_system,
// hilite_system, the block list getBlocksAndParametersForKitcore, the
// connectivity query and the progress bar). Blocks are named by path or by
// handle; parameter names are matched without regard to case, as MATLAB
// does. A query the host cannot answer is a MATLAB error naming what it
// could not find.

#include "internal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace simhost {

using detail::Presence;

namespace {

[[noreturn]] void raise(const std::string& text) { throw matlab::MexError(text); }

bool same(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool same(const std::string& a, const std::string& b) { return same(a, b.c_str()); }

std::string text(const mxArray* a) {
  const size_t n = mxGetNumberOfElements(a);
  std::string s(n + 1, '\0');
  mxGetString(a, s.data(), static_cast<mwSize>(n + 1));
  s.resize(std::strlen(s.c_str()));
  return s;
}

std::string textArgument(const mxArray* a, const std::string& fn, const std::string& what) {
  if (!mxIsChar(a)) raise(fn + ": " + what + " must be text");
  return text(a);
}

mxArray* row(const std::vector<double>& values) {
  mxArray* a = mxCreateDoubleMatrix(values.empty() ? 0 : 1, values.size(), mxREAL);
  if (!values.empty()) std::memcpy(mxGetPr(a), values.data(), values.size() * sizeof(double));
  return a;
}

mxArray* empty() { return mxCreateDoubleMatrix(0, 0, mxREAL); }

// Parameters that only the host sets.
const char* const kReadOnly[] = {"Name",
                                 "Parent",
                                 "Path",
                                 "Type",
                                 "BlockType",
                                 "Handle",
                                 "Ports",
                                 "PortConnectivity",
                                 "CompiledPortWidths",
                                 "CompiledPortDataTypes",
                                 "CompiledPortComplexSignals"};
const char* const kCompiled[] = {"CompiledPortWidths", "CompiledPortDataTypes", "CompiledPortComplexSignals"};
// Parameters every block has, empty unless given.
const char* const kAlways[] = {"MaskType", "ReferenceBlock", "AncestorBlock"};

template <size_t N>
const char* among(const std::string& name, const char* const (&names)[N]) {
  for (const char* n : names)
    if (same(name, n)) return n;
  return nullptr;
}

const char* blockType(const Block& b) {
  switch (b.kind()) {
  case BlockKind::SFunction: return "S-Function";
  case BlockKind::Source: return "FromWorkspace";
  case BlockKind::Recorder: return "ToWorkspace";
  case BlockKind::Subsystem: return "SubSystem";
  case BlockKind::Inport: return "Inport";
  case BlockKind::Outport: return "Outport";
  case BlockKind::Goto: return "Goto";
  case BlockKind::From: return "From";
  case BlockKind::GotoTagVisibility: return "GotoTagVisibility";
  case BlockKind::Builtin: return static_cast<const StructureBlock&>(b).blockType().c_str();
  }
  return "";
}

// A key of the block's parameters equal to name without regard to case.
const std::string* parameterKey(const Block& b, const std::string& name) {
  for (const auto& [key, value] : b.parameters())
    if (same(key, name)) return &key;
  return nullptr;
}

// The connections into and out of each block, in connection order.
struct Wiring {
  std::unordered_map<const Block*, std::vector<const Connection*>> into, outOf;
  explicit Wiring(const Model& model) {
    for (const Connection& c : model.connections()) {
      into[c.to.block].push_back(&c);
      outOf[c.from.block].push_back(&c);
    }
  }
};

// Port counts as "Ports" has them.
struct Counts {
  int inputs = 0, outputs = 0;
  bool enable = false, trigger = false;
};

} // namespace

namespace {

// The functions' shared answers, over one simulation.
class View {
public:
  explicit View(Simulation::Impl& sim) : sim_(sim), model_(sim.model) {}

  // A block named by path or handle (null: the model's root).
  using Object = Block*;

  Object byPath(const std::string& path, const std::string& fn) const {
    if (path == model_.name()) return nullptr;
    if (Block* b = model_.find(path)) return b;
    raise(fn + ": '" + path + "' names no block of the model '" + model_.name() + "'");
  }

  Object byHandle(double handle, const std::string& fn) const {
    if (handle == Model::rootHandle()) return nullptr;
    if (Block* b = model_.findByHandle(handle)) return b;
    raise(fn + ": " + detail::formatNumber(handle) + " is not the handle of a block of the model '" + model_.name() +
          "'");
  }

  // The blocks an argument names: a path, a handle, an array of handles or
  // a cell of paths; `many` when the answer is to be a cell.
  std::vector<Object> objects(const mxArray* a, const std::string& fn, bool& many) const {
    many = false;
    if (mxIsChar(a)) return {byPath(text(a), fn)};
    if (mxIsDouble(a) && !mxIsComplex(a)) {
      const size_t n = mxGetNumberOfElements(a);
      many = n != 1;
      std::vector<Object> out;
      for (size_t i = 0; i < n; ++i) out.push_back(byHandle(mxGetPr(a)[i], fn));
      return out;
    }
    if (mxIsCell(a)) {
      many = true;
      std::vector<Object> out;
      for (size_t i = 0; i < mxGetNumberOfElements(a); ++i) {
        const mxArray* c = mxGetCell(a, i);
        if (!c || !mxIsChar(c)) raise(fn + ": a cell of blocks must hold their paths");
        out.push_back(byPath(text(c), fn));
      }
      return out;
    }
    raise(fn + ": a block is given by its path or its handle");
  }

  Object one(const mxArray* a, const std::string& fn) const {
    bool many = false;
    auto list = objects(a, fn, many);
    if (many) raise(fn + ": give one block");
    return list.front();
  }

  std::string path(Object o) const { return o ? o->path() : model_.name(); }
  double handle(Object o) const { return o ? o->handle() : Model::rootHandle(); }
  std::string where(Object o) const { return o ? "block '" + o->path() + "'" : "the model '" + model_.name() + "'"; }

  Counts counts(Block& b, const std::string& fn) {
    Counts c;
    switch (b.kind()) {
    case BlockKind::SFunction: {
      const SimStruct* s = sim_.simulated(b);
      if (s && s->sized) {
        c.inputs = static_cast<int>(s->inputs.size());
        c.outputs = static_cast<int>(s->outputs.size());
        return c;
      }
      // Not in the compiled simulation: what its mdlInitializeSizes declares.
      SizesOnlyResult r = sim_.sizesOnly(static_cast<SFunctionBlock&>(b));
      if (!r.ok) raise(fn + ": the ports of block '" + b.path() + "' are unknown: " + r.error);
      c.inputs = static_cast<int>(r.inputs.size());
      c.outputs = static_cast<int>(r.outputs.size());
      return c;
    }
    case BlockKind::Subsystem: {
      detail::SubsystemPorts sp = detail::livePorts(model_, b);
      return Counts{sp.inputs, sp.outputs, sp.enable, sp.trigger};
    }
    case BlockKind::Source: return Counts{0, 1};
    case BlockKind::Recorder: return Counts{1, 0};
    default: {
      const auto& s = static_cast<const StructureBlock&>(b);
      return Counts{s.inputs(), s.outputs()};
    }
    }
  }

  // A parameter whose value is text, or nothing.
  std::optional<std::string> textParameter(Object o, const std::string& name) const {
    if (!o) {
      if (same(name, "Name")) return model_.name();
      if (same(name, "Type")) return std::string("block_diagram");
      if (same(name, "Parent")) return std::string();
      for (const auto& [key, value] : model_.parameters())
        if (same(key, name)) return value;
      if (same(name, "StopTime")) return std::string("10.0");
      if (same(name, "FixedStep")) return std::string("auto");
      return std::nullopt;
    }
    const Block& b = *o;
    if (same(name, "Name")) return b.name();
    if (same(name, "Parent") || same(name, "Path")) return b.parent();
    if (same(name, "Type")) return std::string("block");
    if (same(name, "BlockType")) return std::string(blockType(b));
    if (same(name, "Commented")) return std::string(commentedText(b.commented()));
    if (b.kind() == BlockKind::SFunction) {
      const auto& sf = static_cast<const SFunctionBlock&>(b);
      for (const auto& [index, bound] : sf.dialogParameterNames())
        if (same(bound, name) && !sf.parameterArray(index)) return sf.parameterText(index);
    }
    if (const std::string* key = parameterKey(b, name)) return b.parameters().at(*key);
    if (among(name, kAlways)) return std::string();
    if (same(name, "FunctionName") && b.kind() == BlockKind::SFunction)
      return static_cast<const SFunctionBlock&>(b).module();
    return std::nullopt;
  }

  // get_param of one block and one parameter: a new array.
  mxArray* parameter(Object o, const std::string& name, const std::string& fn) {
    if (auto t = textParameter(o, name)) return mxCreateString(t->c_str());
    if (same(name, "Handle")) return mxCreateDoubleScalar(handle(o));
    if (o) {
      Block& b = *o;
      if (b.kind() == BlockKind::SFunction) {
        const auto& sf = static_cast<const SFunctionBlock&>(b);
        for (const auto& [index, bound] : sf.dialogParameterNames())
          if (same(bound, name)) return mxDuplicateArray(sf.parameterArray(index));
      }
      if (same(name, "Ports")) {
        Counts c = counts(b, fn);
        return row({double(c.inputs), double(c.outputs), c.enable ? 1.0 : 0.0, c.trigger ? 1.0 : 0.0, 0, 0, 0, 0});
      }
      if (same(name, "PortConnectivity")) return connectivity(b, fn);
      if (const char* compiledName = among(name, kCompiled)) return compiled(b, compiledName, fn);
    }
    raise(fn + ": " + where(o) + " has no parameter '" + name + "'");
  }

  mxArray* connectivity(Block& b, const std::string& fn) {
    if (!wiring_) wiring_.emplace(model_);
    const Counts c = counts(b, fn);
    struct Entry {
      std::string type;
      bool output;
      int port;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < c.inputs; ++i) entries.push_back({std::to_string(i + 1), false, i});
    if (c.enable) entries.push_back({"enable", false, kEnablePort});
    if (c.trigger) entries.push_back({"trigger", false, kTriggerPort});
    for (int i = 0; i < c.outputs; ++i) entries.push_back({std::to_string(i + 1), true, i});
    static const char* fields[] = {"Type", "Position", "SrcBlock", "SrcPort", "DstBlock", "DstPort"};
    mxArray* s = mxCreateStructMatrix(entries.size(), 1, 6, fields);
    const auto& into = wiring_->into[&b];
    const auto& outOf = wiring_->outOf[&b];
    for (size_t k = 0; k < entries.size(); ++k) {
      const Entry& e = entries[k];
      mxSetFieldByNumber(s, k, 0, mxCreateString(e.type.c_str()));
      mxSetFieldByNumber(s, k, 1, row({0, 0}));
      if (!e.output) {
        double source = -1, sourcePort = -1;
        for (const Connection* con : into)
          if (con->to.index == e.port) {
            source = con->from.block->handle();
            sourcePort = con->from.index;
          }
        mxSetFieldByNumber(s, k, 2, mxCreateDoubleScalar(source));
        mxSetFieldByNumber(s, k, 3, mxCreateDoubleScalar(sourcePort));
        mxSetFieldByNumber(s, k, 4, empty());
        mxSetFieldByNumber(s, k, 5, empty());
      } else {
        std::vector<double> handles, ports;
        for (const Connection* con : outOf) {
          if (con->from.index != e.port) continue;
          handles.push_back(con->to.block->handle());
          ports.push_back(destinationPort(*con, fn));
        }
        mxSetFieldByNumber(s, k, 2, empty());
        mxSetFieldByNumber(s, k, 3, empty());
        mxSetFieldByNumber(s, k, 4, row(handles));
        mxSetFieldByNumber(s, k, 5, row(ports));
      }
    }
    return s;
  }

  // A destination's 0-based input: an enable input follows the data inputs,
  // a trigger input the enable input.
  double destinationPort(const Connection& c, const std::string& fn) {
    if (c.to.index >= 0) return c.to.index;
    Counts d = counts(*c.to.block, fn);
    return c.to.index == kEnablePort ? d.inputs : d.inputs + (d.enable ? 1 : 0);
  }

  // The compiled model holds the block (and it takes part in it).
  void requireCompiled(const Block& b, const std::string& what, const std::string& fn) const {
    if (!sim_.compiled || !sim_.structure.contains(&b))
      raise(fn + ": '" + what + "' of block '" + b.path() + "' is known only once the model is compiled");
    const Presence p = sim_.structure.presenceOf(&b);
    if (p != Presence::Active)
      raise(fn + ": block '" + b.path() + "' " +
            (p == Presence::Through            ? "is commented through"
             : b.commented() != Commented::Off ? "is commented out"
                                               : "lies in a commented subsystem") +
            ": it has no '" + what + "'");
  }

  // Port counts in the compiled model.
  Counts compiledCounts(const Block& b) const {
    if (const SimStruct* s = sim_.simulated(b))
      return Counts{static_cast<int>(s->inputs.size()), static_cast<int>(s->outputs.size())};
    if (b.kind() == BlockKind::Subsystem) {
      const auto& sp = sim_.structure.subsystems.at(&b);
      return Counts{sp.inputs, sp.outputs, sp.enable, sp.trigger};
    }
    const auto& s = static_cast<const StructureBlock&>(b);
    return Counts{s.inputs(), s.outputs()};
  }

  mxArray* compiled(const Block& b, const std::string& which, const std::string& fn) {
    requireCompiled(b, which, fn);
    const Counts c = compiledCounts(b);
    static const char* fields[] = {"Inport", "Outport"};
    mxArray* s = mxCreateStructMatrix(1, 1, 2, fields);
    for (int side = 0; side < 2; ++side) {
      const int n = side == 0 ? c.inputs : c.outputs;
      std::vector<Simulation::Impl::PortData> ports;
      for (int i = 0; i < n; ++i) ports.push_back(sim_.compiledPort(b, i, side == 1));
      mxArray* value;
      if (which == "CompiledPortDataTypes") {
        value = mxCreateCellMatrix(n == 0 ? 0 : 1, static_cast<mwSize>(n));
        for (int i = 0; i < n; ++i)
          mxSetCell(value, static_cast<mwIndex>(i), mxCreateString(ports[static_cast<size_t>(i)].type.c_str()));
      } else {
        std::vector<double> numbers;
        for (const auto& p : ports) numbers.push_back(which == "CompiledPortWidths" ? p.width : p.complexity);
        value = row(numbers);
      }
      mxSetFieldByNumber(s, 0, side, value);
    }
    return s;
  }

  // The block list: the root's row, then every block of the compiled model
  // that is not commented, depth-first in model order.
  mxArray* blockList(const std::string& fn) {
    if (!sim_.compiled) raise(fn + ": the model '" + model_.name() + "' is not compiled");
    std::vector<Block*> rows;
    for (Block* b : model_.depthFirst())
      if (sim_.structure.contains(b) && sim_.structure.presenceOf(b) == Presence::Active) rows.push_back(b);
    const size_t n = rows.size() + 1;
    mxArray* list = mxCreateCellMatrix(n, 12);
    auto set = [&](size_t r, size_t column, mxArray* value) { mxSetCell(list, r + n * column, value); };
    static const char* connectivityFields[] = {"Type", "Position", "SrcBlock", "SrcPort", "DstBlock", "DstPort"};
    static const char* compiledFields[] = {"Inport", "Outport"};
    set(0, 0, mxCreateString(model_.name().c_str()));
    set(0, 1, mxCreateString("block_diagram"));
    for (size_t column : {2, 3, 4, 5, 6}) set(0, column, mxCreateString(""));
    set(0, 7, mxCreateStructMatrix(0, 1, 6, connectivityFields));
    set(0, 8, mxCreateDoubleScalar(Model::rootHandle()));
    for (size_t column : {9, 10, 11}) {
      mxArray* s = mxCreateStructMatrix(1, 1, 2, compiledFields);
      for (int side = 0; side < 2; ++side)
        mxSetFieldByNumber(s, 0, side, column == 10 ? mxCreateCellMatrix(0, 0) : empty());
      set(0, column, s);
    }
    for (size_t r = 1; r < n; ++r) {
      Block& b = *rows[r - 1];
      auto given = [&](const char* name) {
        const std::string* value = b.parameter(name);
        return mxCreateString(value ? value->c_str() : "");
      };
      set(r, 0, mxCreateString(b.path().c_str()));
      set(r, 1, mxCreateString("block"));
      set(r, 2, mxCreateString(blockType(b)));
      set(r, 3, given("AncestorBlock"));
      set(r, 4, given("MaskType"));
      set(r, 5, given("ReferenceBlock"));
      set(r, 6, given("FunctionName"));
      set(r, 7, connectivity(b, fn));
      set(r, 8, mxCreateDoubleScalar(b.handle()));
      set(r, 9, compiled(b, "CompiledPortWidths", fn));
      set(r, 10, compiled(b, "CompiledPortDataTypes", fn));
      set(r, 11, compiled(b, "CompiledPortComplexSignals", fn));
    }
    return list;
  }

  void setParameter(Object o, const std::string& name, const std::string& value, const std::string& fn) {
    if (!o) {
      if (among(name, kReadOnly)) raise(fn + ": the parameter '" + name + "' of " + where(o) + " cannot be set");
      for (const auto& [key, old] : model_.parameters())
        if (same(key, name)) {
          model_.parameter(key, value);
          return;
        }
      for (const char* known : {"StopTime", "FixedStep"})
        if (same(name, known)) {
          model_.parameter(known, value);
          return;
        }
      raise(fn + ": " + where(o) + " has no parameter '" + name + "'");
    }
    Block& b = *o;
    if (const char* fixed = among(name, kReadOnly))
      raise(fn + ": the parameter '" + fixed + "' of " + where(o) + " cannot be set");
    if (same(name, "Commented")) {
      if (value == "off")
        b.setCommented(Commented::Off);
      else if (value == "on")
        b.setCommented(Commented::On);
      else if (value == "through")
        b.setCommented(Commented::Through);
      else
        raise(fn + ": 'Commented' of " + where(o) + " is 'on', 'off' or 'through', not '" + value + "'");
      return;
    }
    if (b.kind() == BlockKind::SFunction) {
      auto& sf = static_cast<SFunctionBlock&>(b);
      for (const auto& [index, bound] : sf.dialogParameterNames()) {
        if (!same(bound, name)) continue;
        if (sim_.compiled && sim_.simulated(b)) {
          // Re-evaluated and checked by the block; a refusal leaves the
          // simulation's own error as it was.
          const std::string errorText = sim_.errorText, errorBlock = sim_.errorBlock;
          Simulation* owner = sim_.owner;
          const bool ok = owner->setDialogParameter(b.path(), index, value);
          const std::string why = sim_.errorText;
          sim_.errorText = errorText;
          sim_.errorBlock = errorBlock;
          if (!ok) raise(fn + ": " + where(o) + " refused '" + bound + "' = '" + value + "': " + why);
        }
        sf.dialogParameter(index, value);
        return;
      }
    }
    if (const std::string* key = parameterKey(b, name)) {
      b.setParameter(*key, value);
      return;
    }
    if (const char* known = among(name, kAlways)) {
      b.setParameter(known, value);
      return;
    }
    if (same(name, "FunctionName")) {
      b.setParameter("FunctionName", value);
      return;
    }
    raise(fn + ": " + where(o) + " has no parameter '" + name + "'");
  }

  // find_system(system, options and criteria): the system itself and the
  // blocks under it, depth-first in model order, that meet every criterion.
  mxArray* find(int nrhs, const mxArray** prhs, const std::string& fn) {
    if (nrhs < 1) raise(fn + ": give the system to search");
    if ((nrhs - 1) % 2 != 0) raise(fn + ": options and criteria come in name-value pairs");
    const bool asHandles = !mxIsChar(prhs[0]);
    Object system = one(prhs[0], fn);
    long long depth = -1;
    bool commented = true;
    std::vector<std::pair<std::string, std::string>> criteria;
    for (int i = 1; i < nrhs; i += 2) {
      const std::string name = textArgument(prhs[i], fn, "a parameter name");
      if (same(name, "SearchDepth")) {
        if (!mxIsDouble(prhs[i + 1]) || mxGetNumberOfElements(prhs[i + 1]) != 1 || !(mxGetScalar(prhs[i + 1]) >= 0))
          raise(fn + ": SearchDepth is a number of levels, 0 or more");
        depth = static_cast<long long>(mxGetScalar(prhs[i + 1]));
        continue;
      }
      const std::string value = textArgument(prhs[i + 1], fn, "the value of '" + name + "'");
      if (same(name, "IncludeCommented")) {
        commented = value != "off";
      } else if (same(name, "LookUnderMasks") || same(name, "FollowLinks")) {
        // Every block is searched: masks and links hide nothing here.
      } else {
        criteria.emplace_back(name, value);
      }
    }
    const std::string base = path(system);
    auto levels = [](const std::string& p) { return std::count(p.begin(), p.end(), '/'); };
    std::vector<Object> candidates{system};
    for (Block* b : model_.depthFirst())
      if (b->path().size() > base.size() && b->path().compare(0, base.size(), base) == 0 &&
          b->path()[base.size()] == '/')
        candidates.push_back(b);
    std::vector<Object> found;
    for (Object o : candidates) {
      if (depth >= 0 && levels(path(o)) - levels(base) > depth) continue;
      if (!commented && o && o->commented() != Commented::Off) continue;
      bool match = true;
      for (const auto& [name, value] : criteria) {
        auto t =
            same(name, "type") ? std::optional<std::string>(o ? "block" : "block_diagram") : textParameter(o, name);
        if (!t || *t != value) {
          match = false;
          break;
        }
      }
      if (match) found.push_back(o);
    }
    if (found.empty()) return asHandles ? empty() : mxCreateCellMatrix(0, 0);
    if (asHandles) {
      mxArray* h = mxCreateDoubleMatrix(found.size(), 1, mxREAL);
      for (size_t i = 0; i < found.size(); ++i) mxGetPr(h)[i] = handle(found[i]);
      return h;
    }
    mxArray* paths = mxCreateCellMatrix(found.size(), 1);
    for (size_t i = 0; i < found.size(); ++i) mxSetCell(paths, i, mxCreateString(path(found[i]).c_str()));
    return paths;
  }

private:
  Simulation::Impl& sim_;
  Model& model_;
  std::optional<Wiring> wiring_;
};

void arguments(const std::string& fn, int nrhs, int least, int most) {
  if (nrhs < least || nrhs > most) raise(fn + ": wrong number of arguments");
}

// An answer for each block, as a cell of the argument's shape when many.
template <class F>
mxArray* each(const mxArray* argument, View& view, const std::string& fn, F answer) {
  bool many = false;
  auto objects = view.objects(argument, fn, many);
  if (!many) return answer(objects.front());
  mxArray* cell = mxCreateCellMatrix(mxGetM(argument), mxGetN(argument));
  for (size_t i = 0; i < objects.size(); ++i) mxSetCell(cell, i, answer(objects[i]));
  return cell;
}

} // namespace

void Simulation::Impl::registerModelFunctions() {
  Impl* sim = this;
  host.addFunction("bdroot", [sim](int, mxArray** plhs, int nrhs, const mxArray** prhs) {
    arguments("bdroot", nrhs, 0, 1);
    View view(*sim);
    if (nrhs == 0) {
      plhs[0] = mxCreateString(sim->model.name().c_str());
      return;
    }
    view.one(prhs[0], "bdroot"); // the block must exist
    plhs[0] = mxIsChar(prhs[0]) ? mxCreateString(sim->model.name().c_str()) : mxCreateDoubleScalar(Model::rootHandle());
  });
  host.addFunction("gcs", [sim](int, mxArray** plhs, int nrhs, const mxArray**) {
    arguments("gcs", nrhs, 0, 0);
    plhs[0] = mxCreateString(sim->model.name().c_str());
  });
  host.addFunction("getfullname", [sim](int, mxArray** plhs, int nrhs, const mxArray** prhs) {
    arguments("getfullname", nrhs, 1, 1);
    View view(*sim);
    plhs[0] = each(prhs[0], view, "getfullname", [&](View::Object o) { return mxCreateString(view.path(o).c_str()); });
  });
  host.addFunction("get_param", [sim](int, mxArray** plhs, int nrhs, const mxArray** prhs) {
    arguments("get_param", nrhs, 2, 2);
    View view(*sim);
    const std::string name = textArgument(prhs[1], "get_param", "the parameter name");
    plhs[0] = each(prhs[0], view, "get_param", [&](View::Object o) { return view.parameter(o, name, "get_param"); });
  });
  host.addFunction("set_param", [sim](int, mxArray**, int nrhs, const mxArray** prhs) {
    const std::string fn = "set_param";
    if (nrhs < 3 || nrhs % 2 == 0) raise(fn + ": give a block and parameter-value pairs");
    View view(*sim);
    View::Object o = view.one(prhs[0], fn);
    for (int i = 1; i < nrhs; i += 2) {
      const std::string name = textArgument(prhs[i], fn, "a parameter name");
      const mxArray* v = prhs[i + 1];
      std::string value;
      if (mxIsChar(v))
        value = text(v);
      else if (mxIsDouble(v) && !mxIsComplex(v) && mxGetNumberOfElements(v) == 1)
        value = detail::formatNumber(mxGetScalar(v));
      else
        raise(fn + ": the value of '" + name + "' for " + view.where(o) + " must be text or a number");
      view.setParameter(o, name, value, fn);
    }
  });
  host.addFunction("find_system", [sim](int, mxArray** plhs, int nrhs, const mxArray** prhs) {
    View view(*sim);
    plhs[0] = view.find(nrhs, prhs, "find_system");
  });
  host.addFunction("hilite_system", [sim](int, mxArray**, int nrhs, const mxArray** prhs) {
    arguments("hilite_system", nrhs, 1, 2);
    View view(*sim);
    bool many = false;
    view.objects(prhs[0], "hilite_system", many); // recorded; nothing is shown
  });
  host.addFunction("getBlocksAndParametersForKitcore", [sim](int, mxArray** plhs, int nrhs, const mxArray** prhs) {
    const std::string fn = "getBlocksAndParametersForKitcore";
    arguments(fn, nrhs, 1, 1);
    View view(*sim);
    if (View::Object o = view.one(prhs[0], fn)) raise(fn + ": '" + o->path() + "' is not the model");
    plhs[0] = view.blockList(fn);
  });
  host.addFunction("pdc_ostrel_internal_get_connectivity", [sim](int, mxArray**, int, const mxArray**) {
    if (!sim->connectivityError.empty()) raise(sim->connectivityError);
  });
  for (const char* name : {"osrla.openProgressBar", "osrla.closeProgressBar"})
    host.addFunction(name, [](int, mxArray**, int, const mxArray**) {}); // recorded; nothing is shown
}

Simulation::Impl::PortData Simulation::Impl::compiledPort(const Block& b, int port, bool output) {
  auto fromRecord = [&](const SimStruct* s, int p, bool out) {
    const detail::Port& record = out ? s->outputs[static_cast<size_t>(p)] : s->inputs[static_cast<size_t>(p)];
    PortData d;
    d.width = record.width;
    d.type = registry->find(record.dataType)->name;
    d.complexity = record.complexity;
    return d;
  };
  auto declared = [](const DeclaredPort& p) { return PortData{p.width, p.type, p.complex ? 1 : 0}; };
  if (const SimStruct* s = simulated(b)) return fromRecord(s, port, output);
  if (b.kind() == BlockKind::Builtin) {
    const auto& inert = static_cast<const StructureBlock&>(b);
    const auto& given = output ? inert.declaredOutputs() : inert.declaredInputs();
    if (auto it = given.find(port); it != given.end()) return declared(it->second);
    if (output) return PortData{};
  }
  const int node = structure.node(&b, port, output);
  if (node < 0) return PortData{};
  const size_t net = static_cast<size_t>(structure.up[static_cast<size_t>(node)]);
  if (const int driver = structure.source[net]; driver >= 0) {
    const auto& d = structure.nodes[static_cast<size_t>(driver)];
    if (const SimStruct* s = simulated(*d.block)) return fromRecord(s, d.port, true);
    const auto& outputs = static_cast<const StructureBlock*>(d.block)->declaredOutputs();
    auto it = outputs.find(d.port);
    return it == outputs.end() ? PortData{} : declared(it->second);
  }
  if (const int first = structure.firstInput[net]; first >= 0) {
    const auto& n = structure.nodes[static_cast<size_t>(first)];
    if (const SimStruct* s = simulated(*n.block)) return fromRecord(s, n.port, false);
  }
  return PortData{};
}

} // namespace simhost
