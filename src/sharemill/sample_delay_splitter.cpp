#include "sharemill/sample_delay_splitter.h"

#include "sharemill/folder_module_key_constants.h"
#include "sharemill/operation_type.h"

namespace folder {

namespace {

// The type carries the marker parameter and its value is the constant (by
// identity of the interned value).
bool hasMarker(const OperationType& opType, const vorsk::StaticString& marker) {
  if (!opType.isParam(local_keys::A_SPLIT_DELAY_OPERATION)) return false;
  return opType.getParamValue(local_keys::A_SPLIT_DELAY_OPERATION) == marker;
}

} // namespace

bool SampleDelaySplitter::isSampleWriteOpType(const OperationType& opType) {
  return hasMarker(opType, local_keys::A_SPLIT_DELAY_WRITE);
}

bool SampleDelaySplitter::isSampleReadOpType(const OperationType& opType) {
  return hasMarker(opType, local_keys::A_SPLIT_DELAY_READ);
}

bool SampleDelaySplitter::isSampleOpType(const OperationType& opType) {
  return isSampleWriteOpType(opType) || isSampleReadOpType(opType);
}

} // namespace folder
