#pragma once
// Internals of the MATLAB layer: the array record, ownership, call frames and
// the host's state. Not installed; only the runtime's sources include it.

#include "matlab/host.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace matlab::detail {

// Who frees an array or a block when nobody destroys it.
enum class Owner {
  Loose,     // nobody: lives until destroyed (an ArrayPtr, or made without a host)
  Frame,     // a temporary of a running call, freed when the call ends
  Host,      // made outside any call while a host was current: freed with the host
  Contained, // held by a cell, struct or object: freed with its container
  Workspace, // a workspace variable: freed when replaced or with the host
};

struct Frame;

// The payload of an object array (the fixed-point stand-in's values and format).
struct ObjectPayload {
  virtual ~ObjectPayload() = default;
};

} // namespace matlab::detail

struct mxArray_tag {
  mxClassID classId = mxUNKNOWN_CLASS;
  std::vector<mwSize> dims;
  bool complex = false;
  void* re = nullptr; // null when there are no elements
  void* im = nullptr; // null for a real array
  // Cells: one per element; structs: element-major, fields.size() per element;
  // objects: one per field (the object's properties).
  std::vector<mxArray*> children;
  std::vector<std::string> fields; // struct field and object property names
  std::string className;           // objects only
  std::shared_ptr<const matlab::detail::ObjectPayload> payload;

  matlab::detail::Owner owner = matlab::detail::Owner::Loose;
  void* ownerRef = nullptr; // Frame*, Host* or the containing mxArray*
};

namespace matlab::detail {

struct Frame {
  Host* host = nullptr;
  bool trap = false;
  std::unordered_set<mxArray*> arrays;
  std::unordered_set<void*> blocks;
};

struct BlockInfo {
  Owner owner = Owner::Loose;
  void* ownerRef = nullptr;
};

// Ends the process with the layer's message (a programming error of a caller:
// an array destroyed twice, one destroyed while a container holds it, ...).
[[noreturn]] void fatal(const std::string& message);

// Process-wide state.
struct Registry {
  std::unordered_set<const mxArray*> live;
  std::unordered_map<void*, BlockInfo> blocks;
  std::vector<Host*> current; // innermost last
  bool looseTrap = false;     // trap flag of calls made without a host
};
Registry& registry();

// The frame new arrays and blocks go to (null outside any call).
Frame* currentFrame();

// Ownership of arrays and blocks.
void adopt(mxArray* array);  // a new array: owned by the current context
void disown(mxArray* array); // removes it from its frame/host; owner becomes Loose
void setOwner(mxArray* array, Owner owner, void* ref);
void destroyTree(mxArray* array); // frees it and everything it holds
bool isLive(const mxArray* array);
void checkLive(const mxArray* array, const char* call);
void* allocateBlock(size_t size, bool zero);

// Element size of a class's data (0 for cells, structs and objects).
size_t elementSize(mxClassID classId);
// A new array with the given class and dimensions, data zeroed; null when the
// size overflows or cannot be allocated.
mxArray* newArray(mxClassID classId, const std::vector<mwSize>& dims, bool complex);
// Out-of-memory: ends the running call, or answers null outside any call.
mxArray* allocationFailed(const char* call);

// Trap flag of the innermost frame (or of the host/process without one).
bool& trapFlag();

// Object arrays.
mxArray* newObject(const std::string& className, const std::vector<mwSize>& dims,
                   std::shared_ptr<const ObjectPayload> payload);
void setProperty(mxArray* object, const std::string& name, mxArray* value);
// An MException object with the message and identifier.
mxArray* newException(const std::string& message, const std::string& identifier);

// Element index of a class's data block as a double (0 for non-numeric classes).
double elementAsDouble(const mxArray* array, const void* data, mwSize index);

// Text helpers.
std::string textOf(const mxArray* array); // the characters of a char array, column-major
bool isValidName(const std::string& name);
// The host's display of a value ("1 2; 3 4", "'text'", ...).
std::string formatValue(const mxArray* array);

// Calls a function of the host in a new frame. On success the outputs (nlhs of
// them, or the single optional output when nlhs is 0) are Loose and owned by
// the returned pointers; on failure throws MexError with the callee's message.
std::vector<ArrayPtr> invoke(Host& host, const std::string& name, int nlhs, int nrhs, const mxArray* const* prhs);

// Evaluates a statement in the host (the statement subset); throws MexError
// with the message on failure.
void evaluate(Host& host, const std::string& statement);

// Host functions every host answers by itself.
void addBuiltins(Host& host);

// The workspace of a name ("base", "caller", "global"), or null.
std::map<std::string, mxArray*>* workspace(Host& host, const std::string& name);

// The stand-in fixed-point payload.
struct FiPayload : ObjectPayload {
  std::vector<double> values;
  bool isSigned = true;
  int wordLength = 16;
  int fractionLength = 0;
};
const FiPayload* fiPayload(const mxArray* array);

} // namespace matlab::detail

struct matlab::Host::Impl {
  std::map<std::string, Function> functions;
  std::vector<std::string> mexPath;
  std::map<std::string, mxArray*> base;
  std::map<std::string, mxArray*> global;
  std::string console;
  bool echo = false;
  std::string lastError;
  std::string lastErrorIdentifier;
  std::string lastWarning;
  std::string lastWarningIdentifier;
  // The records of the first calls of each name, and the number of calls of
  // each recorded name.
  std::map<std::string, std::vector<CallRecord>> calls;
  std::map<std::string, std::size_t> callCounts;
  std::vector<detail::Frame*> frames;  // innermost last
  std::unordered_set<mxArray*> arrays; // made outside any call
  std::unordered_set<void*> blocks;
  bool trap = false; // trap flag outside any call
};
