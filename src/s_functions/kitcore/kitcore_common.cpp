/*
 * Backs the Kitcore blocks with model lookup, first-call binding, latency publishing and port
 * copies. The model cache that the root SimStruct carries as user data ties them together: the
 * context scope and the block's model both come from it, and both cope with its absence. setInput
 * and setOutput mirror each other, choosing by storage category how a container becomes a 64-bit
 * word and back. kitcoreBeginSizes drops the data-type cache during sizing, and the two copy
 * routines ensure it exists again before they ask for a port's storage.
 */
#include "kitcore_common.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fixedpoint.h"
#include "mex.h"
#include "mqx_control/model_cache.h"
#include "mqx_common/netlist.h"
#include "mqx_sfunc_common/control.h"
#include "simulation/execution_model.h"
#include "sim_util/sim_util_internal.h"
#include "vorsk/context.h"
#include "vorsk/context_impl.h"

namespace {

constexpr const char* kUnsupported = "This data type is not supported by this sfunction.";

// The result may be null, so callers test it before use.
CModelCache* rootCache(SimStruct* S) { return static_cast<CModelCache*>(ssGetUserData(ssGetRootSS(S))); }

// Reading through the exact container type settles the upper bits: a byte 0xFF gives 255 under the
// unsigned category and -1 under the signed one. The default branch stands for the signed 32-bit
// container, because setInput passes in only the six native categories.
std::int64_t readNative(const void* p, int category) {
  switch (category) {
  case FXP_STORAGE_UINT8: return *static_cast<const std::uint8_t*>(p);
  case FXP_STORAGE_INT8: return *static_cast<const std::int8_t*>(p);
  case FXP_STORAGE_UINT16: return *static_cast<const std::uint16_t*>(p);
  case FXP_STORAGE_INT16: return *static_cast<const std::int16_t*>(p);
  case FXP_STORAGE_UINT32: return *static_cast<const std::uint32_t*>(p);
  default: return *static_cast<const std::int32_t*>(p);
  }
}

} // namespace

dataType_t newKitcoreDataType() {
  dataType_t t;
  t.inherited = true;
  t.isBoolean = false;
  t.isSigned = false;
  t.floatPrecision = nullptr;
  t.width = -1;
  t.frac = 0;
  return t;
}

// The caller has to hold the returned scope for as long as it works with kit objects that live on
// the context.
std::unique_ptr<vorsk::ContextMgr> borrowRootContext(SimStruct* S) {
  CModelCache* cache = rootCache(S);
  if (cache && cache->getContext()) return std::make_unique<vorsk::ContextMgr>(cache->getContext());
  // The thread's current context when there is one (a scope on it changes
  // nothing), else a context of the callback's own.
  if (vorsk::Context* current = vorsk::internal::ContextImpl::getThreadContext())
    return std::make_unique<vorsk::ContextMgr>(current);
  return std::make_unique<vorsk::ContextMgr>();
}

CModel* lookupBlockModel(SimStruct* S, const char* path) {
  CModelCache* cache = rootCache(S);
  if (!cache || !path) return nullptr;
  return cache->find(path);
}

bool setInput(SimStruct* S, int port, std::int64_t* words, int capacity) {
  ensureDataTypeCache();
  const int width = ssGetInputPortWidth(S, port);
  // The capacity counts elements, not words: a complex port of width 4 fills 8 words, so its
  // buffer needs two words for each element.
  SIM_RESTRICT(width <= capacity, "iWidth <= dataCount", nullptr);
  const bool complex = ssGetInputPortComplexSignal(S, port) == COMPLEX_YES;
  const int count = complex ? 2 * width : width;
  const DTypeId id = ssGetInputPortDataType(S, port);
  const sim_util::Storage storage = sim_util::dataTypeStorage(S, id);
  InputPtrsType pointers = ssGetInputPortSignalPtrs(S, port);
  switch (storage.category) {
  case FXP_STORAGE_UINT8:
  case FXP_STORAGE_INT8:
  case FXP_STORAGE_UINT16:
  case FXP_STORAGE_INT16:
  case FXP_STORAGE_UINT32:
  case FXP_STORAGE_INT32:
    for (int k = 0; k < count; ++k) {
      // There is one pointer per element, and a complex element keeps its imaginary part directly
      // after the real one. For k = 3 on a complex port this takes pointers[1] and reads one
      // container size further on.
      const char* element = static_cast<const char*>(pointers[complex ? k / 2 : k]);
      words[k] = readNative(element + (complex ? (k % 2) * storage.size : 0), storage.category);
    }
    break;
  case FXP_STORAGE_OTHER_SINGLE_WORD:
  case FXP_STORAGE_MULTIWORD:
    for (int k = 0; k < count; ++k) {
      const char* element = static_cast<const char*>(pointers[complex ? k / 2 : k]);
      const void* value = element + (complex ? (k % 2) * storage.size : 0);
      const std::uint64_t low = ssFxpGetU32BitRegion(S, value, id, 0);
      // Region 1 exists only in containers larger than 4 bytes; smaller ones leave the high half
      // 0. Regions low = 7 and high = 5 combine to 21474836487.
      const std::uint64_t high = storage.size > 4 ? ssFxpGetU32BitRegion(S, value, id, 1) : 0;
      words[k] = static_cast<std::int64_t>((high << 32) | low);
    }
    break;
  default: ssSetErrorStatus(S, kUnsupported); break;
  }
  return complex;
}

