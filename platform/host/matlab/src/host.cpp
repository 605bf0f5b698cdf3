// The host: function table, MEX path and modules, workspaces, console, last
// error, call records; and the mex calls that reach it.

#include "internal.h"

#include "mex.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include <dlfcn.h>

using namespace matlab::detail;

namespace matlab {

MexError::MexError(std::string message, std::string identifier)
    : message_(std::move(message)), identifier_(std::move(identifier)) {}

namespace {

using MexEntry = void (*)(int, mxArray**, int, const mxArray**);

// The build tree's (or installation's) MEX folders: "mex" beside this
// library, and "mex-tests", where the build puts the modules only the tests
// load, when it exists (an installation has none).
std::vector<std::string> defaultMexFolders() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&mxGetInf), &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  std::filesystem::path lib = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) return {};
  std::vector<std::string> folders{(lib.parent_path() / "mex").string()};
  const std::filesystem::path tests = lib.parent_path() / "mex-tests";
  if (std::filesystem::is_directory(tests, ec)) folders.push_back(tests.string());
  return folders;
}

// Modules are loaded once per process and never closed.
std::map<std::string, MexEntry>& loadedModules() {
  static auto* modules = new std::map<std::string, MexEntry>;
  return *modules;
}

bool isModuleName(const std::string& name) { return isValidName(name); }

// The entry of <folder>/<name>.mex on the host's path; null when no folder has
// it. A module that cannot be loaded or has no mexFunction is an error naming
// the file.
MexEntry findModule(const Host::Impl& impl, const std::string& name) {
  if (!isModuleName(name)) return nullptr;
  for (const auto& folder : impl.mexPath) {
    std::string path = folder + "/" + name + ".mex";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    auto& modules = loadedModules();
    if (auto it = modules.find(path); it != modules.end()) return it->second;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      throw MexError("cannot load MEX module '" + path + "': " + (why ? why : "unknown error"),
                     "MATLAB:mex:loadFailed");
    }
    void* entry = dlsym(handle, "mexFunction");
    if (!entry) throw MexError("MEX module '" + path + "' has no mexFunction", "MATLAB:mex:noEntry");
    auto fn = reinterpret_cast<MexEntry>(entry);
    modules[path] = fn;
    return fn;
  }
  return nullptr;
}

void removeCurrent(Host* host) {
  auto& current = registry().current;
  for (auto it = current.rbegin(); it != current.rend(); ++it) {
    if (*it == host) {
      current.erase(std::next(it).base());
      return;
    }
  }
}

void freeVariables(std::map<std::string, mxArray*>& variables) {
  for (auto& [name, array] : variables) {
    array->owner = Owner::Loose;
    destroyTree(array);
  }
  variables.clear();
}

} // namespace

namespace detail {

std::map<std::string, mxArray*>* workspace(Host& host, const std::string& name) {
  if (name == "base" || name == "caller") return &host.impl().base;
  if (name == "global") return &host.impl().global;
  return nullptr;
}

std::vector<ArrayPtr> invoke(Host& host, const std::string& name, int nlhs, int nrhs, const mxArray* const* prhs) {
  if (nlhs < 0) nlhs = 0;
  if (nrhs < 0) nrhs = 0;
  auto& impl = host.impl();
  for (int i = 0; i < nrhs; ++i) {
    if (!prhs[i]) throw MexError("argument " + std::to_string(i + 1) + " of the call to '" + name + "' is null");
    checkLive(prhs[i], name.c_str());
  }
  // The record is bounded: the first calls of each name are kept with
  // copies of their arguments, the later ones only counted.
  auto counted = impl.callCounts.find(name);
  if (counted == impl.callCounts.end() && impl.callCounts.size() < kMaxRecordedNames)
    counted = impl.callCounts.emplace(name, 0).first;
  if (counted != impl.callCounts.end() && counted->second++ < kMaxRecordedCalls) {
    CallRecord record;
    record.nlhs = nlhs;
    for (int i = 0; i < nrhs; ++i) record.arguments.push_back(copyArray(prhs[i]));
    impl.calls[name].push_back(std::move(record));
  }

  Function handler;
  MexEntry entry = nullptr;
  if (auto it = impl.functions.find(name); it != impl.functions.end()) {
    handler = it->second;
  } else {
    entry = findModule(impl, name);
    if (!entry) throw MexError("Undefined function '" + name + "'", "MATLAB:UndefinedFunction");
  }

  std::vector<ArrayPtr> outputs;
  CallFrame scope(host);
  Frame* frame = impl.frames.back();
  std::vector<mxArray*> plhs(static_cast<size_t>(nlhs > 0 ? nlhs : 1), nullptr);
  std::vector<const mxArray*> arguments(prhs, prhs + nrhs);
  try {
    if (handler) {
      handler(nlhs, plhs.data(), nrhs, arguments.data());
    } else {
      entry(nlhs, plhs.data(), nrhs, arguments.data());
    }
  } catch (const MexError&) {
    throw;
  } catch (const std::exception& e) {
    throw MexError(e.what());
  } catch (...) {
    throw MexError("unknown exception in '" + name + "'");
  }
  int count = nlhs > 0 ? nlhs : (plhs[0] ? 1 : 0);
  for (int i = 0; i < count; ++i) {
    mxArray* out = plhs[static_cast<size_t>(i)];
    if (!out) throw MexError("One or more output arguments not assigned during call to '" + name + "'.");
    checkLive(out, name.c_str());
    if (out->owner == Owner::Frame && out->ownerRef == frame) {
      outputs.emplace_back(out);
    } else {
      // An argument, a workspace variable or an array held elsewhere: the
      // caller gets a copy of its own.
      outputs.push_back(copyArray(out));
    }
  }
  return outputs;
}

} // namespace detail

