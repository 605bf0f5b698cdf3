// The memory manager: who owns each array and block, frames of calls, and the
// checks that end the process on a caller's programming error.

#include "internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace matlab::detail {

void fatal(const std::string& message) {
  std::fprintf(stderr, "MATLAB layer: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

Registry& registry() {
  // Never destroyed: arrays may be freed by static destructors of modules.
  static Registry* r = new Registry;
  return *r;
}

Frame* currentFrame() {
  auto& r = registry();
  if (r.current.empty()) return nullptr;
  auto& frames = r.current.back()->impl().frames;
  return frames.empty() ? nullptr : frames.back();
}

bool& trapFlag() {
  if (Frame* f = currentFrame()) return f->trap;
  auto& r = registry();
  if (!r.current.empty()) return r.current.back()->impl().trap;
  return r.looseTrap;
}

void setOwner(mxArray* array, Owner owner, void* ref) {
  array->owner = owner;
  array->ownerRef = ref;
  if (owner == Owner::Frame) static_cast<Frame*>(ref)->arrays.insert(array);
  if (owner == Owner::Host) static_cast<Host*>(ref)->impl().arrays.insert(array);
}

void disown(mxArray* array) {
  if (array->owner == Owner::Frame) static_cast<Frame*>(array->ownerRef)->arrays.erase(array);
  if (array->owner == Owner::Host) static_cast<Host*>(array->ownerRef)->impl().arrays.erase(array);
  array->owner = Owner::Loose;
  array->ownerRef = nullptr;
}

void adopt(mxArray* array) {
  registry().live.insert(array);
  auto& r = registry();
  if (Frame* f = currentFrame()) {
    setOwner(array, Owner::Frame, f);
  } else if (!r.current.empty()) {
    setOwner(array, Owner::Host, r.current.back());
  } else {
    setOwner(array, Owner::Loose, nullptr);
  }
}

bool isLive(const mxArray* array) { return array && registry().live.count(array) != 0; }

void checkLive(const mxArray* array, const char* call) {
  if (array && !isLive(array))
    fatal(std::string(call) + ": the array is not a live array (destroyed already, or never made by this layer)");
}

void destroyTree(mxArray* array) {
  for (mxArray* child : array->children) {
    if (child) destroyTree(child);
  }
  std::free(array->re);
  std::free(array->im);
  registry().live.erase(array);
  delete array;
}

size_t elementSize(mxClassID classId) {
  switch (classId) {
  case mxLOGICAL_CLASS: return sizeof(mxLogical);
  case mxCHAR_CLASS: return 2; // one UTF-16 code unit per character
  case mxDOUBLE_CLASS: return 8;
  case mxSINGLE_CLASS: return 4;
  case mxINT8_CLASS:
  case mxUINT8_CLASS: return 1;
  case mxINT16_CLASS:
  case mxUINT16_CLASS: return 2;
  case mxINT32_CLASS:
  case mxUINT32_CLASS: return 4;
  case mxINT64_CLASS:
  case mxUINT64_CLASS: return 8;
  default: return 0;
  }
}

mxArray* newArray(mxClassID classId, const std::vector<mwSize>& dimsIn, bool complex) {
  std::vector<mwSize> dims = dimsIn;
  while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
  while (dims.size() < 2) dims.push_back(dims.empty() ? 0 : 1);
  mwSize count = 1;
  for (mwSize d : dims) {
    if (d != 0 && count > SIZE_MAX / d) return nullptr;
    count *= d;
  }
  size_t element = elementSize(classId);
  if (element != 0 && count > SIZE_MAX / element / 2) return nullptr;
  auto* a = new mxArray_tag;
  a->classId = classId;
  a->dims = dims;
  a->complex = complex;
  if (element != 0 && count != 0) {
    a->re = std::calloc(count, element);
    if (complex) a->im = std::calloc(count, element);
    if (!a->re || (complex && !a->im)) {
      std::free(a->re);
      std::free(a->im);
      delete a;
      return nullptr;
    }
  }
  if (classId == mxCELL_CLASS) {
    if (count > SIZE_MAX / sizeof(mxArray*)) {
      delete a;
      return nullptr;
    }
    a->children.assign(count, nullptr);
  }
  adopt(a);
  return a;
}

mxArray* allocationFailed(const char* call) {
  if (currentFrame()) throw MexError(std::string(call) + ": out of memory", "MATLAB:nomem");
  return nullptr;
}

void* allocateBlock(size_t size, bool zero) {
  void* block = zero ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
  if (!block) {
    if (currentFrame()) throw MexError("out of memory", "MATLAB:nomem");
    return nullptr;
  }
  BlockInfo info;
  auto& r = registry();
  if (Frame* f = currentFrame()) {
    info = {Owner::Frame, f};
    f->blocks.insert(block);
  } else if (!r.current.empty()) {
    info = {Owner::Host, r.current.back()};
    r.current.back()->impl().blocks.insert(block);
  }
  r.blocks[block] = info;
  return block;
}

} // namespace matlab::detail

using namespace matlab::detail;

extern "C" {

void* mxMalloc(size_t size) { return allocateBlock(size, false); }

void* mxCalloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    if (currentFrame()) throw matlab::MexError("mxCalloc: out of memory", "MATLAB:nomem");
    return nullptr;
  }
  return allocateBlock(count * size, true);
}

