#pragma once
// What the Kitcore S-functions (model from file, scale, NCO, VCD capture,
// streaming interface) share: finding the generated model the control block
// stored for a block, binding it at the first output call, publishing its
// latency on the block's mask, moving port signals to and from signed 64-bit
// words, and the helper names these blocks use for the S-function helpers
// of sim_util (each a thin call, with no second implementation).
//
// Each module compiles in its own copy (static library, hidden symbols).

#include <cstdint>
#include <memory>

#include "simstruc.h"

#include "sim_util/sim_util.h"

class CControl;
class CModel;
class OSRLAException;

namespace vorsk {
class ContextMgr;
}

// ---------------------------------------------------------------------------
// Helper names of the Kitcore blocks

inline int setInputWide(SimStruct* S, int port, int width, bool isSigned, simulation::WideTypedFormat* values) {
  return readInputPortValues(S, port, width, isSigned, values);
}
inline int setOutputWide(SimStruct* S, int port, int width, bool isSigned, const simulation::WideTypedFormat* values) {
  return writeOutputPortValues(S, port, width, isSigned, values);
}
inline DTypeId registerPortDataType(SimStruct* S, bool isBoolean, bool isFloat, bool isSigned, int width,
                                    int fractionBits) {
  return getFixedPointDataTypeId(S, isBoolean, isFloat, isSigned, width, fractionBits);
}
inline DTypeId registerFixedDataType(SimStruct* S, bool isSigned, int width, int fractionBits) {
  return registerFixedPointType(S, isSigned, width, fractionBits);
}
inline bool isSupportedDataType(SimStruct* S, DTypeId id) { return checkDataTypeSupported(S, id); }
inline void resetDataTypeCache() { resetDataTypeStorageCache(); }
inline void ensureDataTypeCache() { initDataTypeStorageCache(); }
inline void setErrorFromException(SimStruct* S, const OSRLAException& e) { reportExceptionToSimulink(S, e); }
inline CControl* lookupControl(SimStruct* S) { return getControl(S); }

// A port type record as the Kitcore blocks start one: inherited (left to
// propagation), not boolean, unsigned, no float precision, width -1,
// fraction 0. (The dialog readers of sim_util start from a record that is
// not inherited, signed and of width 0, and fill it.)
dataType_t newKitcoreDataType();

// The kit context for one callback: a scope on the context of the root
// model's model cache; without a cache (or a cache without a context) a
// scope that keeps the thread's current context, or, when the thread has
// none, a private context for the callback.
std::unique_ptr<vorsk::ContextMgr> borrowRootContext(SimStruct* S);

// ---------------------------------------------------------------------------
// The frame

// The model stored in the root model's model cache under exactly that path;
// null without a cache or without a model there.
CModel* lookupBlockModel(SimStruct* S, const char* path);

// Copies the input port's current signal into one word per element (real
// and imaginary parts alternating for a complex port); answers whether the
// port is complex. Unsigned containers are zero-extended, signed ones
// sign-extended, multi-word containers give their low 64 bits. Another
// container sets the error status "This data type is not supported by this
// sfunction." and copies nothing. A port wider than the capacity is an
// internal restriction.
bool setInput(SimStruct* S, int port, std::int64_t* words, int capacity);
// Writes the words into the output port: false, writing nothing, when the
// error status is already set; otherwise true. A double port gets 0.0 in its
// first element only; a boolean port 1 for every non-zero word; fixed
// containers their low bits.
bool setOutput(SimStruct* S, int port, const std::int64_t* words, int capacity);

// Start of every Kitcore mdlInitializeSizes: forgets the data-type cache and
// declares the block compliant with the 32-bit region interface.
void kitcoreBeginSizes(SimStruct* S);
// End of a successful mdlInitializeSizes: one sample time, one pointer work
// slot and the options.
void kitcoreEndSizes(SimStruct* S, uint_T options);
// Sample time 0 inherited with offset 0, default inheritance for model
// reference.
void kitcoreInitializeSampleTimes(SimStruct* S);

// The binding steps every model-driven block shares, once the model is in
// PWork[0]: the automatic test bench when the options ask for one.
void kitcoreWriteBenchIfAsked(CModel* model);
// Binds the model's execution-model storage to this block instance (block
// path, the control object's storage page) or resets a model without one.
void kitcoreBindStorageOrReset(SimStruct* S, CModel* model);

// At an output call of sample time 0 with task time exactly 0 (task id not
// -2): sets the block's mask parameter "latency" to the model's
// input-to-output latency through MATLAB's set_param.
void publishLatency(SimStruct* S, CModel* model, int_T tid);