Host::Host() : impl_(std::make_unique<Impl>()) {
  impl_->mexPath = defaultMexFolders();
  addBuiltins(*this);
}

Host::~Host() {
  if (!impl_->frames.empty()) fatal("Host destroyed while one of its calls is running");
  while (std::find(registry().current.begin(), registry().current.end(), this) != registry().current.end())
    removeCurrent(this);
  freeVariables(impl_->base);
  freeVariables(impl_->global);
  std::vector<mxArray*> arrays(impl_->arrays.begin(), impl_->arrays.end());
  impl_->arrays.clear();
  for (mxArray* a : arrays) {
    a->owner = Owner::Loose;
    destroyTree(a);
  }
  auto& r = registry();
  for (void* b : impl_->blocks) {
    r.blocks.erase(b);
    std::free(b);
  }
  impl_->blocks.clear();
}

void Host::addFunction(const std::string& name, Function function) { impl_->functions[name] = std::move(function); }

bool Host::hasFunction(const std::string& name) const { return impl_->functions.count(name) != 0; }

void Host::addMexPath(const std::string& folder) { impl_->mexPath.push_back(folder); }

const std::vector<std::string>& Host::mexPath() const { return impl_->mexPath; }

CallResult Host::call(const std::string& name, int nlhs, const std::vector<const mxArray*>& arguments) {
  CallResult result;
  try {
    result.outputs = invoke(*this, name, nlhs, static_cast<int>(arguments.size()), arguments.data());
    result.ok = true;
  } catch (const MexError& e) {
    result.error = e.message();
    result.identifier = e.identifier();
    setLastError(e.message(), e.identifier());
  }
  return result;
}

bool Host::eval(const std::string& statement) {
  CurrentHost scope(*this);
  try {
    evaluate(*this, statement);
    return true;
  } catch (const MexError& e) {
    setLastError(e.message());
    return false;
  }
}

bool Host::setVariable(const std::string& workspaceName, const std::string& name, const mxArray* value) {
  auto* variables = workspace(*this, workspaceName);
  if (!variables || !value || !isValidName(name)) return false;
  checkLive(value, "setVariable");
  mxArray* copy = copyArray(value).release();
  disown(copy);
  copy->owner = Owner::Workspace;
  copy->ownerRef = this;
  auto [it, inserted] = variables->emplace(name, copy);
  if (!inserted) {
    mxArray* old = it->second;
    it->second = copy;
    old->owner = Owner::Loose;
    destroyTree(old);
  }
  return true;
}

const mxArray* Host::variable(const std::string& workspaceName, const std::string& name) const {
  auto* variables = workspace(const_cast<Host&>(*this), workspaceName);
  if (!variables) return nullptr;
  auto it = variables->find(name);
  return it == variables->end() ? nullptr : it->second;
}

const std::string& Host::console() const { return impl_->console; }
void Host::clearConsole() { impl_->console.clear(); }
void Host::setEcho(bool echo) { impl_->echo = echo; }