void mxFree(void* block) {
  if (!block) return;
  auto& r = registry();
  auto it = r.blocks.find(block);
  if (it == r.blocks.end()) fatal("mxFree: the block was not made by mxMalloc or mxCalloc, or is freed already");
  if (it->second.owner == Owner::Frame) static_cast<Frame*>(it->second.ownerRef)->blocks.erase(block);
  if (it->second.owner == Owner::Host) static_cast<matlab::Host*>(it->second.ownerRef)->impl().blocks.erase(block);
  r.blocks.erase(it);
  std::free(block);
}

void mxDestroyArray(mxArray* array) {
  if (!array) return;
  checkLive(array, "mxDestroyArray");
  if (array->owner == Owner::Contained)
    fatal("mxDestroyArray: the array is held by a cell, struct or object; it is freed with its container");
  if (array->owner == Owner::Workspace) fatal("mxDestroyArray: the array is a workspace variable (read-only)");
  disown(array);
  destroyTree(array);
}

} // extern "C"

namespace matlab {

std::size_t liveArrayCount() { return detail::registry().live.size(); }
std::size_t liveBlockCount() { return detail::registry().blocks.size(); }

ArrayPtr::ArrayPtr(mxArray* array) : array_(array) {
  if (!array) return;
  checkLive(array, "ArrayPtr");
  if (array->owner == Owner::Contained || array->owner == Owner::Workspace)
    fatal("ArrayPtr: the array is held by a container or a workspace and cannot be owned");
  disown(array);
}

ArrayPtr& ArrayPtr::operator=(ArrayPtr&& other) noexcept {
  if (this != &other) {
    reset();
    array_ = other.array_;
    other.array_ = nullptr;
  }
  return *this;
}

ArrayPtr::~ArrayPtr() { reset(); }

mxArray* ArrayPtr::release() {
  mxArray* a = array_;
  array_ = nullptr;
  if (a) adopt(a);
  return a;
}

void ArrayPtr::reset(mxArray* array) {
  if (array_) mxDestroyArray(array_);
  array_ = nullptr;
  if (array) *this = ArrayPtr(array);
}

ArrayPtr copyArray(const mxArray* array) { return ArrayPtr(array ? mxDuplicateArray(array) : nullptr); }

CallFrame::CallFrame(Host& host) : host_(&host), frame_(nullptr) {
  registry().current.push_back(host_);
  auto* f = new Frame;
  f->host = host_;
  host_->impl().frames.push_back(f);
  frame_ = f;
}

CallFrame::~CallFrame() {
  auto* f = static_cast<Frame*>(frame_);
  auto& frames = host_->impl().frames;
  if (frames.empty() || frames.back() != f) fatal("CallFrame: frames ended out of order");
  frames.pop_back();
  // Temporaries first: an array the frame owns may not hold another it owns
  // (stored arrays are Contained), so the order does not matter.
  std::vector<mxArray*> arrays(f->arrays.begin(), f->arrays.end());
  for (mxArray* a : arrays) {
    a->owner = Owner::Loose;
    destroyTree(a);
  }
  auto& r = registry();
  for (void* b : f->blocks) {
    r.blocks.erase(b);
    std::free(b);
  }
  delete f;
  auto& current = r.current;
  for (auto it = current.rbegin(); it != current.rend(); ++it) {
    if (*it == host_) {
      current.erase(std::next(it).base());
      break;
    }
  }
}

} // namespace matlab