bool setOutput(SimStruct* S, int port, const std::int64_t* words, int capacity) {
  // An earlier failure, for instance an unsupported input type in setInput, thus keeps its message
  // and leaves the output signal untouched.
  if (ssGetErrorStatus(S)) return false;
  ensureDataTypeCache();
  const int width = ssGetOutputPortWidth(S, port);
  SIM_RESTRICT(width <= capacity, "oWidth <= dataCount", nullptr);
  const bool complex = ssGetOutputPortComplexSignal(S, port) == COMPLEX_YES;
  const int count = complex ? 2 * width : width;
  const DTypeId id = ssGetOutputPortDataType(S, port);
  const sim_util::Storage storage = sim_util::dataTypeStorage(S, id);
  char* out = static_cast<char*>(ssGetOutputPortSignal(S, port));
  switch (storage.category) {
  case FXP_STORAGE_DOUBLE: {
    const double zero = 0.0;
    std::memcpy(out, &zero, sizeof zero);
    break;
  }
  case FXP_STORAGE_UINT8:
  case FXP_STORAGE_INT8:
    for (int k = 0; k < count; ++k) {
      // Booleans share the unsigned 8-bit container, so the type id has to tell them apart. The
      // word 256 must become 1 here, while plain truncation to a byte would give 0.
      const bool boolean = storage.category == FXP_STORAGE_UINT8 && id == kBooleanTypeId;
      const std::uint8_t v = boolean ? (words[k] != 0 ? 1 : 0) : static_cast<std::uint8_t>(words[k]);
      std::memcpy(out + k, &v, 1);
    }
    break;
  case FXP_STORAGE_UINT16:
  case FXP_STORAGE_INT16:
    for (int k = 0; k < count; ++k) {
      // The signed and unsigned cases can share this cast because only the low 16 bits matter: -1
      // is stored as 0xFFFF for both.
      const auto v = static_cast<std::uint16_t>(words[k]);
      std::memcpy(out + 2 * k, &v, 2);
    }
    break;
  case FXP_STORAGE_UINT32:
  case FXP_STORAGE_INT32:
    for (int k = 0; k < count; ++k) {
      const auto v = static_cast<std::uint32_t>(words[k]);
      std::memcpy(out + 4 * k, &v, 4);
    }
    break;
  case FXP_STORAGE_OTHER_SINGLE_WORD:
  case FXP_STORAGE_MULTIWORD:
    for (int k = 0; k < count; ++k) {
      void* value = out + static_cast<std::size_t>(k) * static_cast<std::size_t>(storage.size);
      const auto bits = static_cast<std::uint64_t>(words[k]);
      ssFxpSetU32BitRegion(S, value, id, static_cast<uint32_T>(bits), 0);
      // Guarded by the same size test as the read in setInput, so a container of at most 4 bytes
      // has only region 0 written.
      if (storage.size > 4) ssFxpSetU32BitRegion(S, value, id, static_cast<uint32_T>(bits >> 32), 1);
    }
    break;
  default: ssSetErrorStatus(S, kUnsupported); break;
  }
  return true;
}

// Has to run before the block registers or looks up port types, since it throws away what the
// data-type cache held.
void kitcoreBeginSizes(SimStruct* S) {
  resetDataTypeCache();
  ssFxpSetU32BitRegionCompliant(S, 1);
}

void kitcoreEndSizes(SimStruct* S, uint_T options) {
  ssSetNumSampleTimes(S, 1);
  // Slot 0 is where a block keeps its per-instance object between output calls.
  ssSetNumPWork(S, 1);
  ssSetOptions(S, options);
}

void kitcoreInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
  ssSetModelReferenceSampleTimeDefaultInheritance(S);
}

void kitcoreWriteBenchIfAsked(CModel* model) {
  if (model->GetOptions().automaticTestBench) model->WriteAutomaticKitcoreTestBench();
}

void kitcoreBindStorageOrReset(SimStruct* S, CModel* model) {
  if (simulation::ExecutionModel* em = model->GetExecutionModel()) {
    // Without a control object the storage falls back to page 0.
    CControl* control = lookupControl(S);
    em->initStorage(ssGetPath(S), control ? control->m_storagePage : 0);
  } else {
    model->Reset();
  }
}

void publishLatency(SimStruct* S, CModel* model, int_T tid) {
  if (tid == -2 || !model) return;
  // A task id at or beyond the root model's number of sample times counts as a hit at once; a
  // smaller one needs a major step and a hit of sample time 0. With 3 root sample times, id 3
  // passes directly and id 2 is tested.
  const bool hit = tid >= ssGetNumSampleTimes(ssGetRootSS(S)) || (ssIsMajorTimeStep(S) && ssIsSampleHit(S, 0, tid));
  if (!hit || ssGetTaskTime(S, 0) != 0.0) return;
  // Any 32-bit int fits: a sign, ten digits and the terminator take 12 characters.
  char number[32];
  std::snprintf(number, sizeof number, "%d", model->inputToOutputLatency(true));
  mxArray* arguments[3] = {mxCreateString(ssGetPath(S)), mxCreateString("latency"), mxCreateString(number)};
  mexCallMATLAB(0, nullptr, 3, arguments, "set_param");
  // mexCallMATLAB leaves its input arrays with the caller, so they are released here.
  for (mxArray* a : arguments) mxDestroyArray(a);
}