void Host::print(const std::string& text) {
  impl_->console += text;
  if (impl_->echo) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

const std::string& Host::lastError() const { return impl_->lastError; }
const std::string& Host::lastErrorIdentifier() const { return impl_->lastErrorIdentifier; }
void Host::setLastError(const std::string& message, const std::string& identifier) {
  impl_->lastError = message;
  impl_->lastErrorIdentifier = identifier;
}

const std::string& Host::lastWarning() const { return impl_->lastWarning; }
const std::string& Host::lastWarningIdentifier() const { return impl_->lastWarningIdentifier; }
void Host::setLastWarning(const std::string& message, const std::string& identifier) {
  impl_->lastWarning = message;
  impl_->lastWarningIdentifier = identifier;
}

const std::vector<CallRecord>& Host::calls(const std::string& name) const {
  static const std::vector<CallRecord> none;
  auto it = impl_->calls.find(name);
  return it == impl_->calls.end() ? none : it->second;
}

std::size_t Host::callCount(const std::string& name) const {
  auto it = impl_->callCounts.find(name);
  return it == impl_->callCounts.end() ? 0 : it->second;
}

CurrentHost::CurrentHost(Host& host) : host_(&host) { registry().current.push_back(host_); }

CurrentHost::~CurrentHost() { removeCurrent(host_); }

Host* currentHost() {
  auto& current = registry().current;
  return current.empty() ? nullptr : current.back();
}

} // namespace matlab

using matlab::ArrayPtr;
using matlab::Host;
using matlab::MexError;

namespace {

const char* const kNoHost = "no MATLAB host";

// Runs a call for mexCallMATLAB and mexCallMATLABWithTrap: the outputs go to
// plhs, owned by the calling frame. Answers the error message, empty on success.
bool callFromMex(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name, MexError& error) {
  for (int i = 0; i < nlhs; ++i) plhs[i] = nullptr;
  Host* host = matlab::currentHost();
  if (!host) {
    error = MexError(kNoHost, "MATLAB:noHost");
    return false;
  }
  try {
    std::vector<ArrayPtr> outputs =
        invoke(*host, name ? name : "", nlhs, nrhs, const_cast<const mxArray* const*>(prhs));
    for (int i = 0; i < nlhs && static_cast<size_t>(i) < outputs.size(); ++i)
      plhs[i] = outputs[static_cast<size_t>(i)].release();
    return true;
  } catch (const MexError& e) {
    error = e;
    return false;
  }
}

std::string formattedText(const char* format, va_list args) {
  if (!format) return {};
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

void postWarning(const std::string& text, const std::string& identifier) {
  mexPrintf("Warning: %s\n", text.c_str());
  if (Host* host = matlab::currentHost()) host->setLastWarning(text, identifier);
}

} // namespace

extern "C" {

int mexPrintf(const char* format, ...) {
  if (!format) return 0;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
  }
  va_end(args);
  if (Host* host = matlab::currentHost()) {
    host->print(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  return n < 0 ? 0 : n;
}

void mexWarnMsgTxt(const char* text) { postWarning(text ? text : "", {}); }

void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formattedText(format, args);
  va_end(args);
  postWarning(text, identifier ? identifier : "");
}

void mexErrMsgTxt(const char* text) { throw MexError(text ? text : ""); }

void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formattedText(format, args);
  va_end(args);
  throw MexError(text, identifier ? identifier : "");
}

int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
  MexError error("");
  if (callFromMex(nlhs, plhs, nrhs, prhs, name, error)) return 0;
  if (trapFlag()) {
    if (Host* host = matlab::currentHost()) host->setLastError(error.message(), error.identifier());
    return 1;
  }
  throw error;
}

mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
  MexError error("");
  if (callFromMex(nlhs, plhs, nrhs, prhs, name, error)) return nullptr;
  if (Host* host = matlab::currentHost()) host->setLastError(error.message(), error.identifier());
  return newException(error.message(), error.identifier());
}

void mexSetTrapFlag(int trapFlag) { matlab::detail::trapFlag() = trapFlag != 0; }

int mexEvalString(const char* statement) {
  Host* host = matlab::currentHost();
  if (!host) return 1;
  try {
    evaluate(*host, statement ? statement : "");
    return 0;
  } catch (const MexError& e) {
    host->setLastError(e.message());
    return 1;
  }
}

const mxArray* mexGetVariablePtr(const char* workspaceName, const char* name) {
  Host* host = matlab::currentHost();
  if (!host || !workspaceName || !name) return nullptr;
  return host->variable(workspaceName, name);
}

int mexPutVariable(const char* workspaceName, const char* name, const mxArray* value) {
  Host* host = matlab::currentHost();
  if (!host || !workspaceName || !name) return 1;
  return host->setVariable(workspaceName, name, value) ? 0 : 1;
}

} // extern "C"
